// Float and fixed-point matrix formats, their conversions and the basic float operations.
#include <cmath>
#include <limits>

#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;

// Both matrix formats take 64 bytes, so these four areas touch without overlapping and kVec starts
// right after kFixed.
constexpr uint32_t kA = 0x80210000, kB = 0x80210040, kR = 0x80210080, kFixed = 0x802100C0;
constexpr uint32_t kVec = 0x80210100;

Mtx identity() {
    Mtx m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
    return m;
}

// Rows and columns step by different amounts, so a transposed index shows: with base 9, [1][0] is
// 10.25 but [0][1] is 8.25.
Mtx sample(float base) {
    Mtx m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = base + float(i) * 1.25f - float(j) * 0.75f + float(i * j) * 0.1f;
    return m;
}

class Matrix : public SdkTest {};

TEST_F(Matrix, FloatToFixedConvertsEachValueByTruncation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected halves of v * 65536 cut toward zero. For -1.00001 the product is about
    // -65536.66, which becomes -65536 or 0xFFFF0000; rounding down would give 0xFFFEFFFF. 32768
    // scales to 2^31, one past the s32 range, and so ends up with the same bits as -32768, which
    // just fits.
    struct Case {
        float v;
        uint16_t integer, fraction;
    };
    const Case cases[] = {
        {1.0f, 0x0001, 0x0000},  {0.5f, 0x0000, 0x8000},
        {-0.5f, 0xFFFF, 0x8000}, {-1.00001f, 0xFFFF, 0x0000},
        {-1.0f, 0xFFFF, 0x0000}, {32768.0f, 0x8000, 0x0000},
        {nan, 0x8000, 0x0000},   {-32768.0f, 0x8000, 0x0000},
        {1e20f, 0x8000, 0x0000}, {1.0f / 65536.0f, 0x0000, 0x0001},
    };
    for (const Case& c : cases) {
        // The value in every one of the sixteen places, to see both halves of each word pair.
        for (unsigned e = 0; e < 16; ++e) {
            Mtx m{};
            m[e / 4][e % 4] = c.v;
            write_mtx(h, kA, m);
            h.call(sdk::gu_mtx_f2l, {kA, kFixed});
            EXPECT_EQ(h.read_u16(kFixed + 2 * e), c.integer) << c.v << " at " << e;
            EXPECT_EQ(h.read_u16(kFixed + 32 + 2 * e), c.fraction) << c.v << " at " << e;
            // The next element was zero, so its integer half must be too; this catches a value
            // that spills into the other half of a word. The index wraps from 15 to 0.
            EXPECT_EQ(h.read_u16(kFixed + 2 * ((e + 1) % 16)), 0) << c.v << " at " << e;
        }
    }
}

TEST_F(Matrix, FixedToFloatReadsBackEveryRepresentableValue) {
    Mtx m;
    // Each value is a multiple of 1/65536 within range and fits a float's 24 significant bits, so
    // the round trip loses nothing and exact equality holds.
    const float values[16] = {-32768.0f, -1.0f, -0.5f, 0.0f,  1.0f / 65536.0f, 32767.5f,         12.5f, -7.25f,
                              100.0f,    0.75f, 3.0f,  -3.0f, 255.0f / 256.0f, -1.0f / 65536.0f, 1.0f,  2.0f};
    for (unsigned e = 0; e < 16; ++e) m[e / 4][e % 4] = values[e];
    write_mtx(h, kA, m);
    h.call(sdk::gu_mtx_f2l, {kA, kFixed});
    h.call(sdk::gu_mtx_l2f, {kB, kFixed});
    EXPECT_EQ(read_mtx(h, kB), m);
    // Looks at the fixed format itself, because matching mistakes in the two conversions would
    // cancel out in the round trip.
    EXPECT_EQ(h.read_u16(kFixed + 0), 0x8000); // -32768 in place [0][0]
}

