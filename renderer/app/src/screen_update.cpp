// The screen update of the display-list thread: at every VI update it decides whether the present
// thread gets a new entry, uploads what the CPU drew into a shown framebuffer first, and while the
// inspector holds the renderer paused sends the last frame through the pipeline again.
#include "prism/frame_handover.hpp"

#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/inspector_state.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_configuration.hpp"
#include "prism/workload_queue.hpp"

#include "platform/platform.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace Prism {

// Packs the VI registers and the framebuffer found for them into one line. A null fb is allowed
// and prints fbFound=0 with -1 for its width and size. The start registers hold the first position
// in the high half and the last in the low half, ten bits each: hStart 0x006C02EC prints as
// h=108..748. Text beyond 319 characters is cut off by snprintf.
std::string presentLogLine(const VI& vi, const Framebuffer* fb) {
    const std::array<uint32_t, 4> view = vi.viewRectangle();
    char line[320];
    std::snprintf(line, sizeof(line),
                  "[hsk][present] visible=%d fbAddr=0x%X fbFound=%d fbW=%d viW=%d siz=%d/%d serrate=%d origin=0x%X "
                  "h=%u..%u v=%u..%u xs=0x%X/0x%X ys=0x%X/0x%X\n",
                  vi.visible() ? 1 : 0, vi.fbAddress(), fb != nullptr ? 1 : 0, fb != nullptr ? int(fb->width) : -1,
                  int(view[0]), fb != nullptr ? int(fb->siz) : -1, int(vi.fbSiz()), int((vi.status >> 6) & 1),
                  vi.origin, (vi.hStart >> 16) & 0x3FF, vi.hStart & 0x3FF, (vi.vStart >> 16) & 0x3FF, vi.vStart & 0x3FF,
                  vi.xScale & 0xFFF, (vi.xScale >> 16) & 0xFFF, vi.yScale & 0xFFF, (vi.yScale >> 16) & 0xFFF);
    return line;
}

// Bit 0 of presentFlags vetoes early presentation whatever the configuration says, and a missing
// queue or configuration counts as not early.
bool FrameHandOver::presentsEarly() const {
    return presentQueue != nullptr && (presentQueue->presentFlags.load() & 1) == 0 && enhancementConfig != nullptr &&
           enhancementConfig->presentationMode == EnhancementConfiguration::PresentationMode::PresentEarly;
}

// Uses both queues without a null check, so the caller tests them first. Returns true once the
// inspector is no longer paused, which lets updateScreen carry on with the normal path; false ends
// that update.
bool FrameHandOver::replayPaused() {
    // The last workload and present are edited in place below, so both queues have to finish their
    // counted work and go idle first; otherwise their threads could read half-changed entries.
    workloadQueue->waitForWorkloadId(workloadCounter);
    presentQueue->waitForPresentId(presentCounter);
    workloadQueue->waitForIdle();
    presentQueue->waitForIdle();
    Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    Present& p = presentQueue->presents[presentQueue->lastPresentIndex()];
    // The frozen frame is drawn again with what the inspector says now.
    if (inspector != nullptr) inspector->copyViewInto(w);
    shownView = w.inspectorView;
    w.workloadId = ++workloadCounter;
    // The workload takes the present counter before it is raised, the present takes it after. With
    // the counters at 7 and 9, the workload gets id 8 and present id 9, and the present gets id 10
    // and workload id 8.
    w.presentId = presentCounter;
    w.repeat = 1;
    p.presentId = ++presentCounter;
    p.workloadId = workloadCounter;
    p.repeat = 1;
    setShownFramebuffer(p);
    workloadQueue->repeatLastWorkload();
    presentQueue->repeatLastPresent();
    // The flag is read after the replay, so a pause lifted in the meantime takes effect in this
    // same update.
    return !state->inspectorPaused;
}

// A negative viewFramebuffer means no override, while 0 is a valid choice. The address is written
// in both cases, so only useOverride tells whether it counts.
void FrameHandOver::setShownFramebuffer(Present& entry) const {
    entry.overrideAddress = shownView.viewFramebufferAddress;
    entry.useOverride = shownView.viewFramebuffer >= 0 ? 1 : 0;
}

// Compares the framebuffer's RDRAM bytes with the hash of the last upload and appends upload
// operations only when they differ. The framebuffer must also match the VI's width and pixel size,
// or it is not the image being shown. Needs a non-null state.
bool FrameHandOver::uploadChangedFramebuffer(const VI& vi, std::vector<FramebufferOperation>& operations) {
    FramebufferManager* manager = state->framebufferManager.get();
    RenderWorker* worker = state->deviceContext.worker;
    Framebuffer* fb = manager != nullptr ? manager->find(vi.fbAddress()) : nullptr;
    // A framebuffer that covers no RDRAM bytes yet has nothing to compare.
    if (fb == nullptr || worker == nullptr || fb->width != vi.viewRectangle()[0] || fb->siz != vi.fbSiz() ||
        fb->ramBytes == 0 || !state->rdramRange(fb->addressStart, fb->ramBytes)) {
        return false;
    }
    const uint64_t digest = XXH3_64bits(state->rdram + fb->addressStart, fb->ramBytes);
    if (digest == fb->ramHash) {
        return false;
    }
    {
        // The worker scope is entered before operationsMutex is taken, and both last until the
        // upload is recorded, because uploadRAM draws on the present queue's operationPool.
        RenderWorkerScope scope(worker);
        std::lock_guard lock(presentQueue->operationsMutex);
        std::vector<uint32_t> discards;
        manager->uploadRAM(worker, &fb, 1, presentQueue->operationPool, state->rdram, state->rdramSize, false,
                           operations, discards, state->deviceContext.shaderLibrary);
    }
    // Remembering the hash makes the next call with the same bytes return false instead of
    // uploading again.
    fb->ramHash = digest;
    return true;
}

