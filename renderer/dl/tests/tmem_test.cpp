// TMEM after replaying the recorded loads, against a plain per-byte transcription of the load
// rules that copies every row (later rows overwrite earlier ones on a wrap).
#include <gtest/gtest.h>

#include <cstring>

#include "dl_fixture.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_configuration.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// Supplies the emulator settings that setupDevice needs. The device context takes the address of
// emulator, which lets a test change copyWithGPU after construction and before its load.
struct TmemRig : Rig {
    EmulatorConfiguration emulator;
    TmemRig() {
        DeviceContext c;
        c.emulatorConfig = &emulator;
        state->setupDevice(c);
    }
    RDP& rdp() { return *state->rdp; }
    // RDRAM is held with the bytes of each 32-bit word reversed, so address 0 is ram[3] and
    // address 1 is ram[2]. An address past the end gives 0, the value the replay is expected to
    // use there too.
    uint8_t src(uint32_t a) const { return a < ram.size() ? ram[a ^ 3] : 0; }
    // A recognisable pattern in RDRAM byte order.
    void fill(uint32_t start, uint32_t count) {
        // The i >> 8 term keeps the pattern from repeating after 256 bytes, which would hide a
        // source offset wrong by that much: byte 0 is 1, but byte 256 is 14.
        for (uint32_t i = 0; i < count; ++i) byte(start + i, uint8_t(i * 7 + (i >> 8) * 13 + 1));
    }
    void replay() {
        // Words that no load writes must compare equal to the zeroed reference arrays, so TMEM is
        // cleared before the records are replayed in their order.
        std::memset(rdp().TMEM, 0, sizeof(rdp().TMEM));
        for (const LoadOperation& op : state->workload().loadOperations) rdp().replayLoad(op);
    }
};

// Every row of a tile load, byte by byte: word x of row y goes to the tile's start plus y lines,
// with the 32-bit halves exchanged on odd rows; 32-bit RGBA puts R,G / B,A into the two halves.
void referenceTile(const TmemRig& r, uint8_t* tmem, uint32_t start, uint32_t rowBytes, uint32_t tmemWord, uint32_t line,
                   uint32_t words, uint32_t rows, bool split) {
    // The rows must run in ascending order without skipping: when they wrap past the end of TMEM,
    // the last row to reach a byte decides its value.
    for (uint32_t y = 0; y < rows; ++y) {
        const uint32_t swap = (y & 1) ? 4 : 0;
        for (uint32_t x = 0; x < words; ++x) {
            for (uint32_t i = 0; i < 8; ++i) {
                const uint8_t v = r.src(start + y * rowBytes + x * 8 + i);
                if (!split) {
                    tmem[((tmemWord * 8 + y * line * 8 + x * 8 + i) ^ swap) & 0xFFF] = v;
                } else {
                    // Texel j = i / 4 of the word; bytes 0,1 to the low half, 2,3 to the high half.
                    const uint32_t texel = x * 2 + i / 4, part = i % 4;
                    const uint32_t off = ((tmemWord * 8 + y * line * 8 + texel * 2 + (part & 1)) ^ swap) & 0x7FF;
                    tmem[off | (part >= 2 ? 0x800 : 0)] = v;
                }
            }
        }
    }
}

// Stops at the first differing byte, so a misplaced row gives one failure instead of thousands.
// The two values print in hex, like the address.
void expectTmem(const uint8_t* got, const uint8_t* want) {
    for (uint32_t a = 0; a < 4096; ++a) {
        if (got[a] != want[a]) {
            ADD_FAILURE() << "TMEM byte 0x" << std::hex << a << ": " << int(got[a]) << " != " << int(want[a]);
            return;
        }
    }
}

