#include "standins_rdp.hpp"

namespace Prism {

LoadBookkeepingStandin& loadBookkeeping() {
    static LoadBookkeepingStandin counts;
    return counts;
}

void checkImageOverlap(RDP&, uint32_t start, uint32_t end) {
    LoadBookkeepingStandin& c = loadBookkeeping();
    c.overlapChecks++;
    c.lastStart = start;
    c.lastEnd = end;
}

void checkFramebufferLoad(RDP&, uint32_t, uint32_t wordCount, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool) {
    loadBookkeeping().framebufferLoads++;
    loadBookkeeping().lastWordCount = wordCount;
}

void checkPaletteLoad(RDP&, uint32_t, uint32_t wordCount, uint32_t, uint32_t, uint32_t, bool) {
    loadBookkeeping().paletteLoads++;
    loadBookkeeping().lastWordCount = wordCount;
}

} // namespace Prism
