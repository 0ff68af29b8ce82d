// The compact-sequence player on the translated synthesizer: its states from play to a completed
// stop, and a tempo change that keeps the queued note-offs' length in ticks. Its MIDI-file twin
// on the same synthesizer: the notes it plays against a straight reading of the file.
#include "../../tests/sdk_fixture.hpp"
#include "../../tests/sdk_routines.hpp"
#include "../../tests/smf_reference.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

struct Due {
    int16_t type;
    int32_t at; // player time in microseconds
    bool operator==(const Due&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Due& d) { return o << "{" << d.type << ", " << d.at << "}"; }

class AudioCseqp : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kConfig = 0x80201000, kSynth = 0x80201100;
    static constexpr uint32_t kPlayerCfg = 0x80201200, kPlayer = 0x80201300, kReader = 0x80201400, kSeq = 0x80202000;
    static constexpr uint32_t kBank = 0x80203000, kInst = 0x80203100, kSound = 0x80203200, kEnv = 0x80203240;
    // Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
    static constexpr uint32_t kKeymap = 0x80203280, kWave = 0x802032C0, kDmaSetup = 0x80780200;
    AllSdkRoutines all_;
    FakeAt mask_{os::osSetIntMask, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }};
    FakeAt dma_{kDmaSetup, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x80780100); }};

    AudioCseqp() {
        h.plant_rodata({{sdk::data::us_per_second, 1e6},
                        {sdk::data::frame_us_per_second, 1e6},
                        {sdk::data::cseqp_default_tempo, 500000.0f}});
        h.write_f32(sdk::data::cent_up, 1.0005778f);
        h.write_f32(sdk::data::cent_down, 0.9994225f);
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x40000u});
        h.write_u32(kConfig + config::kPvoices, 4);
        h.write_u32(kConfig + config::kUpdates, 64);
        h.write_u32(kConfig + config::kDmaSetup, kDmaSetup);
        h.write_u32(kConfig + config::kHeap, kHeap);
        h.write_u32(kConfig + config::kOutputRate, 32000);
        h.call(sdk::aud_init, {kSynth, kConfig});
        // A bank of one instrument with one sound over every key and velocity.
        h.write_u16(kBank + bank::kCount, 1);
        h.write_u32(kBank + bank::kInstruments, kInst);
        h.write_u8(kInst + bank::kInstVolume, 127);
        h.write_u8(kInst + bank::kInstPan, 64);
        h.write_u8(kInst + bank::kInstPriority, 5);
        h.write_u16(kInst + bank::kInstSoundCount, 1);
        h.write_u32(kInst + bank::kInstSounds, kSound);
        h.write_u32(kSound + bank::kSoundEnvelope, kEnv);
        h.write_u32(kSound + bank::kSoundKeymap, kKeymap);
        h.write_u32(kSound + bank::kSoundWave, kWave);
        h.write_u8(kSound + bank::kSoundVolume, 127);
        h.write_u8(kSound + bank::kSoundPan, 64);
        h.write_words(kEnv, std::vector<uint32_t>{1000, 2000, 3000});
        h.write_u8(kEnv + 0x0C, 127);
        h.write_u8(kEnv + 0x0D, 100);
        h.write_block(kKeymap, std::vector<uint8_t>{0, 127, 0, 127, 60, 0});
        h.write_u32(kWave + wavetable::kType, 1u << 24);
        // The player: 4 voices, 32 events, 16 channels.
        h.write_u32(kPlayerCfg + 0x00, 4);
        h.write_u32(kPlayerCfg + 0x04, 32);
        h.write_u8(kPlayerCfg + 0x08, 16);
        h.write_u32(kPlayerCfg + 0x0C, kHeap);
        h.call(sdk::aud_cseqp_new, {kPlayer, kPlayerCfg});
        EXPECT_EQ(h.sp(), h.call_sp());
        EXPECT_EQ(h.read_u32(kSynth + synth::kPlayers), kPlayer);
        EXPECT_EQ(h.read_s32(kPlayer + 0x24), 488);
        EXPECT_EQ(step(), 16000); // the API tick starts
    }
    // One sequence track at division 1000; the default tempo gives 500 microseconds a tick.
    void sequence(const std::vector<uint8_t>& track) {
        h.fill(kSeq, 0x44, 0);
        h.write_u32(kSeq, 0x44);
        h.write_u32(kSeq + 0x40, 1000);
        h.write_block(kSeq + 0x44, track);
        h.call(sdk::aud_cseq_new, {kReader, kSeq});
        h.call(sdk::aud_cseqp_set_bank, {kPlayer, kBank});
        h.call(sdk::aud_cseqp_set_seq, {kPlayer, kReader});
        h.call(sdk::aud_cseqp_play, {kPlayer});
    }
    int32_t step() {
        h.call(sdk::aud_cseqp_voice_handler, {kPlayer});
        EXPECT_EQ(h.sp(), h.call_sp());
        return h.v0_s32();
    }
    int32_t now() { return h.read_s32(kPlayer + seqp::kTime); }
    int32_t state() {
        h.call(sdk::aud_cseqp_get_state, {kPlayer});
        return h.v0_s32();
    }
    // The event in the player's hand (due now) and the pending ones, with their times.
    std::vector<Due> due() {
        std::vector<Due> out = {{h.read_s16(kPlayer + 0x38), now()}};
        int32_t at = now();
        for (uint32_t i = h.read_u32(kPlayer + seqp::kQueue + evtq::kPendingHead); i != 0; i = h.read_u32(i)) {
            at += h.read_s32(i + evtq::kDelta);
            out.push_back({h.read_s16(i + evtq::kEvent), at});
        }
        return out;
    }
    uint32_t voices() {
        uint32_t n = 0;
        for (uint32_t s = h.read_u32(kPlayer + seqp::kVoiceHead); s != 0; s = h.read_u32(s)) ++n;
        return n;
    }
};

