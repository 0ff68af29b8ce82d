// Stand-ins, with their own names, for what the application and its frame pipeline need of parts
// not built yet: the framebuffer and draw-execution side (render targets, framebuffers, pools,
// the framebuffer renderer and the vertex passes), the frame matching and interpolation stages,
// the texture cache, the shader cache and the inspector. They keep state as the real ones do but
// draw only what the fake framebuffer renderer can: fill rectangles as clears.
#pragma once

#include "prism/fixed_rect.hpp"
#include "prism/math.hpp"
#include "prism/render_worker.hpp"
#include "prism/renderer_hooks.hpp"
#include "prism/support.hpp"

#include "facet/render_interface.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace Prism {

class ShaderLibrary;
class BufferUploader;
struct Workload;
struct WorkloadQueue;

// Shader cache.
struct UberShaderSet {
    void waitForBuild() {}
};

struct ShaderCache {
    uint32_t compileThreads = 1;
    uint32_t uberShaderThreads = 1;
    UberShaderSet uberShaderSet;
    ShaderCache(uint32_t compileThreads, uint32_t uberShaderThreads);
    void setup(facet::RenderDevice* device, facet::RenderShaderFormat format, ShaderLibrary* library, const facet::RenderMultisampling& multisampling);
    void stopCompilations() {}
    void clearShaders() {}
};

facet::RenderMultisampling createMultisampling(uint32_t sampleCount, bool sampleLocations);

// Render targets: one colour or depth image of a framebuffer at its upscaled size.
struct RenderTarget {
    static constexpr uint32_t MaximumSize = 16384;

    uint32_t address = 0;
    uint32_t usage = 1; // 1 colour, 2 depth
    facet::RenderMultisampling multisampling;
    bool usesHDR = false;
    uint32_t width = 0;
    uint32_t height = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    int32_t misalignX = 0;
    int32_t invMisalignX = 0;
    bool depthSetUp = false;
    bool resolvePending = false;
    facet::RenderTextureLayout layout = facet::RenderTextureLayout::UNKNOWN;
    std::unique_ptr<facet::RenderTexture> texture;
    std::unique_ptr<facet::RenderFramebuffer> framebuffer;

    RenderTarget(uint32_t address, uint32_t usage, const facet::RenderMultisampling& multisampling, bool usesHDR);
    // The format of colour targets, as the framebuffer library's render targets have it.
    static constexpr facet::RenderFormat colorBufferFormat(bool usesHDR) {
        return usesHDR ? facet::RenderFormat::R16G16B16A16_UNORM : facet::RenderFormat::R8G8B8A8_UNORM;
    }
    static facet::RenderFormat depthBufferFormat() { return facet::RenderFormat::D32_FLOAT; }

    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth() { depthSetUp = true; }
    bool isEmpty() const { return texture == nullptr; }
    void clearColor(RenderWorker* worker);
    void clearDepth(RenderWorker* worker);
    void resolve(RenderWorker*, const ShaderLibrary*) { resolvePending = false; }
    void downsample(RenderWorker*, const ShaderLibrary*) {}
    facet::RenderTexture* readTexture() const { return texture.get(); }
    facet::RenderTexture* downsampledTexture() const { return texture.get(); }
    void copyFromTarget(RenderWorker* worker, RenderTarget* source, int32_t left, int32_t top, int32_t width, int32_t height,
                        const ShaderLibrary* library);
    void copyFromTexture(RenderWorker*, facet::RenderTexture*, uint32_t, uint32_t, uint32_t, const ShaderLibrary*) {}
    void resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* library);
    // Moves the texture to the layout (nothing when it is there already).
    void transition(facet::RenderCommandList* list, facet::RenderTextureLayout target);

    static float evenWidthScale(uint32_t width, float scale);
    struct Size {
        uint32_t width = 0, height = 0;
        int32_t misalignX = 0;
    };
    static Size computeSize(uint32_t width, uint32_t height, const float scale[2]);
};

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t pixelSize = 0;
    uint32_t usage = 0;
    bool operator<(const RenderTargetKey& o) const {
        return std::tie(address, width, pixelSize, usage) < std::tie(o.address, o.width, o.pixelSize, o.usage);
    }
    bool operator==(const RenderTargetKey&) const = default;
};

struct RenderTargetManager {
    facet::RenderMultisampling multisampling;
    uint32_t multisampleCount = 1;
    bool usesHDR = false;
    std::map<RenderTargetKey, std::unique_ptr<RenderTarget>> targets;
    std::map<RenderTargetKey, RenderTarget*> overrides;