TEST_F(Matrix, IdentityTranslateAndScale) {
    // The matrix is filled with other values before each routine, so an element it fails to write
    // shows up.
    write_mtx(h, kA, sample(9.0f));
    h.call(sdk::gu_mtx_ident_f, {kA});
    EXPECT_EQ(read_mtx(h, kA), identity());

    write_mtx(h, kA, sample(9.0f));
    h.call(sdk::gu_translate_f, {kA, 1.0f, 2.0f, 3.0f});
    Mtx t = identity();
    t[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    EXPECT_EQ(read_mtx(h, kA), t);

    write_mtx(h, kA, sample(9.0f));
    h.call(sdk::gu_scale_f, {kA, 2.0f, -3.0f, 0.5f});
    Mtx s = identity();
    s[0][0] = 2.0f;
    s[1][1] = -3.0f;
    s[2][2] = 0.5f;
    EXPECT_EQ(read_mtx(h, kA), s);

    // kA still holds the scale matrix 2, -3, 0.5, 1.
    h.call(sdk::gu_mtx_f2l, {kA, kFixed});
    for (unsigned e = 0; e < 16; ++e) {
        // The diagonal is at places 0, 5, 10 and 15. The 0.5 at place 10 has a zero integer half
        // and shows only as the fraction 0x8000.
        const int16_t want = e == 0 ? 2 : e == 5 ? -3 : e == 15 ? 1 : 0;
        EXPECT_EQ(h.read_s16(kFixed + 2 * e), want) << e;
        EXPECT_EQ(h.read_u16(kFixed + 32 + 2 * e), e == 10 ? 0x8000 : 0) << e;
    }
}

TEST_F(Matrix, TransformIgnoresTheFourthColumn) {
    Mtx m = identity();
    m[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    // Values that would show in the result if the fourth column were used: dividing by the -5 in
    // the corner, for example, would turn 1 into -0.2.
    m[0][3] = m[1][3] = m[2][3] = 99.0f;
    m[3][3] = -5.0f;
    write_mtx(h, kA, m);
    // With a zero vector only the fourth row is left.
    h.call(sdk::gu_mtx_xfm_f, {kA, 0.0f, 0.0f, 0.0f, kVec, kVec + 4, kVec + 8});
    EXPECT_EQ(h.read_f32(kVec), 1.0f);
    EXPECT_EQ(h.read_f32(kVec + 4), 2.0f);
    EXPECT_EQ(h.read_f32(kVec + 8), 3.0f);

    const Mtx g = sample(0.3f);
    write_mtx(h, kA, g);
    const float x = 1.5f, y = -2.25f, z = 0.125f;
    // The output addresses are given out of order, to see that each result follows its own
    // pointer: column 0 goes to kVec + 8, column 1 to kVec.
    h.call(sdk::gu_mtx_xfm_f, {kA, x, y, z, kVec + 8, kVec, kVec + 4});
    EXPECT_EQ(h.read_f32(kVec + 8), ((x * g[0][0] + y * g[1][0]) + z * g[2][0]) + g[3][0]);
    EXPECT_EQ(h.read_f32(kVec), ((x * g[0][1] + y * g[1][1]) + z * g[2][1]) + g[3][1]);
}

TEST_F(Matrix, ProductIsTheSameWhenTheResultAliasesAnOperand) {
    const Mtx a = sample(0.7f), b = sample(-1.3f);
    Mtx want;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The sum is formed in the same order as in the routine, since the products are
            // compared exactly.
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            want[i][j] = s;
        }
    write_mtx(h, kA, a);
    write_mtx(h, kB, b);
    h.call(sdk::gu_mtx_cat_f, {kA, kB, kR});
    EXPECT_EQ(read_mtx(h, kR), want);
    h.call(sdk::gu_mtx_cat_f, {kA, kB, kA});
    EXPECT_EQ(read_mtx(h, kA), want);
    // The call before left the product in kA, so a has to be put back; kB still holds b.
    write_mtx(h, kA, a);
    h.call(sdk::gu_mtx_cat_f, {kA, kB, kB});
    EXPECT_EQ(read_mtx(h, kB), want);
}

TEST_F(Matrix, NormalizeAndSquareRoot) {
    h.write_floats(kVec, std::array{3.0f, 0.0f, 4.0f});
    h.call(sdk::gu_normalize, {kVec, kVec + 4, kVec + 8});
    // Written as a product with the reciprocal, as the routine computes it; 3.0f / 5.0f might
    // differ in the last bit.
    EXPECT_EQ(h.read_f32(kVec), 3.0f * (1.0f / 5.0f));
    EXPECT_EQ(h.read_f32(kVec + 4), 0.0f);
    EXPECT_EQ(h.read_f32(kVec + 8), 4.0f * (1.0f / 5.0f));
    EXPECT_NEAR(h.read_f32(kVec), 0.6f, 1e-7f);

    h.write_floats(kVec, std::array{0.0f, 0.0f, 0.0f});
    h.call(sdk::gu_normalize, {kVec, kVec + 4, kVec + 8});
    for (uint32_t o : {0u, 4u, 8u}) EXPECT_TRUE(std::isnan(h.read_f32(kVec + o)));

    h.call(sdk::gu_sqrtf, {2.0f});
    EXPECT_EQ(h.f0(), std::sqrt(2.0f));
    h.call(sdk::gu_sqrtf, {-1.0f});
    EXPECT_TRUE(std::isnan(h.f0()));
    h.call(sdk::gu_sqrtf, {-0.0f});
    // Compares the bits because -0.0 == 0.0 is true: the root of negative zero must keep its sign.
    EXPECT_EQ(f32_bits(h.f0()), 0x80000000u);
}

} // namespace
