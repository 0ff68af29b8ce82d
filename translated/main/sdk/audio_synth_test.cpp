// The synthesizer's creation (filter chain, voices, update pool) and the audio frame: which
// players run when, and the chunks the output is pulled in.
#include <map>

#include "../../tests/sdk_fixture.hpp"
#include "../../tests/sdk_routines.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kDmaSetup = 0x80780200, kDma = 0x80780100;
void fake_dma_setup(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kDma); }
void fake_dma(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, arg_u32(rdram, ctx, 0)); }

constexpr uint32_t kHandler = 0x80780300, kOutPull = 0x80780400, kOutParam = 0x80780500, kMarker = 0xEE000000;
struct Call {
    uint32_t player, param_time;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;
std::map<uint32_t, int32_t> g_us; // microseconds each player answers
void handler(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = arg_u32(rdram, ctx, 0);
    g_calls.push_back({p, rdram_read_u32(rdram, rdram_read_u32(rdram, sdk::data::aud_globals) + synth::kParamTime)});
    set_result_u32(ctx, uint32_t(g_us[p]));
}
struct Pull {
    uint32_t n, t, out;
    bool operator==(const Pull&) const = default;
};
std::vector<Pull> g_pulls;
uint32_t g_out = 0;
void out_param(uint8_t* rdram, RegisterContext* ctx) {
    if (arg_u32(rdram, ctx, 1) == kOpSetDram) g_out = arg_u32(rdram, ctx, 2);
    set_result_u32(ctx, 0);
}
void out_pull(uint8_t* rdram, RegisterContext* ctx) {
    g_pulls.push_back({arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3), g_out});
    EXPECT_EQ(rdram_read_u16(rdram, arg_u32(rdram, ctx, 1)), 0);
    set_result_u32(ctx, emit(rdram, arg_u32(rdram, ctx, 4), {kMarker, arg_u32(rdram, ctx, 2)}));
}

class AudioSynth : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kConfig = 0x80200100, kSynth = 0x80200200,
                              kList = 0x80300000, kOut = 0x80310000;
    static constexpr uint32_t kVoices = 3, kUpdates = 5;
    AllSdkRoutines all_;
    FakeAt setup_{kDmaSetup, fake_dma_setup};
    FakeAt dma_{kDma, fake_dma};
    FakeAt handler_{kHandler, handler};
    FakeAt out_pull_{kOutPull, out_pull};
    FakeAt out_param_{kOutParam, out_param};
    FakeAt mask_{os::osSetIntMask, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }};

    AudioSynth() {
        g_calls.clear();
        g_us.clear();
        g_pulls.clear();
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x20000u});
        h.write_u32(kConfig + config::kPvoices, kVoices);
        h.write_u32(kConfig + config::kUpdates, kUpdates);
        h.write_u32(kConfig + config::kDmaSetup, kDmaSetup);
        h.write_u32(kConfig + config::kHeap, kHeap);
        h.write_u32(kConfig + config::kOutputRate, 22050);
        h.write_words(sdk::data::fx_params_type1, std::vector<uint32_t>{1, 64, 0, 32, 0, 0, 0x4000, 0, 0, 0});
        h.write_f64(sdk::data::frame_us_per_second, 1e6);
    }
    void create(uint8_t fx_type) {
        h.write_u8(kConfig + config::kFxType, fx_type);
        h.call(sdk::aud_init, {kSynth, kConfig});
        EXPECT_EQ(h.sp(), h.call_sp());
    }
    uint32_t at(uint32_t off) { return h.read_u32(kSynth + off); }
    // A frame through a fake output filter; answers the commands written.
    std::vector<Acmd> frame(int32_t samples, uint32_t* count = nullptr) {
        const uint32_t f = at(synth::kOutput);
        h.write_u32(f + filter::kPull, kOutPull);
        h.write_u32(f + filter::kParam, kOutParam);
        h.write_u32(kList - 4, 0xFFFFFFFF);
        h.call(sdk::aud_audio_frame, {kList, kList - 4, kOut, samples});
        EXPECT_EQ(h.sp(), h.call_sp());
        std::vector<Acmd> out;
        for (uint32_t a = kList; a < h.v0(); a += 8) out.push_back({h.read_u32(a), h.read_u32(a + 4)});
        if (count != nullptr) *count = h.read_u32(kList - 4);
        return out;
    }
    void add_player(uint32_t p, int32_t us) {
        h.write_u32(p + player::kHandler, kHandler);
        g_us[p] = us;
        h.call(sdk::aud_syn_add_player, {kSynth, p});
    }
    std::vector<uint32_t> sources(uint32_t bus) {
        return h.read_words(h.read_u32(bus + filter::kSources), h.read_u32(bus + filter::kSourceCount));
    }
};

