// The sequence players' channel and voice state: channel set-up from a bank, notes mapped to
// voice states, sound lookup, volume, pan and envelope time, release and event cancelling.
#include <cmath>

#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// One recorded call of aud_syn_set_vol, holding its arguments 1 to 3. Argument 0 is not kept, so
// comparisons cover only the voice, the target and the time.
struct VolCall {
    uint32_t voice;
    int16_t volume;
    int32_t time;
    bool operator==(const VolCall&) const = default;
};
// The fakes' lambdas capture nothing, so they record into globals. The fixture's constructor
// clears both vectors, or one test would see the calls of the test before it.
std::vector<VolCall> g_vol;
std::vector<uint32_t> g_stopped;

class AudioSeqp : public SdkTest {
protected:
    // Guest addresses laid out by hand. A larger structure or a longer array must still end before
    // the next constant, since nothing checks for overlap.
    static constexpr uint32_t kPlayer = 0x80200000, kChans = 0x80200100, kStates = 0x80200300, kItems = 0x80201000;
    static constexpr uint32_t kBank = 0x80202000, kInsts = 0x80202100, kSounds = 0x80202400, kMaps = 0x80202600;
    // Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
    static constexpr uint32_t kSynth = 0x80203000, kStopOsc = 0x80780000;
    // Kept small so that a test can run the pool dry: the fourth note takes the last state and the
    // fifth finds none.
    static constexpr uint32_t kStateCount = 4;
    FakeAt mask_{os::osSetIntMask, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }};
    FakeAt post_{sdk::aud_evtq_post_event};
    FakeAt priority_{sdk::aud_syn_set_priority};
    FakeAt vol_{sdk::aud_syn_set_vol, [](uint8_t* rdram, RegisterContext* ctx) {
                    g_vol.push_back({arg_u32(rdram, ctx, 1), int16_t(arg_u32(rdram, ctx, 2)), arg_s32(rdram, ctx, 3)});
                }};
    // Reached through the pointer that the constructor stores in the player, not by a direct call.
    // Only argument 0 is recorded, which the oscillator test expects to be the third word of the
    // stopped event.
    FakeAt stop_{kStopOsc, [](uint8_t* rdram, RegisterContext* ctx) { g_stopped.push_back(arg_u32(rdram, ctx, 0)); }};

    AudioSeqp() {
        g_vol.clear();
        g_stopped.clear();
        h.write_u32(kPlayer + seqp::kSynth, kSynth);
        h.write_u32(kPlayer + seqp::kTime, 10000);
        h.write_u16(kPlayer + seqp::kVolume, 0x7FFF);
        h.write_u8(kPlayer + seqp::kMaxChannels, 16);
        h.write_u32(kPlayer + seqp::kChannels, kChans);
        h.write_u32(kPlayer + seqp::kStopOsc, kStopOsc);
        // The free list as creation leaves it: the last array entry first.
        for (uint32_t i = 0; i < kStateCount; ++i) {
            // Each state is pushed in front of the previous one, so state(3) ends up at the head
            // and is the first to be handed out, with state(0) the last.
            h.write_u32(state(i), h.read_u32(kPlayer + seqp::kVoiceFree));
            h.write_u32(kPlayer + seqp::kVoiceFree, state(i));
        }
        // Eight items are enough for these tests. The fullest queue is in
        // NoteKillAndOscillatorStop, where six events are pending at once.
        h.call(sdk::aud_evtq_new, {kPlayer + seqp::kQueue, kItems, 8u});
    }
    static uint32_t state(uint32_t i) { return kStates + vstate::kSize * i; }
    // The voice is embedded in its state. Player routines such as unmap and release are given the
    // voice's address, while lookup and map answer with the state's, so tests convert between the
    // two here.
    static uint32_t voice_of(uint32_t s) { return s + vstate::kVoice; }
    uint32_t chan(uint32_t c, uint32_t off) { return kChans + chan::kSize * c + off; }
    uint32_t map(uint32_t key, uint32_t vel, uint32_t channel) {
        // Bit 8 is set above the key so that a routine storing more than the low byte would show
        // up in the key check.
        h.call(sdk::aud_seqp_map_voice, {kPlayer, key | 0x100u, vel, channel});
        return h.v0();
    }
    std::vector<uint32_t> allocated() {
        std::vector<uint32_t> out;
        // Word 0 of a state is its link to the next one, so this lists the mapped notes from the
        // oldest to the newest.
        for (uint32_t s = h.read_u32(kPlayer + seqp::kVoiceHead); s != 0; s = h.read_u32(s)) out.push_back(s);
        return out;
    }
    // An instrument of sounds with key ranges (and velocity ranges) in order.
    uint32_t instrument(uint32_t i, std::vector<std::array<uint8_t, 4>> ranges) {
        const uint32_t inst = kInsts + 0x80 * i;
        h.write_u16(inst + bank::kInstSoundCount, uint16_t(ranges.size()));
        for (uint32_t k = 0; k < ranges.size(); ++k) {
            // Sounds are 0x10 apart in blocks of 0x40, so four fit before the next index's block.
            // Index 2 can hold five because its fifth, at kSounds + 0xC0, lies where index 3 would
            // start, and no test uses index 3.
            const uint32_t sound = kSounds + 0x40 * i + 0x10 * k, km = kMaps + 0x40 * i + 8 * k;
            h.write_u32(inst + bank::kInstSounds + 4 * k, sound);
            h.write_u32(sound + bank::kSoundKeymap, km);
            // A range is given as lowest velocity, highest velocity, lowest key, highest key.
            h.write_u8(km + bank::kVelMin, ranges[k][0]);
            h.write_u8(km + bank::kVelMax, ranges[k][1]);
            h.write_u8(km + bank::kKeyMin, ranges[k][2]);
            h.write_u8(km + bank::kKeyMax, ranges[k][3]);
        }
        return inst;
    }
    void post(int16_t type, uint32_t word4, uint32_t word8, int32_t delay) {
        constexpr uint32_t kEv = 0x80204000;
        // The same scratch event is refilled for each post, so tests that post several in a row
        // count on the queue keeping its own copy.
        h.fill(kEv, 16, 0);
        h.write_u16(kEv, uint16_t(type));
        h.write_u32(kEv + 4, word4);
        h.write_u32(kEv + 8, word8);
        h.call(sdk::aud_evtq_post_event, {kPlayer + seqp::kQueue, kEv, delay});
    }
    // A pending event as the queue stores it. The delta counts from the event before it, not from
    // now: posts at 3000 and 4000 read back as 3000 and 1000. The third word is left out of the
    // comparison.
    struct Pending {
        int16_t type;
        uint32_t word4;
        int32_t delta;
        bool operator==(const Pending&) const = default;
    };
    std::vector<Pending> pending() {
        std::vector<Pending> out;
        for (uint32_t i = h.read_u32(kPlayer + seqp::kQueue + evtq::kPendingHead); i != 0; i = h.read_u32(i))
            out.push_back(
                {h.read_s16(i + evtq::kEvent), h.read_u32(i + evtq::kEvent + 4), h.read_s32(i + evtq::kDelta)});
        return out;
    }
};