// The requests posted now run at the next call. A note of 1000 ticks sounds; the stop drops the
// pending sequence step, releases the note over 50000 us and completes once the release is over.
TEST_F(AudioCseqp, StopGoesThroughItsStates) {
    h.call(sdk::aud_cseqp_stop, {kPlayer}); // stop while stopped: nothing
    sequence({0x00, 0x90, 0x3C, 0x64, 0x87, 0x68, 0x87, 0x68, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(state(), 0);
    step(); // the stop, bank, sequence and play requests at 16000
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(h.read_s32(kPlayer + 0x24), 500);
    EXPECT_EQ(voices(), 1u);
    EXPECT_EQ(now(), 16000 + 1000); // the envelope's decay step, the attack's length on
    EXPECT_EQ(due(), (std::vector<Due>{{6, 17000}, {9, 32000}, {21, 516000}, {0, 516000}}));

    h.call(sdk::aud_cseqp_play, {kPlayer}); // play while playing: nothing
    h.call(sdk::aud_cseqp_stop, {kPlayer});
    h.call(sdk::aud_cseqp_stop, {kPlayer}); // the second finds the player stopping
    step();
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(now(), 32000);
    // The note-off and the sequence step are gone; the note ends 50000 us after the request,
    // and the final stop waits behind it.
    EXPECT_EQ(due(), (std::vector<Due>{{9, 32000}, {5, 67000}, {16, 67000}}));
    while (now() < 67000) {
        EXPECT_EQ(state(), 2) << now();
        step();
    }
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(voices(), 1u);
    step();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(voices(), 0u);
    EXPECT_EQ(h.read_u32(kSynth + synth::kAllocVoices), 0u); // the physical voice was given back
}

TEST_F(AudioCseqp, TheSequenceEndingStopsThePlayer) {
    sequence({0x00, 0x90, 0x3C, 0x64, 0x0A, 0x14, 0xFF, 0x2F, 0x00});
    std::vector<int32_t> states;
    for (int i = 0; i < 20 && (states.empty() || states.back() != 0); ++i) {
        step();
        if (states.empty() || states.back() != state()) states.push_back(state());
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 0}));
}

// A note-off due 10 ticks on at 500 us a tick; 2 ticks later the tempo doubles the tick length:
// the note-off stays 8 ticks away, now 8000 us, while the API tick keeps its time.
TEST_F(AudioCseqp, ATempoChangeKeepsTheNoteOffTicks) {
    sequence({0x00, 0x90, 0x3C, 0x64, 0x0A, 0x02, 0xFF, 0x51, 0x0F, 0x42, 0x40, 0x81, 0x00, 0xFF, 0x2F, 0x00});
    step();
    EXPECT_EQ(due(), (std::vector<Due>{{6, 17000}, {0, 17000}, {21, 21000}, {9, 32000}}));
    step(); // the tempo at 17000
    EXPECT_EQ(h.read_s32(kPlayer + 0x24), 1000);
    EXPECT_EQ(due(), (std::vector<Due>{{21, 25000}, {9, 32000}, {0, 17000 + 128000}}));
    step();
    EXPECT_EQ(h.read_u8(h.read_u32(kPlayer + seqp::kVoiceHead) + vstate::kPhase), 3); // released
}