TEST_F(AudioSynth, CreationBuildsTheChain) {
    create(0);
    EXPECT_EQ(h.read_u32(sdk::data::aud_globals), kSynth);
    EXPECT_EQ(at(synth::kPlayers), 0u);
    EXPECT_EQ(at(synth::kVoiceCount), kVoices);
    EXPECT_EQ(at(synth::kOutputRate), 22050u);
    EXPECT_EQ(at(synth::kMaxPull), 160u);
    EXPECT_EQ(at(synth::kDmaSetup), kDmaSetup);
    EXPECT_EQ(at(synth::kHeap), kHeap);
    EXPECT_EQ(at(synth::kAuxBusCount), 1u);
    const uint32_t out = at(synth::kOutput), main = at(synth::kMainBus), aux = at(synth::kAuxBus);
    EXPECT_EQ(h.read_u32(out + filter::kPull), sdk::aud_save_pull);
    EXPECT_EQ(h.read_u32(out + filter::kSource), main);
    EXPECT_EQ(sources(main), std::vector<uint32_t>{aux});
    EXPECT_EQ(h.read_u32(aux + filter::kSourceMax), kVoices);

    // The free list runs from the last voice of the array; each voice's chain is wired.
    std::vector<uint32_t> free_list;
    for (uint32_t pv = at(synth::kFreeVoices); pv != 0; pv = h.read_u32(pv)) free_list.push_back(pv);
    ASSERT_EQ(free_list.size(), kVoices);
    const uint32_t first = free_list.back();
    std::vector<uint32_t> envs;
    for (uint32_t i = 0; i < kVoices; ++i) {
        const uint32_t pv = first + pvoice::kSize * i;
        EXPECT_EQ(free_list[kVoices - 1 - i], pv);
        EXPECT_EQ(h.read_u32(pv + pvoice::kClient), 0u);
        EXPECT_EQ(h.read_u32(pv + pvoice::kKnob), pv + pvoice::kEnvMixer);
        EXPECT_EQ(h.read_u32(pv + pvoice::kEnvMixer + filter::kSource), pv + pvoice::kResampler);
        EXPECT_EQ(h.read_u32(pv + pvoice::kResampler + filter::kSource), pv + pvoice::kLoader);
        EXPECT_EQ(h.read_u32(pv + pvoice::kLoader + loader::kDma), kDma);
        envs.push_back(pv + pvoice::kEnvMixer);
    }
    EXPECT_EQ(sources(aux), envs);
    EXPECT_EQ(at(synth::kAllocVoices), 0u);
    EXPECT_EQ(at(synth::kReleasedVoices), 0u);

    // The update pool hands out the array's last record first.
    std::vector<uint32_t> pool;
    for (uint32_t r = at(synth::kFreeParams); r != 0; r = h.read_u32(r)) pool.push_back(r);
    ASSERT_EQ(pool.size(), kUpdates);
    for (uint32_t i = 1; i < kUpdates; ++i) EXPECT_EQ(pool[i - 1], pool[i] + 28);

    // A second start leaves the first synthesizer alone.
    const uint32_t cur = h.read_u32(kHeap + heap::kCur);
    h.call(sdk::aud_init, {kSynth + 0x100, kConfig});
    EXPECT_EQ(h.read_u32(sdk::data::aud_globals), kSynth);
    EXPECT_EQ(h.read_u32(kHeap + heap::kCur), cur);
}

TEST_F(AudioSynth, CreationWithTheEffect) {
    create(1);
    const uint32_t main = at(synth::kMainBus), aux = at(synth::kAuxBus);
    const uint32_t fx = aux + effect::kInAuxBus;
    EXPECT_EQ(sources(main), std::vector<uint32_t>{fx});
    EXPECT_EQ(h.read_u32(fx + filter::kSource), aux);
    EXPECT_EQ(h.read_u32(fx + filter::kPull), sdk::aud_fx_pull);
    EXPECT_EQ(h.read_u32(fx + effect::kLength), 64u);
    EXPECT_EQ(sources(aux).size(), kVoices);
}

