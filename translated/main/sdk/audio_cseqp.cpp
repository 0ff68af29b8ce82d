// The compact-sequence player, which plays the game's music: a synthesizer player whose handler
// carries out the events due now (sequence events read through the compact reader, notes and
// controllers turned into voice operations, envelope steps, the game's requests) and answers the
// microseconds to the next one. Its twin for standard MIDI files (one track, read through the MIDI
// reader, with loop markers and the track's own note-offs) shares this code.
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// The MIDI-file player's own routines and constants.
constexpr uint32_t kLoopStart = 0x7C, kLoopEnd = 0x80, kLoopCount = 0x84, kDebug = 0x35, kCfgDebug = 0x09,
                   kMarkerTicks = 0x08;
// A run of 1,048,576 events with no time between them is taken as never ending, and run() then
// stops the player.
constexpr uint32_t kMaxEventsAtOnce = 1u << 20;
// kEndOfQueue is the largest positive 32-bit delay, given to kEvStop so that the notes still
// sounding can finish first. The other three are in microseconds: the release given to voices on a
// stop, the tick length while no sequence is set, and the spacing of the recurring tick.
constexpr int32_t kEndOfQueue = 0x7FFFFFFF, kStopRelease = 50000, kDefaultUsPerTick = 488, kFrameUs = 16000;

// aud_cseqp after its player head (the fields the channel routines share are in seqp::).
constexpr uint32_t kTarget = 0x18, kBank = 0x20, kUsPerTick = 0x24, kNextDelta = 0x28, kState = 0x2C;
// kNextEv is the event record inside the player that run() carries out and then refills from the
// queue. The two oscillator hooks are routine addresses, and a kOscStart of 0 means that notes
// start no oscillators.
constexpr uint32_t kChanMask = 0x30, kNextEv = 0x38, kFrameTime = 0x5C, kOscStart = 0x70, kOscUpdate = 0x74;
// aud_seqp_config
constexpr uint32_t kCfgVoices = 0x00, kCfgEvents = 0x04, kCfgChannels = 0x08, kCfgHeap = 0x0C, kCfgOsc = 0x10;
// Envelope and instrument fields.
constexpr uint32_t kEnvAttack = 0x00, kEnvDecay = 0x04, kEnvRelease = 0x08, kEnvAttackVol = 0x0C, kEnvDecayVol = 0x0D;
constexpr uint32_t kInstTremolo = 0x04, kInstVibrato = 0x08;

// One numbering serves both the queue and the sequence readers. kEvMidi, kEvTempo, kEvEnd,
// kEvTrackEnd and the two loop events are acted on only inside the kEvSeqRef step, and handle()
// ignores them when they come from the queue.
enum : int16_t {
    kEvSeqRef = 0,
    kEvMidi = 1,
    kEvPostedMidi = 2,
    kEvTempo = 3,
    kEvEnd = 4,
    kEvNoteEnd = 5,
    kEvEnvelope = 6,
    kEvPostedMeta = 7,
    kEvApiTick = 9,
    kEvVolume = 10,
    kEvLoopMarkers = 11,
    kEvPriority = 12,
    kEvSetSeq = 13,
    kEvSetBank = 14,
    kEvPlay = 15,
    kEvStop = 16,
    kEvStopping = 17,
    kEvTrackEnd = 18,
    kEvLoopStart = 19,
    kEvLoopEnd = 20,
    kEvNoteOff = 21,
    kEvTremolo = 22,
    kEvVibrato = 23,
};
// kStopping lasts from the end of the sequence, or a stop request, until kEvStop falls due. In
// that state no new note starts and no sequence step is scheduled, but envelopes and note ends
// still run.
enum : int32_t { kStopped = 0, kPlaying = 1, kStopping = 2 };

// A view onto a player record in RDRAM. Everything that lasts is kept at base, so a Player can be
// built afresh for each call, and its const methods still write the record.
struct Player : RdramRecord {
    RegisterContext* ctx;
    bool midi = false; // the MIDI-file player rather than the compact one

    Player(uint8_t* rdram, RegisterContext* ctx, uint32_t base, bool midi = false)
        : RdramRecord{rdram, base}, ctx(ctx), midi(midi) {}

    uint32_t call(const Routine& routine, std::initializer_list<uint32_t> args) const {
        return call_in_own_frame(rdram, ctx, routine, args);
    }
    // A routine the game holds by its address (an oscillator's hook).
    uint32_t call(uint32_t vram, std::initializer_list<uint32_t> args) const {
        return call_in_own_frame(rdram, ctx, vram, args);
    }
    uint32_t synth() const { return u32(seqp::kSynth); }
    uint32_t queue() const { return base + seqp::kQueue; }
    // The channel number is used as it stands, so c must be below the count the channel array was
    // allocated with in create().
    uint32_t channel(uint32_t c) const { return u32(seqp::kChannels) + chan::kSize * c; }

