// The envelope mixer: updates applied at their sample offsets, the sub-frames between them, and
// the volumes, targets and rates its commands carry.
#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kSrcPull = 0x80780000, kSrcParam = 0x80780040, kMarker = 0xEE000000;
std::vector<std::pair<uint32_t, uint32_t>> g_pulled; // (n, t)
std::vector<std::pair<uint32_t, uint32_t>> g_params;

void src_pull(uint8_t* rdram, RegisterContext* ctx) {
    g_pulled.push_back({arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3)});
    set_result_u32(ctx, emit(rdram, arg_u32(rdram, ctx, 4), {kMarker, arg_u32(rdram, ctx, 2)}));
}
void src_param(uint8_t* rdram, RegisterContext* ctx) {
    g_params.push_back({arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2)});
    set_result_u32(ctx, 0);
}

int16_t table_gain(int p) { return int16_t(0x7FFF - 200 * p); }

class AudioEnvMixer : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kEnv = 0x80200100, kSrc = 0x80200200,
                              kSynth = 0x80200300, kRecs = 0x80200400, kList = 0x80220000;
    FakeAt filter_new_{sdk::aud_filter_new};
    FakeAt alloc_{sdk::aud_heap_alloc};
    FakeAt free_param_{sdk::aud_free_param};
    FakeAt free_pvoice_{sdk::aud_free_pvoice};
    FakeAt pull_{kSrcPull, src_pull};
    FakeAt param_{kSrcParam, src_param};
    uint32_t next_rec_ = kRecs;

    AudioEnvMixer() {
        g_pulled.clear();
        g_params.clear();
        for (int p = 0; p < 128; ++p)
            h.write_u16(sdk::data::aud_eqpower_table + 2 * uint32_t(p), uint16_t(table_gain(p)));
        h.write_u32(sdk::data::aud_globals, kSynth);
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x1000u});
        h.fill(kEnv, 0x4C, 0xAA);
        h.call(sdk::aud_envmixer_new, {kEnv, kHeap});
        h.call(sdk::aud_filter_new, {kSrc, kSrcPull, kSrcParam, 0u});
        h.call(sdk::aud_envmixer_param, {kEnv, uint32_t(kOpSetSource), kSrc});
    }
    uint32_t add(uint32_t offset, int16_t type, uint32_t data, uint32_t second = 0) {
        const uint32_t r = next_rec_;
        next_rec_ += 0x20;
        h.fill(r, 0x20, 0);
        h.write_u32(r + update::kOffset, offset);
        h.write_u16(r + update::kType, uint16_t(type));
        h.write_u32(r + update::kData, data);
        h.write_u32(r + update::kSecond, second);
        h.call(sdk::aud_envmixer_param, {kEnv, uint32_t(kOpAddUpdate), r});
        return r;
    }
    std::vector<Acmd> pull(uint32_t n, uint32_t t) {
        h.call(sdk::aud_envmixer_pull, {kEnv, 0u, n, t, kList});
        EXPECT_EQ(h.sp(), h.call_sp());
        std::vector<Acmd> out;
        for (uint32_t at = kList; at < h.v0(); at += 8) out.push_back({h.read_u32(at), h.read_u32(at + 4)});
        return out;
    }
    int16_t s16(uint32_t off) { return h.read_s16(kEnv + off); }
};

TEST_F(AudioEnvMixer, Construction) {
    EXPECT_EQ(h.read_words(kEnv, 3), (std::vector<uint32_t>{kSrc, sdk::aud_envmixer_pull, sdk::aud_envmixer_param}));
    EXPECT_EQ(h.read_u32(kEnv + filter::kType), 4u);
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kState), kHeapMem);
    EXPECT_EQ(h.read_u32(kHeap + heap::kCur), kHeapMem + 80);
    for (uint32_t off : {envmixer::kVolume, envmixer::kCurLeft, envmixer::kCurRight, envmixer::kLeftTarget,
                         envmixer::kRightTarget, envmixer::kLeftRateInt})
        EXPECT_EQ(s16(off), 1) << off;
    EXPECT_EQ(s16(envmixer::kRightRateInt), int16_t(0xAAAA)); // left as the heap gave it
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kFirst), 1u);
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kMotion), 0u);
}