TEST_F(AudioSeqp, ChannelsFromABank) {
    // Filled with a nonzero pattern first, so a field expected to be 0 passes only if the routine
    // really writes it.
    h.fill(kChans, 16 * chan::kSize, 0xAA);
    h.call(sdk::aud_seqp_init_chan_state, {kPlayer});
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(h.read_u32(chan(c, chan::kInstrument)), 0u);
        EXPECT_EQ(h.read_u8(chan(c, chan::kPan)), 64);
        EXPECT_EQ(h.read_u8(chan(c, chan::kVolume)), 127);
        EXPECT_EQ(h.read_u8(chan(c, chan::kPriority)), 5);
        EXPECT_EQ(h.read_u8(chan(c, chan::kFxMix)), 0);
        EXPECT_EQ(h.read_u8(chan(c, chan::kSustain)), 0);
        EXPECT_EQ(h.read_u16(chan(c, chan::kBendRange)), 200);
        EXPECT_EQ(h.read_f32(chan(c, chan::kBend)), 1.0f);
    }
    const uint32_t a = instrument(0, {{0, 127, 0, 127}}), perc = instrument(1, {{0, 127, 0, 127}});
    // The two instruments differ in each of the four figures, so a channel that took one from the
    // wrong instrument would fail.
    for (auto [inst, vol, pan, prio, bend] : {std::tuple{a, 100, 30, 7, 300}, std::tuple{perc, 90, 70, 9, 0}}) {
        h.write_u8(inst + bank::kInstVolume, uint8_t(vol));
        h.write_u8(inst + bank::kInstPan, uint8_t(pan));
        h.write_u8(inst + bank::kInstPriority, uint8_t(prio));
        h.write_u16(inst + bank::kInstBendRange, uint16_t(bend));
    }
    // Slot 0 is empty and the ordinary channels are still expected to get instrument a, so the
    // choice has to skip null entries instead of taking slot 0 as it is.
    h.write_u16(kBank + bank::kCount, 3);
    h.write_u32(kBank + bank::kInstruments, 0); // an empty slot first
    h.write_u32(kBank + bank::kInstruments + 4, a);
    h.write_u32(kBank + bank::kPercussion, perc);
    h.write_u8(chan(3, chan::kFxMix), 55);
    h.call(sdk::aud_seqp_init_from_bank, {kPlayer, kBank});
    for (uint32_t c = 0; c < 16; ++c) {
        // Index 9 is MIDI channel 10, the percussion channel by General MIDI convention, so it
        // alone takes the bank's percussion instrument.
        const bool drums = c == 9;
        EXPECT_EQ(h.read_u32(chan(c, chan::kInstrument)), drums ? perc : a) << c;
        EXPECT_EQ(h.read_u8(chan(c, chan::kVolume)), drums ? 90 : 100);
        EXPECT_EQ(h.read_u8(chan(c, chan::kPan)), drums ? 70 : 30);
        EXPECT_EQ(h.read_u8(chan(c, chan::kPriority)), drums ? 9 : 7);
        EXPECT_EQ(h.read_u16(chan(c, chan::kBendRange)), drums ? 0 : 300);
    }
    EXPECT_EQ(h.read_u8(chan(3, chan::kFxMix)), 0); // the performance state was reset
}

