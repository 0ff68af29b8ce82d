// The envelope mixer: a voice's parameter updates applied at their sample offsets, the pull split
// into sub-frames at them, and the voice mixed into the main and effect buses with volume ramps
// and equal-power panning.
#include <algorithm>
#include <cmath>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
constexpr uint32_t kTypeEnvMixer = 4;
constexpr uint32_t kPvoiceOffsetWord = 0xD8;

// Pan and effect-mix values come from the game's update records; one outside the table's 128
// entries is held at its nearest end rather than read from beyond the table.
int32_t gain(const uint8_t* rdram, int32_t x) {
    return rdram_read_s16(rdram, data::aud_eqpower_table + 2u * uint32_t(std::clamp(x, 0, 127)));
}
// A product of two 15-bit fractions, shifted back to one: a volume of 0x7FFE and a gain of 0x4000
// give 0x3FFF.
int16_t scale(int32_t volume, int32_t g) { return int16_t((volume * g) >> 15); }

// A view of the mixer at address e in guest memory. It keeps no state of its own, so const methods
// still change the mixer, and the entry points below can each build a fresh Mixer. The pull drives
// it: subframe writes the commands up to an update, settle fixes the volumes reached there, and
// raising kFirst makes the next subframe send new ramps.
struct Mixer {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t e;
    int32_t s16(uint32_t off) const { return rdram_read_s16(rdram, e + off); }
    int32_t s32(uint32_t off) const { return rdram_read_s32(rdram, e + off); }
    void set16(uint32_t off, int32_t v) const { rdram_write_u16(rdram, e + off, uint16_t(v)); }
    void set32(uint32_t off, int32_t v) const { rdram_write_u32(rdram, e + off, uint32_t(v)); }
    uint32_t source() const { return rdram_read_u32(rdram, e + filter::kSource); }
    // Both sides read one table from opposite ends: pan 40 takes entry 40 for the left and entry
    // 87 for the right.
    int16_t left_target() const { return scale(s16(envmixer::kVolume), gain(rdram, s16(envmixer::kPan))); }
    int16_t right_target() const { return scale(s16(envmixer::kVolume), gain(rdram, 127 - s16(envmixer::kPan))); }

    void pass_on(uint32_t op, uint32_t value) const {
        const uint32_t src = source();
        if (src != 0) call_in_own_frame(rdram, ctx, rdram_read_u32(rdram, src + filter::kParam), {src, op, value});
    }
    // Handles what concerns the mixer itself and hands the rest to its source. Reset and start do
    // both, so that the whole chain changes state together.
    void param(uint32_t op, uint32_t value) const {
        switch (op) {
        case kOpSetSource: rdram_write_u32(rdram, e + filter::kSource, value); break;
        case kOpAddUpdate: {
            // Appends in order of arrival, without sorting; the pull looks only at the head, so
            // updates must be added in rising offset. The link is the record's first word. The new
            // record's own link is not written here and must arrive as 0 to end the list.
            const uint32_t tail = rdram_read_u32(rdram, e + envmixer::kTail);
            rdram_write_u32(rdram, tail != 0 ? tail : e + envmixer::kHead, value);
            rdram_write_u32(rdram, e + envmixer::kTail, value);
            break;
        }
        case kOpReset:
            set32(envmixer::kFirst, 1);
            set32(envmixer::kMotion, 0);
            set16(envmixer::kVolume, 1);
            pass_on(op, value);
            break;
        case kOpStart:
            set32(envmixer::kMotion, 1);
            pass_on(op, value);
            break;
        default: pass_on(op, value); break;
        }
    }

