// The workload's draw ranges and its uploads per full sync, on lavapipe: each sync uploads only
// what the arrays gained since the last one, and a reset starts the record over. (The workload
// thread's side is with the output-frame tests.)
#include "prism/buffer_uploader.hpp"
#include "prism/dl/state.hpp"
#include "prism/frame_handover.hpp"
#include "prism/workload_queue.hpp"
#include "synthetic_frames.hpp"

#include "vulkan_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace Prism;
using namespace Prism::test;

namespace {

const BufferUploader::Upload* uploadInto(const BufferUploader& uploader, const BufferPair& target) {
    for (const BufferUploader::Upload& u : uploader.currentUploads()) {
        if (u.target == &target) return &u;
    }
    return nullptr;
}

void addDraw(Workload& w, uint32_t j, uint32_t primColor) {
    DrawCall& call = addCall(w, j, 0, 0);
    call.primColor[0] = std::bit_cast<float>(primColor);
    call.triangleCount = 0; // no faces: the records are what these tests follow
}

} // namespace

TEST(DrawRanges, EndAtTheArraysCountsStartWhereTheLastCommitLeftAndResetZeroesThem) {
    Workload w;
    const uint32_t j = addCamera(w, identityMatrix());
    addWorld(w, identityMatrix(), TransformGroup(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    addDraw(w, j, 1);
    addDraw(w, j, 2);
    w.updateDrawRanges();
    EXPECT_EQ(w.drawRanges[Workload::RowPos].start, 0u);
    EXPECT_EQ(w.drawRanges[Workload::RowPos].end, 3u);
    EXPECT_EQ(w.drawRanges[Workload::RowRDPParams].end, 2u);
    EXPECT_EQ(w.drawRanges[Workload::RowRenderParams].end, 2u);
    EXPECT_EQ(w.drawRanges[Workload::RowWorldTransforms].end, 1u);
    // Updating twice moves nothing but the ends.
    w.updateDrawRanges();
    EXPECT_EQ(w.drawRanges[Workload::RowPos].start, 0u);

    w.commitDrawRanges();
    addWorld(w, identityMatrix(), TransformGroup(), {{3, 0, 0}, {4, 0, 0}});
    addDraw(w, j, 3);
    w.updateDrawRanges();
    EXPECT_EQ(w.drawRanges[Workload::RowPos].start, 3u);
    EXPECT_EQ(w.drawRanges[Workload::RowPos].end, 5u);
    EXPECT_EQ(w.drawRanges[Workload::RowRDPParams].start, 2u);
    EXPECT_EQ(w.drawRanges[Workload::RowRDPParams].end, 3u);
    EXPECT_EQ(w.drawRanges[Workload::RowWorldTransforms].start, 1u);
    EXPECT_EQ(w.drawRanges[Workload::RowWorldTransforms].end, 2u);

    w.reset();
    for (uint32_t r = 0; r < Workload::DrawRowCount; r++) {
        EXPECT_EQ(w.drawRanges[r].start, 0u) << "row " << r;
        EXPECT_EQ(w.drawRanges[r].end, 0u) << "row " << r;
    }
}

class DrawUploadTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        worker =
            std::make_unique<RenderWorker>(renderDevice, "Framebuffer Graphics", facet::RenderCommandListType::DIRECT);
        uploader = std::make_unique<BufferUploader>(renderDevice);
        state = std::make_unique<State>(rdram.data(), &mi, nullptr, uint32_t(rdram.size()));
        state->deviceContext.worker = worker.get();
        state->deviceContext.bufferUploaders[0] = uploader.get();
    }

    void TearDown() override {
        state.reset();
        uploader.reset();
        worker.reset();
        VulkanTest::TearDown();
    }

    std::vector<float> readBack(const Workload& w, DrawBuffers::Slot slot, size_t floats) {
        return readBackFloats(worker.get(), w.drawBuffers->gpu(slot), floats);
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x400000);
    uint32_t mi = 0;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<State> state;
};

