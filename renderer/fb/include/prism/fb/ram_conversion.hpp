// Framebuffer pixels between RDRAM and the GPU: RDRAM images decoded into "changes" textures with a
// per-pixel changed flag (and a count of changed pixels when compared with the previous image), and
// render targets encoded back into N64 pixels and read back. Bytes travel in N64 order: each RDRAM
// word, held in host order, is byte-swapped on the way.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/descriptor_sets.hpp"

namespace Prism {

struct RenderWorker;
class ShaderLibrary;
class RenderTarget;

// Push constants of the changes and the encode pipelines.
struct FbCommonCB {
    uint32_t offset[2] = {};
    uint32_t resolution[2] = {};
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbCommonCB) == 36);

struct PooledTexture {
    uint64_t id = 0;
    bool isDepth = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<facet::RenderTexture> colorTexture;
    std::unique_ptr<facet::RenderTexture> booleanTexture;
    std::unique_ptr<FbChangesDrawDescriptorSet> drawSet;
    std::unique_ptr<FbChangesOutputDescriptorSet> outputSet;
    bool inUse = false;
};

// Pooled textures keyed by id. Free entries are filed by kind and rounded size, so a request
// looks up its size instead of walking the pool; entries go back when released or when the
// pool's frame is over (resetUsage), which its owner calls only once the GPU work that read
// them has completed.
class TexturePool {
public:
    TexturePool() = default;
    // Textures belong to the pool that made them: a copy (of a workload record kept for a look at
    // its draws, say) starts empty.
    TexturePool(const TexturePool&) {}
    TexturePool& operator=(const TexturePool& other) {
        if (this != &other) *this = TexturePool();
        return *this;
    }
    TexturePool(TexturePool&&) = default;
    TexturePool& operator=(TexturePool&&) = default;

    // A free texture of the kind and of the size rounded up to 32 (the lowest id first), or a new
    // one; marked in use.
    PooledTexture* useTexture(RenderWorker* worker, bool isDepth, uint32_t width, uint32_t height, bool highPrecision);
    PooledTexture* get(uint64_t id);
    const PooledTexture* get(uint64_t id) const;
    void release(uint64_t id);
    void resetUsage();
    size_t size() const { return textures.size(); }
    size_t inUseCount() const { return used.size(); }

private:
    struct Kind {
        bool isDepth = false;
        uint32_t width = 0;
        uint32_t height = 0;
        auto operator<=>(const Kind&) const = default;
    };
    void makeFree(PooledTexture& entry);

    uint64_t nextId = 1;
    std::map<uint64_t, std::unique_ptr<PooledTexture>> textures;
    std::map<Kind, std::set<uint64_t>> freeByKind;
    std::set<uint64_t> used;
};

// RDRAM bytes captured on the display-list side, found again by pair index and address.
class RAMSnapshotStore {
public:
    struct Entry {
        int32_t pairIndex = 0;
        uint32_t address = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    void append(int32_t pairIndex, uint32_t address, const uint8_t* bytes, uint32_t size);
    // The last entry of the address whose pair index is at most the given one.
    const Entry* find(int32_t pairIndex, uint32_t address) const;
    const uint8_t* data(const Entry& entry) const { return bytes.data() + entry.offset; }
    void reset() {
        used = 0;
        entries.clear();
    }
    uint32_t usedBytes() const { return used; }
    size_t capacity() const { return bytes.size(); }

private:
    uint32_t used = 0;
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
};

struct RAMStagingSet {
    std::unique_ptr<facet::RenderBuffer> buffer;
    std::unique_ptr<facet::RenderBuffer> uploadBuffer;
    std::unique_ptr<facet::RenderBufferFormattedView> newInputView;
    std::unique_ptr<facet::RenderBufferFormattedView> currentInputView;
    std::unique_ptr<facet::RenderBufferFormattedView> outputView;
    uint32_t newInputSiz = 0;
    uint32_t currentInputSiz = 0;
    uint32_t outputSiz = 0;
    std::unique_ptr<FbChangesInputDescriptorSet> descriptorSet;
    uint32_t capacity = 0;
};

struct RAMReadbackSet {
    std::unique_ptr<FbWriteOutputDescriptorSet> descriptorSet;
    std::unique_ptr<facet::RenderBuffer> buffer;
    uint32_t capacity = 0;
};

class RAMTextureConverter {
public:
    RAMTextureConverter() = default;
    ~RAMTextureConverter();
    RAMTextureConverter(const RAMTextureConverter&) = delete;
    RAMTextureConverter& operator=(const RAMTextureConverter&) = delete;

    // Decodes `bytes` (N64 order) into the pooled texture; the changed-pixel count, every pixel for a
    // full conversion. A comparing conversion submits the worker's list and waits for it.
    uint32_t convert(RenderWorker* worker, PooledTexture* pooledTexture, uint32_t width, uint32_t height, uint32_t siz,
                     uint32_t fmt, const uint8_t* bytes, bool force, const ShaderLibrary* shaderLibrary,
                     bool imagePixels = false);
    // Records the encode of rows [rowStart, rowEnd) of a render target into the next read-back set.
    void encode(RenderWorker* worker, RenderTarget* renderTarget, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                uint32_t siz, uint32_t fmt, uint32_t ditherPattern, uint32_t ditherRandomSeed,
                const ShaderLibrary* shaderLibrary);
    // Copies the next filled read-back set's bytes of rows [rowStart, rowEnd) (N64 order) into
    // `destination`; false when every filled set was read already.
    bool readBack(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint32_t siz, uint8_t* destination);
    void resetFrame();

    std::unique_ptr<facet::RenderBuffer> countBuffer;
    std::unique_ptr<facet::RenderBuffer> countReadback;
    std::unique_ptr<FbChangesClearDescriptorSet> countClearSet;
    std::vector<std::unique_ptr<RAMStagingSet>> stagingSets;
    std::vector<std::unique_ptr<RAMReadbackSet>> readbackSets;
    uint32_t stagingSetsUsed = 0;
    uint32_t readbackSetsUsed = 0;
    uint32_t readbackSetsRead = 0;
};

// Bytes of a row of `width` pixels of pixel size `siz` (4-bit rows hold width / 2 bytes).
constexpr uint32_t imageRowBytes(uint32_t width, uint32_t siz) { return (width << (siz & 3)) >> 1; }

// N64-order bytes from host-order RDRAM words: n bytes of `src` (which starts a word) into `dst`,
// each word reversed; the trailing partial word is read whole, as far as `available` bytes allow.
void swapFromHostWords(uint8_t* dst, const uint8_t* src, uint32_t n, uint32_t available);
// The reverse, into host-order words: whole words are swapped in, a trailing partial word is
// merged byte by byte, keeping the word's other bytes.
void swapToHostWords(uint8_t* dst, const uint8_t* src, uint32_t n);

} // namespace Prism
