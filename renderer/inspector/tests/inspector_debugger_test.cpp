// The Debugger tab's computed parts: labels, the highlight pass and its statistics, the VI lines,
// navigation from warnings and the key of "Create draw call mod".
#include "prism/dl/workload.hpp"
#include "prism/inspector_debugger.hpp"
#include "prism/inspector_state.hpp"
#include "prism/presets/presets.hpp"
#include "prism/presets/rdp_json.hpp"
#include "prism/vi_registers.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "headless_gui.hpp"

#include <algorithm>

using namespace Prism;

namespace {

// Pair 0: a perspective projection with three calls; pair 1: a rectangle projection with one.
Workload frame() {
    Workload w;
    w.framebufferPairs[0].colorImage.address = 0x100000;
    w.framebufferPairs[0].depthAddress = 0x200000;
    w.framebufferPairs[0].addProjection(0, 1);
    for (uint16_t m = 0; m < 3; m++) {
        DrawCall call;
        call.minModelMatrix = m;
        call.triangleCount = 2 + m;
        w.framebufferPairs[0].addDrawCall(call);
    }
    w.addFramebufferPair(0x300000, 0, 2, 320, 0x400000);
    w.framebufferPairs[1].addProjection(0, 3);
    DrawCall rect;
    rect.tileIndex = 0;
    rect.tileCount = 2;
    w.framebufferPairs[1].addDrawCall(rect);
    w.tileParams.resize(2);
    return w;
}

uint32_t colorOf(const Workload& w, uint32_t pair, uint32_t projection, uint32_t call) {
    return w.framebufferPairs[pair].projections[projection].drawCalls[call].highlightColor;
}

} // namespace

TEST(InspectorDebugger, Labels) {
    const Workload w = frame();
    EXPECT_EQ(framebufferPairName(3), "Framebuffers #3");
    EXPECT_EQ(projectionName(w, 0, 0), "Perspective #0");
    EXPECT_EQ(projectionName(w, 1, 0), "Rectangle #0");
    EXPECT_EQ(projectionName(w, 5, 0), "Unknown #0");
    std::string scratch;
    EXPECT_STREQ(pixelFormatName(1, scratch), "Unknown (1)");
    EXPECT_STREQ(pixelFormatName(4, scratch), "G_IM_FMT_I");
    EXPECT_STREQ(pixelSizeName(3, scratch), "G_IM_SIZ_32b");
    EXPECT_STREQ(pixelSizeName(7, scratch), "Unknown (7)");
    EXPECT_STREQ(flushReasonText(5), "All display lists were processed.");
    EXPECT_STREQ(flushReasonText(0), "No valid reason provided.");
}

