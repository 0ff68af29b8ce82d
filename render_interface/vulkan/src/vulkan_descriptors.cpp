// Descriptor-set layouts, pipeline layouts and descriptor sets, each set with a pool of its own.
#include <cstdio>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"

namespace facet {

using namespace vkfn;

// Descriptor-set layouts

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    // The handles of all immutable samplers are gathered before the first binding is built,
    // because the bindings point into this array and a later push_back could move its storage.
    // Being thread_local, the array keeps its capacity from one layout to the next without a lock.
    thread_local std::vector<VkSampler> samplerHandles;
    samplerHandles.clear();
    // A null range array counts as no ranges, whatever the count says, and the layout is then
    // created without bindings.
    const uint32_t rangeCount = desc.descriptorRanges != nullptr ? desc.descriptorRangesCount : 0;
    for (uint32_t r = 0; r < rangeCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        if (range.immutableSampler == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < range.count; i++) {
            auto* sampler = static_cast<const VulkanSampler*>(range.immutableSampler[i]);
            // A null sampler still takes a slot. The second loop moves on by range.count, so a
            // skipped entry would shift the handles of the later ranges.
            samplerHandles.push_back(sampler != nullptr ? sampler->vk : VK_NULL_HANDLE);
        }
    }

    setBindings.reserve(rangeCount);
    uint32_t samplersUsed = 0;
    for (uint32_t r = 0; r < rangeCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.binding;
        binding.descriptorType = toVulkanDescriptorType(range.type);
        binding.descriptorCount = range.count;
        // Input attachments exist only for the pixel stage.
        binding.stageFlags = range.type == RenderDescriptorRangeType::INPUT_ATTACHMENT ? VK_SHADER_STAGE_FRAGMENT_BIT
                                                                                       : VK_SHADER_STAGE_ALL;
        // samplersUsed walks the gathered handles in the same range order as the first loop. With
        // two immutable ranges of 2 and 3 samplers, the first binding points at handle 0, the
        // second at handle 2, and samplersUsed ends at 5.
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = samplerHandles.data() + samplersUsed;
            samplersUsed += range.count;
            std::vector<RenderSamplerDesc> samplerDescs;
            for (uint32_t i = 0; i < range.count; i++) {
                auto* sampler = static_cast<const VulkanSampler*>(range.immutableSampler[i]);
                samplerDescs.push_back(sampler != nullptr ? sampler->desc : RenderSamplerDesc());
            }
            // The descriptions are filed under the binding's position in setBindings, not under
            // its binding number. The current size is that position because the binding itself is
            // pushed further down.
            immutableSamplers.emplace_back(uint32_t(setBindings.size()), std::move(samplerDescs));
        }
        // These two tables hold one entry per descriptor and let write() turn a flat descriptor
        // index into a binding and an array element. Ranges of 2 and 3 descriptors give the bases
        // 0, 0, 2, 2, 2 and the positions 0, 0, 1, 1, 1. Both values must be read before the
        // inserts and the push_back, which change the sizes they come from. A range of count 0
        // adds a binding but no entries.
        const uint32_t base = uint32_t(descriptorIndexBases.size());
        const uint32_t position = uint32_t(setBindings.size());
        descriptorIndexBases.insert(descriptorIndexBases.end(), range.count, base);
        descriptorBindingIndices.insert(descriptorBindingIndices.end(), range.count, position);
        setBindings.push_back(binding);
    }

    VkDescriptorSetLayoutCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    createInfo.bindingCount = uint32_t(setBindings.size());
    createInfo.pBindings = setBindings.empty() ? nullptr : setBindings.data();

    // Declared outside the branch because createInfo.pNext may point at it until the create call
    // has returned.
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{};
    if (desc.lastRangeIsBoundless && rangeCount > 0) {
        // Vulkan pairs the flags with the bindings by position, so the earlier ranges need a 0
        // each. A variable count is allowed only on the binding with the highest number, so the
        // boundless range must come last in number as well as in order. Its range.count is the
        // upper limit here; the real size is given when the set is allocated.
        bindingFlags.assign(rangeCount, 0);
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                              VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flagsInfo.bindingCount = rangeCount;
        flagsInfo.pBindingFlags = bindingFlags.data();
        createInfo.pNext = &flagsInfo;
        // A layout with update-after-bind bindings needs this flag, and its sets must come from a
        // pool with the matching flag. VulkanDescriptorSet keeps the two in step by testing the
        // same boundless condition for its pool.
        createFlags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
        createInfo.flags = createFlags;
    }
    VkResult result = vkCreateDescriptorSetLayout(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateDescriptorSetLayout", result);
    }
    // The sampler handles lived in this thread's scratch array, which the next layout reuses.
    for (VkDescriptorSetLayoutBinding& binding : setBindings) {
        binding.pImmutableSamplers = nullptr;
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

// Pipeline layouts

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    // A null array ends the loop before its first step, even with a count above zero.
    for (uint32_t i = 0; desc.pushConstantRanges != nullptr && i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVulkanShaderStages(range.stageFlags), range.offset, range.size});
    }

    thread_local std::vector<VkDescriptorSetLayout> layoutHandles;
    layoutHandles.clear();
    for (uint32_t i = 0; desc.descriptorSetDescs != nullptr && i < desc.descriptorSetDescsCount; i++) {
        // This object owns the set layouts, and layoutHandles only borrows their handles for the
        // create call. Entry i becomes set number i, so the order of the descriptions must match
        // the set numbers in the shaders.
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        layoutHandles.push_back(descriptorSetLayouts.back()->vk);
    }

    VkPipelineLayoutCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    createInfo.setLayoutCount = uint32_t(layoutHandles.size());
    createInfo.pSetLayouts = layoutHandles.empty() ? nullptr : layoutHandles.data();
    createInfo.pushConstantRangeCount = uint32_t(pushConstantRanges.size());
    createInfo.pPushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    VkResult result = vkCreatePipelineLayout(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreatePipelineLayout", result);
    }
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
    descriptorSetLayouts.clear();
}

