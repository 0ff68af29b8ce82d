// Which texture hashes the cache already has, the hashing of new textures and their upload
// requests, and the texture dumps that let pack authors identify a texture and its sources.
// Runs on the display-list thread only; no lock.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "prism/dl/rdp.hpp"

namespace Prism {

class State;
class TextureCache;

enum class TLUTType : uint32_t { None = 0, RGBA16 = 1, IA16 = 2 };

// The draw's TLUT mode (other-mode bits) as a palette type.
TLUTType tlutTypeOf(uint32_t tlutMode);

struct TextureRegistry {
    std::set<uint64_t> knownHashes;
    std::set<uint64_t> dumpedHashes;

    void registerHash(State& state, TextureCache& cache, uint64_t creationFrame, uint16_t width, uint16_t height,
                      uint64_t hash);
    uint64_t registerRawTMEM(State& state, const TileDescriptor& tile, TextureCache& cache, uint64_t creationFrame,
                             uint16_t tmemStart, uint16_t tmemLength, uint16_t width, uint16_t height, uint32_t tlut);
    uint64_t registerTile(State& state, const TileDescriptor& tile, TextureCache& cache, uint64_t creationFrame,
                          uint16_t width, uint16_t height, uint32_t tlut);
    void forgetHashes(const std::vector<uint64_t>& hashes);
    // Files under the State's dump folder named after the hash; ranges reaching past RDRAM are
    // cut at its end.
    void dumpTexture(uint64_t hash, State& state, const TileDescriptor& tile, uint16_t width, uint16_t height,
                     uint32_t tlut);
};

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Prism
