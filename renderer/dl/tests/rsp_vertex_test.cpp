/*
 * Checks how a vertex load turns RDRAM bytes and the current RSP state into the arrays of the draw
 * data. A test writes matrices, viewports, lights or vertices into the rig's memory, issues the
 * RSP commands that point at them, then loads vertices and reads the result. State commands come
 * before the load, because the load is what appends pending changes. Loads within one test share
 * the draw data, so later expectations count on top of what earlier loads appended.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::refMul;
using dl_test::Rig;
using dl_test::toMatrix;

namespace {

// Members initialise in declaration order, so rig has to stay ahead of the two references obtained
// from it.
struct VertexTest : ::testing::Test {
    Rig rig;
    GBI f3dex;
    RSP& rsp = rig.rsp();
    DrawData& d = rig.data();
    void SetUp() override {
        setupGBIFamily(f3dex, GBIUCode::F3DEX);
        // The RSP is given the address of f3dex, so a test can change a field later and see it in
        // the next load.
        rsp.setGBI(&f3dex);
    }
    // Writes a directional light record: the colour twice, at offsets 0 and 4, and the signed
    // direction at 8 to 10. Bytes 3 and 7 stay untouched, which leaves them free for the point
    // light test.
    void light(uint32_t addr, uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz) {
        for (uint32_t k : {0u, 4u}) {
            rig.byte(addr + k, r);
            rig.byte(addr + k + 1, g);
            rig.byte(addr + k + 2, b);
        }
        rig.byte(addr + 8, uint8_t(dx));
        rig.byte(addr + 9, uint8_t(dy));
        rig.byte(addr + 10, uint8_t(dz));
    }
};

TEST_F(VertexTest, RangeBoundsAndEmptyLoads) {
    // First slot plus count may reach 256 but not pass it: 250 + 7 = 257 is dropped whole, while
    // 249 + 7 = 256 fills slots 249 to 255, the last holding vertex 6.
    rsp.setVertex(0x1000, 7, 250);
    EXPECT_EQ(d.vertexCount(), 0u);
    EXPECT_TRUE(d.worldTransforms.empty());
    rsp.setVertex(0x1000, 7, 249);
    EXPECT_EQ(d.vertexCount(), 7u);
    EXPECT_EQ(rsp.vertexIndices[255], 6u);

    // A load of no vertices still appends what changed.
    rig.fixedMatrix(0x100, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    rsp.matrix(0x100, uint8_t(rsp.loadFlag));
    rsp.setVertex(0x1000, 0, 10);
    EXPECT_EQ(d.worldTransforms.size(), 1u);
    EXPECT_EQ(d.vertexCount(), 7u);

    // Vertices that would be read past RDRAM are skipped whole.
    ::testing::internal::CaptureStderr();
    // Segment 1 starts 32 bytes before the end of RDRAM, and three 16-byte vertices need 48. Two
    // would fit, yet the count must stay at 7.
    rsp.setSegment(1, dl_test::kRdramSize - 32);
    rsp.setVertex(0x01000000, 3, 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
    EXPECT_EQ(d.vertexCount(), 7u);
}

TEST_F(VertexTest, ChangesAreAppendedOncePerChange) {
    // After a reset nothing is pending until a matrix command.
    rsp.setVertex(0x1000, 1, 0);
    EXPECT_TRUE(d.worldTransforms.empty());
    EXPECT_TRUE(d.viewTransforms.empty());
    rig.fixedMatrix(0x100, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    rsp.matrix(0x100, uint8_t(rsp.loadFlag | rsp.projectionFlag));
    rsp.matrix(0x100, uint8_t(rsp.loadFlag));
    // Gives the open call a triangle, so the projection change has a call to close.
    rig.state->drawCall->triangleCount = 1;
    rsp.setVertex(0x1000, 3, 0);
    // No matrix command comes between these two loads, so the second must not append the
    // transforms again.
    rsp.setVertex(0x1030, 3, 3);
    EXPECT_EQ(d.worldTransforms.size(), 1u);
    EXPECT_EQ(d.viewTransforms.size(), 1u);
    // The new projection closed the open call into the one before it.
    const Prism::FramebufferPair& pair = rig.state->workload().currentFramebufferPair();
    EXPECT_EQ(pair.projectionCount, 2u);
    EXPECT_EQ(pair.projections[0].drawCallCount, 1u);
    EXPECT_EQ(rig.state->drawCall->triangleCount, 0u);
    // The world transform starts at vertex 1 because the load before the matrix commands had
    // already appended vertex 0.
    EXPECT_EQ(d.worldVertexStarts, std::vector<uint32_t>({1}));

    rig.viewport(0x80, 640, 480, 511, 640, 480, 511);
    rsp.setViewport(0x80);
    rsp.setVertex(0x1000, 1, 0);
    EXPECT_EQ(d.viewTransforms.size(), 2u);
    EXPECT_EQ(d.rspViewports.size(), 2u);
    EXPECT_EQ(rig.state->workload().currentFramebufferPair().projectionCount, 3u);
}

TEST_F(VertexTest, ClipScreenAndTextureCoordinatesFollowTheFormulas) {
    const float mv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, -20, -300, 1}};
    const float pr[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1.25f, -1}, {0, 0, -2.5f, 0}};
    rig.fixedMatrix(0x100, mv);
    rig.fixedMatrix(0x140, pr);
    rsp.matrix(0x140, uint8_t(rsp.loadFlag | rsp.projectionFlag));
    rsp.matrix(0x100, uint8_t(rsp.loadFlag));
    rig.viewport(0x80, 640, 480, 511, 640, 480, 511);
    rsp.setViewport(0x80);
    rsp.setTexture(0, 0, 1, 0x8000, 0x4000);
    rig.vertex(0x1000, 100, -50, 25, 64, -96, 1, 2, 3, 4);
    rig.vertex(0x1010, -7, 9, -11, 32767, -32768, 5, 6, 7, 8);
    rsp.setVertex(0x1000, 2, 0);

    // Vectors are rows, so the model matrix goes on the left. The first vertex has clip x = 165
    // and w = 275, and the viewport's 640 quarter pixels are 160 pixels, so screen x is 160 * 165
    // / 275 + 160 = 256.
    const float4x4 mvp = refMul(toMatrix(mv), toMatrix(pr));
    const int16_t xyz[2][3] = {{100, -50, 25}, {-7, 9, -11}};
    const int16_t st[2][2] = {{64, -96}, {32767, -32768}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        double c[4];
        for (int col = 0; col < 4; ++col) {
            c[col] = xyz[i][0] * double(mvp.m[0][col]) + xyz[i][1] * double(mvp.m[1][col]) +
                     xyz[i][2] * double(mvp.m[2][col]) + mvp.m[3][col];
        }
        EXPECT_NEAR(d.posTransformed[i].w, c[3], 1e-3);
        EXPECT_NEAR(d.posScreen[i].x, 160.0 * c[0] / c[3] + 160.0, 1e-3);
        EXPECT_NEAR(d.posScreen[i].y, -120.0 * c[1] / c[3] + 120.0, 1e-3);
        EXPECT_NEAR(d.posScreen[i].z, (511.0 / 1024.0) * c[2] / c[3] + 511.0 / 1024.0, 1e-4);
        // The divisor is 65536 for the scale's fraction times 32 for the five fraction bits of s
        // and t: 64 at scale 0x8000 gives 1.0, and -96 at 0x4000 gives -0.75.
        EXPECT_FLOAT_EQ(d.tc[i][0], float(int32_t(st[i][0]) * 0x8000) / 2097152.0f);
        EXPECT_FLOAT_EQ(d.tc[i][1], float(int32_t(st[i][1]) * 0x4000) / 2097152.0f);
    }
    EXPECT_EQ(d.normCol[1], (std::array<uint8_t, 4>{5, 6, 7, 8}));
}

TEST_F(VertexTest, ViewportOriginAnchorsToTheColourImage) {
    rig.state->rdp->colorImage.width = 320;
    rig.viewport(0x80, 640, 480, 511, 640, 480, 511);
    // Origin 1024 shifts x by the image width, 320 pixels or 1280 quarter pixels, so x becomes
    // (640 + 1280 + 8) / 4 = 482. In y only the offset is added: (480 - 4) / 4 = 119.
    rsp.setViewportAligned(0x80, 1024, 8, -4);
    EXPECT_FLOAT_EQ(rsp.viewportStack[0].translate[0], (640 + 1280 + 8) / 4.0f);
    EXPECT_FLOAT_EQ(rsp.viewportStack[0].translate[1], (480 - 4) / 4.0f);
    rsp.setViewport(0x80); // origin 0x800: unanchored
    EXPECT_FLOAT_EQ(rsp.viewportStack[0].translate[0], 160.0f);
    EXPECT_EQ(rsp.viewportOriginStack[0], 0x800);
}

TEST_F(VertexTest, LightSetsAppendDirectionalAndAmbientRecords) {
    rsp.geometryModeStack[0] |= G_LIGHTING;
    light(0x400, 255, 128, 0, 127, 0, -127);
    light(0x410, 10, 20, 30, 0, 64, 0);
    light(0x420, 51, 51, 51, 0, 0, 0); // ambient
    rsp.setLight(0, 0x400);
    rsp.setLight(1, 0x410);
    rsp.setLight(2, 0x420);
    // The count leaves out the ambient light, which sits in the slot after the last directional
    // one, so a count of 2 yields three records.
    rsp.setLightCount(2);
    // Cleared so that bit 18 can only come from the load below.
    rig.state->drawAttributes.bits = 0;
    rsp.setVertex(0x1000, 1, 0);
    ASSERT_EQ(d.rspLights.size(), 3u);
    EXPECT_EQ(d.lightIndices[0], 0);
    EXPECT_EQ(d.lightCounts[0], 3);
    EXPECT_NE(rig.state->drawAttributes.bits & (1u << 18), 0u);
    // Colours are scaled to the range 0 to 1, while directions keep their raw signed values.
    EXPECT_FLOAT_EQ(d.rspLights[0].col[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.rspLights[0].posDir[0], 127.0f);
    EXPECT_FLOAT_EQ(d.rspLights[0].posDir[2], -127.0f);
    EXPECT_FLOAT_EQ(d.rspLights[2].colc[2], 51.0f / 255.0f);
    EXPECT_EQ(d.rspLights[1].kc, 0u);

    // Indices past the table are ignored and counts clamp to seven.
    const auto before = std::vector<uint32_t>(&rsp.lights[0][0], &rsp.lights[0][0] + 32);
    rsp.setLight(8, 0x400);
    rsp.setLight(200, 0x400);
    rsp.setLightColor(9, 0xFFFFFFFF);
    EXPECT_EQ(std::vector<uint32_t>(&rsp.lights[0][0], &rsp.lights[0][0] + 32), before);
    rsp.setLightCount(9);
    rsp.setVertex(0x1000, 1, 1);
    // Nine clamps to seven, and the ambient light makes eight. The new set goes behind the first
    // three records, which vertex 0 still refers to.
    EXPECT_EQ(d.rspLights.size(), 3u + 8u);
    EXPECT_EQ(d.lightCounts[1], 8);

    // Without lighting the vertex carries no light set.
    rsp.geometryModeStack[0] &= ~G_LIGHTING;
    rsp.setVertex(0x1000, 1, 2);
    EXPECT_EQ(d.lightCounts[2], 0);
}

TEST_F(VertexTest, PointLightsNeedTheMicrocodeAndTheModeBit) {
    rsp.geometryModeStack[0] |= G_LIGHTING | G_POINT_LIGHTING;
    light(0x400, 200, 100, 50, 0, 0, 0);
    // A point light lays out the same 16 bytes differently: kc, kl and kq sit at bytes 3, 7 and
    // 14, and three signed halfwords from offset 8 replace the direction bytes.
    rig.byte(0x403, 8); // kc
    rig.byte(0x407, 3); // kl
    rig.byte(0x40E, 5); // kq
    rig.half(0x408, uint16_t(-1200));
    rig.half(0x40A, 300);
    rig.half(0x40C, 77);
    rsp.setLight(0, 0x400);
    rsp.setLightCount(0); // the record after zero lights is ambient: make it the point light's slot 0
    rsp.setLightCount(1);
    rsp.setLight(1, 0x400);
    rsp.setVertex(0x1000, 1, 0);
    EXPECT_EQ(d.rspLights[0].kc, 0u); // the microcode has no point lights
    // The mode bit was already set for the first load, so this field is the condition that was
    // lacking.
    f3dex.pointLighting = 1;
    rsp.setLightCount(1);
    rsp.setVertex(0x1000, 1, 0);
    // The first load appended a light and an ambient record, so the second set begins at index 2.
    const RSPLight& p = d.rspLights[2];
    EXPECT_EQ(p.kc, 8u);
    EXPECT_EQ(p.kl, 3u);
    EXPECT_EQ(p.kq, 5u);
    EXPECT_FLOAT_EQ(p.posDir[0], -1200.0f);
    EXPECT_FLOAT_EQ(p.posDir[1], 300.0f);
    EXPECT_FLOAT_EQ(p.posDir[2], 77.0f);
}

TEST_F(VertexTest, FogAndTextureGeneration) {
    // Only the low 16 bits of the multiplier count: 0x10100 becomes 0x0100 = 256.
    rsp.setFog(0x10100, -5);
    rsp.geometryModeStack[0] |= G_FOG | G_TEXTURE_GEN;
    rsp.setTexture(0, 0, 1, 0x0800, 0x0400);
    rig.vertex(0x1000, 0, 0, 0, 64, 64, 0, 0, 0, 0);
    rsp.setVertex(0x1000, 1, 0);
    ASSERT_EQ(d.rspFogs.size(), 1u);
    EXPECT_FLOAT_EQ(d.rspFogs[0].mul, 256.0f);
    EXPECT_FLOAT_EQ(d.rspFogs[0].offset, -5.0f);
    // Fog indices count from one, so the first record is 1.
    EXPECT_EQ(d.fogIndices[0], 1);
    // Generation needs lighting too: without it s and t are scaled.
    EXPECT_EQ(d.lookAtIndices[0], 0);
    EXPECT_FLOAT_EQ(d.tc[0][0], 64.0f * 0x800 / 2097152.0f);

    rsp.geometryModeStack[0] |= G_LIGHTING | G_TEXTURE_GEN_LINEAR;
    rig.byte(0x408, 0);
    // The look-at vector is read as signed bytes and normalised, so -100 alone in y becomes -1.
    rig.byte(0x409, uint8_t(-100));
    rig.byte(0x40A, 0);
    rsp.setLookAt(1, 0x400);
    rsp.setVertex(0x1000, 1, 1);
    ASSERT_EQ(d.rspLookAts.size(), 1u);
    EXPECT_FLOAT_EQ(d.rspLookAts[0].y[1], -1.0f);
    EXPECT_EQ(d.lookAtIndices[1], 3); // index 0 * 4 + 1, + 2 for linear
    // With generation active the load stores the texture scale itself, 2048, instead of a scaled
    // s.
    EXPECT_FLOAT_EQ(d.tc[1][0], float(0x800));
}

TEST_F(VertexTest, ColourIndexedVerticesReadTheColourTable) {
    // Table entries at a word boundary and straddling two words.
    const uint8_t table[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t i = 0; i < 12; ++i) rig.byte(0x600 + i, table[i]);
    rsp.setColorTable(0x600);
    auto vertex12 = [&](uint32_t at, int16_t x, uint8_t index) {
        rig.half(at, uint16_t(x));
        rig.half(at + 2, 2);
        rig.half(at + 4, 3);
        rig.byte(at + 7, index);
        rig.half(at + 8, 32);
        rig.half(at + 10, 64);
    };
    vertex12(0x1004, 11, 4);
    vertex12(0x1010, 22, 6);
    // Vertices are 12 bytes apart here, and the colour index is a byte offset into the table: 4
    // picks the values 5 to 8, and 6 picks 7 to 10 across two words.
    rsp.setVertexColorIndexed(0x1004, 2, 0);
    ASSERT_EQ(d.vertexCount(), 2u);
    EXPECT_EQ(d.pos[0], (Float3{11, 2, 3}));
    EXPECT_EQ(d.pos[1], (Float3{22, 2, 3}));
    EXPECT_EQ(d.normCol[0], (std::array<uint8_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(d.normCol[1], (std::array<uint8_t, 4>{7, 8, 9, 10}));
}

TEST_F(VertexTest, ModifyVertexEditsInPlaceOrCopiesAUsedVertex) {
    rig.vertex(0x1000, 1, 2, 3, 0, 0, 9, 9, 9, 9);
    rsp.setVertex(0x1000, 2, 0);
    rsp.modifyVertex(0, 0x10, 0x11223344);
    EXPECT_EQ(d.vertexCount(), 2u);
    EXPECT_EQ(d.normCol[0], (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));

    rsp.usedVertexBits[0] |= 1; // a triangle used slot 0
    // The halves are s = 64 and t = -32, divided by 32 with no texture scale. The edit goes to a
    // new vertex 2 and the slot is pointed at it, so the triangle already built keeps vertex 0
    // unchanged.
    rsp.modifyVertex(0, 0x14, 0x0040FFE0);
    ASSERT_EQ(d.vertexCount(), 3u);
    EXPECT_EQ(rsp.vertexIndices[0], 2u);
    EXPECT_EQ(d.pos[2], d.pos[0]);
    EXPECT_FLOAT_EQ(d.tc[2][0], 2.0f);
    EXPECT_FLOAT_EQ(d.tc[2][1], -1.0f);
    EXPECT_FLOAT_EQ(d.tc[0][0], 0.0f);

    // Screen x and y are signed quarter pixels: 0xFFFA = -6 gives -1.5 and 0x0010 = 16 gives 4.
    // Depth is divided by 65536, so 0x8000 gives 0.5.
    rsp.modifyVertex(1, 0x18, 0xFFFA0010);
    rsp.modifyVertex(1, 0x1C, 0x8000);
    EXPECT_FLOAT_EQ(d.posScreen[1].x, -1.5f);
    EXPECT_FLOAT_EQ(d.posScreen[1].y, 4.0f);
    EXPECT_FLOAT_EQ(d.posScreen[1].z, 0.5f);
    // The first number of an entry is twice the vertex index, plus one for depth: vertex 1 gives 2
    // and 3, and its later copy, vertex 3, gives 6 and 7.
    EXPECT_EQ(d.modifyPos, (std::vector<std::array<uint32_t, 2>>{{2, 0xFFFA0010}, {3, 0x8000}}));
    // Used, the moved vertex is copied with its moves: the vertex pass places the copy afresh.
    rsp.usedVertexBits[0] |= 2;
    rsp.modifyVertex(1, 0x10, 0);
    ASSERT_EQ(d.vertexCount(), 4u);
    EXPECT_EQ(d.modifyPos,
              (std::vector<std::array<uint32_t, 2>>{{2, 0xFFFA0010}, {3, 0x8000}, {6, 0xFFFA0010}, {7, 0x8000}}));

    // Slots past the buffer or holding no vertex of this frame are left alone.
    rsp.modifyVertex(300, 0x10, 0);
    rsp.vertexIndices[7] = 1000;
    rsp.modifyVertex(7, 0x10, 0);
    EXPECT_EQ(d.vertexCount(), 4u);
}

TEST_F(VertexTest, OverridesReplacePositionsFromAParallelBuffer) {
    rig.vertex(0x1000, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    rig.vertex(0x1010, 2, 2, 2, 0, 0, 0, 0, 0, 0);
    const float replaced[2][3] = {{7.5f, 8.5f, 9.5f}, {-1, -2, -3}};
    std::memcpy(&rig.ram[0x2000 + 12], replaced, sizeof replaced); // triple 1 onwards
    rsp.setVertexOverride(0, 1, 0x2000, 0x0FF0);
    rsp.setVertex(0x1000, 2, 0); // (0x1000 - 0xFF0) / 16 = triple 1
    EXPECT_EQ(d.pos[0], (Float3{7.5f, 8.5f, 9.5f}));
    // The vertex at 0x1010 takes the next triple, (0x1010 - 0xFF0) / 16 = 2.
    EXPECT_EQ(d.pos[1], (Float3{-1, -2, -3}));
}

} // namespace
