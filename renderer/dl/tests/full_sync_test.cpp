// The full sync's own steps: texture-tile checks and their messages, material defaults, the lights
// of the draw calls and the estimate per perspective projection, and the submission log.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <xxhash.h>

#include "dl_fixture.hpp"
#include "prism/dl/submission_log.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/user_configuration.hpp"

using namespace Prism;

namespace {

// What a test reads of a handed-over workload.
struct Handed {
    std::vector<WorkloadMessage> messages;
    std::vector<DrawCallTile> drawCallTiles;
    std::vector<std::array<uint8_t, 108>> materials;
    std::vector<EstimatedLight> lights;
    std::vector<FramebufferPair> framebufferPairs;
};

// A State whose full sync keeps a copy of each handed-over workload.
struct SyncRig : dl_test::Rig {
    UserConfiguration user;
    std::vector<Handed> handed;

    SyncRig() {
        DeviceContext context;
        context.userConfig = &user;
        state->setupDevice(context);
        state->handOver = [this](State& s) {
            const Workload& w = s.workload();
            handed.push_back({w.messages, w.drawCallTiles, w.materials, w.lights, w.framebufferPairs});
        };
    }

    Workload& w() { return state->workload(); }

    // The device context of a rig whose full sync reads the emulator configuration.
    void useEmulator(EmulatorConfiguration& emulator) {
        DeviceContext context;
        context.userConfig = &user;
        context.emulatorConfig = &emulator;
        state->setupDevice(context);
    }

