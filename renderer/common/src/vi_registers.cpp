/*
 * Turns raw VI register values into what is needed to show a frame: whether anything is scanned
 * out, where the framebuffer starts, its pixel size and its dimensions. The low two bits of status
 * give the pixel type that the visibility, size and address queries share. Cropping is separate:
 * margins are parsed once from an environment variable, then scaled to fractions of a 320 by 240
 * screen.
 */
#include "prism/vi_registers.hpp"

#include "platform/platform.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace Prism {

namespace {
uint32_t pixelType(const VI& vi) { return vi.status & 3; }
} // namespace

bool VI::visible() const { return (status & 3) != 0 && (hStart & 0x3FF0000) != 0; }

bool VI::sameScanout(const VI& o) const {
    return width == o.width && (hStart & 0x3FF03FF) == (o.hStart & 0x3FF03FF) &&
           (vStart & 0x3FF03FF) == (o.vStart & 0x3FF03FF) && (xScale & 0xFFF0FFF) == (o.xScale & 0xFFF0FFF) &&
           (yScale & 0xFFF0FFF) == (o.yScale & 0xFFF0FFF);
}

// The constant holds one result per byte, picked by pixel type: types 0 and 1 give 0, type 2 gives
// 2 and type 3 gives 3.
uint8_t VI::fbSiz() const { return static_cast<uint8_t>(0x3020000u >> (8 * pixelType(*this))); }

uint32_t VI::fbAddress() const {
    if ((status & 2) == 0) {
        return origin;
    }
    // Only types 2 and 3 get here, so the shift is 1 or 2: a width of 320 gives 640 or 1280 bytes.
    const uint32_t line = width << (pixelType(*this) - 1);
    const uint32_t lines = ((status & 0x40) != 0 && (current & 1) != 0) ? 2 : 1;
    const uint32_t back = line * lines;
    // An origin smaller than the step back is kept, since the unsigned subtraction would wrap.
    return origin < back ? origin : origin - back;
}

std::array<uint32_t, 4> VI::viewRectangle() const {
    // A zero scale would divide by zero: it scans nothing.
    if ((xScale & 0xFFF) == 0 || (yScale & 0xFFF) == 0 || width == 0) {
        return {0, 0, 0, 0};
    }
    uint32_t w = width;
    if ((status & 0x40) != 0) {
        const float hVideo =
            static_cast<float>(static_cast<int32_t>(hStart & 0x3FF) - static_cast<int32_t>((hStart >> 16) & 0x3FF));
        // With width 640, a horizontal span of 640 and an x scale of 512, 341.3 exceeds 320, so w
        // becomes 320 and the ratio below 0.5, which doubles h.
        if (static_cast<float>(width) / 1.875f > hVideo / (1024.0f / static_cast<float>(xScale & 0xFFF))) {
            w = width >> 1;
        }
    }
    const float vVideo =
        static_cast<float>(static_cast<int32_t>(vStart & 0x3FF) - static_cast<int32_t>((vStart >> 16) & 0x3FF));
    const float ratio = static_cast<float>(w) / static_cast<float>(width);
    const long h = lroundf(vVideo / (2.0f * (1024.0f / static_cast<float>(yScale & 0xFFF)) * ratio));
    if (w == 0 || h <= 0) {
        return {0, 0, 0, 0};
    }
    // Adding 2 and rounding to a multiple of four turns 237 into 240.
    const long height = 4 * lroundf(static_cast<float>(h + 2) * 0.25f);
    return {w, static_cast<uint32_t>(height), 0, 0};
}

float VI::gamma() const { return (status & 8) != 0 ? 1.0f / 2.2f : 1.0f; }
float VI::xScaleReciprocal() const { return 1024.0f / static_cast<float>(xScale & 0xFFF); }
float VI::yScaleReciprocal() const { return 1024.0f / static_cast<float>(yScale & 0xFFF); }
float VI::xSubpixelOffset() const { return static_cast<float>((xScale >> 16) & 0xFFF) / 1024.0f; }
float VI::ySubpixelOffset() const { return static_cast<float>((yScale >> 16) & 0xFFF) / 1024.0f; }

VIRectangle VI::cropRectangle() {
    const CropMargins& m = cropMargins();
    return {m.left / 320.0f, m.top / 240.0f, 1.0f - (m.left + m.right) / 320.0f, 1.0f - (m.top + m.bottom) / 240.0f};
}

CropMargins parseCropMargins(const char* text) {
    CropMargins m;
    if (text == nullptr) {
        return m;
    }
    float v[4] = {};
    // Two or three numbers leave the default margins, as does text that starts with no number.
    const int n = std::sscanf(text, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
    if (n == 1) {
        m = {v[0], v[0], v[0], v[0]};
    } else if (n == 4) {
        m = {v[0], v[1], v[2], v[3]};
    }
    return m;
}

const CropMargins& cropMargins() {
    static const CropMargins margins = [] {
        const std::optional<std::string> text = platform::env_string("HSK_CROP");
        return parseCropMargins(text ? text->c_str() : nullptr);
    }();
    return margins;
}

} // namespace Prism
