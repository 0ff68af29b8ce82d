// Costs of the Vulkan implementation's hot paths: submissions, buffer creation through the
// allocator (pooled and not), mapping, and recording draws with descriptor changes into a command
// list next to the same recording made with raw Vulkan calls. Runs on whatever device the machine has.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"

// Measures the CPU cost of the Vulkan render interface in isolated steps and compares its draw
// recording with hand-written Vulkan. The benchmarks share one lazily created device and skip
// themselves when there is none. Both recording benchmarks build the same DrawScene, record 10,000
// draws per iteration and never submit them, so no GPU work enters their figures. A replaced
// global operator new counts heap allocations, and reportDraws turns the difference since a
// snapshot into a per-draw counter. That snapshot has to follow one warm-up recording.
extern const unsigned char bench_triangle_vert[];
extern const unsigned long long bench_triangle_vert_size;
extern const unsigned char bench_flat_color_frag[];
extern const unsigned long long bench_flat_color_frag_size;

// Heap allocations of the whole process, to show that steady-state recording makes none.
namespace {
// Atomic because threads other than the benchmark's may allocate too. Its constant initialisation
// means that allocations made before main are already counted correctly.
std::atomic<uint64_t> heapAllocations{0};
}

// The default operator new[] forwards here, so array allocations are counted as well. Direct
// malloc calls and over-aligned new do not pass through this function and stay out of the count.
void* operator new(std::size_t size) {
    // Relaxed order is enough, since only the total matters and no other data is published through
    // it.
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
    // asks for one.
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement operator new above takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// Sized deallocation needs its own replacement so that it also ends in free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Member order matters: the device is created from renderInterface, and reverse destruction
// releases the device first.
struct Device {
    std::unique_ptr<facet::RenderInterface> renderInterface = createVulkanRenderInterface();
    // A failed interface leaves this null instead of being dereferenced, and deviceOrSkip reports
    // both cases in the same way.
    std::unique_ptr<facet::RenderDevice> device = renderInterface ? renderInterface->createDevice("") : nullptr;
};

// The function-local static creates the device on first use and keeps it until exit, so no timed
// loop pays for device creation.
Device& shared() {
    static Device device;
    return device;
}

// SkipWithError only marks the run and does not leave the benchmark function. Callers must
// therefore test for null and return before they touch the device.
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
        // No command lists or semaphores are passed, only the fence, so the figure is the bare
        // round trip of a submission. Waiting in the same iteration lets one fence serve every
        // submission.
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
    // Argument 0 creates buffers straight from the device, and argument 1 goes through an upload
    // pool.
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
        // The buffer dies at the end of each iteration, so its release is timed together with its
        // creation.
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
        // Each map is paired with an unmap, so the mapping does not pile up over the iterations.
        buffer->unmap();
    }
}
BENCHMARK(BM_MapUnmap);

// What both recordings draw with: a 64 x 64 target, a pipeline whose layout has one uniform-buffer
// set, and several sets to switch between.
struct DrawScene {
    // Draw i uses set i % 16, so two draws in a row never share a set: draw 15 uses set 15 and
    // draw 16 uses set 0. With a count of 1 every bind after the first would repeat the same set.
    static constexpr uint32_t SetCount = 16;
    static constexpr uint32_t DrawCount = 10000;