TEST(InspectorDebugger, HighlightPass) {
    Workload w = frame();
    InspectorState s;
    // Statistics, and without overlays every word is cleared, including the first call's.
    for (auto& p : w.framebufferPairs) {
        for (auto& c : p.projections[0].drawCalls) c.highlightColor = 0x12345678;
    }
    FrameStatistics stats = updateHighlights(s, w);
    EXPECT_EQ(stats.drawCalls, 4u);
    EXPECT_EQ(stats.triangles, 2u + 3u + 4u);
    EXPECT_EQ(stats.pairs, 2u);
    EXPECT_EQ(stats.synchronizations, 1u);
    EXPECT_EQ(colorOf(w, 0, 0, 0), 0u);

    // The call hovered in the popup keeps its colour.
    s.hoverActive = true;
    s.hoveredPair = 0, s.hoveredProjection = 0, s.hoveredCall = 1;
    w.framebufferPairs[0].projections[0].drawCalls[1].highlightColor = HighlightColor::Hover;
    updateHighlights(s, w);
    EXPECT_EQ(colorOf(w, 0, 0, 1), HighlightColor::Hover);
    s.hoverActive = false;

    // Native samplers: all, none, some, and a call without tiles is grey.
    s.viewNativeSamplers = true;
    w.tileParams[0][15] = 3;
    w.tileParams[1][15] = 5;
    updateHighlights(s, w);
    EXPECT_EQ(colorOf(w, 1, 0, 0), HighlightColor::AllNative);
    EXPECT_EQ(colorOf(w, 0, 0, 0), HighlightColor::NoTiles);
    w.tileParams[1][15] = 0;
    updateHighlights(s, w);
    EXPECT_EQ(colorOf(w, 1, 0, 0), HighlightColor::SomeNative);
    w.tileParams[0][15] = 0;
    updateHighlights(s, w);
    EXPECT_EQ(colorOf(w, 1, 0, 0), HighlightColor::NoneNative);
    s.viewNativeSamplers = false;

    // Transform groups: matrix 0 without group, 1 in group 0, 2 in group 7; only 3-D projections.
    s.viewTransformGroups = true;
    w.drawData.transformGroups.resize(3);
    w.drawData.transformGroups[0].id = 0xFFFFFFFF;
    w.drawData.transformGroups[1].id = 0;
    w.drawData.transformGroups[2].id = 7;
    w.drawData.worldTransformGroups = {0, 1, 2};
    updateHighlights(s, w);
    // The colours from their formulas: the generator's first two draws seeded as stated.
    auto draws = [](uint32_t seed) {
        std::array<float, 2> r;
        for (float& v : r) {
            seed = seed * 1664525u + 1013904223u;
            v = float(seed & 0xFFFFFF) / 16777216.0f;
        }
        return r;
    };
    const auto r0 = draws(0);
    EXPECT_EQ(colorOf(w, 0, 0, 0), float4ToRGBA8({0.0f, 0.25f * r0[1], 0.25f + 0.75f * r0[0], 0.5f}));
    EXPECT_EQ(colorOf(w, 0, 0, 1), HighlightColor::GroupZero);
    const auto r7 = draws(7);
    EXPECT_EQ(colorOf(w, 0, 0, 2), float4ToRGBA8({0.25f + 0.75f * r7[1], 0.25f * r7[0], 0.0f, 0.5f}));
    EXPECT_EQ(colorOf(w, 1, 0, 0), 0u);
}

TEST(InspectorDebugger, ViewFramebufferAddress) {
    Workload w = frame();
    InspectorState s;
    s.viewFramebuffer = 1;
    updateHighlights(s, w);
    EXPECT_EQ(s.viewFramebufferAddress, 0x300000u);
    s.viewDepthBuffer = true;
    updateHighlights(s, w);
    EXPECT_EQ(s.viewFramebufferAddress, 0x400000u);
    // Showing the VI output keeps the last address.
    s.viewFramebuffer = -1;
    updateHighlights(s, w);
    EXPECT_EQ(s.viewFramebufferAddress, 0x400000u);
}

TEST(InspectorDebugger, VILines) {
    VI vi;
    vi.status = 1 | 3u << 8 | 5u << 12 | 1u << 16;
    vi.origin = 0x1234;
    vi.xScale = 0x0200 | 0x100u << 16;
    vi.yScale = 0;
    vi.hStart = 0x006C02EC;
    vi.burst = 0x03E52239;
    const std::vector<std::string> l = viLines(vi);
    auto has = [&](const std::string& text) { return std::find(l.begin(), l.end(), text) != l.end(); };
    EXPECT_TRUE(has("  Type: RESERVED"));
    EXPECT_TRUE(has("  Anti-Aliasing Mode: Unknown"));
    EXPECT_TRUE(has("  Pixel Advance: 5"));
    EXPECT_TRUE(has("  Dither Filter: 1"));
    EXPECT_TRUE(has("Origin: 4660 / 0x1234"));
    EXPECT_TRUE(has("  X Scale: 2.000000"));
    EXPECT_TRUE(has("  X Offset: 0.250000"));
    EXPECT_TRUE(has("  Y Scale: inf"));
    EXPECT_TRUE(has("  H Start: 108"));
    EXPECT_TRUE(has("  H End: 748"));
    EXPECT_TRUE(has("  H Sync Width: 57"));
    EXPECT_TRUE(has("  Color Width: 34"));
    EXPECT_TRUE(has("  V Sync Width: 5"));
    EXPECT_TRUE(has("  Color Start: 62"));
}