    // Each pair in words is a byte offset into the event and the word to store there. byte12 fills
    // the single byte at 0x0C after the words, and -1 leaves it alone. The delay is in
    // microseconds.
    void post(int16_t type, std::initializer_list<std::pair<uint32_t, uint32_t>> words, int32_t delay,
              int32_t byte12 = -1) const {
        auto ev = StackFrame::with_records(ctx, evtq::kEventSize);
        // The record is cleared first, so fields that a type does not set reach the queue as zero
        // rather than as old stack contents.
        for (uint32_t i = 0; i < evtq::kEventSize; i += 4) rdram_write_u32(rdram, ev.at(i), 0);
        rdram_write_u16(rdram, ev.at(), uint16_t(type));
        for (auto [off, v] : words) rdram_write_u32(rdram, ev.at(off), v);
        if (byte12 >= 0) rdram_write_u8(rdram, ev.at(0x0C), uint8_t(byte12));
        call(sdk::aud_evtq_post_event, {queue(), ev.at(), uint32_t(delay)});
    }
    // Puts the status and data bytes at 8, 9 and 10, where handle_midi reads them. The word at
    // 0x0C, which note_on takes as a duration, stays zero.
    void post_midi(int16_t type, uint8_t status, uint8_t d1, uint8_t d2, int32_t delay) const {
        auto ev = StackFrame::with_records(ctx, evtq::kEventSize);
        for (uint32_t i = 0; i < evtq::kEventSize; i += 4) rdram_write_u32(rdram, ev.at(i), 0);
        rdram_write_u16(rdram, ev.at(), uint16_t(type));
        rdram_write_u8(rdram, ev.at(8), status);
        rdram_write_u8(rdram, ev.at(9), d1);
        rdram_write_u8(rdram, ev.at(10), d2);
        call(sdk::aud_evtq_post_event, {queue(), ev.at(), uint32_t(delay)});
    }

    // Schedules the next step of the sequence without reading its event: only the distance to it
    // is asked for, and handle() reads the event when kEvSeqRef falls due. Each step posts its
    // successor, so one reference is pending at a time, and returning early here ends the chain
    // until play starts it again.
    void post_next_seq_event() const {
        if (s32(kState) != kPlaying || u32(kTarget) == 0) return;
        const uint32_t target = u32(kTarget);
        auto ticks = StackFrame::with_records(ctx, 4);
        if (call(midi ? sdk::aud_seq_next_delta : sdk::aud_cseq_next_delta, {target, ticks.at()}) == 0) return;
        const uint32_t d = rdram_read_u32(rdram, ticks.at());
        // A loop without both markers has nowhere to jump: it is taken as no loop.
        const int32_t loops = midi ? s32(kLoopCount) : 0;
        const uint32_t start = midi ? u32(kLoopStart) : 0, end = midi ? u32(kLoopEnd) : 0;
        if (loops != 0 && start != 0 && end != 0 &&
            int32_t(call(sdk::aud_seq_get_ticks, {target}) + d) >= rdram_read_s32(rdram, end + kMarkerTicks)) {
            // The jump comes when the next event would reach or pass the end marker. At tick 950
            // with a delta of 60 and an end marker at 1000, 1010 >= 1000 moves the reader to the
            // start marker; the step still waits those 60 ticks and then reads from the new place.
            call(sdk::aud_seq_set_loc, {target, start});
            // A count of -1 loops for ever. Otherwise each jump uses one up, so a count of 2 jumps
            // back twice and the section is heard three times.
            if (loops != -1) set32(kLoopCount, uint32_t(loops - 1));
        }
        // Ticks become microseconds at the tempo in force now: 96 ticks at 488 give 46848. A tempo
        // event must therefore be carried out before this is called for the event after it.
        post(kEvSeqRef, {}, int32_t(d * u32(kUsPerTick)));
    }
    // The float read from the sequence is the share of a quarter note in one tick, and it lies at
    // a different offset in each sequence type. A tempo of 500000 microseconds per quarter with
    // 1/480 gives 1041.67, truncated to 1041.
    void set_uspt(float tempo) const {
        const uint32_t target = u32(kTarget);
        const int32_t uspt = target != 0
                                 ? mips_trunc_w(double(rdram_read_f32(rdram, target + (midi ? 0x14 : 0x08)) * tempo))
                                 : kDefaultUsPerTick;
        set32(kUsPerTick, uint32_t(uspt));
    }

    // Each voice state of the allocated list on channel c (all when c < 0).
    template <class F>
    void each_voice(int32_t c, F f) const {
        // The link is read before f runs, so f may take s itself off the list without breaking the
        // walk.
        for (uint32_t s = u32(seqp::kVoiceHead); s != 0;) {
            const uint32_t next = rdram_read_u32(rdram, s + vstate::kNext);
            if (c < 0 || rdram_read_u8(rdram, s + vstate::kChannel) == uint32_t(c)) f(s);
            s = next;
        }
    }
    uint32_t voice_volume(uint32_t s) const { return call(sdk::aud_seqp_voice_volume, {s, base}); }
    void refresh_volume(uint32_t s) const {
        // The new volume is reached over what remains of the current envelope segment, so a change
        // of volume bends the running ramp instead of cutting it short.
        const uint32_t left = call(sdk::aud_seqp_env_time_left, {s, u32(seqp::kTime)});
        call(sdk::aud_syn_set_vol, {synth(), s + vstate::kVoice, voice_volume(s), left});
    }
    void set_pitch(uint32_t s, float ratio) const {
        // The ratio travels as its raw bits, because the arguments of a called routine are passed
        // as integer words.
        call(sdk::aud_syn_set_pitch, {synth(), s + vstate::kVoice, f32_bits(ratio)});
    }
    // Follows the voice state to its sound, then to the sound's envelope, so kSound must have been
    // filled in by note_on.
    uint32_t release_time(uint32_t s) const {
        return rdram_read_u32(rdram,
                              rdram_read_u32(rdram, rdram_read_u32(rdram, s + vstate::kSound) + bank::kSoundEnvelope) +
                                  kEnvRelease);
    }
    void release(uint32_t s) const { call(sdk::aud_seqp_release_voice, {base, s + vstate::kVoice, release_time(s)}); }
    // A voice's note is over: stop and free it, its oscillators too, and unmap its state.
    void end_voice(uint32_t voice) const {
        call(sdk::aud_syn_stop_voice, {synth(), voice});
        call(sdk::aud_syn_free_voice, {synth(), voice});
        const uint32_t s = rdram_read_u32(rdram, voice + voice::kClient);
        // The flags are nonzero only if note_on posted an oscillator event, and such events hold
        // the address of s. They have to be dealt with before the state is unmapped below.
        if (rdram_read_u8(rdram, s + vstate::kOscFlags) != 0) call(sdk::aud_seqp_stop_osc, {base, s});
        call(sdk::aud_seqp_unmap_voice, {base, voice});
    }

