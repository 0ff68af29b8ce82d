// Completing a frame's draw calls for the GPU: index starts, the render flags that select and
// specialise a call's raster shader, and the blender approximation.
#pragma once

#include <cstdint>

#include "prism/dl/draw_call.hpp"

namespace Prism {

namespace RenderFlag {
constexpr uint32_t IsRect = 1u << 0;
constexpr uint32_t NoNearClipping = 1u << 1;
constexpr uint32_t Culling = 1u << 2;
constexpr uint32_t SmoothShade = 1u << 3;
constexpr uint32_t LinearFiltering = 1u << 4;
constexpr uint32_t BlenderApproximationShift = 5;
constexpr uint32_t DynamicTiles = 1u << 7;
constexpr uint32_t AnyRawTMEM = 1u << 8;
constexpr uint32_t Tile0ModesShift = 9;  // S in 9-10, T in 11-12
constexpr uint32_t Tile1ModesShift = 13; // S in 13-14, T in 15-16
constexpr uint32_t UsesTexel0 = 1u << 17;
constexpr uint32_t UsesTexel1 = 1u << 18;
constexpr uint32_t Tile0SamplerShift = 19;
constexpr uint32_t Tile1SamplerShift = 23;
constexpr uint32_t Upscale2DActive = 1u << 27;
constexpr uint32_t UpscaleLOD = 1u << 28;
constexpr uint32_t HighPrecisionColor = 1u << 29;
constexpr uint32_t SampleCountShift = 30;
} // namespace RenderFlag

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
