// Device ranking, queue-family choice and the create-info records of the Vulkan objects.
#include "facet/vulkan_selection.hpp"

#include <algorithm>
#include <bit>

#include "facet/render_vulkan_format.hpp"

namespace facet {

// Turns the renderer's descriptions into Vulkan choices and create-info records without calling
// the Vulkan API or keeping state between calls. One group of functions picks a physical device,
// queue families and a queue slot; the other translates buffer, texture, view, sampler and pool
// descriptions. Many enum values with no counterpart become VulkanInvalidEnum rather than a
// plausible default. Device types are ranked first, and chooseVulkanPhysicalDevice relies on two
// details of that ranking: unknown types are negative, and OTHER is exactly 0.
int vulkanDeviceTypeRank(uint32_t type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER: return 0;
    default: return -1;
    }
}

// Returns an index into devices, or -1 when nothing qualifies. An exact name match wins over a
// higher rank, and an empty preferredName turns the name test off.
int chooseVulkanPhysicalDevice(const std::vector<VulkanPhysicalDeviceCandidate>& devices,
                               const std::string& preferredName) {
    int chosen = -1;
    // Starting at 0 with a strict comparison means a device of type OTHER is chosen only by name.
    // It also lets the first of equals win: ranks {3, 4, 4} give index 1.
    int best = 0;
    for (size_t i = 0; i < devices.size(); i++) {
        int rank = vulkanDeviceTypeRank(devices[i].type);
        // Unknown types are skipped before the name test, so even a matching name cannot select
        // them.
        if (rank < 0) {
            continue;
        }
        if (!preferredName.empty() && devices[i].name == preferredName) {
            return int(i);
        }
        if (rank > best) {
            chosen = int(i);
            best = rank;
        }
    }
    return chosen;
}

// Picks for each kind of work the most specialized family, meaning the one with the fewest
// capability bits that still covers the need. With family 0 offering graphics, compute and
// transfer, family 1 transfer only, and family 2 compute and transfer, the indices come out as 0,
// 2, 1.
VulkanQueueFamilyChoice chooseVulkanQueueFamilies(const std::vector<VkQueueFamilyProperties>& families) {
    VulkanQueueFamilyChoice choice;
    choice.chosen.assign(families.size(), false);
    choice.slotCounts.assign(families.size(), 0);
    const VkQueueFlags kinds[3] = {
        VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_TRANSFER_BIT,
    };
    // The kinds run from most to least demanding, and each pass sees the families marked by
    // earlier ones, so the order affects the tie-break below.
    for (int kind = 0; kind < 3; kind++) {
        int kept = -1;
        for (size_t i = 0; i < families.size(); i++) {
            VkQueueFlags flags = families[i].queueFlags;
            // Every bit of the kind must be present; extra bits are allowed but count against the
            // family in the next step.
            if ((flags & kinds[kind]) != kinds[kind]) {
                continue;
            }
            if (kept < 0) {
                kept = int(i);
                continue;
            }
            // All reported flags are counted, including ones unrelated to the three kinds, so a
            // family with an additional capability loses to one without it.
            int bits = std::popcount(uint32_t(flags));
            int keptBits = std::popcount(uint32_t(families[size_t(kept)].queueFlags));
            if (bits < keptBits) {
                kept = int(i);
            } else if (bits == keptBits) {
                bool moreQueues = families[i].queueCount > families[size_t(kept)].queueCount;
                // On equal bits, an unused family displaces one already taken by an earlier kind.
                // Two identical full families with one queue each give indices 0, 1, 0: compute
                // moves to family 1, and by the transfer pass both are taken, so the first is
                // kept.
                bool lessShared = !choice.chosen[i] && choice.chosen[size_t(kept)];
                if (moreQueues || lessShared) {
                    kept = int(i);
                }
            }
        }
        // When no family qualifies the index falls back to 0, even though family 0 lacks the
        // needed bits.
        uint32_t index = kept < 0 ? 0 : uint32_t(kept);
        choice.familyIndices[kind] = index;
        // This guards the empty list, where index 0 does not exist.
        if (index < families.size()) {
            choice.chosen[index] = true;
        }
    }
    for (size_t i = 0; i < families.size(); i++) {
        if (choice.chosen[i]) {
            // A family chosen for several kinds is counted once, and families not chosen keep 0
            // slots. The cap limits how many queues are used, not how many command queues may
            // share them.
            choice.slotCounts[i] = std::min(families[i].queueCount, VulkanMaxQueuesPerFamily);
        }
    }
    return choice;
}

