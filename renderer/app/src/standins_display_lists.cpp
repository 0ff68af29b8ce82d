// Stand-ins of the display-list side until it is wired in (see the header).
#include "prism/standins_display_lists.hpp"

#include "prism/application.hpp"
#include "prism/present_queue.hpp"
#include "prism/workload_queue.hpp"

#include <algorithm>

namespace Prism {

// Starts and ends the display list timer with no work between, so the timer still gets a matched
// pair of calls and the caller gets what end() measures. Without a state there is no timer to run,
// and the result is 0.
double Interpreter::processDisplayLists(uint32_t, const uint8_t*) {
    if (state != nullptr) {
        state->displayListTimer.start();
        return state->displayListTimer.end();
    }
    return 0.0;
}

double Interpreter::processRDPLists(uint32_t, const uint8_t*, const uint8_t*) { return 0.0; }

State::State(uint8_t* rdram_, uint32_t* miInterrupt_, void (*checkInterrupts_)())
    : rdram(rdram_), miInterrupt(miInterrupt_), checkInterrupts(checkInterrupts_) {
    // fillRect reaches the workload queue through this back pointer. It holds the address of this
    // very object, so a State that is copied or moved would leave its RDP pointing at the old one.
    rdp.state = this;
}

void State::setupDevice(const External& external) { ext = external; }

// The pending bit is set before the callback runs, so a callback that looks at the interrupt word
// already finds it there. The bit is ORed in, which keeps other pending interrupts. Either pointer
// may be null, and its half is then skipped.
void State::raiseDPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= 0x20;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::raiseSPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= 0x01;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void RDP::setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    colorImageFormat = format;
    colorImageSize = size;
    colorImageWidth = width;
    // Keeps the low 24 bits, so 0x80200000 is stored as 0x200000. fillRect compares this masked
    // form with the address of the last pair.
    colorImageAddress = address & 0xFFFFFF;
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    if (state == nullptr || state->ext.workloadQueue == nullptr) {
        return;
    }
    WorkloadQueue& queue = *state->ext.workloadQueue;
    Workload& workload = queue.workloads[queue.writeCursor];
    // A new pair starts when the colour address differs from that of the last pair. Earlier pairs
    // are not searched, so drawing to A, then B, then A again gives three pairs and keeps the
    // drawing order.
    if (workload.fbPairCount == 0 || workload.fbPairs[workload.fbPairCount - 1].colorAddress != colorImageAddress) {
        workload.addFramebufferPair(colorImageAddress, colorImageFormat, colorImageSize, colorImageWidth, 0);
        workload.fbPairs[workload.fbPairCount - 1].flushReason = 5;
    }
    FramebufferPair& pair = workload.fbPairs[workload.fbPairCount - 1];
    const FramebufferPair::Found found = pair.findLastProjection(0, Projection::Rectangle);
    // addDrawCall below is given no projection, so the pair must hold a rectangle projection
    // before the call is added.
    if (!found.found) {
        pair.addProjection(0, Projection::Rectangle);
    }
    DrawCall call;
    call.rect = FixedRect(ulx, uly, lrx, lry);
    // Rectangles are in quarter pixels: a 320 wide image gives a scissor of 1280 by 960, which
    // stands for 320 by 240.
    call.scissor = FixedRect(0, 0, colorImageWidth * 4, 240 * 4);
    call.otherModeH = 3u << 20; // fill cycle
    call.fillColor = fillColor;
    pair.addDrawCall(call);
    pair.scissorRect.merge(call.scissor);
    // The drawn area grows by the clipped rectangle, so a fill that reaches past the scissor
    // doesn't enlarge it beyond the scissor.
    pair.drawColorRect.merge(call.rect.intersection(call.scissor));
    workload.drawCallCount++;
}

// Closes the workload under the write cursor: ranges are worked out, draw data is uploaded and
// waited for, output buffers are sized and the ranges committed, in that order. The ids are filled
// in before the queue advances, since the entry is handed over at that point.
void State::fullSync() {
    WorkloadQueue* queue = ext.workloadQueue;
    if (queue == nullptr) {
        return;
    }
    Workload& workload = queue->workloads[queue->writeCursor];
    workload.updateDrawRanges();
    if (ext.bufferUploaders[0] != nullptr) {
        workload.uploadDrawData(ext.framebufferGraphicsWorker, ext.bufferUploaders[0]);
        ext.bufferUploaders[0]->waitForPendingUploads();
    }
    workload.updateOutputBuffers(ext.framebufferGraphicsWorker);
    workload.commitDrawRanges();
    workload.gameFrameRate = 0;
    const VI& vi = ext.presentQueue->presents[ext.presentQueue->lastPresentIndex()].vi;
    const std::array<uint32_t, 4> view = vi.viewRectangle();
    std::copy(view.begin(), view.end(), workload.viewSize);
    workload.workloadId = ++workloadCounter;
    // The link runs both ways: a workload notes the last present pushed before it, and
    // updateScreen notes the last workload submitted before the present.
    workload.presentId = lastPushedPresentId;
    workload.repeat = 0;
    lastSubmittedWorkloadId = workload.workloadId;
    queue->advanceToNextWorkload();
    // The cursor is read again after the advance, so the restart clears the next slot and leaves
    // the workload just submitted intact.
    queue->workloads[queue->writeCursor].restart(++sequenceCounter);
}

// Fills the present entry under the write cursor and pushes it. Slots are reused, so the image and
// operations of the earlier use are cleared first; an invisible screen is still pushed, with an
// empty image.
void State::updateScreen(const VI& vi, bool) {
    PresentQueue* queue = ext.presentQueue;
    if (queue == nullptr) {
        return;
    }
    Present& entry = queue->presents[queue->writeCursor];
    entry.rdramImage.clear();
    entry.fbOperations.clear();
    entry.vi = vi;
    if (vi.visible() && rdram != nullptr) {
        const std::array<uint32_t, 4> view = vi.viewRectangle();
        const uint64_t bytesPerPixel = vi.fbSiz() == 3 ? 4 : 2;
        const uint64_t start = vi.fbAddress() & 0xFFFFFF;
        const uint64_t bytes = static_cast<uint64_t>(vi.width) * view[1] * bytesPerPixel;
        // Only what lies inside RDRAM is copied.
        if (start < RDRAMSize) {
            // Rounds down to whole 32-bit words, because the bytes are stored swapped within each
            // word and a partial word would lack some of its pixels. A 320 by 240 screen at 2
            // bytes per pixel takes 153600 bytes, and a limit of 153602 would also give 153600.
            const uint64_t count = std::min<uint64_t>(bytes, RDRAMSize - start) & ~uint64_t(3);
            entry.rdramImage.assign(rdram + start, rdram + start + count);
        }
    }
    entry.overrideAddress = 0;
    entry.useOverride = 0;
    entry.repeat = 0;
    entry.presentId = ++lastPushedPresentId;
    entry.workloadId = lastSubmittedWorkloadId;
    queue->advanceToNextPresent();
}

} // namespace Prism
