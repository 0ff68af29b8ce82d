// The generator with one word of state, memory clear and overlapping copy, and the routines
// the game's 64-bit integer arithmetic runs through (operands as high/low argument pairs).
#include <cstring>

#include "sdk.hpp"

namespace {
// The addresses of the two routines' break instructions (code, not data), which the break reports.
constexpr uint32_t kDivOverflowBreak = 0x80013C60;
constexpr uint32_t kModOverflowBreak = 0x80013D50;

uint64_t operand1(const RegisterContext* ctx) {
    return (uint64_t(gpr_u32(ctx, reg::a0)) << 32) | gpr_u32(ctx, reg::a1);
}
uint64_t operand2(const RegisterContext* ctx) {
    return (uint64_t(gpr_u32(ctx, reg::a2)) << 32) | gpr_u32(ctx, reg::a3);
}
// Only bits 0..5 of the low count word count.
unsigned shift_count(const RegisterContext* ctx) { return gpr_u32(ctx, reg::a3) & 63u; }

// A block that would run past the end of the 4 GiB reservation goes word by word, wrapping
// the way every single access does.
bool inside_reservation(uint32_t vram, uint32_t bytes) {
    return uint64_t(rdram_offset(vram)) + bytes <= (uint64_t(1) << 32);
}

// Whole game words share the host layout, so an aligned run of them moves as one block.
void move_words(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    if (inside_reservation(dst, bytes) && inside_reservation(src, bytes)) {
        std::memmove(rdram + rdram_offset(dst), rdram + rdram_offset(src), bytes);
        return;
    }
    const bool backward = dst > src;
    for (uint32_t k = 0; k < bytes; k += 4) {
        const uint32_t i = backward ? bytes - 4 - k : k;
        rdram_write_u32(rdram, dst + i, rdram_read_u32(rdram, src + i));
    }
}

void zero_words(uint8_t* rdram, uint32_t addr, uint32_t bytes) {
    if (inside_reservation(addr, bytes)) {
        std::memset(rdram + rdram_offset(addr), 0, bytes);
        return;
    }
    for (uint32_t i = 0; i < bytes; i += 4) rdram_write_u32(rdram, addr + i, 0);
}
} // namespace

void sdk::gu_random::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t seed = rdram_read_u32(rdram, data::random_seed);
    const uint32_t x = seed * 4u;
    const uint32_t next = ((x + 2u) * (x + 3u)) >> 2;
    rdram_write_u32(rdram, data::random_seed, next);
    set_result_u32(ctx, next);
}

void sdk::os_bzero::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t addr = gpr_u32(ctx, reg::a0);
    int32_t len = gpr_s32(ctx, reg::a1);
    if (len < 12) {
        for (; len > 0; --len) rdram_write_u8(rdram, addr++, 0);
        return;
    }
    for (; addr & 3u; --len) rdram_write_u8(rdram, addr++, 0);
    const uint32_t words = uint32_t(len) & ~3u;
    zero_words(rdram, addr, words);
    addr += words;
    for (len &= 3; len > 0; --len) rdram_write_u8(rdram, addr++, 0);
}

// An overlapping move; a length of zero or less copies nothing.
void sdk::os_bcopy::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = gpr_u32(ctx, reg::a0);
    const uint32_t dst = gpr_u32(ctx, reg::a1);
    const int32_t len = gpr_s32(ctx, reg::a2);
    set_result_u32(ctx, dst);
    if (len <= 0 || src == dst) return;
    const uint32_t n = uint32_t(len);
    const bool backward = dst > src && uint64_t(dst) < uint64_t(src) + n;
    auto byte = [&](uint32_t i) { rdram_write_u8(rdram, dst + i, rdram_read_u8(rdram, src + i)); };

    if (n < 16 || ((src ^ dst) & 3u) != 0) {
        if (backward)
            for (uint32_t i = n; i-- > 0;) byte(i);
        else
            for (uint32_t i = 0; i < n; ++i) byte(i);
        return;
    }
    // Same alignment: head bytes, a run of whole words, tail bytes. Going backward the tail goes
    // first and the head last, so no byte is overwritten before it is read.
    const uint32_t head = (4u - (src & 3u)) & 3u;
    const uint32_t words = (n - head) & ~3u;
    const uint32_t tail_start = head + words;
    if (backward) {
        for (uint32_t i = n; i-- > tail_start;) byte(i);
        move_words(rdram, dst + head, src + head, words);
        for (uint32_t i = head; i-- > 0;) byte(i);
    } else {
        for (uint32_t i = 0; i < head; ++i) byte(i);
        move_words(rdram, dst + head, src + head, words);
        for (uint32_t i = tail_start; i < n; ++i) byte(i);
    }
}

void sdk::math64_ushr::body(uint8_t*, RegisterContext* ctx) { set_result_u64(ctx, operand1(ctx) >> shift_count(ctx)); }

void sdk::math64_urem::body(uint8_t*, RegisterContext* ctx) {
    set_result_u64(ctx, mips_ddivu(operand1(ctx), operand2(ctx)).rem);
}

void sdk::math64_udiv::body(uint8_t*, RegisterContext* ctx) {
    set_result_u64(ctx, mips_ddivu(operand1(ctx), operand2(ctx)).quot);
}

void sdk::math64_shl::body(uint8_t*, RegisterContext* ctx) { set_result_u64(ctx, operand1(ctx) << shift_count(ctx)); }

// A second entry of the unsigned remainder.
void sdk::math64_urem2::body(uint8_t*, RegisterContext* ctx) {
    set_result_u64(ctx, mips_ddivu(operand1(ctx), operand2(ctx)).rem);
}

void sdk::math64_div::body(uint8_t*, RegisterContext* ctx) {
    const int64_t n = int64_t(operand1(ctx));
    const int64_t d = int64_t(operand2(ctx));
    if (n == INT64_MIN && d == -1) do_break(kDivOverflowBreak);
    set_result_u64(ctx, mips_ddiv(n, d).quot);
}

void sdk::math64_mul::body(uint8_t*, RegisterContext* ctx) { set_result_u64(ctx, operand1(ctx) * operand2(ctx)); }

// The divisor is the halfword at sp+0x12, sign-extended and then read unsigned.
void sdk::math64_udivrem16::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t quot_addr = gpr_u32(ctx, reg::a0);
    const uint32_t rem_addr = gpr_u32(ctx, reg::a1);
    const uint64_t n = operand2(ctx);
    const uint64_t d = uint64_t(int64_t(int16_t(arg_u32(rdram, ctx, 4) & 0xFFFFu)));
    const MipsDiv64 r = mips_ddivu(n, d);
    rdram_write_u64(rdram, quot_addr, r.quot);
    rdram_write_u64(rdram, rem_addr, r.rem);
}

// The result is zero or carries the divisor's sign.
void sdk::math64_mod::body(uint8_t*, RegisterContext* ctx) {
    const int64_t n = int64_t(operand1(ctx));
    const int64_t d = int64_t(operand2(ctx));
    if (n == INT64_MIN && d == -1) do_break(kModOverflowBreak);
    uint64_t r = mips_ddiv(n, d).rem;
    if ((int64_t(r) < 0 && d > 0) || (int64_t(r) > 0 && d < 0)) r += uint64_t(d);
    set_result_u64(ctx, r);
}

void sdk::math64_shr::body(uint8_t*, RegisterContext* ctx) {
    set_result_u64(ctx, uint64_t(int64_t(operand1(ctx)) >> shift_count(ctx)));
}
