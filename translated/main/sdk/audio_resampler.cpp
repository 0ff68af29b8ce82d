// The resampler behind each voice's loader, and the arithmetic the envelope mixer's volume ramps
// use: mantissa and exponent, the per-8-sample ramp rate and the volume a ramp has reached.
#include <algorithm>
#include <cmath>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// Resamples a voice's audio by pulling input from a source filter and appending commands to an
// audio command list, and computes volume ramps that multiply rather than add. Construction
// installs the pull and parameter routines in the filter; parameter calls change fields that the
// next pull reads. A source must be set before a pull with a nonzero count. For ramps, env_rate
// gives a factor per eight samples in 16.16 form, and env_volume raises that factor to a power.
constexpr uint32_t kTypeResampler = 1;
constexpr uint32_t kInput = kDmemTemp1;

// With no source attached the command is dropped, so a reset or start is legal before a source is
// set.
void pass_on(uint8_t* rdram, RegisterContext* ctx, uint32_t f, uint32_t op, uint32_t value) {
    const uint32_t source = rdram_read_u32(rdram, f + filter::kSource);
    if (source != 0) call_in_own_frame(rdram, ctx, rdram_read_u32(rdram, source + filter::kParam), {source, op, value});
}
} // namespace

namespace sdk::audio {
// Finds m and e with x = m * 2^e and |m| in [0.5, 1) by halving or doubling: 6.0 halves three
// times to 0.75 with e = 3, and 0.1 doubles three times to 0.8 with e = -3. Zero gives 0 and 0.
double frexp_game(double x, int32_t& e) {
    e = 0;
    // A value that is not finite has no exponent; halving it would never end.
    if (x == 0.0 || !std::isfinite(x)) return x == 0.0 ? 0.0 : x;
    double y = std::fabs(x);
    while (y >= 1.0) {
        y *= 0.5;
        ++e;
    }
    while (y < 0.5) {
        y += y;
        --e;
    }
    return x < 0.0 ? -y : y;
}

int16_t env_rate(const uint8_t* rdram, double current, double target, int32_t length, uint16_t& fraction) {
    // Guards the division by length below. An equal target counts as rising and gets the largest
    // rate.
    if (length == 0) {
        fraction = target >= current ? 0xFFFF : 0;
        return target >= current ? 0x7FFF : 0;
    }
    // A multiplying ramp can neither leave zero nor reach it, so both ends are kept positive; this
    // also keeps the quotient below from dividing by zero.
    if (target < 1.0) target = 1.0;
    if (current <= 0.0) current = 1.0;
    double table[8];
    for (uint32_t i = 0; i < 8; ++i) table[i] = read_f64(rdram, data::resample_rate_table + 8 * i);
    // The exponent is 2^30 / length, so a length of 64 gives 2^24.
    uint32_t i = uint32_t(mips_trunc_w(1.0 / double(length) * 1073741824.0));
    int32_t e = 0;
    const double m = frexp_game(target / current, e);
    // m lies in [0.5, 1), so k is 8..15; the clamp only keeps a NaN from indexing outside the table.
    const int32_t k = std::clamp(mips_trunc_w(m * 16.0), 8, 15);
    // Approximates a logarithm as table entry plus exponent. With log2 entries, 4000 / 1000 = 4
    // splits into m = 0.5 and e = 3, so k = 8 and f = -1 + 3 = 2.
    const double f = table[k - 8] + double(e);
    double b = f * read_f64(rdram, data::resample_rate_k) / 1073741824.0 + 1.0;
    double p = 1.0;
    // Square-and-multiply: (1 + y / 2^30)^(2^30 / length) comes close to exp(y / length), the
    // factor for one sample.
    for (; i != 0; i >>= 1) {
        if (i & 1u) p *= b;
        b *= b;
    }
    // The eighth power turns the factor for one sample into the one for eight. For 1000 to 4000
    // over 64 samples that is 4^(1/8), about 1.189.
    p = ((p * p) * (p * p)) * ((p * p) * (p * p));
    const int16_t result = int16_t(mips_trunc_w(p));
    fraction = uint16_t(mips_trunc_w((p - double(float(result))) * read_f64(rdram, data::resample_rate_k2)));
    return result;
}

float env_volume(int32_t n, int16_t rate_int, uint16_t rate_frac, float v) {
    // Only whole groups of eight count: n = 20 gives k = 2, so a rate of 1.5 takes 100 to 225,
    // while n = 7 returns v unchanged.
    int32_t k = n >> 3;
    if (k == 0) return v;
    float r = (float(int32_t(uint32_t(int32_t(rate_int)) << 16)) + float(rate_frac)) * (1.0f / 65536.0f);
    float a = 1.0f;
    // The bound ends the loop for a negative k, which shifts down to -1 and never becomes 0.
    for (int round = 0; round < 32; ++round) {
        if (k & 1) a *= r;
        k >>= 1;
        if (k == 0) break;
        r *= r;
    }
    return a * v;
}
} // namespace sdk::audio

