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

    // Other modes and images as the RDP keeps them (the RDP's own masking and change tracking
    // are not built yet: the values are stored as given).
    void setOtherMode(uint32_t high, uint32_t low) {
        otherModeH = high;
        otherModeL = low;
    }
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
        colorImage = {fmt, siz, width, address};
        colorImageChanged = true;
    }
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
        textureImage = {fmt, siz, width, address};
    }

    State* state;
    ColorImage colorImage;
    bool colorImageChanged = false;
    ColorImage textureImage;
    uint32_t otherModeH = 0, otherModeL = 0;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    alignas(8) uint8_t carryOver[256] = {};
    uint32_t carryOverHeld = 0;
    uint32_t carryOverMissing = 0;
    uint8_t commandWordCount[256] = {};
};

} // namespace Prism
