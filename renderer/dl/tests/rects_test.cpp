#include <gtest/gtest.h>
#include <xxhash.h>

#include <vector>

#include "dl_fixture.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_configuration.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

constexpr uint32_t kCopy = 2u << 20, kFill = 3u << 20;

struct RectRig : ::testing::Test {
    Rig rig;
    RDP& rdp = *rig.state->rdp;
    State& state = *rig.state;
    EnhancementConfiguration enhancements;
    EmulatorConfiguration emulator; // "Copy with GPU" on, as by default

    RectRig() {
        enhancements.fixRectLR = false; // the rows that want the fix switch it on
        DeviceContext c;
        c.enhancementConfig = &enhancements;
        c.emulatorConfig = &emulator;
        state.setupDevice(c);
        rdp.setColorImage(0, 2, 320, 0x100000);
        ::testing::internal::CaptureStderr();
    }
    ~RectRig() override { ::testing::internal::GetCapturedStderr(); }
    const DrawCall& open() const { return *state.drawCall; }
    FramebufferPair& pair() { return state.workload().currentFramebufferPair(); }
    uint32_t closedCalls() {
        state.flushDrawCall();
        return state.workload().drawCallCounter;
    }
};

TEST_F(RectRig, FillRectanglesByCycleType) {
    rdp.setOtherMode(kFill, 0);
    rdp.fillRect(0, 0, 1276, 956);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1279, 959));
    EXPECT_EQ(pair().drawColorRect, FixedRect(0, 0, 1279, 959));
    rdp.setOtherMode(0, 0);
    rdp.fillRect(0, 0, 1276, 956);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1276, 956));
    // Inverted: nothing appended, the open call untouched.
    const size_t vertices = state.workload().rectPositions.size();
    rdp.fillRect(100, 0, 40, 956);
    EXPECT_EQ(state.workload().rectPositions.size(), vertices);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1276, 956));
    EXPECT_EQ(open().triangleCount, 2u);
    // Every rectangle is a call of its own, in a rectangle projection.
    EXPECT_EQ(closedCalls(), 2u);
    EXPECT_EQ(pair().projections[0].type, uint32_t(ProjectionRectangle));
    // Copy and fill modes start at whole pixels.
    rdp.setOtherMode(kFill, 0);
    rdp.fillRect(6, 7, 40, 40);
    EXPECT_EQ(open().rect, FixedRect(4, 4, 43, 43));
}

TEST_F(RectRig, TextureRectanglesInCopyModeAndTheirCoordinates) {
    rdp.setOtherMode(kCopy, 0);
    rdp.texRect(0, 0, 124, 124, 2, 0, 0, 4096, 1024, false);
    EXPECT_EQ(open().dsdx, 1024);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 127, 127));
    EXPECT_EQ(open().textureTile, 2u);
    EXPECT_EQ(open().textureOn, 1u);

    // 32 x 32 pixels, one texel per pixel: corners 0 and 32; flipped, upper-right (0, 32).
    rdp.setOtherMode(0, 0);
    for (bool flip : {false, true}) {
        state.workload().rectTexcoords.clear();
        rdp.texRect(0, 0, 128, 128, 0, 0, 0, 1024, 1024, flip);
        const auto& tc = state.workload().rectTexcoords;
        ASSERT_EQ(tc.size(), 6u);
        EXPECT_EQ(tc[0], (std::array<float, 2>{0, 0}));
        EXPECT_EQ(tc[3], (std::array<float, 2>{32, 32}));
        EXPECT_EQ(tc[1], flip ? (std::array<float, 2>{0, 32}) : (std::array<float, 2>{32, 0}));
        EXPECT_EQ(tc[2], flip ? (std::array<float, 2>{32, 0}) : (std::array<float, 2>{0, 32}));
    }
    // A top edge off the pixel grid shifts T by dtdy's whole texels / 32.
    state.workload().rectTexcoords.clear();
    rdp.texRect(0, 2, 128, 130, 0, 0, 0, 1024, 1024, false);
    EXPECT_FLOAT_EQ(state.workload().rectTexcoords[0][1], 1.0f);
}

