// Command queues mapped onto the device's Vulkan queues, fences, semaphores and memory pools.
#include <cstdio>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"

namespace facet {

using namespace vkfn;

// Command queues

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type) : device(device), type(type) {
    // The index order here matches the order in which chooseVulkanQueueFamilies fills
    // familyIndices: 0 needs graphics, compute and transfer, 1 needs compute and transfer, 2 needs
    // transfer alone. Changing one side without the other would send work to a family that may not
    // support it.
    switch (type) {
    case RenderCommandListType::COPY: familyIndex = device->queueFamilyIndices[2]; break;
    case RenderCommandListType::COMPUTE: familyIndex = device->queueFamilyIndices[1]; break;
    default: familyIndex = device->queueFamilyIndices[0]; break;
    }
    // Returning here leaves queue unassigned, and the null checks in the destructor and
    // executeCommandLists then turn this object into one that submits nothing.
    if (familyIndex >= device->queueFamilies.size() || device->queueFamilies[familyIndex].queues.empty()) {
        return;
    }
    std::vector<VulkanQueue>& slots = device->queueFamilies[familyIndex].queues;
    // The load of a slot is the number of command queues already registered on it. With loads {1,
    // 0} the new queue takes slot 1; with {1, 1} it shares slot 0.
    std::vector<size_t> sizes;
    for (const VulkanQueue& slot : slots) {
        sizes.push_back(slot.virtualQueues.size());
    }
    queueIndex = chooseVulkanQueueSlot(sizes);
    // This points into the device's vector, so that vector must not be resized or destroyed while
    // the command queue lives.
    queue = &slots[queueIndex];
    // The first command queue on a slot creates the mutex, and later ones on the same slot reuse
    // it, which is what serializes their submissions.
    if (queue->mutex == nullptr) {
        queue->mutex = std::make_unique<std::mutex>();
    }
    queue->virtualQueues.insert(this);
}

// Unregistering lowers the slot's load, so the next command queue created can be placed there
// again.
VulkanCommandQueue::~VulkanCommandQueue() {
    if (queue != nullptr) {
        queue->virtualQueues.erase(this);
    }
}

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

// Packs all lists and semaphores into one VkSubmitInfo, so the whole call makes a single batch. A
// fence passed here must be unsignaled and not pending from an earlier submission;
// waitForCommandFence brings it back to that state.
void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    if (queue == nullptr) {
        return;
    }
    // Kept per thread so that steady-state submission allocates nothing.
    thread_local std::vector<VkSemaphore> waitHandles;
    thread_local std::vector<VkSemaphore> signalHandles;
    thread_local std::vector<VkCommandBuffer> commandBuffers;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    // The vectors outlive the call, so entries from the thread's previous submission must be
    // dropped first; clear keeps their capacity.
    waitHandles.clear();
    signalHandles.clear();
    commandBuffers.clear();
    waitStages.clear();

    // Objects whose creation failed carry no handle; they are left out rather than handed to Vulkan.
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<const VulkanCommandSemaphore*>(waitSemaphores[i]);
        if (semaphore != nullptr && semaphore->vk != VK_NULL_HANDLE) {
            waitHandles.push_back(semaphore->vk);
            // One stage goes in per accepted handle, because Vulkan reads pWaitDstStageMask with
            // waitSemaphoreCount entries. The two vectors must stay equal in length.
            waitStages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        }
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        auto* semaphore = static_cast<const VulkanCommandSemaphore*>(signalSemaphores[i]);
        if (semaphore != nullptr && semaphore->vk != VK_NULL_HANDLE) {
            signalHandles.push_back(semaphore->vk);
        }
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        auto* list = static_cast<const VulkanCommandList*>(commandLists[i]);
        if (list != nullptr && list->commandBuffer != VK_NULL_HANDLE) {
            commandBuffers.push_back(list->commandBuffer);
        }
    }

    VkSubmitInfo submitInfo{};

    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // A batch with no command buffers is still submitted, so its semaphores and fence are still
    // processed.
    submitInfo.commandBufferCount = uint32_t(commandBuffers.size());
    submitInfo.pCommandBuffers = commandBuffers.empty() ? nullptr : commandBuffers.data();
    if (!waitHandles.empty()) {
        submitInfo.waitSemaphoreCount = uint32_t(waitHandles.size());
        submitInfo.pWaitSemaphores = waitHandles.data();
        submitInfo.pWaitDstStageMask = waitStages.data();
    }
    if (!signalHandles.empty()) {
        submitInfo.signalSemaphoreCount = uint32_t(signalHandles.size());
        submitInfo.pSignalSemaphores = signalHandles.data();
    }
    auto* fence = static_cast<VulkanCommandFence*>(signalFence);
    VkFence fenceHandle = fence != nullptr ? fence->vk : VK_NULL_HANDLE;

    VkResult result;
    {
        // Vulkan requires host access to a VkQueue to be externally synchronized, and several
        // command queues can share this one. The lock covers only the submit call.
        std::lock_guard<std::mutex> lock(*queue->mutex);
        result = vkQueueSubmit(queue->vk, 1, &submitInfo, fenceHandle);
    }
    if (fence != nullptr) {
        // Records whether the fence will ever be signaled. A rejected submission clears the flag,
        // so a later wait returns at once instead of blocking forever.
        fence->submitted = result == VK_SUCCESS;
    }
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkQueueSubmit", result);
    }
}

