#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// Each command through both forms: the display-list table at 0xC0-0xFF and the stream table at
// 0x00-0x3F must give the same RDP state.
struct FieldRow {
    const char* name;
    uint8_t op; // stream opcode
    uint32_t w0low, w1;
    std::function<void(const RDP&)> check;
};

void runBothForms(const FieldRow& row) {
    for (bool stream : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (stream ? " (stream)" : " (list)"));
        Rig r;
        GBI gbi{};
        setupRDPCommands(gbi, stream);
        const uint8_t op = stream ? row.op : uint8_t(row.op | 0xC0);
        ASSERT_NE(gbi.map[op], nullptr);
        r.cmd(0x100, (uint32_t(op) << 24) | (row.w0low & 0xFFFFFF), row.w1);
        const GBICommand* dl = r.at(0x100);
        gbi.map[op](*r.state, dl);
        EXPECT_EQ(dl, r.at(0x100));
        row.check(*r.state->rdp);
    }
}

TEST(RdpCommandsTest, FieldsOfEverySetter) {
    const FieldRow rows[] = {
        {"colour image", 0x3F, (4u << 21) | (2u << 19) | 319, 0x80123456,
         [](const RDP& p) {
             EXPECT_EQ(p.colorImage.fmt, 4);
             EXPECT_EQ(p.colorImage.siz, 2);
             EXPECT_EQ(p.colorImage.width, 320);
             EXPECT_EQ(p.colorImage.address, 0x123456u);
         }},
        {"depth image", 0x3E, 0, 0x00345678, [](const RDP& p) { EXPECT_EQ(p.depthImageAddress, 0x345678u); }},
        {"texture image", 0x3D, (3u << 21) | (1u << 19) | 0xFFF, 0x1000,
         [](const RDP& p) {
             EXPECT_EQ(p.texture.fmt, 3);
             EXPECT_EQ(p.texture.siz, 1);
             EXPECT_EQ(p.texture.width, 4096);
             EXPECT_EQ(p.texture.address, 0x1000u);
         }},
        {"combine", 0x3C, 0x123456, 0x89ABCDEF,
         [](const RDP& p) {
             // w0 (with its opcode byte) low, w1 high.
             EXPECT_EQ(p.combine.current() & 0xFFFFFFFF00FFFFFFull, 0x89ABCDEF00123456ull);
             EXPECT_EQ((p.combine.current() >> 24) & 0x3F, 0x3Cu);
         }},
        {"tile", 0x35, (2u << 21) | (3u << 19) | (0x1A5u << 9) | 0x1C3u,
         (5u << 24) | (9u << 20) | (2u << 18) | (0xAu << 14) | (0x6u << 10) | (1u << 8) | (0xCu << 4) | 0x3u,
         [](const RDP& p) {
             const TileDescriptor& t = p.tiles[5];
             EXPECT_EQ(t.fmt, 2);
             EXPECT_EQ(t.siz, 3);
             EXPECT_EQ(t.line, 0x1A5);
             EXPECT_EQ(t.tmem, 0x1C3);
             EXPECT_EQ(t.palette, 9);
             EXPECT_EQ(t.cmt, 2);
             EXPECT_EQ(t.maskt, 0xA);
             EXPECT_EQ(t.shiftt, 6);
             EXPECT_EQ(t.cms, 1);
             EXPECT_EQ(t.masks, 0xC);
             EXPECT_EQ(t.shifts, 3);
         }},
        {"tile size", 0x32, (0xABCu << 12) | 0x123u, (6u << 24) | (0xDEFu << 12) | 0x456u,
         [](const RDP& p) {
             const TileDescriptor& t = p.tiles[6];
             EXPECT_EQ(t.uls, 0xABC);
             EXPECT_EQ(t.ult, 0x123);
             EXPECT_EQ(t.lrs, 0xDEF);
             EXPECT_EQ(t.lrt, 0x456);
         }},
        {"load block", 0x33, (4u << 12) | 2u, (7u << 24) | (0x7FFu << 12) | 0x800u,
         [](const RDP& p) {
             const TileDescriptor& t = p.tiles[7];
             EXPECT_EQ(t.uls, 4);
             EXPECT_EQ(t.ult, 2);
             EXPECT_EQ(t.lrs, 0x7FF);
             EXPECT_EQ(t.lrt, 0x800); // dxt
         }},
        {"load tile", 0x34, (8u << 12) | 4u, (2u << 24) | (124u << 12) | 60u,
         [](const RDP& p) {
             EXPECT_EQ(p.tiles[2].uls, 8);
             EXPECT_EQ(p.tiles[2].lrt, 60);
         }},
        {"load TLUT", 0x30, 0, (1u << 24) | (1020u << 12), [](const RDP& p) { EXPECT_EQ(p.tiles[1].lrs, 1020); }},
        {"env colour", 0x3B, 0, 0xFF00FF00,
         [](const RDP& p) {
             EXPECT_FLOAT_EQ(p.envColor.current()[0], 1.0f);
             EXPECT_FLOAT_EQ(p.envColor.current()[1], 0.0f);
             EXPECT_FLOAT_EQ(p.envColor.current()[2], 1.0f);
         }},
        {"prim colour", 0x3A, (0x1Fu << 8) | 0x40u, 0x000000FF,
         [](const RDP& p) {
             RDP& q = const_cast<RDP&>(p);
             EXPECT_FLOAT_EQ(q.primLOD()[0], 0.25f);
             EXPECT_FLOAT_EQ(q.primLOD()[1], 31.0f / 32.0f);
             EXPECT_FLOAT_EQ(q.primColor()[3], 1.0f);
         }},
        {"blend colour", 0x39, 0, 0x00330000, [](const RDP& p) { EXPECT_FLOAT_EQ(p.blendColor.current()[1], 0.2f); }},
        {"fog colour", 0x38, 0, 0x0000CC00, [](const RDP& p) { EXPECT_FLOAT_EQ(p.fogColor.current()[2], 0.8f); }},
        {"fill colour", 0x37, 0, 0xF801F801, [](const RDP& p) { EXPECT_EQ(p.fillColor.current(), 0xF801F801u); }},
        {"other modes", 0x2F, 0xABCDEF, 0x12345678,
         [](const RDP& p) {
             EXPECT_EQ(p.otherMode.H, 0xABCDEFu);
             EXPECT_EQ(p.otherMode.L, 0x12345678u);
         }},
        {"prim depth", 0x2E, 0, 0x3FFF0000u | 0xFFFF,
         [](const RDP& p) {
             EXPECT_FLOAT_EQ(p.primDepth.current()[0], float(0x3FFF) / 32767.0f);
             EXPECT_FLOAT_EQ(p.primDepth.current()[1], 1.0f);
         }},
        {"convert", 0x2C, (0x1FFu << 13) | (0x0A5u << 4) | 0xBu,
         (0x15u << 27) | (0x12Cu << 18) | (0x0F0u << 9) | 0x155u,
         [](const RDP& p) {
             EXPECT_EQ(p.convertK[0], 0x1FF);
             EXPECT_EQ(p.convertK[1], 0x0A5);
             EXPECT_EQ(p.convertK[2], (0xB << 5) | 0x15);
             EXPECT_EQ(p.convertK[3], 0x12C);
             EXPECT_EQ(p.convertK[4], 0x0F0);
             EXPECT_EQ(p.convertK[5], 0x155);
         }},
        {"key R", 0x2B, 0, (0xFFFu << 16) | (0x33u << 8) | 0x66u,
         [](const RDP& p) {
             EXPECT_FLOAT_EQ(p.keyCenter[0], 0.2f);
             EXPECT_FLOAT_EQ(p.keyScale[0], 0.4f);
             EXPECT_EQ(p.keyWidth[0], 0xFFF);
         }},
        {"key GB", 0x2A, (0x123u << 12) | 0x456u, (0x99u << 24) | (0xCCu << 16) | (0xFFu << 8) | 0x33u,
         [](const RDP& p) {
             EXPECT_FLOAT_EQ(p.keyCenter[0], 0.0f);
             EXPECT_FLOAT_EQ(p.keyCenter[1], 0.6f);
             EXPECT_FLOAT_EQ(p.keyScale[1], 0.8f);
             EXPECT_FLOAT_EQ(p.keyCenter[2], 1.0f);
             EXPECT_FLOAT_EQ(p.keyScale[2], 0.2f);
             EXPECT_EQ(p.keyWidth[0], 0);
             EXPECT_EQ(p.keyWidth[1], 0x123);
             EXPECT_EQ(p.keyWidth[2], 0x456);
         }},
        {"scissor", 0x2D, (0x123u << 12) | 0x045u, (2u << 24) | (0x500u << 12) | 0x3C0u,
         [](const RDP& p) {
             EXPECT_EQ(p.scissor.current().rect, FixedRect(0x123, 0x45, 0x500, 0x3C0));
             EXPECT_EQ(p.scissor.current().mode, 2u);
         }},
    };
    for (const FieldRow& row : rows) runBothForms(row);
}

