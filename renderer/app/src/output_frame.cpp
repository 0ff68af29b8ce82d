// One output frame of a workload: render targets of every framebuffer pair brought to size and
// contents, the draws recorded through the framebuffer renderer, submitted and timed; with
// rendering to RDRAM on, the drawn colour images are written back into RDRAM.
#include "prism/application.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/workload_queue.hpp"
#include "textures/texture_cache.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Prism {

// Worked out by setupPairTargets in the first pass and read again by the draw pass, the command
// recording and the write-back. The pointers are borrowed from the managers or the queue and are
// not freed here. While valid is false the pointers may be null, and later passes skip the pair's
// draws.
struct PairTargets {
    // A pair that draws nothing still keeps the request's scale here, because its framebuffer
    // operations are set up and run with it.
    std::array<float, 2> scale = {1.0f, 1.0f};
    uint32_t framebufferWidth = 0, framebufferHeight = 0;
    // Size after scaling, while the framebuffer size above it stays in the game's own pixels.
    uint32_t targetWidth = 0, targetHeight = 0;
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    // Keys for looking up the framebuffer storage. The depth key is filled only when the pair has
    // a depth image of its own, not when it borrows the queue's shared depth target.
    FramebufferStorageDescription storage;
    bool valid = false;
};

namespace {

// Both switches are static, so the environment is read on the first call alone and later changes
// to it have no effect.
void renderTargetLog(uint32_t address, uint32_t width, uint32_t siz, const RenderTarget* target, uint32_t pairIndex,
                     uint32_t height) {
    static const bool logOn = platform::env_defined("HSK_PRESENT_LOG");
    static const bool lumOn = platform::env_defined("HSK_PRESENT_LUM");
    static uint32_t counter = 0;
    // Counts calls whether or not logging is on, so the printed number is the position of the call
    // and not of the printed line.
    const uint32_t before = counter++;
    // Prints one call in 60, starting with the first: the counter has already moved on, so the
    // lines are numbered 1, 61, 121.
    if (logOn && before % 60 == 0) {
        std::fprintf(stderr, "[hsk][render-target#%d] addr=0x%X w=%d siz=%d ptr=%p\n", static_cast<int>(counter),
                     address, static_cast<int>(width), static_cast<int>(siz), static_cast<const void*>(target));
    }
    if (lumOn) {
        static FILE* file = nullptr;
        // A failed open leaves the pointer null, so the next call tries again. Opening with "w"
        // empties a log left by an earlier run.
        if (file == nullptr) {
            file = std::fopen("hsk_render_log.csv", "w");
        }
        if (file != nullptr) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            std::fprintf(file, "%.1f,0x%X,%d,%d\n", static_cast<double>(us) / 1000.0, address,
                         static_cast<int>(pairIndex), static_cast<int>(height));
            // Flushed after each row, so the rows so far can be read while the program runs or
            // after it ends abruptly.
            std::fflush(file);
        }
    }
}

} // namespace

// Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. For example
// 0xF801 gives 255, 0, 0, 255.
std::array<uint8_t, 4> decodeRGBA5551(uint16_t pixel) {
    // Repeats the top three bits in the low ones, so the range ends stay exact: 31 becomes 248 | 7
    // = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
    auto widen = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    return {widen((pixel >> 11) & 31), widen((pixel >> 6) & 31), widen((pixel >> 1) & 31),
            static_cast<uint8_t>((pixel & 1) != 0 ? 255 : 0)};
}

// Brings over only the part drawn under another usage. The rect must already be in target pixels,
// which holds for drawnRect because renderFrame scales each rect before merging it. The
// destination must not be null; a null or empty source or a null rect makes the call do nothing.
void copyModifiedRect(RenderWorker* worker, RenderTarget* into, RenderTarget* from, const FixedRect& r,
                      const ShaderLibrary* library) {
    if (from == nullptr || from->isEmpty() || r.isNull()) {
        return;
    }
    into->copyFromTarget(worker, from, r.left(false), r.top(false), r.right(true) - r.left(false),
                         r.bottom(true) - r.top(false), library);
}