// (resampler, heap)
void sdk::aud_resample_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = arg_u32(rdram, ctx, 0);
    const uint32_t hp = arg_u32(rdram, ctx, 1);
    call_in_own_frame(rdram, ctx, sdk::aud_filter_new,
                      {r, sdk::aud_resample_pull, sdk::aud_resample_param, kTypeResampler});
    // The state block comes from the caller's heap, and the pull hands its address to every
    // resample command.
    rdram_write_u32(rdram, r + resampler::kState,
                    call_in_own_frame(rdram, ctx, sdk::aud_heap_alloc, {0, 0, hp, 1, 32}));
    rdram_write_f32(rdram, r + resampler::kRatio, 1.0f);
    rdram_write_u32(rdram, r + resampler::kUnity, 0);
    rdram_write_f32(rdram, r + resampler::kCarry, 0.0f);
    rdram_write_u32(rdram, r + resampler::kFirst, 1);
    rdram_write_u32(rdram, r + 0x28, 0);
    rdram_write_u32(rdram, r + 0x2C, 0);
    rdram_write_u32(rdram, r + resampler::kMotion, 0);
}

void sdk::aud_resample_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = arg_u32(rdram, ctx, 0);
    const uint32_t op = arg_u32(rdram, ctx, 1);
    const uint32_t value = arg_u32(rdram, ctx, 2);
    switch (op) {
    case kOpSetSource: rdram_write_u32(rdram, r + filter::kSource, value); break;
    case kOpReset:
        // Reset restarts the stream but keeps the ratio, the source and the state block.
        rdram_write_u32(rdram, r + resampler::kFirst, 1);
        rdram_write_u32(rdram, r + resampler::kMotion, 0);
        rdram_write_u32(rdram, r + resampler::kUnity, 0);
        rdram_write_f32(rdram, r + resampler::kCarry, 0.0f);
        pass_on(rdram, ctx, r, kOpReset, 0);
        break;
    // The value holds the raw bits of a float. Limiting and rounding wait until the next pull.
    case kOpSetPitch: rdram_write_u32(rdram, r + resampler::kRatio, value); break;
    // Setting a pitch later does not clear this flag; a reset does.
    case kOpSetUnityPitch: rdram_write_u32(rdram, r + resampler::kUnity, 1); break;
    case kOpStart:
        rdram_write_u32(rdram, r + resampler::kMotion, 1);
        pass_on(rdram, ctx, r, kOpStart, 0);
        break;
    default: pass_on(rdram, ctx, r, op, value); break;
    }
    set_result_u32(ctx, 0);
}

