// The texts every translated unit carries: the helpers of zcg, which follow the VR4300's rules
// where C++ would be undefined or differ, the conversions, and the lookup of calls by vram.
#include "cxx_common.hpp"

extern const unsigned char n64zarn_conversions[];
extern const unsigned long long n64zarn_conversions_size;

namespace N64Zarn::cxx {
namespace {

// Helpers every translated unit carries; they follow the VR4300's rules where C++ would be
// undefined or differ (shift counts, division, conversions out of range, unaligned accesses).
constexpr const char* kPrelude = R"(// Translated mod code. Generated; do not edit.
// Float operations round in the rounding mode the code sets (ctc1), which the compiler must not
// take for the default one: none is worked out at build time. Ahead of every header, so that the
// inline helpers are built alike. No straight-line vectorising either: it packs a function's
// register restores into vector shuffles of the sign-extended words, which cost more than the
// plain loads and stores (cm_fib's return, cm_fold's loop).
#if defined(__clang__)
#pragma STDC FENV_ACCESS ON
#elif defined(__GNUC__)
#pragma GCC optimize("rounding-math", "no-tree-slp-vectorize")
#endif
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zarn/abi.hpp"

namespace zcg {
// What a body hands back: the context and the stack pointer ($29). A call among the mod's own
// bodies passes $29 in a host register both ways, so that it does not go through the context at
// every call and return (through memory, each call's frame waited on the last one's).
struct Ret {
    RegisterContext* ctx;
    uint64_t sp;
};
inline uint64_t s32(uint64_t v) { return uint64_t(int64_t(int32_t(uint32_t(v)))); }
inline uint64_t u64(uint64_t v) { return v; }
inline uint32_t lo16_adjusted(uint32_t address) { return uint32_t(int32_t(int16_t(uint16_t(address)))); }
inline uint64_t hi16(uint32_t address) { return s32(address - lo16_adjusted(address)); }
inline uint64_t lo16(uint32_t address) { return uint64_t(int64_t(int16_t(uint16_t(address)))); }
inline float get_f32(RegisterContext* ctx, unsigned n) { return bits_f32(uint32_t(ctx->f[n])); }
inline void set_f32(RegisterContext* ctx, unsigned n, float v) {
    ctx->f[n] = (ctx->f[n] & 0xFFFFFFFF00000000ull) | f32_bits(v);
}
// The 32-bit view of an FPU register. An odd register is where odd_fpr_base puts it; at its usual
// place (FR = 0: the upper half of the even slot below) it is written as that slot, so the
// compiler sees which part of the context changes instead of assuming all of it.
inline bool odd_in_even_slot(const RegisterContext* ctx) {
    return ctx->odd_fpr_base == reinterpret_cast<const uint8_t*>(ctx->f) + 4;
}
inline uint32_t fpr_u32(RegisterContext* ctx, unsigned n) {
    if ((n & 1u) && odd_in_even_slot(ctx)) [[likely]] return uint32_t(ctx->f[n - 1] >> 32);
    return ::fpr_u32(ctx, n);
}
inline void set_fpr_u32(RegisterContext* ctx, unsigned n, uint32_t v) {
    if ((n & 1u) && odd_in_even_slot(ctx)) [[likely]] {
        ctx->f[n - 1] = (ctx->f[n - 1] & 0xFFFFFFFFull) | (uint64_t(v) << 32);
        return;
    }
    ::set_fpr_u32(ctx, n, v);
}
// A slot held in locals: its 64 bits as a double (so that a double carried through a loop stays in
// a vector register), and each word as the value last put there. A word write builds the slot
// from its two words, so that neither a word read after it nor the slot's next value waits on the
// slot's earlier bits (the compiler does not see through a merge into them).
inline double as_f64(uint64_t slot) { double d; std::memcpy(&d, &slot, 8); return d; }
inline uint64_t f64_bits(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }
inline double join(uint32_t low, uint32_t high) { return as_f64((uint64_t(high) << 32) | low); }
inline uint32_t low_word(double d) { return uint32_t(f64_bits(d)); }
inline uint32_t high_word(double d) { return uint32_t(f64_bits(d) >> 32); }
// An odd register held as the upper half of the even slot below where FR = 0; anywhere else it is
// read through the pointer, with the held slots written to the context first.
inline uint32_t odd_u32(RegisterContext* ctx, uint32_t even_high, unsigned n) {
    if (odd_in_even_slot(ctx)) [[likely]] return even_high;
    return ::fpr_u32(ctx, n);
}

// An RDRAM word of a load or store, read and written as a uint32_t (every other access, of a half,
// a byte, a doubleword or an unaligned part, goes through the ABI's byte copies, which may alias
// anything). The type tells the compiler that such a word never overlaps a register slot of the
// context (uint64_t): rdram being restrict says so as well, but not for the context pointer a call
// returns, so that after a call a word load kept dead register stores alive (cm_fib's return) and
// a word store made the registers be read again.
typedef uint32_t __attribute__((aligned(1))) loose_u32;
inline uint32_t read_u32(const uint8_t* rdram, uint32_t a) {
    return *reinterpret_cast<const loose_u32*>(rdram + rdram_offset(a));
}
inline void write_u32(uint8_t* rdram, uint32_t a, uint32_t v) {
    *reinterpret_cast<loose_u32*>(rdram + rdram_offset(a)) = v;
}

// A doubleword as two word loads: each then takes the word a store just left (MIPS code stores a
// double's words one by one, and rdram_write_u64 does too), where one load across both would wait
// for the stores to reach the cache.
inline uint64_t read_u64(const uint8_t* rdram, uint32_t a) {
    return (uint64_t(read_u32(rdram, a)) << 32) | read_u32(rdram, a + 4);
}

inline uint64_t merge_left(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned k = a & (w - 1), s = 8 * k;
    if (w == 4) {
        const uint64_t loaded = s32(rdram_read_u32(rdram, a & ~3u));
        const uint64_t value = s32(loaded << s), mask = s32(0xFFFFFFFFull << s);
        return (reg & ~mask) | (value & mask);
    }
    const uint64_t loaded = rdram_read_u64(rdram, a & ~7u);
    const uint64_t mask = ~0ull << s;
    return (reg & ~mask) | ((loaded << s) & mask);
}
inline uint64_t merge_right(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned k = (w - 1) - (a & (w - 1)), s = 8 * k;
    if (w == 4) {
        const uint64_t loaded = s32(rdram_read_u32(rdram, a & ~3u));
        const uint64_t mask = s32(0xFFFFFFFFull >> s);
        return (reg & ~mask) | ((loaded >> s) & mask);
    }
    const uint64_t loaded = rdram_read_u64(rdram, a & ~7u);
    const uint64_t mask = ~0ull >> s;
    return (reg & ~mask) | ((loaded >> s) & mask);
}
inline void store_left(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned s = 8 * (a & (w - 1));
    if (w == 4) {
        const uint32_t m = rdram_read_u32(rdram, a & ~3u), mask = 0xFFFFFFFFu >> s;
        rdram_write_u32(rdram, a & ~3u, ((uint32_t(reg) >> s) & mask) | (m & ~mask));
        return;
    }
    const uint64_t m = rdram_read_u64(rdram, a & ~7u), mask = ~0ull >> s;
    rdram_write_u64(rdram, a & ~7u, ((reg >> s) & mask) | (m & ~mask));
}
inline void store_right(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned s = 8 * ((w - 1) - (a & (w - 1)));
    if (w == 4) {
        const uint32_t m = rdram_read_u32(rdram, a & ~3u), mask = 0xFFFFFFFFu << s;
        rdram_write_u32(rdram, a & ~3u, ((uint32_t(reg) << s) & mask) | (m & ~mask));
        return;
    }
    const uint64_t m = rdram_read_u64(rdram, a & ~7u), mask = ~0ull << s;
    rdram_write_u64(rdram, a & ~7u, ((reg << s) & mask) | (m & ~mask));
}

inline void mult(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const int64_t p = int64_t(int32_t(uint32_t(a))) * int64_t(int32_t(uint32_t(b)));
    lo = s32(uint64_t(p));
    hi = s32(uint64_t(p) >> 32);
}
inline void multu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const uint64_t p = uint64_t(uint32_t(a)) * uint64_t(uint32_t(b));
    lo = s32(p);
    hi = s32(p >> 32);
}
inline void dmult(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const __int128 p = __int128(int64_t(a)) * __int128(int64_t(b));
    lo = uint64_t(p);
    hi = uint64_t(static_cast<unsigned __int128>(p) >> 64);
}
inline void dmultu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    lo = uint64_t(p);
    hi = uint64_t(p >> 64);
}
inline void div(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv32 r = mips_div(int32_t(uint32_t(a)), int32_t(uint32_t(b)));
    lo = s32(r.quot);
    hi = s32(r.rem);
}
inline void divu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv32 r = mips_divu(uint32_t(a), uint32_t(b));
    lo = s32(r.quot);
    hi = s32(r.rem);
}
inline void ddiv(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv64 r = mips_ddiv(int64_t(a), int64_t(b));
    lo = r.quot;
    hi = r.rem;
}
inline void ddivu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv64 r = mips_ddivu(a, b);
    lo = r.quot;
    hi = r.rem;
}

