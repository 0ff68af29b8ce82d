/*
 * Checks the bookkeeping that links texture memory to framebuffers, without needing a device. A
 * load whose source address lies in a framebuffer becomes a rectangle of it, is recorded as a TMEM
 * region and gets a tile copy id. A later lookup by TMEM address finds that copy and says whether
 * the draw has to reinterpret the pixels. Loads that overwrite part of a region trim or split it
 * and take away its tile. Copy ids are given out once per frame and can be used again after the
 * frame advances.
 */
#include <gtest/gtest.h>

#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {
namespace {

// A 16-bit framebuffer of 16 x 8 pixels (32-byte rows) at 0x1000.
Framebuffer& framebuffer16(FramebufferManager& manager, uint8_t siz = 2) {
    Framebuffer* fb = manager.get(0x1000, siz, 16, 8);
    fb->modificationStamp = manager.nextModificationStamp();
    return *fb;
}

TEST(FramebufferTiles, LoadsBecomeRectanglesOfTheFramebuffer) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint32_t start, end, lineWidth, rows;
        bool ok;
        uint32_t left, top, right, bottom;
    };
    const uint32_t base = 0x1000, row = 32;
    // Offsets are divided by the 32-byte row. base + 72 is row 2, byte 8, thus column 4; with
    // width 4 and 3 rows the rectangle is 4, 2 to 8, 5. A start 80 bytes above the base gives -80
    // + 3 x 32 = 16 bytes, or column 8 of the top row. Offset 33 falls in the middle of a 16-bit
    // pixel and is refused.
    const Case cases[] = {
        {"whole framebuffer", 2, base, base + row * 8, 0, 0, true, 0, 0, 16, 8},
        {"more rows than the framebuffer", 2, base, base + row * 20, 0, 0, true, 0, 0, 16, 8},
        {"two and a half rows above, one row", 2, base - 80, base + 40, 0, 0, true, 8, 0, 16, 1},
        {"two and a half rows above, spanning rows", 2, base - 80, base + 100, 0, 0, false, 0, 0, 0, 0},
        {"two and a half rows above, rows given", 2, base - 80, base + 100, 8, 3, true, 8, 0, 16, 3},
        {"odd byte of a 16-bit framebuffer", 2, base + 33, base + 64, 0, 0, false, 0, 0, 0, 0},
        {"line width and rows of the load", 2, base + row * 2 + 8, base + row * 6, 4, 3, true, 4, 2, 8, 5},
        {"rows clipped to the height", 2, base + row * 6, base + row * 8, 16, 5, true, 0, 6, 16, 8},
        {"after the framebuffer", 2, base + row * 8, base + row * 9, 0, 0, false, 0, 0, 0, 0},
        {"4-bit framebuffers are refused", 0, base, base + 64, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FramebufferManager manager;
        Framebuffer& fb = framebuffer16(manager, c.siz);
        FramebufferTile tile;
        EXPECT_EQ(makeFramebufferTile(fb, c.start, c.end, c.lineWidth, c.rows, tile), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(tile.left, c.left) << c.name;
        EXPECT_EQ(tile.top, c.top) << c.name;
        EXPECT_EQ(tile.right, c.right) << c.name;
        EXPECT_EQ(tile.bottom, c.bottom) << c.name;
        // With no line width given, the tile takes the width of its own rectangle.
        EXPECT_EQ(tile.lineWidth, c.lineWidth != 0 ? c.lineWidth : c.right - c.left) << c.name;
        EXPECT_EQ(tile.address, base);
    }
}

// Reduced form of a TMEM region for comparing in tests: its half-open word range and whether it
// still has a valid tile.
struct Span {
    uint32_t start, end;
    bool tile;
    bool operator==(const Span&) const = default;
};

// Keeps the order in which the manager stores the regions, so expected lists must follow that
// order too.
std::vector<Span> spans(const FramebufferManager& m) {
    std::vector<Span> out;
    for (const FramebufferTMEMRegion& r : m.tmemRegions()) out.push_back({r.tmemStart, r.tmemEnd, r.tile.valid()});
    return out;
}

// Regions [10, 20) and [500, 511) with valid tiles.
void plantRegions(FramebufferManager& m) {
    std::vector<FramebufferTMEMRegion*> fresh;
    FramebufferTile tile;
    // One pixel is enough for the tile to count as valid.
    tile.right = tile.bottom = 1;
    m.insertTMEMRegion(0x1000, 10, 10, 511, false, false, &fresh);
    fresh[0]->tile = tile;
    // Each insert refills the list with just its own regions, which is why fresh[0] now means the
    // second one.
    m.insertTMEMRegion(0x1000, 500, 11, 511, false, false, &fresh);
    fresh[0]->tile = tile;
}

TEST(TMEMRegions, DiscardsSplitTrimAndWrap) {
    struct Case {
        const char* name;
        uint32_t start, count;
        std::vector<Span> expected;
    };
    // Discarding 3 words at 13 removes [13, 16) and leaves [10, 13) and [16, 20), the latter added
    // at the end of the list. Starting at 505, 19 words run to 524, which wraps to 12, so the
    // first region loses its start and the second its end. A region that is cut loses its tile,
    // since the tile no longer describes all of it.
    const Case cases[] = {
        {"strictly inside leaves two zeroed parts", 13, 3, {{10, 13, false}, {500, 511, true}, {16, 20, false}}},
        {"covering the whole region removes it", 8, 14, {{500, 511, true}}},
        {"over the start moves the start", 5, 8, {{13, 20, false}, {500, 511, true}}},
        {"over the end moves the end", 15, 10, {{10, 15, false}, {500, 511, true}}},
        {"wrapping past the end trims both ends", 505, 19, {{12, 20, false}, {500, 505, false}}},
        {"elsewhere changes nothing", 100, 50, {{10, 20, true}, {500, 511, true}}},
    };
    for (const Case& c : cases) {
        FramebufferManager m;
        plantRegions(m);
        m.discardTMEMRegions(c.start, c.count, 511);
        EXPECT_EQ(spans(m), c.expected) << c.name;
    }
}

TEST(TMEMRegions, SplitLoadsRecordBothHalvesAndMatchOnlyWithTheirTwin) {
    FramebufferManager m;
    std::vector<FramebufferTMEMRegion*> fresh;
    m.insertTMEMRegion(0x2000, 260, 16, 255, true, true, &fresh);
    ASSERT_EQ(fresh.size(), 2u);
    // The start is wrapped to the lower half, 260 & 255 = 4, and the second region repeats it 256
    // words higher.
    EXPECT_EQ(spans(m), (std::vector<Span>{{4, 20, false}, {260, 276, false}}));
    FramebufferTile tile;
    tile.address = 0x2000;
    tile.siz = 3;
    tile.right = 8;
    tile.bottom = 2;
    tile.lineWidth = 8;
    // Both halves carry the same tile and copy id, because a split lookup accepts a copy only if
    // the twin region has it as well.
    for (FramebufferTMEMRegion* r : fresh) {
        r->tile = tile;
        r->tileCopyId = 7;
    }
    FramebufferTMEMMatch match = m.findTMEMRegion(260, 8, 3, 0);
    EXPECT_EQ(match.tileCopyId, 7u);
    EXPECT_FALSE(match.reinterpret);
    EXPECT_TRUE(match.drawnThisFrame);
    // Without its upper-half twin there is no copy, but the drawn mark stays.
    m.discardTMEMRegions(256, 64, 511);
    // The discard covered [256, 320) and so removed the upper region [260, 276), while the lower
    // one at [4, 20) is untouched.
    match = m.findTMEMRegion(4, 8, 3, 0);
    EXPECT_EQ(match.tileCopyId, 0u);
    EXPECT_TRUE(match.drawnThisFrame);
}

TEST(TMEMRegions, LookupsSayWhenTheDrawMustReinterpret) {
    struct Case {
        const char* name;
        uint8_t tileSiz, tileFmt;
        uint32_t tileLine;
        uint8_t siz, fmt;
        uint32_t line;
        uint64_t id;
        bool reinterpret;
        uint32_t width;
    };
    const Case cases[] = {
        {"16-bit depth as RGBA16", 2, 5, 16, 2, 0, 16, 9, false, 16},
        {"16-bit RGBA as RGBA16", 2, 0, 16, 2, 0, 16, 9, false, 16},
        {"16-bit depth as IA16", 2, 5, 16, 2, 3, 16, 9, true, 16},
        {"8-bit framebuffer as I8", 1, 4, 16, 1, 4, 16, 9, true, 16},
        {"16-bit as 8-bit, twice the line", 2, 0, 16, 1, 2, 32, 9, true, 32},
        {"8-bit as 16-bit, half the line", 1, 2, 16, 2, 0, 8, 9, true, 8},
        {"16-bit as 8-bit, wrong line", 2, 0, 16, 1, 2, 24, 0, false, 0},
    };
    for (const Case& c : cases) {
        FramebufferManager m;
        std::vector<FramebufferTMEMRegion*> fresh;
        m.insertTMEMRegion(0x1000, 0, 64, 511, false, false, &fresh);
        FramebufferTile tile;
        tile.siz = c.tileSiz;
        tile.fmt = c.tileFmt;
        tile.right = 16;
        tile.bottom = 4;
        tile.lineWidth = c.tileLine;
        fresh[0]->tile = tile;
        fresh[0]->tileCopyId = 9;
        const FramebufferTMEMMatch match = m.findTMEMRegion(8, c.line, c.siz, c.fmt);
        EXPECT_EQ(match.tileCopyId, c.id) << c.name;
        if (c.id == 0) continue;
        EXPECT_EQ(match.reinterpret, c.reinterpret) << c.name;
        EXPECT_EQ(match.width, c.width) << c.name;
        EXPECT_EQ(match.height, 4u) << c.name;
    }
}

TEST(TileCopies, SlotsAreHandedOutOncePerFrameAndRecycledBySize) {
    FramebufferManager m;
    const uint64_t a = m.obtainTileCopyId(40, 20);
    const uint64_t b = m.obtainTileCopyId(40, 20);
    // Ids start at 1, which leaves 0 free to mean that there is no copy.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // Slots are reused by their allocated texture size once their frame is over.
    m.findTileCopy(a)->textureWidth = 64;
    m.findTileCopy(a)->textureHeight = 32;
    // Slot 1 has a 64 x 32 texture that would hold 50 x 30, but it was given out in this frame and
    // may not be shared.
    EXPECT_EQ(m.obtainTileCopyId(50, 30), 3u);
    m.advanceFrame();
    EXPECT_EQ(m.obtainTileCopyId(50, 30), a);
    EXPECT_EQ(m.findTileCopy(a)->width, 50u);
    // Slot 1 is taken again, and slots 2 and 3 never got a texture size here, so no free slot is
    // large enough and a new id is made.
    EXPECT_EQ(m.obtainTileCopyId(50, 30), 4u);
}

TEST(TileCopies, ALoadFromDrawnRowsRecordsTheRegionTileAndOneCopyAFrame) {
    FramebufferManager m;
    Framebuffer& fb = framebuffer16(m);
    fb.maxHeight = 8;
    fb.ditherPatternCounts[3] = 5;
    std::vector<FramebufferOperation> pending;
    // Rows 2..5 of the framebuffer, 16 pixels wide: tile load line 4 (words), 4 rows.
    m.recordFramebufferLoad(0, 16, 511, 0x1000 + 64, 0x1000 + 64 + 32 * 3 + 32, 16, 4, false, pending);
    // The load starts 64 bytes in, at row 2, and ends at byte 192, the start of row 6, so the tile
    // has top 2 and exclusive bottom 6.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].type, uint32_t(FramebufferOperation::TileCopy));
    EXPECT_EQ(pending[0].address, 0x1000u);
    EXPECT_EQ(pending[0].tile.top, 2u);
    EXPECT_EQ(pending[0].tile.bottom, 6u);
    // The pattern with the highest count is chosen; 3 is the only one with a count here.
    EXPECT_EQ(pending[0].tile.ditherPattern, 3u);
    ASSERT_EQ(m.tmemRegions().size(), 1u);
    const FramebufferTMEMRegion& region = m.tmemRegions()[0];
    EXPECT_EQ(region.tileCopyId, pending[0].tileCopyId);
    EXPECT_EQ(region.tile, pending[0].tile);
    EXPECT_EQ(region.drawnThisFrame, 1);
    // The same tile again in the frame reuses the copy.
    m.recordFramebufferLoad(64, 16, 511, 0x1000 + 64, 0x1000 + 64 + 32 * 3 + 32, 16, 4, false, pending);
    // The second load goes to other TMEM words and gets a region of its own, but its tile equals
    // the first, so no second copy is queued.
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(m.tmemRegions().back().tileCopyId, pending[0].tileCopyId);
    // A load from no framebuffer records nothing.
    m.recordFramebufferLoad(0, 16, 511, 0x8000, 0x8100, 16, 4, false, pending);
    EXPECT_EQ(m.tmemRegions().size(), 2u);
}

// The inspector runs on the display-list side and shows that side's record of a tile copy: the
// record the load asked for says where the copy comes from (the framebuffer, the tile's corner)
// besides its size, in framebuffer pixels.
TEST(TileCopies, TheLoadsOwnRecordOfTheCopySaysWhereItComesFrom) {
    FramebufferManager m;
    Framebuffer& fb = framebuffer16(m);
    fb.maxHeight = 8;
    std::vector<FramebufferOperation> pending;
    // Rows 3..6 from column 4 (8 bytes into the 32-byte row), 12 pixels wide.
    m.recordFramebufferLoad(0, 16, 511, 0x1000 + 96 + 8, 0x1000 + 96 + 8 + 32 * 3 + 24, 12, 4, false, pending);
    // The start is 104 bytes in: row 3 and 8 bytes, which is column 4 at 2 bytes a pixel. Twelve
    // pixels from there reach column 16, the edge of the framebuffer.
    ASSERT_EQ(pending.size(), 1u);
    // The pending operation is never carried out in this test, so the record must have been filled
    // in by the load itself.
    const FramebufferTileCopy* copy = m.findTileCopy(pending[0].tileCopyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->address, 0x1000u);
    EXPECT_EQ(copy->left, 4u);
    EXPECT_EQ(copy->top, 3u);
    EXPECT_EQ(copy->width, 12u);
    EXPECT_EQ(copy->height, 4u);
}

} // namespace
} // namespace Prism
