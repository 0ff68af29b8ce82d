#include <gtest/gtest.h>

#include <string>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// Runs commands through a family's table: each test list ends with that family's G_ENDDL.
struct Family : ::testing::Test {
    Rig rig;
    GBI gbi;
    RSP& rsp = rig.rsp();
    uint32_t at = 0x1000;

    void use(GBIUCode ucode) {
        gbi = GBI();
        setupGBIFamily(gbi, ucode);
        gbi.ucode = ucode;
        rig.interp->hleGBI = &gbi;
        rsp.setGBI(&gbi);
    }
    void run(std::initializer_list<std::pair<uint32_t, uint32_t>> commands) {
        uint32_t a = 0x1000;
        for (auto [w0, w1] : commands) {
            rig.cmd(a, w0, w1);
            a += 8;
        }
        rig.cmd(a, gbi.ucode >= GBIUCode::F3DEX2 ? 0xDF000000 : 0xB8000000, 0);
        rig.interp->processDisplayLists(0x1000, rig.at(0x1000));
    }
};

TEST_F(Family, MatrixPushBitsPerGeneration) {
    rig.fixedMatrix(0x100, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    use(GBIUCode::F3DEX);
    run({{0x01040000, 0x100}, {0x01000000, 0x100}});
    EXPECT_EQ(rsp.modelMatrixStackSize, 2);
    run({{0xBD000000, 1}}); // a projection pop: nothing
    EXPECT_EQ(rsp.modelMatrixStackSize, 2);
    run({{0xBD000000, 0}});
    EXPECT_EQ(rsp.modelMatrixStackSize, 1);

    use(GBIUCode::F3DEX2);
    run({{0xDA000000, 0x100}, {0xDA000000, 0x100}, {0xDA000001, 0x100}});
    EXPECT_EQ(rsp.modelMatrixStackSize, 3);
    run({{0xD8000000, 128}});
    EXPECT_EQ(rsp.modelMatrixStackSize, 1);
}

TEST_F(Family, VertexLoadFields) {
    struct Case {
        GBIUCode ucode;
        uint32_t w0;
        uint32_t slot, count;
    };
    const Case cases[] = {
        {GBIUCode::F3D, 0x04000000 | (2 << 20) | (5 << 16), 5, 3},
        {GBIUCode::F3DEX, 0x04000000 | (1 << 10), 0, 1},
        {GBIUCode::F3DEX, 0x04000000 | (4 << 10) | (9 << 17), 9, 4},
        {GBIUCode::F3DEX2, 0x01000000 | (3 << 12) | (10 << 1), 7, 3},
        {GBIUCode::F3DIndex5, 0x04000000 | (2 << 9) | (20 << 16), 4, 2},
    };
    for (int v = 0; v < 8; ++v) rig.vertex(0x2000 + uint32_t(v) * 16, int16_t(100 + v), 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ucode));
        use(c.ucode);
        rig.state->workload().reset();
        run({{c.w0, 0x2000}});
        ASSERT_EQ(rig.data().vertexCount(), c.count);
        EXPECT_EQ(rsp.vertexIndices[c.slot], 0u);
        EXPECT_EQ(rsp.vertexIndices[c.slot + c.count - 1], c.count - 1);
        EXPECT_EQ(rig.data().pos[0][0], 100.0f);
    }
    // F3DEX2 with an end below the count loads nothing.
    use(GBIUCode::F3DEX2);
    rig.state->workload().reset();
    run({{0x01000000 | (3 << 12) | (1 << 1), 0x2000}});
    EXPECT_EQ(rig.data().vertexCount(), 0u);
}

TEST_F(Family, OtherModesGeometryModeAndTexture) {
    use(GBIUCode::F3DEX2);
    rsp.otherModeStack[0].H = 0x12345678;
    run({{0xE3000000 | (0 << 8) | 31, 0xCAFEF00D}}); // length 32, shift 0
    EXPECT_EQ(rsp.otherModeStack[0].H, 0xCAFEF00Du);
    EXPECT_EQ(rig.state->rdp->otherMode.H, 0xCAFEF00Du);
    run({{0xE2000000 | ((32 - 4 - 2) << 8) | 1, 0x0C}}); // 2 bits at shift 2 of L
    EXPECT_EQ(rsp.otherModeStack[0].L, 0x0Cu);
    run({{0xD9FFFFFE, 0x00000400}, {0xD7000002 | (3 << 11) | (2 << 8), 0x80004000}});
    EXPECT_EQ(rsp.geometryMode(), (0x00800000u & 0xFFFFFE) | 0x400);
    EXPECT_EQ(rsp.textureOn, 1);
    EXPECT_EQ(rsp.textureLevels, 4);
    EXPECT_EQ(rsp.textureTile, 2);
    EXPECT_EQ(rsp.textureScaleS, 0x8000);
    EXPECT_EQ(rsp.textureScaleT, 0x4000);

    use(GBIUCode::F3D);
    rsp.reset();
    run({{0xB7000000, 0x00020004}, {0xB6000000, 0x4}, {0xBA000000 | (20 << 8) | 2, 0x00300000}});
    EXPECT_EQ(rsp.geometryMode(), 0x00820000u);
    EXPECT_EQ(rsp.otherModeStack[0].H & 0x00300000, 0x00300000u);
}

