#include "standins_rdp.hpp"

#include <memory>
#include <unordered_map>

#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {

namespace {

struct FramebufferSide {
    FramebufferManager manager;
    std::vector<FramebufferOperation> pendingOperations;
};

// One per State, made on first use; goes when the State holds its own.
FramebufferSide& framebufferSide(State& state) {
    static std::unordered_map<const State*, std::unique_ptr<FramebufferSide>> sides;
    std::unique_ptr<FramebufferSide>& side = sides[&state];
    if (side == nullptr) side = std::make_unique<FramebufferSide>();
    return *side;
}

} // namespace

LoadBookkeepingStandin& loadBookkeeping() {
    static LoadBookkeepingStandin counts;
    return counts;
}

FramebufferManager& framebufferManager(State& state) {
    return framebufferSide(state).manager;
}

std::vector<FramebufferOperation>& pendingFramebufferOperations(State& state) {
    return framebufferSide(state).pendingOperations;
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
