// Sine and cosine with the polynomials planted in read-only data, and the matrix builders.
#include <cmath>
#include <limits>
#include <numbers>

#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;

// The addresses are 0x40 apart, which is exactly one 4x4 matrix of four-byte entries. A larger
// result at kM would run into kFixed.
constexpr uint32_t kM = 0x80220000, kFixed = 0x80220040, kFixed2 = 0x80220080, kNorm = 0x802200C0;
constexpr float kPi = std::numbers::pi_v<float>;

// The routines' method, written out once more from the description, with the planted values.
double poly(double f) {
    // Everything stays in double and nests from kP[3] outwards. The tests compare bits, so
    // regrouping the terms could change the last bit and fail them.
    const double f2 = f * f;
    return f + (f2 * f) * (kP[0] + (kP[1] + (kP[2] + kP[3] * f2) * f2) * f2);
}
float ref_sin(float x) {
    // The shift and mask drop the sign and keep the eight exponent bits plus the top mantissa bit,
    // so k moves in half-octave steps. 230 is 2 * 115, the exponent of 2^-12, and 255 is 2 * 127 +
    // 1, which is 1.5. Below 2^-12 the argument is its own sine, below 1.5 the polynomial serves
    // directly, and from 1.5 on the argument is reduced first.
    const unsigned k = (f32_bits(x) >> 22) & 0x1FF;
    if (k < 230) return x;
    if (k < 255) return float(poly(x));
    const double d = x, t = d * (1.0 / std::numbers::pi);
    // The cast truncates, so adding or subtracting a half first rounds to the nearest multiple of
    // pi on both sides of zero. For x = 10, t is 3.18 and n is 3, the remainder is about 0.575,
    // and the odd n flips the sign to give about -0.544.
    const int32_t n = int32_t(t >= 0 ? t + 0.5 : t - 0.5);
    // The multiple of pi comes off in two parts, the high one first. Merging them into one product
    // would round differently and break the bit comparison.
    const float r = float(poly((d - n * kPiHi) - n * kPiLo));
    return (n & 1) ? -r : r;
}
// Cosine is taken as sine a quarter turn further on, so the half turns are counted from d / pi +
// 0.5 and e = n - 0.5 of them are removed. For x = 0, n is 1 and e is 0.5, the polynomial gets
// -pi/2 and answers about -1, and the odd n turns that into about 1. There is no range check, so
// pass only finite values whose n fits an int32_t.
float ref_cos(float x) {
    const double d = x > 0 ? x : -x;
    const double t = d * (1.0 / std::numbers::pi) + 0.5;
    const int32_t n = int32_t(t + 0.5);
    const double e = double(n) - 0.5;
    const float r = float(poly((d - e * kPiHi) - e * kPiLo));
    return (n & 1) ? -r : r;
}

class Trig : public SdkTest {
protected:
    float sin_of(float x) {
        h.call(sdk::gu_sinf, {x});
        return h.f0();
    }
    float cos_of(float x) {
        h.call(sdk::gu_cosf, {x});
        return h.f0();
    }
};

TEST_F(Trig, SineAndCosineFollowTheirMethodAtQuadrantBoundaries) {
    // 1.4999999 and 1.5 lie on either side of the switch to reduction, 0.0003 is just above 2^-12
    // (about 0.000244), and 2.5e8 is still below the 2^28 that the next test expects to be
    // refused.
    const float inputs[] = {0.0f, kPi / 4, kPi / 2, kPi,  3 * kPi / 2, 2 * kPi,   -kPi / 2, -kPi,     1.4999999f,
                            1.5f, -1.5f,   0.0003f, 0.1f, 10.0f,       -123.456f, 1000.0f,  65536.0f, 2.5e8f};
    for (float x : inputs) {
        EXPECT_EQ(f32_bits(sin_of(x)), f32_bits(ref_sin(x))) << x;
        EXPECT_EQ(f32_bits(cos_of(x)), f32_bits(ref_cos(x))) << x;
        // The comparison with the real functions stops at 2000, because any error left in the
        // two-part pi is multiplied by n. Larger arguments are held to the reference method alone.
        if (std::fabs(x) < 2000.0f) {
            EXPECT_NEAR(sin_of(x), std::sin(double(x)), 1e-5) << x;
            EXPECT_NEAR(cos_of(x), std::cos(double(x)), 1e-5) << x;
        }
        // Sine is compared by value, which lets zeros of either sign match, while cosine must
        // agree bit for bit because it drops the sign of its argument.
        EXPECT_EQ(sin_of(-x), -sin_of(x)) << x;
        EXPECT_EQ(f32_bits(cos_of(-x)), f32_bits(cos_of(x))) << x;
    }
}