TEST(InspectorDebugger, WarningsSelectTheCallTheyName) {
    // Pair 0's calls hold tiles 0-1, 1-2 and none, loads 0-2, none and 3; pair 1's call tiles 0-1.
    Workload w = frame();
    std::vector<DrawCall>& calls = w.framebufferPairs[0].projections[0].drawCalls;
    calls[0].tileIndex = 0, calls[0].tileCount = 2, calls[0].loadIndex = 0, calls[0].loadCount = 3;
    calls[1].tileIndex = 1, calls[1].tileCount = 2;
    calls[2].loadIndex = 3, calls[2].loadCount = 1;
    struct Case {
        const char* name;
        uint32_t kind, indices[3];
        bool selects;
        CallPath path;
        int32_t load, tile;
    };
    // The state starts with load 5 and tile 6 selected.
    const Case cases[] = {
        {"draw call", WorkloadMessage::Blender, {1, 0, 0}, true, {1, 0, 0}, -1, -1},
        {"tile: the last call holding it wins", WorkloadMessage::TextureTile, {1, 9, 9}, true, {1, 0, 0}, 5, 1},
        {"tile of the middle call only", WorkloadMessage::TextureTile, {2, 0, 0}, true, {0, 0, 1}, 5, 2},
        {"load operation", WorkloadMessage::LoadOperation, {3, 0, 0}, true, {0, 0, 2}, 3, 6},
        {"load inside a range", WorkloadMessage::LoadOperation, {1, 0, 0}, true, {0, 0, 0}, 1, 6},
        {"tile no call holds", WorkloadMessage::TextureTile, {7, 0, 0}, false, {}, 5, 6},
        {"unknown kind", 9, {0, 0, 0}, false, {}, 5, 6},
    };
    for (const Case& c : cases) {
        InspectorState s;
        s.selectedLoad = 5;
        s.selectedTile = 6;
        WorkloadMessage m;
        m.type = c.kind;
        std::copy(std::begin(c.indices), std::end(c.indices), m.indices);
        s.selectFromWarning(w, m);
        EXPECT_EQ(s.selectionPending, c.selects) << c.name;
        if (c.selects) {
            EXPECT_EQ((CallPath{s.selectedPair, s.selectedProjection, s.selectedCall}), c.path) << c.name;
        }
        EXPECT_EQ(s.selectedLoad, c.load) << c.name;
        EXPECT_EQ(s.selectedTile, c.tile) << c.name;
    }
}

TEST(InspectorDebugger, DrawCallModKeyTakesEveryTileHashFramebufferTilesIncluded) {
    // The call's tiles start at 2 in the workload's list: a texture, one without a hash, a
    // framebuffer tile and another texture.
    std::vector<DrawCallTile> tiles(8);
    tiles[0].hash = 0x99;
    tiles[2].hash = 0xA;
    tiles[4].hash = 0xB;
    tiles[4].fromFramebuffer = 1;
    tiles[5].hash = 0xC;
    DrawCall call;
    call.tileIndex = 2;
    call.tileCount = 4;
    call.combine[0] = 1, call.combine[1] = 2, call.otherModeL = 3, call.otherModeH = 4, call.geometryMode = 5;
    const DrawCallKey key = drawCallModKey(call, tiles.data());
    EXPECT_EQ(key.tmemHashes, (std::array<uint64_t, 8>{0xA, 0, 0xB, 0xC, 0, 0, 0, 0}));
    EXPECT_EQ(key.combineL, 1u);
    EXPECT_EQ(key.combineH, 2u);
    EXPECT_EQ(key.otherModeL, 3u);
    EXPECT_EQ(key.otherModeH, 4u);
    EXPECT_EQ(key.geometryMode, 5u);
    EXPECT_EQ(key.zero, 0u);
    // The frame's own key leaves the framebuffer tile's slot empty.
    EXPECT_EQ(DrawCallKey::fromDrawCall(call, tiles.data()).tmemHashes[2], 0u);
}

