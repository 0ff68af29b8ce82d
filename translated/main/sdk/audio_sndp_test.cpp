// The sound player: slots and their volumes, and a sound's envelope carried out as voice
// operations at the times its pitch gives.
#include "../../tests/sdk_fixture.hpp"
#include "../../tests/sdk_routines.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

struct Op {
    char what; // a alloc, s start, v volume, p pan, f pitch, x fx mix, t stop, r free
    uint32_t value, time;
    bool operator==(const Op&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Op& op) {
    return o << "{" << op.what << ", " << op.value << ", " << op.time << "}";
}
std::vector<Op> g_ops;
template <char W>
void record(uint8_t* rdram, RegisterContext* ctx) {
    g_ops.push_back(
        {W, W == 'a' || W == 't' || W == 'r' ? 0 : arg_u32(rdram, ctx, 2), W == 'v' ? arg_u32(rdram, ctx, 3) : 0});
    set_result_u32(ctx, 1);
}

class AudioSndp : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kSynth = 0x80201000, kCfg = 0x80201100;
    static constexpr uint32_t kPlayer = 0x80201200, kSounds = 0x80202000, kEnv = 0x80203000;
    AllSdkRoutines all_;
    FakeAt mask_{os::osSetIntMask, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }};
    FakeAt alloc_{sdk::aud_syn_alloc_voice, record<'a'>}, start_{sdk::aud_syn_start_voice, record<'s'>},
        vol_{sdk::aud_syn_set_vol, record<'v'>};
    FakeAt pan_{sdk::aud_syn_set_pan, record<'p'>}, pitch_{sdk::aud_syn_set_pitch, record<'f'>},
        fx_{sdk::aud_syn_set_fx_mix, record<'x'>};
    FakeAt stop_{sdk::aud_syn_stop_voice, record<'t'>}, free_{sdk::aud_syn_free_voice, record<'r'>};

    AudioSndp() {
        g_ops.clear();
        h.plant_rodata({{sdk::data::sndp_max_quotient, 2147483647.0},
                        {sdk::data::sndp_min_pitch, 0.0001},
                        {sdk::data::sndp_min_pitch_replacement, 1e-7f}});
        h.write_u32(sdk::data::aud_globals, kSynth);
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x10000u});
        h.write_words(kCfg, std::vector<uint32_t>{20, 32, kHeap});
        h.call(sdk::aud_sndp_new, {kPlayer, kCfg});
        EXPECT_EQ(h.sp(), h.call_sp());
        EXPECT_EQ(h.read_u32(kSynth + synth::kPlayers), kPlayer);
    }
    // A sound of sample volume vol and pan pan with an envelope of its own.
    uint32_t sound(uint32_t i, uint8_t vol, uint8_t pan, std::array<int32_t, 3> times, uint8_t attack_vol = 127,
                   uint8_t decay_vol = 64) {
        const uint32_t s = kSounds + 0x20 * i, env = kEnv + 0x20 * i;
        h.write_u32(s + bank::kSoundEnvelope, env);
        h.write_u32(s + bank::kSoundWave, 0x80300000 + i);
        h.write_u8(s + bank::kSoundVolume, vol);
        h.write_u8(s + bank::kSoundPan, pan);
        for (uint32_t k = 0; k < 3; ++k) h.write_u32(env + 4 * k, uint32_t(times[k]));
        h.write_u8(env + 0x0C, attack_vol);
        h.write_u8(env + 0x0D, decay_vol);
        return s;
    }
    int32_t alloc(uint32_t s) {
        h.call(sdk::aud_sndp_allocate, {kPlayer, s});
        return h.v0_s32();
    }
    int32_t slot_state(int32_t id) {
        h.call(sdk::aud_sndp_set_sound, {kPlayer, uint32_t(id)});
        h.call(sdk::aud_sndp_get_state, {kPlayer});
        return h.v0_s32();
    }
    int16_t slot_volume(int32_t id) { return h.read_s16(h.read_u32(kPlayer + 0x40) + 48 * uint32_t(id) + 0x2C); }
    int32_t step() {
        h.call(sdk::aud_sndp_voice_handler, {kPlayer});
        EXPECT_EQ(h.sp(), h.call_sp());
        return h.v0_s32();
    }
};

TEST_F(AudioSndp, SlotsAndTheirVolumes) {
    const uint32_t loud = sound(0, 127, 64, {1000, 1000, 1000}), half = sound(1, 64, 64, {1000, 1000, 1000});
    EXPECT_EQ(alloc(loud), 0);
    EXPECT_EQ(slot_volume(0), 32767);
    EXPECT_EQ(alloc(half), 1);
    EXPECT_EQ(slot_volume(1), 16512);
    for (int32_t i = 2; i < 20; ++i) EXPECT_EQ(alloc(loud), i);
    EXPECT_EQ(alloc(loud), -1); // the 21st
    h.call(sdk::aud_sndp_set_sound, {kPlayer, 7u});
    h.call(sdk::aud_sndp_deallocate, {kPlayer, 7u});
    EXPECT_EQ(h.read_s32(kPlayer + 0x3C), -1); // the selection went with it
    EXPECT_EQ(alloc(half), 7);
    // A playing slot stays allocated.
    h.call(sdk::aud_sndp_set_sound, {kPlayer, 3u});
    h.call(sdk::aud_sndp_play, {kPlayer});
    step();
    EXPECT_EQ(slot_state(3), 1);
    h.call(sdk::aud_sndp_deallocate, {kPlayer, 3u});
    EXPECT_EQ(alloc(loud), -1);
}

