// The effect between the auxiliary bus and the main bus: the effect send folded to mono into one
// circular delay line, and sections over the line, each with its taps, feed-forward, feedback,
// one-pole low-pass and chorus, summed into the effect's result.
#include <cmath>
#include <utility>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
constexpr uint32_t kTypeFx = 5;
// Also the number of built-in tables: types 0 to 5 index kTables, and this one takes the table the
// config points to.
constexpr uint32_t kCustomType = 6;
constexpr uint32_t kTables[] = {data::fx_params_default, data::fx_params_type1, data::fx_params_type2,
                                data::fx_params_type3,   data::fx_params_type4, data::fx_params_type5};
// The effect works inside the auxiliary bus's two buffers. The right one can hold the result only
// once its samples have been folded into the left one.
constexpr uint32_t kResult = kDmemAuxR, kSend = kDmemAuxL;

// A view of the delay line that rereads the effect's fields on each use, so it holds no stale
// copy. Base and write position are byte addresses, while the stored length counts 16-bit samples,
// hence the doubling in bytes().
struct Line {
    uint8_t* rdram;
    uint32_t fx;
    uint32_t base() const { return rd32(rdram, fx + effect::kBase); }
    uint32_t write() const { return rd32(rdram, fx + effect::kWrite); }
    uint32_t bytes() const { return 2u * rd32(rdram, fx + effect::kLength); }

    // Moves or saves n samples between DMEM and the line at p, in two parts where they cross the
    // line's end; a tap before the base lies one line length on.
    uint32_t transfer(bool save, uint32_t p, uint32_t buf, int32_t n, uint32_t list) const {
        // The correction below adds a single line length, so p may lie at most one length before
        // the base, and n must not exceed the line.
        const uint32_t end = base() + bytes();
        if (p < base()) p += bytes();
        auto part = [&](uint32_t dmem, uint32_t count, uint32_t dram) {
            // The DMEM address goes in the output slot for a save and in the input slot for a
            // load. The mask keeps the byte count even and within 16 bits.
            list = emit(rdram, list,
                        save ? set_buffer(0, 0, dmem, count & 0xFFFE) : set_buffer(0, dmem, 0, count & 0xFFFE));
            list = emit(rdram, list, save ? save_buffer(physical(dram)) : load_buffer(physical(dram)));
        };
        const uint32_t want = 2u * uint32_t(n);
        // With the base at 0x1000, a line of 0x400 bytes, p at 0x1300 and 192 samples wanted,
        // 0x180 bytes would end at 0x1480, past 0x1400. The first part then moves 0x100 bytes and
        // the second 0x80 bytes at the base, continuing at buf + 0x100.
        const bool wraps = p + want > end;
        if (wraps) {
            part(buf, end - p, p);
            part(buf + (end - p), p + want - end, base());
        } else {
            part(buf, want, p);
        }
        // Later commands see the pull's count again. The game restores it only after a load; after
        // a save that wrapped, its mixers would work on the second part's count and drop the rest
        // of the pull from the effect's result.
        if (!save || wraps) list = emit(rdram, list, set_buffer(0, 0, 0, want));
        return list;
    }
};

// Answers the address of a parameter table: word 0 is the section count, word 1 the line length in
// samples, then eight words follow for each section. A type above the custom one falls back to the
// first table.
uint32_t table_for(const uint8_t* rdram, uint32_t config) {
    const uint32_t type = rdram_read_u8(rdram, config + config::kFxType);
    if (type == kCustomType) return rd32(rdram, config + config::kFxParams);
    return type < kCustomType ? kTables[type] : kTables[0];
}

// The step of the modulation per output sample: a rate of 1000 at 32000 samples per second gives 1
// * 2 / 32000 = 0.0000625. The casts decide where rounding to float happens, so regrouping them
// can change the last bits.
float chorus_increment(int32_t rate, int32_t output_rate) {
    return float((double(float(rate) / 1000.0f) * 2.0) / double(output_rate));
}
// Scales the distance between the two taps, so the result is in samples. The difference is
// unsigned, so the output delay must not be smaller than the input delay.
float chorus_depth(int32_t depth, double k, uint32_t in_delay, uint32_t out_delay) {
    return float(double(float(depth)) / k * double(out_delay - in_delay));
}

