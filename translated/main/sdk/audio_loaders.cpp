// The sample loaders: the first filter of every physical voice. They fetch a wave's bytes through
// the game's sample DMA routine and write the commands that bring them into DMEM, ADPCM frames to
// be decoded with the wave's codebook or raw 16-bit samples, with the wave's loop and silence past
// the end of its data.
#include <algorithm>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
constexpr uint32_t kTypeLoad = 0;
// An ADPCM frame packs 16 samples into 9 bytes, so a pull of 160 samples from a frame boundary
// needs 10 frames, or 90 bytes.
constexpr int32_t kFrameBytes = 9, kFrameSamples = 16;

// A view of one loader record at guest address f. The methods are const because they change guest
// memory, never the view, so every read sees what earlier steps of the same pull stored.
struct Loader {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t f;

    uint32_t u32(uint32_t off) const { return rdram_read_u32(rdram, f + off); }
    int32_t s32(uint32_t off) const { return rdram_read_s32(rdram, f + off); }
    void set(uint32_t off, uint32_t v) const { rdram_write_u32(rdram, f + off, v); }
    void set(uint32_t off, int32_t v) const { rdram_write_u32(rdram, f + off, uint32_t(v)); }
    uint32_t wave() const { return u32(loader::kWave); }
    uint32_t wave_end() const {
        return rdram_read_u32(rdram, wave() + wavetable::kBase) + rdram_read_u32(rdram, wave() + wavetable::kLength);
    }
    // A count of -1 repeats forever and 0 stays 0. Stopping at 0 matters when one pull repeats
    // more often than the count: another step down would give -1 and make the loop endless.
    void count_down() const {
        const int32_t count = s32(loader::kLoopCount);
        if (count != -1 && count != 0) set(loader::kLoopCount, count - 1);
    }

    uint32_t dma(uint32_t from, int32_t bytes) const {
        return call_in_own_frame(rdram, ctx, u32(loader::kDma), {from, uint32_t(bytes), u32(loader::kDmaState)});
    }
    // Fetches bytes from the next byte into DMEM at dmem and answers how far past dmem they start.
    uint32_t fetch(uint32_t dmem, int32_t bytes, uint32_t& list) const {
        // The DMA routine may answer an unaligned address. The load starts at the 8-byte boundary
        // below it and its size is rounded to a multiple of 8 that covers the skipped bytes: 63
        // bytes at align 5 give (68 & ~7) + 8 = 72. The caller must add the returned align to find
        // its data.
        const uint32_t dram = dma(u32(loader::kNextByte), bytes);
        const uint32_t align = dram & 7u;
        list = emit(rdram, list, set_buffer(0, dmem, 0, ((int64_t(bytes) + align) & ~int64_t(7)) + 8));
        list = emit(rdram, list, load_buffer(dram - align));
        return align;
    }
    // Writes one fetch and decode and returns the new list position. With no bytes to fetch it
    // skips the DMA call but still issues the decode, which then works from the saved state alone.
    // Clearing kFirst makes later decodes carry on from kDecState.
    uint32_t decode_chunk(uint32_t list, int32_t bytes, uint32_t in, uint32_t flags, uint32_t out,
                          int32_t samples) const {
        const uint32_t align = bytes > 0 ? fetch(in, bytes, list) : 0;
        if (flags & kFlagLoop) list = emit(rdram, list, set_loop(u32(loader::kLoopState)));
        // This must follow the fetch, whose load needs its own buffer setting; the decode then
        // reads past the alignment bytes.
        list = emit(rdram, list, set_buffer(0, in + align, out, int64_t(samples) * 2));
        list = emit(rdram, list, adpcm_decode(flags, u32(loader::kDecState)));
        set(loader::kFirst, 0);
        return list;
    }
};

// The 16-bit output position the pull protocol hands over by address.
struct OutPos {
    uint8_t* rdram;
    uint32_t at;
    uint32_t get() const { return rdram_read_u16(rdram, at); }
    void add(uint32_t d) const { rdram_write_u16(rdram, at, uint16_t(get() + d)); }
};

