// The VI registers of one screen update and what they say about the shown image: a plain record
// that the scan-out, the frame hand-over and the inspector all read.
#pragma once

#include <array>
#include <cstdint>

namespace Prism {

// A normalised rectangle (x, y, width, height).
struct VIRectangle {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The fourteen VI registers in hardware order.
struct VI {
    uint32_t status = 0, origin = 0, width = 0, intr = 0, current = 0, burst = 0, vSync = 0;
    uint32_t hSync = 0, leap = 0, hStart = 0, vStart = 0, vBurst = 0, xScale = 0, yScale = 0;

    bool visible() const;
    bool operator==(const VI& other) const = default;
    bool sameScanout(const VI& other) const;
    uint8_t fbSiz() const;
    uint32_t fbAddress() const;
    // {width, height, 0, 0} of the framebuffer area the VI scans; all 0 when it scans nothing.
    std::array<uint32_t, 4> viewRectangle() const;
    float gamma() const;
    float xScaleReciprocal() const;
    float yScaleReciprocal() const;
    float xSubpixelOffset() const;
    float ySubpixelOffset() const;
    static VIRectangle fullRectangle() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static VIRectangle cropRectangle();
};

// Crop margins in units of a 320 x 240 image: left, top, right, bottom.
struct CropMargins {
    float left = 4.0f, top = 4.0f, right = 4.0f, bottom = 8.0f;
};
// One number sets all four, four numbers set each; null or anything else gives the defaults.
CropMargins parseCropMargins(const char* text);
// HSK_CROP, read once.
const CropMargins& cropMargins();

} // namespace Prism