// Descriptor sets

namespace {

// Sums the descriptors per type, so that ranges of the same type share one pool size. Two
// sampled-image ranges of 2 and 3 end as a single entry of 5. The linear search suits the short
// list of descriptor types.
void addTypeCount(std::vector<std::pair<VkDescriptorType, uint32_t>>& counts, VkDescriptorType type, uint32_t count) {
    for (auto& entry : counts) {
        if (entry.first == type) {
            entry.second += count;
            return;
        }
    }
    counts.emplace_back(type, count);
}

} // namespace

// Counts the descriptors by type, builds a layout from the same description, creates a pool sized
// for exactly this set and allocates the set from it. When the pool or the allocation fails, the
// object still exists but has no set, and write() then does nothing.
VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    thread_local std::vector<std::pair<VkDescriptorType, uint32_t>> typeCounts;
    typeCounts.clear();
    const uint32_t rangeCount = desc.descriptorRanges != nullptr ? desc.descriptorRangesCount : 0;
    const bool boundless = desc.lastRangeIsBoundless && rangeCount > 0;
    uint32_t boundlessSize = 0;
    uint32_t boundedCount = rangeCount;
    if (boundless) {
        // A boundless size of 0 is raised to 1, so the pool has room for at least one descriptor
        // of that range.
        boundlessSize = desc.boundlessRangeSize != 0 ? desc.boundlessRangeSize : 1;
        addTypeCount(typeCounts, toVulkanDescriptorType(desc.descriptorRanges[rangeCount - 1].type), boundlessSize);
        // The last range is left out of the loop below because its room is boundlessSize, not its
        // count. A range of 4 uniform buffers followed by a boundless image range of size 100
        // gives pool sizes of 4 and 100.
        boundedCount = rangeCount - 1;
    }
    for (uint32_t r = 0; r < boundedCount; r++) {
        addTypeCount(typeCounts, toVulkanDescriptorType(desc.descriptorRanges[r].type), desc.descriptorRanges[r].count);
    }

    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    descriptorPool = createDescriptorPool(device, typeCounts, boundless);
    if (descriptorPool == VK_NULL_HANDLE) {
        return;
    }

    VkDescriptorSetAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocateInfo.descriptorPool = descriptorPool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout->vk;
    // Gives the real length of the variable-count binding, one number for the one set. Without
    // this record Vulkan takes the length as zero. It stays in scope until the allocation call
    // returns, as does boundlessSize, which it points at.
    VkDescriptorSetVariableDescriptorCountAllocateInfo countInfo{};
    if (boundless) {
        countInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
        countInfo.descriptorSetCount = 1;
        countInfo.pDescriptorCounts = &boundlessSize;
        allocateInfo.pNext = &countInfo;
    }
    VkResult result = vkAllocateDescriptorSets(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkAllocateDescriptorSets", result);
    }
}

// Destroying the pool also frees the set allocated from it. The set is not freed by itself, which
// would need a pool created with the free-descriptor-set flag.
VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
    setLayout.reset();
}

