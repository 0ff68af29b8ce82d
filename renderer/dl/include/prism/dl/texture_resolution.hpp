// Texture resolution for a finished frame: the loads of each draw call are replayed into TMEM and
// every texture tile gets the hash of its texture, requested from the texture cache, or of a
// (reinterpreted) framebuffer tile copy. The cache itself lives in the texture library, which
// builds on this one; it is reached through TextureRequests.
#pragma once

#include <cstdint>

#include "prism/dl/rdp.hpp"

namespace Prism {

class State;

// What the display-list side asks of the texture cache. Each hash is requested once until the
// cache evicts it; `tlut` is the palette mode as other-mode-H bits 14-15 in place (0, 0x8000,
// 0xC000), as the cache's hashes and decoder take it.
class TextureRequests {
public:
    virtual ~TextureRequests() = default;
    // The cache's TMEM hash of the tile over the State's TMEM, requested to be decoded from it and
    // dumped when the State's dump folder is set.
    virtual uint64_t requestTMEMTile(State& state, const TileDescriptor& tile, uint16_t width, uint16_t height,
                                     uint32_t tlut, uint64_t frame) = 0;
    // The area hash of [offset, offset + length) of TMEM, requested with the whole TMEM; dumped
    // (as the given tile) only when both sizes lie in 1..4096.
    virtual uint64_t requestTMEMArea(State& state, const TileDescriptor& tile, uint16_t offset, uint16_t length,
                                     uint16_t width, uint16_t height, uint32_t tlut, uint64_t frame) = 0;
    // A texture whose hash the background commands gave, requested without TMEM bytes.
    virtual void requestTextureHash(State& state, uint64_t hash, uint16_t width, uint16_t height, uint64_t frame) = 0;
    // Blocks until every requested texture is on the GPU.
    virtual void waitForUploadQueue() = 0;
    // Evicts the textures unused for a while and forgets their hashes, so they are requested again.
    virtual void evictTextures(uint64_t frame) = 0;
    virtual bool hasReplacement(uint64_t hash) = 0;
};

// XXH3-64 (seed 0) of TMEM bytes [offset, offset + length) followed by the offset and the length
// as 16-bit little-endian values. Bytes past the end of TMEM are left out; offset and length
// are hashed as given.
uint64_t tmemAreaHash(const uint8_t* tmem, uint16_t offset, uint16_t length);

// The 40-byte description of a reinterpretation of a tile copy; its digest names the result
// for the frame.
struct ReinterpretationKey {
    uint8_t sourceSiz = 0;
    uint8_t sourceFmt = 0;
    uint8_t flag = 1;
    uint8_t secondFlag = 1;
    uint32_t offset = 0;
    uint32_t zero = 0;
    int32_t step = -1;
    int32_t minusOne = -1;
    uint8_t spare[4] = {};
    uint64_t sourceId = 0;
    uint64_t tlutHash = 0;
};
static_assert(sizeof(ReinterpretationKey) == 40);

// The key's coordinate adjustment for a tile of `tileSiz` sampling a copy of `sourceSiz` with
// the call's dsdx and the tile's uls (10.2); fixULS is the enhancement "Reinterpretation Fix ULS".
void adjustReinterpretation(ReinterpretationKey& key, uint8_t tileSiz, int16_t dsdx, uint16_t uls, bool fixULS);

} // namespace Prism