TEST_F(AudioSeqp, NotesMapInNoteOnOrder) {
    // The first two notes share key and channel, so the lookups below have to choose between them
    // by age.
    const uint32_t first = map(60, 100, 2), second = map(60, 90, 2), other = map(61, 80, 2);
    EXPECT_EQ(first, state(3));
    EXPECT_EQ(allocated(), (std::vector<uint32_t>{first, second, other}));
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceTail), other);
    EXPECT_EQ(h.read_u8(first + vstate::kKey), 60); // the low 8 bits
    EXPECT_EQ(h.read_u8(first + vstate::kVelocity), 100);
    EXPECT_EQ(h.read_u8(first + vstate::kChannel), 2);
    EXPECT_EQ(h.read_u32(voice_of(first) + voice::kClient), first);

    auto lookup = [&](uint32_t key, uint32_t channel) {
        h.call(sdk::aud_seqp_lookup_voice, {kPlayer, key, channel});
        return h.v0();
    };
    EXPECT_EQ(lookup(60, 2), first); // the older first
    EXPECT_EQ(lookup(60, 3), 0u);
    h.write_u8(first + vstate::kPhase, 3);
    EXPECT_EQ(lookup(60, 2), second); // a released note is not found
    h.write_u8(second + vstate::kPhase, 4);
    EXPECT_EQ(lookup(60, 2), 0u);
    // Phase 2 is found again, so the lookup passes over phases 3 and 4 and not over every nonzero
    // phase.
    h.write_u8(second + vstate::kPhase, 2);
    EXPECT_EQ(lookup(60, 2), second);

    // The three earlier notes used states 3, 2 and 1, which leaves state 0. With the pool empty
    // the next call answers 0 and must not disturb the list.
    EXPECT_EQ(map(1, 1, 0), state(0));
    EXPECT_EQ(map(1, 1, 0), 0u); // none free

    // Unmapping: the middle, the tail, an unknown voice; each back at the free list's head.
    h.call(sdk::aud_seqp_unmap_voice, {kPlayer, voice_of(second)});
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceFree), second);
    // State 0 is the newest note, so removing it has to move the tail back to the note before it,
    // while the middle removal above left the tail alone.
    h.call(sdk::aud_seqp_unmap_voice, {kPlayer, voice_of(state(0))});
    EXPECT_EQ(allocated(), (std::vector<uint32_t>{first, other}));
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceTail), other);
    h.call(sdk::aud_seqp_unmap_voice, {kPlayer, 0x80205000u});
    h.call(sdk::aud_seqp_unmap_voice, {kPlayer, voice_of(other)});
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceTail), first);
    // Removing the only note left must clear head and tail together, or the next mapping would
    // link onto a freed state.
    h.call(sdk::aud_seqp_unmap_voice, {kPlayer, voice_of(first)});
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceHead), 0u);
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceTail), 0u);
    EXPECT_EQ(h.read_u32(kPlayer + seqp::kVoiceFree), first);
}