    // Members are destroyed in reverse order, so the sets go before the constants buffer they
    // refer to, and the framebuffer goes before its target.
    facet::RenderDevice* device = nullptr;
    std::unique_ptr<facet::RenderCommandQueue> queue;
    std::unique_ptr<facet::RenderTexture> target;
    std::unique_ptr<facet::RenderFramebuffer> framebuffer;
    std::unique_ptr<facet::RenderBuffer> vertices;
    std::unique_ptr<facet::RenderBuffer> constants;
    std::unique_ptr<facet::RenderPipelineLayout> layout;
    std::unique_ptr<facet::RenderPipeline> pipeline;
    std::vector<std::unique_ptr<facet::RenderDescriptorSet>> sets;
    facet::RenderViewport viewport = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
    facet::RenderRect scissor = {0, 0, 64, 64};
    float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};

    explicit DrawScene(facet::RenderDevice* device) : device(device) {
        queue = device->createCommandQueue(facet::RenderCommandListType::DIRECT);
        facet::RenderTextureDesc textureDesc;
        textureDesc.dimension = facet::RenderTextureDimension::TEXTURE_2D;
        textureDesc.width = textureDesc.height = 64;
        textureDesc.depth = textureDesc.mipLevels = textureDesc.arraySize = 1;
        textureDesc.format = facet::RenderFormat::R8G8B8A8_UNORM;
        textureDesc.flags = facet::RenderTextureFlag::RENDER_TARGET;
        target = device->createTexture(textureDesc);
        // The description keeps only a pointer to this local array, so the array must live until
        // createFramebuffer has returned.
        const facet::RenderTexture* attachments[] = {target.get()};
        facet::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebufferDesc);

        facet::RenderBufferDesc bufferDesc;
        bufferDesc.size = 256;
        bufferDesc.heapType = facet::RenderHeapType::UPLOAD;
        bufferDesc.flags = facet::RenderBufferFlag::VERTEX;
        vertices = device->createBuffer(bufferDesc);
        // The same description is reused with only the usage flag changed, so both buffers are
        // 256-byte upload buffers. Their contents are never written, which is harmless because the
        // recordings are not executed.
        bufferDesc.flags = facet::RenderBufferFlag::CONSTANT;
        constants = device->createBuffer(bufferDesc);

        facet::RenderDescriptorRange range;
        range.type = facet::RenderDescriptorRangeType::CONSTANT_BUFFER;
        range.count = 1;
        facet::RenderDescriptorSetDesc setDesc;
        setDesc.descriptorRanges = &range;
        setDesc.descriptorRangesCount = 1;
        facet::RenderPushConstantRange pushRange;
        // Sixteen bytes are the four floats of color. The size and the pixel stage must agree with
        // the push constants in both recordings.
        pushRange.size = 16;
        pushRange.stageFlags = facet::RenderShaderStageFlag::PIXEL;
        facet::RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.pushConstantRanges = &pushRange;
        layoutDesc.pushConstantRangesCount = 1;
        layoutDesc.descriptorSetDescs = &setDesc;
        layoutDesc.descriptorSetDescsCount = 1;
        layout = device->createPipelineLayout(layoutDesc);
        for (uint32_t i = 0; i < SetCount; i++) {
            sets.push_back(device->createDescriptorSet(setDesc));
            // Every set points at the same first 16 bytes of constants. The sets differ as
            // objects, which is what makes each bind a real change.
            sets.back()->setBuffer(0, constants.get(), 16);
        }

        // The shader objects are locals and are gone when the constructor returns, so they serve
        // only the pipeline creation below.
        auto vertexShader = device->createShader(bench_triangle_vert, bench_triangle_vert_size, "main",
                                                 facet::RenderShaderFormat::SPIRV);
        auto pixelShader = device->createShader(bench_flat_color_frag, bench_flat_color_frag_size, "main",
                                                facet::RenderShaderFormat::SPIRV);
        // One R32G32_FLOAT element takes 8 bytes, so the three vertices of a draw need 24 bytes,
        // the size of the vertex view used later.
        facet::RenderInputSlot slot{0, 8, facet::RenderInputSlotClassification::PER_VERTEX_DATA};
        facet::RenderInputElement element;
        element.format = facet::RenderFormat::R32G32_FLOAT;
        facet::RenderGraphicsPipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout.get();
        pipelineDesc.vertexShader = vertexShader.get();
        pipelineDesc.pixelShader = pixelShader.get();
        pipelineDesc.renderTargetFormat[0] = facet::RenderFormat::R8G8B8A8_UNORM;
        pipelineDesc.renderTargetCount = 1;
        pipelineDesc.inputSlots = &slot;
        pipelineDesc.inputSlotsCount = 1;
        pipelineDesc.inputElements = &element;
        pipelineDesc.inputElementsCount = 1;
        pipeline = device->createGraphicsPipeline(pipelineDesc);
    }
};

void reportDraws(benchmark::State& state, uint64_t allocationsBefore) {
    const double draws = double(state.iterations()) * DrawScene::DrawCount;
    // The rate and invert flags together give elapsed time divided by draws. For example, 100
    // iterations are 1,000,000 draws, and 0.05 s for them gives 5e-8 s, shown as 50n.
    state.counters["ns_per_draw"] =
        benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The count covers the whole process, so allocations by the harness or by other threads after
    // the snapshot are included as well.
    state.counters["allocs_per_draw"] = double(heapAllocations.load() - allocationsBefore) / draws;
}

