// GPU images of the game's framebuffers: a render target per RDRAM colour or depth image that only
// grows, its manager keyed by (address, width, pixel size, usage), and the cache of facet
// framebuffers that bind a colour and a depth target together for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "facet/render_interface.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/target_formats.hpp"

namespace Prism {

struct RenderWorker;
class ShaderLibrary;
struct PooledTexture;

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t usage = 0; // 1 colour, 2 depth

    bool isEmpty() const { return width == 0 || usage == 0; }
    // XXH3-64 of the key's 16 bytes; maps key their entries by it.
    uint64_t hash() const;
};

class RenderTarget {
public:
    static constexpr uint32_t UsageColor = 1;
    static constexpr uint32_t UsageDepth = 2;

    RenderTarget(uint32_t address, uint32_t usage, const facet::RenderMultisampling& multisampling, bool usesHDR);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    static constexpr facet::RenderFormat colorBufferFormat(bool usesHDR) { return targetColorFormat(usesHDR); }
    static constexpr facet::RenderFormat depthBufferFormat() { return targetDepthFormat(); }

    // Output size and horizontal misalignment of an N64 image at a resolution scale.
    static void computeScaledSize(uint32_t width, uint32_t height, const std::array<float, 2>& resolutionScale,
                                  uint32_t& scaledWidth, uint32_t& scaledHeight, int32_t& misalignment);
    // The scale with x changed so that the scaled width is even.
    static std::array<float, 2> computeFixedResolutionScale(uint32_t width,
                                                            const std::array<float, 2>& resolutionScale);

    // Grows to at least this size (never shrinks); true when the texture was recreated.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker* worker);
    // Depth to colour or colour to depth, over a rectangle in output pixels.
    void copyFromTarget(RenderWorker* worker, RenderTarget* source, int32_t x, int32_t y, int32_t width, int32_t height,
                        const ShaderLibrary* shaderLibrary);
    // Draws the changed pixels of a converted RDRAM image over the target.
    void copyFromTexture(RenderWorker* worker, const PooledTexture* changes, uint32_t width, uint32_t height,
                         uint32_t rowStart, const ShaderLibrary* shaderLibrary);
    void clearColor(RenderWorker* worker);
    void clearDepth(RenderWorker* worker);
    void resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* shaderLibrary);
    void resolveTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    void drawResolve(RenderWorker* worker, facet::RenderDescriptorSet* descriptorSet, int32_t x, int32_t y,
                     int32_t width, int32_t height, const ShaderLibrary* shaderLibrary);
    void downsample(RenderWorker* worker, const ShaderLibrary* shaderLibrary);

    facet::RenderTexture* getResolvedTexture() const {
        return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
    }
    facet::RenderTextureView* getResolvedTextureView() const {
        return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
    }
    bool isEmpty() const { return texture == nullptr; }
    bool isDepth() const { return usage == UsageDepth; }
    void releaseTextures();

    // The facet framebuffer of the copy, clear and resolve draws, made on first use.
    facet::RenderFramebuffer* getTextureFramebuffer(RenderWorker* worker);

    std::unique_ptr<facet::RenderTexture> texture;
    std::unique_ptr<facet::RenderTexture> resolvedTexture;
    std::unique_ptr<facet::RenderTextureView> textureView;
    std::unique_ptr<facet::RenderTextureView> resolvedTextureView;
    std::unique_ptr<facet::RenderTexture> downsampledTexture;
    int32_t downsampledTextureMultiplier = 0;
    std::unique_ptr<facet::RenderTexture> dummyTexture;
    std::unique_ptr<facet::RenderFramebuffer> textureFramebuffer;
    std::unique_ptr<facet::RenderFramebuffer> resolvedTextureFramebuffer;
    facet::RenderMultisampling multisampling;
    facet::RenderFormat format = facet::RenderFormat::UNKNOWN;
    std::unique_ptr<TargetCopyDescriptorSet> targetCopyDescriptorSet;
    std::unique_ptr<TextureCopyDescriptorSet> tileCopyDescriptorSet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveDescriptorSet;
    std::unique_ptr<BoxFilterDescriptorSet> downsampleDescriptorSet;
    std::unique_ptr<FbWriteInputDescriptorSet> readDescriptorSet;
    uint32_t address = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t textureRevision = 0;
    uint32_t usage = UsageColor;
    std::array<float, 2> resolutionScale = {1.0f, 1.0f};
    int32_t downsampleMultiplier = 1;
    int32_t misalignment = 0;
    int32_t downsampleMisalignment = 0;
    bool needsResolve = false;
    bool usesHDR = false;

private:
    void createTexture(RenderWorker* worker, uint32_t width, uint32_t height, bool depth);
};

class RenderTargetManager {
public:
    RenderTargetManager() = default;
    ~RenderTargetManager() = default;
    RenderTargetManager(const RenderTargetManager&) = delete;
    RenderTargetManager& operator=(const RenderTargetManager&) = delete;

    // The override of the key unless told to ignore overrides, else the owned target (made empty
    // on first use).
    RenderTarget* get(const RenderTargetKey& key, bool ignoreOverrides = false);
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    void removeOverride(const RenderTargetKey& key);
    void setMultisampling(const facet::RenderMultisampling& description) { multisampling = description; }
    void setHighPrecisionColor(bool value) { usesHDR = value; }
    bool highPrecisionColor() const { return usesHDR; }
    void destroyAll() { targets.clear(); }
    size_t size() const { return targets.size(); }

private:
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    facet::RenderMultisampling multisampling;
    bool usesHDR = false;
};

struct FramebufferStorageDescription {
    RenderTargetKey colorKey;
    RenderTargetKey depthKey;
    uint32_t value = 0;
};
static_assert(sizeof(FramebufferStorageDescription) == 36);

struct FramebufferStorage {
    FramebufferStorageDescription description;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    std::unique_ptr<facet::RenderFramebuffer> framebuffer;
    std::unique_ptr<facet::RenderFramebuffer> readOnlyDepthFramebuffer;
    // The z memory of the raster passes (see RasterShader::keepsDepthMemory): their second colour
    // attachment, of the colour target's size. Null where the passes compare on the depth target.
    std::unique_ptr<facet::RenderTexture> depthMemory;
    // The z memory's rows on their way from the depth target and back (copies through a buffer:
    // a depth and a colour texture cannot be copied into each other).
    std::unique_ptr<facet::RenderBuffer> depthMemoryRows;
    uint64_t colorRevision = 0;
    uint64_t depthRevision = 0;
};

class FramebufferStorageCache {
public:
    explicit FramebufferStorageCache(facet::RenderDevice* device) : device(device) {}

    // The storage of the description, rebuilt when either target is another one or was recreated.
    FramebufferStorage& get(const FramebufferStorageDescription& description, RenderTarget* colorTarget,
                            RenderTarget* depthTarget);
    void removeTarget(const RenderTarget* target);
    void reset() { storages.clear(); }
    size_t size() const { return storages.size(); }

    // Stale rebuilds seen by every cache of the process.
    static uint32_t staleHits();

private:
    facet::RenderDevice* device;
    std::unordered_map<uint64_t, std::unique_ptr<FramebufferStorage>> storages;
};

} // namespace Prism