// A value the second sync does not upload still reads as the first sync left it on the GPU,
// while what the arrays gained is there; growing past the buffer copies the whole array again.
TEST_F(DrawUploadTest, EachSyncUploadsOnlyWhatTheArraysGained) {
    Workload w;
    const uint32_t j = addCamera(w, identityMatrix());
    addWorld(w, identityMatrix(), TransformGroup(), {{1, 2, 3}, {4, 5, 6}});
    // Two records leave the parameter buffer room for a third.
    addDraw(w, j, 11);
    addDraw(w, j, 12);
    uploadDrawData(*state, w);
    ASSERT_NE(w.drawBuffers, nullptr);
    EXPECT_EQ(w.drawRanges[Workload::RowPos].start, 2u) << "committed after the copies";
    DrawBuffers& b = *w.drawBuffers;
    EXPECT_EQ(readBack(w, DrawBuffers::Pos, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    w.drawData.pos[0] = {-1, -1, -1}; // changed in place: not the sync's to notice
    addWorld(w, identityMatrix(), TransformGroup(), {{7, 8, 9}});
    addDraw(w, j, 22);
    uploadDrawData(*state, w);
    const BufferUploader::Upload* pos = uploadInto(*uploader, b.buffers[DrawBuffers::Pos]);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->begin, 2u);
    EXPECT_EQ(pos->end, 3u);
    const BufferUploader::Upload* params = uploadInto(*uploader, b.buffers[DrawBuffers::RDPParams]);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->begin, 2u);
    EXPECT_EQ(params->end, 3u);
    const BufferUploader::Upload* views = uploadInto(*uploader, b.buffers[DrawBuffers::ViewProjTransforms]);
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->begin, views->end) << "the camera was uploaded by the first sync";
    EXPECT_EQ(readBack(w, DrawBuffers::Pos, 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const std::vector<float> records = readBack(w, DrawBuffers::RDPParams, 108);
    EXPECT_EQ(std::bit_cast<uint32_t>(records[0]), 11u);
    EXPECT_EQ(std::bit_cast<uint32_t>(records[72]), 22u) << "the third draw's record, 2 x 144 bytes on";

    // Past the buffer's room the uploader makes a new one and copies the array from its start.
    std::vector<Float3> many(400, Float3{5, 5, 5});
    addWorld(w, identityMatrix(), TransformGroup(), many);
    uploadDrawData(*state, w);
    const std::vector<float> grown = readBack(w, DrawBuffers::Pos, 12);
    EXPECT_EQ(grown[0], -1.0f) << "the whole array went into the new buffer";
    EXPECT_EQ(grown[9], 5.0f);

    // A reset record starts over: its next sync uploads everything into the same buffers.
    w.reset();
    addWorld(w, identityMatrix(), TransformGroup(), {{9, 9, 9}});
    uploadDrawData(*state, w);
    EXPECT_EQ(uploadInto(*uploader, b.buffers[DrawBuffers::Pos])->begin, 0u);
    EXPECT_EQ(readBack(w, DrawBuffers::Pos, 3), (std::vector<float>{9, 9, 9}));
}

// The sizes of the workload thread's output buffers (half again what the vertices need, in
// 256-byte steps), and which write offsets each reset clears.
TEST_F(DrawUploadTest, OutputBuffersGrowByHalfAgainAndEachResetClearsItsOwnOffsets) {
    Workload w;
    addWorld(w, identityMatrix(), TransformGroup(), std::vector<Float3>(100, Float3{0, 0, 0}));
    ProcessOutputs process;
    WorldOutputs world;
    w.updateOutputBuffers(worker.get(), process, world);
    EXPECT_EQ(process.screenPos.capacity, 2560u) << "24 x 100 rounded up to 256";
    EXPECT_EQ(process.texcoords.capacity, 1280u) << "12 x 100 rounded up to 256";
    EXPECT_EQ(world.positions.capacity, 2560u);
    facet::RenderBuffer* kept = process.screenPos.buffer.get();

    process.screenPos.written = process.texcoords.written = process.colors.written = 1600;
    world.positions.written = world.normals.written = world.velocities.written = 1600;
    w.updateOutputBuffers(worker.get(), process, world);
    EXPECT_EQ(process.screenPos.buffer.get(), kept) << "big enough: kept";
    EXPECT_EQ(process.screenPos.written, 1600u);

    Workload::resetProcessOutputs(process);
    EXPECT_EQ(process.screenPos.written + process.texcoords.written + process.colors.written, 0u);
    EXPECT_EQ(world.positions.written, 1600u) << "the world pass's outputs are not the vertex pass's";
    Workload::resetWorldOutputs(world);
    EXPECT_EQ(world.positions.written + world.normals.written + world.velocities.written, 0u);

    // 160 vertices need 2560 bytes, exactly the room: no new buffer; 161 need more.
    addWorld(w, identityMatrix(), TransformGroup(), std::vector<Float3>(60, Float3{0, 0, 0}));
    w.updateOutputBuffers(worker.get(), process, world);
    EXPECT_EQ(process.screenPos.capacity, 2560u);
    addWorld(w, identityMatrix(), TransformGroup(), {{0, 0, 0}});
    w.updateOutputBuffers(worker.get(), process, world);
    EXPECT_EQ(process.screenPos.capacity, 4096u) << "24 x 161 = 3864, rounded up to 256";
}