    // A draw call with one tile in the last projection of the current pair.
    DrawCall& addCall(const DrawCallTile& tile, uint32_t otherModeL = 0x30, uint32_t projectionType = 1) {
        FramebufferPair& pair = w().currentFramebufferPair();
        uint32_t index;
        if (!pair.findLastProjection(0, projectionType, index)) pair.addProjection(0, projectionType);
        DrawCall call;
        call.otherModeL = otherModeL;
        call.tileIndex = uint32_t(w().drawCallTiles.size());
        call.tileCount = 1;
        w().drawCallTiles.push_back(tile);
        pair.addDrawCall(call);
        return pair.projections[pair.projectionCount - 1].drawCalls.back();
    }
};

DrawCallTile tileWith(uint8_t cms, uint8_t masks, uint16_t uls, uint16_t lrs) {
    DrawCallTile t;
    t.valid = 1;
    t.tile.siz = 2;
    t.tile.line = 8;
    t.tile.cms = cms;
    t.tile.masks = masks;
    t.tile.uls = uls;
    t.tile.lrs = lrs;
    t.tile.cmt = 2;
    t.tile.ult = 0;
    t.tile.lrt = 60; // 16 rows
    return t;
}

float materialWord(const Handed& w, size_t call, uint32_t word) {
    uint32_t v;
    std::memcpy(&v, w.materials[call].data() + word * 4, 4);
    return std::bit_cast<float>(v);
}
uint32_t materialBits(const Handed& w, size_t call, uint32_t word) {
    return std::bit_cast<uint32_t>(materialWord(w, call, word));
}

// An N64 light record (host-order words): colour bytes 0-2, the mark in byte 3, direction bytes 8-10.
void setLight(RSP& rsp, int index, uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, uint8_t mark = 0) {
    rsp.lights[index][0] = rsp.lights[index][1] = (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | mark;
    rsp.lights[index][2] = (uint32_t(uint8_t(x)) << 24) | (uint32_t(uint8_t(y)) << 16) | (uint32_t(uint8_t(z)) << 8);
    rsp.lights[index][3] = 0;
}

} // namespace

TEST(FullSync, ClampedTilesWithInvertedCoordinatesAreReportedInDeveloperModeOnly) {
    struct Row {
        const char* name;
        uint8_t cms, masks;
        uint16_t uls, lrs;
        bool developer;
        size_t messages;
    } rows[] = {
        {"clamped, left above right", 2, 4, 40, 20, true, 1},
        {"no mask counts as clamped", 0, 0, 40, 20, true, 1},
        {"the same without developer mode", 2, 4, 40, 20, false, 0},
        {"wrapping with a mask", 0, 4, 40, 20, true, 0},
        {"clamped, in order", 2, 4, 20, 40, true, 0},
    };
    for (const Row& row : rows) {
        SyncRig rig;
        rig.user.developerMode = row.developer;
        rig.addCall(tileWith(row.cms, row.masks, row.uls, row.lrs));
        rig.state->fullSync();
        ASSERT_EQ(rig.handed.size(), 1u) << row.name;
        const Handed& w = rig.handed[0];
        ASSERT_EQ(w.messages.size(), row.messages) << row.name;
        if (row.messages != 0) {
            EXPECT_EQ(w.messages[0].type, uint32_t(WorkloadMessage::TextureTile));
            EXPECT_EQ(w.messages[0].indices[0], 0u);
            EXPECT_EQ(
                w.messages[0].text,
                "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher value than the "
                "right coordinate. Only one column of pixels can be used.");
        }
    }
    // The vertical message names its tile.
    SyncRig rig;
    rig.user.developerMode = true;
    rig.addCall(tileWith(2, 4, 0, 60));
    DrawCallTile t = tileWith(2, 4, 0, 60);
    t.tile.ult = 80;
    t.tile.lrt = 8;
    rig.addCall(t);
    rig.state->fullSync();
    ASSERT_EQ(rig.handed[0].messages.size(), 1u);
    EXPECT_EQ(rig.handed[0].messages[0].text,
              "Texture tile #1: The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
              "coordinate. Only one row of pixels can be used.");
}

TEST(FullSync, TileCopiesStayOnlyWhereTheSampledTexelsFitInside) {
    // A clamped tile whose draw samples texels up to its bounds: kept while that fits the copy.
    struct Row {
        const char* name;
        int32_t boundsRight; // texels sampled in S, at shift 0
        uint16_t lrs;        // the clamp stops S at (lrs + 3) / 4
        uint16_t copyWidth;
        bool keepsCopy;
    } rows[] = {
        {"inside the copy", 10, 252, 16, true},
        {"reaching its edge", 16, 252, 16, true},
        {"one past the copy", 17, 252, 16, false},
        {"held inside by the clamp", 200, 60, 16, true},
        {"the clamp beyond the copy", 200, 252, 16, false},
    };
    for (const Row& row : rows) {
        SyncRig rig;
        DrawCallTile t = tileWith(2, 0, 0, row.lrs);
        t.usesTileCopy = 1;
        t.rawTMEM = 1;
        t.copyWidth = row.copyWidth;
        t.copyHeight = 16;
        t.texcoordBounds = FixedRect(0, 0, row.boundsRight, 8);
        rig.addCall(t);
        rig.state->fullSync();
        const DrawCallTile& out = rig.handed[0].drawCallTiles[0];
        EXPECT_EQ(out.usesTileCopy, row.keepsCopy ? 1 : 0) << row.name;
        // A kept copy drops raw TMEM sampling; a dropped one keeps it (this small tile then
        // samples within TMEM, so no report).
        EXPECT_EQ(out.rawTMEM, row.keepsCopy ? 0 : 1) << row.name;
    }
}

TEST(FullSync, AHugeSampleSizeIsNarrowedToWhatTheDrawSamples) {
    SyncRig rig;
    rig.user.developerMode = true;
    // A wrapping 16-bit tile with a 2^13 mask in S: its span is 8192 texels, more than TMEM holds.
    DrawCallTile t = tileWith(0, 13, 0, 0);
    t.sampleWidth = 8192;
    t.sampleHeight = 16;
    t.rawTMEM = 1;
    t.texcoordBounds = FixedRect(0, 0, 32, 15);
    rig.addCall(t);
    // The same tile sampled across its whole mask stays slow and is reported.
    DrawCallTile wide = t;
    wide.texcoordBounds = FixedRect(0, 0, 8000, 15);
    rig.addCall(wide);
    rig.state->fullSync();
    const Handed& w = rig.handed[0];
    EXPECT_EQ(w.drawCallTiles[0].sampleWidth, 32);
    EXPECT_EQ(w.drawCallTiles[0].sampleHeight, 15); // the clamp's last row
    EXPECT_EQ(w.drawCallTiles[0].rawTMEM, 0);
    EXPECT_EQ(w.drawCallTiles[1].sampleWidth, 8000);
    EXPECT_EQ(w.drawCallTiles[1].rawTMEM, 1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].indices[0], 1u);
    EXPECT_EQ(w.messages[0].text.rfind("Texture tile #1: The tile can sample more bytes than what TMEM can hold", 0),
              0u);
}

