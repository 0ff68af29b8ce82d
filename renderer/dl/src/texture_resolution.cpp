// Texture resolution at the full sync: each draw call's loads are replayed so TMEM holds what the
// game had loaded before the call, then every tile of the call gets its texture's hash.
#include "prism/dl/texture_resolution.hpp"

#include <algorithm>
#include <bit>

#include <xxhash.h>

#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_configuration.hpp"

namespace Prism {

uint64_t tmemAreaHash(const uint8_t* tmem, uint16_t offset, uint16_t length) {
    const uint32_t start = std::min<uint32_t>(offset, RDP::kTMEMSize);
    // The area is cut at the end of TMEM: offset 4000 with length 256 hashes only the last 96
    // bytes, and an offset past the end hashes none.
    const uint32_t inside = std::min<uint32_t>(length, RDP::kTMEMSize - start);
    XXH3_state_t* hashState = XXH3_createState();
    XXH3_64bits_reset(hashState);
    XXH3_64bits_update(hashState, tmem + start, inside);
    // The requested offset and length go into the hash uncut, so equal bytes from different areas
    // get different hashes. Writing them out byte by byte makes the result independent of the
    // host's byte order.
    const uint8_t tail[4] = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(length), uint8_t(length >> 8)};
    XXH3_64bits_update(hashState, tail, sizeof(tail));
    const uint64_t hash = XXH3_64bits_digest(hashState);
    XXH3_freeState(hashState);
    return hash;
}

// Handles a tile with smaller texels than its source that is drawn skipping texels. A dsdx of 1024
// is one texel per pixel, so only whole power-of-two steps of 2 or more pass, and uls must be a
// whole texel. In all other cases the key keeps its values.
void adjustReinterpretation(ReinterpretationKey& key, uint8_t tileSiz, int16_t dsdx, uint16_t uls, bool fixULS) {
    if (tileSiz >= key.sourceSiz || dsdx < 2048 || dsdx % 1024 != 0 || uls % 4 != 0) return;
    const uint32_t s = uint32_t(dsdx) / 1024;
    if (!std::has_single_bit(s)) return;
    key.step = -int32_t(s);
    // With dsdx 4096 and uls 24 the step is 4 and the start is texel 6, which gives step -4 and
    // offset 6 % 4 = 2.
    key.offset = (uint32_t(uls) / 4) % s;
    // A 4-bit tile on a 16-bit source allows 1 << 2 = 4 texels: uls 12 is texel 3 and clears the
    // flag, uls 24 is texel 6 and leaves it.
    if (fixULS && (1u << (key.sourceSiz - tileSiz)) >= uint32_t(uls) / 4) key.flag = 0;
}

namespace {

// The palette area a tile reads: the upper half of TMEM, or one 16-entry bank for 4-bit tiles.
void paletteArea(const TileDescriptor& tile, uint16_t& offset, uint16_t& length) {
    if (tile.siz != 0) {
        offset = 2048;
        length = 2048;
    } else {
        // Banks start 128 bytes apart, so palette 3 begins at 2048 + 3 * 128 = 2432.
        offset = uint16_t(2048 + (tile.palette & 15) * 128);
        length = 256;
    }
}

} // namespace