TEST(TmemTest, LoadTileMatchesTheTranscription) {
    struct Row {
        const char* name;
        uint8_t fmt, siz;
        uint16_t width, line, tmem;
        uint16_t uls, ult, lrs, lrt; // texels
        uint32_t words, rows;        // what the load should cover
    };
    const Row rows[] = {
        {"32x32 16-bit", 0, 2, 32, 8, 0, 0, 0, 31, 31, 8, 32},
        {"64 rows, all kept", 2, 2, 32, 8, 0, 0, 0, 31, 63, 8, 64},
        {"80 rows, the first 16 skipped", 2, 2, 32, 8, 0, 0, 0, 31, 79, 8, 80},
        {"81 rows, odd skip", 2, 2, 32, 8, 0, 0, 0, 31, 80, 8, 81},
        {"offset corner, wraps past word 511", 2, 1, 64, 4, 500, 8, 3, 39, 12, 4, 10},
        {"RGBA32 16x1", 0, 3, 16, 0, 0, 0, 0, 15, 0, 8, 1},
        {"RGBA32 16x4, odd rows", 0, 3, 16, 4, 0, 0, 0, 15, 3, 8, 4},
        {"RGBA32 wraps in its half", 0, 3, 32, 8, 200, 0, 0, 31, 40, 16, 41},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TmemRig r;
        const uint32_t base = 0x10000;
        // A texel is 4 << siz bits, hence the halving: 32 texels of siz 2 give 128 >> 1 = 64
        // bytes, and of siz 3 give 128.
        const uint32_t rowBytes = (uint32_t(row.width) << row.siz) >> 1;
        // 96 rows cover the longest case, which reads 81, so no row of the table reads unfilled
        // memory.
        r.fill(base, rowBytes * 96);
        r.rdp().setTextureImage(row.fmt, row.siz, row.width, base);
        r.rdp().setTile(0, row.fmt, row.siz, row.line, row.tmem, 0, 0, 0, 0, 0, 0, 0);
        // loadTile takes 10.2 fixed-point coordinates, so the table's whole texels are shifted up
        // by two bits.
        r.rdp().loadTile(0, uint16_t(row.uls << 2), uint16_t(row.ult << 2), uint16_t(row.lrs << 2),
                         uint16_t(row.lrt << 2));
        ASSERT_EQ(r.state->workload().loadOperations.size(), 1u);
        r.replay();
        uint8_t want[4096] = {};
        // The first source byte is the tile's upper-left texel. For the offset corner that is 8
        // bytes along and 3 rows of 64 down, base + 200. Odd rows are counted from here, not from
        // the top of the image.
        const uint32_t start = base + ((uint32_t(row.uls) << row.siz) >> 1) + rowBytes * row.ult;
        referenceTile(r, want, start, rowBytes, row.tmem, row.line, row.words, row.rows, row.fmt == 0 && row.siz == 3);
        expectTmem(r.rdp().TMEM, want);
    }
}

TEST(TmemTest, RgbaHalvesHoldColourPairs) {
    TmemRig r;
    // Each channel rises by one per texel and stays below 0x50, so nothing carries into the next
    // channel and each byte tells both its channel and its texel.
    for (uint32_t j = 0; j < 16; ++j) r.word(0x2000 + j * 4, 0x10203040u + j * 0x01010101u);
    r.rdp().setTextureImage(0, 3, 16, 0x2000);
    r.rdp().setTile(0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    r.rdp().loadTile(0, 0, 0, 15 << 2, 0);
    r.replay();
    for (uint32_t j = 0; j < 16; ++j) {
        EXPECT_EQ(r.rdp().TMEM[j * 2], 0x10 + j);
        EXPECT_EQ(r.rdp().TMEM[j * 2 + 1], 0x20 + j);
        EXPECT_EQ(r.rdp().TMEM[2048 + j * 2], 0x30 + j);
        EXPECT_EQ(r.rdp().TMEM[2048 + j * 2 + 1], 0x40 + j);
    }
    // 16 texels take 32 bytes in each half, so these are the first bytes past the load and must
    // still be zero.
    EXPECT_EQ(r.rdp().TMEM[32], 0);
    EXPECT_EQ(r.rdp().TMEM[2080], 0);
}

TEST(TmemTest, LoadBlockSwapsByDxt) {
    // A step of 0 never swaps, 2048 swaps every second word, 683 changes the line every three
    // words and 256 every eight.
    for (uint16_t dxt : {uint16_t(0), uint16_t(2048), uint16_t(683), uint16_t(256)}) {
        SCOPED_TRACE(dxt);
        TmemRig r;
        r.fill(0x4000, 4096);
        r.rdp().setTextureImage(0, 2, 1, 0x4000);
        r.rdp().setTile(7, 0, 2, 0, 16, 0, 0, 0, 0, 0, 0, 0);
        r.rdp().loadBlock(7, 0, 0, 1023, dxt); // 1024 16-bit texels = 256 words
        r.replay();
        uint8_t want[4096] = {};
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t swap = ((x * dxt / 2048) & 1) ? 4 : 0;
            for (uint32_t i = 0; i < 8; ++i) want[((128 + x * 8 + i) ^ swap) & 0xFFF] = r.src(0x4000 + x * 8 + i);
        }
        expectTmem(r.rdp().TMEM, want);
    }
}