// Rectangle fields through both forms, read back from the open draw call and the vertex list.
TEST(RdpCommandsTest, RectangleFields) {
    struct Row {
        const char* name;
        uint8_t op;
        uint32_t w0low, w1;
        uint32_t st, steps; // texture rectangles only
        FixedRect rect;
        uint32_t texcoordAt; // vertex whose coordinate is checked
        std::array<float, 2> texcoord;
    };
    // ulx, uly from w1, lrx, lry from w0; tile in w1 bits 24-26.
    const Row rows[] = {
        {"fill", 0x36, (400u << 12) | 200u, (40u << 12) | 20u, 0, 0, FixedRect(40, 20, 400, 200), 0, {0, 0}},
        // 32 x 16 pixels from s = 2.0, t = 1.0 (s10.5) at one texel per pixel (s5.10).
        {"texture",
         0x24,
         (160u << 12) | 96u,
         (3u << 24) | (32u << 12) | 32u,
         (64u << 16) | 32u,
         (1024u << 16) | 1024u,
         FixedRect(32, 32, 160, 96),
         3,
         {34.0f, 17.0f}},
        // Flipped: the S span runs down the rectangle, T across; the upper-right gets (s0, t1).
        {"flipped",
         0x25,
         (160u << 12) | 96u,
         (3u << 24) | (32u << 12) | 32u,
         (64u << 16) | 32u,
         (1024u << 16) | 1024u,
         FixedRect(32, 32, 160, 96),
         1,
         {2.0f, 33.0f}},
        // Negative steps and coordinates are signed.
        {"negative steps",
         0x24,
         (160u << 12) | 96u,
         (32u << 12) | 32u,
         (uint32_t(uint16_t(-64)) << 16) | 0u,
         (uint32_t(uint16_t(-1024)) << 16) | 1024u,
         FixedRect(32, 32, 160, 96),
         3,
         {-34.0f, 16.0f}},
    };
    for (const Row& row : rows) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (stream ? " (stream)" : " (list)"));
            Rig r;
            GBI gbi{};
            setupRDPCommands(gbi, stream);
            const uint8_t op = stream ? row.op : uint8_t(row.op | 0xC0);
            r.cmd(0x100, (uint32_t(op) << 24) | row.w0low, row.w1);
            if (stream)
                r.cmd(0x108, row.st, row.steps);
            else {
                r.cmd(0x108, 0xB4000000, row.st); // any opcode: only w1 counts
                r.cmd(0x110, 0x12345678, row.steps);
            }
            const GBICommand* dl = r.at(0x100);
            ::testing::internal::CaptureStderr();
            gbi.map[op](*r.state, dl);
            ::testing::internal::GetCapturedStderr();
            // The list form steps over its two carrier commands; the stream walk does its own.
            EXPECT_EQ(dl, r.at(stream || row.op == 0x36 ? 0x100 : 0x110));
            const DrawCall& call = *r.state->drawCall;
            EXPECT_EQ(call.rect, row.rect);
            EXPECT_EQ(call.triangleCount, 2u);
            const auto& tc = r.state->workload().rectTexcoords;
            ASSERT_EQ(tc.size(), 6u);
            EXPECT_FLOAT_EQ(tc[row.texcoordAt][0], row.texcoord[0]);
            EXPECT_FLOAT_EQ(tc[row.texcoordAt][1], row.texcoord[1]);
            if (row.op != 0x36) {
                EXPECT_EQ(call.textureTile, row.w1 >> 24);
            }
        }
    }
}

