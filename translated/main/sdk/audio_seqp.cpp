// What both sequence players keep per MIDI channel and per sounding note: channel defaults and
// instruments from a bank, notes mapped to voice states, the sound for a key and velocity, a
// note's volume, pan and envelope time, its release, and the cancelling of its pending events.
#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// Keeps the state of a sequence player's channels and sounding notes. Channel records sit in an
// array reached through the player, while voice states move between a free list and a list of
// sounding notes, oldest first. Mapping a note links its voice back to its state, and release
// depends on that link. Volume, pan and time are computed from these records on request. Release,
// the kill check and the oscillator stop also walk the player's queue of pending events to remove
// those that no longer apply.
constexpr int16_t kEventEnvelope = 6, kEventNoteEnd = 5, kEventTremolo = 22, kEventVibrato = 23;
constexpr uint32_t kPercussionChannel = 9;

// The index is not checked here, so callers must keep it below the player's channel count.
uint32_t channel_at(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return rd32(rdram, player + seqp::kChannels) + chan::kSize * channel;
}
uint32_t queue_of(uint32_t player) { return player + seqp::kQueue; }
// The voice state a client voice belongs to (its client-private word).
uint32_t state_of(const uint8_t* rdram, uint32_t voice) { return rd32(rdram, voice + voice::kClient); }
int16_t event_type(const uint8_t* rdram, uint32_t item) { return rdram_read_s16(rdram, item + evtq::kEvent); }
// The offset counts from the start of the event, whose type is at 0. The voice or voice state is
// at 4, and oscillator events have a further word at 8.
uint32_t event_word(const uint8_t* rdram, uint32_t item, uint32_t off) {
    return rd32(rdram, item + evtq::kEvent + off);
}

// Leaves the instrument pointer alone; callers that want it changed write it themselves.
void reset_perf(uint8_t* rdram, uint32_t player, uint32_t channel) {
    const uint32_t c = channel_at(rdram, player, channel);
    rdram_write_u8(rdram, c + chan::kFxId, 0);
    rdram_write_u8(rdram, c + chan::kFxMix, 0);
    rdram_write_u8(rdram, c + chan::kPan, 64);
    rdram_write_u8(rdram, c + chan::kVolume, 127);
    rdram_write_u8(rdram, c + chan::kPriority, 5);
    rdram_write_u8(rdram, c + chan::kSustain, 0);
    rdram_write_u16(rdram, c + chan::kBendRange, 200);
    rdram_write_f32(rdram, c + chan::kBend, 1.0f);
}

// Overwrites pan, volume, priority and bend range with the instrument's values, so it must run
// after reset_perf, not before. Effects, sustain and the current bend are not touched. The
// instrument is read directly and must not be null.
void set_inst(uint8_t* rdram, uint32_t player, uint32_t inst, uint32_t channel) {
    const uint32_t c = channel_at(rdram, player, channel);
    rdram_write_u32(rdram, c + chan::kInstrument, inst);
    rdram_write_u8(rdram, c + chan::kPan, rdram_read_u8(rdram, inst + bank::kInstPan));
    rdram_write_u8(rdram, c + chan::kVolume, rdram_read_u8(rdram, inst + bank::kInstVolume));
    rdram_write_u8(rdram, c + chan::kPriority, rdram_read_u8(rdram, inst + bank::kInstPriority));
    rdram_write_u16(rdram, c + chan::kBendRange, rdram_read_u16(rdram, inst + bank::kInstBendRange));
}
} // namespace

namespace sdk::audio {
// Raises a one-step factor to the power |cents| by squaring, which takes one round per bit. For 5,
// binary 101, it multiplies in x and then x^4. Zero cents gives exactly 1.
float cents_to_ratio(const uint8_t* rdram, int32_t cents) {
    float x = rdram_read_f32(rdram, cents >= 0 ? data::cent_up : data::cent_down);
    // Negating as unsigned gives the right magnitude even for the lowest int32_t, where a signed
    // negation would overflow.
    uint32_t n = cents >= 0 ? uint32_t(cents) : 0u - uint32_t(cents);
    float ratio = 1.0f;
    while (n != 0) {
        if (n & 1u) ratio *= x;
        n >>= 1;
        if (n != 0) x *= x;
    }
    return ratio;
}
} // namespace sdk::audio