    RenderTarget* get(const RenderTargetKey& key, bool create = true);
    void setMultisampling(const facet::RenderMultisampling& m) {
        multisampling = m;
        multisampleCount = m.sampleCount;
    }
    void setHighPrecisionColor(bool v) { usesHDR = v; }
    void destroyAll() { targets.clear(); }
    void setOverride(const RenderTargetKey& key, RenderTarget* target) { overrides[key] = target; }
    void clearOverride(const RenderTargetKey& key) { overrides.erase(key); }
};

// Pooled textures of framebuffer conversions.
struct TexturePool {
    struct Entry {
        std::unique_ptr<facet::RenderTexture> texture;
        bool inUse = false;
    };
    std::map<uint64_t, Entry> entries;
    uint64_t nextId = 1;
    void resetUsage();
    void release(uint64_t id);
};

struct RAMSnapshotStore {
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets;
    void reset() {
        count = 0;
        offsets.clear();
    }
};

struct RAMTextureConverter {
    uint32_t usedSets = 0;
    uint32_t counters[2] = {};
    void resetFrame() {
        if (usedSets > 1) {
            usedSets = 1;
        }
        counters[0] = counters[1] = 0;
    }
};

struct Framebuffer {
    uint32_t addressRDRAM = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rdramStoredRows = 0;
    uint32_t rdramConvertedRows = 0;
    FixedRect modifiedRect;
    uint32_t lastWriteUsage = 0;
    uint32_t lastWriteFormat = 0;
    uint64_t modificationStamp = 0;
    bool usedForDepth = false;
    uint8_t interpolated = 0;
    RAMTextureConverter ramConverter;

    void resetDrawUsage() { lastWriteUsage = 0; }
    bool drawnAsOtherUsage(uint32_t usage) const { return lastWriteUsage != 0 && lastWriteUsage != usage; }
    facet::RenderTexture* copyStoredRAMToTexture(RenderWorker*, RAMSnapshotStore*, TexturePool*, uint32_t, uint32_t, uint32_t, uint32_t,
                                                 uint32_t, const ShaderLibrary*) {
        return nullptr;
    }
    // Converts 16- or 32-bit RDRAM rows into a pooled RGBA8 texture.
    facet::RenderTexture* uploadFromRDRAM(RenderWorker* worker, TexturePool* pool, const uint8_t* bytes, size_t byteCount,
                                          uint32_t rows, const ShaderLibrary* library);

private:
    std::vector<std::unique_ptr<facet::RenderBuffer>> uploads;
};

// One framebuffer operation queued by the display-list side.
struct FramebufferOperation {
    uint32_t type = 0;
    uint32_t address = 0;
    uint64_t textureId = 0;
};

struct FramebufferManager {
    std::unordered_map<uint32_t, std::unique_ptr<Framebuffer>> framebuffers;
    uint64_t modificationStamp = 0;

    Framebuffer* find(uint32_t address) const;
    Framebuffer* get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    void resetTracking() {}
    void resetDescriptorSetIndex() {}
    void setupOperations(RenderWorker*, const std::vector<FramebufferOperation>&, const float*, RenderTargetManager*,
                         std::vector<RenderTarget*>*) {}
    void runOperations(RenderWorker*, TexturePool*, RAMSnapshotStore*, const ShaderLibrary*, void*, const std::vector<FramebufferOperation>&,
                       RenderTargetManager*, const float*, uint32_t, uint64_t) {}
    static void setupAndRunOperations(FramebufferManager*, RenderWorker*, TexturePool*, const ShaderLibrary*,
                                      const std::vector<FramebufferOperation>&, RenderTargetManager*, const float*) {}
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    uint64_t nextModificationStamp() { return ++modificationStamp; }
    void clearTileCopies() {}
};

// Facet framebuffers of colour and depth target pairs.
struct FramebufferStorageCache {
    struct Key {
        RenderTargetKey color;
        RenderTargetKey depth;
        uint32_t interpolationTarget = 0;
        bool operator<(const Key& o) const {
            return std::tie(color, depth, interpolationTarget) < std::tie(o.color, o.depth, o.interpolationTarget);
        }
    };
    struct Entry {
        RenderTarget* color = nullptr;
        RenderTarget* depth = nullptr;
        std::unique_ptr<facet::RenderFramebuffer> framebuffer;
    };
    facet::RenderDevice* device = nullptr;
    std::map<Key, Entry> entries;

