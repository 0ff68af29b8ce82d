/*
 * Checks the state the RDP keeps between draw commands: image addresses, register values, bounded
 * state stacks and the framebuffer pairs that image changes open. The tests call the setters
 * directly and read the results from the RDP, the workload or the draw attribute bits in the
 * shared State. Those bits accumulate, so a test empties them with takeAttributes before the step
 * it measures. The last test drives the RSP instead and looks at what reaches the RDP.
 */
#include <gtest/gtest.h>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

struct RdpRig : Rig {
    RDP& rdp() { return *state->rdp; }
    // Reads and clears in one go, so the result holds just what was marked since the last take.
    // Calls that ignore the result are there to discard marks left by setup.
    uint32_t takeAttributes() {
        const uint32_t a = state->drawAttributes.bits;
        state->drawAttributes.bits = 0;
        return a;
    }
};

TEST(RdpStateTest, ColourImageChangeOpensOnePair) {
    RdpRig r;
    r.takeAttributes();
    r.rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_TRUE(r.rdp().colorImageChanged);
    r.rdp().colorImageChanged = false;
    r.rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(r.rdp().colorImageChanged);
    r.rdp().setColorImage(0, 2, 320, 0x200000);
    // Makes the open pair look drawn without any vertices: it gets a projection, once per pair,
    // and the open call gets a triangle count.
    auto drawOne = [&] {
        Prism::Workload& w = r.state->workload();
        if (w.currentFramebufferPair().projectionCount == 0) w.currentFramebufferPair().addProjection(0, 3);
        r.state->drawCall->triangleCount = 1;
    };
    drawOne();
    r.rdp().checkFramebufferPair();
    // The second check finds no new image, so there are 2 pairs below and not 3.
    r.rdp().checkFramebufferPair();
    const auto& pairs = r.state->workload().framebufferPairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs.back().colorImage.address, 0x200000u);
    EXPECT_EQ(pairs.back().colorImage.width, 320u);
    EXPECT_EQ(pairs[0].flushReason, 3u);
    EXPECT_EQ(pairs[0].drawCallTotal(), 1u);
    EXPECT_EQ(r.takeAttributes(), 1u << DrawAttribute::FramebufferChange);
    // Only the depth image changed: reason 4.
    drawOne();
    r.rdp().setDepthImage(0x300000);
    r.rdp().checkFramebufferPair();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1].flushReason, 4u);
    EXPECT_EQ(pairs.back().depthAddress, 0x300000u);
    // A change while nothing was drawn reuses the empty pair.
    r.rdp().setColorImage(0, 2, 320, 0x280000);
    r.rdp().checkFramebufferPair();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs.back().colorImage.address, 0x280000u);
}

TEST(RdpStateTest, ImageAddressMasking) {
    struct Row {
        bool extended;
        uint32_t in, out;
    };
    // Plain addressing keeps the low 24 bits: 0x01234567 gives 0x234567. Extended addressing does
    // the same while bit 31 is clear, but with bit 31 set it keeps bit 24 as well, so 0x81234567
    // gives 0x01234567.
    const Row rows[] = {
        {false, 0x80123456, 0x123456},  {true, 0x80123456, 0x00123456}, {true, 0x81234567, 0x01234567},
        {true, 0x01234567, 0x00234567}, {false, 0x01234567, 0x234567},
    };
    for (const Row& row : rows) {
        RdpRig r;
        r.state->extendedAddressing = row.extended;
        r.rdp().setColorImage(0, 2, 64, row.in);
        r.rdp().setTextureImage(0, 2, 64, row.in);
        r.rdp().setDepthImage(row.in);
        EXPECT_EQ(r.rdp().colorImage.address, row.out) << std::hex << row.in;
        EXPECT_EQ(r.rdp().texture.address, row.out);
        EXPECT_EQ(r.rdp().depthImageAddress, row.out);
    }
}

