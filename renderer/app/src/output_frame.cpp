// One output frame of a workload: render targets of every framebuffer pair brought to size and
// contents, the draws recorded through the framebuffer renderer, submitted and timed.
#include "prism/application.hpp"
#include "prism/shader_library.hpp"
#include "prism/workload_queue.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

namespace Prism {

struct PairTargets {
    float scale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t framebufferWidth = 0, framebufferHeight = 0;
    uint32_t targetWidth = 0, targetHeight = 0;
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    FramebufferStorageCache::Key storageKey;
};

namespace {

void renderTargetLog(uint32_t address, uint32_t width, uint32_t siz, const RenderTarget* target, uint32_t pairIndex, uint32_t height) {
    static const bool logOn = platform::env_defined("HSK_PRESENT_LOG");
    static const bool lumOn = platform::env_defined("HSK_PRESENT_LUM");
    static uint32_t counter = 0;
    const uint32_t before = counter++;
    if (logOn && before % 60 == 0) {
        std::fprintf(stderr, "[hsk][render-target#%d] addr=0x%X w=%d siz=%d ptr=%p\n", static_cast<int>(counter), address,
                     static_cast<int>(width), static_cast<int>(siz), static_cast<const void*>(target));
    }
    if (lumOn) {
        static FILE* file = nullptr;
        if (file == nullptr) {
            file = std::fopen("hsk_render_log.csv", "w");
        }
        if (file != nullptr) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::fprintf(file, "%.1f,0x%X,%d,%d\n", static_cast<double>(us) / 1000.0, address, static_cast<int>(pairIndex),
                         static_cast<int>(height));
            std::fflush(file);
        }
    }
}

} // namespace

void copyModifiedRect(RenderWorker* worker, RenderTarget* into, RenderTarget* from, const FixedRect& r, const ShaderLibrary* library) {
    if (from == nullptr || from->isEmpty() || r.isNull()) {
        return;
    }
    into->copyFromTarget(worker, from, r.left(false), r.top(false), r.right(true) - r.left(false), r.bottom(true) - r.top(false), library);
}

bool WorkloadQueue::setupPairTargets(Workload& workload, uint32_t pairIndex, const FrameRequest& request, PairTargets& out) {
    SharedResources* shared = ext.sharedResources;
    const WorkloadParams& params = *request.params;
    const FramebufferPair& pair = workload.fbPairs[pairIndex];
    out = PairTargets();
    out.scale[0] = params.resolutionScale[0];
    out.scale[1] = params.resolutionScale[1];
    out.scale[2] = params.spare[0];
    out.scale[3] = params.spare[1];
    if (pair.drawColorRect.isEmpty()) {
        return false;
    }
    const uint32_t width = pair.colorWidth;
    const uint32_t height = static_cast<uint32_t>(std::max(0, pair.drawColorRect.bottom(true)));
    int32_t downsample = params.downsampleMultiplier;
    const uint32_t tall = workload.viewSize[1] == 0 ? 360 : (3 * workload.viewSize[1]) / 2;
    if (height >= tall && out.scale[1] >= 2.0f) {
        out.scale[0] = std::max(1.0f, out.scale[0] / 2.0f);
        out.scale[1] = std::max(1.0f, out.scale[1] / 2.0f);
        downsample = std::max(1, downsample / 2);
    }
    out.framebufferWidth = width;
    out.framebufferHeight = height;
    FramebufferManager* fbm = shared->framebufferManager.get();
    RenderTargetManager* rtm = shared->renderTargetManager.get();
    const bool usesDepth = pair.depthRead != 0 || pair.depthWrite != 0 || pair.clearDepthOnly != 0;
    if (usesDepth) {
        const uint32_t address = pair.clearDepthOnly != 0 ? pair.colorAddress : pair.depthAddress;
        out.depthFramebuffer = fbm->get(address, 2, width, height);
        out.depthFramebuffer->usedForDepth = true;
    }
    if (pair.clearDepthOnly == 0) {
        out.colorFramebuffer = fbm->get(pair.colorAddress, pair.colorSize, width, height);
        const RenderTargetKey key{out.colorFramebuffer->addressRDRAM, width, pair.colorSize, 1};
        out.colorTarget = rtm->get(key);
        out.storageKey.color = key;
        renderTargetLog(key.address, width, pair.colorSize, out.colorTarget, pairIndex, height);
        if (out.colorTarget == request.interpolationTarget && request.interpolationTarget != nullptr) {
            out.storageKey.interpolationTarget = request.interpolationTargetNumber;
        }
    }
    out.scale[0] = RenderTarget::evenWidthScale(width, out.scale[0]);
    const RenderTarget::Size size = RenderTarget::computeSize(width, height, out.scale);
    out.targetWidth = size.width;
    out.targetHeight = size.height;
    if (out.depthFramebuffer != nullptr) {
        const RenderTargetKey key{out.depthFramebuffer->addressRDRAM, width, 2, 2};
        out.depthTarget = rtm->get(key);
        out.storageKey.depth = key;
        out.depthTarget->resolutionScale[0] = out.scale[0];
        out.depthTarget->resolutionScale[1] = out.scale[1];
    }
    for (RenderTarget* t : {out.depthTarget, out.colorTarget}) {
        if (t != nullptr) {
            out.targetWidth = std::max(out.targetWidth, t->width);
            out.targetHeight = std::max(out.targetHeight, t->height);
        }
    }
    RenderTarget* main = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    if (main != nullptr) {
        main->resolutionScale[0] = out.scale[0];
        main->resolutionScale[1] = out.scale[1];
        main->downsampleMultiplier = static_cast<uint32_t>(std::max(1, downsample));
        main->misalignX = size.misalignX;
        main->invMisalignX = size.misalignX != 0 ? static_cast<int32_t>(lroundf(out.scale[1])) - size.misalignX : 0;
    }
    return true;
}

