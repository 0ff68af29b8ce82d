// The game's sound routines in the RDRAM harness, on the translated SDK library and our banks on a
// synthetic cartridge, with the OS entries faked: start-up layout and frame sizes, the frame
// counts the queued samples give, the sample DMA cache, the manager's retraces and its fade after
// a pre-reset notice, volumes, the effect rings, the music request's fades and the wrestler
// requests.
#include <gtest/gtest.h>

#include <memory>

#include "../../tests/audio_cart.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/sdk_fixture.hpp"
#include "../../tests/sdk_routines.hpp"
#include "core.hpp"
#include "sound.hpp"
#include "zarn/cart.hpp"

namespace {

using namespace game;
using namespace game::sound;
using core_test::hex;

constexpr uint32_t kRetraceNote = 0x80700000, kPreResetNote = 0x80700010;

class SoundTest : public ::testing::Test {
public:
    explicit SoundTest(uint32_t rate = 22047, audio_cart::Sound s = {.percussion_pan = 30, .effects = 8})
        : rate_(rate) {
        zarn_test::SyntheticCart cart;
        audio_cart::add_sound(cart, s);
        zarn::take_rom_image(cart.native());
        audio_cart::MainData d;
        zarn_test::add_audio_library_constants(d);
        audio_cart::add_game_sound_data(d);
        for (uint32_t e = 0; e < 8; ++e)
            d.f32(game::data::effect_pitch + 4 * e, 1.0f + 0.125f * float(e)); // tells effects apart
        d.plant(h);
        h.write_u32(game::data::cart_handle_ptr, 0x80001000);
        h.write_u16(kRetraceNote, 1);
        h.write_u16(kPreResetNote, 4);
        fakes.at(os::osAiSetFrequency, "osAiSetFrequency", 1,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, rate_); });
        fakes.at(os::osAiGetLength, "", 0,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, queued_pairs * 4); });
        fakes.at(os::osAiSetNextBuffer, "osAiSetNextBuffer", 2,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
        fakes.at(os::osVirtualToPhysical, "", 1, [](uint8_t* rdram, RegisterContext* ctx) {
            set_result_u32(ctx, arg_u32(rdram, ctx, 0) & 0x1FFFFFFF);
        });
        h.call(audio_init);
    }

    uint32_t info(uint32_t k) const { return h.read_u32(game::data::audio_infos + 4 * k); }
    uint32_t buffer(uint32_t i) const { return game::data::audio_dma_buffers + dma_buffer::kBytes * i; }
    // The ROM addresses of the used list, in order.
    std::vector<uint32_t> used() const {
        std::vector<uint32_t> out;
        for (uint32_t b = h.read_u32(game::data::audio_dma_state + dma_state::used); b != 0 && out.size() < 30;
             b = h.read_u32(b))
            out.push_back(h.read_u32(b + dma_buffer::rom));
        return out;
    }
    uint32_t ring_handle(uint32_t ring, uint32_t k) const { return ring + 4 + 12 * k; }
    // One frame, as the manager builds it.
    void frame() { h.call(audio_build_task, {info(h.read_u32(game::data::audio_frame_counter) % 3)}); }

    sdk_test::AllSdkRoutines sdk_;
    // The synthesizer reaches these two through their addresses.
    sdk_test::FakeAt dma_new_{audio_dma_new}, dma_callback_{audio_dma_callback};
    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
    uint32_t rate_;
    uint32_t queued_pairs = 0;
};