TEST_F(RectRig, LowerRightFixAndAnchors) {
    rdp.scissor.current().rect = FixedRect(0, 0, 1280, 960);
    enhancements.fixRectLR = true;
    rdp.fillRect(0, 0, 1277, 957);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1280, 960));
    rdp.fillRect(0, 0, 1272, 952);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1272, 952));
    enhancements.fixRectLR = false;
    rdp.fillRect(0, 0, 1277, 957);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1277, 957));

    // Left anchor 1024 on a 320-pixel image: 1280 quarter pixels right; 2048 leaves the edge.
    ExtendedAlignment a;
    a.leftAnchor = 1024;
    a.rightAnchor = 2048;
    a.ulyOffset = 4;
    // Moved past its right edge the rectangle is empty: nothing drawn, the open call kept.
    rdp.fillRectAligned(0, 0, 400, 400, a);
    EXPECT_EQ(open().rect, FixedRect(0, 0, 1277, 957));
    rdp.fillRectAligned(0, 0, 2000, 400, a);
    EXPECT_EQ(open().rect, FixedRect(1280, 4, 2000, 400));
    EXPECT_EQ(open().rectAnchors[0], 1024u);
    EXPECT_EQ(open().rectAnchors[1], 2048u);
}

TEST_F(RectRig, ScissorAlignmentAndStack) {
    ExtendedAlignment a;
    a.ulxBound = 0;
    a.lrxBound = 1280;
    rdp.setScissorAligned(1, -8, 0, 2000, 960, a);
    EXPECT_EQ(rdp.scissor.current().rect, FixedRect(0, 0, 1280, 960));
    EXPECT_TRUE(state.drawAttributes.test(DrawAttribute::Scissor));
    // The scissor alignment applies to the plain command, anchors included.
    ExtendedAlignment b;
    b.leftAnchor = 256; // one colour-image width
    b.lrxOffset = -4;
    rdp.setScissorAlign(b);
    rdp.setScissor(0, 0, 0, 100, 100);
    EXPECT_EQ(rdp.scissor.current().rect, FixedRect(320, 0, 96, 100));
    EXPECT_EQ(rdp.scissor.current().leftAnchor, 256u);

    for (int i = 0; i < 20; ++i) rdp.pushScissor();
    EXPECT_EQ(rdp.scissor.depth, 16);
    rdp.setScissor(0, 4, 4, 8, 8);
    state.drawAttributes.clear();
    rdp.popScissor();
    EXPECT_TRUE(state.drawAttributes.test(DrawAttribute::Scissor));
    EXPECT_EQ(rdp.scissor.current().rect, FixedRect(320, 0, 96, 100));
}

TEST_F(RectRig, NullScissorDrawsButAddsNoRectangles) {
    rdp.scissor.current().rect = FixedRect();
    rdp.fillRect(0, 0, 400, 400);
    EXPECT_EQ(open().triangleCount, 2u);
    EXPECT_TRUE(pair().scissorRect.isNull());
    EXPECT_TRUE(pair().drawColorRect.isNull());
    const std::array<float, 4> pos[3] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}};
    const std::array<float, 2> tc[3] = {};
    const std::array<float, 4> col[3] = {};
    rdp.drawRawTriangles(1, pos, tc, col, 0, 0);
    EXPECT_TRUE(pair().drawColorRect.isNull());
    EXPECT_EQ(open().triangleCount, 1u);
}

TEST_F(RectRig, RawTrianglesShareACallAndClipToTheScissor) {
    rdp.scissor.current().rect = FixedRect(0, 0, 40, 40);
    rdp.setOtherMode(0, 0x20);
    const std::array<float, 4> pos[3] = {{-2.5f, 1, 0, 1}, {20.25f, 3, 0, 1}, {4, 30.5f, 0, 1}};
    const std::array<float, 2> tc[3] = {};
    const std::array<float, 4> col[3] = {};
    rdp.drawRawTriangles(1, pos, tc, col, 1, 2);
    rdp.drawRawTriangles(1, pos, tc, col, 1, 2);
    EXPECT_EQ(open().triangleCount, 2u);
    EXPECT_EQ(open().textureLevels, 3u);
    EXPECT_EQ(pair().drawColorRect, FixedRect(0, 4, 40, 40));
    EXPECT_EQ(pair().drawDepthRect, FixedRect(0, 4, 40, 40));
    EXPECT_EQ(pair().projections[0].type, uint32_t(ProjectionTriangle));
    EXPECT_EQ(closedCalls(), 1u);
}

