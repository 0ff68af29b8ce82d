// The FramebufferRenderer, the frame around the recording: texture snapshot, per-frame lists,
// uploads, descriptor sets, preparation passes, and each pair's draws recorded into the worker's
// command list.
#include "prism/draw/framebuffer_renderer.hpp"

#include <algorithm>
#include <cstring>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/workload.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/draw/rsp_processor.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"

namespace Prism {

using namespace facet;

namespace {

// Value of the two-bit depth mode in bits 10 and 11 of omL that marks a decal draw, for which
// executeInstances opens the pass with read-only depth.
constexpr uint32_t ZModeDecal = 3;

// Makes a 4x4 texture with one mip level, to be bound where a pair has no target or a slot has no
// texture. The view is set only when the texture could be created; otherwise the result is null
// and the view is left as it was.
std::unique_ptr<RenderTexture> makeDummy(RenderDevice* device, RenderFormat format, uint32_t flags,
                                         const RenderMultisampling& multisampling, const char* name,
                                         std::unique_ptr<RenderTextureView>& view) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = 4;
    desc.height = 4;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.multisampling = multisampling;
    desc.format = format;
    desc.flags = flags;
    desc.committed = true;
    std::unique_ptr<RenderTexture> texture = device->createTexture(desc);
    if (texture != nullptr) {
        texture->setName(name);
        RenderTextureViewDesc v;
        v.format = format;
        v.dimension = RenderTextureViewDimension::TEXTURE_2D;
        view = texture->createTextureView(v);
    }
    return texture;
}

} // namespace

FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* library)
    : device(worker->device), bufferUploader(std::make_unique<BufferUploader>(worker->device)), shaderLibrary(library) {
    frameDescriptorSet = std::make_unique<RaytracingDescriptorSet>(device, library->linear, library->nearest,
                                                                   device->getCapabilities().raytracing);
}

// The uploader may still be reading renderIndices and frameParams, which are members of this
// object, so it has to finish before they are destroyed.
FramebufferRenderer::~FramebufferRenderer() {
    bufferUploader->waitForPendingUploads();
    destroyDummyTextures();
}

// Takes a snapshot of the cache's slots under its lock, so that the rest of the frame can be built
// without holding it. It has to run before resolveDrawTextures, which takes slots from the copied
// free list and raises textureCount past the cache's own slots for tile copies. The cache's free
// list itself is not changed. Only pointers are copied, so the textures must outlive their use by
// the frame.
void FramebufferRenderer::updateTextureCache(TextureCache& cache) {
    std::lock_guard<std::mutex> lock(cache.textureMapMutex);
    const TextureMap& map = cache.textureMap;
    const size_t slots = map.textures.size();
    textureVersions.assign(map.versions.begin(), map.versions.end());
    textureSlots.assign(slots, nullptr);
    alternativeSlots.assign(slots, nullptr);
    replacementSlots.assign(slots, nullptr);
    for (size_t i = 0; i < slots; ++i) {
        // A texture sampled straight from TMEM has only its TMEM image: that is its alternative.
        if (const Texture* t = map.textures[i]) {
            textureSlots[i] = t->texture.get();
            alternativeSlots[i] = t->tmem.get();
        }
        if (i < map.replacementTextures.size() && map.replacementTextures[i] != nullptr) {
            replacementSlots[i] = map.replacementTextures[i]->texture.get();
        }
    }
    freeSlots.assign(map.freeSlots.begin(), map.freeSlots.end());
    textureCount = uint32_t(slots);
    useReplacements = map.replacementMapEnabled.load() ? 1 : 0;
    framebufferTextures.clear();
    framebufferTextureBarriers.clear();
}

// Starts a frame's lists. The RendererFramebuffer objects stay in place with their buffers and
// descriptor sets, because addFramebuffer reuses them by index once framebufferCount is back at 0.
// The dummies are made only when absent and therefore keep the multisampling of the call that made
// them, until destroyDummyTextures drops them. Their ready flags make recordSetup move a new one
// into its read layout.
void FramebufferRenderer::resetFramebuffers(RenderWorker*, bool viewUbershaders, float ditherNoiseStrength,
                                            const RenderMultisampling& multisampling) {
    instances.clear();
    renderIndices.clear();
    clearRects.clear();
    frameParams.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    framebufferCount = 0;
    if (dummyColorTexture == nullptr) {
        dummyColorTexture =
            makeDummy(device, RenderTarget::colorBufferFormat(shaderLibrary->usesHDR), RenderTextureFlag::RENDER_TARGET,
                      multisampling, "Framebuffer Renderer Color Dummy", dummyColorView);
        dummyColorReady = false;
    }
    if (dummyDepthTexture == nullptr) {
        dummyDepthTexture = makeDummy(device, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, multisampling,
                                      "Framebuffer Renderer Depth Dummy", dummyDepthView);
        dummyDepthReady = false;
    }
}

