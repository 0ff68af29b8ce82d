// Frame matching and the transform stages on hand-made workloads: which elements of two game
// frames pair up, the velocity rows, and the blended transforms of an output frame.
#include "synthetic_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace Prism;
using namespace Prism::test;

namespace {

// EXPECT rather than ASSERT lets a wrong matrix report all sixteen elements with their row and
// column, which shows at once whether a translation, an axis or a column went astray.
void expectNear(const float4x4& a, const float4x4& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << ", " << c;
        }
    }
}

// The matrices here are for row vectors: a translation sits in row 3, so m[3][0] is the x offset
// and products read left to right, as in view * projection.
float4x4 translation(float x, float y, float z) { return translationMatrix({x, y, z, 1.0f}); }

// A negative factor flips one axis and gives a mirrored matrix, as scaled(-1, 1, 1) below, which
// pairing has to refuse.
float4x4 scaled(float sx, float sy, float sz) {
    float4x4 m = identityMatrix();
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    m.m[2][2] = sz;
    return m;
}

// Game frames over ring slots 0, 1, 2..., each matched against the one before.
class Matching : public ::testing::Test {
protected:
    // Table tests put a fresh queue here for each row, since the helpers add to what a workload
    // already holds. Replacing it ends the life of any Workload, settings or row reference taken
    // earlier, so fetch those again through slot() or the queue afterwards.
    std::unique_ptr<WorkloadQueue> queue = std::make_unique<WorkloadQueue>();
    GameFrame frames[4];
    // Stands in for the frame before the first one. It covers no ring slots, so frame 0 still goes
    // through matchPrevious but finds nothing to pair with.
    GameFrame none;

    Workload& slot(uint32_t k) { return queue->workloads[k]; }

    // Frames 0..count-1 over slots 0..count-1; frame 0 is matched against nothing, so the first
    // pair that interpolates is frame 1 with frame 0. The last frame's result.
    GameFrame::MatchResult matchChain(uint32_t count) {
        // Reset on each call because the queue may have been replaced since the last chain.
        none.reset(queue.get(), {});
        GameFrame::MatchResult result;
        for (uint32_t k = 0; k < count; k++) {
            // A frame must be reset before it is matched, and frame k - 1 has by now been through
            // both steps. Its match results are therefore ready for frame k to build on, which the
            // tile chains of three frames depend on.
            frames[k].reset(queue.get(), {k});
            // The result is overwritten in each round, so the flags handed back speak for the last
            // pair of frames and not for the whole chain.
            result = frames[k].matchPrevious(nullptr, queue.get(), k == 0 ? &none : &frames[k - 1], nullptr);
        }
        return result;
    }

    // The caller gives the previous weight first, while StageParams takes the current weight
    // first, so the two swap places in the initialiser. Weights are positions between the two game
    // frames: 0 is the previous one, 1 is frame k. Frame 0 gets a null previous frame. The result
    // holds plain pointers into the fixture and must not outlive the queue.
    StageParams stage(uint32_t k, float previousWeight, float currentWeight, float aspect = 1.0f) {
        return StageParams{nullptr,       queue.get(),    &frames[k], k == 0 ? nullptr : &frames[k - 1],
                           currentWeight, previousWeight, aspect};
    }
};

