// Completing a frame's draw calls for the GPU: index starts, the render flags that select and
// specialise a call's raster shader (prism/render_flags.hpp names them), and the blender
// approximation.
#pragma once

#include <cstdint>

#include "prism/dl/draw_call.hpp"
#include "prism/render_flags.hpp"

namespace Prism {

// What the flags read besides the call: user settings, enhancements and the device's choices.
struct RenderFlagSettings {
    bool threePointFiltering = true;
    // 0 original, 1 scaled only, 2 all (the user configuration's values).
    uint32_t upscale2D = 1;
    bool scaleLOD = false;
    bool highPrecisionColor = false;
    uint32_t sampleCountLog2 = 0;
};

struct BlenderResult {
    // 0 none, 1 the strict two-cycle framebuffer pattern, 2 the looser one.
    uint32_t approximation = 0;
    // A blend that reads the framebuffer in a way no approximation covers.
    bool nonStandard = false;
};

BlenderResult blenderApproximation(uint32_t otherModeL, uint32_t otherModeH);

struct RenderFlagResult {
    uint32_t flags = 0;
    bool nonStandardBlender = false;
    // A tile samples what an earlier pair drew without a tile copy of it.
    bool readsEarlierPair = false;
};

// The render flags of a call drawn under a projection of the given type; tiles and tileParams are
// the call's own (tileCount entries each, or null when it has none).
RenderFlagResult computeRenderFlags(const DrawCall& call, uint32_t projectionType, const DrawCallTile* tiles,
                                    const GPUTileParams* tileParams, const RenderFlagSettings& settings);

} // namespace Prism
