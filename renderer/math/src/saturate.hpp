#pragma once

#include <cmath>
#include <cstdint>

namespace Prism {

// Float to int32 without the undefined conversions: NaN gives 0, values past the range its ends.
inline int32_t saturatingInt32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

} // namespace Prism