// Pulls n samples as one decode, or, when the pull crosses the loop end, as one decode up to it
// and one per repeat. outp is moved to where the first wanted sample lands.
uint32_t adpcm_pull(const Loader& l, OutPos outp, int32_t n, uint32_t list) {
    if (n == 0) return list;
    uint8_t* rdram = l.rdram;
    const uint32_t book = rdram_read_u32(rdram, l.wave() + wavetable::kBook);
    // The codebook's entries start after its two header words, order and predictor count.
    list = emit(rdram, list, load_adpcm_book(l.u32(loader::kBookSize), (book + 8u) & 0x1FFFFFFFu));

    const uint32_t loop_start = l.u32(loader::kLoopStart), loop_end = l.u32(loader::kLoopEnd);
    const int32_t sample = l.s32(loader::kSample);
    // A pull that stops exactly on the loop end counts as not looped. The next one then starts
    // with nsam = 0 and goes straight to the repeat.
    const bool looped = loop_end < uint32_t(n + sample) && l.s32(loader::kLoopCount) != 0;
    int32_t nsam = looped ? int32_t(loop_end - uint32_t(sample)) : n;
    // in_frame counts the samples of the last decoded frame that were already delivered; the rest
    // are still held and need no new data. With in_frame = 4, 12 are held, so a pull of 160 needs
    // 148 more: 10 frames.
    const int32_t in_frame = l.s32(loader::kInFrame);
    const int32_t nleft = in_frame != 0 ? kFrameSamples - in_frame : 0;
    int32_t tsam = std::max(nsam - nleft, 0);
    int32_t frames = (tsam + 15) >> 4;
    int32_t bytes = kFrameBytes * frames;
    // The decoder's output begins with the previous frame's 16 samples. On a frame boundary all 32
    // bytes are skipped, otherwise just the part already delivered, such as 8 bytes for in_frame =
    // 4.
    const uint32_t advance = in_frame != 0 ? uint32_t(in_frame) * 2u : 32u;

    if (!looped) {
        // Bytes past the wave's end become whole frames of silence. With 99 bytes of data, 90 of
        // them used, a pull of 160 wants 90 more: over = 81, nover = 144, and one frame of 16
        // samples is decoded.
        const int32_t over = std::max(int32_t(l.u32(loader::kNextByte) + uint32_t(bytes) - l.wave_end()), 0);
        const int32_t nover = std::min((over / kFrameBytes) * kFrameSamples, nleft + kFrameSamples * frames);
        const bool decoded = (nover & ~15) < n;
        if (decoded) {
            list = l.decode_chunk(list, bytes - over, 0, l.u32(loader::kFirst), outp.get(), nsam - nover);
            outp.add(advance);
            l.set(loader::kInFrame, (in_frame + n) & 15);
            l.set(loader::kSample, sample + n);
        } else {
            l.set(loader::kInFrame, 0);
        }
        // Moves on by the full amount even past the end, so later pulls find themselves wholly
        // beyond the data and only clear.
        l.set(loader::kNextByte, l.u32(loader::kNextByte) + uint32_t(bytes));
        if (nover != 0) {
            l.set(loader::kInFrame, 0);
            // When nothing was decoded outp has not moved, so the silence starts at the original
            // position.
            const uint32_t at = outp.get() + (decoded ? uint32_t(n - nover) * 2u : 0u);
            list = emit(rdram, list, clear_buffer(at, uint32_t(nover) * 2u));
        }
        return list;
    }

    list = l.decode_chunk(list, bytes, 0, l.u32(loader::kFirst), outp.get(), tsam);
    outp.add(advance);
    const int32_t loop_frame = int32_t(loop_start & 15u);
    l.set(loader::kInFrame, loop_frame);
    // The frame holding the loop start comes from the saved loop state, so fetching begins one
    // frame later: loop_start = 32 gives 9 * (2 + 1) = 27 bytes from the base.
    l.set(loader::kNextByte,
          rdram_read_u32(rdram, l.wave() + wavetable::kBase) + uint32_t(kFrameBytes) * ((loop_start >> 4) + 1u));
    l.set(loader::kSample, loop_start);
    uint32_t end = outp.get();
    while (nsam < n) {
        // Each repeat is decoded into room beyond the previous piece, then moved down to join it.
        // For 96 samples at 0x160, frames is 6 and op is 0x160 + 7 * 32 = 0x240, while the join is
        // at 0x160 + 192 = 0x220.
        const uint32_t op = (end + uint32_t(frames + 1) * 32u) & ~31u;
        end += uint32_t(nsam) * 2u;
        n -= nsam;
        l.count_down();
        nsam = int32_t(std::min(uint32_t(n), loop_end - loop_start));
        // The first 16 samples come from the loop state. A piece that ends inside that frame
        // therefore fetches nothing.
        tsam = loop_frame + nsam - kFrameSamples;
        if (tsam < 0) {
            tsam = 0;
            frames = 0;
        } else {
            frames = (tsam + 15) >> 4;
        }
        bytes = kFrameBytes * frames;
        list = l.decode_chunk(list, bytes, 0, l.u32(loader::kFirst) | kFlagLoop, op, tsam);
        list = emit(rdram, list, dmem_move(op + uint32_t(loop_frame) * 2u, end, int64_t(nsam) * 2));
    }
    // n is now the length of the last piece only, so these positions count from the loop start.
    l.set(loader::kInFrame, (loop_frame + n) & 15);
    l.set(loader::kSample, l.s32(loader::kSample) + n);
    l.set(loader::kNextByte, l.u32(loader::kNextByte) + uint32_t(bytes));
    return list;
}

