// The audio interface layer: what reaches the program's callbacks, and the queue length the
// game paces itself by.
#include <gtest/gtest.h>

#include <vector>

#include "n64os/audio.hpp"

namespace {

// What the callbacks below were given: rates gathers each rate in order, while samples and count
// keep just the latest buffer. A test assigns {} first, so nothing carries over from an earlier
// one.
struct Recorder {
    std::vector<uint32_t> rates;
    int16_t* samples = nullptr;
    size_t count = 0;
    int queued = 0;
    size_t frames = 0;
};
Recorder g_rec;

void rec_queue(int16_t* samples, size_t count) {
    g_rec.samples = samples;
    g_rec.count = count;
    ++g_rec.queued;
}
size_t rec_frames() { return g_rec.frames; }
void rec_rate(uint32_t rate) { g_rec.rates.push_back(rate); }

TEST(AudioInterface, RatesAndRemainingBytes) {
    g_rec = {};
    n64os::set_audio_callbacks({rec_queue, rec_frames, rec_rate});
    n64os::ai_default_rate();
    n64os::ai_set_rate(22047);
    EXPECT_EQ(g_rec.rates, (std::vector<uint32_t>{48000, 22047}));
    // (22047 / 60) x 12 = 4404 bytes of allowance.
    const std::pair<size_t, uint32_t> cases[] = {{2000, 8000 - 4404}, {1101, 0}, {1102, 4}, {0, 0}};
    // A queued frame counts as 4 bytes: 2000 frames are 8000 bytes, and 1102 are 4408, which is 4
    // above the allowance. At or below the allowance the answer stops at 0 instead of wrapping
    // round.
    for (auto [frames, bytes] : cases) {
        g_rec.frames = frames;
        EXPECT_EQ(n64os::ai_get_remaining_bytes(), bytes) << frames;
    }
    n64os::ai_set_rate(48000); // (48000 / 60) x 12 = 9600
    g_rec.frames = 2500;
    EXPECT_EQ(n64os::ai_get_remaining_bytes(), 400u);
    n64os::gfx_task_hook();
}

TEST(AudioInterface, BuffersReachTheProgramOnlyWhenPlayable) {
    g_rec = {};
    n64os::set_audio_callbacks({rec_queue, rec_frames, rec_rate});
    std::vector<uint8_t> rdram(0x10000);
    // The count passed on is in 16-bit samples, so 2944 bytes become 1472. The pointer leads
    // straight into RDRAM, at the address less 0x80000000.
    n64os::ai_queue_buffer(rdram.data(), int32_t(0x80001000u), 2944);
    EXPECT_EQ(g_rec.queued, 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g_rec.samples), rdram.data() + 0x1000);
    EXPECT_EQ(g_rec.count, 1472u);
    // Empty, below KSEG0, or running past RDRAM: dropped.
    n64os::ai_queue_buffer(rdram.data(), int32_t(0x80001000u), 1);
    n64os::ai_queue_buffer(rdram.data(), 0x00001000, 16);
    n64os::ai_queue_buffer(rdram.data(), int32_t(0x9FFFFFF0u), 32);
    EXPECT_EQ(g_rec.queued, 1);
}

// With no frame callback the layer answers as if 100 bytes were queued, so the allowance of 60 at
// rate 300 leaves 40.
TEST(AudioInterface, WithoutCallbacks) {
    n64os::set_audio_callbacks({});
    n64os::ai_set_rate(6000); // allowance (6000 / 60) x 12 = 1200 > 100
    EXPECT_EQ(n64os::ai_get_remaining_bytes(), 0u);
    n64os::ai_set_rate(600); // allowance 120 > 100
    EXPECT_EQ(n64os::ai_get_remaining_bytes(), 0u);
    n64os::ai_set_rate(300); // allowance 60
    EXPECT_EQ(n64os::ai_get_remaining_bytes(), 40u);
    std::vector<uint8_t> rdram(64);
    // With no queue callback set, this call only has to return.
    n64os::ai_queue_buffer(rdram.data(), int32_t(0x80000000u), 16);
}

} // namespace