TEST_F(AudioSeqp, SoundLookup) {
    struct Case {
        uint32_t inst;
        uint32_t key, vel;
        int sound; // index, -1 for none
    };
    const uint32_t whole = instrument(0, {{0, 127, 0, 127}});
    const uint32_t split = instrument(1, {{0, 127, 0, 59}, {0, 127, 60, 127}});
    // Velocity layers within key ranges: 0..39 soft and loud, 40..79 one, 80..99 soft and loud.
    const uint32_t layers =
        instrument(2, {{0, 63, 0, 39}, {64, 127, 0, 39}, {0, 127, 40, 79}, {0, 63, 80, 99}, {64, 127, 80, 99}});
    // The cases sit on the edges of the ranges, which include both ends: key 59 takes the lower
    // half and 60 the upper, velocity 63 the soft layer and 64 the loud one. Key 10 at velocity
    // 100 must pass a sound whose keys match but whose velocities do not. Keys 100 and 200 lie
    // above their instruments' last range.
    const Case cases[] = {
        {whole, 0, 0, 0},     {whole, 127, 127, 0},  {split, 60, 64, 1},  {split, 59, 64, 0},  {split, 0, 0, 0},
        {layers, 10, 10, 0},  {layers, 10, 100, 1},  {layers, 50, 1, 2},  {layers, 90, 63, 3}, {layers, 90, 64, 4},
        {layers, 99, 127, 4}, {layers, 100, 64, -1}, {split, 200, 0, -1},
    };
    for (const Case& c : cases) {
        h.write_u32(chan(4, chan::kInstrument), c.inst);
        h.call(sdk::aud_seqp_lookup_sound, {kPlayer, c.key, c.vel, 4u});
        // A miss is expected as a null sound address, and a hit as the address stored in the
        // instrument's own table.
        const uint32_t want = c.sound < 0 ? 0 : h.read_u32(c.inst + bank::kInstSounds + 4 * uint32_t(c.sound));
        EXPECT_EQ(h.v0(), want) << c.key << "/" << c.vel;
    }
}