void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    // Without an accepted submission nothing will ever signal the fence: waiting would never end.
    if (vulkanFence == nullptr || vulkanFence->vk == VK_NULL_HANDLE || !vulkanFence->submitted) {
        return;
    }
    // There is no timeout, so this blocks until the GPU finishes the batch. On an error such as a
    // lost device the fence is neither reset nor marked as idle.
    VkResult result = vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkWaitForFences", result);
        return;
    }
    // The reset must follow the wait, since a fence may not be reset while its submission is
    // pending. Afterwards the same fence can be submitted again, and a second wait without a new
    // submission returns immediately.
    vkResetFences(device->vk, 1, &vulkanFence->vk);
    vulkanFence->submitted = false;
}

// Fences and semaphores

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    // With flags left at zero the fence starts unsignaled, so its first submission needs no reset.
    VkFenceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkResult result = vkCreateFence(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        // A null handle is the mark of failure that the destructor, executeCommandLists and
        // waitForCommandFence test for.
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateFence", result);
    }
}

// Vulkan forbids destroying a fence that a pending submission still uses, so wait for it first.
VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFence(device->vk, vk, nullptr);
    }
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkResult result = vkCreateSemaphore(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateSemaphore", result);
    }
}

// Batches that wait on or signal this semaphore must have completed before it is destroyed.
VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

// Pools

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    VulkanAllocationCreateInfo hints = vulkanPoolAllocationInfo(desc.heapType);
    uint32_t memoryType = 0;
    // UINT32_MAX admits every memory type, so the heap hints alone decide. The pool is then tied
    // to that one type for its whole life.
    VkResult result = device->allocator->findMemoryTypeIndex(UINT32_MAX, hints, &memoryType);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaFindMemoryTypeIndex", result);
        return;
    }
    VulkanPoolCreateInfo createInfo;
    createInfo.memoryTypeIndex = memoryType;
    createInfo.minBlockCount = desc.minBlockCount;
    createInfo.maxBlockCount = desc.maxBlockCount;
    if (desc.useLinearAlgorithm) {
        createInfo.flags |= VulkanPoolCreateFlag::LINEAR_ALGORITHM;
    }
    result = device->allocator->createPool(createInfo, &vk);
    if (result != VK_SUCCESS) {
        // VulkanBuffer and VulkanTexture check for this null and create nothing from a failed
        // pool.
        vk = nullptr;
        reportVulkanFailure("vmaCreatePool", result);
    }
}

// Buffers and textures made from the pool live in its memory, so they must be destroyed before it.
VulkanPool::~VulkanPool() {
    if (vk != nullptr) {
        device->allocator->destroyPool(vk);
    }
}

// The result is an object even when creation fails; the failure shows as a null vk inside the
// buffer, not as a null pointer.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

} // namespace facet