    // The arguments in and ofs are addresses of 16-bit byte positions, not the positions
    // themselves. A mixer that is not in motion adds no commands, does not pull its source and
    // leaves both kPlayed and the input position alone.
    uint32_t subframe(int32_t samples, uint32_t in, uint32_t ofs, uint32_t offset, uint32_t list) const {
        if (s32(envmixer::kMotion) != 1 || samples == 0) return list;
        const uint32_t src = source();
        list = call_in_own_frame(rdram, ctx, rdram_read_u32(rdram, src + filter::kPull),
                                 {src, in, uint32_t(samples), offset, list});
        // The same byte offset applies to all four buses. Samples are 2 bytes: one sample into the
        // pull, the next 159 go to offset 2 with a length of 318.
        const uint32_t o = rdram_read_u16(rdram, ofs);
        list = emit(rdram, list, set_buffer(0, rdram_read_u16(rdram, in), kDmemMainL + o, int64_t(samples) * 2));
        list = emit(rdram, list, set_buffer_aux(kDmemMainR + o, kDmemAuxL + o, kDmemAuxR + o));
        const uint32_t state = rdram_read_u32(rdram, e + envmixer::kState);
        // The first sub-frame after a change sends volumes, targets and rates with the init flag.
        // Later ones carry on from the saved state with the mix command alone.
        if (s32(envmixer::kFirst) != 0) {
            set32(envmixer::kFirst, 0);
            const int32_t length = s32(envmixer::kSegLength);
            uint16_t lfrac = 0, rfrac = 0;
            const int16_t lt = left_target();
            const int16_t lrate = env_rate(rdram, s16(envmixer::kCurLeft), lt, length, lfrac);
            const int16_t rt = right_target();
            const int16_t rrate = env_rate(rdram, s16(envmixer::kCurRight), rt, length, rfrac);
            // Targets and rates are kept because settle needs them to work out how far the ramp
            // got when an update cuts in.
            set16(envmixer::kLeftTarget, lt);
            set16(envmixer::kLeftRateInt, lrate);
            set16(envmixer::kLeftRateFrac, lfrac);
            set16(envmixer::kRightTarget, rt);
            set16(envmixer::kRightRateInt, rrate);
            set16(envmixer::kRightRateFrac, rfrac);
            list = emit(rdram, list, set_volume(kVolLeft | kVolVolume, s16(envmixer::kCurLeft), 0));
            list = emit(rdram, list, set_volume(kVolVolume, s16(envmixer::kCurRight), 0));
            list = emit(rdram, list, set_volume_rate(kVolLeft, lt, uint32_t(lrate), lfrac));
            list = emit(rdram, list, set_volume_rate(0, rt, uint32_t(rrate), rfrac));
            list = emit(rdram, list, set_volume_aux(s16(envmixer::kDry), s16(envmixer::kWet)));
            list = emit(rdram, list, env_mixer(kFlagInit | kFlagAux, state));
        } else {
            list = emit(rdram, list, env_mixer(kFlagAux, state));
        }
        // Only the input position moves here. The output position belongs to the pull, which
        // advances it even when nothing was mixed.
        rdram_write_u16(rdram, in, uint16_t(rdram_read_u16(rdram, in) + uint32_t(samples) * 2u));
        set32(envmixer::kPlayed, s32(envmixer::kPlayed) + samples);
        return list;
    }

    // The volumes a ramp has reached when an update interrupts it.
    void settle() const {
        // Run this before an update changes volume or pan, since the targets are computed from
        // both. A ramp that has run its length, or had length 0, stands at its target; otherwise
        // the current volumes are estimated from the stored rates and the samples played.
        if (s32(envmixer::kPlayed) >= s32(envmixer::kSegLength)) {
            set16(envmixer::kLeftTarget, left_target());
            set16(envmixer::kRightTarget, right_target());
            set32(envmixer::kPlayed, s32(envmixer::kSegLength));
            set16(envmixer::kCurLeft, s16(envmixer::kLeftTarget));
            set16(envmixer::kCurRight, s16(envmixer::kRightTarget));
        } else {
            const int32_t played = s32(envmixer::kPlayed);
            auto estimate = [&](uint32_t cur, uint32_t rate_int, uint32_t rate_frac) {
                const float v = env_volume(played, int16_t(s16(rate_int)), uint16_t(s16(rate_frac)), float(s16(cur)));
                set16(cur, mips_trunc_w(double(v)));
            };
            estimate(envmixer::kCurLeft, envmixer::kLeftRateInt, envmixer::kLeftRateFrac);
            estimate(envmixer::kCurRight, envmixer::kRightRateInt, envmixer::kRightRateFrac);
        }
        // Keeps a current volume from resting at 0, the same floor of 1 that construction and a
        // ramped start use.
        if (s16(envmixer::kCurLeft) == 0) set16(envmixer::kCurLeft, 1);
        if (s16(envmixer::kCurRight) == 0) set16(envmixer::kCurRight, 1);
    }

