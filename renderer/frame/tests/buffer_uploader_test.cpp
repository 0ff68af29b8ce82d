/*
 * Checks the uploader against a real device by comparing GPU memory with the source arrays. The
 * fixture's upload runs a whole frame's sequence, from submit through the recorded copies to the
 * wait for the GPU, and readBack then fetches the bytes in a submission of its own. Both share the
 * fixture's single worker and its one command list, so their scopes must not overlap. The size
 * test needs no device.
 */
#include "prism/buffer_uploader.hpp"
#include "prism/render_worker.hpp"

#include "vulkan_fixture.hpp"

#include <cstring>
#include <numeric>

using namespace Prism;

namespace {

class BufferUploaderTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (renderDevice != nullptr) {
            worker = std::make_unique<RenderWorker>(renderDevice, "Test Copy", facet::RenderCommandListType::DIRECT);
        }
    }
    void TearDown() override {
        // The worker's queue, list and fence came from the fixture's device, so they go before the
        // base class tears down.
        worker.reset();
        VulkanTest::TearDown();
    }

    // The GPU buffer's first bytes, copied back through a readback buffer.
    std::vector<uint8_t> readBack(facet::RenderBuffer* gpuBuffer, uint64_t size) {
        auto readback = makeBuffer(size, facet::RenderHeapType::READBACK);
        {
            // The inner block ends the scope before the buffer is mapped: its destructor submits
            // the copy and waits, so the bytes have arrived.
            RenderWorkerScope scope(worker.get());
            const facet::RenderBufferBarrier barrier{gpuBuffer, facet::RenderBufferAccess::READ};
            worker->commandList->barriers(facet::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
            worker->commandList->copyBufferRegion({readback.get(), 0}, {gpuBuffer, 0}, size);
        }
        std::vector<uint8_t> bytes(size);
        const facet::RenderRange range{0, size};
        std::memcpy(bytes.data(), readback->map(0, &range), size);
        readback->unmap(0, nullptr);
        return bytes;
    }

    void upload(BufferUploader& uploader, const std::vector<BufferUploader::Upload>& uploads) {
        uploader.submit(worker.get(), uploads);
        uploader.waitForPendingUploads();
        // Opened after the wait, so staging is filled before the copies are submitted when the
        // scope closes.
        RenderWorkerScope scope(worker.get());
        uploader.recordPreCopyBarriers(worker.get());
        uploader.recordCopies(worker.get());
        uploader.recordPostCopyBarriers(worker.get());
    }

    std::unique_ptr<RenderWorker> worker;
};

// 16-byte records whose bytes tell their index and field.
std::vector<uint8_t> records(size_t count, uint8_t salt) {
    std::vector<uint8_t> bytes(count * 16);
    for (size_t i = 0; i < bytes.size(); i++) {
        // Record 2, byte 3 with salt 5 gives 14 + 3 + 5 = 22; larger sums wrap at 256. A record
        // copied to the wrong place shows up because neighbours differ by 7.
        bytes[i] = static_cast<uint8_t>((i / 16) * 7 + (i % 16) + salt);
    }
    return bytes;
}

} // namespace

TEST(BufferUploaderSizes, GrowByHalfIn256ByteSteps) {
    EXPECT_EQ(BufferUploader::allocationSizeFor(0), 256u);
    EXPECT_EQ(BufferUploader::allocationSizeFor(10), 256u);
    EXPECT_EQ(BufferUploader::allocationSizeFor(171), 256u); // 3 x 171 = 513
    EXPECT_EQ(BufferUploader::allocationSizeFor(172), 512u); // 258, rounded up
    EXPECT_EQ(BufferUploader::allocationSizeFor(1600), 2560u);
    // 1536 is already six steps of 256, so rounding adds nothing.
    EXPECT_EQ(BufferUploader::allocationSizeFor(1024), 1536u);
}

TEST_F(BufferUploaderTest, HundredSmallUploadsReachGpuMemory) {
    BufferUploader uploader(renderDevice);
    // Sized up front, since each upload keeps a pointer to its pair.
    std::vector<BufferPair> pairs(100);
    std::vector<std::vector<uint8_t>> arrays;
    std::vector<BufferUploader::Upload> uploads;
    for (size_t i = 0; i < pairs.size(); i++) {
        // When arrays reallocates, the inner vectors are moved and keep their storage, so data
        // pointers taken earlier stay valid.
        arrays.push_back(records(1, static_cast<uint8_t>(i)));
        BufferUploader::Upload u;
        u.data = arrays.back().data();
        u.begin = 0;
        u.end = 1;
        u.stride = 16;
        u.bufferFlags = facet::RenderBufferFlag::STORAGE;
        u.target = &pairs[i];
        uploads.push_back(u);
    }
    upload(uploader, uploads);
    for (size_t i = 0; i < pairs.size(); i++) {
        ASSERT_EQ(pairs[i].allocatedSize, 256u);
        EXPECT_EQ(readBack(pairs[i].gpuBuffer.get(), 16), arrays[i]) << "upload " << i;
    }
}