// The "Fill color" line shows the fill word as the call's image holds it: an 8-bit image's four
// pixels (the word's bytes), a 32-bit image's colour, else the low half as a 16-bit pixel.
TEST(InspectorDebugger, FillColorIsShownAsTheImageHoldsIt) {
    using F4 = std::array<float, 4>;
    EXPECT_EQ(fillColorShown(0x20406080u, 1), (F4{0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 0x80 / 255.0f}));
    EXPECT_EQ(fillColorShown(0xFF000080u, 3), (F4{1.0f, 0.0f, 0.0f, 0x80 / 255.0f}));
    EXPECT_EQ(fillColorShown(0x0000FFFFu, 2), (F4{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(fillColorShown(0xFFFFF800u, 2), (F4{1.0f, 0.0f, 0.0f, 0.0f}));
}

using test::HeadlessGui;

TEST(InspectorDebugger, PopupListsValidCandidatesAndAClickSelects) {
    Workload w = frame();
    HeadlessGui gui;
    InspectorState s;
    s.selectedLoad = s.selectedTile = 4;
    // The pick opens the popup at the cursor; a candidate from a larger frame is skipped.
    gui.begin(100, 100, false);
    s.pickCalls(w, 1000, 1000); // nothing there: the popup stays shut
    EXPECT_FALSE(s.drawCallIndicesPopup(w));
    gui.end();
    gui.begin(100, 100, false);
    s.callIndices = {{7, 0, 0}, {0, 0, 2}, {1, 0, 0}};
    ImGui::OpenPopup(CallPopupId);
    EXPECT_FALSE(s.drawCallIndicesPopup(w));
    gui.end();
    EXPECT_EQ(s.callIndices.size(), 3u);
    // The first listed line is the valid {0, 0, 2}: hovering paints it and marks the hover.
    for (int i = 0; i < 2; i++) {
        gui.begin(130, 114, false);
        s.drawCallIndicesPopup(w);
        gui.end();
    }
    EXPECT_TRUE(s.hoverActive);
    EXPECT_EQ(s.hoveredCall, 2u);
    EXPECT_EQ(w.framebufferPairs[0].projections[0].drawCalls[2].highlightColor, HighlightColor::Hover);
    gui.begin(130, 114, true);
    s.drawCallIndicesPopup(w);
    gui.end();
    gui.begin(130, 114, false);
    EXPECT_TRUE(s.drawCallIndicesPopup(w));
    gui.end();
    EXPECT_EQ(s.selectedPair, 0u);
    EXPECT_EQ(s.selectedProjection, 0u);
    EXPECT_EQ(s.selectedCall, 2u);
    EXPECT_EQ(s.selectedLoad, -1);
    EXPECT_EQ(s.selectedTile, -1);
    // Closed, the popup forgets its candidates.
    gui.begin(500, 500, false);
    s.drawCallIndicesPopup(w);
    gui.end();
    EXPECT_TRUE(s.callIndices.empty());
    EXPECT_FALSE(s.hoverActive);
}

TEST(InspectorDebugger, PanelClampsItsSlidersAndEndsTheReveal) {
    Workload w = frame();
    HeadlessGui gui;
    InspectorState s;
    VI vi;
    DrawCallKey key;
    bool createMod = true;
    s.viewFramebuffer = 5;
    s.viewDrawCall = 9;
    s.selectionPending = true;
    s.selectedPair = 1;
    for (int i = 0; i < 2; i++) {
        gui.begin(-1, -1, false);
        ImGui::Begin("Game editor");
        s.drawDebugger(vi, w, nullptr, nullptr, key, createMod);
        ImGui::End();
        gui.end();
    }
    EXPECT_EQ(s.viewFramebuffer, 1);
    EXPECT_EQ(s.viewFramebufferAddress, 0x300000u);
    EXPECT_EQ(s.viewDrawCall, 4);
    EXPECT_FALSE(s.selectionPending);
    EXPECT_FALSE(createMod);
    // A frame without pairs forces the view back to the VI output.
    Workload empty;
    empty.framebufferPairs.clear();
    gui.begin(-1, -1, false);
    ImGui::Begin("Game editor");
    s.drawDebugger(vi, empty, nullptr, nullptr, key, createMod);
    ImGui::End();
    gui.end();
    EXPECT_EQ(s.viewFramebuffer, -1);
    EXPECT_EQ(s.viewDrawCall, 0);
}