TEST(TmemTest, LoadBlockBoundsAndTlutCopies) {
    TmemRig r;
    r.rdp().setTextureImage(0, 2, 1, 0x4000);
    r.rdp().setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The last texel is inclusive: 2048 asks for 2049 texels and is not recorded, though the tile
    // still takes the coordinate. 2047 asks for 2048 texels of 16 bits, exactly the 4096 bytes of
    // TMEM, and is accepted.
    r.rdp().loadBlock(7, 0, 0, 2048, 0);
    EXPECT_EQ(r.state->workload().loadOperations.size(), 0u);
    EXPECT_EQ(r.rdp().tiles[7].lrs, 2048u);
    r.rdp().loadBlock(7, 0, 0, 2047, 0);
    EXPECT_EQ(r.state->workload().loadOperations.size(), 1u);
    EXPECT_EQ(r.state->workload().loadOperations[0].type, uint32_t(LoadOperation::Block));

    TmemRig t;
    t.fill(0x8000, 512);
    t.rdp().setTextureImage(0, 2, 1, 0x8000);
    t.rdp().setTile(0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    t.rdp().loadTLUT(0, 0, 0, 255 << 2, 0);
    t.replay();
    for (uint32_t j = 0; j < 256; ++j) {
        for (uint32_t i = 0; i < 8; ++i) {
            // Each 16-bit palette entry is repeated four times to fill a 64-bit word, so 512
            // source bytes spread over 2048. Entry 3 fills bytes 2072 to 2079.
            ASSERT_EQ(t.rdp().TMEM[(256 + j) * 8 + i], t.src(0x8000 + j * 2 + (i & 1))) << j << " " << i;
        }
    }
    // The table is indexed by TMEM word, and the load is found under the word where it starts.
    EXPECT_EQ(t.rdp().tmemLoadOperations[256].type, uint32_t(LoadOperation::TLUT));
}

// What a load from a framebuffer leaves with the framebuffer manager: the TMEM words it filled
// (word counts and tiles from the load formulas) and, for tile and block loads, one tile copy.
TEST(TmemTest, LoadsFromAFramebufferRecordTheirTmemWordsAndTileCopies) {
    constexpr uint32_t kImage = 0x10000; // 16-bit, 32 wide: 64 bytes a row, 16 rows
    struct Row {
        const char* name;
        uint32_t type;
        bool copyWithGPU;
        uint32_t address;
        uint16_t width, line, tmem;      // texture image width; tile line and TMEM word
        uint16_t uls, ult, lrs, lrt;     // command coordinates (10.2 for tile and TLUT)
        uint32_t regionStart, regionEnd; // recorded TMEM words; equal when none
        FramebufferTile tile;            // left, top, right, bottom, line width; invalid: no tile copy
    };
    // Right and bottom are exclusive: texels 4 to 19 across and 2 to 5 down become 4, 2, 20, 6.
    auto tile = [](uint32_t l, uint32_t t, uint32_t r, uint32_t b, uint32_t lw) {
        FramebufferTile f;
        f.address = kImage;
        f.siz = 2;
        f.left = l, f.top = t, f.right = r, f.bottom = b, f.lineWidth = lw;
        return f;
    };
    // Tile: n = (15 >> 2) + 1 = 4 words a row, 4 rows of line 4: (4 * 8 * 3 + (4 << 3)) >> 3 = 16
    // words, line width 4 << (4 - 2) = 16 texels. Block: 512 texels = 128 words, 1024 bytes = 16
    // whole rows of 32 pixels. TLUT: 256 entries = (256 << 1) >> 3 = 64 words, no tile.
    const Row rows[] = {
        {"tile", LoadOperation::Tile, true, kImage, 32, 4, 8, 4 << 2, 2 << 2, 19 << 2, 5 << 2, 8, 24,
         tile(4, 2, 20, 6, 16)},
        {"block", LoadOperation::Block, true, kImage, 32, 0, 0, 0, 0, 511, 0, 0, 128, tile(0, 0, 32, 16, 32)},
        {"palette", LoadOperation::TLUT, true, kImage, 32, 0, 256, 0, 0, 255 << 2, 0, 256, 320, FramebufferTile()},
        {"copy with GPU off", LoadOperation::Tile, false, kImage, 32, 4, 8, 4 << 2, 2 << 2, 19 << 2, 5 << 2, 8, 8,
         FramebufferTile()},
        {"no framebuffer there", LoadOperation::Tile, true, 0x40000, 32, 4, 8, 0, 0, 15 << 2, 3 << 2, 8, 8,
         FramebufferTile()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TmemRig r;
        r.emulator.copyWithGPU = row.copyWithGPU;
        FramebufferManager& manager = *r.state->framebufferManager;
        Framebuffer* fb = manager.get(kImage, 2, 32, 16);
        fb->modificationStamp = manager.nextModificationStamp();
        // Whatever the loaded words held before is forgotten, whether or not the load is recorded.
        manager.insertTMEMRegion(0x70000, row.tmem, 4, 511, false, false, nullptr);
        r.rdp().setTextureImage(0, 2, row.width, row.address);
        r.rdp().setTile(1, 0, row.type == LoadOperation::TLUT ? 0 : 2, row.line, row.tmem, 0, 0, 0, 0, 0, 0, 0);
        if (row.type == LoadOperation::Tile) r.rdp().loadTile(1, row.uls, row.ult, row.lrs, row.lrt);
        if (row.type == LoadOperation::Block) r.rdp().loadBlock(1, row.uls, row.ult, row.lrs, row.lrt);
        if (row.type == LoadOperation::TLUT) r.rdp().loadTLUT(1, row.uls, row.ult, row.lrs, row.lrt);
        // The load itself is recorded in every case; the rows differ in what the framebuffer
        // manager keeps of it.
        ASSERT_EQ(r.state->workload().loadOperations.size(), 1u);

        const std::vector<FramebufferTMEMRegion>& regions = manager.tmemRegions();
        if (row.regionStart == row.regionEnd) {
            // An empty list also shows that the region planted at 0x70000 was dropped by a load
            // that added none of its own.
            EXPECT_TRUE(regions.empty());
            EXPECT_TRUE(r.state->pendingOperations.empty());
            continue;
        }
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].tmemStart, row.regionStart);
        EXPECT_EQ(regions[0].tmemEnd, row.regionEnd);
        EXPECT_EQ(regions[0].tile.address, kImage);
        // A palette load keeps its region for the framebuffer's address but queues no copy.
        if (!row.tile.valid()) {
            EXPECT_FALSE(regions[0].tile.valid());
            EXPECT_TRUE(r.state->pendingOperations.empty());
            continue;
        }
        FramebufferTile want = row.tile;
        // The pattern comes from the framebuffer, so the table cannot hold it, and the comparison
        // needs it filled in.
        want.ditherPattern = fb->bestDitherPattern();
        EXPECT_EQ(regions[0].tile, want);
        ASSERT_EQ(r.state->pendingOperations.size(), 1u);
        const FramebufferOperation& copy = r.state->pendingOperations[0];
        EXPECT_EQ(copy.type, uint32_t(FramebufferOperation::TileCopy));
        EXPECT_EQ(copy.tile, want);
        // The shared id ties the region to the queued copy that provides its texels; it must not
        // be 0.
        EXPECT_EQ(copy.tileCopyId, regions[0].tileCopyId);
        EXPECT_NE(copy.tileCopyId, 0u);
    }
}