// A list's texture rectangle whose carrier commands would lie past the end of RDRAM draws nothing
// and leaves the cursor where it was.
TEST(RdpCommandsTest, TextureRectangleCutByTheEndOfRdram) {
    Rig r;
    GBI gbi{};
    setupRDPCommands(gbi, false);
    const uint32_t at = dl_test::kRdramSize - 16;
    r.cmd(at, (0xE4u << 24) | (160u << 12) | 96u, (32u << 12) | 32u);
    const GBICommand* dl = r.at(at);
    gbi.map[0xE4](*r.state, dl);
    EXPECT_EQ(dl, r.at(at));
    EXPECT_TRUE(r.state->workload().rectPositions.empty());
}

// A raw stream: a texture rectangle takes two 64-bit words and the walk resumes at the third.
TEST(RdpCommandsTest, StreamWalkStepsOverLongCommands) {
    Rig r;
    r.cmd(0x200, (0x24u << 24) | (160u << 12) | 96u, (32u << 12) | 32u);
    r.cmd(0x208, 0x37000000, 0); // the texture coordinates: would be a fill colour if run
    r.cmd(0x210, 0x37000000, 0xAABBCCDD);
    // A depth-only triangle: four edge words and a depth block, six 64-bit words in all.
    r.cmd(0x218, 0x09000000 | uint32_t(uint16_t(40)), (uint32_t(uint16_t(20)) << 16) | uint16_t(0));
    for (uint32_t a = 0x220; a < 0x248; a += 8) r.cmd(a, 0, 0);
    r.cmd(0x248, 0x37000000, 0x11223344);
    ::testing::internal::CaptureStderr();
    r.interp->processRDPLists(0x200, r.ram.data() + 0x200, r.ram.data() + 0x250);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.state->rdp->fillColor.current(), 0x11223344u);
    const auto& w = r.state->workload();
    ASSERT_EQ(w.rectPositions.size(), 9u);
    for (int k = 6; k < 9; ++k) {
        EXPECT_EQ(w.rectColors[k], (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(w.rectTexcoords[k], (std::array<float, 2>{0, 0}));
        EXPECT_FLOAT_EQ(w.rectPositions[k][3], 1.0f);
    }
    EXPECT_EQ(r.state->rdp->rawTriangleCommands.size(), 12u);
}

// Edge-coefficient triangles: vertices from the major edge, attributes from their coefficients.
TEST(RdpCommandsTest, EdgeCoefficientTriangles) {
    auto run = [](uint8_t op, const std::vector<uint32_t>& words, uint32_t otherModeH = 0) {
        auto r = std::make_unique<Rig>();
        r->state->rdp->setOtherMode(otherModeH, 0);
        for (size_t i = 0; i < words.size(); ++i) r->word(0x400 + uint32_t(i) * 4, words[i]);
        r->word(0x400, (uint32_t(op) << 24) | (words[0] & 0xFFFFFF));
        r->interp->processRDPLists(0x400, r->ram.data() + 0x400, r->ram.data() + 0x400 + words.size() * 4);
        return r;
    };
    // YL 40 (10 px), YM 20 (5 px), YH 8 (2 px); XL 30, XH 10 with slope 0.5, XM 10 with slope
    // 20 / 3 (a 65536th over), so M runs from H's start to L's: the triangle of three vertices;
    // tile 3, level field 2.
    std::vector<uint32_t> edge = {
        (2u << 19) | (3u << 16) | 40u, (20u << 16) | 8u, 30u << 16, 0, 10u << 16, 1u << 15, 10u << 16, 436907u};
    // Shade: R base 255.0 only.
    std::vector<uint32_t> shaded = edge;
    shaded.resize(8 + 16, 0);
    shaded[8] = 255u << 16;
    auto r = run(0x0C, shaded);
    const auto& w = r->state->workload();
    ASSERT_EQ(w.rectPositions.size(), 3u);
    EXPECT_EQ(w.rectPositions[0], (std::array<float, 4>{10.0f, 2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(w.rectPositions[1], (std::array<float, 4>{14.0f, 10.0f, 0.0f, 1.0f}));
    EXPECT_EQ(w.rectPositions[2], (std::array<float, 4>{30.0f, 5.0f, 0.0f, 1.0f}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(w.rectColors[k][0], 1.0f);
        EXPECT_FLOAT_EQ(w.rectColors[k][1], 0.0f);
    }
    EXPECT_EQ(r->state->drawCall->textureTile, 3u);
    EXPECT_EQ(r->state->drawCall->textureLevels, 3u);

    // Shade slopes: G rises by 2 per row along the edge and 1 per pixel across (vertex 2 only).
    shaded[8] = 0;
    shaded[8 + 2] = 1u; // DgDx integer half (low)
    shaded[8 + 8] = 2u; // DgDe integer half (low)
    r = run(0x0C, shaded);
    // e = (0, 8, 3); dx at vertex 2 = 30 - (10 + 0.5 x 3) = 18.5.
    EXPECT_FLOAT_EQ(r->state->workload().rectColors[0][1], 0.0f);
    EXPECT_FLOAT_EQ(r->state->workload().rectColors[1][1], 16.0f * 0.003921569f);
    EXPECT_FLOAT_EQ(r->state->workload().rectColors[2][1], (6.0f + 18.5f) * 0.003921569f);

    // Texture without perspective: S and T are 10.5 texels, (S, T) / 32; with it, S / W x 1024
    // (W 1.0 is 0x7FFF, so both give the same texels) and W 65536000 / W.
    std::vector<uint32_t> textured = edge;
    textured.resize(8 + 16, 0);
    textured[8] = (32u << 16) | 16u; // S 32, T 16
    textured[9] = 64u << 16;         // W 64
    r = run(0x0A, textured);
    EXPECT_FLOAT_EQ(r->state->workload().rectTexcoords[1][0], 1.0f);
    EXPECT_FLOAT_EQ(r->state->workload().rectTexcoords[1][1], 0.5f);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[1][3], 1.0f);
    r = run(0x0A, textured, 0x80000);
    EXPECT_FLOAT_EQ(r->state->workload().rectTexcoords[1][0], 512.0f);
    EXPECT_FLOAT_EQ(r->state->workload().rectTexcoords[1][1], 256.0f);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[1][3], 1024000.0f);

    // The Y fields are signed 14-bit 11.2: YH 0x3FB0 is -20.0 (bits 14-15 are not part of it),
    // YM 0x7FF8 reads as -2.0 and YL 0x0FFF as 1023.75.
    std::vector<uint32_t> high = edge;
    high[0] = (high[0] & 0xFFFF0000u) | 0x0FFFu;
    high[1] = (0x7FF8u << 16) | 0x3FB0u;
    high[7] = 72818u; // M from (10, -20) to L's start (30, -2)
    r = run(0x08, high);
    ASSERT_EQ(r->state->workload().rectPositions.size(), 3u);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[0][1], -20.0f);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[1][1], 1023.75f);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[2][1], -2.0f);

    // A flat top (XM 20 beside XH 10 on the first line, M vertical down to YL = YM) is a trapezoid:
    // two triangles whose corners are the four ends of H and M.
    std::vector<uint32_t> flat = edge;
    flat[0] = (flat[0] & 0xFFFF0000u) | 20u;
    flat[6] = 20u << 16;
    flat[7] = 0;
    r = run(0x08, flat);
    const auto& trapezoid = r->state->workload().rectPositions;
    ASSERT_EQ(trapezoid.size(), 6u);
    std::vector<std::array<float, 2>> corners;
    for (const auto& p : trapezoid) corners.push_back({p[0], p[1]});
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    EXPECT_EQ(corners, (std::vector<std::array<float, 2>>{{10.0f, 2.0f}, {11.5f, 5.0f}, {20.0f, 2.0f}, {20.0f, 5.0f}}));
    EXPECT_EQ(r->state->workload().rawTriangles.size(), 2u);

    // Depth: Z 0.5 (2^30 x 2^-31) and DzDe 2^-5 per row.
    std::vector<uint32_t> deep = edge;
    deep.resize(8 + 4, 0);
    deep[8] = 1u << 30;
    deep[10] = 1u << 26;
    r = run(0x09, deep);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[0][2], 0.5f);
    EXPECT_FLOAT_EQ(r->state->workload().rectPositions[1][2], 0.5f + 8.0f / 32.0f);
}