// Derives the gain and the sixteen coefficients from the cutoff. A cutoff of 16384 gives c = 8192,
// a gain of 16384 - 8192 = 8192 and x = 0.5; the second eight coefficients are then 8192, 4096,
// 2048 and so on down to 64.
void lowpass_init(uint8_t* rdram, uint32_t lp) {
    const int32_t c = rdram_read_s16(rdram, lp + lowpass::kCutoff) >> 1;
    rdram_write_u16(rdram, lp + lowpass::kGain, uint16_t(16384 - c));
    // Makes the next filter pass start afresh instead of continuing from the saved state;
    // filter_buffer clears it afterwards.
    rdram_write_u32(rdram, lp + lowpass::kFirst, 1);
    for (uint32_t i = 0; i < 8; ++i) rdram_write_u16(rdram, lp + lowpass::kCoefs + 2 * i, 0);
    rdram_write_u16(rdram, lp + lowpass::kCoefs + 16, uint16_t(c));
    const double x = double(c) / 16384.0;
    // The running power stays unrounded and only the stored value is truncated, so the errors do
    // not build up along the row.
    double q = x;
    for (uint32_t i = 9; i < 16; ++i) {
        q *= x;
        rdram_write_u16(rdram, lp + lowpass::kCoefs + 2 * i, uint16_t(mips_trunc_w(q * 16384.0)));
    }
}

// Advances a sawtooth by n steps and folds it into a triangle between -1 and 1, scaled by the
// section's depth. It changes the stored position, so it must run once per pull.
float mod_func(uint8_t* rdram, uint32_t d, int32_t n) {
    float saw = rdram_read_f32(rdram, d + section::kSaw) + rdram_read_f32(rdram, d + section::kIncrement) * float(n);
    // The wrap leaves the triangle unbroken: 1.9 plus a step of 0.2 becomes -1.9, and both ends
    // fold to 0.9. One subtraction is enough as long as a pull advances by less than 4.
    if (double(saw) > 2.0) saw = float(double(saw) - 4.0);
    rdram_write_f32(rdram, d + section::kSaw, saw);
    const float v = float(double(std::fabs(saw)) - 1.0);
    return rdram_read_f32(rdram, d + section::kDepth) * v;
}

// Filters the buffer in place, with the same address as input and output. The 32 bytes loaded are
// the sixteen 16-bit coefficients that lowpass_init wrote.
uint32_t filter_buffer(uint8_t* rdram, uint32_t lp, uint32_t buf, int32_t n, uint32_t list) {
    list = emit(rdram, list, set_buffer(0, buf, buf, int64_t(n) * 2));
    list = emit(rdram, list, load_adpcm_book(32, physical(lp + lowpass::kCoefs)));
    list = emit(rdram, list,
                pole_filter(rd32(rdram, lp + lowpass::kFirst) & 0xFFu, rdram_read_s16(rdram, lp + lowpass::kGain),
                            rd32(rdram, lp + lowpass::kState)));
    // From the next pass on, the filter continues from its saved state, which keeps the sound
    // unbroken between pulls.
    rdram_write_u32(rdram, lp + lowpass::kFirst, 0);
    return list;
}

