// Bytes read as a pack's low-mip cache: every entry's header, arrays, path and levels must lie
// inside the file when the parse succeeds.
#include "textures/low_mip_cache.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Prism::LowMipCacheEntry> entries;
    if (!Prism::parseLowMipCache(data, size, entries)) return 0;
    for (const Prism::LowMipCacheEntry& entry : entries) {
        for (const Prism::LowMipCacheLevel& level : entry.levels) {
            if (level.offset % 512 != 0 || level.offset + level.size > size) __builtin_trap();
        }
    }
    return 0;
}
