// The display-list side's texture requests served by the texture cache: hashes are registered
// once (and dumped) through the registry, evicted hashes are forgotten so they come again.
#pragma once

#include "prism/dl/texture_resolution.hpp"
#include "textures/texture_registry.hpp"

namespace Prism {

class TextureCache;

class CacheTextureRequests final : public TextureRequests {
public:
    explicit CacheTextureRequests(TextureCache& cache) : cache(cache) {}

    uint64_t requestTMEMTile(State& state, const TileDescriptor& tile, uint16_t width, uint16_t height, uint32_t tlut,
                             uint64_t frame) override;
    uint64_t requestTMEMArea(State& state, const TileDescriptor& tile, uint16_t offset, uint16_t length, uint16_t width,
                             uint16_t height, uint32_t tlut, uint64_t frame) override;
    void requestTextureHash(State& state, uint64_t hash, uint16_t width, uint16_t height, uint64_t frame) override;
    void waitForUploadQueue() override;
    void evictTextures(uint64_t frame) override;
    bool hasReplacement(uint64_t hash) override;

    // Removes the evicted hashes from the requested set.
    void forgetEvictedTextures();

    TextureCache& cache;
    TextureRegistry registry;
    // The hashes the last eviction returned.
    std::vector<uint64_t> evictedTextures;
};

} // namespace Prism
