// The framebuffer side of the TMEM loads: whether a load reads what the open pair drew, and the
// TMEM regions and tile copies of loads from framebuffers, kept by the framebuffer manager.
// "Copy with GPU" stays on (its default) until the emulator configuration is read. Every call is
// counted for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "prism/dl/rdp.hpp"

namespace Prism {

class FramebufferManager;
struct FramebufferOperation;

struct LoadBookkeepingStandin {
    uint32_t overlapChecks = 0;
    uint32_t framebufferLoads = 0;
    uint32_t paletteLoads = 0;
    uint32_t lastStart = 0, lastEnd = 0, lastWordCount = 0;
};
LoadBookkeepingStandin& loadBookkeeping();

// The State's framebuffer manager and pending framebuffer operations; the emulator
// configuration's "Copy with GPU" (a stand-in: on).
FramebufferManager& framebufferManager(State& state);
std::vector<FramebufferOperation>& pendingFramebufferOperations(State& state);
bool copyWithGPU(State& state);

void checkImageOverlap(RDP& rdp, uint32_t start, uint32_t end);
void checkFramebufferLoad(RDP& rdp, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start,
                          uint32_t end, uint32_t lineWidth, uint32_t rows, bool split);
void checkPaletteLoad(RDP& rdp, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                      bool split);

} // namespace Prism