// Returns true only when an entry was handed to the present queue. An instant update skips the
// paused replay, the VI comparison and the early exit, and is presented even if nothing changed.
bool FrameHandOver::updateScreen(const VI& vi, const uint8_t* rdram, uint32_t rdramSize, bool instant) {
    if (presentQueue == nullptr) {
        return false;
    }
    if (!instant && state != nullptr && state->inspectorPaused && workloadQueue != nullptr && !replayPaused()) {
        return false;
    }
    // The entry is filled in place at the write cursor. A return before advanceToNextPresent
    // leaves the cursor alone, so the next update gets the same slot, which is why its old
    // contents are cleared here.
    Present& entry = presentQueue->presents[presentQueue->writeCursor];
    entry.fbOperations.clear();
    entry.rdramImage.clear();
    const bool early = presentsEarly();
    const std::array<uint32_t, 4> view = vi.viewRectangle();
    const bool visible = vi.visible();
    bool changed = false;
    if (!instant) {
        changed = vi != lastVI;
        lastVI = vi;
        if (visible && changed) {
            if (state != nullptr) {
                state->timers[2].log();
            }
            history.push(vi, view[0]);
            // The +1 counts the current update, which has not gone through the increment below. A
            // change, two equal updates and another change push 3.
            history.pushUpdateCount(sinceChange + 1);
            sinceChange = 0;
        } else if (visible) {
            ++sinceChange;
        }
        // Early mode still records the VI and its history above, but makes no entry here.
        if (early) {
            return false;
        }
    }
    // Ends the timer on every return below, including the one for an unchanged image. A null state
    // is tolerated.
    struct TimerScope {
        State* state;
        explicit TimerScope(State* s) : state(s) {
            if (state != nullptr) state->timers[1].start();
        }
        ~TimerScope() {
            if (state != nullptr) state->timers[1].end();
        }
    } timerScope(state);

    static const bool logOn = platform::env_defined("HSK_PRESENT_LOG");
    static uint32_t logCalls = 0;
    // Counts calls only while logging is on and prints the first, the 61st, the 121st and so on.
    if (logOn && logCalls++ % 60 == 0) {
        const Framebuffer* fb = state != nullptr ? state->framebufferManager->find(vi.fbAddress()) : nullptr;
        std::fputs(presentLogLine(vi, fb).c_str(), stderr);
    }

    bool uploaded = false;
    bool imageChanged = false;
    const uint32_t siz = vi.fbSiz();
    if (visible) {
        if (state != nullptr) {
            uploaded = uploadChangedFramebuffer(vi, entry.fbOperations);
        }
        if (siz >= 2 && rdram != nullptr) {
            const uint64_t start = vi.fbAddress();
            // Size 3 takes four bytes a pixel and size 2 takes two: 320 by 240 gives 307200 or
            // 153600 bytes. The 64-bit cast keeps the product from wrapping.
            const uint64_t bytes = uint64_t(view[0]) * view[1] * (siz == 3 ? 4 : 2);
            // Only what lies inside RDRAM is copied.
            if (start < rdramSize) {
                const uint64_t count = std::min<uint64_t>(bytes, rdramSize - start);
                entry.rdramImage.assign(rdram + start, rdram + start + count);
            }
            // Hashes the bytes actually copied. If the address lies outside RDRAM the image is
            // empty, so moving there from a real image counts as one change and staying there does
            // not.
            const uint64_t digest = XXH3_64bits(entry.rdramImage.data(), entry.rdramImage.size());
            imageChanged = digest != lastImageDigest;
            lastImageDigest = digest;
        }
    }
    if (!instant && !changed && !uploaded && !imageChanged) {
        return false;
    }
    entry.vi = vi;
    setShownFramebuffer(entry);
    // The slot may have been marked as a repeat by replayPaused, so the mark is reset.
    entry.repeat = 0;
    entry.presentId = ++presentCounter;
    entry.workloadId = workloadCounter;
    // Hands the entry over, so every field has to be set before this call.
    presentQueue->advanceToNextPresent();
    if (!instant && !changed && !uploaded) {
        // No +1 here: with the VI unchanged, this update was already counted by the increment
        // above.
        history.pushUpdateCount(sinceChange);
        sinceChange = 0;
    }
    return true;
}

} // namespace Prism
