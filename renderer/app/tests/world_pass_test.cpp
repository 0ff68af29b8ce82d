// The world pass and the velocity uploads on lavapipe, with the validation layer on: two matched
// game frames go through the stages and the pass as an output frame would, and the world
// positions, normals and velocities are read back against the formula on the CPU.
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "synthetic_frames.hpp"

#include "vulkan_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Prism;
using namespace Prism::test;

namespace {

// Matrices here act on row vectors, so the translation sits in row 3 and x is read back as
// m[3][0].
float4x4 translation(float x, float y, float z) { return translationMatrix({x, y, z, 1.0f}); }

// Assembles by hand the parts of a WorkloadQueue that matching, the transform stages and the world
// pass need, on the device of the Vulkan fixture. No queue thread runs: each test fills slots 0
// and 1 as two successive game frames, matches them and drives the later steps itself.
class WorldPassTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the device is used.
        if (HasFatalFailure()) return;
        worker =
            std::make_unique<RenderWorker>(renderDevice, "Workload Graphics", facet::RenderCommandListType::DIRECT);
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(facet::test::vulkanContext().renderInterface.get(), renderDevice);
        queue = std::make_unique<WorkloadQueue>();
        queue->drawBuffers = std::make_unique<DrawBuffers>();
        queue->viewProjectionProcessor.setup(renderDevice);
        queue->worldTransformProcessor.setup(renderDevice);
        queue->tileProcessor.setup(renderDevice);
        queue->lookAtProcessor.setup(renderDevice);
        queue->worldProcessor = std::make_unique<RSPWorldProcessor>(renderDevice);
        drawUploader = std::make_unique<BufferUploader>(renderDevice);
    }

    // The members hold objects made from the device, so they go before the base class tears it
    // down. After an early return from SetUp the pointers are still null and resetting them does
    // nothing.
    void TearDown() override {
        drawUploader.reset();
        queue.reset();
        library.reset();
        worker.reset();
        VulkanTest::TearDown();
    }

    Workload& slot(uint32_t k) { return queue->workloads[k]; }

    // Frame 0 is first matched against an empty frame, so that it has gone through matching itself
    // before frame 1 is compared with it. Frame 1 writes its velocities into the draw data of slot
    // 1. They are also queued for upload when an uploader is given; without one the caller has to
    // upload the draw data afterwards.
    GameFrame::MatchResult matchTwo(BufferUploader* uploader = nullptr) {
        none.reset(queue.get(), {});
        frames[0].reset(queue.get(), {0});
        frames[0].matchPrevious(worker.get(), queue.get(), &none, nullptr);
        frames[1].reset(queue.get(), {1});
        return frames[1].matchPrevious(worker.get(), queue.get(), &frames[0], uploader);
    }

    std::vector<float> readBack(facet::RenderBuffer* buffer, size_t floats) {
        return readBackFloats(worker.get(), buffer, floats);
    }

    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<WorkloadQueue> queue;
    std::unique_ptr<BufferUploader> drawUploader;
    // frames[0] is the earlier game frame and frames[1] the later one, holding workload slots 0
    // and 1. Results such as workloadMatches are indexed by the slot, not by the position within
    // the frame.
    GameFrame frames[2];
    GameFrame none;
};

// Row vector times matrix. Translation is in row 3 and so is scaled by v[3]: points pass 1 there,
// and normals pass 0 to be turned without being moved.
std::array<float, 4> rowTimes(const std::array<float, 4>& v, const float4x4& m) {
    std::array<float, 4> r{};
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 4; k++) r[c] += v[k] * m.m[k][c];
    }
    return r;
}

