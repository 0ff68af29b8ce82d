// What the inspector's panels need of the texture cache: the "Textures" tab, the replacement
// panel under a texture's hash and a texture's TMEM bytes. The texture controls implement it over
// the renderer's texture cache; the panels only see this, so they do not depend on the cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

struct InspectorTextureControls {
    virtual ~InspectorTextureControls() = default;
    // The tab's content; dumpFolder is the folder textures are dumped to (empty: off).
    virtual void drawTexturesTab(std::u16string& dumpFolder) = 0;
    // Called once per panel frame before any replacement panel.
    virtual void beginPanelFrame() {}
    virtual void drawReplacementPanel(uint64_t hash, int32_t shiftHint) = 0;
    // The TMEM bytes of the texture the cache knows by this hash; false when it knows none.
    virtual bool textureTMEM(uint64_t hash, std::vector<uint8_t>& bytes) = 0;
    // The pool's used, cached and limit bytes and the average stream time in microseconds.
    struct PoolStatistics {
        uint64_t usedBytes = 0, cachedBytes = 0, limitBytes = 0, averageStreamMicroseconds = 0;
    };
    virtual PoolStatistics poolStatistics() = 0;
};

} // namespace Prism
