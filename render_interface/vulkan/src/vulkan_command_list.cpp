// Command lists: every operation records straight into one primary command buffer. Render passes
// are begun at the first draw or clear and ended before whatever Vulkan forbids inside one.
#include <algorithm>
#include <cstdio>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"

namespace facet {

using namespace vkfn;

namespace {

// Each of these masks limits a push to the shader stages of one bind point; pushConstants ANDs it
// with the range's own flags. A range declared for the vertex and fragment stages keeps both bits
// under GraphicsStageMask.
constexpr VkShaderStageFlags ComputeStageMask = VK_SHADER_STAGE_COMPUTE_BIT;
constexpr VkShaderStageFlags GraphicsStageMask = VK_SHADER_STAGE_ALL_GRAPHICS;
// VK_SHADER_STAGE_ALL_GRAPHICS does not contain the ray tracing stages, so they are listed one by
// one.
constexpr VkShaderStageFlags RaytracingStageMask =
    VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR | VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR |
    VK_SHADER_STAGE_MISS_BIT_KHR | VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;

// The downcast is unchecked: the texture must have been created by this Vulkan implementation. A
// null pointer stays null.
const VulkanTexture* vulkanTexture(const RenderTexture* texture) { return static_cast<const VulkanTexture*>(texture); }

// Unchecked like vulkanTexture; deviceAddress relies on null staying null when it tests the
// result.
const VulkanBuffer* vulkanBuffer(const RenderBuffer* buffer) { return static_cast<const VulkanBuffer*>(buffer); }

// A missing buffer becomes VK_NULL_HANDLE instead of being dereferenced, which lets
// setVertexBuffers detect empty slots by their handle.
VkBuffer bufferHandle(const RenderBuffer* buffer) {
    return buffer != nullptr ? vulkanBuffer(buffer)->vk : VK_NULL_HANDLE;
}

// Selects one mip level of one array layer. The aspect follows from the texture's description, so
// copies of depth targets and colour textures share this helper.
VkImageSubresourceLayers layers(const VulkanTexture* texture, uint32_t mipLevel, uint32_t arrayIndex) {
    return {vulkanTextureAspect(texture->desc), mipLevel, arrayIndex, 1};
}

// Size of a mip level, never below 1: a 256x64 texture at level 7 gives 2 and, since 64 >> 7 is 0,
// 1. The level is capped at 31 because shifting a 32-bit value by 32 or more is undefined in C++.
uint32_t mipSize(uint32_t size, uint32_t level) { return std::max(1u, size >> std::min(level, 31u)); }

// Rounds a texel count up to whole 4-texel blocks: 5 becomes 8, 8 stays 8 and 0 stays 0.
uint32_t roundUp4(uint32_t value) { return (value + 3) / 4 * 4; }

// Gives the GPU address of the referenced byte. The result is a plain 0, without the offset added,
// when there is no buffer or the device lacks buffer addresses, because vkGetBufferDeviceAddress
// may only be called with that feature enabled.
VkDeviceAddress deviceAddress(const VulkanDevice* device, const RenderBufferReference& reference) {
    const VulkanBuffer* buffer = vulkanBuffer(reference.ref);
    if (buffer == nullptr || buffer->vk == VK_NULL_HANDLE || !device->capabilities.bufferDeviceAddress) {
        return 0;
    }
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = buffer->vk;
    return vkGetBufferDeviceAddress(device->vk, &info) + reference.offset;
}

} // namespace

// Creates a pool and a single primary command buffer for the queue's family; Vulkan accepts the
// recording only on queues of that family. Failures are reported instead of thrown, and a failed
// allocation leaves commandBuffer null, which begin and end test before doing anything.
VulkanCommandList::VulkanCommandList(const VulkanCommandQueue* commandQueue) : commandQueue(commandQueue) {
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // begin resets the command buffer on its own, and Vulkan permits vkResetCommandBuffer only for
    // pools created with this flag.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = commandQueue->familyIndex;
    VkResult result = vkCreateCommandPool(device()->vk, &poolInfo, nullptr, &commandPool);
    if (result != VK_SUCCESS) {
        // A null handle tells the destructor that there is no pool to destroy.
        commandPool = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateCommandPool", result);
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    result = vkAllocateCommandBuffers(device()->vk, &allocateInfo, &commandBuffer);
    if (result != VK_SUCCESS) {
        // The pool stays alive in this case and is still destroyed by the destructor, which only
        // skips the buffer.
        commandBuffer = VK_NULL_HANDLE;
        reportVulkanFailure("vkAllocateCommandBuffers", result);
    }
}

// The buffer is freed while its pool still exists, then the pool goes. Vulkan requires that the
// GPU has finished executing the buffer by then, and nothing here waits for it, so the owner of
// the list must.
VulkanCommandList::~VulkanCommandList() {
    if (commandBuffer != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device()->vk, commandPool, 1, &commandBuffer);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device()->vk, commandPool, nullptr);
    }
}