// Prepares one pair: its constants, its two descriptor sets, the buffer views and finally its
// instances, appended to the frame's lists. resetFramebuffers must have run, since the dummies
// fill in for absent targets. The order of calls gives the index that recordFramebuffer takes
// later.
void FramebufferRenderer::addFramebuffer(const FramebufferDrawInput& in) {
    const uint32_t index = framebufferCount++;
    // Entries are created on first use and kept for later frames. The parameters are copied whole
    // into this 256-byte buffer, so FramebufferParams must not grow beyond it.
    while (framebuffers.size() <= index) {
        RendererFramebuffer r;
        RenderBufferDesc desc;
        desc.size = 256;
        desc.heapType = RenderHeapType::UPLOAD;
        desc.flags = RenderBufferFlag::CONSTANT;
        r.paramsBuffer = device->createBuffer(desc);
        r.descriptorSet = std::make_unique<FramebufferDescriptorSet>(device);
        r.writeDepthDescriptorSet = std::make_unique<FramebufferDescriptorSet>(device);
        r.viewport = RenderViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        framebuffers.push_back(std::move(r));
    }
    RendererFramebuffer& r = framebuffers[index];
    const float sx = in.resolutionScale[0], sy = in.resolutionScale[1];

    FramebufferParams params;
    // Dividing by the scale gives the size in unscaled pixels: a 1280 by 960 target at scale 4 has
    // the resolution 320 by 240.
    params.resolution[0] = float(in.scaledWidth) / sx;
    params.resolution[1] = float(in.scaledHeight) / sy;
    params.resolutionScale[0] = sx;
    params.resolutionScale[1] = sy;
    params.horizontalMisalignment = in.horizontalMisalignment;
    if (in.imagePixels && in.workload != nullptr && in.pairIndex < in.workload->framebufferPairs.size()) {
        const ColorImage& image = in.workload->framebufferPairs[in.pairIndex].colorImage;
        // Bit 8 says that the targets hold image pixels, bits 0 and 1 carry siz and bits 2 to 4
        // carry fmt. With fmt 2 and siz 1 this is 0x100 + 1 + 8 = 0x109. The separate bit keeps
        // fmt 0 with siz 0 distinct from the feature being off.
        params.imagePixels = 0x100u | (image.siz & 3u) | ((image.fmt & 7u) << 2);
    }

    FramebufferStorage* s = in.storage;
    const RenderTarget* color = s != nullptr ? s->colorTarget : nullptr;
    const RenderTarget* depth = s != nullptr ? s->depthTarget : nullptr;
    RenderTexture* colorTexture = color != nullptr ? color->getResolvedTexture() : dummyColorTexture.get();
    RenderTextureView* colorView = color != nullptr ? color->getResolvedTextureView() : dummyColorView.get();
    RenderTexture* depthTexture = depth != nullptr ? depth->texture.get() : dummyDepthTexture.get();
    RenderTextureView* depthView = depth != nullptr ? depth->textureView.get() : dummyDepthView.get();
    // Both sets share the constants and the colour. They differ in depth: descriptorSet goes with
    // the pass that only reads depth, and writeDepthDescriptorSet with the one that writes it.
    for (FramebufferDescriptorSet* set : {r.descriptorSet.get(), r.writeDepthDescriptorSet.get()}) {
        set->get()->setBuffer(set->FbParams, r.paramsBuffer.get(), sizeof(FramebufferParams));
        set->get()->setTexture(set->gColor, colorTexture, RenderTextureLayout::SHADER_READ, colorView);
    }
    r.descriptorSet->get()->setTexture(r.descriptorSet->gBackgroundDepth, depthTexture, RenderTextureLayout::DEPTH_READ,
                                       depthView);
    // The target itself where the pixel stage reads memory: single-sampled raster passes, on a
    // device that orders the reads.
    if (color != nullptr && RasterShader::readsTarget(color->multisampling)) {
        for (FramebufferDescriptorSet* set : {r.descriptorSet.get(), r.writeDepthDescriptorSet.get()}) {
            set->get()->setTexture(set->gTarget, color->texture.get(), RenderTextureLayout::GENERAL, nullptr);
        }
        // The depth target beside it, in the layout of each set's pass: read-only, or written
        // and read in the general one.
        r.descriptorSet->get()->setTexture(r.descriptorSet->gTargetDepth, depthTexture, RenderTextureLayout::DEPTH_READ,
                                           depthView);
        r.writeDepthDescriptorSet->get()->setTexture(
            r.writeDepthDescriptorSet->gTargetDepth, depthTexture,
            depth != nullptr ? RenderTextureLayout::GENERAL : RenderTextureLayout::DEPTH_READ, depthView);
        const RenderDeviceCapabilities& caps = device->getCapabilities();
        // 0 means no ordered reads, 1 the colour target alone, and 3 colour and depth together.
        // The parameters are copied to their buffer further down, so later changes to them still
        // have to come before that copy.
        params.targetRead = caps.orderedTargetReads ? (depth != nullptr && caps.orderedDepthReads ? 3u : 1u) : 0u;
        // The z memory, where the passes keep it (else the target, which is never read so).
        RenderTexture* memory = s->depthMemory != nullptr ? s->depthMemory.get() : color->texture.get();
        for (FramebufferDescriptorSet* set : {r.descriptorSet.get(), r.writeDepthDescriptorSet.get()}) {
            set->get()->setTexture(set->gDepthMemory, memory, RenderTextureLayout::GENERAL, nullptr);
        }
        // Without a z memory the binding above names the colour target, so a value of 3 falls back
        // to 1 and the shader does not take colour for depth.
        if (s->depthMemory == nullptr && params.targetRead == 3u) params.targetRead = 1u;
    }
    // A pass that writes depth never reads it too.
    r.writeDepthDescriptorSet->get()->setTexture(r.writeDepthDescriptorSet->gBackgroundDepth, dummyDepthTexture.get(),
                                                 RenderTextureLayout::DEPTH_READ, dummyDepthView.get());

    // Without an uber shader set, the layout from an earlier call stays. If there has never been
    // one, it is null and executeInstances records no raster draws.
    if (in.shaderCache != nullptr && in.shaderCache->getUberShaderSet() != nullptr) {
        UberShaderSet* uber = in.shaderCache->getUberShaderSet();
        pipelineLayout = uber->pipelineLayout.get();
        postBlendNoisePipelines = uber->postBlendNoisePipelines;
    }

    // These views belong to the renderer, not to the pair, so the last call that supplies buffers
    // decides for the whole frame. The pairs of a frame must therefore share one set of draw
    // buffers and outputs. The sizes follow the strides: 100 vertices give 1600 bytes of positions
    // and 800 of texture coordinates.
    if (in.drawBuffers != nullptr && in.outputs != nullptr) {
        const DrawBuffers& b = *in.drawBuffers;
        const ProcessOutputs& o = *in.outputs;
        const uint32_t n = b.vertexCount, m = b.rectVertexCount;
        vertexBufferViews3D[0] = {{o.screenPos.buffer.get(), 0}, n * 16};
        vertexBufferViews3D[1] = {{o.texcoords.buffer.get(), 0}, n * 8};
        vertexBufferViews3D[2] = {{o.colors.buffer.get(), 0}, n * 16};
        vertexBufferViews2D[0] = {{b.gpu(DrawBuffers::RectPositions), 0}, m * 16};
        vertexBufferViews2D[1] = {{b.gpu(DrawBuffers::RectTexcoords), 0}, m * 8};
        vertexBufferViews2D[2] = {{b.gpu(DrawBuffers::RectColors), 0}, m * 16};
        faceIndexBufferView = {{b.gpu(DrawBuffers::FaceIndices), 0},
                               uint32_t(b.sizes[DrawBuffers::FaceIndices] & ~3ull),
                               RenderFormat::R32_UINT};
        testZIndexBuffer = o.testZIndices.buffer.get();
        screenPosBuffer = o.screenPos.buffer.get();
        testZIndexBufferView = {{testZIndexBuffer, 0}, uint32_t(o.testZIndices.capacity), RenderFormat::R32_UINT};
    }

    r.instanceLists.clear();
    r.runs.clear();
    r.storage = s;
    // The layout gives both the viewport and the placement of the recorded draws, so the viewport,
    // the shader constants and the instances agree. An empty rectangle is passed when the pair
    // index is not in the workload.
    const PairLayout layout =
        PairLayout::make(in.width, in.height, in.scaledHeight, in.resolutionScale, in.nativeAspectRatio,
                         in.targetAspectRatio, in.extensionFactor,
                         in.workload != nullptr && in.pairIndex < in.workload->framebufferPairs.size()
                             ? in.workload->framebufferPairs[in.pairIndex].drawColorRect
                             : FixedRect());
    r.viewport = RenderViewport{0.0f, 0.0f, layout.viewportWidth, layout.viewportHeight, 0.0f, 1.0f};
    params.viewportSize[0] = layout.viewportWidth;
    params.viewportSize[1] = layout.viewportHeight;
    if (r.paramsBuffer != nullptr) {
        if (void* mapped = r.paramsBuffer->map()) {
            std::memcpy(mapped, &params, sizeof(params));
            r.paramsBuffer->unmap();
        }
    }

    PairRecording recording;
    // Which form of recording is used depends on frameParams.viewUbershaders, so resetFramebuffers
    // has to set it before the first pair is added.
    if (frameParams.viewUbershaders != 0 && in.flatRectanglesAsClears) {
        // The uber view tints the uber pipelines' draws: every draw stays one.
        FramebufferDrawInput drawn = in;
        drawn.flatRectanglesAsClears = false;
        recordPairInstances(drawn, layout, color != nullptr, recording);
    } else {
        recordPairInstances(in, layout, color != nullptr, recording);
    }
    std::vector<uint32_t> list;
    // The recording counts its clear rectangles from 0, while the frame keeps those of its pairs
    // in one array. With 12 rectangles already there, an instance that starts at 3 is moved to 15.
    const uint32_t clearRectBase = uint32_t(clearRects.size());
    clearRects.insert(clearRects.end(), recording.clearRects.begin(), recording.clearRects.end());
    // instances and renderIndices grow together, clears included, because an instance's position
    // is also the renderIndex pushed to the shaders. Adding to one without the other would give
    // the later draws another draw's parameters.
    for (size_t i = 0; i < recording.instances.size(); ++i) {
        list.push_back(uint32_t(instances.size()));
        instances.push_back(recording.instances[i]);
        instances.back().clearRectStart += clearRectBase;
        renderIndices.push_back(recording.renderIndices[i]);
    }
    // A pair that recorded nothing gets no run, though recordFramebuffer still moves its targets
    // to their write layouts.
    if (!list.empty()) {
        r.runs.push_back({uint32_t(r.instanceLists.size()), 0});
        r.instanceLists.push_back(std::move(list));
    }
}