// The full sync finishes the frame before the interrupt reaches the host.
TEST(RdpCommandsTest, FullSyncRaisesTheInterruptAfterTheFrame) {
    static uint32_t syncsAtInterrupt;
    syncsAtInterrupt = 99;
    std::vector<uint8_t> ram(0x1000);
    uint32_t mi = 0;
    State state(
        ram.data(), &mi, [](State* s) { syncsAtInterrupt = s->fullSyncCount; }, 0x1000);
    GBI gbi{};
    setupRDPCommands(gbi, false);
    const GBICommand cmd{0xE9000000, 0};
    const GBICommand* dl = &cmd;
    gbi.map[0xE9](state, dl);
    EXPECT_EQ(syncsAtInterrupt, 1u);
    EXPECT_EQ(mi & 0x20, 0x20u);
}

TEST(RdpCommandsTest, TablesLeaveTheOtherOpcodesEmpty) {
    GBI list{}, stream{};
    setupRDPCommands(list, false);
    setupRDPCommands(stream, true);
    for (uint32_t op = 0; op < 0xC0; ++op) EXPECT_EQ(list.map[op], nullptr) << op;
    EXPECT_EQ(list.map[0xC0], nullptr);
    EXPECT_EQ(list.map[0xF1], nullptr);
    EXPECT_NE(stream.map[0x00], nullptr);
    for (uint32_t op : {0x01u, 0x07u, 0x10u, 0x23u, 0x31u}) EXPECT_EQ(stream.map[op], nullptr) << op;
    for (uint32_t op = 0x40; op < 0x100; ++op) EXPECT_EQ(stream.map[op], nullptr) << op;
}

