// TMEM words that hold framebuffer data, the framebuffer tiles they were loaded from, and the
// tile-copy slots that hold those tiles' pictures on the GPU.
#include <xxhash.h>

#include <algorithm>

#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {

// Hashes the raw bytes of the struct, so padding would count as well. Two tiles give the same key
// only if they match byte for byte, and a new field becomes part of the key by itself.
uint64_t FramebufferTile::hash() const { return XXH3_64bits(this, sizeof(*this)); }

// Turns a byte range of RDRAM into a pixel rectangle of the framebuffer, with exclusive right and
// bottom edges. On failure it returns false and leaves the tile untouched.
bool makeFramebufferTile(const Framebuffer& fb, uint32_t loadStart, uint32_t loadEnd, uint32_t lineWidth, uint32_t rows,
                         FramebufferTile& tile) {
    // 4-bit framebuffers have no whole bytes per pixel to place a load by.
    if (fb.siz == 0) return false;
    const uint64_t rowBytes = fb.imageRowBytes(fb.width);
    // Bytes per pixel: siz 1 gives 1, siz 2 gives 2 and siz 3 gives 4.
    const uint64_t b = (1u << fb.siz) >> 1;
    if (rowBytes == 0) return false;

    // A load that starts above the framebuffer moves down by whole rows.
    uint64_t a = loadStart;
    // Whole rows keep the column. With rows of 640 bytes and a load starting 100 bytes before the
    // framebuffer, the start moves by 640 and lands at byte 540 of row 0.
    if (a < fb.addressStart) a += ((fb.addressStart - a + rowBytes - 1) / rowBytes) * rowBytes;
    if (a >= fb.addressEnd || a >= loadEnd) return false;
    const uint64_t o = a - fb.addressStart;
    // A load that begins inside a pixel cannot be expressed as a rectangle of whole pixels.
    if (o % b != 0) return false;

    // Counts rows from the top of the framebuffer to the end of the load or of the framebuffer,
    // whichever comes first. A partly covered last row counts as a row.
    const uint64_t rowsTotal = (std::min<uint64_t>(fb.addressEnd, loadEnd) - fb.addressStart + rowBytes - 1) / rowBytes;
    const uint64_t top = o / rowBytes;
    const uint64_t v = o % rowBytes;
    const uint64_t left = v / b;
    // With no line width given, the tile runs to the end of the row. For 2-byte pixels, a 640-byte
    // row and a start at byte 10, left is 5 and right is 5 + 315 = 320.
    uint64_t right = lineWidth != 0 ? left + lineWidth : v / b + (rowBytes - v) / b;
    uint64_t bottom;
    if (rows != 0) {
        bottom = top + rows;
    } else {
        // Without a row count, the length decides: less than one row counts as one, and otherwise
        // only whole rows count.
        const uint64_t k = (loadEnd - a < rowBytes) ? 1 : (loadEnd - a) / rowBytes;
        // A load that starts in mid-row and spans several rows wraps from one row into the next,
        // so its pixels do not form a rectangle.
        if (v != 0 && k > 1) return false;
        bottom = top + k;
    }
    right = std::min<uint64_t>(fb.width, right);
    bottom = std::min<uint64_t>({uint64_t(fb.height), bottom, rowsTotal});
    if (top >= bottom || left >= right) return false;

    tile = FramebufferTile();
    tile.address = fb.addressStart;
    tile.siz = fb.siz;
    tile.fmt = fb.format;
    tile.left = uint32_t(left);
    tile.top = uint32_t(top);
    tile.right = uint32_t(right);
    tile.bottom = uint32_t(bottom);
    // Keeps the requested width even where the right edge was clipped, since findTMEMRegion
    // compares this value with the line width of the texture being sampled.
    tile.lineWidth = lineWidth != 0 ? lineWidth : uint32_t(right - left);
    tile.ditherPattern = fb.bestDitherPattern();
    return true;
}

