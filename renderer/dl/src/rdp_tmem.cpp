// TMEM loads. The commands only store the tile size and record the load; the bytes are copied
// when the frame's loads are replayed, so TMEM holds exactly what the texture hashes read.
#include <cstdio>
#include <xxhash.h>

#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/texture_resolution.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {
namespace {

// The figures every tile-shaped load is built from.
struct LoadShape {
    uint32_t rowBytes;
    uint32_t start;
    int32_t words; // per row (entries for a palette)
    int32_t rows;
    bool split;
};

LoadShape tileShape(const TileDescriptor& d, const TextureImage& t, bool palette) {
    LoadShape s;
    s.rowBytes = (uint32_t(t.width) << t.siz) >> 1;
    s.start = t.address + (((uint32_t(d.uls) >> 2) << t.siz) >> 1) + s.rowBytes * (uint32_t(d.ult) >> 2);
    const int32_t texels = int32_t(d.lrs >> 2) - int32_t(d.uls >> 2);
    s.words = palette ? texels + 1 : texels < 0 ? 0 : (texels >> (4 - (d.siz & 3))) + 1;
    s.rows = int32_t(d.lrt >> 2) - int32_t(d.ult >> 2) + 1;
    s.split = d.fmt == 0 && d.siz == 3;
    return s;
}

// One 8-byte RDRAM word into TMEM at t; split loads put the red/green and blue/alpha pairs
// into the two halves. Every index is masked inside TMEM.
void storeWord(uint8_t* tmem, uint32_t t, uint32_t swap, const uint8_t b[8], bool split) {
    if (!split) {
        for (uint32_t i = 0; i < 8; ++i) tmem[((t + i) ^ swap) & 0xFFF] = b[i];
        return;
    }
    static constexpr int kLow[4] = {0, 1, 4, 5};
    static constexpr int kHigh[4] = {2, 3, 6, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t a = ((t + i) ^ swap) & 0x7FF;
        tmem[a] = b[kLow[i]];
        tmem[a | 0x800] = b[kHigh[i]];
    }
}

// The rows of a tile or palette load. Rows that later rows of the same load would overwrite after
// the wrap are not copied; odd rows exchange the 32-bit halves of each word. A palette entry is
// two bytes spread over the whole word.
template <typename ReadByte>
void copyRows(uint8_t* tmem, const LoadShape& s, const TileDescriptor& d, uint32_t stride, uint32_t perRow,
              uint32_t rows, bool palette, ReadByte read) {
    const uint32_t mask = s.split ? 0x7F8 : 0xFF8;
    const uint32_t wrap = s.split ? 0x7FF : 0xFFF;
    const uint32_t rowTmemBytes = s.split ? perRow * 4 : perRow * 8;
    uint32_t src = s.start;
    uint32_t row = (uint32_t(d.tmem) * 8) & mask;
    uint32_t swap = 0;
    if (d.line != 0 && stride >= rowTmemBytes) {
        const uint32_t kept = (stride + (s.split ? 2048 : 4096) - 1) / stride;
        if (kept < rows) {
            const uint32_t skipped = rows - kept;
            src += skipped * s.rowBytes;
            row = (uint32_t(d.tmem) * 8 + skipped * stride) & mask;
            swap = (skipped & 1) ? 4 : 0;
            rows = kept;
        }
    }
    const uint32_t entryBytes = palette ? 2 : 8;
    for (uint32_t y = 0; y < rows; ++y) {
        uint32_t tm = row, a = src;
        for (uint32_t x = 0; x < perRow; ++x, a += entryBytes) {
            uint8_t b[8];
            for (uint32_t i = 0; i < 8; ++i) b[i] = read(a + (palette ? (i & 1) : i));
            storeWord(tmem, tm, swap, b, s.split);
            tm = (tm + (s.split ? 4 : 8)) & wrap;
        }
        row = (row + stride) & wrap;
        src += s.rowBytes;
        swap ^= 4;
    }
}

} // namespace

