/*
 * Checks the bookkeeping of framebuffer records without a GPU: the size and reload state kept per
 * start address, which record owns an address range, the dither and draw-usage state, and the
 * digests that reveal changes in RDRAM. Each test builds its own state and steps through it in
 * order, so later expectations depend on earlier calls. Record pointers are kept across calls,
 * which relies on get() returning the same record for the same address.
 */
#include <gtest/gtest.h>

#include "prism/fb/framebuffer_manager.hpp"

namespace Prism {
namespace {

TEST(FramebufferRecords, HeightsGrowWithinAFrameAndSizeChangesReload) {
    FramebufferManager m;
    Framebuffer* fb = m.get(0x1000, 2, 320, 240);
    EXPECT_TRUE(fb->widthChanged);
    EXPECT_EQ(fb->addressEnd, 0x1000u + 640u * 240u);
    // Marks all 240 rows as loaded, so that a later drop to 0 shows a forced reload.
    fb->loadedHeight = 240;
    EXPECT_EQ(m.get(0x1000, 2, 320, 100), fb);
    EXPECT_FALSE(fb->widthChanged);
    EXPECT_FALSE(fb->sizChanged);
    EXPECT_EQ(fb->height, 240u) << "never shorter within a frame";
    EXPECT_EQ(fb->addressEnd, 0x1000u + 640u * 240u);
    EXPECT_EQ(fb->loadedHeight, 240u);
    // Ends the frame's height tracking, so the next request may shrink the record from 240 to 100.
    m.resetTracking();
    m.get(0x1000, 2, 320, 100);
    EXPECT_EQ(fb->height, 100u);
    m.get(0x1000, 2, 256, 100);
    EXPECT_TRUE(fb->widthChanged);
    EXPECT_EQ(fb->loadedHeight, 0u) << "a new width loads the whole image again";
    fb->loadedHeight = 50;
    // The width stays at 256, so only the change of size code from 2 to 3 can clear the 50 loaded
    // rows.
    m.get(0x1000, 3, 256, 100);
    EXPECT_TRUE(fb->sizChanged);
    EXPECT_EQ(fb->loadedHeight, 0u);
    EXPECT_EQ(m.find(0x1000), fb);
    // A look-up matches the start address alone: 0x1002 lies inside the image, yet finds nothing.
    EXPECT_EQ(m.find(0x1002), nullptr);
}

TEST(FramebufferRecords, TheMostRecentOwnerOfARangeAndOverwrites) {
    FramebufferManager m;
    Framebuffer* a = m.get(0x1000, 2, 16, 16); // [0x1000, 0x1200)
    Framebuffer* b = m.get(0x1100, 2, 16, 16); // [0x1100, 0x1300)
    a->modificationStamp = m.nextModificationStamp();
    b->modificationStamp = m.nextModificationStamp();
    EXPECT_EQ(a->modificationStamp, 1u);
    EXPECT_EQ(m.findMostRecent(0x1000, 0x1100), a);
    EXPECT_EQ(m.findMostRecent(0x1180, 0x1190), b);
    EXPECT_EQ(m.findMostRecent(0x1300, 0x1400), nullptr) << "touching the end address is no overlap";
    EXPECT_EQ(m.findMostRecent(0x0F00, 0x1000), nullptr);
    // The stamp of a goes from 1 to 3, past b's 2, so the shared range 0x1100 to 0x1200 changes
    // owner.
    a->modificationStamp = m.nextModificationStamp();
    EXPECT_EQ(m.findMostRecent(0x1180, 0x1190), a);

    // The range covers a as well, but the writer itself is not flagged.
    m.markOverwritten(a, 0x1000, 0x1200);
    EXPECT_FALSE(a->overwritten);
    EXPECT_TRUE(b->overwritten);
    b->clearChangeFlags();
    EXPECT_FALSE(b->overwritten || b->widthChanged || b->sizChanged);

    m.discardFramebuffers({0x5000, 0x1100});
    EXPECT_EQ(m.framebufferCount(), 1u);
    EXPECT_EQ(m.find(0x1100), nullptr);
    m.discardFramebuffers({0x5000});
    EXPECT_EQ(m.framebufferCount(), 1u);
}

TEST(FramebufferRecords, DitherPatternsAndDrawUsage) {
    Framebuffer fb;
    const uint32_t counts[4] = {2, 5, 5, 1};
    fb.addDitherPatternCounts(counts);
    EXPECT_EQ(fb.bestDitherPattern(), 1u) << "ties go to the lower index";
    fb.addDitherPatternCounts(counts);
    EXPECT_EQ(fb.ditherPatternCounts[2], 10u);
    fb.drawUsage = 2;
    EXPECT_TRUE(fb.drawnAsOtherUsage(1));
    EXPECT_FALSE(fb.drawnAsOtherUsage(2));
    fb.resetDrawUsage();
    EXPECT_FALSE(fb.drawnAsOtherUsage(1));
    EXPECT_TRUE(fb.drawnRect.isNull());
    // Size code 0 takes half a byte per pixel, so five pixels make 2.5 bytes, rounded down to 2.
    EXPECT_EQ(imageRowBytes(5, 0), 2u);
    EXPECT_EQ(imageRowBytes(320, 2), 640u);
}

TEST(FramebufferRecords, DigestsFindWhatTheCPUWrote) {
    std::vector<uint8_t> rdram(0x4000, 0);
    FramebufferManager m;
    Framebuffer* drawn = m.get(0x1000, 2, 16, 4);
    drawn->ramBytes = 128;
    drawn->maxHeight = 4;
    Framebuffer* undrawn = m.get(0x2000, 2, 16, 4); // covers no bytes yet
    m.updateRAMHashes(rdram.data(), uint32_t(rdram.size()));
    // The list starts with a stale entry to show that the call empties it first.
    std::vector<Framebuffer*> changed{undrawn};
    m.findChangedRAM(rdram.data(), uint32_t(rdram.size()), changed, true);
    EXPECT_TRUE(changed.empty());
    rdram[0x1000 + 127] = 1;
    rdram[0x2000] = 1;
    m.findChangedRAM(rdram.data(), uint32_t(rdram.size()), changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{drawn});
    // The last argument decides whether new digests are stored. The call with false kept the old
    // one, so the same change is reported again here.
    m.findChangedRAM(rdram.data(), uint32_t(rdram.size()), changed, true);
    EXPECT_EQ(changed.size(), 1u);
    m.findChangedRAM(rdram.data(), uint32_t(rdram.size()), changed, true);
    EXPECT_TRUE(changed.empty()) << "the stored digest is the new one";
    rdram[0x1000 + 128] = 1; // past the covered bytes
    m.findChangedRAM(rdram.data(), uint32_t(rdram.size()), changed, true);
    EXPECT_TRUE(changed.empty());
}

} // namespace
} // namespace Prism