// Returns the least loaded slot, the lowest index on a tie: {2, 1, 1} gives 1. An empty list also
// returns 0, so the caller must rule that out before indexing, as VulkanCommandQueue does.
uint32_t chooseVulkanQueueSlot(const std::vector<size_t>& commandQueuesPerSlot) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < commandQueuesPerSlot.size(); i++) {
        if (commandQueuesPerSlot[i] < commandQueuesPerSlot[best]) {
            best = i;
        }
    }
    return best;
}

// Combines the usage bits asked for by the flags with the copy directions implied by the heap. A
// STORAGE and FORMATTED buffer on the DEFAULT heap gets storage, both texel usages and both
// transfer bits, but no device address.
VkBufferUsageFlags vulkanBufferUsage(const RenderBufferDesc& desc, bool bufferDeviceAddress) {
    VkBufferUsageFlags usage = 0;
    uint32_t flags = desc.flags;
    if (flags & RenderBufferFlag::VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::STORAGE) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::CONSTANT) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (flags & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    // FORMATTED alone gives read-only texel access; writing through a formatted view also needs
    // the storage variant, hence the test for both flags.
    if ((flags & RenderBufferFlag::STORAGE) && (flags & RenderBufferFlag::FORMATTED)) {
        usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE)
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT) {
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    }
    // Acceleration-structure builds take their scratch memory as a storage buffer; Vulkan has no
    // separate usage bit for it.
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::SHADER_BINDING_TABLE) usage |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    const uint32_t addressed = RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
                               RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                               RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                               RenderBufferFlag::SHADER_BINDING_TABLE;
    // These are the kinds that get a device address. A new kind whose address is read through
    // getDeviceAddress has to be added to this mask.
    if (bufferDeviceAddress && (flags & addressed)) {
        usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    }
    // Upload buffers can only be copied from and readback buffers only copied to, while the two
    // device-side heaps allow both directions.
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT:
    case RenderHeapType::GPU_UPLOAD:
        usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        break;
    case RenderHeapType::UPLOAD: usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT; break;
    case RenderHeapType::READBACK: usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    default: break;
    }
    return usage;
}

VulkanAllocationCreateInfo vulkanBufferAllocationInfo(const RenderBufferDesc& desc) {
    VulkanAllocationCreateInfo info;
    // With AUTO the allocator works out the memory type from the buffer's usage, and the
    // host-access flags below are what make the memory mappable.
    info.usage = VulkanMemoryUsage::AUTO;
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT: info.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    // Sequential write suits memory that the CPU fills in order and does not read; readback asks
    // for random access instead because the CPU reads it.
    case RenderHeapType::UPLOAD: info.flags |= VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE; break;
    case RenderHeapType::READBACK: info.flags |= VulkanAllocationCreateFlag::HOST_ACCESS_RANDOM; break;
    case RenderHeapType::GPU_UPLOAD:
        info.flags |= VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
        // These are required rather than preferred: without memory that is both device-local and
        // host-visible, creation fails instead of falling back to another heap.
        info.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        break;
    default: break;
    }
    if (desc.committed) {
        info.flags |= VulkanAllocationCreateFlag::DEDICATED_MEMORY;
    }
    return info;
}

