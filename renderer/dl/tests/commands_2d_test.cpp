#include <gtest/gtest.h>

#include <vector>

#include "dl_fixture.hpp"
#include "prism/dl/commands_2d.hpp"
#include "prism/render_configuration.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

constexpr uint32_t kRecord = 0x1000, kImage = 0x20000;

struct BackgroundFields {
    uint16_t imageX = 0, imageW = 0;
    int16_t frameX = 0;
    uint16_t frameW = 0;
    uint16_t imageY = 0, imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint8_t fmt = 0, siz = 2;
    uint16_t flip = 0;
    uint16_t tmemWOrScaleW = 0, tmemHOrScaleH = 0;
    int32_t imageYorig = 0;
    uint32_t image = kImage;
};

struct Rect {
    int32_t ulx, uly, lrx, lry;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "(" << r.ulx << "," << r.uly << ")-(" << r.lrx << "," << r.lry << ")";
}

struct Load {
    uint32_t address;
    uint16_t tmem, lrs, lrt;
    bool operator==(const Load&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Load& l) {
    return o << "load 0x" << std::hex << l.address << std::dec << " tmem " << l.tmem << " lrs " << l.lrs << " lrt "
             << l.lrt;
}

struct TwoD : ::testing::Test {
    Rig rig;
    State& state = *rig.state;
    RDP& rdp = *rig.state->rdp;
    EnhancementConfiguration enhancements;
    EmulatorConfiguration emulator;

    TwoD() {
        enhancements.framebufferFastPath = false;
        emulator.copyWithGPU = true;
        DeviceContext c;
        c.enhancementConfig = &enhancements;
        c.emulatorConfig = &emulator;
        state.setupDevice(c);
        rdp.setColorImage(0, 2, 320, 0x80000);
        rdp.setScissor(0, 0, 0, 1280, 960);
        ::testing::internal::CaptureStderr();
    }
    ~TwoD() override { ::testing::internal::GetCapturedStderr(); }