TEST_F(Trig, OutOfRangeArgumentsAnswerTheirWords) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Expected results are kept as raw words, since a NaN never compares equal to itself and -0.0
    // would pass for 0.0.
    struct Case {
        float x;
        uint32_t sin_bits, cos_bits;
    };
    // Negative zero must come back from sine with its sign, while cosine treats both zeros alike.
    // Huge and infinite arguments of either sign share one answer per routine.
    const Case cases[] = {
        {0.0f, 0x00000000u, f32_bits(ref_cos(0.0f))},
        {-0.0f, 0x80000000u, f32_bits(ref_cos(0.0f))},
        {0.0001f, f32_bits(0.0001f), f32_bits(ref_cos(0.0001f))}, // below 2^-12: sine returns it unchanged
        {nan, kTrigNanBits, kTrigNanBits},
        {1e9f, kSinHugeBits, kCosHugeBits},
        {-1e9f, kSinHugeBits, kCosHugeBits},
        {inf, kSinHugeBits, kCosHugeBits},
        {-inf, kSinHugeBits, kCosHugeBits},
        {268435456.0f, kSinHugeBits, kCosHugeBits}, // 2^28
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f32_bits(sin_of(c.x)), c.sin_bits) << c.x;
        EXPECT_EQ(f32_bits(cos_of(c.x)), c.cos_bits) << c.x;
    }
}

TEST_F(Trig, EachRoutineReadsItsOwnCoefficients) {
    // With its polynomial zeroed a routine answers the reduced argument itself; the other one
    // stays as it was.
    for (uint32_t i = 0; i < 4; ++i) h.write_f64(sdk::data::sin_coefficients + 8 * i, 0.0);
    // 0.5 lies between 2^-12 and 1.5, so sine does no reduction, and with zero coefficients only
    // the leading f is left.
    EXPECT_EQ(sin_of(0.5f), 0.5f);
    EXPECT_EQ(f32_bits(cos_of(0.5f)), f32_bits(ref_cos(0.5f)));
    // The sine table has to be put back before the cosine table is cleared, or the sine check
    // below would see both changes at once.
    plant_trig_rodata(h);
    for (uint32_t i = 0; i < 4; ++i) h.write_f64(sdk::data::cos_coefficients + 8 * i, 0.0);
    EXPECT_EQ(f32_bits(sin_of(0.5f)), f32_bits(ref_sin(0.5f)));
    // Cosine of 0.5 has n = 1 and e = 0.5, so the reduced argument is 0.5 - pi/2, about -1.07, and
    // the odd n negates it.
    EXPECT_EQ(cos_of(0.5f), -float((0.5 - 0.5 * kPiHi) - 0.5 * kPiLo));
}

class Builders : public SdkTest {};

