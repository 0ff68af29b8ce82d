/*
 * Links the RDP's TMEM loads to the framebuffers they may read from. An image load first asks
 * whether its source range touches rows the open pair has drawn, and if so closes that pair. The
 * two load recorders then tell the State's framebuffer manager which TMEM words changed and where
 * the new contents came from. All three checks also update one set of counters shared by the whole
 * process.
 */
#include "standins_rdp.hpp"

#include <memory>

#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {


// A function-local static, so the counts add up across every State in the process and nothing here
// sets them back to zero.
LoadBookkeepingStandin& loadBookkeeping() {
    static LoadBookkeepingStandin counts;
    return counts;
}

FramebufferManager& framebufferManager(State& state) {
    return *state.framebufferManager;
}

std::vector<FramebufferOperation>& pendingFramebufferOperations(State& state) {
    return state.pendingOperations;
}

bool copyWithGPU(State&) {
    return true;
}

void checkImageOverlap(RDP& rdp, uint32_t start, uint32_t end) {
    LoadBookkeepingStandin& c = loadBookkeeping();
    c.overlapChecks++;
    c.lastStart = start;
    c.lastEnd = end;
    State& state = *rdp.state;
    const FramebufferPair& pair = state.workload().currentFramebufferPair();
    if (pair.drawColorRect.isEmpty()) return;
    // Whether [start, end) touches the rows the rectangle covers in an image of rowBytes per row.
    auto reads = [&](uint32_t address, uint64_t rowBytes, const FixedRect& drawn) {
        const int64_t top = drawn.top(false);
        const int64_t bottom = drawn.bottom(true);
        const int64_t first = int64_t(address) + int64_t(rowBytes) * top;
        const int64_t last = first + int64_t(rowBytes) * (bottom - top);
        return int64_t(end) > first && int64_t(start) < last;
    };
    // Sizes are powers of two in half bytes: 320 pixels at siz 2 give (320 << 2) >> 1 = 640 bytes
    // per row.
    const uint64_t colorRowBytes = (uint64_t(pair.colorImage.width) << pair.colorImage.siz) >> 1;
    if (reads(pair.colorImage.address, colorRowBytes, pair.drawColorRect)) {
        rdp.colorImageChanged = true;
    } else if (pair.depthWrite && !pair.drawDepthRect.isEmpty() &&
               reads(pair.depthAddress, uint64_t(pair.colorImage.width) * 2, pair.drawDepthRect)) {
        // Reached only when the colour image was not hit. Depth rows take two bytes per pixel at
        // the colour image's width.
        rdp.depthImageChanged = true;
    } else {
        return;
    }
    // The draws that follow go to a new pair, whose textures can see what this one drew.
    state.flushDrawCall();
    state.submitFramebufferPair(rdp.colorImageChanged ? 1 : 2);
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

// Keeps the order of checkFramebufferLoad: old regions in the range are discarded before the new
// load is recorded.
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
