// A reserved RDRAM and one register context for calling translated routines in tests: plant
// data at game addresses, call with integer and float arguments, read results and memory back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "zarn/abi.hpp"

namespace zarn_test {

// One argument of a call. Integers and pointers travel in a0..a3 and then the stack words;
// floats in the first two positions (while all before them are floats) travel in f12/f14,
// any other float as its bit pattern in the next integer register or stack word.
struct Arg {
    enum class Kind : uint8_t { Int, Float };
    Kind kind;
    uint32_t bits;

    Arg(int32_t v) : kind(Kind::Int), bits(uint32_t(v)) {}
    Arg(uint32_t v) : kind(Kind::Int), bits(v) {}
    Arg(float f) : kind(Kind::Float), bits(f32_bits(f)) {}
    Arg(double) = delete; // the game passes singles: write 1.5f
};

// One constant of the game's read-only data as a test plants it: a word, a float, or a double
// (two words, high word first).
struct RodataValue {
    enum class Width : uint8_t { Word, Double };
    uint32_t vram;
    Width width;
    uint64_t bits;

    RodataValue(uint32_t at, uint32_t word) : vram(at), width(Width::Word), bits(word) {}
    RodataValue(uint32_t at, int32_t word) : vram(at), width(Width::Word), bits(uint32_t(word)) {}
    RodataValue(uint32_t at, float f) : vram(at), width(Width::Word), bits(f32_bits(f)) {}
    RodataValue(uint32_t at, double d);
};

// Puts a routine's own host function back at its address, in place of a stand-in or of nothing.
void register_routine(const Routine& routine);

class RdramHarness {
public:
    // Top of the default stack: the end of the console's 8 MiB, clear of the game heap.
    static constexpr uint32_t kDefaultStackTop = 0x807FFF00u;
    // Registers are filled with this before a call so a routine that leaves no result shows.
    static constexpr uint32_t kPoison = 0xDEADBEEFu;

    // Throws std::runtime_error when RDRAM cannot be reserved. Turns call's frame checks on.
    RdramHarness();
    ~RdramHarness();
    RdramHarness(const RdramHarness&) = delete;
    RdramHarness& operator=(const RdramHarness&) = delete;

    uint8_t* rdram() { return rdram_; }
    RegisterContext* ctx() { return &ctx_; }

    // ---- memory, in game byte order ----
    void write_u32(uint32_t vram, uint32_t v) { rdram_write_u32(rdram_, vram, v); }
    void write_u16(uint32_t vram, uint16_t v) { rdram_write_u16(rdram_, vram, v); }
    void write_u8(uint32_t vram, uint8_t v) { rdram_write_u8(rdram_, vram, v); }
    void write_u64(uint32_t vram, uint64_t v) { rdram_write_u64(rdram_, vram, v); }
    void write_f32(uint32_t vram, float f) { rdram_write_f32(rdram_, vram, f); }
    void write_f64(uint32_t vram, double d); // two words, high first
    double read_f64(uint32_t vram) const;
    uint32_t read_u32(uint32_t vram) const { return rdram_read_u32(rdram_, vram); }
    int32_t read_s32(uint32_t vram) const { return rdram_read_s32(rdram_, vram); }
    uint16_t read_u16(uint32_t vram) const { return rdram_read_u16(rdram_, vram); }
    int16_t read_s16(uint32_t vram) const { return rdram_read_s16(rdram_, vram); }
    uint8_t read_u8(uint32_t vram) const { return rdram_read_u8(rdram_, vram); }
    uint64_t read_u64(uint32_t vram) const { return rdram_read_u64(rdram_, vram); }
    float read_f32(uint32_t vram) const { return rdram_read_f32(rdram_, vram); }

    // Consecutive words / halfwords / floats from vram on.
    void write_words(uint32_t vram, std::span<const uint32_t> words);
    void write_halfwords(uint32_t vram, std::span<const uint16_t> halves);
    void write_floats(uint32_t vram, std::span<const float> floats);
    std::vector<uint32_t> read_words(uint32_t vram, size_t count) const;
    // Bytes as the game sees them (the order of the ROM image); no alignment needed.
    void write_block(uint32_t vram, std::span<const uint8_t> bytes);
    std::vector<uint8_t> read_block(uint32_t vram, size_t count) const;
    void fill(uint32_t vram, size_t count, uint8_t value);
    // Constants of the game's read-only data at their game addresses, as the ROM would bring them.
    void plant_rodata(std::span<const RodataValue> values);
    void plant_rodata(std::initializer_list<RodataValue> values) {
        plant_rodata(std::span(values.begin(), values.size()));
    }

    // ---- calls ----
    void set_stack_top(uint32_t vram) { stack_top_ = vram; }
    uint32_t stack_top() const { return stack_top_; }

    // Calls func with a frame below the stack top: the 16-byte argument area plus a stack word
    // for every argument beyond the fourth. Other registers keep what the test put there.
    void call(TranslatedFunc func, std::initializer_list<Arg> args = {});
    // The routine under test itself, by its handle: a stand-in registered at its address serves
    // the routine's callers, not the test.
    void call(const Routine& routine, std::initializer_list<Arg> args = {}) { call(routine.func, args); }
    // An address through the registry.
    void call_at(uint32_t vram, std::initializer_list<Arg> args = {});

    uint32_t v0() const { return gpr_u32(&ctx_, reg::v0); }
    int32_t v0_s32() const { return gpr_s32(&ctx_, reg::v0); }
    uint32_t v1() const { return gpr_u32(&ctx_, reg::v1); }
    uint64_t v0_v1() const { return result_u64(&ctx_); }
    float f0() { return fpr_f32(&ctx_, 0); }
    // The sp the routine left behind; a routine must restore it.
    uint32_t sp() const { return gpr_u32(&ctx_, reg::sp); }
    // The sp the last call started with (its argument area is at sp + 0x10).
    uint32_t call_sp() const { return call_sp_; }

private:
    void prepare(std::initializer_list<Arg> args);

    uint8_t* rdram_ = nullptr;
    RegisterContext ctx_{};
    uint32_t stack_top_ = kDefaultStackTop;
    uint32_t call_sp_ = 0;
};

} // namespace zarn_test
