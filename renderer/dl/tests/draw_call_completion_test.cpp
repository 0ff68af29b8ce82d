// Draw-call completion: blender approximation, render flags, tile bits and index starts.
#include <gtest/gtest.h>

#include <functional>

#include "dl_fixture.hpp"
#include "prism/dl/draw_call_completion.hpp"
#include "prism/user_configuration.hpp"

using namespace Prism;

namespace {

// The cycle type sits in bits 20-21 of other-mode H, so these values are passed as a whole H word
// or ORed with other H bits.
constexpr uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, CopyCycle = 2u << 20, FillCycle = 3u << 20;
// Bit 14 of other-mode L, below the blender selectors in bits 16-31, so ORing it onto a blender()
// result never disturbs a selector.
constexpr uint32_t ForceBlend = 1u << 14;
constexpr uint32_t TextureLOD = 1u << 16;

// Other-mode L with the blender selectors of both cycles (P, A, M, B each).
uint32_t blender(uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2, uint32_t a2, uint32_t m2,
                 uint32_t b2) {
    // Each group of four bits holds one selector kind, cycle 1 in the upper pair and cycle 2 in
    // the lower. Arguments must be 0-3, because nothing is masked and a larger one would spill
    // into its neighbour. For example blender(1, 0, 0, 1, 0, 0, 0, 0) sets bits 30 and 18, giving
    // 0x40040000.
    return (p1 << 30) | (p2 << 28) | (a1 << 26) | (a2 << 24) | (m1 << 22) | (m2 << 20) | (b1 << 18) | (b2 << 16);
}

} // namespace