TEST_F(RectRig, TexcoordBoundsFollowTheVisiblePart) {
    // A combiner reading texel 0 gives the rectangle one tile.
    rdp.setCombine(uint64_t((1u << 20) | (1u << 5)));
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.scissor.current().rect = FixedRect(0, 0, 64, 64);
    // 32 x 32 pixels from (8, 8), texels 0..32; the scissor keeps pixels 8..16, texels 0..8.
    rdp.texRect(32, 32, 160, 160, 0, 0, 0, 1024, 1024, false);
    ASSERT_EQ(open().tileCount, 1u);
    EXPECT_EQ(state.workload().drawCallTiles[open().tileIndex].texcoordBounds, FixedRect(0, 0, 8, 8));
    // Inside the scissor: the whole span.
    rdp.scissor.current().rect = FixedRect(0, 0, 4096, 4096);
    rdp.texRect(32, 32, 160, 160, 0, 0, 0, 1024, 1024, false);
    EXPECT_EQ(state.workload().drawCallTiles[open().tileIndex].texcoordBounds, FixedRect(0, 0, 32, 32));
}

// A texture load from rows the open pair drew ends the pair; one from elsewhere does not. The
// framebuffer work the loads queue goes with the pair that closes next.
TEST_F(RectRig, LoadsFromWhatThePairDrewEndItAndFramebufferWorkGoesWithThePair) {
    rdp.fillRect(0, 0, 320 << 2, 20 << 2); // rows 0..19 of the 320-wide 16-bit image at 0x100000
    ASSERT_FALSE(pair().drawColorRect.isEmpty());
    const uint32_t submitted = state.workload().submittedPairCount;

    auto load = [&](uint32_t address) {
        rdp.setTextureImage(0, 2, 320, address);
        rdp.setTile(7, 0, 2, 80, 0, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadTile(7, 0, 0, 31 << 2, 3 << 2); // 32x4 texels from the image's first rows
    };
    load(0x100000 + 640 * 30); // below what was drawn
    EXPECT_EQ(state.workload().submittedPairCount, submitted);
    load(0x100000 + 640 * 10);
    EXPECT_EQ(state.workload().submittedPairCount, submitted + 1);
    EXPECT_EQ(state.workload().framebufferPairs.back().flushReason, 1u);

    // The load read a framebuffer the manager now knows: its tile copy goes with the next pair.
    const size_t queued = state.pendingOperations.size();
    EXPECT_GE(queued, 1u);
    rdp.fillRect(0, 0, 4, 4);
    rdp.setColorImage(0, 2, 320, 0x200000);
    rdp.fillRect(0, 0, 4, 4);
    const auto& pairs = state.workload().framebufferPairs;
    ASSERT_GE(pairs.size(), 2u);
    EXPECT_EQ(pairs[pairs.size() - 2].framebufferOperations.size(), queued);
    EXPECT_TRUE(state.pendingOperations.empty());
}

// The depth side of the same check: with the pair writing depth, a load from the rows of the depth
// image it drew (the colour width times 2 bytes a row) ends the pair with reason 2; without depth
// writes, or from rows below, it does not.
TEST_F(RectRig, LoadsFromDepthRowsThePairWroteEndIt) {
    constexpr uint32_t kDepth = 0x180000, kRow = 320 * 2;
    struct Row {
        const char* name;
        uint32_t otherModeL; // 0x30: depth compare and update; 0x10: compare only
        uint32_t loadRow;    // first of the 4 rows loaded
        bool ends;
    };
    const Row rows[] = {
        {"rows drawn", 0x30, 18, true},
        {"first row below", 0x30, 20, false},
        {"depth only compared", 0x10, 10, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state.submitFramebufferPair(5); // each row draws into a pair of its own
        rdp.setDepthImage(kDepth);
        rdp.setOtherMode(0, row.otherModeL);
        rdp.fillRect(0, 0, 320 << 2, 20 << 2); // rows 0..19 of both images
        state.flushDrawCall();                 // as the next primitive would: the pair takes the call's depth write
        ASSERT_EQ(pair().depthWrite, row.otherModeL == 0x30);
        ASSERT_EQ(pair().depthAddress, kDepth);
        const uint32_t submitted = state.workload().submittedPairCount;
        rdp.setTextureImage(0, 2, 320, kDepth + kRow * row.loadRow);
        rdp.setTile(7, 0, 2, 80, 0, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadTile(7, 0, 0, 31 << 2, 3 << 2);
        EXPECT_EQ(state.workload().submittedPairCount, submitted + (row.ends ? 1 : 0));
        if (!row.ends) continue;
        EXPECT_EQ(state.workload().framebufferPairs.back().flushReason, 2u);
        EXPECT_EQ(state.workload().framebufferPairs.back().depthAddress, kDepth);
    }
}

TEST_F(RectRig, WithoutCopyWithGPULoadsStillEndThePairButRecordNoFramebufferWork) {
    emulator.copyWithGPU = false;
    rdp.fillRect(0, 0, 320 << 2, 20 << 2);
    const uint32_t submitted = state.workload().submittedPairCount;
    rdp.setTextureImage(0, 2, 320, 0x100000 + 640 * 10);
    rdp.setTile(7, 0, 2, 80, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(7, 0, 0, 31 << 2, 3 << 2);
    EXPECT_EQ(state.workload().submittedPairCount, submitted + 1);
    ASSERT_NE(state.framebufferManager->find(0x100000), nullptr) << "the closed pair's framebuffer";
    EXPECT_TRUE(state.framebufferManager->tmemRegions().empty());
    EXPECT_TRUE(state.pendingOperations.empty());
    EXPECT_FALSE(rdp.checkBackgroundFramebuffer(7, 0, 0, 31 << 2, 3 << 2));
}

TEST_F(RectRig, BackgroundLoadsAreHashedAndFoundInFramebuffers) {
    // A 16-bit image 8 texels wide: two rows of 16 bytes.
    std::vector<uint8_t> want;
    for (uint32_t i = 0; i < 32; ++i) {
        rig.byte(0x80000 + i, uint8_t(i * 3 + 1));
        want.push_back(uint8_t(i * 3 + 1));
    }
    for (uint8_t b : {0x00, 0x02, 0x34, 0x12, 0xCD, 0xAB}) want.push_back(b);
    rdp.setTextureImage(0, 2, 8, 0x80000);
    rdp.setTile(7, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    uint64_t hash = 0;
    EXPECT_FALSE(rdp.hashBackgroundLoad(7, 0, 0, 7 << 2, 1 << 2, 0, 2, 0x1234, 0xABCD, hash)) << "no replacements";
    EXPECT_EQ(hash, XXH3_64bits(want.data(), want.size()));
    EXPECT_FALSE(rdp.checkBackgroundFramebuffer(7, 0, 0, 7 << 2, 1 << 2)) << "no framebuffer there";
    EXPECT_FALSE(rdp.hashBackgroundLoad(7, 8, 0, 4, 4, 0, 2, 0, 0, hash)) << "inverted";

    // Once the pair that drew the image at 0x100000 is closed, its rows are a framebuffer tile.
    rdp.fillRect(0, 0, 320 << 2, 20 << 2);
    rdp.setColorImage(0, 2, 320, 0x200000);
    rdp.fillRect(0, 0, 4, 4);
    rdp.setTextureImage(0, 2, 320, 0x100000);
    rdp.setTile(7, 0, 2, 80, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(rdp.checkBackgroundFramebuffer(7, 0, 0, 31 << 2, 3 << 2));
}

} // namespace
