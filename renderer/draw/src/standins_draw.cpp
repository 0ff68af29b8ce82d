/*
 * Keeps textures in parallel arrays sharing one index, and finds that index and the size by hash.
 */
#include "prism/draw/standins_draw.hpp"

namespace Prism {

uint32_t TextureCache::add(uint64_t hash, facet::RenderTexture* texture, uint32_t width, uint32_t height) {
    // Taken before the pushes, so the first texture gets 0.
    const uint32_t index = uint32_t(textures.size());
    textures.push_back(texture);
    replacements.push_back(nullptr);
    alternatives.push_back(nullptr);
    versions.push_back(1);
    ++changeCounter;
    Lookup l;
    l.index = index;
    l.dimensions[0] = float(width);
    l.dimensions[1] = float(height);
    // A repeated hash is remapped to the new index; the old entry stays in the arrays.
    byHash[hash] = l;
    return index;
}

TextureCache::Lookup TextureCache::lookup(uint64_t hash, uint64_t) const {
    const auto it = byHash.find(hash);
    return it != byHash.end() ? it->second : Lookup();
}

} // namespace Prism
