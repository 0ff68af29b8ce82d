// The contract between translated game code and the runtime: the register context that stands
// in for the MIPS register file, RDRAM addressing, the calling convention, COP0 status access,
// the traps, and the section table of translated code.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

struct RegisterContext;
using TranslatedFunc = void (*)(uint8_t* rdram, RegisterContext* ctx);

// 544 bytes; mods and the mod code generator address the fields by offset.
struct RegisterContext {
    uint64_t r[32];        // 0x000: general registers, 32-bit values sign-extended
    uint64_t f[32];        // 0x100: floating-point slots (single in the low 4 bytes)
    uint64_t unused[2];    // 0x200
    uint8_t* odd_fpr_base; // 0x210: odd register n lives at odd_fpr_base + 8 * (n - 1)
    uint32_t status;       // 0x218: COP0 status
    uint8_t fr_mode;       // 0x21C: status bit 26
    uint8_t pad[3];
};
static_assert(sizeof(RegisterContext) == 544);
static_assert(offsetof(RegisterContext, r) == 0x000);
static_assert(offsetof(RegisterContext, f) == 0x100);
static_assert(offsetof(RegisterContext, unused) == 0x200);
static_assert(offsetof(RegisterContext, odd_fpr_base) == 0x210);
static_assert(offsetof(RegisterContext, status) == 0x218);
static_assert(offsetof(RegisterContext, fr_mode) == 0x21C);

namespace reg {
enum : unsigned {
    zero = 0,
    at = 1,
    v0 = 2,
    v1 = 3,
    a0 = 4,
    a1 = 5,
    a2 = 6,
    a3 = 7,
    t0 = 8,
    t1 = 9,
    t2 = 10,
    t3 = 11,
    t4 = 12,
    t5 = 13,
    t6 = 14,
    t7 = 15,
    s0 = 16,
    s1 = 17,
    s2 = 18,
    s3 = 19,
    s4 = 20,
    s5 = 21,
    s6 = 22,
    s7 = 23,
    t8 = 24,
    t9 = 25,
    k0 = 26,
    k1 = 27,
    gp = 28,
    sp = 29,
    fp = 30,
    ra = 31,
};
}

constexpr uint32_t kStatusFR = 1u << 26;

// A fresh context: all zero, FR = 0.
void init_register_context(RegisterContext* ctx);
// Points odd_fpr_base and fr_mode at the given FR mode.
void set_fr_mode(RegisterContext* ctx, bool fr);

void cop0_status_write(RegisterContext* ctx, uint32_t value);
uint32_t cop0_status_read(const RegisterContext* ctx);
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
[[noreturn]] void do_break(uint32_t vram);

namespace zarn::detail {
// The registry's slots for the word addresses of the console's 8 MiB of cached RDRAM, where all
// game code runs: address a has slot (a - 0x80000000) / 4, null while nothing is registered there.
// The table lies at a fixed place, so a call by a routine's handle reads one slot known when the
// program is linked, and overlay switches, mods' hooks and tests' stand-ins all show in it.
inline constexpr uint32_t kDirectFunctionSlots = (8u << 20) / 4;
extern TranslatedFunc g_direct_functions[kDirectFunctionSlots];
// Every other address: the registry's hash map, or the failure exit.
TranslatedFunc get_function_slow(uint32_t vram);
} // namespace zarn::detail

// The function registered at a game address; an unknown address ends the process.
inline TranslatedFunc get_function(uint32_t vram) {
    // The rotation moves the two alignment bits to the top, so an unaligned address or one below
    // the window fails the same bound check as one past it.
    const uint32_t index = std::rotr(vram - 0x80000000u, 2);
    if (index < zarn::detail::kDirectFunctionSlots) [[likely]] {
        TranslatedFunc func = zarn::detail::g_direct_functions[index];
        if (func != nullptr) [[likely]]
            return func;
    }
    return zarn::detail::get_function_slow(vram);
}

// ---- RDRAM ----
// rdram points at game address 0x80000000. Every address is reduced to a 32-bit offset inside
// the reservation, so a wild address can only fault there.
inline uint32_t rdram_offset(uint32_t vram) { return vram - 0x80000000u; }