    void background(const BackgroundFields& f) {
        rig.half(kRecord + 0, f.imageX);
        rig.half(kRecord + 2, f.imageW);
        rig.half(kRecord + 4, uint16_t(f.frameX));
        rig.half(kRecord + 6, f.frameW);
        rig.half(kRecord + 8, f.imageY);
        rig.half(kRecord + 10, f.imageH);
        rig.half(kRecord + 12, uint16_t(f.frameY));
        rig.half(kRecord + 14, f.frameH);
        rig.word(kRecord + 16, f.image);
        rig.half(kRecord + 20, 0);
        rig.byte(kRecord + 22, f.fmt);
        rig.byte(kRecord + 23, f.siz);
        rig.half(kRecord + 24, 0);
        rig.half(kRecord + 26, f.flip);
        rig.half(kRecord + 28, f.tmemWOrScaleW);
        rig.half(kRecord + 30, f.tmemHOrScaleH);
        rig.word(kRecord + 32, uint32_t(f.imageYorig));
    }
    void run(void (*decoder)(State&, const GBICommand*&)) {
        rig.cmd(0x100, 0, kRecord);
        const GBICommand* dl = rig.at(0x100);
        decoder(state, dl);
        EXPECT_EQ(dl, rig.at(0x100)) << "a background is one command";
    }
    void clearFrame() {
        state.flushDrawCall();
        state.workload().reset();
    }
    std::vector<Rect> rects() {
        std::vector<Rect> out;
        for (const DrawCall& c : dl_test::closedDrawCalls(state))
            out.push_back({c.rect.ulx, c.rect.uly, c.rect.lrx, c.rect.lry});
        return out;
    }
    std::vector<Load> loads() const {
        std::vector<Load> out;
        for (const LoadOperation& op : state.workload().loadOperations) {
            out.push_back({op.texture.address, op.tile.tmem, op.lrs, op.lrt});
        }
        return out;
    }
};

// Copied backgrounds: one strip of the TMEM height per rectangle, rows below the last whole strip
// left out; the zero cases draw nothing.
TEST_F(TwoD, BackgroundCopyStrips) {
    struct Row {
        const char* what;
        uint16_t imageW, imageH, tmemH;
        uint8_t fmt;
        std::vector<Rect> rects;
    };
    const Row rows[] = {
        {"four strips of 8 rows",
         256,
         128,
         32,
         0,
         {{40, 20, 292, 48}, {40, 52, 292, 80}, {40, 84, 292, 112}, {40, 116, 292, 144}}},
        {"a partial strip is left out", 256, 100, 32, 0, {{40, 20, 292, 48}, {40, 52, 292, 80}, {40, 84, 292, 112}}},
        {"colour-indexed halves the strip",
         256,
         64,
         32,
         2,
         {{40, 20, 292, 32}, {40, 36, 292, 48}, {40, 52, 292, 64}, {40, 68, 292, 80}}},
        {"image shorter than a strip", 256, 28, 32, 0, {}},
        {"strip height 0", 256, 128, 0, 0, {}},
        {"colour-indexed strip height 1 halves to 0", 256, 128, 1, 2, {}},
        {"image height 0", 256, 0, 32, 0, {}},
        {"image width 0", 0, 128, 32, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clearFrame();
        BackgroundFields f;
        f.imageW = r.imageW, f.imageH = r.imageH, f.tmemHOrScaleH = r.tmemH, f.fmt = r.fmt;
        f.frameX = 40, f.frameY = 20, f.frameW = 256, f.frameH = 128;
        background(f);
        run(GBI2D::backgroundCopy);
        EXPECT_EQ(rects(), r.rects);
        // Each strip loads its own rows of the image, one per rectangle.
        const auto l = loads();
        ASSERT_EQ(l.size(), r.rects.size());
        for (size_t i = 0; i < l.size(); ++i) {
            const uint16_t h = r.fmt == 2 ? r.tmemH / 2 : r.tmemH;
            const LoadOperation& op = state.workload().loadOperations[i];
            EXPECT_EQ(op.ult, h * i);
            EXPECT_EQ(op.lrt, h * i + h - 4);
            EXPECT_EQ(op.lrs, r.imageW - 4);
            EXPECT_EQ(op.texture.address, kImage);
        }
    }
    // The tiles: line = imageW >> 4 for 16-bit texels, tile 0 sampled, one texel per pixel.
    EXPECT_EQ(rdp.tiles[0].line, 0u);
    BackgroundFields f;
    f.imageW = 256, f.imageH = 128, f.tmemHOrScaleH = 32, f.frameW = 256, f.frameH = 128;
    background(f);
    run(GBI2D::backgroundCopy);
    EXPECT_EQ(rdp.tiles[0].line, 16u);
    EXPECT_EQ(rdp.tiles[7].line, 16u);
    EXPECT_EQ(state.drawCall->dsdx, 0x1000) << "the copy step, kept outside copy mode";
    EXPECT_EQ(state.drawCall->textureTile, 0u);
}

TEST_F(TwoD, BackgroundCopyFastPathGroupsItsStrips) {
    enhancements.framebufferFastPath = true;
    BackgroundFields f;
    f.imageW = 256, f.imageH = 64, f.tmemHOrScaleH = 32, f.frameW = 256, f.frameH = 64;
    background(f);
    run(GBI2D::backgroundCopy);
    // No replacement and no framebuffer there: the strips, inside one group.
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 252, 28}, {0, 32, 252, 60}}));
    ASSERT_EQ(state.workload().drawCallGroups.size(), 1u);
    EXPECT_EQ(state.workload().drawCallGroups[0].count, 2u);
    EXPECT_FALSE(state.drawCallGroupOpen);
}

