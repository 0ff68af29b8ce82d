#include "standins_rdp.hpp"

#include <memory>
#include <unordered_map>

#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {

namespace {

// The operations a State's loads queued, until the State keeps them itself (one per State,
// made on first use).
std::vector<FramebufferOperation>& pendingOperationsOf(const State& state) {
    static std::unordered_map<const State*, std::vector<FramebufferOperation>> pending;
    return pending[&state];
}

} // namespace

LoadBookkeepingStandin& loadBookkeeping() {
    static LoadBookkeepingStandin counts;
    return counts;
}

FramebufferManager& framebufferManager(State& state) {
    return *state.framebufferManager;
}

std::vector<FramebufferOperation>& pendingFramebufferOperations(State& state) {
    return pendingOperationsOf(state);
}

bool copyWithGPU(State&) {
    return true;
}

void checkImageOverlap(RDP&, uint32_t start, uint32_t end) {
    LoadBookkeepingStandin& c = loadBookkeeping();
    c.overlapChecks++;
    c.lastStart = start;
    c.lastEnd = end;
}

void checkFramebufferLoad(RDP& rdp, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start,
                          uint32_t end, uint32_t lineWidth, uint32_t rows, bool split) {
    loadBookkeeping().framebufferLoads++;
    loadBookkeeping().lastWordCount = wordCount;
    FramebufferManager& manager = framebufferManager(*rdp.state);
    // The load overwrites these TMEM words, whatever they held before.
    manager.discardTMEMRegions(tmemStart, wordCount, mask);
    if (!copyWithGPU(*rdp.state)) return;
    manager.recordFramebufferLoad(tmemStart, wordCount, mask, start, end, lineWidth, rows, split,
                                  pendingFramebufferOperations(*rdp.state));
}

void checkPaletteLoad(RDP& rdp, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                      bool split) {
    loadBookkeeping().paletteLoads++;
    loadBookkeeping().lastWordCount = wordCount;
    FramebufferManager& manager = framebufferManager(*rdp.state);
    manager.discardTMEMRegions(tmemStart, wordCount, mask);
    if (!copyWithGPU(*rdp.state)) return;
    manager.recordPaletteLoad(tmemStart, wordCount, mask, start, end, split);
}

} // namespace Prism