TEST_F(SoundTest, StartUpLaysOutTheFramesTheDmaCacheAndTheThreads) {
    EXPECT_EQ(h.read_u32(game::data::audio_config + 0x00), 44u);
    EXPECT_EQ(h.read_u32(game::data::audio_config + 0x04), 36u);
    EXPECT_EQ(h.read_u32(game::data::audio_config + 0x10), game::audio_dma_new);
    EXPECT_EQ(h.read_u32(game::data::audio_config + 0x18), 22047u);
    EXPECT_EQ(h.read_u8(game::data::audio_config + 0x1C), 1);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(h.read_u16(info(k) + info::msg_type), 2);
        EXPECT_EQ(h.read_u32(info(k) + info::self), info(k));
        if (k > 0) {
            EXPECT_GE(info(k), h.read_u32(info(k - 1) + info::buffer) + 2176) << "output buffers of 2176 bytes";
        }
    }
    EXPECT_NE(h.read_u32(game::data::audio_cmd_lists), 0u);
    EXPECT_EQ(h.read_u32(game::data::audio_cmd_lists + 4), h.read_u32(game::data::audio_cmd_lists) + kListBytes);
    // 24 buffers linked in order, each with a block of its own.
    for (uint32_t i = 0; i < kDmaBufferCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.read_u32(buffer(i) + dma_buffer::next), i + 1 < kDmaBufferCount ? buffer(i + 1) : 0);
        EXPECT_EQ(h.read_u32(buffer(i) + dma_buffer::prev), i > 0 ? buffer(i - 1) : 0);
        if (i > 0) {
            EXPECT_EQ(h.read_u32(buffer(i) + dma_buffer::ram),
                      h.read_u32(buffer(i - 1) + dma_buffer::ram) + kDmaBlockBytes);
        }
    }
    // aud_init asked for the DMA state before the buffers were linked, which clears the flag again;
    // the cache starts with every buffer free.
    EXPECT_EQ(h.read_u8(game::data::audio_dma_state), 0);
    EXPECT_EQ(h.read_u32(game::data::audio_dma_state + dma_state::free), buffer(0));
    EXPECT_EQ(h.read_u32(game::data::audio_dma_state + dma_state::used), 0u);
    EXPECT_EQ(h.read_u32(game::data::stereo), 1u);
    EXPECT_EQ(h.read_u8(game::data::saved_pans), 30);
    EXPECT_EQ(h.read_s32(game::data::sfx_count), 8);
    EXPECT_EQ(h.read_u32(game::data::audio_cart_handle), uint32_t(zarn::kCartHandleVram));
    EXPECT_EQ(fakes.calls_of("osCreateThread"),
              (std::vector<std::string>{"osCreateThread(80054530,2,8000466C,0,800566E0,64)",
                                        "osCreateThread(80056DB8,B,8000418C,0,80058F68,6)"}));
    EXPECT_EQ(fakes.calls_of("osStartThread"),
              (std::vector<std::string>{"osStartThread(80054530)", "osStartThread(80056DB8)"}));
}

TEST(SoundFrameSizes, FromTheOutputRate) {
    struct Row {
        uint32_t rate, frame, min, max;
    };
    for (const Row& r : {Row{22047, 368, 352, 544}, Row{22050, 368, 352, 544}, Row{32000, 544, 528, 720},
                         Row{60 * 368, 368, 352, 544}}) {
        SCOPED_TRACE(r.rate);
        struct At : SoundTest {
            explicit At(uint32_t rate) : SoundTest(rate) {}
            void TestBody() override {}
        } t(r.rate);
        EXPECT_EQ(t.h.read_u32(game::data::audio_frame_size), r.frame);
        EXPECT_EQ(t.h.read_u32(game::data::audio_min_frame), r.min);
        EXPECT_EQ(t.h.read_u32(game::data::audio_max_frame), r.max);
    }
}