    void handle_meta(uint32_t e) const;
    void handle_midi(uint32_t e) const;
    void note_on(uint32_t e, uint8_t key, uint8_t vel, uint8_t c) const;
    void handle(uint32_t e) const;
};

// Acts on the tempo event (FF 51) alone and ignores other meta events. The queue stores each
// item's time as the delta from the item before it, so the note-offs are taken out, rescaled as
// absolute times and then inserted again.
void Player::handle_meta(uint32_t e) const {
    if (rdram_read_u8(rdram, e + 8) != 0xFF || rdram_read_u8(rdram, e + 9) != 0x51) return;
    // The tempo is a 24-bit number, high byte first: 07 A1 20 is 500000 microseconds per quarter
    // note.
    const uint32_t tempo = uint32_t(rdram_read_u8(rdram, e + 0x0B)) << 16 |
                           uint32_t(rdram_read_u8(rdram, e + 0x0C)) << 8 | rdram_read_u8(rdram, e + 0x0D);
    // Kept before set_uspt overwrites it, since the queued times can be turned back into ticks
    // only with the old tick length.
    const int32_t old = s32(kUsPerTick);
    set_uspt(float(tempo));
    if (midi) return; // no queued note-offs: every pending event keeps its time
    // The queued note-offs keep their length in ticks; everything else its time.
    const uint32_t q = queue();
    // when is the absolute time of the last item left in the queue, and at that of the item in
    // hand.
    uint32_t collected = 0;
    int32_t when = 0;
    for (uint32_t item = rdram_read_u32(rdram, q + evtq::kPendingHead); item != 0;) {
        const uint32_t next = rdram_read_u32(rdram, item);
        const uint32_t d = rdram_read_u32(rdram, item + evtq::kDelta);
        const int32_t at = when + int32_t(d);
        if (rdram_read_s16(rdram, item + evtq::kEvent) != kEvNoteOff) {
            when = at;
        } else {
            // The removed delta is handed to the successor so that later items keep their time.
            // With deltas 100, 50 (a note-off) and 30, the note-off is taken out at 150, the last
            // delta becomes 80, and that item still falls due at 180.
            if (next != 0) rdram_write_u32(rdram, next + evtq::kDelta, rdram_read_u32(rdram, next + evtq::kDelta) + d);
            unlink(rdram, item);
            // While the item is off the queue, its delta field holds its absolute time from the
            // head of the queue.
            rdram_write_u32(rdram, item + evtq::kDelta, uint32_t(at));
            if (collected == 0) {
                rdram_write_u32(rdram, item, 0);
                rdram_write_u32(rdram, item + 4, 0);
                collected = item;
            } else {
                // Later items go in right behind the first, so the collected list is not in time
                // order. That does no harm, because the second pass finds each item's place by its
                // time.
                link_after(rdram, item, collected);
            }
        }
        item = next;
    }
    const int32_t now = s32(kUsPerTick);
    for (uint32_t item = collected; item != 0;) {
        // Read before the item is linked back into the queue, which overwrites its link.
        const uint32_t next = rdram_read_u32(rdram, item);
        // A tick length of 0 would divide by zero: such a note-off keeps its time.
        const int32_t ticks = old != 0 ? int32_t(mips_div(rdram_read_s32(rdram, item + evtq::kDelta), old).quot) : 0;
        // With an old tick of 500 and a new one of 250, a note-off at 150000 is 300 ticks away and
        // moves to 75000. The division drops any remainder shorter than a tick.
        int32_t delay =
            old != 0 ? int32_t(uint32_t(ticks) * uint32_t(now)) : rdram_read_s32(rdram, item + evtq::kDelta);
        // The address of the pending head serves as the first node, since its first word is a link
        // like that of an item. An insertion at the front therefore needs no case of its own.
        for (uint32_t node = q + evtq::kPendingHead;;) {
            const uint32_t succ = rdram_read_u32(rdram, node);
            if (succ == 0) {
                rdram_write_u32(rdram, item + evtq::kDelta, uint32_t(delay));
                link_after(rdram, item, node);
                break;
            }
            const int32_t sd = rdram_read_s32(rdram, succ + evtq::kDelta);
            // A delay of 75 against deltas 50 and 40 passes the first with 25 left, goes in before
            // the second with delta 25, and cuts the second to 15. The test is strict, so an item
            // due at the same time as a queued one goes after it.
            if (delay < sd) {
                rdram_write_u32(rdram, succ + evtq::kDelta, uint32_t(sd - delay));
                rdram_write_u32(rdram, item + evtq::kDelta, uint32_t(delay));
                link_after(rdram, item, node);
                break;
            }
            delay -= sd;
            node = succ;
        }
        item = next;
    }
}

