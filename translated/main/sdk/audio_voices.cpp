// Client voices of the players bound to the synthesizer's physical voices (stealing the oldest of
// the lowest priority when none is free), the parameter updates queued on them, and the player
// list.
#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
constexpr int32_t kStealOffset = 512, kStealRamp = kStealOffset - 64;

enum UpdateType : uint16_t {
    kUpdFreeVoice = 0,
    kUpdSetPitch = 7,
    kUpdSetVolume = 11,
    kUpdSetPan = 12,
    kUpdStartParams = 13,
    kUpdStart = 14,
    kUpdStop = 15,
    kUpdSetFxMix = 16,
};

uint32_t take_update(uint8_t* rdram, RegisterContext* ctx) {
    return call_in_own_frame(rdram, ctx, sdk::aud_alloc_param, {});
}

uint32_t to_samples(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t us) {
    return call_in_own_frame(rdram, ctx, sdk::aud_time_to_samples, {s, us});
}

void fill(uint8_t* rdram, uint32_t rec, uint16_t type, int32_t delta) {
    rdram_write_u32(rdram, rec + update::kNext, 0);
    rdram_write_u32(rdram, rec + update::kOffset, uint32_t(delta));
    rdram_write_u16(rdram, rec + update::kType, type);
}

void hand_over(uint8_t* rdram, RegisterContext* ctx, uint32_t pv, uint32_t rec) {
    const uint32_t knob = rdram_read_u32(rdram, pv + pvoice::kKnob);
    call_in_own_frame(rdram, ctx, rdram_read_u32(rdram, knob + filter::kParam), {knob, kOpAddUpdate, rec});
}

// The shared steps of every queueing routine; data fills the type's fields and may convert times
// (the argument registers are read before it runs, since the calls it makes reuse them).
template <class Data>
void queue(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t voice, uint16_t type, Data data) {
    const uint32_t pv = rdram_read_u32(rdram, voice + voice::kPvoice);
    if (pv == 0) return;
    const uint32_t rec = take_update(rdram, ctx);
    if (rec == 0) return;
    fill(rdram, rec, type,
         rdram_read_s32(rdram, s + synth::kParamTime) + rdram_read_s32(rdram, pv + pvoice::kStealOffset));
    data(rec);
    hand_over(rdram, ctx, pv, rec);
}

struct Args {
    uint32_t s, voice, a2, a3;
};
Args args(const uint8_t* rdram, const RegisterContext* ctx) {
    return {arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3)};
}

int16_t unity_of(const uint8_t* rdram, uint32_t voice) { return rdram_read_s16(rdram, voice + voice::kUnity); }
} // namespace

// (s, voice, wave)
void sdk::aud_syn_start_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    queue(rdram, ctx, a.s, a.voice, kUpdStart, [&](uint32_t rec) {
        rdram_write_u16(rdram, rec + update::kUnity, uint16_t(unity_of(rdram, a.voice)));
        rdram_write_u32(rdram, rec + update::kData, a.a2);
    });
}

// (s, voice, wave, pitch, volume, pan, fx mix, ramp in microseconds)
void sdk::aud_syn_start_voice_params::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    const uint32_t volume = arg_u32(rdram, ctx, 4), pan = arg_u32(rdram, ctx, 5), fx = arg_u32(rdram, ctx, 6);
    const uint32_t ramp_us = arg_u32(rdram, ctx, 7);
    queue(rdram, ctx, a.s, a.voice, kUpdStartParams, [&](uint32_t rec) {
        rdram_write_u16(rdram, rec + update::kUnity, uint16_t(unity_of(rdram, a.voice)));
        rdram_write_u32(rdram, rec + update::kData, a.a3);
        rdram_write_u16(rdram, rec + update::kSecond, uint16_t(volume));
        rdram_write_u8(rdram, rec + update::kByte12, uint8_t(pan));
        rdram_write_u8(rdram, rec + update::kByte13, uint8_t(fx));
        rdram_write_u32(rdram, rec + update::kWord14, to_samples(rdram, ctx, a.s, ramp_us));
        rdram_write_u32(rdram, rec + update::kWord18, a.a2);
    });
}

// (s, voice)
void sdk::aud_syn_stop_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    queue(rdram, ctx, a.s, a.voice, kUpdStop, [](uint32_t) {});
}

// (s, voice, pitch)
void sdk::aud_syn_set_pitch::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    queue(rdram, ctx, a.s, a.voice, kUpdSetPitch,
          [&](uint32_t rec) { rdram_write_u32(rdram, rec + update::kData, a.a2); });
}

// (s, voice, volume, ramp in microseconds)
void sdk::aud_syn_set_vol::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    queue(rdram, ctx, a.s, a.voice, kUpdSetVolume, [&](uint32_t rec) {
        rdram_write_u32(rdram, rec + update::kData, uint32_t(int32_t(int16_t(a.a2))));
        rdram_write_u32(rdram, rec + update::kSecond, to_samples(rdram, ctx, a.s, a.a3));
    });
}

// (s, voice, pan)
void sdk::aud_syn_set_pan::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    queue(rdram, ctx, a.s, a.voice, kUpdSetPan,
          [&](uint32_t rec) { rdram_write_u32(rdram, rec + update::kData, a.a2 & 0xFFu); });
}

// (s, voice, mix)
void sdk::aud_syn_set_fx_mix::body(uint8_t* rdram, RegisterContext* ctx) {
    const Args a = args(rdram, ctx);
    queue(rdram, ctx, a.s, a.voice, kUpdSetFxMix,
          [&](uint32_t rec) { rdram_write_u32(rdram, rec + update::kData, a.a2 & 0xFFu); });
}

