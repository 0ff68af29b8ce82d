// Where a framebuffer pair's draws land in the output image: the viewport, the squeeze of
// N64-shaped content into a wider output, the anchors that pull content to the screen edges, and
// the conversion of RDP rectangles into output pixels. Pure arithmetic, shared by recording and
// its tests.
#pragma once

#include <array>
#include <cstdint>

#include "prism/fixed_rect.hpp"

namespace Prism {

struct RSPViewport;

// "No anchor": an origin or rectangle anchor of this value leaves the content centred.
constexpr uint16_t NoAnchor = 2048;

struct PairLayout {
    uint32_t width = 0;  // W, N64 pixels
    uint32_t height = 0; // H
    float sx = 1.0f, sy = 1.0f;
    float extension = 1.0f;                            // E
    float viewportWidth = 0.0f, viewportHeight = 0.0f; // VW, VH
    float halfWidth = 0.0f, halfHeight = 0.0f;
    float slack = 0.0f, slackLeft = 0.0f, ratio = 1.0f;
    float aspectFactor = 1.0f;

    // `drawn` is the pair's drawn rectangle (quarter pixels).
    static PairLayout make(uint32_t width, uint32_t height, uint32_t scaledHeight,
                           const std::array<float, 2>& resolutionScale, float nativeAspectRatio,
                           float targetAspectRatio, float extensionFactor, const FixedRect& drawn);
    // The N64 x an origin pulls content towards; the centre without one.
    float anchor(uint16_t origin) const;
};

// Scale and offset of one projection's draws, and for 3-D projections the clip bounds their
// scissors are clamped to (output pixels).
struct ProjectionTransform {
    float scale = 1.0f;
    float factor = 1.0f;
    float offsetX = 0.0f;
    bool clamps = false;
    int32_t lo[2] = {};
    int32_t hi[2] = {};
};

// 3-D projections (perspective, orthographic) pass their viewport, clip ratios (RNX, RNY, RPX,
// RPY) and origin; other types take the defaults.
ProjectionTransform projectionTransform(const PairLayout& layout, bool is3D, const FixedRect& scissor,
                                        const RSPViewport* viewport, const int16_t* clipRatios, uint16_t origin,
                                        const FixedRect& drawn);

struct RectangleTransform {
    float screenScale[2] = {};
    float screenOffset[2] = {};
};
// A unit-quad rectangle placed at its anchored, scaled position.
RectangleTransform rectangleTransform(const PairLayout& layout, const FixedRect& rect, const uint16_t anchors[2],
                                      float factor, float misalignment);

// An RDP rectangle as output pixels (left, top, right, bottom); a null rectangle gives zeros.
std::array<int32_t, 4> convertFixedRect(const FixedRect& rect, const std::array<float, 2>& resolutionScale,
                                        uint32_t width, float factor, float extensionFactor, int32_t misalignment,
                                        uint16_t leftAnchor, uint16_t rightAnchor);

// A 16-bit N64 depth word as a depth target's value: its z and depth slope, in 0..1.
float decodeN64Depth(uint16_t value);
// The clear colour of a fill: RGBA8 for 32-bit pairs, else RGBA5551 from the low half word, each
// 5-bit channel widened to 8 bits, or, for a target of the image's own pixels, in the top five.
std::array<float, 4> fillClearColor(uint32_t fillColor, uint8_t pixelSize, bool imagePixels = false);
// A packed RGBA8 colour (red in the top byte) as four floats.
std::array<float, 4> unpackRGBA8(uint32_t color);

} // namespace Prism