TEST_F(SoundTest, FrameCountsFollowWhatTheAudioInterfaceStillHolds) {
    struct Row {
        uint32_t queued;
        int16_t count;
    };
    for (const Row& r : {Row{0, 544}, Row{368, 352}, Row{100, 432}, Row{200, 352}, Row{16, 528}}) {
        SCOPED_TRACE(r.queued);
        queued_pairs = r.queued;
        const uint32_t rec = info(h.read_u32(game::data::audio_frame_counter) % 3);
        const uint32_t index = h.read_u32(game::data::audio_cmd_list_index),
                       list = h.read_u32(game::data::audio_cmd_lists + 4 * index);
        fakes.clear();
        h.call(audio_build_task, {rec});
        ASSERT_EQ(h.v0(), 1u);
        EXPECT_EQ(h.read_s16(rec + info::count), r.count);
        // The task: audio, RSP only, our microcode, the command list just written.
        const uint32_t t = rec + 0x18;
        EXPECT_EQ(h.read_u32(rec + 0x10), 2u);
        EXPECT_EQ(h.read_u32(t + 0x00), 2u);
        EXPECT_EQ(h.read_u32(t + 0x08), game::data::rsp_boot);
        EXPECT_EQ(h.read_u32(t + 0x10), game::data::audio_ucode_text);
        EXPECT_EQ(h.read_u32(t + 0x14), 0x1000u);
        EXPECT_EQ(h.read_u32(t + 0x18), game::data::audio_ucode_data);
        EXPECT_EQ(h.read_u32(t + 0x30), list);
        EXPECT_GT(h.read_u32(t + 0x34), 0u);
        EXPECT_EQ(h.read_u32(t + 0x34) % 8, 0u);
        EXPECT_EQ(h.read_u32(rec + 0x58), game::data::audio_reply_queue);
        EXPECT_EQ(h.read_u32(rec + 0x5C), rec + 0x60);
        EXPECT_EQ(fakes.calls_of("osSendMesg"), (std::vector<std::string>{"osSendMesg(0," + hex(rec + 8) + ",1)"}));
        EXPECT_EQ(h.read_u32(game::data::audio_cmd_list_index), index ^ 1) << "the two lists alternate";
    }
    EXPECT_EQ(h.read_u32(game::data::audio_frame_counter), 5u);
}

TEST_F(SoundTest, SampleBlocksStayCachedTwoFramesAfterTheirLastUse) {
    auto fetch = [&](uint32_t rom, uint32_t length) {
        fakes.clear();
        h.call(audio_dma_callback, {rom, length, uint32_t(game::data::audio_dma_state)});
        return std::pair{h.v0(), fakes.calls_of("dma(")};
    };
    h.call(audio_dma_age, {}); // frame 1
    const uint32_t ram0 = h.read_u32(buffer(0) + dma_buffer::ram) & 0x1FFFFFFF;
    // An odd address is served from the even byte below it, one past the block's start.
    auto [odd, odd_dma] = fetch(0xD7C001, 16);
    EXPECT_EQ(odd, ram0 + 1);
    EXPECT_EQ(odd_dma, (std::vector<std::string>{"dma(D7C000," + hex(ram0 | 0x80000000) + ",E00)"}));
    // Inside the block: no transfer.
    auto [hit, hit_dma] = fetch(0xD7C100, 0x100);
    EXPECT_EQ(hit, ram0 + 0x100);
    EXPECT_TRUE(hit_dma.empty());
    // Running past the block's end is a miss that loads a block from the request on, kept after
    // the first in ROM order; a lower address goes in front.
    auto [past, past_dma] = fetch(0xD7CDF0, 0x20);
    EXPECT_EQ(past_dma.size(), 1u);
    EXPECT_EQ(past_dma[0].substr(0, 11), "dma(D7CDF0,");
    fetch(0xD7B000, 8);
    EXPECT_EQ(used(), (std::vector<uint32_t>{0xD7B000, 0xD7C000, 0xD7CDF0}));
    EXPECT_EQ(h.read_u32(game::data::audio_dma_started), 3u);

    // Used in frame 1; 0xD7B000 again in frame 2: the others go at the start of frame 4.
    h.call(audio_dma_age, {}); // frame 2
    EXPECT_EQ(h.read_u32(game::data::audio_dma_started), 0u);
    fetch(0xD7B004, 4);
    h.call(audio_dma_age, {}); // frame 3
    EXPECT_EQ(used().size(), 3u);
    h.call(audio_dma_age, {}); // frame 4
    EXPECT_EQ(used(), (std::vector<uint32_t>{0xD7B000}));
    h.call(audio_dma_age, {}); // frame 5
    EXPECT_TRUE(used().empty());
    // Every buffer is back on the free list.
    uint32_t free = 0;
    for (uint32_t b = h.read_u32(game::data::audio_dma_state + dma_state::free); b != 0 && free < 30; b = h.read_u32(b))
        ++free;
    EXPECT_EQ(free, kDmaBufferCount);
}