TEST_F(AudioSeqp, VolumePanAndEnvelopeTime) {
    const uint32_t s = state(0), sound = kSounds;
    h.write_u32(s + vstate::kSound, sound);
    h.write_u8(s + vstate::kChannel, 1);
    struct Vol {
        uint8_t tremolo, velocity, gain, sound_vol, chan_vol;
        int16_t player_vol, want;
    };
    // The last row spells out the arithmetic, which truncates at each shift. In the first row 127
    // * 100 * 127 >> 6 is 25201 and 127 * 127 * 0x7FFF >> 14 is 32257; their product >> 15 is
    // 24808. Full settings therefore give 31505 and not 32767, and the last row gives 4096 * 4096
    // >> 15 = 512.
    const Vol vols[] = {
        {127, 100, 127, 127, 127, 0x7FFF, 24808},
        {127, 127, 127, 127, 127, 0x7FFF, 31505},
        {127, 127, 127, 127, 127, 0, 0},
        {0, 127, 127, 127, 127, 0x7FFF, 0},
        {64, 64, 64, 64, 64, 0x4000, int16_t(((64u * 64 * 64 >> 6) * ((64u * 64 * 0x4000) >> 14)) >> 15)},
    };
    for (const Vol& v : vols) {
        h.write_u8(s + vstate::kTremolo, v.tremolo);
        h.write_u8(s + vstate::kVelocity, v.velocity);
        h.write_u8(s + vstate::kEnvGain, v.gain);
        h.write_u8(sound + bank::kSoundVolume, v.sound_vol);
        h.write_u8(chan(1, chan::kVolume), v.chan_vol);
        h.write_u16(kPlayer + seqp::kVolume, uint16_t(v.player_vol));
        h.call(sdk::aud_seqp_voice_volume, {s, kPlayer});
        EXPECT_EQ(int16_t(h.v0()), v.want) << int(v.velocity);
    }
    // The two pans add around a centre of 64 and clamp to 0..127: 70 + 60 - 64 is 66, 127 + 127 -
    // 64 is 190 and becomes 127, and 0 + 10 - 64 becomes 0.
    const std::tuple<uint8_t, uint8_t, uint32_t> pans[] = {
        {127, 127, 127}, {0, 10, 0}, {64, 64, 64}, {70, 60, 66}, {10, 54, 0}};
    for (auto [cp, sp, want] : pans) {
        h.write_u8(chan(1, chan::kPan), cp);
        h.write_u8(sound + bank::kSoundPan, sp);
        h.call(sdk::aud_seqp_voice_pan, {s, kPlayer});
        EXPECT_EQ(h.v0(), want) << int(cp) << "+" << int(sp);
    }
    h.write_u32(s + vstate::kEnvEnd, 5000);
    // A time past the end must not come out negative: 6000 against an end of 5000 is expected to
    // give 1000.
    for (auto [time, want] : {std::pair{4000, 1000}, {6000, 1000}, {4500, 500}, {5000, 0}}) {
        h.call(sdk::aud_seqp_env_time_left, {s, time});
        EXPECT_EQ(h.v0_s32(), want) << time;
    }
}

TEST_F(AudioSeqp, ReleaseCancelsTheAttackAndPostsTheNoteEnd) {
    const uint32_t s = map(60, 100, 0), v = voice_of(s), t = map(61, 100, 0), other = voice_of(t);
    // Starts above 0 so that the check for 0 after the release proves a write.
    h.write_u16(v + voice::kPriority, 5);
    post(6, v, 0, 3000);     // the voice's envelope event
    post(6, other, 0, 4000); // another voice's
    post(7, v, 0, 5000);
    h.call(sdk::aud_seqp_release_voice, {kPlayer, v, 2500});
    EXPECT_EQ(h.sp(), h.call_sp());
    // In times from now the queue holds 2500, 4000 and 5000. The voice's own type 6 event at 3000
    // is gone, and the others keep their times because the deltas after it were adjusted.
    EXPECT_EQ(pending(), (std::vector<Pending>{{5, v, 2500}, {6, other, 1500}, {7, v, 1000}}));
    EXPECT_EQ(h.read_u8(s + vstate::kVelocity), 0);
    EXPECT_EQ(h.read_u8(s + vstate::kEnvPhase), 3);
    EXPECT_EQ(h.read_u8(s + vstate::kEnvGain), 0);
    // The player's time of 10000, set in the constructor, plus the release time of 2500.
    EXPECT_EQ(h.read_s32(s + vstate::kEnvEnd), 12500);
    EXPECT_EQ(h.read_s16(v + voice::kPriority), 0);
    EXPECT_EQ(g_vol, (std::vector<VolCall>{{v, 0, 2500}}));

    // Past the attack the envelope events stay.
    h.write_u8(t + vstate::kEnvPhase, 1);
    h.call(sdk::aud_seqp_release_voice, {kPlayer, other, 100});
    // The three events left from before plus the new note end. The type 6 event of this voice is
    // still among them, unlike in the first release.
    EXPECT_EQ(pending().size(), 4u);
    EXPECT_EQ(pending()[0], (Pending{5, other, 100}));
}

