// The inspector's pure logic: picking draw calls under the cursor, the camera taken from a
// projection and moved by the mouse, the record's defaults and the blender classification.
#include "prism/dl/workload.hpp"
#include "prism/inspector_render_state.hpp"
#include "prism/inspector_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Prism;

namespace {

// Adds a rectangle call (pixels) to a new rectangle projection of pair 0.
void addRect(Workload& w, int32_t l, int32_t t, int32_t r, int32_t b) {
    // Every helper here writes into pair 0 without creating it, so they rely on a default Workload
    // already holding one framebuffer pair.
    FramebufferPair& pair = w.framebufferPairs[0];
    uint32_t index = 0;
    // A projection is added only when the pair has no type 3 projection yet, so successive
    // rectangles share one and differ only by call number. This is why the hundredth call below
    // has the path {0, 1, 98}.
    if (!pair.findLastProjection(0, 3, index)) pair.addProjection(0, 3);
    DrawCall call;
    // FixedRect takes quarter pixels, so an edge at pixel 30 is stored as 120. The cursor at 30.25
    // corresponds to 121 and falls just outside.
    call.rect = FixedRect(l * 4, t * 4, r * 4, b * 4);
    pair.addDrawCall(call);
}

// A raw 2-D triangle (type 4 projection) at depth z.
void addTriangle(Workload& w, std::array<float, 2> a, std::array<float, 2> b, std::array<float, 2> c, float z) {
    FramebufferPair& pair = w.framebufferPairs[0];
    // Added unconditionally, unlike in addRect, so each triangle gets a projection of its own and
    // is call 0 in it.
    pair.addProjection(0, 4);
    DrawCall call;
    call.triangleCount = 1;
    // The start must be read before the vertices are pushed. With two triangles the first starts
    // at 0 and the second at 3; read afterwards, it would point past the triangle's own vertices.
    call.rectIndexStart = uint32_t(w.rectPositions.size());
    for (auto& v : {a, b, c}) w.rectPositions.push_back({v[0], v[1], z, 1.0f});
    pair.addDrawCall(call);
}

std::vector<CallPath> pick(const Workload& w, float x, float y) {
    // A fresh state for each pick, because pickCalls leaves the old candidates in place on a miss
    // and an expected empty result would otherwise show the previous hits.
    InspectorState s;
    s.pickCalls(w, x, y);
    return s.callIndices;
}

} // namespace