// Starts a note: finds its sound, maps a voice state, fills that in, starts the oscillators and
// the voice, then queues the end of the attack and the note-off. If no sound matches or no state
// can be had, the note is dropped without a trace.
void Player::note_on(uint32_t e, uint8_t key, uint8_t vel, uint8_t c) const {
    const uint32_t sound = call(sdk::aud_seqp_lookup_sound, {base, key, vel, c});
    if (sound == 0) return;
    auto cfg = StackFrame::with_records(ctx, 16);
    const uint32_t ch = channel(c);
    // The channel's priority is copied when the note starts, so a later priority change affects
    // only the notes after it.
    rdram_write_u16(rdram, cfg.at(voice_config::kPriority), rdram_read_u8(rdram, ch + chan::kPriority));
    rdram_write_u16(rdram, cfg.at(voice_config::kFxBus), 0);
    rdram_write_u8(rdram, cfg.at(voice_config::kUnity), 0);
    const uint32_t s = call(sdk::aud_seqp_map_voice, {base, key, vel, c});
    if (s == 0) return;
    const uint32_t voice = s + vstate::kVoice;
    call(sdk::aud_syn_alloc_voice, {synth(), voice, cfg.at()});
    const uint32_t env = rdram_read_u32(rdram, sound + bank::kSoundEnvelope);
    const uint32_t km = rdram_read_u32(rdram, sound + bank::kSoundKeymap);
    const int32_t attack = rdram_read_s32(rdram, env + kEnvAttack);
    // The state is filled in before the voice is started, because the volume and pan routines
    // below are given only this state and the player.
    rdram_write_u32(rdram, s + vstate::kSound, sound);
    rdram_write_u8(rdram, s + vstate::kEnvPhase, 0);
    // kPhase follows the key and the sustain pedal: 0 is key down, 2 key down with the pedal down,
    // 4 key up but held by the pedal, and 3 released.
    rdram_write_u8(rdram, s + vstate::kPhase, rdram_read_u8(rdram, ch + chan::kSustain) >= 64 ? 2 : 0);
    // The distance from the sound's base key in cents: key 64 on base 60 with a detune of 5 gives
    // 405.
    const int32_t cents = int32_t(int16_t((int32_t(key) - rdram_read_u8(rdram, km + bank::kKeyBase)) * 100 +
                                          int8_t(rdram_read_u8(rdram, km + bank::kDetune))));
    rdram_write_f32(rdram, s + vstate::kPitch, cents_to_ratio(rdram, cents));
    rdram_write_u8(rdram, s + vstate::kEnvGain, rdram_read_u8(rdram, env + kEnvAttackVol));
    // Cleared before the oscillators start, since each of them ORs in its own bit, 1 for tremolo
    // and 2 for vibrato.
    rdram_write_u8(rdram, s + vstate::kOscFlags, 0);
    rdram_write_u32(rdram, s + vstate::kEnvEnd, u32(seqp::kTime) + uint32_t(attack));

    const uint32_t inst = rdram_read_u32(rdram, ch + chan::kInstrument);
    // Starts one oscillator from four instrument bytes, a kind and three parameters, and returns
    // its first value. With kind 0 or no hook the start value comes back unchanged. The hook
    // stores the oscillator's handle at osc.at() and may replace the value at osc.at(4).
    auto oscillator = [&](uint32_t fields, float start, int16_t type, uint8_t flag) {
        auto osc = StackFrame::with_records(ctx, 8);
        rdram_write_f32(rdram, osc.at(4), start);
        const uint32_t kind = rdram_read_u8(rdram, inst + fields);
        if (kind != 0 && u32(kOscStart) != 0) {
            const uint32_t delay = call(
                u32(kOscStart), {osc.at(), osc.at(4), kind, rdram_read_u8(rdram, inst + fields + 1),
                                 rdram_read_u8(rdram, inst + fields + 2), rdram_read_u8(rdram, inst + fields + 3)});
            // A delay of 0 means no updates: neither event nor flag is set, but the value left by
            // the hook is still used. The vibrato event also carries the channel, because each of
            // its updates needs that channel's bend.
            if (delay != 0) {
                post(type, {{4, s}, {8, rdram_read_u32(rdram, osc.at())}}, int32_t(delay), type == kEvVibrato ? c : -1);
                rdram_write_u8(rdram, s + vstate::kOscFlags,
                               uint8_t(rdram_read_u8(rdram, s + vstate::kOscFlags) | flag));
            }
        }
        return rdram_read_f32(rdram, osc.at(4));
    };
    rdram_write_u8(rdram, s + vstate::kTremolo,
                   uint8_t(uint32_t(mips_trunc_w(double(oscillator(kInstTremolo, 127.0f, kEvTremolo, 1))))));
    const float vibrato = oscillator(kInstVibrato, 1.0f, kEvVibrato, 2);
    rdram_write_f32(rdram, s + vstate::kVibrato, vibrato);

    // The key, bend and vibrato ratios multiply: a key one octave above the base, with no bend and
    // no vibrato, gives 2.0. Float products depend on their grouping in the last bits, so
    // regrouping can change the result slightly.
    const float pitch = vibrato * (rdram_read_f32(rdram, ch + chan::kBend) * rdram_read_f32(rdram, s + vstate::kPitch));
    call(sdk::aud_syn_start_voice_params,
         {synth(), voice, rdram_read_u32(rdram, sound + bank::kSoundWave), f32_bits(pitch), voice_volume(s),
          call(sdk::aud_seqp_voice_pan, {s, base}), rdram_read_u8(rdram, ch + chan::kFxMix), uint32_t(attack)});
    // Falls due when the attack ends. It carries the decay time as the length of the next segment
    // and the decay volume as its target, which the kEvEnvelope case reads back.
    post(kEvEnvelope, {{4, voice}, {8, rdram_read_u32(rdram, env + kEnvDecay)}}, attack,
         rdram_read_u8(rdram, env + kEnvDecayVol));
    const uint32_t duration = rdram_read_u32(rdram, e + 0x0C);
    // A compact note holds its length in ticks: 48 ticks at 500 microseconds queue the note-off
    // 24000 later. It gets a type of its own so that a tempo change can find it in the queue. A
    // length of 0 queues none.
    if (duration != 0 && !midi) post_midi(kEvNoteOff, uint8_t(0x80 | c), key, 0, int32_t(duration * u32(kUsPerTick)));
}