TEST_F(SoundTest, ManagerHandsEachFrameOverAtTheNextRetraceAndStopsAfterAFade) {
    h.write_u16(game::data::master_volume, 6000);
    queued_pairs = 368; // each frame 352 pairs
    std::vector<uint32_t> notes(7, kRetraceNote);
    notes.insert(notes.begin() + 2, kPreResetNote);
    fakes.script(game::data::audio_frame_queue, notes);
    std::vector<uint32_t> replies;
    for (uint32_t k = 0; k < 6; ++k) replies.push_back(info(k % 3) + 0x60);
    fakes.script(game::data::audio_reply_queue, replies);
    EXPECT_THROW(h.call(audio_mgr_thread, {0}), core_test::Stop);
    // Retraces 1 and 2 build frames (the second hands the first over); the pre-reset notice
    // starts the fade: 6000 -> 4976 -> 0, and at the next retrace audio stops for good.
    std::vector<std::string> handed = fakes.calls_of("osAiSetNextBuffer");
    std::vector<std::string> want;
    for (uint32_t k = 0; k < 3; ++k) want.push_back("osAiSetNextBuffer(" + hex(h.read_u32(info(k))) + ",580)");
    EXPECT_EQ(handed, want);
    EXPECT_EQ(h.read_u32(game::data::audio_frame_counter), 4u);
    EXPECT_EQ(h.read_s16(game::data::master_volume), 0);
    EXPECT_EQ(h.read_u32(game::data::pending_audio_info), info(0))
        << "the fourth frame was built but never handed over";
}

TEST_F(SoundTest, VolumesClampAndIgnoreNegativeLevels) {
    struct Row {
        int32_t in, stored;
    };
    for (const Row& r : {Row{30000, 25600}, Row{25600, 25600}, Row{5000, 5000}, Row{4096, 4096}, Row{4095, 0},
                         Row{0, 0}, Row{-7, 0}, Row{0x10000 + 5000, 5000}}) {
        SCOPED_TRACE(r.in);
        h.call(audio_set_master_volume, {uint32_t(r.in)});
        EXPECT_EQ(int32_t(h.v0()), r.stored);
        h.call(audio_get_master_volume);
        EXPECT_EQ(int32_t(h.v0()), r.stored);
    }
    for (const Routine& set : {music_set_volume, sfx_set_volume}) {
        const Routine& get = set == music_set_volume ? music_get_volume : sfx_get_volume;
        h.call(set, {127});
        h.call(set, {uint32_t(-1)});
        h.call(get);
        EXPECT_EQ(h.v0(), 127u);
        h.call(set, {0x140}); // the low byte: 64
        h.call(get);
        EXPECT_EQ(h.v0(), 64u);
    }
}

TEST_F(SoundTest, StereoSwitchCentresAndRestoresThePercussion) {
    const uint32_t p = h.read_u32(h.read_u32(h.read_u32(game::data::music_bank_ptr) + 4) + 8);
    const uint32_t sound = h.read_u32(p + 0x10);
    EXPECT_EQ(h.read_u8(sound + 0x0C), 30);
    h.call(audio_set_stereo, {0});
    EXPECT_EQ(h.read_u8(sound + 0x0C), 64);
    EXPECT_EQ(h.read_u32(game::data::stereo), 0u);
    h.write_u8(sound + 0x0C, 99);
    h.call(audio_set_stereo, {0x10000}); // the low halfword: 0, no change
    EXPECT_EQ(h.read_u8(sound + 0x0C), 99);
    h.call(audio_set_stereo, {1});
    EXPECT_EQ(h.read_u8(sound + 0x0C), 30);
    EXPECT_EQ(h.read_u32(game::data::stereo), 1u);
}

