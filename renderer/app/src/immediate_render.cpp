// Rendering a frame's pairs at once on the display-list thread, and writing them back to RDRAM.
#include "prism/immediate_render.hpp"

#include "prism/buffer_uploader.hpp"
#include "prism/dl/workload.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/draw/framebuffer_renderer.hpp"
#include "prism/draw/rsp_processor.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_configuration.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "textures/texture_cache.hpp"

#include <algorithm>

namespace Prism {

namespace {

// One target pixel per image pixel on both axes. Framebuffer operations and draw inputs get the
// same value, so both work in the same coordinates.
constexpr std::array<float, 2> kNativeScale = {1.0f, 1.0f};

} // namespace

// A frame runs through prepare, then one or more rounds of beginRecording followed by
// renderFramebufferPairs, then finish. The uploaders, the vertex outputs and the target cache live
// as long as the renderer and are reused from frame to frame.
ImmediatePairRenderer::ImmediatePairRenderer(facet::RenderDevice* device, const ShaderLibrary* shaderLibrary,
                                             RenderWorker* worker)
    : device(device), shaderLibrary(shaderLibrary), worker(worker) {
    // Default multisampling is also what extraTarget and resetFramebuffers get. The three must
    // agree, because their targets are combined in one framebuffer.
    targets.setMultisampling(facet::RenderMultisampling());
    targets.setHighPrecisionColor(shaderLibrary->usesHDR);
    renderer = std::make_unique<FramebufferRenderer>(worker, shaderLibrary);
    storage = std::make_unique<FramebufferStorageCache>(device);
    rspProcessor = std::make_unique<RSPProcessor>(device);
    drawBuffers = std::make_unique<DrawBuffers>();
    processOutputs = std::make_unique<ProcessOutputs>();
    drawUploader = std::make_unique<BufferUploader>(device);
    tileUploader = std::make_unique<BufferUploader>(device);
}

ImmediatePairRenderer::~ImmediatePairRenderer() = default;

// Keeps a target at most once, since several pairs of a frame may share and grow the same one.
// resizeTargets empties the list.
void ImmediatePairRenderer::noteResized(RenderTarget* target) {
    if (std::find(resized.begin(), resized.end(), target) == resized.end()) {
        resized.push_back(target);
    }
}

// Chooses the framebuffers and targets of each pair, grows the targets where needed, and submits
// the draw data for the whole frame. renderFramebufferPairs relies on the selection made here and
// does not look the targets up again.
void ImmediatePairRenderer::prepare(State& state) {
    // The lock stays held until finish, so each prepare needs its finish. A second prepare before
    // that would lock a mutex this thread already holds, because the new lock is taken before the
    // old one is released.
    if (sharedFramebufferMutex != nullptr) {
        sharedLock = std::unique_lock<std::mutex>(*sharedFramebufferMutex);
    }
    Workload& w = state.workload();
    FramebufferManager& fbm = *state.framebufferManager;
    const uint32_t count = static_cast<uint32_t>(w.framebufferPairs.size());
    // One entry per pair, so that both lists share an index. A pair skipped below keeps its
    // default entry and is recognised later by its drawn flag.
    selected.assign(count, Selection());
    rendering.clear();
    // Progress marks for the frame: pairs before rendered and tiles before resolvedTiles are done,
    // and later calls continue from there.
    rendered = 0;
    firstRender = true;
    resolvedTiles = 0;
    for (uint32_t i = 0; i < count; i++) {
        const FramebufferPair& pair = w.framebufferPairs[i];
        Selection& s = selected[i];
        // Only a pair that touches neither image is skipped. One that draws depth alone still gets
        // a colour target, as the framebuffer is built from both.
        if (pair.drawColorRect.isEmpty() && pair.drawDepthRect.isEmpty()) {
            continue;
        }
        s.width = pair.colorImage.width;
        // The height comes from the lowest drawn edge of either image. Colour ending at 120 and
        // depth at 200 give 200. The zero in the list keeps a negative edge from becoming a huge
        // unsigned height.
        s.height =
            static_cast<uint32_t>(std::max({0, pair.drawColorRect.bottom(true), pair.drawDepthRect.bottom(true)}));
        if (s.width == 0 || s.height == 0) {
            continue;
        }
        s.color = fbm.get(pair.colorImage.address, pair.colorImage.siz, s.width, s.height);
        s.color->format = pair.colorImage.fmt;
        // The key uses the framebuffer's own start address, not the pair's, because prepareTarget
        // builds its lookup key from that same field.
        s.storage.colorKey = {s.color->addressStart, s.width, pair.colorImage.siz, RenderTarget::UsageColor};
        s.colorTarget = targets.get(s.storage.colorKey);
        // Targets grow but do not shrink here: a 320x100 pair on a 320x240 target keeps 320x240.
        // The depth target is asked for the same size, so that it covers the colour target.
        const uint32_t width = std::max<uint32_t>(s.width, uint32_t(std::max(0, s.colorTarget->width)));
        const uint32_t height = std::max<uint32_t>(s.height, uint32_t(std::max(0, s.colorTarget->height)));
        s.color->ramConverter.resetFrame();
        if (s.colorTarget->resize(worker, width, height)) {
            // A resized target counts as holding no rows, which makes prepareTarget fill it again
            // before the pair is drawn.
            s.color->loadedHeight = 0;
            noteResized(s.colorTarget);
        }
        if (pair.depthUsed && pair.depthAddress != 0) {
            s.depth = fbm.get(pair.depthAddress, 2, s.width, s.height);
            s.depth->usedAsDepth = true;
            s.depth->ramConverter.resetFrame();
            s.storage.depthKey = {s.depth->addressStart, s.width, 2, RenderTarget::UsageDepth};
            s.depthTarget = targets.get(s.storage.depthKey);
            if (s.depthTarget->resize(worker, width, height)) {
                s.depth->loadedHeight = 0;
                noteResized(s.depthTarget);
            }
        } else {
            // Pairs without a depth image share one spare depth target, created on first need.
            // Their depth framebuffer stays null, so the spare is neither loaded from RDRAM nor
            // written back.
            if (extraTarget == nullptr) {
                extraTarget = std::make_unique<RenderTarget>(0, RenderTarget::UsageDepth, facet::RenderMultisampling(),
                                                             targets.highPrecisionColor());
            }
            s.depthTarget = extraTarget.get();
            if (s.depthTarget->resize(worker, width, height)) {
                noteResized(s.depthTarget);
            }
        }
        s.drawn = true;
        // Remembered so that resizeTargets can match the depth size again if a later pair or an
        // operation enlarges the colour target.
        rendering.emplace_back(s.colorTarget, s.depthTarget);
    }

    // The frame's draw data and the vertex pass at the current frame's weight.
    drawBuffers->gather(w);
    // gather has to come first, since it sets the vertex count used here. The minimum of one
    // avoids asking for an empty buffer when the frame has no test indices.
    processOutputs->prepare(device, drawBuffers->vertexCount, std::max<uint64_t>(1, w.vertexTestIndexCount));
    drawBuffers->submit(worker, *drawUploader, w);
    rspProcessor->setup({drawBuffers.get(), processOutputs.get(), 0.0f, 1.0f});
}

// Opens the command list that renderFramebufferPairs closes and executes, so it has to run before
// each such call. The pooled textures can be reused from the start because the previous call
// waited for its list to complete.
void ImmediatePairRenderer::beginRecording(State& state, bool) {
    Workload& w = state.workload();
    texturePool.resetUsage();
    worker->commandList->begin();
    state.framebufferManager->resetDescriptorSetIndex();
    renderer->resetFramebuffers(worker, false, w.ditherNoiseStrength, facet::RenderMultisampling());
    // Maps a pair to its number in the renderer, which counts only the pairs added to this list.
    // With pair 1 skipped, pairs 0 to 2 map to 0, -1 and 1.
    recordedIndex.assign(w.framebufferPairs.size(), -1);
    recordedCount = 0;
}

// Brings depth targets to the size of their colour targets, then drops the cached framebuffers of
// resized targets. This must happen before storage is asked for framebuffers, or it could return
// one built on the textures from before the resize.
void ImmediatePairRenderer::resizeTargets(State&, bool resizeListed) {
    if (resizeListed) {
        for (auto& [color, depth] : rendering) {
            if (depth->resize(worker, uint32_t(std::max(0, color->width)), uint32_t(std::max(0, color->height)))) {
                noteResized(depth);
            }
        }
    }
    for (RenderTarget* target : resized) {
        storage->removeTarget(target);
    }
    resized.clear();
}

// Fills a target with what the image holds before the pair draws on it, from the target of the
// other usage, a clear, or rows of RDRAM. Returns true only if rows were loaded from RDRAM, which
// the caller uses to decide whether depth changed.
bool ImmediatePairRenderer::prepareTarget(State& state, uint32_t pairIndex, Framebuffer* fb, RenderTarget* target,
                                          bool ramPending, uint32_t usage) {
    Workload& w = state.workload();
    // An image last drawn as the other usage (a depth image filled as a colour image, say) takes
    // every row the other target holds, not only the drawn ones: that target is the image as far
    // as it is loaded, and the rows of RDRAM may not be back from it yet.
    bool copied = false;
    if (ramPending) {
        fb->resetDrawUsage();
    } else if (fb->drawnAsOtherUsage(usage)) {
        // The copy is limited to what both sides hold. With 200 loaded rows, a source 240 high and
        // a target 180 high, 180 rows are copied.
        RenderTarget* other = targets.get({fb->addressStart, fb->width, fb->siz, fb->drawUsage});
        const int32_t width = std::min({int32_t(fb->width), other->width, target->width});
        const int32_t height = std::min({int32_t(fb->loadedHeight), other->height, target->height});
        if (!other->isEmpty() && width > 0 && height > 0) {
            target->copyFromTarget(worker, other, 0, 0, width, height, shaderLibrary);
            copied = true;
        }
        fb->resetDrawUsage();
    }
    // Without valid rows, or with RDRAM pending as the newer content, the target starts cleared
    // and the load below covers the full height.
    if ((!copied && fb->loadedHeight == 0) || ramPending) {
        if (usage == RenderTarget::UsageDepth) {
            target->clearDepth(worker);
        } else {
            target->clearColor(worker);
        }
        fb->loadedHeight = 0;
    }
    bool loadedRows = false;
    // Only the missing rows are read. With 640-byte rows, 100 rows loaded and a height of 240, the
    // load starts 64000 bytes in and takes 140 rows, or 89600 bytes.
    if (fb->loadedHeight < fb->height) {
        const uint32_t rowBytes = fb->imageRowBytes(fb->width);
        const uint64_t start = uint64_t(fb->addressStart) + uint64_t(fb->loadedHeight) * rowBytes;
        const uint32_t rows = fb->height - fb->loadedHeight;
        // The sums are made in 64 bits and the start is clamped, so an address past 32 bits is not
        // checked as a low one.
        if (state.rdramRange(uint32_t(std::min<uint64_t>(start, UINT32_MAX)), uint64_t(rows) * rowBytes)) {
            w.ramSnapshot.append(int32_t(pairIndex), uint32_t(start), state.rdram + start, rows * rowBytes);
            const uint8_t fmt = usage == RenderTarget::UsageDepth ? 5 : fb->format;
            PooledTexture* pooled =
                fb->copyStoredRAMToTexture(worker, w.ramSnapshot, texturePool, usage, fmt, int32_t(pairIndex),
                                           fb->loadedHeight, rows, shaderLibrary, true);
            if (pooled != nullptr) {
                target->copyFromTexture(worker, pooled, fb->width, rows, fb->loadedHeight, shaderLibrary);
                loadedRows = true;
            }
        }
        // Rows outside RDRAM are counted as loaded too. They keep what the target had and are not
        // tried again for the next pair.
        fb->loadedHeight = fb->height;
    }
    return loadedRows;
}

// Draws the pairs from rendered up to, but not including, upTo, then waits for the GPU and writes
// the results to RDRAM. After three pairs, an upTo of 5 draws pairs 3 and 4.
void ImmediatePairRenderer::renderFramebufferPairs(State& state, uint32_t upTo) {
    Workload& w = state.workload();
    FramebufferManager& fbm = *state.framebufferManager;
    const DeviceContext& context = state.deviceContext;
    upTo = std::min<uint32_t>(upTo, static_cast<uint32_t>(std::min(w.framebufferPairs.size(), selected.size())));
    const uint32_t first = rendered;
    // Setup runs for the whole range first, because operations can resize targets and the
    // framebuffers fetched below must be built on the final ones.
    for (uint32_t i = first; i < upTo; i++) {
        fbm.setupOperations(worker, w.framebufferPairs[i].framebufferOperations, kNativeScale, targets, resized);
    }
    resizeTargets(state, !rendering.empty());

    const bool postBlendNoise = context.emulatorConfig != nullptr && context.emulatorConfig->postBlendNoise;
    const bool postBlendNoiseNegative =
        context.emulatorConfig != nullptr && context.emulatorConfig->postBlendNoiseNegative;
    for (uint32_t i = first; i < upTo; i++) {
        const Selection& s = selected[i];
        if (!s.drawn) {
            continue;
        }
        FramebufferDrawInput in;
        in.worker = worker;
        in.storage = &storage->get(s.storage, s.colorTarget, s.depthTarget);
        in.workload = &w;
        in.drawBuffers = drawBuffers.get();
        in.outputs = processOutputs.get();
        in.pairIndex = i;
        in.width = s.width;
        in.height = s.height;
        in.scaledWidth = s.width;
        in.scaledHeight = s.height;
        in.shaderCache = context.shaderCache;
        in.resolutionScale = kNativeScale;
        in.imagePixels = true;
        in.postBlendNoise = postBlendNoise;
        in.postBlendNoiseNegative = postBlendNoiseNegative;
        renderer->addFramebuffer(in);
        recordedIndex[i] = static_cast<int32_t>(recordedCount++);
    }

    if (context.textureCache != nullptr) {
        renderer->updateTextureCache(*context.textureCache);
    }
    std::vector<BufferUploader*> uploaders;
    // Only the tiles of pairs whose textures the full sync has resolved: the others have no hash
    // yet and are taken by a later rendering.
    const size_t resolvable =
        std::min<size_t>(state.resolvedTileCount, std::min(w.drawCallTiles.size(), drawBuffers->gpuTiles.size()));
    // With 40 resolved tiles in a list of 50 and 25 handled earlier, the call below takes the 15
    // tiles starting at 25.
    const bool newTiles = resolvedTiles < resolvable && context.textureCache != nullptr;
    if (newTiles) {
        renderer->resolveDrawTextures(w.drawCallTiles.data() + resolvedTiles, resolvable - resolvedTiles,
                                      drawBuffers->gpuTiles.data() + resolvedTiles, &fbm, *context.textureCache,
                                      w.sequence);
        resolvedTiles = resolvable;
    }
    // The frame's first render uploads the tile records even when there are none, so that the
    // raster set's tile binding always holds a buffer (one zeroed record).
    if (newTiles || firstRender) {
        drawBuffers->submitTiles(worker, *tileUploader);
        uploaders.push_back(tileUploader.get());
    }
    RSPProcessor* processor = nullptr;
    // The draw data and the vertex pass cover the whole frame, so they are recorded once. Later
    // renders of the frame reuse their outputs and upload only new tiles.
    if (firstRender) {
        uploaders.insert(uploaders.begin(), drawUploader.get());
        processor = rspProcessor.get();
        firstRender = false;
    }
    renderer->endFramebuffers(worker, *drawBuffers, *processOutputs);
    renderer->recordSetup(worker, uploaders, processor, *processOutputs);

    facet::RenderCommandList* list = worker->commandList.get();
    for (uint32_t i = first; i < upTo; i++) {
        const FramebufferPair& pair = w.framebufferPairs[i];
        const Selection& s = selected[i];
        // A pair's operations run before its own drawing, and also for pairs that draw nothing, so
        // this stands ahead of the skip test.
        fbm.runOperations(worker, w.texturePool, &w.ramSnapshot, shaderLibrary, context.textureCache,
                          pair.framebufferOperations, targets, kNativeScale, static_cast<int32_t>(i), w.sequence,
                          &texturePool);
        if (!s.drawn || recordedIndex[i] < 0) {
            continue;
        }
        prepareTarget(state, i, s.color, s.colorTarget, pair.colorRAMPending, RenderTarget::UsageColor);
        bool depthWasColor = false, depthRowsLoaded = false;
        if (s.depth != nullptr) {
            // Read before prepareTarget, which resets the usage when it copies from the colour
            // target.
            depthWasColor = s.depth->drawUsage == RenderTarget::UsageColor;
            depthRowsLoaded =
                prepareTarget(state, i, s.depth, s.depthTarget, pair.depthRAMPending, RenderTarget::UsageDepth);
        }
        renderer->recordFramebuffer(worker, static_cast<uint32_t>(recordedIndex[i]));
        // Unbinds the targets so that the readback copies recorded below can read from them.
        list->setFramebuffer(nullptr);
        ++pairCounter;
        const uint64_t stamp = fbm.nextModificationStamp();
        s.color->drawnRect.merge(pair.drawColorRect);
        s.color->drawUsage = RenderTarget::UsageColor;
        s.color->modificationStamp = stamp;
        // Depth counts as drawn when its target gained new content: taken over from colour, loaded
        // from RDRAM or written by the pair. A pair that merely tests against depth already
        // present leaves the rectangle and usage alone.
        const bool depthDrawn =
            s.depth != nullptr && pair.depthUsed && (depthWasColor || depthRowsLoaded || pair.depthWrite);
        if (depthDrawn) {
            s.depth->drawnRect.merge(pair.drawDepthRect);
            s.depth->drawUsage = RenderTarget::UsageDepth;
        }
        s.color->copyRenderTargetToRAM(worker, s.colorTarget, s.width, 0, s.height, pair.colorImage.fmt, 0,
                                       shaderLibrary);
        if (s.depth != nullptr && pair.depthUsed) {
            s.depth->copyRenderTargetToRAM(worker, s.depthTarget, s.width, 0, s.height, 5, 0, shaderLibrary);
        }
    }
    // The order matters: the uploads must be complete before the list that reads them executes,
    // and the list must complete before the readback buffers are read below.
    list->end();
    renderer->waitForUploaders();
    worker->execute();
    worker->wait();

    // Copies in pair order, so where two images overlap in RDRAM the later pair's pixels remain.
    // The skip test matches the one used while recording, as other pairs have no readback from
    // this list.
    for (uint32_t j = first; j < upTo; j++) {
        const Selection& s = selected[j];
        if (!s.drawn || recordedIndex[j] < 0) {
            continue;
        }
        s.color->copyReadbackToRAM(state.rdram, state.rdramSize, s.width, 0, std::min(s.color->height, s.height));
        if (s.depth != nullptr && w.framebufferPairs[j].depthUsed) {
            s.depth->copyReadbackToRAM(state.rdram, state.rdramSize, s.width, 0, std::min(s.depth->height, s.height));
        }
    }
    // The maximum keeps a call with a smaller upTo from moving progress back and drawing pairs
    // twice.
    rendered = std::max(rendered, upTo);
}

// Ends the frame and releases the lock taken in prepare. The ownership test covers frames that ran
// without a shared mutex.
void ImmediatePairRenderer::finish(State&) {
    renderer->advanceFrame();
    if (sharedLock.owns_lock()) {
        sharedLock.unlock();
    }
}

} // namespace Prism