// Takes a channel message from either the sequence or the queue. Controller changes are stored in
// the channel for later notes and, except for the priority, also applied to the voices already
// sounding there.
void Player::handle_midi(uint32_t e) const {
    const uint8_t status = rdram_read_u8(rdram, e + 8), key = rdram_read_u8(rdram, e + 9),
                  vel = rdram_read_u8(rdram, e + 10);
    const uint8_t c = status & 0x0F;
    if (status < 0x80 || status >= 0xF0) return;
    const uint32_t ch = channel(c);
    switch (status & 0xF0) {
    case 0x80:
    case 0x90: {
        // A note-on with velocity 0 counts as a note-off, as MIDI has it. Real note-ons need the
        // playing state, while note-offs are obeyed in any state so that sounding voices can end.
        if ((status & 0xF0) == 0x90 && vel != 0) {
            if (s32(kState) == kPlaying) note_on(e, key, vel, c);
            break;
        }
        const uint32_t s = call(sdk::aud_seqp_lookup_voice, {base, key, c});
        if (s == 0) break;
        // With the pedal down the voice is only marked as let go, and the pedal's release ends it
        // later. Otherwise it starts its release now.
        if (rdram_read_u8(rdram, s + vstate::kPhase) == 2) {
            rdram_write_u8(rdram, s + vstate::kPhase, 4);
        } else {
            rdram_write_u8(rdram, s + vstate::kPhase, 3);
            release(s);
        }
        break;
    }
    case 0xA0:
        if (const uint32_t s = call(sdk::aud_seqp_lookup_voice, {base, key, c}); s != 0) {
            rdram_write_u8(rdram, s + vstate::kVelocity, vel);
            refresh_volume(s);
        }
        break;
    case 0xB0:
        switch (key) {
        case 7:
            rdram_write_u8(rdram, ch + chan::kVolume, vel);
            each_voice(c, [&](uint32_t s) {
                // A voice in envelope phase 3 gets no new volume, so the ramp it is on runs to its
                // end.
                if (rdram_read_u8(rdram, s + vstate::kEnvPhase) != 3) refresh_volume(s);
            });
            break;
        case 10:
            rdram_write_u8(rdram, ch + chan::kPan, vel);
            each_voice(c, [&](uint32_t s) {
                call(sdk::aud_syn_set_pan, {synth(), s + vstate::kVoice, call(sdk::aud_seqp_voice_pan, {s, base})});
            });
            break;
        case 16: rdram_write_u8(rdram, ch + chan::kPriority, vel); break;
        case 64:
            rdram_write_u8(rdram, ch + chan::kSustain, vel);
            each_voice(c, [&](uint32_t s) {
                // The phase is read once, so a voice makes at most one move per pedal event.
                // Lifting the pedal (below 64) takes 2 back to 0 and releases those in 4; pressing
                // it takes 0 to 2. A released voice is never caught again.
                const uint8_t phase = rdram_read_u8(rdram, s + vstate::kPhase);
                if (phase == 3) return;
                if (vel < 64) {
                    if (phase == 2) rdram_write_u8(rdram, s + vstate::kPhase, 0);
                    if (phase == 4) {
                        rdram_write_u8(rdram, s + vstate::kPhase, 3);
                        release(s);
                    }
                } else if (phase == 0) {
                    rdram_write_u8(rdram, s + vstate::kPhase, 2);
                }
            });
            break;
        case 91:
            rdram_write_u8(rdram, ch + chan::kFxMix, vel);
            each_voice(c, [&](uint32_t s) { call(sdk::aud_syn_set_fx_mix, {synth(), s + vstate::kVoice, vel}); });
            break;
        default: break;
        }
        break;
    case 0xC0: {
        const uint32_t b = u32(kBank);
        // For a program change the first data byte is the instrument number, and a number beyond
        // the bank's count is ignored.
        if (int32_t(key) < rdram_read_s16(rdram, b + bank::kCount))
            call(sdk::aud_seqp_set_inst_chan_state,
                 {base, rdram_read_u32(rdram, b + bank::kInstruments + 4u * key), c});
        break;
    }
    case 0xD0:
        each_voice(c, [&](uint32_t s) {
            // Channel pressure has a single data byte, so the value is in key here. It replaces
            // the velocity of every voice on the channel.
            rdram_write_u8(rdram, s + vstate::kVelocity, key);
            refresh_volume(s);
        });
        break;
    case 0xE0: {
        // The low seven bits come first, so the bend runs from -8192 to 8191 with 0 at rest. Data
        // bytes 0 and 96 give 4096, which with a range of 200 cents is 100 cents, a ratio of about
        // 1.059.
        const int32_t bend = (int32_t(vel) * 128 + key) - 8192;
        const int32_t cents = (int32_t(rdram_read_s16(rdram, ch + chan::kBendRange)) * bend) / 8192;
        const float ratio = cents_to_ratio(rdram, cents);
        rdram_write_f32(rdram, ch + chan::kBend, ratio);
        each_voice(c, [&](uint32_t s) {
            set_pitch(s, rdram_read_f32(rdram, s + vstate::kVibrato) *
                             (rdram_read_f32(rdram, s + vstate::kPitch) * ratio));
        });
        break;
    }
    default: break;
    }
}