inline uint32_t rdram_read_u32(const uint8_t* rdram, uint32_t vram) {
    uint32_t v;
    std::memcpy(&v, rdram + rdram_offset(vram), 4);
    return v;
}
inline void rdram_write_u32(uint8_t* rdram, uint32_t vram, uint32_t v) {
    std::memcpy(rdram + rdram_offset(vram), &v, 4);
}
inline int32_t rdram_read_s32(const uint8_t* rdram, uint32_t vram) { return int32_t(rdram_read_u32(rdram, vram)); }
inline uint16_t rdram_read_u16(const uint8_t* rdram, uint32_t vram) {
    uint16_t v;
    std::memcpy(&v, rdram + (rdram_offset(vram) ^ 2u), 2);
    return v;
}
inline int16_t rdram_read_s16(const uint8_t* rdram, uint32_t vram) { return int16_t(rdram_read_u16(rdram, vram)); }
inline void rdram_write_u16(uint8_t* rdram, uint32_t vram, uint16_t v) {
    std::memcpy(rdram + (rdram_offset(vram) ^ 2u), &v, 2);
}
inline uint8_t rdram_read_u8(const uint8_t* rdram, uint32_t vram) { return rdram[rdram_offset(vram) ^ 3u]; }
inline int8_t rdram_read_s8(const uint8_t* rdram, uint32_t vram) { return int8_t(rdram_read_u8(rdram, vram)); }
inline void rdram_write_u8(uint8_t* rdram, uint32_t vram, uint8_t v) { rdram[rdram_offset(vram) ^ 3u] = v; }
// 64-bit values are two words, high word first in game order.
inline uint64_t rdram_read_u64(const uint8_t* rdram, uint32_t vram) {
    // One load where both words lie inside the reservation (the high word first in memory, so
    // the halves swap); the last word of the 4 GiB range wraps to its start.
    const uint32_t off = rdram_offset(vram);
    if (off <= 0xFFFFFFF8u) [[likely]] {
        uint64_t v;
        std::memcpy(&v, rdram + off, 8);
        return std::rotl(v, 32);
    }
    return (uint64_t(rdram_read_u32(rdram, vram)) << 32) | rdram_read_u32(rdram, vram + 4);
}
inline void rdram_write_u64(uint8_t* rdram, uint32_t vram, uint64_t v) {
    rdram_write_u32(rdram, vram, uint32_t(v >> 32));
    rdram_write_u32(rdram, vram + 4, uint32_t(v));
}
inline float rdram_read_f32(const uint8_t* rdram, uint32_t vram) {
    uint32_t bits = rdram_read_u32(rdram, vram);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void rdram_write_f32(uint8_t* rdram, uint32_t vram, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    rdram_write_u32(rdram, vram, bits);
}

// ---- registers ----
inline uint32_t gpr_u32(const RegisterContext* ctx, unsigned r) { return uint32_t(ctx->r[r]); }
inline int32_t gpr_s32(const RegisterContext* ctx, unsigned r) { return int32_t(ctx->r[r]); }
// 32-bit values are held sign-extended.
inline void set_gpr_u32(RegisterContext* ctx, unsigned r, uint32_t v) { ctx->r[r] = uint64_t(int64_t(int32_t(v))); }

inline uint32_t f32_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float bits_f32(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline uint8_t* fpr_word_ptr(RegisterContext* ctx, unsigned n) {
    if (n & 1u) return ctx->odd_fpr_base + 8u * (n - 1u);
    return reinterpret_cast<uint8_t*>(&ctx->f[n]);
}
inline uint32_t fpr_u32(RegisterContext* ctx, unsigned n) {
    uint32_t v;
    std::memcpy(&v, fpr_word_ptr(ctx, n), 4);
    return v;
}
inline void set_fpr_u32(RegisterContext* ctx, unsigned n, uint32_t v) { std::memcpy(fpr_word_ptr(ctx, n), &v, 4); }
inline float fpr_f32(RegisterContext* ctx, unsigned n) { return bits_f32(fpr_u32(ctx, n)); }
inline void set_fpr_f32(RegisterContext* ctx, unsigned n, float f) { set_fpr_u32(ctx, n, f32_bits(f)); }
// A double in an even register (FR = 0: low word there, high word in the odd register above).
inline double fpr_f64(const RegisterContext* ctx, unsigned n) {
    double d;
    std::memcpy(&d, &ctx->f[n], 8);
    return d;
}
inline void set_fpr_f64(RegisterContext* ctx, unsigned n, double d) { std::memcpy(&ctx->f[n], &d, 8); }

// ---- MIPS arithmetic rules ----
// trunc.w.s / trunc.w.d: toward zero; a value outside s32 or a NaN gives INT32_MIN, where a C++
// cast would be undefined. A float argument widens to double exactly.
inline int32_t mips_trunc_w(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

// div/divu/ddiv/ddivu as the VR4300 leaves LO (quot) and HI (rem): by zero the quotient is -1
// (1 for a negative signed dividend) and the remainder the dividend; INT_MIN / -1 wraps.
// Never a host trap.
struct MipsDiv32 {
    uint32_t quot, rem;
};
struct MipsDiv64 {
    uint64_t quot, rem;
};
inline MipsDiv32 mips_divu(uint32_t n, uint32_t d) {
    if (d == 0) return {0xFFFFFFFFu, n};
    return {n / d, n % d};
}
inline MipsDiv32 mips_div(int32_t n, int32_t d) {
    if (d == 0) return {n < 0 ? 1u : 0xFFFFFFFFu, uint32_t(n)};
    if (d == -1) return {0u - uint32_t(n), 0};
    return {uint32_t(n / d), uint32_t(n % d)};
}
inline MipsDiv64 mips_ddivu(uint64_t n, uint64_t d) {
    if (d == 0) return {~uint64_t(0), n};
    return {n / d, n % d};
}
inline MipsDiv64 mips_ddiv(int64_t n, int64_t d) {
    if (d == 0) return {n < 0 ? 1u : ~uint64_t(0), uint64_t(n)};
    if (d == -1) return {uint64_t(0) - uint64_t(n), 0};
    return {uint64_t(n / d), uint64_t(n % d)};
}

// ---- calling convention ----
// Argument i: a0..a3 for i < 4, else the caller's stack word at sp + 0x10 + 4 * (i - 4).
inline uint32_t arg_u32(const uint8_t* rdram, const RegisterContext* ctx, unsigned i) {
    if (i < 4) return gpr_u32(ctx, reg::a0 + i);
    return rdram_read_u32(rdram, gpr_u32(ctx, reg::sp) + 0x10u + 4u * (i - 4u));
}
inline int32_t arg_s32(const uint8_t* rdram, const RegisterContext* ctx, unsigned i) {
    return int32_t(arg_u32(rdram, ctx, i));
}
// A float after a leading integer argument travels as its bit pattern.
inline float arg_f32_bits(const uint8_t* rdram, const RegisterContext* ctx, unsigned i) {
    return bits_f32(arg_u32(rdram, ctx, i));
}

inline void set_result_u32(RegisterContext* ctx, uint32_t v) { set_gpr_u32(ctx, reg::v0, v); }
inline void set_result_u64(RegisterContext* ctx, uint64_t v) {
    set_gpr_u32(ctx, reg::v0, uint32_t(v >> 32));
    set_gpr_u32(ctx, reg::v1, uint32_t(v));
}
inline uint64_t result_u64(const RegisterContext* ctx) {
    return (uint64_t(gpr_u32(ctx, reg::v0)) << 32) | gpr_u32(ctx, reg::v1);
}
inline void set_result_f32(RegisterContext* ctx, float f) { set_fpr_f32(ctx, 0, f); }

// Frame checks: a call with more than four arguments writes its stack words at sp + 0x10, which
// only the caller's own open frame may hold (else they land on the words of the caller's caller).
// Translated code opens its frames through one helper, which notes the innermost one here per host
// thread (each game thread is one); call then refuses, loudly, a call with stack arguments
// made outside it. On by default in debug builds; tests turn it on.
namespace zarn {
struct OpenFrame {
    const RegisterContext* ctx = nullptr;
    uint32_t sp = 0;
    uint32_t bytes = 0;
};
namespace detail {
extern bool g_frame_checks;
extern constinit thread_local OpenFrame t_open_frame;
} // namespace detail
void set_frame_checks(bool on);
inline bool frame_checks() { return detail::g_frame_checks; }
// Notes a frame opened at sp with `bytes` bytes; returns the one it hides, for close_frame.
inline OpenFrame open_frame(const RegisterContext* ctx, uint32_t sp, uint32_t bytes) {
    if (!detail::g_frame_checks) return {};
    const OpenFrame outer = detail::t_open_frame;
    detail::t_open_frame = {ctx, sp, bytes};
    return outer;
}
inline void close_frame(const OpenFrame& outer) {
    if (detail::g_frame_checks) detail::t_open_frame = outer;
}
} // namespace zarn

// ---- game routines ----
// A game routine's handle, made once from its section's routine list: its host function, its game
// address and its name for log lines. Where the game passes or stores a routine's address (an
// argument, a handler word), the handle stands for that address.
struct Routine {
    TranslatedFunc func;
    uint32_t vram;
    const char* name;
    constexpr operator uint32_t() const { return vram; }
};

// A listed routine as its section's list makes it: the handle `name`, and beside it a struct of the
// same name that declares the body, written `void name::body(uint8_t* rdram, RegisterContext* ctx)`.
// Everywhere but before `::` the handle hides the struct, so a name inside a body still means the
// routine's handle, met through `call`; only the body's own name, meaning its struct there, must be
// written in full (`match::name`) to refer to itself, and fails to compile otherwise.
#define ZARN_ROUTINE(addr, name)                                                                                       \
    struct name {                                                                                                      \
        static void body(uint8_t* rdram, RegisterContext* ctx);                                                        \
    };                                                                                                                 \
    inline constexpr Routine name{name::body, 0x##addr, #name};

namespace zarn::detail {
// A call with stack arguments outside a frame that holds them: one line, then the process ends.
[[noreturn]] void frame_check_failed(const RegisterContext* ctx, size_t count, const Routine* target);

// Inlined into every call site, where the argument count is known, so the loads unroll into
// plain stores (a call costs a few instructions instead of a loop in a function of its own).
__attribute__((always_inline)) inline void load_arguments(uint8_t* rdram, RegisterContext* ctx,
                                                          std::initializer_list<uint32_t> args) {
    const uint32_t* a = args.begin();
    const size_t n = args.size();
    // Each register word through a general register: the list is stored a word at a time, and the
    // one vector load of four the compiler would make waits for those stores to land instead of
    // taking their values over.
    for (size_t i = 0; i < n && i < 4; ++i) {
        uint32_t v = a[i];
        asm("" : "+r"(v));
        set_gpr_u32(ctx, reg::a0 + unsigned(i), v);
    }
    if (n > 4) {
        const uint32_t sp = gpr_u32(ctx, reg::sp);
#pragma GCC unroll 16
        for (size_t i = 4; i < n; ++i) rdram_write_u32(rdram, sp + 0x10u + 4u * uint32_t(i - 4), a[i]);
    }
}

// The checked path of invoke, out of line: forced into every call site it doubled each call's
// code, and under clang's UB sanitizer the large dispatchers' code generation grew far beyond
// their size (a minute for one file). The function is the one registered at `vram` (looked up
// after the arguments are stored) where `look_up`, else `func`.
[[gnu::noinline]] void invoke_checked(uint8_t* rdram, RegisterContext* ctx, std::initializer_list<uint32_t> args,
                                      const Routine* routine, bool look_up, uint32_t vram, TranslatedFunc func);

// The callee starts without a frame of its own; a call with stack arguments needs the caller's
// own frame, innermost and large enough for them (checked when the frame checks are on). `target`
// gives the function to call once the arguments are in place, so that a lookup does not hold a
// register over their stores; `look_up`, `vram` and `func` name it for the checked path.
template <class Target>
__attribute__((always_inline)) inline void invoke(uint8_t* rdram, RegisterContext* ctx, Target target,
                                                  std::initializer_list<uint32_t> args, const Routine* routine,
                                                  bool look_up, uint32_t vram, TranslatedFunc func) {
    if (g_frame_checks) [[unlikely]] {
        invoke_checked(rdram, ctx, args, routine, look_up, vram, func);
        return;
    }
    load_arguments(rdram, ctx, args);
    target()(rdram, ctx);
}
} // namespace zarn::detail

// Calls a game routine by its handle, through the registry, as the console jumps to its address:
// an overlay's routine runs only while its overlay is loaded, and a mod's hook or replacement, or
// a test's stand-in registered at the address, is met wherever the call comes from. Arguments go
// to a0..a3, further ones to the stack words the caller reserved at sp + 0x10 (in its own open
// frame: see the frame checks above). Answers v0's low word.
__attribute__((always_inline)) inline uint32_t call(uint8_t* rdram, RegisterContext* ctx, const Routine& routine,
                                                    std::initializer_list<uint32_t> args = {}) {
    zarn::detail::invoke(
        rdram, ctx, [&routine] { return get_function(routine.vram); }, args, &routine, true, routine.vram, nullptr);
    return gpr_u32(ctx, reg::v0);
}
// The same for a host function in hand (a test's own, or one get_function found).
__attribute__((always_inline)) inline uint32_t call(uint8_t* rdram, RegisterContext* ctx, TranslatedFunc func,
                                                    std::initializer_list<uint32_t> args = {}) {
    zarn::detail::invoke(
        rdram, ctx, [func] { return func; }, args, nullptr, false, 0, func);
    return gpr_u32(ctx, reg::v0);
}
// The same for an address the game holds in RDRAM (a thread entry, a handler table's word),
// through the registry.
__attribute__((always_inline)) inline uint32_t call(uint8_t* rdram, RegisterContext* ctx, uint32_t vram,
                                                    std::initializer_list<uint32_t> args = {}) {
    zarn::detail::invoke(
        rdram, ctx, [vram] { return get_function(vram); }, args, nullptr, true, vram, nullptr);
    return gpr_u32(ctx, reg::v0);
}

// ---- section table ----
struct FuncEntry {
    TranslatedFunc func;
    uint32_t offset; // from the section's ram_addr
    uint32_t size;   // MIPS bytes; 0 = supplied by the runtime
};

struct RelocEntry {
    uint32_t offset;
    uint32_t type;
    uint32_t target_section;
    uint32_t target_offset;
};

struct SectionTableEntry {
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
    FuncEntry* funcs;
    uint64_t num_funcs;
    RelocEntry* relocs;
    uint64_t num_relocs;
    uint64_t index;
};
