/*
 * Sends images from an RDRAM byte vector through the conversion code and back, checking bytes,
 * counts and bookkeeping at each stage. Pixels poked into RDRAM are converted into a pooled
 * texture, copied into a render target, encoded again and written back, so a loss at any stage
 * shows up as differing bytes. GPU work goes inside record, and its results are read after record
 * returns. Later tests cover the comparison between successive conversions, which decides whether
 * a framebuffer gets an upload or is discarded, along with spans that leave RDRAM and the reuse of
 * pooled textures. Tests that loop over cases replace the manager so that no comparison state
 * leaks from one case to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "fb_fixture.hpp"
#include "prism/fb/framebuffer_manager.hpp"

namespace Prism::test {
namespace {

TEST(ByteOrder, WordsAreSwappedAndATrailingPartialWordIsWhole) {
    const uint8_t host[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    uint8_t n64[8] = {};
    swapFromHostWords(n64, host, 6, 8); // the partial second word is read whole
    const uint8_t expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(0, memcmp(n64, expected, 8));
    uint8_t limited[8] = {};
    swapFromHostWords(limited, host, 6, 6); // but never past what may be read
    // Each byte moves to its mirrored place within its 4-byte word. With 6 readable bytes, host
    // bytes 4 and 5 (0x88, 0x77) land at 7 and 6, while places 4 and 5 would need host bytes 6 and
    // 7 and stay 0.
    const uint8_t expectedLimited[8] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0x77, 0x88};
    EXPECT_EQ(0, memcmp(limited, expectedLimited, 8));

    uint8_t back[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3};
    swapToHostWords(back, expected, 6); // the partial word is merged, its other bytes kept
    // Source bytes 4 and 5 (0x55, 0x66) belong at host places 7 and 6, so 0xB0 and 0xB1 at places
    // 4 and 5 must survive. Writing the whole word would clobber two bytes that lie outside the 6
    // being stored.
    const uint8_t expectedBack[8] = {0x44, 0x33, 0x22, 0x11, 0xB0, 0xB1, 0x66, 0x55};
    EXPECT_EQ(0, memcmp(back, expectedBack, 8));
}

TEST(SnapshotStore, FindsTheLatestEntryAllowedByThePairIndex) {
    RAMSnapshotStore store;
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // Pair indices rise per address but not across the store: 0x200 is appended at pair 3 after
    // 0x100 at pair 5. For 0x100 a lookup at 4 yields the entry of pair 2, at 9 that of pair 5,
    // and at 1 nothing, because the earliest entry is newer than that.
    store.append(2, 0x100, a, 4);
    store.append(5, 0x100, b, 4);
    store.append(3, 0x200, a, 4);
    EXPECT_EQ(store.find(1, 0x100), nullptr);
    ASSERT_NE(store.find(4, 0x100), nullptr);
    EXPECT_EQ(store.data(*store.find(4, 0x100))[0], 1);
    EXPECT_EQ(store.data(*store.find(9, 0x100))[0], 5);
    EXPECT_EQ(store.find(9, 0x300), nullptr);
    EXPECT_EQ(store.usedBytes(), 12u);
    // A reset must forget the entries but keep the memory, so that a store used over and over need
    // not allocate again.
    const size_t capacity = store.capacity();
    store.reset();
    EXPECT_EQ(store.find(9, 0x100), nullptr);
    EXPECT_EQ(store.capacity(), capacity);
}

// Fixture holding a 64 KiB RDRAM image, a framebuffer manager and a texture pool. RDRAM is zeroed
// before each test, and a framebuffer's pixels start at kAddress unless a test picks another
// place.
class RAMConversionTest : public FbTest {
protected:
    static constexpr uint32_t kRdramSize = 0x10000;
    // Well away from both ends: 0xE000 bytes remain after it, the size passed along with the
    // pointer when an image is converted, so there is room for a whole image and for untouched
    // bytes behind it.
    static constexpr uint32_t kAddress = 0x2000;

    void SetUp() override {
        FbTest::SetUp();
        rdram.assign(kRdramSize, 0);
    }

    // A framebuffer record as a closed pair leaves it: drawn once, no dither (pattern 3).
    Framebuffer* makeFramebuffer(uint8_t siz, uint32_t width, uint32_t height, uint8_t format) {
        // The record comes from the current manager, so a test that replaces the manager has to do
        // so before calling this.
        Framebuffer* fb = manager->get(kAddress, siz, width, height);
        fb->format = format;
        // Sizes the image by hand, as no real drawing sets it here. A 16-bit image of 16 x 8 has
        // 32-byte rows and thus 256 bytes; the tests use this value as the length of every fill,
        // poke loop and comparison.
        fb->ramBytes = fb->imageRowBytes(width) * height;
        fb->modificationStamp = manager->nextModificationStamp();
        fb->ditherPatternCounts[3] = 1;
        return fb;
    }

    // RDRAM -> changes texture -> render target -> encode -> RDRAM, at scale 1; the target's first
    // texel (RGBA8) for colour targets.
    std::array<uint8_t, 4> roundTrip(Framebuffer* fb, uint32_t usage) {
        RenderTargetManager targets;
        RenderTarget* target = targets.get({fb->addressStart, fb->width, fb->siz, usage});
        record([&] {
            target->resize(worker.get(), fb->width, fb->height);
            if (usage == RenderTarget::UsageDepth)
                target->clearDepth(worker.get());
            else
                target->clearColor(worker.get());
            PooledTexture* pooled =
                fb->copyRAMToPooledTexture(worker.get(), pool, usage, fb->format, rdram.data() + kAddress,
                                           kRdramSize - kAddress, fb->height, library);
            // A failing ASSERT inside the lambda returns from the lambda alone, so the remaining
            // copies are skipped but roundTrip itself still runs on to the readback.
            ASSERT_NE(pooled, nullptr);
            target->copyFromTexture(worker.get(), pooled, fb->width, fb->height, 0, library);
            fb->copyRenderTargetToRAM(worker.get(), target, fb->width, 0, fb->height, fb->format, 0, library);
        });
        // Overwrites the source image so that matching bytes afterwards can only come from the
        // readback. The fill stops at ramBytes, leaving the byte behind the image at 0 for the
        // caller's overrun check.
        std::fill(rdram.begin() + kAddress, rdram.begin() + kAddress + fb->ramBytes, 0xEE);
        EXPECT_TRUE(fb->copyReadbackToRAM(rdram.data(), kRdramSize, fb->width, 0, fb->height));
        std::array<uint8_t, 4> texel = {};
        // A depth target has no RGBA8 texel to read, so for depth the returned array stays all
        // zero and callers must not check it.
        if (usage == RenderTarget::UsageColor) {
            const std::vector<uint8_t> texels =
                readTexture(target->texture.get(), fb->width, fb->height, 4, facet::RenderFormat::R8G8B8A8_UNORM);
            std::copy(texels.begin(), texels.begin() + 4, texel.begin());
        }
        return texel;
    }

    std::vector<uint8_t> rdram;
    // Held by pointer so that a test can swap in a fresh manager between cases; the pool below is
    // kept across such swaps.
    std::unique_ptr<FramebufferManager> manager = std::make_unique<FramebufferManager>();
    TexturePool pool;
};

// Runs each format through roundTrip and checks two things: that the bytes return unchanged, and
// that the first texel has the expected colour. The second matters because a decoder and an
// encoder with matching mistakes would still give back the same bytes.
TEST_F(RAMConversionTest, ImagesComeBackBitExactThroughTheRenderTarget) {
    struct Case {
        const char* name;
        uint8_t siz, fmt;
        uint32_t usage;
    };
    const Case cases[] = {
        {"RGBA32", 3, 0, RenderTarget::UsageColor},
        {"RGBA16", 2, 0, RenderTarget::UsageColor},
        {"16-bit depth", 2, FramebufferFormatDepth, RenderTarget::UsageDepth},
    };
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(23);
    for (const Case& c : cases) {
        // All cases use the same address, so a record left from the previous case would bring
        // along its size, format and comparison state.
        manager = std::make_unique<FramebufferManager>();
        rdram.assign(kRdramSize, 0);
        const uint32_t width = 20, height = 10; // rows that end mid-group and mid-pooled-texture
        Framebuffer* fb = makeFramebuffer(c.siz, width, height, c.fmt);
        for (uint32_t i = 0; i < fb->ramBytes; i += 2) {
            uint16_t v = uint16_t(random());
            if (c.fmt == FramebufferFormatDepth) v &= 0xFFFC; // the depth slope bits are not kept
            poke16(rdram, kAddress + i, v);
        }
        // Has to be copied before roundTrip, which overwrites the image in RDRAM.
        const std::vector<uint8_t> original(rdram.begin() + kAddress, rdram.begin() + kAddress + fb->ramBytes);
        // A 32-bit pixel is put together from two halfwords, the one at the lower address being
        // the high half. The result has red in bits 31 to 24 and alpha in bits 7 to 0.
        const uint32_t first = c.siz == 3 ? uint32_t(peek16(rdram, kAddress)) << 16 | peek16(rdram, kAddress + 2)
                                          : peek16(rdram, kAddress);
        const std::array<uint8_t, 4> texel = roundTrip(fb, c.usage);
        // The target holds the decoded pixel, not merely bytes that come back.
        auto widen = [](uint32_t c5) { return uint8_t(c5 << 3 | c5 >> 2); };
        if (c.siz == 3) {
            EXPECT_EQ(texel, (std::array<uint8_t, 4>{uint8_t(first >> 24), uint8_t(first >> 16), uint8_t(first >> 8),
                                                     uint8_t(first)}));
        } else if (c.fmt == 0) {
            // Five-bit channels sit at bits 11, 6 and 1 with alpha in bit 0. Widening repeats the
            // top bits at the bottom, so 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A
            // pixel of 0xF801 is therefore expected as 255, 0, 0, 255.
            EXPECT_EQ(texel, (std::array<uint8_t, 4>{widen((first >> 11) & 31), widen((first >> 6) & 31),
                                                     widen((first >> 1) & 31), uint8_t((first & 1) ? 255 : 0)}));
        }
        const std::vector<uint8_t> back(rdram.begin() + kAddress, rdram.begin() + kAddress + fb->ramBytes);
        EXPECT_EQ(back, original) << c.name;
        EXPECT_EQ(rdram[kAddress + fb->ramBytes], 0) << c.name << ": nothing written past the image";
    }
}

TEST_F(RAMConversionTest, ADepthTargetCopiedIntoColourReadsAsItsDepthWords) {
    // A 16-bit depth image drawn into its depth target, copied into the colour target of the same
    // framebuffer and encoded as RGBA16: the words are the depth words (slope bits 0).
    Framebuffer* fb = makeFramebuffer(2, 16, 8, FramebufferFormatDepth);
    std::mt19937 random(5);
    for (uint32_t i = 0; i < fb->ramBytes; i += 2) poke16(rdram, kAddress + i, uint16_t(random()) & 0xFFFC);
    const std::vector<uint8_t> depthWords(rdram.begin() + kAddress, rdram.begin() + kAddress + fb->ramBytes);
    RenderTargetManager targets;
    RenderTarget* depth = targets.get({kAddress, 16, 2, RenderTarget::UsageDepth});
    RenderTarget* color = targets.get({kAddress, 16, 2, RenderTarget::UsageColor});
    record([&] {
        depth->resize(worker.get(), 16, 8);
        color->resize(worker.get(), 16, 8);
        depth->clearDepth(worker.get());
        PooledTexture* pooled = fb->copyRAMToPooledTexture(worker.get(), pool, RenderTarget::UsageDepth, fb->format,
                                                           rdram.data() + kAddress, kRdramSize - kAddress, 8, library);
        ASSERT_NE(pooled, nullptr);
        depth->copyFromTexture(worker.get(), pooled, 16, 8, 0, library);
        color->copyFromTarget(worker.get(), depth, 0, 0, 16, 8, library);
        // Format 0 is passed in place of fb->format, which still says depth, so the colour target
        // is encoded as RGBA16.
        fb->copyRenderTargetToRAM(worker.get(), color, 16, 0, 8, 0, 0, library);
    });
    // Clears the source so that depth words left over from the upload cannot pass for a successful
    // readback.
    std::fill(rdram.begin() + kAddress, rdram.begin() + kAddress + fb->ramBytes, 0);
    ASSERT_TRUE(fb->copyReadbackToRAM(rdram.data(), kRdramSize, 16, 0, 8));
    EXPECT_EQ(std::vector<uint8_t>(rdram.begin() + kAddress, rdram.begin() + kAddress + fb->ramBytes), depthWords);
}

// Converts one framebuffer repeatedly and checks the returned count of changed pixels, then the
// per-pixel flags in the texture. Each conversion is compared with the framebuffer's previous one.
TEST_F(RAMConversionTest, TheComparingConversionCountsTheChangedPixels) {
    Framebuffer* fb = makeFramebuffer(2, 24, 8, 0);
    for (uint32_t i = 0; i < fb->ramBytes; i += 2) poke16(rdram, kAddress + i, uint16_t(i * 37 + 1));
    PooledTexture* first = pool.useTexture(worker.get(), false, 24, 8, false);
    PooledTexture* second = pool.useTexture(worker.get(), false, 24, 8, false);
    uint32_t full = 0, none = 0, some = 0;
    record([&] {
        full = fb->copyRAMToTexture(worker.get(), first, rdram.data() + kAddress, fb->ramBytes, 8, 0, false, library);
        // The same bytes go into a texture that has not been written before, and still nothing
        // counts as changed. The comparison is therefore against the framebuffer's previous
        // conversion, not against what the destination texture holds.
        none = fb->copyRAMToTexture(worker.get(), second, rdram.data() + kAddress, fb->ramBytes, 8, 0, false, library);
    });
    EXPECT_EQ(full, 24u * 8u) << "the first conversion of a frame is full";
    EXPECT_EQ(none, 0u);
    // Picked for their places in a 24-pixel row: 0 and 191 are the first and last pixels of the
    // image, 23 and 24 lie on either side of a row break, 5 and 100 are inside a row.
    const uint32_t changed[] = {0, 5, 23, 24, 100, 191};
    // Flipping the top and bottom bits changes every chosen pixel whatever its value was, so the
    // count must equal the number of entries.
    for (uint32_t p : changed) poke16(rdram, kAddress + p * 2, uint16_t(peek16(rdram, kAddress + p * 2) ^ 0x8001));
    record([&] {
        some = fb->copyRAMToTexture(worker.get(), first, rdram.data() + kAddress, fb->ramBytes, 8, 0, false, library);
    });
    EXPECT_EQ(some, std::size(changed));
    // Only the changed pixels are flagged.
    const std::vector<uint8_t> flags =
        readTexture(first->booleanTexture.get(), 32, 32, 1, facet::RenderFormat::R8_UINT);
    uint32_t flagged = 0;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 24; ++x) {
            const bool isChanged = std::find(std::begin(changed), std::end(changed), y * 24 + x) != std::end(changed);
            // The flag texture is read 32 texels wide while the pixel indices count 24 to a row.
            // Pixel 100 is row 4, column 4, and its flag is at 4 x 32 + 4 = 132.
            EXPECT_EQ(flags[y * 32 + x] != 0, isChanged) << x << ", " << y;
            flagged += flags[y * 32 + x] != 0;
        }
    }
    EXPECT_EQ(flagged, std::size(changed));

    // A taller image than the one before is not compared against it (that would read past the
    // earlier buffer): every pixel counts.
    PooledTexture* taller = pool.useTexture(worker.get(), false, 24, 12, false);
    uint32_t tall = 0;
    record([&] {
        tall = fb->copyRAMToTexture(worker.get(), taller, rdram.data() + kAddress, 24 * 12 * 2, 12, 0, false, library);
    });
    EXPECT_EQ(tall, 24u * 12u);
}

// Checks the limit at which a framebuffer counts as overwritten. Bytes changed earlier and bytes
// changed now add up: 2 + 31 x 2 = 64 reaches the quarter and discards, while 1 + 62 = 63 does
// not.
TEST_F(RAMConversionTest, AFramebufferOverwrittenByAQuarterIsDiscarded) {
    struct Case {
        uint32_t alreadyChanged; // bytes
        uint32_t pixels;         // changed now, 2 bytes each
        bool discarded;
    };
    // ramBytes 16 x 8 x 2 = 256, a quarter is 64 bytes.
    const Case cases[] = {{0, 32, true}, {2, 31, true}, {1, 31, false}, {0, 31, false}, {63, 0, false}, {62, 1, true}};
    for (const Case& c : cases) {
        manager = std::make_unique<FramebufferManager>();
        Framebuffer* fb = makeFramebuffer(2, 16, 8, 0);
        std::vector<FramebufferOperation> operations;
        std::vector<uint32_t> discards;
        record([&] { // the first conversion primes the comparison
            manager->uploadRAM(worker.get(), &fb, 1, pool, rdram.data(), kRdramSize, false, operations, discards,
                               library);
        });
        // Set after the priming conversion, so the case starts from exactly this count whatever
        // priming left in it.
        fb->ramChangedBytes = c.alreadyChanged;
        // Every value is nonzero and the primed image was all zero, so each poked pixel is a real
        // change of 2 bytes.
        for (uint32_t p = 0; p < c.pixels; ++p) poke16(rdram, kAddress + p * 2, uint16_t(0x1000 + p));
        // Only the operations are emptied. The discards list carries over, so the size check below
        // also requires that priming discarded nothing.
        operations.clear();
        record([&] {
            manager->uploadRAM(worker.get(), &fb, 1, pool, rdram.data(), kRdramSize, true, operations, discards,
                               library);
        });
        // The count is kept up to date even when the framebuffer is discarded. The record is still
        // read here, because uploadRAM reports the discard in the list and does not remove the
        // record.
        EXPECT_EQ(fb->ramChangedBytes, c.alreadyChanged + 2 * c.pixels);
        EXPECT_EQ(discards.size(), c.discarded ? 1u : 0u) << c.alreadyChanged << " + " << c.pixels;
        // A discard replaces the upload, so a case yields one or the other. The case {63, 0} still
        // expects one operation although no pixel changed.
        ASSERT_EQ(operations.size(), c.discarded ? 0u : 1u);
        if (!c.discarded) {
            EXPECT_EQ(operations[0].type, uint32_t(FramebufferOperation::WriteChanges));
            EXPECT_NE(pool.get(operations[0].pooledTextureId), nullptr);
        }
        // Restores the zero image that the next case primes with; 32 covers the largest number of
        // pixels poked in a case.
        for (uint32_t p = 0; p < 32; ++p) poke16(rdram, kAddress + p * 2, 0);
    }
}

TEST_F(RAMConversionTest, TheCheckUploadsWhatTheCPUWroteAndForgetsDiscardedFramebuffers) {
    Framebuffer* fb = makeFramebuffer(2, 16, 8, 0);
    fb->maxHeight = 8;
    // Takes the present contents as the baseline, so that the first check finds no CPU write.
    manager->updateRAMHashes(rdram.data(), kRdramSize);
    RAMSnapshotStore store;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    manager->checkRAM(worker.get(), store, pool, rdram.data(), kRdramSize, 0, operations, discards, library);
    EXPECT_TRUE(operations.empty());
    EXPECT_TRUE(discards.empty());
    // The check stores a snapshot of the framebuffer under its pair index, here 0, even when
    // nothing has changed.
    ASSERT_NE(store.find(0, kAddress), nullptr);
    // The whole image rewritten: its first conversion is full, so it counts as overwritten.
    for (uint32_t i = 0; i < 256; i += 2) poke16(rdram, kAddress + i, 0x4321);
    manager->checkRAM(worker.get(), store, pool, rdram.data(), kRdramSize, 1, operations, discards, library);
    EXPECT_EQ(discards, std::vector<uint32_t>{kAddress});
    // Unlike uploadRAM, the check removes a discarded framebuffer from the manager, so fb must not
    // be used from here on.
    EXPECT_EQ(manager->find(kAddress), nullptr);
    EXPECT_EQ(manager->changedFramebufferCount(), 0u);
    // Nothing is left to compare, so a later check finds nothing.
    manager->checkRAM(worker.get(), store, pool, rdram.data(), kRdramSize, 2, operations, discards, library);
    // The lists are added to, not emptied, so the single entry is the one from the second check.
    EXPECT_EQ(discards.size(), 1u);
}

TEST_F(RAMConversionTest, SpansOutsideRDRAMAreSkipped) {
    // A framebuffer whose last rows lie past the end of RDRAM.
    Framebuffer* fb = manager->get(kRdramSize - 64, 2, 16, 8);
    // At 32 bytes a row, the 64 bytes left before the end of RDRAM hold the first two rows; the
    // other six lie outside.
    fb->ramBytes = 256;
    fb->maxHeight = 8;
    // A marker value: if the hash were computed in spite of the bad span, the 1 would be replaced.
    fb->ramHash = 1;
    manager->updateRAMHashes(rdram.data(), kRdramSize);
    EXPECT_EQ(fb->ramHash, 1u);
    std::vector<Framebuffer*> changed;
    manager->findChangedRAM(rdram.data(), kRdramSize, changed, true);
    EXPECT_TRUE(changed.empty());
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    record([&] {
        manager->uploadRAM(worker.get(), &fb, 1, pool, rdram.data(), kRdramSize, true, operations, discards, library);
    });
    EXPECT_TRUE(operations.empty());
    EXPECT_TRUE(discards.empty());
    RAMSnapshotStore store;
    manager->storeRAM(store, rdram.data(), kRdramSize, 0);
    ASSERT_NE(store.find(0, kRdramSize - 64), nullptr);
    // Snapshots are handled differently from hashes and uploads: the span is cut at the end of
    // RDRAM, keeping 64 of the 256 bytes, where the others skip it whole.
    EXPECT_EQ(store.find(0, kRdramSize - 64)->size, 64u);

    // The write-back of rows past the end writes nothing.
    RenderTargetManager targets;
    RenderTarget* target = targets.get({fb->addressStart, 16, 2, 1});
    record([&] {
        target->resize(worker.get(), 16, 8);
        target->clearColor(worker.get());
        fb->copyRenderTargetToRAM(worker.get(), target, 16, 0, 8, 0, 0, library);
    });
    const std::vector<uint8_t> before = rdram;
    // The write-back is refused as a whole. It reports false and RDRAM must stay as it was,
    // including the two rows that would have fitted.
    EXPECT_FALSE(fb->copyReadbackToRAM(rdram.data(), kRdramSize, 16, 0, 8));
    EXPECT_EQ(rdram, before);
}

// Requests are matched by size after rounding up: 300 x 225 and 310 x 250 both become 320 x 256,
// the next multiples of 32, and so can share an entry. Colour and depth entries are never
// exchanged for one another.
TEST_F(RAMConversionTest, PooledTexturesMatchByKindAndRoundedSize) {
    PooledTexture* colour = pool.useTexture(worker.get(), false, 320, 256, false);
    const uint64_t colourId = colour->id;
    PooledTexture* depth = pool.useTexture(worker.get(), true, 300, 225, false);
    EXPECT_NE(depth->id, colourId);
    EXPECT_EQ(depth->width, 320u);
    EXPECT_EQ(depth->height, 256u);
    pool.resetUsage();
    EXPECT_EQ(pool.useTexture(worker.get(), false, 300, 225, false)->id, colourId);
    EXPECT_EQ(pool.useTexture(worker.get(), true, 310, 250, false)->id, depth->id);
    EXPECT_EQ(pool.size(), 2u);
    // No resetUsage comes in between, so the matching entry is still held from the request above
    // and a new one has to be made.
    EXPECT_NE(pool.useTexture(worker.get(), false, 300, 225, false)->id, colourId) << "in use";
}

// Within a frame an entry in use is never handed out again; one given back (released, or all at
// the frame's end) serves the next request of its kind and size, the lowest id first.
TEST_F(RAMConversionTest, PooledTexturesInUseAreNotHandedOutAndFreedOnesComeBackLowestFirst) {
    uint64_t ids[3];
    for (uint64_t& id : ids) id = pool.useTexture(worker.get(), false, 64, 64, false)->id;
    EXPECT_TRUE(ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2]);
    EXPECT_EQ(pool.inUseCount(), 3u);
    // Released in descending order of request, so that handing entries back in order of release
    // would fail the min and max checks below.
    pool.release(ids[2]);
    pool.release(ids[0]);
    pool.release(ids[0]); // twice, and an id the pool never gave, change nothing more
    pool.release(12345);
    // Three entries less the two distinct ones released leaves one. Counting the repeated release
    // would give zero and free an entry that is still held.
    EXPECT_EQ(pool.inUseCount(), 1u);
    EXPECT_EQ(pool.useTexture(worker.get(), false, 64, 64, false)->id, std::min(ids[0], ids[2]));
    EXPECT_EQ(pool.useTexture(worker.get(), false, 64, 64, false)->id, std::max(ids[0], ids[2]));
    const uint64_t depth = pool.useTexture(worker.get(), true, 64, 64, false)->id;
    EXPECT_EQ(pool.size(), 4u) << "a depth request takes no colour entry";
    pool.resetUsage();
    EXPECT_EQ(pool.inUseCount(), 0u);
    // 40 x 50 rounds up to 64 x 64, so the existing depth entry serves it.
    EXPECT_EQ(pool.useTexture(worker.get(), true, 40, 50, false)->id, depth);
    // With every entry free, the ids return in the order they were first given, which holds
    // because new ids rise and the lowest free one is taken first.
    for (uint64_t id : ids) EXPECT_EQ(pool.useTexture(worker.get(), false, 64, 64, false)->id, id);
    EXPECT_EQ(pool.size(), 4u);
}

} // namespace
} // namespace Prism::test