void BM_RecordDrawsCommandList(benchmark::State& state) {
    facet::RenderDevice* device = deviceOrSkip(state);
    if (device == nullptr) return;
    DrawScene scene(device);
    auto list = scene.queue->createCommandList();
    facet::RenderVertexBufferView view{{scene.vertices.get(), 0}, 24};
    auto record = [&] {
        list->begin();
        list->setFramebuffer(scene.framebuffer.get());
        list->setPipeline(scene.pipeline.get());
        list->setGraphicsPipelineLayout(scene.layout.get());
        list->setViewports(&scene.viewport, 1);
        list->setScissors(&scene.scissor, 1);
        list->setGraphicsPushConstants(0, scene.color);
        list->setVertexBuffers(0, &view, 1, nullptr);
        for (uint32_t i = 0; i < DrawScene::DrawCount; i++) {
            // Binding a set before every draw makes the figure cover a descriptor change plus a
            // draw, as in the raw version.
            list->setGraphicsDescriptorSet(scene.sets[i % DrawScene::SetCount].get(), 0);
            list->drawInstanced(3, 1, 0, 0);
        }
        list->end();
    };
    record(); // grows the per-thread scratch arrays once
    // Taken after the warm-up, so that growth on first use does not count as steady-state
    // allocation.
    const uint64_t allocationsBefore = heapAllocations.load();
    for (auto _ : state) {
        // The list is recorded again without having been submitted, so there is no execution to
        // wait for before begin.
        record();
    }
    reportDraws(state, allocationsBefore);
}
BENCHMARK(BM_RecordDrawsCommandList)->Unit(benchmark::kMillisecond);

void BM_RecordDrawsRawVulkan(benchmark::State& state) {
    using namespace facet::vkfn;
    facet::RenderDevice* device = deviceOrSkip(state);
    if (device == nullptr) return;
    DrawScene scene(device);
    // These downcasts are unchecked. They hold because shared() creates its device through
    // createVulkanRenderInterface, so the objects made from it are the Vulkan classes whose raw
    // handles are read here.
    auto* vulkanDevice = static_cast<facet::VulkanDevice*>(device);
    auto* queue = static_cast<facet::VulkanCommandQueue*>(scene.queue.get());
    auto* framebuffer = static_cast<facet::VulkanFramebuffer*>(scene.framebuffer.get());
    const VkPipeline pipeline = static_cast<facet::VulkanPipeline*>(scene.pipeline.get())->vk;
    const VkPipelineLayout layout = static_cast<facet::VulkanPipelineLayout*>(scene.layout.get())->vk;
    VkDescriptorSet sets[DrawScene::SetCount];
    for (uint32_t i = 0; i < DrawScene::SetCount; i++) {
        sets[i] = static_cast<facet::VulkanDescriptorSet*>(scene.sets[i].get())->vk;
    }
    const VkBuffer vertexBuffer = static_cast<facet::VulkanBuffer*>(scene.vertices.get())->vk;

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Without this flag the pool would not allow vkResetCommandBuffer on a single buffer, which
    // record does each time.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queue->familyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    vkCreateCommandPool(vulkanDevice->vk, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(vulkanDevice->vk, &allocateInfo, &commandBuffer);

    auto record = [&] {
        // A reset is valid only while the buffer is not pending execution, which holds because it
        // is never submitted.
        vkResetCommandBuffer(commandBuffer, 0);
        VkCommandBufferBeginInfo beginInfo{};
        beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &beginInfo);
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        // Viewport, scissor, push constants and vertex binding repeat the values given to the
        // command list. A change to one recording must be made in the other too, or the two
        // figures stop being comparable.
        const VkViewport viewport = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
        const VkRect2D scissor = {{0, 0}, {64, 64}};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        // The fragment stage and the 16 bytes must match the range declared in DrawScene's
        // pipeline layout.
        vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, scene.color);
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
        VkRenderPassBeginInfo passInfo{};
        passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        passInfo.renderPass = framebuffer->renderPass;
        passInfo.framebuffer = framebuffer->vk;
        // Covers the whole 64 x 64 target.
        passInfo.renderArea.extent = {64, 64};
        vkCmdBeginRenderPass(commandBuffer, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
        for (uint32_t i = 0; i < DrawScene::DrawCount; i++) {
            vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1,
                                    &sets[i % DrawScene::SetCount], 0, nullptr);
            vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        }
        vkCmdEndRenderPass(commandBuffer);
        vkEndCommandBuffer(commandBuffer);
    };
    // Warm-up as in the command list version, so both allocation counts start from the same state.
    record();
    const uint64_t allocationsBefore = heapAllocations.load();
    for (auto _ : state) {
        record();
    }
    reportDraws(state, allocationsBefore);
    // Released by hand because these are raw handles. This runs before scene is destroyed, so the
    // command buffer is gone before the objects recorded in it.
    vkFreeCommandBuffers(vulkanDevice->vk, pool, 1, &commandBuffer);
    vkDestroyCommandPool(vulkanDevice->vk, pool, nullptr);
}
BENCHMARK(BM_RecordDrawsRawVulkan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
