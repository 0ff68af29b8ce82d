// The sound player, which plays the game's sound effects: slots of single bank sounds with their
// own volume, pan, pitch, effect mix and priority, each shaped by its sound's envelope, changed
// through events that the player's handler carries out when they fall due.
#include <initializer_list>
#include <utility>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// The delay between two API ticks, in microseconds. It is copied into the player, and the handler
// reads it from there.
constexpr int32_t kFrameUs = 16000;

// aud_sndp
constexpr uint32_t kQueue = 0x14, kNextEv = 0x28, kSynth = 0x38, kSelected = 0x3C, kSlots = 0x40, kSlotCount = 0x44;
constexpr uint32_t kFrameTime = 0x48, kNextDelta = 0x4C, kTime = 0x50;
// aud_sound_state
constexpr uint32_t kSound = 0x1C, kPriority = 0x20, kPitch = 0x24, kState = 0x28, kVolume = 0x2C, kPan = 0x2E;
constexpr uint32_t kFxMix = 0x2F, kSlotSize = 48;
// aud_sndp_config
constexpr uint32_t kCfgSlots = 0x00, kCfgEvents = 0x04, kCfgHeap = 0x08;
// Envelope
constexpr uint32_t kEnvAttack = 0x00, kEnvDecay = 0x04, kEnvRelease = 0x08, kEnvAttackVol = 0x0C, kEnvDecayVol = 0x0D;

// The event types, stored in the first halfword of an event. They are separate from the values of
// kState, which are 0 for stopped, 1 for playing and 2 for releasing.
enum : int16_t {
    kPlay = 0,
    kStop = 1,
    kEvPan = 2,
    kEvVolume = 3,
    kEvPitch = 4,
    kApiTick = 5,
    kDecay = 6,
    kEnd = 7,
    kEvFxMix = 8
};

// A view of one player in guest memory. It caches nothing: reads and writes go straight to guest
// memory, which is why methods that change the player can be const.
struct Sndp {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t p;

    uint32_t u32(uint32_t off) const { return rdram_read_u32(rdram, p + off); }
    void set32(uint32_t off, uint32_t v) const { rdram_write_u32(rdram, p + off, v); }
    uint32_t call(const Routine& routine, std::initializer_list<uint32_t> args) const {
        return call_in_own_frame(rdram, ctx, routine, args);
    }
    uint32_t synth() const { return u32(kSynth); }
    uint32_t slot(int32_t id) const { return u32(kSlots) + kSlotSize * uint32_t(id); }
    // kSelected is -1 until a slot is selected and slot does no range check, so the selection must
    // come before the calls that work on it.
    uint32_t selected() const { return slot(rdram_read_s32(rdram, p + kSelected)); }

