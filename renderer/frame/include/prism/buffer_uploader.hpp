// Moves arrays the CPU appends to into GPU buffers: a "Prism Buffer" thread copies the changed
// element ranges into upload-heap staging buffers, and the owner records the staging-to-GPU
// copies with their barriers into its own command list.
//
// One frame: submit -> ... -> waitForPendingUploads -> recordPreCopyBarriers, recordCopies and
// recordPostCopyBarriers of every uploader into one list -> execute. Each upload's data stays
// alive and unchanged until waitForPendingUploads returns.
#pragma once

#include "facet/render_interface.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Prism {

struct RenderWorker;

// A staging buffer and its GPU buffer, both allocatedSize bytes; kept by the caller across frames
// and only ever grown.
struct BufferPair {
    std::unique_ptr<facet::RenderBuffer> stagingBuffer;
    std::unique_ptr<facet::RenderBuffer> gpuBuffer;
    std::vector<std::unique_ptr<facet::RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;
};

class BufferUploader {
public:
    struct Upload {
        const uint8_t* data = nullptr; // null: nothing to copy
        uint64_t begin = 0;            // first element changed since the last upload
        uint64_t end = 0;              // element count of the array
        uint64_t stride = 0;           // bytes per element
        uint32_t bufferFlags = 0;      // facet::RenderBufferFlag bits of the GPU buffer
        std::vector<facet::RenderFormat> viewFormats;
        BufferPair* target = nullptr;
    };

    // The buffers are made on the device of the worker that submits them.
    explicit BufferUploader(facet::RenderDevice* device);
    ~BufferUploader();
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    // Makes the buffers that are missing or too small (then the whole array is copied) and hands
    // the copy into staging to the thread.
    void submit(RenderWorker* worker, const std::vector<Upload>& uploads);
    void waitForPendingUploads();
    void recordPreCopyBarriers(RenderWorker* worker);
    void recordCopies(RenderWorker* worker);
    void recordPostCopyBarriers(RenderWorker* worker);

    // Bytes both buffers get for an array of the given size: 1.5 times, in 256-byte steps.
    static uint64_t allocationSizeFor(uint64_t bytes);
    const std::vector<Upload>& currentUploads() const { return uploads; }

private:
    void threadLoop();
    static bool copies(const Upload& upload) { return upload.data != nullptr && upload.begin < upload.end; }

    std::thread thread;
    std::atomic<uint8_t> running{0};
    uint8_t pending = 0;
    std::mutex uploadMutex;
    std::condition_variable uploadCondition;
    std::mutex pendingMutex;
    std::condition_variable pendingCondition;
    std::vector<Upload> uploads;
};

} // namespace Prism