// (player)
void sdk::aud_seqp_init_chan_state::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0);
    for (uint32_t i = 0; i < rdram_read_u8(rdram, player + seqp::kMaxChannels); ++i) {
        // A channel has no instrument after this, so one must be set before lookup_sound reads
        // through the pointer.
        rdram_write_u32(rdram, channel_at(rdram, player, i) + chan::kInstrument, 0);
        reset_perf(rdram, player, i);
    }
}

// (player, channel)
void sdk::aud_seqp_reset_perf_chan_state::body(uint8_t* rdram, RegisterContext* ctx) {
    reset_perf(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1) & 0xFFu);
}

// (player, instrument, channel)
void sdk::aud_seqp_set_inst_chan_state::body(uint8_t* rdram, RegisterContext* ctx) {
    set_inst(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2) & 0xFFu);
}

// (player, bank): the first instrument on every channel, the percussion
// instrument on channel 9.
void sdk::aud_seqp_init_from_bank::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0), b = arg_u32(rdram, ctx, 1);
    // Skips null entries at the front of the instrument table and keeps the first real one.
    uint32_t inst = 0;
    // A bank holds at least one instrument; the count bounds the search should one not.
    for (int32_t i = 0; inst == 0 && i < rdram_read_s16(rdram, b + bank::kCount); ++i)
        inst = rd32(rdram, b + bank::kInstruments + 4u * uint32_t(i));
    const uint32_t channels = rdram_read_u8(rdram, player + seqp::kMaxChannels);
    for (uint32_t i = 0; i < channels; ++i) {
        reset_perf(rdram, player, i);
        set_inst(rdram, player, inst, i);
    }
    // A player of fewer than ten channels has no channel 9 to give the percussion.
    if (const uint32_t perc = rd32(rdram, b + bank::kPercussion); perc != 0 && channels > kPercussionChannel) {
        // Channel 9 already received the ordinary instrument in the loop, so it is reset again
        // before the percussion values go in.
        reset_perf(rdram, player, kPercussionChannel);
        set_inst(rdram, player, perc, kPercussionChannel);
    }
}

// (player, key, velocity, channel): the first free voice state, at the tail.
void sdk::aud_seqp_map_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    // Takes the head of the free list and appends it to the sounding list. Only channel, key,
    // velocity and the links are filled in; phase, sound and envelope fields keep their old
    // contents.
    const uint32_t player = arg_u32(rdram, ctx, 0);
    const uint32_t s = rd32(rdram, player + seqp::kVoiceFree);
    if (s != 0) {
        rdram_write_u32(rdram, player + seqp::kVoiceFree, rd32(rdram, s + vstate::kNext));
        rdram_write_u32(rdram, s + vstate::kNext, 0);
        const uint32_t tail = rd32(rdram, player + seqp::kVoiceTail);
        // With an empty list the new state becomes the head; otherwise it hangs off the old tail.
        // Appending keeps the list in order of age, which lookup_voice relies on.
        rdram_write_u32(rdram, tail != 0 ? tail + vstate::kNext : player + seqp::kVoiceHead, s);
        rdram_write_u32(rdram, player + seqp::kVoiceTail, s);
        rdram_write_u8(rdram, s + vstate::kChannel, uint8_t(arg_u32(rdram, ctx, 3)));
        rdram_write_u8(rdram, s + vstate::kKey, uint8_t(arg_u32(rdram, ctx, 1)));
        rdram_write_u8(rdram, s + vstate::kVelocity, uint8_t(arg_u32(rdram, ctx, 2)));
        // This back link lets state_of get from a voice to its state.
        rdram_write_u32(rdram, s + vstate::kVoice + voice::kClient, s);
    }
    // Zero when no voice state is free, and the lists are then unchanged.
    set_result_u32(ctx, s);
}

