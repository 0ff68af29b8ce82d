// Draw attributes: the numbered kinds of render state whose change cuts the open draw call.
#pragma once

#include <cstdint>

namespace Prism {

namespace DrawAttribute {
enum : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferChange = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedFlags = 27,
};
} // namespace DrawAttribute

// A 32-bit set of draw-attribute bits.
struct DrawAttributes {
    uint32_t bits = 0;
    void set(uint32_t attribute) { bits |= 1u << (attribute & 31); }
    bool test(uint32_t attribute) const { return ((bits >> (attribute & 31)) & 1u) != 0; }
    bool any() const { return bits != 0; }
    void clear() { bits = 0; }
};

// Draw calls closed while one 2-D background was drawn: the first one and how many.
struct DrawCallGroup {
    uint32_t firstPair = 0;
    uint32_t firstProjection = 0;
    uint32_t firstCall = 0;
    uint32_t count = 0;
    uint64_t id = 0;
};

} // namespace Prism