TEST_F(TwoD, BackgroundCopyFastPathFromAFramebuffer) {
    // A 320-pixel 16-bit image the previous pair drew: one rectangle over the whole frame, one load
    // of the whole image, under the hash's group; the tile's hash is cleared afterwards.
    rdp.setColorImage(0, 2, 320, 0x60000);
    rdp.fillRect(0, 0, 320 << 2, 20 << 2);
    rdp.setColorImage(0, 2, 320, 0x80000);
    rdp.fillRect(0, 0, 4, 4);
    clearFrame();
    enhancements.framebufferFastPath = true;
    enhancements.fixRectLR = false; // the edge snap to the scissor is the rectangles' own test
    BackgroundFields f;
    f.image = 0x60000;
    f.imageW = 320 << 2, f.imageH = 4 << 2, f.tmemHOrScaleH = 8, f.frameX = 8, f.frameW = 320 << 2, f.frameH = 4 << 2;
    background(f);
    run(GBI2D::backgroundCopy);
    EXPECT_EQ(rects(), (std::vector<Rect>{{8, 0, 8 + (320 << 2) - 4, 12}}));
    EXPECT_EQ(loads(), (std::vector<Load>{{0x60000, 0, 319 << 2, 3 << 2}}));
    ASSERT_EQ(state.workload().drawCallGroups.size(), 1u);
    EXPECT_NE(state.workload().drawCallGroups[0].id, 0u);
    EXPECT_EQ(rdp.tileHashes[0], 0u);
}

// Scaled backgrounds at scale 1: 64 x 32 texels of 16 bits, so 17 TMEM words a row and 30 rows a
// band; the frame covers 63 x 31 pixels.
TEST_F(TwoD, ScaledBackgroundBands) {
    BackgroundFields f;
    f.imageW = 256, f.imageH = 128, f.frameW = 256, f.frameH = 128;
    f.tmemWOrScaleW = 1024, f.tmemHOrScaleH = 1024;
    background(f);
    run(GBI2D::background1Cycle);
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 252, 120}, {0, 120, 252, 124}}));
    EXPECT_EQ(loads(), (std::vector<Load>{{kImage, 0, 256, 119}, {kImage + 30 * 128, 0, 256, 7}}));
    EXPECT_EQ(rdp.tiles[0].line, 17u);
    EXPECT_EQ(rdp.tiles[0].cms, 1u);
    EXPECT_EQ(rdp.tiles[0].masks, 15u);
}

TEST_F(TwoD, ScaledBackgroundWrapsAtTheImageBottom) {
    // Starting at image row 20 of 32: the first band has 10 rows; the second reads the last two
    // rows and then 20 from the top, which go to TMEM behind them (row 2 x 17 words).
    BackgroundFields f;
    f.imageW = 256, f.imageH = 128, f.frameW = 256, f.frameH = 128;
    f.imageY = 20 * 32;
    f.tmemWOrScaleW = 1024, f.tmemHOrScaleH = 1024;
    background(f);
    run(GBI2D::background1Cycle);
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 252, 40}, {0, 40, 252, 124}}));
    EXPECT_EQ(loads(), (std::vector<Load>{
                           {kImage + 20 * 128, 0, 256, 39}, {kImage, 34, 256, 79}, {kImage + 30 * 128, 0, 256, 7}}));
}

TEST_F(TwoD, ScaledBackgroundsThatDrawNothing) {
    struct Row {
        const char* what;
        uint16_t imageW, imageH, frameW;
        int16_t frameX;
        uint32_t renderMode;
    };
    // Width 65535 of 4-bit texels needs 1025 TMEM words a row: no row fits a band, so the step
    // is 0 (or -1 rows with the bilinear margin).
    const Row rows[] = {
        {"image width 0", 0, 128, 256, 0, 0},
        {"image height 0", 256, 0, 256, 0, 0},
        {"band step 0", 65535, 128, 65535, 0, 0},
        {"band step below 0", 65535, 128, 65535, 0, 8},
        {"frame outside the scissor", 256, 128, 256, 6000, 0},
    };
    enhancements.framebufferFastPath = true;
    enhancements.fixBilerpMismatch = false;
    rdp.scissor.current().rect = FixedRect(0, 0, 5120, 3840);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BackgroundFields f;
        f.imageW = r.imageW, f.imageH = r.imageH, f.frameW = r.frameW, f.frameH = 128, f.frameX = r.frameX;
        f.siz = 0;
        f.tmemWOrScaleW = 1024, f.tmemHOrScaleH = 1024;
        state.rsp->objRenderMode = r.renderMode;
        clearFrame();
        background(f);
        run(GBI2D::background1Cycle);
        EXPECT_TRUE(rects().empty());
        EXPECT_TRUE(loads().empty());
        EXPECT_TRUE(state.workload().drawCallGroups.empty());
        EXPECT_FALSE(state.drawCallGroupOpen);
    }
}