// Records one region, or two that lie 256 words apart when the load is split. The tile holds just
// an address at first. Callers that know the rectangle fill it in through newRegions.
void FramebufferManager::insertTMEMRegion(uint32_t address, uint32_t tmemStart, uint32_t wordCount, uint32_t mask,
                                          bool split, bool drawnThisFrame,
                                          std::vector<FramebufferTMEMRegion*>* newRegions) {
    if (newRegions != nullptr) newRegions->clear();
    const size_t first = regions.size();
    for (uint32_t base : {0u, 256u}) {
        if (base != 0 && !split) break;
        FramebufferTMEMRegion region;
        region.tmemStart = base + (tmemStart & mask);
        region.tmemEnd = region.tmemStart + wordCount;
        region.tile.address = address;
        region.drawnThisFrame = drawnThisFrame ? 1 : 0;
        regions.push_back(region);
    }
    // The pointers are gathered after the last push_back, because growth of the vector may move
    // the regions. They stay good only until regions is next changed.
    if (newRegions != nullptr) {
        for (size_t i = first; i < regions.size(); ++i) newRegions->push_back(&regions[i]);
    }
}

// Removes a word range from the recorded regions before or apart from any new load. The size is
// mask + 1, so the mask must be one less than a power of two.
void FramebufferManager::discardTMEMRegions(uint32_t start, uint32_t count, uint32_t mask) {
    const uint32_t size = mask + 1;
    const uint32_t s = start & mask;
    const uint64_t e = uint64_t(s) + count;
    auto discardRange = [this](uint32_t rs, uint32_t re) {
        // The count is fixed before the loop. Pieces appended by a split begin at the end of the
        // range, so they need no visit.
        const size_t existing = regions.size();
        for (size_t i = 0; i < existing; ++i) {
            FramebufferTMEMRegion& r = regions[i];
            if (!(r.tmemStart < re && r.tmemEnd > rs)) continue;
            if (r.tmemStart >= rs && r.tmemEnd <= re) {
                r.tmemEnd = r.tmemStart;
            } else if (r.tmemStart >= rs) {
                r.tmemStart = re;
                // A trimmed region no longer matches the picture of its tile, so the tile is
                // dropped. The region itself stays, because its drawnThisFrame flag still counts
                // in lookups.
                r.tile = FramebufferTile();
            } else if (r.tmemEnd <= re) {
                r.tmemEnd = rs;
                r.tile = FramebufferTile();
            } else {
                r.tile = FramebufferTile();
                // The range lies inside the region, which leaves a piece on each side. The front
                // piece is finished before push_back, since that call may move the vector and
                // leave r dangling.
                FramebufferTMEMRegion rest = r;
                rest.tmemStart = re;
                r.tmemEnd = rs;
                regions.push_back(rest);
            }
        }
        regions.erase(std::remove_if(regions.begin(), regions.end(),
                                     [](const FramebufferTMEMRegion& r) { return r.tmemStart == r.tmemEnd; }),
                      regions.end());
    };
    // The range wraps past the end. With size 512, start 500 and count 20, it clears 500 to 512
    // and then 0 to 8. The second part stops at the start, so nothing is cleared twice.
    if (e > size) {
        discardRange(s, size);
        discardRange(0, std::min<uint32_t>(count - (size - s), s));
    } else {
        discardRange(s, uint32_t(e));
    }
}