// The device is reached through the queue on each call, from the destructor too, so the queue must
// outlive the list.
VulkanDevice* VulkanCommandList::device() const { return commandQueue->device; }

// Discards the previous recording and starts a new one. Vulkan forbids resetting a buffer that is
// still pending, so the caller must first wait until the last submission of this list has
// completed.
void VulkanCommandList::begin() {
    if (commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    vkResetCommandBuffer(commandBuffer, 0);
    // A reset buffer has no open render pass. A stale handle here would make
    // beginRenderPassIfNeeded believe one is open, and the next draw would be recorded outside any
    // pass.
    activeRenderPass = VK_NULL_HANDLE;
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Each recording is submitted once; submitting again takes a new begin and a new recording.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult result = vkBeginCommandBuffer(commandBuffer, &beginInfo);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkBeginCommandBuffer", result);
    }
}

void VulkanCommandList::end() {
    if (commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    // Vulkan does not allow a command buffer to be ended inside a render pass, and the last draw
    // or clear usually leaves one open.
    endRenderPassIfActive();
    VkResult result = vkEndCommandBuffer(commandBuffer);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkEndCommandBuffer", result);
        return;
    }
    // Targets and layouts do not carry over into the next recording; the caller sets them again
    // after begin.
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Opens the pass for the current framebuffer on demand. Because setFramebuffer only stores the
// target, barriers and copies may come between it and the first draw without starting a pass that
// would have to be ended at once. Does nothing if a pass is already open or no framebuffer is set.
void VulkanCommandList::beginRenderPassIfNeeded() {
    if (activeRenderPass != VK_NULL_HANDLE || targetFramebuffer == nullptr) {
        return;
    }
    VkRenderPassBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    beginInfo.renderPass = targetFramebuffer->renderPass;
    beginInfo.framebuffer = targetFramebuffer->vk;
    // The pass covers the whole framebuffer, with the offset left at zero. No clear values are
    // supplied, since clears are recorded separately by clearColor and clearDepth.
    beginInfo.renderArea.extent = {targetFramebuffer->width, targetFramebuffer->height};
    vkCmdBeginRenderPass(commandBuffer, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
}

// Exposes the on-demand begin, so that draws recorded into the command buffer by other means than
// the draw methods here also find the pass open.
void VulkanCommandList::beginRenderPassForNativeCommands() { beginRenderPassIfNeeded(); }

// After this, push constant and descriptor set calls are ignored until a pipeline layout is set
// again. The target framebuffer and an open render pass are left as they are.
void VulkanCommandList::forgetNativeBindings() {
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// May be called at any time, as it does nothing without an open pass. targetFramebuffer is kept on
// purpose: the next draw or clear reopens a pass on the same framebuffer after a copy or barrier
// interrupted it.
void VulkanCommandList::endRenderPassIfActive() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        vkCmdEndRenderPass(commandBuffer);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

// Merges all transitions into one vkCmdPipelineBarrier. The source side comes from the stages and
// layout stored on each resource by its previous barrier, the destination side from the arguments,
// which are then stored for the next one. The stored state changes at recording time, not at
// execution, so lists that share resources must execute in the order in which they were recorded.
void VulkanCommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    // Inside a render pass Vulkan accepts only barriers that match a subpass self-dependency, so
    // these general ones have to be recorded outside.
    endRenderPassIfActive();
    const bool geometryShader = device()->capabilities.geometryShader;
    const bool raytracing = device()->capabilities.raytracing;

    // The scratch vectors keep their capacity between calls, which avoids an allocation per
    // barrier batch. Being per thread, they are not shared by lists recorded on different threads.
    thread_local std::vector<VkBufferMemoryBarrier> bufferScratch;
    thread_local std::vector<VkImageMemoryBarrier> imageScratch;
    bufferScratch.clear();
    imageScratch.clear();

    // Starting from top-of-pipe keeps the source mask non-zero, even if the resources contribute
    // no stages, without adding any wait of its own.
    VkPipelineStageFlags sourceStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        if (buffer == nullptr) {
            continue;
        }
        VkBufferMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        // Broad memory access on both sides means that no access type has to be tracked per
        // resource; only the stage masks narrow the barrier.
        barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        // No ownership moves between queue families; both indices are ignored.
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.offset = 0;
        barrier.size = buffer->desc.size;
        bufferScratch.push_back(barrier);
        // The old stages must be read before the next line replaces them with the new ones,
        // otherwise the barrier would wait on the stages that are about to use the buffer.
        sourceStages |= vulkanSourceStages(buffer->barrierStages, geometryShader, raytracing);
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        if (texture == nullptr) {
            continue;
        }
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        // Takes the layout the last barrier left behind, so it has to be read before textureLayout
        // is overwritten below. Where it maps to VK_IMAGE_LAYOUT_UNDEFINED, Vulkan may discard the
        // texture's contents.
        barrier.oldLayout = toVulkanLayout(texture->textureLayout);
        barrier.newLayout = toVulkanLayout(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        // Covers all mips and array layers, which is what allows a texture to keep one tracked
        // layout instead of one per subresource.
        barrier.subresourceRange = {vulkanTextureAspect(texture->desc), 0, texture->desc.mipLevels, 0,
                                    texture->desc.arraySize};
        imageScratch.push_back(barrier);
        sourceStages |= vulkanSourceStages(texture->barrierStages, geometryShader, raytracing);
        // A freshly acquired swap-chain image is handed over where submissions wait for the acquire.
        sourceStages |= texture->acquiredStage;
        // The acquire stage counts once; later barriers on this image rely on barrierStages alone.
        texture->acquiredStage = 0;
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }
    // Reached with empty vectors when all entries were null; there is then nothing to synchronise.
    if (bufferScratch.empty() && imageScratch.empty()) {
        return;
    }
    // One destination mask serves the whole batch, so resources that go to different stages need
    // either a combined mask or separate calls.
    const VkPipelineStageFlags destinationStages = vulkanDestinationStages(stages, geometryShader, raytracing);
    vkCmdPipelineBarrier(commandBuffer, sourceStages, destinationStages, 0, 0, nullptr, uint32_t(bufferScratch.size()),
                         bufferScratch.empty() ? nullptr : bufferScratch.data(), uint32_t(imageScratch.size()),
                         imageScratch.empty() ? nullptr : imageScratch.data());
}

void VulkanCommandList::dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) {
    vkCmdDispatch(commandBuffer, threadGroupCountX, threadGroupCountY, threadGroupCountZ);
}

// Turns the four shader groups into address regions within one table buffer and launches width x
// height x depth rays. The table must be in a buffer with a device address, as deviceAddress
// otherwise yields 0 as the base.
void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groups) {
    const VkDeviceAddress base = deviceAddress(device(), shaderBindingTable);
    // A group at offset 256 with stride 64 and startIndex 2 begins at base + 256 + 128 = base +
    // 384. An empty group keeps address 0 and size 0, so it refers to no part of the table; the
    // ray generation region takes its size from the stride instead.
    auto region = [base](const RenderShaderBindingGroupInfo& group, bool rayGen) {
        VkStridedDeviceAddressRegionKHR result{};
        if (group.size != 0) {
            result.deviceAddress = base + group.offset + uint64_t(group.stride) * group.startIndex;
        }
        result.stride = group.stride;
        // Vulkan requires the ray generation region's size to equal its stride, since a launch
        // uses exactly one ray generation record.
        result.size = rayGen ? group.stride : group.size;
        return result;
    };
    const VkStridedDeviceAddressRegionKHR rayGen = region(groups.rayGen, true);
    const VkStridedDeviceAddressRegionKHR miss = region(groups.miss, false);
    const VkStridedDeviceAddressRegionKHR hitGroup = region(groups.hitGroup, false);
    const VkStridedDeviceAddressRegionKHR callable = region(groups.callable, false);
    vkCmdTraceRaysKHR(commandBuffer, &rayGen, &miss, &hitGroup, &callable, width, height, depth);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    // Draws are valid only inside a render pass, so this must precede the draw command; an earlier
    // copy or barrier may have ended the pass.
    beginRenderPassIfNeeded();
    vkCmdDraw(commandBuffer, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    // Needs an index buffer from setIndexBuffer. The base vertex is signed and added to each
    // fetched index: index 5 with base -2 reads vertex 3.
    beginRenderPassIfNeeded();
    vkCmdDrawIndexed(commandBuffer, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

// The pipeline's own type selects the bind point. Vulkan keeps the bind points separate, so
// binding a compute pipeline leaves the graphics one in place. A null pipeline changes nothing.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    if (vulkanPipeline == nullptr) {
        return;
    }
    switch (vulkanPipeline->type) {
    case VulkanPipeline::COMPUTE:
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, vulkanPipeline->vk);
        break;
    case VulkanPipeline::GRAPHICS:
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, vulkanPipeline->vk);
        break;
    case VulkanPipeline::RAYTRACING:
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, vulkanPipeline->vk);
        break;
    default: break;
    }
}

