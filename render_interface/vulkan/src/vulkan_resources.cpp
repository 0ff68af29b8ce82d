// Buffers, formatted buffer views, textures, texture views and samplers.
#include <cstdio>

#include "facet/render_vulkan_format.hpp"
#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"

namespace facet {

using namespace vkfn;

// Buffers

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = desc.size;
    // The device capability is passed in because the address usage bit may be requested only where
    // the feature is enabled.
    bufferInfo.usage = vulkanBufferUsage(desc, device->capabilities.bufferDeviceAddress);
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    VulkanAllocationCreateInfo allocationCreateInfo = vulkanBufferAllocationInfo(desc);
    if (pool != nullptr) {
        // A pool that failed to be made has no memory to give.
        if (pool->vk == nullptr) {
            return;
        }
        allocationCreateInfo.pool = pool->vk;
    }

    // Shader binding tables must start at a multiple of shaderGroupBaseAlignment. For other
    // buffers, or when the device reports no such value, it stays 0 and asks for nothing extra.
    VkDeviceSize alignment = 0;
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) &&
        device->rtPipelineProperties.shaderGroupBaseAlignment != 0) {
        alignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    }
    VkResult result =
        device->allocator->createBuffer(bufferInfo, allocationCreateInfo, alignment, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        // Both handles are cleared together, so the destructor, map, unmap and the views can test
        // vk alone to know whether the allocation is usable.
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        reportVulkanFailure("vmaCreateBuffer", result);
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

// Both parameters are ignored: the pointer is to the start of the buffer's memory, whatever range
// is passed. The heap type must give host-visible memory, and null comes back on failure, so
// callers have to check it.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    if (vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    void* data = nullptr;
    VkResult result = device->allocator->mapMemory(allocation, &data);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaMapMemory", result);
        return nullptr;
    }
    return data;
}

// Call this once for each map that returned a pointer; the range is ignored here too.
void VulkanBuffer::unmap(uint32_t, const RenderRange*) {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->unmapMemory(allocation);
    }
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

void VulkanBuffer::setName(const std::string&) {}

// Returns 0 when there is no buffer or the feature is off. Vulkan also needs the buffer to carry
// the device-address usage bit, which vulkanBufferUsage adds only for constant,
// acceleration-structure, build-input, scratch and shader-binding-table buffers.
uint64_t VulkanBuffer::getDeviceAddress() const {
    if (vk == VK_NULL_HANDLE || !device->capabilities.bufferDeviceAddress) {
        return 0;
    }
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = vk;
    return vkGetBufferDeviceAddress(device->vk, &info);
}

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    // A view of a failed buffer stays empty rather than handing Vulkan a null handle.
    if (buffer->vk == VK_NULL_HANDLE) {
        return;
    }
    VkBufferViewCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    createInfo.buffer = buffer->vk;
    createInfo.format = toVkFormat(format);
    createInfo.offset = 0;
    // The view spans the whole buffer. The buffer must have been created with the FORMATTED flag,
    // as that is what adds the texel-buffer usage a view needs.
    createInfo.range = buffer->desc.size;
    VkResult result = vkCreateBufferView(buffer->device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateBufferView", result);
    }
}

// The device is reached through the buffer, so the buffer object must outlive its views.
VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

// Textures

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownership(true), desc(desc) {
    // The clear value is read only while creating; the copy must not keep the caller's pointer.
    this->desc.optimizedClearValue = nullptr;

    // Here desc is the constructor's parameter, which still holds the caller's clear-value
    // pointer; only the member copy was changed above.
    VkImageCreateInfo imageInfo = vulkanImageCreateInfo(desc);
    VulkanAllocationCreateInfo allocationCreateInfo;
    allocationCreateInfo.usage = VulkanMemoryUsage::UNKNOWN;
    // Device-local memory is preferred, not required, so the allocation may land elsewhere instead
    // of failing.
    allocationCreateInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if (pool != nullptr) {
        if (pool->vk == nullptr) {
            return;
        }
        allocationCreateInfo.pool = pool->vk;
    }
    if (desc.committed) {
        allocationCreateInfo.flags |= VulkanAllocationCreateFlag::DEDICATED_MEMORY;
    }
    VkResult result =
        device->allocator->createImage(imageInfo, allocationCreateInfo, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        reportVulkanFailure("vmaCreateImage", result);
        return;
    }

    // The format and range are stored only once the image exists, and the default view below is
    // built from the same values.
    imageFormat = imageInfo.format;
    imageSubresourceRange = vulkanTextureRange(desc);

    VkImageViewCreateInfo viewInfo{};

    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = vk;
    // The default view covers every mip and layer. A cube texture with 6 layers gets a 2D array
    // view here; a cube view has to be requested through createTextureView.
    viewInfo.viewType = vulkanDefaultViewType(desc);
    viewInfo.format = imageFormat;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY};
    viewInfo.subresourceRange = imageSubresourceRange;
    result = vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (result != VK_SUCCESS) {
        // A failed view does not undo the image: vk stays valid and is still released by the
        // destructor.
        imageView = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateImageView", result);
    }
}

// The view goes first because it refers to the image. When ownership is false only the view is
// destroyed, and the image is left to whoever owns it.
VulkanTexture::~VulkanTexture() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
    }
    if (ownership && vk != VK_NULL_HANDLE) {
        device->allocator->destroyImage(vk, allocation);
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& desc) {
    return std::make_unique<VulkanTextureView>(this, desc);
}

void VulkanTexture::setName(const std::string&) {}

VulkanTextureView::VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc,
                                     VkImageAspectFlags aspectMask)
    : texture(texture), desc(desc) {
    // An empty texture gives an empty view, with no further message since the image failure was
    // reported already.
    if (texture->vk == VK_NULL_HANDLE) {
        return;
    }
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    // Fills the subresource range, clamped to the texture. For a texture of 4 mips, mipSlice 4 is
    // refused, while mipSlice 3 with mipLevels 2 is cut down to one level.
    if (!vulkanTextureViewRange(texture->desc, desc, &viewInfo.subresourceRange)) {
        fprintf(stderr,
                "Texture view refused: mips %u+%u and layers %u+%u lie outside the texture's %u mips and %u layers.\n",
                desc.mipSlice, desc.mipLevels, desc.arrayIndex, desc.arraySize, texture->desc.mipLevels,
                texture->desc.arraySize);
        return;
    }
    // Zero keeps the aspect derived from the texture's flags; any other value replaces it. This
    // must come after vulkanTextureViewRange, which overwrites the whole range.
    if (aspectMask != 0) {
        viewInfo.subresourceRange.aspectMask = aspectMask;
    }
    viewInfo.image = texture->vk;
    // The clamped layer count is used, not the requested one, so a request for many layers that
    // leaves just one gives a non-array view.
    viewInfo.viewType = vulkanViewType(desc.dimension, viewInfo.subresourceRange.layerCount);
    viewInfo.format = toVkFormat(desc.format);
    viewInfo.components = vulkanComponentMapping(desc.componentMapping);
    VkResult result = vkCreateImageView(texture->device->vk, &viewInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateImageView", result);
    }
}

// The texture must outlive its views, because its device pointer is read here.
VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

// Samplers

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device), desc(desc) {
    VkSamplerCreateInfo createInfo = vulkanSamplerCreateInfo(desc);
    VkResult result = vkCreateSampler(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        // As with the other objects, a null handle marks the failure and keeps the destructor from
        // destroying anything.
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateSampler", result);
    }
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
    }
}

} // namespace facet