TEST(FullSync, MaterialsGetTheirDefaultsByDepthModeAndThePresetsAfter) {
    SyncRig rig;
    std::vector<uint32_t> presetCalls;
    rig.state->applyDrawCallPresets = [&](DrawCall& call, const DrawCallTile* tiles) {
        presetCalls.push_back(tiles != nullptr ? tiles->tile.uls : 0xFFFF);
        call.presetFlag = 7;
        std::memset(call.material.data() + 26 * 4, 0xAB, 4);
    };
    rig.state->lightEstimateMaterial = true;
    rig.state->lightEstimateMaterialValue = 0.25f;
    rig.addCall(tileWith(2, 0, 4, 60), 0x30);    // compares and updates depth
    rig.addCall(tileWith(2, 0, 8, 60), 0xC30);   // decal
    rig.addCall(tileWith(2, 0, 12, 60), 0x0, 3); // no depth at all, in a rectangle projection
    rig.state->fullSync();
    const Handed& w = rig.handed[0];
    ASSERT_EQ(w.materials.size(), 3u);
    const float common[21] = {0.25f, 0, 0, 1, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 5, 1, 1, 0, 0, 1, 0, 0, 0};
    for (uint32_t word = 0; word < 21; ++word) {
        EXPECT_EQ(materialWord(w, 0, word), common[word]) << "word " << word;
    }
    EXPECT_EQ(materialBits(w, 0, 21), 0xFFFFFFFFu);
    for (uint32_t word = 22; word < 26; ++word) EXPECT_EQ(materialBits(w, 0, word), 0u);
    EXPECT_EQ(materialBits(w, 0, 26), 0xABABABABu); // left to the presets
    EXPECT_EQ(materialWord(w, 1, 15), 0.02f);
    EXPECT_EQ(materialWord(w, 1, 16), 0.02f);
    EXPECT_EQ(materialWord(w, 1, 18), 0.0f);
    EXPECT_EQ(materialWord(w, 2, 15), 0.0f);
    for (uint32_t word = 17; word <= 20; ++word) EXPECT_EQ(materialWord(w, 2, word), 1.0f) << "word " << word;
    EXPECT_EQ(materialBits(w, 2, 21), 0u);
    EXPECT_EQ(presetCalls, (std::vector<uint32_t>{4, 8, 12}));
    EXPECT_EQ(w.framebufferPairs[0].projections[0].drawCalls[0].presetFlag, 7);

    // Without the material switch word 0 is 0.
    rig.state->lightEstimateMaterial = false;
    rig.addCall(tileWith(2, 0, 4, 60));
    rig.state->fullSync();
    EXPECT_EQ(materialWord(rig.handed[1], 0, 0), 0.0f);
}

TEST(FullSync, DrawCallLightsBecomeTheEstimateOfTheirPerspectiveProjection) {
    SyncRig rig;
    RSP& rsp = rig.rsp();
    rig.state->lightEstimateEnabled = true;
    rig.state->lightEstimateIntensity = 2.0f;
    rig.state->lightEstimateDistance = 100.0f;
    EstimatedLight preset{};
    preset.groupBits = 9;
    rig.state->enabledLightPresets = {preset};

    // Two calls under a red light from +x and a grey one from +y, then a call with the grey light
    // marked as a point light while the microcode and the geometry mode light points.
    GBI gbi;
    gbi.pointLighting = 1;
    rsp.setGBI(&gbi);
    auto draw = [&](uint32_t type) {
        FramebufferPair& pair = rig.w().currentFramebufferPair();
        uint32_t index;
        if (!pair.findLastProjection(0, type, index)) pair.addProjection(0, type);
        rig.state->lightsActive = true;
        rig.state->drawCall->triangleCount = 1;
        rig.state->flushDrawCall();
    };
    rsp.lightCount = 2;
    setLight(rsp, 0, 255, 0, 0, 127, 0, 0);
    setLight(rsp, 1, 128, 128, 128, 0, 127, 0, 1);
    setLight(rsp, 2, 10, 20, 30, 0, 0, 0); // ambient
    draw(1);
    draw(1);
    const Projection& p = rig.w().framebufferPairs[0].projections[0];
    ASSERT_EQ(p.lightAccumulator.entries.size(), 2u);
    EXPECT_FLOAT_EQ(p.lightAccumulator.entries[0].weight, 2.0f);
    EXPECT_EQ(p.lightAccumulator.ambientCount, 2u);
    EXPECT_FLOAT_EQ(p.lightAccumulator.ambientSum[2], 60.0f / 255.0f);
    rsp.geometryModeStack[rsp.geometryModeStackSize - 1] |= G_POINT_LIGHTING;
    draw(1);
    EXPECT_EQ(p.lightAccumulator.entries.size(), 2u);
    EXPECT_FLOAT_EQ(p.lightAccumulator.entries[1].weight, 2.0f * 3.0f * (128.0f / 255.0f) * (128.0f / 255.0f));
    // An orthographic projection gathers lights but gets no estimate.
    draw(2);
    rig.state->fullSync();

    const Handed& w = rig.handed[0];
    ASSERT_EQ(w.lights.size(), 1u);
    EXPECT_EQ(w.lights[0].groupBits, 9u);
    ASSERT_EQ(w.framebufferPairs[0].projectionCount, 2u);
    const std::vector<EstimatedLight>& estimated = w.framebufferPairs[0].projections[0].lights;
    ASSERT_EQ(estimated.size(), 1u);
    EXPECT_FLOAT_EQ(estimated[0].position[0], 100.0f); // red wins: 3 x 1.0 against 2 x 0.76
    EXPECT_FLOAT_EQ(estimated[0].diffuseColor[0], 2.0f);
    EXPECT_TRUE(w.framebufferPairs[0].projections[1].lights.empty());

    // The next frame reuses the projection record: it starts empty and gets the default light.
    rig.state->lightsActive = false;
    rig.w().currentFramebufferPair().addProjection(0, 1);
    rig.state->drawCall->triangleCount = 1;
    rig.state->flushDrawCall();
    rig.state->fullSync();
    const Projection& reused = rig.handed[1].framebufferPairs[0].projections[0];
    EXPECT_TRUE(reused.lightAccumulator.entries.empty());
    EXPECT_EQ(reused.lightAccumulator.ambientCount, 0u);
    ASSERT_EQ(reused.lights.size(), 1u);
    EXPECT_FLOAT_EQ(reused.lights[0].diffuseColor[0], 0.8f * 2.0f);
}

