// Stand-ins for the framebuffer side of the TMEM loads until the framebuffer manager exists:
// whether a load reads what the open pair drew, and the TMEM regions and tile copies of loads
// from framebuffers. They count their calls.
#pragma once

#include <cstdint>

#include "prism/dl/rdp.hpp"

namespace Prism {

struct LoadBookkeepingStandin {
    uint32_t overlapChecks = 0;
    uint32_t framebufferLoads = 0;
    uint32_t paletteLoads = 0;
    uint32_t lastStart = 0, lastEnd = 0, lastWordCount = 0;
};
LoadBookkeepingStandin& loadBookkeeping();

void checkImageOverlap(RDP& rdp, uint32_t start, uint32_t end);
void checkFramebufferLoad(RDP& rdp, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start,
                          uint32_t end, uint32_t lineWidth, uint32_t rows, bool split);
void checkPaletteLoad(RDP& rdp, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                      bool split);

} // namespace Prism
