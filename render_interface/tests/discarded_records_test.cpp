// Records handed to create operations may be freed by the caller right after the call. Built
// with the address sanitizer: an object that kept a pointer into a record faults when used.
#include <cstring>

#include "vulkan_fixture.hpp"

namespace facet::test {
namespace {

using DiscardedRecordsTest = VulkanTest;

template <typename T>
std::unique_ptr<T> heapCopy(const T& value) {
    return std::make_unique<T>(value);
}

// The records are heap objects so that reset() really frees them straight after the create call; a
// record on the stack would stay readable until the test ends and hide a kept pointer.
TEST_F(DiscardedRecordsTest, BuffersTexturesViewsSamplersAndPools) {
    auto bufferDesc = std::make_unique<RenderBufferDesc>();
    bufferDesc->size = 256;
    bufferDesc->heapType = RenderHeapType::UPLOAD;
    bufferDesc->flags = RenderBufferFlag::FORMATTED;
    auto buffer = renderDevice->createBuffer(*bufferDesc);
    bufferDesc.reset();

    auto clearValue = std::make_unique<RenderClearValue>();
    clearValue->format = RenderFormat::R8G8B8A8_UNORM;
    auto textureDesc = std::make_unique<RenderTextureDesc>();
    textureDesc->dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc->width = textureDesc->height = 16;
    textureDesc->depth = 1;
    textureDesc->mipLevels = 4;
    textureDesc->arraySize = 2;
    textureDesc->format = RenderFormat::R8G8B8A8_UNORM;
    textureDesc->flags = RenderTextureFlag::RENDER_TARGET;
    // This is a pointer inside a record, so copying the record alone is not enough: the clear
    // value it leads to is freed as well a few lines below.
    textureDesc->optimizedClearValue = clearValue.get();
    auto texture = renderDevice->createTexture(*textureDesc);
    textureDesc.reset();
    clearValue.reset();

    auto viewDesc = std::make_unique<RenderTextureViewDesc>();
    viewDesc->format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc->dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc->mipSlice = 1;
    // The texture's record and clear value are already gone here, so making the view is also a
    // first use of the texture after they were freed.
    auto view = texture->createTextureView(*viewDesc);
    viewDesc.reset();

    auto samplerDesc = std::make_unique<RenderSamplerDesc>();
    auto sampler = renderDevice->createSampler(*samplerDesc);
    samplerDesc.reset();

    auto poolDesc = std::make_unique<RenderPoolDesc>();
    poolDesc->heapType = RenderHeapType::DEFAULT;
    auto pool = renderDevice->createPool(*poolDesc);
    poolDesc.reset();
    auto pooledDesc = std::make_unique<RenderTextureDesc>();
    pooledDesc->dimension = RenderTextureDimension::TEXTURE_2D;
    pooledDesc->width = pooledDesc->height = 8;
    pooledDesc->depth = 1;
    pooledDesc->mipLevels = 1;
    pooledDesc->arraySize = 1;
    pooledDesc->format = RenderFormat::R16G16B16A16_FLOAT;
    auto pooled = pool->createTexture(*pooledDesc);
    pooledDesc.reset();

    // Use everything whose records are gone.
    auto* vulkanTexture = static_cast<VulkanTexture*>(texture.get());
    // The stored description has to drop the pointer to the freed clear value, while plain fields
    // such as the mip count must survive.
    EXPECT_EQ(vulkanTexture->desc.optimizedClearValue, nullptr);
    EXPECT_EQ(vulkanTexture->desc.mipLevels, 4u);
    // Passing the view's own stored description back in reads every part of it that view creation
    // needs, long after viewDesc was freed.
    auto secondView = texture->createTextureView(static_cast<VulkanTextureView*>(view.get())->desc);
    EXPECT_NE(static_cast<VulkanTextureView*>(secondView.get())->vk, VK_NULL_HANDLE);
    auto formatted = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    void* data = buffer->map();
    // Stops the test here on failure, since the memset below would write through the null pointer.
    ASSERT_NE(data, nullptr);
    // The length, 256 bytes, comes from the buffer's own copy of its description; bufferDesc is
    // null by now.
    memset(data, 0x5A, static_cast<VulkanBuffer*>(buffer.get())->desc.size);
    buffer->unmap();
    EXPECT_NE(static_cast<VulkanTexture*>(pooled.get())->vk, VK_NULL_HANDLE);
}

TEST_F(DiscardedRecordsTest, SubmissionArraysAndLayoutBuilderInputs) {
    auto queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto fence = renderDevice->createCommandFence();
    auto semaphore = renderDevice->createCommandSemaphore();
    list->begin();
    list->end();
    {
        auto lists = std::make_unique<const RenderCommandList*[]>(1);
        lists[0] = list.get();
        auto signals = std::make_unique<RenderCommandSemaphore*[]>(1);
        signals[0] = semaphore.get();
        // The arrays are freed at the end of this block, possibly while the submitted work is
        // still pending, because nothing has waited for it yet.
        queue->executeCommandLists(lists.get(), 1, nullptr, 0, signals.get(), 1, nullptr);
    }
    {
        auto waits = std::make_unique<RenderCommandSemaphore*[]>(1);
        waits[0] = semaphore.get();
        // This submission carries no command lists. It waits for the semaphore signalled by the
        // first one and then signals the fence, so the fence also covers the first submission.
        queue->executeCommandLists(nullptr, 0, waits.get(), 1, nullptr, 0, fence.get());
    }
    // Without this wait the list, semaphore and fence could be destroyed at the end of the test
    // while the queue still uses them.
    queue->waitForCommandFence(fence.get());

    auto sampler = renderDevice->createSampler(RenderSamplerDesc());
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    {
        auto samplers = std::make_unique<const RenderSampler*[]>(1);
        samplers[0] = sampler.get();
        auto range = std::make_unique<RenderDescriptorRange>();
        range->type = RenderDescriptorRangeType::SAMPLER;
        range->count = 1;
        range->immutableSampler = samplers.get();
        auto set = std::make_unique<RenderDescriptorSetDesc>();
        set->descriptorRanges = range.get();
        set->descriptorRangesCount = 1;
        // Three levels are at stake: the set points to a range, which points to a sampler array.
        // All three are freed at the closing brace, before end() runs.
        builder.addDescriptorSet(*set);
    }
    builder.end();
    const RenderDescriptorRange& copied = builder.layoutDesc.descriptorSetDescs[0].descriptorRanges[0];
    // Reading the element goes through the builder's copied array. The sampler inside is the same
    // object as before, so its address must match.
    EXPECT_EQ(copied.immutableSampler[0], sampler.get());
    auto layout = builder.create(renderDevice);
    EXPECT_NE(layout, nullptr);
}

} // namespace
} // namespace facet::test