TEST(RdpStateTest, SettersMarkTheirAttributes) {
    RdpRig r;
    RDP& p = r.rdp();
    struct Row {
        const char* name;
        void (*apply)(RDP&);
        uint32_t attribute;
    };
    const Row rows[] = {
        {"texture image", [](RDP& d) { d.setTextureImage(0, 2, 32, 0x1000); }, DrawAttribute::Texture},
        {"combine", [](RDP& d) { d.setCombine(0x1234); }, DrawAttribute::Combine},
        {"tile", [](RDP& d) { d.setTile(3, 2, 1, 4, 8, 1, 0, 0, 5, 5, 0, 0); }, DrawAttribute::Texture},
        {"tile size", [](RDP& d) { d.setTileSize(3, 0, 0, 124, 124); }, DrawAttribute::Texture},
        {"tile hash", [](RDP& d) { d.setTileHash(7, 99); }, DrawAttribute::Texture},
        {"env", [](RDP& d) { d.setEnvColor(0xFF000000); }, DrawAttribute::EnvColor},
        {"prim", [](RDP& d) { d.setPrimColor(128, 16, 0x00FF0000); }, DrawAttribute::PrimColor},
        {"blend", [](RDP& d) { d.setBlendColor(1); }, DrawAttribute::BlendColor},
        {"fog", [](RDP& d) { d.setFogColor(1); }, DrawAttribute::FogColor},
        {"fill", [](RDP& d) { d.setFillColor(0xFFFEFFFE); }, DrawAttribute::FillColor},
        {"other mode", [](RDP& d) { d.setOtherMode(0x80000, 0x4); }, DrawAttribute::OtherMode},
        {"prim depth", [](RDP& d) { d.setPrimDepth(0xFFFF, 0); }, DrawAttribute::PrimDepth},
        {"convert", [](RDP& d) { d.setConvert(1, 2, 3, 4, 5, 6); }, DrawAttribute::Convert},
        {"key r", [](RDP& d) { d.setKeyR(255, 51, 7); }, DrawAttribute::Key},
        {"key gb", [](RDP& d) { d.setKeyGB(102, 153, 7, 204, 255, 9); }, DrawAttribute::Key},
        {"flag 0", [](RDP& d) { d.setExtendedFlag0(true); }, DrawAttribute::ExtendedFlags},
        {"mode", [](RDP& d) { d.setExtendedMode(7); }, DrawAttribute::ExtendedFlags},
        {"flag 3", [](RDP& d) { d.setExtendedFlag3(true); }, DrawAttribute::ExtendedFlags},
    };
    // The rows run on one RDP and the value checks further down read what they left behind, so a
    // new row that writes the same registers would change those results. Comparing the whole mask
    // also catches a setter that marks too much.
    for (const Row& row : rows) {
        r.takeAttributes();
        row.apply(p);
        EXPECT_EQ(r.takeAttributes(), 1u << row.attribute) << row.name;
    }
    // Repeating an unchanged combine or other mode is no change.
    p.setCombine(0x1234);
    p.setOtherMode(0x80000, 0x4);
    EXPECT_EQ(r.takeAttributes(), 0u);

    // The two LOD bytes have different scales: 128 / 256 and 16 / 32 both give 0.5.
    EXPECT_FLOAT_EQ(p.primLOD()[0], 0.5f);
    EXPECT_FLOAT_EQ(p.primLOD()[1], 0.5f);
    EXPECT_FLOAT_EQ(p.primColor()[1], 1.0f);
    EXPECT_FLOAT_EQ(p.envColor.current()[0], 1.0f);
    EXPECT_FLOAT_EQ(p.primDepth.current()[0], 1.0f); // the top bit of z is dropped
    EXPECT_EQ(p.fillColor.current(), 0xFFFEFFFEu);
    EXPECT_FLOAT_EQ(p.keyCenter[0], 1.0f); // key GB kept red
    EXPECT_FLOAT_EQ(p.keyScale[0], 0.2f);
    EXPECT_FLOAT_EQ(p.keyCenter[1], 0.4f);
    EXPECT_FLOAT_EQ(p.keyScale[2], 1.0f);
    EXPECT_EQ(p.extendedFlags, 0xFu);
    EXPECT_EQ(p.tiles[3].line, 4u);
    EXPECT_EQ(p.tiles[3].lrs, 124u);
    EXPECT_EQ(p.tileHashes[7], 99u);
}