// Fills the texture part of each GPU tile from the draw tile at the same position. It runs after
// updateTextureCache and before endFramebuffers, which sizes the texture array by the textureCount
// reached here. Tiles that are not valid, and tile copies that cannot be found, leave their GPU
// tile unchanged.
void FramebufferRenderer::resolveDrawTextures(const DrawCallTile* tiles, size_t count, GPUTile* gpuTiles,
                                              FramebufferManager* manager, TextureCache& cache, uint64_t frame) {
    for (size_t i = 0; i < count; ++i) {
        const DrawCallTile& tile = tiles[i];
        if (tile.valid != 1) continue;
        GPUTile& g = gpuTiles[i];
        if (tile.usesTileCopy) {
            FramebufferTileCopy* copy = manager != nullptr ? manager->findTileCopy(tile.hash) : nullptr;
            if (copy == nullptr || copy->texture == nullptr) continue;
            // A copy 128 texels wide for a tile of width 32 gives a scale of 4. A width or height
            // of 0 gives 1, which avoids the division by zero.
            g.tcScale[0] = tile.copyWidth != 0 ? float(copy->width) / float(tile.copyWidth) : 1.0f;
            g.tcScale[1] = tile.copyHeight != 0 ? float(copy->height) / float(tile.copyHeight) : 1.0f;
            // On an axis whose flag is set, ulScale follows the coordinate scale; on the other it
            // stays 1.
            g.ulScale[0] = copy->flag != 0 ? g.tcScale[0] : 1.0f;
            g.ulScale[1] = copy->flagT != 0 ? g.tcScale[1] : 1.0f;
            g.texelShift[0] = uint32_t(copy->coordinateAdjustment[0]);
            g.texelShift[1] = uint32_t(copy->coordinateAdjustment[1]);
            g.texelMask[0] = uint32_t(copy->coordinateAdjustment[2]);
            g.texelMask[1] = uint32_t(copy->coordinateAdjustment[3]);
            uint32_t index;
            // A copy takes a slot the cache has free, else one past the end. With 100 cache slots
            // and none free, two tiles get 100 and 101 and textureCount becomes 102. Two tiles
            // that use the same copy still take separate slots.
            if (!freeSlots.empty()) {
                index = uint32_t(freeSlots.back());
                freeSlots.pop_back();
            } else {
                index = textureCount++;
            }
            // endFramebuffers binds the texture to this slot, and recordSetup issues the barrier
            // before the draws sample it.
            framebufferTextures.push_back({copy->texture.get(), index, nullptr});
            framebufferTextureBarriers.push_back({copy->texture.get(), RenderTextureLayout::SHADER_READ});
            g.textureIndex = index;
            g.textureDimensions[0] = float(copy->textureWidth);
            g.textureDimensions[1] = float(copy->textureHeight);
            g.textureDimensions[2] = 1.0f;
            // Replaces the low five bits and keeps the rest. The XOR inverts the lowest three of
            // them: copy flags 0 become 7, and 0x12 becomes 0x15.
            g.flags = (g.flags & ~31u) | ((tile.copyFlags[0] ^ 7u) & 31u);
        } else {
            uint32_t slot = 0;
            float2 scale{1.0f, 1.0f};
            std::array<float, 3> dimensions = {0.0f, 0.0f, 1.0f};
            bool replaced = false, mipmaps = false, halfShift = false;
            // An unknown hash samples slot 0 at scale 1.
            if (!cache.useTexture(tile.hash, frame, slot, scale, dimensions, replaced, mipmaps, halfShift)) {
                slot = 0;
                scale = {1.0f, 1.0f};
                dimensions = {0.0f, 0.0f, 1.0f};
                replaced = mipmaps = halfShift = false;
            }
            g.tcScale[0] = scale.x;
            g.tcScale[1] = scale.y;
            g.ulScale[0] = scale.x;
            g.ulScale[1] = scale.y;
            // No shift and a full mask leave the texel coordinates as they are; only tile copies
            // adjust them.
            g.texelShift[0] = g.texelShift[1] = 0;
            g.texelMask[0] = g.texelMask[1] = 0xFFFFFFFFu;
            g.textureIndex = slot;
            std::copy(dimensions.begin(), dimensions.end(), g.textureDimensions);
            // Clears six bits before setting those that apply, so nothing from an earlier use of
            // the tile remains. A replacement with mipmaps gives 2 + 16 = 18. The raw TMEM bit is
            // left off for a replaced texture, whose image is not in TMEM form.
            uint32_t flags = g.flags & ~0x3Fu;
            if (replaced) flags |= 2u;
            if (!replaced && tile.rawTMEM) flags |= 8u;
            if (mipmaps) flags |= 16u;
            if (halfShift) flags |= 32u;
            g.flags = flags;
        }
    }
}

