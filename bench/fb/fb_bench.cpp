// Framebuffer conversion costs on whatever Vulkan device the machine has: a 320x240 RGBA16 image
// from RDRAM into a changes texture (full and comparing) and a render target encoded back into
// RDRAM, each beside a plain memcpy of the same 153,600 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "facet/vulkan_render_interface.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"

namespace {

using namespace Prism;

constexpr uint32_t kWidth = 320, kHeight = 240, kAddress = 0x100000, kRdramSize = 0x800000;
constexpr uint32_t kBytes = kWidth * kHeight * 2;

struct Rig {
    std::unique_ptr<facet::RenderInterface> renderInterface = createVulkanRenderInterface();
    std::unique_ptr<facet::RenderDevice> device = renderInterface ? renderInterface->createDevice("") : nullptr;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<ShaderLibrary> library;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(kRdramSize, 0);
    FramebufferManager manager;
    TexturePool pool;
    RenderTargetManager targets;
    Framebuffer* fb = nullptr;

    Rig() {
        if (device == nullptr) return;
        worker = std::make_unique<RenderWorker>(device.get(), "bench", facet::RenderCommandListType::DIRECT);
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), facet::RenderMultisampling());
        for (uint32_t i = 0; i < kBytes; ++i) rdram[kAddress + i] = uint8_t(i * 7);
        fb = manager.get(kAddress, 2, kWidth, kHeight);
        fb->ramBytes = kBytes;
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

bool ready(benchmark::State& state) {
    if (rig().device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return false;
    }
    return true;
}

void BM_MemcpyOfTheImage(benchmark::State& state) {
    std::vector<uint8_t> source(kBytes, 1), destination(kBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyOfTheImage);

// RDRAM to a changes texture, without comparison (no GPU round trip for the count), submitted and waited.
void BM_UploadFull(benchmark::State& state) {
    if (!ready(state)) return;
    Rig& r = rig();
    PooledTexture* pooled = r.pool.useTexture(r.worker.get(), false, kWidth, kHeight, false);
    for (auto _ : state) {
        RenderWorkerScope scope(r.worker.get());
        r.fb->copyRAMToTexture(r.worker.get(), pooled, r.rdram.data() + kAddress, kBytes, kHeight, 0, true,
                               r.library.get());
        r.fb->ramConverter.resetFrame();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_UploadFull)->Unit(benchmark::kMicrosecond);

// The comparing conversion after a write-back: counts the pixels the CPU changed (here 1,000).
void BM_ComparingUpload(benchmark::State& state) {
    if (!ready(state)) return;
    Rig& r = rig();
    PooledTexture* pooled = r.pool.useTexture(r.worker.get(), false, kWidth, kHeight, false);
    uint32_t changed = 0;
    uint8_t flip = 0;
    for (auto _ : state) {
        ++flip;
        for (uint32_t p = 0; p < 1000; ++p) r.rdram[kAddress + p * 2] = flip;
        RenderWorkerScope scope(r.worker.get());
        changed = r.fb->copyRAMToTexture(r.worker.get(), pooled, r.rdram.data() + kAddress, kBytes, kHeight, 0, false,
                                         r.library.get());
        // The next frame compares against this image.
        r.fb->ramConverter.resetFrame();
    }
    state.counters["changed"] = changed;
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_ComparingUpload)->Unit(benchmark::kMicrosecond);

// A render target encoded into RGBA16, read back and written into RDRAM.
void BM_WriteBack(benchmark::State& state) {
    if (!ready(state)) return;
    Rig& r = rig();
    RenderTarget* target = r.targets.get({kAddress, kWidth, 2, RenderTarget::UsageColor});
    {
        RenderWorkerScope scope(r.worker.get());
        target->resize(r.worker.get(), kWidth, kHeight);
        target->clearColor(r.worker.get());
    }
    for (auto _ : state) {
        {
            RenderWorkerScope scope(r.worker.get());
            r.fb->copyRenderTargetToRAM(r.worker.get(), target, kWidth, 0, kHeight, 0, 0, r.library.get());
        }
        r.fb->copyReadbackToRAM(r.rdram.data(), kRdramSize, kWidth, 0, kHeight);
        r.fb->ramConverter.resetFrame();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_WriteBack)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