// The output tap; with a chorus it is read from a place that drifts with the modulation and
// resampled back to n samples.
uint32_t load_output_buffer(uint8_t* rdram, const Line& line, uint32_t d, uint32_t buf, int32_t n, uint32_t list) {
    // A section has a chorus exactly when it has a resampler; without one the tap is a plain read
    // at the fixed output delay.
    const uint32_t r = rd32(rdram, d + section::kResampler);
    const uint32_t out_delay = rd32(rdram, d + section::kOutput);
    if (r == 0) return line.transfer(false, line.write() - 2u * out_delay, buf, n, list);
    const float m = mod_func(rdram, d, n);
    // The distance between the taps is the divisor below, so a section with a chorus needs two
    // different delays.
    const float len = float(int32_t(out_delay - rd32(rdram, d + section::kInput)));
    // The modulation relative to that distance, cut to a multiple of 1/32768. With m = 80 and len
    // = 320, q is 8192 and the ratio 0.75, so 160 output samples use up 120 from the line.
    const int32_t q = mips_trunc_w(double(m / len * 32768.0f));
    const float ratio = float(1.0 - double(float(q) / 32768.0f));
    // The line gives only whole samples, so the fraction left over is carried into the next pull:
    // 182.25 reads 182 samples and keeps 0.25. Dropping it would let the read position slip
    // against the ratio.
    const float x = float(n) * ratio + rdram_read_f32(rdram, r + resampler::kCarry);
    const int32_t count = mips_trunc_w(double(x));
    rdram_write_f32(rdram, r + resampler::kCarry, x - float(count));
    const int32_t drift = rdram_read_s32(rdram, d + section::kDrift);
    // Unsigned arithmetic wraps, so a negative drift still moves the address back correctly.
    const uint32_t p = line.write() + 2u * (uint32_t(drift) - out_delay);
    // Loads from main memory start on an 8-byte boundary, so a is the number of samples p lies
    // past one. For an address ending in 6 that is 3: the load starts 6 bytes earlier, takes 3
    // samples more, and the resampler's input begins 3 samples into the buffer.
    const uint32_t a = (p & 7u) >> 1;
    list = line.transfer(false, p - 2u * a, kDmemTemp2, count + int32_t(a), list);
    list = emit(rdram, list, set_buffer(0, kDmemTemp2 + 2u * a, buf, int64_t(n) * 2));
    list = emit(rdram, list, resample(rd32(rdram, r + resampler::kFirst), ratio, rd32(rdram, r + resampler::kState)));
    rdram_write_u32(rdram, r + resampler::kFirst, 0);
    // The write position moves on by n samples but the read used count. Adding the difference
    // makes the next read start exactly where this one ended: n + (count - n) = count samples
    // further on.
    rdram_write_u32(rdram, d + section::kDrift, uint32_t(drift + count - n));
    return list;
}

// Builds one pull's commands in a fixed order: the source bus, the mono fold, the save into the
// line, the sections, and last the copy to both channels. The sections run in table order and
// share the line, so a later one can read what an earlier one wrote back.
uint32_t fx_pull(uint8_t* rdram, RegisterContext* ctx, uint32_t fx, uint32_t outp, int32_t n, uint32_t t,
                 uint32_t list) {
    const uint32_t source = rd32(rdram, fx + filter::kSource);
    list = call_in_own_frame(rdram, ctx, rd32(rdram, source + filter::kPull), {source, outp, uint32_t(n), t, list});
    const Line line{rdram, fx};
    const int64_t bytes = int64_t(n) * 2;
    list = emit(rdram, list, set_buffer(0, 0, 0, bytes));
    // Taken as signed, 0xDA83 is -9597, about -0.293 of full scale. Adding the left buffer to
    // itself with that gain leaves 0.707 of it, and the next command adds 0.707 of the right. The
    // fold thus weighs both sides equally: 1000 and 1000 give about 1414.
    list = emit(rdram, list, mixer(int16_t(0xDA83), kSend, kSend));
    list = emit(rdram, list, mixer(0x5A82, kResult, kSend));
    // The new samples go into the line before any tap is read, because a delay shorter than the
    // pull reaches into them.
    list = line.transfer(true, line.write(), kSend, n, list);
    // Only now can the right buffer be cleared for the sum, since the fold above still needed its
    // samples.
    list = emit(rdram, list, clear_buffer(kResult, uint32_t(bytes)));
    // In each section a holds the samples at the input tap and b those at the output tap.
    uint32_t a = kDmemTemp0, b = kDmemTemp1, prev = 0;
    const uint32_t sections = rd32(rdram, fx + effect::kSections);
    const uint32_t count = rdram_read_u8(rdram, fx + effect::kSectionCount);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = sections + section::kSize * i;
        const uint32_t out_delay = rd32(rdram, d + section::kOutput);
        const uint32_t in = line.write() - 2u * rd32(rdram, d + section::kInput);
        const uint32_t out = line.write() - 2u * out_delay;
        if (in == prev)
            std::swap(a, b);
        else
            list = line.transfer(false, in, a, n, list);
        list = load_output_buffer(rdram, line, d, b, n, list);
        const int32_t ff = rdram_read_s16(rdram, d + section::kFeedForward),
                      fb = rdram_read_s16(rdram, d + section::kFeedback);
        const int32_t gain = rdram_read_s16(rdram, d + section::kGain);
        const bool chorus = rd32(rdram, d + section::kResampler) != 0;
        const uint32_t lp = rd32(rdram, d + section::kLowpass);
        if (ff != 0) {
            // Feed-forward comes before feedback, so the feedback below works on an output that
            // already contains the input's share.
            list = emit(rdram, list, mixer(ff, a, b));
            if (!chorus && lp == 0) list = line.transfer(true, out, b, n, list);
        }
        if (fb != 0) {
            list = emit(rdram, list, mixer(fb, b, a));
            // Puts the input tap with its feedback back into the line, where later reads pick it
            // up and the echo repeats.
            list = line.transfer(true, in, a, n, list);
        }
        // The low-pass follows the feedback mix, so this pull's feedback takes the unfiltered
        // output, while the line and the result get the filtered one.
        if (lp != 0) list = filter_buffer(rdram, lp, b, n, list);
        // With a chorus the samples were resampled from a drifting place and no longer match the
        // positions at the output tap, so they are not written back.
        if (!chorus) list = line.transfer(true, out, b, n, list);
        if (gain != 0) list = emit(rdram, list, mixer(gain, b, kResult));
        prev = line.write() + 2u * out_delay;
    }
    uint32_t w = line.write() + uint32_t(bytes);
    // A position past the end comes back by one line length. In a line of 1000 bytes, a pull of
    // 200 bytes from offset 900 gives 1100 and so 100, just where the second part of the wrapped
    // save stopped.
    if (w > line.base() + line.bytes()) w -= line.bytes();
    rdram_write_u32(rdram, fx + effect::kWrite, w);
    // The mono result is copied to the left buffer as well, since the main bus mixes both
    // auxiliary buffers.
    return emit(rdram, list, dmem_move(kResult, kSend, bytes));
}
} // namespace