// Looks up the records and targets of one pair and computes their sizes, but leaves the resizing
// to renderFrame. Returns false, with valid still false, when the pair drew neither colour nor
// depth or when its width or height comes to zero.
bool WorkloadQueue::setupPairTargets(Workload& workload, uint32_t pairIndex, const FrameRequest& request,
                                     PairTargets& out) {
    SharedResources* shared = ext.sharedResources;
    const WorkloadParams& params = *request.params;
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    out = PairTargets();
    // Set ahead of the early returns, because renderFrame passes the scale to the framebuffer
    // operations of pairs that fail here too.
    out.scale = {params.resolutionScale[0], params.resolutionScale[1]};
    if (pair.drawColorRect.isEmpty() && pair.drawDepthRect.isEmpty()) {
        return false;
    }
    const uint32_t width = pair.colorImage.width;
    // The lowest edge that colour or depth reached decides the height: bottoms of 200 and 240 give
    // 240. The zero in the list keeps a negative edge from wrapping to a huge unsigned value.
    const uint32_t height =
        static_cast<uint32_t>(std::max({0, pair.drawColorRect.bottom(true), pair.drawDepthRect.bottom(true)}));
    if (width == 0 || height == 0) {
        return false;
    }
    // One and a half times the view height, in whole numbers: a view of 240 lines gives 360, the
    // same value used when the view height is unknown.
    const uint32_t tall = workload.viewSize[1] == 0 ? 360 : (3 * workload.viewSize[1]) / 2;
    // An image this tall is rendered at half scale on both axes, which limits the target's size. A
    // scale of 4 becomes 2, and neither axis falls below 1, so a horizontal 1.5 becomes 1.
    if (height >= tall && out.scale[1] >= 2.0f) {
        out.scale[0] = std::max(1.0f, out.scale[0] / 2.0f);
        out.scale[1] = std::max(1.0f, out.scale[1] / 2.0f);
    }
    out.framebufferWidth = width;
    out.framebufferHeight = height;
    FramebufferManager* fbm = shared->framebufferManager;
    RenderTargetManager* rtm = shared->renderTargetManager.get();
    // Without a depth image the depth pointers stay null, and renderFrame then substitutes the
    // queue's shared depth target.
    if (pair.depthUsed && pair.depthAddress != 0) {
        out.depthFramebuffer = fbm->get(pair.depthAddress, 2, width, height);
        out.depthFramebuffer->usedAsDepth = true;
    }
    out.colorFramebuffer = fbm->get(pair.colorImage.address, pair.colorImage.siz, width, height);
    out.colorFramebuffer->format = pair.colorImage.fmt;
    // Built from the record's addressStart, as are the keys renderFrame uses to find a target
    // drawn under another usage, so both lookups speak of the same image.
    const RenderTargetKey colorKey{out.colorFramebuffer->addressStart, width, pair.colorImage.siz,
                                   RenderTarget::UsageColor};
    out.colorTarget = rtm->get(colorKey);
    out.storage.colorKey = colorKey;
    renderTargetLog(colorKey.address, width, pair.colorImage.siz, out.colorTarget, pairIndex, height);
    // The scale is final only from here on. The target size, both targets' resolutionScale and the
    // later rect scaling all have to use this value, or the drawn rects would not match the
    // pixels.
    out.scale = RenderTarget::computeFixedResolutionScale(width, out.scale);
    int32_t misalignment = 0;
    RenderTarget::computeScaledSize(width, height, out.scale, out.targetWidth, out.targetHeight, misalignment);
    if (out.depthFramebuffer != nullptr) {
        const RenderTargetKey depthKey{out.depthFramebuffer->addressStart, width, 2, RenderTarget::UsageDepth};
        out.depthTarget = rtm->get(depthKey);
        out.storage.depthKey = depthKey;
        out.depthTarget->resolutionScale = out.scale;
    }
    out.colorTarget->resolutionScale = out.scale;
    out.colorTarget->misalignment = misalignment;
    out.valid = true;
    return true;
}