// Asks the source for as many input samples as the ratio needs, carrying the
// fraction to the next pull.
void sdk::aud_resample_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = arg_u32(rdram, ctx, 0);
    const uint32_t outp = arg_u32(rdram, ctx, 1);
    const int32_t n = arg_s32(rdram, ctx, 2);
    const uint32_t t = arg_u32(rdram, ctx, 3);
    uint32_t list = arg_u32(rdram, ctx, 4);
    // Returns before the source is touched, so the list and the carry stay as they were.
    if (n == 0) {
        set_result_u32(ctx, list);
        return;
    }
    auto frame = StackFrame::with_records(ctx, 8);
    const uint32_t in = frame.at();
    // The source receives the address of this halfword, and it is read again after the call, so a
    // source may move its output elsewhere.
    rdram_write_u16(rdram, in, uint16_t(kInput));
    const uint32_t source = rdram_read_u32(rdram, r + filter::kSource);
    const uint32_t source_pull = rdram_read_u32(rdram, source + filter::kPull);
    // At unity, input and output counts match, so a plain move of n 16-bit samples is enough. The
    // carry and the first-pull flag are left alone.
    if (rdram_read_s32(rdram, r + resampler::kUnity) != 0) {
        list = call_in_own_frame(rdram, ctx, source_pull, {source, in, uint32_t(n), t, list});
        list = emit(rdram, list, dmem_move(rdram_read_u16(rdram, in), rdram_read_u16(rdram, outp), int64_t(n) * 2));
        set_result_u32(ctx, list);
        return;
    }
    float ratio = rdram_read_f32(rdram, r + resampler::kRatio);
    if (double(ratio) > read_f64(rdram, data::resample_max_ratio))
        ratio = rdram_read_f32(rdram, data::resample_max_ratio_replacement);
    // Truncates to steps of 1/32768 so that the input count and the command use the same ratio:
    // 0.3 becomes 9830 / 32768.
    ratio = float(mips_trunc_w(double(ratio * 32768.0f))) / 32768.0f;
    rdram_write_f32(rdram, r + resampler::kRatio, ratio);
    // With ratio 0.5 and n = 161, x is 80.5: 80 samples are requested and 0.5 is carried, so the
    // next such pull asks for 81.
    const float x = float(n) * ratio + rdram_read_f32(rdram, r + resampler::kCarry);
    const int32_t count = mips_trunc_w(double(x));
    rdram_write_f32(rdram, r + resampler::kCarry, x - float(count));
    list = call_in_own_frame(rdram, ctx, source_pull, {source, in, uint32_t(count), t, list});
    list = emit(rdram, list, set_buffer(0, rdram_read_u16(rdram, in), rdram_read_u16(rdram, outp), int64_t(n) * 2));
    list = emit(
        rdram, list,
        resample(rdram_read_u32(rdram, r + resampler::kFirst), ratio, rdram_read_u32(rdram, r + resampler::kState)));
    // Cleared only after the command has taken the flag, so later commands continue from the saved
    // state.
    rdram_write_u32(rdram, r + resampler::kFirst, 0);
    set_result_u32(ctx, list);
}

// Nothing calls it.
void sdk::aud_ldexp::body(uint8_t* rdram, RegisterContext* ctx) {
    const double x = fpr_f64(ctx, 12);
    const int32_t s = arg_s32(rdram, ctx, 2);
    // The shift count is taken modulo 32, so 33 doubles x just as 1 does.
    set_fpr_f64(ctx, 0, s == 0 ? x : x * double(int32_t(1u << (uint32_t(s) & 31u))));
}

// F12 in, mantissa in f0, exponent stored at the third argument.
void sdk::aud_frexp::body(uint8_t* rdram, RegisterContext* ctx) {
    int32_t e = 0;
    set_fpr_f64(ctx, 0, frexp_game(fpr_f64(ctx, 12), e));
    rdram_write_u32(rdram, arg_u32(rdram, ctx, 2), uint32_t(e));
}

// F16 current, f14 target, a0 length; fraction stored at s1.
void sdk::aud_env_get_rate::body(uint8_t* rdram, RegisterContext* ctx) {
    uint16_t fraction = 0;
    const int16_t rate = env_rate(rdram, fpr_f64(ctx, 16), fpr_f64(ctx, 14), gpr_s32(ctx, reg::a0), fraction);
    rdram_write_u16(rdram, gpr_u32(ctx, reg::s1), fraction);
    set_result_u32(ctx, uint32_t(int32_t(rate)));
}

// (samples, rate integer, rate fraction), f12 volume; f0 result.
void sdk::aud_env_get_vol::body(uint8_t* rdram, RegisterContext* ctx) {
    set_fpr_f32(ctx, 0,
                env_volume(arg_s32(rdram, ctx, 0), int16_t(arg_u32(rdram, ctx, 1)), uint16_t(arg_u32(rdram, ctx, 2)),
                           fpr_f32(ctx, 12)));
}