// (s, bus, config, heap)
void sdk::aud_syn_alloc_fx::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), config = arg_u32(rdram, ctx, 2), hp = arg_u32(rdram, ctx, 3);
    // The bus number is taken as a signed 16-bit value, and the bus records lie 76 bytes apart.
    // The effect is part of its bus's record, so only its sections, line and filter data come from
    // the heap.
    const uint32_t bus = rd32(rdram, s + synth::kAuxBus) + 76u * uint32_t(int32_t(int16_t(arg_u32(rdram, ctx, 1))));
    const uint32_t fx = bus + effect::kInAuxBus;
    call_in_own_frame(rdram, ctx, aud_fx_new, {fx, config, hp});
    // Has to follow the construction, which sets the source to 0.
    call_in_own_frame(rdram, ctx, sdk::aud_fx_param, {fx, kOpSetSource, bus});
    const uint32_t main = rd32(rdram, s + synth::kMainBus);
    // The main bus now pulls the effect, and the effect pulls the auxiliary bus. The operation
    // goes through the main bus's own parameter routine, which appends the effect to its source
    // array.
    call_in_own_frame(rdram, ctx, rd32(rdram, main + filter::kParam), {main, kOpAddSource, fx});
    set_result_u32(ctx, fx);
}

// (fx, config, heap)
void sdk::aud_fx_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t fx = arg_u32(rdram, ctx, 0), config = arg_u32(rdram, ctx, 1), hp = arg_u32(rdram, ctx, 2);
    // The filter head starts with no pull routine; the next line stores it.
    call_in_own_frame(rdram, ctx, sdk::aud_filter_new, {fx, 0, sdk::aud_fx_param, kTypeFx});
    rdram_write_u32(rdram, fx + filter::kPull, sdk::aud_fx_pull);
    rdram_write_u32(rdram, fx + effect::kSectionParam, sdk::aud_fx_param_hdl);
    const uint32_t p = table_for(rdram, config);
    auto word = [&](uint32_t j) { return rd32(rdram, p + 4u * j); };
    auto alloc = [&](uint32_t count, uint32_t size) {
        return call_in_own_frame(rdram, ctx, sdk::aud_heap_alloc, {0, 0, hp, count, size});
    };
    // Only the low byte of the count is used, which matches the single byte it is stored in and
    // the number of sections allocated.
    const uint32_t count = word(0) & 0xFFu, length = word(1);
    rdram_write_u8(rdram, fx + effect::kSectionCount, uint8_t(count));
    rdram_write_u32(rdram, fx + effect::kLength, length);
    const uint32_t sections = alloc(count, section::kSize);
    rdram_write_u32(rdram, fx + effect::kSections, sections);
    const uint32_t base = alloc(length, 2);
    rdram_write_u32(rdram, fx + effect::kBase, base);
    rdram_write_u32(rdram, fx + effect::kWrite, base);
    // The game's 16-bit index would never end on a line of 65536 samples or more; the whole line
    // is cleared instead.
    for (uint32_t i = 0; i < length; ++i) rdram_write_u16(rdram, base + 2 * i, 0);
    const int32_t rate = rdram_read_s32(rdram, config + config::kOutputRate);
    // Section i takes the words from 2 + 8 * i: for section 1, words 10 and 11 are the delays, 12
    // to 14 feedback, feed-forward and gain, 15 and 16 the chorus rate and depth, and 17 the
    // cutoff.
    for (uint32_t i = 0, j = 2; i < count; ++i, j += 8) {
        const uint32_t d = sections + section::kSize * i;
        rdram_write_u32(rdram, d + section::kInput, word(j));
        rdram_write_u32(rdram, d + section::kOutput, word(j + 1));
        rdram_write_u16(rdram, d + section::kFeedback, uint16_t(word(j + 2)));
        rdram_write_u16(rdram, d + section::kFeedForward, uint16_t(word(j + 3)));
        rdram_write_u16(rdram, d + section::kGain, uint16_t(word(j + 4)));
        if (const int32_t chorus = int32_t(word(j + 5)); chorus != 0) {
            rdram_write_f32(rdram, d + section::kIncrement, chorus_increment(chorus, rate));
            // Starting at 1 makes the first modulation begin from zero, as |1| - 1 = 0.
            rdram_write_f32(rdram, d + section::kSaw, 1.0f);
            rdram_write_u32(rdram, d + section::kDrift, 0);
            rdram_write_f32(
                rdram, d + section::kDepth,
                chorus_depth(int32_t(word(j + 6)), read_f64(rdram, data::fx_chorus_depth_scale), word(j), word(j + 1)));
            const uint32_t r = alloc(1, 52);
            rdram_write_u32(rdram, d + section::kResampler, r);
            rdram_write_u32(rdram, r + resampler::kState, alloc(1, 32));
            rdram_write_f32(rdram, r + resampler::kCarry, 0.0f);
            rdram_write_u32(rdram, r + resampler::kFirst, 1);
        } else {
            // The zero is what tells the pull that this section has no chorus; the depth word is
            // then ignored.
            rdram_write_u32(rdram, d + section::kResampler, 0);
        }
        if (const uint32_t cutoff = word(j + 7); cutoff != 0) {
            const uint32_t lp = alloc(1, 48);
            rdram_write_u32(rdram, d + section::kLowpass, lp);
            rdram_write_u32(rdram, lp + lowpass::kState, alloc(1, 8));
            // The cutoff must be in place before the call below, which computes the coefficients
            // from it.
            rdram_write_u16(rdram, lp + lowpass::kCutoff, uint16_t(cutoff));
            lowpass_init(rdram, lp);
        } else {
            rdram_write_u32(rdram, d + section::kLowpass, 0);
        }
    }
}

