// The audio interface layer. Game threads run one at a time, so the state needs no lock.
#include "n64os/audio.hpp"

namespace n64os {

namespace {

// RDRAM bytes a game buffer may occupy (the runtime's accessible reservation).
constexpr uint64_t kRdramBytes = 0x20000000ull;
// Frames the game may keep queued beyond what it asked for, in 1/60 s units.
constexpr float kLatencyAllowance = 6.0f;

AudioCallbacks g_callbacks;
uint32_t g_rate = 48000;

} // namespace

void set_audio_callbacks(const AudioCallbacks& callbacks) { g_callbacks = callbacks; }

void ai_default_rate() { ai_set_rate(48000); }

void ai_set_rate(uint32_t rate) {
    if (g_callbacks.set_frequency) g_callbacks.set_frequency(rate);
    g_rate = rate;
}

void ai_queue_buffer(uint8_t* rdram, int32_t vaddr, uint32_t byte_length) {
    size_t count = byte_length / 2;
    if (count == 0 || !g_callbacks.queue_samples) return;
    // Only a buffer wholly inside RDRAM is played; anything else is dropped like an empty one.
    uint64_t offset = uint64_t(uint32_t(vaddr) - 0x80000000u);
    if (offset + uint64_t(count) * 2 > kRdramBytes) return;
    g_callbacks.queue_samples(reinterpret_cast<int16_t*>(rdram + offset), count);
}

uint32_t ai_get_remaining_bytes() {
    uint64_t bytes = g_callbacks.get_frames_remaining ? uint64_t(g_callbacks.get_frames_remaining()) * 4 : 100;
    uint32_t allowance = uint32_t(float(g_rate / 60) * (2.0f * kLatencyAllowance));
    if (bytes < allowance) return 0;
    return uint32_t(bytes - allowance);
}

void gfx_task_hook() {}

} // namespace n64os
