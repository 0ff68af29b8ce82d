// What every translated routine shares, whatever its section: the small RDRAM and argument
// accessors, records read by offset from a base, the OS entries the runtime serves, and the one
// stack-frame helper for calls with stack arguments and for local records.
#pragma once

#include <array>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "zarn/abi.hpp"

// ---- memory ----
inline uint32_t rd32(const uint8_t* rdram, uint32_t vram) { return rdram_read_u32(rdram, vram); }
inline void wr32(uint8_t* rdram, uint32_t vram, uint32_t v) { rdram_write_u32(rdram, vram, v); }
// A halfword of game data, signed, and a halfword store of v's low 16 bits.
inline int16_t s16(const uint8_t* rdram, uint32_t vram) { return rdram_read_s16(rdram, vram); }
inline void w16(uint8_t* rdram, uint32_t vram, int32_t v) { rdram_write_u16(rdram, vram, uint16_t(v)); }
// A double of game data: two words, high first.
inline double read_f64(const uint8_t* rdram, uint32_t vram) {
    return std::bit_cast<double>(rdram_read_u64(rdram, vram));
}
inline void write_f64(uint8_t* rdram, uint32_t vram, double d) {
    rdram_write_u64(rdram, vram, std::bit_cast<uint64_t>(d));
}

// A record in RDRAM read and written by its field offsets.
struct RdramRecord {
    uint8_t* rdram;
    uint32_t base;

    uint32_t u32(uint32_t off) const { return rdram_read_u32(rdram, base + off); }
    int32_t s32(uint32_t off) const { return rdram_read_s32(rdram, base + off); }
    uint16_t u16(uint32_t off) const { return rdram_read_u16(rdram, base + off); }
    int16_t s16(uint32_t off) const { return rdram_read_s16(rdram, base + off); }
    uint8_t u8(uint32_t off) const { return rdram_read_u8(rdram, base + off); }
    int8_t s8(uint32_t off) const { return rdram_read_s8(rdram, base + off); }
    float f32(uint32_t off) const { return rdram_read_f32(rdram, base + off); }
    void set32(uint32_t off, uint32_t v) const { rdram_write_u32(rdram, base + off, v); }
    void set16(uint32_t off, uint16_t v) const { rdram_write_u16(rdram, base + off, v); }
    void set8(uint32_t off, uint8_t v) const { rdram_write_u8(rdram, base + off, v); }
    void set_f32(uint32_t off, float v) const { rdram_write_f32(rdram, base + off, v); }
};

// ---- data symbols ----
// One datum of a section's data list (its data.inc: address, name, size in bytes, in address
// order), the twin of the routine list: each RDRAM address the code reads or writes is named
// there once. It stands for its address wherever one is wanted (`rd32(rdram, data::x + 4 * i)`).
struct DataSymbol {
    uint32_t vram;
    uint32_t size;
    const char* name;
    constexpr operator uint32_t() const { return vram; }
    constexpr uint32_t end() const { return vram + size; }
};
// A list is in address order, each datum at least a byte long and ending where the next may
// start: two names for one address, or a table that runs into the next, stop the build.
template <size_t N>
consteval bool data_list_is_ordered(const std::array<DataSymbol, N>& list) {
    for (size_t i = 0; i < N; ++i) {
        if (list[i].size == 0) return false;
        if (i > 0 && list[i].vram < list[i - 1].end()) return false;
    }
    return true;
}

// Display-list commands the translated code appends (high words).
constexpr uint32_t kPipeSync = 0xE7000000u, kLoadSync = 0xE6000000u, kSetPrim = 0xFA000000u, kSetEnv = 0xFB000000u,
                   kEndDl = 0xB8000000u;
// ---- the controller ----
// The buttons of a controller record's held and pressed words.
constexpr uint16_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonZ = 0x2000, kButtonStart = 0x1000, kButtonUp = 0x0800,
                   kButtonDown = 0x0400, kButtonLeft = 0x0200, kButtonRight = 0x0100, kButtonL = 0x0020,
                   kButtonR = 0x0010, kButtonCUp = 0x0008, kButtonCDown = 0x0004, kButtonCLeft = 0x0002,
                   kButtonCRight = 0x0001;
constexpr uint16_t kButtonDirs = kButtonUp | kButtonDown | kButtonLeft | kButtonRight; // the control pad
constexpr uint16_t kButtonCs = kButtonCUp | kButtonCDown | kButtonCLeft | kButtonCRight;
// The masks the game tests as one: either button will do.
constexpr uint16_t kButtonAOrStart = kButtonA | kButtonStart, kButtonAOrB = kButtonA | kButtonB,
                   kButtonBOrStart = kButtonB | kButtonStart, kButtonUpOrDown = kButtonUp | kButtonDown;

