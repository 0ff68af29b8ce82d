// The game's framebuffers as the renderer tracks them: one record per RDRAM start address with
// what keeps RDRAM and the GPU copy coherent (rows already taken over, the last writer where two
// overlap, bytes the CPU overwrote, a digest of the RDRAM bytes), the TMEM words that hold
// framebuffer data with the tile copies that serve them to draws, and the queued operations that
// write RDRAM changes, copy tiles and reinterpret them on the GPU.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/fb/ram_conversion.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/fixed_rect.hpp"

namespace Prism {

class PaletteSource;

// Image format of a depth image (beside the N64's 0 RGBA .. 4 I).
constexpr uint8_t FramebufferFormatDepth = 5;

// A rectangle of a framebuffer that a TMEM load covers; hashed as its 32 bytes.
struct FramebufferTile {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t padding[2] = {};
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t lineWidth = 0;
    uint32_t ditherPattern = 0;

    bool valid() const { return left < right && top < bottom; }
    uint64_t hash() const;
    bool operator==(const FramebufferTile&) const = default;
};
static_assert(sizeof(FramebufferTile) == 32);

struct FramebufferTMEMRegion {
    uint32_t tmemStart = 0;
    uint32_t tmemEnd = 0;
    FramebufferTile tile;
    uint64_t tileCopyId = 0;
    uint8_t drawnThisFrame = 0;
};

struct FramebufferTMEMMatch {
    uint64_t tileCopyId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool reinterpret = false;
    bool drawnThisFrame = false;
};

struct FramebufferTileCopy {
    uint64_t id = 0;
    std::unique_ptr<facet::RenderTexture> texture;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t lastUsedFrame = 0;
    uint8_t flag = 1;
    uint8_t flagT = 1;
    std::array<int32_t, 4> coordinateAdjustment = {0, 0, -1, -1};
    std::array<uint32_t, 2> ditherOffset = {};
    uint32_t ditherPattern = 0;
    float sampleScale = 1.0f;
    bool colorTargetRecreated = false;
    bool depthTargetRecreated = false;
    bool textureIsNew = false;
    bool invalid = false;
    std::unique_ptr<facet::RenderFramebuffer> framebuffer;
};

struct FramebufferOperation {
    enum Type : uint32_t { WriteChanges = 1, TileCopy = 2, ReinterpretTile = 3 };
    uint32_t type = 0;
    // Write changes and tile copy.
    uint32_t address = 0;
    uint64_t pooledTextureId = 0;
    uint64_t tileCopyId = 0;
    FramebufferTile tile;
    // Reinterpretation.
    uint64_t sourceId = 0;
    uint8_t sourceSiz = 0;
    uint8_t sourceFmt = 0;
    uint64_t destinationId = 0;
    uint8_t destinationSiz = 0;
    uint8_t destinationFmt = 0;
    uint8_t flag = 0;
    uint8_t secondFlag = 1;
    // Texel offset, 0, step, -1.
    std::array<int32_t, 4> coordinateAdjustment = {0, 0, 0, -1};
    uint64_t tlutHash = 0;
    int32_t tlutMode = 0;
};

FramebufferOperation makeWriteChangesOperation(uint32_t address, uint64_t pooledTextureId);
FramebufferOperation makeTileCopyOperation(uint64_t tileCopyId, const FramebufferTile& tile);
FramebufferOperation makeReinterpretOperation(uint64_t sourceId, uint8_t sourceSiz, uint8_t sourceFmt,
                                              uint64_t destinationId, uint8_t destinationSiz, uint8_t destinationFmt,
                                              uint8_t flag, uint8_t secondFlag,
                                              const std::array<int32_t, 4>& coordinateAdjustment, uint64_t tlutHash,
                                              int32_t tlutMode);

// Push constants of fbReinterpret.
struct FbReinterpretCB {
    uint32_t resolution[2] = {};
    float sampleScale = 1.0f;
    uint32_t srcSiz = 0;
    uint32_t srcFmt = 0;
    uint32_t dstSiz = 0;
    uint32_t dstFmt = 0;
    uint32_t tlutFormat = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t ditherOffset[2] = {};
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbReinterpretCB) == 52);

// Push constants of textureCopy and of the resolve draw.
struct TextureCopyCB {
    float uvScroll[2] = {};
    float uvScale[2] = {};
};

// Scaled size of `n` N64 pixels: round half away from zero, clamped to 1..16384.
uint32_t scaledSize(uint32_t n, float scale);
// Scaled position: the same rounding, clamped to 0..16384.
uint32_t scaledPosition(uint32_t n, float scale);