// (player, voice)
void sdk::aud_seqp_unmap_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0), voice = arg_u32(rdram, ctx, 1);
    // The list is singly linked, so the walk remembers the previous state to unlink the one it
    // finds. A voice that is not in the list changes nothing.
    uint32_t prev = 0;
    for (uint32_t s = rd32(rdram, player + seqp::kVoiceHead); s != 0; prev = s, s = rd32(rdram, s + vstate::kNext)) {
        if (s + vstate::kVoice != voice) continue;
        const uint32_t next = rd32(rdram, s + vstate::kNext);
        rdram_write_u32(rdram, prev != 0 ? prev + vstate::kNext : player + seqp::kVoiceHead, next);
        // When the last state leaves, the tail falls back to its predecessor, or to 0 if the list
        // is now empty. Without this, the next mapped note would be linked behind a freed state.
        if (rd32(rdram, player + seqp::kVoiceTail) == s) rdram_write_u32(rdram, player + seqp::kVoiceTail, prev);
        // The state goes to the front of the free list, so it is the first to be mapped again.
        rdram_write_u32(rdram, s + vstate::kNext, rd32(rdram, player + seqp::kVoiceFree));
        rdram_write_u32(rdram, player + seqp::kVoiceFree, s);
        return;
    }
}

// (player, key, channel): the oldest sounding note of the key.
void sdk::aud_seqp_lookup_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0);
    const uint8_t key = uint8_t(arg_u32(rdram, ctx, 1)), channel = uint8_t(arg_u32(rdram, ctx, 2));
    uint32_t found = 0;
    // Walks from the oldest note and stops at the first match, so with the same key sounding twice
    // the earlier note is returned. States in phase 3 or 4 are passed over, and 0 means no match.
    // Release writes kEnvPhase, not the kPhase tested here.
    for (uint32_t s = rd32(rdram, player + seqp::kVoiceHead); s != 0 && found == 0;
         s = rd32(rdram, s + vstate::kNext)) {
        const uint8_t phase = rdram_read_u8(rdram, s + vstate::kPhase);
        if (rdram_read_u8(rdram, s + vstate::kKey) == key && rdram_read_u8(rdram, s + vstate::kChannel) == channel &&
            phase != 3 && phase != 4)
            found = s;
    }
    set_result_u32(ctx, found);
}

// (player, key, velocity, channel): binary search over the instrument's
// sounds, sorted by key range and then velocity range.
void sdk::aud_seqp_lookup_sound::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0);
    const uint32_t key = arg_u32(rdram, ctx, 1) & 0xFFu, vel = arg_u32(rdram, ctx, 2) & 0xFFu;
    const uint32_t inst = rd32(rdram, channel_at(rdram, player, arg_u32(rdram, ctx, 3) & 0xFFu) + chan::kInstrument);
    // Positions count from 1, hence the i - 1 when indexing. An instrument without sounds gives
    // high = 0, so the loop is skipped and the result is 0.
    int32_t low = 1, high = rdram_read_s16(rdram, inst + bank::kInstSoundCount);
    uint32_t found = 0;
    while (high >= low) {
        const int32_t i = (low + high) / 2;
        const uint32_t sound = rd32(rdram, inst + bank::kInstSounds + 4u * uint32_t(i - 1));
        const uint32_t km = rd32(rdram, sound + bank::kSoundKeymap);
        const uint32_t kmin = rdram_read_u8(rdram, km + bank::kKeyMin), kmax = rdram_read_u8(rdram, km + bank::kKeyMax);
        const uint32_t vmin = rdram_read_u8(rdram, km + bank::kVelMin), vmax = rdram_read_u8(rdram, km + bank::kVelMax);
        if (kmin <= key && key <= kmax && vmin <= vel && vel <= vmax) {
            found = sound;
            break;
        }
        // Velocity decides only when the key is not above this sound's range; a higher key must go
        // right whatever its velocity. Take sounds for keys 0-59 at velocities 0-63, keys 0-59 at
        // 64-127, and keys 60-127. Key 40 at velocity 20 tries the second, goes left and finds the
        // first.
        if (key < kmin || (vel < vmin && key <= kmax))
            high = i - 1;
        else
            low = i + 1;
    }
    set_result_u32(ctx, found);
}