// One object moved by a known translation: camera, world transform, vertices, lookAt.
TEST_F(Matching, AKnownTranslationIsMatchedAndTheHalfWayFrameSitsAtTheMidpoint) {
    // Order 0 lets the object pair by its id alone. The vertex and texcoord settings go with the
    // vel and tcVel rows expected further down.
    TransformGroup object = groupWithId(7);
    object.ordering = 0;
    object.position = object.rotation = 1;
    object.vertex = 1;
    object.texcoord = 1;
    object.groupFlag = 0;
    const std::vector<Float3> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Float2> coords = {{0, 0}, {1, 0}, {0, 1}};
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = slot(k);
        const float step = float(k);
        // The camera goes from z = -10 in frame 0 to z = -8 in frame 1, so half way it stands at
        // -9.
        const uint32_t j = addCamera(w, translation(0, 0, -10 + 2 * step));
        std::vector<Float3> moved = corners;
        std::vector<Float2> shifted = coords;
        // The vertices move by 2 in object space on top of the world matrix's 10. The delta rows
        // must show the 2 alone, which proves that they come from the raw vertices and not from
        // transformed ones.
        for (auto& p : moved) p[0] += 2 * step;
        for (auto& t : shifted) t = {t[0] + 0.5f * step, t[1] + 0.25f * step};
        addWorld(w, translation(10 * step, 0, 0), object, moved, shifted);
        DrawCall& call = addCall(w, j, 0, 0);
        call.geometryMode = 0x20000 | 0x40000;
        w.drawData.faceIndices = {0, 1, 2};
        // The x row goes from (1, 0, 0) to (0, 1, 0) and the y row from (0, 1, 0) to (0, 1, 2).
        // Half way they are (0.5, 0.5, 0) and (0, 1, 1), plain averages that are not brought back
        // to unit length.
        w.drawData.rspLookAts.push_back({{1 - step, step, 0}, {0, 1, 2 * step}});
    }
    const GameFrame::MatchResult result = matchChain(2);
    EXPECT_TRUE(result.lookAtsMatched);

    const WorkloadMatch& w = frames[1].workloadMatches[1];
    // ASSERT is used where later lines index into what was just checked, so a failed match ends
    // the test instead of reading past a vector.
    ASSERT_EQ(w.hasPrevious, 1);
    EXPECT_EQ(w.previousWorkload, 0u);
    ASSERT_EQ(w.world.size(), 1u);
    EXPECT_EQ(w.world[0].matched, 1);
    EXPECT_EQ(w.world[0].previousIndex, 0u);
    ASSERT_EQ(w.view.size(), 1u);
    EXPECT_EQ(w.view[0].matched, 1) << "the default group's camera matches its partner in the paired group";
    // The delta rows: current minus previous position and texture coordinate of every vertex.
    const DrawData& d = slot(1).drawData;
    for (size_t v = 0; v < 3; v++) {
        EXPECT_EQ(d.vel[v], (Float3{2, 0, 0})) << "vertex " << v;
        EXPECT_EQ(d.tcVel[v], (Float2{0.5f, 0.25f})) << "vertex " << v;
    }

    // The output frame half way between the two game frames.
    const StageParams half = stage(1, 0.0f, 0.5f);
    // With weights 0 and 0.5 the current row is 0 + 0.5 * 10 = 5 and the previous row is 0 + 0 *
    // 10 = 0. The stages write their results into the interpolation rows of the frame's ring slot,
    // here slot 1.
    queue->worldTransformProcessor.process(half);
    queue->viewProjectionProcessor.process(half);
    queue->lookAtProcessor.process(half);
    const InterpolationRows& rows = queue->interpolationRows[1];
    ASSERT_EQ(rows.world.size(), 1u);
    expectNear(rows.world[0], translation(5, 0, 0));
    expectNear(rows.previousWorld[0], translation(0, 0, 0));
    float4x4 inverse = identityMatrix();
    inverse.m[0][3] = -5; // the inverse translation, transposed into the last column
    expectNear(rows.inverseWorld[0], inverse);
    expectNear(rows.view[0], translation(0, 0, -9));
    expectNear(rows.previousView[0], translation(0, 0, -10));
    // Built from the blended view and projection rows, so the product agrees with the two matrices
    // stored beside it.
    expectNear(rows.viewProjection[0], rows.view[0] * rows.projection[0]);
    ASSERT_EQ(rows.lookAts.size(), 1u);
    EXPECT_NEAR(rows.lookAts[0].x[0], 0.5f, 1e-6f);
    EXPECT_NEAR(rows.lookAts[0].x[1], 0.5f, 1e-6f);
    EXPECT_NEAR(rows.lookAts[0].y[2], 1.0f, 1e-6f);

    // At weight 1 the game frame itself.
    const StageParams whole = stage(1, 0.5f, 1.0f);
    queue->worldTransformProcessor.process(whole);
    queue->viewProjectionProcessor.process(whole);
    // rows is a reference, so it now shows what the second run wrote over the first. The previous
    // weight of 0.5 puts previousWorld at 5, the same place the half-way frame had as its current
    // one, so consecutive output frames join up.
    expectNear(rows.world[0], translation(10, 0, 0));
    expectNear(rows.previousWorld[0], translation(5, 0, 0));
    expectNear(rows.view[0], translation(0, 0, -8));
}