// The notes that reach the voice state: a note on maps a voice, a note off releases it.
struct Note {
    int32_t at; // player time in microseconds
    bool on;
    uint8_t key, chan;
    bool operator==(const Note&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Note& n) {
    return o << "{" << n.at << (n.on ? ", on " : ", off ") << int(n.key) << ", ch " << int(n.chan) << "}";
}
std::vector<Note> g_notes;
constexpr uint32_t kMidiPlayer = 0x80201600, kMidiReader = 0x80201700, kMidiImage = 0x80204000;
void record_map(uint8_t* rdram, RegisterContext* ctx) {
    if (arg_u32(rdram, ctx, 0) == kMidiPlayer)
        g_notes.push_back({rdram_read_s32(rdram, kMidiPlayer + seqp::kTime), true, uint8_t(arg_u32(rdram, ctx, 1)),
                           uint8_t(arg_u32(rdram, ctx, 3))});
    sdk::aud_seqp_map_voice.func(rdram, ctx);
}
void record_release(uint8_t* rdram, RegisterContext* ctx) {
    if (arg_u32(rdram, ctx, 0) == kMidiPlayer) {
        const uint32_t s = rdram_read_u32(rdram, arg_u32(rdram, ctx, 1) + voice::kClient);
        g_notes.push_back({rdram_read_s32(rdram, kMidiPlayer + seqp::kTime), false,
                           rdram_read_u8(rdram, s + vstate::kKey), rdram_read_u8(rdram, s + vstate::kChannel)});
    }
    sdk::aud_seqp_release_voice.func(rdram, ctx);
}

class AudioSeqpMidi : public AudioCseqp {
protected:
    FakeAt map_{sdk::aud_seqp_map_voice, record_map};
    FakeAt release_{sdk::aud_seqp_release_voice, record_release};