TEST(RdpStateTest, StacksStopAtTheirEnds) {
    RdpRig r;
    RDP& p = r.rdp();
    p.setEnvColor(0x10203040);
    // The stack starts one deep, so 15 pushes fill its 16 entries. Each push copies the top, which
    // keeps red at 0x10, or 16 / 255.
    for (int i = 0; i < 15; ++i) p.pushEnvColor();
    EXPECT_EQ(p.envColor.depth, 16);
    EXPECT_FLOAT_EQ(p.envColor.current()[0], 16.0f / 255.0f);
    p.setEnvColor(0xFF000000);
    // A push on the full stack is ignored; the 15 pops below then uncover the first colour again.
    p.pushEnvColor();
    EXPECT_EQ(p.envColor.depth, 16);
    r.takeAttributes();
    for (int i = 0; i < 15; ++i) p.popEnvColor();
    EXPECT_EQ(r.takeAttributes(), 1u << DrawAttribute::EnvColor);
    EXPECT_FLOAT_EQ(p.envColor.current()[0], 16.0f / 255.0f);
    // The last entry cannot be popped, and the refused pop marks no attribute.
    p.popEnvColor();
    EXPECT_EQ(p.envColor.depth, 1);
    EXPECT_EQ(r.takeAttributes(), 0u);

    // Primitive colour and LOD move together; the scissor keeps its anchors.
    p.setPrimColor(64, 8, 0xFF0000FF);
    p.pushPrimColor();
    p.setPrimColor(0, 0, 0);
    p.popPrimColor();
    EXPECT_FLOAT_EQ(p.primColor()[0], 1.0f);
    EXPECT_FLOAT_EQ(p.primLOD()[0], 0.25f);
    p.scissor.current().leftAnchor = 512;
    p.pushScissor();
    EXPECT_EQ(p.scissor.current().leftAnchor, 512u);
    EXPECT_EQ(p.scissor.entries[0].rect.lrx, 8192);

    // The per-frame reset keeps the depths.
    p.pushCombine();
    p.setExtendedFlag3(true);
    p.setRectFlag(3);
    p.resetExtended();
    EXPECT_EQ(p.combine.depth, 2);
    EXPECT_EQ(p.scissor.depth, 2);
    // Entry 0 lies below the current one and held 512, so the reset reaches under the top. 2048 is
    // the anchor that moves nothing.
    EXPECT_EQ(p.scissor.entries[0].leftAnchor, 2048u);
    EXPECT_EQ(p.extendedFlags, 0u);
    EXPECT_EQ(p.rectFlag, 0u);
    EXPECT_EQ(p.rectAlign.ulxBound, INT32_MIN);
}

TEST(RdpStateTest, AnchorsAndCommandLengths) {
    RdpRig r;
    r.rdp().setColorImage(0, 2, 320, 0);
    // An anchor moves x by that many 1024ths of the image width, in quarter pixels: 100 + 320 * 4
    // * 1024 / 1024 = 1380. The value 2048 is the exception and leaves x alone.
    EXPECT_EQ(r.rdp().anchorX(100, 1024), 1380);
    EXPECT_EQ(r.rdp().anchorX(100, 2048), 100);
    EXPECT_EQ(r.rdp().anchorX(100, 0), 100);
    // Triangle lengths in 64-bit words: 4 for the edges, plus 2 if opcode bit 0 asks for depth, 8
    // for bit 1 (texture) and 8 for bit 2 (shade). Opcode 0x0F has all three: 4 + 2 + 8 + 8 = 22.
    const uint8_t expected[8] = {4, 6, 12, 14, 12, 14, 20, 22};
    for (int op = 0; op < 8; ++op) EXPECT_EQ(r.rdp().commandWordLengths[0x08 + op], expected[op]);
    EXPECT_EQ(r.rdp().commandWordLengths[0x24], 2);
    EXPECT_EQ(r.rdp().commandWordLengths[0x25], 2);
    EXPECT_EQ(r.rdp().commandWordLengths[0x3F], 1);
    EXPECT_EQ(r.rdp().commandWordLengths[0x07], 1);
}

TEST(RdpStateTest, RspModeStacksHandTheirTopToTheRdp) {
    RdpRig r;
    RSP& rsp = r.rsp();
    rsp.setOtherMode(0x00080CFF, 0x11);
    rsp.pushOtherMode();
    rsp.setOtherMode(0x00001234, 0x22);
    EXPECT_EQ(r.rdp().otherMode.L, 0x22u);
    rsp.popOtherMode();
    EXPECT_EQ(r.rdp().otherMode.H, 0x00080CFFu);
    EXPECT_EQ(r.rdp().otherMode.L, 0x11u);
    rsp.popOtherMode(); // one level: nothing
    EXPECT_EQ(r.rdp().otherMode.L, 0x11u);
    // Starting from one level, 15 of these pushes fill the stack and the other five are dropped.
    for (int i = 0; i < 20; ++i) rsp.pushOtherMode();
    EXPECT_EQ(rsp.otherModeStackSize, 16);

    const uint32_t base = rsp.geometryMode();
    rsp.pushGeometryMode();
    rsp.setGeometryMode(0x4);
    r.takeAttributes();
    rsp.popGeometryMode();
    EXPECT_EQ(rsp.geometryMode(), base);
    EXPECT_EQ(r.takeAttributes(), 1u << 11);
    // Back at one level, this pop marks nothing. The pushes below mark nothing either, since a
    // copy of the top leaves the current mode as it was.
    rsp.popGeometryMode();
    EXPECT_EQ(r.takeAttributes(), 0u);
    for (int i = 0; i < 20; ++i) rsp.pushGeometryMode();
    EXPECT_EQ(rsp.geometryModeStackSize, 16);
    EXPECT_EQ(r.takeAttributes(), 0u);
}

} // namespace
