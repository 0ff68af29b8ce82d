#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "dl_fixture.hpp"
#include "prism/fb/framebuffer_manager.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// Combine words: (first word, second word) as the set-combine command carries them.
constexpr uint64_t combineWords(uint32_t w0, uint32_t w1) { return uint64_t(w0) | (uint64_t(w1) << 32); }
// Colour A of both cycles = texel 0 (input 1), everything else 0.
constexpr uint64_t kReadsTexel0 = combineWords((1u << 20) | (1u << 5), 0);
// Cycle 0 colour A = texel 1 (input 2), nothing else.
constexpr uint64_t kReadsTexel1 = combineWords(2u << 20, 0);
constexpr uint32_t kTwoCycle = 1u << 20, kCopy = 2u << 20, kFill = 3u << 20;

struct Draw {
    Rig rig;
    RSP& rsp = rig.rsp();
    RDP& rdp = *rig.state->rdp;
    State& state = *rig.state;

    Draw() {
        rsp.cullBothMask = 0x3000;
        rsp.cullFrontMask = 0x1000;
        for (uint32_t i = 0; i < 256; ++i) rsp.vertexIndices[i] = i;
    }
    // A vertex with a screen position, a texture coordinate and a model matrix index.
    uint32_t vertex(float x, float y, float s = 0, float t = 0, uint16_t world = 0) {
        DrawData& d = rig.data();
        d.posScreen.push_back({x, y, 0.5f, 1.0f});
        d.tc.push_back({s, t});
        d.worldIndices.push_back(world);
        return uint32_t(d.worldIndices.size() - 1);
    }
    void tri() {
        if (rig.data().worldIndices.size() < 3) {
            vertex(0, 0);
            vertex(10, 0);
            vertex(0, 10);
        }
        ::testing::internal::CaptureStderr();
        rsp.drawIndexedTri(0, 1, 2);
        ::testing::internal::GetCapturedStderr();
    }
    std::vector<DrawCall> calls() { return dl_test::closedDrawCalls(state); }
};

struct DrawRig : ::testing::Test, Draw {};

TEST_F(DrawRig, CuttingTable) {
    using Step = std::function<void(Draw&)>;
    const Step t = [](Draw& r) { r.tri(); };
    const Step combineA = [](Draw& r) { r.rdp.setCombine(0x1111); };
    const Step combineB = [](Draw& r) { r.rdp.setCombine(0x2222); };
    const Step image = [](Draw& r) { r.rdp.setColorImage(0, 2, 320, 0x200000 + r.rdp.colorImage.width * 2); };
    const Step sameImage = [](Draw& r) {
        const ColorImage c = r.rdp.colorImage;
        r.rdp.setColorImage(c.fmt, c.siz, c.width, c.address);
    };
    const Step geometry = [](Draw& r) { r.rsp.setGeometryMode(0x4); };
    const Step fill = [](Draw& r) { r.rdp.setFillColor(0xFFFF0000); };
    const Step sameOther = [](Draw& r) { r.rdp.setOtherMode(r.rdp.otherMode.H, r.rdp.otherMode.L); };
    const Step texture = [](Draw& r) { r.rsp.setTexture(1, 0, 1, 0x8000, 0x8000); };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        size_t calls;
        size_t pairs;
        std::vector<uint32_t> triangles;
    };
    const Row rows[] = {
        {"combine tri combine tri", {combineA, t, combineB, t}, 2, 1, {1, 1}},
        {"tri tri tri", {t, t, t}, 1, 1, {3}},
        {"same combine twice", {combineA, t, combineA, t}, 1, 1, {2}},
        {"changes without triangles", {combineA, combineB, fill, t}, 1, 1, {1}},
        {"geometry mode", {t, geometry, t}, 2, 1, {1, 1}},
        {"fill colour", {t, fill, t, t}, 2, 1, {1, 2}},
        {"unchanged other mode", {t, sameOther, t}, 1, 1, {2}},
        {"texture state", {t, texture, t}, 2, 1, {1, 1}},
        {"colour image", {t, image, t}, 2, 2, {1, 1}},
        {"two image changes, one pair each", {t, image, t, image, t}, 3, 3, {1, 1, 1}},
        {"same colour image", {t, sameImage, t}, 1, 1, {2}},
    };
    for (const Row& row : rows) {
        Draw r;
        r.tri(); // settles the start-up attributes into a first call
        r.state.flushDrawCall();
        r.state.workload().reset();
        for (const Step& s : row.steps) s(r);
        const std::vector<DrawCall> calls = r.calls();
        ASSERT_EQ(calls.size(), row.calls) << row.name;
        ASSERT_EQ(row.triangles.size(), row.calls) << row.name;
        EXPECT_EQ(r.state.workload().framebufferPairs.size(), row.pairs) << row.name;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].triangleCount, row.triangles[i]) << row.name;
            EXPECT_EQ(calls[i].uid, i) << row.name;
        }
    }
}