    void post(int16_t type, uint32_t s, uint32_t param, int32_t delay) const {
        auto ev = StackFrame::with_records(ctx, evtq::kEventSize);
        // The event is built on the guest stack, whose old contents would otherwise remain in the
        // bytes that the three writes below do not cover.
        for (uint32_t i = 0; i < evtq::kEventSize; i += 4) rdram_write_u32(rdram, ev.at(i), 0);
        rdram_write_u16(rdram, ev.at(), uint16_t(type));
        rdram_write_u32(rdram, ev.at(4), s);
        rdram_write_u32(rdram, ev.at(8), param);
        call(sdk::aud_evtq_post_event, {p + kQueue, ev.at(), uint32_t(delay)});
    }
    // A time of the envelope at the slot's pitch.
    int32_t quotient(uint32_t s, int32_t t) const {
        // A higher pitch plays the sample faster, so its envelope shortens in step: 1000 at pitch
        // 2.0 gives 500.
        const float r = float(t) / rdram_read_f32(rdram, s + kPitch);
        // The cap comes before the conversion because a tiny pitch gives a quotient beyond 32
        // bits: 10000 / 1e-7 is about 1e11.
        if (double(r) > read_f64(rdram, data::sndp_max_quotient)) return 0x7FFFFFFF;
        return mips_trunc_w(double(r));
    }
    static int32_t clamp_pan(int32_t v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

    void end(uint32_t s) const {
        // The voice is stopped before it is freed, and the slot's leftover events go before the
        // state returns to 0. Otherwise an old decay or stop event could act on the next sound
        // played in this slot.
        call(sdk::aud_syn_stop_voice, {synth(), s});
        call(sdk::aud_syn_free_voice, {synth(), s});
        auto frame = StackFrame::with_records(ctx, 0);
        // The removal routine takes the queue and the slot in s2 and s3 instead of the argument
        // registers, so it cannot go through the call helper.
        set_gpr_u32(ctx, reg::s2, p + kQueue);
        set_gpr_u32(ctx, reg::s3, s);
        ::call(rdram, ctx, sdk::aud_sndp_remove_events);
        rdram_write_u32(rdram, s + kState, 0);
    }

    void handle(uint32_t e) const {
        const int16_t type = rdram_read_s16(rdram, e);
        // The tick has no slot, so it must return before the event's second word is read as a slot
        // address. It posts its own successor, which keeps the queue from running empty while
        // nothing plays.
        if (type == kApiTick) {
            post(kApiTick, 0, 0, rdram_read_s32(rdram, p + kFrameTime));
            return;
        }
        const uint32_t s = rdram_read_u32(rdram, e + 4), param = rdram_read_u32(rdram, e + 8);
        const uint32_t sound = rdram_read_u32(rdram, s + kSound);
        // Deallocating a slot does not remove its pending events, so one may arrive with no sound
        // set. The play, stop, pan and volume cases test sound before they read through it or env.
        const uint32_t env = sound != 0 ? rdram_read_u32(rdram, sound + bank::kSoundEnvelope) : 0;
        const int32_t state = rdram_read_s32(rdram, s + kState);
        const int32_t vol = rdram_read_s16(rdram, s + kVolume);
        auto sample_pan = [&] { return int32_t(rdram_read_u8(rdram, sound + bank::kSoundPan)); };
        switch (type) {
        case kPlay: {
            // aud_sndp_play tests the state only when the request is made, so two plays can be
            // queued before either is handled. The second finds state 1 here and is ignored.
            if (state != 0 || sound == 0) break;
            auto cfg = StackFrame::with_records(ctx, 8);
            rdram_write_u16(rdram, cfg.at(voice_config::kPriority), rdram_read_u16(rdram, s + kPriority));
            rdram_write_u16(rdram, cfg.at(voice_config::kFxBus), 0);
            rdram_write_u8(rdram, cfg.at(voice_config::kUnity), 0);
            call(sdk::aud_syn_alloc_voice, {synth(), s, cfg.at()});
            const int16_t volume = int16_t(vol * int32_t(rdram_read_u8(rdram, env + kEnvAttackVol)) / 127);
            // 64 is the centre of both pans. Sample 64 with slot 0 gives 0, and 127 with 127 gives
            // 190, which clamps to 127.
            const int32_t pan = clamp_pan(sample_pan() + rdram_read_u8(rdram, s + kPan) - 64);
            const int32_t attack = rdram_read_s32(rdram, env + kEnvAttack);
            call(sdk::aud_syn_start_voice, {synth(), s, rdram_read_u32(rdram, sound + bank::kSoundWave)});
            rdram_write_u32(rdram, s + kState, 1);
            call(sdk::aud_syn_set_pan, {synth(), s, uint32_t(pan)});
            call(sdk::aud_syn_set_vol, {synth(), s, uint32_t(int32_t(volume)), uint32_t(attack)});
            call(sdk::aud_syn_set_pitch, {synth(), s, rdram_read_u32(rdram, s + kPitch)});
            call(sdk::aud_syn_set_fx_mix, {synth(), s, rdram_read_u8(rdram, s + kFxMix)});
            // The envelope advances by events: play posts the decay, the decay posts the stop, and
            // the stop posts the end.
            post(kDecay, s, 0, quotient(s, attack));
            break;
        }
        case kStop: {
            // A sound already releasing is in state 2, so a second stop, or the decay's own stop
            // after a requested one, does not restart the release.
            if (state != 1 || sound == 0) break;
            const int32_t d = quotient(s, rdram_read_s32(rdram, env + kEnvRelease));
            call(sdk::aud_syn_set_vol, {synth(), s, 0, uint32_t(d)});
            // With no release time the sound ends within this event. Otherwise the voice fades to
            // 0 over d and the end event frees it.
            if (d == 0) {
                end(s);
            } else {
                post(kEnd, s, 0, d);
                rdram_write_u32(rdram, s + kState, 2);
            }
            break;
        }
        case kEvPan: {
            // The guest is big-endian, so the byte at e + 8 is the top byte of the parameter,
            // where aud_sndp_set_pan puts the value. It is stored even when nothing plays, for the
            // next play to use.
            const uint8_t pan = rdram_read_u8(rdram, e + 8);
            rdram_write_u8(rdram, s + kPan, pan);
            if (state == 1 && sound != 0)
                call(sdk::aud_syn_set_pan, {synth(), s, uint32_t(clamp_pan(sample_pan() + pan - 64))});
            break;
        }
        case kEvVolume: {
            const int16_t v = rdram_read_s16(rdram, e + 8);
            rdram_write_u16(rdram, s + kVolume, uint16_t(v));
            // The new volume is scaled by the decay level even if the attack is still running,
            // with a fixed ramp time of 1000. 0x4000 at decay volume 64 gives 16384 * 64 / 127 =
            // 8256.
            if (state == 1 && sound != 0)
                call(sdk::aud_syn_set_vol,
                     {synth(), s,
                      uint32_t(int32_t(int16_t(int32_t(v) * rdram_read_u8(rdram, env + kEnvDecayVol) / 127))), 1000});
            break;
        }
        case kEvPitch: {
            float pitch = bits_f32(param);
            // quotient divides by the pitch, so values below the minimum, 0 and negative ones
            // included, are replaced. Events already queued keep the delays worked out with the
            // old pitch.
            if (double(pitch) < read_f64(rdram, data::sndp_min_pitch))
                pitch = rdram_read_f32(rdram, data::sndp_min_pitch_replacement);
            rdram_write_f32(rdram, s + kPitch, pitch);
            if (state == 1) call(sdk::aud_syn_set_pitch, {synth(), s, f32_bits(pitch)});
            break;
        }
        case kDecay: {
            const int32_t decay = rdram_read_s32(rdram, env + kEnvDecay);
            // A decay time of -1 means hold: no stop is posted, so the sound goes on until
            // aud_sndp_stop is called.
            if (decay == -1) break;
            const int32_t d = quotient(s, decay);
            call(sdk::aud_syn_set_vol,
                 {synth(), s, uint32_t(int32_t(int16_t(vol * int32_t(rdram_read_u8(rdram, env + kEnvDecayVol)) / 127))),
                  uint32_t(d)});
            // At pitch 2.0 a decay of 4000 ramps for 2000, and the stop falls due as the ramp
            // ends. Slot volume 32767 at decay volume 64 fades to 16512.
            post(kStop, s, 0, d);
            break;
        }
        case kEnd: end(s); break;
        case kEvFxMix: {
            const uint8_t mix = rdram_read_u8(rdram, e + 8);
            rdram_write_u8(rdram, s + kFxMix, mix);
            if (state == 1) call(sdk::aud_syn_set_fx_mix, {synth(), s, mix});
            break;
        }
        default: break;
        }
    }
};

Sndp sndp_of(uint8_t* rdram, RegisterContext* ctx) { return {rdram, ctx, arg_u32(rdram, ctx, 0)}; }
} // namespace

