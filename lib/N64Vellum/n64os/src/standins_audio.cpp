// Stand-ins for the audio interface layer until it is built: nothing is played.
#include "n64os/audio.hpp"

namespace n64os {

void set_audio_callbacks(const AudioCallbacks&) {}
void ai_default_rate() {}
void ai_set_rate(uint32_t) {}
void ai_queue_buffer(uint8_t*, int32_t, uint32_t) {}
uint32_t ai_get_remaining_bytes() { return 0; }
void gfx_task_hook() {}

} // namespace n64os
