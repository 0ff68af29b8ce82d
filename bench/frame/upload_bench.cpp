// A workload's draw-data upload on whatever Vulkan device the machine has, for a frame of 30,000
// vertices, 10,000 triangles and 300 draw calls: the whole frame gathered and uploaded (what every
// output frame did before the draw ranges), the full sync's upload of a fresh record, and an
// output frame's upload of a record the sync has uploaded (nothing left to copy). Each includes
// the GPU copies, submitted and waited for.
#include <benchmark/benchmark.h>

#include <memory>

#include "facet/vulkan_render_interface.hpp"
#include "prism/buffer_uploader.hpp"
#include "prism/dl/workload.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/render_worker.hpp"

namespace {

using namespace Prism;

// Member order matters: the device's initialiser reads the interface declared before it, and
// destruction runs in reverse, so the workload, uploader and worker go before the device.
struct UploadRig {
    std::unique_ptr<facet::RenderInterface> renderInterface = createVulkanRenderInterface();
    std::unique_ptr<facet::RenderDevice> device = renderInterface ? renderInterface->createDevice("") : nullptr;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<BufferUploader> uploader;
    Workload workload;

    // Without a device this returns early and leaves the worker and uploader null, so a benchmark
    // must pass ready() before using them.
    UploadRig() {
        if (device == nullptr) return;
        worker = std::make_unique<RenderWorker>(device.get(), "bench", facet::RenderCommandListType::DIRECT);
        uploader = std::make_unique<BufferUploader>(device.get());
        DrawData& d = workload.drawData;
        for (uint32_t t = 0; t < 100; t++) d.worldTransforms.push_back(translationMatrix({float(t), 0, 0, 1}));
        for (uint32_t v = 0; v < 30000; v++) {
            d.pos.push_back({float(v), 1, 2});
            d.vel.push_back({0, 0, 0});
            d.tc.push_back({float(v), 0});
            d.tcVel.push_back({0, 0});
            d.normCol.push_back({1, 2, 3, 4});
            d.viewProjIndices.push_back(0);
            // Spreads the vertices evenly over the 100 transforms: vertex 299 uses transform 0,
            // vertex 300 uses 1 and vertex 29,999 uses 99.
            d.worldIndices.push_back(uint16_t(v / 300));
            d.fogIndices.push_back(0);
            d.lightIndices.push_back(0);
            d.lightCounts.push_back(0);
            d.lookAtIndices.push_back(0);
            // One index per vertex, so no two triangles share a vertex: 30,000 indices make 10,000
            // triangles.
            d.faceIndices.push_back(v);
        }
        FramebufferPair& pair = workload.framebufferPairs[0];
        const uint32_t j = pair.addProjection(0, 1);
        for (uint32_t c = 0; c < 300; c++) {
            DrawCall call;
            call.uid = workload.drawCallCounter++;
            call.triangleCount = 33;
            pair.projections[j].drawCalls.push_back(call);
            pair.projections[j].drawCallCount++;
        }
    }

    // Pending uploads are waited for before any command is recorded, and the copies must stay
    // between their two sets of barriers. The scope ends with the function, so the GPU work falls
    // inside the caller's timing.
    void copyToGPU() {
        uploader->waitForPendingUploads();
        RenderWorkerScope scope(worker.get());
        uploader->recordPreCopyBarriers(worker.get());
        uploader->recordCopies(worker.get());
        uploader->recordPostCopyBarriers(worker.get());
    }
};

// Built on the first call and shared by the benchmarks here, so the draw ranges one of them leaves
// in the workload are still there for the next.
UploadRig& uploadRig() {
    static UploadRig r;
    return r;
}

bool ready(benchmark::State& state) {
    if (uploadRig().device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return false;
    }
    return true;
}

void BM_OutputFrameUploadOfTheWholeFrame(benchmark::State& state) {
    if (!ready(state)) return;
    UploadRig& r = uploadRig();
    // Lives across the iterations, so its construction is not timed.
    DrawBuffers buffers;
    for (auto _ : state) {
        buffers.gather(r.workload);
        buffers.submit(r.worker.get(), *r.uploader, r.workload);
        r.copyToGPU();
    }
}
BENCHMARK(BM_OutputFrameUploadOfTheWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_FullSyncUploadOfAFreshRecord(benchmark::State& state) {
    if (!ready(state)) return;
    UploadRig& r = uploadRig();
    for (auto _ : state) {
        // Forgets what the last iteration committed, so the whole record counts as new again;
        // without this only the first iteration would have data to copy.
        r.workload.drawRanges = {};
        r.workload.updateDrawRanges();
        r.workload.uploadDrawData(r.worker.get(), *r.uploader);
        r.copyToGPU();
        r.workload.commitDrawRanges();
    }
}
BENCHMARK(BM_FullSyncUploadOfAFreshRecord)->Unit(benchmark::kMicrosecond);

void BM_OutputFrameUploadAfterTheSync(benchmark::State& state) {
    if (!ready(state)) return;
    UploadRig& r = uploadRig();
    // One full upload before the timing, starting from cleared ranges so that the result does not
    // depend on which benchmark ran earlier.
    r.workload.drawRanges = {};
    r.workload.updateDrawRanges();
    r.workload.uploadDrawData(r.worker.get(), *r.uploader);
    r.copyToGPU();
    // Marks the record as uploaded. The loop below does not clear the ranges, so its iterations
    // time the bookkeeping and an empty submission.
    r.workload.commitDrawRanges();
    for (auto _ : state) {
        r.workload.updateDrawRanges();
        r.workload.uploadDrawData(r.worker.get(), *r.uploader);
        r.copyToGPU();
        r.workload.commitDrawRanges();
    }
}
BENCHMARK(BM_OutputFrameUploadAfterTheSync)->Unit(benchmark::kMicrosecond);

} // namespace
