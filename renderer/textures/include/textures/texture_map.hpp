// The renderer's table of textures made from TMEM loads: one numbered slot per texture hash,
// every per-slot property in its own array, the replacement each slot shows, slots in order of
// last use, and eviction of the slots that have gone unused. Callers hold the texture cache's
// map lock; the map has none of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "prism/math.hpp"
#include "textures/replacement_map.hpp"

namespace Prism {

struct Texture;

struct TextureMap {
    struct Access {
        uint32_t slot = 0;
        uint64_t frame = 0;
    };

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<Texture*> textures; // owned
    std::vector<std::array<float, 3>> cachedTextureDimensions;
    std::vector<Texture*> replacementTextures; // owned by the replacement map
    std::vector<std::array<float, 3>> replacementTextureDimensions;
    std::vector<bool> halfShiftFlags;
    std::vector<bool> referencedReplacementFlags;
    std::vector<float2> textureScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    std::list<Access> accessList; // front: most recently used
    std::vector<std::list<Access>::iterator> accessIterators;
    std::vector<Texture*> evictedTextures; // owned, waiting for deferred deletion
    ReplacementMap replacementMap;
    std::atomic<bool> replacementMapEnabled{true};

    TextureMap() = default;
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    // The hash must not be in the map yet.
    void add(uint64_t hash, uint64_t creationFrame, Texture* texture);
    // A slot that shows an evictable picture always holds a reference on it, so the picture
    // cannot be evicted while shown, whatever `referenced` says.
    void replace(uint64_t hash, Texture* replacement, bool halfShift, bool referenced);
    bool use(uint64_t hash, uint64_t submissionFrame, uint32_t& slot, float2& scale, std::array<float, 3>& dimensions,
             bool& hasReplacement, bool& hasMipmaps, bool& halfShift);
    bool evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);
    // Drops the replacement of every live slot, releasing the references they hold.
    void clearReplacements();

private:
    void dropReplacement(uint32_t slot);
};

} // namespace Prism