void WorkloadQueue::renderFrame(const FrameRequest& request) {
    SharedResources* shared = ext.sharedResources;
    RenderWorker* worker = ext.workloadGraphicsWorker;
    FramebufferManager* fbm = shared->framebufferManager.get();
    RenderTargetManager* rtm = shared->renderTargetManager.get();
    const WorkloadParams& params = *request.params;
    std::lock_guard targetLock(shared->renderTargetMutex);
    renderTimer.start();
    const uint32_t samples = rtm->multisampleCount;

    StageParams stage{worker, this, request.current, request.previous, request.currentWeight, request.previousWeight, params.aspectRatioScale};
    std::vector<BufferUploader*> stageUploaders;
    const bool matched = request.previous->matched;
    if (!(std::fabs(params.aspectRatioScale - 1.0f) <= 1e-6f && !matched && !request.current->usesFreeCamera(this))) {
        viewProjectionProcessor->process(stage);
        viewProjectionProcessor->upload(stage);
        stageUploaders.push_back(viewProjectionProcessor->uploader.get());
    }
    if (matched) {
        worldTransformProcessor->process(stage);
        worldTransformProcessor->upload(stage);
        stageUploaders.push_back(worldTransformProcessor->uploader.get());
    }
    if (request.matching.tilesChanged) {
        tileProcessor->process(stage);
        tileProcessor->upload(stage);
        stageUploaders.push_back(tileProcessor->uploader.get());
    }
    if (request.matching.lookAtsMatched) {
        lookAtProcessor->process(stage);
        lookAtProcessor->upload(stage);
        stageUploaders.push_back(lookAtProcessor->uploader.get());
    }

    fbm->resetTracking();
    const bool overridden = samples < 2 && request.interpolationTarget != nullptr;
    if (overridden) {
        rtm->setOverride(request.viTarget, request.interpolationTarget);
    }

    for (uint32_t index : request.current->workloads) {
        Workload& workload = workloads[index];
        workload.resetProcessOutputs();
        rspProcessor->setup(worker, workload, request.previousWeight, request.currentWeight);
        if (matched) {
            workload.resetWorldOutputs();
            rspWorldProcessor->setup(worker, workload, request.currentWeight, request.previousWeight);
        }
        uint32_t pairCount = workload.fbPairCount;
        if (request.renderLimit.lastPair >= 0) {
            pairCount = std::min(pairCount, static_cast<uint32_t>(request.renderLimit.lastPair) + 1);
        }
        const uint32_t budget = request.renderLimit.lastDrawCall >= 0 ? static_cast<uint32_t>(request.renderLimit.lastDrawCall) + 1
                                                                      : workload.drawCallCount;

        // First pass: every target at its size.
        std::vector<RenderTarget*> grown;
        std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs;
        PairTargets t;
        for (uint32_t p = 0; p < pairCount; p++) {
            FramebufferPair& pair = workload.fbPairs[p];
            if (setupPairTargets(workload, p, request, t)) {
                for (Framebuffer* fb : {t.colorFramebuffer, t.depthFramebuffer}) {
                    if (fb != nullptr) {
                        fb->ramConverter.resetFrame();
                    }
                }
                if (t.colorTarget != nullptr && t.colorTarget->resize(worker, t.targetWidth, t.targetHeight)) {
                    grown.push_back(t.colorTarget);
                    t.colorFramebuffer->rdramConvertedRows = 0;
                }
                RenderTarget* depth = t.depthTarget;
                if (depth == nullptr) {
                    if (depthTarget == nullptr) {
                        depthTarget = std::make_unique<RenderTarget>(0, 2, rtm->multisampling, rtm->usesHDR);
                        depthTarget->setupDepth();
                    }
                    depth = depthTarget.get();
                }
                if (depth->resize(worker, t.targetWidth, t.targetHeight)) {
                    grown.push_back(depth);
                    if (t.depthFramebuffer != nullptr) {
                        t.depthFramebuffer->rdramConvertedRows = 0;
                    }
                }
                if (t.colorTarget != nullptr) {
                    targetPairs.emplace_back(t.colorTarget, depth);
                }
            }
            fbm->setupOperations(worker, pair.startOperations, t.scale, rtm, &grown);
            fbm->setupOperations(worker, pair.endOperations, t.scale, rtm, &grown);
        }
        for (auto& [color, depth] : targetPairs) {
            if (depth->resize(worker, color->width, color->height)) {
                grown.push_back(depth);
            }
        }
        for (RenderTarget* g : grown) {
            framebufferStorage->removeTarget(g);
        }

        ext.textureCache->holdDeletions();
        framebufferRenderer->updateTextureCache(ext.textureCache);
        for (uint32_t p = 0; p < pairCount; p++) {
            fbm->discardFramebuffers(workload.fbPairs[p].discardAddresses);
        }
        texturePool.resetUsage();
        fbm->resetDescriptorSetIndex();
        framebufferRenderer->resetFramebuffers(worker, ubershadersVisible.load(), workload.frameFloat, rtm->multisampling);

        // Second pass: the draws of every pair.
        uint32_t drawCallsBefore = 0;
        for (uint32_t p = 0; p < pairCount; p++) {
            FramebufferPair& pair = workload.fbPairs[p];
            if (setupPairTargets(workload, p, request, t)) {
                RenderTarget* depth = t.depthTarget != nullptr ? t.depthTarget : depthTarget.get();
                FramebufferRenderer::Params fp;
                fp.worker = worker;
                fp.framebuffer = framebufferStorage->get(t.storageKey, t.colorTarget, depth);
                fp.workload = &workload;
                fp.pairIndex = p;
                fp.framebufferWidth = t.framebufferWidth;
                fp.framebufferHeight = t.framebufferHeight;
                fp.targetWidth = t.targetWidth;
                fp.targetHeight = t.targetHeight;
                fp.resolutionScale[0] = t.scale[0];
                fp.resolutionScale[1] = t.scale[1];
                fp.colorTarget = t.colorTarget;
                fp.depthTarget = depth;
                fp.drawCallLimit = budget > drawCallsBefore ? std::min(pair.drawCallCount, budget - drawCallsBefore) : 0;
                framebufferRenderer->addFramebuffer(fp);
            }
            drawCallsBefore += pair.drawCallCount;
        }

        std::vector<BufferUploader*> uploaders;
        if (!workload.drawData.gpuTiles.empty()) {
            framebufferRenderer->resolveDrawTextures();
            const DrawRange all{0, workload.drawData.gpuTiles.size()};
            ext.bufferUploaders[2]->submit(worker, {{reinterpret_cast<const uint8_t*>(workload.drawData.gpuTiles.data()), all.start, all.end,
                                                     sizeof(GPUTile), facet::RenderBufferFlag::STORAGE, {},
                                                     &workload.drawBuffers[Workload::GPUTilesBuffer]}});
            uploaders.push_back(ext.bufferUploaders[2]);
        }
        if (request.matching.velocitiesUploaded) {
            uploaders.push_back(ext.bufferUploaders[1]);
        }
        for (BufferUploader* u : stageUploaders) {
            if (u != nullptr) {
                uploaders.push_back(u);
            }
        }

        std::lock_guard idleLock(idleSubmissionMutex);
        facet::RenderCommandList* list = worker->commandList.get();
        list->begin();
        list->resetQueryPool(queryPool.get(), 0, 2);
        list->writeTimestamp(queryPool.get(), 0);
        framebufferRenderer->endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers, false);
        framebufferRenderer->waitForUploaders(uploaders);
        framebufferRenderer->recordSetup(worker, uploaders, rspProcessor.get(), matched ? rspWorldProcessor.get() : nullptr);

        uint32_t m = 0;
        for (uint32_t p = 0; p < pairCount; p++) {
            FramebufferPair& pair = workload.fbPairs[p];
            const bool ok = setupPairTargets(workload, p, request, t);
            fbm->runOperations(worker, &workload.texturePool, &workload.ramSnapshot, ext.shaderLibrary, ext.textureCache,
                               pair.startOperations, rtm, t.scale, p, workload.sequence);
            if (ok) {
                bool depthLoaded = false;
                bool depthWasColor = false;
                if (t.colorFramebuffer != nullptr) {
                    Framebuffer* fb = t.colorFramebuffer;
                    if (pair.colorReset != 0) {
                        fb->resetDrawUsage();
                        t.colorTarget->clearColor(worker);
                        fb->rdramConvertedRows = 0;
                    } else if (fb->drawnAsOtherUsage(1)) {
                        RenderTarget* other = rtm->get({fb->addressRDRAM, fb->width, fb->siz, fb->lastWriteUsage});
                        copyModifiedRect(worker, t.colorTarget, other, fb->modifiedRect, ext.shaderLibrary);
                        fb->resetDrawUsage();
                    }
                    if (fb->rdramStoredRows > fb->rdramConvertedRows) {
                        facet::RenderTexture* texture = fb->copyStoredRAMToTexture(worker, &workload.ramSnapshot, &texturePool, 1, pair.colorFormat, p,
                                                                                   fb->rdramConvertedRows, fb->rdramStoredRows - fb->rdramConvertedRows,
                                                                                   ext.shaderLibrary);
                        if (texture != nullptr) {
                            t.colorTarget->copyFromTexture(worker, texture, fb->width, fb->rdramStoredRows - fb->rdramConvertedRows,
                                                           fb->rdramConvertedRows, ext.shaderLibrary);
                        }
                        fb->rdramConvertedRows = fb->rdramStoredRows;
                    }
                }
                if (t.depthFramebuffer != nullptr) {
                    Framebuffer* fb = t.depthFramebuffer;
                    const uint8_t reset = t.colorFramebuffer != nullptr ? pair.depthReset : pair.colorReset;
                    depthWasColor = fb->drawnAsOtherUsage(2);
                    if (reset != 0) {
                        fb->resetDrawUsage();
                        t.depthTarget->clearDepth(worker);
                        fb->rdramConvertedRows = 0;
                    } else if (depthWasColor) {
                        RenderTarget* other = rtm->get({fb->addressRDRAM, fb->width, fb->siz, fb->lastWriteUsage});
                        copyModifiedRect(worker, t.depthTarget, other, fb->modifiedRect, ext.shaderLibrary);
                        fb->resetDrawUsage();
                    }
                    if (fb->rdramStoredRows > fb->rdramConvertedRows) {
                        depthLoaded = fb->copyStoredRAMToTexture(worker, &workload.ramSnapshot, &texturePool, 2, 5, p, fb->rdramConvertedRows,
                                                                 fb->rdramStoredRows - fb->rdramConvertedRows, ext.shaderLibrary) != nullptr;
                        fb->rdramConvertedRows = fb->rdramStoredRows;
                    }
                }
                framebufferRenderer->recordFramebuffer(worker, m);
                m++;
                if (t.colorTarget != nullptr) {
                    t.colorTarget->transition(list, facet::RenderTextureLayout::SHADER_READ);
                }
                if (p == request.viTargetPair && samples >= 2 && request.interpolationTarget != nullptr && t.colorTarget != nullptr) {
                    request.interpolationTarget->resize(worker, t.colorTarget->width, t.colorTarget->height);
                    request.interpolationTarget->resolveFromTarget(worker, t.colorTarget, ext.shaderLibrary);
                }
                const uint64_t stamp = fbm->nextModificationStamp();
                auto markDrawn = [&](Framebuffer* fb, const FixedRect& rect, uint32_t usage, uint32_t format) {
                    if (rect.isNull()) {
                        return;
                    }
                    fb->modifiedRect.merge(rect.scaled(t.scale[0], t.scale[1]));
                    fb->lastWriteUsage = usage;
                    fb->lastWriteFormat = format;
                    fb->modificationStamp = stamp;
                };
                if (t.colorFramebuffer != nullptr) {
                    markDrawn(t.colorFramebuffer, pair.drawColorRect, 1, pair.colorFormat);
                    if (t.depthFramebuffer != nullptr && (pair.depthWrite != 0 || depthLoaded || depthWasColor)) {
                        markDrawn(t.depthFramebuffer, pair.drawDepthRect, 2, 5);
                    }
                } else if (t.depthFramebuffer != nullptr) {
                    markDrawn(t.depthFramebuffer, pair.drawColorRect, 2, 5);
                }
            }
            fbm->runOperations(worker, &workload.texturePool, &workload.ramSnapshot, ext.shaderLibrary, ext.textureCache,
                               pair.endOperations, rtm, t.scale, p, workload.sequence);
        }
        list->writeTimestamp(queryPool.get(), 1);
        list->end();
        worker->execute();
        worker->wait();
        queryPool->queryResults();
        const uint64_t* results = queryPool->getResults();
        if (results != nullptr && results[1] >= results[0]) {
            gpuTimer.addSample(static_cast<double>(results[1] - results[0]) / 1000000.0);
        }
        ext.textureCache->releaseDeletions();
    }

    if (overridden) {
        rtm->clearOverride(request.viTarget);
    }
    framebufferRenderer->advanceFrame(false);
    renderTimer.end();
    renderTimer.addAccumulated();
    renderTimer.clear();
}

} // namespace Prism