TEST_F(SoundTest, ARingKeepsAtMostTwoSoundsGoing) {
    h.call(sfx_rings_init);
    auto volumes = [&] {
        std::vector<int16_t> v;
        for (uint32_t k = 0; k < 3; ++k)
            v.push_back(h.read_s16(ring_handle(game::data::sfx_effect_ring, k) + handle::volume));
        return v;
    };
    for (int i = 0; i < 3; ++i) h.call(sfx_play, {uint32_t(i)});
    // The third start silenced the first; the second and third sound, at priority 7.
    EXPECT_EQ(volumes(), (std::vector<int16_t>{0, 32512, 32512}));
    EXPECT_EQ(h.read_u32(game::data::sfx_effect_ring), 0u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_NE(h.read_s16(ring_handle(game::data::sfx_effect_ring, k)), -1) << k;
        EXPECT_EQ(h.read_u8(ring_handle(game::data::sfx_effect_ring, k) + handle::priority), 7) << k;
        EXPECT_FLOAT_EQ(h.read_f32(ring_handle(game::data::sfx_effect_ring, k) + handle::pitch),
                        1.0f + 0.125f * float(k))
            << k;
    }
    // The fourth releases what the first handle held: its id goes to the sound-command thread.
    const int16_t first = h.read_s16(ring_handle(game::data::sfx_effect_ring, 0));
    fakes.clear();
    h.call(sfx_play, {3});
    EXPECT_EQ(fakes.calls_of("osSendMesg"),
              (std::vector<std::string>{"osSendMesg(80058F68," + hex(uint32_t(first)) + ",1)"}));
    // Stop-last stops the newest sounding handle.
    h.call(sfx_stop_last);
    EXPECT_EQ(volumes(), (std::vector<int16_t>{0, 0, 32512}));
}

TEST_F(SoundTest, RequestIdsNameEffectsDirectlyOrThroughTheRemapTable) {
    h.call(sfx_rings_init);
    h.write_u16(game::data::effect_remap + 2 * (1030 - 1025), 5);
    h.write_u16(game::data::effect_remap + 2 * (1031 - 1025), uint16_t(-1)); // a negative entry
    struct Row {
        uint32_t id;
        float pitch; // of the effect played, 0 = nothing
    };
    for (const Row& r :
         {Row{1030, 1.625f}, Row{2, 1.25f}, Row{1031, 0}, Row{500, 0}, Row{195, 0}, Row{0x10000 + 1, 1.125f}}) {
        SCOPED_TRACE(r.id);
        const uint32_t before = h.read_u32(game::data::sfx_effect_ring);
        h.call(sfx_play, {r.id});
        const uint32_t after = h.read_u32(game::data::sfx_effect_ring);
        if (r.pitch == 0) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(after, (before + 1) % 3);
            EXPECT_FLOAT_EQ(h.read_f32(ring_handle(game::data::sfx_effect_ring, before) + handle::pitch), r.pitch);
        }
    }
    h.call(sfx_play_direct, {1030});
    EXPECT_EQ(h.v0(), 0u);
    h.call(sfx_play_direct, {7});
    EXPECT_EQ(h.v0(), 1u);
    // An effect past the instrument's sounds leaves the handle empty, and the ring moves on.
    const uint32_t at = h.read_u32(game::data::sfx_effect_ring);
    h.call(sfx_play, {9});
    EXPECT_EQ(h.read_s16(ring_handle(game::data::sfx_effect_ring, at)), -1);
}

