// Stand-ins for the renderer application's records that the display-list side reads, until the
// application library provides them: the configuration records and the VI.
#pragma once

#include <cstdint>

namespace Prism {

struct EnhancementConfiguration {
    bool forceBranch = false;
    bool fixLRWithScissor = false;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
};

struct EmulatorConfiguration {
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
    bool renderToRAM = false;
    bool copyWithGPU = false;
};

// The VI registers as the renderer keeps them.
struct VI {
    uint32_t status = 0, origin = 0, width = 0, intr = 0, current = 0, burst = 0, v_sync = 0, h_sync = 0, leap = 0,
             h_start = 0, v_start = 0, v_burst = 0, x_scale = 0, y_scale = 0;
};

} // namespace Prism
