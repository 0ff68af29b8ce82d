// The game's sound on the synthetic cartridge from start-up to SDL's disk driver: the boot runs
// the real audio start-up over banks and a sequence of our own, the overlays' first frame asks for
// music and a sound effect, the audio manager's tasks run through the host audio microcode, and
// the frames it hands to the audio interface reach the file SDL writes. The file must sound the
// two waves the banks hold, at the frequencies their periods give.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../main/game/core.hpp"
#include "../main/game/sound.hpp"
#include "audio_cart.hpp"
#include "spectrum.hpp"
#include "synthetic_boot.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace fs = std::filesystem;

namespace {

using synthetic_boot::kGame;
constexpr uint32_t kRate = 22047; // what the runtime's osAiSetFrequency(22050) gives
constexpr size_t kN = 8192;       // samples of the spectrum: bin = kN / period

std::atomic<int> g_finishes{0};
std::atomic<int> g_ticks{0};
SDL_AudioDeviceID g_device = 0;

// The output: game halfwords are stored word-swapped, so each left/right pair is swapped back.
void set_frequency(uint32_t rate) {
    if (g_device != 0) return;
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 441;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    SDL_PauseAudioDevice(g_device, 0);
}
void queue_samples(int16_t* samples, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i + 1 < count; i += 2) {
        out[i] = samples[i + 1];
        out[i + 1] = samples[i];
    }
    if (g_device != 0) SDL_QueueAudio(g_device, out.data(), uint32_t(out.size() * 2));
}
// The game keeps about one frame queued beyond what it is told; a reserve of frames it is not
// told about keeps the driver from running dry between two of its pulls.
constexpr size_t kReserve = 2048;
size_t queued() { return g_device != 0 ? SDL_GetQueuedAudioSize(g_device) / 4 : 0; }
size_t frames_remaining() { return queued() > kReserve ? queued() - kReserve : 0; }

// The overlays' first frame asks for track 1 and effect 0, as an overlay's main loop does.
void finish_fake(uint8_t* rdram, RegisterContext* ctx) {
    if (g_finishes == 0) {
        call(rdram, ctx, game::music_request.func, {1, 2, 127});
        call(rdram, ctx, game::sfx_play, {0});
    }
    game::gfx_finish.func(rdram, ctx);
    ++g_finishes;
}
// The match and the front end's screens ask for their own tracks every frame; this test hears
// its own request only (made above, not through the routine's address).
void music_request_ignored(uint8_t*, RegisterContext*) {}
void on_init(uint8_t* rdram, RegisterContext*) {
    synthetic_boot::watch_menus(rdram);
    zarn::register_function_at(game::gfx_finish, finish_fake);
    zarn::register_function_at(game::music_request, music_request_ignored);
    synthetic_boot::give_the_match_a_setup();
}

// The run's hang guard, in the main loop's ticks (about a millisecond each), far above its need:
// the four overlay runs, the match's lead-in and results included, took up to 20 s on a loaded
// machine.
constexpr int kTickLimit = 150000;

void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(kGame, "");
    if (g_finishes >= 4 || t > kTickLimit) zarn::quit_game();
}

void boot_with_sound(const zarn_test::SyntheticCart& cart, const fs::path& out) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // The driver's own wait is rounded to whole milliseconds. 441 frames every 30 ms take two
    // thirds of the game's pace: the queue grows rather than runs dry while a busy machine holds
    // the game back, and a gap of silence in the file would spread over the whole spectrum.
    setenv("SDL_DISKAUDIODELAY", "30", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) std::_Exit(4);
    const fs::path root = synthetic_boot::register_game(cart, "sound", on_init);
    synthetic_boot::run({queue_samples, frames_remaining, set_frequency}, update_gfx,
                        synthetic_boot::menu_pad_script());
    // What is still queued plays out before the driver stops.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queued() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SDL_CloseAudioDevice(g_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::printf("finishes=%d rate=%u\n", g_finishes.load(), kRate);
    synthetic_boot::remove_data_folder(root);
}

// Amplitude of each bin of kN samples of s from `from`.
std::vector<double> amplitudes(const std::vector<int16_t>& s, size_t from) {
    std::vector<std::complex<double>> x(kN);
    for (size_t i = 0; i < kN; ++i) x[i] = s[from + i];
    const auto X = spectrum::fft(x);
    std::vector<double> a(kN / 2);
    for (size_t k = 1; k < kN / 2; ++k) a[k] = 2 * std::abs(X[k]) / double(kN);
    return a;
}

TEST(SoundOnTheSyntheticCartridge, MusicAndAnEffectReachSdlsOutputAtTheirWavesFrequencies) {
    zarn_test::SyntheticCart cart;
    const audio_cart::Sound sound; // music: period 32 (bin 256), effect: period 16 (bin 512)
    audio_cart::add_sound(cart, sound);
    zarn_test::add_frontend_data(cart); // menus that start still, without a scroll's sound
    const fs::path file = fs::temp_directory_path() / ("krv-sound-" + std::to_string(::getpid()) + ".raw");
    fs::remove(file);
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] { boot_with_sound(cart, file); });
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("finishes=4"), std::string::npos) << run.out;
    // The audio interface was opened at the rate the start-up asked for.
    EXPECT_NE(run.err.find("osAiSetFrequency(22050) -> 22047"), std::string::npos);

    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        left.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        right.push_back(int16_t(uint8_t(bytes[i + 2]) | uint8_t(bytes[i + 3]) << 8));
    }
    // Silence until the request, then sound. The effect starts some audio frames after the music
    // (19 to 25 in runs here, with the threads' timing), and a window over its start would hear the
    // step as noise: the spectrum is taken once both sound. Until then the file holds the music
    // alone, which repeats exactly every period of its wave; silence (before it, or in a gap) is
    // not compared.
    size_t first = 0;
    while (first < left.size() && std::abs(left[first]) < 200) ++first;
    const size_t p = sound.music.period;
    size_t both = first + p;
    while (both < left.size() &&
           (left[both] == 0 || left[both - p] == 0 || std::abs(left[both] - left[both - p]) < 200))
        ++both;
    ASSERT_LT(both, left.size()) << "the effect never sounds beside the music";
    // The driver writes in real time: where a loaded machine held the game back past the queue's
    // reserve, it wrote silence (a gap would spread over the whole spectrum). The spectrum is taken
    // over the first stretch without such a gap (64 silent samples on both sides: two periods of
    // the slower wave).
    constexpr size_t kGap = 64;
    size_t from = both + 1000;
    for (size_t i = from, run = 0; i < left.size() && i < from + kN; ++i) {
        run = left[i] == 0 && right[i] == 0 ? run + 1 : 0;
        if (run >= kGap) from = i + 1;
    }
    ASSERT_LT(from + kN, left.size()) << "file of " << bytes.size() << " bytes, sound from " << first << ", both from "
                                      << both << ", no stretch of " << kN << " samples without a gap";
    for (const auto* side : {&left, &right}) {
        const std::vector<double> a = amplitudes(*side, from);
        const size_t music = kN / sound.music.period, effect = kN / sound.effect.period;
        double rest = 0;
        for (size_t k = 1; k < a.size(); ++k)
            if (k != music && k != effect) rest = std::max(rest, a[k]);
        SCOPED_TRACE(side == &left ? "left" : "right");
        EXPECT_GT(a[music], 500.0);
        EXPECT_GT(a[effect], 500.0);
        EXPECT_LT(rest, 0.1 * std::min(a[music], a[effect])) << a[music] << " " << a[effect];
    }
}

} // namespace
