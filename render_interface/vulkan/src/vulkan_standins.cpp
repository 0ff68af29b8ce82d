// Stand-ins for the Vulkan objects that later work builds in full.
#include "vulkan_standins.hpp"

#include "facet/vulkan_functions.hpp"

namespace facet {

using namespace vkfn;

// Each list creates one command pool holding one primary command buffer, and begin and end open
// and close that buffer for recording. A failed creation step is reported and leaves its handle
// null; begin, end and the destructor test for that, so a list that could not be built can still
// be called and destroyed. Swap chains only enter and leave their queue's set, and framebuffers
// only work out a size. The destructors use the device and the queue through borrowed pointers, so
// both must outlive these objects.
VulkanCommandList::VulkanCommandList(const VulkanCommandQueue* queue)
    : device(queue->device), queue(queue), type(queue->type) {
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // With this flag begin can reset the buffer implicitly, so the list can be recorded again
    // without resetting the pool.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queue->familyIndex;
    VkResult result = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (result != VK_SUCCESS) {
        commandPool = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateCommandPool", result);
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    result = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkAllocateCommandBuffers", result);
    }
}

VulkanCommandList::~VulkanCommandList() {
    // The buffer is returned before its pool goes, because destroying the pool frees its buffers
    // and would leave vk dangling.
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

void VulkanCommandList::begin() {
    if (vk == VK_NULL_HANDLE) {
        return;
    }
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // A recording may be submitted once; begin has to run again before the next submission.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult result = vkBeginCommandBuffer(vk, &beginInfo);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkBeginCommandBuffer", result);
    }
}

void VulkanCommandList::end() {
    if (vk == VK_NULL_HANDLE) {
        return;
    }
    VkResult result = vkEndCommandBuffer(vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkEndCommandBuffer", result);
    }
}

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : commandQueue(commandQueue), desc(desc) {
    commandQueue->swapChains.insert(this);
}

VulkanSwapChain::~VulkanSwapChain() {
    commandQueue->swapChains.erase(this);
}

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc) : device(device) {
    // Sized by the first colour attachment, else by the depth attachment.
    const VulkanTexture* sizing = nullptr;
    if (desc.colorAttachmentsCount > 0) {
        if (desc.colorAttachmentViews != nullptr && desc.colorAttachmentViews[0] != nullptr) {
            sizing = static_cast<const VulkanTextureView*>(desc.colorAttachmentViews[0])->texture;
        } else if (desc.colorAttachments != nullptr) {
            sizing = static_cast<const VulkanTexture*>(desc.colorAttachments[0]);
        }
    } else if (desc.depthAttachmentView != nullptr) {
        sizing = static_cast<const VulkanTextureView*>(desc.depthAttachmentView)->texture;
    } else {
        sizing = static_cast<const VulkanTexture*>(desc.depthAttachment);
    }
    // No attachment to size by leaves width and height at their initial 0.
    if (sizing != nullptr) {
        width = sizing->desc.width;
        height = sizing->desc.height;
    }
}

} // namespace facet
