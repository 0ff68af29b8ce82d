// Pipelines compiled as they are created, and the pipeline cache data that carries what was
// compiled into a later run, on devices of an interface of the test's own: under the validation
// layer of the shared one, the device compiles at first use, as without being asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "facet/vulkan_render_interface.hpp"
#include "test_shaders.hpp"
#include "vulkan_pipeline_compiler.hpp"

namespace facet::test {
namespace {

// Each test makes an interface and a device of its own, turns on compiling at creation where it
// needs it, creates pipelines and reads the compiler's counters. This struct keeps the pipelines
// together with their layouts, but not the shaders, which go when makePipelines returns. Since
// makePipelines builds from the same descriptions on each call, a second call asks for pipelines
// whose code is known already, and the skipped counts rest on that. As Vulkan requires, a test
// must let go of these objects before their device.
struct Pipelines {
    std::unique_ptr<RenderPipelineLayout> computeLayout, graphicsLayout;
    std::unique_ptr<RenderPipeline> compute, graphics;
};

// The fill compute pipeline and the flat-colour triangle pipeline of the rendering tests.
Pipelines makePipelines(RenderDevice* device) {
    Pipelines made;
    const FillLayout fillLayout;
    made.computeLayout = device->createPipelineLayout(fillLayout.desc);
    auto fill = makeShader(device, test_fill_comp, test_fill_comp_size);
    RenderComputePipelineDesc computeDesc;
    computeDesc.pipelineLayout = made.computeLayout.get();
    computeDesc.computeShader = fill.get();
    made.compute = device->createComputePipeline(computeDesc);

    const TriangleDesc triangle;
    made.graphicsLayout = device->createPipelineLayout(triangle.layoutDesc);
    auto vertexShader = makeShader(device, test_triangle_vert, test_triangle_vert_size);
    auto pixelShader = makeShader(device, test_flat_color_frag, test_flat_color_frag_size);
    made.graphics =
        device->createGraphicsPipeline(triangle.with(made.graphicsLayout.get(), vertexShader.get(), pixelShader.get()));
    return made;
}

TEST(VulkanPipelineCompiler, CompilesEachNewPipelineOnceAndAnEarlierRunsNotAgain) {
    VulkanInterface renderInterface{VulkanInterfaceOptions{}};
    ASSERT_NE(renderInterface.instance, VK_NULL_HANDLE);
    std::unique_ptr<RenderDevice> first = renderInterface.createDevice("");
    ASSERT_NE(first, nullptr);
    // The switch has to come before makePipelines, as only creations made after it are counted. A
    // false answer means this device leaves nothing to measure, so the test is skipped, not
    // failed.
    if (!first->compilePipelinesAtCreation(true)) {
        GTEST_SKIP() << "this driver compiles pipelines at creation itself, or keeps no code on disk";
    }
    // Borrowed from the device, so it dangles after first.reset() and is fetched anew from each
    // later device.
    VulkanPipelineCompiler* compiler = static_cast<VulkanDevice*>(first.get())->pipelineCompiler.get();
    Pipelines made = makePipelines(first.get());
    ASSERT_NE(made.compute, nullptr);
    ASSERT_NE(made.graphics, nullptr);
    // One compute pipeline and one graphics pipeline.
    EXPECT_EQ(compiler->compiledCount(), 2u);
    // The same pipelines again: their code is compiled already.
    Pipelines again = makePipelines(first.get());
    EXPECT_EQ(compiler->compiledCount(), 2u);
    // The second round adds nothing to the compiled count and two to the skipped count, one for
    // each pipeline found compiled.
    EXPECT_EQ(compiler->skippedCount(), 2u);
    // Taken while the device still exists and after both compiles, so the copy holds both
    // pipelines and outlives the device.
    const std::vector<uint8_t> data = first->getPipelineCacheData();
    ASSERT_FALSE(data.empty());
    // Pipelines and layouts are children of the device, so both sets go before it does.
    made = {};
    again = {};
    first.reset();

    // A later run: the data taken before or after the compiler is switched on.
    for (const bool dataFirst : {true, false}) {
        std::unique_ptr<RenderDevice> later = renderInterface.createDevice("");
        ASSERT_NE(later, nullptr);
        if (dataFirst) {
            EXPECT_TRUE(later->setPipelineCacheData(data));
        }
        ASSERT_TRUE(later->compilePipelinesAtCreation(true));
        if (!dataFirst) {
            EXPECT_TRUE(later->setPipelineCacheData(data));
        }
        compiler = static_cast<VulkanDevice*>(later.get())->pipelineCompiler.get();
        Pipelines loaded = makePipelines(later.get());
        EXPECT_NE(loaded.graphics, nullptr);
        // Each pass has a new device with its own counters. Nothing compiled and two skipped shows
        // that the code came from the data, and the streamed flag tells which order failed: 1 for
        // data first, 0 for data second.
        EXPECT_EQ(compiler->compiledCount(), 0u) << dataFirst;
        EXPECT_EQ(compiler->skippedCount(), 2u) << dataFirst;
        // What it saves holds the earlier run's pipelines still.
        EXPECT_EQ(later->getPipelineCacheData().size(), data.size());
    }
}

TEST(VulkanPipelineCompiler, APipelineLeftToItsFirstUseIsCompiledOnlyByALaterCreation) {
    VulkanInterface renderInterface{VulkanInterfaceOptions{}};
    ASSERT_NE(renderInterface.instance, VK_NULL_HANDLE);
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice("");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->compilesPipelinesAtCreation());
    if (!device->compilePipelinesAtCreation(true)) {
        GTEST_SKIP() << "this driver compiles pipelines at creation itself, or keeps no code on disk";
    }
    EXPECT_TRUE(device->compilesPipelinesAtCreation());
    VulkanPipelineCompiler* compiler = static_cast<VulkanDevice*>(device.get())->pipelineCompiler.get();
    const TriangleDesc triangle;
    auto layout = device->createPipelineLayout(triangle.layoutDesc);
    auto vertexShader = makeShader(device.get(), test_triangle_vert, test_triangle_vert_size);
    auto pixelShader = makeShader(device.get(), test_flat_color_frag, test_flat_color_frag_size);
    RenderGraphicsPipelineDesc desc = triangle.with(layout.get(), vertexShader.get(), pixelShader.get());
    desc.compileAtFirstUse = true;
    auto deferred = device->createGraphicsPipeline(desc);
    EXPECT_NE(deferred, nullptr);
    // A deferred creation must leave the count at 0.
    EXPECT_EQ(compiler->compiledCount(), 0u);
    desc.compileAtFirstUse = false;
    auto compiled = device->createGraphicsPipeline(desc);
    EXPECT_NE(compiled, nullptr);
    EXPECT_EQ(compiler->compiledCount(), 1u);
    // The same description without the flag is compiled now. Skipped staying at 0 proves that the
    // deferred creation did not mark the pipeline as compiled; otherwise this would read 0
    // compiled and 1 skipped.
    EXPECT_EQ(compiler->skippedCount(), 0u);
}

TEST(VulkanPipelineCompiler, ItsDevicesAreDestroyedOnceNoCompileIsUnderWayAndMadeAgainForTheNext) {
    VulkanInterface renderInterface{VulkanInterfaceOptions{}};
    ASSERT_NE(renderInterface.instance, VK_NULL_HANDLE);
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice("");
    ASSERT_NE(device, nullptr);
    if (!device->compilePipelinesAtCreation(true)) {
        GTEST_SKIP() << "this driver compiles pipelines at creation itself, or keeps no code on disk";
    }
    VulkanPipelineCompiler* compiler = static_cast<VulkanDevice*>(device.get())->pipelineCompiler.get();
    // Polls every 5 ms, because the companion is destroyed at some time after the compile and not
    // within the call. The final count decides the result, so running out of time gives false and
    // fails the expectation instead of hanging the test binary.
    auto waitForNoCompanion = [&] {
        // A hang guard far above the releaser's need.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (compiler->companionCount() != 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return compiler->companionCount() == 0;
    };
    const TriangleDesc triangle;
    auto layout = device->createPipelineLayout(triangle.layoutDesc);
    auto vertexShader = makeShader(device.get(), test_triangle_vert, test_triangle_vert_size);
    auto pixelShader = makeShader(device.get(), test_flat_color_frag, test_flat_color_frag_size);
    // Kept while compiles may follow.
    auto first = device->createGraphicsPipeline(triangle.with(layout.get(), vertexShader.get(), pixelShader.get()));
    ASSERT_EQ(compiler->compiledCount(), 1u);
    EXPECT_EQ(compiler->companionCount(), 1u);
    // The new lifetime has to reach the companion that is already idle: no compile follows before
    // the wait, so nothing else would prompt its release.
    compiler->setIdleCompanionLifetime(std::chrono::milliseconds(0));
    EXPECT_TRUE(waitForNoCompanion());
    // The next new pipeline is compiled on a device made for it, which goes again in turn.
    const FillLayout fillLayout;
    auto computeLayout = device->createPipelineLayout(fillLayout.desc);
    auto fill = makeShader(device.get(), test_fill_comp, test_fill_comp_size);
    RenderComputePipelineDesc computeDesc;
    computeDesc.pipelineLayout = computeLayout.get();
    computeDesc.computeShader = fill.get();
    // A compute pipeline this device has not seen, so it has to be compiled and not skipped, and
    // the count goes from 1 to 2. The companion count is not checked right after it, since with a
    // lifetime of zero the new companion may be gone already.
    auto second = device->createComputePipeline(computeDesc);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(compiler->compiledCount(), 2u);
    EXPECT_TRUE(waitForNoCompanion());
}

TEST(VulkanPipelineCompiler, PipelineCacheDataOfAnotherKindIsDropped) {
    VulkanInterface renderInterface{VulkanInterfaceOptions{}};
    ASSERT_NE(renderInterface.instance, VK_NULL_HANDLE);
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice("");
    ASSERT_NE(device, nullptr);
    const std::vector<uint8_t> data = device->getPipelineCacheData();
    ASSERT_FALSE(data.empty());
    // The unchanged data is accepted first, so the refusals below come from what was altered and
    // not from the data itself.
    EXPECT_TRUE(device->setPipelineCacheData(data));
    EXPECT_FALSE(device->setPipelineCacheData({}));
    // One byte short, with all the bytes before it intact.
    EXPECT_FALSE(device->setPipelineCacheData(std::vector<uint8_t>(data.begin(), data.end() - 1)));
    // Another device's: the pipeline-cache UUID in the driver's header differs.
    const uint8_t* uuid = static_cast<VulkanDevice*>(device.get())->physicalDeviceProperties.pipelineCacheUUID;
    const auto at = std::search(data.begin(), data.end(), uuid, uuid + VK_UUID_SIZE);
    // Without a match the write below would land past the end of the copy.
    ASSERT_NE(at, data.end());
    std::vector<uint8_t> otherDevice = data;
    // XOR with 0xFF flips all eight bits, so the byte differs whatever it held: 0x12 becomes 0xED.
    // One changed UUID byte is enough to make it another device's.
    otherDevice[size_t(at - data.begin())] ^= 0xFF;
    EXPECT_FALSE(device->setPipelineCacheData(otherDevice));
    std::vector<uint8_t> otherFormat = data;
    // Only the very first byte changes here; the UUID and the length stay right.
    otherFormat[0] ^= 0xFF;
    EXPECT_FALSE(device->setPipelineCacheData(otherFormat));
}

} // namespace
} // namespace facet::test
