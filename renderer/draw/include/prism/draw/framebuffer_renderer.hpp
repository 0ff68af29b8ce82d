// Turns one workload's draw calls into GPU work: per framebuffer pair the render instances its draw
// calls become (prism/draw/pair_recording.hpp), then the frame's uploads, descriptor sets, vertex
// pass and each pair's draws recorded into the caller's command list. Submission and waiting stay
// with the caller.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/buffer_uploader.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/draw/draw_records.hpp"
#include "prism/draw/pair_recording.hpp"

namespace Prism {

struct RenderWorker;
struct FramebufferStorage;
struct DrawBuffers;
struct ProcessOutputs;
struct DrawCallTile;
class RenderTarget;
class ShaderLibrary;
class FramebufferManager;
class TextureCache;
class RSPProcessor;

class FramebufferRenderer {
public:
    FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    void updateTextureCache(TextureCache& cache);
    void resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                           const facet::RenderMultisampling& multisampling);
    void addFramebuffer(const FramebufferDrawInput& input);
    void resolveDrawTextures(const DrawCallTile* tiles, size_t count, GPUTile* gpuTiles, FramebufferManager* manager,
                             TextureCache& cache, uint64_t frame);
    void endFramebuffers(RenderWorker* worker, const DrawBuffers& drawBuffers, const ProcessOutputs& outputs);
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, RSPProcessor* rspProcessor,
                     ProcessOutputs& outputs);
    void recordFramebuffer(RenderWorker* worker, uint32_t index);
    void waitForUploaders();
    void advanceFrame() { ++frameParams.frameCount; }
    void destroyDummyTextures();

    struct RendererFramebuffer {
        std::unique_ptr<facet::RenderBuffer> paramsBuffer;
        std::unique_ptr<FramebufferDescriptorSet> descriptorSet;
        std::unique_ptr<FramebufferDescriptorSet> writeDepthDescriptorSet;
        FramebufferStorage* storage = nullptr;
        std::vector<std::vector<uint32_t>> instanceLists;
        struct Run {
            uint32_t index = 0;
            uint8_t kind = 0;
        };
        std::vector<Run> runs;
        facet::RenderViewport viewport;
    };

    const FrameParams& getFrameParams() const { return frameParams; }
    const std::vector<RenderInstance>& getInstances() const { return instances; }
    const std::vector<RendererFramebuffer>& getFramebuffers() const { return framebuffers; }
    uint32_t getFramebufferCount() const { return framebufferCount; }
    // Descriptors of the texture set, 0 before the first endFramebuffers.
    uint32_t textureDescriptorCapacity() const { return textureSetCapacity; }
    // The texture slot i's descriptor names since the last endFramebuffers (the dummy colour
    // texture for an empty slot; null when the slot is past the frame's texture count).
    const facet::RenderTexture* boundTexture(uint32_t i) const {
        return i < boundTextures.size() ? boundTextures[i] : nullptr;
    }
    const facet::RenderTexture* dummyTexture() const { return dummyColorTexture.get(); }

private:
    void bindState(RenderWorker* worker, RendererFramebuffer& r, bool depthReadOnly);
    // Where the pass keeps the z memory: copies the depth target into it (before a pass) or back
    // (`toDepth`: before anything outside the pass reads the depth target), outside the pass; the
    // depth target is left in `depthLayout`.
    void copyDepthMemory(RenderWorker* worker, FramebufferStorage& s, bool toDepth,
                         facet::RenderTextureLayout depthLayout);
    void executeInstances(RenderWorker* worker, RendererFramebuffer& r, FramebufferStorage& s,
                          const std::vector<uint32_t>& list, bool& depthReadOnly);
    void clearPattern(facet::RenderCommandList* cmd, const RenderInstance& n, FramebufferStorage& s,
                      const RenderTarget* target);

    facet::RenderDevice* device = nullptr;
    // Texture-cache snapshot.
    std::vector<int32_t> textureVersions;
    std::vector<facet::RenderTexture*> textureSlots;
    std::vector<facet::RenderTexture*> replacementSlots;
    std::vector<facet::RenderTexture*> alternativeSlots;
    std::vector<int32_t> freeSlots;
    uint32_t textureCount = 0;
    uint32_t useReplacements = 0;

    std::vector<RenderInstance> instances;
    std::vector<RenderIndices> renderIndices;
    std::vector<std::array<int32_t, 4>> clearRects;
    struct FramebufferTexture {
        facet::RenderTexture* texture = nullptr;
        uint32_t index = 0;
        facet::RenderTextureView* view = nullptr;
    };
    std::vector<FramebufferTexture> framebufferTextures;
    std::vector<facet::RenderTextureBarrier> framebufferTextureBarriers;
    std::unique_ptr<BufferUploader> bufferUploader;
    facet::RenderVertexBufferView vertexBufferViews3D[3] = {};
    facet::RenderVertexBufferView vertexBufferViews2D[3] = {};
    facet::RenderIndexBufferView faceIndexBufferView;
    facet::RenderIndexBufferView testZIndexBufferView;
    facet::RenderBuffer* testZIndexBuffer = nullptr;
    facet::RenderBuffer* screenPosBuffer = nullptr;
    BufferPair renderIndicesBuffer;
    BufferPair frameParamsBuffer;
    const facet::RenderPipelineLayout* pipelineLayout = nullptr;
    facet::RenderPipeline* const* postBlendNoisePipelines = nullptr;
    std::unique_ptr<RaytracingDescriptorSet> frameDescriptorSet;
    std::unique_ptr<TextureArrayDescriptorSet> textureDescriptorSet;
    std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestZDescriptorSet;
    uint32_t textureSetCapacity = 0;
    std::unique_ptr<facet::RenderTexture> dummyColorTexture, dummyDepthTexture;
    std::unique_ptr<facet::RenderTextureView> dummyColorView, dummyDepthView;
    bool dummyColorReady = false, dummyDepthReady = false;
    // What each texture descriptor names, and the slot version it was written for.
    std::vector<const facet::RenderTexture*> boundTextures;
    std::vector<int32_t> boundTextureVersions;
    uint32_t boundUseReplacements = 0;
    FrameParams frameParams;
    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<RendererFramebuffer> framebuffers;
    std::vector<BufferUploader*> usedUploaders;
    uint32_t framebufferCount = 0;
};

} // namespace Prism
