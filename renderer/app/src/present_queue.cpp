/*
 * Shows finished frames on the swap chain from a thread of its own. Presents wait in a ring of
 * four slots: the loop takes one at readCursor, waits for the workload it belongs to, draws and
 * presents it, then frees the slot through releaseCursor. A frame may consist of several images,
 * the later ones interpolated and possibly still being rendered; the shared counters tell each
 * side how far the other has come. Framebuffers and targets are shared with the workload thread
 * under renderTargetMutex. Stopping clears running and wakes the waiters, whose conditions test
 * it.
 */
#include "prism/present_queue.hpp"

#include "prism/application.hpp"
#include "prism/present_diagnostics.hpp"
#include "prism/render_hooks.hpp"
#include "prism/shader_library.hpp"
#include "prism/workload_queue.hpp"

#include "ring_cursors.hpp"

#include <algorithm>
#include <cmath>

namespace Prism {

namespace {

using facet::RenderTextureLayout;

void textureBarrier(facet::RenderCommandList* list, uint32_t stages, facet::RenderTexture* texture,
                    RenderTextureLayout layout) {
    facet::RenderTextureBarrier barrier{texture, layout};
    list->barriers(stages, nullptr, 0, &barrier, 1);
}

} // namespace

PresentQueue::PresentQueue() = default;

// Only asks the thread to end and does not wait for it; joinThreads does that. It may be called
// before setup, when there are no shared resources yet.
void PresentQueue::requestStop() {
    running.exchange(0);
    // Taking each mutex once closes a gap: a waiter that has just seen running as 1 still holds
    // the mutex until it sleeps. After this round it is either asleep and gets the notification,
    // or will see the new value.
    for (std::mutex* m : {&cursorMutex, &presentedMutex}) {
        std::lock_guard lock(*m);
    }
    cursorCondition.notify_all();
    presentedCondition.notify_all();
    if (ext.sharedResources != nullptr) {
        { std::lock_guard lock(ext.sharedResources->countersMutex); }
        ext.sharedResources->countersCondition.notify_all();
    }
}

// Wakes the waiters on presentedId once more after the thread has gone, since no further present
// will do it.
void PresentQueue::joinThreads() {
    if (thread.joinable()) {
        thread.join();
    }
    { std::lock_guard lock(presentedMutex); }
    presentedCondition.notify_all();
}

PresentQueue::~PresentQueue() {
    // The thread uses everything released below, so it has to be stopped and joined first.
    requestStop();
    joinThreads();
    {
        std::lock_guard lock(inspectorMutex);
        inspector.reset();
    }
    blitter.reset();
    // The diagnostics object is not owned by the queue, so its GPU buffer is dropped here
    // explicitly and does not outlast the queue's other resources.
    presentDiagnostics().releaseReadback();
    releaseSemaphores.clear();
    acquireSemaphore.reset();
    swapChainFramebuffers.clear();
}

void PresentQueue::setup(const External& external) {
    ext = external;
    blitter = std::make_unique<VIBlitter>();
    // Set before the thread starts, since the loop would otherwise see 0 and end at once.
    running.store(1);
    thread = std::thread(&PresentQueue::presentThreadLoop, this);
}

void PresentQueue::advanceToNextPresent() {
    advanceWriteCursor(cursorMutex, cursorCondition, writeCursor, releaseCursor);
}

// Moves the read position back to the last present, so the loop finds it unequal to writeCursor
// and shows the entry again. The loop keeps the slot and operations of an entry whose repeat is
// set, so a replay does not free one slot twice.
void PresentQueue::repeatLastPresent() {
    {
        std::lock_guard lock(cursorMutex);
        readCursor = lastPresentIndex();
    }
    cursorCondition.notify_all();
}

// The loop holds this mutex while it works on an entry, so taking it waits for the entry in
// progress. Entries still queued in the ring are not waited for.
void PresentQueue::waitForIdle() { std::lock_guard lock(presentMutex); }

// Ids are expected to grow, so a later present satisfies the wait too. It also ends when the queue
// stops, so returning does not prove that the frame was shown.
void PresentQueue::waitForPresentId(uint64_t id) {
    std::unique_lock lock(presentedMutex);
    presentedCondition.wait(lock, [&] { return presentedId >= id || running.load() == 0; });
}

// Each round takes an entry, brings the swap chain and refresh rate up to date, waits for the
// entry's workload, shows or skips it and frees its slot. The swap chain and the worker are used
// from this thread for as long as it runs.
void PresentQueue::presentThreadLoop() {
    setCurrentThreadName("Prism Present");
    facet::RenderDevice* device = ext.device;
    facet::RenderSwapChain* swapChain = ext.swapChain;
    SharedResources* shared = ext.sharedResources;
    RenderWorker* worker = ext.presentGraphicsWorker;
    acquireSemaphore = device->createCommandSemaphore();
    // One semaphore for each swap chain image, picked by image index. The list is topped up after
    // a resize and does not shrink.
    while (releaseSemaphores.size() < swapChain->getTextureCount()) {
        releaseSemaphores.push_back(device->createCommandSemaphore());
    }
    const facet::RenderDeviceCapabilities& caps = device->getCapabilities();
    presentWaitSupported = caps.presentWait ? 1 : 0;
    const bool useSwapChainRate = caps.displayTiming;
    bool swapChainValid = !swapChain->needsResize();
    // The highest value stands for an unknown rate, so taking the minimum leaves the window's rate
    // in force.
    uint32_t lastSwapChainRate = 0xFFFFFFFFu;

    while (running.load() != 0) {
        uint32_t index = 0;
        bool morePending = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return readCursor != writeCursor || running.load() == 0; });
            // Stopping wins over entries still in the ring, which are then not shown.
            if (running.load() == 0) {
                break;
            }
            index = readCursor;
            // The ring has four slots, so 3 is followed by 0. If the write position is still ahead
            // after this step, a newer present is waiting and the current one need not be drawn.
            readCursor = (index + 1) & 3;
            morePending = writeCursor != readCursor;
            presentDiagnostics().ringEntryTaken(index, writeCursor, morePending);
        }
        // Taken after cursorMutex has been let go and held to the end of the round, which is what
        // waitForIdle relies on.
        std::lock_guard presentLock(presentMutex);
        Present& entry = presents[index];

        bool refresh = false;
        if (swapChain->needsResize() || !swapChainValid) {
            // An empty submission with a wait lets work already on the queue finish before
            // resizing replaces the images.
            worker->commandList->begin();
            worker->commandList->end();
            worker->execute();
            worker->wait();
            swapChainValid = swapChain->resize();
            // These framebuffers refer to the old images, so they go even if the resize failed.
            // presentFrame builds new ones when the list is empty.
            swapChainFramebuffers.clear();
            if (swapChainValid) {
                const uint32_t width = swapChain->getWidth();
                const uint32_t height = swapChain->getHeight();
                {
                    std::lock_guard lock(shared->configurationMutex);
                    // The change flag is raised only when the size really differs, since a resize
                    // may end with the same dimensions.
                    if (width != shared->swapChainWidth || height != shared->swapChainHeight) {
                        shared->swapChainWidth = width;
                        shared->swapChainHeight = height;
                        shared->swapChainSizeChanged = true;
                    }
                }
                while (releaseSemaphores.size() < swapChain->getTextureCount()) {
                    releaseSemaphores.push_back(device->createCommandSemaphore());
                }
            }
            refresh = true;
        } else if (ext.appWindow != nullptr && ext.appWindow->detectWindowMoved()) {
            refresh = true;
        }
        if (refresh && ext.appWindow != nullptr) {
            ext.appWindow->detectRefreshRate();
            std::lock_guard lock(shared->configurationMutex);
            // Until the swap chain has reported a rate, lastSwapChainRate is the highest value and
            // the window's rate is taken.
            shared->displayRefreshRate = std::min(lastSwapChainRate, ext.appWindow->getRefreshRate());
        }
        if (useSwapChainRate) {
            uint32_t rate = swapChain->getRefreshRate();
            // A rate of 0 is treated as unknown and mapped to the highest value. With a window at
            // 60 the result is 60; if the swap chain reports 120, the lower 60 still wins.
            if (rate == 0) {
                rate = 0xFFFFFFFFu;
            }
            if (rate != lastSwapChainRate) {
                std::lock_guard lock(shared->configurationMutex);
                const uint32_t windowRate = ext.appWindow != nullptr ? ext.appWindow->getRefreshRate() : rate;
                shared->displayRefreshRate = std::min(rate, windowRate);
                lastSwapChainRate = rate;
            }
        }

        // An entry overtaken by a newer one, or one with no surface to go to, is not drawn, but it
        // still passes through the bookkeeping below.
        const bool skip = morePending || swapChain->isEmpty();
        // Waited for even if the entry will be skipped, so its id is not published ahead of its
        // workload.
        ext.workloadQueue->waitForWorkloadId(entry.workloadId);
        // Asked again because the queue may have been stopped during the wait.
        if (running.load() != 0) {
            if (skip) {
                skippedCount++;
                {
                    std::lock_guard lock(shared->countersMutex);
                    PresentCounters& counters = shared->presentCounters[shared->presentCountersIndex];
                    // Reports all images of the frame as used, so a thread waiting on the counters
                    // is not held up by a frame that was skipped.
                    counters.presented = counters.count;
                }
                shared->countersCondition.notify_all();
                {
                    std::lock_guard lock(presentedMutex);
                    presentedId = entry.presentId;
                }
                presentedCondition.notify_all();
            } else {
                presentFrame(entry, swapChainValid);
            }
        }

        // A repeated entry keeps its operations and does not move releaseCursor; both belong to
        // its first showing.
        if (entry.repeat == 0) {
            if (!entry.fbOperations.empty()) {
                // presentFrame uses the pool under the same mutex.
                std::lock_guard lock(operationsMutex);
                operationPool.release(entry.fbOperations.front().pooledTextureId);
                entry.fbOperations.clear();
            }
            std::lock_guard lock(cursorMutex);
            releaseCursor = (releaseCursor + 1) & 3;
        }
    }

    // The last acquire must be consumed before the semaphore goes.
    if (!swapChain->isEmpty()) {
        uint32_t imageIndex = 0;
        if (swapChain->acquireTexture(acquireSemaphore.get(), &imageIndex)) {
            worker->commandList->begin();
            textureBarrier(worker->commandList.get(), facet::RenderBarrierStage::NONE,
                           swapChain->getTexture(imageIndex), RenderTextureLayout::COLOR_WRITE);
            worker->commandList->end();
            const facet::RenderCommandList* lists[] = {worker->commandList.get()};
            facet::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            // Waits on the semaphore the acquire signalled, which leaves it unsignalled, and
            // signals none in turn because this image is not presented.
            worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker->commandFence.get());
            worker->wait();
        }
    }
}

