// Where a reinterpretation finds its palette: the texture cache keeps the TMEM image each palette
// was requested from under its TLUT hash. The cache's library builds on this one, so the cache
// implements this narrow view and the framebuffer side never reaches up to it.
#pragma once

#include <cstdint>

#include "facet/render_interface.hpp"

namespace Prism {

class PaletteSource {
public:
    virtual ~PaletteSource() = default;
    // The GPU texture holding the TMEM image of a TLUT hash, marked used in textureCacheFrame;
    // null when the hash is unknown.
    virtual facet::RenderTexture* usePalette(uint64_t tlutHash, uint64_t textureCacheFrame) = 0;
};

} // namespace Prism
