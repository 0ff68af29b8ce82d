// The audio heap (a bump allocator), list links, the parameter-update pool, the physical-voice
// lists and the conversion of microseconds into output samples.
#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// The parameter pool calls take no synthesizer argument and find it through this global; the voice
// calls below are handed theirs.
uint32_t synthesizer(const uint8_t* rdram) { return rdram_read_u32(rdram, data::aud_globals); }
} // namespace

void sdk::aud_heap_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t hp = arg_u32(rdram, ctx, 0);
    const uint32_t base = (arg_u32(rdram, ctx, 1) + 15u) & ~15u;
    rdram_write_u32(rdram, hp + heap::kBase, base);
    rdram_write_u32(rdram, hp + heap::kCur, base);
    rdram_write_u32(rdram, hp + heap::kLen, arg_u32(rdram, ctx, 2));
    rdram_write_u32(rdram, hp + heap::kCount, 0);
}

// (file, line, heap, count, size)
void sdk::aud_heap_alloc::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t hp = arg_u32(rdram, ctx, 2);
    // Rounding the total up to 16 keeps kCur aligned, given the aligned base from aud_heap_init.
    // Three items of 5 bytes take (15 + 15) & ~15 = 16; a zero size takes nothing and returns the
    // current position.
    const uint32_t bytes = (arg_u32(rdram, ctx, 3) * arg_u32(rdram, ctx, 4) + 15u) & ~15u;
    const uint32_t cur = rdram_read_u32(rdram, hp + heap::kCur);
    const uint32_t end = rdram_read_u32(rdram, hp + heap::kBase) + rdram_read_u32(rdram, hp + heap::kLen);
    // The comparison lets a block end exactly at the heap's end. A refusal returns 0 and leaves
    // kCur alone, so a smaller request can still succeed.
    if (cur + bytes <= end) {
        rdram_write_u32(rdram, hp + heap::kCur, cur + bytes);
        set_result_u32(ctx, cur);
    } else {
        set_result_u32(ctx, 0);
    }
}

void sdk::aud_unlink::body(uint8_t* rdram, RegisterContext* ctx) { unlink(rdram, arg_u32(rdram, ctx, 0)); }

// (node, after)
void sdk::aud_link::body(uint8_t* rdram, RegisterContext* ctx) {
    link_after(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1));
}

// Single-precision product, double division, truncated to 16-sample steps.
void sdk::aud_time_to_samples::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0);
    const float product = float(arg_s32(rdram, ctx, 1)) * float(rdram_read_s32(rdram, s + synth::kOutputRate));
    const double q = double(product) / read_f64(rdram, data::us_per_second) + 0.5;
    // With a rate of 22050 and 16000 us, q is 352.8 + 0.5 = 353.3, which truncates to 353 and then
    // drops to 352. Narrowing q to float first is part of the result.
    set_result_u32(ctx, uint32_t(mips_trunc_w(double(float(q)))) & ~15u);
}

void sdk::aud_alloc_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = synthesizer(rdram);
    const uint32_t rec = rdram_read_u32(rdram, s + synth::kFreeParams);
    if (rec != 0) {
        rdram_write_u32(rdram, s + synth::kFreeParams, rdram_read_u32(rdram, rec));
        // The first word is the free-list link; clearing it keeps the caller's record from still
        // pointing into the pool.
        rdram_write_u32(rdram, rec, 0);
    }
    set_result_u32(ctx, rec);
}

void sdk::aud_free_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = synthesizer(rdram);
    const uint32_t rec = arg_u32(rdram, ctx, 0);
    // The old head must be saved in the record before the head is replaced, or the rest of the
    // pool is lost. The record must not be in the pool already: pushing the head again would link
    // it to itself.
    rdram_write_u32(rdram, rec, rdram_read_u32(rdram, s + synth::kFreeParams));
    rdram_write_u32(rdram, s + synth::kFreeParams, rec);
}

// Onto the released list until the frame ends.
void sdk::aud_free_pvoice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0);
    const uint32_t pv = arg_u32(rdram, ctx, 1);
    // Unlinking comes first because linking overwrites the neighbour links that it needs.
    unlink(rdram, pv);
    link_after(rdram, pv, s + synth::kReleasedVoices);
}

// The frame's released voices back onto the free list.
void sdk::aud_collect_pvoices::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0);
    // The head is read afresh on each pass; unlinking the first voice moves the next one up, until
    // the list is empty.
    for (uint32_t pv; (pv = rdram_read_u32(rdram, s + synth::kReleasedVoices)) != 0;) {
        unlink(rdram, pv);
        link_after(rdram, pv, s + synth::kFreeVoices);
    }
}