// Picks the target for the entry first and then shows one or more images from it. A failed acquire
// or present sets swapChainValid to false, which makes the loop resize the swap chain at the next
// entry.
void PresentQueue::presentFrame(Present& entry, bool& swapChainValid) {
    SharedResources* shared = ext.sharedResources;
    RenderTargetManager* targets = shared->renderTargetManager.get();
    FramebufferManager* framebuffers = shared->framebufferManager;
    RenderWorker* worker = ext.presentGraphicsWorker;
    facet::RenderSwapChain* swapChain = ext.swapChain;
    const uint32_t samples = 1;

    float resolutionScale[2];
    EnhancementConfiguration::PresentationMode presentationMode;
    bool removeBlackBorders = false;
    uint32_t filtering = 0;
    uint32_t targetRate = 0;
    uint32_t gameFrameRate = 0;
    {
        // Copied together under the lock, so the whole present works with one consistent set of
        // settings even if they change meanwhile.
        std::lock_guard lock(shared->configurationMutex);
        resolutionScale[0] = shared->resolutionScale[0];
        resolutionScale[1] = shared->resolutionScale[1];
        presentationMode = shared->enhancementConfig.presentationMode;
        removeBlackBorders = shared->enhancementConfig.removeBlackBorders;
        filtering = static_cast<uint32_t>(shared->userConfig.filtering);
        targetRate = shared->targetRate;
        gameFrameRate = shared->gameFrameRate;
    }
    PresentCounters* counters = nullptr;
    {
        std::lock_guard lock(shared->countersMutex);
        // Fixes the counters slot for this present. Later waits and updates go through this
        // pointer even if the index moves on.
        counters = &shared->presentCounters[shared->presentCountersIndex];
    }

    PresentDiagnostics& diagnostics = presentDiagnostics();
    // The framebuffer records and render targets are the workload thread's too: it holds this
    // lock for a whole output frame, so nothing here meets a record being made or deleted.
    std::unique_lock<std::mutex> targetLock(shared->renderTargetMutex);
    if (!entry.fbOperations.empty()) {
        for (const FramebufferOperation& operation : entry.fbOperations) {
            diagnostics.framebufferOperation(operation.type, operation.address);
        }
        std::lock_guard lock(operationsMutex);
        // The scope ends before the image loop below begins the same worker's command list.
        RenderWorkerScope scope(worker);
        std::vector<RenderTarget*> resized;
        framebuffers->setupAndRunOperations(worker, operationPool, nullptr, ext.shaderLibrary, nullptr,
                                            entry.fbOperations, *targets, {resolutionScale[0], resolutionScale[1]}, 0,
                                            0, resized);
    }

    // The image to show.
    uint32_t framesToPresent = 1;
    // A null target is a valid outcome: the image is then cleared to black and any overlays are
    // drawn on it.
    RenderTarget* target = nullptr;
    Kind kind = Kind::NotVisible;
    uint32_t presentedAddress = 0;
    if (entry.vi.visible()) {
        // Forcing scratch acts as if no framebuffer were known at the address, which leads to the
        // RDRAM path below.
        Framebuffer* color = forceScratch.load() != 0 ? nullptr : framebuffers->find(entry.vi.fbAddress());
        Framebuffer* chosen = color;
        if (entry.useOverride != 0) {
            Framebuffer* overridden = framebuffers->find(entry.overrideAddress);
            // An override whose framebuffer cannot be found falls back to the one the VI points
            // at.
            chosen = overridden != nullptr ? overridden : color;
        }
        if (color != nullptr && chosen != nullptr) {
            {
                std::lock_guard lock(shared->listMutex);
                // Walks the drawn colour images up to the first one selected. Each address visited
                // loses its interpolated mark and the selected one gets it back; those after it
                // keep theirs.
                for (uint32_t address : shared->colorImageAddresses) {
                    Framebuffer* fb = framebuffers->find(address);
                    if (fb == nullptr) {
                        continue;
                    }
                    shared->interpolatedAddresses.erase(address);
                    bool selected = fb == chosen;
                    // This mode may also choose an image that has been scanned out before with the
                    // same layout, without waiting for the VI to reach it. Address, width and
                    // pixel size all have to match the history slot.
                    if (!selected && presentationMode == EnhancementConfiguration::PresentationMode::SkipBuffering &&
                        entry.useOverride == 0) {
                        for (const VIHistory::Slot& slot : viHistory.slots) {
                            if (slot.vi.fbAddress() == fb->addressStart && fb->width == slot.width &&
                                fb->siz == slot.vi.fbSiz() && slot.vi.sameScanout(entry.vi)) {
                                selected = true;
                                break;
                            }
                        }
                    }
                    if (selected) {
                        chosen = fb;
                        shared->interpolatedAddresses.insert(address);
                        break;
                    }
                }
            }
            // An interpolated image is shown as often as the counters say, any other image once.
            const bool interpolated = shared->interpolatedAddresses.count(chosen->addressStart) != 0;
            if (interpolated) {
                framesToPresent = counters->count;
            } else {
                framesToPresent = 1;
            }
            target = targets->get({chosen->addressStart, chosen->width, chosen->siz, 1});
            diagnostics.blit(chosen->addressStart, chosen->width, chosen->siz, target == nullptr || target->isEmpty(),
                             interpolated ? 1 : 0);
            // A target nothing has been drawn into counts as no image, so black is shown instead
            // of undefined contents.
            if (target == nullptr || target->isEmpty()) {
                kind = Kind::Empty;
                target = nullptr;
            } else {
                kind = Kind::Ok;
                presentedAddress = chosen->addressStart;
                // The newest contents may be in a target of another usage, so they are merged in
                // before showing. The usage is left unchanged, and renderFrame therefore still
                // does its own copy before drawing.
                if (chosen->drawnAsOtherUsage(1)) {
                    RenderTarget* other =
                        targets->get({chosen->addressStart, chosen->width, chosen->siz, chosen->drawUsage});
                    if (other != nullptr && !other->isEmpty()) {
                        RenderWorkerScope scope(worker);
                        copyModifiedRect(worker, target, other, chosen->drawnRect, ext.shaderLibrary);
                    }
                }
            }
            // Repeats and unchanged VI states are not pushed, so the history holds distinct
            // scanouts. The width stored is that of the VI's own framebuffer and not of the chosen
            // one, because the slots are compared by the VI's address.
            if (entry.repeat == 0 && viHistory.latest().vi != entry.vi) {
                viHistory.push(entry.vi, color->width);
            }
        } else {
            // No framebuffer is known at the address, so the picture is rebuilt from the RDRAM
            // bytes stored with the entry. This covers images that were written to memory without
            // being rendered.
            diagnostics.scratchPresent(entry.vi.fbAddress());
            const std::array<uint32_t, 4> view = entry.vi.viewRectangle();
            scratchFramebuffer.addressStart = entry.vi.fbAddress();
            scratchFramebuffer.width = view[0];
            scratchFramebuffer.height = view[1];
            scratchFramebuffer.siz = entry.vi.fbSiz();
            scratchFramebuffer.format = 0;
            scratchFramebuffer.ramBytes = scratchFramebuffer.imageRowBytes(view[0]) * view[1];
            scratchFramebuffer.addressEnd = scratchFramebuffer.addressStart + scratchFramebuffer.ramBytes;
            target = targets->get({scratchFramebuffer.addressStart, view[0], scratchFramebuffer.siz, 1});
            kind = Kind::Scratch;
            // An empty view has no size to give a target, so nothing but black is shown.
            if (view[0] == 0 || view[1] == 0) {
                target = nullptr;
            } else {
                target->resize(worker, view[0], view[1]);
                // The decoded picture has one pixel for each source pixel, so a scale or
                // downsampling left on this target from earlier use has to be cleared.
                target->resolutionScale[0] = target->resolutionScale[1] = 1.0f;
                target->downsampleMultiplier = 1;
                scratchFramebuffer.ramConverter.resetFrame();
                RenderWorkerScope scope(worker);
                target->clearColor(worker);
                PooledTexture* pooled = scratchFramebuffer.copyRAMToPooledTexture(
                    worker, scratchTexturePool, 1, 0, entry.rdramImage.data(),
                    static_cast<uint32_t>(entry.rdramImage.size()), view[1], ext.shaderLibrary);
                // If the bytes could not be turned into a texture, the target keeps the clear
                // colour from above.
                if (pooled != nullptr) {
                    target->copyFromTexture(worker, pooled, view[0], view[1], 0, ext.shaderLibrary);
                }
            }
            // Comes after the scope has closed, so the pool's textures are not handed out again
            // while the copy is being recorded.
            scratchTexturePool.resetUsage();
            if (entry.repeat == 0 && viHistory.latest().vi != entry.vi) {
                viHistory.push(entry.vi, view[0]);
            }
        }
    }

    // Built on demand, in image order, because acquireTexture's index selects the framebuffer. The
    // loop empties the list after a resize.
    if (swapChainFramebuffers.empty()) {
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const facet::RenderTexture* attachment = swapChain->getTexture(i);
            facet::RenderFramebufferDesc desc;
            desc.colorAttachments = &attachment;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(ext.device->createFramebuffer(desc));
        }
    }
    diagnostics.presentLoop(framesToPresent, counters->count, counters->available, target, swapChainValid);
    if (framesToPresent < 1) {
        return;
    }

    for (uint32_t i = 0; i < framesToPresent; i++) {
        // Stays 0 for the first of several images, in which case the counters are not updated
        // below.
        uint32_t newPresented = 0;
        // With one sample the first image shown is the chosen target itself, and image i takes
        // interpolation target i - 1. Three images thus show the target, then interpolation
        // targets 0 and 1.
        const int32_t indexOffset = samples < 2 ? -1 : 0;
        if (framesToPresent > 1 && (samples >= 2 || i > 0)) {
            std::unique_lock lock(shared->countersMutex);
            const uint32_t idx = static_cast<uint32_t>(static_cast<int32_t>(i) + indexOffset);
            // Waits until interpolation target idx is ready, which means available has passed idx,
            // or until it equals idx with a state other than 0, when no further image is waited
            // for. Stopping ends the wait as well.
            shared->countersCondition.wait(lock, [&] {
                return !(counters->available < idx || (counters->available == idx && counters->state == 0)) ||
                       running.load() == 0;
            });
            // The frame ended with fewer images than announced. With i = 3 and idx = 2 the limit
            // becomes 2, so this round draws nothing and the loop ends, while all images are
            // reported as used.
            if (counters->available == idx && counters->state == 1) {
                framesToPresent = std::min(i + 1, idx);
                newPresented = counters->count;
            } else {
                newPresented = counters->presented + 1;
            }
            // The range check covers both the shortened frame and an index beyond the existing
            // targets; either gives a null target.
            target = (i < framesToPresent && idx < shared->interpolationTargets.size())
                         ? shared->interpolationTargets[idx].get()
                         : nullptr;
        } else if (framesToPresent == 1) {
            newPresented = counters->count;
        }

        // Without an acquire the round still reports its progress below, so waiting threads go on
        // even when nothing can be shown.
        const bool acquired = i < framesToPresent && swapChainValid;
        uint32_t imageIndex = 0;
        double acquireMilliseconds = 0.0;
        if (acquired) {
            const int64_t acquireStart = steadyNanoseconds();
            swapChainValid = swapChain->acquireTexture(acquireSemaphore.get(), &imageIndex);
            acquireMilliseconds = static_cast<double>(steadyNanoseconds() - acquireStart) / 1e6;
        }
        if (acquired && swapChainValid) {
            facet::RenderCommandList* list = worker->commandList.get();
            facet::RenderTexture* image = swapChain->getTexture(imageIndex);
            list->begin();
            textureBarrier(list, facet::RenderBarrierStage::GRAPHICS, image, RenderTextureLayout::COLOR_WRITE);

            VIBlitParams params;
            params.device = ext.device;
            params.commandList = list;
            params.swapChain = swapChain;
            params.shaderLibrary = ext.shaderLibrary;
            params.vi = &entry.vi;
            params.filtering = filtering;
            params.removeBlackBorders = removeBlackBorders ? 1 : 0;
            // Without a usable target the texture stays null, and both the blit and its barrier
            // are skipped.
            if (target != nullptr && !target->isEmpty()) {
                params.resolutionScale[0] = target->resolutionScale[0];
                params.resolutionScale[1] = target->resolutionScale[1];
                // Below 2 the target is used at full size, resolved first if needed. Otherwise the
                // reduced texture is shown: a width of 1280 with a multiplier of 2 is passed as
                // 640 with a divisor of 2.
                if (target->downsampleMultiplier < 2) {
                    if (target->needsResolve && target->resolvedTexture != nullptr) {
                        target->resolveTarget(worker, ext.shaderLibrary);
                    }
                    params.texture = target->getResolvedTexture();
                    params.textureWidth = target->width;
                    params.textureHeight = target->height;
                    params.divisor = 1;
                } else {
                    target->downsample(worker, ext.shaderLibrary);
                    params.texture = target->downsampledTexture.get();
                    params.textureWidth = target->width / target->downsampleMultiplier;
                    params.textureHeight = target->height / target->downsampleMultiplier;
                    params.divisor = target->downsampleMultiplier;
                }
            }

            // Called only now, because whether the image will be black is known once the texture
            // has been chosen.
            diagnostics.acquired(params.texture == nullptr, static_cast<uint32_t>(kind), acquireMilliseconds);
            list->setFramebuffer(swapChainFramebuffers[imageIndex].get());
            list->clearColor(0, facet::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            if (params.texture != nullptr) {
                const facet::RenderTextureBarrier barrier{params.texture, RenderTextureLayout::SHADER_READ};
                list->barriers(facet::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
                // Bound a second time so that the blit finds the framebuffer in place after the
                // barrier.
                list->setFramebuffer(swapChainFramebuffers[imageIndex].get());
                blitter->blit(params);
            }
            // Drawn over the game's picture and beneath the inspector.
            if (DrawHook draw = get_render_hook_draw(); draw != nullptr) {
                draw(list, swapChainFramebuffers[imageIndex].get());
            }
            // Held until the GPU has finished with this image, so the inspector cannot be
            // destroyed while its draws are in use.
            std::lock_guard inspectorLock(inspectorMutex);
            if (inspector != nullptr) {
                inspector->draw(list);
            }
            // Recorded after the overlays, so measurements and captures include them, and before
            // the change to the present layout, since copying needs the image in another one.
            const bool measured =
                diagnostics.recordReadback(ext.device, list, image, swapChain->getWidth(), swapChain->getHeight());
            textureBarrier(list, facet::RenderBarrierStage::NONE, image, RenderTextureLayout::PRESENT);
            list->end();
            const facet::RenderCommandList* lists[] = {list};
            facet::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            facet::RenderCommandSemaphore* signals[] = {releaseSemaphores[imageIndex].get()};
            // Drawing starts once the image has been acquired, and the image's own release
            // semaphore tells the present call further down that drawing has ended.
            worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->commandFence.get());
            // Allows the command list and the single acquire semaphore to be used again for the
            // next image.
            worker->wait();
            if (measured) {
                diagnostics.finishReadback(entry.vi.fbAddress(), kind == Kind::Ok ? presentedAddress : 0);
            }
            drawnCount[static_cast<uint32_t>(kind)]++;
        }
        // Given up after the first image. The workload thread needs this mutex to render the
        // interpolated images, so keeping it would leave the wait at the top of the next round
        // without an end.
        if (targetLock.owns_lock()) {
            targetLock.unlock();
        }
        if (newPresented != 0) {
            {
                std::lock_guard lock(shared->countersMutex);
                counters->presented = newPresented;
            }
            shared->countersCondition.notify_all();
        }
        // The id is published with the first image, before it is handed to the swap chain, so
        // waitForPresentId does not wait for the interpolated ones.
        if (i == 0) {
            {
                std::lock_guard lock(presentedMutex);
                presentedId = entry.presentId;
            }
            presentedCondition.notify_all();
        }
        if (acquired && swapChainValid) {
            // Spaces the images evenly when the target rate exceeds the game's own: at 60 the next
            // present comes no sooner than 16,666,666 ns after the last. The very first present
            // has no earlier time to wait from.
            if (lastPresentTime != 0 && targetRate != 0 && targetRate > gameFrameRate) {
                preciseSleepUntil(static_cast<int64_t>(lastPresentTime + 1000000000ull / targetRate));
            }
            if (presentWaitSupported != 0) {
                swapChain->wait();
            }
            // Taken after both waits, so the next interval counts from the actual moment of
            // presenting.
            lastPresentTime = static_cast<uint64_t>(steadyNanoseconds());
            facet::RenderCommandSemaphore* signal = releaseSemaphores[imageIndex].get();
            // A false result reaches the caller through the reference; the remaining images of
            // this frame are then not acquired, though their progress is still reported.
            swapChainValid = swapChain->present(imageIndex, &signal, 1);
            presentProfiler.log();
        }
    }
}

} // namespace Prism
