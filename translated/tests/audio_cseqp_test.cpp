// The compact-sequence player on the translated synthesizer: its states from play to a completed
// stop, and a tempo change that keeps the queued note-offs' length in ticks.
#include "../main/sdk/audio.hpp"
#include "sdk_routines.hpp"
#include "sdk_fixture.hpp"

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
    static constexpr uint32_t kKeymap = 0x80203280, kWave = 0x802032C0, kDmaSetup = 0x80070200;
    AllSdkRoutines all_;
    FakeAt mask_{kOsSetIntMask, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }};
    FakeAt dma_{kDmaSetup, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x80070100); }};

    AudioCseqp() {
        h.plant_rodata({{kUsPerSecondConst, 1e6}, {0x800406E8u, 1e6}, {0x80040684u, 500000.0f}});
        h.write_f32(0x80040A80, 1.0005778f);
        h.write_f32(0x80040A84, 0.9994225f);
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

} // namespace