VkImageCreateInfo vulkanImageCreateInfo(const RenderTextureDesc& desc) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D: info.imageType = VK_IMAGE_TYPE_1D; break;
    case RenderTextureDimension::TEXTURE_2D: info.imageType = VK_IMAGE_TYPE_2D; break;
    case RenderTextureDimension::TEXTURE_3D: info.imageType = VK_IMAGE_TYPE_3D; break;
    // An unknown dimension becomes an invalid value on purpose visible in the record, rather than
    // silently turning into a valid image type.
    default: info.imageType = VkImageType(VulkanInvalidEnum); break;
    }
    info.format = toVkFormat(desc.format);
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.mipLevels;
    info.arrayLayers = desc.arraySize;
    // The cast works because each Vulkan sample-count bit equals its count, for example 4 samples
    // is the bit with value 4. The count must therefore be a power of two, and 0 is not valid.
    info.samples = VkSampleCountFlagBits(desc.multisampling.sampleCount);
    switch (desc.textureArrangement) {
    case RenderTextureArrangement::UNKNOWN: info.tiling = VK_IMAGE_TILING_OPTIMAL; break;
    case RenderTextureArrangement::ROW_MAJOR: info.tiling = VK_IMAGE_TILING_LINEAR; break;
    default: info.tiling = VkImageTiling(VulkanInvalidEnum); break;
    }
    // Every texture can be copied both ways and sampled, whatever its flags; the flags below only
    // add to this.
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET)
        info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET)
        info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::STORAGE) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    // Cube views need this flag at image creation, and Vulkan then requires square 2D images with
    // at least 6 layers.
    if (desc.flags & RenderTextureFlag::CUBE) info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled) {
        info.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The contents start undefined, so the image needs a layout transition before its first real
    // use.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

// Covers all mips and layers, for the default view. Depth targets expose only the depth aspect,
// even if their format also has stencil.
VkImageSubresourceRange vulkanTextureRange(const RenderTextureDesc& desc) {
    VkImageSubresourceRange range = {};
    range.aspectMask =
        (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    range.baseMipLevel = 0;
    range.levelCount = desc.mipLevels;
    range.baseArrayLayer = 0;
    range.layerCount = desc.arraySize;
    return range;
}

// Chooses by the texture's total layers: arraySize 1 gives a plain view and 2 or more an array
// view. The CUBE flag plays no part here.
VkImageViewType vulkanDefaultViewType(const RenderTextureDesc& desc) {
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D:
        return desc.arraySize >= 2 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D:
        return desc.arraySize >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    default: return VkImageViewType(VulkanInvalidEnum);
    }
}

// Takes the layer count after clamping, unlike vulkanDefaultViewType, which reads the texture's
// own arraySize.
VkImageViewType vulkanViewType(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return layerCount >= 2 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureViewDimension::TEXTURE_2D:
        return layerCount >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureViewDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        // One cube is 6 layers, so 6 gives a plain cube view and 12 an array of two cubes.
        return layerCount >= 7 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
    default: return VkImageViewType(VulkanInvalidEnum);
    }
}