// Feeds blenderApproximation raw mode words only, with no draw call or state, so each row stands
// alone. A row expects either an approximation number, a non-standard report, or neither; no row
// expects both.
TEST(DrawCallCompletion, BlenderApproximationFromCycleModeAndSelectors) {
    struct Row {
        const char* name;
        uint32_t otherModeL, otherModeH;
        // 0 means no approximation; 1 and 2 name the two two-cycle forms, which differ here only
        // in the first cycle's A selector (0 or 2).
        uint32_t approximation;
        bool nonStandard;
    };
    // Selector 1 in a P or M position is the memory colour. With memory as P, B 1 is a variable
    // weight and makes the blend non-standard, unless A is 3 (zero). With memory as M, B 0 is one
    // minus A and is accepted.
    const Row rows[] = {
        // Force-blend off takes one cycle away: a one-cycle blend is then no blend at all.
        {"one cycle, force-blend off, memory read", blender(1, 0, 0, 1, 0, 0, 0, 0), OneCycle, 0, false},
        {"one cycle, memory with a variable weight", blender(1, 0, 0, 1, 0, 0, 0, 0) | ForceBlend, OneCycle, 0, true},
        {"one cycle, memory weighted one minus A", blender(0, 0, 1, 0, 0, 0, 0, 0) | ForceBlend, OneCycle, 0, false},
        {"one cycle, memory with A zero", blender(1, 3, 0, 1, 0, 0, 0, 0) | ForceBlend, OneCycle, 0, false},
        {"two cycles, no memory read", blender(0, 0, 0, 0, 0, 0, 0, 0) | ForceBlend, TwoCycle, 0, false},
        {"two cycles, memory as M in both, rest 0", blender(0, 0, 1, 0, 0, 0, 1, 0) | ForceBlend, TwoCycle, 1, false},
        {"two cycles, memory as M in both, A1 2", blender(0, 2, 1, 0, 0, 0, 1, 0) | ForceBlend, TwoCycle, 2, false},
        {"two cycles, P1 memory too", blender(1, 2, 1, 0, 0, 0, 1, 0) | ForceBlend, TwoCycle, 0, false},
        {"two cycles, B2 variable", blender(0, 0, 1, 0, 0, 0, 1, 1) | ForceBlend, TwoCycle, 0, true},
        {"two cycles, force-blend off counts one", blender(1, 0, 0, 1, 0, 0, 0, 0), TwoCycle, 0, true},
        {"copy mode", blender(0, 0, 1, 0, 0, 0, 1, 0) | ForceBlend, CopyCycle, 0, false},
        {"fill mode", blender(0, 0, 1, 0, 0, 0, 1, 0) | ForceBlend, FillCycle, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const BlenderResult b = blenderApproximation(r.otherModeL, r.otherModeH);
        EXPECT_EQ(b.approximation, r.approximation);
        EXPECT_EQ(b.nonStandard, r.nonStandard);
    }
}

// Each row starts from a default call and default settings, and its lambda changes just the fields
// under test. The defaults are therefore part of the expectation: the "scaled only" rows, for
// instance, never set upscale2D, and the first filtering row relies on three-point filtering being
// on.
TEST(DrawCallCompletion, RenderFlagsOfProjectionsSettingsAndRectangles) {
    using namespace RenderFlag;
    struct Row {
        const char* name;
        uint32_t projection;
        std::function<void(DrawCall&, RenderFlagSettings&)> set;
        // Flags outside the mask are ignored, so a row is not upset by unrelated bits. Expected
        // must lie within the mask, or the row can never pass.
        uint32_t mask, expected;
    };
    const uint32_t geometry = NoNearClipping | Culling | SmoothShade | IsRect;
    const Row rows[] = {
        {"3-D takes the geometry mode and the RSP flag", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) {
             // 0x3200 holds both the cull bits (0x3000) and the smooth-shade bit (0x0200). The
             // call carries the masks itself, so the flags come from testing the mode against them
             // rather than against fixed bit positions.
             c.geometryMode = 0x3200;
             c.cullMask = 0x3000;
             c.smoothShadeMask = 0x0200;
             c.rspFlag = 1;
         },
         geometry, NoNearClipping | Culling | SmoothShade},
        {"3-D without culling or smooth shading", ProjectionOrthographic,
         [](DrawCall& c, RenderFlagSettings&) {
             // 0x0001 meets neither mask, and rspFlag keeps its default, so all four geometry
             // flags must stay clear.
             c.geometryMode = 0x0001;
             c.cullMask = 0x3000;
             c.smoothShadeMask = 0x0200;
         },
         geometry, 0},
        {"a rectangle ignores the geometry mode", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings&) {
             // These bits would turn culling on for a 3-D call. Here Culling must stay off, while
             // NoNearClipping and SmoothShade are expected although neither rspFlag nor
             // smoothShadeMask is set.
             c.geometryMode = 0x3200;
             c.cullMask = 0x3000;
         },
         geometry, IsRect | NoNearClipping | SmoothShade},
        {"a raw triangle is 2-D but no rectangle", ProjectionTriangle, [](DrawCall&, RenderFlagSettings&) {}, geometry,
         NoNearClipping | SmoothShade},
        {"three-point filtering on: nearest", ProjectionPerspective, [](DrawCall&, RenderFlagSettings&) {},
         LinearFiltering, 0},
        {"three-point filtering off: linear", ProjectionPerspective,
         [](DrawCall&, RenderFlagSettings& s) { s.threePointFiltering = false; }, LinearFiltering, LinearFiltering},
        {"filter mode 1 follows a bilinear texture filter", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) {
             // The filter mode starts at bit 1 of the extended flags, above the upscale flag in
             // bit 0, so mode 1 is 1u << 1 and mode 2 is 2u << 1.
             c.extendedFlags = 1u << 1;
             // The texture filter field starts at bit 12 of other-mode H; 2 is bilinear. The next
             // row leaves it 0, a point filter, and expects nearest.
             c.otherModeH = 2u << 12;
         },
         LinearFiltering, LinearFiltering},
        {"filter mode 1 with a point filter", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) { c.extendedFlags = 1u << 1; }, LinearFiltering, 0},
        {"filter mode 2 is always linear", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) { c.extendedFlags = 2u << 1; }, LinearFiltering, LinearFiltering},
        {"scaled only: a 1:1 rectangle stays native", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings&) { c.dsdx = c.dtdy = 1024; }, Upscale2DActive, 0},
        {"scaled only: a flipped 1:1 rectangle stays native", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings&) {
             // Steps are s5.10, so 1024 is one texel per pixel. Only the size of the step counts:
             // -1024 is still 1:1.
             c.dsdx = -1024;
             c.dtdy = 1024;
         },
         Upscale2DActive, 0},
        {"scaled only: extended flag 0 upscales", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings&) {
             c.dsdx = c.dtdy = 1024;
             c.extendedFlags = 1;
         },
         Upscale2DActive, Upscale2DActive},
        {"scaled only: a scaled rectangle upscales", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings&) {
             // 2048 / 1024 is two texels per pixel in S. One scaled axis is enough, since T stays
             // at 1:1.
             c.dsdx = 2048;
             c.dtdy = 1024;
         },
         Upscale2DActive, Upscale2DActive},
        {"original: only the extended flag upscales", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings& s) {
             // The same 2:1 step that upscales in the row above, so the cleared flag here can only
             // come from upscale2D being 0.
             c.dsdx = 2048;
             s.upscale2D = 0;
         },
         Upscale2DActive, 0},
        {"all: every rectangle upscales", ProjectionRectangle,
         [](DrawCall& c, RenderFlagSettings& s) {
             c.dsdx = c.dtdy = 1024;
             s.upscale2D = 2;
         },
         Upscale2DActive, Upscale2DActive},
        {"original: a 3-D draw upscales anyway", ProjectionPerspective,
         [](DrawCall&, RenderFlagSettings& s) { s.upscale2D = 0; }, Upscale2DActive, Upscale2DActive},
        {"LOD with Scale LOD", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings& s) {
             c.otherModeH = TextureLOD;
             s.scaleLOD = true;
         },
         UpscaleLOD, UpscaleLOD},
        {"LOD with extended flag 3", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) {
             // Bit 3 of the extended flags stands in for the Scale LOD setting, which keeps its
             // default here. Texture LOD must still be on in other-mode H.
             c.otherModeH = TextureLOD;
             c.extendedFlags = 8;
         },
         UpscaleLOD, UpscaleLOD},
        {"Scale LOD without LOD", ProjectionPerspective, [](DrawCall&, RenderFlagSettings& s) { s.scaleLOD = true; },
         UpscaleLOD, 0},
        {"high precision and 8 samples", ProjectionPerspective,
         [](DrawCall&, RenderFlagSettings& s) {
             // The flags store the base-2 logarithm of the sample count, so 8 samples appear as 3
             // in the field at SampleCountShift.
             s.highPrecisionColor = true;
             s.sampleCountLog2 = 3;
         },
         HighPrecisionColor | (3u << SampleCountShift), HighPrecisionColor | (3u << SampleCountShift)},
        {"an approximated blend lands in bits 5-6", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) {
             // The selectors of the "A1 2" row in the blender test above, so approximation 2 must
             // come through computeRenderFlags into its field.
             c.otherModeL = blender(0, 2, 1, 0, 0, 0, 1, 0) | ForceBlend;
             c.otherModeH = TwoCycle;
         },
         3u << BlenderApproximationShift, 2u << BlenderApproximationShift},
        // Combine: cycle 1's colour A (first word, bits 5-8) is TEXEL0 in one-cycle mode.
        {"one cycle reading texel 0", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) { c.combine[0] = 1u << 5; }, UsesTexel0 | UsesTexel1, UsesTexel0},
        {"two cycles reading texel 1 in the first", ProjectionPerspective,
         [](DrawCall& c, RenderFlagSettings&) {
             // Bits 20-23 of the first combine word are the first cycle's colour A, and 2 selects
             // TEXEL1. One-cycle mode would not look at this field, hence the two-cycle mode
             // below.
             c.combine[0] = 2u << 20;
             c.otherModeH = TwoCycle;
         },
         UsesTexel0 | UsesTexel1, UsesTexel1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DrawCall call;
        RenderFlagSettings settings;
        r.set(call, settings);
        // No tile arrays are given, because these rows check only flags that come from the call,
        // its projection and the settings.
        const RenderFlagResult out = computeRenderFlags(call, r.projection, nullptr, nullptr, settings);
        EXPECT_EQ(out.flags & r.mask, r.expected) << std::hex << out.flags;
    }
}

