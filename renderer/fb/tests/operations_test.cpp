/*
 * Runs framebuffer operations on the GPU and compares the texels they produce with values worked
 * out on the CPU from the same random RDRAM. The two texel tests first make a framebuffer record,
 * whose pixels go into both rdram and the snapshot store, then queue operations in pending and let
 * run() execute them through the manager. Results are found again by tile-copy id. The order
 * matters: load() needs the record that drawnFramebuffer() made, and run() sees the pixels only
 * through the stored snapshot.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "fb_fixture.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/palette_source.hpp"

namespace Prism::test {
namespace {

using facet::RenderFormat;

// The texture cache's palettes as the reinterpretation asks for them: by TLUT hash, with the
// frame the use counts in.
struct Palettes : PaletteSource {
    facet::RenderTexture* usePalette(uint64_t tlutHash, uint64_t textureCacheFrame) override {
        // Logged before the look-up, so that a miss is recorded too.
        asked.push_back({tlutHash, textureCacheFrame});
        auto it = byHash.find(tlutHash);
        return it != byHash.end() ? it->second : nullptr;
    }
    std::map<uint64_t, facet::RenderTexture*> byHash;
    std::vector<std::pair<uint64_t, uint64_t>> asked;
};

class OperationsTest : public FbTest {
protected:
    static constexpr uint32_t kRdramSize = 0x8000;
    static constexpr uint32_t kAddress = 0x1000;
    // The largest image used, 16 by 8 at four bytes a pixel, takes 512 bytes and ends at 0x1200,
    // well inside kRdramSize.
    static constexpr uint32_t kWidth = 16, kHeight = 8;

    // A framebuffer drawn this frame without dither, its RDRAM filled with random pixels and
    // stored in the snapshot store as the display-list side does.
    Framebuffer* drawnFramebuffer(uint8_t siz) {
        rdram.assign(kRdramSize, 0);
        Framebuffer* fb = manager.get(kAddress, siz, kWidth, kHeight);
        fb->format = 0;
        fb->ramBytes = fb->imageRowBytes(kWidth) * kHeight;
        fb->modificationStamp = manager.nextModificationStamp();
        fb->ditherPatternCounts[3] = 1;
        // Seeding with the size code gives the same bytes on each run, so a failure can be
        // repeated.
        std::mt19937 random(siz);
        for (uint32_t i = 0; i < fb->ramBytes; ++i) pokeN64(rdram, kAddress + i, uint8_t(random()));
        manager.storeRAM(store, rdram.data(), kRdramSize, 0);
        return fb;
    }

    // RDP-style load of `rows` rows of `pixels` pixels from (left, top); returns its tile-copy id.
    uint64_t load(const Framebuffer& fb, uint32_t left, uint32_t top, uint32_t pixels, uint32_t rows) {
        const uint32_t rowBytes = fb.imageRowBytes(kWidth);
        const uint32_t start = kAddress + top * rowBytes + fb.imageRowBytes(left);
        // The last row ends at its last loaded pixel, not at the end of the row. For 8 pixels by 4
        // rows from (4, 2) at four bytes each, start is 0x1000 + 128 + 16 = 0x1090 and end is
        // 0x1090 + 192 + 32 = 0x1170.
        const uint32_t end = start + rowBytes * (rows - 1) + fb.imageRowBytes(pixels);
        const size_t before = pending.size();
        manager.recordFramebufferLoad(0, 64, 511, start, end, pixels, rows, false, pending);
        // Exactly one operation must be added, or back() below could return the id of another
        // load.
        EXPECT_EQ(pending.size(), before + 1);
        return pending.back().tileCopyId;
    }

    void run(const std::array<float, 2>& scale, PaletteSource* palettes = nullptr, uint64_t textureCacheFrame = 0) {
        std::vector<RenderTarget*> resized;
        record([&] {
            manager.setupAndRunOperations(worker.get(), pool, &store, library, palettes, pending, targets, scale, 0,
                                          textureCacheFrame, resized);
        });
    }

    std::vector<uint8_t> rdram;
    FramebufferManager manager;
    RenderTargetManager targets;
    TexturePool pool;
    RAMSnapshotStore store;
    std::vector<FramebufferOperation> pending;
};

TEST_F(OperationsTest, ATileCopyHoldsTheRenderTargetRectangleOfTheLoad) {
    for (const float scale : {1.0f, 2.0f}) {
        // The manager, targets and pool carry over from one scale to the next, so each pass starts
        // a new frame and drops the operations of the previous one.
        manager.advanceFrame();
        pending.clear();
        Framebuffer* fb = drawnFramebuffer(3);
        const uint64_t id = load(*fb, 4, 2, 8, 4);
        run({scale, scale});
        FramebufferTileCopy* copy = manager.findTileCopy(id);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->texture, nullptr);
        EXPECT_FALSE(copy->invalid);
        const uint32_t w = uint32_t(8 * scale), h = uint32_t(4 * scale);
        EXPECT_EQ(copy->width, w);
        EXPECT_EQ(copy->height, h);
        EXPECT_EQ(copy->ditherOffset, (std::array<uint32_t, 2>{uint32_t(4 * scale), uint32_t(2 * scale)}));
        RenderTarget* target = targets.get({kAddress, kWidth, 3, RenderTarget::UsageColor});
        EXPECT_EQ(target->width, int32_t(kWidth * scale));
        const std::vector<uint8_t> texels =
            readTexture(copy->texture.get(), copy->textureWidth, copy->textureHeight, 4, RenderFormat::R8G8B8A8_UNORM);
        // Each copied texel is the N64 pixel under it: the target was filled from RDRAM.
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // Dividing by the scale undoes the magnification: at scale 2, x = 5 falls on pixel
                // 4 + 2 = 6.
                const uint32_t px = 4 + uint32_t(x / scale), py = 2 + uint32_t(y / scale);
                const uint32_t a = kAddress + (py * kWidth + px) * 4;
                for (uint32_t c = 0; c < 4; ++c) {
                    // The read-back packs the whole texture, so rows lie textureWidth texels
                    // apart, whatever width the copy itself uses.
                    ASSERT_EQ(texels[(y * copy->textureWidth + x) * 4 + c], peekN64(rdram, a + c))
                        << "scale " << scale << " texel " << x << ", " << y << " channel " << c;
                }
            }
        }
    }
}

TEST_F(OperationsTest, RGBA16ReadAsCI8GoesThroughThePalette) {
    Framebuffer* fb = drawnFramebuffer(2);
    const uint64_t source = load(*fb, 0, 0, kWidth, kHeight);
    // The same row bytes hold twice as many 8-bit pixels as 16-bit ones, so the destination is 32
    // texels wide.
    const uint64_t destination = manager.obtainTileCopyId(2 * kWidth, kHeight);
    constexpr uint64_t tlutHash = 0xC1C1;
    // Queued after the load, because it takes that load's tile copy as its source.
    pending.push_back(makeReinterpretOperation(source, 2, 0, destination, 1, 2, 1, 1, {0, 0, 0, -1}, tlutHash, 0x8000));

    std::vector<uint8_t> tmem(4096);
    std::mt19937 random(8);
    for (uint8_t& b : tmem) b = uint8_t(random());
    facet::RenderTextureDesc desc; // the TMEM image the texture cache keeps for a palette
    desc.dimension = facet::RenderTextureDimension::TEXTURE_1D;
    desc.width = 4096;
    desc.height = 1;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = RenderFormat::R8_UINT;
    auto palette = renderDevice->createTexture(desc);
    ASSERT_NE(palette, nullptr);
    uploadTexture(palette.get(), tmem.data(), 4096, 1, 1, RenderFormat::R8_UINT);
    Palettes palettes;
    palettes.byHash[tlutHash] = palette.get();
    // The frame number is arbitrary but differs from run()'s default of 0, so the log proves that
    // it was passed through.
    run({1.0f, 1.0f}, &palettes, 41);
    // One look-up, by the operation's hash, counted in the frame the caller gave.
    EXPECT_EQ(palettes.asked, (std::vector<std::pair<uint64_t, uint64_t>>{{tlutHash, 41}}));

    FramebufferTileCopy* copy = manager.findTileCopy(destination);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->texture, nullptr);
    EXPECT_EQ(copy->width, 2 * kWidth);
    // Two destination texels share one source pixel: 16 / 32 = 0.5.
    EXPECT_FLOAT_EQ(copy->sampleScale, 0.5f);
    const std::vector<uint8_t> texels =
        readTexture(copy->texture.get(), copy->textureWidth, copy->textureHeight, 4, RenderFormat::R8G8B8A8_UNORM);
    // Repeating the top bits at the bottom stretches five bits over the full range: 31 becomes 248
    // | 7 = 255, and 0 stays 0.
    auto widen = [](uint32_t c5) { return uint8_t(c5 << 3 | c5 >> 2); };
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < 2 * kWidth; ++x) {
            // Each 16-bit pixel holds two 8-bit indices, high byte first.
            const uint16_t word = peek16(rdram, kAddress + (y * kWidth + x / 2) * 2);
            const uint32_t index = (x & 1) ? (word & 0xFF) : (word >> 8);
            // Palette entries start halfway through the 4096 bytes, 8 bytes apart and high byte
            // first, so index 3 is read from bytes 2072 and 2073.
            const uint32_t entry = uint32_t(tmem[2048 + 8 * index]) << 8 | tmem[2048 + 8 * index + 1];
            // An entry holds five bits each of red, green and blue above one alpha bit; 0xF801
            // gives 255, 0, 0, 255.
            const uint8_t expected[4] = {widen((entry >> 11) & 31), widen((entry >> 6) & 31), widen((entry >> 1) & 31),
                                         uint8_t((entry & 1) ? 255 : 0)};
            for (uint32_t c = 0; c < 4; ++c) {
                ASSERT_EQ(texels[(y * copy->textureWidth + x) * 4 + c], expected[c])
                    << "texel " << x << ", " << y << " channel " << c;
            }
        }
    }
}

TEST_F(OperationsTest, ATileCopyOfAMissingFramebufferRecordsNothing) {
    FramebufferTile tile;
    // This test makes no framebuffer record at all, so nothing can be found at this address.
    tile.address = 0x7000;
    tile.right = 8;
    tile.bottom = 8;
    pending.push_back(makeTileCopyOperation(manager.obtainTileCopyId(8, 8), tile));
    // A reinterpretation of it has no source texture either.
    pending.push_back(makeReinterpretOperation(pending[0].tileCopyId, 2, 0, manager.obtainTileCopyId(16, 8), 1, 4, 1, 1,
                                               {0, 0, 0, -1}, 0, 0));
    run({1.0f, 1.0f});
    // The entry exists because its id was obtained earlier, but it is marked invalid and has no
    // texture.
    FramebufferTileCopy* copy = manager.findTileCopy(pending[0].tileCopyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->invalid);
    EXPECT_EQ(copy->texture, nullptr);
    EXPECT_EQ(manager.findTileCopy(pending[1].destinationId)->texture, nullptr);
    // The failed look-up must not create a render target as a side effect.
    EXPECT_EQ(targets.size(), 0u);
}

} // namespace
} // namespace Prism::test