TEST_F(BufferUploaderTest, HundredElementsOfOneArrayAtTheirOffsets) {
    BufferUploader uploader(renderDevice);
    BufferPair pair;
    std::vector<uint8_t> data = records(100, 3);
    BufferUploader::Upload u;
    u.data = data.data();
    u.end = 100;
    u.stride = 16;
    u.bufferFlags = facet::RenderBufferFlag::STORAGE | facet::RenderBufferFlag::FORMATTED;
    u.viewFormats = {facet::RenderFormat::R32_UINT};
    u.target = &pair;
    upload(uploader, {u});
    // 1600 bytes grow to 2400, rounded up to 2560.
    EXPECT_EQ(pair.allocatedSize, 2560u);
    EXPECT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(readBack(pair.gpuBuffer.get(), 1600), data);

    // Only the changed tail goes up again; the buffers stay.
    facet::RenderBuffer* gpu = pair.gpuBuffer.get();
    // Changes bytes 800 to 1599, exactly the range that begin = 50 sends; the first half must
    // survive from the earlier upload.
    for (size_t i = 50 * 16; i < data.size(); i++) {
        data[i] ^= 0xFF;
    }
    u.begin = 50;
    upload(uploader, {u});
    EXPECT_EQ(pair.gpuBuffer.get(), gpu);
    EXPECT_EQ(readBack(pair.gpuBuffer.get(), 1600), data);

    // Growing past the allocation makes new buffers and copies from element 0.
    std::vector<uint8_t> bigger = records(200, 9);
    u.data = bigger.data();
    // The array now takes 3200 bytes, more than the 2560 allocated, so submit has to override this
    // begin. Left at 150, it would leave elements 0 to 149 of the new buffer unfilled.
    u.begin = 150;
    u.end = 200;
    upload(uploader, {u});
    EXPECT_EQ(pair.allocatedSize, 4864u); // 3200 x 1.5 = 4800, rounded up
    EXPECT_EQ(uploader.currentUploads()[0].begin, 0u);
    EXPECT_EQ(readBack(pair.gpuBuffer.get(), 3200), bigger);
}

TEST_F(BufferUploaderTest, NothingToCopyStillGetsBuffers) {
    BufferUploader uploader(renderDevice);
    BufferPair unchanged, none;
    std::vector<uint8_t> bytes = records(1, 5);
    BufferUploader::Upload a;
    a.data = bytes.data();
    // begin equals end, so by itself this asks for no copy; the first submit finds no GPU buffer
    // and resets begin to 0, which sends all 16 bytes.
    a.begin = 16;
    a.end = 16;
    a.stride = 1;
    a.target = &unchanged;
    BufferUploader::Upload b;
    // data stays null, so the 40 bytes only set the size of the buffers and nothing is copied into
    // them.
    b.end = 10;
    b.stride = 4;
    b.target = &none;
    // New buffers take the whole array, whatever begin said.
    upload(uploader, {a, b});
    EXPECT_EQ(readBack(unchanged.gpuBuffer.get(), 16), bytes);
    EXPECT_NE(none.stagingBuffer, nullptr);
    EXPECT_NE(none.gpuBuffer, nullptr);
    EXPECT_EQ(none.allocatedSize, 256u);

    // With the buffers there, begin == end copies nothing.
    const std::vector<uint8_t> before = bytes;
    // Overwrites the source so that an unwanted copy would show in the read-back. The local a
    // still has begin 16, because submit changed only its own copy.
    bytes.assign(bytes.size(), 0xEE);
    upload(uploader, {a, b});
    EXPECT_EQ(readBack(unchanged.gpuBuffer.get(), 16), before);
}

TEST_F(BufferUploaderTest, WaitWithoutSubmitAndQuickDestruction) {
    {
        BufferUploader uploader(renderDevice);
        // pending starts at 0, so this returns without any submit.
        uploader.waitForPendingUploads();
    }
    // Destroyed before its thread ever ran: the thread still stops.
    for (int i = 0; i < 20; i++) {
        BufferUploader uploader(renderDevice);
    }
}