TEST(TmemTest, EmptyLoadsOnlyStoreTheTileSize) {
    struct Row {
        const char* name;
        uint32_t type;
        uint16_t uls, ult, lrs, lrt;
    };
    // Coordinates are quarter texels, so 40 against 36 puts the end one texel before the start.
    const Row rows[] = {
        {"tile right of left", LoadOperation::Tile, 40, 0, 36, 40},
        {"tile last row above the first", LoadOperation::Tile, 0, 40, 36, 36},
        {"palette end before start", LoadOperation::TLUT, 40, 0, 36, 0},
        {"palette rows inverted", LoadOperation::TLUT, 0, 8, 60, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TmemRig r;
        r.rdp().setTextureImage(0, 2, 16, 0x1000);
        r.rdp().setTile(1, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0);
        if (row.type == LoadOperation::Tile)
            r.rdp().loadTile(1, row.uls, row.ult, row.lrs, row.lrt);
        else
            r.rdp().loadTLUT(1, row.uls, row.ult, row.lrs, row.lrt);
        EXPECT_EQ(r.state->workload().loadOperations.size(), 0u);
        const TileDescriptor& d = r.rdp().tiles[1];
        EXPECT_EQ(d.uls, row.uls);
        EXPECT_EQ(d.ult, row.ult);
        EXPECT_EQ(d.lrs, row.lrs);
        EXPECT_EQ(d.lrt, row.lrt);
        // A replay of such a record (a crafted one) copies nothing.
        LoadOperation op{row.type, d, r.rdp().texture, 1, row.uls, row.ult, row.lrs, row.lrt};
        // This record never went through loadTile or loadTLUT, so the replay must detect the empty
        // size itself.
        r.rdp().replayLoad(op);
        // No clear comes first, so this also relies on a new rig starting with zeroed TMEM.
        for (uint8_t b : r.rdp().TMEM) ASSERT_EQ(b, 0);
    }
}

TEST(TmemTest, SourcesPastRdramReadAsZero) {
    TmemRig r;
    // Just 64 bytes of the 128-byte first row lie inside RDRAM; its second half and the other
    // three rows lie past the end.
    const uint32_t base = dl_test::kRdramSize - 64;
    r.fill(base, 64);
    r.rdp().setTextureImage(0, 2, 64, base);
    r.rdp().setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    r.rdp().loadTile(0, 0, 0, 63 << 2, 3 << 2);
    r.replay();
    uint8_t want[4096] = {};
    referenceTile(r, want, base, 128, 0, 16, 16, 4, false);
    expectTmem(r.rdp().TMEM, want);
    // Source byte 1 is 1 * 7 + 1 = 8. Without this check, a replay that copied nothing could match
    // an all-zero reference.
    EXPECT_NE(r.rdp().TMEM[1], 0);
}

} // namespace