uint32_t raw_pull(const Loader& l, OutPos outp, int32_t n, uint32_t list) {
    if (n == 0) return list;
    uint8_t* rdram = l.rdram;
    const uint32_t loop_start = l.u32(loader::kLoopStart), loop_end = l.u32(loader::kLoopEnd);
    const int32_t sample = l.s32(loader::kSample);
    const bool looped = loop_end < uint32_t(sample + n) && l.s32(loader::kLoopCount) != 0;
    if (looped) {
        int32_t nsam = int32_t(loop_end - uint32_t(sample));
        int32_t bytes = nsam * 2;
        // The first piece may land a few bytes late, since outp can shift with it. Repeats have no
        // such freedom and must be moved into place.
        outp.add(bytes > 0 ? l.fetch(outp.get(), bytes, list) : 0u);
        l.set(loader::kSample, loop_start);
        l.set(loader::kNextByte, rdram_read_u32(rdram, l.wave() + wavetable::kBase) + loop_start * 2u);
        uint32_t op = outp.get();
        while (nsam < n) {
            op += uint32_t(nsam) * 2u;
            n -= nsam;
            l.count_down();
            nsam = int32_t(std::min(uint32_t(n), loop_end - loop_start));
            bytes = nsam * 2;
            const uint32_t dram = l.dma(l.u32(loader::kNextByte), bytes);
            const uint32_t dram_align = dram & 7u;
            // Loads go to the next 8-byte DMEM boundary. For op = 0x17E that is 0x180; with
            // dram_align = 6 the samples start at 0x186 and are moved back to 0x17E.
            const uint32_t dmem_align = (op & 7u) != 0 ? 8u - (op & 7u) : 0u;
            list =
                emit(rdram, list, set_buffer(0, op + dmem_align, 0, ((int64_t(bytes) + dram_align) & ~int64_t(7)) + 8));
            list = emit(rdram, list, load_buffer(dram - dram_align));
            if (dram_align != 0 || dmem_align != 0)
                list = emit(rdram, list, dmem_move(op + dram_align + dmem_align, op, bytes));
        }
        l.set(loader::kSample, l.s32(loader::kSample) + n);
        l.set(loader::kNextByte, l.u32(loader::kNextByte) + uint32_t(n) * 2u);
        return list;
    }
    const int32_t bytes = n * 2;
    // over is the part of the request past the data, from 0 to all of it. With 120 bytes left, a
    // request for 160 fetches 120 and clears 40 after them. The inner max keeps the clamp's upper
    // bound from falling below 0.
    const int32_t over =
        std::clamp(int32_t(l.u32(loader::kNextByte) + uint32_t(bytes) - l.wave_end()), 0, std::max(bytes, 0));
    if (over < bytes) {
        outp.add(l.fetch(outp.get(), bytes - over, list));
        l.set(loader::kSample, sample + n);
    }
    l.set(loader::kNextByte, l.u32(loader::kNextByte) + uint32_t(bytes));
    if (over != 0)
        list = emit(rdram, list, clear_buffer(outp.get() + uint32_t(std::max(bytes - over, 0)), uint32_t(over)));
    return list;
}

// Without a loop all three fields become 0, and the zero count keeps the pulls off their loop
// path. The 32 bytes of ADPCM state go into the loader's own buffer, which aud_load_new must have
// allocated.
void copy_loop(const Loader& l, uint32_t loop, bool adpcm) {
    l.set(loader::kLoopStart, loop != 0 ? rdram_read_u32(l.rdram, loop + 0x00) : 0u);
    l.set(loader::kLoopEnd, loop != 0 ? rdram_read_u32(l.rdram, loop + 0x04) : 0u);
    l.set(loader::kLoopCount, loop != 0 ? rdram_read_u32(l.rdram, loop + 0x08) : 0u);
    if (adpcm && loop != 0) copy_bytes(l.rdram, loop + 0x0C, l.u32(loader::kLoopState), 32);
}

void set_wavetable(const Loader& l, uint32_t w) {
    uint8_t* rdram = l.rdram;
    l.set(loader::kWave, w);
    l.set(loader::kNextByte, rdram_read_u32(rdram, w + wavetable::kBase));
    l.set(loader::kSample, 0u);
    const uint32_t loop = rdram_read_u32(rdram, w + wavetable::kLoop);
    switch (rdram_read_u8(rdram, w + wavetable::kType)) {
    case 0: {
        rdram_write_u32(rdram, l.f + filter::kPull, sdk::aud_adpcm_pull);
        const int32_t len = rdram_read_s32(rdram, w + wavetable::kLength);
        // Cuts the length to whole frames in the wave table itself, so 100 becomes 99 and wave_end
        // falls on a frame boundary.
        rdram_write_u32(rdram, w + wavetable::kLength, uint32_t((len / kFrameBytes) * kFrameBytes));
        const uint32_t book = rdram_read_u32(rdram, w + wavetable::kBook);
        l.set(loader::kBookSize, rdram_read_s32(rdram, book) * 16 * rdram_read_s32(rdram, book + 4));
        copy_loop(l, loop, true);
        break;
    }
    case 1:
        rdram_write_u32(rdram, l.f + filter::kPull, sdk::aud_raw16_pull);
        copy_loop(l, loop, false);
        break;
    // An unknown type keeps the previous pull routine and loop fields, though the wave and
    // position have already changed.
    default: break;
    }
}
} // namespace