// (voice state, player)
void sdk::aud_seqp_voice_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), player = arg_u32(rdram, ctx, 1);
    const uint32_t c = channel_at(rdram, player, rdram_read_u8(rdram, s + vstate::kChannel));
    // The product is split in two and each half is shifted down before they are multiplied, to
    // leave room in 32 bits. With the three note bytes at 127, a is 2048383 >> 6 = 32005.
    const uint32_t a = (uint32_t(rdram_read_u8(rdram, s + vstate::kTremolo)) *
                        rdram_read_u8(rdram, s + vstate::kVelocity) * rdram_read_u8(rdram, s + vstate::kEnvGain)) >>
                       6;
    // With sound and channel volume at 127 and player volume at 32767, b is 32257, and the final
    // result is (32005 * 32257) >> 15 = 31505. A zero in any factor silences the note.
    const int32_t b = int32_t(uint32_t(rdram_read_u8(rdram, rd32(rdram, s + vstate::kSound) + bank::kSoundVolume)) *
                              rdram_read_u8(rdram, c + chan::kVolume) *
                              uint32_t(int32_t(rdram_read_s16(rdram, player + seqp::kVolume)))) >>
                      14;
    set_result_u32(ctx, uint32_t(int32_t(int16_t((a * uint32_t(b)) >> 15))));
}

// (voice state, player)
void sdk::aud_seqp_voice_pan::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), player = arg_u32(rdram, ctx, 1);
    const uint32_t c = channel_at(rdram, player, rdram_read_u8(rdram, s + vstate::kChannel));
    // Both pans are centred on 64, so one centre is subtracted from their sum and the result is
    // held to 0..127. Two centred pans give 64, while 100 and 100 give 136, which becomes 127.
    const int32_t p = int32_t(rdram_read_u8(rdram, c + chan::kPan)) +
                      rdram_read_u8(rdram, rd32(rdram, s + vstate::kSound) + bank::kSoundPan) - 64;
    set_result_u32(ctx, uint32_t(p <= 0 ? 0 : p >= 127 ? 127 : p));
}

// (voice state, time): a fixed 1000-microsecond ramp once the segment is over.
void sdk::aud_seqp_env_time_left::body(uint8_t* rdram, RegisterContext* ctx) {
    // Unsigned subtraction read as signed stays right when the clock wraps, as long as the times
    // are less than 2^31 apart. With an end of 5000, time 4200 gives 800, time 5000 gives 0 and
    // time 5001 gives 1000.
    const int32_t d = int32_t(rd32(rdram, arg_u32(rdram, ctx, 0) + vstate::kEnvEnd) - arg_u32(rdram, ctx, 1));
    set_result_u32(ctx, uint32_t(d >= 0 ? d : 1000));
}