// The FCSR's rounding-mode field, kept in the host floating-point environment, which the compiler
// does not see even with rounding-math: it moves and shares float operations across a change of
// mode. So a mode change is a wall for the values a function holds (fence): each is taken to change
// there, so that no operation moves across it (a loop's sum worked out once ahead of the loop, for
// every mode) nor serves two modes. The memory clobber does the same for the values in the context.
inline void fence_one(uint64_t& v) { asm volatile("" : "+r"(v)); }
inline void fence_one(uint32_t& v) { asm volatile("" : "+r"(v)); }
#if defined(__x86_64__) || defined(__i386__)
inline void fence_one(double& v) { asm volatile("" : "+x"(v)); }
#elif defined(__aarch64__)
inline void fence_one(double& v) { asm volatile("" : "+w"(v)); }
#else
inline void fence_one(double& v) { asm volatile("" : "+m"(v)); }
#endif
template <typename... T> inline void fence(T&... v) {
    asm volatile("" ::: "memory");
    (fence_one(v), ...);
}
inline uint64_t read_fcsr() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}
inline void write_fcsr(uint64_t v) {
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[v & 3]);
}
} // namespace zcg
)";

} // namespace

std::string unit_prelude() {
    // The conversions, shared with the live generator (conversions.inl).
    return std::string(kPrelude) +
           std::string(reinterpret_cast<const char*>(n64zarn_conversions), n64zarn_conversions_size);
}

