// A pack's low-mip cache ("prism-low-mip-cache.bin"): the smallest mip levels of its pictures,
// laid out so the whole file is one upload buffer the level copies read from as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facet/render_interface.hpp"
#include "textures/replacement_map.hpp"

namespace Prism {

constexpr const char* LowMipCacheFilename = "prism-low-mip-cache.bin";
constexpr uint32_t LowMipCacheMagic = 0x434D4F4C; // "LOMC"

struct LowMipCacheLevel {
    uint64_t offset = 0; // from the start of the file, a multiple of 512
    uint32_t size = 0;
    uint32_t rowPitch = 0;
};

struct LowMipCacheEntry {
    std::string path; // '\' turned into '/'
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0; // DXGI code
    std::vector<LowMipCacheLevel> levels;
};

// Reads the entries of a whole cache file; false when any entry is damaged: a bad magic or
// version, or a header, array, path or level that reaches past the end of the file.
bool parseLowMipCache(const uint8_t* data, uint64_t size, std::vector<LowMipCacheEntry>& entries);

// Parses the file and records its textures' copies into commandList (open); false leaves the
// map without any entry of this file. Paths already in the map keep their texture. Entries
// that cannot become a texture (no render format, a level too small for its footprint) are
// skipped.
bool loadLowMipCache(facet::RenderDevice& device, facet::RenderCommandList& commandList, const uint8_t* data,
                     uint64_t size, std::unique_ptr<facet::RenderBuffer>& uploadBuffer,
                     LowMipCacheTextureMap& lowMipCacheTextures, uint64_t& totalMemory);

} // namespace Prism