// Closes the frame's lists: uploads the render indices and frame constants, then writes the
// descriptor sets. It runs after the last addFramebuffer and resolveDrawTextures and before
// recordSetup, which records the copies submitted here. From then on renderIndices and frameParams
// must not change until the uploader has read them.
void FramebufferRenderer::endFramebuffers(RenderWorker* worker, const DrawBuffers& b, const ProcessOutputs& o) {
    // Static, because the upload keeps a pointer to it after this function returns. It gives a
    // frame without instances one element to bind.
    static const RenderIndices noIndices{};
    BufferUploader::Upload indices;
    indices.data = reinterpret_cast<const uint8_t*>(renderIndices.empty() ? &noIndices : renderIndices.data());
    indices.end = std::max<size_t>(renderIndices.size(), 1);
    indices.stride = sizeof(RenderIndices);
    indices.bufferFlags = RenderBufferFlag::STORAGE;
    indices.target = &renderIndicesBuffer;
    BufferUploader::Upload frame;
    frame.data = reinterpret_cast<const uint8_t*>(&frameParams);
    frame.end = 1;
    frame.stride = sizeof(FrameParams);
    frame.bufferFlags = RenderBufferFlag::CONSTANT;
    frame.target = &frameParamsBuffer;
    bufferUploader->submit(worker, {indices, frame});

    // The set is reused while it has room for one more than textureCount. Otherwise it is remade
    // with about half as much again to spare: 100 textures give a capacity of 303 / 2 = 151, which
    // then serves frames of up to 150.
    if (textureDescriptorSet != nullptr && textureSetCapacity >= textureCount + 1) {
        // Turning replacements on or off can change the choice for any slot. Forgetting what is
        // bound makes the loop below write each slot again.
        if (boundUseReplacements != useReplacements) {
            boundTextureVersions.clear();
            boundTextures.clear();
            boundUseReplacements = useReplacements;
        }
    } else {
        textureSetCapacity = std::max<uint32_t>((3 * textureCount + 3) / 2, textureCount + 1);
        textureDescriptorSet = std::make_unique<TextureArrayDescriptorSet>(device, textureSetCapacity);
        // Every descriptor holds a texture, so no draw can sample an empty one.
        for (uint32_t i = 0; i < textureSetCapacity; ++i) {
            textureDescriptorSet->get()->setTexture(textureDescriptorSet->gTextures + i, dummyColorTexture.get(),
                                                    RenderTextureLayout::SHADER_READ, dummyColorView.get());
        }
        boundTextureVersions.clear();
        boundTextures.assign(textureSetCapacity, dummyColorTexture.get());
        boundUseReplacements = useReplacements;
    }

    RaytracingDescriptorSet& f = *frameDescriptorSet;
    RenderDescriptorSet* set0 = f.get();
    set0->setBuffer(f.FrParams, frameParamsBuffer.gpuBuffer.get(), sizeof(FrameParams));
    // The first number is the element stride in bytes and has to match the stride of the upload:
    // 144 for the RDP parameters, 64 for the tiles, 52 for the GPU tiles.
    const RenderBufferStructuredView indexView{20, 0}, rdpView{144, 0}, tileView{64, 0}, gpuTileView{52, 0},
        paramsView{20, 0};
    set0->setBuffer(f.instanceRenderIndices, renderIndicesBuffer.gpuBuffer.get(), indices.end * 20, &indexView);
    set0->setBuffer(f.instanceRDPParams, b.gpu(DrawBuffers::RDPParams), b.sizes[DrawBuffers::RDPParams], &rdpView);
    set0->setBuffer(f.RDPTiles, b.gpu(DrawBuffers::RDPTiles), b.sizes[DrawBuffers::RDPTiles], &tileView);
    set0->setBuffer(f.GPUTiles, b.gpu(DrawBuffers::GPUTiles), b.sizes[DrawBuffers::GPUTiles], &gpuTileView);
    set0->setBuffer(f.DynamicRenderParams, b.gpu(DrawBuffers::DynamicRenderParams),
                    b.sizes[DrawBuffers::DynamicRenderParams], &paramsView);
    set0->setBuffer(f.rawTriangles, b.gpu(DrawBuffers::RawTriangles), b.sizes[DrawBuffers::RawTriangles]);
    // Outputs not made yet (no vertex pass) leave the raw triangles' buffer there, which no 3-D
    // draw reads then.
    auto vertexOutput = [&](uint32_t binding, const ProcessOutputs::Output& out) {
        if (out.buffer != nullptr)
            set0->setBuffer(binding, out.buffer.get(), out.capacity);
        else
            set0->setBuffer(binding, b.gpu(DrawBuffers::RawTriangles), b.sizes[DrawBuffers::RawTriangles]);
    };
    vertexOutput(f.vertexScreenPositions, o.screenPos);
    vertexOutput(f.vertexTexcoords, o.texcoords);
    vertexOutput(f.vertexColors, o.colors);

    // Slots new to these lists start with no texture, which matches neither a real texture nor the
    // dummy, so the loop writes their descriptors.
    boundTextureVersions.resize(textureCount, 0);
    boundTextures.resize(textureCount, nullptr);
    RenderDescriptorSet* textures = textureDescriptorSet->get();
    // Every slot, every frame: a slot whose texture was evicted (deleted once the frames that used
    // it are done) or that a tile copy had last frame goes back to the dummy, so that no descriptor
    // names a texture that is gone; an unknown hash samples slot 0, which may be such a slot.
    for (uint32_t i = 0; i < textureCount; ++i) {
        // Slots taken past the cache's own, for tile copies, lie beyond these snapshots and count
        // as having no texture.
        RenderTexture* texture = i < textureSlots.size() ? textureSlots[i] : nullptr;
        RenderTexture* replacement = i < replacementSlots.size() ? replacementSlots[i] : nullptr;
        RenderTexture* alternative = i < alternativeSlots.size() ? alternativeSlots[i] : nullptr;
        // A replacement wins while replacements are on, then the decoded texture, and the TMEM
        // image comes last.
        RenderTexture* chosen = useReplacements == 1 && replacement != nullptr ? replacement : texture;
        if (chosen == nullptr) chosen = alternative;
        const int32_t version = i < textureVersions.size() ? textureVersions[i] : 0;
        if (chosen == nullptr) {
            if (boundTextures[i] != dummyColorTexture.get()) {
                textures->setTexture(textureDescriptorSet->gTextures + i, dummyColorTexture.get(),
                                     RenderTextureLayout::SHADER_READ, dummyColorView.get());
                boundTextures[i] = dummyColorTexture.get();
            }
            boundTextureVersions[i] = version;
            continue;
        }
        // The version as well: a texture made where a deleted one was may have its address.
        if (chosen == boundTextures[i] && version == boundTextureVersions[i]) continue;
        textures->setTexture(textureDescriptorSet->gTextures + i, chosen, RenderTextureLayout::SHADER_READ);
        boundTextures[i] = chosen;
        boundTextureVersions[i] = version;
    }
    // Tile copies are bound after the loop, which has just put their slots back to the dummy.
    // Bound before it, they would be overwritten.
    for (const FramebufferTexture& t : framebufferTextures) {
        if (t.index >= textureSetCapacity) continue;
        textures->setTexture(textureDescriptorSet->gTextures + t.index, t.texture, RenderTextureLayout::SHADER_READ,
                             t.view);
        // Remembering the copy lets the next frame's loop see that the slot no longer holds the
        // dummy or the cache's texture, and put it right.
        if (t.index < boundTextures.size()) boundTextures[t.index] = t.texture;
    }

    if (vertexTestZDescriptorSet == nullptr)
        vertexTestZDescriptorSet = std::make_unique<RSPVertexTestZDescriptorSet>(device);
    RSPVertexTestZDescriptorSet& z = *vertexTestZDescriptorSet;
    const RenderBufferStructuredView posView{16, 0}, wordView{4, 0};
    // The depth test reads positions and source indices and writes the surviving indices to
    // testZIndices, the buffer that draws flagged UseTestZIndices take as their index buffer.
    z.get()->setBuffer(z.screenPos, o.screenPos.buffer.get(), o.screenPos.capacity, &posView);
    z.get()->setBuffer(z.srcFaceIndices, b.gpu(DrawBuffers::FaceIndices), b.sizes[DrawBuffers::FaceIndices], &wordView);
    z.get()->setBuffer(z.dstFaceIndices, o.testZIndices.buffer.get(), o.testZIndices.capacity, &wordView);
}