TEST_F(AudioSynth, AFrameIsPulledInChunksOf160) {
    create(0);
    add_player(0x80201000, 1000000);
    uint32_t count = 0;
    const std::vector<Acmd> cmds = frame(368, &count);
    EXPECT_EQ(cmds, (std::vector<Acmd>{
                        segment(0, 0), {kMarker, 160}, segment(0, 0), {kMarker, 160}, segment(0, 0), {kMarker, 48}}));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(g_pulls, (std::vector<Pull>{{160, 0, kOut}, {160, 160, kOut + 640}, {48, 320, kOut + 1280}}));
    EXPECT_EQ(at(synth::kCurTime), 368u);

    // No samples: nothing written, though an overdue player still runs.
    g_calls.clear();
    h.write_u32(0x80201000 + player::kDue, 300);
    EXPECT_TRUE(frame(0, &count).empty());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(h.v0(), kList);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(AudioSynth, PlayersRunWhenDue) {
    create(0);
    constexpr uint32_t kA = 0x80201000, kB = 0x80201100, kC = 0x80201200;
    add_player(kA, 16000); // 16000 us at 22050/s: 352.8 rounds to 353
    add_player(kB, 5000);  // 110.25: 110
    add_player(kC, 1000000);
    h.write_u32(kC + player::kDue, 400); // exactly at the frame's end: not this frame
    frame(400);
    // B and A are due at 0 (B nearer the head first); B again at 110, 220, 330; A next at 353.
    EXPECT_EQ(g_calls, (std::vector<Call>{{kB, 0}, {kA, 0}, {kB, 96}, {kB, 208}, {kB, 320}, {kA, 352}}));
    EXPECT_EQ(h.read_u32(kA + player::kDue), 706u);
    EXPECT_EQ(h.read_u32(kB + player::kDue), 440u);
    EXPECT_EQ(h.read_u32(kC + player::kDue), 400u);
    EXPECT_EQ(at(synth::kParamTime), 400u); // C's, rounded

    // A player behind the frame's start runs first and again while still behind.
    g_calls.clear();
    h.write_u32(kA + player::kDue, uint32_t(-500));
    g_us[kA] = 10000; // 220.5: 221
    frame(16);
    // -500, -279, -58, 163 and 384 lie before the frame's end (416); then C at 400.
    EXPECT_EQ(g_calls,
              (std::vector<Call>{
                  {kA, uint32_t(-512)}, {kA, uint32_t(-288)}, {kA, uint32_t(-64)}, {kA, 160}, {kA, 384}, {kC, 400}}));
}

// Without its time constant (0) a player's step is infinite and its truncation (INT32_MIN samples)
// sends the due time back for ever: the frame stops stepping after 4096 steps, says so once, and
// still pulls its output.
TEST_F(AudioSynth, APlayerThatStaysDueCannotHoldTheFrame) {
    create(0);
    h.write_f64(sdk::data::frame_us_per_second, 0.0);
    add_player(0x80201000, 1000);
    testing::internal::CaptureStderr();
    uint32_t count = 0;
    frame(160, &count);
    EXPECT_EQ(g_calls.size(), 4096u);
    EXPECT_EQ(count, 2u) << "the output is still pulled";
    // Stuck again in a later frame, the player is cut short without a second line.
    g_calls.clear();
    h.write_u32(0x80201000 + player::kDue, at(synth::kCurTime));
    frame(160);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_calls.size(), 4096u);
    EXPECT_EQ(log, "[krv][audio] player 0x80201000 stays due after 4096 steps in one audio frame: the frame goes on "
                   "without the rest of its steps\n");
}

TEST_F(AudioSynth, NoPlayersNoCommandsAndReleasedVoicesReturn) {
    create(0);
    uint32_t count = 7;
    EXPECT_TRUE(frame(160, &count).empty());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(at(synth::kCurTime), 0u);

    const uint32_t pv = at(synth::kFreeVoices);
    h.call(sdk::aud_free_pvoice, {kSynth, pv});
    EXPECT_EQ(at(synth::kReleasedVoices), pv);
    add_player(0x80201000, 1000000);
    frame(16);
    EXPECT_EQ(at(synth::kReleasedVoices), 0u);
    EXPECT_EQ(at(synth::kFreeVoices), pv);
}

} // namespace
