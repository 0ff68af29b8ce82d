// A visible 320 x 240 VI scanning out from `origin` (16-bit unless the status says otherwise).
#pragma once

#include "prism/vi.hpp"

#include <cstdint>

inline Prism::VI scanningVI(uint32_t origin, uint32_t status = 0x3202) {
    Prism::VI vi;
    vi.status = status;
    vi.origin = origin;
    vi.width = 320;
    vi.vSync = 525;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}
