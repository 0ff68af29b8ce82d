/*
 * Runs translated routines against a reserved RDRAM block and a register context that the harness
 * owns. Tests place data with the write methods, run a routine through call or call_at, then read
 * memory back. Both call paths go through prepare, which sets up the stack pointer and arguments
 * afresh. Memory and the other registers carry over from one call to the next.
 */
#include "zarn_test/rdram_harness.hpp"

#include <bit>
#include <stdexcept>

#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"

namespace zarn_test {

void register_routine(const Routine& routine) { zarn::register_function_at(routine.vram, routine.func); }

RdramHarness::RdramHarness() {
    rdram_ = zarn::reserve_rdram();
    if (rdram_ == nullptr) throw std::runtime_error("RdramHarness: cannot reserve RDRAM");
    init_register_context(&ctx_);
    // Routines under test make their calls with stack arguments from frames of their own.
    zarn::set_frame_checks(true);
}

// Not reached when the constructor throws, so a failed reservation is never released.
RdramHarness::~RdramHarness() { zarn::release_rdram(rdram_); }

void RdramHarness::write_words(uint32_t vram, std::span<const uint32_t> words) {
    for (size_t i = 0; i < words.size(); ++i) write_u32(vram + uint32_t(4 * i), words[i]);
}

void RdramHarness::write_halfwords(uint32_t vram, std::span<const uint16_t> halves) {
    for (size_t i = 0; i < halves.size(); ++i) write_u16(vram + uint32_t(2 * i), halves[i]);
}

void RdramHarness::write_floats(uint32_t vram, std::span<const float> floats) {
    for (size_t i = 0; i < floats.size(); ++i) write_f32(vram + uint32_t(4 * i), floats[i]);
}

std::vector<uint32_t> RdramHarness::read_words(uint32_t vram, size_t count) const {
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = read_u32(vram + uint32_t(4 * i));
    return out;
}

void RdramHarness::write_block(uint32_t vram, std::span<const uint8_t> bytes) {
    // Goes byte by byte through write_u8 instead of a block copy, so the accessor alone decides
    // where each byte lies in host memory.
    for (size_t i = 0; i < bytes.size(); ++i) write_u8(vram + uint32_t(i), bytes[i]);
}

std::vector<uint8_t> RdramHarness::read_block(uint32_t vram, size_t count) const {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = read_u8(vram + uint32_t(i));
    return out;
}

void RdramHarness::fill(uint32_t vram, size_t count, uint8_t value) {
    for (size_t i = 0; i < count; ++i) write_u8(vram + uint32_t(i), value);
}

// Keeps the double's exact bit pattern, which plant_rodata then writes as 64 bits; other widths
// write just the low 32 bits.
RodataValue::RodataValue(uint32_t at, double d) : vram(at), width(Width::Double), bits(std::bit_cast<uint64_t>(d)) {}

void RdramHarness::write_f64(uint32_t vram, double d) { write_u64(vram, std::bit_cast<uint64_t>(d)); }

double RdramHarness::read_f64(uint32_t vram) const { return std::bit_cast<double>(read_u64(vram)); }

void RdramHarness::plant_rodata(std::span<const RodataValue> values) {
    for (const RodataValue& v : values) {
        if (v.width == RodataValue::Width::Double)
            write_u64(v.vram, v.bits);
        else
            write_u32(v.vram, uint32_t(v.bits));
    }
}

void RdramHarness::prepare(std::initializer_list<Arg> args) {
    const uint32_t stack_words = args.size() > 4 ? uint32_t(args.size() - 4) : 0;
    // Sixteen bytes are reserved for the four register arguments even when unused, then one word
    // for each further argument, rounded up to eight. Five arguments need 0x14 bytes and get 0x18.
    const uint32_t frame = (0x10u + 4u * stack_words + 7u) & ~7u;
    call_sp_ = (stack_top_ - frame) & ~7u;
    set_gpr_u32(&ctx_, reg::sp, call_sp_);

    // Poisoned result registers keep a value left by an earlier call from passing as this call's
    // result.
    for (unsigned r : {reg::v0, reg::v1}) set_gpr_u32(&ctx_, r, kPoison);
    set_fpr_u32(&ctx_, 0, kPoison);

    unsigned i = 0;
    bool leading_floats = true;
    for (const Arg& a : args) {
        // Floats use f12 and f14 only in the first two positions and only while no other kind has
        // come before. With (float, int, float) the first goes to f12, the int to a1 and the last
        // to a2 as raw bits.
        if (a.kind == Arg::Kind::Float && leading_floats && i < 2) {
            set_fpr_u32(&ctx_, 12 + 2 * i, a.bits);
        } else if (i < 4) {
            set_gpr_u32(&ctx_, reg::a0 + i, a.bits);
        } else {
            // The fifth argument lands at sp + 0x10, just above the reserved register-argument
            // area, and the sixth at sp + 0x14.
            write_u32(call_sp_ + 0x10u + 4u * (i - 4u), a.bits);
        }
        if (a.kind != Arg::Kind::Float) leading_floats = false;
        ++i;
    }
}

void RdramHarness::call(TranslatedFunc func, std::initializer_list<Arg> args) {
    prepare(args);
    func(rdram_, &ctx_);
}

void RdramHarness::call_at(uint32_t vram, std::initializer_list<Arg> args) {
    TranslatedFunc func = get_function(vram);
    prepare(args);
    func(rdram_, &ctx_);
}

} // namespace zarn_test
