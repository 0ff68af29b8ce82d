// Generator, memory clear and copy, 64-bit arithmetic, and the MIPS conversion/division rules.
#include <cmath>
#include <limits>
#include <vector>

#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;
using zarn_test::Arg;

// Word-aligned, so the low two bits of an offset in the cases below are the alignment the routine
// sees.
constexpr uint32_t kBuf = 0x80200000;

class MemoryMath : public SdkTest {
protected:
    // Splits each operand into the high and low words the routines expect in a0..a3, and joins the
    // result from v0 (high) and v1 (low).
    uint64_t call64(const Routine& f, uint64_t a, uint64_t b) {
        h.call(f, {uint32_t(a >> 32), uint32_t(a), uint32_t(b >> 32), uint32_t(b)});
        return h.v0_v1();
    }
    std::vector<uint8_t> pattern(size_t n) {
        std::vector<uint8_t> p(n);
        // The step 7 is odd, so bytes repeat only after 256 places, and the first zero would come
        // at index 217. In the 96 and 192 bytes used here each byte is therefore distinct and
        // nonzero: a misplaced byte shows, and so does one cleared by mistake.
        for (size_t i = 0; i < n; ++i) p[i] = uint8_t(0x11 + 7 * i);
        return p;
    }
};

TEST_F(MemoryMath, RandomFollowsItsRecurrenceAndKeepsTheSeed) {
    h.write_u32(sdk::data::random_seed, 0);
    // Each result is the next seed. From 0: 2 * 3 >> 2 is 1; from 1: 6 * 7 >> 2 is 10; from 10: 42
    // * 43 >> 2 is 451.
    for (uint32_t want : {1u, 10u, 451u}) {
        h.call(sdk::gu_random);
        EXPECT_EQ(h.v0(), want);
        EXPECT_EQ(h.read_u32(sdk::data::random_seed), want);
    }
    // Multiplying by four drops the seed's top two bits, so both seeds give 0xFFFFFFFC. The
    // factors are then -2 and -1 modulo 2^32, and their product 2 shifts down to 0.
    for (uint32_t seed : {0xFFFFFFFFu, 0x3FFFFFFFu}) {
        h.write_u32(sdk::data::random_seed, seed);
        h.call(sdk::gu_random);
        EXPECT_EQ(h.v0(), 0u) << std::hex << seed;
    }
    // Always (4s^2 + 5s + 1) mod 2^30, never negative in v0.
    for (uint32_t seed : {7u, 0x12345678u, 0x80000001u}) {
        h.write_u32(sdk::data::random_seed, seed);
        h.call(sdk::gu_random);
        const uint64_t s = seed;
        // (4s + 2)(4s + 3) / 4 is 4s^2 + 5s + 1.5, and the shift drops the half. Wrapping in 64
        // bits does no harm, as only the low 30 bits are kept.
        EXPECT_EQ(h.v0(), uint32_t((4 * s * s + 5 * s + 1) & 0x3FFFFFFF));
        EXPECT_GE(h.v0_s32(), 0);
    }
}

TEST_F(MemoryMath, BzeroClearsExactlyTheRange) {
    struct Case {
        uint32_t offset;
        int32_t len;
    };
    // Lengths 11 and 12 lie on either side of the switch from single bytes to whole words. Offset
    // 1 with length 12 clears 3 bytes up to the boundary, 8 as words and 1 at the end.
    const Case cases[] = {{1, 11}, {1, 12}, {0, 0}, {2, -5}, {3, 1}, {1, 45}, {0, 64}, {2, 33}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = pattern(96);
        h.write_block(kBuf, before);
        h.call(sdk::os_bzero, {kBuf + c.offset, c.len});
        const std::vector<uint8_t> after = h.read_block(kBuf, 96);
        for (uint32_t i = 0; i < 96; ++i) {
            // The sign is tested first because a negative length turns into a huge unsigned one:
            // for offset 2 and length -5 the end would be 0xFFFFFFFD and nearly the whole buffer
            // would count as inside.
            const bool inside = c.len > 0 && i >= c.offset && i < c.offset + uint32_t(c.len);
            EXPECT_EQ(after[i], inside ? 0 : before[i]) << "offset " << c.offset << " len " << c.len << " byte " << i;
        }
    }
}