// Walks the pair's calls in drawing order, because each replay changes the TMEM that later calls
// hash. Pairs must come in ascending order for the same reason. The cursors end one past the
// highest load and tile seen, and a pair index out of range does nothing.
void State::resolveTextures(Workload& w, uint32_t pairIndex, uint32_t& loadCursor, uint32_t& tileCursor) {
    if (pairIndex >= w.framebufferPairs.size()) return;
    FramebufferPair& pair = w.framebufferPairs[pairIndex];
    const uint64_t frame = w.sequence;
    // Without an enhancement configuration the fix is on.
    const bool fixULS =
        deviceContext.enhancementConfig == nullptr || deviceContext.enhancementConfig->reinterpretationFixULS;
    TextureRequests* requests = textureRequests;
    const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
    for (uint32_t p = 0; p < projections; ++p) {
        for (const DrawCall& call : pair.projections[p].drawCalls) {
            // Load records outside the workload's list are not replayed.
            if (uint64_t(call.loadIndex) + call.loadCount <= w.loadOperations.size()) {
                for (uint32_t i = 0; i < call.loadCount; ++i) rdp->replayLoad(w.loadOperations[call.loadIndex + i]);
                loadCursor = std::max(loadCursor, call.loadIndex + call.loadCount);
            }
            // The loads above were replayed before this test, so TMEM stays right for later calls
            // even when this call's tiles are skipped. The 64-bit sum keeps a huge index from
            // wrapping into range.
            if (uint64_t(call.tileIndex) + call.tileCount > w.drawCallTiles.size()) continue;
            tileCursor = std::max(tileCursor, call.tileIndex + call.tileCount);
            for (uint32_t i = 0; i < call.tileCount; ++i) {
                DrawCallTile& t = w.drawCallTiles[call.tileIndex + i];
                if (t.valid != 1) continue;
                // Moves the TLUT mode to bit 14, its place in the upper other-mode word.
                const uint32_t tlut = t.tlutMode << 14;
                if (!t.usesTileCopy) {
                    // A tile that already has a hash keeps it and is only requested again under
                    // this frame's number.
                    if (t.hash != 0) {
                        if (requests != nullptr)
                            requests->requestTextureHash(*this, t.hash, t.sampleWidth, t.sampleHeight, frame);
                    } else if (t.rawTMEM) {
                        // Raw TMEM tiles cover the whole memory and get a hash even without a
                        // request queue. Ordinary tiles, in the branch below, keep hash 0 in that
                        // case.
                        t.hash = requests != nullptr
                                     ? requests->requestTMEMArea(*this, t.tile, 0, uint16_t(RDP::kTMEMSize),
                                                                 t.sampleWidth, t.sampleHeight, tlut, frame)
                                     : tmemAreaHash(rdp->TMEM, 0, uint16_t(RDP::kTMEMSize));
                    } else if (requests != nullptr) {
                        t.hash = requests->requestTMEMTile(*this, t.tile, t.sampleWidth, t.sampleHeight, tlut, frame);
                    }
                    continue;
                }
                // The copy is used as it is, so its id stays in the hash field.
                if (t.copyFlags[0] == 0) continue;

                ReinterpretationKey key;
                key.sourceSiz = t.copyFlags[1];
                key.sourceFmt = t.copyFlags[2];
                // Up to here t.hash names the source tile copy; below it is replaced by the id of
                // the reinterpreted copy. Resolving the same tile a second time would take that
                // result as the source.
                key.sourceId = t.hash;
                adjustReinterpretation(key, t.tile.siz, call.dsdx, t.tile.uls, fixULS);
                if (t.tlutMode != 0) {
                    uint16_t offset, length;
                    paletteArea(t.tile, offset, length);
                    // The palette is filed under its area hash for the reinterpretation pass.
                    key.tlutHash = requests != nullptr ? requests->requestTMEMArea(*this, TileDescriptor{}, offset,
                                                                                   length, 0, 0, 0, frame)
                                                       : tmemAreaHash(rdp->TMEM, offset, length);
                }
                // Hashes the key's raw bytes, so every byte of it, padding included, must be set
                // the same way for equal keys to match.
                const uint64_t digest = XXH3_64bits(&key, sizeof(key));
                auto& known = framebufferManager->reinterpretations;
                // The same source, formats, step and palette were met before, so the tile shares
                // that copy's id and no new operation is queued.
                if (auto it = known.find(digest); it != known.end()) {
                    t.hash = it->second;
                    continue;
                }
                const uint64_t id = framebufferManager->obtainTileCopyId(t.copyWidth, t.copyHeight);
                pair.framebufferOperations.push_back(makeReinterpretOperation(
                    key.sourceId, key.sourceSiz, key.sourceFmt, id, t.tile.siz, t.tile.fmt, key.flag, 1,
                    {int32_t(key.offset), 0, key.step, -1}, key.tlutHash, int32_t(t.tlutMode)));
                // Stored in the manager rather than the pair, so later pairs find it as well.
                known[digest] = id;
                t.hash = id;
            }
        }
    }
}

// Goes through all pairs from first to last with shared cursors, so TMEM carries over from one
// pair to the next.
void State::resolveFrameTextures() {
    Workload& w = workload();
    uint32_t loadCursor = 0, tileCursor = 0;
    for (uint32_t i = 0; i < w.framebufferPairs.size(); ++i) resolveTextures(w, i, loadCursor, tileCursor);
    // Every texture the workload's draws use is on the GPU before the workload leaves.
    if (textureRequests != nullptr) textureRequests->waitForUploadQueue();
}

void State::evictUnusedTextures() {
    if (textureRequests != nullptr) textureRequests->evictTextures(frameNumber);
}

} // namespace Prism
