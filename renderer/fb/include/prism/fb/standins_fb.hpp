// Stand-in for the texture cache's palette lookup until the cache exists: the framebuffer
// operations bind the GPU texture of a TLUT hash as the palette of a reinterpretation.
#pragma once

#include <cstdint>

#include "facet/render_interface.hpp"

namespace Prism {

class TextureCache;

// The texture of a TLUT hash, looked up as the cache's short useTexture and getTexture do; null
// when the hash is unknown.
facet::RenderTexture* textureCachePalette(TextureCache* textureCache, uint64_t tlutHash, uint64_t textureCacheFrame);

// Until the cache exists, palettes are registered here by hash (tests do; nothing else does).
void registerStandinPalette(uint64_t tlutHash, facet::RenderTexture* texture);
void clearStandinPalettes();

} // namespace Prism