    void start(uint32_t unity, uint32_t wave) const {
        // Unity pitch and wavetable reach the source before the start does, so it is set up by the
        // time it runs.
        if (unity != 0) param(kOpSetUnityPitch, 0);
        param(kOpSetWavetable, wave);
        param(kOpStart, 0);
    }
};
} // namespace

// (mixer, heap)
void sdk::aud_envmixer_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const Mixer m{rdram, ctx, arg_u32(rdram, ctx, 0)};
    const uint32_t hp = arg_u32(rdram, ctx, 1);
    call_in_own_frame(rdram, ctx, sdk::aud_filter_new,
                      {m.e, sdk::aud_envmixer_pull, sdk::aud_envmixer_param, kTypeEnvMixer});
    rdram_write_u32(rdram, m.e + envmixer::kState,
                    call_in_own_frame(rdram, ctx, sdk::aud_heap_alloc, {0, 0, hp, 1, 80}));
    // Makes the first sub-frame compute and send its ramps, which also fills the right side's rate
    // words, not set here.
    m.set32(envmixer::kFirst, 1);
    m.set32(envmixer::kMotion, 0);
    m.set16(envmixer::kVolume, 1);
    m.set16(envmixer::kLeftTarget, 1);
    m.set16(envmixer::kRightTarget, 1);
    m.set16(envmixer::kCurLeft, 1);
    m.set16(envmixer::kCurRight, 1);
    m.set16(envmixer::kDry, 0);
    m.set16(envmixer::kWet, 0);
    m.set16(envmixer::kLeftRateInt, 1);
    m.set16(envmixer::kLeftRateFrac, 0);
    m.set32(envmixer::kPlayed, 0);
    m.set32(envmixer::kSegLength, 0);
    m.set16(envmixer::kPan, 0);
    m.set32(envmixer::kHead, 0);
    m.set32(envmixer::kTail, 0);
    m.set32(0x44, 0);
}

void sdk::aud_envmixer_param::body(uint8_t* rdram, RegisterContext* ctx) {
    const Mixer m{rdram, ctx, arg_u32(rdram, ctx, 0)};
    m.param(arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2));
    set_result_u32(ctx, 0);
}

// S3 mixer, s5 samples, s6 input position, s0 output offset, a3 sample
// offset, t0 list position.
void sdk::aud_env_pull_subframe::body(uint8_t* rdram, RegisterContext* ctx) {
    // These arguments arrive in registers of the routine's own convention; s6 and s0 hold the
    // addresses of the two positions.
    const Mixer m{rdram, ctx, gpr_u32(ctx, reg::s3)};
    set_result_u32(ctx, m.subframe(gpr_s32(ctx, reg::s5), gpr_u32(ctx, reg::s6), gpr_u32(ctx, reg::s0),
                                   gpr_u32(ctx, reg::a3), gpr_u32(ctx, reg::t0)));
}