struct Framebuffer {
    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t loadedHeight = 0;
    RAMTextureConverter ramConverter;
    std::vector<uint8_t> swappedBytes;
    FixedRect drawnRect;
    uint8_t format = 0;
    uint32_t drawUsage = 0;
    uint64_t modificationStamp = 0;
    uint32_t ramChangedBytes = 0;
    uint32_t ramBytes = 0;
    uint64_t ramHash = 0;
    uint32_t ditherPatternCounts[4] = {};
    std::unordered_map<uint64_t, uint64_t> tileCopyIds;
    uint64_t tileCopyIdsFrame = 0;
    uint64_t tileCopyIdsStamp = 0;
    bool widthChanged = false;
    bool sizChanged = false;
    bool overwritten = false;
    bool usedAsDepth = false;

    uint32_t imageRowBytes(uint32_t w) const { return Prism::imageRowBytes(w, siz); }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    void resetDrawUsage() {
        drawUsage = 0;
        drawnRect.reset();
    }
    bool drawnAsOtherUsage(uint32_t usage) const { return drawUsage != 0 && drawUsage != usage; }
    void clearChangeFlags() { widthChanged = sizChanged = overwritten = false; }
    void addDitherPatternCounts(const uint32_t counts[4]) {
        for (int i = 0; i < 4; ++i) ditherPatternCounts[i] += counts[i];
    }
    uint32_t bestDitherPattern() const;

    // Decodes rowCount rows of RDRAM bytes (host-order words from the framebuffer's start, of which
    // `available` bytes may be read) into the texture; the changed-pixel count. With `imagePixels`
    // a 16-bit image's channels stay in the top five bits of their bytes (the render-to-RDRAM
    // targets).
    uint32_t copyRAMToTexture(RenderWorker* worker, PooledTexture* pooledTexture, const uint8_t* rdramBytes,
                              uint32_t available, uint32_t rowCount, uint8_t fmt, bool force,
                              const ShaderLibrary* shaderLibrary, bool imagePixels = false);
    PooledTexture* copyRAMToPooledTexture(RenderWorker* worker, TexturePool& texturePool, uint32_t usage, uint8_t fmt,
                                          const uint8_t* bytes, uint32_t available, uint32_t rowCount,
                                          const ShaderLibrary* shaderLibrary, bool imagePixels = false);
    PooledTexture* copyStoredRAMToTexture(RenderWorker* worker, const RAMSnapshotStore& snapshotStore,
                                          TexturePool& texturePool, uint32_t usage, uint8_t fmt, int32_t pairIndex,
                                          uint32_t rowStart, uint32_t rowCount, const ShaderLibrary* shaderLibrary,
                                          bool imagePixels = false);
    void copyRenderTargetToRAM(RenderWorker* worker, RenderTarget* renderTarget, uint32_t width, uint32_t rowStart,
                               uint32_t rowEnd, uint8_t fmt, uint32_t ditherRandomSeed,
                               const ShaderLibrary* shaderLibrary);
    // After the recorded encode has completed: writes its rows into RDRAM (the whole image of
    // rdramSize bytes); rows outside RDRAM are skipped. False when nothing was written.
    bool copyReadbackToRAM(uint8_t* rdram, uint32_t rdramSize, uint32_t width, uint32_t rowStart, uint32_t rowEnd);
};

class FramebufferManager {
public:
    FramebufferManager();
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    // Framebuffer records.
    Framebuffer* get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    Framebuffer* findMostRecent(uint32_t start, uint32_t end);
    uint64_t nextModificationStamp() { return ++modificationCounter; }
    uint64_t modificationCount() const { return modificationCounter; }
    void resetTracking();
    void markOverwritten(const Framebuffer* except, uint32_t start, uint32_t end);
    void updateRAMHashes(const uint8_t* rdram, uint32_t rdramSize);
    void findChangedRAM(const uint8_t* rdram, uint32_t rdramSize, std::vector<Framebuffer*>& list, bool store);
    void storeRAM(RAMSnapshotStore& store, const uint8_t* rdram, uint32_t rdramSize, int32_t pairIndex);
    void uploadRAM(RenderWorker* worker, Framebuffer* const* framebuffers, size_t count, TexturePool& texturePool,
                   const uint8_t* rdram, uint32_t rdramSize, bool checkDiscard,
                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                   const ShaderLibrary* shaderLibrary);
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    // The check before a display list: snapshot every framebuffer, find what the CPU wrote, upload
    // it (on a command list of its own) and discard what was overwritten by a quarter or more.
    void checkRAM(RenderWorker* worker, RAMSnapshotStore& store, TexturePool& texturePool, const uint8_t* rdram,
                  uint32_t rdramSize, int32_t pairIndex, std::vector<FramebufferOperation>& operations,
                  std::vector<uint32_t>& discards, const ShaderLibrary* shaderLibrary);
    size_t framebufferCount() const { return framebuffers.size(); }
    // Framebuffers the last check found changed and has not finished with.
    size_t changedFramebufferCount() const { return changedFramebuffers.size(); }
    template <typename F>
    void forEachFramebuffer(F&& f) {
        for (auto& [address, fb] : framebuffers) f(*fb);
    }

