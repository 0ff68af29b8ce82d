// The audio interface layer: the game's buffer hand-over, rate and queue length, forwarded to
// the program's AudioCallbacks.
#pragma once

#include <cstdint>

#include "n64os/callbacks.hpp"

namespace n64os {

void set_audio_callbacks(const AudioCallbacks& callbacks);
// 48000 Hz, once at runtime initialisation.
void ai_default_rate();
void ai_set_rate(uint32_t rate);
void ai_queue_buffer(uint8_t* rdram, int32_t vaddr, uint32_t byte_length);
uint32_t ai_get_remaining_bytes();
// Called by the "Gfx Thread" for every graphics task it takes.
void gfx_task_hook();

} // namespace n64os