// Shared by the three push constant setters. The offset is relative to the chosen range and a size
// of 0 stands for the range's full size. For a range at offset 16 with size 32, offset 4 and size
// 8 write 8 bytes at byte 20, while offset 0 and size 0 write 32 bytes at byte 16. Data points at
// the first byte to write and is not shifted by the offset. A missing layout or an index past the
// last range is ignored silently.
void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags stageMask,
                                      uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        return;
    }
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    vkCmdPushConstants(commandBuffer, layout->vk, range.stageFlags & stageMask, range.offset + offset,
                       size != 0 ? size : range.size, data);
}

// Binds one set at setIndex, without dynamic offsets. The call is ignored when no layout has been
// set for this bind point, so the layout setter has to come first.
void VulkanCommandList::bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                          RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    if (layout == nullptr || descriptorSet == nullptr) {
        return;
    }
    vkCmdBindDescriptorSets(commandBuffer, bindPoint, layout->vk, setIndex, 1,
                            &static_cast<const VulkanDescriptorSet*>(descriptorSet)->vk, 0, nullptr);
}

// Records no Vulkan command; the layout is only remembered, because vkCmdPushConstants and
// vkCmdBindDescriptorSets need it. The pointer is not owned, so the layout must stay alive while
// the list still uses it.
void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(activeComputePipelineLayout, ComputeStageMask, rangeIndex, data, offset, size);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