TEST_F(SoundTest, ReleasedSoundsAreRetiredOnceStopped) {
    h.call(sfx_rings_init);
    h.call(sfx_play, {0});
    const int16_t id = h.read_s16(ring_handle(game::data::sfx_effect_ring, 0));
    frame(); // the sound starts
    // The thread takes the id; the sound still plays, so the sweep posts a stop and keeps it.
    fakes.script(game::data::sound_cmd_queue, {uint32_t(int32_t(id))});
    EXPECT_THROW(h.call(sound_cmd_thread, {0}), core_test::Stop);
    ASSERT_NE(h.read_u32(game::data::sound_active_nodes), 0u);
    EXPECT_EQ(h.read_s16(h.read_u32(game::data::sound_active_nodes) + node::id), id);
    for (int i = 0; i < 6; ++i) frame(); // the release of 20000 us runs out
    // A negative word only sweeps: now the sound has stopped and its id is freed.
    fakes.script(game::data::sound_cmd_queue, {uint32_t(-1)});
    EXPECT_THROW(h.call(sound_cmd_thread, {0}), core_test::Stop);
    EXPECT_EQ(h.read_u32(game::data::sound_active_nodes), 0u);
    uint32_t free = 0;
    for (uint32_t n = h.read_u32(game::data::sound_free_nodes); n != 0 && free < 30; n = h.read_u32(n)) ++free;
    EXPECT_EQ(free, kNodeCount);
}

TEST_F(SoundTest, MusicRequestsFadeTheTrackOutBeforeTheNextStarts) {
    auto request = [&](int32_t track, int32_t frames, int32_t level) {
        h.call(music_request, {uint32_t(track), uint32_t(frames), uint32_t(level)});
    };
    auto level = [&] { return int8_t(h.read_u8(game::data::music_level)); };
    auto state = [&] {
        h.call(music_get_state);
        return h.v0();
    };
    // Nothing plays: track 1 starts at once with the level asked for.
    request(1, 30, 100);
    EXPECT_EQ(h.read_s16(game::data::music_playing), 1);
    EXPECT_EQ(h.read_s16(game::data::music_restore), 1);
    EXPECT_EQ(h.read_u32(game::data::last_sequence), 0u);
    EXPECT_EQ(level(), 100);
    frame();
    EXPECT_EQ(state(), 1u);
    // The track playing: only the restore, once.
    h.call(music_set_volume, {70});
    request(1, 30, 100);
    EXPECT_EQ(level(), 100);
    EXPECT_EQ(h.read_s16(game::data::music_restore), 0);
    h.call(music_set_volume, {70});
    request(1, 30, 100);
    EXPECT_EQ(level(), 70);
    // Out of range: nothing.
    for (int32_t t : {29, -1}) request(t, 30, 5);
    EXPECT_EQ(h.read_s16(game::data::music_target), 1);
    // Track 2 with a fade of 0 frames takes 2: (70 - 20) / 2 = 25 a call while the volume is 27
    // or more, then the stop.
    request(2, 0, 90);
    EXPECT_FLOAT_EQ(h.read_f32(game::data::music_fade_step), 25.0f);
    EXPECT_EQ(level(), 45);
    request(2, 0, 90);
    EXPECT_EQ(level(), 20);
    EXPECT_EQ(state(), 1u);
    request(2, 0, 90);
    EXPECT_EQ(level(), 20);
    for (int i = 0; i < 12 && state() != 0; ++i) frame();
    EXPECT_EQ(state(), 0u);
    // Stopped: track 2 is taken with the level of its request (the table has one sequence, so
    // nothing is heard).
    request(2, 0, 90);
    EXPECT_EQ(h.read_s16(game::data::music_playing), 2);
    EXPECT_EQ(level(), 90);
    EXPECT_EQ(h.read_u32(game::data::last_sequence), 0u);

    // A volume of 24: the step is at least 1.0, and 24 is below 27, so the stop comes at once.
    request(1, 10, 24);
    frame();
    ASSERT_EQ(state(), 1u);
    request(3, 10, 80);
    EXPECT_FLOAT_EQ(h.read_f32(game::data::music_fade_step), 1.0f);
    frame();
    EXPECT_NE(state(), 1u);
    for (int i = 0; i < 12 && state() != 0; ++i) frame();
    // Track 0 is silence: nothing starts, and it stays so.
    request(0, 5, 0);
    EXPECT_EQ(h.read_s16(game::data::music_playing), 0);
    frame();
    EXPECT_EQ(state(), 0u);
}