// Finds a tile picture for a texture at this TMEM address. A result without a tile copy can still
// have drawnThisFrame set, so callers can tell that framebuffer data lies there.
FramebufferTMEMMatch FramebufferManager::findTMEMRegion(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz,
                                                        uint8_t fmt) const {
    FramebufferTMEMMatch match;
    const bool rgba32 = siz == 3 && fmt == 0;
    // This format is split across two halves 256 words apart, so the lookup uses the lower half
    // and checks the upper one further down.
    const uint32_t address = rgba32 ? tmemAddress % 256 : tmemAddress;
    const FramebufferTMEMRegion* found = nullptr;
    for (const FramebufferTMEMRegion& r : regions) {
        if (address < r.tmemStart || address >= r.tmemEnd) continue;
        // The loop goes on after a tile is found, so that the flag covers all regions holding this
        // address. The first valid tile in insertion order wins.
        match.drawnThisFrame = match.drawnThisFrame || r.drawnThisFrame != 0;
        if (found == nullptr && r.tile.valid()) found = &r;
    }
    if (found == nullptr) return match;
    const FramebufferTile& tile = found->tile;
    uint32_t width = tile.right - tile.left;
    const uint32_t height = tile.bottom - tile.top;
    bool reinterpret;
    // At 16 bits, format 0 and the depth format can stand in for each other without conversion.
    // Other differences in format need a reinterpretation.
    if (siz == 2 && tile.siz == 2) {
        const bool colorAndDepth =
            (fmt == 0 && tile.fmt == FramebufferFormatDepth) || (fmt == FramebufferFormatDepth && tile.fmt == 0);
        reinterpret = !(fmt == tile.fmt || colorAndDepth);
    } else {
        reinterpret = tile.siz == 1 || fmt != tile.fmt;
    }
    if (lineWidth != tile.lineWidth || siz != tile.siz) {
        // The same bytes per row seen as smaller pixels. A tile of siz 2 and line width 32 matches
        // siz 1 with line width 64, and its width doubles. Any other line width is no match.
        if (tile.lineWidth < lineWidth && tile.siz > siz) {
            const uint32_t shift = tile.siz - siz;
            if (lineWidth != (tile.lineWidth << shift)) return match;
            width <<= shift;
        } else if (tile.lineWidth > lineWidth && tile.siz < siz) {
            const uint32_t shift = siz - tile.siz;
            if (tile.lineWidth != (lineWidth << shift)) return match;
            width >>= shift;
        } else {
            return match;
        }
        reinterpret = true;
    }
    if (rgba32) {
        // Both halves must come from the same copy and cover matching words. If one was
        // overwritten since, the picture no longer describes what TMEM holds.
        const bool twin = std::any_of(regions.begin(), regions.end(), [&](const FramebufferTMEMRegion& r) {
            return r.tileCopyId == found->tileCopyId && r.tmemStart == found->tmemStart + 256 &&
                   r.tmemEnd == found->tmemEnd + 256;
        });
        if (!twin) return match;
    }
    match.tileCopyId = found->tileCopyId;
    match.width = width;
    match.height = height;
    match.lineWidth = lineWidth;
    // The siz and fmt reported are those of the stored tile, the source side of a
    // reinterpretation, while the width is already in pixels of the requested siz.
    match.siz = tile.siz;
    match.fmt = tile.fmt;
    match.reinterpret = reinterpret;
    return match;
}

// Reuses a slot not yet taken in this frame whose texture has the same rounded size, and otherwise
// makes a new one. The search passes over the whole map before that, so largest + 1 is an id not
// in use.
uint64_t FramebufferManager::obtainTileCopyId(uint32_t width, uint32_t height) {
    const uint32_t w = (width + 31u) & ~31u, h = (height + 31u) & ~31u;
    uint64_t largest = 0;
    for (auto& [id, copy] : tileCopies) {
        largest = std::max(largest, id);
        if (copy->lastUsedFrame != tileCopyFrameCounter && copy->textureWidth == w && copy->textureHeight == h) {
            copy->width = width;
            copy->height = height;
            // Takes the slot for the rest of the frame, so a later tile cannot overwrite a picture
            // that is still needed.
            copy->lastUsedFrame = tileCopyFrameCounter;
            return id;
        }
    }
    auto copy = std::make_unique<FramebufferTileCopy>();
    copy->id = largest + 1;
    copy->width = width;
    copy->height = height;
    copy->lastUsedFrame = tileCopyFrameCounter;
    const uint64_t id = copy->id;
    tileCopies.emplace(id, std::move(copy));
    return id;
}

FramebufferTileCopy* FramebufferManager::findTileCopy(uint64_t id) {
    auto it = tileCopies.find(id);
    return it != tileCopies.end() ? it->second.get() : nullptr;
}

FramebufferTileCopy& FramebufferManager::findOrCreateTileCopy(uint64_t id) {
    std::unique_ptr<FramebufferTileCopy>& slot = tileCopies[id];
    if (slot == nullptr) {
        slot = std::make_unique<FramebufferTileCopy>();
        slot->id = id;
        // A slot made here has not been handed out this frame.
        slot->lastUsedFrame = tileCopyFrameCounter - 1;
    }
    return *slot;
}