// Attack, decay and release at pitch 2.0 take half their times; pans clamp at both ends.
TEST_F(AudioSndp, AnEnvelopeAtTwiceThePitch) {
    const uint32_t s = sound(0, 127, 64, {1000, 4000, 2000});
    ASSERT_EQ(alloc(s), 0);
    h.call(sdk::aud_sndp_set_sound, {kPlayer, 0u});
    h.call(sdk::aud_sndp_set_pitch, {kPlayer, 2.0f});
    h.call(sdk::aud_sndp_set_pan, {kPlayer, 0x100u}); // 0 with sample pan 64
    h.call(sdk::aud_sndp_play, {kPlayer});
    h.call(sdk::aud_sndp_play, {kPlayer}); // queued too, and ignored
    EXPECT_EQ(step(), 500);                // the API tick, the requests, then the decay 1000 / 2 on
    EXPECT_EQ(g_ops, (std::vector<Op>{{'a', 0, 0},
                                      {'s', 0x80300000, 0},
                                      {'p', 0, 0},
                                      {'v', 32767, 1000},
                                      {'f', f32_bits(2.0f), 0},
                                      {'x', 0, 0}}));
    g_ops.clear();
    EXPECT_EQ(step(), 2000); // the decay: 64/127 of the volume over 4000 / 2
    EXPECT_EQ(g_ops, (std::vector<Op>{{'v', 16512, 2000}}));
    g_ops.clear();
    EXPECT_EQ(step(), 1000); // the stop: release over 2000 / 2
    EXPECT_EQ(g_ops, (std::vector<Op>{{'v', 0, 1000}}));
    EXPECT_EQ(slot_state(0), 2);
    g_ops.clear();
    step(); // the end
    EXPECT_EQ(g_ops, (std::vector<Op>{{'t', 0, 0}, {'r', 0, 0}}));
    EXPECT_EQ(slot_state(0), 0);

    // Pan 127 with sample pan 127 clamps from 190.
    const uint32_t right = sound(1, 127, 127, {1000, -1, 0});
    ASSERT_EQ(alloc(right), 1);
    h.call(sdk::aud_sndp_set_sound, {kPlayer, 1u});
    h.call(sdk::aud_sndp_set_pan, {kPlayer, 127u});
    h.call(sdk::aud_sndp_play, {kPlayer});
    g_ops.clear();
    while (g_ops.empty()) step();
    EXPECT_EQ(g_ops[2], (Op{'p', 127, 0}));
}

// Decay time -1 holds until stopped; a release of 0 ends the sound in the same call, its other
// events with it; a pitch of 0 becomes the minimum ratio, and a delay too long for 32 bits the
// largest one.
TEST_F(AudioSndp, HoldsImmediateEndsAndExtremePitches) {
    const uint32_t held = sound(0, 127, 64, {1000, -1, 0});
    ASSERT_EQ(alloc(held), 0);
    h.call(sdk::aud_sndp_set_sound, {kPlayer, 0u});
    h.call(sdk::aud_sndp_play, {kPlayer});
    step();
    g_ops.clear();
    for (int i = 0; i < 5; ++i) step(); // the decay event and API ticks: nothing changes
    EXPECT_TRUE(g_ops.empty());
    EXPECT_EQ(slot_state(0), 1);
    h.call(sdk::aud_sndp_set_vol, {kPlayer, 0x4000u});
    h.call(sdk::aud_sndp_stop, {kPlayer});
    step();
    EXPECT_EQ(g_ops, (std::vector<Op>{{'v', 0x4000 * 64 / 127, 1000}, {'v', 0, 0}, {'t', 0, 0}, {'r', 0, 0}}));
    EXPECT_EQ(slot_state(0), 0);

    const uint32_t slow = sound(1, 127, 64, {10000, 1000, 1000});
    ASSERT_EQ(alloc(slow), 1);
    h.call(sdk::aud_sndp_set_sound, {kPlayer, 1u});
    h.call(sdk::aud_sndp_set_pitch, {kPlayer, 0.0f});
    h.call(sdk::aud_sndp_play, {kPlayer});
    g_ops.clear();
    step();
    ASSERT_FALSE(g_ops.empty());
    EXPECT_EQ(g_ops[4], (Op{'f', f32_bits(1e-7f), 0}));
    // The decay lies 10000 / 1e-7 on: posted with the largest delay, which the queue keeps as
    // its end marker, behind the API tick now in hand.
    std::vector<std::pair<int16_t, uint32_t>> pending;
    for (uint32_t i = h.read_u32(kPlayer + 0x14 + evtq::kPendingHead); i != 0; i = h.read_u32(i))
        pending.push_back({h.read_s16(i + evtq::kEvent), h.read_u32(i + evtq::kDelta)});
    EXPECT_EQ(h.read_s16(kPlayer + 0x28), 5);
    EXPECT_EQ(pending, (std::vector<std::pair<int16_t, uint32_t>>{{6, 0}}));
}

} // namespace