// (player, config)
void sdk::aud_sndp_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    const uint32_t c = arg_u32(rdram, ctx, 1), hp = rdram_read_u32(rdram, c + kCfgHeap);
    pl.set32(kSelected, 0xFFFFFFFFu);
    pl.set32(kFrameTime, uint32_t(kFrameUs));
    const uint32_t count = rdram_read_u32(rdram, c + kCfgSlots);
    pl.set32(kSlotCount, count);
    const uint32_t slots = pl.call(sdk::aud_heap_alloc, {0, 0, hp, 1, count * kSlotSize});
    pl.set32(kSlots, slots);
    // A sound of 0 marks a slot as free. The other fields can stay unset because aud_sndp_allocate
    // fills them in.
    for (uint32_t i = 0; i < count; ++i) rdram_write_u32(rdram, slots + kSlotSize * i + kSound, 0);
    const uint32_t events = rdram_read_u32(rdram, c + kCfgEvents);
    pl.call(sdk::aud_evtq_new,
            {pl.p + kQueue, pl.call(sdk::aud_heap_alloc, {0, 0, hp, 1, events * evtq::kItemSize}), events});
    pl.set32(player::kNext, 0);
    // The handler, the client and the synthesizer pointer have to be in place before the player is
    // added, since from then on it can be called back.
    pl.set32(player::kHandler, sdk::aud_sndp_voice_handler);
    pl.set32(player::kClient, pl.p);
    pl.set32(kSynth, rdram_read_u32(rdram, data::aud_globals));
    pl.call(sdk::aud_syn_add_player, {pl.synth(), pl.p});
    // The first tick goes in before the first fetch, so kNextEv holds a real event when the
    // handler is first called.
    pl.post(kApiTick, 0, 0, kFrameUs);
    pl.set32(kNextDelta, pl.call(sdk::aud_evtq_next_event, {pl.p + kQueue, pl.p + kNextEv}));
}