TEST_F(SoundTest, WrestlerRequestsPickVoicesByHeightAndAskForRumble) {
    constexpr int32_t kSlot = 1;
    h.call(sfx_rings_init);
    h.call(sfx_slot_ring_init, {uint32_t(kSlot)});
    h.call(rumble_requests_init);
    const uint32_t ring = game::data::sfx_slot_rings + kRingBytes * kSlot;
    for (uint32_t k = 0; k < 80; ++k) {
        h.write_u16(from_one(game::data::voice_effect, k, 2), uint16_t(k % 8));
        h.write_u8(from_one(game::data::voice_volume, k), 100);
        h.write_u8(from_one(game::data::voice_pitch, k), uint8_t(50 + k));
        h.write_u8(from_one(game::data::voice_rumble, k), k == 6 ? 1 : 0);
    }
    h.write_u8(game::data::rumble_on_lengths, 3);
    h.write_u8(game::data::rumble_off_lengths, 5);
    h.write_u8(game::data::rumble_pulse_counts, 2);
    h.write_u32(game::data::slot_pad + 4 * kSlot, 2); // port 1
    h.write_u8(game::data::human_slot_flags + kSlot, 1);
    h.write_u16(game::data::announcer_enable, 1);

    struct Row {
        float height;
        uint32_t id;
        int32_t effect, pitch_factor; // -1: nothing on the slot's ring
    };
    const Row rows[] = {
        {5, 5, 5, 100},        {5, 256 + 6, -1, 0},  {20, 256 + 6, 6, 56},  {5, 256 + 25, 0, 58}, {5, 256 + 29, 1, 59},
        {20, 256 + 25, 1, 75}, {5, 256 + 23, 7, 73}, {5, 256 + 70, 6, 120}, {5, 256, -1, 0},      {20, 256 + 50, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.height << " " << r.id);
        h.write_f32(pose_at(kSlot, 0) + bone_rec::pos + 4, r.height);
        const uint32_t at = h.read_u32(ring);
        h.call(sfx_play_for_wrestler, {uint32_t(kSlot), r.id});
        if (r.effect < 0) {
            EXPECT_EQ(h.read_u32(ring), at);
            continue;
        }
        EXPECT_EQ(h.read_u32(ring), (at + 1) % 3);
        const float own = 1.0f + 0.125f * float(r.effect);
        EXPECT_FLOAT_EQ(h.read_f32(ring_handle(ring, at) + handle::pitch),
                        float(double(own) * (0.01 * r.pitch_factor)));
    }
    // Request 256 + 6 asked for pattern 1 on port 1: count 2, on 3, off 5.
    EXPECT_EQ(h.read_u32(game::data::rumble_req + 4), 0x02030500u);
    EXPECT_EQ(h.read_u32(game::data::rumble_req), 0u);

    // The announcer-style voice of 256 + 50 played effect 2 on the voice ring and holds for 100
    // frames; the same voice again waits until the hold is below 60, another one does not.
    EXPECT_EQ(h.read_u32(game::data::sfx_voice_ring), 1u);
    EXPECT_FLOAT_EQ(h.read_f32(ring_handle(game::data::sfx_voice_ring, 0) + handle::pitch), 1.25f);
    EXPECT_EQ(h.read_s16(game::data::announcer_hold), 100);
    h.call(sfx_play_for_wrestler, {uint32_t(kSlot), 256 + 50});
    EXPECT_EQ(h.read_u32(game::data::sfx_voice_ring), 1u);
    for (int i = 0; i < 41; ++i) h.call(sfx_voice_busy_tick);
    EXPECT_EQ(h.v0(), 1u);
    h.call(sfx_play_for_wrestler, {uint32_t(kSlot), 256 + 50});
    EXPECT_EQ(h.read_u32(game::data::sfx_voice_ring), 2u);
    h.call(sfx_play_for_wrestler, {uint32_t(kSlot), 256 + 51});
    EXPECT_EQ(h.read_u32(game::data::sfx_voice_ring), 0u);
    for (int i = 0; i < 99; ++i) h.call(sfx_voice_busy_tick);
    EXPECT_EQ(h.v0(), 1u);
    h.call(sfx_voice_busy_tick);
    EXPECT_EQ(h.v0(), 0u);
    // Without the enable nothing plays.
    h.write_u16(game::data::announcer_enable, 0);
    h.call(sfx_play_for_wrestler, {uint32_t(kSlot), 256 + 52});
    EXPECT_EQ(h.read_u32(game::data::sfx_voice_ring), 0u);

    // Stop-slot-last stops the handle before the ring's index.
    const uint32_t last = (h.read_u32(ring) + 2) % 3;
    h.call(sfx_stop_slot_last, {uint32_t(kSlot)});
    EXPECT_EQ(h.read_s16(ring_handle(ring, last) + handle::volume), 0);
}

