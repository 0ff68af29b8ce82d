// The program's audio output, each scenario in a child process of its own (the output keeps
// process-wide state and reads HSK_AUDIO_LOG once): device reopening, the queue imitation, the
// statistics, and the samples of a whole synthetic audio task written by SDL's disk driver.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "host_callbacks.hpp"
#include "n64os/audio.hpp"
#include "synthetic_frame.hpp"
#include "zarn_test/child_process.hpp"

namespace {

uint64_t g_clock = 1000;
uint64_t test_clock() { return g_clock; }

TEST(AudioOutput, SetFrequencyReopensOnlyOnAChange) {
    auto run = zarn_test::run_in_child([] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        n64os::AudioCallbacks cb = krv::audio_callbacks();
        krv::reset_audio(32000);
        cb.set_frequency(22047); // the first call always reopens
        cb.set_frequency(22047);
        cb.set_frequency(32000);
        krv::AudioOutputStatus st = krv::audio_output_status();
        std::printf("resets=%u open=%d rate=%u\n", st.reset_count, st.device_id != 0, st.device_rate);
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, "resets=3 open=1 rate=32000\n");
    EXPECT_NE(run.err.find("[audio] reset_audio #0 freq=32000 driver=dummy (had_device=0)\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[audio] reset_audio #1 freq=22047 driver=dummy (had_device=1)\n"), std::string::npos);
    EXPECT_NE(run.err.find("[audio] reset_audio #2 freq=32000 driver=dummy (had_device=1)\n"), std::string::npos);
    EXPECT_EQ(zarn_test::count_of(run.err, "[audio] device opened id="), 3u);
}

TEST(AudioOutput, WithoutADeviceTheQueueDrainsInRealTime) {
    auto run = zarn_test::run_in_child([] {
        // SDL's audio subsystem is not initialised, so no device opens.
        krv::set_audio_clock(test_clock);
        n64os::AudioCallbacks cb = krv::audio_callbacks();
        cb.set_frequency(32000);
        std::vector<int16_t> samples(2000, 1);
        cb.queue_samples(samples.data(), samples.size());
        g_clock += 10;
        size_t after_10ms = cb.get_frames_remaining();
        g_clock += 1000;
        size_t after_1s = cb.get_frames_remaining();
        krv::AudioOutputStatus st = krv::audio_output_status();
        std::printf("%zu %zu open=%d rate=%u\n", after_10ms, after_1s, st.device_id != 0, st.device_rate);
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, "680 0 open=0 rate=32000\n");
    EXPECT_NE(run.err.find("SDL_OpenAudioDevice failed: "), std::string::npos);
    EXPECT_NE(run.err.find("[audio] reset_audio #0 freq=32000 driver=none (had_device=0)\n"), std::string::npos)
        << run.err;
}

void queue_three_seconds() {
    krv::set_audio_clock(test_clock);
    n64os::AudioCallbacks cb = krv::audio_callbacks();
    cb.set_frequency(32000);
    std::vector<int16_t> samples = {100, -32768, 5, 7};
    cb.queue_samples(samples.data(), samples.size()); // t=1000: first report, underrun
    g_clock = 1400;
    cb.queue_samples(samples.data(), samples.size());
    g_clock = 2100;
    samples[1] = 300;
    cb.queue_samples(samples.data(), samples.size()); // t=2100: second report
}

TEST(AudioOutput, StatisticsOncePerSecondUnderHskAudioLog) {
    auto logged = zarn_test::run_in_child([] {
        setenv("HSK_AUDIO_LOG", "", 1);
        queue_three_seconds();
    });
    ASSERT_TRUE(logged.exited);
    EXPECT_NE(logged.err.find("[audio] t=1s batches=1 minlvl=0 underruns=1 maxgap=0ms peak=32768 rate=32000\n"),
              std::string::npos)
        << logged.err;
    // Counters start again after a report: the 1400 ms and 2100 ms batches (each finding the
    // queue drained) with a 700 ms gap between them.
    EXPECT_NE(logged.err.find("[audio] t=2s batches=2 minlvl=0 underruns=2 maxgap=700ms peak=32768 rate=32000\n"),
              std::string::npos)
        << logged.err;

    auto quiet = zarn_test::run_in_child([] {
        unsetenv("HSK_AUDIO_LOG");
        queue_three_seconds();
    });
    ASSERT_TRUE(quiet.exited);
    EXPECT_EQ(quiet.err.find("[audio] t="), std::string::npos);
}

// A whole synthetic task's output, handed over as the game does (osAiSetNextBuffer), ends up in
// the disk driver's file as little-endian left, right pairs.
TEST(AudioOutput, DiskDriverFileHoldsTheTaskOutput) {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("krv-audio-" + std::to_string(::getpid()) + ".raw");
    std::filesystem::remove(file);
    rsp_test::Rig rig;
    rsp_test::SyntheticFrame frame(rig, 4, 368);
    ASSERT_TRUE(rig.run(frame.list()));
    std::vector<int16_t> want = frame.expected();
    ASSERT_EQ(rig.get_samples(rsp_test::SyntheticFrame::kOutputAddr, want.size()), want);

    want.push_back(0x1111);
    want.push_back(0x2222);
    std::string expect;
    for (int16_t s : want) {
        expect.push_back(char(uint16_t(s) & 0xFF));
        expect.push_back(char(uint16_t(s) >> 8));
    }
    auto file_bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    auto run = zarn_test::run_in_child([&] {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        n64os::set_audio_callbacks(krv::audio_callbacks());
        n64os::ai_set_rate(22047);
        // One more frame: left 0x1111, right 0x2222 as the game's buffer holds it.
        rig.put16(0x00380000, 0x1111);
        rig.put16(0x00380002, 0x2222);
        // The device's callback is held off while both buffers go in, so no silence can fall
        // between them on a busy machine.
        SDL_AudioDeviceID device = krv::audio_output_status().device_id;
        SDL_LockAudioDevice(device);
        n64os::ai_queue_buffer(rig.rdram, int32_t(0x80000000u | rsp_test::SyntheticFrame::kOutputAddr), 368 * 4);
        n64os::ai_queue_buffer(rig.rdram, int32_t(0x80380000u), 4);
        SDL_UnlockAudioDevice(device);
        // The driver's thread writes the file after the queue drains; on a busy machine that
        // can take a while, so wait for the samples themselves rather than a fixed time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (file_bytes().find(expect) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_NE(run.err.find("freq=22047 driver=disk"), std::string::npos) << run.err;

    std::string bytes = file_bytes();
    std::filesystem::remove(file);
    EXPECT_NE(bytes.find(expect), std::string::npos) << "file of " << bytes.size() << " bytes";
}

} // namespace
