// Hand-over of finished workloads and screen updates from the display-list thread.
#include "prism/frame_handover.hpp"

#include "prism/application.hpp"
#include "prism/dl/state.hpp"
#include "prism/present_queue.hpp"
#include "prism/workload_queue.hpp"

#include <xxhash.h>

#include <algorithm>
#include <utility>

namespace Prism {

uint32_t gameFrameRate(uint16_t extendedRefreshRate, const uint32_t counts[3]) {
    if (extendedRefreshRate != 0xFFFF) {
        return extendedRefreshRate;
    }
    if (counts[0] != 0 && counts[0] == counts[1] && counts[1] == counts[2]) {
        return 60 / counts[0];
    }
    return 0;
}

void FrameHandOver::submit(State& state) {
    if (workloadQueue == nullptr) {
        return;
    }
    Workload& finished = state.workload();
    finished.gameFrameRate = gameFrameRate(state.extRefreshRate, retraceCounts);
    if (lastVI.visible()) {
        const std::array<uint32_t, 4> view = lastVI.viewRectangle();
        std::copy(view.begin(), view.end(), finished.viewSize);
    }
    finished.renderToRAM = state.extRenderToRAM <= 1 ? state.extRenderToRAM == 1
                                                     : emulatorConfig != nullptr && emulatorConfig->renderToRAM;
    finished.workloadId = ++workloadCounter;
    finished.presentId = presentCounter;
    finished.repeat = 0;
    std::swap(finished, workloadQueue->workloads[workloadQueue->writeCursor]);
    workloadQueue->advanceToNextWorkload();
}

bool FrameHandOver::updateScreen(const VI& vi, const uint8_t* rdram, uint32_t rdramSize, bool instant) {
    if (presentQueue == nullptr) {
        return false;
    }
    Present& entry = presentQueue->presents[presentQueue->writeCursor];
    entry.fbOperations.clear();
    entry.rdramImage.clear();
    const bool visible = vi.visible();
    bool changed = false;
    if (!instant) {
        changed = vi != lastVI;
        lastVI = vi;
        if (visible && changed) {
            std::rotate(retraceCounts, retraceCounts + 1, retraceCounts + 3);
            retraceCounts[2] = sinceChange + 1;
            sinceChange = 0;
        } else if (visible) {
            ++sinceChange;
        }
    }
    bool imageChanged = false;
    const uint32_t siz = vi.fbSiz();
    if (visible && siz >= 2 && rdram != nullptr) {
        const std::array<uint32_t, 4> view = vi.viewRectangle();
        const uint64_t start = vi.fbAddress();
        const uint64_t bytes = uint64_t(view[0]) * view[1] * (siz == 3 ? 4 : 2);
        // Only what lies inside RDRAM is copied.
        if (start < rdramSize) {
            const uint64_t count = std::min<uint64_t>(bytes, rdramSize - start);
            entry.rdramImage.assign(rdram + start, rdram + start + count);
        }
        const uint64_t digest = XXH3_64bits(entry.rdramImage.data(), entry.rdramImage.size());
        imageChanged = digest != lastImageDigest;
        lastImageDigest = digest;
    }
    if (!instant && !changed && !imageChanged) {
        return false;
    }
    entry.vi = vi;
    entry.overrideAddress = 0;
    entry.useOverride = 0;
    entry.repeat = 0;
    entry.presentId = ++presentCounter;
    entry.workloadId = workloadCounter;
    presentQueue->advanceToNextPresent();
    if (!instant && !changed) {
        std::rotate(retraceCounts, retraceCounts + 1, retraceCounts + 3);
        retraceCounts[2] = sinceChange;
        sinceChange = 0;
    }
    return true;
}

} // namespace Prism