// Object texture loads: the status word decides whether the load runs, and the record's type the
// load and the tile.
TEST_F(TwoD, ObjectTextureLoads) {
    auto record = [&](uint32_t type, uint16_t sid, uint32_t flag, uint32_t mask) {
        rig.word(kRecord + 0, type);
        rig.word(kRecord + 4, kImage);
        rig.half(kRecord + 8, 0x100);
        rig.half(kRecord + 10, 63);
        rig.half(kRecord + 12, 0x10);
        rig.half(kRecord + 14, sid);
        rig.word(kRecord + 16, flag);
        rig.word(kRecord + 20, mask);
        rig.cmd(0x100, 0x05000000u | 23u, kRecord);
        const GBICommand* dl = rig.at(0x100);
        GBI2D::objLoadTexture(state, dl);
    };
    // A CI 8-bit tile load with the type's line byte all ones.
    record(0x00FF4834, 4, 0x5, 0xF);
    auto ops = state.workload().loadOperations;
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].type, LoadOperation::Tile);
    EXPECT_EQ(ops[0].operationTile, 7u);
    EXPECT_EQ(ops[0].lrs, 252u);
    EXPECT_EQ(ops[0].lrt, 0x10u);
    EXPECT_EQ(ops[0].texture.width, 64u);
    EXPECT_EQ(ops[0].texture.siz, 2u);
    EXPECT_EQ(rdp.tiles[7].fmt, 2u);
    EXPECT_EQ(rdp.tiles[7].siz, 1u);
    EXPECT_EQ(rdp.tiles[7].line, 16u);
    EXPECT_EQ(rdp.tiles[7].tmem, 0x100u);
    EXPECT_EQ(state.rsp->objStatus[1], 0x5u);
    EXPECT_EQ(state.rsp->objMarker, 0x81u);

    // Same sid and flag: already in TMEM. Another flag under the mask: loaded again, and the
    // status bits outside the mask are kept.
    record(0x00FF4834, 4, 0x5, 0xF);
    EXPECT_EQ(state.workload().loadOperations.size(), 1u);
    state.rsp->objStatus[1] = 0xA0;
    record(0x00FF4834, 4, 0x3, 0xF);
    EXPECT_EQ(state.workload().loadOperations.size(), 2u);
    EXPECT_EQ(state.rsp->objStatus[1], 0xA3u);

    // Block and palette loads, an unknown type and a sid that is no status word.
    record(0x00001033, 0, 1, 1);
    ASSERT_EQ(state.workload().loadOperations.size(), 3u);
    EXPECT_EQ(state.workload().loadOperations.back().type, LoadOperation::Block);
    EXPECT_EQ(state.workload().loadOperations.back().lrt, 0x10u) << "the DXT";
    record(0x00001030, 8, 1, 1);
    ASSERT_EQ(state.workload().loadOperations.size(), 4u);
    EXPECT_EQ(state.workload().loadOperations.back().type, LoadOperation::TLUT);
    EXPECT_EQ(rdp.tiles[7].lrs, 252u) << "the palette's last entry";
    record(0x00001031, 12, 1, 1);
    record(0x00001034, 6, 2, 2);
    EXPECT_EQ(state.workload().loadOperations.size(), 4u);
    EXPECT_EQ(state.rsp->objStatus[3], 1u) << "an unknown type still marks its status";
}