// (lp)
void sdk::aud_lowpass_init::body(uint8_t* rdram, RegisterContext* ctx) { lowpass_init(rdram, arg_u32(rdram, ctx, 0)); }

// Only the source can be set.
void sdk::aud_fx_param::body(uint8_t* rdram, RegisterContext* ctx) {
    if (arg_u32(rdram, ctx, 1) == kOpSetSource)
        rdram_write_u32(rdram, arg_u32(rdram, ctx, 0) + filter::kSource, arg_u32(rdram, ctx, 2));
    // The answer is 0 for an operation it ignores, too.
    set_result_u32(ctx, 0);
}

// (fx, id, &value): eight parameters per section from id 2 on; nothing in the
// game calls it, and the section number is not checked.
void sdk::aud_fx_param_hdl::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t fx = arg_u32(rdram, ctx, 0);
    // An id equals the index of the same word in the parameter table. Id 10 becomes 8, which is
    // section 1 and case 0, its input delay.
    const int32_t id = arg_s32(rdram, ctx, 1) - 2;
    const uint32_t v = rd32(rdram, arg_u32(rdram, ctx, 2));
    const uint32_t d = rd32(rdram, fx + effect::kSections) + section::kSize * uint32_t(id / 8);
    switch (id & 7) {
    // Delays are rounded down to a multiple of 8 samples, or 16 bytes: 183 becomes 176. The stored
    // chorus depth is not recomputed, so a caller who changes a delay has to set the depth again
    // afterwards.
    case 0: rdram_write_u32(rdram, d + section::kInput, v & ~7u); break;
    case 1: rdram_write_u32(rdram, d + section::kOutput, v & ~7u); break;
    case 2: rdram_write_u16(rdram, d + section::kFeedback, uint16_t(v)); break;
    case 3: rdram_write_u16(rdram, d + section::kFeedForward, uint16_t(v)); break;
    case 4: rdram_write_u16(rdram, d + section::kGain, uint16_t(v)); break;
    case 5: {
        // The config is no longer at hand here, so the output rate comes from the synthesizer that
        // the globals point to.
        const uint32_t s = rd32(rdram, data::aud_globals);
        rdram_write_f32(rdram, d + section::kIncrement,
                        chorus_increment(int32_t(v), rdram_read_s32(rdram, s + synth::kOutputRate)));
        break;
    }
    case 6:
        // Uses the two delays as they stand now, and a scale constant of its own rather than the
        // one used at construction.
        rdram_write_f32(rdram, d + section::kDepth,
                        chorus_depth(int32_t(v), read_f64(rdram, data::fx_chorus_depth_scale_param),
                                     rd32(rdram, d + section::kInput), rd32(rdram, d + section::kOutput)));
        break;
    default:
        // A section built with a cutoff of 0 has no filter, and none is allocated here, so the
        // value is then ignored. Otherwise the coefficients are recomputed and the filter starts
        // afresh.
        if (const uint32_t lp = rd32(rdram, d + section::kLowpass); lp != 0) {
            rdram_write_u16(rdram, lp + lowpass::kCutoff, uint16_t(v));
            lowpass_init(rdram, lp);
        }
        break;
    }
    set_result_u32(ctx, 0);
}