// Checks how the address modes and samplers of up to two tiles are packed into the flags, and when
// they give way to DynamicTiles. The readsEarlierPair result, which is not a flag bit, is checked
// alongside.
TEST(DrawCallCompletion, TileBitsFollowTheTilesAndTheirLOD) {
    using namespace RenderFlag;
    // GPU tile records with format, pixel size, S and T address words and the native sampler.
    auto params = [](uint32_t fmt, uint32_t siz, uint32_t s, uint32_t t, uint32_t sampler) {
        GPUTileParams p{};
        p[0] = fmt;
        p[1] = siz;
        p[13] = s;
        p[14] = t;
        p[15] = sampler;
        return p;
    };
    auto fields = [](uint32_t s0, uint32_t t0, uint32_t sampler0, uint32_t s1, uint32_t t1, uint32_t sampler1) {
        // Written with literal shifts, so a change to the flag layout shows up as a failure. Modes
        // take two bits each and samplers four: fields(1, 2, 5, 1, 2, 5) is 0x2A93200.
        return (s0 << 9) | (t0 << 11) | (s1 << 13) | (t1 << 15) | (sampler0 << 19) | (sampler1 << 23);
    };
    // Bits 9-16 hold the four address modes and bits 19-26 the two samplers. Including them all
    // also proves that the fields are zero when DynamicTiles or AnyRawTMEM is expected alone.
    const uint32_t tileMask = DynamicTiles | AnyRawTMEM | (0xFFu << 9) | (0xFFu << 19);
    struct Row {
        const char* name;
        uint32_t tileCount;
        bool lod;
        GPUTileParams p0, p1;
        uint8_t raw0, raw1;
        uint32_t expected;
    };
    // Where the second tile should not count, its record differs on purpose: with one tile, or
    // with two matching LOD tiles, the second set must repeat tile 0's values, so sampler 9
    // becomes 5. LOD tiles that differ in format or address mode give DynamicTiles with empty
    // fields.
    const Row rows[] = {
        {"no tiles", 0, false, params(0, 2, 1, 2, 5), params(2, 1, 2, 1, 7), 0, 0, 0},
        {"one tile fills both sets", 1, false, params(0, 2, 1, 2, 5), params(2, 1, 2, 1, 7), 0, 0,
         fields(1, 2, 5, 1, 2, 5)},
        {"two tiles without LOD", 2, false, params(0, 2, 1, 2, 5), params(2, 1, 2, 1, 7), 0, 0,
         fields(1, 2, 5, 2, 1, 7)},
        {"two equal LOD tiles", 2, true, params(0, 2, 1, 2, 5), params(0, 2, 1, 2, 9), 0, 0, fields(1, 2, 5, 1, 2, 5)},
        {"LOD tiles of different formats", 2, true, params(0, 2, 1, 2, 5), params(2, 2, 1, 2, 5), 0, 0, DynamicTiles},
        {"LOD tiles of different T modes", 2, true, params(0, 2, 1, 2, 5), params(0, 2, 1, 0, 5), 0, 0, DynamicTiles},
        {"the address words' upper bits are not modes", 1, false, params(0, 2, 6, 7, 5), params(0, 2, 0, 0, 0), 0, 0,
         fields(2, 3, 5, 2, 3, 5)},
        {"a raw second tile", 2, false, params(0, 2, 0, 0, 0), params(0, 2, 0, 0, 0), 0, 1, AnyRawTMEM},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DrawCall call;
        call.tileCount = r.tileCount;
        if (r.lod) call.otherModeH = TextureLOD;
        DrawCallTile tiles[2];
        tiles[0].rawTMEM = r.raw0;
        tiles[1].rawTMEM = r.raw1;
        const GPUTileParams p[2] = {r.p0, r.p1};
        const RenderFlagResult out = computeRenderFlags(call, ProjectionPerspective, tiles, p, RenderFlagSettings{});
        EXPECT_EQ(out.flags & tileMask, r.expected) << std::hex << out.flags;
        // No row marks a tile as coming from a framebuffer, so this must hold for raw and dynamic
        // tiles too.
        EXPECT_FALSE(out.readsEarlierPair);
    }

    // A tile that reads what an earlier pair drew needs that pair rendered first, unless it
    // samples a tile copy of it.
    DrawCall call;
    call.tileCount = 1;
    DrawCallTile tile;
    tile.fromFramebuffer = 1;
    const GPUTileParams p[1] = {};
    EXPECT_TRUE(computeRenderFlags(call, ProjectionPerspective, &tile, p, {}).readsEarlierPair);
    tile.usesTileCopy = 1;
    EXPECT_FALSE(computeRenderFlags(call, ProjectionPerspective, &tile, p, {}).readsEarlierPair);
}