// Both 2-D families reach the backgrounds and the four object loads through their own opcodes.
TEST_F(TwoD, FamilyTablesReachTheCommands) {
    struct Row {
        GBIUCode ucode;
        uint8_t copy, scaled, end;
        uint8_t loads[4];
    };
    const Row rows[] = {{GBIUCode::S2DEX, 0x02, 0x01, 0xB8, {0xC1, 0xC2, 0xC3, 0xC4}},
                        {GBIUCode::S2DEX2, 0x0A, 0x09, 0xDF, {0x05, 0x06, 0x07, 0x08}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.ucode));
        clearFrame();
        GBI gbi;
        setupRDPCommands(gbi, false);
        setupGBIFamily(gbi, r.ucode);
        rig.interp->hleGBI = &gbi;
        state.rsp->setGBI(&gbi);
        BackgroundFields f;
        f.imageW = 256, f.imageH = 128, f.tmemHOrScaleH = 32, f.frameW = 256, f.frameH = 128;
        f.tmemWOrScaleW = 1024; // read as the scale by the scaled form, unused by the copy
        background(f);
        // An object tile load whose flag never matches under an empty mask: every one loads.
        const uint32_t obj = kRecord + 0x40;
        rig.word(obj + 0, 0x00001034);
        rig.word(obj + 4, kImage);
        rig.half(obj + 10, 63);
        rig.word(obj + 16, 1);
        rig.word(obj + 20, 0);
        uint32_t a = 0x200;
        rig.cmd(a, uint32_t(r.copy) << 24, kRecord);
        for (uint8_t op : r.loads) rig.cmd(a += 8, (uint32_t(op) << 24) | 23, obj);
        rig.cmd(a += 8, uint32_t(r.end) << 24, 0);
        rig.interp->processDisplayLists(0x200, rig.at(0x200));
        EXPECT_EQ(rects().size(), 4u) << "the strips of the copied background";
        EXPECT_EQ(loads().size(), 4u + 4u) << "four strips and four object loads";
        EXPECT_EQ(gbi.map[r.scaled], GBI2D::background1Cycle);
    }
}

TEST_F(TwoD, ResetHooksAndRenderMode) {
    GBI s2dex, s2dex2;
    setupRDPCommands(s2dex, false);
    setupRDPCommands(s2dex2, false);
    setupGBIFamily(s2dex, GBIUCode::S2DEX);
    setupGBIFamily(s2dex2, GBIUCode::S2DEX2);
    rig.cmd(0x100, 0xB1000000u, 0x28);
    const GBICommand* dl = rig.at(0x100);
    s2dex.map[0xB1](state, dl);
    EXPECT_EQ(state.rsp->objRenderMode, 0x28u);
    EXPECT_TRUE(state.drawAttributes.test(DrawAttribute::ObjRenderMode));

    state.rsp->objStatus[2] = 7;
    state.rsp->objLoadBuffer[5] = 9;
    s2dex.resetFromTask(state);
    EXPECT_EQ(state.rsp->objRenderMode, 0u);
    EXPECT_EQ(state.rsp->objStatus[2], 7u) << "S2DEX keeps its object state";
    EXPECT_EQ(s2dex.resetFromLoad, nullptr);
    for (GBIResetFunction hook : {s2dex2.resetFromTask, s2dex2.resetFromLoad}) {
        state.rsp->objRenderMode = 1;
        state.rsp->objStatus[2] = 7;
        state.rsp->objLoadBuffer[5] = 9;
        hook(state);
        EXPECT_EQ(state.rsp->objRenderMode, 0u);
        EXPECT_EQ(state.rsp->objStatus[2], 0u);
        EXPECT_EQ(state.rsp->objLoadBuffer[5], 0u);
        EXPECT_EQ(state.rsp->objMarker, 0x80u);
    }
}

} // namespace
