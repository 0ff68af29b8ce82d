/*
 * Caller and copy thread share one list, uploads. submit stores the list, makes or enlarges the
 * buffers and sets pending; the thread wakes, copies each changed byte range into staging and
 * clears pending, which releases waitForPendingUploads. The three record methods then walk the
 * same list, so they see the begin that submit may have reset to 0. The next submit overwrites the
 * list, so its copies must be recorded before that.
 */
#include "prism/buffer_uploader.hpp"

#include "prism/render_worker.hpp"
#include "prism/support.hpp"

#include <cstring>

namespace Prism {

BufferUploader::BufferUploader(facet::RenderDevice*) {
    // Raised before the thread starts, so an uploader destroyed at once still stops its thread.
    running = 1;
    // Started in the body because the mutexes and conditions are declared after thread: an
    // initializer would start the loop before they exist.
    thread = std::thread(&BufferUploader::threadLoop, this);
}

BufferUploader::~BufferUploader() {
    {
        // Taking the mutex keeps the change from falling between the thread's check of running and
        // its sleep, where the notification would be lost and join would hang.
        std::lock_guard lock(uploadMutex);
        running = 0;
    }
    uploadCondition.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    uploads.clear();
}

uint64_t BufferUploader::allocationSizeFor(uint64_t bytes) {
    // Gives an empty array 256 bytes, where the formula below would yield 0.
    if (3 * bytes < 514) {
        return 256;
    }
    // 3200 bytes grow to 4800, then (4800 + 255) / 256 = 19 steps make 4864.
    const uint64_t grown = 3 * bytes / 2;
    return (grown + 255) / 256 * 256;
}

void BufferUploader::submit(RenderWorker* worker, const std::vector<Upload>& list) {
    {
        std::lock_guard lock(uploadMutex);
        if (&list != &uploads) {
            uploads = list;
        }
        for (Upload& upload : uploads) {
            BufferPair& target = *upload.target;
            const uint64_t bytes = upload.end * upload.stride;
            const bool grow = upload.data != nullptr && upload.begin < upload.end && target.allocatedSize < bytes;
            // A missing GPU buffer is made even when there is nothing to copy, so the target can
            // be used afterwards.
            if (target.gpuBuffer == nullptr || grow) {
                // The views were made from the old GPU buffer, so they go before it is replaced.
                target.formattedViews.clear();
                target.allocatedSize = allocationSizeFor(bytes);
                target.stagingBuffer =
                    worker->device->createBuffer({target.allocatedSize, facet::RenderHeapType::UPLOAD, 0});
                target.gpuBuffer = worker->device->createBuffer(
                    {target.allocatedSize, facet::RenderHeapType::DEFAULT, upload.bufferFlags});
                for (facet::RenderFormat format : upload.viewFormats) {
                    target.formattedViews.push_back(target.gpuBuffer->createBufferFormattedView(format));
                }
                // New buffers hold none of the earlier elements. This changes the uploader's own
                // entry, not the caller's list.
                upload.begin = 0;
            }
        }
        pending = 1;
    }
    uploadCondition.notify_all();
}

void BufferUploader::waitForPendingUploads() {
    std::unique_lock lock(pendingMutex);
    pendingCondition.wait(lock, [this] { return pending == 0; });
}

void BufferUploader::threadLoop() {
    setCurrentThreadName("Prism Buffer");
    while (running) {
        std::unique_lock lock(uploadMutex);
        uploadCondition.wait(lock, [this] { return !running || pending != 0; });
        if (!running) {
            break;
        }
        // uploadMutex stays held during the copies, so a submit meanwhile blocks instead of
        // changing the list or its buffers.
        for (const Upload& upload : uploads) {
            if (!copies(upload)) {
                continue;
            }
            facet::RenderBuffer* staging = upload.target->stagingBuffer.get();
            auto* p = static_cast<uint8_t*>(staging->map(0, nullptr));
            // Offsets count from element 0 in both source and staging: elements 50 to 100 of 16
            // bytes are bytes 800 to 1600.
            const uint64_t first = upload.begin * upload.stride;
            const uint64_t last = upload.end * upload.stride;
            if (p != nullptr) {
                std::memcpy(p + first, upload.data + first, last - first);
                const facet::RenderRange written{first, last};
                staging->unmap(0, &written);
            }
        }
        {
            std::lock_guard pendingLock(pendingMutex);
            pending = 0;
        }
        pendingCondition.notify_all();
    }
}

namespace {

std::vector<facet::RenderBufferBarrier>& barrierScratch() {
    // Keeps its capacity between calls; the next call on the same thread empties it, so a caller
    // must finish with the list first.
    thread_local std::vector<facet::RenderBufferBarrier> barriers;
    barriers.clear();
    return barriers;
}

} // namespace

void BufferUploader::recordPreCopyBarriers(RenderWorker* worker) {
    auto& barriers = barrierScratch();
    for (const Upload& upload : uploads) {
        if (copies(upload)) {
            barriers.push_back({upload.target->gpuBuffer.get(), facet::RenderBufferAccess::WRITE});
        }
    }
    if (!barriers.empty()) {
        worker->commandList->barriers(facet::RenderBarrierStage::COPY, barriers.data(),
                                      static_cast<uint32_t>(barriers.size()), nullptr, 0);
    }
}

void BufferUploader::recordCopies(RenderWorker* worker) {
    for (const Upload& upload : uploads) {
        if (copies(upload)) {
            const uint64_t offset = upload.begin * upload.stride;
            worker->commandList->copyBufferRegion({upload.target->gpuBuffer.get(), offset},
                                                  {upload.target->stagingBuffer.get(), offset},
                                                  (upload.end - upload.begin) * upload.stride);
        }
    }
}

void BufferUploader::recordPostCopyBarriers(RenderWorker* worker) {
    auto& barriers = barrierScratch();
    for (const Upload& upload : uploads) {
        if (copies(upload)) {
            barriers.push_back({upload.target->gpuBuffer.get(), facet::RenderBufferAccess::READ});
        }
    }
    if (!barriers.empty()) {
        worker->commandList->barriers(facet::RenderBarrierStage::GRAPHICS | facet::RenderBarrierStage::COMPUTE |
                                          facet::RenderBarrierStage::COPY,
                                      barriers.data(), static_cast<uint32_t>(barriers.size()), nullptr, 0);
    }
}

} // namespace Prism