const char* call_lookup_text() {
    return R"(static uint64_t own_calls[64];
// Any other function takes $29 from the context and leaves it there. $29 comes where a body takes
// it, so that the call goes on with the arguments as they are.
__attribute__((noinline)) static Ret call_vram_miss(uint8_t* rdram, RegisterContext* ctx, uint64_t sp, uint32_t vram) {
    const TranslatedFunc f = get_function(vram);
    for (size_t i = 0; own_exports[i] != nullptr; ++i)
        if (own_exports[i] == f) {
            __atomic_store_n(&own_calls[(vram >> 2) & 63], (uint64_t(i + 1) << 32) | vram, __ATOMIC_RELAXED);
            return own_bodies[i](rdram, ctx, sp);
        }
    ctx->r[29] = sp;
    f(rdram, ctx);
    return {ctx, ctx->r[29]};
}
// A remembered body is reached with no frame on the way. Out of line: inlined into a caller's loop,
// the indirect call measured a third slower there.
__attribute__((noinline)) static Ret call_vram(uint8_t* rdram, RegisterContext* ctx, uint64_t sp, uint32_t vram) {
    const uint64_t seen = __atomic_load_n(&own_calls[(vram >> 2) & 63], __ATOMIC_RELAXED);
    if (uint32_t(seen) == vram && (seen >> 32) != 0) [[likely]] return own_bodies[(seen >> 32) - 1](rdram, ctx, sp);
    return call_vram_miss(rdram, ctx, sp, vram);
}
} // namespace zcg
)";
}

} // namespace N64Zarn::cxx
