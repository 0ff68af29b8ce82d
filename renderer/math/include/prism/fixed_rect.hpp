// An RDP rectangle in 10.2 fixed point (quarter pixels).
#pragma once

#include <cstdint>

namespace Prism {

struct FixedRect {
    static constexpr int32_t NullUpperLeft = INT32_MAX;
    static constexpr int32_t NullLowerRight = INT32_MIN;

    int32_t ulx = NullUpperLeft;
    int32_t uly = NullUpperLeft;
    int32_t lrx = NullLowerRight;
    int32_t lry = NullLowerRight;

    constexpr FixedRect() = default;
    constexpr FixedRect(int32_t ulx_, int32_t uly_, int32_t lrx_, int32_t lry_)
        : ulx(ulx_), uly(uly_), lrx(lrx_), lry(lry_) {}

    constexpr void reset() { *this = FixedRect(); }
    constexpr bool isEmpty() const { return uly >= lry || ulx >= lrx; }
    // Inverted on an axis; the null rectangle is.
    constexpr bool isNull() const { return lrx < ulx || lry < uly; }
    void merge(const FixedRect& r);
    // The overlap (inverted when the two are disjoint); null when either input is inverted.
    FixedRect intersection(const FixedRect& r) const;
    bool containsPoint(int32_t x, int32_t y) const;
    constexpr bool contains(const FixedRect& r) const {
        return r.ulx >= ulx && r.uly >= uly && r.lrx <= lrx && r.lry <= lry;
    }
    // Whole pixels, floored, or rounded up when ceil is set (arithmetic shift).
    constexpr int32_t left(bool ceil) const { return toPixels(ulx, ceil); }
    constexpr int32_t top(bool ceil) const { return toPixels(uly, ceil); }
    constexpr int32_t right(bool ceil) const { return toPixels(lrx, ceil); }
    constexpr int32_t bottom(bool ceil) const { return toPixels(lry, ceil); }
    constexpr int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    constexpr int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }
    // Scaled to whole pixels (left and top floored, right and bottom rounded up), back in 10.2.
    FixedRect scaled(float sx, float sy) const;

    constexpr bool operator==(const FixedRect&) const = default;

private:
    static constexpr int32_t toPixels(int32_t v, bool ceil) {
        // Wraps like the 32-bit arithmetic the RDP side relies on, without signed overflow.
        return static_cast<int32_t>(static_cast<uint32_t>(v) + (ceil ? 3u : 0u)) >> 2;
    }
};

} // namespace Prism