// Kept apart from the compute and ray tracing layouts, so switching one does not disturb sets or
// constants recorded through another.
void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                 uint32_t size) {
    pushConstants(activeGraphicsPipelineLayout, GraphicsStageMask, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

// Must precede the ray tracing push constants and descriptor sets, which do nothing while this
// layout is null.
void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                   uint32_t size) {
    pushConstants(activeRaytracingPipelineLayout, RaytracingStageMask, rangeIndex, data, offset, size);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet, setIndex);
}

// A null view leaves the previously bound index buffer in effect.
void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    vkCmdBindIndexBuffer(commandBuffer, bufferHandle(view->buffer.ref), view->buffer.offset,
                         toVulkanIndexType(view->format));
}

// Fills the slots from startSlot to startSlot + viewCount - 1. The input slots go unread, as
// vkCmdBindVertexBuffers takes only buffers and offsets, no strides.
void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    // Vulkan accepts a null vertex buffer only with the null descriptor feature. Without it the
    // device's own nullBuffer takes the place of each missing buffer.
    const VkBuffer placeholder = device()->nullDescriptor ? VK_NULL_HANDLE : bufferHandle(device()->nullBuffer.get());
    for (uint32_t i = 0; i < viewCount; i++) {
        const VkBuffer buffer = bufferHandle(views[i].buffer.ref);
        buffers.push_back(buffer != VK_NULL_HANDLE ? buffer : placeholder);
        offsets.push_back(views[i].buffer.offset);
    }
    vkCmdBindVertexBuffers(commandBuffer, startSlot, viewCount, buffers.data(), offsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // A single viewport is passed by reinterpreting its memory. The assertion compares sizes only,
    // so the fields must also keep VkViewport's order: x, y, width, height, minDepth, maxDepth.
    static_assert(sizeof(RenderViewport) == sizeof(VkViewport), "viewports pass unchanged");
    if (viewports == nullptr || count == 0) {
        return;
    }
    if (count == 1) {
        vkCmdSetViewport(commandBuffer, 0, 1, reinterpret_cast<const VkViewport*>(viewports));
        return;
    }
    // Several viewports are copied field by field, independent of the memory layout.
    thread_local std::vector<VkViewport> scratch;
    scratch.clear();
    for (uint32_t i = 0; i < count; i++) {
        const RenderViewport& v = viewports[i];
        scratch.push_back({v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth});
    }
    vkCmdSetViewport(commandBuffer, 0, count, scratch.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    if (scissorRects == nullptr || count == 0) {
        return;
    }
    // Converts edges to an offset and a size: left 10, top 20, right 110, bottom 70 give offset
    // (10, 20) and extent 100x50. Right and bottom are exclusive and must not lie before left and
    // top, as a negative difference would wrap to a huge unsigned extent.
    auto toRect = [](const RenderRect& r) {
        return VkRect2D{{r.left, r.top}, {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}};
    };
    if (count == 1) {
        const VkRect2D rect = toRect(scissorRects[0]);
        vkCmdSetScissor(commandBuffer, 0, 1, &rect);
        return;
    }
    thread_local std::vector<VkRect2D> scratch;
    scratch.clear();
    for (uint32_t i = 0; i < count; i++) {
        scratch.push_back(toRect(scissorRects[i]));
    }
    vkCmdSetScissor(commandBuffer, 0, count, scratch.data());
}

// The open pass belongs to the old framebuffer and has to be closed before the target changes; the
// new one is opened by the next draw or clear. Null is allowed and makes clears do nothing.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    endRenderPassIfActive();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

// The values apply only to pipelines created with depth bias as dynamic state.
void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    vkCmdSetDepthBias(commandBuffer, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

namespace {

// The clear rectangles, or one covering the whole framebuffer.
const std::vector<VkClearRect>& clearRects(const VulkanFramebuffer* framebuffer, const RenderRect* rects,
                                           uint32_t count) {
    // The returned reference points at this per-thread vector, so it is valid only until the next
    // call on the same thread. Both callers hand it to Vulkan at once.
    thread_local std::vector<VkClearRect> scratch;
    scratch.clear();
    // This branch reads the framebuffer's size, so the framebuffer must not be null; clearColor
    // and clearDepth check that first.
    if (rects == nullptr || count == 0) {
        scratch.push_back({{{0, 0}, {framebuffer->width, framebuffer->height}}, 0, 1});
        return scratch;
    }
    for (uint32_t i = 0; i < count; i++) {
        const RenderRect& r = rects[i];
        scratch.push_back({{{r.left, r.top}, {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}}, 0, 1});
    }
    return scratch;
}

} // namespace

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* rects,
                                   uint32_t rectCount) {
    if (targetFramebuffer == nullptr) {
        return;
    }
    // vkCmdClearAttachments works only inside a render pass. Clearing this way, instead of through
    // the pass's load operation, allows partial rectangles and clears between draws.
    beginRenderPassIfNeeded();
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    // Counts within the subpass's colour attachments, not within all attachments of the
    // framebuffer.
    attachment.colorAttachment = attachmentIndex;
    // float32 is the member Vulkan reads for floating-point and normalised colour formats.
    attachment.clearValue.color.float32[0] = colorValue.r;
    attachment.clearValue.color.float32[1] = colorValue.g;
    attachment.clearValue.color.float32[2] = colorValue.b;
    attachment.clearValue.color.float32[3] = colorValue.a;
    const std::vector<VkClearRect>& vkRects = clearRects(targetFramebuffer, rects, rectCount);
    vkCmdClearAttachments(commandBuffer, 1, &attachment, uint32_t(vkRects.size()), vkRects.data());
}

void VulkanCommandList::clearDepth(bool clearDepthValue, bool clearStencilValue, float depthValue,
                                   uint32_t stencilValue, const RenderRect* rects, uint32_t rectCount) {
    // With both flags false the aspect mask would be 0, which Vulkan does not accept, so the call
    // ends before a pass is opened.
    if (targetFramebuffer == nullptr || (!clearDepthValue && !clearStencilValue)) {
        return;
    }
    beginRenderPassIfNeeded();
    VkClearAttachment attachment{};
    // Each flag adds its own aspect, so depth can be cleared while stencil keeps its contents, and
    // the reverse.
    if (clearDepthValue) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (clearStencilValue) attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    attachment.clearValue.depthStencil.depth = depthValue;
    attachment.clearValue.depthStencil.stencil = stencilValue;
    const std::vector<VkClearRect>& vkRects = clearRects(targetFramebuffer, rects, rectCount);
    vkCmdClearAttachments(commandBuffer, 1, &attachment, uint32_t(vkRects.size()), vkRects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    // Vulkan forbids transfer commands inside a render pass; the next draw or clear opens it
    // again.
    endRenderPassIfActive();
    // VkBufferCopy lists the source offset first, the reverse of this method's argument order. The
    // size is in bytes.
    const VkBufferCopy region = {srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(commandBuffer, bufferHandle(srcBuffer.ref), bufferHandle(dstBuffer.ref), 1, &region);
}

// The location types pick one of three paths: buffer to texture, texture to buffer, or texture to
// texture for the remaining combinations, which therefore need a texture on both sides. No
// transition is recorded here. The commands use each texture's tracked layout, so barriers must
// already have moved it to one that Vulkan allows for copies.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endRenderPassIfActive();
    // A buffer footprint: row length and image height in texels, rounded to whole blocks.
    auto footprintCopy = [](const VulkanTexture* texture, const RenderTextureCopyLocation& footprint) {
        VkBufferImageCopy copy{};
        // Vulkan wants row length and image height in whole blocks for compressed formats: a
        // rowWidth of 130 becomes 132.
        const bool blocks = isBlockCompressedFormat(texture->desc.format);
        copy.bufferOffset = footprint.placedFootprint.offset;
        copy.bufferRowLength =
            blocks ? roundUp4(footprint.placedFootprint.rowWidth) : footprint.placedFootprint.rowWidth;
        copy.bufferImageHeight = blocks ? roundUp4(footprint.placedFootprint.height) : footprint.placedFootprint.height;
        return copy;
    };

    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const VulkanTexture* texture = vulkanTexture(dstLocation.texture);
        VkBufferImageCopy copy = footprintCopy(texture, srcLocation);
        copy.imageSubresource = layers(texture, dstLocation.subresource.index, dstLocation.subresource.arrayIndex);
        copy.imageOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
        // The extent is the footprint's real width, while bufferRowLength carries the padded row;
        // the padding is skipped over and not copied into the texture.
        copy.imageExtent = {srcLocation.placedFootprint.width, srcLocation.placedFootprint.height,
                            srcLocation.placedFootprint.depth};
        vkCmdCopyBufferToImage(commandBuffer, bufferHandle(srcLocation.buffer), texture->vk,
                               toVulkanLayout(texture->textureLayout), 1, &copy);
        return;
    }

    if (dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT &&
        srcLocation.type == RenderTextureCopyType::SUBRESOURCE) {
        // Texture to buffer: the region of the source (its box, else the footprint's size) lands in
        // the footprint at (x, y, z).
        const VulkanTexture* texture = vulkanTexture(srcLocation.texture);
        VkBufferImageCopy copy = footprintCopy(texture, dstLocation);
        const bool blocks = isBlockCompressedFormat(texture->desc.format);
        // Bytes per buffer row. For block formats the row is counted in blocks, so formatSize has
        // to be the size of one block there: 256 texels at 8 bytes per block give 64 * 8 = 512
        // bytes. The cast makes the product 64-bit.
        const uint64_t rowBytes =
            uint64_t(blocks ? copy.bufferRowLength / 4 : copy.bufferRowLength) * formatSize(texture->desc.format);
        const uint64_t rowsPerSlice = blocks ? copy.bufferImageHeight / 4 : copy.bufferImageHeight;
        // Positions are turned into block rows and columns too, so dstX and dstY should be
        // multiples of 4 for compressed formats; a remainder is dropped by the division.
        const uint64_t row = blocks ? dstY / 4 : dstY;
        const uint64_t column = blocks ? dstX / 4 : dstX;
        // VkBufferImageCopy has no position on the buffer side, so (x, y, z) is folded into the
        // byte offset. With 4-byte texels, 256 per row, 64 rows per slice and position (8, 2, 1)
        // this adds (1 * 64 + 2) * 1024 + 8 * 4 = 67616 bytes.
        copy.bufferOffset +=
            (uint64_t(dstZ) * rowsPerSlice + row) * rowBytes + column * formatSize(texture->desc.format);
        copy.imageSubresource = layers(texture, srcLocation.subresource.index, srcLocation.subresource.arrayIndex);
        // The box's right, bottom and back are exclusive. Without a box the image offset stays
        // zero and the copy starts at the texture's origin.
        if (srcBox != nullptr) {
            copy.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
            copy.imageExtent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                                uint32_t(srcBox->back - srcBox->front)};
        } else {
            copy.imageExtent = {dstLocation.placedFootprint.width, dstLocation.placedFootprint.height,
                                dstLocation.placedFootprint.depth};
        }
        vkCmdCopyImageToBuffer(commandBuffer, texture->vk, toVulkanLayout(texture->textureLayout),
                               bufferHandle(dstLocation.buffer), 1, &copy);
        return;
    }

    const VulkanTexture* dst = vulkanTexture(dstLocation.texture);
    const VulkanTexture* src = vulkanTexture(srcLocation.texture);
    VkImageCopy copy{};
    copy.srcSubresource = layers(src, srcLocation.subresource.index, srcLocation.subresource.arrayIndex);
    copy.dstSubresource = layers(dst, dstLocation.subresource.index, dstLocation.subresource.arrayIndex);
    // The z coordinate selects a depth slice of a 3D texture; array layers are chosen through the
    // subresource instead.
    copy.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
    if (srcBox != nullptr) {
        copy.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        copy.extent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                       uint32_t(srcBox->back - srcBox->front)};
    } else {
        copy.extent = {src->desc.width, src->desc.height, src->desc.depth};
    }
    vkCmdCopyImage(commandBuffer, src->vk, toVulkanLayout(src->textureLayout), dst->vk,
                   toVulkanLayout(dst->textureLayout), 1, &copy);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endRenderPassIfActive();
    // The destination's size decides how much is copied, so the source must be at least that
    // large, and neither buffer may be null.
    const VkBufferCopy region = {0, 0, vulkanBuffer(dstBuffer)->desc.size};
    vkCmdCopyBuffer(commandBuffer, bufferHandle(srcBuffer), bufferHandle(dstBuffer), 1, &region);
}