TEST_F(Builders, EachBuilderReadsItsOwnFactor) {
    // Different factors per builder: doubling one doubles the angles that builder turns by.
    const float deg = float(kDegToRad);
    // With position's factor twice that of rpy, 10, 15 and 20 degrees there must turn as far as
    // 20, 30 and 40 do here. If both read the same word, the two matrices would differ.
    h.plant_rodata({{sdk::data::rpy_deg_to_rad, deg},
                    {sdk::data::position_deg_to_rad, 2.0f * deg},
                    {sdk::data::align_deg_to_rad, 4.0f * deg}});
    h.call(sdk::gu_rotate_rpy_f, {kM, 20.0f, 30.0f, 40.0f});
    const Mtx rot = read_mtx(h, kM);
    h.call(sdk::gu_position_f, {kM, 10.0f, 15.0f, 20.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    const Mtx pos = read_mtx(h, kM);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(pos[i][j], rot[i][j], 1e-6f) << i << "," << j;
    // Each of these builders also leaves the factor it used in a data word of its own, and that
    // word is checked too.
    EXPECT_EQ(h.read_f32(sdk::data::rpy_factor), deg);
    EXPECT_EQ(h.read_f32(sdk::data::position_factor), 2.0f * deg);

    // Align at 45 degrees with a factor of 4 turns like 180: sine 0, cosine -1.
    h.call(sdk::gu_align_f, {kM, 45.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(h.read_f32(sdk::data::align_factor), 4.0f * deg);
    EXPECT_NEAR(read_mtx(h, kM)[1][1], -1.0f, 1e-5f);

    // The perspective reads its factor as a double: a factor of 0.5 turns 90 into a half angle
    // of 22.5 radians.
    h.write_f64(sdk::data::perspective_deg_to_rad, 0.5);
    h.call(sdk::gu_perspective_f, {kM, 0u, 90.0f, 1.0f, 1.0f, 10.0f, 1.0f});
    EXPECT_EQ(read_mtx(h, kM)[1][1], ref_cos(22.5f) / ref_sin(22.5f));
}

TEST_F(Builders, PerspectiveNormalisationValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float near_z, far_z;
        uint16_t want;
    };
    // The value is 131072 / (near + far), truncated: 4100 gives 31.97 and so 31, 2.5 gives 52428.
    // A sum of 2 or less, or a NaN, gives 0xFFFF, and a quotient that truncates to 0 becomes 1, as
    // for 200000. Only the sum counts, so near may exceed far.
    const Case cases[] = {{100.0f, 4000.0f, 31},     {1.0f, 1.0f, 0xFFFF},  {0.5f, 1.0f, 0xFFFF}, {1.0f, 1.5f, 52428},
                          {100000.0f, 100000.0f, 1}, {-5.0f, 2.0f, 0xFFFF}, {nan, 10.0f, 0xFFFF}, {3.0f, 1.0f, 32768}};
    for (const Case& c : cases) {
        // The marker is rewritten for each case so that a result left by the case before cannot
        // pass for a fresh one.
        h.write_u16(kNorm, 0x1234);
        h.call(sdk::gu_perspective_f, {kM, kNorm, 60.0f, 4.0f / 3.0f, c.near_z, c.far_z, 1.0f});
        EXPECT_EQ(h.read_u16(kNorm), c.want) << c.near_z << " + " << c.far_z;
    }
    // Without an address nothing is stored, and the matrix is the same.
    h.call(sdk::gu_perspective_f, {kM, kNorm, 45.0f, 2.0f, 10.0f, 500.0f, 3.0f});
    const Mtx with_norm = read_mtx(h, kM);
    h.write_u16(kNorm, 0x1234);
    h.call(sdk::gu_perspective_f, {kM, 0u, 45.0f, 2.0f, 10.0f, 500.0f, 3.0f});
    EXPECT_EQ(h.read_u16(kNorm), 0x1234);
    EXPECT_EQ(read_mtx(h, kM), with_norm);
}

TEST_F(Builders, PerspectiveMatrix) {
    const float fovy = 60.0f, aspect = 1.5f, near_z = 10.0f, far_z = 1000.0f, scale = 2.0f;
    h.call(sdk::gu_perspective_f, {kM, 0u, fovy, aspect, near_z, far_z, scale});
    const Mtx m = read_mtx(h, kM);
    // The angle is converted in double, rounded to float and only then halved. The whole matrix is
    // compared for equality, so the rounding steps here must stay in this order.
    const float half = float(double(fovy) * kDegToRad) / 2.0f;
    const float cot = ref_cos(half) / ref_sin(half);
    Mtx want{};
    want[0][0] = (cot / aspect) * scale;
    want[1][1] = cot * scale;
    // With these inputs the entry is 1010 / -990 * 2, about -2.04. The scale is applied last, as
    // it is in the other entries.
    want[2][2] = ((near_z + far_z) / (near_z - far_z)) * scale;
    want[2][3] = -1.0f * scale;
    want[3][2] = (((2.0f * near_z) * far_z) / (near_z - far_z)) * scale;
    EXPECT_EQ(m, want);
    // This is a check that does not lean on the reference functions: half of 60 degrees has
    // cotangent sqrt(3), and the scale doubles it.
    EXPECT_NEAR(m[1][1], 2.0f * std::sqrt(3.0f), 1e-4f);
}

TEST_F(Builders, LookAtBuildsAnOrthonormalView) {
    // Eye on +z looking at the origin, y up: the view is the identity moved by -5 along z.
    h.call(sdk::gu_look_at_f, {kM, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f});
    Mtx want{};
    want[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    want[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    want[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    // The last row holds the translation, each entry being minus the eye's dot product with an
    // axis, here -(5 * 1) for z. The comparison is by value, so the signs of the zeros are not
    // checked.
    want[3] = {-0.0f, -0.0f, -5.0f, 1.0f};
    const Mtx m = read_mtx(h, kM);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], want[i][j]) << i << "," << j;

    // The eye maps to the origin for any placement.
    h.call(sdk::gu_look_at_f, {kM, 3.0f, -2.0f, 7.0f, -1.0f, 4.0f, 0.5f, 0.0f, 1.0f, 0.0f});
    constexpr uint32_t kOut = 0x80220100;
    // Transforming the eye position by its own view must land on the origin. The tolerance covers
    // rounding, since these axes are not whole numbers.
    h.call(sdk::gu_mtx_xfm_f, {kM, 3.0f, -2.0f, 7.0f, kOut, kOut + 4, kOut + 8});
    for (uint32_t o : {0u, 4u, 8u}) EXPECT_NEAR(h.read_f32(kOut + o), 0.0f, 1e-5f);

    // A zero-length look vector runs into NaNs.
    h.call(sdk::gu_look_at_f, {kM, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(std::isnan(read_mtx(h, kM)[0][2]));
}

TEST_F(Builders, OrthoMapsTheBoxOntoTheUnitCube) {
    h.call(sdk::gu_ortho_f, {kM, -160.0f, 160.0f, -120.0f, 120.0f, 1.0f, 11.0f, 1.0f});
    Mtx want{};
    want[0][0] = 2.0f / 320.0f;
    want[1][1] = 2.0f / 240.0f;
    want[2][2] = -2.0f / 10.0f;
    // The translation entries are -(high + low) / (high - low), so the symmetric sides give zero
    // and the depth range 1 to 11 gives -12 / 10.
    want[3] = {-0.0f / 320.0f, -0.0f / 240.0f, -12.0f / 10.0f, 1.0f};
    EXPECT_EQ(read_mtx(h, kM), want);
    // A box that starts at zero puts -320 / 320 = -1 in the last row. The scale of 4 reaches that
    // row and the corner entry as well.
    h.call(sdk::gu_ortho_f, {kM, 0.0f, 320.0f, 0.0f, 240.0f, -1.0f, 1.0f, 4.0f});
    const Mtx m = read_mtx(h, kM);
    EXPECT_EQ(m[3][0], -4.0f);
    EXPECT_EQ(m[3][1], -4.0f);
    EXPECT_EQ(m[3][3], 4.0f);
}

TEST_F(Builders, AlignKeepsItsFactorWordAndHandlesTheYAxis) {
    // The direction (0, 5, 0) has no x or z part, and the result is the plain identity: the angle
    // of 30 is ignored, yet the factor word is still written.
    h.call(sdk::gu_align_f, {kM, 30.0f, 0.0f, 5.0f, 0.0f});
    Mtx ident{};
    for (int i = 0; i < 4; ++i) ident[i][i] = 1.0f;
    EXPECT_EQ(read_mtx(h, kM), ident);
    EXPECT_EQ(h.read_u32(sdk::data::align_factor), h.read_u32(sdk::data::align_deg_to_rad));

    h.call(sdk::gu_align_f, {kM, 0.0f, 0.0f, 0.0f, 1.0f});
    const Mtx m = read_mtx(h, kM);
    // These entries are the direction's zero x and y negated, so they must be -0.0. Only a
    // comparison of bits can tell that from 0.0.
    EXPECT_EQ(f32_bits(m[2][0]), 0x80000000u);
    EXPECT_EQ(f32_bits(m[2][1]), 0x80000000u);
    EXPECT_EQ(m[2][2], -1.0f);
    EXPECT_EQ(m[3], (std::array{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(h.sp(), h.call_sp()); // its stack frame is given back
}

TEST_F(Builders, RotationAndPositionShareTheirAngleTerms) {
    const float roll = 20.0f, pitch = -35.0f, heading = 110.0f;
    h.call(sdk::gu_rotate_rpy_f, {kM, roll, pitch, heading});
    const Mtx rot = read_mtx(h, kM);
    EXPECT_EQ(h.read_u32(sdk::data::rpy_factor), h.read_u32(sdk::data::rpy_deg_to_rad));
    h.call(sdk::gu_position_f, {kM, roll, pitch, heading, 2.0f, 1.0f, 2.0f, 3.0f});
    const Mtx pos = read_mtx(h, kM);
    EXPECT_EQ(h.read_u32(sdk::data::position_factor), h.read_u32(sdk::data::position_deg_to_rad));
    // Exact equality works because doubling a float only changes its exponent. A scale such as 1.1
    // would round and need a tolerance.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(pos[i][j], rot[i][j] * 2.0f) << i << "," << j;
    EXPECT_EQ(pos[3], (std::array{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(rot[3], (std::array{0.0f, 0.0f, 0.0f, 1.0f}));
    // A rotation: rows of unit length.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rot[i][0] * rot[i][0] + rot[i][1] * rot[i][1] + rot[i][2] * rot[i][2], 1.0f, 1e-4f) << i;

    h.call(sdk::gu_position_f, {kM, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 2.0f, 3.0f});
    const Mtx zero = read_mtx(h, kM);
    const float c0 = ref_cos(0.0f);
    for (int i = 0; i < 3; ++i) {
        // Cosine of zero comes out of the polynomial, so the diagonal is built from the reference
        // value and not from an assumed 1.
        EXPECT_EQ(zero[i][i], 2.0f * c0 * c0) << i;
        EXPECT_EQ(zero[i][3], 0.0f);
    }
    // This entry is a negated sine, which at zero degrees leaves -0.0, so the sign bit is checked
    // directly.
    EXPECT_EQ(f32_bits(zero[0][2]), 0x80000000u);
    EXPECT_EQ(zero[0][1], 0.0f);
    EXPECT_EQ(zero[1][0], 0.0f);
}

TEST_F(Builders, FixedEntriesEqualTheirFloatBuilderThenConversion) {
    struct Case {
        const char* name;
        Routine fixed, builder;
        std::vector<zarn_test::Arg> args; // after the matrix
    };
    using zarn_test::Arg;
    // Each row pairs a fixed-point entry with its float builder and gives both the same arguments.
    // A new row may have at most nine, because the call below has ten slots and the first is the
    // matrix.
    const std::vector<Case> cases = {
        {"ident", sdk::gu_mtx_ident, sdk::gu_mtx_ident_f, {}},
        {"translate", sdk::gu_translate, sdk::gu_translate_f, {Arg(10.5f), Arg(-3.25f), Arg(100.0f)}},
        {"scale", sdk::gu_scale, sdk::gu_scale_f, {Arg(2.0f), Arg(0.5f), Arg(-1.0f)}},
        {"perspective",
         sdk::gu_perspective,
         sdk::gu_perspective_f,
         {Arg(kNorm), Arg(45.0f), Arg(1.333f), Arg(10.0f), Arg(900.0f), Arg(1.0f)}},
        {"look_at",
         sdk::gu_look_at,
         sdk::gu_look_at_f,
         {Arg(1.0f), Arg(2.0f), Arg(30.0f), Arg(0.0f), Arg(0.0f), Arg(0.0f), Arg(0.0f), Arg(1.0f), Arg(0.0f)}},
        {"ortho",
         sdk::gu_ortho,
         sdk::gu_ortho_f,
         {Arg(-160.0f), Arg(160.0f), Arg(-120.0f), Arg(120.0f), Arg(-10.0f), Arg(10.0f), Arg(1.0f)}},
        {"align", sdk::gu_align, sdk::gu_align_f, {Arg(40.0f), Arg(1.0f), Arg(2.0f), Arg(-3.0f)}},
        {"rotate_rpy", sdk::gu_rotate_rpy, sdk::gu_rotate_rpy_f, {Arg(10.0f), Arg(20.0f), Arg(30.0f)}},
        {"position",
         sdk::gu_position,
         sdk::gu_position_f,
         {Arg(10.0f), Arg(20.0f), Arg(30.0f), Arg(1.5f), Arg(4.0f), Arg(5.0f), Arg(6.0f)}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words;
        for (const Arg& a : c.args) words.push_back(a.bits);
        // The harness takes initializer lists, so pass through a fixed set of slots.
        auto call_with = [&](const Routine& f, uint32_t first) {
            // Look-at fills all ten slots. Shorter calls pass zeros in the rest, and floats travel
            // as their raw bits.
            uint32_t w[10] = {};
            w[0] = first;
            for (size_t i = 0; i < words.size(); ++i) w[i + 1] = words[i];
            h.call(f, {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9]});
        };
        call_with(c.builder, kM);
        h.call(sdk::gu_mtx_f2l, {kM, kFixed});
        // The target is filled with 0xAA first, so any of the 64 bytes the fixed entry fails to
        // write will show up in the comparison.
        h.fill(kFixed2, 64, 0xAA);
        call_with(c.fixed, kFixed2);
        EXPECT_EQ(h.read_block(kFixed2, 64), h.read_block(kFixed, 64)) << c.name;
        EXPECT_EQ(h.sp(), h.call_sp()) << c.name;
    }
}

} // namespace