uint8_t RDP::rdramByte(uint32_t address) const {
    // Bytes past the end of RDRAM read as zero.
    return address < state->rdramSize ? state->rdram[address ^ 3] : 0;
}

void RDP::traceCopy(uint32_t which, uint32_t start, uint32_t words, uint32_t rows) {
    if (++copyCalls[which] % 500 != 0) return;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 256; ++i) sum += rdramByte(start + i);
    std::fprintf(stderr, "[hsk][tmemload#%d] src=0x%X words=%u rows=%u first256sum=0x%X\n", int(copyCalls[which]),
                 start, words, rows, sum);
}

void RDP::loadTileOperation(const TileDescriptor& d, const TextureImage& t, bool deferred) {
    const LoadShape s = tileShape(d, t, false);
    if (s.words < 1 || s.rows < 1) return;
    const uint32_t n = uint32_t(s.words);
    uint32_t h = uint32_t(s.rows);
    if (deferred) {
        const uint32_t end = s.start + s.rowBytes * (h - 1) + n * 8;
        checkImageOverlap(s.start, end);
        const uint32_t count = (uint32_t(d.line) * 8 * (h - 1) + (n << (s.split ? 2 : 3))) >> 3;
        const uint32_t mask = s.split ? 255 : 511;
        // The load overwrites these TMEM words, whatever framebuffer data they held.
        state->framebufferManager->discardTMEMRegions(d.tmem, count, mask);
        checkFramebufferLoad(d.tmem, count, mask, s.start, end,
                             uint32_t(d.line) << (4 + (s.split ? 1 : 0) - (d.siz & 3)), h, s.split);
        return;
    }
    traceCopy(s.split ? 1 : 0, s.start, n, h);
    copyRows(TMEM, s, d, uint32_t(d.line) * 8, n, h, false, [this](uint32_t a) { return rdramByte(a); });
}

void RDP::loadTLUTOperation(const TileDescriptor& d, const TextureImage& t, bool deferred) {
    const LoadShape s = tileShape(d, t, true);
    if (s.words < 1 || s.rows < 1) return;
    const uint32_t e = uint32_t(s.words);
    uint32_t h = uint32_t(s.rows);
    if (deferred) {
        const uint32_t end = s.start + s.rowBytes * (h - 1) + e * 8;
        checkImageOverlap(s.start, end);
        const uint32_t count = (uint32_t(d.line) * 32 * (h - 1) + (e << (s.split ? 0 : 1))) >> 3;
        const uint32_t mask = s.split ? 255 : 511;
        state->framebufferManager->discardTMEMRegions(d.tmem, count, mask);
        checkPaletteLoad(d.tmem, count, mask, s.start, end, s.split);
        return;
    }
    traceCopy(s.split ? 5 : 4, s.start, e, h);
    copyRows(TMEM, s, d, uint32_t(d.line) * 32, e, h, true, [this](uint32_t a) { return rdramByte(a); });
}

void RDP::loadBlockOperation(const TileDescriptor& d, const TextureImage& t, bool deferred) {
    if (d.lrs < d.uls || d.lrs >= 2048) return;
    const uint32_t rowBytes = (uint32_t(t.width) << t.siz) >> 1;
    const uint32_t start = t.address + ((uint32_t(d.uls) << t.siz) >> 1) + rowBytes * d.ult;
    const uint32_t n = (uint32_t(d.lrs - d.uls) >> (4 - (d.siz & 3))) + 1;
    const bool split = d.fmt == 0 && d.siz == 3;
    if (deferred) {
        const uint32_t end = start + n * 8;
        checkImageOverlap(start, end);
        const uint32_t count = (n << (split ? 2 : 3)) >> 3;
        const uint32_t mask = split ? 255 : 511;
        state->framebufferManager->discardTMEMRegions(d.tmem, count, mask);
        checkFramebufferLoad(d.tmem, count, mask, start, end, 0, 0, split);
        return;
    }
    traceCopy(split ? 3 : 2, start, n, 1);
    const uint32_t wrap = split ? 0x7FF : 0xFFF;
    const uint32_t dxt = d.lrt;
    uint32_t tm = (uint32_t(d.tmem) * 8) & (split ? 0x7F8 : 0xFF8);
    uint32_t swap = 0, counter = 0, a = start;
    for (uint32_t x = 0; x < n; ++x, a += 8) {
        uint8_t b[8];
        for (uint32_t i = 0; i < 8; ++i) b[i] = rdramByte(a + i);
        storeWord(TMEM, tm, swap, b, split);
        // dxt counts towards the next row; each whole row swaps the halves and moves by a line.
        counter += dxt;
        while (counter >= 2048) {
            counter -= 2048;
            swap ^= 4;
            tm = (tm + uint32_t(d.line) * 8) & wrap;
        }
        tm = (tm + (split ? 4 : 8)) & wrap;
    }
}