// Which world transforms of two frames pair up, by id and through draw calls with equal keys.
TEST_F(Matching, WorldTransformPairsByIdAndByDrawCall) {
    // change receives the current workload first and the previous one second, and is null where
    // the row needs no further edit. Rows with a change need drawCall set, because most of those
    // edits reach into drawCalls[0].
    struct Row {
        const char* name;
        uint32_t currentId, previousId;
        uint8_t ordering;
        bool drawCall;
        bool expected;
        std::function<void(Workload& current, Workload& previous)> change;
    };
    // The rows with a change all start from the default group joined by a draw call, which matches
    // on its own. Each of them alters one condition, so a missing pair can be put down to that
    // condition.
    const Row rows[] = {
        {"an id with ORDER 0 matches by id without a draw call", 5, 5, 0, false, true, nullptr},
        {"different ids stay apart", 5, 6, 0, true, false, nullptr},
        {"id 0 never matches, even through a draw call", 0, 0, 0, true, false, nullptr},
        {"the default group needs a draw call", 0xFFFFFFFF, 0xFFFFFFFF, 1, false, false, nullptr},
        {"the default group matches through a draw call", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, true, nullptr},
        {"an id with ORDER 1 matches by draw order", 5, 5, 1, true, true, nullptr},
        {"an id with ORDER 1 and no draw call stays apart", 5, 5, 1, false, false, nullptr},
        {"draw calls with other combiners have other keys", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, false,
         [](Workload& c, Workload&) { c.framebufferPairs[0].projections[0].drawCalls[0].combine[1] = 1; }},
        {"draw calls with other triangle counts have other keys", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, false,
         [](Workload& c, Workload&) { c.framebufferPairs[0].projections[0].drawCalls[0].triangleCount = 2; }},
        {"a mirrored matrix is no candidate", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, false,
         [](Workload& c, Workload&) { c.drawData.worldTransforms[0] = scaled(-1, 1, 1); }},
        {"an empty model-matrix range gives no pairs", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, false,
         [](Workload& c, Workload& p) {
             for (Workload* w : {&c, &p}) {
                 DrawCall& call = w->framebufferPairs[0].projections[0].drawCalls[0];
                 // Both frames get the same empty range, from 1 to 0. Their lengths still agree,
                 // so it is the emptiness that leaves no pairs and not the rule about different
                 // lengths in the next row.
                 call.minModelMatrix = 1;
                 call.maxModelMatrix = 0;
             }
         }},
        {"ranges of different lengths give no pairs", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, false,
         [](Workload& c, Workload&) { c.framebufferPairs[0].projections[0].drawCalls[0].maxModelMatrix = 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        queue = std::make_unique<WorkloadQueue>();
        for (uint32_t k = 0; k < 2; k++) {
            Workload& w = slot(k);
            // Slot 0 is built first and plays the previous frame, slot 1 the current one.
            TransformGroup g = groupWithId(k == 0 ? row.previousId : row.currentId);
            g.ordering = row.ordering;
            const uint32_t j = addCamera(w, identityMatrix());
            addWorld(w, translation(float(k), 0, 0), g, {{0, 0, 0}});
            // This transform stands at x = 50 in both frames, a perfect fit by position. It must
            // stay unmatched all the same, because id 0 rules it out before closeness counts.
            addWorld(w, translation(50, 0, 0), groupWithId(0), {{0, 0, 0}});
            if (row.drawCall) addCall(w, j, 0, 0);
        }
        // The edit has to come after both workloads are built and before matching, which reads the
        // draw-call keys.
        if (row.change) row.change(slot(1), slot(0));
        matchChain(2);
        const WorkloadMatch& w = frames[1].workloadMatches[1];
        EXPECT_EQ(w.world[0].matched, row.expected ? 1 : 0);
        EXPECT_EQ(w.world[1].matched, 0) << "the transform without a group";
    }
}

// Equal scores are settled by the order of the pairs; a taken previous transform is passed over.
TEST_F(Matching, WorldCandidatesAreTakenGreedilyInPairOrder) {
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = slot(k);
        addCamera(w, identityMatrix());
        // Identity matrices in both frames make all pairs score the same, so that their order is
        // all that is left to decide. Default groups pair through draw calls, which puts the
        // candidate list in the hands of the calls below.
        addWorld(w, identityMatrix(), TransformGroup(), {{0, 0, 0}});
        addWorld(w, identityMatrix(), TransformGroup(), {{0, 0, 0}});
    }
    // Pairs (0, 0) and (0, 1) through key A, (1, 0) through key B, all scoring alike.
    addCall(slot(1), 0, 0, 0, 0xA);
    // Trace: (0, 0) is taken first, (0, 1) falls away because current 0 is settled, and (1, 0)
    // falls away because previous 0 is used. Pairing 0 with 1 and 1 with 0 would have matched
    // both, but matching does not go back on a choice to find a better total.
    addCall(slot(0), 0, 0, 0, 0xA);
    addCall(slot(0), 0, 1, 1, 0xA);
    addCall(slot(1), 0, 1, 1, 0xB);
    addCall(slot(0), 0, 0, 0, 0xB);
    matchChain(2);
    const WorkloadMatch& w = frames[1].workloadMatches[1];
    EXPECT_EQ(w.world[0].matched, 1);
    EXPECT_EQ(w.world[0].previousIndex, 0u) << "of equal scores the first pair wins";
    EXPECT_EQ(w.world[1].matched, 0) << "its only partner, previous transform 0, is taken";
}

TEST(WorldPairScore, PartsOfTheScore) {
    const float4x4 a = translation(3, 4, 0);
    // The second matrix takes the current transform to the screen. With identities there, the
    // offset (3, 4, 0) gives sqrt(9 + 16) = 5 both in the world and on the screen, and the
    // unturned axes add nothing.
    WorldPairScore s = scoreWorldTransformPair(a, identityMatrix(), identityMatrix(), identityMatrix(), nullptr);
    EXPECT_TRUE(s.valid);
    EXPECT_FLOAT_EQ(s.position, 5.0f);
    EXPECT_FLOAT_EQ(s.axis, 0.0f);
    EXPECT_FLOAT_EQ(s.screen, 5.0f);
    // A previous delta that explains the move; a turned axis; the screen after the divide by w.
    TransformInterpolation state;
    state.translationDelta = {3, 4, 0, 0};
    float4x4 turned = rotationMatrixY(1.5707964f);
    // The rotation has no offset of its own, so the translation row is put in by hand.
    turned.setRow(3, {3, 4, 0, 1});
    float4x4 halve = identityMatrix();
    halve.m[3][3] = 2.0f;
    // The old delta (3, 4, 0) cancels the move, so position falls to 0. The screen part does not
    // use the delta: (3, 4) divided by w = 2 is (1.5, 2), which is 2.5 from the origin.
    s = scoreWorldTransformPair(turned, halve, identityMatrix(), identityMatrix(), &state);
    EXPECT_NEAR(s.position, 0.0f, 1e-6f);
    // A row turned by a right angle adds 1 and an unturned one 0, so the sum is 1 + 0 + 1 = 2.
    EXPECT_NEAR(s.axis, 2.0f, 1e-6f) << "rows 0 and 2 turned a right angle, row 1 kept";
    EXPECT_NEAR(s.screen, std::sqrt(1.5f * 1.5f + 2.0f * 2.0f), 1e-6f);
    EXPECT_FALSE(
        scoreWorldTransformPair(scaled(-1, 1, 1), identityMatrix(), identityMatrix(), identityMatrix(), nullptr).valid);
}

// Projections group by colour image, depth image and equal matrices.
TEST_F(Matching, ProjectionsGroupByImageDepthAndCamera) {
    // Describes how the second camera differs from the first. secondPair 0 puts both into one
    // framebuffer pair, and then secondAddress and the second pair's depth fields are not applied.
    // secondType is 1 for perspective, 2 for orthographic and 3 for a rectangle.
    struct Row {
        const char* name;
        float viewDifference;
        uint32_t secondPair;
        uint32_t secondAddress;
        bool firstDepth, secondDepth;
        uint32_t secondDepthAddress;
        uint32_t secondType;
        size_t perspectiveGroups;
    };
    // A total view difference of 1e-6 still counts as equal and 2e-6 does not. Depth addresses
    // matter when both pairs use depth: 0x200000 against 0x300000 splits the group then, but the
    // same two addresses join when the second pair has depth off.
    const Row rows[] = {
        {"equal cameras in one pair", 0.0f, 0, ImageAddress, false, false, 0, 1, 1},
        {"views a total of 1e-6 apart join", 1e-6f, 0, ImageAddress, false, false, 0, 1, 1},
        {"views 2e-6 apart do not", 2e-6f, 0, ImageAddress, false, false, 0, 1, 2},
        {"another pair into the same image", 0.0f, 1, ImageAddress, true, true, 0x200000, 1, 1},
        {"another colour image", 0.0f, 1, 0x180000, false, false, 0, 1, 2},
        {"both pairs use depth, at other addresses", 0.0f, 1, ImageAddress, true, true, 0x300000, 1, 2},
        {"only one pair uses depth", 0.0f, 1, ImageAddress, true, false, 0x300000, 1, 1},
        {"an orthographic projection has its own list", 0.0f, 0, ImageAddress, false, false, 0, 2, 1},
        {"a rectangle projection is in no group", 0.0f, 0, ImageAddress, false, false, 0, 3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        queue = std::make_unique<WorkloadQueue>();
        Workload& w = slot(0);
        addCamera(w, identityMatrix());
        float4x4 view = identityMatrix();
        view.m[3][0] = row.viewDifference;
        addCamera(w, view, row.secondType, TransformGroup(), row.secondPair);
        FramebufferPair& first = w.framebufferPairs[0];
        FramebufferPair& second = w.framebufferPairs[row.secondPair];
        first.depthAddress = 0x200000;
        // The first pair marks its depth use by reading and the second by writing. Either flag is
        // enough to count as using depth, as the row with two depth addresses shows.
        first.depthRead = row.firstDepth;
        // With secondPair 0 both references name the same pair, and these writes would overwrite
        // the depth address set just above.
        if (row.secondPair != 0) {
            second.colorImage.address = row.secondAddress;
            second.depthAddress = row.secondDepthAddress;
            second.depthWrite = row.secondDepth;
        }
        GameFrame frame;
        // reset alone sorts the projections into groups. No matchPrevious follows, so the frame
        // stays unmatched.
        frame.reset(queue.get(), {0});
        EXPECT_EQ(frame.perspectiveGroups.size(), row.perspectiveGroups);
        EXPECT_EQ(frame.orthographicGroups.size(), row.secondType == 2 ? 1u : 0u);
        EXPECT_EQ(frame.matched, 0);
        // The list is indexed by ring slot and not by position in the frame, so it has four
        // entries although this frame covers one workload.
        EXPECT_EQ(frame.workloadMatches.size(), 4u);
    }
}

// The frame's point lights go to every perspective projection, in the workload's order, and to
// no other kind; a record rendered again (the paused frame) does not get them a second time.
TEST_F(Matching, PointLightsGoToThePerspectiveProjectionsOnce) {
    Workload& w = slot(0);
    const uint32_t near = addCamera(w, identityMatrix());
    const uint32_t far = addCamera(w, translation(0.0f, 0.0f, 5.0f)); // a group of its own
    const uint32_t flat = addCamera(w, identityMatrix(), 2);
    EstimatedLight first{}, second{};
    first.position[0] = 1.0f;
    second.position[0] = 2.0f;
    // The two x positions tell the lights apart, so a swapped order would show.
    w.lights = {first, second};
    GameFrame frame;
    frame.reset(queue.get(), {0});
    ASSERT_EQ(frame.perspectiveGroups.size(), 2u);
    const std::vector<Projection>& projections = w.framebufferPairs[0].projections;
    for (uint32_t j : {near, far}) {
        ASSERT_EQ(projections[j].lights.size(), 2u) << j;
        EXPECT_EQ(projections[j].lights[0].position[0], 1.0f);
        EXPECT_EQ(projections[j].lights[1].position[0], 2.0f);
    }
    EXPECT_TRUE(projections[flat].lights.empty());
    // reset writes the lights into the workload's own projections, so they are still there when
    // the same record comes round again. The repeat mark has to stop a second append, which would
    // leave four.
    w.repeat = 1;
    frame.reset(queue.get(), {0});
    EXPECT_EQ(projections[near].lights.size(), 2u);
}

// Groups pair by camera distance; the first-listed of equal candidates wins, and a group's
// view match reaches all of its members.
TEST_F(Matching, GroupsPairByCameraAndPassTheirViewMatchOn) {
    // Previous frame: cameras at z = +1 and z = -1 (two groups); current: one group of two
    // projections at z = 0, equally far from both.
    addCamera(slot(0), translation(0, 0, 1));
    addCamera(slot(0), translation(0, 0, -1));
    // Both previous cameras are a distance of 1 away, so the scores tie and the order of the list
    // decides.
    addCamera(slot(1), translation(0, 0, 0));
    addCamera(slot(1), translation(0, 0, 0));
    matchChain(2);
    ASSERT_EQ(frames[0].perspectiveGroups.size(), 2u);
    ASSERT_EQ(frames[1].perspectiveGroups.size(), 1u);
    ASSERT_EQ(frames[1].perspectiveGroups[0].size(), 2u);
    const WorkloadMatch& w = frames[1].workloadMatches[1];
    EXPECT_EQ(w.view[0].matched, 1);
    EXPECT_EQ(w.view[0].previousIndex, 0u) << "the first previous group of two equal scores";
    EXPECT_EQ(w.view[1].matched, 1) << "the second member takes the head's match";
    EXPECT_EQ(w.view[1].previousIndex, 0u);

    // A camera with group id 0 never matches; one with an id matches only the same id.
    queue = std::make_unique<WorkloadQueue>();
    // The cameras are identical in this and the next two cases, so the group ids alone decide
    // whether they pair.
    addCamera(slot(0), identityMatrix(), 1, groupWithId(0));
    addCamera(slot(1), identityMatrix(), 1, groupWithId(0));
    matchChain(2);
    EXPECT_EQ(frames[1].workloadMatches[1].view[0].matched, 0);
    // A new queue is needed because the cameras added for the last case would otherwise still be
    // in the slots.
    queue = std::make_unique<WorkloadQueue>();
    addCamera(slot(0), identityMatrix(), 1, groupWithId(4));
    addCamera(slot(1), identityMatrix(), 1, groupWithId(4));
    matchChain(2);
    EXPECT_EQ(frames[1].workloadMatches[1].view[0].matched, 1);
    queue = std::make_unique<WorkloadQueue>();
    addCamera(slot(0), identityMatrix(), 1, groupWithId(4));
    addCamera(slot(1), identityMatrix(), 1, groupWithId(5));
    matchChain(2);
    EXPECT_EQ(frames[1].workloadMatches[1].view[0].matched, 0);
}

// The tile rule over a chain of frames: the blend base lags one delta behind, so a steady
// scroll blends from the third frame on.
TEST_F(Matching, TileDeltasAndBlendBases) {
    // uls and hashes run in step, one entry per frame, and must be of equal length with at least
    // two entries. delta and base describe the last frame and are not compared when its tile is
    // unmatched.
    struct Row {
        const char* name;
        std::vector<float> uls; // per frame
        uint32_t maskTexels;
        uint32_t cms;
        float delta, base;
        bool changed;
        std::vector<uint64_t> hashes;
        uint8_t tileMode;
    };
    // In the matched rows the base is the current value minus the delta known before this frame:
    // 12 - 0 = 12 for a first move, 16 - 4 = 12 for a steady scroll. A mask of 16 texels repeats
    // after 64 units, so 12 to 80 is a move of 4 + 64. It keeps delta 4 and blends from 76, not
    // across the whole wrap. From 12 to 48 is 36, beyond twice the mask, so the old 4 stays and
    // the base is 44.
    const Row rows[] = {
        {"a first move takes its delta; the base is the current value", {8, 12}, 16, 0, 4, 12, true, {1, 1}, 1},
        {"a steady scroll is explained by the old delta", {8, 12, 16}, 16, 0, 4, 12, true, {1, 1, 1}, 1},
        {"a move a period further is explained too", {8, 12, 16 + 64}, 16, 0, 4, 76, true, {1, 1, 1}, 1},
        {"a jump of twice the mask or more keeps the old delta", {8, 12, 48}, 16, 0, 4, 44, true, {1, 1, 1}, 1},
        {"a rounding of the old delta is explained",
         {8, 12.4f, 16.6f},
         16,
         0,
         12.4f - 8.0f,
         16.6f - (12.4f - 8.0f),
         true,
         {1, 1, 1},
         1},
        {"a clamped axis is never explained",
         {8, 12.4f, 16.6f},
         16,
         1,
         16.6f - 12.4f,
         16.6f - (12.4f - 8.0f),
         true,
         {1, 1, 1},
         1},
        {"a mask of 0 never takes a delta", {8, 12}, 0, 0, 0, 12, true, {1, 1}, 1},
        {"a tile that stays has no change", {8, 8}, 16, 0, 0, 8, false, {1, 1}, 1},
        {"TILE 0 leaves tiles unmatched", {8, 12}, 16, 0, 0, 0, false, {1, 1}, 0},
        {"TILE 2 needs equal TMEM hashes", {8, 12}, 16, 0, 0, 0, false, {1, 2}, 2},
        {"TILE 2 with equal hashes matches", {8, 12}, 16, 0, 4, 12, true, {3, 3}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        queue = std::make_unique<WorkloadQueue>();
        const uint32_t n = uint32_t(row.uls.size());
        for (uint32_t k = 0; k < n; k++) {
            Workload& w = slot(k);
            const uint32_t j = addCamera(w, identityMatrix());
            TransformGroup g;
            g.tile = row.tileMode;
            addWorld(w, identityMatrix(), g, {{0, 0, 0}});
            // The tile belongs to the draw call just added, so the call has to exist first.
            addTile(w, addCall(w, j, 0, 0), row.uls[k], row.hashes[k], row.maskTexels, row.cms);
        }
        const GameFrame::MatchResult result = matchChain(n);
        EXPECT_EQ(result.tilesChanged, row.changed);
        const TileMatch& t = frames[n - 1].workloadMatches[n - 1].tiles[0];
        // Rows in mode 1 have equal hashes throughout, so this formula says nothing of how that
        // mode treats differing ones. The hash comparison is put to work by the mode 2 rows.
        const bool matched = row.tileMode != 0 && row.hashes[n - 2] == row.hashes[n - 1];
        EXPECT_EQ(t.matched, matched ? 1 : 0);
        // An unmatched tile has no delta or base to compare, so the row ends here and its zeros
        // are mere fillers.
        if (!matched) continue;
        EXPECT_FLOAT_EQ(t.delta[0], row.delta);
        EXPECT_FLOAT_EQ(t.base[0], row.base);

        // The tile stage: the base at weight 0, the current value at 1.
        queue->tileProcessor.process(stage(n - 1, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(tileUls(queue->interpolationRows[n - 1].tiles[0]), row.base);
        // The same rows are written again, now at the far end of the blend, where the tile must
        // land on the game's own value whatever the base was.
        queue->tileProcessor.process(stage(n - 1, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(tileUls(queue->interpolationRows[n - 1].tiles[0]), row.uls[n - 1]);
    }
}

// The widescreen correction of the view-projection stage and when it applies.
TEST_F(Matching, TheAspectCorrectionWidensOnlyWhatItShould) {
    struct Row {
        const char* name;
        uint8_t aspect;
        FixedRect scissor;
        uint16_t origin;
        bool corrected;
    };
    // The pair gives one rectangle wider than tall and one taller than wide, which is the
    // distinction the automatic mode goes by.
    const FixedRect wide(0, 0, 1280, 960), tall(0, 0, 640, 960);
    const Row rows[] = {
        {"ASPECT 2 always", 2, tall, 1024, true},
        {"ASPECT 1 never", 1, wide, 2048, false},
        {"automatic: wider than tall, centred origin", 0, wide, 2048, true},
        {"automatic: taller than wide", 0, tall, 2048, false},
        {"automatic: another origin", 0, wide, 1024, false},
        {"a null scissor keeps plain copies", 2, FixedRect(), 2048, false},
    };
    float4x4 projection = identityMatrix();
    // Both entries lie in column 0, which makes the clip-space x of a row vector. The second one
    // is an off-centre term, so the test can tell a correction of the whole column from one of the
    // scale alone.
    projection.m[0][0] = 1.5f;
    projection.m[2][0] = 0.25f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        queue = std::make_unique<WorkloadQueue>();
        TransformGroup g;
        g.aspect = row.aspect;
        Workload& w = slot(0);
        const uint32_t j = addCamera(w, translation(1, 2, 3), 1, g, 0, projection);
        w.framebufferPairs[0].projections[j].scissor = row.scissor;
        // In the null row the pair still gets a real scissor, so the projection's own null
        // rectangle is what turns the correction off, even with ASPECT 2.
        w.framebufferPairs[0].scissorRect = row.scissor.isNull() ? wide : row.scissor;
        w.drawData.viewportOrigins[0] = row.origin;
        frames[0].reset(queue.get(), {0});
        // Frame 0 has no previous frame, so the projection is its own source for both rows. The
        // last argument, an aspect of 2, is what leads to the factor 0.5 below.
        queue->viewProjectionProcessor.process(stage(0, 0.0f, 1.0f, 2.0f));
        const InterpolationRows& rows_ = queue->interpolationRows[0];
        float4x4 expected = projection;
        if (row.corrected) {
            // The correction divides by the aspect: 1.5 becomes 0.75 and the off-centre 0.25
            // becomes 0.125. Scaling both keeps the off-centre view in proportion.
            expected.m[0][0] *= 0.5f;
            expected.m[2][0] *= 0.5f;
        }
        expectNear(rows_.projection[0], expected);
        expectNear(rows_.previousProjection[0], expected);
        // The view itself is not corrected, so the widening enters the product through the
        // projection alone.
        expectNear(rows_.viewProjection[0], translation(1, 2, 3) * expected);
    }
}

// The free camera replaces the perspective projections of its group only.
TEST_F(Matching, TheFreeCameraReplacesItsGroupsPerspectiveViews) {
    Workload& w = slot(0);
    addCamera(w, translation(1, 0, 0));    // perspective group 0
    addCamera(w, translation(2, 0, 0));    // perspective group 1
    addCamera(w, translation(3, 0, 0), 2); // orthographic group 0
    FrameSettings& settings = queue->frameSettings[0];
    settings.freeCamera = true;
    // Group numbers count within one kind of projection. The orthographic camera is number 0 of
    // its own list, so the number alone must not be enough to replace it.
    settings.freeCameraGroup = 0;
    settings.freeCameraView = translation(0, 9, 0);
    settings.freeCameraProjection = scaled(2, 2, 1);
    frames[0].reset(queue.get(), {0});
    EXPECT_TRUE(frames[0].usesFreeCamera(queue.get()));
    queue->viewProjectionProcessor.process(stage(0, 0.0f, 1.0f));
    const InterpolationRows& rows = queue->interpolationRows[0];
    expectNear(rows.view[0], translation(0, 9, 0));
    expectNear(rows.projection[0], scaled(2, 2, 1));
    expectNear(rows.viewProjection[0], translation(0, 9, 0) * scaled(2, 2, 1));
    expectNear(rows.view[1], translation(2, 0, 0));
    expectNear(rows.view[2], translation(3, 0, 0));
    // The answer follows the setting at the time of the call; the frame need not be reset to
    // notice the change.
    settings.freeCamera = false;
    EXPECT_FALSE(frames[0].usesFreeCamera(queue.get()));
    GameFrame empty;
    EXPECT_FALSE(empty.usesFreeCamera(queue.get()));
}

// Without a match every stage row is its source; an unmatched workload's world rows still
// get one matrix per transform.
TEST_F(Matching, UnmatchedFramesKeepTheirOwnTransforms) {
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = slot(k);
        addCamera(w, translation(0, 0, float(k)));
        addWorld(w, translation(float(k), 0, 0), groupWithId(0), {{0, 0, 0}});
        addWorld(w, translation(float(k), 1, 0), groupWithId(0), {{0, 0, 0}});
    }
    matchChain(2);
    const StageParams p = stage(1, 0.25f, 0.5f);
    queue->worldTransformProcessor.process(p);
    queue->viewProjectionProcessor.process(p);
    const InterpolationRows& rows = queue->interpolationRows[1];
    ASSERT_EQ(rows.world.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        // The two frames differ by 1 in x, so any blending of these id 0 transforms would show in
        // either row.
        expectNear(rows.world[i], slot(1).drawData.worldTransforms[i]);
        expectNear(rows.previousWorld[i], slot(1).drawData.worldTransforms[i]);
    }
    // The camera is matched (default group) and blends; a fresh frame without a previous one does not.
    expectNear(rows.view[0], translation(0, 0, 0.5f));
    // Frame 2 covers the same slot 1 but is not matched. The stage therefore writes into the same
    // rows as before, and the view goes back from the blended 0.5 to its own z = 1.
    frames[2].reset(queue.get(), {1});
    // Filled in directly, so the order is that of StageParams: the current weight 0.5 comes before
    // the previous weight 0.25.
    const StageParams alone{nullptr, queue.get(), &frames[2], nullptr, 0.5f, 0.25f, 1.0f};
    queue->viewProjectionProcessor.process(alone);
    expectNear(rows.view[0], translation(0, 0, 1));

    // The world uploads: rows 31, 29, 30, or without a previous frame the game's own matrices.
    queue->drawBuffers = std::make_unique<DrawBuffers>();
    // before is the expected source of the previous matrices. The inverse matrices come from the
    // stage rows in both cases, so they need no parameter.
    auto expectUploads = [&](const float4x4* current, const float4x4* before) {
        const auto& uploads = queue->worldTransformProcessor.currentUploads();
        ASSERT_EQ(uploads.size(), 3u);
        const void* data[3] = {current, before, rows.inverseWorld.data()};
        const BufferPair* targets[3] = {&queue->drawBuffers->buffers[DrawBuffers::WorldTransforms],
                                        &queue->interpolationBuffers.previousWorld,
                                        &queue->interpolationBuffers.inverseWorld};
        for (size_t i = 0; i < 3; i++) {
            // Addresses are compared and not contents: the upload must point at the given array
            // itself, so an equal copy would fail.
            EXPECT_EQ(static_cast<const void*>(uploads[i].data), data[i]) << i;
            EXPECT_EQ(uploads[i].target, targets[i]) << i;
            EXPECT_EQ(uploads[i].end, 2u);
            // Sixteen floats of 4 bytes make 64 bytes for one matrix, and the end of 2 covers both
            // transforms.
            EXPECT_EQ(uploads[i].stride, 64u);
            EXPECT_EQ(uploads[i].bufferFlags, uint32_t(facet::RenderBufferFlag::STORAGE));
        }
    };
    queue->worldTransformProcessor.upload(p);
    expectUploads(rows.world.data(), rows.previousWorld.data());
    queue->worldTransformProcessor.upload(alone);
    expectUploads(slot(1).drawData.worldTransforms.data(), slot(1).drawData.worldTransforms.data());
}

} // namespace

namespace {

// Indices recorded from display lists point anywhere: matching and the stages stay inside the
// records (the sanitizer build checks every access).
TEST_F(Matching, IndicesPastTheRecordsAreLeftAlone) {
    // Both frames carry the same stray indices, so the previous side of a lookup is put to the
    // proof as well as the current one.
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = slot(k);
        const uint32_t j = addCamera(w, identityMatrix());
        TransformGroup g = groupWithId(5);
        g.ordering = 0;
        g.vertex = g.texcoord = 1;
        addWorld(w, identityMatrix(), g, {{float(k), 0, 0}, {1, 0, 0}});
        addWorld(w, identityMatrix(), TransformGroup(), {{0, 0, 0}});
        DrawData& d = w.drawData;
        d.worldVertexStarts[1] = 900;   // past the vertices
        d.worldTransformGroups[1] = 77; // past the groups
        d.projTransformGroups[0] = 1000;
        d.faceIndices = {0, 4000};
        d.lookAtIndices[0] = 0xFFFF;
        d.rspLookAts.resize(1);
        DrawCall& call = addCall(w, j, 0, 40); // model matrices past the transforms
        call.geometryMode = 0x60000;
        // No tile is added at all, so the range of three from 50 lies wholly outside the list.
        call.tileIndex = 50;
        call.tileCount = 3;
        // The second call starts at face index 9 while the workload holds two, one of which
        // already names vertex 4000.
        addCall(w, j, 1, 1).faceIndexStart = 9;
        w.framebufferPairs[0].projections[j].transformIndex = 12; // past the cameras
    }
    EXPECT_NO_FATAL_FAILURE(matchChain(2));
    // An aspect other than 1 makes the view-projection stage consider the widescreen correction
    // too, with a projection whose camera index is out of range.
    const StageParams p = stage(1, 0.0f, 0.5f, 2.0f);
    queue->viewProjectionProcessor.process(p);
    queue->worldTransformProcessor.process(p);
    queue->tileProcessor.process(p);
    queue->lookAtProcessor.process(p);
    EXPECT_EQ(frames[1].workloadMatches[1].world[0].matched, 1) << "id 5 still pairs by id";
    // The rows follow the number of transforms, so a draw call that names matrices up to 40 adds
    // none.
    EXPECT_EQ(queue->interpolationRows[1].world.size(), 2u);
}

} // namespace