// 65 vertices over two world transforms (two dispatch groups), the last vertex without a normal.
TEST_F(WorldPassTest, SixtyFiveVerticesEqualTheFormula) {
    // The odd count means that two equal groups cannot both be full, so the second one has to stop
    // at the vertex count.
    constexpr uint32_t Vertices = 65;
    TransformGroup moving = groupWithId(3);
    moving.ordering = 0;
    // The vertex flag asks for position deltas between the frames, which the velocity part of the
    // check needs. The two groups carry different ids, and each keeps its id in both frames.
    moving.vertex = 1;
    moving.position = moving.rotation = 1;
    TransformGroup turning = groupWithId(4);
    turning.ordering = 0;
    turning.vertex = 1;
    turning.position = turning.rotation = 1;
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = slot(k);
        addCamera(w, identityMatrix());
        std::vector<Float3> first, second;
        for (uint32_t v = 0; v < Vertices; v++) {
            // In the later frame every third vertex moves by 0.5 in x; vertex 0 goes from -3 to
            // -2.5. The first 40 vertices belong to transform 0 and the other 25 to transform 1.
            // As they are added in that order, v is also the index into the draw data.
            const Float3 p{float(v % 7) - 3.0f + (k == 1 && v % 3 == 0 ? 0.5f : 0.0f), float(v / 7) * 0.5f,
                           float(v % 5)};
            (v < 40 ? first : second).push_back(p);
        }
        addWorld(w, translation(4.0f * float(k), 1.0f, -2.0f), moving, first);
        // Transform 1 turns by 0.4 radians and rises by 1 between the frames, so it exercises
        // blended rotation, where transform 0 only slides 4 units in x.
        float4x4 turned = rotationMatrixY(0.4f * float(k));
        turned.setRow(3, {0.0f, float(k), 3.0f, 1.0f});
        addWorld(w, turned, turning, second);
        for (uint32_t v = 0; v < Vertices; v++) {
            // x stays within -127..127 and y within -100..99, so both fit a signed byte. z is
            // never 0, which leaves the last vertex, cleared below, as the only one without a
            // normal.
            const int8_t x = int8_t(int(v * 37 % 255) - 127), y = int8_t(int(v * 11 % 200) - 100),
                         z = int8_t(v % 2 == 0 ? 90 : -90);
            w.drawData.normCol[v] = {uint8_t(x), uint8_t(y), uint8_t(z), 0};
        }
        w.drawData.normCol[Vertices - 1] = {0, 0, 0, 0};
    }
    const GameFrame::MatchResult matching = matchTwo();
    // The reference further down reads the blended rows of both transforms, so an unmatched one
    // ends the test here.
    ASSERT_EQ(frames[1].workloadMatches[1].world[0].matched, 1);
    ASSERT_EQ(frames[1].workloadMatches[1].world[1].matched, 1);

    // One output frame at weights 0.25 and 0.75, as the workload thread renders it.
    const float previousWeight = 0.25f, currentWeight = 0.75f;
    Workload& w = slot(1);
    DrawBuffers& buffers = *queue->drawBuffers;
    // Gathering has to follow the matching: matchTwo got no uploader, so the velocities it wrote
    // reach the GPU only as part of this whole upload of the draw data.
    buffers.gather(w);
    buffers.submit(worker.get(), *drawUploader, w);
    const StageParams params{worker.get(), queue.get(), &frames[1], &frames[0], currentWeight, previousWeight, 1.0f};
    // The draw uploader stays first and the stages' uploaders follow, which is the order in which
    // the copies are recorded below. A later copy replaces rows written by an earlier one.
    std::vector<BufferUploader*> uploaders = {drawUploader.get()};
    for (BufferUploader* u : runTransformStages(params, matching, drawUploader.get())) uploaders.push_back(u);
    ASSERT_EQ(uploaders.size(), 3u) << "the view-projection and world stages run for a matched frame";
    // prepare sizes the outputs for the 65 vertices and reset puts the pass back to the first one.
    // Without a reset a set-up carries on behind the vertices already done, as the end of this
    // test shows.
    queue->worldOutputs.prepare(renderDevice, Vertices);
    queue->worldOutputs.reset();
    RSPWorldProcessor& pass = *queue->worldProcessor;
    pass.setup({worker.get(), uint32_t(w.drawData.vertexCount()), &buffers, &queue->interpolationBuffers,
                &queue->worldOutputs, currentWeight, previousWeight});
    EXPECT_EQ(pass.cb.vertexStart, 0u);
    EXPECT_EQ(pass.cb.vertexCount, Vertices);
    {
        RenderWorkerScope scope(worker.get());
        for (BufferUploader* u : uploaders) u->waitForPendingUploads();
        // As the frame records them: the stages' copies overwrite rows the draw uploader's wrote,
        // so each uploader's barrier comes right before its copies.
        for (BufferUploader* u : uploaders) {
            u->recordPreCopyBarriers(worker.get());
            u->recordCopies(worker.get());
        }
        // Several uploaders write the same buffers, so these barriers wait until the last copy is
        // recorded. The pass reads the buffers right after them.
        for (BufferUploader* u : uploaders) u->recordPostCopyBarriers(worker.get());
        pass.recordCommandList(worker.get(), library.get(), queue->worldOutputs);
    }
    // Each output row is four floats, hence Vertices * 4.
    const std::vector<float> positions = readBack(queue->worldOutputs.positions.buffer.get(), Vertices * 4);
    const std::vector<float> normals = readBack(queue->worldOutputs.normals.buffer.get(), Vertices * 4);
    const std::vector<float> velocities = readBack(queue->worldOutputs.velocities.buffer.get(), Vertices * 4);

    // The reference: the blended matrices the stage computed, applied as the pass's formula says.
    const InterpolationRows& rows = queue->interpolationRows[1];
    const DrawData& d = w.drawData;
    for (uint32_t v = 0; v < Vertices; v++) {
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        const uint32_t t = d.worldIndices[v];
        // Steps back from the current position by the part of the motion still to come: weight 1
        // gives the current position and weight 0 the previous one. For vertex 0, with x -2.5 and
        // velocity 0.5, weight 0.75 gives -2.625 and weight 0.25 gives -2.875.
        auto at = [&](float weight) {
            return std::array<float, 4>{d.pos[v][0] - d.vel[v][0] * (1 - weight),
                                        d.pos[v][1] - d.vel[v][1] * (1 - weight),
                                        d.pos[v][2] - d.vel[v][2] * (1 - weight), 1.0f};
        };
        const std::array<float, 4> now = rowTimes(at(currentWeight), rows.world[t]);
        const std::array<float, 4> before = rowTimes(at(previousWeight), rows.previousWorld[t]);
        // A vertex without a normal keeps (0, 0, 0, 1). Normalising it would divide by zero.
        std::array<float, 4> normal = {0, 0, 0, 1};
        // The bytes are stored unsigned and have to be read as signed: 129 stands for -127. The
        // fourth component is 0 so that the translation does not enter.
        const std::array<float, 4> n = {float(int8_t(d.normCol[v][0])), float(int8_t(d.normCol[v][1])),
                                        float(int8_t(d.normCol[v][2])), 0};
        if (n[0] != 0 || n[1] != 0 || n[2] != 0) {
            const std::array<float, 4> r = rowTimes(n, rows.inverseWorld[t]);
            const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            normal = {r[0] / length, r[1] / length, r[2] / length, 1.0f};
        }
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(positions[4 * v + c], now[c], 1e-4f) << "position " << c;
            EXPECT_NEAR(normals[4 * v + c], normal[c], 1e-5f) << "normal " << c;
            // Velocity covers the time between the two weights and combines vertex and transform
            // motion. For vertex 0, x is -2.625 + 3 = 0.375 now and -2.875 + 1 = -1.875 before, so
            // the velocity is 2.25. The fourth component is 1 - 1 = 0.
            EXPECT_NEAR(velocities[4 * v + c], now[c] - before[c], 1e-4f) << "velocity " << c;
        }
    }
    // The moved vertices' velocity rows, and the translation of transform 0 at weight 0.75.
    EXPECT_EQ(d.vel[0], (Float3{0.5f, 0, 0}));
    EXPECT_EQ(d.vel[1], (Float3{0, 0, 0}));
    // Transform 0 slides from x = 0 to 4, so weight 0.75 gives 3 and weight 0.25 gives 1.
    EXPECT_NEAR(rows.world[0].m[3][0], 3.0f, 1e-5f);
    EXPECT_NEAR(rows.previousWorld[0].m[3][0], 1.0f, 1e-5f);

    // A second set-up before the outputs are reset starts where the first ended and has nothing left.
    pass.setup({worker.get(), uint32_t(d.vertexCount()), &buffers, &queue->interpolationBuffers, &queue->worldOutputs,
                1.0f, 0.5f});
    EXPECT_EQ(pass.cb.vertexStart, Vertices);
    EXPECT_EQ(pass.cb.vertexCount, 0u);
    {
        RenderWorkerScope scope(worker.get());
        // Records the pass with zero vertices, which must not raise a validation message either.
        // The check below covers everything the test has recorded.
        pass.recordCommandList(worker.get(), library.get(), queue->worldOutputs);
    }
    EXPECT_TRUE(facet::test::takeValidationErrors().empty());
}

