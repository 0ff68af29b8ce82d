// The game's own numeric routines against their formulas: the continued-fraction arctangent bit
// for bit, atan2's quadrants and zeros, angle wrapping at its bounds, the matrix builders and
// transforms, and a node's vertex bounds.
#include <cmath>
#include <limits>
#include <numbers>

#include "../../tests/sdk_fixture.hpp"
#include "core.hpp"

namespace {

using namespace game;
using sdk_test::Mtx;

constexpr double kHalfPi = std::numbers::pi / 2;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kM = 0x80300000, kOut = 0x80300100;

// The arctangent as the formula gives it, single precision in its order.
float atan_formula(float x) {
    // Remembers which side of the range was folded. Beyond 1 in size the reciprocal is used, so
    // the fraction below only sees t from -1 to 1. NaN fails both comparisons and goes through
    // unfolded.
    int mode = 0;
    float t = x;
    if (x > 1.0f)
        t = 1.0f / x, mode = 1;
    else if (x < -1.0f)
        t = 1.0f / x, mode = 2;
    // The fraction is evaluated from its innermost term outward: 8 squared over 17 plus 15 here,
    // then the squares of 7 down to 2 over the odd numbers from 13 down to 3. Regrouping (k * t) *
    // t or widening a step to double would change the rounding, and the test compares bits.
    float q = ((64.0f * t) * t) / 17.0f + 15.0f;
    const float k[] = {49, 36, 25, 16, 9, 4};
    const float c[] = {13, 11, 9, 7, 5, 3};
    for (int i = 0; i < 6; ++i) q = ((k[i] * t) * t) / q + c[i];
    const float r = t / ((t * t) / q + 1.0f);
    // Undoes the reciprocal with atan(x) = pi/2 - atan(1/x), subtracting in double and rounding to
    // float once. For x = 2, t is 0.5, r is about 0.4636 and the result about 1.1071.
    if (mode == 1) return float(kHalfPi - double(r));
    if (mode == 2) return float(-kHalfPi - double(r));
    return r;
}

class GameMath : public sdk_test::SdkTest {
protected:
    GameMath() {
        // The game constants the routines read have to be in memory before the first call. The C++
        // type of each value counts: the two with a float cast are single precision, the others
        // double.
        h.plant_rodata({{game::data::deg_to_rad, float(std::numbers::pi / 180)},
                        {game::data::atan_quarter_turn, kHalfPi},
                        {game::data::atan_minus_quarter_turn, -kHalfPi},
                        {game::data::atan2_half_turn, float(std::numbers::pi)},
                        {game::data::atan2_quarter_turn_up, kHalfPi},
                        {game::data::atan2_quarter_turn_down, kHalfPi},
                        {game::data::wrap_angle_upper, 180.0},
                        {game::data::wrap_angle_down_step, 360.0},
                        {game::data::wrap_angle_lower, -180.0},
                        {game::data::wrap_angle_up_step, 360.0}});
    }
    float f1(const Routine& f, float a) {
        h.call(f, {a});
        return h.f0();
    }
    float f2(const Routine& f, float a, float b) {
        h.call(f, {a, b});
        return h.f0();
    }
};

// Comparing bit patterns separates -0 from 0, which a float comparison treats as equal.
uint32_t bits(float f) { return f32_bits(f); }

TEST_F(GameMath, ArctangentBitForBit) {
    // The inputs straddle 1 and -1, where the branch changes, and include infinities, whose
    // reciprocal is 0 so that the result is a quarter turn.
    for (float x : {0.0f, -0.0f, 0.25f, -0.5f, 0.999f, 1.0f, 1.0000001f, -1.0f, -1.0000001f, 2.0f, -3.5f, 1e6f, -1e30f,
                    kInf, -kInf, 1e-30f}) {
        SCOPED_TRACE(x);
        const float got = f1(math_atan, x);
        EXPECT_EQ(bits(got), bits(atan_formula(x)));
        // A second check against the standard library, since a mistake shared by the routine and
        // atan_formula would pass the bit comparison.
        EXPECT_NEAR(got, std::atan(double(x)), 2e-6);
    }
    // 1 takes the middle branch, the next float up the one above; both give about pi / 4.
    EXPECT_NEAR(f1(math_atan, 1.0f), 0.7853982f, 3e-7);
    EXPECT_NEAR(f1(math_atan, 1.0000001f), 0.7853982f, 3e-7);
    EXPECT_TRUE(std::isnan(f1(math_atan, kNan)));
    // The sign has to survive: -0 skips both folds, and -0 divided by 1 is -0.
    EXPECT_EQ(bits(f1(math_atan, -0.0f)), bits(-0.0f));
}

TEST_F(GameMath, Atan2QuadrantsAndZeros) {
    const float pi = float(std::numbers::pi), half = float(kHalfPi);
    struct Row {
        float y, x;
        uint32_t want;
    };
    // With y zero of either sign the result is 0 when x >= 0 and pi otherwise, so a NaN x gives pi
    // and (-0, 1) gives +0, unlike std::atan2. The other rows divide x by y: for (-2, 3) that is
    // -(pi/2 + atan(-1.5)), about -0.588.
    const Row exact[] = {
        {0.0f, -0.0f, bits(0.0f)},
        {-0.0f, 1.0f, bits(0.0f)},
        {0.0f, -1.0f, bits(pi)},
        {-0.0f, kNan, bits(pi)},
        {1.0f, 0.0f, bits(half)},
        {-1.0f, 0.0f, bits(-half)},
        {1.0f, 1.0f, bits(float(kHalfPi - double(atan_formula(1.0f))))},
        {-2.0f, 3.0f, bits(float(-(kHalfPi + double(atan_formula(-1.5f)))))},
    };
    for (const Row& r : exact) {
        SCOPED_TRACE(testing::Message() << r.y << ", " << r.x);
        EXPECT_EQ(bits(f2(math_atan2, r.y, r.x)), r.want);
    }
    // Sixteen pairs with neither argument zero, covering all four quadrants at shallow and steep
    // slopes.
    for (float y : {1.0f, -1.0f, 0.3f, -250.0f})
        for (float x : {1.0f, -1.0f, 4.0f, -0.01f}) {
            SCOPED_TRACE(testing::Message() << y << ", " << x);
            EXPECT_NEAR(f2(math_atan2, y, x), std::atan2(double(y), double(x)), 3e-6);
        }
    EXPECT_TRUE(std::isnan(f2(math_atan2, kNan, 1.0f)));
}

TEST_F(GameMath, WrappingAngles) {
    struct Row {
        float in, out;
    };
    // The range is open at -180 and closed at 180, so -180 moves up to 180 while 180 stays. 720.5
    // takes two steps, 360.5 and then 0.5. These values and their steps are exact in float, which
    // allows an exact comparison.
    const Row rows[] = {{180.0f, 180.0f},  {-180.0f, 180.0f}, {540.0f, 180.0f}, {181.0f, -179.0f},
                        {-181.0f, 179.0f}, {720.5f, 0.5f},    {0.0f, 0.0f},     {-179.5f, -179.5f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(f1(math_wrap_angle, r.in), r.out);
    }
    // An angle already in range must come back untouched; adding even a zero step would turn -0
    // into 0.
    EXPECT_EQ(bits(f1(math_wrap_angle, -0.0f)), bits(-0.0f));
    EXPECT_TRUE(std::isnan(f1(math_wrap_angle, kNan)));
    // Our choice where stepping can never end: infinities give NaN, and a huge angle is reduced
    // by its remainder into the range.
    EXPECT_TRUE(std::isnan(f1(math_wrap_angle, kInf)));
    EXPECT_TRUE(std::isnan(f1(math_wrap_angle, -kInf)));
    // Near 1e20 neighbouring floats lie far more than 360 apart, so subtracting 360 changes
    // nothing. Only the range is checked, because the remainder of such a value has no useful
    // meaning as an angle.
    for (float huge : {1e20f, -1e20f}) {
        const float w = f1(math_wrap_angle, huge);
        EXPECT_TRUE(w > -180.0f && w <= 180.0f) << w;
    }
    for (float a : {0.0f, 33.0f, -179.0f, 1e4f}) EXPECT_EQ(f2(math_angle_diff, a, a), 0.0f);
    // The difference is the second angle minus the first, wrapped: -170 - 170 = -340, and one step
    // up gives 20. Swapping the arguments flips the sign.
    EXPECT_EQ(f2(math_angle_diff, 170.0f, -170.0f), 20.0f);
    EXPECT_EQ(f2(math_angle_diff, -170.0f, 170.0f), -20.0f);
}

TEST_F(GameMath, MatrixBuilders) {
    const double k = std::numbers::pi / 180;
    // Every element written: start from garbage.
    const Mtx garbage = {{{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}};
    sdk_test::write_mtx(h, kM, garbage);
    // Three unlike angles, so that a swapped axis or a wrong sign shows up in some element.
    const float ax = 30, ay = -45, az = 100;
    h.call(math_mtx_rotate_xyz, {kM, ax, ay, az});
    {
        const double sx = std::sin(ax * k), cx = std::cos(ax * k), sy = std::sin(ay * k), cy = std::cos(ay * k),
                     sz = std::sin(az * k), cz = std::cos(az * k);
        // For row vectors this is the product Rz x Ry x Rx, so the turn about z is applied first
        // and the one about x last.
        const double want[4][4] = {{cy * cz, cz * sy * sx + sz * cx, sz * sx - cz * sy * cx, 0},
                                   {-sz * cy, cz * cx - sz * sy * sx, cz * sx + sz * sy * cx, 0},
                                   {sy, -cy * sx, cy * cx, 0},
                                   {0, 0, 0, 1}};
        const Mtx got = sdk_test::read_mtx(h, kM);
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 2e-6) << i << "," << j;
    }

    // Garbage again, because the zeros and the one left by the previous builder would hide an
    // element this one fails to write.
    sdk_test::write_mtx(h, kM, garbage);
    h.call(math_mtx_rotate_y, {kM, 90.0f});
    {
        const Mtx got = sdk_test::read_mtx(h, kM);
        // The fixture's sine polynomial is good to a few millionths.
        const double want[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-5) << i << "," << j;
        // Elements that do not depend on the angle have to be exact, which the tolerance above
        // would not show.
        EXPECT_EQ(got[0][1], 0.0f);
        EXPECT_EQ(got[3][3], 1.0f);
    }

    // Facing from (1, 2, 3) toward (4, _, 7): n = (0.6, 0.8).
    sdk_test::write_mtx(h, kM, garbage);
    // The 99 is the target's height and must leave no trace in the matrix. The direction is (3, 4)
    // / 5; the third row is its negative, so the local -z axis points at the target, and the
    // position goes into the last row.
    h.call(math_mtx_face_xz, {kM, 1.0f, 2.0f, 3.0f, 4.0f, 99.0f, 7.0f});
    {
        const Mtx got = sdk_test::read_mtx(h, kM);
        const double want[4][4] = {{-0.8, 0, 0.6, 0}, {0, 1, 0, 0}, {-0.6, 0, -0.8, 0}, {1, 2, 3, 1}};
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-6) << i << "," << j;
    }

    // The inverse perspective undoes the SDK's perspective with the same parameters.
    constexpr uint32_t kP = 0x80300200;
    h.call(math_mtx_perspective_inverse, {kM, 33.0f, 1.3333334f, 100.0f, 4000.0f});
    // Built with scale 1, since the inverse takes no scale and any other value here would keep the
    // product from being the identity.
    h.call(sdk::gu_perspective_f, {kP, 0u, 33.0f, 1.3333334f, 100.0f, 4000.0f, 1.0f});
    const Mtx inv = sdk_test::read_mtx(h, kM), p = sdk_test::read_mtx(h, kP);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            // Summed in double, so the tolerance covers the routines' rounding and not that of the
            // check.
            double sum = 0;
            for (unsigned q = 0; q < 4; ++q) sum += double(p[i][q]) * inv[q][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
        }
}

TEST_F(GameMath, TransformsAndSetters) {
    // Sixteen different values, so reading a wrong row or column changes the sums below.
    const Mtx m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    sdk_test::write_mtx(h, kM, m);
    // Column form: M x (x, y, z, 1).
    h.call(math_mtx_xform_column, {kM, 1.0f, -2.0f, 0.5f, kOut, kOut + 8, kOut + 4});
    // The second output went to kOut + 8 and the third to kOut + 4, which shows that each pointer
    // is used for its own component. The sums are 2.5, 4.5 and 6.5, exact in float.
    EXPECT_EQ(h.read_f32(kOut), 1 * 1 + 2 * -2 + 3 * 0.5f + 4);
    EXPECT_EQ(h.read_f32(kOut + 8), 5 * 1 + 6 * -2 + 7 * 0.5f + 8);
    EXPECT_EQ(h.read_f32(kOut + 4), 9 * 1 + 10 * -2 + 11 * 0.5f + 12);
    // Row form, x and z: (x, y, z, 1) x M.
    h.write_f32(kOut + 4, 77.0f);
    h.call(math_mtx_xform_xz, {kM, 1.0f, -2.0f, 0.5f, kOut, kOut + 8});
    EXPECT_EQ(h.read_f32(kOut), 1 * 1 + 5 * -2 + 9 * 0.5f + 13);
    EXPECT_EQ(h.read_f32(kOut + 8), 3 * 1 + 7 * -2 + 11 * 0.5f + 15);
    // The 77 planted between the two outputs must survive, as this form produces no y.
    EXPECT_EQ(h.read_f32(kOut + 4), 77.0f);

    h.call(math_mtx_set_translation, {kM, -1.0f, -2.0f, -3.0f});
    // Only three elements of the last row may change; the 16 in its corner stays.
    Mtx want = m;
    want[3][0] = -1, want[3][1] = -2, want[3][2] = -3;
    EXPECT_EQ(sdk_test::read_mtx(h, kM), want);

    h.call(math_vec3_set, {kOut, 1.5f, -0.0f, 3e8f});
    EXPECT_EQ(h.read_words(kOut, 3), (std::vector<uint32_t>{bits(1.5f), bits(-0.0f), bits(3e8f)}));
    h.call(math_nop);
    h.call(math_gu_discard);
}

TEST_F(GameMath, VertexBounds) {
    // The three outputs are adjacent triples of floats, 36 bytes together: the mean at kC, the
    // maximum at kX and the minimum at kY.
    constexpr uint32_t kNode = 0x80301000, kVtx = 0x80302000, kC = 0x80303000, kX = kC + 12, kY = kC + 24;
    auto vertex = [&](uint32_t i, int16_t x, int16_t y, int16_t z) {
        h.write_u16(kVtx + 16 * i, uint16_t(x));
        h.write_u16(kVtx + 16 * i + 2, uint16_t(y));
        h.write_u16(kVtx + 16 * i + 4, uint16_t(z));
    };
    h.write_u32(kNode + scene_node::vertices, kVtx);
    // The coordinates reach both limits of a signed halfword. The z sum of 65536 would wrap to 0
    // in 16 bits, so the totals need a wider type.
    vertex(0, -5, 7, 32767);
    vertex(1, 3, -32768, 32767);
    vertex(2, -4, 1, 2);
    vertex(3, -1, 0, 0);
    auto read3 = [&](uint32_t at) {
        return std::vector<float>{h.read_f32(at), h.read_f32(at + 4), h.read_f32(at + 8)};
    };

    h.fill(kC, 36, 0xEE);
    h.write_u8(kNode + scene_node::centre_count, 0);
    h.call(node_vertex_bounds, {kNode, kC, kX, kY});
    EXPECT_EQ(h.read_block(kC, 36), std::vector<uint8_t>(36, 0xEE)) << "no vertices: nothing written";

    h.write_u8(kNode + scene_node::centre_count, 1);
    h.call(node_vertex_bounds, {kNode, kC, kX, kY});
    for (uint32_t at : {kC, kX, kY}) EXPECT_EQ(read3(at), (std::vector<float>{-5, 7, 32767}));

    // Sums -7, -32760, 65536 over 4: means truncated toward zero.
    h.write_u8(kNode + scene_node::centre_count, 4);
    h.call(node_vertex_bounds, {kNode, kC, kX, kY});
    // -7 / 4 is -1.75 and gives -1; rounding down would give -2.
    EXPECT_EQ(read3(kC), (std::vector<float>{-1, -8190, 16384}));
    EXPECT_EQ(read3(kX), (std::vector<float>{3, 7, 32767}));
    EXPECT_EQ(read3(kY), (std::vector<float>{-5, -32768, 0}));
}

} // namespace
