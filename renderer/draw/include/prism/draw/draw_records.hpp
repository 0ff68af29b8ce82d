// GPU records of the draw execution, laid out byte for byte as the shaders declare them.
#pragma once

#include <cstdint>

namespace Prism {

// Constant block of the raster shaders (set 0, binding 1).
struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
};
static_assert(sizeof(FrameParams) == 12);

// Constant block of one framebuffer pair (set 3, binding 0).
struct FramebufferParams {
    float resolution[2] = {};
    float resolutionScale[2] = {};
    float horizontalMisalignment = 0.0f;
    // Bit 8: the target holds the colour image's own pixel values; bits 0-1 its pixel size, 2-4
    // its format.
    uint32_t imagePixels = 0;
    // The viewport's size in target pixels, from which the raster shader finds a fragment's N64
    // position without the interpolator (which a clipped triangle's may lose).
    float viewportSize[2] = {};
    // 1 where the raster pixel stage blends with memory itself, reading the target in the order
    // the primitives are drawn; 0 leaves the memory term to the blend unit. 3: it reads the depth
    // target so too, and the pipelines that write depth compare in the pixel stage.
    uint32_t targetRead = 0;
    uint32_t padding[3] = {};
};
static_assert(sizeof(FramebufferParams) == 48);

// Push constants of every raster draw.
struct RasterParams {
    uint32_t renderIndex = 0;
    // padding[0] = 1: the vertices are N64 screen pixels, not a unit quad (the vertex stage maps them).
    uint32_t padding[3] = {};
    float screenScale[2] = {};
    float screenOffset[2] = {};
};
static_assert(sizeof(RasterParams) == 32);

// One per draw call, in frame order.
struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
};
static_assert(sizeof(RenderIndices) == 20);

// One per draw-call tile: how the shaders address its texture.
struct GPUTile {
    float ulScale[2] = {1.0f, 1.0f};
    float tcScale[2] = {1.0f, 1.0f};
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t textureIndex = 0;
    float textureDimensions[3] = {};
    uint32_t flags = 0;
};
static_assert(sizeof(GPUTile) == 52);

struct RSPProcessCB {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 1.0f;
};
static_assert(sizeof(RSPProcessCB) == 16);

struct RSPModifyCB {
    uint32_t modifyCount = 0;
};

struct RSPVertexTestZCB {
    float resolutionScale[2] = {};
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};
static_assert(sizeof(RSPVertexTestZCB) == 24);

} // namespace Prism