    AudioSeqpMidi() {
        g_notes.clear();
        h.write_f32(sdk::data::seqp_default_tempo, 500000.0f); // the default tempo
        h.write_u8(kPlayerCfg + 0x09, 0x5A);
        h.call(sdk::aud_seqp_new, {kMidiPlayer, kPlayerCfg});
        EXPECT_EQ(h.sp(), h.call_sp());
        EXPECT_EQ(h.read_u32(kMidiPlayer + player::kHandler), sdk::aud_seqp_voice_handler);
        EXPECT_EQ(h.read_u8(kMidiPlayer + 0x35), 0x5A);
        EXPECT_EQ(step_midi(), 16000); // the API tick starts
    }
    // The player's requests, posted as the game's API would.
    void request(int16_t type, uint32_t w4 = 0, uint32_t w8 = 0, uint32_t w12 = 0) {
        constexpr uint32_t kEv = 0x80201800;
        h.fill(kEv, 16, 0);
        h.write_u16(kEv, uint16_t(type));
        h.write_words(kEv + 4, std::vector<uint32_t>{w4, w8, w12});
        h.call(sdk::aud_evtq_post_event, {kMidiPlayer + seqp::kQueue, kEv, 0u});
    }
    void open(const std::vector<uint8_t>& f) {
        h.write_block(kMidiImage, f);
        h.call(sdk::aud_seq_new, {kMidiReader, kMidiImage, uint32_t(f.size())});
        request(14, kBank);
        request(13, kMidiReader);
    }
    int32_t step_midi() {
        h.call(sdk::aud_seqp_voice_handler, {kMidiPlayer});
        EXPECT_EQ(h.sp(), h.call_sp());
        return h.v0_s32();
    }
    int32_t midi_state() { return h.read_s32(kMidiPlayer + 0x2C); }
    // Steps until the player has stopped again; the player times seen at each step.
    void play_out(int most = 1000) {
        request(15);
        for (int i = 0; i < most && !(i > 0 && midi_state() == 0); ++i) step_midi();
    }
};

// The notes as the file says, at 16000 us on (when play runs): each delta times the tick length
// of the tempo in force, microseconds per quarter note / ticks per quarter note.
std::vector<Note> expected_notes(const std::vector<uint8_t>& f, uint32_t division, uint32_t tempo) {
    std::vector<uint32_t> tempos;
    const std::vector<Ev> events = reference(f, &tempos);
    std::vector<Note> out;
    int32_t at = 16000;
    size_t next_tempo = 0;
    for (const Ev& e : events) {
        at += int32_t(e.delta * (tempo / division));
        if (e.type == 3) tempo = tempos.at(next_tempo++);
        const uint8_t kind = e.status & 0xF0;
        if (e.type == 1 && (kind == 0x80 || kind == 0x90))
            out.push_back({at, kind == 0x90 && e.d2 != 0, e.d1, uint8_t(e.status & 0x0F)});
    }
    return out;
}

TEST_F(AudioSeqpMidi, PlaysTheNotesTheFileHolds) {
    std::vector<uint8_t> ev;
    auto add = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
        put_var(ev, delta);
        ev.insert(ev.end(), bytes);
    };
    add(0, {0x90, 0x3C, 0x64});
    add(48, {0x3E, 0x50}); // running status
    add(48, {0x80, 0x3C, 0x00});
    add(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}); // 1000000 us a quarter: 10416 us a tick
    add(24, {0x90, 0x3E, 0x00});                  // a note on of velocity 0 ends the note
    add(0, {0xC1, 0x00});
    add(12, {0x91, 0x40, 0x7F});
    add(0, {0xB1, 0x07, 0x50});
    add(200, {0x81, 0x40, 0x40});
    add(10, {0xFF, 0x2F, 0x00});
    const std::vector<uint8_t> f = smf(ev);
    open(f);
    play_out();
    EXPECT_EQ(midi_state(), 0);
    const std::vector<Note> want = expected_notes(f, 96, 500000);
    ASSERT_EQ(want.size(), 6u);
    EXPECT_EQ(g_notes, want);
    EXPECT_EQ(h.read_u32(kMidiPlayer + seqp::kVoiceHead), 0u);
}

// Loop markers around the second note: a count of 2 plays it three times and then the track
// to its end, -1 loops for ever, 0 ignores the markers.
TEST_F(AudioSeqpMidi, LoopMarkers) {
    const std::vector<uint8_t> f =
        smf({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x60, 0x90, 0x3E, 0x64, 0x60, 0x80,
             0x3E, 0x00, 0x60, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x00, 0x0A, 0xFF, 0x2F, 0x00});
    constexpr uint32_t kStart = 0x80201900, kEnd = 0x80201910;
    struct Case {
        int32_t count, plays_of_62;
        bool ends;
    };
    for (const Case& c : {Case{2, 3, true}, Case{0, 1, true}, Case{-1, -1, false}}) {
        SCOPED_TRACE(c.count);
        g_notes.clear();
        open(f);
        h.call(sdk::aud_seq_new_marker, {kMidiReader, kStart, 150u}); // reached at the note on of 62
        h.call(sdk::aud_seq_new_marker, {kMidiReader, kEnd, 384u});
        request(11, kStart, kEnd, uint32_t(c.count));
        play_out(400);
        int32_t plays = 0, ons = 0;
        for (const Note& n : g_notes) {
            ons += n.on;
            plays += n.on && n.key == 0x3E;
        }
        if (c.ends) {
            EXPECT_EQ(midi_state(), 0);
            EXPECT_EQ(plays, c.plays_of_62);
            EXPECT_EQ(ons, c.plays_of_62 + 2);
            EXPECT_EQ(h.read_s32(kMidiPlayer + 0x84), 0);
            EXPECT_EQ(g_notes.back(), (Note{g_notes.back().at, false, 0x40, 0}));
        } else {
            EXPECT_EQ(midi_state(), 1);
            EXPECT_GE(plays, 5);       // 400 steps of the 16000 us tick hold about six loops
            EXPECT_EQ(ons, plays + 1); // never past the loop's end
            request(17);               // stopping, then the final stop
            for (int i = 0; i < 400 && midi_state() != 0; ++i) step_midi();
            EXPECT_EQ(midi_state(), 0);
        }
        EXPECT_EQ(h.read_u32(kMidiPlayer + seqp::kVoiceHead), 0u);
    }
}

} // namespace