TEST_F(Family, MoveMemoryAndMoveWord) {
    use(GBIUCode::F3D);
    rig.fixedMatrix(0x300, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    rig.viewport(0x340, 640, 480, 511, 640, 480, 511);
    run({{0x03800000, 0x340},
         {0x039E0000, 0x300},
         {0xFFFFFFFF, 0},
         {0xFFFFFFFF, 0},
         {0xFFFFFFFF, 0},
         {0xBC000002, (3 + 1) << 5},
         {0xBC000806, 0x00ABC000},
         {0xBC000008, 0x0100FF00},
         {0xBC000C04, 0xFFFE}});
    EXPECT_FALSE(rig.state->rdp->colorImageChanged); // the three matrix commands were skipped
    EXPECT_FLOAT_EQ(rsp.viewportStack[0].scale[0], 160.0f);
    EXPECT_EQ(rsp.modelViewProjForced, 1);
    EXPECT_FLOAT_EQ(rsp.modelViewProjMatrix.m[0][0], 2.0f);
    EXPECT_EQ(rsp.lightCount, 3);
    EXPECT_EQ(rsp.segments[2], 0x00ABC000u);
    EXPECT_FLOAT_EQ(rsp.fogMul, 256.0f);
    EXPECT_FLOAT_EQ(rsp.fogOffset, -256.0f);
    EXPECT_EQ(rsp.clipRatios[1], -2);

    use(GBIUCode::F3DEX2);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 512; ++i) run({{0xDC000002, 0x40}});
    const std::string err = ::testing::internal::GetCapturedStderr();
    int lines = 0;
    for (size_t p = err.find("UNIMPLEMENTED index=0x02"); p != std::string::npos;
         p = err.find("UNIMPLEMENTED index=0x02", p + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 18);
    EXPECT_NE(err.find("n=256\n"), std::string::npos);
    EXPECT_NE(err.find("n=512\n"), std::string::npos);
    EXPECT_EQ(err.find("n=17\n"), std::string::npos);

    rig.byte(0x400 + 8, 127);
    run({{0xDC000000 | (6 << 8) | 10, 0x400},
         {0xDC000000 | (3 << 8) | 10, 0x400},
         {0xDB020000, 48},
         {0xDB060008, 0x1234},
         {0xDB0C0000, 0}});
    EXPECT_EQ(rsp.lights[0][2], rig.word(0x408)); // offset 6 * 8 = 48: light slot 0
    EXPECT_FLOAT_EQ(rsp.lookAtY[0], 1.0f);        // offset 3 * 8 = 24: look-at slot 1
    EXPECT_EQ(rsp.lightCount, 2);
    EXPECT_EQ(rsp.segments[2], 0x1234u);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
}

// The F3D forced matrix as a game writes it, four move-memory commands, the list placed so that only
// `kept` of them lie in RDRAM. Cut short, the first is skipped as a whole (no matrix, no skip past the
// end) and the walk runs on to the end of RDRAM, where it stops.
TEST_F(Family, AForcedMatrixCutShortByTheEndOfRdramIsSkippedWhole) {
    use(GBIUCode::F3D);
    rig.fixedMatrix(0x300, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    const uint32_t parts[4][2] = {{0x039E0010, 0x300}, {0x03980010, 0x310}, {0x039A0010, 0x320}, {0x039C0010, 0x330}};
    struct Row {
        uint32_t kept;
        bool forced;
        uint64_t commandsRun;
    };
    // Ending right after the first; one command short; all four, the last RDRAM holds.
    for (const Row row : {Row{1, false, 1}, Row{3, false, 3}, Row{4, true, 1}}) {
        SCOPED_TRACE(row.kept);
        rsp.reset();
        const uint32_t start = dl_test::kRdramSize - 8 * row.kept;
        for (uint32_t i = 0; i < row.kept; ++i) rig.cmd(start + 8 * i, parts[i][0], parts[i][1]);
        ::testing::internal::CaptureStderr();
        rig.interp->processDisplayLists(start, rig.at(start));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rsp.modelViewProjForced, row.forced ? 1 : 0);
        if (row.forced) {
            EXPECT_FLOAT_EQ(rsp.modelViewProjMatrix.m[0][0], 2.0f);
        }
        EXPECT_EQ(rig.interp->lastCommandCount, row.commandsRun);
        EXPECT_NE(err.find("display list left RDRAM at 0x00100000"), std::string::npos) << err;
    }
}

} // namespace

