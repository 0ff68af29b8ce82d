// Turns one workload's draw calls into GPU work: per framebuffer pair a list of render instances
// (what to draw, with which pipeline, scissor, screen scale and offset) recorded on the CPU, then
// the frame's uploads, descriptor sets, vertex pass and each pair's draws recorded into the
// caller's command list. Submission and waiting stay with the caller.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/buffer_uploader.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/draw/draw_records.hpp"
#include "prism/draw/pair_layout.hpp"
#include "prism/render_params.hpp"

namespace Prism {

struct Workload;
struct RenderWorker;
struct FramebufferStorage;
struct DrawBuffers;
struct ProcessOutputs;
struct DrawCallTile;
class RenderTarget;
class ShaderCache;
class ShaderLibrary;
class FramebufferManager;
class TextureCache;
class RSPProcessor;

struct RenderInstance {
    enum Type : uint32_t { Nothing = 0, Triangles3D = 2, Triangles2D = 3, Rectangle = 4, Clear = 5, VertexTestZ = 6 };
    uint32_t type = Nothing;
    // Raster types: the draw's shader description.
    RenderParams shaderDesc;
    // Clears: the rectangle (output pixels) and the colour, or the depth in clearValue[0].
    int32_t clearRect[4] = {};
    float clearValue[4] = {};
    // A fill that is not one solid rectangle (a fill colour whose columns differ, or a field
    // scissor): clearRectCounts[k] rectangles of column phase k's value (clearValue, clearValueOdd,
    // then clearValueMore for the third and fourth byte of an 8-bit image's fill), from
    // clearRectStart in the frame's clear rectangles. None draws nothing.
    bool clearPattern = false;
    float clearValueOdd[4] = {};
    float clearValueMore[2][4] = {};
    uint32_t clearRectStart = 0;
    uint32_t clearRectCounts[4] = {};
    // Raster types: the field scissor (bit 1 on, bit 0 keep odd lines, else even lines).
    uint8_t scissorField = 0;
    // Vertex Z tests.
    RSPVertexTestZCB testZ;
    facet::RenderPipeline* pipeline = nullptr;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {};
    int32_t scissor[4] = {};
    uint32_t vertexStart = 0;
    uint32_t triangleCount = 0;
    // Raw triangles with records (RawTriangles): what is added to a vertex's triangle number to
    // give its triangle's record.
    uint32_t rawTriangleOffset = 0;
    enum Flag : uint8_t { UseTestZIndices = 1, PostBlendNoise = 2, NoiseNegative = 4, RawTriangles = 8 };
    uint8_t flags = 0;
};

struct FramebufferDrawInput {
    RenderWorker* worker = nullptr;
    FramebufferStorage* storage = nullptr;
    const Workload* workload = nullptr;
    const DrawBuffers* drawBuffers = nullptr;
    const ProcessOutputs* outputs = nullptr;
    uint32_t pairIndex = 0;
    uint32_t width = 0, height = 0;
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ShaderCache* shaderCache = nullptr;
    std::array<float, 2> resolutionScale = {1.0f, 1.0f};
    float nativeAspectRatio = 4.0f / 3.0f;
    float targetAspectRatio = 4.0f / 3.0f;
    float extensionFactor = 1.0f;
    float horizontalMisalignment = 0.0f;
    bool ubershadersOnly = false;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
    // The targets hold the colour image's own pixel values (the render-to-RDRAM path at native
    // resolution): a 16-bit image's channels in their top five bits, as the RDP's memory.
    bool imagePixels = false;
    uint32_t maxDrawCalls = UINT32_MAX;
};

// What one pair's draw calls become, before any GPU object is touched.
struct PairRecording {
    std::vector<RenderInstance> instances;
    std::vector<RenderIndices> renderIndices;
    // Output-pixel rectangles of patterned fills (left, top, right, bottom).
    std::vector<std::array<int32_t, 4>> clearRects;
};

// Pipelines a raster draw may take: the cache's specialised one, else the uber set's.
struct PipelineChoice {
    ShaderCache* cache = nullptr;
    bool ubershadersOnly = false;
};

// Process-wide counters of the recording and execution diagnostics. The workload thread and the
// display-list thread (pairs rendered at once) both count.
struct DrawCounters {
    std::atomic<uint32_t> nullPipelines{0};
    std::atomic<uint32_t> uberFallbacks{0};
    std::atomic<uint32_t> drawCalls{0};
    std::atomic<uint32_t> executed{0};
    std::atomic<uint32_t> skippedEmptyScissor{0};
    std::atomic<uint32_t> skipsPrinted{0};
    std::atomic<uint32_t> viewportBinds{0};
    std::atomic<uint32_t> rasterDraws{0};
};
DrawCounters& drawCounters();

// The instances of one pair in frame order (the CPU half of addFramebuffer). `hasColorTarget`
// and `pixelSize` say how fills clear; `layout` is the pair's PairLayout.
void recordPairInstances(const FramebufferDrawInput& input, const PairLayout& layout, bool hasColorTarget,
                         PairRecording& out);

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