TEST(FullSync, TheSubmissionLogWritesALinePerPairAndRetriesUntilItOpens) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sync_log_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::filesystem::path path = dir / "log.csv";
    Workload w;
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    w.framebufferPairs.back().addDrawCall(DrawCall{});
    w.addFramebufferPair(0x2AB000, 0, 2, 320, 0);

    SubmissionLog log(path.string());
    EXPECT_FALSE(log.write(w, 1.0)); // the folder is missing
    std::filesystem::create_directories(dir);
    { std::ofstream(path) << "old contents\n"; }
    EXPECT_TRUE(log.write(w, 12.34));
    EXPECT_TRUE(log.write(w, 20.0));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "12.3,0x100000,0\n12.3,0x2AB000,1\n20.0,0x100000,0\n20.0,0x2AB000,1\n");
    std::filesystem::remove_all(dir);
}

namespace {

// Records what the full sync asks of the GPU side.
struct RecordingPairs : ImmediatePairRendering {
    std::vector<std::string> calls;
    void prepare(State&) override { calls.push_back("prepare"); }
    void beginRecording(State&, bool first) override { calls.push_back(first ? "begin first" : "begin"); }
    void renderFramebufferPairs(State&, uint32_t upTo) override { calls.push_back("render " + std::to_string(upTo)); }
    void resizeTargets(State&, bool listed) override { calls.push_back(listed ? "resize listed" : "resize"); }
    void finish(State&) override { calls.push_back("finish"); }
};

} // namespace

TEST(FullSync, RenderingToRamRendersEarlierPairsBeforeThoseThatNeedThem) {
    using Calls = std::vector<std::string>;
    struct Row {
        const char* name;
        uint8_t extRenderToRAM;
        bool configRenderToRAM, copyWithGPU;
        Calls expected;
    } rows[] = {
        {"copies on the CPU: every pair after the first on its own",
         0xFF,
         true,
         false,
         {"prepare", "resize listed", "begin first", "render 1", "begin", "render 2", "begin", "render 3", "finish"}},
        {"copies on the GPU: only the marked pair",
         1,
         false,
         true,
         {"prepare", "resize listed", "begin first", "render 2", "begin", "render 3", "finish"}},
        {"the extended choice turns it off", 0, true, false, {}},
        {"the configuration turns it off", 0xFF, false, false, {}},
    };
    for (const Row& row : rows) {
        SyncRig rig;
        EmulatorConfiguration emulator;
        emulator.renderToRAM = row.configRenderToRAM;
        emulator.copyWithGPU = row.copyWithGPU;
        rig.useEmulator(emulator);
        RecordingPairs pairs;
        rig.state->immediateRendering = &pairs;
        rig.state->extRenderToRAM = row.extRenderToRAM;
        bool writeBack = true;
        rig.state->handOver = [&](State& s) { writeBack = s.workload().renderToRAM; };
        for (uint32_t i = 0; i < 3; ++i) {
            rig.w().addFramebufferPair(0x100000 * (i + 1), 0, 2, 320, 0);
            rig.addCall(tileWith(2, 0, 0, 60));
        }
        rig.w().framebufferPairs[2].renderEarlierFirst = true; // samples what pair 1 drew
        rig.state->ramCheckPending = false;
        rig.state->fullSync();
        EXPECT_EQ(pairs.calls, row.expected) << row.name;
        EXPECT_FALSE(writeBack) << row.name;
        EXPECT_EQ(rig.state->ramCheckPending, !row.expected.empty()) << row.name;
    }
    // Without a pair renderer the workload thread is left to write the images back.
    SyncRig rig;
    rig.state->extRenderToRAM = 1;
    bool writeBack = false;
    rig.state->handOver = [&](State& s) { writeBack = s.workload().renderToRAM; };
    rig.state->fullSync();
    EXPECT_TRUE(writeBack);
}

