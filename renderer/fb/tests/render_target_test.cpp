/*
 * Checks how render targets are sized, keyed, grown and cached. The first tests need no device and
 * cover the scaling arithmetic and the keys by which the manager finds targets. The device tests
 * then resize targets and watch textureRevision, which goes up when a larger texture is made. The
 * framebuffer storage cache compares that revision with the one it was built from and rebuilds
 * when they differ.
 */
#include <gtest/gtest.h>

#include "fb_fixture.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/render_target.hpp"

namespace Prism::test {
namespace {

using facet::RenderFormat;

// The reference is the width scaled by the vertical factor. Half its distance from the real scaled
// width is taken modulo that factor, and the misalignment is what is missing to the next multiple.
// For 320 at 3.5 and 3.0 that is |960 - 1120| / 2 = 80, and 1 more pixel reaches 81, a multiple of
// 3.
TEST(ScaledSize, MisalignmentRealignsTheStretchedImageToTheVerticalGrid) {
    struct Case {
        uint32_t width, height;
        float sx, sy;
        uint32_t scaledWidth, scaledHeight;
        int32_t misalignment;
    };
    const Case cases[] = {
        {320, 240, 2.0f, 2.0f, 640, 480, 0},  {320, 240, 2.5f, 2.0f, 800, 480, 0}, // reference 640, (80 mod 2) = 0
        {321, 240, 2.5f, 2.0f, 803, 480, 0},  // 802.5 rounds away from zero; |642 - 803| / 2 = 80
        {320, 240, 3.5f, 3.0f, 1120, 720, 1}, // reference 960, 80 mod 3 = 2
        {320, 240, 4.5f, 4.0f, 1440, 960, 0}, // reference 1280, 80 mod 4 = 0
        {1, 1, 0.25f, 0.25f, 1, 1, 0},        // below 2 becomes 1
        {0, 0, 1.0f, 1.0f, 1, 1, 0},          {9000, 9000, 2.0f, 2.0f, 16384, 16384, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        // Starts at -1, which no case expects, so an output that is never written is noticed.
        int32_t m = -1;
        RenderTarget::computeScaledSize(c.width, c.height, {c.sx, c.sy}, w, h, m);
        EXPECT_EQ(w, c.scaledWidth) << c.width << " x " << c.sx;
        EXPECT_EQ(h, c.scaledHeight) << c.height << " x " << c.sy;
        EXPECT_EQ(m, c.misalignment) << c.width << " at " << c.sx << ", " << c.sy;
    }
    // An odd scaled width grows by one pixel; an even one is kept.
    const std::array<float, 2> fixed = RenderTarget::computeFixedResolutionScale(319, {1.0f, 2.0f});
    EXPECT_FLOAT_EQ(fixed[0], 320.0f / 319.0f);
    // Only the horizontal scale is corrected; the vertical one passes through unchanged.
    EXPECT_FLOAT_EQ(fixed[1], 2.0f);
    EXPECT_FLOAT_EQ(RenderTarget::computeFixedResolutionScale(319, {2.0f, 2.0f})[0], 2.0f);            // 638 is even
    EXPECT_FLOAT_EQ(RenderTarget::computeFixedResolutionScale(321, {1.5f, 1.5f})[0], 482.0f / 321.0f); // 481.5 -> 482
}

// Sizes and positions share the rounding (5 x 1.5 = 7.5 gives 8) and the 16384 ceiling but differ
// at the bottom. For 1 x 0.25 the size is kept at 1, since a texture cannot be empty, while the
// position may be 0.
TEST(ScaledSize, TileCopySizesAndPositionsRoundAwayFromZeroAndClamp) {
    struct Case {
        uint32_t n;
        float scale;
        uint32_t size, position;
    };
    const Case cases[] = {
        {10, 1.0f, 10, 10},         {5, 1.5f, 8, 8}, {3, 0.5f, 2, 2},
        {1, 0.25f, 1, 0},           {0, 2.0f, 1, 0}, {20000, 1.0f, 16384, 16384},
        {4000, 5.0f, 16384, 16384},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledSize(c.n, c.scale), c.size) << c.n << " x " << c.scale;
        EXPECT_EQ(scaledPosition(c.n, c.scale), c.position) << c.n << " x " << c.scale;
    }
}

TEST(RenderTargetKeys, EmptyKeysAndFormats) {
    // A key is empty when its width or its usage is zero. Address 0 is a valid place for an image,
    // so it does not make a key empty.
    EXPECT_TRUE((RenderTargetKey{0x100, 0, 2, 1}.isEmpty()));
    EXPECT_TRUE((RenderTargetKey{0x100, 320, 2, 0}.isEmpty()));
    EXPECT_FALSE((RenderTargetKey{0, 320, 2, 1}.isEmpty()));
    EXPECT_NE((RenderTargetKey{0x100, 320, 2, 1}.hash()), (RenderTargetKey{0x100, 320, 2, 2}.hash()));
    EXPECT_EQ(RenderTarget::colorBufferFormat(false), RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(RenderTarget::colorBufferFormat(true), RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(RenderTarget::depthBufferFormat(), RenderFormat::D32_FLOAT);
}

using RenderTargetTest = FbTest;

TEST_F(RenderTargetTest, TargetsOnlyGrowAndTheManagerKeepsThemByKey) {
    RenderTargetManager manager;
    const RenderTargetKey key{0x1000, 32, 2, 1};
    RenderTarget* target = manager.get(key);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isEmpty());
    EXPECT_EQ(manager.get(key), target);

    EXPECT_TRUE(target->resize(worker.get(), 32, 24));
    EXPECT_EQ(target->textureRevision, 1u);
    EXPECT_FALSE(target->resize(worker.get(), 16, 8));
    EXPECT_EQ(target->textureRevision, 1u);
    // Each dimension grows on its own: asking for 64 x 10 on a 32 x 24 target gives 64 x 24, so
    // earlier content sizes still fit. The texture is made anew, hence the second revision.
    EXPECT_TRUE(target->resize(worker.get(), 64, 10));
    EXPECT_EQ(target->width, 64);
    EXPECT_EQ(target->height, 24);
    EXPECT_EQ(target->textureRevision, 2u);
    EXPECT_EQ(target->format, RenderFormat::R8G8B8A8_UNORM);
    // A single-sample target has no resolved copy and nothing to resolve.
    EXPECT_EQ(target->resolvedTexture, nullptr);
    EXPECT_EQ(target->getResolvedTexture(), target->texture.get());
    record([&] { target->clearColor(worker.get()); });
    EXPECT_TRUE(target->needsResolve);
    record([&] { target->resolveTarget(worker.get(), library); });
    // Resolving a single-sample target returns without clearing the flag, so needsResolve alone
    // does not say that work is pending.
    EXPECT_TRUE(target->needsResolve);

    RenderTarget* depth = manager.get({0x1000, 32, 2, 2});
    EXPECT_NE(depth, target);
    depth->resize(worker.get(), 8, 8);
    EXPECT_EQ(depth->format, RenderFormat::D32_FLOAT);

    // The override is owned by the test, not the manager. It takes the place of the manager's
    // target in plain lookups, while passing true still reaches the real one.
    RenderTarget stranger(0x2000, 1, facet::RenderMultisampling(), false);
    manager.setOverride(key, &stranger);
    EXPECT_EQ(manager.get(key), &stranger);
    EXPECT_EQ(manager.get(key, true), target);
    manager.removeOverride(key);
    EXPECT_EQ(manager.get(key), target);
}

TEST_F(RenderTargetTest, RecreatedTargetsMakeTheirStorageStale) {
    RenderTargetManager manager;
    const RenderTargetKey colorKey{0x1000, 16, 2, 1}, depthKey{0x8000, 16, 2, 2};
    RenderTarget* color = manager.get(colorKey);
    RenderTarget* depth = manager.get(depthKey);
    color->resize(worker.get(), 16, 16);
    depth->resize(worker.get(), 16, 16);
    FramebufferStorageCache cache(renderDevice);
    const FramebufferStorageDescription description{colorKey, depthKey, 0};
    FramebufferStorage& first = cache.get(description, color, depth);
    ASSERT_NE(first.framebuffer, nullptr);
    ASSERT_NE(first.readOnlyDepthFramebuffer, nullptr);
    facet::RenderFramebuffer* built = first.framebuffer.get();
    // The hit counter is static and shared by all caches in the process, so the test compares
    // against its starting value and not against zero.
    const uint32_t staleBefore = FramebufferStorageCache::staleHits();
    EXPECT_EQ(&cache.get(description, color, depth), &first);
    EXPECT_EQ(first.framebuffer.get(), built);
    EXPECT_EQ(FramebufferStorageCache::staleHits(), staleBefore);

    // Growing the width from 16 to 32 recreates the depth texture, which leaves the cached
    // framebuffer referring to the old one.
    depth->resize(worker.get(), 32, 16);
    testing::internal::CaptureStderr();
    FramebufferStorage& rebuilt = cache.get(description, color, depth);
    const std::string err = testing::internal::GetCapturedStderr();
    // The storage is rebuilt in place, so references to it stay good, but the framebuffer pointer
    // taken from it earlier does not.
    EXPECT_EQ(&rebuilt, &first);
    EXPECT_EQ(rebuilt.depthRevision, depth->textureRevision);
    EXPECT_EQ(FramebufferStorageCache::staleHits(), staleBefore + 1);
    // The message is looked for during the first 20 stale hits of the process only, as the counter
    // may already be higher when this test runs.
    if (staleBefore + 1 <= 20) {
        EXPECT_NE(err.find("[hsk][fbcache] STALE framebuffer storage detected - rebuilding (hit #"), std::string::npos);
    }
    cache.removeTarget(depth);
    EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace Prism::test