TEST_F(AudioEnvMixer, AStoppedMixerWritesNothingButConsumesItsUpdates) {
    EXPECT_TRUE(pull(160, 1000).empty());
    add(1050, 12, 20);
    EXPECT_TRUE(pull(160, 1000).empty());
    EXPECT_EQ(s16(envmixer::kPan), 20);
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kHead), 0u);
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kTail), 0u);
    EXPECT_EQ(h.read_u32(kSynth + synth::kFreeParams), kRecs); // back in the pool
    EXPECT_TRUE(g_pulled.empty());

    // Giving the physical voice back clears its offset word and puts it on the released list.
    constexpr uint32_t kPvoice = 0x80200800;
    h.fill(kPvoice, 0xE0, 0);
    h.write_u32(kPvoice + 0xD8, 0x1234);
    add(1200, 0, kPvoice);
    EXPECT_TRUE(pull(160, 1160).empty());
    EXPECT_EQ(h.read_u32(kPvoice + 0xD8), 0u);
    EXPECT_EQ(h.read_u32(kSynth + synth::kReleasedVoices), kPvoice);
}

TEST_F(AudioEnvMixer, StartVolumeAndTiming) {
    // Start at the pull's first sample, at full volume, pan 40, effect mix 100, no ramp, unity pitch.
    const uint32_t start = add(1000, 13, f32_bits(0.5f));
    h.write_u16(start + update::kUnity, 1);
    h.write_u16(start + update::kSecond, 0x7FFF);
    h.write_u8(start + update::kByte12, 40);
    h.write_u8(start + update::kByte13, 100);
    h.write_u32(start + update::kWord14, 0);
    h.write_u32(start + update::kWord18, 0x80300000);
    add(1160, 11, 0x4000, 320); // at t + n: after a sub-frame of all 160
    add(1161, 12, 90);          // at t + n + 1: stays

    const auto got = pull(160, 1000);
    const int16_t vol = 0x7FFE; // (0x7FFF x 0x7FFF) >> 15
    const int16_t left = int16_t((vol * table_gain(40)) >> 15), right = int16_t((vol * table_gain(87)) >> 15);
    const uint32_t state = kHeapMem;
    const std::vector<Acmd> want = {
        {kMarker, 160},
        set_buffer(0, 0, kDmemMainL, 320),
        set_buffer_aux(kDmemMainR, kDmemAuxL, kDmemAuxR),
        set_volume(kVolLeft | kVolVolume, left, 0),
        set_volume(kVolVolume, right, 0),
        set_volume_rate(kVolLeft, left, 0x7FFF, 0xFFFF), // length 0 and target = current
        set_volume_rate(0, right, 0x7FFF, 0xFFFF),
        set_volume_aux(table_gain(100), table_gain(27)),
        env_mixer(kFlagInit | kFlagAux, state),
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(g_pulled, (std::vector<std::pair<uint32_t, uint32_t>>{{160, 1000}}));
    const std::vector<std::pair<uint32_t, uint32_t>> params = {{8, 0}, {5, 0x80300000}, {9, 0}, {7, f32_bits(0.5f)}};
    EXPECT_EQ(g_params, params);
    // The volume update was taken after the sub-frame; the pan update waits.
    EXPECT_EQ(s16(envmixer::kVolume), 0x2000);
    EXPECT_EQ(h.read_s32(kEnv + envmixer::kSegLength), 320);
    EXPECT_EQ(h.read_s32(kEnv + envmixer::kPlayed), 0);
    EXPECT_EQ(s16(envmixer::kCurLeft), left);
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kHead), kRecs + 0x40);
    EXPECT_EQ(s16(envmixer::kPan), 40);

    // Next pull: the pan update one sample in splits it 1 + 159; the second sub-frame carries
    // fresh targets from the ramp's estimated volumes.
    const auto next = pull(160, 1160);
    ASSERT_EQ(next.size(), 9u + 9u);
    EXPECT_EQ(next[1], set_buffer(0, 0, kDmemMainL, 2));
    EXPECT_EQ(next[9], (Acmd{kMarker, 159}));
    EXPECT_EQ(next[10], set_buffer(0, 2, kDmemMainL + 2, 318));
    EXPECT_EQ(next[11], set_buffer_aux(kDmemMainR + 2, kDmemAuxL + 2, kDmemAuxR + 2));
    EXPECT_EQ(s16(envmixer::kPan), 90);
    EXPECT_EQ(s16(envmixer::kLeftTarget), int16_t((0x2000 * table_gain(90)) >> 15));
    EXPECT_EQ(h.read_s32(kEnv + envmixer::kPlayed), 160);
    EXPECT_EQ(g_pulled.back(), (std::pair<uint32_t, uint32_t>{159, 1161}));

    // Without updates a playing mixer writes only the mix.
    const auto plain = pull(16, 1320);
    EXPECT_EQ(plain.back(), env_mixer(kFlagAux, state));
    EXPECT_EQ(plain.size(), 4u);

    // Stop: resets itself and its source.
    add(1336, 15, 0);
    (void)pull(16, 1336);
    EXPECT_EQ(h.read_u32(kEnv + envmixer::kMotion), 0u);
    EXPECT_EQ(g_params.back(), (std::pair<uint32_t, uint32_t>{4, 0}));
}

} // namespace