void RDP::checkImageOverlap(uint32_t start, uint32_t end) {
    const FramebufferPair& pair = state->workload().currentFramebufferPair();
    if (pair.drawColorRect.isEmpty()) return;
    // Whether [start, end) touches the rows the rectangle covers in an image of rowBytes per row.
    auto reads = [&](uint32_t address, uint64_t rowBytes, const FixedRect& drawn) {
        const int64_t top = drawn.top(false);
        const int64_t bottom = drawn.bottom(true);
        const int64_t first = int64_t(address) + int64_t(rowBytes) * top;
        const int64_t last = first + int64_t(rowBytes) * (bottom - top);
        return int64_t(end) > first && int64_t(start) < last;
    };
    const uint64_t colorRowBytes = (uint64_t(pair.colorImage.width) << pair.colorImage.siz) >> 1;
    if (reads(pair.colorImage.address, colorRowBytes, pair.drawColorRect)) {
        colorImageChanged = true;
    } else if (pair.depthWrite && !pair.drawDepthRect.isEmpty() &&
               reads(pair.depthAddress, uint64_t(pair.colorImage.width) * 2, pair.drawDepthRect)) {
        depthImageChanged = true;
    } else {
        return;
    }
    // The draws that follow go to a new pair, whose textures can see what this one drew.
    state->flushDrawCall();
    state->submitFramebufferPair(colorImageChanged ? 1 : 2);
}

void RDP::checkFramebufferLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                               uint32_t lineWidth, uint32_t rows, bool split) {
    if (!state->copyWithGPU()) return;
    state->framebufferManager->recordFramebufferLoad(tmemStart, wordCount, mask, start, end, lineWidth, rows, split,
                                                     state->pendingOperations);
}

void RDP::checkPaletteLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start, uint32_t end,
                           bool split) {
    if (!state->copyWithGPU()) return;
    state->framebufferManager->recordPaletteLoad(tmemStart, wordCount, mask, start, end, split);
}