TEST_F(AudioSeqp, NoteKillAndOscillatorStop) {
    const uint32_t s = map(60, 100, 0), v = voice_of(s), w = voice_of(map(62, 100, 0));
    auto kill = [&](uint32_t voice, int32_t time) {
        h.call(sdk::aud_seqp_voice_needs_note_kill, {kPlayer, voice, time});
        return h.v0();
    };
    post(7, v, 0, 10000);
    post(5, v, 0, 40000);
    post(5, w, 0, 60000);
    // The note end of v is due at 40000, before the limit of 50000. Its type 7 event at 10000 must
    // not be taken for one.
    EXPECT_EQ(kill(v, 50000), 0u); // ends within the kill time: left alone
    EXPECT_EQ(pending().size(), 3u);
    EXPECT_EQ(kill(w, 50000), 1u); // removed
    // The remaining deltas add up to 10000 and 40000, the times at which they were posted.
    EXPECT_EQ(pending(), (std::vector<Pending>{{7, v, 10000}, {5, v, 30000}}));
    EXPECT_EQ(kill(0x80205000u, 0), 1u); // no note end at all

    // Tremolo and vibrato events of the state are stopped through the callback; the walk ends
    // once both flags are clear.
    post(22, s, 0xA1, 100);
    post(23, s + 8, 0xB0, 150);
    post(23, s, 0xA2, 200);
    post(22, s, 0xA3, 300);
    // Both flags are set, so the walk has one event of each kind to stop.
    h.write_u8(s + vstate::kOscFlags, 3);
    h.call(sdk::aud_seqp_stop_osc, {kPlayer, s});
    EXPECT_EQ(g_stopped, (std::vector<uint32_t>{0xA1, 0xA2}));
    EXPECT_EQ(h.read_u8(s + vstate::kOscFlags), 0);
    // The event of s + 8 is passed over because its state differs, and the last event of s stays
    // because both flags were already clear. Its delta of 150 still means 300 from now.
    EXPECT_EQ(pending(), (std::vector<Pending>{{23, s + 8, 150}, {22, s, 150}, {7, v, 9700}, {5, v, 30000}}));
}

TEST_F(AudioSeqp, CentsToRatio) {
    // The routine reads its factors for one cent up and one cent down from guest memory, so they
    // have to be planted before the first call.
    h.write_f32(sdk::data::cent_up, float(std::pow(2.0, 1.0 / 1200)));
    h.write_f32(sdk::data::cent_down, float(std::pow(2.0, -1.0 / 1200)));
    // The tolerance widens with the number of cents, from exact at 0 to 1e-3 for an octave, to
    // leave room for single-precision rounding. 100 cents is a semitone, the twelfth root of 2.
    for (auto [cents, want, tol] : {std::tuple{0, 1.0, 0.0},
                                    {1200, 2.0, 1e-3},
                                    {-1200, 0.5, 1e-3},
                                    {100, 1.0594631, 1e-5},
                                    {-1, std::pow(2.0, -1.0 / 1200), 1e-7}}) {
        h.call(sdk::aud_cents_to_ratio, {cents});
        EXPECT_NEAR(h.f0(), want, tol) << cents;
    }
}

} // namespace
