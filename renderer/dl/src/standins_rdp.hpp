// Stand-in for the RDP emulation: only what the interpreter and the RSP use of it (the carry-over
// area of cut stream commands, the command-length table, the colour image for anchoring).
#pragma once

#include <cstdint>

namespace Prism {

class State;

struct ColorImage {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
    uint32_t address = 0;
};

class RDP {
public:
    explicit RDP(State* state);
    void reset();
    // x moved by a fraction (anchor / 256) of the colour image's width; 2048 and above: unchanged.
    int32_t anchorX(int32_t x, uint16_t anchor) const {
        return anchor >= 2048 ? x : x + int32_t((uint32_t(colorImage.width) * anchor) / 256);
    }

    State* state;
    ColorImage colorImage;
    uint32_t depthImageAddress = 0;
    alignas(8) uint8_t carryOver[256] = {};
    uint32_t carryOverHeld = 0;
    uint32_t carryOverMissing = 0;
    uint8_t commandWordCount[256] = {};
};

} // namespace Prism