namespace {

TEST_F(Family, DepthBranchOfF3DZEX2ComparesW) {
    use(GBIUCode::F3DZEX2);
    DrawData& d = rig.data();
    d.posTransformed.push_back({0, 0, 0, 100.0f});
    d.posScreen.push_back({0, 0, 0, 0});
    rsp.vertexIndices[5] = 0;
    for (auto [w, taken] : {std::pair{100u, false}, std::pair{101u, true}}) {
        rig.cmd(0x2000, 0xDE000000, 0x3000); // taken: calls the marker list
        rig.cmd(0x2008, 0xDF000000, 0);
        rig.cmd(0x3000, 0xFE000000, 0x4440); // depth image: the visible effect
        rig.cmd(0x3008, 0xDF000000, 0);
        rig.state->rdp->depthImageAddress = 0;
        run({{0xE1000000, 0x2000}, {0x04000000 | (5 << 1), w}});
        EXPECT_EQ(rig.state->rdp->depthImageAddress, taken ? 0x4440u : 0u) << w;
    }
}

} // namespace

namespace {

// Every triangle decoder: the slots it hands to the RSP, read back from the index list (slots map
// to themselves and nothing is culled).
TEST_F(Family, TriangleDecodersDeliverTheirSlots) {
    struct Row {
        GBIUCode ucode;
        uint32_t w0, w1;
        std::vector<uint32_t> corners;
    };
    const Row rows[] = {
        // F3D G_TRI1: bytes 2, 1, 0 of w1 divided by 10; the flag byte is ignored.
        {GBIUCode::F3D, 0xBF000000, 0xFF0A141E, {1, 2, 3}},
        // F3D quad: bytes 3..0 / 10 as (a, b, c), (a, c, d).
        {GBIUCode::F3D, 0xB5000000, 0x0A141E28, {1, 2, 3, 1, 3, 4}},
        {GBIUCode::F3DEX, 0xBF000000, (5u << 17) | (6u << 9) | (7u << 1), {5, 6, 7}},
        {GBIUCode::F3DEX,
         0xB1000000 | (1u << 17) | (2u << 9) | (3u << 1),
         (4u << 17) | (5u << 9) | (6u << 1),
         {1, 2, 3, 4, 5, 6}},
        {GBIUCode::F3DEX, 0xB5000000, (9u << 25) | (8u << 17) | (7u << 9) | (6u << 1), {9, 8, 7, 9, 7, 6}},
        {GBIUCode::F3DEX2, 0x05000000 | (10u << 17) | (11u << 9) | (12u << 1), 0, {10, 11, 12}},
        {GBIUCode::F3DEX2,
         0x06000000 | (1u << 17) | (2u << 9) | (3u << 1),
         (4u << 17) | (5u << 9) | (6u << 1),
         {1, 2, 3, 4, 5, 6}},
        {GBIUCode::F3DEX2,
         0x07000000 | (1u << 17) | (2u << 9) | (3u << 1),
         (1u << 17) | (3u << 9) | (4u << 1),
         {1, 2, 3, 1, 3, 4}},
        {GBIUCode::F3DIndex5, 0xBF000000, 0x00050A0F, {1, 2, 3}},
        {GBIUCode::F3DIndex5, 0xB1050A0F, 0x00141928, {1, 2, 3, 4, 5, 8}},
        {GBIUCode::F3DIndex5, 0xB5000000, 0x050A0F14, {1, 2, 3, 1, 3, 4}},
        // Packed: one triangle per byte of w1 up to its highest non-zero byte, the third corner
        // from the matching nibble of w0.
        {GBIUCode::F3DPackedTri, 0xB1000043, 0x00000102, {2, 0, 3, 1, 0, 4}},
        {GBIUCode::F3DColorIndex, 0xB1000000, 0, {}},
        // Plain F3D has no 0xB1.
        {GBIUCode::F3D, 0xB1000000, 0x00000102, {}},
    };
    for (const Row& row : rows) {
        use(row.ucode);
        rig.state->workload().reset();
        for (uint32_t i = 0; i < 256; ++i) rsp.vertexIndices[i] = i;
        ::testing::internal::CaptureStderr();
        run({{row.w0, row.w1}});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rig.data().faceIndices, row.corners) << std::hex << row.w0 << " " << row.w1;
    }
}

} // namespace
