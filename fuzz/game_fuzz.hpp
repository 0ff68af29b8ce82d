// Shared by the fuzz targets that run translated game routines: RDRAM and registers fresh for
// every input, fenced pages and guard bytes around the data a routine may touch, and a call on a
// stack of its own that hands back v0.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"

namespace game_fuzz {

constexpr uint32_t kGuardBytes = 16;
constexpr uint8_t kGuard = 0xA5;
// The routines' stack grows down from here, clear of the buffers the targets place.
constexpr uint32_t kStackTop = 0x80700000u;
constexpr uint32_t kConsoleEnd = 0x80800000u; // the console's 8 MiB

namespace detail {
inline uint8_t* const g_rdram = zarn::reserve_rdram();
} // namespace detail

// Reads an input as big-endian fields; past its end every field is 0.
struct InputReader {
    const uint8_t* p;
    size_t n;
    uint8_t u8() { return n ? (--n, *p++) : 0; }
    uint16_t u16() { return uint16_t(u8() << 8 | u8()); }
    uint32_t u32() { return uint32_t(u16()) << 16 | u16(); }
};

// Zeroes the game addresses [from, to).
inline void clear(uint8_t* rdram, uint32_t from, uint32_t to) {
    std::memset(rdram + (from - 0x80000000u), 0, to - from);
}

// The one RDRAM reservation of the run (null when it failed), as it is.
inline uint8_t* run_rdram() { return detail::g_rdram; }

// The reservation with the console's 8 MiB all zeros again, for each input: what one input left
// in memory must not steer the next, or a fault found would not replay from its input alone.
// (Dropping the pages instead costs more here than clearing them.)
inline uint8_t* fresh_rdram() {
    uint8_t* const rdram = run_rdram();
    if (rdram != nullptr) clear(rdram, 0x80000000u, kConsoleEnd);
    return rdram;
}

// Makes the whole pages inside the game addresses [from, to) unreachable for the rest of the run:
// a routine that must keep to its data faults on any read there, not only on writes. Set once,
// at start: changing the protection for each input would cost more than the input's work.
inline void fence(uint8_t* rdram, uint32_t from, uint32_t to) {
    const uint32_t lo = (from - 0x80000000u + 0xFFFu) & ~0xFFFu, hi = (to - 0x80000000u) & ~0xFFFu;
    if (lo < hi && mprotect(rdram + lo, hi - lo, PROT_NONE) != 0) std::abort();
}

// Registers as a thread starts with them, the stack pointer at its own area.
inline RegisterContext fresh_context() {
    RegisterContext ctx{};
    init_register_context(&ctx);
    set_gpr_u32(&ctx, reg::sp, kStackTop);
    return ctx;
}

// Sets every byte of the game addresses [from, to) to v; whole words at a time, as the order of
// the bytes within a word does not matter when they are all alike.
inline void fill(uint8_t* rdram, uint32_t from, uint32_t to, uint8_t v) {
    const uint32_t lo = std::min((from + 3) & ~3u, to), hi = std::max(to & ~3u, lo);
    for (uint32_t a = from; a < lo; ++a) rdram_write_u8(rdram, a, v);
    std::memset(rdram + (lo - 0x80000000u), v, hi - lo);
    for (uint32_t a = hi; a < to; ++a) rdram_write_u8(rdram, a, v);
}

// Whether every byte of [from, to) is still v.
inline bool holds(const uint8_t* rdram, uint32_t from, uint32_t to, uint8_t v) {
    for (uint32_t a = from; a < to; ++a)
        if (rdram_read_u8(rdram, a) != v) return false;
    return true;
}

inline void guard(uint8_t* rdram, uint32_t at) { fill(rdram, at, at + kGuardBytes, kGuard); }

// A write past the buffer before `at` is a fault of the routine under test.
inline void check_guard(const uint8_t* rdram, uint32_t at) {
    if (!holds(rdram, at, at + kGuardBytes, kGuard)) std::abort();
}

// What a GuardedHeap hands out. (Outside the class: clang takes a nested struct's member
// initializers as a default argument only once the enclosing class is complete.)
struct HeapLimits {
    uint32_t most_bytes = UINT32_MAX; // the largest block handed out
    size_t most_blocks = SIZE_MAX;
    uint32_t end = UINT32_MAX; // no block and its room past this address
};

// The heap the routines under test allocate from: blocks one after another from `base`, each
// rounded up to 16 bytes and followed by `room` bytes, whose first ones are guards. A request past
// the limits gets no block (0).
class GuardedHeap {
public:
    struct Block {
        uint32_t at, bytes;
    };
    using Limits = HeapLimits;