// A raw stream of loads: the walk decodes them and the replay fills TMEM.
TEST(RdpCommandsTest, StreamLoadsReplayIntoTmem) {
    Rig r;
    for (uint32_t i = 0; i < 64; ++i) r.byte(0x8000 + i, uint8_t(i + 1));
    const uint32_t cmds[][2] = {
        {(0x3Du << 24) | (2u << 19) | 15u, 0x8000},            // texture image, 16-bit, 16 wide
        {(0x35u << 24) | (2u << 19) | (4u << 9) | 0u, 0},      // tile 0, line 4
        {(0x34u << 24), (0u << 24) | (15u << 14) | (1u << 2)}, // load tile 16 x 2 texels
        {(0x27u << 24), 0},                                    // pipe sync
    };
    for (uint32_t i = 0; i < 4; ++i) r.cmd(0x200 + i * 8, cmds[i][0], cmds[i][1]);
    r.interp->processRDPLists(0x200, r.ram.data() + 0x200, r.ram.data() + 0x220);
    ASSERT_EQ(r.state->workload().loadOperations.size(), 1u);
    r.state->rdp->replayLoad(r.state->workload().loadOperations[0]);
    // Row 0 straight, row 1 with its 32-bit halves exchanged.
    EXPECT_EQ(r.state->rdp->TMEM[0], 1);
    EXPECT_EQ(r.state->rdp->TMEM[31], 32);
    EXPECT_EQ(r.state->rdp->TMEM[32], 37);
    EXPECT_EQ(r.state->rdp->TMEM[36], 33);
}

} // namespace