// Builds two framebuffer pairs with 3-D and 2-D projections in each, then completes them twice.
// The second pass must give the same index starts, so the counters have to restart with each
// completeDrawCalls.
TEST(DrawCallCompletion, IndexStartsRunPerKindAcrossPairsAndBlendsAreReported) {
    dl_test::Rig rig;
    State& s = *rig.state;
    UserConfiguration user;
    // The state keeps a pointer, so changing user.developerMode inside the loop takes effect at
    // the next completeDrawCalls.
    s.deviceContext.userConfig = &user;
    Workload& w = s.workload();

    auto call = [](uint32_t triangles, uint32_t otherModeL, uint32_t otherModeH) {
        DrawCall c;
        c.triangleCount = triangles;
        c.otherModeL = otherModeL;
        c.otherModeH = otherModeH;
        c.combine[0] = 0xFC121824;
        c.combine[1] = 0xFF33FFFF;
        // A nonzero start value, so that the zero expected after completion proves the field was
        // cleared.
        c.highlightColor = 0x1234;
        return c;
    };
    const uint32_t odd = blender(1, 0, 0, 1, 0, 0, 0, 0) | ForceBlend;
    FramebufferPair& first = w.framebufferPairs[0];
    first.addProjection(0, ProjectionPerspective);
    first.addDrawCall(call(2, 0, OneCycle));
    first.addDrawCall(call(3, odd, OneCycle));
    first.addProjection(0, ProjectionRectangle);
    first.addDrawCall(call(2, 0, FillCycle));
    first.addDrawCall(call(2, odd, CopyCycle));
    // The first pair's reference is not used after this point, and the loop below looks every pair
    // up by index again.
    w.addFramebufferPair(0x200000, 0, 2, 320, 0);
    FramebufferPair& second = w.framebufferPairs[1];
    second.addProjection(1, ProjectionOrthographic);
    second.addDrawCall(call(4, odd, OneCycle));
    second.addProjection(0, ProjectionTriangle);
    second.addDrawCall(call(1, 0, OneCycle));

    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer mode" : "user mode");
        user.developerMode = developer;
        // Drops the messages of the previous pass, so the count below belongs to this one alone.
        w.messages.clear();
        s.completeDrawCalls();
        const Projection& a = w.framebufferPairs[0].projections[0];
        const Projection& r = w.framebufferPairs[0].projections[1];
        const Projection& b = w.framebufferPairs[1].projections[0];
        const Projection& t = w.framebufferPairs[1].projections[1];
        // 3-D calls count face indices, 2-D ones rectangle vertices, both across pairs.
        EXPECT_EQ(a.drawCalls[0].faceIndexStart, 0u);
        // Three indices per triangle: the first call's 2 triangles give 6. The second pair
        // continues from there at (2 + 3) x 3 = 15, skipping the rectangles in between.
        EXPECT_EQ(a.drawCalls[1].faceIndexStart, 6u);
        EXPECT_EQ(b.drawCalls[0].faceIndexStart, 15u);
        EXPECT_EQ(r.drawCalls[0].rectIndexStart, 0u);
        EXPECT_EQ(r.drawCalls[1].rectIndexStart, 6u);
        // The raw triangle shares the rectangles' counter: (2 + 2) x 3 = 12.
        EXPECT_EQ(t.drawCalls[0].rectIndexStart, 12u);
        const DrawCall& c = a.drawCalls[1];
        EXPECT_EQ(c.presetFlag, 1);
        EXPECT_EQ(c.highlightColor, 0u);
        EXPECT_EQ(c.shaderKey.omL, odd);
        EXPECT_EQ(c.shaderKey.omH, OneCycle);
        // The key's combiner words in the shaders' order: second command word low.
        EXPECT_EQ(c.shaderKey.ccL, 0xFF33FFFFu);
        EXPECT_EQ(c.shaderKey.ccH, 0xFC121824u);
        // A fill still gets its flags.
        EXPECT_NE(r.drawCalls[0].shaderKey.flags & RenderFlag::IsRect, 0u);

        // The odd one-cycle blend is reported with its pair, projection and call; the copy-mode
        // call with the same selectors does not blend.
        if (!developer) {
            // Outside developer mode the odd blends go unreported, but the starts and keys checked
            // above are the same.
            EXPECT_TRUE(w.messages.empty());
            continue;
        }
        // ASSERT rather than EXPECT, because the loop below indexes both messages.
        ASSERT_EQ(w.messages.size(), 2u);
        // Pair, projection and call of each odd one-cycle blend, in frame order.
        const uint32_t where[2][3] = {{0, 0, 1}, {1, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(w.messages[i].type, uint32_t(WorkloadMessage::Blender));
            EXPECT_EQ(w.messages[i].indices[0], where[i][0]);
            EXPECT_EQ(w.messages[i].indices[1], where[i][1]);
            EXPECT_EQ(w.messages[i].indices[2], where[i][2]);
        }
        EXPECT_EQ(w.messages[0].text, "Unable to provide a fast rendering path for blender with non-standard behavior. "
                                      "The render mode might not be intentional.");
    }
}
