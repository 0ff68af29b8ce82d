// Stand-in for the audio output until it is built: the device is (re)opened in queue mode and
// samples are queued as they come.
#include "host_callbacks.hpp"

#include <SDL2/SDL.h>

#include <cstdio>
#include <vector>

namespace krv {

namespace {
SDL_AudioDeviceID g_device = 0;
uint32_t g_reset_count = 0;
uint32_t g_last_requested = 0;
std::vector<int16_t> g_staging;

void queue_samples(int16_t* samples, size_t count) {
    if (!g_device) return;
    g_staging.assign(count, 0);
    // Frames arrive right, left inside host-order words; SDL wants left, right.
    for (size_t k = 0; k + 1 < count; k += 2) {
        g_staging[k] = samples[k + 1];
        g_staging[k + 1] = samples[k];
    }
    SDL_QueueAudio(g_device, g_staging.data(), Uint32(count * 2));
}

size_t get_frames_remaining() { return g_device ? SDL_GetQueuedAudioSize(g_device) / 4 : 0; }

void set_frequency(uint32_t rate) {
    if (!g_device || rate != g_last_requested) {
        g_last_requested = rate;
        reset_audio(rate);
    }
}
} // namespace

void reset_audio(uint32_t rate) {
    const char* driver = SDL_GetCurrentAudioDriver();
    std::fprintf(stderr, "[audio] reset_audio #%u freq=%u driver=%s (had_device=%d)\n", g_reset_count, rate,
                 driver ? driver : "none", g_device != 0 ? 1 : 0);
    ++g_reset_count;
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    if (g_device) {
        SDL_CloseAudioDevice(g_device);
        g_device = 0;
    }
    SDL_AudioSpec have{};
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device) {
        std::fprintf(stderr, "[audio] device opened id=%u have.freq=%d have.samples=%u\n", g_device, have.freq,
                     unsigned(have.samples));
        SDL_PauseAudioDevice(g_device, 0);
    } else {
        std::fprintf(stderr, "SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
    }
}

n64os::AudioCallbacks audio_callbacks() { return {queue_samples, get_frames_remaining, set_frequency}; }

} // namespace krv