// ---- logging ----
// A line logged the first time only: `told` remembers that it was (a std::atomic<bool> where more
// than one thread may get there).
inline bool first_telling(bool& told) { return !std::exchange(told, true); }
template <class AtomicFlag>
bool first_telling(AtomicFlag& told) {
    return !told.exchange(true);
}
template <class Flag>
[[gnu::format(printf, 2, 3)]] void told_once(Flag& told, const char* format, ...) {
    if (!first_telling(told)) return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// ---- arguments and results ----
// The low halfword of register r, sign-extended: an s16 argument.
inline int32_t arg_s16(const RegisterContext* ctx, unsigned r) { return int16_t(gpr_u32(ctx, r)); }
// A float argument that travels as its bit pattern (after a leading integer argument).
inline float arg_f32(const uint8_t* rdram, const RegisterContext* ctx, unsigned i) {
    return arg_f32_bits(rdram, ctx, i);
}
inline uint32_t result(const RegisterContext* ctx) { return gpr_u32(ctx, reg::v0); }
inline int32_t result_s32(const RegisterContext* ctx) { return gpr_s32(ctx, reg::v0); }

// A slot, side or other index argument inside 0..count-1. Outside it the call is refused with one
// log line naming the routine, rather than worked on another index.
inline bool index_ok(const char* routine, const char* what, int32_t value, uint32_t count) {
    if (value >= 0 && uint32_t(value) < count) return true;
    std::fprintf(stderr, "[krv] %s: %s %d refused (0..%u)\n", routine, what, value, count - 1);
    return false;
}

// The s16 index argument in register r, when index_ok takes it.
inline bool index_arg(const RegisterContext* ctx, unsigned r, const char* routine, const char* what, uint32_t count,
                      uint32_t& out) {
    const int32_t v = arg_s16(ctx, r);
    if (!index_ok(routine, what, v, count)) return false;
    out = uint32_t(v);
    return true;
}

// ---- the OS entries the runtime serves ----
// Their handles: the runtime's host functions are met through the registry, where the main
// segment's function table holds them.
namespace os {
#define OS_ENTRY(addr, name, entry) inline constexpr Routine name{nullptr, 0x##addr, #name};
#include "zarn/os_entries.inc"
#undef OS_ENTRY

// Every entry, for tables that stand in for all of them.
inline constexpr Routine kEntries[] = {
#define OS_ENTRY(addr, name, entry) name,
#include "zarn/os_entries.inc"
#undef OS_ENTRY
};

constexpr int32_t kNoBlock = 0;
constexpr int32_t kBlock = 1;
} // namespace os

// ---- the stack ----
// A stack frame of the routine's own on the RDRAM stack, released when it goes out of scope: room
// for the stack words of calls with more than four arguments (sp + 0x10 on) and for local records
// whose addresses are passed on.
// While it is the innermost frame, calls with stack arguments may be made from it (the frame
// checks of call hold it to that).
class StackFrame {
public:
    StackFrame(RegisterContext* ctx, uint32_t bytes) : StackFrame(ctx, bytes, 0) {}
    // A frame with an argument area of 0x20 bytes (calls of up to eight arguments) and, above it,
    // `bytes` of local records (rounded up to 16); at() then counts from the records.
    static StackFrame with_records(RegisterContext* ctx, uint32_t bytes) {
        return StackFrame(ctx, kArgArea + ((bytes + 15u) & ~15u), kArgArea);
    }
    ~StackFrame() {
        set_gpr_u32(ctx_, reg::sp, entry_sp_);
        zarn::close_frame(outer_);
    }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    // A local word or record at the frame's sp + offset (past the argument area in a frame with
    // records), also while an inner frame is open.
    uint32_t at(uint32_t offset = 0) const { return entry_sp_ - bytes_ + records_ + offset; }

private:
    static constexpr uint32_t kArgArea = 0x20;
    StackFrame(RegisterContext* ctx, uint32_t bytes, uint32_t records)
        : ctx_(ctx), entry_sp_(gpr_u32(ctx, reg::sp)), bytes_(bytes), records_(records),
          outer_(zarn::open_frame(ctx, entry_sp_ - bytes, bytes)) {
        set_gpr_u32(ctx, reg::sp, entry_sp_ - bytes);
    }

    RegisterContext* ctx_;
    uint32_t entry_sp_;
    uint32_t bytes_;
    uint32_t records_;
    zarn::OpenFrame outer_;
};

// The frame a call of `count` arguments needs: at least 0x20 bytes, and a word more for each past
// the eighth.
constexpr uint32_t frame_bytes(size_t count) { return count > 8 ? 0x10u + 4u * uint32_t(count - 4) : 0x20u; }

// Calls a game routine (by its handle, an address held in RDRAM or a host function in hand) from a
// frame of our own, so arguments past the fourth do not land on the caller's, and answers its v0.
template <class Target>
inline uint32_t call_in_own_frame(uint8_t* rdram, RegisterContext* ctx, const Target& target,
                                  std::initializer_list<uint32_t> args) {
    StackFrame frame(ctx, frame_bytes(args.size()));
    return call(rdram, ctx, target, args);
}

// Calls a routine that takes one float in f12 and answers in f0.
inline float call_f32(uint8_t* rdram, RegisterContext* ctx, const Routine& routine, float arg) {
    set_fpr_f32(ctx, 12, arg);
    call(rdram, ctx, routine);
    return fpr_f32(ctx, 0);
}
