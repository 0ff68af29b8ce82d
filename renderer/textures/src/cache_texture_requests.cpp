/*
 * Turns texture requests into calls on the registry, which hashes TMEM and queues uploads in the
 * cache, and after an eviction makes the registry forget what the cache dropped.
 */
#include "textures/cache_texture_requests.hpp"

#include "textures/texture_cache.hpp"

namespace Prism {

uint64_t CacheTextureRequests::requestTMEMTile(State& state, const TileDescriptor& tile, uint16_t width,
                                               uint16_t height, uint32_t tlut, uint64_t frame) {
    return registry.registerTile(state, tile, cache, frame, width, height, tlut);
}

uint64_t CacheTextureRequests::requestTMEMArea(State& state, const TileDescriptor& tile, uint16_t offset,
                                               uint16_t length, uint16_t width, uint16_t height, uint32_t tlut,
                                               uint64_t frame) {
    return registry.registerRawTMEM(state, tile, cache, frame, offset, length, width, height, tlut);
}

void CacheTextureRequests::requestTextureHash(State& state, uint64_t hash, uint16_t width, uint16_t height,
                                              uint64_t frame) {
    registry.registerHash(state, cache, frame, width, height, hash);
}

void CacheTextureRequests::waitForUploadQueue() { cache.waitForUploadQueue(); }

void CacheTextureRequests::evictTextures(uint64_t frame) {
    // The list outlives the call, so hashes of an earlier eviction must go first, or textures
    // requested again since then could be forgotten.
    evictedTextures.clear();
    if (cache.evictTextures(frame, evictedTextures)) forgetEvictedTextures();
}

// The list holds hashes, not textures; the registry tracks what the cache has, so an evicted hash
// left there would still count as present.
void CacheTextureRequests::forgetEvictedTextures() { registry.forgetHashes(evictedTextures); }

bool CacheTextureRequests::hasReplacement(uint64_t hash) { return cache.hasReplacement(hash); }

} // namespace Prism
