// Shared by the scheduler and the message queues inside the OS layer.
#pragma once

#include <cstdint>

namespace n64os {

// A game address the calling game thread reads first once it runs again (the ring slot of the
// queue it blocks on): fetched at once with its other lines when it is resumed. Once only.
void fetch_on_waking(uint32_t vram);

} // namespace n64os