// (player, voice, release time)
void sdk::aud_seqp_release_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0), voice = arg_u32(rdram, ctx, 1), time = arg_u32(rdram, ctx, 2);
    const uint32_t s = state_of(rdram, voice), q = queue_of(player);
    // Only in envelope phase 0 is the queue searched for this voice's envelope events. They are
    // dropped so that they cannot arrive after the release has begun.
    if (rdram_read_u8(rdram, s + vstate::kEnvPhase) == 0) {
        for (uint32_t item = rd32(rdram, q + evtq::kPendingHead); item != 0;) {
            // The link is read before the item can be dropped, since dropping takes it out of the
            // list being walked.
            const uint32_t next = rd32(rdram, item);
            if (event_type(rdram, item) == kEventEnvelope && event_word(rdram, item, 4) == voice)
                evtq::drop(rdram, q, item);
            item = next;
        }
    }
    // Zero velocity and gain make voice_volume return 0 from here on, so a later volume update
    // cannot bring the note back.
    rdram_write_u8(rdram, s + vstate::kVelocity, 0);
    rdram_write_u8(rdram, s + vstate::kEnvPhase, 3);
    rdram_write_u8(rdram, s + vstate::kEnvGain, 0);
    // Stored as an absolute time, so env_time_left gives what remains of the release.
    rdram_write_u32(rdram, s + vstate::kEnvEnd, rd32(rdram, player + seqp::kTime) + time);
    const uint32_t synth = rd32(rdram, player + seqp::kSynth);
    call_in_own_frame(rdram, ctx, sdk::aud_syn_set_priority, {synth, voice, 0});
    // Ramps the voice to silence over the release time, the same span after which the note-end
    // event below falls due.
    call_in_own_frame(rdram, ctx, sdk::aud_syn_set_vol, {synth, voice, 0, time});
    auto event = StackFrame::with_records(ctx, evtq::kEventSize);
    // The voice goes at offset 4 because the queue walks compare that word when they look for a
    // voice's events.
    rdram_write_u16(rdram, event.at(), uint16_t(kEventNoteEnd));
    rdram_write_u32(rdram, event.at(4), voice);
    call_in_own_frame(rdram, ctx, sdk::aud_evtq_post_event, {q, event.at(), time});
}

// (player, voice, kill time)
void sdk::aud_seqp_voice_needs_note_kill::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0), voice = arg_u32(rdram, ctx, 1);
    const int32_t kill = arg_s32(rdram, ctx, 2);
    const uint32_t q = queue_of(player);
    // Each item holds its delay relative to the one before, so the running sum is the time until
    // that item is due. Every item must be added, including those for other voices.
    uint32_t sum = 0;
    for (uint32_t item = rd32(rdram, q + evtq::kPendingHead); item != 0; item = rd32(rdram, item)) {
        sum += rd32(rdram, item + evtq::kDelta);
        if (event_type(rdram, item) != kEventNoteEnd || event_word(rdram, item, 4) != voice) continue;
        // With deltas 100 and 250 and the note end second, it is due at 350. A kill time of 300
        // drops it and returns 1, so the caller has to end the note sooner; 400, or exactly 350,
        // keeps it and returns 0.
        if (int32_t(sum) > kill) {
            evtq::drop(rdram, q, item);
            set_result_u32(ctx, 1);
        } else {
            set_result_u32(ctx, 0);
        }
        return;
    }
    // No note end is pending for this voice, so one is needed.
    set_result_u32(ctx, 1);
}

// (player, voice state): cancels the note's pending oscillator events.
void sdk::aud_seqp_stop_osc::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t player = arg_u32(rdram, ctx, 0), s = arg_u32(rdram, ctx, 1), q = queue_of(player);
    for (uint32_t item = rd32(rdram, q + evtq::kPendingHead); item != 0;) {
        const uint32_t next = rd32(rdram, item);
        const int16_t type = event_type(rdram, item);
        // Oscillator events carry the voice state at offset 4, not the voice as envelope and
        // note-end events do.
        if ((type == kEventTremolo || type == kEventVibrato) && event_word(rdram, item, 4) == s) {
            // The player's stop routine gets the event's word at offset 8, which has to be read
            // while the item is still in the queue.
            call_in_own_frame(rdram, ctx, rd32(rdram, player + seqp::kStopOsc), {event_word(rdram, item, 8)});
            evtq::drop(rdram, q, item);
            // Bit 1 stands for tremolo and bit 2 for vibrato, so stopping one leaves the other's
            // flag set.
            const uint8_t flags =
                uint8_t(rdram_read_u8(rdram, s + vstate::kOscFlags) & ~(type == kEventTremolo ? 1u : 2u));
            rdram_write_u8(rdram, s + vstate::kOscFlags, flags);
            // With both flags clear, the rest of the queue need not be searched.
            if (flags == 0) break;
        }
        item = next;
    }
}

// (cents): f0.
void sdk::aud_cents_to_ratio::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, cents_to_ratio(rdram, arg_s32(rdram, ctx, 0)));
}

// Nothing calls it.
void sdk::aud_seqp_noop::body(uint8_t*, RegisterContext*) {}