TEST_F(MemoryMath, BcopyMovesOverlappingAndDisjointRanges) {
    struct Case {
        uint32_t src, dst, len;
    };
    // Same and different alignment, overlapping both ways, short and long.
    const Case cases[] = {{8, 9, 20},   {8, 7, 20},   {8, 12, 40}, {12, 8, 40}, {9, 13, 70}, {13, 9, 70},
                          {0, 100, 15}, {1, 102, 50}, {3, 67, 16}, {4, 4, 30},  {8, 20, 0}};
    // 8 to 9 differs in alignment and goes byte by byte. 9 to 13 with 70 bytes shares it and
    // overlaps, so it runs backward as 3 tail bytes, 64 bytes of words and 3 head bytes. Length 15
    // is just under the limit for words and 16 just on it; 4 to 4 and length 0 leave memory as it
    // was.
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = pattern(192);
        h.write_block(kBuf, before);
        h.call(sdk::os_bcopy, {kBuf + c.src, kBuf + c.dst, c.len});
        // The destination is returned even when nothing is copied.
        EXPECT_EQ(h.v0(), kBuf + c.dst);
        std::vector<uint8_t> want = before;
        // Reads from the untouched copy, so an overlapping move must look as if it had gone
        // through a separate buffer.
        for (uint32_t i = 0; i < c.len; ++i) want[c.dst + i] = before[c.src + i];
        EXPECT_EQ(h.read_block(kBuf, 192), want) << c.src << " -> " << c.dst << " len " << c.len;
    }
}

