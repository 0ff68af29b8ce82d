/*
 * Checks what recordPairInstances makes of one framebuffer pair: the list of render instances, the
 * per-draw render indices and the clear rectangles. Each test builds a Rig, adds a projection and
 * its draw calls, then records and reads the result back. The recorder reads the workload, the
 * input sizes and the layout together, so a test that alters the scale, width or aspect ratio has
 * to rebuild the layout before it records. Rectangles and scissors go in as quarter pixels, and
 * scissors and clear rectangles come out as scaled output pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "prism/dl/rsp.hpp"
#include "prism/dl/workload.hpp"
#include "prism/draw/pair_recording.hpp"

namespace Prism {
namespace {

// The cycle type sits in bits 20 and 21 of the other-mode high word; 3 there is fill mode and 0 is
// one-cycle mode.
constexpr uint32_t FillMode = 3u << 20, OneCycle = 0;

// The default scissor is 320 x 240 in quarter pixels. The mode word goes into both the call and
// its shader key, so the two agree whichever one is read.
DrawCall makeCall(uint32_t uid, uint32_t otherModeH, FixedRect scissor = FixedRect(0, 0, 1280, 960)) {
    DrawCall c;
    c.uid = uid;
    c.otherModeH = otherModeH;
    c.shaderKey.omH = otherModeH;
    c.scissor = scissor;
    c.triangleCount = 1;
    return c;
}

// One 320 x 240 pair with a 3-D projection (transform 0) over the middle of the image.
struct Rig {
    Workload w;
    FramebufferDrawInput in;
    PairLayout layout;

    // The origin belongs to the one viewport and decides which output edge the 3-D image is pulled
    // to; NoAnchor keeps it centred.
    explicit Rig(uint16_t origin = NoAnchor) {
        w.drawData.rspViewports.push_back({{80, 60, 1}, {160, 120, 0}});
        w.drawData.rspClipRatios.push_back({1, 1, -1, -1});
        w.drawData.viewportOrigins.push_back(origin);
        FramebufferPair& pair = w.framebufferPairs[0];
        pair.colorImage.siz = 2;
        // This has to be set before the layout is made, because the layout compares the drawn
        // area's shape with the framebuffer's to decide whether to squeeze.
        pair.drawColorRect = FixedRect(0, 0, 1280, 960);
        // The input points at this Rig's own workload, so a copied Rig would still record the
        // workload of the one it was copied from.
        in.workload = &w;
        in.width = 320;
        in.height = 240;
        in.scaledWidth = 854;
        in.scaledHeight = 480;
        in.resolutionScale = {8.0f / 3.0f, 2.0f};
        in.targetAspectRatio = 16.0f / 9.0f;
        layout = PairLayout::make(320, 240, 480, in.resolutionScale, in.nativeAspectRatio, in.targetAspectRatio, 1.0f,
                                  pair.drawColorRect);
    }
    Projection& project(uint32_t type) {
        FramebufferPair& pair = w.framebufferPairs[0];
        return pair.projections[pair.addProjection(0, type)];
    }
    // Keeps the call list, its count and the projection's merged scissor in step. The merged
    // scissor matters by itself: a projection where it stays null is skipped with all its draws.
    void add(Projection& p, const DrawCall& c) {
        p.drawCalls.push_back(c);
        ++p.drawCallCount;
        p.scissor.merge(c.scissor);
    }
    // Starts from an empty recording each time, so one Rig can be recorded repeatedly, for
    // instance without and then with a colour target.
    PairRecording record(bool hasColorTarget = true) {
        PairRecording r;
        recordPairInstances(in, layout, hasColorTarget, r);
        return r;
    }
};

TEST(RecordingTest, ThreeDProjectionsOfTheSixteenByNineTable) {
    // One over the viewport width of 2560/3. Clip space is 2 units wide, so this is half an output
    // pixel. The 0.25 in the rows is the slack of 320/3 over the half width of 1280/3.
    const float pixel = 3.0f / 2560.0f;
    struct Row {
        uint16_t origin;
        float offsetX;
        int32_t scissorLeft, scissorRight;
    };
    // The scissor covers the image; the clip bounds of the projection cut it.
    for (const Row& row :
         {Row{NoAnchor, pixel, 267, 587}, Row{0, -0.25f + pixel, 160, 480}, Row{1024, 0.25f + pixel, 372, 692}}) {
        SCOPED_TRACE(row.origin);
        Rig rig(row.origin);
        Projection& p = rig.project(ProjectionPerspective);
        DrawCall c = makeCall(7, OneCycle);
        c.faceIndexStart = 30;
        c.tileIndex = 2;
        c.tileCount = 1;
        rig.add(p, c);
        const PairRecording r = rig.record();
        ASSERT_EQ(r.instances.size(), 1u);
        // The viewport spans columns 80 to 240. Scaled by 8/3 and squeezed by 0.75 around the
        // centre at 426.67, that gives 266.67 to 586.67, hence 267 and 587 in the centred row;
        // origin 0 moves both left by 106.67.
        const RenderInstance& n = r.instances[0];
        EXPECT_EQ(n.type, RenderInstance::Triangles3D);
        EXPECT_FLOAT_EQ(n.screenScale[0], 0.75f);
        EXPECT_FLOAT_EQ(n.screenScale[1], 1.0f);
        EXPECT_NEAR(n.screenOffset[0], row.offsetX, 1e-6);
        EXPECT_FLOAT_EQ(n.screenOffset[1], -1.0f / 480.0f);
        EXPECT_EQ(n.vertexStart, 30u);
        EXPECT_EQ(n.scissor[0], row.scissorLeft);
        EXPECT_EQ(n.scissor[2], row.scissorRight);
        EXPECT_EQ(n.scissor[1], 120);
        EXPECT_EQ(n.scissor[3], 360);
        ASSERT_EQ(r.renderIndices.size(), 1u);
        // The index is the call's uid, 7, and not its position in the recording, which is 0 here.
        EXPECT_EQ(r.renderIndices[0].instanceIndex, 7u);
        EXPECT_EQ(r.renderIndices[0].faceIndicesStart, 30u);
        EXPECT_EQ(r.renderIndices[0].rdpTileIndex, 2u);
    }
}

TEST(RecordingTest, FillsBecomeClearsOfTheirTarget) {
    Rig rig;
    Projection& p = rig.project(ProjectionRectangle);
    DrawCall fill = makeCall(0, FillMode);
    fill.rect = FixedRect(0, 0, 1280, 960);
    // Both halves are equal, so the fill needs no column pattern. The same word has two readings:
    // as depth, 0xFFFC is the far value 1.0; as a 16-bit colour it is red 31, green 31, blue 30,
    // alpha 0.
    fill.fillColor = 0xFFFCFFFC;
    rig.add(p, fill);
    DrawCall lit = fill;
    lit.uid = 1;
    lit.highlightColor = 0x00FF00FF;
    rig.add(p, lit);

    PairRecording depthOnly = rig.record(false);
    ASSERT_EQ(depthOnly.instances.size(), 2u);
    EXPECT_EQ(depthOnly.instances[0].type, RenderInstance::Clear);
    EXPECT_FLOAT_EQ(depthOnly.instances[0].clearValue[0], 1.0f);
    // The whole image, unsqueezed: the scaled image's size.
    const int32_t whole[4] = {0, 0, 854, 480};
    EXPECT_TRUE(std::equal(whole, whole + 4, depthOnly.instances[0].clearRect));
    EXPECT_FLOAT_EQ(depthOnly.instances[1].clearValue[1], 1.0f); // the highlight wins

    PairRecording color = rig.record(true);
    EXPECT_FLOAT_EQ(color.instances[0].clearValue[0], 1.0f);
    // Five bits widen to eight by repeating the top bits: (30 << 3) | (30 >> 2) is 247.
    EXPECT_FLOAT_EQ(color.instances[0].clearValue[2], 247.0f / 255.0f); // blue 30 of 31
    EXPECT_FLOAT_EQ(color.instances[0].clearValue[3], 0.0f);
}

// Fills write what the RDP writes: inside the scissor, the fill colour's high half on even columns
// and its low half on odd ones, and with a field scissor only the lines of its parity. Pixels
// (8..11, 4..5) under a scissor from x 9, at resolution scale 2.
TEST(RecordingTest, FillsKeepToTheScissorTheColourHalvesAndTheField) {
    Rig rig;
    rig.in.resolutionScale = {2.0f, 2.0f};
    rig.in.scaledWidth = 640;
    rig.in.targetAspectRatio = rig.in.nativeAspectRatio;
    // The constructor made its layout for the 16:9 scale; without this rebuild the fills would be
    // placed by the old one. Equal aspect ratios also remove the squeeze, so pixel x lands at
    // exactly 2x.
    rig.layout = PairLayout::make(320, 240, 480, rig.in.resolutionScale, rig.in.nativeAspectRatio,
                                  rig.in.targetAspectRatio, 1.0f, rig.w.framebufferPairs[0].drawColorRect);
    Projection& p = rig.project(ProjectionRectangle);
    auto fill = [&](uint32_t uid, uint32_t color, uint8_t mode) {
        DrawCall c = makeCall(uid, FillMode, FixedRect(9 * 4, 0, 1280, 960));
        // The last pixel is included, so the right and bottom edges are the final quarter of
        // pixels 11 and 5.
        c.rect = FixedRect(8 * 4, 4 * 4, 11 * 4 + 3, 5 * 4 + 3);
        c.fillColor = color;
        c.scissorMode = mode;
        rig.add(p, c);
    };
    fill(0, 0x07C107C1u, 0);
    fill(1, 0xF80107C1u, 0);
    fill(2, 0x07C107C1u, 3);
    const PairRecording r = rig.record();
    ASSERT_EQ(r.instances.size(), 3u);
    using Rect = std::array<int32_t, 4>;
    const RenderInstance& plain = r.instances[0];
    EXPECT_FALSE(plain.clearPattern);
    EXPECT_EQ((Rect{plain.clearRect[0], plain.clearRect[1], plain.clearRect[2], plain.clearRect[3]}),
              (Rect{18, 8, 24, 12}));

    const RenderInstance& halves = r.instances[1];
    ASSERT_TRUE(halves.clearPattern);
    EXPECT_FLOAT_EQ(halves.clearValue[0], 1.0f);    // red on the even column 10
    EXPECT_FLOAT_EQ(halves.clearValueOdd[1], 1.0f); // green on columns 9 and 11
    // Count 0 belongs to clearValue and count 1 to clearValueOdd. Their rectangles follow one
    // another from clearRectStart, so the odd columns begin right after the single even one.
    ASSERT_EQ(halves.clearRectCounts[0], 1u);
    ASSERT_EQ(halves.clearRectCounts[1], 2u);
    const uint32_t h = halves.clearRectStart;
    EXPECT_EQ(r.clearRects[h], (Rect{20, 8, 22, 12}));
    EXPECT_EQ(r.clearRects[h + 1], (Rect{18, 8, 20, 12}));
    EXPECT_EQ(r.clearRects[h + 2], (Rect{22, 8, 24, 12}));

    const RenderInstance& odd = r.instances[2];
    // The halves are equal here, so it is the field alone that calls for a pattern. Columns need
    // no splitting, and the one line left stays a single rectangle under the first value.
    ASSERT_TRUE(odd.clearPattern);
    ASSERT_EQ(odd.clearRectCounts[0], 1u); // line 5 only
    EXPECT_EQ(odd.clearRectCounts[1], 0u);
    EXPECT_EQ(r.clearRects[odd.clearRectStart], (Rect{18, 10, 24, 12}));
}

// Each pixel of a fill takes the byte (8-bit image) or halfword (16-bit image) of the fill word that
// its byte address selects, whatever the image's width and address: the rows of an image whose
// width is not a whole number of words start at other places in the word. Every pixel of the fill
// is read back from the clear rectangles at resolution scale 1 and compared with that rule.
TEST(RecordingTest, FillsTakeEachPixelsValueFromItsByteAddress) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint32_t address, width, color;
        uint8_t field;
    };
    // With 8-bit pixels and a width of 321, each row starts one byte further into the word, so all
    // four bytes occur in every column. At 322 the start moves by two, which a word of two
    // repeating bytes hides. With 16-bit pixels, an odd width swaps the halves on every row, and
    // an address one halfword on swaps them for the whole image.
    const Case cases[] = {
        {"8-bit, 321 wide", 1, 0x100000, 321, 0x20406080u, 0},
        {"8-bit, 320 wide, one byte into its word", 1, 0x100001, 320, 0x20406080u, 0},
        {"8-bit, 322 wide, two values", 1, 0x100000, 322, 0xA0B0A0B0u, 0},
        {"16-bit, 321 wide", 2, 0x100000, 321, 0xF80107C1u, 0},
        {"16-bit, 321 wide, odd lines", 2, 0x100000, 321, 0xF80107C1u, 3},
        {"16-bit, 320 wide, one halfword into its word", 2, 0x100002, 320, 0xF80107C1u, 0},
    };
    // Five rows take in all four possible row starts within a word, and ten columns take in every
    // byte position.
    constexpr int32_t X0 = 5, X1 = 14, Y0 = 9, Y1 = 13; // inclusive
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        FramebufferPair& pair = rig.w.framebufferPairs[0];
        pair.colorImage = ColorImage{c.address, 0, c.siz, uint16_t(c.width)};
        rig.in.width = c.width;
        rig.in.scaledWidth = c.width;
        rig.in.scaledHeight = 240;
        rig.in.resolutionScale = {1.0f, 1.0f};
        rig.in.targetAspectRatio = rig.in.nativeAspectRatio;
        rig.layout = PairLayout::make(c.width, 240, 240, rig.in.resolutionScale, rig.in.nativeAspectRatio,
                                      rig.in.targetAspectRatio, 1.0f, pair.drawColorRect);
        DrawCall fill = makeCall(0, FillMode, FixedRect(0, 0, int32_t(c.width) * 4, 960));
        fill.rect = FixedRect(X0 * 4, Y0 * 4, X1 * 4 + 3, Y1 * 4 + 3);
        fill.fillColor = c.color;
        fill.scissorMode = c.field;
        rig.add(rig.project(ProjectionRectangle), fill);
        const PairRecording r = rig.record();
        ASSERT_EQ(r.instances.size(), 1u);
        const RenderInstance& n = r.instances[0];
        ASSERT_TRUE(n.clearPattern);
        // In the order of clearRectCounts: entry k is the colour of the k-th group of rectangles.
        const float* values[4] = {n.clearValue, n.clearValueOdd, n.clearValueMore[0], n.clearValueMore[1]};
        // The value each pixel is cleared to (its red channel), or -1 where none is.
        std::vector<float> got(size_t(c.width) * 240, -1.0f);
        // Runs on across the four groups without a reset, since their rectangles lie end to end.
        uint32_t at = n.clearRectStart, overlaps = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t i = 0; i < n.clearRectCounts[k]; ++i, ++at) {
                ASSERT_LT(at, r.clearRects.size());
                const std::array<int32_t, 4>& q = r.clearRects[at];
                for (int32_t y = q[1]; y < q[3]; ++y) {
                    for (int32_t x = q[0]; x < q[2]; ++x) {
                        float& v = got[size_t(y) * c.width + x];
                        // Clear values are never negative, so a value of 0 or more means an
                        // earlier rectangle already covered this pixel. Counting that catches
                        // double clears that happen to write the right colour.
                        if (v >= 0.0f) ++overlaps;
                        v = values[k][0];
                    }
                }
            }
        }
        EXPECT_EQ(overlaps, 0u);
        uint32_t wrong = 0;
        for (int32_t y = 0; y < 240; ++y) {
            for (int32_t x = 0; x < int32_t(c.width); ++x) {
                // Mode 3 has its low bit set and so keeps odd lines; mode 0 keeps them all.
                const bool inside =
                    x >= X0 && x <= X1 && y >= Y0 && y <= Y1 && (c.field == 0 || (y & 1) == (c.field & 1));
                float want = -1.0f;
                if (inside && c.siz == 1) {
                    // Byte 0 is the word's highest. In the first case pixel (5, 9) is at offset 9
                    // * 321 + 5 = 2894, byte 2 of its word, which shifts 0x20406080 right by 8 and
                    // gives 0x60.
                    const uint32_t byte = (c.address + uint32_t(y) * c.width + uint32_t(x)) & 3u;
                    want = float((c.color >> (24 - 8 * byte)) & 0xFFu) / 255.0f;
                } else if (inside) {
                    // The high half is red (0xF801), the low half green (0x07C1).
                    const uint32_t half = ((c.address >> 1) + uint32_t(y) * c.width + uint32_t(x)) & 1u;
                    want = half == 0 ? 1.0f : 0.0f;
                }
                const float v = got[size_t(y) * c.width + x];
                // Every wrong pixel is counted, but only the first four are printed. The increment
                // is reached only when the values differ.
                if (std::abs(v - want) > 1e-6f && wrong++ < 4) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << v << ", the RDP writes " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(RecordingTest, NullScissorsLimitsAndZTests) {
    {
        SCOPED_TRACE("projections with null scissors are skipped with their draws");
        Rig rig;
        Projection& p = rig.project(ProjectionRectangle);
        // An empty scissor adds nothing to the merge, so the projection's own scissor stays null.
        rig.add(p, makeCall(0, OneCycle, FixedRect()));
        EXPECT_TRUE(rig.record().instances.empty());
    }
    {
        SCOPED_TRACE("the draw budget stops recording");
        Rig rig;
        Projection& p = rig.project(ProjectionTriangle);
        for (uint32_t i = 0; i < 5; ++i) rig.add(p, makeCall(i, OneCycle));
        rig.in.maxDrawCalls = 3;
        const PairRecording r = rig.record();
        EXPECT_EQ(r.instances.size(), 3u);
        EXPECT_EQ(r.renderIndices.size(), 3u);
        EXPECT_EQ(r.instances[0].type, RenderInstance::Triangles2D);
    }
    {
        SCOPED_TRACE("a vertex Z test gathers the indices of the 3-D draws until it ends");
        Rig rig;
        Projection& p = rig.project(ProjectionPerspective);
        DrawCall test = makeCall(0, OneCycle);
        // A value of 1 starts a test and 2 ends it; the draws between them depend on its result.
        test.vertexTestZ = 1;
        test.vertexTestZIndex = 9;
        test.faceIndexStart = 12;
        rig.add(p, test);
        DrawCall a = makeCall(1, OneCycle);
        a.triangleCount = 2;
        DrawCall b = makeCall(2, OneCycle);
        b.triangleCount = 3;
        DrawCall end = makeCall(3, OneCycle);
        end.vertexTestZ = 2;
        DrawCall after = makeCall(4, OneCycle);
        after.faceIndexStart = 40;
        for (const DrawCall& c : {a, b, end, after}) rig.add(p, c);
        const PairRecording r = rig.record();
        // One instance for each call: the ending call keeps its slot as Nothing, although it has a
        // triangle.
        ASSERT_EQ(r.instances.size(), 5u);
        EXPECT_EQ(r.instances[0].type, RenderInstance::VertexTestZ);
        EXPECT_EQ(r.instances[0].testZ.vertexIndex, 9u);
        // The source starts at 15, the test's face index 12 plus the three indices of its own
        // triangle. The count is also 15, from the 2 + 3 triangles of the two draws; the ending
        // call's triangle is left out.
        EXPECT_EQ(r.instances[0].testZ.srcIndexStart, 15u);
        EXPECT_EQ(r.instances[0].testZ.indexCount, 15u);
        // Draws under the test index into the gathered list, not the face indices: the first
        // starts at 0 and the second after its 2 * 3 indices.
        EXPECT_EQ(r.instances[1].vertexStart, 0u);
        EXPECT_EQ(r.instances[2].vertexStart, 6u);
        EXPECT_EQ(r.instances[1].flags & RenderInstance::UseTestZIndices, RenderInstance::UseTestZIndices);
        EXPECT_EQ(r.instances[3].type, RenderInstance::Nothing);
        EXPECT_EQ(r.instances[4].flags & RenderInstance::UseTestZIndices, 0);
        // Once the test has ended, the draw goes back to its own face index start.
        EXPECT_EQ(r.instances[4].vertexStart, 40u);
    }
}

} // namespace
} // namespace Prism