// Takes each workload of the current frame through target setup, upload, recording, submission and
// a wait before the next begins, since they share the worker's command list and the queue's
// processors. On return the GPU work has finished and any write-back to RDRAM is done. Without a
// framebuffer renderer it returns before taking the lock.
void WorkloadQueue::renderFrame(const FrameRequest& request) {
    SharedResources* shared = ext.sharedResources;
    RenderWorker* worker = ext.workloadGraphicsWorker;
    FramebufferManager* fbm = shared->framebufferManager;
    RenderTargetManager* rtm = shared->renderTargetManager.get();
    const WorkloadParams& params = *request.params;
    if (framebufferRenderer == nullptr) {
        return;
    }
    // Held for the whole output frame, GPU waits included. The present thread takes the same mutex
    // before it looks up framebuffers or targets, so it does not meet them half updated.
    std::lock_guard targetLock(shared->renderTargetMutex);
    renderTimer.start();

    fbm->resetTracking();
    // The refills of the last output frame were read by its submission, which has been waited for.
    texturePool.resetUsage();
    const bool overridden = request.interpolationTarget != nullptr;
    // Set once around all workloads and removed after the loop. No path in between returns, so an
    // early return added there would leave the override in place.
    if (overridden) {
        rtm->setOverride(request.viTarget, request.interpolationTarget);
    }

    for (uint32_t index : request.current->workloads) {
        Workload& workload = workloads[index];
        uint32_t pairCount = static_cast<uint32_t>(workload.framebufferPairs.size());
        // A negative limit means no limit. The value is the index of the last pair to render, so 0
        // keeps one pair.
        if (request.renderLimit.lastPair >= 0) {
            pairCount = std::min(pairCount, static_cast<uint32_t>(request.renderLimit.lastPair) + 1);
        }
        // Also an inclusive index: a lastDrawCall of 9 allows ten draws. The budget starts afresh
        // for each workload.
        const uint32_t budget = request.renderLimit.lastDrawCall >= 0
                                    ? static_cast<uint32_t>(request.renderLimit.lastDrawCall) + 1
                                    : UINT32_MAX;

        // First pass: every target at its size, the framebuffer operations set up.
        std::vector<PairTargets> targets(pairCount);
        // Collects the targets whose resize reported a change, so that storage tied to their
        // former textures can be dropped before the draw pass asks for it.
        std::vector<RenderTarget*> grown;
        for (uint32_t p = 0; p < pairCount; p++) {
            FramebufferPair& pair = workload.framebufferPairs[p];
            PairTargets& t = targets[p];
            if (setupPairTargets(workload, p, request, t)) {
                if (t.colorTarget->resize(worker, t.targetWidth, t.targetHeight)) {
                    grown.push_back(t.colorTarget);
                }
                // A pair without depth still gets a depth attachment. One target, made on first
                // need, serves all such pairs and is resized to each in turn.
                if (t.depthTarget == nullptr) {
                    if (depthTarget == nullptr) {
                        depthTarget = std::make_unique<RenderTarget>(
                            0, RenderTarget::UsageDepth, facet::RenderMultisampling(), rtm->highPrecisionColor());
                    }
                    t.depthTarget = depthTarget.get();
                }
                // Takes the colour target's actual size after its own resize, which keeps the two
                // attachments of a framebuffer equal in size.
                if (t.depthTarget->resize(worker, t.colorTarget->width, t.colorTarget->height)) {
                    grown.push_back(t.depthTarget);
                }
            }
            // Runs for pairs without draws as well, since operations belong to the pair and not to
            // its draws. It is handed the grown list too, so the removal below has to come after
            // this loop.
            fbm->setupOperations(worker, pair.framebufferOperations, t.scale, *rtm, grown);
        }
        // Has to precede the storage lookups of the second pass, which would otherwise find
        // entries for the targets as they were before growing.
        for (RenderTarget* g : grown) {
            framebufferStorage->removeTarget(g);
        }
        for (uint32_t p = 0; p < pairCount; p++) {
            fbm->discardFramebuffers(workload.framebufferPairs[p].framebufferDiscards);
        }

        // The draw data went up with the full sync that handed the workload over; what it did not
        // carry (a record filled here, or rows added since) goes up now, into the workload's own
        // draw buffers, which the passes then find in place.
        returnDrawBuffers();
        workload.updateDrawRanges();
        workload.uploadDrawData(worker, *drawUploader);
        workload.commitDrawRanges();
        // From here on the passes reach the draw data through drawBuffers; returnDrawBuffers at
        // the top of the next workload ends the loan before other buffers are lent.
        lendDrawBuffers(workload);
        workload.updateOutputBuffers(worker, *processOutputs, worldOutputs);
        Workload::resetProcessOutputs(*processOutputs);
        rspProcessor->setup({drawBuffers.get(), processOutputs.get(), request.previousWeight, request.currentWeight});
        // Interpolation: the stages overwrite the matched rows' uploads; the world pass follows the vertex pass.
        StageParams stage{worker,
                          this,
                          request.current,
                          request.previous,
                          request.currentWeight,
                          request.previousWeight,
                          params.aspectRatioScale};
        std::vector<BufferUploader*> uploaders = {drawUploader.get(), tileUploader.get()};
        // The flag is cleared once the uploader has joined the list, so only one submission
        // carries the pending velocity copies.
        if (velocityCopiesPending && velocityUploader != nullptr) {
            uploaders.push_back(velocityUploader.get());
            velocityCopiesPending = false;
        }
        // Appended behind drawUploader, which puts the stages' writes later in the list than the
        // plain rows they replace.
        for (BufferUploader* u : runTransformStages(stage, request.matching, drawUploader.get())) {
            uploaders.push_back(u);
        }
        // Needs a previous frame with at least one match; otherwise there is nothing to
        // interpolate against, and neither the setup here nor the recording further down takes
        // place.
        const bool worldPass =
            request.previous != nullptr && request.previous->matched != 0 && worldProcessor != nullptr;
        if (worldPass) {
            Workload::resetWorldOutputs(worldOutputs);
            worldProcessor->setup({worker, drawBuffers->vertexCount, drawBuffers.get(), &interpolationBuffers,
                                   &worldOutputs, request.currentWeight, request.previousWeight});
        }
        // Textures the frame samples stay alive until its commands have run.
        if (ext.textureCache != nullptr) {
            // Paired with releaseDeletions after the wait. Releasing earlier could free a texture
            // the GPU is still sampling.
            ext.textureCache->holdDeletions();
            framebufferRenderer->updateTextureCache(*ext.textureCache);
        }
        fbm->resetDescriptorSetIndex();
        framebufferRenderer->resetFramebuffers(worker, ubershadersVisible.load(), workload.ditherNoiseStrength,
                                               facet::RenderMultisampling());

        // Second pass: the draws of every pair.
        std::vector<int32_t> recordedIndex(pairCount, -1);
        // Numbers only the pairs handed to the renderer. If pairs 0 and 2 are valid and 1 is not,
        // recordedIndex becomes 0, -1, 1, and recordFramebuffer later takes these numbers instead
        // of the pair's.
        uint32_t recorded = 0;
        uint32_t drawCallsBefore = 0;
        for (uint32_t p = 0; p < pairCount; p++) {
            const FramebufferPair& pair = workload.framebufferPairs[p];
            const PairTargets& t = targets[p];
            const uint32_t calls = pair.drawCallTotal();
            if (t.valid) {
                FramebufferDrawInput in;
                in.worker = worker;
                in.storage = &framebufferStorage->get(t.storage, t.colorTarget, t.depthTarget);
                in.workload = &workload;
                in.drawBuffers = drawBuffers.get();
                in.outputs = processOutputs.get();
                in.pairIndex = p;
                in.width = t.framebufferWidth;
                in.height = t.framebufferHeight;
                in.scaledWidth = t.targetWidth;
                in.scaledHeight = t.targetHeight;
                in.shaderCache = ext.shaderCache;
                in.resolutionScale = t.scale;
                in.nativeAspectRatio = params.nativeAspect;
                in.targetAspectRatio = params.targetAspect;
                in.extensionFactor = params.extendedAspectFraction;
                in.horizontalMisalignment = static_cast<float>(t.colorTarget->misalignment);
                in.ubershadersOnly = ubershadersOnly.load();
                in.postBlendNoise = params.postBlendNoise != 0;
                in.postBlendNoiseNegative = params.postBlendNoiseNegative != 0;
                // What the earlier pairs left of the budget, never below zero. With a budget of 10
                // and pairs of 6 and 8 draws, the first is offered 10 and the second 4.
                in.maxDrawCalls = budget > drawCallsBefore ? budget - drawCallsBefore : 0;
                framebufferRenderer->addFramebuffer(in);
                recordedIndex[p] = static_cast<int32_t>(recorded++);
            }
            // Counts the draws of skipped pairs too, so the limit refers to a draw's position in
            // the workload.
            drawCallsBefore += calls;
        }
        // Textures can be resolved only once every pair has been added, and the tiles are
        // submitted afterwards because this call is given gpuTiles to work on.
        if (ext.textureCache != nullptr) {
            framebufferRenderer->resolveDrawTextures(workload.drawCallTiles.data(), workload.drawCallTiles.size(),
                                                     drawBuffers->gpuTiles.data(), fbm, *ext.textureCache,
                                                     workload.sequence);
        }
        drawBuffers->submitTiles(worker, *tileUploader);
        framebufferRenderer->endFramebuffers(worker, *drawBuffers, *processOutputs);

        // Lives until the end of the iteration, so it covers recording, submission, the wait and
        // the reading of results.
        std::lock_guard idleLock(idleSubmissionMutex);
        facet::RenderCommandList* list = worker->commandList.get();
        list->begin();
        // Queries have to be reset before they are written again. Number 0 marks the start of the
        // workload's commands and number 1 their end.
        list->resetQueryPool(queryPool.get(), 0, 2);
        list->writeTimestamp(queryPool.get(), 0);
        // The uploads and the vertex processing are recorded ahead of the world pass and the
        // draws, which read their results.
        framebufferRenderer->recordSetup(worker, uploaders, rspProcessor.get(), *processOutputs);
        if (worldPass) {
            worldProcessor->recordCommandList(worker, ext.shaderLibrary, worldOutputs);
        }
        for (uint32_t p = 0; p < pairCount; p++) {
            const FramebufferPair& pair = workload.framebufferPairs[p];
            const PairTargets& t = targets[p];
            // Recorded just before the pair's own draws, so the operations see what earlier pairs
            // drew and the draws see what the operations produced.
            fbm->runOperations(worker, workload.texturePool, &workload.ramSnapshot, ext.shaderLibrary, ext.textureCache,
                               pair.framebufferOperations, *rtm, t.scale, static_cast<int32_t>(p), workload.sequence,
                               &texturePool);
            if (recordedIndex[p] < 0) {
                continue;
            }
            Framebuffer* fb = t.colorFramebuffer;
            // The image was last drawn under another usage, so its newest contents are in a
            // different target. They are copied over before the draws, and the usage is then reset
            // so the copy is not repeated.
            if (fb->drawnAsOtherUsage(RenderTarget::UsageColor)) {
                RenderTarget* other = rtm->get({fb->addressStart, fb->width, fb->siz, fb->drawUsage});
                copyModifiedRect(worker, t.colorTarget, other, fb->drawnRect, ext.shaderLibrary);
                fb->resetDrawUsage();
            }
            // A depth image the game cleared with fills drawn into it as a colour image.
            Framebuffer* depthFb = t.depthFramebuffer;
            if (depthFb != nullptr && t.depthTarget != nullptr &&
                depthFb->drawnAsOtherUsage(RenderTarget::UsageDepth)) {
                RenderTarget* other =
                    rtm->get({depthFb->addressStart, depthFb->width, depthFb->siz, depthFb->drawUsage});
                copyModifiedRect(worker, t.depthTarget, other, depthFb->drawnRect, ext.shaderLibrary);
                depthFb->resetDrawUsage();
            }
            framebufferRenderer->recordFramebuffer(worker, static_cast<uint32_t>(recordedIndex[p]));
            // Unbinds the pair's framebuffer, because the next pair may begin with operations and
            // copies instead of draws.
            list->setFramebuffer(nullptr);
            // One stamp per pair, shared by colour and depth, marks both as modified at the same
            // moment.
            const uint64_t stamp = fbm->nextModificationStamp();
            // Merges the drawn area into the record in target pixels, so several pairs drawing one
            // image add up. A null rect leaves the record alone, and with it the usage and stamp
            // of an earlier draw.
            auto markDrawn = [&](Framebuffer* f, const FixedRect& rect, uint32_t usage, uint8_t format) {
                if (f == nullptr || rect.isNull()) {
                    return;
                }
                f->drawnRect.merge(rect.scaled(t.scale[0], t.scale[1]));
                f->drawUsage = usage;
                f->format = format;
                f->modificationStamp = stamp;
            };
            markDrawn(fb, pair.drawColorRect, RenderTarget::UsageColor, pair.colorImage.fmt);
            // Depth that was only tested has not changed, so its record is marked only when the
            // pair writes depth.
            if (pair.depthWrite) {
                markDrawn(t.depthFramebuffer, pair.drawDepthRect, RenderTarget::UsageDepth, 5);
            }
        }
        const bool toRAM = workload.renderToRAM && ext.rdram != nullptr;
        if (toRAM) {
            for (uint32_t p = 0; p < pairCount; p++) {
                const PairTargets& t = targets[p];
                if (t.valid && recordedIndex[p] >= 0) {
                    // The encode dithers as the pair's draws did; fills write their colour as it is.
                    t.colorFramebuffer->addDitherPatternCounts(
                        workload.framebufferPairs[p].encodeDitherCounts().data());
                    // Recorded after all pairs have drawn, so pairs sharing a colour target encode
                    // its final contents. RDRAM itself is not touched until writeBackToRAM runs
                    // after the wait.
                    t.colorFramebuffer->copyRenderTargetToRAM(
                        worker, t.colorTarget, t.framebufferWidth, 0, t.framebufferHeight,
                        workload.framebufferPairs[p].colorImage.fmt, 0, ext.shaderLibrary);
                }
            }
        }
        // Placed behind the encodes, so the measured time includes them.
        list->writeTimestamp(queryPool.get(), 1);
        list->end();
        worker->execute();
        // The steps below rely on this wait: releasing held textures, reusing uploaders, reading
        // the encoded images and reading the timestamps.
        worker->wait();
        if (ext.textureCache != nullptr) {
            ext.textureCache->releaseDeletions();
        }
        framebufferRenderer->waitForUploaders();
        framebufferRenderer->advanceFrame();
        if (toRAM) {
            writeBackToRAM(workload, pairCount, targets.data());
        }
        queryPool->queryResults();
        const uint64_t* results = queryPool->getResults();
        // Skips the sample when there are no results or the end lies before the start, where the
        // unsigned difference would wrap. Nanoseconds become milliseconds: a difference of
        // 4,000,000 is recorded as 4.0.
        if (results != nullptr && results[1] >= results[0]) {
            gpuTimer.addSample(static_cast<double>(results[1] - results[0]) / 1000000.0);
        }
    }

    if (overridden) {
        rtm->removeOverride(request.viTarget);
    }
    renderTimer.end();
    renderTimer.addAccumulated();
    renderTimer.clear();
}

// Once the frame's encodes have completed: the colour images go into RDRAM, the last pair of an
// address last, so RDRAM ends as the frame left it.
void WorkloadQueue::writeBackToRAM(Workload& workload, uint32_t pairCount, const PairTargets* targets) {
    // Ascending order is what lets a later pair overwrite an earlier one at the same address.
    for (uint32_t p = 0; p < pairCount; p++) {
        const PairTargets& t = targets[p];
        // A pair that drew only depth has a null colour rect and leaves the colour image in RDRAM
        // untouched.
        if (t.valid && !workload.framebufferPairs[p].drawColorRect.isNull()) {
            t.colorFramebuffer->copyReadbackToRAM(ext.rdram, ext.rdramSize, t.framebufferWidth, 0, t.framebufferHeight);
        }
    }
}

} // namespace Prism