TEST_F(MemoryMath, ShiftsCountOnlyTheLowSixBits) {
    // The top bit is set, so the two right shifts differ: by 32, the logical one gives 0x81234567
    // and the arithmetic one fills the high word with ones.
    constexpr uint64_t v = 0x8123456789ABCDEFull;
    struct Case {
        uint64_t count; // high word must not matter
        uint64_t shl, ushr, shr;
    };
    const Case cases[] = {
        {0, v, v, v},
        {64, v, v, v},
        {0x100, v, v, v},
        {0xFFFFFFFF00000004ull, v << 4, v >> 4, uint64_t(int64_t(v) >> 4)},
        {32, v << 32, v >> 32, 0xFFFFFFFF81234567ull},
        {63, uint64_t(1) << 63, 1, ~uint64_t(0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call64(sdk::math64_shl, v, c.count), c.shl) << c.count;
        EXPECT_EQ(call64(sdk::math64_ushr, v, c.count), c.ushr) << c.count;
        EXPECT_EQ(call64(sdk::math64_shr, v, c.count), c.shr) << c.count;
    }
}

TEST_F(MemoryMath, DivisionRemainderAndProduct) {
    constexpr uint64_t kAll = ~uint64_t(0);
    constexpr uint64_t kMin = uint64_t(1) << 63;
    // All values are raw 64-bit patterns, read as unsigned by udiv and urem and as signed by div
    // and mod. The signed quotient is cut toward zero while mod takes the divisor's sign: -7 by 2
    // gives -3 and a remainder of -1, which mod raises by 2 to 1. So when the signs differ,
    // quotient times divisor plus mod need not give back the dividend.
    struct Case {
        uint64_t a, b;
        uint64_t udiv, urem, div, mod;
    };
    const Case cases[] = {
        {kAll, 10, kAll / 10, 5, 0, 9},                                 // -1 by 10
        {uint64_t(-7), 2, uint64_t(-7) / 2, 1, uint64_t(-3), 1},        // -7, 2
        {7, uint64_t(-2), 0, 7, uint64_t(-3), uint64_t(-1)},            // 7, -2
        {uint64_t(-7), uint64_t(-2), 0, uint64_t(-7), 3, uint64_t(-1)}, // -7, -2
        {uint64_t(-8), 2, uint64_t(-8) / 2, 0, uint64_t(-4), 0},        // -8, 2
        {kMin, 1, kMin, 0, kMin, 0},                                    // -2^63 / 1
        {kMin, 2, kMin / 2, 0, uint64_t(int64_t(kMin) / 2), 0},
        // A zero divisor gives what the CPU leaves: quotient -1 (1 for a negative signed
        // dividend), remainder the dividend.
        {123, 0, kAll, 123, kAll, 123},
        {uint64_t(-5), 0, kAll, uint64_t(-5), 1, uint64_t(-5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " by " << c.b);
        EXPECT_EQ(call64(sdk::math64_udiv, c.a, c.b), c.udiv);
        EXPECT_EQ(call64(sdk::math64_urem, c.a, c.b), c.urem);
        EXPECT_EQ(call64(sdk::math64_urem2, c.a, c.b), c.urem);
        EXPECT_EQ(call64(sdk::math64_div, c.a, c.b), c.div);
        EXPECT_EQ(call64(sdk::math64_mod, c.a, c.b), c.mod);
        // The low 64 bits of a product are the same for signed and unsigned operands, so one
        // routine serves both.
        EXPECT_EQ(call64(sdk::math64_mul, c.a, c.b), c.a * c.b);
    }
    // v0 and v1 hold their words sign-extended.
    call64(sdk::math64_mul, 0x80000000ull, 0x100000001ull);
    // The product is 0x8000000080000000, so both of its words have the top bit set and the
    // extension is visible in each register.
    EXPECT_EQ(h.ctx()->r[reg::v0], 0xFFFFFFFF80000000ull);
    EXPECT_EQ(h.ctx()->r[reg::v1], 0xFFFFFFFF80000000ull);
}

TEST_F(MemoryMath, DivRem16SignExtendsTheHalfwordDivisor) {
    constexpr uint32_t kQuot = kBuf, kRem = kBuf + 8;
    struct Case {
        uint64_t n;
        uint32_t word; // only its low halfword (sp+0x12) counts
        uint64_t quot, rem;
    };
    // The divisor 0xFFFF becomes 2^64 - 1, so 5 divided by it is 0 remainder 5. 0x8000 becomes
    // 0xFFFFFFFFFFFF8000, which goes into the all-ones dividend once and leaves 0x7FFF.
    const Case cases[] = {
        {100, 0xABCD0007, 14, 2},
        {5, 0x0000FFFF, 0, 5},
        {~uint64_t(0), 0xFFFF, 1, 0},
        {~uint64_t(0), 0x8000, 1, 0x7FFF},
        {0x123456789ull, 0x7FFF, 0x123456789ull / 0x7FFF, 0x123456789ull % 0x7FFF},
        {42, 0x12340000, ~uint64_t(0), 42}, // zero halfword: what the CPU leaves
    };
    for (const Case& c : cases) {
        // The dividend takes a2 and a3 after the two result addresses, which puts the divisor's
        // word on the stack.
        h.call(sdk::math64_udivrem16, {kQuot, kRem, uint32_t(c.n >> 32), uint32_t(c.n), c.word});
        EXPECT_EQ(h.read_u64(kQuot), c.quot) << std::hex << c.n << " / " << c.word;
        EXPECT_EQ(h.read_u64(kRem), c.rem) << std::hex << c.n << " / " << c.word;
    }
}

TEST_F(MemoryMath, OverflowingSignedDivisionStopsAtItsBreak) {
    constexpr uint64_t kMin = uint64_t(1) << 63;
    // The quotient would be 2^63, one more than a signed 64-bit value can hold. Each routine has
    // its own break address, so the address also tells which of them stopped.
    expect_break([&] { call64(sdk::math64_div, kMin, ~uint64_t(0)); }, 0x80013C60);
    expect_break([&] { call64(sdk::math64_mod, kMin, ~uint64_t(0)); }, 0x80013D50);
}

TEST(MipsRules, TruncationSaturatesToIntMinOutsideS32) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        // A double, since a float cannot hold 2147483647 and would round it up to 2^31, already
        // out of range.
        double v;
        int32_t want;
    };
    const Case cases[] = {{1.9, 1},
                          {-1.9, -1},
                          {-0.0, 0},
                          {2147483647.0, INT32_MAX},
                          {2147483648.0, INT32_MIN},
                          {-2147483648.0, INT32_MIN},
                          {-2147483648.9, INT32_MIN},
                          {-2147483649.0, INT32_MIN},
                          {nan, INT32_MIN},
                          {inf, INT32_MIN},
                          {-inf, INT32_MIN},
                          {1e30, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(mips_trunc_w(c.v), c.want) << c.v;
}

TEST(MipsRules, DivisionByZeroAndOverflowNeverTrap) {
    struct Case32 {
        int32_t n, d;
        uint32_t quot, rem, uquot, urem;
    };
    // Each pair is divided both signed and unsigned. INT32_MIN by -1 wraps to itself when signed;
    // unsigned it is 0x80000000 by 0xFFFFFFFF, which is 0 with the whole dividend left over.
    const Case32 cases[] = {
        {7, 0, 0xFFFFFFFF, 7, 0xFFFFFFFF, 7},
        {-7, 0, 1, uint32_t(-7), 0xFFFFFFFF, uint32_t(-7)},
        {INT32_MIN, -1, uint32_t(INT32_MIN), 0, 0, uint32_t(INT32_MIN)},
        {-7, 2, uint32_t(-3), uint32_t(-1), uint32_t(-7) / 2, 1},
    };
    for (const Case32& c : cases) {
        const MipsDiv32 s = mips_div(c.n, c.d);
        const MipsDiv32 u = mips_divu(uint32_t(c.n), uint32_t(c.d));
        EXPECT_EQ(s.quot, c.quot) << c.n << " / " << c.d;
        EXPECT_EQ(s.rem, c.rem) << c.n << " / " << c.d;
        EXPECT_EQ(u.quot, c.uquot) << c.n << " / " << c.d;
        EXPECT_EQ(u.rem, c.urem) << c.n << " / " << c.d;
    }
    // The bare division wraps here; the break comes from the check that math64_div and math64_mod
    // make before they divide.
    const MipsDiv64 wrap = mips_ddiv(INT64_MIN, -1);
    EXPECT_EQ(wrap.quot, uint64_t(INT64_MIN));
    EXPECT_EQ(wrap.rem, 0u);
}

} // namespace