// Moving the counter on frees the tile-copy slots for reuse and makes the ids cached on each
// framebuffer out of date.
void FramebufferManager::advanceFrame() {
    texturePool.resetUsage();
    reinterpretations.clear();
    ++tileCopyFrameCounter;
}

} // namespace Prism

namespace Prism {

namespace {

// Whether a load of [start, end) reads rows of the framebuffer drawn in this frame.
bool loadOverlapsDrawnRows(const Framebuffer& fb, uint32_t start, uint32_t end) {
    // Computed in 64 bits, so a framebuffer near the top of the address range does not wrap to a
    // small end address.
    const uint64_t drawnEnd = uint64_t(fb.addressStart) + uint64_t(fb.imageRowBytes(fb.width)) * fb.maxHeight;
    return fb.addressStart < end && drawnEnd > start;
}

} // namespace

// Links a TMEM load to the framebuffer it reads and queues a tile copy if this rectangle has none
// yet. When no framebuffer covers the range, nothing is recorded.
void FramebufferManager::recordFramebufferLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start,
                                               uint32_t end, uint32_t lineWidth, uint32_t rows, bool split,
                                               std::vector<FramebufferOperation>& pendingOperations) {
    Framebuffer* fb = findMostRecent(start, end);
    if (fb == nullptr) return;
    FramebufferTile tile;
    const bool ok = makeFramebufferTile(*fb, start, end, lineWidth, rows, tile);
    const bool drawn = loadOverlapsDrawnRows(*fb, start, end);
    const uint32_t count = std::min<uint32_t>(wordCount, 512);
    // The data comes from a framebuffer but does not form a usable tile. The region is still
    // recorded, so lookups can report it as drawn this frame, without a picture.
    if (!ok) {
        insertTMEMRegion(fb->addressStart, tmemStart, count, mask, split, drawn, nullptr);
        return;
    }
    insertTMEMRegion(fb->addressStart, tmemStart, count, mask, split, drawn, &newTMEMRegions);
    // Cached ids hold for one frame and one state of the framebuffer. After a further change, the
    // same rectangle needs a new copy to show the new pixels.
    if (fb->tileCopyIdsFrame != tileCopyFrameCounter || fb->tileCopyIdsStamp != fb->modificationStamp) {
        fb->tileCopyIds.clear();
        fb->tileCopyIdsFrame = tileCopyFrameCounter;
        fb->tileCopyIdsStamp = fb->modificationStamp;
    }
    const uint64_t digest = tile.hash();
    uint64_t id;
    auto it = fb->tileCopyIds.find(digest);
    // The same tile loaded again shares the earlier picture, and no second operation is queued.
    if (it != fb->tileCopyIds.end()) {
        id = it->second;
    } else {
        id = obtainTileCopyId(tile.right - tile.left, tile.bottom - tile.top);
        // This side's record says where the copy comes from too: the inspector reads it here.
        FramebufferTileCopy& copy = *findTileCopy(id);
        copy.address = tile.address;
        copy.left = tile.left;
        copy.top = tile.top;
        pendingOperations.push_back(makeTileCopyOperation(id, tile));
        fb->tileCopyIds.emplace(digest, id);
    }
    // Both halves of a split load get the same tile and id, which the check for the second half in
    // findTMEMRegion depends on.
    for (FramebufferTMEMRegion* region : newTMEMRegions) {
        region->tile = tile;
        region->tileCopyId = id;
    }
    // The pointers would dangle once regions changes, so they are not kept past this call.
    newTMEMRegions.clear();
}

// Only marks the words as framebuffer data. No tile is attached and no copy is queued, so
// findTMEMRegion never returns a picture for such a region.
void FramebufferManager::recordPaletteLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t mask, uint32_t start,
                                           uint32_t end, bool split) {
    Framebuffer* fb = findMostRecent(start, end);
    if (fb == nullptr) return;
    insertTMEMRegion(fb->addressStart, tmemStart, std::min<uint32_t>(wordCount, 512), mask, split,
                     loadOverlapsDrawnRows(*fb, start, end), nullptr);
}

} // namespace Prism
