// Costs of the Vulkan implementation's hot paths: submissions, buffer creation through the
// allocator (pooled and not) and mapping. Runs on whatever device the machine has.
#include <benchmark/benchmark.h>

#include "facet/vulkan_render_interface.hpp"

namespace {

struct Device {
    std::unique_ptr<facet::RenderInterface> renderInterface = createVulkanRenderInterface();
    std::unique_ptr<facet::RenderDevice> device = renderInterface ? renderInterface->createDevice("") : nullptr;
};

Device& shared() {
    static Device device;
    return device;
}

facet::RenderDevice* deviceOrSkip(benchmark::State& state) {
    facet::RenderDevice* device = shared().device.get();
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
    }
    return device;
}

void BM_EmptySubmitAndWait(benchmark::State& state) {
    facet::RenderDevice* device = deviceOrSkip(state);
    if (device == nullptr) return;
    auto queue = device->createCommandQueue(facet::RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    for (auto _ : state) {
        queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }
}
BENCHMARK(BM_EmptySubmitAndWait);

void BM_CreateUploadBuffer(benchmark::State& state) {
    facet::RenderDevice* device = deviceOrSkip(state);
    if (device == nullptr) return;
    // A pool without a minimum frees its empty block, so each pooled buffer here pays for a block.
    std::unique_ptr<facet::RenderPool> pool;
    if (state.range(0) != 0) {
        facet::RenderPoolDesc poolDesc;
        poolDesc.heapType = facet::RenderHeapType::UPLOAD;
        pool = device->createPool(poolDesc);
    }
    facet::RenderBufferDesc desc;
    desc.size = 4096;
    desc.heapType = facet::RenderHeapType::UPLOAD;
    desc.flags = facet::RenderBufferFlag::VERTEX;
    for (auto _ : state) {
        auto buffer = pool ? pool->createBuffer(desc) : device->createBuffer(desc);
        benchmark::DoNotOptimize(buffer.get());
    }
}
BENCHMARK(BM_CreateUploadBuffer)->Arg(0)->Arg(1);

void BM_MapUnmap(benchmark::State& state) {
    facet::RenderDevice* device = deviceOrSkip(state);
    if (device == nullptr) return;
    facet::RenderBufferDesc desc;
    desc.size = 65536;
    desc.heapType = facet::RenderHeapType::UPLOAD;
    auto buffer = device->createBuffer(desc);
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer->map());
        buffer->unmap();
    }
}
BENCHMARK(BM_MapUnmap);

} // namespace

BENCHMARK_MAIN();