namespace {

// Writes each drawn pair's rows into RDRAM as the write-back of its image would: a byte pattern of
// the frame's own.
struct WritingPairs : ImmediatePairRendering {
    uint8_t salt = 0;
    void prepare(State&) override {}
    void beginRecording(State&, bool) override {}
    void resizeTargets(State&, bool) override {}
    void finish(State&) override {}
    void renderFramebufferPairs(State& s, uint32_t upTo) override {
        const Workload& w = s.workload();
        for (uint32_t i = 0; i < upTo && i < w.framebufferPairs.size(); ++i) {
            const FramebufferPair& pair = w.framebufferPairs[i];
            if (pair.drawColorRect.isEmpty()) continue;
            const uint32_t bytes =
                ((pair.colorImage.width << pair.colorImage.siz) >> 1) * uint32_t(pair.drawColorRect.bottom(true));
            for (uint32_t k = 0; k < bytes; ++k) s.rdram[pair.colorImage.address + k] = uint8_t(k * 7 + salt);
        }
    }
};

} // namespace

// After the write-back the digests are those of the bytes written, so the check before the next
// list finds nothing the CPU did not write; a framebuffer drawn in an earlier frame only keeps its
// digest, so the CPU's write into it since is still found.
TEST(FullSync, TheRamDigestsAfterTheWriteBackAreThoseOfTheWrittenBytes) {
    SyncRig rig;
    EmulatorConfiguration emulator;
    rig.useEmulator(emulator);
    WritingPairs pairs;
    rig.state->immediateRendering = &pairs;
    rig.state->extRenderToRAM = 1;
    RDP& rdp = *rig.state->rdp;
    constexpr uint32_t A = 0x40000, B = 0x60000, RowBytes = 320 * 2, Rows = 6;
    auto fill = [&](uint32_t address) {
        rdp.setColorImage(0, 2, 320, address);
        rdp.setOtherMode(3u << 20, 0);
        rdp.fillRect(0, 0, 319 * 4, (Rows - 1) * 4);
    };
    FramebufferManager& fbm = *rig.state->framebufferManager;
    std::vector<Framebuffer*> changed;

    fill(A);
    fill(B);
    pairs.salt = 1;
    rig.state->fullSync();
    for (uint32_t address : {A, B}) {
        const Framebuffer* fb = fbm.find(address);
        ASSERT_NE(fb, nullptr);
        ASSERT_EQ(fb->ramBytes, RowBytes * Rows);
        EXPECT_EQ(rig.ram[address], 1u) << "the write-back ran";
        EXPECT_EQ(fb->ramHash, XXH3_64bits(rig.ram.data() + address, RowBytes * Rows)) << std::hex << address;
    }
    fbm.findChangedRAM(rig.ram.data(), dl_test::kRdramSize, changed, false);
    EXPECT_TRUE(changed.empty());

    // The next frame draws A only; meanwhile the CPU wrote into B.
    fill(A);
    rig.ram[B + 100] ^= 0xFF;
    pairs.salt = 2;
    rig.state->fullSync();
    EXPECT_EQ(fbm.find(A)->ramHash, XXH3_64bits(rig.ram.data() + A, RowBytes * Rows));
    fbm.findChangedRAM(rig.ram.data(), dl_test::kRdramSize, changed, false);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->addressStart, B);
}