    explicit FramebufferStorageCache(facet::RenderDevice* device) : device(device) {}
    void reset() { entries.clear(); }
    facet::RenderFramebuffer* get(const Key& key, RenderTarget* color, RenderTarget* depth);
    void removeTarget(RenderTarget* target);
};

// Texture cache.
struct TextureCache {
    uint64_t texturePoolLimit = 0;
    bool replacementsEnabled = true;
    std::mutex mutex;
    std::atomic<int32_t> deletionHolds{0};
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* library);
    void setTexturePoolLimit(uint64_t bytes);
    void holdDeletions() { deletionHolds++; }
    void releaseDeletions() { deletionHolds--; }
};

// The scene preset of a game frame.
struct PresetScene {
    uint32_t presetId = 0;
};

// One draw of the display-list side. Only what the pipeline reads of it: its rectangle and
// scissor, the two other-mode words and the fill colour.
struct DrawCall {
    FixedRect rect;
    FixedRect scissor;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t fillColor = 0;
};

// The frame matching's record of one game frame.
struct GameFrame {
    PresetScene presetScene;
    std::vector<uint32_t> workloads;
    bool matched = false;
    void reset(WorkloadQueue*, const std::vector<uint32_t>& list) {
        workloads = list;
        matched = false;
    }
    struct MatchResult {
        bool velocitiesUploaded = false, tilesChanged = false, lookAtsMatched = false;
    };
    MatchResult matchPrevious(RenderWorker*, WorkloadQueue*, GameFrame*, BufferUploader*) { return {}; }
    bool usesFreeCamera(WorkloadQueue*) const { return false; }
};

// Interpolation stages.
struct StageParams {
    RenderWorker* worker = nullptr;
    WorkloadQueue* queue = nullptr;
    GameFrame* current = nullptr;
    GameFrame* previous = nullptr;
    float currentWeight = 1.0f;
    float previousWeight = 0.0f;
    float aspectRatioScale = 1.0f;
};

struct StageProcessor {
    std::unique_ptr<BufferUploader> uploader;
    void setup(RenderWorker*) {}
    void process(const StageParams&) {}
    void upload(const StageParams&) {}
};
struct TileProcessor : StageProcessor {};
struct LookAtProcessor : StageProcessor {};
struct WorldTransformProcessor : StageProcessor {};
struct ViewProjectionProcessor : StageProcessor {};

// Vertex passes.
struct RSPProcessor {
    explicit RSPProcessor(facet::RenderDevice*) {}
    void setup(RenderWorker* worker, Workload& workload, float previousWeight, float currentWeight);
};

struct RSPWorldProcessor {
    void setup(RenderWorker* worker, Workload& workload, float currentWeight, float previousWeight);
    void recordCommandList(RenderWorker*) {}
};

// Draw recording. The fake records each fill-cycle rectangle of a framebuffer as a clear of
// its rectangle to the fill colour; everything else draws nothing.
struct FramebufferRenderer {
    struct Params {
        RenderWorker* worker = nullptr;
        facet::RenderFramebuffer* framebuffer = nullptr;
        Workload* workload = nullptr;
        uint32_t pairIndex = 0;
        uint32_t framebufferWidth = 0, framebufferHeight = 0;
        uint32_t targetWidth = 0, targetHeight = 0;
        float resolutionScale[2] = {1.0f, 1.0f};
        uint32_t drawCallLimit = 0;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
    };
    struct Recorded {
        Params params;
    };
    std::vector<Recorded> framebuffers;
    uint64_t frameCounter = 0;

    FramebufferRenderer(RenderWorker*, uint32_t, uint32_t, const ShaderLibrary*) {}
    void resetFramebuffers(RenderWorker*, bool, float, const facet::RenderMultisampling&) { framebuffers.clear(); }
    void updateTextureCache(TextureCache*) {}
    void addFramebuffer(const Params& params) { framebuffers.push_back({params}); }
    void resolveDrawTextures() {}
    void endFramebuffers(RenderWorker*, void*, void*, bool) {}
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, RSPProcessor*, RSPWorldProcessor*);
    void recordFramebuffer(RenderWorker* worker, uint32_t index);
    void waitForUploaders(const std::vector<BufferUploader*>& uploaders);
    void advanceFrame(bool) { frameCounter++; }
    void destroyDummyTextures() {}
};

// Unpacks a fill colour as the RDP writes it: RGBA8 for 32-bit images, RGBA5551 from the low
// 16 bits otherwise.
facet::RenderColor fillColorToRender(uint32_t fillColor, uint8_t colorSize);

} // namespace Prism