// (s, out, priority): released voices first, then free ones, else the
// oldest unstolen voice of the lowest priority not above the request.
void sdk::aud_syn_allocate_pvoice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), out = arg_u32(rdram, ctx, 1);
    int16_t priority = int16_t(arg_u32(rdram, ctx, 2));
    for (uint32_t list : {synth::kReleasedVoices, synth::kFreeVoices}) {
        const uint32_t pv = rdram_read_u32(rdram, s + list);
        if (pv == 0) continue;
        unlink(rdram, pv);
        link_after(rdram, pv, s + synth::kAllocVoices);
        rdram_write_u32(rdram, out, pv);
        set_result_u32(ctx, 0);
        return;
    }
    uint32_t stolen = 0;
    for (uint32_t pv = rdram_read_u32(rdram, s + synth::kAllocVoices); pv != 0; pv = rdram_read_u32(rdram, pv)) {
        const int16_t p = rdram_read_s16(rdram, rdram_read_u32(rdram, pv + pvoice::kClient) + voice::kPriority);
        if (p <= priority && rdram_read_s32(rdram, pv + pvoice::kStealOffset) == 0) {
            rdram_write_u32(rdram, out, pv);
            priority = p;
            stolen = 1;
        }
    }
    set_result_u32(ctx, stolen);
}

// (s, voice, config)
void sdk::aud_syn_alloc_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), v = arg_u32(rdram, ctx, 1), config = arg_u32(rdram, ctx, 2);
    const int16_t priority = rdram_read_s16(rdram, config + voice_config::kPriority);
    rdram_write_u16(rdram, v + voice::kPriority, uint16_t(priority));
    rdram_write_u16(rdram, v + voice::kUnity, rdram_read_u8(rdram, config + voice_config::kUnity));
    rdram_write_u32(rdram, v + voice::kWave, 0);
    rdram_write_u16(rdram, v + voice::kFxBus, rdram_read_u16(rdram, config + voice_config::kFxBus));
    rdram_write_u16(rdram, v + voice::kState, 0);
    rdram_write_u32(rdram, v + voice::kPvoice, 0);

    auto frame = StackFrame::with_records(ctx, 4);
    rdram_write_u32(rdram, frame.at(), 0);
    call(rdram, ctx, aud_syn_allocate_pvoice, {s, frame.at(), uint32_t(int32_t(priority))});
    const uint32_t stolen = gpr_u32(ctx, reg::v0);
    const uint32_t pv = rdram_read_u32(rdram, frame.at());
    if (pv == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    if (stolen != 0) {
        rdram_write_u32(rdram, pv + pvoice::kStealOffset, uint32_t(kStealOffset));
        rdram_write_u32(rdram, rdram_read_u32(rdram, pv + pvoice::kClient) + voice::kPvoice, 0);
        const int32_t now = rdram_read_s32(rdram, s + synth::kParamTime);
        // The ramp-down is taken without a check in the game; with the pool empty there is
        // nothing to ramp with, so the old sound is only stopped (if a record turns up for that).
        if (const uint32_t ramp = take_update(rdram, ctx); ramp != 0) {
            fill(rdram, ramp, kUpdSetVolume, now);
            rdram_write_u32(rdram, ramp + update::kData, 0);
            rdram_write_u32(rdram, ramp + update::kSecond, uint32_t(kStealRamp));
            hand_over(rdram, ctx, pv, ramp);
        }
        if (const uint32_t stop = take_update(rdram, ctx); stop != 0) {
            fill(rdram, stop, kUpdStop, now + kStealOffset);
            hand_over(rdram, ctx, pv, stop);
        }
    } else {
        rdram_write_u32(rdram, pv + pvoice::kStealOffset, 0);
    }
    rdram_write_u32(rdram, pv + pvoice::kClient, v);
    rdram_write_u32(rdram, v + voice::kPvoice, pv);
    set_result_u32(ctx, 1);
}

// (s, voice): a voice still being taken over goes back through the envelope
// mixer, once the old sound has stopped.
void sdk::aud_syn_free_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), v = arg_u32(rdram, ctx, 1);
    const uint32_t pv = rdram_read_u32(rdram, v + voice::kPvoice);
    if (pv == 0) return;
    const int32_t offset = rdram_read_s32(rdram, pv + pvoice::kStealOffset);
    if (offset != 0) {
        const uint32_t rec = take_update(rdram, ctx);
        if (rec == 0) return;
        fill(rdram, rec, kUpdFreeVoice, rdram_read_s32(rdram, s + synth::kParamTime) + offset);
        rdram_write_u32(rdram, rec + update::kData, pv);
        hand_over(rdram, ctx, pv, rec);
    } else {
        call_in_own_frame(rdram, ctx, sdk::aud_free_pvoice, {s, pv});
    }
    rdram_write_u32(rdram, v + voice::kPvoice, 0);
}

// (s, player): due at once.
void sdk::aud_syn_add_player::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), player = arg_u32(rdram, ctx, 1);
    const uint32_t mask = call_in_own_frame(rdram, ctx, os::osSetIntMask, {1});
    rdram_write_u32(rdram, player + player::kDue, rdram_read_u32(rdram, s + synth::kCurTime));
    rdram_write_u32(rdram, player + player::kNext, rdram_read_u32(rdram, s + synth::kPlayers));
    rdram_write_u32(rdram, s + synth::kPlayers, player);
    call_in_own_frame(rdram, ctx, os::osSetIntMask, {mask});
}

// The players are forgotten, nothing is released.
void sdk::aud_syn_delete::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, arg_u32(rdram, ctx, 0) + synth::kPlayers, 0);
}