// (player)
void sdk::aud_sndp_voice_handler::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    int32_t delta;
    do {
        // Carries out the event fetched last time, then fetches the next. A delta of 0 means that
        // one is due at the same moment, so the loop handles it too and returns only once there is
        // time to wait.
        pl.handle(pl.p + kNextEv);
        delta = int32_t(pl.call(sdk::aud_evtq_next_event, {pl.p + kQueue, pl.p + kNextEv}));
        pl.set32(kNextDelta, uint32_t(delta));
        // A queue run empty (its recurring tick dropped by a full pool) would answer 0 for ever.
        if (delta == 0 && rdram_read_s16(rdram, pl.p + kNextEv) == -1) {
            pl.post(kApiTick, 0, 0, rdram_read_s32(rdram, pl.p + kFrameTime));
            delta = int32_t(pl.call(sdk::aud_evtq_next_event, {pl.p + kQueue, pl.p + kNextEv}));
            pl.set32(kNextDelta, uint32_t(delta));
        }
    } while (delta == 0);
    pl.set32(kTime, pl.u32(kTime) + uint32_t(delta));
    set_result_u32(ctx, uint32_t(delta));
}

// Queue in s2, slot in s3.
void sdk::aud_sndp_remove_events::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = gpr_u32(ctx, reg::s2), s = gpr_u32(ctx, reg::s3);
    // Interrupts stay masked while the list is walked and relinked, and the previous mask is put
    // back at the end.
    const uint32_t mask = call_in_own_frame(rdram, ctx, os::osSetIntMask, {1});
    for (uint32_t item = rdram_read_u32(rdram, q + evtq::kPendingHead); item != 0;) {
        // The link is read first because dropping the item takes it off this list.
        const uint32_t next = rdram_read_u32(rdram, item);
        if (rdram_read_u32(rdram, item + evtq::kEvent + 4) == s) evtq::drop(rdram, q, item);
        item = next;
    }
    call_in_own_frame(rdram, ctx, os::osSetIntMask, {mask});
}

// (player, sound): a slot id, or -1.
void sdk::aud_sndp_allocate::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    const uint32_t sound = arg_u32(rdram, ctx, 1);
    // The lowest free slot wins, so a freed id is soon used again.
    for (int16_t id = 0; id < rdram_read_s32(rdram, pl.p + kSlotCount); ++id) {
        const uint32_t s = pl.slot(id);
        if (rdram_read_u32(rdram, s + kSound) != 0) continue;
        rdram_write_u32(rdram, s + kSound, sound);
        rdram_write_u16(rdram, s + kPriority, 5);
        rdram_write_u32(rdram, s + kState, 0);
        rdram_write_u8(rdram, s + kPan, 64);
        rdram_write_u8(rdram, s + kFxMix, 0);
        rdram_write_f32(rdram, s + kPitch, 1.0f);
        // Scales the sound's 0..127 to 0..32767: 127 gives 32767 and 64 gives 16512.
        rdram_write_u16(rdram, s + kVolume,
                        uint16_t(int32_t(rdram_read_u8(rdram, sound + bank::kSoundVolume)) * 32767 / 127));
        set_result_u32(ctx, uint32_t(int32_t(id)));
        return;
    }
    set_result_u32(ctx, 0xFFFFFFFFu);
}