    // TMEM regions and tile copies.
    void insertTMEMRegion(uint32_t address, uint32_t tmemStart, uint32_t wordCount, uint32_t mask, bool split,
                          bool drawnThisFrame, std::vector<FramebufferTMEMRegion*>* newRegions);
    void discardTMEMRegions(uint32_t start, uint32_t count, uint32_t mask);
    FramebufferTMEMMatch findTMEMRegion(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz, uint8_t fmt) const;
    uint64_t obtainTileCopyId(uint32_t width, uint32_t height);
    FramebufferTileCopy* findTileCopy(uint64_t id);
    // The framebuffer side of a tile or block load of TMEM words [tmemStart, + wordCount) from the
    // RDRAM range [start, end): records the TMEM regions and, when the range makes a framebuffer
    // tile, its tile copy (queuing the copy operation the first time in a frame).
    void recordFramebufferLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                               uint32_t lineWidth, uint32_t rows, bool split,
                               std::vector<FramebufferOperation>& pendingOperations);
    // The same for a palette load: regions only, no tile copy.
    void recordPaletteLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                           bool split);
    void advanceFrame();
    void clearTileCopies() { tileCopies.clear(); }
    uint64_t tileCopyFrame() const { return tileCopyFrameCounter; }
    const std::vector<FramebufferTMEMRegion>& tmemRegions() const { return regions; }

    // Framebuffer operations. A reinterpretation with a TLUT hash takes its palette from
    // textureCache; an unknown hash (or no cache) keeps the palette its pooled set held.
    // Write-changes operations find their textures in texturePool (the pool the upload that made
    // them took them from); a target refilled from the snapshot store takes its texture from
    // fillPool, or from texturePool when none is given.
    void setupOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                         const std::array<float, 2>& resolutionScale, RenderTargetManager& renderTargetManager,
                         std::vector<RenderTarget*>& resizedTargets);
    void runOperations(RenderWorker* worker, TexturePool& texturePool, const RAMSnapshotStore* snapshotStore,
                       const ShaderLibrary* shaderLibrary, PaletteSource* textureCache,
                       const std::vector<FramebufferOperation>& operations, RenderTargetManager& renderTargetManager,
                       const std::array<float, 2>& resolutionScale, int32_t pairIndex, uint64_t textureCacheFrame,
                       TexturePool* fillPool = nullptr);
    void setupAndRunOperations(RenderWorker* worker, TexturePool& texturePool, const RAMSnapshotStore* snapshotStore,
                               const ShaderLibrary* shaderLibrary, PaletteSource* textureCache,
                               const std::vector<FramebufferOperation>& operations,
                               RenderTargetManager& renderTargetManager, const std::array<float, 2>& resolutionScale,
                               int32_t pairIndex, uint64_t textureCacheFrame,
                               std::vector<RenderTarget*>& resizedTargets);
    void resetDescriptorSetIndex() { reinterpretSetIndex = 0; }

    // Digest of a reinterpretation to the tile copy that holds its result, for one frame.
    std::unordered_map<uint64_t, uint64_t> reinterpretations;
    TexturePool texturePool;

private:
    struct AddressHash {
        size_t operator()(uint32_t address) const;
    };
    void setupTileCopy(RenderWorker* worker, const FramebufferOperation& op, const std::array<float, 2>& scale,
                       RenderTargetManager& manager, std::vector<RenderTarget*>& resizedTargets);
    void setupReinterpret(RenderWorker* worker, const FramebufferOperation& op, bool highPrecision);
    FramebufferTileCopy& findOrCreateTileCopy(uint64_t id);
    void createTileCopyTexture(RenderWorker* worker, FramebufferTileCopy& copy, bool highPrecision,
                               bool withFramebuffer);
    facet::RenderTexture* dummyPalette(RenderWorker* worker);

    std::unordered_map<uint32_t, std::unique_ptr<Framebuffer>, AddressHash> framebuffers;
    std::map<uint64_t, std::unique_ptr<FramebufferTileCopy>> tileCopies;
    std::unique_ptr<facet::RenderTexture> dummyPaletteTexture;
    std::vector<std::unique_ptr<FbReinterpretDescriptorSet>> reinterpretSets;
    uint32_t reinterpretSetIndex = 0;
    std::vector<FramebufferTMEMRegion> regions;
    uint64_t tileCopyFrameCounter = 0;
    uint64_t modificationCounter = 0;
    std::vector<Framebuffer*> changedFramebuffers;
    std::vector<FramebufferTMEMRegion*> newTMEMRegions;
};

// The rectangle of a framebuffer that the RDRAM range [loadStart, loadEnd) of a TMEM load covers;
// lineWidth and rows are 0 when the load does not give them. 4-bit framebuffers are refused.
bool makeFramebufferTile(const Framebuffer& framebuffer, uint32_t loadStart, uint32_t loadEnd, uint32_t lineWidth,
                         uint32_t rows, FramebufferTile& tile);

} // namespace Prism
