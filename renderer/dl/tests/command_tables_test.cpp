/*
 * Checks the command tables of the microcode families by running short display lists through the
 * interpreter. A rig builds one family's table, writes the commands into RDRAM, runs them and
 * reads back the closed draw calls and the RSP and RDP state. One scene is encoded for both 3-D
 * generations and must give the same frame. The other tests cover opcodes whose meaning depends on
 * the family, and the full sync's effect on the extended set.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dl_fixture.hpp"
#include "prism/dl/commands_3d.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

// A family's table as a lookup builds it: the RDP set first, then the family's own commands.
struct TableRig {
    Rig rig;
    GBI gbi;

    // Starts from an empty GBI so no handler of the previous family remains. The RDP set goes in
    // first, which lets the family replace entries, and microcode values below 2 get nothing more.
    // The interpreter and the RSP are given the address of gbi, so it must live as long as they
    // run.
    void use(GBIUCode ucode) {
        gbi = GBI();
        setupRDPCommands(gbi, false);
        if (uint32_t(ucode) >= 2) setupGBIFamily(gbi, ucode);
        gbi.ucode = ucode;
        rig.interp->hleGBI = &gbi;
        rig.rsp().setGBI(&gbi);
    }
    // Writes the list from 0x1000 on, 8 bytes per command, and closes it with the family's own end
    // command. A second run overwrites the first list but keeps the state it left. Stderr is
    // captured so that messages from the run do not clutter the test output.
    void run(const Commands& commands, uint32_t end) {
        uint32_t a = 0x1000;
        for (auto [w0, w1] : commands) {
            rig.cmd(a, w0, w1);
            a += 8;
        }
        rig.cmd(a, end, 0);
        ::testing::internal::CaptureStderr();
        rig.interp->processDisplayLists(0x1000, rig.at(0x1000));
        ::testing::internal::GetCapturedStderr();
    }
    std::vector<DrawCall> calls() { return dl_test::closedDrawCalls(*rig.state); }
};

// Each test gets a new rig through the base class. Tests that compare several families from a
// clean state build a TableRig of their own per case.
struct Tables : ::testing::Test, TableRig {};

void rect(std::ostream& o, const FixedRect& r) { o << r.ulx << ',' << r.uly << ',' << r.lrx << ',' << r.lry << ' '; }

// What the frame holds: every draw call's render state and the draw data its triangles use.
std::string snapshot(const std::vector<DrawCall>& calls, const DrawData& data, const RDP& rdp) {
    // Floats print with the stream's default six significant digits, so smaller differences do not
    // count.
    std::ostringstream o;
    for (const DrawCall& c : calls) {
        o << "call " << c.uid << " tris " << c.triangleCount << " mm " << c.minModelMatrix << '-' << c.maxModelMatrix
          << " rect ";
        rect(o, c.rect);
        o << "scissor ";
        rect(o, c.scissor);
        // std::hex stays in force until changed, hence the std::dec before the texture steps and
        // counts.
        o << std::hex << "cc " << c.combine[0] << ',' << c.combine[1] << " om " << c.otherModeL << ',' << c.otherModeH
          << " fill " << c.fillColor << std::dec << " st " << c.dsdx << ',' << c.dtdy << " tiles " << c.tileCount
          << " tex " << int(c.textureOn) << '/' << int(c.textureTile) << '/' << int(c.textureLevels) << " geo "
          << c.geometryMode << '\n'; // the cull mask is the generation's own constant
    }
    o << "faces";
    for (uint32_t i : data.faceIndices) o << ' ' << i;
    o << "\nscreen";
    for (const float4& p : data.posScreen) o << ' ' << p.x << ',' << p.y << ',' << p.z << ',' << p.w;
    o << "\ntc";
    for (const Float2& t : data.tc) o << ' ' << t[0] << ',' << t[1];
    o << "\nviewProj";
    for (uint16_t i : data.viewProjIndices) o << ' ' << i;
    o << "\nrdp " << std::hex << rdp.fillColor.current() << ' ' << rdp.otherMode.L << ',' << rdp.otherMode.H << '\n';
    return o.str();
}

// One small scene in the encoding of either generation: a colour image, a viewport, projection and
// modelview matrices, four vertices, a two-triangle and a one-triangle command, a fill in fill
// mode and a texture rectangle in one-cycle mode.
Commands scene(bool f3dex2) {
    // Each index is stored doubled in its own byte: triangle 0, 1, 2 becomes 0x000204, triangle 0,
    // 2, 3 becomes 0x000406, and triangle 1, 2, 3 becomes 0x020406.
    const uint32_t tri2a = (0 << 17) | (1 << 9) | (2 << 1), tri2b = (0 << 17) | (2 << 9) | (3 << 1);
    const uint32_t tri1 = (1 << 17) | (2 << 9) | (3 << 1);
    // The image is 0x13F + 1 = 320 pixels wide with 16-bit texels, at 0x100000.
    Commands c = {{0xFF10013F, 0x100000}, {0xFC121824, 0xFF33FFFF}};
    if (f3dex2) {
        // Rectangle corners are in quarter pixels: 0xF60FC07C ends at 0x0FC / 4 = 63 and 0x07C / 4
        // = 31. The last three commands form one texture rectangle: its corners, then its start
        // coordinates, then its steps of 0x400, one texel per pixel.
        c.insert(c.end(), {{0xDC080008, 0x200},
                           {0xDA380007, 0x300}, // projection, load
                           {0xDA380003, 0x400}, // modelview, load, no push
                           {0x01004008, 0x500}, // 4 vertices ending at slot 4
                           {0x06000000 | tri2a, tri2b},
                           {0x05000000 | tri1, 0},
                           {0xE3000A01, 0x00300000}, // cycle type: fill
                           {0xF7000000, 0x12345678},
                           {0xF60FC07C, 0x00000000},
                           {0xE3000A01, 0x00000000}, // cycle type: one cycle
                           {0xE4100080, 0x00040008},
                           {0xE1000000, 0x00200040},
                           {0xF1000000, 0x04000400}});
    } else {
        // Must match the list above command for command. The cycle type is two bits at bit 20:
        // this encoding stores shift 0x14 and length 2, the other stores 32 - 20 - 2 = 0x0A and
        // length less one. The single triangle has its indices in the second word here and in the
        // first word there.
        c.insert(c.end(), {{0x03800010, 0x200},
                           {0x01030040, 0x300},
                           {0x01020040, 0x400},
                           {0x04001000 | (4 << 10), 0x500},
                           {0xB1000000 | tri2a, tri2b},
                           {0xBF000000, tri1},
                           {0xBA001402, 0x00300000},
                           {0xF7000000, 0x12345678},
                           {0xF60FC07C, 0x00000000},
                           {0xBA001402, 0x00000000},
                           {0xE4100080, 0x00040008},
                           {0xB4000000, 0x00200040},
                           {0xB3000000, 0x04000400}});
    }
    return c;
}

// All data lies below 0x1000, where run writes its list. The modelview matrix halves x and y and
// adds 0.25 to x, so vertex (1, 1) lands on (0.75, 0.5) and a matrix that was not applied would
// show in the screen positions.
void sceneData(Rig& rig) {
    rig.viewport(0x200, 640, 480, 511, 640, 480, 511);
    rig.fixedMatrix(0x300, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    rig.fixedMatrix(0x400, {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0.25f, 0, 0, 1}});
    rig.vertex(0x500, 0, 0, 0, 0, 0, 255, 0, 0, 255);
    rig.vertex(0x510, 1, 0, 0, 32, 0, 0, 255, 0, 255);
    rig.vertex(0x520, 1, 1, 0, 32, 32, 0, 0, 255, 255);
    rig.vertex(0x530, 0, 1, 0, 0, 32, 255, 255, 255, 255);
}

TEST_F(Tables, OneSceneInBothGenerationsGivesTheSameFrame) {
    std::string frames[2];
    for (int f3dex2 = 0; f3dex2 < 2; ++f3dex2) {
        // A new rig for each generation, so call numbers, matrices and RDP state start out equal.
        TableRig t;
        sceneData(t.rig);
        t.use(f3dex2 ? GBIUCode::F3DEX2 : GBIUCode::F3DEX);
        t.run(scene(f3dex2 != 0), f3dex2 ? 0xDF000000 : 0xB8000000);
        const std::vector<DrawCall> calls = t.calls();
        // One call for the three triangles, one for the fill and one for the texture rectangle;
        // the changes between them close each call.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].triangleCount, 3u);
        EXPECT_EQ(calls[1].fillColor, 0x12345678u);
        EXPECT_EQ(calls[2].dsdx, 0x400);
        EXPECT_EQ(t.rig.data().faceIndices.size(), 9u);
        // Compared with the table's own constant, because snapshot leaves the cull mask out.
        EXPECT_EQ(calls[0].cullMask, t.gbi.constants[10]);
        frames[f3dex2] = snapshot(calls, t.rig.data(), *t.rig.state->rdp);
    }
    EXPECT_EQ(frames[0], frames[1]);
}

// Runs the F3DEX encoding with no family commands in the table. The matrix, vertex and triangle
// commands leave no vertices behind, while the fill and the rectangle are still drawn.
TEST_F(Tables, UnsupportedFamilyRunsOnlyTheRdpCommands) {
    sceneData(rig);
    use(GBIUCode::Unsupported);
    run(scene(false), 0xB8000000);
    const std::vector<DrawCall> calls = this->calls();
    ASSERT_EQ(calls.size(), 2u); // the fill and the texture rectangle
    EXPECT_EQ(rig.data().vertexCount(), 0u);
    EXPECT_EQ(calls[0].fillColor, 0x12345678u);
}

TEST_F(Tables, FamilyDifferencesOfSharedOpcodes) {
    // 0xC0 is the RDP no-op in the F3D-generation 3-D families only.
    for (GBIUCode u :
         {GBIUCode::F3D, GBIUCode::F3DPackedTri, GBIUCode::F3DColorIndex, GBIUCode::F3DIndex5, GBIUCode::F3DEX}) {
        // Each call rebuilds the table, so a handler left from the family before cannot make the
        // check pass.
        use(u);
        EXPECT_NE(gbi.map[0xC0], nullptr) << int(u);
    }
    for (GBIUCode u : {GBIUCode::Unsupported, GBIUCode::S2DEX, GBIUCode::F3DEX2, GBIUCode::F3DZEX2, GBIUCode::S2DEX2,
                       GBIUCode::L3DEX2}) {
        use(u);
        EXPECT_EQ(gbi.map[0xC0], nullptr) << int(u);
    }

    // F3DPackedTri: 0xBD is a move-word (segment 3), not a pop.
    use(GBIUCode::F3DPackedTri);
    rig.fixedMatrix(0x300, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    // The first command pushes a modelview matrix, so the stack holds 2. The next has index 6 and
    // offset 3 * 4 = 12, which is segment 3. The last would bring the stack back to 1 if 0xBD were
    // still a pop.
    run({{0x01040000, 0x300}, {0xBD000006 | (3 * 4 << 8), 0x123000}, {0xBD000000, 0}}, 0xB8000000);
    EXPECT_EQ(rig.rsp().segments[3], 0x123000u);
    EXPECT_EQ(rig.rsp().modelMatrixStackSize, 2);

    // F3DIndex5: 0xB4 is skipped and 0xB3 keeps the first half word.
    use(GBIUCode::F3DIndex5);
    // Cleared first, so a store by 0xB4 would show up as 0x1111.
    rig.state->rdpHalf1 = 0;
    run({{0xB4000000, 0x1111}}, 0xB8000000);
    EXPECT_EQ(rig.state->rdpHalf1, 0u);
    run({{0xB3000000, 0x2222}}, 0xB8000000);
    EXPECT_EQ(rig.state->rdpHalf1, 0x2222u);

    // L3DEX2: a line is a no-op, as under F3DEX2.
    use(GBIUCode::L3DEX2);
    // The entry must exist even though it draws nothing, and the triangle opcode must share the
    // F3DEX2 handler.
    EXPECT_NE(gbi.map[0x08], nullptr);
    EXPECT_EQ(gbi.map[0x05], GBI3D::tri1F3DEX2);
}

TEST_F(Tables, TwoDimensionalMoveWordIgnoresFog) {
    struct Case {
        GBIUCode ucode;
        uint32_t fog, segment, end;
    };
    // The older encoding has the index in the low byte and the offset above it; the newer one has
    // the index in bits 16 to 23 and the offset in the low half. Both segment words name segment 5
    // through offset 20.
    const Case cases[] = {
        {GBIUCode::S2DEX, 0xBC000008, 0xBC000006 | (5 * 4 << 8), 0xB8000000},
        {GBIUCode::S2DEX2, 0xDB080000, 0xDB060000 | (5 * 4), 0xDF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ucode));
        use(c.ucode);
        rig.rsp().reset();
        // Taken after the reset and before the run, so the test does not depend on what the
        // defaults are.
        const float mul = rig.rsp().fogMul, offset = rig.rsp().fogOffset;
        run({{c.fog, 0x01000200}, {c.segment, 0x4000}}, c.end);
        EXPECT_EQ(rig.rsp().fogMul, mul);
        EXPECT_EQ(rig.rsp().fogOffset, offset);
        // Shows that the move-word handler did run, so the unchanged fog values are not due to a
        // missing command.
        EXPECT_EQ(rig.rsp().segments[5], 0x4000u);
    }
}

TEST_F(Tables, RdpHalf0IsATextureRectangleOnlyBeforeRdpHalf1) {
    struct Case {
        GBIUCode ucode;
        uint32_t half1, half2, end;
    };
    const Case cases[] = {
        {GBIUCode::S2DEX, 0xB4000000, 0xB3000000, 0xB8000000},
        {GBIUCode::S2DEX2, 0xE1000000, 0xF1000000, 0xDF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ucode));
        TableRig t;
        t.use(c.ucode);
        // The first 0xE4 is followed by the family's first half word and draws. The second is
        // followed by a fill colour command, which a rectangle would have swallowed as its own
        // data.
        t.run({{0xFF10013F, 0x100000},
               {0xE4100080, 0x00040008},
               {c.half1, 0x00200040},
               {c.half2, 0x04000400},
               // Not followed by G_RDPHALF_1: nothing, and the next command still runs.
               {0xE4100080, 0x00040008},
               {0xF7000000, 0x00FF00FF}},
              c.end);
        const std::vector<DrawCall> calls = t.calls();
        ASSERT_EQ(calls.size(), 1u);
        // The right edge comes from bits 12 to 23 of 0xE4100080, that is 0x100 or pixel 64.
        EXPECT_EQ(calls[0].rect.lrx, 0x100);
        EXPECT_EQ(calls[0].dsdx, 0x400);
        // The fill colour arrived, so the second 0xE4 consumed nothing after itself.
        EXPECT_EQ(t.rig.state->rdp->fillColor.current(), 0x00FF00FFu);
    }
}

TEST_F(Tables, FullSyncSwitchesTheExtendedSetOff) {
    use(GBIUCode::F3DEX);
    // The low byte of the second word, 0x64, becomes the extended opcode.
    run({{0x00525464, 0x10000064}}, 0xB8000000);
    EXPECT_EQ(rig.interp->extendedOpcode, 0x64);
    // 0xE9 is the full sync, and State::fullSync sets the opcode back to 0. The second run
    // continues on the same rig, so the 0x64 set before is what it has to clear.
    run({{0xE9000000, 0}}, 0xB8000000);
    EXPECT_EQ(rig.interp->extendedOpcode, 0);
}

} // namespace
