#include <gtest/gtest.h>

#include <functional>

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
        {"load TLUT", 0x30, 0, (1u << 24) | (1020u << 12),
         [](const RDP& p) { EXPECT_EQ(p.tiles[1].lrs, 1020); }},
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
        {"convert", 0x2C, (0x1FFu << 13) | (0x0A5u << 4) | 0xBu, (0x15u << 27) | (0x12Cu << 18) | (0x0F0u << 9) | 0x155u,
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
         }},
        {"key GB", 0x2A, (0x123u << 12) | 0x456u, (0x99u << 24) | (0xCCu << 16) | (0xFFu << 8) | 0x33u,
         [](const RDP& p) {
             EXPECT_FLOAT_EQ(p.keyCenter[0], 0.0f);
             EXPECT_FLOAT_EQ(p.keyCenter[1], 0.6f);
             EXPECT_FLOAT_EQ(p.keyScale[1], 0.8f);
             EXPECT_FLOAT_EQ(p.keyCenter[2], 1.0f);
             EXPECT_FLOAT_EQ(p.keyScale[2], 0.2f);
         }},
    };
    for (const FieldRow& row : rows) runBothForms(row);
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
        {(0x3Du << 24) | (2u << 19) | 15u, 0x8000},        // texture image, 16-bit, 16 wide
        {(0x35u << 24) | (2u << 19) | (4u << 9) | 0u, 0},  // tile 0, line 4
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