TEST_F(SoundTest, WrestlerVoiceIdsComeFromTheGroupTable) {
    constexpr uint32_t kTable = 0x80600000;
    h.write_u32(game::data::group_voice_tables + 4 * 3, kTable);
    for (uint32_t i = 0; i < 32; ++i) h.write_u16(kTable + 2 * i, uint16_t(300 + i));
    struct Row {
        uint16_t wrestler;
        uint32_t which;
        int32_t id;
    };
    for (const Row& r : {Row{0x0305, 0, 300 + 8}, Row{0x0305, 1, 300 + 9}, Row{0x0301, 0, 300}, Row{0x0311, 1, 301},
                         Row{0x0300, 0, 300 + 30}, Row{0x0405, 0, 0}}) {
        SCOPED_TRACE(hex(r.wrestler));
        h.write_u16(game::data::wrestler_id + 2, r.wrestler);
        h.call(wrestler_voice_id, {1, r.which});
        EXPECT_EQ(int32_t(h.v0()), r.id);
    }
}

TEST(SoundDamagedData, ASequenceLongerThanItsBufferIsNotPlayed) {
    struct At : SoundTest {
        void TestBody() override {}
    } t;
    const uint32_t table = t.h.read_u32(game::data::seq_table_ptr);
    for (int32_t length : {40001, 40002, 0, -2}) {
        SCOPED_TRACE(length);
        t.h.write_u32(table + 8, uint32_t(length));
        std::string log = core_test::game_lines_of([&] { t.h.call(music_play, {0}); });
        EXPECT_EQ(int32_t(t.h.v0()), -1);
        EXPECT_NE(log.find("[krv][audio] sequence 0 of"), std::string::npos) << log;
    }
    t.h.write_u32(table + 8, 40000); // the largest that fits (ROM beyond the sequence reads as zeros)
    t.h.call(music_play, {0});
    EXPECT_EQ(t.h.v0(), 0u);
}

TEST(SoundDamagedData, WithoutUsableBanksNothingPlaysAndFramesStillBuild) {
    struct At : SoundTest {
        At() : SoundTest(22047, {.banks = false}) {}
        void TestBody() override {}
    };
    std::unique_ptr<At> t;
    const std::string log = core_test::game_lines_of([&] { t = std::make_unique<At>(); });
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
    EXPECT_EQ(t->h.read_s32(game::data::sfx_count), 0);
    t->h.call(music_play, {0});
    EXPECT_EQ(int32_t(t->h.v0()), -1);
    t->h.call(sfx_rings_init);
    t->h.call(sfx_play, {0});
    EXPECT_EQ(t->h.read_s16(game::data::sfx_effect_ring + 4), -1);
    for (int i = 0; i < 3; ++i) t->frame();
    EXPECT_EQ(t->h.read_u32(game::data::audio_frame_counter), 3u);
}

} // namespace
