// The Vulkan implementation's decisions as plain functions of their inputs: device ranking,
// queue families and slots, and the create-info records built from facet descriptions.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstddef>
#include <string>
#include <vector>

#include "facet/render_types.hpp"
#include "facet/vulkan_memory.hpp"

namespace facet {

constexpr uint32_t VulkanInvalidEnum = 0x7FFFFFFFu;

struct VulkanPhysicalDeviceCandidate {
    std::string name;
    uint32_t type = 0; // a VkPhysicalDeviceType value as reported
};

// DISCRETE 4, INTEGRATED 3, VIRTUAL 2, CPU 1, OTHER 0; -1 for a type outside Vulkan's five.
int vulkanDeviceTypeRank(uint32_t type);

// Index of the device to open, or -1 when none qualifies. A device named exactly as preferred
// wins; otherwise the highest rank, the earlier device on equal ranks. OTHER is taken only by name.
int chooseVulkanPhysicalDevice(const std::vector<VulkanPhysicalDeviceCandidate>& devices,
                               const std::string& preferredName);

struct VulkanQueueFamilyChoice {
    uint32_t familyIndices[3] = {0, 0, 0}; // direct, compute, copy
    std::vector<bool> chosen;              // per family
    std::vector<uint32_t> slotCounts;      // queues opened per family (0 for families not chosen)
};

constexpr uint32_t VulkanMaxQueuesPerFamily = 4;

VulkanQueueFamilyChoice chooseVulkanQueueFamilies(const std::vector<VkQueueFamilyProperties>& families);

// Slot with the fewest command queues, the first on ties.
uint32_t chooseVulkanQueueSlot(const std::vector<size_t>& commandQueuesPerSlot);

// Buffers
VkBufferUsageFlags vulkanBufferUsage(const RenderBufferDesc& desc, bool bufferDeviceAddress);
VulkanAllocationCreateInfo vulkanBufferAllocationInfo(const RenderBufferDesc& desc);

// Textures and views
VkImageCreateInfo vulkanImageCreateInfo(const RenderTextureDesc& desc);
VkImageSubresourceRange vulkanTextureRange(const RenderTextureDesc& desc);
VkImageViewType vulkanDefaultViewType(const RenderTextureDesc& desc);
VkImageViewType vulkanViewType(RenderTextureViewDimension dimension, uint32_t layerCount);
VkComponentMapping vulkanComponentMapping(const RenderComponentMapping& mapping);
// The range a view covers; false when the view starts outside the texture or covers nothing.
bool vulkanTextureViewRange(const RenderTextureDesc& textureDesc, const RenderTextureViewDesc& viewDesc,
                            VkImageSubresourceRange* range);

// Samplers
VkSamplerCreateInfo vulkanSamplerCreateInfo(const RenderSamplerDesc& desc);

// Pools
VulkanAllocationCreateInfo vulkanPoolAllocationInfo(RenderHeapType heapType);

uint32_t vulkanSampleCountsFor(RenderFormat format, VkSampleCountFlags colorCounts, VkSampleCountFlags depthCounts);

// Shader binding tables: the group layout and the table size (a multiple of 256).
void vulkanShaderBindingTableLayout(const RenderShaderBindingGroups& groups, uint32_t handleSize,
                                    uint32_t handleAlignment, uint32_t baseAlignment,
                                    RenderShaderBindingGroupsInfo* info, uint64_t* tableSize);

// Conversions of the facet vocabulary; values outside a table give VulkanInvalidEnum or, for
// layouts, VK_IMAGE_LAYOUT_UNDEFINED.
VkDescriptorType toVulkanDescriptorType(RenderDescriptorRangeType type);
VkShaderStageFlags toVulkanShaderStages(uint32_t stageFlags);
VkImageLayout toVulkanLayout(RenderTextureLayout layout);
VkBlendFactor toVulkanBlendFactor(RenderBlend blend);
VkBlendOp toVulkanBlendOp(RenderBlendOperation operation);
// A colour attachment that keeps its contents and stays in the attachment layout.
VkAttachmentDescription colorAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples);
// Makes the one subpass's first colour attachment (`colorReference`, already among its colour
// references) its input attachment 0 too, in rasterization order where `ordered`, with the pass's
// dependencies on the work around it. With `depthReference` (the subpass's depth attachment, on
// a device that orders depth reads) the depth attachment is input attachment 1, in order too. A
// second colour attachment (`secondReference`) is read and written so too, as input attachment 2.
void readColorAttachment(VkRenderPassCreateInfo& pass, VkSubpassDescription& subpass,
                         VkAttachmentReference& colorReference, VkAttachmentReference (&inputReferences)[3],
                         VkSubpassDependency (&dependencies)[2], bool ordered,
                         VkAttachmentReference* depthReference = nullptr,
                         VkAttachmentReference* secondReference = nullptr);
VkLogicOp toVulkanLogicOp(RenderLogicOperation operation);
VkPrimitiveTopology toVulkanTopology(RenderPrimitiveTopology topology);
VkCompareOp toVulkanCompareOp(RenderComparisonFunction function);
VkStencilOp toVulkanStencilOp(RenderStencilOp operation);
VkCullModeFlags toVulkanCullMode(RenderCullMode mode);
VkIndexType toVulkanIndexType(RenderFormat format);

// Aspect a command list uses for a texture: depth (and stencil for D32_FLOAT_S8_UINT) for depth
// targets, colour for everything else.
VkImageAspectFlags vulkanTextureAspect(const RenderTextureDesc& desc);

// A sample location on the 1/16-pixel grid -8..7 mapped onto the device's coordinate range.
float vulkanSampleLocation(int8_t coordinate, float rangeMin, float rangeMax);

// Swap-chain image count: the request clamped to the surface's limits (a maximum of 0 means none).
uint32_t vulkanSwapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount);

// Ticks to nanoseconds in 16.16 fixed point, as the query pools convert them.
uint64_t vulkanTicksToNanoseconds(uint64_t ticks, float timestampPeriod);

// Stage sets that barriers derive from facet stages.
VkPipelineStageFlags vulkanGraphicsStages(bool geometryShader);
VkPipelineStageFlags vulkanComputeStages(bool raytracing);
VkPipelineStageFlags vulkanSourceStages(uint32_t barrierStages, bool geometryShader, bool raytracing);
VkPipelineStageFlags vulkanDestinationStages(uint32_t barrierStages, bool geometryShader, bool raytracing);

} // namespace facet