// updateAfterBind must be true exactly when the layout has update-after-bind bindings, since
// Vulkan refuses to allocate such a layout from an ordinary pool. Returns a null handle on
// failure, after reporting it.
VkDescriptorPool VulkanDescriptorSet::createDescriptorPool(
    VulkanDevice* device, const std::vector<std::pair<VkDescriptorType, uint32_t>>& typeCounts, bool updateAfterBind) {
    thread_local std::vector<VkDescriptorPoolSize> poolSizes;
    poolSizes.clear();
    for (const auto& entry : typeCounts) {
        // Vulkan refuses empty pool sizes; a range of no descriptors needs no room.
        if (entry.second > 0) {
            poolSizes.push_back({entry.first, entry.second});
        }
    }
    VkDescriptorPoolCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    createInfo.maxSets = 1;
    createInfo.poolSizeCount = uint32_t(poolSizes.size());
    createInfo.pPoolSizes = poolSizes.empty() ? nullptr : poolSizes.data();
    if (updateAfterBind) {
        createInfo.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    }
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateDescriptorPool(device->vk, &createInfo, nullptr, &pool);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateDescriptorPool", result);
        return VK_NULL_HANDLE;
    }
    return pool;
}

// Completes a write whose payload pointer the caller has set, and submits it at once, so that
// payload need only live until this returns. The binding, element and type come from the layout's
// tables. descriptorIndex counts descriptors across the ranges in order and must be below the sum
// of their counts; it is not checked here.
void VulkanDescriptorSet::write(uint32_t descriptorIndex, VkWriteDescriptorSet& write) {
    if (vk == VK_NULL_HANDLE) {
        return;
    }
    const uint32_t position = setLayout->descriptorBindingIndices[descriptorIndex];
    const VkDescriptorSetLayoutBinding& binding = setLayout->setBindings[position];
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    // With ranges of 2 and 3 descriptors, index 3 lies in the second range, whose base is 2, so it
    // addresses array element 1.
    write.dstArrayElement = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    write.descriptorCount = 1;
    write.descriptorType = binding.descriptorType;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr) {
        return;
    }
    auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo{};
    bufferInfo.buffer = vulkanBuffer->vk;
    // Size 0 means the rest of the buffer from the offset; the whole size would overrun it past offset 0.
    bufferInfo.range = bufferSize != 0 ? bufferSize : VK_WHOLE_SIZE;
    VkWriteDescriptorSet descriptorWrite{};
    VkBufferView texelView = VK_NULL_HANDLE;
    // A formatted view brings its own range, so the offset stays 0. Both payload pointers may be
    // set together, because Vulkan reads only the one that fits the descriptor type write() fills
    // in.
    if (bufferFormattedView != nullptr) {
        texelView = static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
        descriptorWrite.pTexelBufferView = &texelView;
        bufferInfo.offset = 0;
    } else if (bufferStructuredView != nullptr) {
        // The view counts in elements and Vulkan in bytes: element 10 with a stride of 16 starts
        // at byte 160. The stride is widened first so the product is computed in 64 bits.
        bufferInfo.offset = uint64_t(bufferStructuredView->structureByteStride) * bufferStructuredView->firstElement;
    }
    descriptorWrite.pBufferInfo = &bufferInfo;
    write(descriptorIndex, descriptorWrite);
}

// Without an explicit view the texture's own imageView is bound. textureLayout must be the layout
// the image is in when a shader reads it, as the descriptor records it and changes nothing.
void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (texture == nullptr) {
        return;
    }
    VkDescriptorImageInfo imageInfo{};
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    imageInfo.imageLayout = toVulkanLayout(textureLayout);
    VkWriteDescriptorSet descriptorWrite{};
    descriptorWrite.pImageInfo = &imageInfo;
    write(descriptorIndex, descriptorWrite);
}

// A null sampler leaves the descriptor as it was. For a plain sampler descriptor Vulkan reads just
// the sampler handle, so the view stays null and the layout has no effect.
void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) {
        return;
    }
    VkDescriptorImageInfo imageInfo{};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkWriteDescriptorSet descriptorWrite{};
    descriptorWrite.pImageInfo = &imageInfo;
    write(descriptorIndex, descriptorWrite);
}

// Vulkan has no payload pointer for acceleration structures in the write itself, so the handle
// travels in a record on the pNext chain. That record's count must equal the write's
// descriptorCount, which write() sets to 1.
void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    VkWriteDescriptorSetAccelerationStructureKHR structureInfo{};
    structureInfo.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
    structureInfo.accelerationStructureCount = 1;
    structureInfo.pAccelerationStructures = &static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk;
    VkWriteDescriptorSet descriptorWrite{};
    descriptorWrite.pNext = &structureInfo;
    write(descriptorIndex, descriptorWrite);
}

} // namespace facet
