/*
 * Merges, intersects, tests and rescales quarter-pixel rectangles, where intersection and point
 * tests turn away inverted inputs first and merging relies on the null rectangle's extreme
 * corners.
 */
#include "prism/fixed_rect.hpp"

#include "saturate.hpp"

#include <algorithm>
#include <cmath>

namespace Prism {

namespace {

int32_t toFixed(int32_t pixels) { return static_cast<int32_t>(static_cast<uint32_t>(pixels) << 2); }

} // namespace

// Merging into a null rectangle yields r unchanged, since INT32_MAX and INT32_MIN lose each
// comparison.
void FixedRect::merge(const FixedRect& r) {
    ulx = std::min(ulx, r.ulx);
    uly = std::min(uly, r.uly);
    lrx = std::max(lrx, r.lrx);
    lry = std::max(lry, r.lry);
}

FixedRect FixedRect::intersection(const FixedRect& r) const {
    if (isNull() || r.isNull()) {
        return FixedRect();
    }
    return FixedRect(std::max(ulx, r.ulx), std::max(uly, r.uly), std::min(lrx, r.lrx), std::min(lry, r.lry));
}

bool FixedRect::containsPoint(int32_t x, int32_t y) const {
    if (isNull()) {
        return false;
    }
    return ulx <= x && x <= lrx && uly <= y && y <= lry;
}

// With sx = 2, ulx = 5 floors to pixel 1 and gives 8, while lrx = 9 rounds up to pixel 3 and gives
// 24.
FixedRect FixedRect::scaled(float sx, float sy) const {
    const float l = std::floor(static_cast<float>(ulx >> 2) * sx);
    const float t = std::floor(static_cast<float>(uly >> 2) * sy);
    const float r = std::ceil(static_cast<float>(toPixels(lrx, true)) * sx);
    const float b = std::ceil(static_cast<float>(toPixels(lry, true)) * sy);
    return FixedRect(toFixed(saturatingInt32(l)), toFixed(saturatingInt32(t)), toFixed(saturatingInt32(r)),
                     toFixed(saturatingInt32(b)));
}

} // namespace Prism