// Records the work that comes before the pairs' draws: dummy layouts, buffer copies, the vertex
// pass and the barriers for tile copies. endFramebuffers must have submitted this renderer's own
// uploads first.
void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders,
                                      RSPProcessor* rspProcessor, ProcessOutputs& outputs) {
    RenderCommandList* list = worker->commandList.get();
    const uint32_t stages = RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE;
    // The dummies are only read, so one move into the read layout lasts as long as the texture
    // does.
    if (!dummyColorReady && dummyColorTexture != nullptr) {
        RenderTextureBarrier b{dummyColorTexture.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(stages, nullptr, 0, &b, 1);
        dummyColorReady = true;
    }
    if (!dummyDepthReady && dummyDepthTexture != nullptr) {
        RenderTextureBarrier b{dummyDepthTexture.get(), RenderTextureLayout::DEPTH_READ};
        list->barriers(stages, nullptr, 0, &b, 1);
        dummyDepthReady = true;
    }
    // The staging copies must be finished before their GPU copies are recorded.
    for (BufferUploader* u : uploaders) u->waitForPendingUploads();
    bufferUploader->waitForPendingUploads();
    // Each uploader's barrier right before its copies: a later uploader may copy into a buffer an
    // earlier one wrote (the interpolation stages overwrite rows of the draw data), and its
    // barrier orders the two copies.
    for (BufferUploader* u : uploaders) {
        u->recordPreCopyBarriers(worker);
        u->recordCopies(worker);
    }
    bufferUploader->recordPreCopyBarriers(worker);
    bufferUploader->recordCopies(worker);
    for (BufferUploader* u : uploaders) u->recordPostCopyBarriers(worker);
    // The vertex pass reads the uploaded draw data, so it comes after the barriers that end those
    // copies and before any draw that uses its outputs.
    if (rspProcessor != nullptr) rspProcessor->process(worker, shaderLibrary, outputs);
    bufferUploader->recordPostCopyBarriers(worker);
    // Kept for waitForUploaders, so the uploader objects must still exist when that is called.
    usedUploaders = uploaders;
    if (!framebufferTextureBarriers.empty()) {
        list->barriers(stages, nullptr, 0, framebufferTextureBarriers.data(),
                       uint32_t(framebufferTextureBarriers.size()));
    }
}

// Binds what the draws of a pass have in common. The same texture array serves as sets 1 and 2,
// and set 3 has to match the depth layout of the open pass. Pipeline, scissor and vertex buffers
// are not bound here, so a caller that tracks them must forget its record of them, as rebind does.
void FramebufferRenderer::bindState(RenderWorker* worker, RendererFramebuffer& r, bool depthReadOnly) {
    RenderCommandList* list = worker->commandList.get();
    list->setGraphicsPipelineLayout(pipelineLayout);
    list->setGraphicsDescriptorSet(frameDescriptorSet->get(), 0);
    list->setGraphicsDescriptorSet(textureDescriptorSet->get(), 1);
    list->setGraphicsDescriptorSet(textureDescriptorSet->get(), 2);
    list->setGraphicsDescriptorSet(depthReadOnly ? r.descriptorSet->get() : r.writeDepthDescriptorSet->get(), 3);
    list->setViewports(&r.viewport, 1);
}

// Copies depth between the depth target and the z memory, in the direction toDepth gives. It goes
// by way of a buffer of rows, because one side is a depth image and the other a colour image.
// Afterwards the depth target is in depthLayout and the z memory in COLOR_WRITE. No framebuffer
// may be open, since copies cannot be recorded inside a render pass. For a pair without a z memory
// it does nothing, barriers included.
void FramebufferRenderer::copyDepthMemory(RenderWorker* worker, FramebufferStorage& s, bool toDepth,
                                          RenderTextureLayout depthLayout) {
    if (s.depthMemory == nullptr || s.depthMemoryRows == nullptr || s.depthTarget == nullptr ||
        s.depthTarget->texture == nullptr) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    RenderTexture* depth = s.depthTarget->texture.get();
    RenderTexture* memory = s.depthMemory.get();
    RenderTexture* from = toDepth ? memory : depth;
    RenderTexture* to = toDepth ? depth : memory;
    // The z memory has the colour target's size (at least one texel).
    const int32_t cw = s.colorTarget != nullptr ? std::max(s.colorTarget->width, 1) : 1;
    // The copy covers the area common to both: a 640 by 480 z memory and a 640 by 512 depth target
    // exchange 640 by 480 texels.
    const int32_t ch = s.colorTarget != nullptr ? std::max(s.colorTarget->height, 1) : 1;
    const uint32_t w = uint32_t(std::max(std::min(cw, s.depthTarget->width), 0));
    const uint32_t h = uint32_t(std::max(std::min(ch, s.depthTarget->height), 0));
    if (w == 0 || h == 0) return;
    const RenderTextureCopyLocation rows =
        RenderTextureCopyLocation::footprint(s.depthMemoryRows.get(), RasterShader::DepthMemoryFormat, w, h);
    // Every step waits for the one before: the rows' barriers name the copies as their stages.
    RenderBufferBarrier writable{s.depthMemoryRows.get(), RenderBufferAccess::WRITE};
    RenderTextureBarrier source{from, RenderTextureLayout::COPY_SOURCE};
    list->barriers(RenderBarrierStage::COPY, &writable, 1, &source, 1);
    list->copyTextureRegion(rows, RenderTextureCopyLocation::subresourceOf(from));
    RenderBufferBarrier written{s.depthMemoryRows.get(), RenderBufferAccess::READ};
    RenderTextureBarrier dest{to, RenderTextureLayout::COPY_DEST};
    list->barriers(RenderBarrierStage::COPY, &written, 1, &dest, 1);
    list->copyTextureRegion(RenderTextureCopyLocation::subresourceOf(to), rows);
    // Both images leave their copy layouts for drawing, and the rows return to the write state in
    // which the next copy expects them.
    RenderTextureBarrier after[] = {{depth, depthLayout}, {memory, RenderTextureLayout::COLOR_WRITE}};
    RenderBufferBarrier reusable{s.depthMemoryRows.get(), RenderBufferAccess::WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COPY, &reusable, 1, after, 2);
}

// Records one pair after recordSetup: targets into their write layouts, depth into the z memory,
// then the runs. An index without a pair, or a pair without storage, records nothing.
void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t index) {
    if (index >= framebufferCount || index >= framebuffers.size()) return;
    RendererFramebuffer& r = framebuffers[index];
    if (r.storage == nullptr) return;
    FramebufferStorage& s = *r.storage;
    RenderCommandList* list = worker->commandList.get();
    std::vector<RenderTextureBarrier> barriers;
    if (s.colorTarget != nullptr) barriers.push_back({s.colorTarget->texture.get(), RenderTextureLayout::COLOR_WRITE});
    if (s.depthTarget != nullptr) barriers.push_back({s.depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE});
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    // The z memory stays as the depth target while the pass reads the depth target only (which
    // it gave back before), so that it is taken in once.
    copyDepthMemory(worker, s, false, RenderTextureLayout::DEPTH_WRITE);
    list->setFramebuffer(s.framebuffer.get());
    bool depthReadOnly = false;
    for (const RendererFramebuffer::Run& run : r.runs) {
        // Each run starts in the pass that writes depth, so a run that ended in the read-only one
        // is switched back first. The z memory needs no new copy, because the depth target could
        // not change while it was read-only.
        if (depthReadOnly && s.depthTarget != nullptr) {
            RenderTextureBarrier b{s.depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
            list->setFramebuffer(s.framebuffer.get());
            depthReadOnly = false;
        }
        if (run.index < r.instanceLists.size())
            executeInstances(worker, r, s, r.instanceLists[run.index], depthReadOnly);
    }
    // If the last run ended in the pass that writes depth, the z memory may be newer than the
    // depth target and is copied back. If it ended read-only, the switch to that pass has already
    // done so, and the depth target stays in DEPTH_READ.
    if (!depthReadOnly) {
        list->setFramebuffer(nullptr);
        copyDepthMemory(worker, s, true, RenderTextureLayout::DEPTH_WRITE);
    }
}

// Executes a list of instances in order, binding state only where it differs from the last draw.
// depthReadOnly carries the open pass in and out: the code that switches the pass must change the
// barrier, the framebuffer, this flag and descriptor set 3 together, or draws would use depth in
// the wrong layout.
void FramebufferRenderer::executeInstances(RenderWorker* worker, RendererFramebuffer& r, FramebufferStorage& s,
                                           const std::vector<uint32_t>& list, bool& depthReadOnly) {
    RenderCommandList* cmd = worker->commandList.get();
    uint32_t lastType = 0;
    int lastIndexChoice = -1;
    const RenderPipeline* lastPipeline = nullptr;
    RenderRect lastScissor{0, 0, 0, 0};
    // Raster state is bound only where there is a colour target to draw into.
    const bool raster = s.colorTarget != nullptr && pipelineLayout != nullptr && textureDescriptorSet != nullptr;
    // Binds the common state again and forgets the rest, so that the next draw sets its own
    // buffers, scissor and pipeline. The zero rectangle cannot match a real scissor, since draws
    // with an empty one are skipped before the comparison.
    auto rebind = [&] {
        bindState(worker, r, depthReadOnly);
        lastType = 0;
        lastIndexChoice = -1;
        lastPipeline = nullptr;
        lastScissor = RenderRect{0, 0, 0, 0};
    };
    if (raster) rebind();
    auto depthBarrier = [&](RenderTextureLayout layout) {
        if (s.depthTarget == nullptr) return;
        // Leaving the pass that writes depth: the z memory back into the depth target first.
        if (layout == RenderTextureLayout::DEPTH_READ && s.depthMemory != nullptr) {
            cmd->setFramebuffer(nullptr);
            copyDepthMemory(worker, s, true, layout);
            return;
        }
        RenderTextureBarrier b{s.depthTarget->texture.get(), layout};
        cmd->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
    };
    for (uint32_t i : list) {
        if (i >= instances.size()) continue;
        const RenderInstance& n = instances[i];
        switch (n.type) {
        case RenderInstance::Clear: {
            // A pair with a colour target clears that; only a pair without one clears its depth,
            // with the value in clearValue[0].
            RenderTarget* target = s.colorTarget != nullptr ? s.colorTarget : s.depthTarget;
            if (target == nullptr) break;
            if (n.clearPattern) {
                clearPattern(cmd, n, s, target);
                break;
            }
            // A fill may reach past the image (fill rectangles include their lower-right edge):
            // the clear stays inside the target.
            const RenderRect rect{std::max(n.clearRect[0], 0), std::max(n.clearRect[1], 0),
                                  std::min(n.clearRect[2], target->width), std::min(n.clearRect[3], target->height)};
            if (rect.left >= rect.right || rect.top >= rect.bottom) break;
            // A clear of the whole target passes no rectangle. For example, {0, 0, 321, 241} on a
            // 320 by 240 target is first cut to the target's size and then counts as whole.
            const bool whole =
                rect.left == 0 && rect.top == 0 && rect.right == target->width && rect.bottom == target->height;
            if (s.colorTarget != nullptr) {
                const RenderColor color{n.clearValue[0], n.clearValue[1], n.clearValue[2], n.clearValue[3]};
                cmd->clearColor(0, color, whole ? nullptr : &rect, whole ? 0 : 1);
            } else {
                cmd->clearDepth(true, false, n.clearValue[0], 0, whole ? nullptr : &rect, whole ? 0 : 1);
            }
            break;
        }
        case RenderInstance::VertexTestZ: {
            if (!raster || vertexTestZDescriptorSet == nullptr || testZIndexBuffer == nullptr) break;
            // The test samples the depth drawn so far, so depth has to become readable first. This
            // also brings the z memory's newer values into the depth target.
            if (!depthReadOnly) {
                depthBarrier(RenderTextureLayout::DEPTH_READ);
                cmd->setFramebuffer(s.readOnlyDepthFramebuffer.get());
                depthReadOnly = true;
                cmd->setGraphicsDescriptorSet(r.descriptorSet->get(), 3);
            }
            // The write barrier separates the dispatch from earlier uses of the index buffer, and
            // the read barrier after it makes the draws wait for the new indices.
            RenderBufferBarrier write{testZIndexBuffer, RenderBufferAccess::WRITE};
            cmd->barriers(RenderBarrierStage::COMPUTE, &write, 1, nullptr, 0);
            // A multisampled depth target needs the shader variant that reads a multisampled
            // texture.
            const bool ms = s.colorTarget->multisampling.sampleCount > 1;
            const FixedPipeline& p = ms ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
            cmd->setPipeline(p.pipeline.get());
            cmd->setComputePipelineLayout(p.layout.get());
            cmd->setComputePushConstants(0, &n.testZ);
            cmd->setComputeDescriptorSet(vertexTestZDescriptorSet->get(), 0);
            cmd->setComputeDescriptorSet(r.descriptorSet->get(), 1);
            cmd->dispatch(1, 1, 1);
            RenderBufferBarrier read{testZIndexBuffer, RenderBufferAccess::READ};
            cmd->barriers(RenderBarrierStage::GRAPHICS, &read, 1, nullptr, 0);
            // The dispatch has bound its own pipeline and descriptor sets, so the raster state is
            // bound again before the next draw.
            rebind();
            break;
        }
        case RenderInstance::Triangles3D:
        case RenderInstance::Triangles2D:
        case RenderInstance::Rectangle: {
            if (!raster) break;
            if (n.type == RenderInstance::Triangles3D) {
                const int choice = (n.flags & RenderInstance::UseTestZIndices) != 0 ? 1 : 0;
                // The index buffer depends on the draw: the original face indices, or those a
                // vertex depth test has written. A change between the two rebinds even when the
                // type stays the same.
                if (lastType != n.type || lastIndexChoice != choice) {
                    cmd->setVertexBuffers(0, vertexBufferViews3D, 3, UberShaderSet::inputSlots);
                    cmd->setIndexBuffer(choice != 0 ? &testZIndexBufferView : &faceIndexBufferView);
                    lastIndexChoice = choice;
                }
            } else if (lastType != n.type) {
                cmd->setVertexBuffers(0, vertexBufferViews2D, 3, UberShaderSet::inputSlots);
                cmd->setIndexBuffer(nullptr);
                lastIndexChoice = -1;
            }
            // Set before the checks below can skip the draw, because the buffers of this type are
            // bound by now in either case.
            lastType = n.type;
            const RenderRect scissor{n.scissor[0], n.scissor[1], n.scissor[2], n.scissor[3]};
            if (!(scissor.left < scissor.right && scissor.top < scissor.bottom)) break;
            const uint32_t omL = n.shaderDesc.omL;
            // Decals compare against the depth already drawn and need the read-only pass; draws
            // that update depth (bit 0x20) need the writing one. A draw that does neither stays in
            // whichever pass is open, which saves a switch. A depth-writing draw, two decals and
            // another depth-writing draw thus switch twice: before the first decal and before the
            // last draw.
            if (((omL >> 10) & 3u) != ZModeDecal) {
                if ((omL & 0x20u) != 0 && depthReadOnly) {
                    depthBarrier(RenderTextureLayout::DEPTH_WRITE);
                    cmd->setFramebuffer(s.framebuffer.get());
                    depthReadOnly = false;
                    cmd->setGraphicsDescriptorSet(r.writeDepthDescriptorSet->get(), 3);
                }
            } else if (!depthReadOnly) {
                depthBarrier(RenderTextureLayout::DEPTH_READ);
                cmd->setFramebuffer(s.readOnlyDepthFramebuffer.get());
                depthReadOnly = true;
                cmd->setGraphicsDescriptorSet(r.descriptorSet->get(), 3);
            }
            if (std::memcmp(&scissor, &lastScissor, sizeof(scissor)) != 0) {
                cmd->setScissors(&scissor, 1);
                lastScissor = scissor;
            }
            // Without a pipeline there is nothing to draw with: the draw is not recorded, else it
            // would run with whatever the command list last bound (a fixed pipeline of another
            // layout, or a raster one of other state).
            if (n.pipeline == nullptr) break;
            if (n.pipeline != lastPipeline) {
                cmd->setPipeline(n.pipeline);
                lastPipeline = n.pipeline;
            }
            // Bits of padding[0] tell the vertex stage how to read its input. A rectangle without
            // raw triangles pushes 0, an ordinary 3-D draw 1 + 4 = 5, one with depth-tested
            // indices 1, and raw 2-D triangles 1 + 2 = 3.
            RasterParams push;
            push.renderIndex = i;
            // 3-D and raw triangles come as N64 screen pixels; rectangles as unit quads.
            push.padding[0] = n.type == RenderInstance::Rectangle ? 0u : 1u;
            // 3-D triangles (bit 2) find their corners' outputs of the vertex pass by number (those
            // of a depth test's indices excepted).
            if (n.type == RenderInstance::Triangles3D && (n.flags & RenderInstance::UseTestZIndices) == 0) {
                push.padding[0] |= 4u;
            }
            push.padding[1] = n.scissorField;
            // Raw triangles find their records (padding[0] bit 1) from their vertices' numbers.
            if ((n.flags & RenderInstance::RawTriangles) != 0) {
                push.padding[0] |= 2u;
                push.padding[2] = n.rawTriangleOffset;
            }
            push.screenScale[0] = n.screenScale[0];
            push.screenOffset[0] = n.screenOffset[0];
            // Vulkan's clip space points y down; the instance keeps the y-up values.
            push.screenScale[1] = -n.screenScale[1];
            push.screenOffset[1] = -n.screenOffset[1];
            cmd->setGraphicsPushConstants(0, &push);
            if (n.type == RenderInstance::Triangles3D) {
                // For 3-D draws vertexStart is the first index, for the others the first vertex.
                // Two triangles starting at 30 read indices 30 to 35.
                cmd->drawIndexedInstanced(3 * n.triangleCount, 1, n.vertexStart, 0, 0);
            } else {
                cmd->drawInstanced(3 * n.triangleCount, 1, n.vertexStart, 0);
            }
            // The noise is drawn over the same vertices straight after the draw, with its scissor
            // and push constants still in place. Negative noise takes pipeline 2 alone; otherwise
            // pipelines 0 and 1 follow one another. A null pipeline skips its pass.
            if ((n.flags & RenderInstance::PostBlendNoise) != 0 && postBlendNoisePipelines != nullptr) {
                auto drawWith = [&](RenderPipeline* p) {
                    if (p == nullptr) return;
                    cmd->setPipeline(p);
                    cmd->drawInstanced(3 * n.triangleCount, 1, n.vertexStart, 0);
                };
                if ((n.flags & RenderInstance::NoiseNegative) != 0) {
                    drawWith(postBlendNoisePipelines[2]);
                } else {
                    drawWith(postBlendNoisePipelines[0]);
                    drawWith(postBlendNoisePipelines[1]);
                }
                // The noise pipeline is now bound, so the next draw must set its own even if it
                // uses the same one as this draw.
                lastPipeline = nullptr;
            }
            break;
        }
        default: break;
        }
    }
    // Whatever the list held, both targets are marked, so that their resolved copies are refreshed
    // before they are read.
    if (s.colorTarget != nullptr) s.colorTarget->needsResolve = true;
    if (s.depthTarget != nullptr) s.depthTarget->needsResolve = true;
}

// A patterned fill: each of its values over its own rectangles, kept inside the target.
void FramebufferRenderer::clearPattern(RenderCommandList* cmd, const RenderInstance& n, FramebufferStorage& s,
                                       const RenderTarget* target) {
    std::vector<RenderRect> rects;
    // Runs on from phase to phase, since the rectangles of one phase follow those of the one
    // before. With start 10 and counts 2, 3, 0, 0, phase 0 takes 10 and 11 and phase 1 takes 12 to
    // 14. The check against the array's size ends the loop early if the counts reach past it.
    uint32_t at = n.clearRectStart;
    const float* values[4] = {n.clearValue, n.clearValueOdd, n.clearValueMore[0], n.clearValueMore[1]};
    for (uint32_t phase = 0; phase < 4; ++phase) {
        rects.clear();
        for (uint32_t k = 0; k < n.clearRectCounts[phase] && at < clearRects.size(); ++k, ++at) {
            const std::array<int32_t, 4>& c = clearRects[at];
            const RenderRect r{std::max(c[0], 0), std::max(c[1], 0), std::min(c[2], target->width),
                               std::min(c[3], target->height)};
            if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
        }
        // A phase with nothing left inside the target must not reach the clear calls, where a
        // count of 0 stands for the whole target.
        if (rects.empty()) continue;
        const float* v = values[phase];
        if (s.colorTarget != nullptr) {
            cmd->clearColor(0, RenderColor{v[0], v[1], v[2], v[3]}, rects.data(), uint32_t(rects.size()));
        } else {
            cmd->clearDepth(true, false, v[0], 0, rects.data(), uint32_t(rects.size()));
        }
    }
}

// Waits until this renderer's uploader and those of the last recordSetup have finished their
// pending work. Arrays handed to them may be changed or freed only after that.
void FramebufferRenderer::waitForUploaders() {
    bufferUploader->waitForPendingUploads();
    for (BufferUploader* u : usedUploaders) u->waitForPendingUploads();
}

// The views go before the textures they were made from. The next resetFramebuffers finds the
// pointers null and makes new dummies with the multisampling it is given, so this is also the way
// to change their sample count.
void FramebufferRenderer::destroyDummyTextures() {
    dummyColorView.reset();
    dummyDepthView.reset();
    dummyColorTexture.reset();
    dummyDepthTexture.reset();
}

} // namespace Prism
