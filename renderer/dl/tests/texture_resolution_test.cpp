// Texture resolution at the full sync: load replay, texture requests, reinterpretations.
#include <gtest/gtest.h>

#include <xxhash.h>

#include "dl_fixture.hpp"
#include "prism/dl/texture_resolution.hpp"
#include "prism/fb/framebuffer_manager.hpp"

using namespace Prism;

namespace {

// Records every request with the TMEM the State held at that moment.
struct RecordingRequests final : TextureRequests {
    struct Request {
        char kind;
        uint16_t offset, length, width, height;
        uint32_t tlut;
        uint64_t frame;
        uint8_t firstTexel;
        uint64_t hash;
    };
    std::vector<Request> requests;
    uint32_t uploadWaits = 0;
    std::vector<uint64_t> evictions;

    uint64_t requestTMEMTile(State& s, const TileDescriptor& tile, uint16_t w, uint16_t h, uint32_t tlut,
                             uint64_t frame) override {
        const uint64_t hash = tmemAreaHash(s.rdp->TMEM, 0, 4096) ^ tile.tmem;
        requests.push_back({'t', 0, 0, w, h, tlut, frame, s.rdp->TMEM[tile.tmem * 8], hash});
        return hash;
    }
    uint64_t requestTMEMArea(State& s, const TileDescriptor&, uint16_t offset, uint16_t length, uint16_t w, uint16_t h,
                             uint32_t tlut, uint64_t frame) override {
        const uint64_t hash = tmemAreaHash(s.rdp->TMEM, offset, length);
        requests.push_back({'a', offset, length, w, h, tlut, frame, s.rdp->TMEM[offset & 4095], hash});
        return hash;
    }
    void requestTextureHash(State&, uint64_t hash, uint16_t w, uint16_t h, uint64_t frame) override {
        requests.push_back({'h', 0, 0, w, h, 0, frame, 0, hash});
    }
    void waitForUploadQueue() override { ++uploadWaits; }
    void evictTextures(uint64_t frame) override { evictions.push_back(frame); }
    bool hasReplacement(uint64_t) override { return false; }
};

// A block load of `words` 64-bit words from RDRAM into TMEM word `tmem`.
LoadOperation blockLoad(uint32_t address, uint16_t tmem, uint16_t words) {
    LoadOperation op;
    op.type = LoadOperation::Block;
    op.texture = TextureImage{address, 0, 2, 4};
    op.tile.siz = 2;
    op.tile.line = 0;
    op.tile.tmem = tmem;
    op.tile.lrs = uint16_t(words * 4 - 1);
    return op;
}

DrawCallTile tmemTile(uint16_t tmem) {
    DrawCallTile t;
    t.valid = 1;
    t.tile.siz = 2;
    t.tile.line = 2;
    t.tile.tmem = tmem;
    t.sampleWidth = 8;
    t.sampleHeight = 4;
    return t;
}

} // namespace

TEST(TextureResolution, TMEMAreaHashCoversTheBytesThenOffsetAndLength) {
    uint8_t tmem[4096];
    for (int i = 0; i < 4096; ++i) tmem[i] = uint8_t(i * 7);
    auto reference = [&](uint16_t offset, uint16_t length, uint32_t inside) {
        std::vector<uint8_t> bytes(tmem + offset, tmem + offset + inside);
        for (uint8_t b : {uint8_t(offset), uint8_t(offset >> 8), uint8_t(length), uint8_t(length >> 8)})
            bytes.push_back(b);
        return XXH3_64bits(bytes.data(), bytes.size());
    };
    EXPECT_EQ(tmemAreaHash(tmem, 0, 4096), reference(0, 4096, 4096));
    EXPECT_EQ(tmemAreaHash(tmem, 2048 + 3 * 128, 256), reference(2048 + 3 * 128, 256, 256));
    // The last palette bank reaches past TMEM: only the bytes inside are read.
    EXPECT_EQ(tmemAreaHash(tmem, 2048 + 15 * 128, 256), reference(2048 + 15 * 128, 256, 128));
}

