// Audio output: the game's buffers go to an SDL device in queue mode; without a device a clock
// drains an imitation of the queue at the device rate, so the game's pacing still works.
// Game threads run one at a time and start-up runs before them, so nothing here is locked.
#include "host_callbacks.hpp"
#include "platform/platform.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace krv {

namespace {

uint64_t sdl_ticks() { return SDL_GetTicks64(); }

uint64_t (*g_now)() = sdl_ticks;
SDL_AudioDeviceID g_device = 0;
uint32_t g_device_rate = 32000;
uint32_t g_last_requested = 0;
uint32_t g_reset_count = 0;
std::vector<int16_t> g_staging;

// The queue imitation, in stereo frames.
uint64_t g_level = 0;
uint64_t g_level_tick = 0; // 0 = never updated

struct Stats {
    uint64_t last_queue_tick = 0;
    uint64_t max_gap = 0;
    uint32_t underruns = 0;
    uint32_t min_level = 0xFFFFFFFFu;
    uint32_t batches = 0;
    uint32_t peak = 0;
    uint64_t last_report = 0;
};
Stats g_stats;

bool audio_log_enabled() {
    static const bool enabled = platform::env_defined("HSK_AUDIO_LOG");
    return enabled;
}

void drain_imitation() {
    uint64_t now = g_now();
    if (g_level_tick != 0) {
        uint64_t drained = (now - g_level_tick) * g_device_rate / 1000;
        g_level = g_level > drained ? g_level - drained : 0;
    }
    g_level_tick = now;
}

uint64_t queued_frames() {
    if (g_device) return SDL_GetQueuedAudioSize(g_device) / 4;
    drain_imitation();
    return g_level;
}

void queue_samples(int16_t* samples, size_t count) {
    // Only whole stereo frames are queued: a lone trailing value would shift every later frame.
    size_t whole = count & ~size_t(1);
    if (g_staging.size() < whole) g_staging.resize(whole, 0);
    // Frames arrive right, left inside host-order words; SDL wants left, right.
    for (size_t k = 0; k < whole; k += 2) {
        g_staging[k] = samples[k + 1];
        g_staging[k + 1] = samples[k];
    }

    uint64_t measure = queued_frames();
    if (g_device) {
        SDL_QueueAudio(g_device, g_staging.data(), Uint32(whole * 2));
    } else {
        drain_imitation();
        g_level += whole / 2;
    }

    uint64_t now = g_now();
    Stats& s = g_stats;
    if (s.last_queue_tick != 0 && now - s.last_queue_tick > s.max_gap) s.max_gap = now - s.last_queue_tick;
    s.last_queue_tick = now;
    if (measure == 0) ++s.underruns;
    if (measure < s.min_level) s.min_level = uint32_t(measure);
    ++s.batches;
    for (size_t k = 0; k < count; ++k) s.peak = std::max<uint32_t>(s.peak, uint32_t(std::abs(int32_t(samples[k]))));

    if (now - s.last_report < 1000) return;
    if (audio_log_enabled())
        std::fprintf(stderr, "[audio] t=%llus batches=%u minlvl=%u underruns=%u maxgap=%llums peak=%d rate=%u\n",
                     static_cast<unsigned long long>(now / 1000), s.batches, s.min_level, s.underruns,
                     static_cast<unsigned long long>(s.max_gap), int(s.peak), g_device_rate);
    s.last_report = now;
    s.underruns = 0;
    s.max_gap = 0;
    s.peak = 0;
    s.batches = 0;
    s.min_level = 0xFFFFFFFFu;
}

size_t get_frames_remaining() { return size_t(queued_frames()); }

void set_frequency(uint32_t rate) {
    if (!g_device || rate != g_last_requested) {
        g_last_requested = rate;
        reset_audio(rate);
    }
}

struct StagingRelease {
    ~StagingRelease() { std::vector<int16_t>().swap(g_staging); }
};
StagingRelease g_release_at_exit;

} // namespace

void reset_audio(uint32_t rate) {
    const char* driver = SDL_GetCurrentAudioDriver();
    std::fprintf(stderr, "[audio] reset_audio #%d freq=%u driver=%s (had_device=%d)\n", int(g_reset_count), rate,
                 driver ? driver : "none", g_device != 0 ? 1 : 0);
    ++g_reset_count;
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = nullptr;
    if (g_device) {
        SDL_CloseAudioDevice(g_device);
        g_device = 0;
    }
    SDL_AudioSpec have{};
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device) {
        g_device_rate = uint32_t(have.freq);
        g_level = 0;
        std::fprintf(stderr, "[audio] device opened id=%u have.freq=%d have.samples=%u\n", g_device, have.freq,
                     unsigned(have.samples));
        SDL_PauseAudioDevice(g_device, 0);
    } else {
        std::fprintf(stderr, "SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
        g_device_rate = rate;
    }
}

n64os::AudioCallbacks audio_callbacks() { return {queue_samples, get_frames_remaining, set_frequency}; }

AudioOutputStatus audio_output_status() { return {g_device, g_device_rate, g_reset_count}; }

void set_audio_clock(uint64_t (*now_ms)()) { g_now = now_ms ? now_ms : sdl_ticks; }

} // namespace krv
