// Records appended to the draw data for the GPU vertex pass; their layouts are GPU buffer layouts.
#pragma once

#include <cstdint>

namespace Prism {

struct RSPViewport {
    float scale[3];
    float translate[3];
};
static_assert(sizeof(RSPViewport) == 24);

struct RSPFog {
    float mul;
    float offset;
};
static_assert(sizeof(RSPFog) == 8);

struct RSPLight {
    float posDir[3];
    float col[3];
    float colc[3];
    uint32_t kc;
    uint32_t kl;
    uint32_t kq;
};
static_assert(sizeof(RSPLight) == 48);

struct RSPLookAt {
    float x[3];
    float y[3];
};
static_assert(sizeof(RSPLookAt) == 24);

} // namespace Prism