TEST(TextureResolution, LoadsReplayPerCallAndEveryTileGetsItsTexture) {
    dl_test::Rig rig;
    State& s = *rig.state;
    RecordingRequests fake;
    s.textureRequests = &fake;
    Workload& w = s.workload();
    w.sequence = 41;
    // Two images whose first bytes tell them apart (bytes at offset ^ 3 in RDRAM).
    for (uint32_t i = 0; i < 64; ++i) {
        rig.byte(0x1000 + i, uint8_t(0xA0 + i));
        rig.byte(0x2000 + i, uint8_t(0xB0 + i));
    }
    w.loadOperations = {blockLoad(0x1000, 0, 8), blockLoad(0x2000, 0, 8), blockLoad(0x2000, 64, 8)};

    FramebufferPair& pair = w.framebufferPairs[0];
    pair.addProjection(0, ProjectionPerspective);
    auto add = [&](uint32_t loadIndex, uint32_t loadCount, std::vector<DrawCallTile> tiles) {
        DrawCall c;
        c.triangleCount = 1;
        c.loadIndex = loadIndex;
        c.loadCount = loadCount;
        c.tileIndex = uint32_t(w.drawCallTiles.size());
        c.tileCount = uint32_t(tiles.size());
        for (const DrawCallTile& t : tiles) w.drawCallTiles.push_back(t);
        pair.addDrawCall(c);
    };
    DrawCallTile raw = tmemTile(0);
    raw.rawTMEM = 1;
    DrawCallTile background = tmemTile(0);
    background.hash = 0xBACC;
    DrawCallTile invalid = tmemTile(0);
    invalid.valid = 0;
    DrawCallTile palette = tmemTile(0);
    palette.tlutMode = 2;
    add(0, 1, {tmemTile(0)});
    add(1, 2, {tmemTile(0), tmemTile(64)});
    add(0, 0, {raw, background, invalid, palette});
    // A call whose load records lie outside the list replays nothing.
    add(2, 5, {tmemTile(64)});

    uint32_t loadCursor = 0, tileCursor = 0;
    s.resolveTextures(w, 0, loadCursor, tileCursor);
    EXPECT_EQ(loadCursor, 3u);
    EXPECT_EQ(tileCursor, 8u);

    const auto& r = fake.requests;
    ASSERT_EQ(r.size(), 7u);
    // The first call sees the first image, the second call the second one in both places.
    EXPECT_EQ(r[0].kind, 't');
    EXPECT_EQ(r[0].firstTexel, 0xA0);
    EXPECT_EQ(r[1].firstTexel, 0xB0);
    EXPECT_EQ(r[2].firstTexel, 0xB0);
    // The third call has no loads of its own: TMEM stays as the second call left it.
    EXPECT_EQ(r[3].kind, 'a');
    EXPECT_EQ(r[3].offset, 0);
    EXPECT_EQ(r[3].length, 4096);
    EXPECT_EQ(r[3].firstTexel, 0xB0);
    EXPECT_EQ(r[4].kind, 'h');
    EXPECT_EQ(r[4].hash, 0xBACCu);
    // The palette mode reaches the cache as other-mode bits in place.
    EXPECT_EQ(r[5].kind, 't');
    EXPECT_EQ(r[5].tlut, 0x8000u);
    EXPECT_EQ(r[6].firstTexel, 0xB0);
    for (const auto& q : r) {
        EXPECT_EQ(q.frame, 41u);
        if (q.kind != 'h') {
            EXPECT_EQ(q.width, 8);
        }
    }
    // Every tile keeps the hash its texture was requested under; the invalid one keeps none.
    EXPECT_EQ(w.drawCallTiles[0].hash, r[0].hash);
    EXPECT_EQ(w.drawCallTiles[2].hash, r[2].hash);
    EXPECT_EQ(w.drawCallTiles[3].hash, r[3].hash);
    EXPECT_EQ(w.drawCallTiles[4].hash, 0xBACCu);
    EXPECT_EQ(w.drawCallTiles[5].hash, 0u);
    EXPECT_EQ(w.drawCallTiles[6].hash, r[5].hash);

    // The full sync resolves, waits for the uploads and evicts against the frame number.
    fake.requests.clear();
    s.frameNumber = 7;
    s.fullSync();
    EXPECT_EQ(fake.uploadWaits, 1u);
    EXPECT_EQ(fake.evictions, std::vector<uint64_t>{7});
}

