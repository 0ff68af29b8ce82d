// Hand-over of finished workloads from the display-list thread.
#include "prism/frame_handover.hpp"

#include "prism/application.hpp"
#include "prism/buffer_uploader.hpp"
#include "prism/dl/state.hpp"
#include "prism/inspector_state.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_worker.hpp"
#include "prism/workload_queue.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace Prism {

// A value other than 0xFFFF is returned as it stands. Otherwise the rate comes from three equal,
// nonzero counts: 2, 2, 2 gives 30 and 3, 3, 3 gives 20, while 2, 3, 2 gives 0 for no steady rate.
// The zero test also guards the division.
uint32_t gameFrameRate(uint16_t extendedRefreshRate, const uint32_t counts[3]) {
    if (extendedRefreshRate != 0xFFFF) {
        return extendedRefreshRate;
    }
    if (counts[0] != 0 && counts[0] == counts[1] && counts[1] == counts[2]) {
        return 60 / counts[0];
    }
    return 0;
}

void uploadDrawData(State& state, Workload& workload) {
    RenderWorker* worker = state.deviceContext.worker;
    BufferUploader* uploader = state.deviceContext.bufferUploaders[0];
    workload.updateDrawRanges();
    // Without a device to upload with, the workload thread uploads it all.
    if (worker == nullptr || uploader == nullptr) {
        return;
    }
    workload.uploadDrawData(worker, *uploader);
    // The pending uploads must be finished before the copies that read them are recorded.
    uploader->waitForPendingUploads();
    {
        RenderWorkerScope scope(worker);
        uploader->recordPreCopyBarriers(worker);
        uploader->recordCopies(worker);
        uploader->recordPostCopyBarriers(worker);
    }
    // Reached only after the copies were recorded; the early return above leaves the ranges
    // uncommitted for the workload thread.
    workload.commitDrawRanges();
}

void FrameHandOver::submit(State& state) {
    if (workloadQueue == nullptr) {
        return;
    }
    Workload& finished = state.workload();
    uploadDrawData(state, finished);
    finished.gameFrameRate = gameFrameRate(state.extRefreshRate, history.counts);
    // With no visible VI, viewSize keeps the value the workload already had.
    if (lastVI.visible()) {
        const std::array<uint32_t, 4> view = lastVI.viewRectangle();
        std::copy(view.begin(), view.end(), finished.viewSize);
    }
    finished.workloadId = ++workloadCounter;
    finished.presentId = presentCounter;
    // What the inspector tells the renderer threads to show travels with the workload.
    if (inspector != nullptr) inspector->copyViewInto(finished);
    finished.repeat = 0;
    shownView = finished.inspectorView;
    // Decided before the ring owns the record: the workload thread may start on it at once.
    const VI* early = presentsEarly() ? earlyPresentVI(finished) : nullptr;
    // Taken by value because early points into a history slot, so updateScreen does not depend on
    // that slot staying unchanged.
    const VI earlyVI = early != nullptr ? *early : VI();
    // From here on finished refers to what the ring slot held before, so everything read from or
    // written to the workload has to come earlier.
    std::swap(finished, workloadQueue->workloads[workloadQueue->writeCursor]);
    // Read before the queue advances, so the index names the slot just filled.
    state.currentWorkloadIndex = workloadQueue->writeCursor;
    workloadQueue->advanceToNextWorkload();
    if (early != nullptr) {
        updateScreen(earlyVI, state.rdram, state.rdramSize, true);
    }
}

// Walks from the last framebuffer pair to the first and returns the first match with a recent VI,
// or null. The pointer refers to a history slot.
const VI* FrameHandOver::earlyPresentVI(const Workload& workload) const {
    std::unordered_set<uint32_t> seen;
    for (size_t i = workload.framebufferPairs.size(); i-- > 0;) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        // The address is recorded before the candidate test, so only the last pair for an address
        // counts: even if that one is no candidate, earlier pairs with the same address are
        // skipped.
        if (!seen.insert(pair.colorImage.address).second || !pair.isImageCandidate()) {
            continue;
        }
        // The current snapshot first, then the previous and the older one.
        for (uint32_t back = 0; back < 3; ++back) {
            // Adding 3 keeps the subtraction from going below zero: with slotIndex 0 the slots
            // visited are 0, 2, 1.
            const VIHistory::Slot& slot = history.slots[(history.slotIndex + 3 - back) % 3];
            const VI& vi = slot.vi;
            // Address alone is not enough; width and pixel size must agree too, or the memory
            // would be shown in another layout than it was drawn in.
            if (vi.visible() && vi.fbAddress() == pair.colorImage.address && vi.width == pair.colorImage.width &&
                vi.fbSiz() == pair.colorImage.siz) {
                return &slot.vi;
            }
        }
    }
    return nullptr;
}

} // namespace Prism