// Carries out one event. The word at offset 4 means different things by type: a voice, a voice
// state, a sequence, a bank or a loop marker.
void Player::handle(uint32_t e) const {
    const uint32_t w4 = rdram_read_u32(rdram, e + 4);
    switch (rdram_read_s16(rdram, e)) {
    case kEvSeqRef: {
        if (u32(kTarget) == 0) break;
        auto local = StackFrame::with_records(ctx, evtq::kEventSize);
        call(midi ? sdk::aud_seq_next_event : sdk::aud_cseq_next_event, {u32(kTarget), local.at()});
        switch (rdram_read_s16(rdram, local.at())) {
        case kEvMidi:
            // The event is carried out before the next one is scheduled. For the tempo case below
            // this order matters, as the next delta must be converted at the new tempo.
            handle_midi(local.at());
            post_next_seq_event();
            break;
        case kEvTempo:
            handle_meta(local.at());
            post_next_seq_event();
            break;
        case kEvEnd:
            // Nothing more is read from the sequence, but pending note-offs and envelopes stay
            // queued, and kEvStop waits behind them.
            set32(kState, kStopping);
            post(kEvStop, {}, kEndOfQueue);
            break;
        case kEvTrackEnd:
        case kEvLoopStart:
        case kEvLoopEnd:
            if (!midi) post_next_seq_event();
            break;
        default: break;
        }
        break;
    }
    case kEvPostedMidi: handle_midi(e); break;
    case kEvNoteOff:
        if (!midi) handle_midi(e);
        break;
    case kEvLoopMarkers:
        if (midi) {
            // Only the markers' addresses are kept, and post_next_seq_event reads the end tick
            // through them, so the marker records must stay in place while the loop is set.
            set32(kLoopStart, w4);
            set32(kLoopEnd, rdram_read_u32(rdram, e + 8));
            set32(kLoopCount, rdram_read_u32(rdram, e + 0x0C));
        }
        break;
    case kEvNoteEnd: end_voice(w4); break;
    case kEvEnvelope: {
        const uint32_t s = rdram_read_u32(rdram, w4 + voice::kClient);
        // Only the attack phase moves on to 1; a voice in another phase keeps it. The gain and the
        // segment's end are stored before the volume is worked out from the state.
        if (rdram_read_u8(rdram, s + vstate::kEnvPhase) == 0) rdram_write_u8(rdram, s + vstate::kEnvPhase, 1);
        const uint32_t segment = rdram_read_u32(rdram, e + 8);
        rdram_write_u32(rdram, s + vstate::kEnvEnd, u32(seqp::kTime) + segment);
        rdram_write_u8(rdram, s + vstate::kEnvGain, rdram_read_u8(rdram, e + 0x0C));
        call(sdk::aud_syn_set_vol, {synth(), w4, voice_volume(s), segment});
        break;
    }
    case kEvPostedMeta: handle_meta(e); break;
    // The tick posts its own successor, which keeps the queue from running empty and limits how
    // long a game request waits for the handler to wake.
    case kEvApiTick: post(kEvApiTick, {}, s32(kFrameTime)); break;
    case kEvVolume:
        rdram_write_u16(rdram, base + seqp::kVolume, rdram_read_u16(rdram, e + 4));
        each_voice(-1, [&](uint32_t s) { refresh_volume(s); });
        break;
    case kEvPriority:
        rdram_write_u8(rdram, channel(rdram_read_u8(rdram, e + 4)) + chan::kPriority, rdram_read_u8(rdram, e + 5));
        break;
    case kEvSetSeq:
        // The target is set before the tempo, because set_uspt reads the tick fraction from it.
        // The default tempo holds until the sequence brings one of its own.
        set32(kTarget, w4);
        set_uspt(rdram_read_f32(rdram, midi ? data::seqp_default_tempo : data::cseqp_default_tempo));
        if (u32(kBank) != 0) call(sdk::aud_seqp_init_from_bank, {base, u32(kBank)});
        break;
    case kEvSetBank:
        set32(kBank, w4);
        call(sdk::aud_seqp_init_from_bank, {base, w4});
        break;
    case kEvPlay:
        // A second play while playing is ignored, as it would start a second chain of sequence
        // steps. The state is set first because post_next_seq_event does nothing unless it is
        // kPlaying.
        if (s32(kState) != kPlaying) {
            set32(kState, kPlaying);
            post_next_seq_event();
        }
        break;
    case kEvStop:
        // If play was requested after this event was queued, the state is kPlaying again and the
        // old stop has no effect.
        if (s32(kState) == kStopping) {
            // The head is read afresh each time, and the loop ends because end_voice unmaps the
            // voice it is given.
            for (uint32_t s; (s = u32(seqp::kVoiceHead)) != 0;) end_voice(s + vstate::kVoice);
            set32(kState, kStopped);
            if (midi) set32(seqp::kTime, 0);
        }
        break;
    case kEvStopping:
        if (s32(kState) == kPlaying) {
            // Flushing these types keeps further notes from starting. The queued note-offs are not
            // needed either, since the voices are released below.
            for (int16_t type : {kEvSeqRef, kEvNoteOff, kEvPostedMidi}) {
                if (!midi || type != kEvNoteOff) call(sdk::aud_evtq_flush_type, {queue(), uint32_t(type)});
            }
            each_voice(-1, [&](uint32_t s) {
                if (call(sdk::aud_seqp_voice_needs_note_kill, {base, s + vstate::kVoice, uint32_t(kStopRelease)}) != 0)
                    call(sdk::aud_seqp_release_voice, {base, s + vstate::kVoice, uint32_t(kStopRelease)});
            });
            set32(kState, kStopping);
            post(kEvStop, {}, kEndOfQueue);
        }
        break;
    case kEvTremolo:
    case kEvVibrato: {
        const uint32_t s = w4, osc = rdram_read_u32(rdram, e + 8);
        const bool vib = rdram_read_s16(rdram, e) == kEvVibrato;
        auto value = StackFrame::with_records(ctx, 4);
        // The hook writes the new value and returns the microseconds until its next update. Each
        // update posts the following one, so an oscillator runs until its voice is ended.
        const uint32_t delay = call(u32(kOscUpdate), {osc, value.at()});
        const float v = rdram_read_f32(rdram, value.at());
        if (vib) {
            rdram_write_f32(rdram, s + vstate::kVibrato, v);
            const uint32_t ch = channel(rdram_read_u8(rdram, e + 0x0C));
            set_pitch(s, (v * rdram_read_f32(rdram, s + vstate::kPitch)) * rdram_read_f32(rdram, ch + chan::kBend));
            post(kEvVibrato, {{4, s}, {8, osc}}, int32_t(delay), rdram_read_u8(rdram, e + 0x0C));
        } else {
            rdram_write_u8(rdram, s + vstate::kTremolo, uint8_t(uint32_t(mips_trunc_w(double(v)))));
            refresh_volume(s);
            post(kEvTremolo, {{4, s}, {8, osc}}, int32_t(delay));
        }
        break;
    }
    default: break; // not a request, or meaningful only inside the sequence step
    }
}
} // namespace

