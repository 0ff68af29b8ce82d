// Loaded replacement pictures: references, eviction within the byte budget, clearing, and the
// replacement check over the loaded packs.
#include "textures/replacement_map.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <xxhash.h>

#include "textures/texture.hpp"
#include "textures/tmem_hash.hpp"

namespace Prism {

// Keeps the loaded replacement pictures, filed under a hash of the pack index's four bytes, lowest
// first, followed by the path. An evictable picture starts on the unused list, leaves it at its
// first reference and returns to the front at its last release, so eviction from the back takes
// the one unused longest. Eviction and clearing hand textures to a caller's list instead of
// deleting them. Byte totals and list membership must change together, and nothing here locks, so
// callers have to serialize access.
uint64_t loadedTextureKey(uint32_t packIndex, const std::string& relativePath) {
    std::vector<uint8_t> bytes(4 + relativePath.size());
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(packIndex >> (8 * i));
    std::memcpy(bytes.data() + 4, relativePath.data(), relativePath.size());
    return XXH3_64bits(bytes.data(), bytes.size());
}

ReplacementMap::~ReplacementMap() {
    // Textures already handed out for deletion have left both containers, so none is freed twice.
    for (auto& [key, entry] : loadedTextureMap) delete entry->texture;
    for (auto& entry : replacedEntries) delete entry->texture;
}

void ReplacementMap::addLoadedTexture(Texture* texture, uint32_t packIndex, const std::string& relativePath,
                                      bool evictable, std::vector<Texture*>* deletions) {
    const uint64_t key = loadedTextureKey(packIndex, relativePath);
    std::unique_ptr<LoadedTextureEntry>& slot = loadedTextureMap[key];
    if (slot != nullptr && slot->texture == texture) return;
    // The old entry moves aside whole, because the reverse map may still point at it and its
    // texture may still be referenced. Moving the unique_ptr keeps the entry's address.
    if (slot != nullptr) replacedEntries.push_back(std::move(slot));
    slot = std::make_unique<LoadedTextureEntry>();
    LoadedTextureEntry& entry = *slot;
    entry.packIndex = packIndex;
    entry.relativePath = relativePath;
    entry.texture = texture;
    entry.evictable = evictable;
    entry.unusedIterator = unusedTextureList.end();
    // A picture that cannot be evicted gets no list place, reverse entry or byte count here.
    // addReference and removeReference then ignore it, and the caller has to add its bytes.
    if (!evictable) return;
    unusedTextureList.push_front(texture);
    entry.unusedIterator = unusedTextureList.begin();
    loadedTextureReverseMap[texture] = &entry;
    cachedTextureBytes += texture->memorySize;
    if (deletions == nullptr) return;
    // The new picture's own size is left out of the test. With a limit of 100, 90 cached and 30
    // added, 90 is not above 100 and nothing goes; with 110 cached before, the back is evicted.
    // The loop ends at the latest when the new picture is the only unused one.
    while (cachedTextureBytes - texture->memorySize > cachedTextureBytesLimit && unusedTextureList.back() != texture) {
        evictBack(*deletions);
    }
}

Texture* ReplacementMap::getLoadedTexture(uint32_t packIndex, const std::string& relativePath) const {
    auto it = loadedTextureMap.find(loadedTextureKey(packIndex, relativePath));
    return it == loadedTextureMap.end() ? nullptr : it->second->texture;
}

void ReplacementMap::addReference(Texture* texture) {
    auto it = loadedTextureReverseMap.find(texture);
    if (it == loadedTextureReverseMap.end()) return;
    LoadedTextureEntry& entry = *it->second;
    if (entry.references == 0) {
        unusedTextureList.erase(entry.unusedIterator);
        entry.unusedIterator = unusedTextureList.end();
        usedTextureBytes += texture->memorySize;
    }
    ++entry.references;
}

void ReplacementMap::removeReference(Texture* texture) {
    auto it = loadedTextureReverseMap.find(texture);
    if (it == loadedTextureReverseMap.end()) return;
    LoadedTextureEntry& entry = *it->second;
    // A release without a reference would count the texture free twice.
    if (entry.references == 0) return;
    if (--entry.references > 0) return;
    unusedTextureList.push_front(texture);
    entry.unusedIterator = unusedTextureList.begin();
    usedTextureBytes -= texture->memorySize;
}

void ReplacementMap::evictBack(std::vector<Texture*>& deletions) {
    Texture* texture = unusedTextureList.back();
    deletions.push_back(texture);
    auto it = loadedTextureReverseMap.find(texture);
    LoadedTextureEntry* entry = it->second;
    loadedTextureReverseMap.erase(it);
    const uint64_t key = loadedTextureKey(entry->packIndex, entry->relativePath);
    auto live = loadedTextureMap.find(key);
    // A replaced entry shares its key with a newer one, so the pointers are compared. Only
    // dropping the live entry forgets the request, which lets the path be streamed again later.
    if (live != loadedTextureMap.end() && live->second.get() == entry) {
        if (entry->packIndex < requestedPaths.size()) requestedPaths[entry->packIndex].erase(entry->relativePath);
        loadedTextureMap.erase(live);
    } else {
        std::erase_if(replacedEntries, [&](const auto& e) { return e.get() == entry; });
    }
    unusedTextureList.pop_back();
    cachedTextureBytes -= texture->memorySize;
}

void ReplacementMap::evict(std::vector<Texture*>& deletions) {
    while (cachedTextureBytes > cachedTextureBytesLimit && !unusedTextureList.empty()) evictBack(deletions);
}

void ReplacementMap::clear(std::vector<Texture*>& deletions) {
    for (auto& [key, entry] : loadedTextureMap) deletions.push_back(entry->texture);
    for (auto& entry : replacedEntries) deletions.push_back(entry->texture);
    for (auto& [path, lowMip] : lowMipCacheTextures) deletions.push_back(lowMip.texture.release());
    loadedTextureMap.clear();
    replacedEntries.clear();
    loadedTextureReverseMap.clear();
    unusedTextureList.clear();
    lowMipCacheTextures.clear();
    packSources.clear();
    hashVersions.clear();
    pendingPaths.clear();
    editable = false;
    usedTextureBytes = 0;
    cachedTextureBytes = 0;
}

void checkReplacement(const ReplacementMap& map, uint64_t hash, uint16_t width, uint16_t height, uint32_t tlut,
                      const TileDescriptor& tile, const std::vector<uint8_t>& tmemCopy, bool decodeTMEM,
                      std::vector<ReplacementResolvedPath>& out, uint64_t filter) {
    // Older versions are computed once each, and only for textures that kept their TMEM bytes.
    std::array<std::optional<uint64_t>, 5> older;
    const bool canRehash = decodeTMEM && tmemCopy.size() >= 4096;
    auto hashIn = [&](uint32_t version) {
        // Without the full TMEM bytes, or for a version above 4, the hash is used as given.
        if (!canRehash || version > 4) return hash;
        if (!older[version]) older[version] = hashTMEM(tmemCopy.data(), tile, width, height, tlut, version);
        return *older[version];
    };
    const size_t packs = std::min(map.resolvedPathMaps.size(), map.packHashVersions.size());
    // Packs are searched from last to first and the first hit ends the search: with three packs,
    // index 2 wins over 1 and 0. At most one path is appended.
    for (size_t i = packs; i-- > 0;) {
        const uint64_t h = hashIn(map.packHashVersions[i]);
        if (filter != 0 && h != filter) continue;
        auto it = map.resolvedPathMaps[i].find(h);
        if (it != map.resolvedPathMaps[i].end()) {
            out.push_back(it->second);
            return;
        }
    }
}

} // namespace Prism
