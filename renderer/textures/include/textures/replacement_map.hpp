// The replacement side of the texture map: pictures loaded from packs, kept in a byte budget
// with reference counts from the texture-map slots that show them, the low-mip stand-ins, and
// the per-pack data the replacement check reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "textures/file_system.hpp"
#include "textures/replacement_database.hpp"

namespace Prism {

struct Texture;
struct TileDescriptor;

struct ReplacementPackSource {
    std::filesystem::path path;
    std::string archiveRoot;
};

struct LoadedTextureEntry {
    uint32_t packIndex = 0;
    std::string relativePath;
    Texture* texture = nullptr; // owned
    uint32_t references = 0;
    std::list<Texture*>::iterator unusedIterator; // the list's end while referenced
    bool evictable = false;
};

struct LowMipCacheTexture {
    std::unique_ptr<Texture> texture;
    bool readyForSampling = false;
};

using LowMipCacheTextureMap = std::unordered_map<std::string, LowMipCacheTexture>;
using ReplacementPendingPathMap = std::unordered_multimap<std::string, ReplacementResolvedPath>;

// The key a loaded picture is filed under: XXH3-64 of the pack index (4 bytes, little-endian)
// followed by the path's bytes.
uint64_t loadedTextureKey(uint32_t packIndex, const std::string& relativePath);

struct ReplacementMap {
    std::unordered_map<uint64_t, std::unique_ptr<LoadedTextureEntry>> loadedTextureMap;
    // Exactly the evictable textures, live or replaced in their entry by a newer copy.
    std::unordered_map<const Texture*, LoadedTextureEntry*> loadedTextureReverseMap;
    std::list<Texture*> unusedTextureList; // most recently released at the front
    std::vector<uint32_t> hashVersions;
    LowMipCacheTextureMap lowMipCacheTextures;
    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    std::vector<ReplacementResolvedPathMap> resolvedPathMaps;
    std::vector<uint32_t> packHashVersions;
    std::vector<ReplacementRequestedPathSet> requestedPaths;
    std::vector<ReplacementPendingPathMap> pendingPaths;
    std::vector<ReplacementPackSource> packSources;
    uint64_t usedTextureBytes = 0;
    uint64_t cachedTextureBytes = 0;
    uint64_t cachedTextureBytesLimit = 0;
    ReplacementDatabase database;
    bool editable = false;

    ReplacementMap() = default;
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    // Files a texture; the map owns it from now on. When deletions is given the budget is
    // applied at once, sparing the texture just filed, so the cached bytes never exceed the
    // budget by more than that one texture (textures in use aside).
    void addLoadedTexture(Texture* texture, uint32_t packIndex, const std::string& relativePath, bool evictable,
                          std::vector<Texture*>* deletions = nullptr);
    Texture* getLoadedTexture(uint32_t packIndex, const std::string& relativePath) const;
    bool isEvictable(const Texture* texture) const { return loadedTextureReverseMap.count(texture) != 0; }
    void addReference(Texture* texture);
    void removeReference(Texture* texture);
    // Evicts unreferenced evictable textures, least recently released first, while the cached
    // bytes exceed the budget; they are appended to deletions.
    void evict(std::vector<Texture*>& deletions);
    void clear(std::vector<Texture*>& deletions);

private:
    void evictBack(std::vector<Texture*>& deletions);

    // Entries whose key was filed again while their texture was still loaded: their texture
    // stays until it is evicted (evictable) or cleared (not evictable), as a slot may show it.
    std::vector<std::unique_ptr<LoadedTextureEntry>> replacedEntries;
};

// Appends the resolved path of the last pack in the list that holds the texture, in the hash
// version that pack uses; nothing when none does. A non-zero filter skips packs in which the
// texture's hash differs from it. tmemCopy is the texture's 4096-byte TMEM image when it kept one.
void checkReplacement(const ReplacementMap& map, uint64_t hash, uint16_t width, uint16_t height, uint32_t tlut,
                      const TileDescriptor& tile, const std::vector<uint8_t>& tmemCopy, bool decodeTMEM,
                      std::vector<ReplacementResolvedPath>& out, uint64_t filter);

} // namespace Prism
