// Decoding of a draw call's RDP render state into the graphics interface's names for the
// inspector: combiner, other modes, geometry mode, and how the blender emulation classes the
// call's blender settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

struct DrawCall;

struct BlenderCycle {
    uint32_t p = 0, a = 0, m = 0, b = 0;
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};

struct BlenderClass {
    int32_t cyclesUsed = 0;
    int32_t cyclesComputed = 0;
    bool simpleEmulation = true;
    int32_t approximation = 0;
    // Inputs of both cycles; the flags only of computed cycles.
    std::array<BlenderCycle, 2> cycles;
};

BlenderClass classifyBlender(uint32_t otherModeL, uint32_t otherModeH);

const char* blenderInputName(char input, uint32_t value);

// The lines of the four nodes, one string per text item (indented lines start with two blanks
// per step; a label and the name shown after it on the same line are one line here).
std::vector<std::string> combineLines(const uint32_t combine[2]);
std::vector<std::string> otherModeLowLines(uint32_t otherModeL, uint32_t otherModeH);
std::vector<std::string> otherModeHighLines(uint32_t otherModeH);
std::vector<std::string> geometryModeLines(uint32_t geometryMode, uint32_t cullMask, uint32_t smoothShadeMask);

// The four tree nodes inside an open draw-call node.
void drawRenderStateNodes(const DrawCall& call);

} // namespace Prism