// (loader, dma set-up routine, heap)
void sdk::aud_load_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t f = arg_u32(rdram, ctx, 0);
    const uint32_t dma_new = arg_u32(rdram, ctx, 1);
    const uint32_t hp = arg_u32(rdram, ctx, 2);
    call_in_own_frame(rdram, ctx, aud_filter_new, {f, sdk::aud_adpcm_pull, sdk::aud_load_param, kTypeLoad});
    rdram_write_u32(rdram, f + loader::kDecState,
                    call_in_own_frame(rdram, ctx, sdk::aud_heap_alloc, {0, 0, hp, 1, 32}));
    rdram_write_u32(rdram, f + loader::kLoopState,
                    call_in_own_frame(rdram, ctx, sdk::aud_heap_alloc, {0, 0, hp, 1, 32}));
    // The set-up routine gets the address of kDmaState to fill in and returns the routine that
    // dma() calls for each fetch.
    rdram_write_u32(rdram, f + loader::kDma, call_in_own_frame(rdram, ctx, dma_new, {f + loader::kDmaState}));
    rdram_write_u32(rdram, f + loader::kInFrame, 0);
    rdram_write_u32(rdram, f + loader::kFirst, 1);
    rdram_write_u32(rdram, f + loader::kNextByte, 0);
}

// Reset and set-wave-table; the loader has no source, so nothing else applies.
void sdk::aud_load_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const Loader l{rdram, ctx, arg_u32(rdram, ctx, 0)};
    const uint32_t value = arg_u32(rdram, ctx, 2);
    switch (arg_u32(rdram, ctx, 1)) {
    // Only the loop count is reloaded from the loop, because pulls count it down while the loop's
    // start and end stay as set. With no wave set there is no position to restore.
    case kOpReset: {
        l.set(loader::kInFrame, 0u);
        l.set(loader::kFirst, 1u);
        l.set(loader::kSample, 0u);
        const uint32_t w = l.wave();
        if (w == 0) break;
        l.set(loader::kNextByte, rdram_read_u32(rdram, w + wavetable::kBase));
        const uint32_t loop = rdram_read_u32(rdram, w + wavetable::kLoop);
        if (rdram_read_u8(rdram, w + wavetable::kType) <= 1 && loop != 0)
            l.set(loader::kLoopCount, rdram_read_u32(rdram, loop + 0x08));
        break;
    }
    case kOpSetWavetable: set_wavetable(l, value); break;
    default: break;
    }
}

void sdk::aud_raw16_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const Loader l{rdram, ctx, arg_u32(rdram, ctx, 0)};
    set_result_u32(ctx, raw_pull(l, {rdram, arg_u32(rdram, ctx, 1)}, arg_s32(rdram, ctx, 2), arg_u32(rdram, ctx, 4)));
}

// Register inputs s0 list, s1 bytes, s2 loader, s3 input, s4 flags,
// s5 output, s6 samples; the list position comes back in v0 and s0.
void sdk::aud_adpcm_decode_chunk::body(uint8_t* rdram, RegisterContext* ctx) {
    // The DMEM positions are cut to 16 bits here; adpcm_pull calls the method directly and does
    // not pass through this entry.
    const Loader l{rdram, ctx, gpr_u32(ctx, reg::s2)};
    const uint32_t list = l.decode_chunk(gpr_u32(ctx, reg::s0), gpr_s32(ctx, reg::s1), gpr_u32(ctx, reg::s3) & 0xFFFFu,
                                         gpr_u32(ctx, reg::s4), gpr_u32(ctx, reg::s5) & 0xFFFFu, gpr_s32(ctx, reg::s6));
    set_gpr_u32(ctx, reg::s0, list);
    set_result_u32(ctx, list);
}

void sdk::aud_adpcm_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const Loader l{rdram, ctx, arg_u32(rdram, ctx, 0)};
    set_result_u32(ctx, adpcm_pull(l, {rdram, arg_u32(rdram, ctx, 1)}, arg_s32(rdram, ctx, 2), arg_u32(rdram, ctx, 4)));
}