TEST(InspectorPicking, OrderOfHits) {
    // Projection 0: rects 0 (0..20) and 1 (10..30) overlapping, 2 inverted; projection 1: a
    // triangle at depth 0.3; projection 2: a triangle beyond the far plane.
    Workload w;
    addRect(w, 0, 0, 20, 20);
    addRect(w, 10, 10, 30, 30);
    addRect(w, 80, 0, 75, 5);
    addTriangle(w, {0, 0}, {50, 0}, {0, 50}, 0.3f);
    addTriangle(w, {0, 0}, {50, 0}, {0, 50}, 1.2f);
    // Three rectangles in one shared projection plus one for each triangle. The expected paths,
    // read as pair, projection, call, depend on this layout.
    ASSERT_EQ(w.framebufferPairs[0].projectionCount, 3u);

    struct Case {
        const char* name;
        float x, y;
        std::vector<CallPath> expected;
    };
    const std::vector<Case> cases = {
        // Both rectangles cover (15, 15): the later one (depth 1 - 1/5) comes before the earlier
        // (depth 1), and both after the triangle at 0.3.
        {"overlap", 15, 15, {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"earlier only", 5, 5, {{0, 1, 0}, {0, 0, 0}}},
        {"right and bottom edges are inside", 30, 30, {{0, 0, 1}}},
        {"quarter pixel past the edge", 30.25f, 30, {}},
        {"inverted rectangle never hit", 77, 2, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick(w, c.x, c.y), c.expected) << c.name;
    }
}

TEST(InspectorPicking, LastOfAHundredCallsIsNearerThanATriangle) {
    Workload w;
    addTriangle(w, {0, 0}, {100, 0}, {0, 100}, 0.3f);
    // These do not cover (5, 5); they only push the last rectangle down the draw order. With the
    // triangle drawn first, that rectangle is number 99 of 100 counted from zero across
    // projections, giving a depth of 1 - 99/100 = 0.01.
    for (int i = 0; i < 98; i++) addRect(w, 50, 50, 60, 60);
    addRect(w, 0, 0, 10, 10);
    const std::vector<PickHit> hits = findPickHits(w, 5, 5);
    ASSERT_EQ(hits.size(), 2u);
    // The nearer hit sits at index 1 here, while pick below returns it first, so the nearest-first
    // order comes from pickCalls and not from findPickHits.
    EXPECT_NEAR(hits[1].depth, 0.01f, 1e-6f);
    EXPECT_EQ(pick(w, 5, 5), (std::vector<CallPath>{{0, 1, 98}, {0, 0, 0}}));
}

TEST(InspectorPicking, MissKeepsThePreviousCandidates) {
    Workload w;
    addRect(w, 0, 0, 10, 10);
    InspectorState s;
    s.pickCalls(w, 5, 5);
    ASSERT_EQ(s.callIndices.size(), 1u);
    // The point is outside the only rectangle, so the candidate from the first pick has to
    // survive.
    s.pickCalls(w, 50, 50);
    EXPECT_EQ(s.callIndices.size(), 1u);
    Workload empty;
    // With no pair at all there is nothing to walk, and the pick must behave like any other miss.
    empty.framebufferPairs.clear();
    s.pickCalls(empty, 5, 5);
    EXPECT_EQ(s.callIndices.size(), 1u);
}

TEST(InspectorPicking, TrianglesOfA3DProjectionUseTheIndexList) {
    Workload w;
    FramebufferPair& pair = w.framebufferPairs[0];
    // Type 1 takes its vertices from posScreen through faceIndices, where the type 4 triangles
    // above read rectPositions directly.
    pair.addProjection(0, 1);
    w.drawData.posScreen = {{0, 0, 0.5f, 1},     {40, 0, 0.5f, 1},    {0, 40, 0.5f, 1},
                            {100, 100, 0.9f, 1}, {140, 100, 0.9f, 1}, {100, 140, 0.9f, 1}};
    // First triangle far from the point, second covers it; a degenerate one is skipped.
    w.drawData.faceIndices = {0, 0, 0, 0, 1, 2, 3, 4, 5};
    DrawCall call;
    // Three triangles use all nine indices: 0 0 0 is the degenerate one, 0 1 2 covers (10, 10) at
    // depth 0.5, and 3 4 5 covers (110, 110) at depth 0.9.
    call.triangleCount = 3;
    pair.addDrawCall(call);
    const std::vector<PickHit> near = findPickHits(w, 10, 10);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_FLOAT_EQ(near[0].depth, 0.5f);
    const std::vector<PickHit> far = findPickHits(w, 110, 110);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_FLOAT_EQ(far[0].depth, 0.9f);
    // An index list shorter than the call claims hits nothing past its end.
    w.drawData.faceIndices.resize(4);
    // Only 0 0 0 0 is left, so the triangle that covered the point has one of its three indices
    // and must be dropped rather than read past the end.
    EXPECT_TRUE(findPickHits(w, 10, 10).empty());
}

TEST(InspectorCamera, SetUpFromAPerspectiveMatrix) {
    struct Case {
        float n, f, fovDegrees;
    };
    for (const Case& c : {Case{10, 1000, 60}, Case{1, 100, 90}, Case{2, 500, 45}}) {
        Workload w;
        // Transform index 2 rather than 0, so a camera that ignored the projection's own index
        // would read the untouched matrices in the first slots.
        w.framebufferPairs[0].addProjection(2, 1);
        w.drawData.viewTransforms.resize(3);
        w.drawData.projTransforms.resize(3);
        float4x4 view = identityMatrix();
        // Translation lives in row 3. The rotation part is identity, so the inverse simply negates
        // it, which gives the -5 and -7 expected below.
        view.m[3][0] = 5, view.m[3][1] = -2, view.m[3][2] = 7;
        w.drawData.viewTransforms[2] = view;
        float4x4& p = w.drawData.projTransforms[2];
        // Half the angle in radians, hence 360 and not 180: 60 degrees gives about 0.5236, and the
        // camera must report twice that.
        const float half = c.fovDegrees * std::numbers::pi_v<float> / 360.0f;
        p.m[0][0] = 1.0f / std::tan(half);
        p.m[1][1] = 1.0f / std::tan(half);
        // For planes 10 and 1000 this is about -1.0202 and m[3][2] about -20.202. The planes
        // follow as m[3][2] / (m[2][2] - 1) = 10 and m[3][2] / (m[2][2] + 1) = 1000. The second
        // divisor is tiny and magnifies rounding, so the tolerances scale with the plane.
        p.m[2][2] = (c.n + c.f) / (c.n - c.f);
        p.m[2][3] = -1.0f;
        p.m[3][2] = 2 * c.n * c.f / (c.n - c.f);
        p.m[3][3] = 0.0f;
        InspectorState s;
        s.setCameraFromProjection(w, 0, 0);
        EXPECT_TRUE(s.freeCamera.enabled);
        EXPECT_EQ(s.freeCamera.targetIndex, 0u);
        EXPECT_NEAR(s.freeCamera.nearPlane, c.n, c.n * 1e-4f);
        EXPECT_NEAR(s.freeCamera.farPlane, c.f, c.f * 1e-4f);
        EXPECT_NEAR(s.freeCamera.fovRadians, 2 * half, 1e-4f);
        EXPECT_NEAR(s.freeCamera.invView.m[3][0], -5.0f, 1e-5f);
        EXPECT_NEAR(s.freeCamera.invView.m[3][2], -7.0f, 1e-5f);
    }
    // A broken matrix cannot give a zero or negative plane or angle, nor NaN.
    Workload w;
    w.framebufferPairs[0].addProjection(0, 1);
    w.drawData.viewTransforms.resize(1, identityMatrix());
    w.drawData.projTransforms.resize(1);
    InspectorState s;
    s.setCameraFromProjection(w, 0, 0);
    // Exact comparisons, since these are the lower limits themselves and not computed results. The
    // far limit is ten times the near one, which keeps the two planes apart.
    EXPECT_EQ(s.freeCamera.nearPlane, 0.00001f);
    EXPECT_EQ(s.freeCamera.farPlane, 0.0001f);
    EXPECT_EQ(s.freeCamera.fovRadians, 0.01f);
}

TEST(InspectorCamera, MouseMoves) {
    const int32_t display[2] = {200, 100};
    auto run = [&](FreeCamera::Input in, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, FreeCamera& cam) {
        int32_t previous[4] = {fromX, fromY, 9, 9};
        const int32_t cursor[2] = {toX, toY};
        FreeCamera::update(previous, cam, cursor, display, in);
        // Checked on every run, including those where the camera must stay still: if the stored
        // cursor lagged behind, the next real drag would start with a jump.
        EXPECT_EQ(previous[0], toX);
        EXPECT_EQ(previous[1], toY);
    };
    FreeCamera::Input drag;
    drag.middleButton = true;
    {
        // Pan: a drag over the whole width moves by a fifth of far - near (here 100).
        FreeCamera cam;
        cam.enabled = true;
        cam.nearPlane = 0, cam.farPlane = 500;
        // dx = 200/200 = 1 and dy = 50/100 = 0.5, each scaled by 500/5 = 100. The vertical sign
        // flips because screen y grows downwards.
        run(drag, 0, 0, 200, 50, cam);
        EXPECT_FLOAT_EQ(cam.view.m[3][0], 100.0f);
        EXPECT_FLOAT_EQ(cam.view.m[3][1], -50.0f);
        EXPECT_FLOAT_EQ(cam.invView.m[3][0], -100.0f);
    }
    {
        // Dolly with Ctrl, Alt ignored; along the diagonal dx = -dy nothing moves.
        FreeCamera::Input ctrl = drag;
        ctrl.leftCtrl = ctrl.leftAlt = true;
        FreeCamera cam;
        cam.enabled = true;
        cam.nearPlane = 0, cam.farPlane = 500;
        // Half the width gives 0.5 x 100 = 50 along z, and x stays 0 because Ctrl replaces the
        // pan.
        run(ctrl, 0, 0, 100, 0, cam);
        EXPECT_FLOAT_EQ(cam.view.m[3][2], 50.0f);
        EXPECT_FLOAT_EQ(cam.view.m[3][0], 0.0f);
        // dx = 0.5 and dy = -0.5 cancel. The camera is the one from the previous run, so 50 is the
        // earlier dolly left unchanged.
        run(ctrl, 0, 50, 100, 0, cam);
        EXPECT_FLOAT_EQ(cam.view.m[3][2], 50.0f);
    }
    {
        // Rotate with Alt: yaw of 5 x dx radians, even with equal planes.
        FreeCamera::Input alt = drag;
        alt.leftAlt = true;
        FreeCamera cam;
        cam.enabled = true;
        cam.invView = identityMatrix();
        // Equal planes make far - near zero, so a rotation scaled by that range, as pan and dolly
        // are, would not turn at all.
        cam.nearPlane = cam.farPlane = 10;
        // 20 of 200 pixels is dx = 0.1, and five times that is the yaw of 0.5.
        run(alt, 0, 0, 20, 0, cam);
        const float yaw = 0.5f;
        EXPECT_NEAR(cam.invView.m[0][0], std::cos(yaw), 1e-6f);
        EXPECT_NEAR(cam.invView.m[0][2], std::sin(yaw), 1e-6f);
        EXPECT_NEAR(cam.view.m[0][2], -std::sin(yaw), 1e-6f);
    }
    {
        // The GUI holding the mouse, no button, or the camera off: nothing moves, the cursor is kept.
        for (int i = 0; i < 3; i++) {
            FreeCamera cam;
            // Each pass breaks exactly one condition: 0 gives the mouse to the GUI, 1 releases the
            // button, 2 turns the camera off.
            cam.enabled = i != 2;
            FreeCamera::Input in = drag;
            in.guiWantsMouse = i == 0;
            in.middleButton = i != 1;
            run(in, 0, 0, 100, 100, cam);
            EXPECT_EQ(cam.view, identityMatrix()) << i;
        }
    }
}

TEST(InspectorState, Defaults) {
    const InspectorState s;
    EXPECT_EQ(s.viewFramebuffer, -1);
    EXPECT_EQ(s.viewDrawCall, -1);
    EXPECT_EQ(s.selectedLoad, -1);
    EXPECT_EQ(s.selectedTile, -1);
    EXPECT_FALSE(s.paused);
    EXPECT_FALSE(s.selectionPending);
    EXPECT_EQ(s.interpolationWeight, 1.0f);
    EXPECT_FALSE(s.freeCamera.enabled);
    EXPECT_EQ(s.freeCamera.view, identityMatrix());
    // Compared with a default-constructed matrix, not with identity as view is, so invView must be
    // set before it is used.
    EXPECT_EQ(s.freeCamera.invView, float4x4());
    EXPECT_EQ(s.freeCamera.nearPlane, 1.0f);
    EXPECT_EQ(s.freeCamera.farPlane, 1000.0f);
    EXPECT_EQ(s.freeCamera.fovRadians, 0.75f);
}

TEST(InspectorRenderState, BlenderClassification) {
    // Other mode low from the four inputs of each cycle and the force-blender bit.
    auto low = [](std::array<uint32_t, 4> c0, std::array<uint32_t, 4> c1, bool force) {
        // Each input is two bits wide, with cycle 0 in the upper pair of every group, so values
        // must stay within 0 to 3. The standard blend in both cycles gives 1 << 22 | 1 << 20 =
        // 0x00500000, the literal used in the next test.
        return c0[0] << 30 | c1[0] << 28 | c0[1] << 26 | c1[1] << 24 | c0[2] << 22 | c1[2] << 20 | c0[3] << 18 |
               c1[3] << 16 | (force ? 0x4000u : 0u);
    };
    auto high = [](uint32_t cycleType) { return cycleType << 20; };
    // P, A, M, B: the standard alpha blend, a pass-through, and a blend into the framebuffer that
    // overflows (B = ONE).
    const std::array<uint32_t, 4> blend = {0, 0, 1, 0}, pass = {0, 0, 0, 0}, overflow = {1, 0, 2, 2},
                                  mix2 = {2, 1, 1, 0};
    struct Case {
        const char* name;
        uint32_t L, H;
        int used, computed;
        bool simple;
        int approximation;
    };
    // The used count follows the cycle type, while the computed count drops by one without the
    // force bit. Copy and fill use no blender cycle, so even the overflowing inputs count as
    // simple there.
    const Case cases[] = {
        {"1-cycle without force", low(blend, blend, false), high(0), 1, 0, true, 0},
        {"1-cycle forced blend", low(blend, pass, true), high(0), 1, 1, true, 0},
        {"1-cycle forced overflow", low(overflow, pass, true), high(0), 1, 1, false, 0},
        {"2-cycle forced standard blend", low(blend, blend, true), high(1), 2, 2, false, 1},
        {"2-cycle forced, second approximation", low(mix2, blend, true), high(1), 2, 2, false, 2},
        {"2-cycle forced, no approximation", low(overflow, overflow, true), high(1), 2, 2, false, 0},
        {"2-cycle not forced computes one", low(blend, blend, false), high(1), 2, 1, true, 0},
        {"2-cycle forced pass-through", low(pass, pass, true), high(1), 2, 2, true, 0},
        {"copy", low(overflow, overflow, true), high(2), 0, 0, true, 0},
        {"fill", low(overflow, overflow, true), high(3), 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        const BlenderClass b = classifyBlender(c.L, c.H);
        EXPECT_EQ(b.cyclesUsed, c.used) << c.name;
        EXPECT_EQ(b.cyclesComputed, c.computed) << c.name;
        EXPECT_EQ(b.simpleEmulation, c.simple) << c.name;
        EXPECT_EQ(b.approximation, c.approximation) << c.name;
    }
}

TEST(InspectorRenderState, OtherModeLowLines) {
    auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    // Matches the text anywhere in a line, whereas has needs the whole line to be equal.
    auto count = [](const std::vector<std::string>& lines, const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(prefix) != std::string::npos; });
    };
    // 1-cycle, no force: no cycle computed, so no approximation, no division, no flag lines.
    const std::vector<std::string> simple = otherModeLowLines(0x00500000, 0);
    EXPECT_TRUE(has(simple, "Blender simple emulation: 1"));
    EXPECT_EQ(count(simple, "Blender approximation"), 0);
    EXPECT_EQ(count(simple, " / ("), 0);
    EXPECT_EQ(count(simple, "Passthrough"), 0);
    // Both cycles are described even in 1-cycle mode with nothing computed.
    EXPECT_EQ(count(simple, "Cycle #"), 2);
    // 2-cycle forced standard blend: the last computed cycle carries the division.
    const std::vector<std::string> forced = otherModeLowLines(0x00504000 | 0x00500000, 1u << 20);
    EXPECT_TRUE(has(forced, "Blender approximation: 1"));
    EXPECT_TRUE(has(
        forced, "  Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A) / (CC_ALPHA + ONE_MINUS_A)"));
    EXPECT_EQ(count(forced, " / ("), 1);
    EXPECT_EQ(count(forced, "Passthrough"), 2);
    // The low two bits choose the alpha compare. The other bits set here check that neighbouring
    // fields are masked off; value 2 has no name and reads UNKNOWN below.
    EXPECT_TRUE(has(otherModeLowLines(3 | 3 << 8 | 3 << 10 | 4, 0), "Alpha compare: G_AC_DITHER"));
    EXPECT_TRUE(has(otherModeLowLines(2, 0), "Alpha compare: UNKNOWN"));
    EXPECT_TRUE(has(otherModeLowLines(4, 0), "Z source: G_ZS_PRIM"));
    EXPECT_TRUE(has(otherModeLowLines(3 << 10, 0), "Z mode: ZMODE_DEC"));
}