TEST(TextureResolution, TileCopiesAreReinterpretedOncePerKey) {
    dl_test::Rig rig;
    State& s = *rig.state;
    RecordingRequests fake;
    s.textureRequests = &fake;
    EnhancementConfiguration enhancements;
    s.deviceContext.enhancementConfig = &enhancements;
    Workload& w = s.workload();
    for (uint32_t i = 0; i < 4096; ++i) s.rdp->TMEM[i] = uint8_t(i * 13);

    FramebufferPair& pair = w.framebufferPairs[0];
    pair.addProjection(0, ProjectionRectangle);
    // A 16-bit copy sampled as a 4-bit palette texture (palette 3).
    auto copyTile = [](uint16_t uls, uint32_t tlutMode, uint8_t reinterpret) {
        DrawCallTile t;
        t.valid = 1;
        t.usesTileCopy = 1;
        t.hash = 77;
        t.copyWidth = 40;
        t.copyHeight = 20;
        t.copyFlags[0] = reinterpret;
        t.copyFlags[1] = 2;
        t.copyFlags[2] = 0;
        t.tile.siz = 0;
        t.tile.fmt = 2;
        t.tile.palette = 3;
        t.tile.uls = uls;
        t.tlutMode = tlutMode;
        return t;
    };
    auto add = [&](int16_t dsdx, DrawCallTile t) {
        DrawCall c;
        c.triangleCount = 2;
        c.dsdx = dsdx;
        c.tileIndex = uint32_t(w.drawCallTiles.size());
        c.tileCount = 1;
        w.drawCallTiles.push_back(t);
        pair.addDrawCall(c);
    };
    add(4096, copyTile(20, 2, 1));
    add(4096, copyTile(20, 2, 1)); // the same key again
    add(4096, copyTile(20, 0, 1)); // no palette
    add(4096, copyTile(4, 2, 1));  // uls 1 texel: the fix drops the flag
    add(3072, copyTile(20, 2, 1)); // 3 is no power of two: plain step
    add(4096, copyTile(20, 2, 0)); // the plain copy

    uint32_t loadCursor = 0, tileCursor = 0;
    s.resolveTextures(w, 0, loadCursor, tileCursor);

    const uint64_t paletteHash = tmemAreaHash(s.rdp->TMEM, 2048 + 3 * 128, 256);
    struct Expected {
        int32_t offset, step;
        uint8_t flag;
        uint64_t tlutHash;
    };
    const Expected ops[] = {
        {1, -4, 1, paletteHash}, {0 + 1, -4, 1, 0}, {1, -4, 0, paletteHash}, {0, -1, 1, paletteHash}};
    ASSERT_EQ(pair.framebufferOperations.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const FramebufferOperation& op = pair.framebufferOperations[i];
        EXPECT_EQ(op.type, uint32_t(FramebufferOperation::ReinterpretTile));
        EXPECT_EQ(op.sourceId, 77u);
        EXPECT_EQ(op.sourceSiz, 2);
        EXPECT_EQ(op.sourceFmt, 0);
        EXPECT_EQ(op.destinationSiz, 0);
        EXPECT_EQ(op.destinationFmt, 2);
        EXPECT_EQ(op.flag, ops[i].flag);
        EXPECT_EQ(op.secondFlag, 1);
        EXPECT_EQ(op.coordinateAdjustment, (std::array<int32_t, 4>{ops[i].offset, 0, ops[i].step, -1}));
        EXPECT_EQ(op.tlutHash, ops[i].tlutHash);
        EXPECT_EQ(op.tlutMode, ops[i].tlutHash != 0 ? 2 : 0);
        FramebufferTileCopy* copy = s.framebufferManager->findTileCopy(op.destinationId);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->width, 40u);
        EXPECT_EQ(copy->height, 20u);
    }
    // Tiles name their reinterpreted copy; equal keys share one; the plain copy keeps its id.
    const auto& t = w.drawCallTiles;
    EXPECT_EQ(t[0].hash, pair.framebufferOperations[0].destinationId);
    EXPECT_EQ(t[1].hash, t[0].hash);
    EXPECT_EQ(t[2].hash, pair.framebufferOperations[1].destinationId);
    EXPECT_NE(t[2].hash, t[0].hash);
    EXPECT_EQ(t[3].hash, pair.framebufferOperations[2].destinationId);
    EXPECT_EQ(t[4].hash, pair.framebufferOperations[3].destinationId);
    EXPECT_EQ(t[5].hash, 77u);
    // The palette area was requested (not dumped: no sizes) for the reinterpretation pass.
    ASSERT_FALSE(fake.requests.empty());
    EXPECT_EQ(fake.requests[0].kind, 'a');
    EXPECT_EQ(fake.requests[0].offset, 2048 + 3 * 128);
    EXPECT_EQ(fake.requests[0].length, 256);
    EXPECT_EQ(fake.requests[0].width, 0);
}

TEST(TextureResolution, ReinterpretationStepsFromTheRectangleScale) {
    struct Row {
        uint8_t tileSiz;
        int16_t dsdx;
        uint16_t uls;
        bool fix;
        uint32_t offset;
        int32_t step;
        uint8_t flag;
    };
    const Row rows[] = {
        {0, 4096, 20, true, 1, -4, 1},                                 // 16-bit read as 4-bit, uls 5 texels
        {0, 4096, 12, true, 3, -4, 0},                                 // 3 texels: within the 4 the fix allows
        {0, 4096, 12, false, 3, -4, 1},                                // the same without the fix
        {0, 2048, 20, true, 1, -2, 1},  {0, 1024, 20, true, 0, -1, 1}, // 1:1 is no step
        {0, 4096, 21, true, 0, -1, 1},                                 // uls not a whole texel
        {0, -4096, 20, true, 0, -1, 1}, {0, 6144, 20, true, 0, -1, 1}, // 6 is no power of two
        {2, 4096, 20, true, 0, -1, 1},                                 // same pixel size as the source
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "siz " << int(r.tileSiz) << " dsdx " << r.dsdx << " uls " << r.uls);
        ReinterpretationKey key;
        key.sourceSiz = 2;
        adjustReinterpretation(key, r.tileSiz, r.dsdx, r.uls, r.fix);
        EXPECT_EQ(key.offset, r.offset);
        EXPECT_EQ(key.step, r.step);
        EXPECT_EQ(key.flag, r.flag);
    }
}