// Copies the destination's mip chain in a single command, one region per level, with array layer 0
// on both sides. The source needs at least as many levels, of matching sizes, and both textures
// must already be in layouts that allow copies.
void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endRenderPassIfActive();
    const VulkanTexture* dst = vulkanTexture(dstTexture);
    const VulkanTexture* src = vulkanTexture(srcTexture);
    thread_local std::vector<VkImageCopy> copies;
    copies.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; level++) {
        VkImageCopy copy{};
        copy.srcSubresource = layers(src, level, 0);
        copy.dstSubresource = layers(dst, level, 0);
        // Each level has its own extent: 64x16 is followed by 32x8, 16x4 and 8x2.
        copy.extent = {mipSize(dst->desc.width, level), mipSize(dst->desc.height, level),
                       mipSize(dst->desc.depth, level)};
        copies.push_back(copy);
    }
    // vkCmdCopyImage requires at least one region.
    if (copies.empty()) {
        return;
    }
    vkCmdCopyImage(commandBuffer, src->vk, toVulkanLayout(src->textureLayout), dst->vk,
                   toVulkanLayout(dst->textureLayout), uint32_t(copies.size()), copies.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    // A null rectangle with a zero position stands for the destination's full size.
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

// Resolves a multisampled source into a destination through vkCmdResolveImage, which has no
// parameter for a resolve mode, so the mode argument has no effect. The tracked layouts are used
// as they are and must already suit a resolve.
void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    const VulkanTexture* dst = vulkanTexture(dstTexture);
    const VulkanTexture* src = vulkanTexture(srcTexture);
    thread_local std::vector<VkImageResolve> resolves;
    resolves.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; level++) {
        VkImageResolve resolve{};
        resolve.srcSubresource = layers(src, level, 0);
        resolve.dstSubresource = layers(dst, level, 0);
        resolve.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
        // The rectangle chooses the source area, dstX and dstY where it lands: left 16 and right
        // 48 with dstX 100 fill columns 100 to 131.
        if (srcRect != nullptr) {
            resolve.srcOffset = {srcRect->left, srcRect->top, 0};
            resolve.extent = {uint32_t(srcRect->right - srcRect->left), uint32_t(srcRect->bottom - srcRect->top),
                              dst->desc.depth};
        } else {
            resolve.extent = {dst->desc.width, dst->desc.height, dst->desc.depth};
        }
        resolves.push_back(resolve);
    }
    if (resolves.empty()) {
        return;
    }
    vkCmdResolveImage(commandBuffer, src->vk, toVulkanLayout(src->textureLayout), dst->vk,
                      toVulkanLayout(dst->textureLayout), uint32_t(resolves.size()), resolves.data());
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    auto* structure = static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure);
    // The build function belongs to an extension, and its pointer is null when it was not loaded;
    // the build is then skipped without a report.
    if (structure == nullptr || vkCmdBuildAccelerationStructuresKHR == nullptr) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    // Builds from scratch; no earlier structure is updated, so no source structure is given.
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    if (buildInfo.preferFastTrace) geometryInfo.flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    if (buildInfo.preferFastBuild) geometryInfo.flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    geometryInfo.dstAccelerationStructure = structure->vk;
    geometryInfo.geometryCount = buildInfo.meshCount;
    // The build data is a byte store holding finished geometry records, reinterpreted here without
    // a copy. It must contain at least meshCount of them and stay unchanged during the call.
    geometryInfo.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    // Scratch memory must stay untouched by other work until the build has executed on the GPU,
    // and its address has to meet the device's scratch alignment.
    geometryInfo.scratchData.deviceAddress = deviceAddress(device(), scratchBuffer);
    VkAccelerationStructureBuildRangeInfoKHR range{};
    range.primitiveCount = buildInfo.primitiveCount;
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    vkCmdBuildAccelerationStructuresKHR(commandBuffer, 1, &geometryInfo, &ranges);
}