namespace {

VkComponentSwizzle toSwizzle(RenderSwizzle swizzle) {
    uint8_t value = uint8_t(swizzle);
    // ZERO..A share Vulkan's numbering; anything else reads the component itself.
    return (value >= 1 && value <= 6) ? VkComponentSwizzle(value) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

VkFilter toFilter(RenderFilter filter) {
    switch (filter) {
    case RenderFilter::NEAREST: return VK_FILTER_NEAREST;
    case RenderFilter::LINEAR: return VK_FILTER_LINEAR;
    default: return VkFilter(VulkanInvalidEnum);
    }
}

VkSamplerAddressMode toAddressMode(RenderTextureAddressMode mode) {
    uint32_t value = uint32_t(mode);
    // The renderer's modes are numbered one above Vulkan's, so 1 becomes 0, which is repeat, and 5
    // becomes 4. The lower bound also keeps a mode of 0 from wrapping around in the unsigned
    // subtraction.
    return (value >= 1 && value <= 5) ? VkSamplerAddressMode(value - 1) : VkSamplerAddressMode(VulkanInvalidEnum);
}

} // namespace

VkComponentMapping vulkanComponentMapping(const RenderComponentMapping& mapping) {
    return {toSwizzle(mapping.r), toSwizzle(mapping.g), toSwizzle(mapping.b), toSwizzle(mapping.a)};
}

// Clamps the requested mips and layers to what the texture has, and returns false when nothing is
// left. On a refusal for a start out of bounds the range holds only the aspect, so callers must
// not use it.
bool vulkanTextureViewRange(const RenderTextureDesc& textureDesc, const RenderTextureViewDesc& viewDesc,
                            VkImageSubresourceRange* range) {
    *range = {};
    range->aspectMask =
        (textureDesc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    // A first level or layer past the texture's end would underflow the counts below.
    if (viewDesc.mipSlice >= textureDesc.mipLevels || viewDesc.arrayIndex >= textureDesc.arraySize) {
        return false;
    }
    range->baseMipLevel = viewDesc.mipSlice;
    // The subtraction comes first, so a very large mipLevels can serve as "all the rest" without
    // overflow. With 10 mips, mipSlice 7 and mipLevels 8, the result is min(3, 8) = 3.
    range->levelCount = std::min(textureDesc.mipLevels - viewDesc.mipSlice, viewDesc.mipLevels);
    range->baseArrayLayer = viewDesc.arrayIndex;
    range->layerCount = std::min(textureDesc.arraySize - viewDesc.arrayIndex, viewDesc.arraySize);
    // The start is known to be in bounds here, so a zero count can come only from a request for
    // zero levels or layers.
    return range->levelCount > 0 && range->layerCount > 0;
}

VkSamplerCreateInfo vulkanSamplerCreateInfo(const RenderSamplerDesc& desc) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = toFilter(desc.magFilter);
    info.minFilter = toFilter(desc.minFilter);
    switch (desc.mipmapMode) {
    case RenderMipmapMode::NEAREST: info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST; break;
    case RenderMipmapMode::LINEAR: info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR; break;
    default: info.mipmapMode = VkSamplerMipmapMode(VulkanInvalidEnum); break;
    }
    info.addressModeU = toAddressMode(desc.addressU);
    info.addressModeV = toAddressMode(desc.addressV);
    info.addressModeW = toAddressMode(desc.addressW);
    info.mipLodBias = desc.mipLODBias;
    info.anisotropyEnable = desc.anisotropyEnabled ? VK_TRUE : VK_FALSE;
    // Vulkan reads this only when anisotropy is enabled; then it must lie between 1 and the
    // device's limit.
    info.maxAnisotropy = float(desc.maxAnisotropy);
    info.compareEnable = desc.comparisonEnabled ? VK_TRUE : VK_FALSE;
    uint32_t compare = uint32_t(desc.comparisonFunc);
    // Comparison functions are also numbered one above Vulkan's: 1 becomes 0, never, and 8 becomes
    // 7, always. An unset 0 gives an invalid value, which Vulkan ignores as long as comparison is
    // disabled.
    info.compareOp = (compare >= 1 && compare <= 8) ? VkCompareOp(compare - 1) : VkCompareOp(VulkanInvalidEnum);
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    switch (desc.borderColor) {
    case RenderBorderColor::TRANSPARENT_BLACK: info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK; break;
    case RenderBorderColor::OPAQUE_BLACK: info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK; break;
    case RenderBorderColor::OPAQUE_WHITE: info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE; break;
    default: info.borderColor = VkBorderColor(VulkanInvalidEnum); break;
    }
    // Coordinates are normalized, so 0 to 1 spans the texture whatever its size.
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

// Gives the hints from which VulkanPool finds its memory type. The usage is UNKNOWN because no
// buffer or image exists yet for the allocator to judge by, so the flags carry the whole choice.
VulkanAllocationCreateInfo vulkanPoolAllocationInfo(RenderHeapType heapType) {
    VulkanAllocationCreateInfo info;
    info.usage = VulkanMemoryUsage::UNKNOWN;
    switch (heapType) {
    case RenderHeapType::DEFAULT: info.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case RenderHeapType::UPLOAD: info.flags = VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE; break;
    case RenderHeapType::READBACK: info.flags = VulkanAllocationCreateFlag::HOST_ACCESS_RANDOM; break;
    default: break;
    }
    return info;
}

// The result is a bit mask, not a number: a value of 5 means that 1 and 4 samples are supported.
uint32_t vulkanSampleCountsFor(RenderFormat format, VkSampleCountFlags colorCounts, VkSampleCountFlags depthCounts) {
    return isDepthFormat(format) ? uint32_t(depthCounts) : uint32_t(colorCounts);
}

// Lays out the four groups back to back with one common stride. With a handle of 32, alignments of
// 32 and 64, and counts 1, 2, 3 and 0, the stride is 64, the offsets are 0, 64 and 192, and the
// total of 384 is rounded up to a table of 512.
void vulkanShaderBindingTableLayout(const RenderShaderBindingGroups& groups, uint32_t handleSize,
                                    uint32_t handleAlignment, uint32_t baseAlignment,
                                    RenderShaderBindingGroupsInfo* info, uint64_t* tableSize) {
    auto alignUp = [](uint64_t value, uint64_t alignment) {
        // An alignment of 0 or 1 returns the value unchanged, which also avoids dividing by zero.
        // The division form works for alignments that are not powers of two.
        return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
    };
    // Rounding the stride itself to the base alignment makes every group size a multiple of it, so
    // each group starts aligned with no padding between groups.
    uint32_t stride = uint32_t(alignUp(alignUp(handleSize, handleAlignment), baseAlignment));
    uint64_t total = 0;
    // The two arrays must list the groups in the same order, as entry i of one is written to entry
    // i of the other; this order is also their order in the table.
    const RenderShaderBindingGroup* source[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo* target[4] = {&info->rayGen, &info->miss, &info->hitGroup, &info->callable};
    for (int i = 0; i < 4; i++) {
        RenderShaderBindingGroupInfo& group = *target[i];
        // Clearing first means an empty group reports defaults instead of values left from an
        // earlier call, and it takes no room in the table.
        group = RenderShaderBindingGroupInfo();
        uint32_t count = source[i]->pipelineProgramsCount;
        if (count > 0) {
            group.offset = total;
            // Widening before the multiplication keeps large counts from overflowing 32 bits.
            group.size = uint64_t(stride) * count;
            group.stride = stride;
            total += group.size;
        }
    }
    *tableSize = alignUp(total, 256);
}

} // namespace facet
