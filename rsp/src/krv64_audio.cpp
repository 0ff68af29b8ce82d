// krv64_audio_ucode: the command-list frame, the buffer commands and the synthesis commands.
// Every DMEM address is taken modulo 4096 and every RDRAM access goes through the RSP DMA, so
// no command list can reach outside DMEM or the DMA window.
#include "rsp/krv64_audio.hpp"

#include <cstdio>
#include <cstring>

#include "audio_kernels.hpp"

#if defined(__SSE2__) && defined(__x86_64__)
// The vector loops use SSE2 intrinsics, the per-function avx2 target attribute and the processor
// check, so they are built on x86-64 only. With 0, the synthesis commands fall back to the block
// loops over SseKernels.
#define KRV_VECTOR 1
#include <immintrin.h>
#else
#define KRV_VECTOR 0
#endif

namespace rsp {

namespace {

using namespace detail;
using zarn::dmem_s16;
using zarn::dmem_u16;
using zarn::dmem_u32;
using zarn::dmem_u8;
using zarn::kDmemMask;
using zarn::kDmemSize;
using zarn::RspExitReason;
using zarn::set_dmem_u16;
using zarn::set_dmem_u32;
using zarn::set_dmem_u8;

// DMEM layout.
constexpr uint32_t kWeight = 0x00C; // C, weight of the old value in mixes
// Signed 16-bit handler addresses, indexed by opcode in run_list. The table lives in DMEM, so the
// data image decides which opcode reaches which handler.
constexpr uint32_t kJumpTable = 0x010;
// 64 entries of four 16-bit coefficients (8 bytes each), 0x0C0 to 0x2BF, one entry for each value
// of the top six bits of the position fraction.
constexpr uint32_t kResampleTable = 0x0C0;
// One 32-bit base address per segment number, with room for 16 before kIn.
constexpr uint32_t kSegments = 0x320;
// set_buffer stores kIn, kOut and the three bus fields as DMEM addresses with kBuffers already
// added; kCount is a plain byte count.
constexpr uint32_t kIn = 0x360;
constexpr uint32_t kOut = 0x362;
constexpr uint32_t kCount = 0x364;
constexpr uint32_t kVolumeLeft = 0x366;
constexpr uint32_t kVolumeRight = 0x368;
constexpr uint32_t kDryRight = 0x36A;
constexpr uint32_t kWetLeft = 0x36C;
constexpr uint32_t kWetRight = 0x36E;
// A 32-bit address over 0x370 to 0x373, so set_loop overwrites the left target and the upper half
// of the left rate, and setting those overwrites the loop address.
constexpr uint32_t kLoop = 0x370; // shared with the left target and rate
constexpr uint32_t kTargetLeft = 0x370;
// A 32-bit 16.16 value that runs on to 0x375, just short of kTargetRight.
constexpr uint32_t kRateLeft = 0x372;
constexpr uint32_t kTargetRight = 0x376;
constexpr uint32_t kRateRight = 0x378;
constexpr uint32_t kDryGain = 0x37C;
constexpr uint32_t kWetGain = 0x37E;
// Holds one chunk of the command list: 320 bytes are 40 commands and end exactly where
// kCoefficients starts, so a larger chunk would overwrite the coefficients.
constexpr uint32_t kCommands = 0x380;
constexpr uint32_t kChunkBytes = 320;
constexpr uint32_t kCoefficients = 0x4C0;
constexpr uint32_t kBuffers = 0x5C0;
// Staging area for state records. The envelope record takes 80 bytes, 0xF90 to 0xFDF, and so
// covers kResampleAddrs and kResampleStateAddr; the resampler's 32-byte record ends just before
// them.
constexpr uint32_t kScratch = 0xF90;
constexpr uint32_t kResampleAddrs = 0xFB0;
constexpr uint32_t kResampleStateAddr = 0xFD0;
constexpr uint32_t kListPtr = 0xFF0;
constexpr uint32_t kListSize = 0xFF4;

constexpr const char* kSourceName = "rsp\\krv64_audio";

// The two memories a command works on. The pointers are borrowed; nothing here frees them.
struct Run {
    uint8_t* rdram;
    uint8_t* dm;
};

// Turns a buffer field of a command into a DMEM address. The sum wraps at 16 bits: field 0xFA40
// gives 0x0000.
uint32_t rel(uint32_t field) { return (field + kBuffers) & 0xFFFF; }
uint32_t ceil_div(uint32_t v, uint32_t d) { return (v + d - 1) / d; }

// The top byte of w1 picks a segment base and the low 24 bits are added to it: 0x02001000 is
// segment 2's base plus 0x1000. The sum is not masked here.
uint32_t resolve(const uint8_t* dm, uint32_t w1) { return dmem_u32(dm, kSegments + 4 * (w1 >> 24)) + (w1 & 0xFFFFFF); }

// Clears n bytes from a, wrapping at the end of DMEM. Whole words can be cleared with memset
// because a zero word looks the same in either byte order; a start that is not word-aligned goes
// byte by byte throughout.
void dmem_zero(uint8_t* dm, uint32_t a, uint32_t n) {
    a &= kDmemMask;
    if ((a & 3u) == 0) {
        while (n >= 4) {
            // Stops at the end of DMEM: 32 bytes from 0xFF0 become 16 there and 16 at 0x000. Both
            // operands are multiples of 4, so a stays word-aligned.
            uint32_t run = std::min(n & ~3u, kDmemSize - a);
            std::memset(dm + a, 0, run);
            a = (a + run) & kDmemMask;
            n -= run;
        }
    }
    // DMEM keeps big-endian words in host order, so byte a sits at host index a ^ 3.
    for (; n; --n, a = (a + 1) & kDmemMask) dm[a ^ 3u] = 0;
}

// Both paths read all 16 bytes before writing any, so source and destination may overlap inside
// the block.
void dmem_copy16(uint8_t* dm, uint32_t dst, uint32_t src) {
    src &= kDmemMask;
    dst &= kDmemMask;
    // Word-aligned blocks that do not wrap hold the same bytes in host order.
    if (((src | dst) & 3u) == 0 && src + 16 <= kDmemSize && dst + 16 <= kDmemSize) {
        uint8_t block[16];
        std::memcpy(block, dm + src, 16);
        std::memcpy(dm + dst, block, 16);
        return;
    }
    uint8_t block[16];
    for (uint32_t i = 0; i < 16; ++i) block[i] = dmem_u8(dm, src + i);
    for (uint32_t i = 0; i < 16; ++i) set_dmem_u8(dm, dst + i, block[i]);
}

// The DMA of a state record (N bytes, a multiple of 4). With the DMEM side word-aligned and not
// wrapping, RDRAM and DMEM line up word for word (both hold big-endian words in host order) and
// the runtime's DMA makes one copy of N bytes: so does this, with N known here.
template <uint32_t N>
void record_read(Run& r, uint32_t dmem, uint32_t rdram_addr) {
    uint32_t d = dmem & kDmemMask;
    // A range that is unaligned or wraps takes the runtime's DMA, whose length argument is the
    // byte count minus one.
    if ((d & 3u) == 0 && d + N <= kDmemSize)
        std::memcpy(r.dm + d, r.rdram + (rdram_addr & 0xFFFFF8u), N);
    else
        zarn::rsp_dma_read(r.rdram, dmem, rdram_addr, int32_t(N) - 1);
}

// memmove loads the whole record before it stores any of it: a copy that stores each piece before
// loading the next ran several times slower here, the record's lines in RDRAM being cold.
template <uint32_t N>
void record_write(Run& r, uint32_t dmem, uint32_t rdram_addr) {
    uint32_t d = dmem & kDmemMask;
    if ((d & 3u) == 0 && d + N <= kDmemSize)
        std::memmove(r.rdram + (rdram_addr & 0xFFFFF8u), r.dm + d, N);
    else
        zarn::rsp_dma_write(r.rdram, dmem, rdram_addr, int32_t(N) - 1);
}

// DMEM ranges [a, a + an) and [b, b + bn), both taken modulo 4096, share a byte.
bool overlaps(uint32_t a, uint64_t an, uint32_t b, uint64_t bn) {
    if (an == 0 || bn == 0) return false;
    // A range of 4096 bytes or more covers all of DMEM, so it meets any other range that is not
    // empty.
    if (an >= kDmemSize || bn >= kDmemSize) return true;
    // Ranges meet when one starts inside the other, measured forward with wrap. For a = 0xFF0, an
    // = 32, b = 0x000 the distance from a to b is 0x10, below 32, so they share bytes across the
    // wrap.
    return ((b - a) & kDmemMask) < an || ((a - b) & kDmemMask) < bn;
}

// ---- buffer commands ----

void clear_buffer(Run& r, uint32_t w0, uint32_t w1) {
    // The length is rounded up to 16 bytes: a count of 20 clears 32.
    uint32_t c = w1 & 0xFFFF;
    if (c) dmem_zero(r.dm, rel(w0 & 0xFFFF), 16 * ceil_div(c, 16));
}

// Fills the kIn buffer from RDRAM. A zero count must be skipped because the DMA takes count - 1,
// which would become -1.
void load_buffer(Run& r, uint32_t, uint32_t w1) {
    uint32_t count = dmem_u16(r.dm, kCount);
    if (count) zarn::rsp_dma_read(r.rdram, dmem_u16(r.dm, kIn), resolve(r.dm, w1), int32_t(count) - 1);
}

// The counterpart of load_buffer, but it reads from kOut, and the same zero-count rule applies.
void save_buffer(Run& r, uint32_t, uint32_t w1) {
    uint32_t count = dmem_u16(r.dm, kCount);
    if (count) zarn::rsp_dma_write(r.rdram, dmem_u16(r.dm, kOut), resolve(r.dm, w1), int32_t(count) - 1);
}

void set_segment(Run& r, uint32_t, uint32_t w1) { set_dmem_u32(r.dm, kSegments + 4 * (w1 >> 24), w1 & 0xFFFFFF); }

void set_buffer(Run& r, uint32_t w0, uint32_t w1) {
    uint32_t a = w0 & 0xFFFF, b = w1 >> 16, c = w1 & 0xFFFF;
    // Flag 0x08 selects the three extra envelope buses; the left dry bus is always kOut, set by
    // the other form. Only that other form changes the count.
    if ((w0 >> 16) & 0x08) {
        set_dmem_u16(r.dm, kDryRight, uint16_t(rel(a)));
        set_dmem_u16(r.dm, kWetLeft, uint16_t(rel(b)));
        set_dmem_u16(r.dm, kWetRight, uint16_t(rel(c)));
    } else {
        set_dmem_u16(r.dm, kIn, uint16_t(rel(a)));
        set_dmem_u16(r.dm, kOut, uint16_t(rel(b)));
        set_dmem_u16(r.dm, kCount, uint16_t(c));
    }
}

void set_volume(Run& r, uint32_t w0, uint32_t w1) {
    uint32_t flags = (w0 >> 16) & 0xFF;
    uint16_t v = uint16_t(w0), h = uint16_t(w1 >> 16), l = uint16_t(w1);
    // The flags are tested in priority order: 0x08 hides 0x04, which hides 0x02. The 0x02 bit
    // means left in both branches that test it.
    if (flags & 0x08) {
        set_dmem_u16(r.dm, kDryGain, v);
        set_dmem_u16(r.dm, kWetGain, l);
    } else if (flags & 0x04) {
        set_dmem_u16(r.dm, (flags & 0x02) ? kVolumeLeft : kVolumeRight, v);
    } else if (flags & 0x02) {
        set_dmem_u16(r.dm, kTargetLeft, v);
        // The two halves of w1 form one 32-bit rate, which envelope_begin reads back as a single
        // word.
        set_dmem_u16(r.dm, kRateLeft, h);
        set_dmem_u16(r.dm, kRateLeft + 2, l);
    } else {
        set_dmem_u16(r.dm, kTargetRight, v);
        set_dmem_u32(r.dm, kRateRight, w1);
    }
}

void move_buffer(Run& r, uint32_t w0, uint32_t w1) {
    uint32_t src = rel(w0 & 0xFFFF), dst = rel(w1 >> 16), c = w1 & 0xFFFF;
    // Blocks are copied in ascending order, with a length rounded up to 16 bytes. If dst lies 16
    // bytes after src, each block overwrites the next source block, so the first block is repeated
    // throughout.
    for (uint32_t b = 0, n = ceil_div(c, 16); b < n; ++b) dmem_copy16(r.dm, dst + 16 * b, src + 16 * b);
}

// Fills the one coefficient area that decode_adpcm and pole_filter share, so a load for one
// replaces what the other would read.
void load_coefficients(Run& r, uint32_t w0, uint32_t w1) {
    uint32_t n = w0 & 0xFFFF;
    if (n) zarn::rsp_dma_read(r.rdram, kCoefficients, resolve(r.dm, w1), int32_t(n) - 1);
}

template <class K>
void mix(Run& r, uint32_t w0, uint32_t w1) {
    int16_t g = int16_t(w0), c = dmem_s16(r.dm, kWeight);
    uint32_t src = rel(w1 >> 16), dst = rel(w1 & 0xFFFF);
    // Works in units of 32 bytes: a count of 40 rounds up to 64, which is four blocks.
    uint32_t blocks = 2 * ceil_div(dmem_u16(r.dm, kCount), 32);
    for (uint32_t b = 0; b < blocks; ++b) K::mix8(r.dm, dst + 16 * b, src + 16 * b, c, g);
}

template <class K>
void interleave(Run& r, uint32_t, uint32_t w1) {
    uint32_t left = rel(w1 >> 16), right = rel(w1 & 0xFFFF), out = dmem_u16(r.dm, kOut);
    // The count is the size of one input channel; the output takes twice as many bytes, starting
    // at kOut.
    uint32_t blocks = ceil_div(dmem_u16(r.dm, kCount), 16);
    for (uint32_t b = 0; b < blocks; ++b) K::interleave8(r.dm, out + 32 * b, left + 16 * b, right + 16 * b);
}

// The segment is resolved now, so a later set_segment does not move the stored loop address.
// adpcm_begin reads it under flag 0x02.
void set_loop(Run& r, uint32_t, uint32_t w1) { set_dmem_u32(r.dm, kLoop, resolve(r.dm, w1)); }

// ---- synthesis commands ----
// Each is split into its set-up, its sample loop and its close, so the vector loops of
// audio_vector_commands.inc share the first and last with the block loops here.

struct AdpcmJob {
    // in points at 9-byte coded frames. out points at 32 bytes of history, with the decoded frames
    // following. state is the RDRAM address of the record that carries history between calls.
    uint32_t in, out, frames, state;
};

AdpcmJob adpcm_begin(Run& r, uint32_t w0, uint32_t w1) {
    uint8_t* dm = r.dm;
    uint32_t flags = (w0 >> 16) & 0xFF, state = resolve(dm, w1);
    uint32_t in = dmem_u16(dm, kIn), out = dmem_u16(dm, kOut), count = dmem_u16(dm, kCount);
    // The 16 samples of history come from one of three places: zeros for flag 0x01, which wins
    // over the rest, the loop record for flag 0x02, or the saved state.
    if (flags & 0x01)
        dmem_zero(dm, out, 32);
    else
        record_read<32>(r, out, (flags & 0x02) ? dmem_u32(dm, kLoop) : state);
    // count measures decoded bytes, 32 per frame, and does not include the history.
    return {in, out, ceil_div(count, 32), state};
}

// Output starts 32 bytes after out, so this address is the last decoded frame; with no frames it
// is the history itself, which is written back unchanged.
void adpcm_end(Run& r, const AdpcmJob& j) { record_write<32>(r, j.out + 32 * j.frames, j.state); }

template <class K>
void decode_adpcm(Run& r, uint32_t w0, uint32_t w1) {
    uint8_t* dm = r.dm;
    AdpcmJob j = adpcm_begin(r, w0, w1);
    // The last two history samples: l2 is the newest, l1 the one before it.
    int16_t l1 = dmem_s16(dm, j.out + 28), l2 = dmem_s16(dm, j.out + 30);
    typename K::Filter filter;
    for (uint32_t f = 0; f < j.frames; ++f) {
        // A coded frame is one header byte plus eight bytes of 4-bit residuals, and it yields 16
        // samples, or 32 bytes.
        uint32_t src = j.in + 9 * f, dst = j.out + 32 + 32 * f;
        uint8_t header = dmem_u8(dm, src);
        // Capped at 12 so the largest residual still fits 16 bits: -8 * 4096 = -32768.
        int scale = std::min(header >> 4, 12);
        uint32_t book = kCoefficients + 32 * (header & 0xF);
        FilterCoefs c{};
        // With a shift of 11, a factor of 2048 passes the residual through at unit gain.
        c.d = 2048;
        c.shift = 11;
        for (int i = 0; i < 8; ++i) {
            c.c1[i] = dmem_s16(dm, book + 2 * i);
            // The second row of the book serves twice: as the weights of l2, and as the weights of
            // earlier residuals in the block. That lets all eight outputs be computed from inputs
            // instead of from one another.
            c.c2[i] = c.q[i] = dmem_s16(dm, book + 16 + 2 * i);
        }
        K::prepare(filter, c);
        int16_t res[16];
        for (int k = 0; k < 8; ++k) {
            uint8_t byte = dmem_u8(dm, src + 1 + k);
            // High nibble first, each sign-extended: byte 0xF3 at scale 4 gives -1 * 16 = -16,
            // then 3 * 16 = 48. Multiplying avoids left-shifting a negative value.
            res[2 * k] = int16_t((int8_t(byte) >> 4) * (1 << scale));
            res[2 * k + 1] = int16_t((int8_t(uint8_t(byte << 4)) >> 4) * (1 << scale));
        }
        for (int half = 0; half < 2; ++half) {
            int16_t y[8];
            K::run8(filter, res + 8 * half, l1, l2, y);
            K::store8(dm, dst + 16 * half, y);
            // The next half predicts from these saturated outputs, so the halves and frames must
            // be decoded in order.
            l1 = y[6];
            l2 = y[7];
        }
    }
    adpcm_end(r, j);
}

struct ResampleJob {
    uint32_t start; // DMEM address of S[0]
    // pitch is half the step per output in 16-bit fractions, acc the starting fraction. in is kept
    // because resample_end measures block alignment from it.
    uint32_t out, blocks, pitch, acc, in, state;
};

// Lays out a continuous input stream in DMEM: four old taps, then unread samples from the last
// call, then the new input at in. The 32-byte record holds the taps at 0, the fraction at 8, the
// unread byte count at 10 and a 16-byte input block at 16.
ResampleJob resample_begin(Run& r, uint32_t w0, uint32_t w1) {
    uint8_t* dm = r.dm;
    uint32_t flags = (w0 >> 16) & 0xFF, pitch = w0 & 0xFFFF, state = resolve(dm, w1);
    uint32_t in = dmem_u16(dm, kIn), out = dmem_u16(dm, kOut), count = dmem_u16(dm, kCount);
    set_dmem_u32(dm, kResampleStateAddr, state);

    int16_t taps[4] = {0, 0, 0, 0};
    uint32_t acc = 0, replay = 0;
    // Flag 0x01 starts from silence: the record is not read, and the taps, fraction and unread
    // count stay zero.
    if (!(flags & 0x01)) {
        record_read<32>(r, kScratch, state);
        for (int t = 0; t < 4; ++t) taps[t] = dmem_s16(dm, kScratch + 2 * t);
        acc = dmem_u16(dm, kScratch + 8);
        replay = dmem_u16(dm, kScratch + 10);
    }
    // Flag 0x02 puts the saved block, or zeros on a fresh start, just below the new input. Without
    // it the unread samples are dropped and the taps join directly onto in.
    if (flags & 0x02) {
        if (flags & 0x01)
            dmem_zero(dm, in - 16, 16);
        else
            dmem_copy16(dm, in - 16, kScratch + 16);
    } else {
        replay = 0;
    }
    uint32_t start = in - replay - 8;
    // Must come after the block copy, because the taps overwrite part of it. With 6 unread bytes
    // start is in - 14: the taps fill in - 14 to in - 7 and the unread samples stay in the last 6
    // bytes.
    for (int t = 0; t < 4; ++t) set_dmem_u16(dm, start + 2 * t, uint16_t(taps[t]));
    // At least one block is produced, even for a zero count.
    return {start, out, std::max(1u, ceil_div(count, 16)), pitch, acc, in, state};
}

// pos and acc: where the stream stopped (whole samples past S[0]) and the fraction there.
void resample_end(Run& r, const ResampleJob& j, uint32_t pos, uint32_t acc) {
    uint8_t* dm = r.dm;
    uint32_t a = (j.start + 2 * pos) & kDmemMask;
    for (int t = 0; t < 4; ++t) set_dmem_u16(dm, kScratch + 2 * t, dmem_u16(dm, a + 2 * t));
    set_dmem_u16(dm, kScratch + 8, uint16_t(acc));
    // o is how far the first sample after the four taps lies into its 16-byte block, counted from
    // in. At o = 10, 6 bytes are unread and the whole block is saved; the next resample_begin
    // places it so that those 6 bytes end at its in.
    uint32_t o = (a + 8 - j.in) & 15;
    set_dmem_u16(dm, kScratch + 10, uint16_t(o ? 16 - o : 0));
    dmem_copy16(dm, kScratch + 16, a + 8 - o);
    record_write<32>(r, kScratch, j.state);
}

template <class K>
void resample_blocks(uint8_t* dm, const ResampleJob& j, uint32_t& pos, uint32_t& acc) {
    for (uint32_t b = 0; b < j.blocks; ++b) {
        uint32_t tap[8], entry[8];
        for (int i = 0; i < 8; ++i) {
            tap[i] = (j.start + 2 * pos) & 0xFFFF;
            // The top six bits of the fraction choose the entry: acc 0x8000 gives 32, so 0x0C0 +
            // 256 = 0x1C0.
            entry[i] = kResampleTable + 8 * (acc >> 10);
            // These addresses reach DMEM before the kernel reads its samples, and those of the
            // last block stay there after the command.
            set_dmem_u16(dm, kResampleAddrs + 2 * i, uint16_t(tap[i]));
            set_dmem_u16(dm, kResampleAddrs + 16 + 2 * i, uint16_t(entry[i]));
            // Pitch 0x8000 adds 0x10000, exactly one input sample per output. The largest pitch
            // stays just under two.
            acc += 2 * j.pitch;
            pos += acc >> 16;
            acc &= 0xFFFF;
        }
        // The block is computed whole, then stored.
        int16_t y[8];
        K::resample8(dm, tap, entry, y);
        K::store8(dm, j.out + 16 * b, y);
    }
}

template <class K>
void resample(Run& r, uint32_t w0, uint32_t w1) {
    ResampleJob j = resample_begin(r, w0, w1);
    uint32_t pos = 0, acc = j.acc;
    resample_blocks<K>(r.dm, j, pos, acc);
    resample_end(r, j, pos, acc);
}

// A volume that is multiplied by rate once per block and held at target. Its upper 16 bits are the
// volume, its lower 16 the fraction.
struct Ramp {
    int32_t value; // 16.16
    int16_t target;
    int32_t rate; // 16.16
    // A rate of 1.0 or more counts as rising, which makes the target an upper limit; below that it
    // is a lower limit.
    bool rising() const { return rate >= 0x10000; }
    void clamp() {
        // Only the upper half is limited and the fraction survives: 0x5000.8000 rising to 0x4000
        // becomes 0x4000.8000. The rising case compares as unsigned, the falling case as signed.
        uint16_t hi = uint16_t(uint32_t(value) >> 16);
        if (rising())
            hi = std::min(hi, uint16_t(target));
        else
            hi = uint16_t(std::max(int16_t(hi), target));
        value = int32_t(uint32_t(hi) << 16 | (uint32_t(value) & 0xFFFF));
    }
    void step() {
        // The product needs 64 bits before the shift. A volume of 0x1000 at rate 0x18000 (1.5)
        // steps to 0x1800. Saturating keeps a steep rise from wrapping to a negative value before
        // clamp sees it.
        int64_t v = (int64_t(value) * rate) >> 16;
        value = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        clamp();
    }
    int16_t volume() const { return int16_t(uint32_t(value) >> 16); }
};

// Rounded product of two fractions where 0x8000 would be 1.0: 0x4000 by 0x4000 gives 0x2000. Only
// -32768 by -32768 needs the saturation, giving 32767.
int16_t gain(int16_t volume, int16_t g) { return sat16((2 * int64_t(volume) * g + 0x8000) >> 16); }

struct EnvJob {
    // aux turns on the two wet buses; without it only the dry pair is mixed.
    bool init, aux;
    uint32_t in, blocks, state;
    uint32_t bus[4]; // left dry, right dry, left wet, right wet
    int16_t c, dry, wet;
    // Left, then right.
    Ramp side[2];
    // The ramps move before every block but the first of an init call.
    void step(uint32_t b) {
        if (!(init && b == 0)) {
            side[0].step();
            side[1].step();
        }
    }
};

EnvJob envelope_begin(Run& r, uint32_t w0, uint32_t w1) {
    uint8_t* dm = r.dm;
    uint32_t flags = (w0 >> 16) & 0xFF;
    EnvJob j{};
    j.state = resolve(dm, w1);
    j.init = flags & 0x01;
    j.aux = flags & 0x08;
    j.in = dmem_u16(dm, kIn);
    uint32_t count = dmem_u16(dm, kCount);
    j.bus[0] = dmem_u16(dm, kOut);
    j.bus[1] = dmem_u16(dm, kDryRight);
    j.bus[2] = dmem_u16(dm, kWetLeft);
    j.bus[3] = dmem_u16(dm, kWetRight);
    j.c = dmem_s16(dm, kWeight);
    // Volumes, targets, rates and gains set by set_volume are picked up only by an init call.
    // Later calls continue from the record, whatever those fields hold by then.
    if (j.init) {
        j.side[0] = {int32_t(uint32_t(dmem_u16(dm, kVolumeLeft)) << 16), dmem_s16(dm, kTargetLeft),
                     int32_t(dmem_u32(dm, kRateLeft))};
        j.side[1] = {int32_t(uint32_t(dmem_u16(dm, kVolumeRight)) << 16), dmem_s16(dm, kTargetRight),
                     int32_t(dmem_u32(dm, kRateRight))};
        // The first block of an init call is mixed without a step, so the starting volumes have to
        // be limited here.
        j.side[0].clamp();
        j.side[1].clamp();
        j.dry = dmem_s16(dm, kDryGain);
        j.wet = dmem_s16(dm, kWetGain);
    } else {
        record_read<80>(r, kScratch, j.state);
        for (int s = 0; s < 2; ++s) {
            // Each side has 0x20 bytes, eight copies of the upper half and then eight of the
            // fraction; reading the first copy is enough. Target and rate pairs follow at 0x40 and
            // 0x46, the gains at 0x4C and 0x4E, making 80 bytes.
            uint32_t base = kScratch + 0x20 * s;
            j.side[s] = {int32_t(uint32_t(dmem_u16(dm, base)) << 16 | dmem_u16(dm, base + 0x10)),
                         dmem_s16(dm, kScratch + 0x40 + 6 * s), int32_t(dmem_u32(dm, kScratch + 0x42 + 6 * s))};
        }
        j.dry = dmem_s16(dm, kScratch + 0x4C);
        j.wet = dmem_s16(dm, kScratch + 0x4E);
    }
    // An init call mixes at least two blocks and any other call at least one, even when the count
    // is zero.
    j.blocks = std::max(j.init ? 2u : 1u, ceil_div(count, 16));
    return j;
}

// Writes the record in the layout envelope_begin reads; the two must change together.
void envelope_end(Run& r, const EnvJob& j) {
    uint8_t* dm = r.dm;
    for (int s = 0; s < 2; ++s) {
        // The halves in all eight lanes, a word (two lanes) at a time.
        uint32_t base = kScratch + 0x20 * s, v = uint32_t(j.side[s].value);
        for (uint32_t i = 0; i < 4; ++i) {
            // Multiplying by 0x10001 repeats a half in both lanes: 0x1234 becomes 0x12341234.
            set_dmem_u32(dm, base + 4 * i, (v >> 16) * 0x10001u);
            set_dmem_u32(dm, base + 0x10 + 4 * i, (v & 0xFFFFu) * 0x10001u);
        }
        set_dmem_u16(dm, kScratch + 0x40 + 6 * s, uint16_t(j.side[s].target));
        set_dmem_u32(dm, kScratch + 0x42 + 6 * s, uint32_t(j.side[s].rate));
    }
    set_dmem_u16(dm, kScratch + 0x4C, uint16_t(j.dry));
    set_dmem_u16(dm, kScratch + 0x4E, uint16_t(j.wet));
    record_write<80>(r, kScratch, j.state);
}

template <class K>
void envelope_blocks(uint8_t* dm, EnvJob& j) {
    for (uint32_t b = 0; b < j.blocks; ++b) {
        j.step(b);
        uint32_t off = 16 * b, in = j.in + off;
        // The volume holds for all eight samples of a block and changes only between blocks.
        int16_t vl = j.side[0].volume(), vr = j.side[1].volume();
        // Each mix updates DMEM in place and rereads the input, so the order of the buses matters
        // if buffers overlap.
        K::mix8(dm, j.bus[0] + off, in, j.c, gain(vl, j.dry));
        K::mix8(dm, j.bus[1] + off, in, j.c, gain(vr, j.dry));
        if (j.aux) {
            K::mix8(dm, j.bus[2] + off, in, j.c, gain(vl, j.wet));
            K::mix8(dm, j.bus[3] + off, in, j.c, gain(vr, j.wet));
        }
    }
}

template <class K>
void envelope_mix(Run& r, uint32_t w0, uint32_t w1) {
    EnvJob j = envelope_begin(r, w0, w1);
    envelope_blocks<K>(r.dm, j);
    envelope_end(r, j);
}

template <class K>
void pole_filter(Run& r, uint32_t w0, uint32_t w1) {
    uint8_t* dm = r.dm;
    uint32_t count = dmem_u16(dm, kCount);
    // Returns before the state record is read or written, so an empty call leaves it as it was.
    if (count == 0) return;
    uint32_t flags = (w0 >> 16) & 0xFF, state = resolve(dm, w1);
    uint32_t in = dmem_u16(dm, kIn), out = dmem_u16(dm, kOut);
    int16_t g = int16_t(w0);
    int16_t l1 = 0, l2 = 0;
    // The record holds the last four outputs; only the final two, at offsets 4 and 6, feed the
    // filter.
    if (!(flags & 0x01)) {
        record_read<8>(r, kScratch, state);
        l1 = dmem_s16(dm, kScratch + 4);
        l2 = dmem_s16(dm, kScratch + 6);
    }
    FilterCoefs c{};
    c.d = g;
    // With this shift a gain of 0x4000 stands for 1.0.
    c.shift = 14;
    // The feedback weights on earlier inputs must carry the input gain too, so q is c2 scaled by
    // g: g = 0x2000 gives u = 0x8000, and q is half of c2. u equals 4g only for g from 0 to
    // 0x3FFF, since the mask keeps 16 bits.
    uint32_t u = uint32_t(4 * int32_t(g)) & 0xFFFF;
    for (int i = 0; i < 8; ++i) {
        c.c1[i] = dmem_s16(dm, kCoefficients + 2 * i);
        c.c2[i] = dmem_s16(dm, kCoefficients + 16 + 2 * i);
        c.q[i] = int16_t((int32_t(c.c2[i]) * int32_t(u)) >> 16);
    }
    typename K::Filter filter;
    K::prepare(filter, c);
    int16_t y[8] = {};
    for (uint32_t b = 0, n = ceil_div(count, 16); b < n; ++b) {
        int16_t x[8];
        K::load8(dm, in + 16 * b, x);
        // The block is loaded whole before its result is stored, so in and out may be the same
        // buffer.
        K::run8(filter, x, l1, l2, y);
        K::store8(dm, out + 16 * b, y);
        l1 = y[6];
        l2 = y[7];
    }
    // Saves the second half of the last block, which is where the next call looks for l1 and l2.
    for (int i = 0; i < 4; ++i) set_dmem_u16(dm, kScratch + 2 * i, uint16_t(y[4 + i]));
    record_write<8>(r, kScratch, state);
}

// ---- the vector loops ----

// The synthesis commands a microcode runs: the block loops with kernels K...
template <class K>
struct BlockCommands {
    static void adpcm(Run& r, uint32_t w0, uint32_t w1) { decode_adpcm<K>(r, w0, w1); }
    // The qualified name is needed: inside this struct, plain resample would find the member
    // itself.
    static void resample(Run& r, uint32_t w0, uint32_t w1) { rsp::resample<K>(r, w0, w1); }
    static void envelope(Run& r, uint32_t w0, uint32_t w1) { envelope_mix<K>(r, w0, w1); }
};

#if KRV_VECTOR
// ...or the vector loops, for SSE2 and for AVX2.
namespace sse2 {
// The same include is compiled twice with different settings; the enclosing namespaces keep the
// two sets of functions apart.
#define KRV_WIDE 0
#define KRV_FN inline
#include "audio_vector_commands.inc"
#undef KRV_FN
#undef KRV_WIDE
} // namespace sse2

namespace avx2 {
#define KRV_WIDE 1
// The attribute allows AVX2 instructions in these functions alone, while the rest of the file
// stays at the baseline.
#define KRV_FN __attribute__((target("avx2"))) inline
#include "audio_vector_commands.inc"
#undef KRV_FN
#undef KRV_WIDE
} // namespace avx2

// Gives the vector loops the same three names as BlockCommands, so run_list can take either as its
// C.
struct Sse2Commands {
    static void adpcm(Run& r, uint32_t w0, uint32_t w1) { sse2::decode_adpcm(r, w0, w1); }
    static void resample(Run& r, uint32_t w0, uint32_t w1) { sse2::resample(r, w0, w1); }
    static void envelope(Run& r, uint32_t w0, uint32_t w1) { sse2::envelope_mix(r, w0, w1); }
};

// Not inlined into the dispatcher, which is built for the baseline processor.
struct Avx2Commands {
    // May run only after avx2_available() has returned true; on other processors its instructions
    // would fault.
    __attribute__((target("avx2"), noinline)) static void adpcm(Run& r, uint32_t w0, uint32_t w1) {
        avx2::decode_adpcm(r, w0, w1);
    }
    __attribute__((target("avx2"), noinline)) static void resample(Run& r, uint32_t w0, uint32_t w1) {
        avx2::resample(r, w0, w1);
    }
    __attribute__((target("avx2"), noinline)) static void envelope(Run& r, uint32_t w0, uint32_t w1) {
        avx2::envelope_mix(r, w0, w1);
    }
};

bool avx2_available() {
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
using Sse2Commands = BlockCommands<SseKernels>;
using Avx2Commands = Sse2Commands;
// Here both command sets are the same type, so the two vector entry points run the same code.
bool avx2_available() { return false; }
#endif

// ---- the frame ----

void report_unhandled_jump(const zarn::RspState& st) {
    std::printf("Unhandled jump target 0x%04X in microcode krv64_audio_ucode, coming from [%s:%d]\n", st.jump_target,
                st.jump_file, st.jump_line);
    // Of these registers run_list writes only r1, the jump target, and r23 to r27, the list state.
    const uint32_t* g = st.r;
    std::printf(
        "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
        "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
        "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
        "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
        g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15], g[16],
        g[17], g[18], g[19], g[20], g[21], g[22], g[23], g[24], g[25], g[26], g[27], g[28], g[29], g[30], g[31]);
    // Flushed so the dump is not lost in the buffer if the process stops soon after.
    std::fflush(stdout);
}

// Fetches the list in chunks and runs each command through the jump table. K supplies the kernels
// for mix, interleave and pole_filter, C the three synthesis commands.
template <class K, class C>
RspExitReason run_list(uint8_t* rdram) {
    zarn::RspState st{};
    Run r{rdram, zarn::rsp_dmem()};
    uint8_t* dm = r.dm;
    // The dispatcher keeps its list state in scalar registers, so a failure dump shows it.
    uint32_t& list = st.r[23];
    uint32_t& remaining = st.r[24];
    uint32_t& position = st.r[25];
    uint32_t& w0 = st.r[26];
    uint32_t& w1 = st.r[27];
    list = dmem_u32(dm, kListPtr);
    remaining = dmem_u32(dm, kListSize);
    // An empty (or negative) list has nothing to run; without this the stale command buffer
    // of the previous task would be executed.
    if (int32_t(remaining) <= 0) return RspExitReason::completed;
    // Addresses with a zero top byte are then plain RDRAM addresses until the list itself sets
    // segment 0.
    set_dmem_u32(dm, kSegments, 0);

    for (;;) {
        // A 328-byte list takes two passes, 40 commands and then one.
        uint32_t length = std::min<uint32_t>(remaining, kChunkBytes);
        zarn::rsp_dma_read(rdram, kCommands, list, int32_t(length) - 1);
        st.dma_dmem_addr = kCommands;
        st.dma_dram_addr = list & 0xFFFFF8;
        // A trailing partial command is not run: its missing bytes would be stale DMEM.
        uint32_t commands = length / 8;
        position = kCommands;
        for (uint32_t n = 0; n < commands; ++n) {
            w0 = dmem_u32(dm, position);
            w1 = dmem_u32(dm, position + 4);
            uint32_t op = w0 >> 24;
            // The entry is reduced to 12 bits and placed at 0x1000, the form the cases below use.
            // The index wraps at 256 bytes, so opcodes 0x80 apart share an entry.
            uint32_t target = ((uint32_t(int32_t(dmem_s16(dm, kJumpTable + ((op * 2) & 0xFF)))) & 0xFFF) | 0x1000);
            st.r[1] = target;
            // The list state moves on before the command runs, so a failure dump shows it already
            // past the failing command.
            list += 8;
            remaining -= 8;
            position += 8;
            st.jump_target = target;
            st.jump_file = kSourceName;
            // Names the line of the switch; keep the two adjacent or the reported position drifts.
            st.jump_line = __LINE__ + 1;
            switch (target) {
            // Does nothing; the loop goes on to the next command.
            case 0x1118: break;
            case 0x1470: C::adpcm(r, w0, w1); break;
            case 0x11DC: clear_buffer(r, w0, w1); break;
            case 0x1B38: C::envelope(r, w0, w1); break;
            case 0x1214: load_buffer(r, w0, w1); break;
            case 0x187C: C::resample(r, w0, w1); break;
            case 0x1254: save_buffer(r, w0, w1); break;
            case 0x12D0: set_segment(r, w0, w1); break;
            case 0x12EC: set_buffer(r, w0, w1); break;
            case 0x1328: set_volume(r, w0, w1); break;
            case 0x140C: move_buffer(r, w0, w1); break;
            case 0x1294: load_coefficients(r, w0, w1); break;
            case 0x1E24: mix<K>(r, w0, w1); break;
            case 0x138C: interleave<K>(r, w0, w1); break;
            case 0x170C: pole_filter<K>(r, w0, w1); break;
            case 0x144C: set_loop(r, w0, w1); break;
            // Stops the list at once; effects of earlier commands on DMEM and RDRAM remain.
            default: report_unhandled_jump(st); return RspExitReason::unhandled_jump;
            }
        }
        // Fewer than 8 bytes cannot hold a command, so a leftover tail ends the run instead of
        // looping forever.
        if (int32_t(remaining) < 8) return RspExitReason::completed;
    }
}

} // namespace

RspExitReason krv64_audio_ucode(uint8_t* rdram, uint32_t) {
    // The choice affects only the synthesis commands; the others use SseKernels either way.
    return avx2_available() ? run_list<SseKernels, Avx2Commands>(rdram) : run_list<SseKernels, Sse2Commands>(rdram);
}
RspExitReason krv64_audio_ucode_sse2(uint8_t* rdram, uint32_t) { return run_list<SseKernels, Sse2Commands>(rdram); }
RspExitReason krv64_audio_ucode_scalar(uint8_t* rdram, uint32_t) {
    return run_list<ScalarKernels, BlockCommands<ScalarKernels>>(rdram);
}
bool krv64_audio_ucode_wide() { return avx2_available(); }

} // namespace rsp