// Builds over the instance records in instancesBuffer. The bottom-level structures they refer to
// must be finished first, and no barrier is recorded here, so the caller has to place one between
// the builds.
void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    auto* structure = static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure);
    if (structure == nullptr || vkCmdBuildAccelerationStructuresKHR == nullptr) {
        return;
    }
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The buffer holds the instance records themselves, one after another, and not an array of
    // addresses to them.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = deviceAddress(device(), instancesBuffer);
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure = structure->vk;
    // Vulkan requires exactly one geometry for a top-level build; the number of instances goes
    // into the range's primitiveCount instead.
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    geometryInfo.scratchData.deviceAddress = deviceAddress(device(), scratchBuffer);
    VkAccelerationStructureBuildRangeInfoKHR range{};
    range.primitiveCount = buildInfo.instanceCount;
    // The command takes one pointer to a range array per build, hence the pointer to a pointer,
    // even for a single build with a single range.
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    vkCmdBuildAccelerationStructuresKHR(commandBuffer, 1, &geometryInfo, &ranges);
}

void VulkanCommandList::discardTexture(const RenderTexture*) {}

void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                       uint32_t queryCount) {
    auto* pool = static_cast<const VulkanQueryPool*>(queryPool);
    if (pool == nullptr || pool->vk == VK_NULL_HANDLE) {
        return;
    }
    // Vulkan requires a query to be reset before it is written again, so this must come before
    // writeTimestamp for the same indices.
    vkCmdResetQueryPool(commandBuffer, pool->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    auto* pool = static_cast<const VulkanQueryPool*>(queryPool);
    if (pool == nullptr || pool->vk == VK_NULL_HANDLE) {
        return;
    }
    // At bottom-of-pipe the time is taken once all earlier commands have completed, so the
    // difference between two such queries spans the work recorded between them.
    vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool->vk, queryIndex);
}

} // namespace facet