TEST_F(DrawRig, ClosedCallKeepsItsStateAndTheNextTakesTheChange) {
    rdp.setCombine(0x1111);
    rdp.setPrimColor(0x80, 0x10, 0xFF000080);
    tri();
    rdp.setCombine(0x0000000200000003ull);
    tri();
    const std::vector<DrawCall> c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].combine[0], 0x1111u);
    EXPECT_EQ(c[0].combine[1], 0u);
    EXPECT_EQ(c[1].combine[0], 3u);
    EXPECT_EQ(c[1].combine[1], 2u);
    // Values not changed carry over.
    EXPECT_FLOAT_EQ(c[1].primColor[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1].primColor[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[1].primLOD[0], 0.5f);
    // A call notes the changes that were pending when it was closed.
    EXPECT_TRUE(c[0].attributesChanged.test(DrawAttribute::Combine));
    EXPECT_FALSE(c[0].attributesChanged.test(DrawAttribute::PrimColor));
    // The calls take the RSP's masks when they are closed.
    EXPECT_EQ(c[0].cullMask, 0x3000u);
}

TEST_F(DrawRig, ModelMatrixRangeAndReset) {
    vertex(0, 0, 0, 0, 4);
    vertex(1, 0, 0, 0, 2);
    vertex(0, 1, 0, 0, 7);
    tri();
    DrawCall& open = *state.drawCall;
    EXPECT_EQ(open.minModelMatrix, 2u);
    EXPECT_EQ(open.maxModelMatrix, 7u);
    state.flushDrawCall();
    EXPECT_EQ(open.minModelMatrix, 0xFFFFu);
    EXPECT_EQ(open.maxModelMatrix, 0u);
    EXPECT_EQ(open.triangleCount, 0u);
}

