// The texture cache: TMEM images queued by the display-list side become GPU textures on one
// upload thread, filed in the texture map with the replacements packs give them. Streamed
// replacement pictures are read and uploaded by a small pool of stream workers.
// Lock order: textureMapMutex before uploadQueueMutex or streamRequestMutex, never after.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/fb/palette_source.hpp"
#include "prism/math.hpp"
#include "textures/texture_map.hpp"

namespace Prism {

struct RenderWorker;
class ShaderLibrary;
class TextureDecodeDescriptorSet;
struct Texture;

struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    TileDescriptor loadTile;
    std::vector<uint8_t> bytes; // empty, or at most 4096 bytes
    bool decodeTMEM = false;
};

struct StreamRequest {
    uint32_t packIndex = 0;
    std::string relativePath;
    bool preload = false;
};

struct StreamResult {
    Texture* texture = nullptr; // owned by the queue until filed
    uint32_t packIndex = 0;
    std::string relativePath;
    bool preload = false;
};

// Push constants of the TMEM decode shader.
struct TextureDecodeCB {
    uint32_t Resolution[2] = {};
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t address = 0;
    uint32_t stride = 0;
    uint32_t tlut = 0;
    uint32_t palette = 0;
};

// Largest pack file (picture or database) read into memory.
constexpr uint64_t ReplacementFileMaxSize = 512ull << 20;

struct ReplacementMemoryStats {
    uint64_t usedTextureBytes = 0;
    uint64_t cachedTextureBytes = 0;
    uint64_t cachedTextureBytesLimit = 0;
};

// Writes folder/"prism.json" through "prism.json.new", keeping the previous file as
// "prism.json.old"; a crash at any point leaves the old or the new database whole under the
// target's name.
bool saveReplacementDatabaseFile(const std::filesystem::path& folder, const ReplacementDatabase& database);

class TextureCache : public PaletteSource {
public:
    struct StreamThread {
        std::unique_ptr<RenderWorker> worker;
        TextureCache* cache = nullptr;
        std::unique_ptr<std::thread> thread;
        std::atomic<bool> running{false};
        std::unique_ptr<facet::RenderBuffer> stagingBuffer;

        explicit StreamThread(TextureCache* cache);
        ~StreamThread();
        StreamThread(const StreamThread&) = delete;
        StreamThread& operator=(const StreamThread&) = delete;

    private:
        void loop();
    };

    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamThreadCount,
                 ShaderLibrary* shaderLibrary);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount,
                            uint32_t width, uint32_t height, uint32_t tlut, const TileDescriptor& loadTile,
                            bool decodeTMEM);
    void waitForUploadQueue();
    bool useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& slot, float2& scale,
                    std::array<float, 3>& dimensions, bool& hasReplacement, bool& hasMipmaps, bool& halfShift);
    bool useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& slot);
    Texture* getTexture(uint32_t slot);
    // The TMEM image of a palette requested like a texture, for the framebuffer reinterpretation:
    // the short useTexture and getTexture under one hold of the map lock.
    facet::RenderTexture* usePalette(uint64_t tlutHash, uint64_t textureCacheFrame) override;
    bool evictTextures(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);
    void holdDeletions();
    void releaseDeletions();
    uint64_t getAverageStreamLoadTime();
    void waitForStreamIdle(bool clearRequests);

    // Packs: loading, lookup, editing and saving.
    bool loadReplacements(const std::vector<ReplacementPackSource>& sources);
    bool loadReplacementsFromPath(const ReplacementPackSource& source);
    void clearReplacements();
    // The caller holds textureMapMutex.
    void refreshReplacements(bool clearPending, uint64_t filter);
    bool hasReplacement(uint64_t hash);
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift);
    void setReplacementDefaultOperation(ReplacementOperation operation);
    void setReplacementDefaultShift(ReplacementShift shift);
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    // The caller holds textureMapMutex.
    void updateReplacementEntry(uint64_t hash, const ReplacementTexture& entry);
    void removeUnusedReplacementEntries();
    bool saveReplacementDatabase();
    void setReplacementMemoryBudget(uint64_t bytes);
    ReplacementMemoryStats getReplacementMemoryStats();

    ShaderLibrary* shaderLibrary = nullptr;
    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    std::unique_ptr<facet::RenderCommandList> loaderCommandList;
    std::unique_ptr<facet::RenderCommandFence> loaderFence;
    std::unique_ptr<facet::RenderCommandSemaphore> copyToDirectSemaphore;
    std::unique_ptr<facet::RenderPool> uploadPool;
    std::mutex uploadPoolMutex;
    std::vector<TextureUpload> uploadQueue;
    std::vector<ReplacementResolvedPath> replacementCheckQueue;
    std::vector<StreamResult> streamResultQueue;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    std::vector<std::unique_ptr<facet::RenderBuffer>> uploadBuffers;
    std::vector<std::unique_ptr<facet::RenderBuffer>> loadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    std::deque<StreamRequest> streamRequests;
    std::mutex streamRequestMutex;
    std::condition_variable streamRequestChanged;
    int32_t busyStreamWorkers = 0;
    std::list<std::unique_ptr<StreamThread>> streamThreads;
    std::mutex streamStatsMutex;
    uint64_t streamLoadTimeTotal = 0;
    uint64_t streamLoadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;
    int32_t deletionHolds = 0;
    // Counts replacement clears; changed under both textureMapMutex and uploadQueueMutex, so the
    // upload thread can tell checks and pictures of cleared packs from current ones.
    std::atomic<uint64_t> packGeneration{0};

    // Reads a whole pack file, refusing empty files and files over `limit` (ReplacementFileMaxSize
    // at most) before anything is allocated; a refusal or a damaged file gets a line on stderr.
    static bool readPackFile(FileSystem& fileSystem, const std::string& path, std::vector<uint8_t>& bytes,
                             uint64_t limit = ReplacementFileMaxSize);
    // Reads a pack's "prism.json" within the database bounds and resolves its entries against the
    // pack (`resolved` and `preload` start empty). False when the pack has none, or one that cannot
    // be used (a line on stderr says why), or one of a newer hash version than 5 (no line).
    static bool loadPackDatabase(FileSystem& fileSystem, uint32_t packIndex, ReplacementDatabase& database,
                                 ReplacementResolvedPathMap& resolved, ReplacementRequestedPathSet& preload);

private:
    void uploadLoop();
    void deleteEvictedTextures();
    // The largest pack file the stream workers read: the replacement memory budget when one is set.
    std::atomic<uint64_t> packFileLimit{ReplacementFileMaxSize};
};

} // namespace Prism
