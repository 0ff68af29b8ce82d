// A tag on a world transform or projection that lets frame interpolation match it across frames.
#pragma once

#include <cstdint>

namespace Prism {

struct TransformGroup {
    uint32_t id = 0xFFFFFFFF;
    uint8_t groupFlag = 1;
    uint8_t position = 2;
    uint8_t rotation = 2;
    uint8_t scale = 2;
    uint8_t skew = 2;
    uint8_t perspective = 2;
    uint8_t vertex = 0;
    uint8_t texcoord = 0;
    uint8_t tile = 2;
    uint8_t lookAt = 2;
    uint8_t ordering = 1;
    uint8_t aspect = 0;
    uint8_t editable = 0;

    bool operator==(const TransformGroup&) const = default;
};

// The thirteen fields after `id`, copied together by the edit-by-address form.
inline void copyTransformGroupFields(TransformGroup& to, const TransformGroup& from) {
    const uint32_t id = to.id;
    to = from;
    to.id = id;
}

} // namespace Prism
