// Stand-in for the renderer's texture cache (not built yet): the slots the framebuffer renderer
// snapshots and the lookup of a tile's texture by its digest. It goes when the real cache lands.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "facet/render_interface.hpp"

namespace Prism {

class TextureCache {
public:
    struct Lookup {
        uint32_t index = 0;
        float scale[2] = {1.0f, 1.0f};
        float dimensions[3] = {0.0f, 0.0f, 1.0f};
        bool replaced = false;
        bool replacementMipmaps = false;
        bool replacementFlag = false;
    };

    // Puts a texture into a new slot, found later by `hash`; the slot's index.
    uint32_t add(uint64_t hash, facet::RenderTexture* texture, uint32_t width, uint32_t height);
    // The slot of a tile's texture (index 0 with scale 1 and no dimensions when unknown).
    Lookup lookup(uint64_t hash, uint64_t frame) const;

    std::mutex textureMapMutex;
    std::vector<int32_t> versions;
    std::vector<facet::RenderTexture*> textures;
    std::vector<facet::RenderTexture*> replacements;
    std::vector<facet::RenderTexture*> alternatives;
    std::vector<int32_t> freeSlots;
    uint32_t changeCounter = 0;
    bool useReplacements = false;

private:
    std::unordered_map<uint64_t, Lookup> byHash;
};

} // namespace Prism
