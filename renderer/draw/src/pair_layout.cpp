/*
 * Maps N64 framebuffer coordinates to a scaled and possibly widened render target, and decodes N64
 * depth and colour words to floats. PairLayout::make derives the sizes, slack and aspect factor
 * that the projection and rectangle transforms read, so it has to run before them. Horizontal
 * positions are squeezed around an anchor and then scaled by sx, while vertical ones are only
 * scaled by sy. convertFixedRect repeats that mapping for integer pixel rectangles without needing
 * a full layout.
 */
#include "prism/draw/pair_layout.hpp"

#include <algorithm>
#include <cmath>

#include "prism/dl/rsp_records.hpp"

namespace Prism {

namespace {

// Rounded half away from zero, saturated to 32 bits (edges of corrupt rectangles stay defined).
int32_t lroundClamped(double v) {
    const double r = std::round(v);
    // NaN is the one value that fails to equal itself. It must leave here, because clamp would
    // pass it through and converting it to an integer is undefined.
    if (!(r == r)) return 0;
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

int32_t truncClamped(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

PairLayout PairLayout::make(uint32_t width, uint32_t height, uint32_t scaledHeight, const std::array<float, 2>& scale,
                            float nativeAspectRatio, float targetAspectRatio, float extensionFactor,
                            const FixedRect& drawn) {
    PairLayout l;
    l.width = width;
    l.height = height;
    l.sx = scale[0];
    l.sy = scale[1];
    l.extension = extensionFactor;
    l.viewportWidth = l.sx * float(width);
    l.viewportHeight = float(scaledHeight);
    l.halfWidth = l.viewportWidth / 2.0f;
    l.halfHeight = l.viewportHeight / 2.0f;
    // Half the pixels that widening adds over uniform scaling. Width 320 with sx 4 and sy 3 gives
    // 640 - 480 = 160, and a ratio of 0.75.
    l.slack = l.halfWidth - (l.sy * float(width)) / 2.0f;
    l.slackLeft = l.slack * (1.0f - extensionFactor);
    l.ratio = l.viewportWidth > 0.0f ? (l.sy * float(width)) / l.viewportWidth : 1.0f;
    const float fbAspect = height != 0 ? float(width) / float(height) : nativeAspectRatio;
    const float pw = float(drawn.width(true, true)), ph = float(drawn.height(true, true));
    // A drawn area of the framebuffer's own shape is the N64 picture: squeeze it to the native ratio.
    const float shape = (pw / ph) / fbAspect - 1.0f;
    // If ph is zero the shape is infinite or NaN, the comparison fails and the factor stays 1.0.
    l.aspectFactor = std::fabs(shape) < 0.1f ? nativeAspectRatio / targetAspectRatio : 1.0f;
    return l;
}

// Origins run in 1/1024 of the width, and the extension blends the result with the centre. Width
// 320, origin 1024 and extension 0.5 give 320 * 0.5 + 160 * 0.5 = 240.
float PairLayout::anchor(uint16_t origin) const {
    if (origin >= NoAnchor) return float(width) * 0.5f;
    const int64_t towards = int64_t(width) * origin / 1024;
    return float(towards) * extension + float(width / 2) * (1.0f - extension);
}

ProjectionTransform projectionTransform(const PairLayout& l, bool is3D, const FixedRect& scissor,
                                        const RSPViewport* viewport, const int16_t* clipRatios, uint16_t origin,
                                        const FixedRect& drawn) {
    ProjectionTransform t;
    t.factor = l.aspectFactor;
    t.offsetX = 1.0f / l.viewportWidth;
    if (!is3D || viewport == nullptr || clipRatios == nullptr) return t;

    const float vsx = viewport->scale[0], vsy = viewport->scale[1];
    const float vtx = viewport->translate[0], vty = viewport->translate[1];
    // Clip edges in quarter pixels: translate 160 and scale 160 with ratio -1 give 320 * 4 = 1280.
    // The signs of ratio and scale decide which edge is the smaller, hence the min and max below.
    const int32_t xa = lroundClamped((vtx - float(clipRatios[0]) * vsx) * 4.0f);
    const int32_t ya = lroundClamped((vty - float(clipRatios[1]) * vsy) * 4.0f);
    const int32_t xb = lroundClamped((vtx - float(clipRatios[2]) * vsx) * 4.0f);
    const int32_t yb = lroundClamped((vty - float(clipRatios[3]) * vsy) * 4.0f);
    const FixedRect q(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));

    const FixedRect i = scissor.intersection(q);
    const bool fullWidth = !i.isEmpty() && i.ulx <= drawn.ulx && i.lrx >= drawn.lrx;
    // Only an unanchored view that spans the drawn width and is wider than tall fills the widened
    // target unsqueezed.
    const bool wide =
        !i.isEmpty() && origin == NoAnchor && fullWidth && int64_t(i.lrx) - i.ulx > int64_t(i.lry) - i.uly;
    if (wide) {
        t.scale = 1.0f;
        t.factor = 1.0f;
    } else {
        t.scale = l.ratio;
        t.factor = l.aspectFactor;
        if (origin < NoAnchor) {
            // Reduces to slack * extension * (origin / 512 - 1), plus half a pixel. With slack
            // 160, halfWidth 640 and extension 1, origin 0 shifts by -0.25, 512 by 0 and 1024 by
            // 0.25.
            t.offsetX = (float(origin) * l.slack / 512.0f * l.extension + l.slackLeft - l.slack) / l.halfWidth +
                        1.0f / l.viewportWidth;
        }
    }

    const float a = l.anchor(origin);
    float xL = std::round(((float(q.left(true)) - a) * t.factor + a) * l.sx);
    float xR = std::round(((float(q.right(true)) - a) * t.factor + a) * l.sx);
    if (origin < NoAnchor) {
        // Snaps anchored edges to multiples of sy, towards zero: 100 with sy 3 becomes 99. A
        // fractional sy can leave a fraction, which the floor and ceil below widen outwards.
        xL -= std::fmod(xL, l.sy);
        xR -= std::fmod(xR, l.sy);
    }
    const float yT = std::round(float(q.top(true)) * l.sy), yB = std::round(float(q.bottom(true)) * l.sy);
    t.clamps = true;
    t.lo[0] = truncClamped(std::floor(xL));
    t.lo[1] = truncClamped(std::floor(yT));
    t.hi[0] = truncClamped(std::ceil(xR));
    t.hi[1] = truncClamped(std::ceil(yB));
    return t;
}

RectangleTransform rectangleTransform(const PairLayout& l, const FixedRect& rect, const uint16_t anchors[2],
                                      float factor, float misalignment) {
    // Each side moves around its own anchor, so differing anchors can stretch the rectangle. With
    // sx 4, factor 0.75 and extension 1, a 0 to 320 span fills 0 to 1280 for origins 0 and 1024,
    // but covers 160 to 1120 when both are unanchored.
    const float aL = l.anchor(anchors[0]), aR = l.anchor(anchors[1]);
    float x0 = std::round(((float(rect.left(true)) - aL) * factor + aL) * l.sx);
    float x1 = std::round(((float(rect.right(true)) - aR) * factor + aR) * l.sx);
    if (anchors[0] < NoAnchor) x0 -= std::fmod(x0, l.sy) + misalignment;
    if (anchors[1] < NoAnchor) x1 -= std::fmod(x1, l.sy) + misalignment;
    const float y0 = std::round(float(rect.top(true)) * l.sy), y1 = std::round(float(rect.bottom(true)) * l.sy);
    RectangleTransform t;
    t.screenScale[0] = (x1 - x0) / l.viewportWidth;
    t.screenScale[1] = (y1 - y0) / l.viewportHeight;
    // Centre of the rectangle in clip space, where the target spans 2 units, so 1 / viewportWidth
    // is half a pixel. Y is negated because clip space points up.
    t.screenOffset[0] = (x0 + (x1 - x0) / 2.0f - l.halfWidth) / l.halfWidth + 1.0f / l.viewportWidth;
    t.screenOffset[1] = (l.halfHeight - (y0 + (y1 - y0) / 2.0f)) / l.halfHeight - 1.0f / l.viewportHeight;
    return t;
}

std::array<int32_t, 4> convertFixedRect(const FixedRect& rect, const std::array<float, 2>& scale, uint32_t width,
                                        float f, float extension, int32_t m, uint16_t aL, uint16_t aR) {
    if (rect.isNull()) return {0, 0, 0, 0};
    // anchor() reads only width and extension, so the other fields need no values here.
    PairLayout l;
    l.width = width;
    l.extension = extension;
    const int32_t half = int32_t(width / 2);
    const float tL = aL < NoAnchor ? float(lroundClamped(l.anchor(aL))) : float(half);
    const float tR = aR < NoAnchor ? float(lroundClamped(l.anchor(aR))) : float(half);
    const float sx = scale[0], sy = scale[1];
    int32_t left = truncClamped(std::floor(((float(rect.left(true)) - tL) * f + tL) * sx));
    int32_t right = truncClamped(std::ceil(((float(rect.right(true)) - tR) * f + tR) * sx));
    const int32_t top = lroundClamped(float(rect.top(true)) * sy);
    const int32_t bottom = lroundClamped(float(rect.bottom(true)) * sy);
    // Below half a pixel of scale the step rounds to 0; snapping then goes to whole pixels.
    const int32_t step = std::max<int32_t>(1, lroundClamped(sy));
    if (aL < NoAnchor) left = left - (left % step) - m;
    if (aR < NoAnchor) right = right - (right % step) - m;
    return {left, top, right, bottom};
}

float decodeN64Depth(uint16_t value) {
    const uint32_t e = (value >> 13) & 7u;
    const uint32_t mantissa = (value >> 2) & 0x7FFu;
    // Each exponent starts where the previous segment ends, with steps halving until exponent 6.
    // The word 0x2000 has exponent 1 and mantissa 0, so z is 0x20000 and the result 0.5.
    const uint32_t z = (e > 6 ? mantissa : mantissa << (6 - e)) + 0x40000u - (0x40000u >> e);
    // The depth targets' values: z in 2^-18 steps over the slope's four bits (the word holds the
    // top two), the farthest z of slope 0 as 1.0.
    const uint32_t v = (z << 4) | ((value & 3u) << 2);
    return v == 0x3FFFF0u ? 1.0f : float(v) / 4194304.0f;
}

std::array<float, 4> unpackRGBA8(uint32_t c) {
    return {float((c >> 24) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
            float(c & 0xFF) / 255.0f};
}

std::array<float, 4> fillClearColor(uint32_t fillColor, uint8_t pixelSize, bool imagePixels) {
    if (pixelSize == 3) return unpackRGBA8(fillColor);
    const uint32_t c = fillColor & 0xFFFFu;
    // Repeating the top bits lets 31 reach 255, thus 1.0; with imagePixels the low bits stay zero
    // and 31 gives 248 / 255.
    auto widen = [&](uint32_t v) { return float((v << 3) | (imagePixels ? 0 : v >> 2)) / 255.0f; };
    return {widen((c >> 11) & 31), widen((c >> 6) & 31), widen((c >> 1) & 31), float(c & 1)};
}

} // namespace Prism