TEST(InspectorRenderState, OtherModeHighAndGeometryLines) {
    // The lines are checked by position, so their order is part of what is tested. Bit 16 is left
    // clear, which gives G_TL_TILE, and filter value 1 has no name.
    const std::vector<std::string> h = otherModeHighLines(1u << 12 | 3u << 20 | 1u << 8 | 1u << 19 | 3u << 17);
    EXPECT_EQ(h[0], "Cycle type: G_CYC_FILL");
    EXPECT_EQ(h[1], "Texture filtering: Unknown");
    EXPECT_EQ(h[2], "Texture detail: G_TD_SHARPEN | G_TD_DETAIL");
    EXPECT_EQ(h[6], "Combiner key: G_CK_KEY");
    EXPECT_EQ(h[7], "Texture LOD: G_TL_TILE");
    EXPECT_EQ(h[8], "Texture perspective: G_TP_PERSP");
    // The last two arguments are the masks for culling and smooth shading. 0x30604 & 0x600 is
    // 0x600, printed in decimal as 1536, and bit 0x200 also answers for smooth shading.
    const std::vector<std::string> g = geometryModeLines(0x00030604, 0x00000600, 0x00000200);
    EXPECT_EQ(g[0], "Lighting: 1");
    EXPECT_EQ(g[4], "Fog: 1");
    EXPECT_EQ(g[5], "Cull flags: 1536");
    EXPECT_EQ(g[6], "Shading: 1");
    EXPECT_EQ(g[7], "Shading smooth: 1");
    // 0x400 lies within the cull mask but outside 0x200, so culling bits alone must not turn
    // smooth shading on.
    EXPECT_EQ(geometryModeLines(0x00000400, 0x600, 0x200)[7], "Shading smooth: 0");
}