TEST(UsesTexel, CombinerTests) {
    struct Row {
        const char* name;
        uint64_t combine;
        uint32_t otherModeH;
        uint32_t texel;
        bool oneCycleTexel1;
        bool expected;
    };
    const Row rows[] = {
        {"copy reads texel 0", 0, kCopy, 0, false, true},
        {"copy never texel 1", kReadsTexel1, kCopy, 1, false, false},
        {"fill reads nothing", kReadsTexel0, kFill, 0, false, false},
        {"one cycle looks at the second cycle's fields", combineWords(1u << 5, 0), 0, 0, false, true},
        {"one cycle ignores the first cycle", combineWords(1u << 20, 0), 0, 0, false, false},
        {"one cycle never reports texel 1", combineWords(2u << 5, 0), 0, 1, false, false},
        {"one cycle with texel 1 allowed", combineWords(2u << 5, 0), 0, 1, true, true},
        {"colour C texel 0 alpha (8)", combineWords(8u, 0), 0, 0, false, true},
        {"alpha D input 1", combineWords(0, 1u), 0, 0, false, true},
        {"two cycle first cycle texel 1", kReadsTexel1, kTwoCycle, 1, false, true},
        {"two cycle first cycle colour C 9", combineWords(9u << 15, 0), kTwoCycle, 1, false, true},
        // The second cycle's texel 0 input means texel 1.
        {"two cycle second cycle swaps", combineWords(1u << 5, 0), kTwoCycle, 1, false, true},
        {"two cycle second cycle texel 1 is texel 0", combineWords(2u << 5, 0), kTwoCycle, 0, false, true},
        {"two cycle nothing", 0, kTwoCycle, 0, false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(usesTexel(r.combine, 0, r.otherModeH, r.texel, r.oneCycleTexel1), r.expected) << r.name;

    // Alpha inputs: A, B, D through {0, 1, 2, 3, 4, 5, 8, 9}, C through {6, 1, 2, 3, 4, 5, 7, 9}.
    const uint64_t alpha = combineWords((6u << 12) | (0u << 9), (7u << 12) | (6u << 9));
    EXPECT_EQ(combinerInput(alpha, 0, 0), 8u);
    EXPECT_EQ(combinerInput(alpha, 1, 0), 9u);
    EXPECT_EQ(combinerInput(alpha, 2, 0), 6u);
    EXPECT_EQ(combinerInput(alpha, 3, 0), 8u);
    EXPECT_EQ(combinerInput(alpha, 4, 0), 9u);
}

TEST_F(DrawRig, TextureTiles) {
    auto tilesOf = [&](uint64_t combine, uint32_t otherModeH) {
        rdp.setCombine(combine);
        rdp.setOtherMode(otherModeH, 0);
        tri();
        return std::pair{state.drawCall->tileIndex, state.drawCall->tileCount};
    };
    rsp.setTexture(2, 3, 1, 0xFFFF, 0xFFFF); // four levels from tile 2
    rdp.setTile(2, 0, 2, 8, 0, 0, 0, 0, 5, 5, 0, 0);
    rdp.setTileSize(2, 0, 0, 124, 124);
    rdp.setTile(3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0); // line 0
    rdp.setTileHash(2, 0xABCD);
    // Reads only texel 1 in two-cycle mode: two tiles.
    auto [index, count] = tilesOf(kReadsTexel1, kTwoCycle);
    EXPECT_EQ(count, 2u);
    const auto& tiles = state.workload().drawCallTiles;
    ASSERT_EQ(tiles.size(), size_t(index + 2));
    EXPECT_EQ(tiles[index].valid, 1u);
    EXPECT_EQ(tiles[index].hash, 0xABCDu);
    EXPECT_EQ(tiles[index].sampleWidth, 32u);
    EXPECT_EQ(tiles[index].lineTexels, 8u << 2);
    EXPECT_EQ(tiles[index + 1].valid, 0u);
    EXPECT_EQ(state.workload().tileParams.size(), tiles.size());
    // One cycle, texel 0 only: one tile. Fill mode: none. Texture LOD on: the level count.
    EXPECT_EQ(tilesOf(kReadsTexel0, 0).second, 1u);
    EXPECT_EQ(tilesOf(kReadsTexel0, kFill).second, 0u);
    EXPECT_EQ(tilesOf(kReadsTexel0, kTwoCycle | 0x10000).second, 4u);
}

TEST_F(DrawRig, TileSampleSpanRawTmemAndShiftScale) {
    // An 8-bit tile, line 8, mask T 6, neither axis clamped: mask S 6 samples exactly TMEM.
    rsp.setTexture(0, 0, 1, 0xFFFF, 0xFFFF);
    rdp.setCombine(kReadsTexel0);
    auto rawFor = [&](uint8_t masks) {
        rdp.setTile(0, 2, 1, 8, 0, 0, 0, 0, 6, masks, 0, 0);
        tri();
        return state.workload().drawCallTiles[state.drawCall->tileIndex].rawTMEM;
    };
    EXPECT_EQ(rawFor(6), 0u);
    EXPECT_EQ(rawFor(10), 1u);
    // Clamped axes sample the tile's span; without mask or clamp the span too.
    EXPECT_EQ(tileSampleSpan(0, 60, 5, 2), 16u);
    EXPECT_EQ(tileSampleSpan(0, 124, 4, 0), 16u);
    EXPECT_EQ(tileSampleSpan(0, 124, 0, 0), 32u);
    EXPECT_EQ(tileSampleSpan(8, 0, 0, 0), 1u);
    EXPECT_FLOAT_EQ(tileShiftScale(11), 32.0f);
    EXPECT_FLOAT_EQ(tileShiftScale(15), 2.0f);
    EXPECT_FLOAT_EQ(tileShiftScale(10), std::ldexp(1.0f, -10));
    EXPECT_FLOAT_EQ(tileShiftScale(0), 1.0f);

    // The GPU record: clamp bit forced where there is no mask; texture off repeats the upper-left.
    rdp.setTile(0, 2, 1, 8, 4, 0, 1, 0, 0, 3, 11, 1);
    rdp.setTileSize(0, 4, 8, 36, 40);
    rsp.setTexture(0, 0, 0, 0xFFFF, 0xFFFF);
    tri();
    const GPUTileParams& g = state.workload().tileParams[state.drawCall->tileIndex];
    EXPECT_EQ(g[2], 64u);
    EXPECT_EQ(g[3], 32u);
    EXPECT_EQ(g[5], 8u);
    EXPECT_EQ(g[6], 0u);
    EXPECT_EQ(std::bit_cast<float>(g[7]), 0.5f);
    EXPECT_EQ(std::bit_cast<float>(g[8]), 32.0f);
    EXPECT_EQ(std::bit_cast<float>(g[11]), 4.0f);
    EXPECT_EQ(std::bit_cast<float>(g[12]), 8.0f);
    EXPECT_EQ(g[13], 2u);
    EXPECT_EQ(g[14], 3u);
}

TEST_F(DrawRig, LoadOperationsBelongToTheNextCall) {
    rdp.setCombine(kReadsTexel0);
    tri();
    state.workload().loadOperations.resize(3);
    rdp.setTileSize(0, 0, 0, 4, 4);
    tri();
    EXPECT_EQ(state.drawCall->loadIndex, 0u);
    EXPECT_EQ(state.drawCall->loadCount, 3u);
    state.workload().loadOperations.resize(5);
    rdp.setTileSize(0, 0, 0, 4, 4);
    tri();
    EXPECT_EQ(state.drawCall->loadIndex, 3u);
    EXPECT_EQ(state.drawCall->loadCount, 2u);
}

TEST_F(DrawRig, DrawCallGroups) {
    state.beginDrawCallGroup(7);
    state.endDrawCallGroup();
    EXPECT_TRUE(state.workload().drawCallGroups.empty());

    tri();
    state.beginDrawCallGroup(9); // closes the call before the group
    tri();
    rdp.setFillColor(1);
    tri();
    state.beginDrawCallGroup(9); // the same id: nothing
    state.endDrawCallGroup();
    ASSERT_EQ(state.workload().drawCallGroups.size(), 1u);
    const DrawCallGroup& g = state.workload().drawCallGroups[0];
    EXPECT_EQ(g.id, 9u);
    EXPECT_EQ(g.count, 2u);
    EXPECT_EQ(g.firstCall, 1u);
    EXPECT_EQ(g.firstPair, 0u);
}

TEST_F(DrawRig, SubmittingAPairUpdatesItsFramebuffers) {
    // A fill pass into the depth image as a 16-bit colour image, then a pair that uses it as depth.
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setOtherMode(kFill, 0);
    rdp.checkFramebufferPair();
    state.updateDrawAttributes();
    FramebufferPair& first = state.workload().currentFramebufferPair();
    first.addProjection(0, 3);
    first.drawColorRect = FixedRect(0, 0, 1280, 960);
    state.drawCall->triangleCount = 2;
    rdp.setColorImage(0, 2, 320, 0x200000);
    rdp.setDepthImage(0x100000);
    rdp.setOtherMode(0, 0x30); // depth compare and update
    tri();
    state.workload().currentFramebufferPair().drawColorRect = FixedRect(0, 0, 1280, 4);
    state.workload().currentFramebufferPair().drawDepthRect = FixedRect(0, 0, 1280, 4);
    state.flushDrawCall();
    state.submitFramebufferPair(5);
    state.submitFramebufferPair(5); // every pair submitted: nothing
    const auto& pairs = state.workload().framebufferPairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(pairs[0].depthClear);
    EXPECT_EQ(pairs[1].flushReason, 5u);
    EXPECT_TRUE(pairs[1].depthUsed);
    EXPECT_EQ(state.workload().submittedPairCount, 2u);
    FramebufferManager& fbm = *state.framebufferManager;
    Framebuffer* color = fbm.find(0x200000);
    Framebuffer* depth = fbm.find(0x100000);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    // Drawn less than two rows high: the width stops at the drawn right edge (320), one row.
    EXPECT_EQ(color->ramBytes, 640u);
    // The depth image keeps the larger byte count of the full-screen fill before it.
    EXPECT_EQ(depth->ramBytes, 320u * 240u * 2u);
    EXPECT_EQ(color->modificationStamp, depth->modificationStamp);
    EXPECT_EQ(depth->format, 5u);
    EXPECT_TRUE(rdp.colorImageChanged && rdp.depthImageChanged);
}

TEST_F(DrawRig, TrianglesCullWindingAndRectangles) {
    // Both cull bits: the triangle counts nowhere.
    rsp.setGeometryMode(0x3000);
    tri();
    EXPECT_TRUE(rig.data().faceIndices.empty());
    EXPECT_EQ(state.drawCall->triangleCount, 0u);

    // Front culling only: corners reversed.
    rsp.clearGeometryMode(0x3000);
    rsp.setGeometryMode(0x1000);
    tri();
    EXPECT_EQ(rig.data().faceIndices, std::vector<uint32_t>({2, 1, 0}));
    rsp.clearGeometryMode(0x1000);

    // Screen rectangles: 10.25 gives 41 and 44, -1.5 gives -6 and -4; only a depth-updating
    // triangle grows the depth rectangle.
    state.workload().reset();
    const FixedRect scissor = rdp.scissor.current().rect;
    rdp.scissor.current().rect = FixedRect(-100, -100, 8192, 8192);
    const uint32_t a = vertex(10.25f, -1.5f), b = vertex(20.0f, 3.0f), c = vertex(12.0f, 8.5f);
    for (uint32_t i : {a, b, c}) rsp.vertexIndices[i] = i;
    rsp.drawIndexedTri(a, b, c);
    const FramebufferPair& pair = state.workload().currentFramebufferPair();
    EXPECT_EQ(pair.drawColorRect, FixedRect(41, -6, 80, 36));
    EXPECT_TRUE(pair.drawDepthRect.isNull());
    EXPECT_EQ(pair.scissorRect, rdp.scissor.current().rect);
    rdp.scissor.current().rect = scissor;
    rsp.setOtherModeL(32, 0, 0x20);
    rsp.drawIndexedTri(a, b, c);
    // The clipped part only: the scissor starts at 0.
    EXPECT_EQ(pair.drawDepthRect, FixedRect(41, 0, 80, 36));
    EXPECT_EQ(state.drawCall->triangleCount, 1u);

    // A back-facing triangle under back culling is still drawn but leaves the rectangles alone.
    state.workload().reset();
    rsp.setGeometryMode(0x2000);
    const uint32_t d = vertex(0, 0), e = vertex(10, 0), f = vertex(0, 10);
    for (uint32_t i : {d, e, f}) rsp.vertexIndices[i] = i;
    rsp.drawIndexedTri(d, e, f);
    EXPECT_TRUE(state.workload().currentFramebufferPair().drawColorRect.isNull());
    EXPECT_EQ(rig.data().faceIndices.size(), 3u);
}

// Corrupt vertices: positions far off screen or not numbers clamp instead of overflowing, and
// slots that refer past the draw data read nothing.
TEST_F(DrawRig, BadScreenPositionsAndMissingVertices) {
    rdp.scissor.current().rect = FixedRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    const float nan = std::nanf("");
    const uint32_t a = vertex(1e30f, -1e30f), b = vertex(nan, 2.0f), c = vertex(3.0f, INFINITY);
    for (uint32_t i : {a, b, c}) rsp.vertexIndices[i] = i;
    rsp.drawIndexedTri(a, b, c);
    EXPECT_EQ(state.workload().currentFramebufferPair().drawColorRect, FixedRect(0, INT32_MIN, INT32_MAX, INT32_MAX));
    rsp.vertexIndices[200] = 100000;
    rsp.drawIndexedTri(200, 200, 200);
    EXPECT_EQ(rig.data().faceIndices.back(), 100000u);
    EXPECT_EQ(state.drawCall->triangleCount, 2u);
}

TEST_F(DrawRig, TexcoordBoundsOfTheOpenCall) {
    rdp.setCombine(kReadsTexel0);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    const uint32_t a = vertex(0, 0, -1.5f, 2.25f), b = vertex(1, 0, 7.0f, 3.0f), c = vertex(0, 1, 3.5f, 9.75f);
    for (uint32_t i : {a, b, c}) rsp.vertexIndices[i] = i;
    rsp.drawIndexedTri(a, b, c);
    ASSERT_EQ(state.drawCall->tileCount, 1u);
    EXPECT_EQ(state.workload().drawCallTiles[state.drawCall->tileIndex].texcoordBounds, FixedRect(-1, 2, 7, 10));
}

TEST_F(DrawRig, VertexDepthTestCarriesItsMode) {
    vertex(1, 1);
    rsp.vertexIndices[5] = 0;
    tri();
    rsp.vertexTestZ(5);
    tri();
    tri();
    rsp.endVertexTestZ();
    const std::vector<DrawCall> c = calls();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1].vertexTestZ, 1u);
    EXPECT_EQ(c[1].vertexTestZIndex, 0u);
    EXPECT_EQ(c[2].vertexTestZ, 0u);
    EXPECT_EQ(c[3].vertexTestZ, 2u);
    // The test call and the calls inside the test count their corners.
    EXPECT_EQ(state.workload().vertexTestIndexCount, 3u + 6u);
    EXPECT_EQ(state.vertexTestZActive, 0u);
}

// Fills write their colour undithered: their dither bits add nothing to the counts the RDRAM
// encode picks its pattern by, and a pair of fills alone is encoded without dither.
TEST(FramebufferPairs, FillsAddNoDitherCounts) {
    FramebufferPair pair;
    pair.addProjection(0, 3);
    DrawCall fill;
    fill.otherModeH = 3u << 20; // fill mode, magic-square dither bits
    for (int i = 0; i < 3; ++i) pair.addDrawCall(fill);
    EXPECT_EQ(pair.encodeDitherCounts(), (std::array<uint32_t, 4>{0, 0, 0, 3}));
    DrawCall rect;
    rect.otherModeH = 1u << 6; // one cycle, Bayer dither
    pair.addDrawCall(rect);
    EXPECT_EQ(pair.encodeDitherCounts(), (std::array<uint32_t, 4>{0, 1, 0, 0}));
}

} // namespace