    GuardedHeap(uint32_t base, uint32_t room, Limits limits = {})
        : base_(base), next_(base), room_(room), limits_(limits) {}

    // Empty again, for an input's start.
    void reset() {
        next_ = base_;
        blocks_.clear();
    }
    // A block whose guards are set at once.
    uint32_t alloc(uint8_t* rdram, uint32_t bytes) {
        const uint32_t at = take(bytes);
        if (at != 0) guard(rdram, at + bytes);
        return at;
    }
    // A block whose guards are left for guard_all (for routines that may use the room before
    // their set-up is done).
    uint32_t take(uint32_t bytes) {
        if (bytes > limits_.most_bytes || blocks_.size() >= limits_.most_blocks ||
            uint64_t(next_) + bytes + room_ > limits_.end)
            return 0;
        const uint32_t at = next_;
        next_ += ((bytes + 15) & ~15u) + room_;
        blocks_.push_back({at, bytes});
        return at;
    }
    void guard_all(uint8_t* rdram) const {
        for (const Block& b : blocks_) guard(rdram, b.at + b.bytes);
    }
    // Aborts on a write past a block.
    void check(const uint8_t* rdram) const {
        for (const Block& b : blocks_) check_guard(rdram, b.at + b.bytes);
    }
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    uint32_t base_, next_, room_;
    Limits limits_;
    std::vector<Block> blocks_;
};

// Runs the routine under test itself (its callees through the registry, as the game reaches them)
// on the fuzz stack, and answers v0.
inline uint32_t run(uint8_t* rdram, RegisterContext* ctx, const Routine& routine,
                    std::initializer_list<uint32_t> args = {}, uint32_t stack_top = kStackTop) {
    set_gpr_u32(ctx, reg::sp, stack_top);
    return ::call(rdram, ctx, routine.func, args);
}

// Data placed to end where the console's memory ends, for a reader that must keep to it: the
// pages below the last `most` bytes (and a margin) and the page after memory are fenced off for
// the run, and the bytes between the fence and the data are guards, written afresh with the data.
class TailData {
public:
    static constexpr uint8_t kGuardByte = 0x5A;

    explicit TailData(uint32_t most) : guard_from_((kConsoleEnd - most - 0x100) & ~0xFFFu) {
        if (rdram_ == nullptr) return;
        fence(rdram_, 0x80000000u, guard_from_);
        fence(rdram_, kConsoleEnd, kConsoleEnd + 0x1000);
    }
    uint8_t* rdram() const { return rdram_; }

    // The data's first address; the start is rounded down to `align` (a power of two), the
    // bytes from the data's end to memory's end are zeros.
    uint32_t place(const uint8_t* data, uint32_t size, uint32_t align = 1) {
        start_ = (kConsoleEnd - size) & ~(align - 1);
        fill(rdram_, guard_from_, start_, kGuardByte);
        for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram_, start_ + i, data[i]);
        fill(rdram_, start_ + size, kConsoleEnd, 0);
        return start_;
    }
    bool guards_hold() const { return holds(rdram_, guard_from_, start_, kGuardByte); }

private:
    uint8_t* rdram_ = run_rdram();
    uint32_t guard_from_, start_ = 0;
};

} // namespace game_fuzz
