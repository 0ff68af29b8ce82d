// Draw calls: runs of primitives that share one snapshot of the render state, the texture tiles
// they sample, and the combiner tests that decide how many tiles a call needs.
#pragma once

#include <array>
#include <cstdint>

#include "prism/dl/draw_attributes.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/fixed_rect.hpp"
#include "prism/render_key.hpp"

namespace Prism {

struct DrawCall {
    uint32_t uid = 0;
    uint16_t minModelMatrix = 0xFFFF;
    uint16_t maxModelMatrix = 0;
    uint32_t triangleCount = 0;
    FixedRect rect;
    int16_t dsdx = 0;
    int16_t dtdy = 0;
    uint16_t rectAnchors[2] = {2048, 2048};
    FixedRect scissor;
    uint16_t scissorAnchors[2] = {2048, 2048};
    uint32_t combine[2] = {};
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    // The block from primColor to the key widths is a GPU buffer layout (144 bytes).
    std::array<float, 4> primColor = {};
    std::array<float, 2> primLOD = {};
    std::array<float, 2> primDepth = {};
    std::array<float, 4> envColor = {};
    std::array<float, 4> fogColor = {};
    std::array<float, 4> blendColor = {};
    std::array<float, 3> keyCenter = {};
    std::array<float, 3> keyScale = {};
    int32_t convertK[6] = {};
    std::array<int32_t, 3> keyWidth = {};
    int32_t rdpParamsPadding = 0;
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t loadIndex = 0;
    uint32_t loadCount = 0;
    uint8_t rectFlag = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t rspFlag = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullMask = 0;
    uint32_t smoothShadeMask = 0;
    uint8_t vertexTestZ = 0;
    uint32_t vertexTestZIndex = 0;
    uint32_t extendedFlags = 0;
    // The workload's record of the call's first raw RDP triangle (`Workload::rawTriangles`), or
    // NoRawTriangles.
    uint32_t rawTriangleStart = NoRawTriangles;
    std::array<uint8_t, 108> material = {};
    DrawAttributes attributesChanged;
    // Filled by the full sync.
    // The key of the call's raster shader.
    RenderParams shaderKey;
    uint32_t rectIndexStart = 0;
    uint32_t faceIndexStart = 0;
    uint32_t highlightColor = 0;
    uint8_t presetFlag = 0;
};

struct DrawCallTile {
    TileDescriptor tile;
    uint64_t hash = 0;
    uint16_t sampleWidth = 0;
    uint16_t sampleHeight = 0;
    uint16_t lineTexels = 0;
    uint32_t tlutMode = 0;
    FixedRect texcoordBounds;
    uint8_t fromFramebuffer = 0;
    uint8_t usesTileCopy = 0;
    uint16_t copyWidth = 0;
    uint16_t copyHeight = 0;
    uint8_t copyFlags[3] = {};
    uint8_t rawTMEM = 0;
    uint8_t valid = 0;
};

// The 64-byte GPU record of one tile: sixteen 32-bit words (floats stored by bit pattern).
using GPUTileParams = std::array<uint32_t, 16>;

// Whether the combiner reads texel 0 or 1 (see the draw-call notes on one-cycle mode).
bool usesTexel(uint64_t combine, uint32_t otherModeL, uint32_t otherModeH, uint32_t texel, bool texel1InOneCycle);
// One alpha input (0 A, 1 B, 2 C, 3 D) of a cycle, mapped to the shader's selector numbering.
uint32_t combinerInput(uint64_t combine, uint32_t input, uint32_t cycle);
// Texels that sampling one axis can reach: the mask's span, or the tile's span when clamped.
uint16_t tileSampleSpan(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm);
// Whether sampling the tile's span can read past TMEM (4096 bytes, 2048 for RGBA32's halves).
bool samplesBeyondTMEM(const TileDescriptor& tile, uint16_t sampleWidth, uint16_t sampleHeight);
// The texture scale of a tile shift value: 2^-n for 0-10, then 32, 16, 8, 4, 2.
float tileShiftScale(uint8_t shift);

// A value as a 32-bit integer truncated toward zero, clamped; NaN gives 0.
inline int32_t clampToInt(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return v == v ? int32_t(v) : 0;
}
// The same, rounded up.
inline int32_t ceilToInt(double v) {
    const int32_t i = clampToInt(v);
    return (double(i) < v && i != INT32_MAX) ? i + 1 : i;
}
// Widens r by a screen point in quarter pixels: the upper-left by (x, y) x 4 truncated toward zero,
// the lower-right by ceil(x, y) x 4.
void extendScreenBounds(FixedRect& r, float x, float y);

} // namespace Prism
