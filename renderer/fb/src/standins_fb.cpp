/*
 * Answers palette look-ups from a mutex-guarded, process-wide map of TLUT hash to texture, which
 * callers fill and clear by hand; the map holds bare pointers and frees nothing.
 */
#include "prism/fb/standins_fb.hpp"

#include <mutex>
#include <unordered_map>

namespace Prism {

namespace {

std::mutex& paletteLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<uint64_t, facet::RenderTexture*>& palettes() {
    static std::unordered_map<uint64_t, facet::RenderTexture*> map;
    return map;
}

} // namespace

facet::RenderTexture* textureCachePalette(TextureCache*, uint64_t tlutHash, uint64_t) {
    std::lock_guard<std::mutex> guard(paletteLock());
    auto it = palettes().find(tlutHash);
    return it != palettes().end() ? it->second : nullptr;
}

void registerStandinPalette(uint64_t tlutHash, facet::RenderTexture* texture) {
    std::lock_guard<std::mutex> guard(paletteLock());
    // A second registration under the same hash replaces the first.
    palettes()[tlutHash] = texture;
}

void clearStandinPalettes() {
    std::lock_guard<std::mutex> guard(paletteLock());
    palettes().clear();
}

} // namespace Prism