// (player, id): only a stopped slot.
void sdk::aud_sndp_deallocate::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    const int32_t id = int16_t(arg_u32(rdram, ctx, 1));
    const uint32_t s = pl.slot(id);
    // A playing or releasing slot is left as it is, without any sign to the caller, who has to
    // stop it and wait for state 0 first.
    if (rdram_read_s32(rdram, s + kState) != 0) return;
    rdram_write_u32(rdram, s + kSound, 0);
    if (rdram_read_s32(rdram, pl.p + kSelected) == id) pl.set32(kSelected, 0xFFFFFFFFu);
}

// (player, id)
void sdk::aud_sndp_set_sound::body(uint8_t* rdram, RegisterContext* ctx) {
    // The id is sign-extended from 16 bits, so 0xFFFF is stored as -1, no selection. Requests take
    // the slot's address when they are posted, so changing the selection does not redirect those
    // already queued.
    sndp_of(rdram, ctx).set32(kSelected, uint32_t(int32_t(int16_t(arg_u32(rdram, ctx, 1)))));
}

// (player)
void sdk::aud_sndp_get_state::body(uint8_t* rdram, RegisterContext* ctx) {
    // Reads the slot directly, so a play or stop still in the queue does not show until the
    // handler has run.
    set_result_u32(ctx, rdram_read_u32(rdram, sndp_of(rdram, ctx).selected() + kState));
}

// (player, id, priority)
void sdk::aud_sndp_set_priority::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    // Written at once and not through an event. The play event reads it when it allocates the
    // voice, so a change during a sound counts from the next play.
    rdram_write_u16(rdram, pl.slot(int16_t(arg_u32(rdram, ctx, 1))) + kPriority,
                    uint16_t(arg_u32(rdram, ctx, 2) & 0xFFu));
}

// (player): only a stopped slot.
void sdk::aud_sndp_play::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    const uint32_t s = pl.selected();
    if (rdram_read_s32(rdram, s + kState) == 0) pl.post(kPlay, s, 0, 0);
}

// (player)
void sdk::aud_sndp_stop::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    // Posted whatever the state, since the handler ignores a stop for a slot that is not playing.
    pl.post(kStop, pl.selected(), 0, 0);
}

// (player, pan)
void sdk::aud_sndp_set_pan::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    // Only the low byte counts, so 0x100 is pan 0. The shift puts it first in the big-endian word,
    // where the handler reads a single byte.
    pl.post(kEvPan, pl.selected(), (arg_u32(rdram, ctx, 1) & 0xFFu) << 24, 0);
}

// (player, volume)
void sdk::aud_sndp_set_vol::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    // The same packing for a halfword: 0x4000 is posted as 0x40000000 and read back as a signed
    // 16-bit value.
    pl.post(kEvVolume, pl.selected(), (arg_u32(rdram, ctx, 1) & 0xFFFFu) << 16, 0);
}

// (player, ratio bits)
void sdk::aud_sndp_set_pitch::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    // The float's bits pass through unchanged, and the lower limit is applied when the event is
    // handled.
    pl.post(kEvPitch, pl.selected(), arg_u32(rdram, ctx, 1), 0);
}

// (player, mix)
void sdk::aud_sndp_set_fx_mix::body(uint8_t* rdram, RegisterContext* ctx) {
    const Sndp pl = sndp_of(rdram, ctx);
    pl.post(kEvFxMix, pl.selected(), (arg_u32(rdram, ctx, 1) & 0xFFu) << 24, 0);
}