namespace {
// Sets up the player from its config, taking the channels, voice states and queue items from the
// config's heap. The counts are fixed here for the life of the player.
void create(const Player& pl, uint32_t c) {
    uint8_t* rdram = pl.rdram;
    const uint32_t hp = rdram_read_u32(rdram, c + kCfgHeap);
    auto alloc = [&](uint32_t count, uint32_t size) { return pl.call(sdk::aud_heap_alloc, {0, 0, hp, count, size}); };
    pl.set32(kBank, 0);
    pl.set32(kTarget, 0);
    pl.set32(seqp::kSynth, rdram_read_u32(rdram, data::aud_globals));
    rdram_write_u16(rdram, pl.base + kChanMask, 0x00FF);
    pl.set32(kUsPerTick, uint32_t(kDefaultUsPerTick));
    pl.set32(kNextDelta, 0);
    pl.set32(kState, kStopped);
    rdram_write_u16(rdram, pl.base + seqp::kVolume, 0x7FFF);
    pl.set32(kFrameTime, uint32_t(kFrameUs));
    pl.set32(seqp::kTime, 0);
    for (uint32_t i = 0; i < 3; ++i) pl.set32(kOscStart + 4 * i, rdram_read_u32(rdram, c + kCfgOsc + 4 * i));
    // run() carries out kNextEv before it asks the queue for anything, so this first tick is what
    // starts the recurring one.
    rdram_write_u16(rdram, pl.base + kNextEv, uint16_t(kEvApiTick));
    const uint32_t channels = rdram_read_u8(rdram, c + kCfgChannels);
    rdram_write_u8(rdram, pl.base + seqp::kMaxChannels, uint8_t(channels));
    pl.set32(seqp::kChannels, alloc(channels, chan::kSize));
    pl.call(sdk::aud_seqp_init_chan_state, {pl.base});
    const uint32_t voices = rdram_read_u32(rdram, c + kCfgVoices);
    const uint32_t states = alloc(voices, vstate::kSize);
    pl.set32(seqp::kVoiceFree, 0);
    for (uint32_t i = 0; i < voices; ++i) {
        const uint32_t s = states + vstate::kSize * i;
        // Each state is pushed on the front of the free list, so three states end up in the order
        // 2, 1, 0.
        rdram_write_u32(rdram, s, pl.u32(seqp::kVoiceFree));
        pl.set32(seqp::kVoiceFree, s);
    }
    pl.set32(seqp::kVoiceHead, 0);
    pl.set32(seqp::kVoiceTail, 0);
    const uint32_t events = rdram_read_u32(rdram, c + kCfgEvents);
    pl.call(sdk::aud_evtq_new, {pl.queue(), alloc(events, evtq::kItemSize), events});
    pl.set32(player::kNext, 0);
    pl.set32(player::kHandler, pl.midi ? sdk::aud_seqp_voice_handler : sdk::aud_cseqp_voice_handler);
    pl.set32(player::kClient, pl.base);
    // Comes after the shared fields, handler address and queue are set, since from here on the
    // synthesizer can call the handler.
    pl.call(sdk::aud_syn_add_player, {pl.synth(), pl.base});
}

// The events due now; the microseconds to the next.
void run(const Player& pl) {
    int32_t delta;
    uint32_t at_once = 0;
    do {
        // The event in kNextEv was fetched by the previous call, which returned the time to wait
        // for it, so it is due now.
        pl.handle(pl.base + kNextEv);
        delta = int32_t(pl.call(sdk::aud_evtq_next_event, {pl.queue(), pl.base + kNextEv}));
        pl.set32(kNextDelta, uint32_t(delta));
        // Events that keep falling due at once (or a queue run empty) would hold the audio thread
        // here for ever: the player is stopped and keeps only its recurring tick.
        if (delta == 0 && ++at_once >= kMaxEventsAtOnce) {
            std::fprintf(stderr,
                         "[krv][audio] sequence player at 0x%08X stopped: its events keep falling due at once\n",
                         pl.base);
            // This also drops the note-offs and any waiting requests, so the voices have to be
            // ended by hand.
            pl.call(sdk::aud_evtq_flush, {pl.queue()});
            for (uint32_t s; (s = pl.u32(seqp::kVoiceHead)) != 0;) pl.end_voice(s + vstate::kVoice);
            pl.set32(kState, kStopped);
            // Posted before the queue is asked again, so that the next delta is the frame time
            // rather than 0 and the loop can end.
            pl.post(kEvApiTick, {}, pl.s32(kFrameTime));
            delta = int32_t(pl.call(sdk::aud_evtq_next_event, {pl.queue(), pl.base + kNextEv}));
            pl.set32(kNextDelta, uint32_t(delta));
        }
    } while (delta == 0);
    // The clock moves ahead to the next event's time as the handler returns. It therefore stands
    // still through one call, and already shows the right time when the next call begins.
    pl.set32(seqp::kTime, pl.u32(seqp::kTime) + uint32_t(delta));
    set_result_u32(pl.ctx, uint32_t(delta));
}
} // namespace