void RDP::replayLoad(const LoadOperation& op) {
    tmemLoadOperations[op.tile.tmem & 511] = op;
    switch (op.type) {
    case LoadOperation::Tile: loadTileOperation(op.tile, op.texture, false); break;
    case LoadOperation::Block: loadBlockOperation(op.tile, op.texture, false); break;
    case LoadOperation::TLUT: loadTLUTOperation(op.tile, op.texture, false); break;
    default: break;
    }
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& d = storeTileSize(tile, uls, ult, lrs, lrt);
    // Right edge left of the left one, or the last row above the first: only the size is kept.
    if (lrs < uls || (lrt >> 2) < (ult >> 2)) return;
    loadTileOperation(d, texture, true);
    state->workload().loadOperations.push_back(
        LoadOperation{LoadOperation::Tile, d, texture, tile, uls, ult, lrs, lrt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    TileDescriptor& d = storeTileSize(tile, uls, ult, lrs, dxt);
    if (lrs < uls || lrs >= 2048) return;
    loadBlockOperation(d, texture, true);
    state->workload().loadOperations.push_back(
        LoadOperation{LoadOperation::Block, d, texture, tile, uls, ult, lrs, dxt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& d = tiles[tile & 7];
    if (++tlutCalls % 200 == 0) {
        std::fprintf(stderr, "[hsk][loadtlut#%d] tile=%d uls=%d lrs=%d (tmem=0x%X)\n", int(tlutCalls), int(tile),
                     int(uls >> 2), int(lrs >> 2), unsigned(d.tmem) * 8);
    }
    storeTileSize(tile, uls, ult, lrs, lrt);
    // An empty palette (end before start, or no rows): only the size is kept.
    if ((lrs >> 2) < (uls >> 2) || (lrt >> 2) < (ult >> 2)) return;
    loadTLUTOperation(d, texture, true);
    state->workload().loadOperations.push_back(
        LoadOperation{LoadOperation::TLUT, d, texture, tile, uls, ult, lrs, lrt});
    state->markAttribute(DrawAttribute::Texture);
}

// The two-dimensional background command's framebuffer fast path: whether the rectangle of the
// texture image is a tile of a framebuffer the GPU holds.
bool RDP::checkBackgroundFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (lrs < uls || !state->copyWithGPU()) return false;
    TileDescriptor d = tiles[tile & 7];
    d.uls = uls, d.ult = ult, d.lrs = lrs, d.lrt = lrt;
    const LoadShape s = tileShape(d, texture, false);
    if (s.words < 1 || s.rows < 1) return false;
    const uint32_t h = uint32_t(s.rows);
    const uint32_t end = s.start + s.rowBytes * (h - 1) + uint32_t(s.words) * 8;
    checkImageOverlap(s.start, end);
    Framebuffer* fb = state->framebufferManager->findMostRecent(s.start, end);
    if (fb == nullptr) return false;
    FramebufferTile unused;
    return makeFramebufferTile(*fb, s.start, end, uint32_t(d.line) << ((s.split ? 5 : 4) - (d.siz & 3)), h, unused);
}

// The digest the background's replacement texture is looked up by: the image's bytes as the game
// sees them, then its format, pixel size and the two 16-bit values of the background record.
bool RDP::hashBackgroundLoad(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t a, uint8_t b,
                             uint16_t c, uint16_t d16, uint64_t& hashOut) {
    if (lrs < uls) return false;
    TileDescriptor d = tiles[tile & 7];
    d.uls = uint16_t(uls & 0xFFFC), d.ult = uint16_t(ult & 0xFFFC), d.lrs = uint16_t(lrs & 0xFFFC),
    d.lrt = uint16_t(lrt & 0xFFFC);
    const LoadShape s = tileShape(d, texture, false);
    const uint32_t h = s.rows > 0 ? uint32_t(s.rows) : 0;
    const uint32_t n = s.words > 0 ? uint32_t(s.words) : 0;
    const uint64_t end = h == 0 || n == 0 ? s.start : uint64_t(s.start) + uint64_t(s.rowBytes) * (h - 1) + n * 8;
    XXH3_state_t* digest = XXH3_createState();
    XXH3_64bits_reset(digest);
    uint8_t chunk[256];
    size_t used = 0;
    for (uint64_t at = s.start; at < end; ++at) {
        chunk[used++] = rdramByte(uint32_t(at)); // past the end of RDRAM: zero, as the loads read it
        if (used == sizeof chunk) {
            XXH3_64bits_update(digest, chunk, used);
            used = 0;
        }
    }
    const uint8_t tail[6] = {a, b, uint8_t(c), uint8_t(c >> 8), uint8_t(d16), uint8_t(d16 >> 8)};
    XXH3_64bits_update(digest, chunk, used);
    XXH3_64bits_update(digest, tail, sizeof tail);
    hashOut = XXH3_64bits_digest(digest);
    XXH3_freeState(digest);
    return state->textureRequests != nullptr && state->textureRequests->hasReplacement(hashOut);
}

} // namespace Prism