// Which velocity rows a matched world transform writes and uploads, by its VERT and TC flags.
TEST_F(WorldPassTest, VelocityRowsFollowTheVertexAndTexcoordFlags) {
    struct Row {
        const char* name;
        uint8_t vertex, texcoord;
        bool move, shift;
        bool lengthsDiffer;
        Float3 vel;
        Float2 tcVel;
        bool uploadsPositions, uploadsTexcoords;
    };
    // Position rows go up only if a vertex moved, while texture-coordinate rows go up whenever the
    // flag is set and the vertex counts agree, even if all deltas are zero. Flag 2 takes
    // texture-coordinate deltas only where the vertices stayed in place.
    const Row rows[] = {
        {"VERT 1: position deltas", 1, 0, true, true, false, {2, 0, 0}, {0, 0}, true, false},
        {"TC 1: texture-coordinate deltas", 0, 1, true, true, false, {0, 0, 0}, {0.5f, 0.25f}, false, true},
        {"TC 2 with moved vertices: no deltas, but the row goes up",
         0,
         2,
         true,
         true,
         false,
         {0, 0, 0},
         {0, 0},
         false,
         true},
        {"TC 2 with vertices in place", 0, 2, false, true, false, {0, 0, 0}, {0.5f, 0.25f}, false, true},
        {"nothing moved: TC still uploads", 1, 1, false, false, false, {0, 0, 0}, {0, 0}, false, true},
        {"other vertex counts compare nothing", 1, 1, true, true, true, {0, 0, 0}, {0, 0}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The helpers append to a workload, so both slots start empty for each row. Otherwise the
        // transforms of the row before would be matched as well.
        queue->workloads[0] = Workload();
        queue->workloads[1] = Workload();
        TransformGroup g = groupWithId(9);
        g.ordering = 0;
        g.vertex = row.vertex;
        g.texcoord = row.texcoord;
        for (uint32_t k = 0; k < 2; k++) {
            Workload& w = slot(k);
            addCamera(w, identityMatrix());
            // Only the later frame moves. Vertex 1 goes from x = 1 to 3, and its texture
            // coordinate from (1, 0) to (1.5, 0.25), which gives the deltas (2, 0, 0) and (0.5,
            // 0.25) of the table.
            const float m = k == 1 && row.move ? 2.0f : 0.0f, s = k == 1 && row.shift ? 1.0f : 0.0f;
            std::vector<Float3> p = {{m, 0, 0}, {1 + m, 0, 0}};
            std::vector<Float2> t = {{0.5f * s, 0.25f * s}, {1 + 0.5f * s, 0.25f * s}};
            // The later frame then has three vertices against two, so there is no pairing to take
            // deltas from.
            if (k == 1 && row.lengthsDiffer) {
                p.push_back({5, 5, 5});
                t.push_back({0, 0});
            }
            addWorld(w, identityMatrix(), g, p, t);
        }
        // A new uploader for each row, so that its list holds nothing but what this match queued.
        BufferUploader uploader(renderDevice);
        const GameFrame::MatchResult result = matchTwo(&uploader);
        const DrawData& d = slot(1).drawData;
        EXPECT_EQ(d.vel[1], row.vel);
        EXPECT_EQ(d.tcVel[1], row.tcVel);
        EXPECT_EQ(result.velocitiesUploaded, row.uploadsPositions || row.uploadsTexcoords);
        uploader.waitForPendingUploads();
        const std::vector<BufferUploader::Upload>& uploads = uploader.currentUploads();
        size_t next = 0;
        // Takes the uploads in order through next, positions before texture coordinates. The end
        // is counted in floats, not vertices: two vertices make 6 floats of position velocity and
        // 4 of texture-coordinate velocity. A failed ASSERT_LT leaves only the lambda, which still
        // prevents the read past the list.
        auto expectUpload = [&](DrawBuffers::Slot target, size_t floats) {
            ASSERT_LT(next, uploads.size());
            const BufferUploader::Upload& u = uploads[next++];
            EXPECT_EQ(u.target, &queue->drawBuffers->buffers[target]);
            EXPECT_EQ(u.end, floats);
            EXPECT_EQ(u.stride, 4u);
            EXPECT_EQ(u.bufferFlags, uint32_t(facet::RenderBufferFlag::FORMATTED));
            EXPECT_EQ(u.viewFormats, std::vector<facet::RenderFormat>{facet::RenderFormat::R32_FLOAT});
        };
        if (result.velocitiesUploaded) {
            if (row.uploadsPositions) expectUpload(DrawBuffers::Vel, d.vel.size() * 3);
            if (row.uploadsTexcoords) expectUpload(DrawBuffers::TcVel, d.tcVel.size() * 2);
            // Catches an upload beyond the expected ones.
            EXPECT_EQ(next, uploads.size());
        }
    }

    // A texture coordinate that wrapped moves by the short way round.
    queue->workloads[0] = Workload();
    queue->workloads[1] = Workload();
    TransformGroup g = groupWithId(9);
    g.ordering = 0;
    g.texcoord = 1;
    for (uint32_t k = 0; k < 2; k++) {
        addCamera(slot(k), identityMatrix());
        addWorld(slot(k), identityMatrix(), g, {{0, 0, 0}}, {{k == 0 ? 8000.0f : -80.0f, k == 0 ? 10.0f : 4100.0f}});
        // Sets the period after which a coordinate repeats. Both slots get the same one, so the
        // expected values do not depend on which frame's settings are read.
        queue->frameSettings[k].texcoordWrap[0] = 8092.0f;
        queue->frameSettings[k].texcoordWrap[1] = 8092.0f;
    }
    matchTwo();
    // From 8000 to -80 the plain difference is -8080, more than half the period of 8092, so one
    // period is added and 12 remains.
    EXPECT_FLOAT_EQ(slot(1).drawData.tcVel[0][0], -80.0f - 8000.0f + 8092.0f);
    // 4100 - 10 = 4090 is just over half the period, 4046, so one period is taken off and the
    // delta becomes -4002.
    EXPECT_FLOAT_EQ(slot(1).drawData.tcVel[0][1], 4090.0f - 8092.0f) << "past half the period";
}

} // namespace
