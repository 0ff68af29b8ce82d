/*
 * Checks the extended command set, whose commands share one opcode and are told apart by an index
 * in the low 24 bits of the first word. The tests drive it in two ways: whole display lists walked
 * by the interpreter, which show that the walk resumes behind a command's operands, and single
 * commands handed to the dispatcher, which show how far the cursor moves and what state changes.
 * Results are read back from the RDP, RSP and State of one rig, so within a test later commands
 * see what earlier ones left.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "dl_fixture.hpp"
#include "prism/dl/commands_extended.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

constexpr uint32_t kOp = 0x64; // the opcode the list picks for the extended set

// The rig has to stay the first member: the references below are bound through it, and members are
// initialised in declaration order. The interpreter and the RSP are given the address of gbi, so
// the table must live as long as the fixture uses them.
struct Extended : ::testing::Test {
    Rig rig;
    GBI gbi;
    State& state = *rig.state;
    RDP& rdp = *rig.state->rdp;
    RSP& rsp = *rig.state->rsp;

    Extended() {
        setupRDPCommands(gbi, false);
        setupGBIFamily(gbi, GBIUCode::F3DEX2);
        gbi.ucode = GBIUCode::F3DEX2;
        rig.interp->hleGBI = &gbi;
        rsp.setGBI(&gbi);
        // The 320-pixel width is what anchored edges are measured against: anchor 256 moves an
        // edge by 320, anchor 128 by 160.
        rdp.setColorImage(0, 2, 320, 0x80000);
        ::testing::internal::CaptureStderr();
    }
    // Ends the capture begun in the constructor; GoogleTest allows only one stderr capture at a
    // time, so the next test could not start its own otherwise.
    ~Extended() override { ::testing::internal::GetCapturedStderr(); }

    static uint32_t ext(uint32_t index) { return (kOp << 24) | index; }
    // A list at 0x1000 that enables the set, runs the commands and ends.
    void run(const std::vector<std::pair<uint32_t, uint32_t>>& commands) {
        // The enabling command takes the first slot and names kOp in its second word. The loop
        // advances before it writes, so afterwards a is still on the last command and the list's
        // end goes at a + 8.
        uint32_t a = 0x1000;
        rig.cmd(a, 0xE0525464, 0x10000000 | kOp);
        for (auto [w0, w1] : commands) rig.cmd(a += 8, w0, w1);
        rig.cmd(a + 8, 0xDF000000, 0);
        rig.interp->processDisplayLists(0x1000, rig.at(0x1000));
    }
    // One command at `at`, dispatched directly; returns how many commands the cursor moved over.
    long dispatch(uint32_t at, uint32_t index, uint32_t w1) {
        rig.cmd(at, ext(index), w1);
        const GBICommand* dl = rig.at(at);
        // The decoder leaves the cursor on the last command it consumed and the walk itself steps
        // past that one. The result is therefore the number of operand commands: 0 for a command
        // that stands alone, 2 for one with two operands.
        extendedCommandDispatch(state, dl);
        return dl - rig.at(at);
    }
    std::vector<DrawCall> calls() { return dl_test::closedDrawCalls(state); }
};

TEST_F(Extended, RectanglesConsumeTheirOperandsAndKeepTheirAnchors) {
    // The texture rectangle's third command would read as a refresh-rate command if it were
    // decoded on its own; the command after the three is decoded (scale 2).
    const uint32_t tile = 3, left = 0, right = 256;
    rdp.setScissor(0, 0, 0, 1280, 960);
    run({{ext(2), tile | (left << 3) | (right << 15)},
         {(40u << 16) | 20u, (200u << 16) | 100u},
         {0x64000009u, (0x0400u << 16) | 0x0400u},
         {ext(43), 2048},
         {ext(3), (2048u << 12) | 128u},
         {(8u << 16) | 4u, (400u << 16) | 12u},
         {ext(52), 0},
         {ext(0xFFFFFF), 0},
         {ext(9), 60}});
    // The scale is a fixed-point number with 1024 as one, so 2048 gives 2.
    EXPECT_EQ(state.extScale, 2.0f);
    EXPECT_EQ(state.extRefreshRate, 60u) << "indices past 51 do nothing and the walk goes on";
    const auto c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].rect, FixedRect(40, 20, 200 + 320, 100)) << "right edge anchored to the image's right side";
    EXPECT_EQ(c[0].textureTile, tile);
    EXPECT_EQ(c[0].rectAnchors[0], left);
    EXPECT_EQ(c[0].rectAnchors[1], right);
    EXPECT_EQ(c[0].dsdx, 0x400);
    // Anchor 2048 leaves its edge where it is: the right edge stays at 400, while 128 moves the
    // left from 8 to 168.
    EXPECT_EQ(c[1].rect, FixedRect(8 + 160, 4, 400, 12)) << "left edge anchored to the middle";
    EXPECT_EQ(c[1].rectAnchors[0], 128u);
}

TEST_F(Extended, SettersRouteTheirOperands) {
    struct Row {
        uint32_t index, w1;
        std::function<bool(Extended&)> check;
    };
    // The order of the rows matters, since state carries over. The flags build up from 1 to 7 to
    // 15, with 15's operand 7 cut to two bits before it is shifted. Index 11 needs the three face
    // indices that 10 added, and brings them to six. Other operands are narrowed too: 0x1003C
    // keeps its low 16 bits, 60, and the rectangle offsets are signed quarters, so 0xFFFC is -1.
    const Row rows[] = {
        {9, 0x1003C, [](Extended& t) { return t.state.extRefreshRate == 60; }},
        {14, 1, [](Extended& t) { return t.rdp.extendedFlags == 1; }},
        {15, 7, [](Extended& t) { return t.rdp.extendedFlags == (1 | (3 << 1)); }},
        {16, 1, [](Extended& t) { return t.rdp.extendedFlags == (1 | 6 | 8); }},
        {17, 1, [](Extended& t) { return t.rsp.forceBranch == 1; }},
        {18, 3, [](Extended& t) { return t.state.extRenderToRAM == 1; }},
        {43, 512, [](Extended& t) { return t.state.extScale == 0.5f; }},
        {44, 1, [](Extended& t) { return t.state.extendedAddressing; }},
        {50, 0xFFFC0008,
         [](Extended& t) { return t.state.extRectOffset[0] == -1.0f && t.state.extRectOffset[1] == 2.0f; }},
        {51, 6, [](Extended& t) { return t.rdp.rectFlag == 2; }},
        {47, 1, [](Extended& t) { return t.rsp.noNearClipping == 0; }},
        {47, 0, [](Extended& t) { return t.rsp.noNearClipping == 1; }},
        {10, 0x105, [](Extended& t) { return t.rsp.vertexTestZIndex == 77 && t.rig.data().faceIndices.size() == 3; }},
        {11, 0, [](Extended& t) { return t.rig.data().faceIndices.size() == 6 && t.rig.data().faceIndices[5] == 77; }},
    };
    // Index 10 takes the low byte of 0x105 as the vertex slot, 5, and must look up this value
    // rather than use the slot number itself.
    rsp.vertexIndices[5] = 77;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(dispatch(0x2000, r.index, r.w1), 0);
        EXPECT_TRUE(r.check(*this));
    }
    // Near clipping on even when the microcode turns it off.
    rsp.noNearClipping = 1;
    dispatch(0x2000, 47, 1);
    EXPECT_EQ(rsp.noNearClipping, 0u);
}

TEST_F(Extended, AlignmentsAndViewport) {
    // Scissor alignment: signed offsets, bounds as unsigned 16-bit values.
    rig.cmd(0x2008, 0xFFFC0004, 0x0008FFF0);
    rig.cmd(0x2010, 0xFFFF0010, 0x0500FFFF);
    // The anchors are 12 bits each, left in the low bits and right above it. Operands must already
    // be in memory, because dispatch writes just the command at 0x2000.
    EXPECT_EQ(dispatch(0x2000, 8, (300u << 12) | 100u), 2);
    const ExtendedAlignment& a = rdp.scissorAlign;
    EXPECT_EQ(a.leftAnchor, 100u);
    EXPECT_EQ(a.rightAnchor, 300u);
    EXPECT_EQ(a.ulxOffset, -4);
    EXPECT_EQ(a.ulyOffset, 4);
    EXPECT_EQ(a.lrxOffset, 8);
    EXPECT_EQ(a.lryOffset, -16);
    EXPECT_EQ(a.ulxBound, 65535);
    EXPECT_EQ(a.ulyBound, 16);
    EXPECT_EQ(a.lrxBound, 0x500);
    EXPECT_EQ(a.lryBound, 65535);

    rig.cmd(0x2008, 0x00020003, 0xFFFFFFFF);
    EXPECT_EQ(dispatch(0x2000, 6, 2048u << 12), 1);
    EXPECT_EQ(rdp.rectAlign.leftAnchor, 0u);
    EXPECT_EQ(rdp.rectAlign.rightAnchor, 2048u);
    EXPECT_EQ(rdp.rectAlign.ulxOffset, 2);
    EXPECT_EQ(rdp.rectAlign.lryOffset, -1);
    EXPECT_EQ(rdp.rectAlign.ulxBound, INT32_MIN) << "default bounds";

    rig.cmd(0x2008, 0xFFF80010, 0);
    EXPECT_EQ(dispatch(0x2000, 7, 0x400), 1);
    EXPECT_EQ(rsp.viewportOrigin, 0x400u);
    EXPECT_EQ(rsp.viewportOffsetX, -8);
    EXPECT_EQ(rsp.viewportOffsetY, 16);

    // Scissor with anchors: the left edge moves by half the image width.
    rig.cmd(0x2008, (0u << 16) | 0u, (400u << 16) | 240u);
    // Here the low two bits hold the mode, which puts the left anchor at bit 2 and the right one
    // at bit 14.
    EXPECT_EQ(dispatch(0x2000, 5, (2048u << 14) | (128u << 2) | 0u), 1);
    EXPECT_EQ(rdp.scissor.current().leftAnchor, 128u);
    EXPECT_EQ(rdp.scissor.current().rect.ulx, 160);
}

TEST_F(Extended, TransformGroupFields) {
    // Every field a different value: push, model stack, flag 1, position 3, rotation 1, scale 2,
    // skew 3, perspective 1, vertex 2, tile 3, ordering 2, editable 1, aspect 1, texcoord 2, look-at 3.
    const uint32_t w = 1 | (0 << 1) | (1 << 2) | (3 << 3) | (1 << 5) | (2 << 7) | (3 << 9) | (1 << 11) | (2 << 13) |
                       (3 << 15) | (2 << 17) | (1 << 19) | (1 << 20) | (2 << 22) | (3 << 24);
    rig.cmd(0x2008, w, 0);
    EXPECT_EQ(dispatch(0x2000, 12, 0x1234), 1);
    ASSERT_EQ(rsp.modelGroupStackSize, 2);
    const TransformGroup& g = rsp.modelGroupStack[1];
    // Comparing whole groups also catches a decoder that changes a field not set here, as those
    // keep their defaults in want.
    TransformGroup want;
    want.id = 0x1234;
    want.groupFlag = 1, want.position = 3, want.rotation = 1, want.scale = 2, want.skew = 3, want.perspective = 1;
    want.vertex = 2, want.tile = 3, want.ordering = 2, want.editable = 1, want.aspect = 1, want.texcoord = 2;
    want.lookAt = 3;
    EXPECT_EQ(g, want);
    // Five pops are asked of a stack of two.
    EXPECT_EQ(dispatch(0x2000, 13, 5), 0);
    EXPECT_EQ(rsp.modelGroupStackSize, 1) << "pops stop at the first level";
}

// Each push saves the current value and its pop brings it back; a pop at the first level does
// nothing.
TEST_F(Extended, StacksPushAndPop) {
    struct Row {
        const char* what;
        uint32_t push;
        std::function<void(Extended&, uint32_t)> set;
        std::function<uint64_t(Extended&)> get;
    };
    // Each pop's index is its push's plus one. A getter has to tell the two test values apart; for
    // the colours they differ in the top byte, which lands in channel 0.
    const Row rows[] = {
        {"scissor", 23, [](Extended& t, uint32_t v) { t.rdp.setScissor(0, 0, 0, int32_t(v), 100); },
         [](Extended& t) { return uint64_t(uint32_t(t.rdp.scissor.current().rect.lrx)); }},
        {"other mode", 25, [](Extended& t, uint32_t v) { t.rsp.setOtherMode(0, v); },
         [](Extended& t) { return uint64_t(t.rdp.otherMode.L); }},
        {"combine", 27, [](Extended& t, uint32_t v) { t.rdp.setCombine(v); },
         [](Extended& t) { return t.rdp.combine.current(); }},
        {"env colour", 31, [](Extended& t, uint32_t v) { t.rdp.setEnvColor(v); },
         [](Extended& t) { return uint64_t(t.rdp.envColor.current()[0] * 255.0f); }},
        {"blend colour", 33, [](Extended& t, uint32_t v) { t.rdp.setBlendColor(v); },
         [](Extended& t) { return uint64_t(t.rdp.blendColor.current()[0] * 255.0f); }},
        {"fog colour", 35, [](Extended& t, uint32_t v) { t.rdp.setFogColor(v); },
         [](Extended& t) { return uint64_t(t.rdp.fogColor.current()[0] * 255.0f); }},
        {"fill colour", 37, [](Extended& t, uint32_t v) { t.rdp.setFillColor(v); },
         [](Extended& t) { return uint64_t(t.rdp.fillColor.current()); }},
        {"prim colour", 39, [](Extended& t, uint32_t v) { t.rdp.setPrimColor(0, 0, v); },
         [](Extended& t) { return uint64_t(t.rdp.primColor()[0] * 255.0f); }},
        {"geometry mode", 41, [](Extended& t, uint32_t v) { t.rsp.modifyGeometryMode(0, v); },
         [](Extended& t) { return uint64_t(t.rsp.geometryMode()); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t a = 0x10000000, b = 0x20000000;
        r.set(*this, a);
        const uint64_t first = r.get(*this);
        dispatch(0x2000, r.push + 1, 0); // at the first level: unchanged
        EXPECT_EQ(r.get(*this), first);
        dispatch(0x2000, r.push, 0);
        r.set(*this, b);
        EXPECT_NE(r.get(*this), first);
        dispatch(0x2000, r.push + 1, 0);
        EXPECT_EQ(r.get(*this), first);
        dispatch(0x2000, r.push + 1, 0);
        EXPECT_EQ(r.get(*this), first);
    }
}

// A command whose operands do not all fit is dropped whole: no state changes and the cursor stays
// put.
TEST_F(Extended, OperandsPastTheEndOfRdramSkipTheCommand) {
    const uint32_t last = dl_test::kRdramSize - 8;
    EXPECT_EQ(dispatch(last, 8, 0), 0);
    EXPECT_EQ(rdp.scissorAlign, ExtendedAlignment());
    // One of the rectangle's two operand slots still lies inside RDRAM here, which is not enough
    // for it to draw.
    EXPECT_EQ(dispatch(last - 8, 2, 0), 0);
    EXPECT_EQ(state.workload().rectPositions.size(), 0u);
}

} // namespace