// Applies the updates due within the pull, each at its sample offset.
void sdk::aud_envmixer_pull::body(uint8_t* rdram, RegisterContext* ctx) {
    const Mixer m{rdram, ctx, arg_u32(rdram, ctx, 0)};
    int32_t n = arg_s32(rdram, ctx, 2);
    uint32_t now = arg_u32(rdram, ctx, 3);
    uint32_t list = arg_u32(rdram, ctx, 4);
    auto frame = StackFrame::with_records(ctx, 8);
    // Both positions live in the guest stack frame because the source's pull takes the input
    // position by address.
    const uint32_t in = frame.at(), ofs = frame.at(2);
    rdram_write_u16(rdram, in, 0);
    rdram_write_u16(rdram, ofs, 0);
    for (uint32_t rec; (rec = rdram_read_u32(rdram, m.e + envmixer::kHead)) != 0;) {
        const uint32_t last = now;
        const uint32_t at = rdram_read_u32(rdram, rec + update::kOffset);
        // The unsigned difference survives a wrap of the sample counter: an update at 5 after
        // 0xFFFFFFFB is 10 samples on. One exactly n samples on is still taken, after the last
        // sub-frame; one later stays queued, and so does everything behind it.
        const int32_t samples = int32_t(at - last);
        if (samples > n) break;
        now = at;
        const int32_t type = rdram_read_s16(rdram, rec + update::kType);
        const uint32_t data = rdram_read_u32(rdram, rec + update::kData);
        switch (type) {
        case 0:
            // Here the data word is the physical voice. Its offset word is cleared before the
            // voice is given back.
            rdram_write_u32(rdram, data + kPvoiceOffsetWord, 0);
            call_in_own_frame(rdram, ctx, sdk::aud_free_pvoice, {rdram_read_u32(rdram, data::aud_globals), data});
            break;
        case 11:
        case 12:
        case 16:
            // The samples before the update are mixed with the old settings first. Then settle
            // fixes the volumes reached, and only after that does the setting change.
            list = m.subframe(samples, in, ofs, last, list);
            m.settle();
            if (type == 12) {
                m.set16(envmixer::kPan, int32_t(data));
            } else if (type == 11) {
                m.set32(envmixer::kPlayed, 0);
                // The volume is squared: 0x4000 becomes 0x2000. The word at kSecond is the ramp's
                // length here, whereas a start update keeps its volume there.
                m.set16(envmixer::kVolume, int32_t(data * data) >> 15);
                m.set32(envmixer::kSegLength, rdram_read_s32(rdram, rec + update::kSecond));
            } else {
                m.set16(envmixer::kDry, gain(rdram, int32_t(data)));
                m.set16(envmixer::kWet, gain(rdram, 127 - int32_t(data)));
            }
            m.set32(envmixer::kFirst, 1);
            break;
        case 13: {
            // No sub-frame is mixed before a start, yet the output position still advances. A
            // start 40 samples into a pull of 160 leaves 80 bytes untouched and mixes the
            // remaining 120 samples after them.
            m.start(rdram_read_u16(rdram, rec + update::kUnity), rdram_read_u32(rdram, rec + update::kWord18));
            m.set32(envmixer::kFirst, 1);
            m.set32(envmixer::kPlayed, 0);
            m.set32(envmixer::kSegLength, rdram_read_s32(rdram, rec + update::kWord14));
            const int32_t v = rdram_read_s16(rdram, rec + update::kSecond);
            m.set16(envmixer::kVolume, (v * v) >> 15);
            m.set16(envmixer::kPan, rdram_read_u8(rdram, rec + update::kByte12));
            const int32_t fx = rdram_read_u8(rdram, rec + update::kByte13);
            m.set16(envmixer::kDry, gain(rdram, fx));
            m.set16(envmixer::kWet, gain(rdram, 127 - fx));
            const bool ramp = m.s32(envmixer::kSegLength) != 0;
            // With a ramp the voice climbs from 1; without one it begins at its targets. Volume
            // and pan must already be stored, as the targets are computed from them.
            m.set16(envmixer::kCurLeft, ramp ? 1 : m.left_target());
            m.set16(envmixer::kCurRight, ramp ? 1 : m.right_target());
            m.pass_on(kOpSetPitch, data);
            break;
        }
        // Starts the source on a new wavetable and leaves volume, pan and effect mix as they
        // stand.
        case 14: m.start(rdram_read_u16(rdram, rec + update::kUnity), data); break;
        case 15:
            list = m.subframe(samples, in, ofs, last, list);
            m.param(kOpReset, 0);
            break;
        default:
            list = m.subframe(samples, in, ofs, last, list);
            // Other update types double as parameter operations, applied once the samples before
            // them are mixed.
            m.param(uint32_t(type), data);
            break;
        }
        rdram_write_u16(rdram, ofs, uint16_t(rdram_read_u16(rdram, ofs) + uint32_t(samples) * 2u));
        n -= samples;
        // Read the link before the record returns to the pool. When the list empties, the tail
        // must be cleared too, or the next update would be linked behind a freed record.
        const uint32_t next = rdram_read_u32(rdram, rec + update::kNext);
        rdram_write_u32(rdram, m.e + envmixer::kHead, next);
        if (next == 0) rdram_write_u32(rdram, m.e + envmixer::kTail, 0);
        call_in_own_frame(rdram, ctx, sdk::aud_free_param, {rec});
    }
    // Mixes what is left after the last update taken; with n at 0 it adds nothing.
    list = m.subframe(n, in, ofs, now, list);
    // Stops the count from growing pull after pull on a long note; settle only needs to see that
    // the ramp is over.
    if (m.s32(envmixer::kPlayed) > m.s32(envmixer::kSegLength)) m.set32(envmixer::kPlayed, m.s32(envmixer::kSegLength));
    set_result_u32(ctx, list);
}