void sdk::aud_fx_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t fx = arg_u32(rdram, ctx, 0), outp = arg_u32(rdram, ctx, 1), t = arg_u32(rdram, ctx, 3);
    // The sample count is signed because the chorus arithmetic subtracts it and converts it to
    // float.
    const int32_t n = arg_s32(rdram, ctx, 2);
    set_result_u32(ctx, fx_pull(rdram, ctx, fx, outp, n, t, arg_u32(rdram, ctx, 4)));
}

// (fx, section, buffer, samples, list)
void sdk::aud_fx_load_output_buffer::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t fx = arg_u32(rdram, ctx, 0);
    // The section argument is the section's address, not its number. With a chorus the call also
    // moves the modulation, carry and drift on, just as a pull does.
    set_result_u32(ctx, load_output_buffer(rdram, Line{rdram, fx}, arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2),
                                           arg_s32(rdram, ctx, 3), arg_u32(rdram, ctx, 4)));
}

// (fx, line address, buffer, samples, list)
void sdk::aud_fx_load_buffer::body(uint8_t* rdram, RegisterContext* ctx) {
    // The line address may lie before the base, by up to one line length.
    const Line line{rdram, arg_u32(rdram, ctx, 0)};
    set_result_u32(ctx, line.transfer(false, arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2), arg_s32(rdram, ctx, 3),
                                      arg_u32(rdram, ctx, 4)));
}

// (fx, line address, buffer, samples, list)
void sdk::aud_fx_save_buffer::body(uint8_t* rdram, RegisterContext* ctx) {
    const Line line{rdram, arg_u32(rdram, ctx, 0)};
    set_result_u32(ctx, line.transfer(true, arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2), arg_s32(rdram, ctx, 3),
                                      arg_u32(rdram, ctx, 4)));
}

// (lp, buffer, samples, list)
void sdk::aud_fx_filter_buffer::body(uint8_t* rdram, RegisterContext* ctx) {
    // Answers the list position after the filter's commands and leaves the filter set to continue
    // from its saved state.
    set_result_u32(ctx, filter_buffer(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_s32(rdram, ctx, 2),
                                      arg_u32(rdram, ctx, 3)));
}

// (section, samples): f0.
void sdk::aud_fx_mod_func::body(uint8_t* rdram, RegisterContext* ctx) {
    // Each call advances the section's stored sawtooth, so an extra call shifts the chorus.
    set_result_f32(ctx, mod_func(rdram, arg_u32(rdram, ctx, 0), arg_s32(rdram, ctx, 1)));
}