// (player, config)
void sdk::aud_cseqp_new::body(uint8_t* rdram, RegisterContext* ctx) {
    create(Player{rdram, ctx, arg_u32(rdram, ctx, 0)}, arg_u32(rdram, ctx, 1));
}

// (player)
void sdk::aud_cseqp_voice_handler::body(uint8_t* rdram, RegisterContext* ctx) {
    run(Player{rdram, ctx, arg_u32(rdram, ctx, 0)});
}

// (player)
void sdk::aud_cseqp_post_next_seq_event::body(uint8_t* rdram, RegisterContext* ctx) {
    Player{rdram, ctx, arg_u32(rdram, ctx, 0)}.post_next_seq_event();
}

// (player, f12 tempo)
void sdk::aud_cseqp_set_uspt_from_tempo::body(uint8_t* rdram, RegisterContext* ctx) {
    Player{rdram, ctx, arg_u32(rdram, ctx, 0)}.set_uspt(fpr_f32(ctx, 12));
}

// Event in a1, player in s7.
void sdk::aud_cseqp_handle_meta_msg::body(uint8_t* rdram, RegisterContext* ctx) {
    Player{rdram, ctx, gpr_u32(ctx, reg::s7)}.handle_meta(gpr_u32(ctx, reg::a1));
}

// Event in t0, player in s2.
void sdk::aud_cseqp_handle_midi_msg::body(uint8_t* rdram, RegisterContext* ctx) {
    Player{rdram, ctx, gpr_u32(ctx, reg::s2)}.handle_midi(gpr_u32(ctx, reg::t0));
}

namespace {
// Requests are only queued, with no delay, and take effect when the handler next runs. Reading the
// state straight after a play request can still give the old one.
void post_request(uint8_t* rdram, RegisterContext* ctx, int16_t type,
                  std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    Player{rdram, ctx, arg_u32(rdram, ctx, 0)}.post(type, words, 0);
}
} // namespace

// (player, bank)
void sdk::aud_cseqp_set_bank::body(uint8_t* rdram, RegisterContext* ctx) {
    post_request(rdram, ctx, kEvSetBank, {{4, arg_u32(rdram, ctx, 1)}});
}
// (player, sequence)
void sdk::aud_cseqp_set_seq::body(uint8_t* rdram, RegisterContext* ctx) {
    post_request(rdram, ctx, kEvSetSeq, {{4, arg_u32(rdram, ctx, 1)}});
}
// (player)
void sdk::aud_cseqp_play::body(uint8_t* rdram, RegisterContext* ctx) { post_request(rdram, ctx, kEvPlay, {}); }
// (player)
void sdk::aud_cseqp_stop::body(uint8_t* rdram, RegisterContext* ctx) { post_request(rdram, ctx, kEvStopping, {}); }
// (player, volume)
void sdk::aud_cseqp_set_vol::body(uint8_t* rdram, RegisterContext* ctx) {
    // The volume goes in the upper half of the word at offset 4, because the handler reads the 16
    // bits there and RDRAM words are high byte first: 0x4000 is sent as 0x40000000.
    post_request(rdram, ctx, kEvVolume, {{4, uint32_t(uint16_t(arg_u32(rdram, ctx, 1))) << 16}});
}
// (player)
void sdk::aud_cseqp_get_state::body(uint8_t* rdram, RegisterContext* ctx) {
    // Read directly from the record rather than through the queue, so it shows the state as the
    // handler last left it.
    set_result_u32(ctx, rdram_read_u32(rdram, arg_u32(rdram, ctx, 0) + kState));
}

// (player, config): as the compact player, plus the debug flags and no loop.
void sdk::aud_seqp_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const Player pl{rdram, ctx, arg_u32(rdram, ctx, 0), true};
    const uint32_t c = arg_u32(rdram, ctx, 1);
    create(pl, c);
    rdram_write_u8(rdram, pl.base + kDebug, rdram_read_u8(rdram, c + kCfgDebug));
    // A loop count of 0 switches the loop test off until a kEvLoopMarkers event sets the markers.
    for (uint32_t off : {kLoopStart, kLoopEnd, kLoopCount}) pl.set32(off, 0);
}
// (player)
void sdk::aud_seqp_voice_handler::body(uint8_t* rdram, RegisterContext* ctx) {
    run(Player{rdram, ctx, arg_u32(rdram, ctx, 0), true});
}
// (player)
void sdk::aud_seqp_post_next_seq_event::body(uint8_t* rdram, RegisterContext* ctx) {
    // The last argument selects the MIDI reader, its tempo field and the loop test.
    Player{rdram, ctx, arg_u32(rdram, ctx, 0), true}.post_next_seq_event();
}
// (event, player)
void sdk::aud_seqp_handle_meta_msg::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = arg_u32(rdram, ctx, 0);
    Player{rdram, ctx, arg_u32(rdram, ctx, 1), true}.handle_meta(e);
}
// Event in a0, player in s1.
void sdk::aud_seqp_handle_midi_msg::body(uint8_t* rdram, RegisterContext* ctx) {
    Player{rdram, ctx, gpr_u32(ctx, reg::s1), true}.handle_midi(gpr_u32(ctx, reg::a0));
}
