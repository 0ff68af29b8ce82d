// The render flags' C++ names, from the list the shaders read too (prism/render_flags.inc).
#pragma once

#include <cstdint>

namespace Prism {

namespace RenderFlag {

// The list is included twice under different macro definitions; this pass declares the constants.
// Bit 3, for example, becomes the value 8.
#define PRISM_RENDER_FLAG(name, bit)                                                                                   \
    static_assert((bit) < 32, #name " lies past the word");                                                            \
    constexpr uint32_t name = 1u << (bit);
// The shift is done in 64 bits because a width of 32 would overflow a 32-bit one. The mask is
// already in place: shift 4 and width 3 give 0x70, so a reader masks first and then shifts down.
#define PRISM_RENDER_FIELD(name, shift, width)                                                                         \
    static_assert((width) > 0 && (shift) + (width) <= 32, #name " runs past the word");                                \
    constexpr uint32_t name##Shift = (shift);                                                                          \
    constexpr uint32_t name##Mask = uint32_t((uint64_t(1) << (width)) - 1) << (shift);
#include "prism/render_flags.inc"
#undef PRISM_RENDER_FLAG
#undef PRISM_RENDER_FIELD

// Every flag's bits, in the list's order.
constexpr uint32_t AllMasks[] = {
#define PRISM_RENDER_FLAG(name, bit) name,
#define PRISM_RENDER_FIELD(name, shift, width) name##Mask,
#include "prism/render_flags.inc"
#undef PRISM_RENDER_FLAG
#undef PRISM_RENDER_FIELD
};

// Collects the bits seen so far and fails on the first overlap: 0x08 followed by 0x18 returns
// false. Unused bits between entries are accepted.
constexpr bool noBitTakenTwice() {
    uint32_t taken = 0;
    for (uint32_t mask : AllMasks) {
        if ((taken & mask) != 0) return false;
        taken |= mask;
    }
    return true;
}
static_assert(noBitTakenTwice(), "two render flags share a bit");

} // namespace RenderFlag

} // namespace Prism
