// Tables from the facet vocabulary to Vulkan values.
#include "facet/vulkan_selection.hpp"

namespace facet {

// Maps each range type with a switch, so the order and numeric values of the facet enum don't
// matter here. A type without a case comes back as VulkanInvalidEnum cast to the Vulkan type,
// which callers must check for before they put it in a layout or pool.
VkDescriptorType toVulkanDescriptorType(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    // Vulkan has one storage buffer type for structured and raw buffers, read-only or writable.
    // These four types therefore become indistinguishable after the conversion, and code that
    // needs the difference must keep the facet type.
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case RenderDescriptorRangeType::ACCELERATION_STRUCTURE: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    case RenderDescriptorRangeType::INPUT_ATTACHMENT: return VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
    default: return VkDescriptorType(VulkanInvalidEnum);
    }
}

// Translates a mask bit by bit, since one mask can name several stages. VERTEX | PIXEL, for
// example, gives VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT. Bits that no table row
// matches are dropped without an error, and a mask of 0 gives 0, so a new stage needs a row here.
VkShaderStageFlags toVulkanShaderStages(uint32_t stageFlags) {
    static const struct {
        uint32_t facet;
        VkShaderStageFlags vulkan;
    } table[] = {
        {RenderShaderStageFlag::VERTEX, VK_SHADER_STAGE_VERTEX_BIT},
        {RenderShaderStageFlag::GEOMETRY, VK_SHADER_STAGE_GEOMETRY_BIT},
        {RenderShaderStageFlag::PIXEL, VK_SHADER_STAGE_FRAGMENT_BIT},
        {RenderShaderStageFlag::COMPUTE, VK_SHADER_STAGE_COMPUTE_BIT},
        {RenderShaderStageFlag::RAYGEN, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
        {RenderShaderStageFlag::ANY_HIT, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
        {RenderShaderStageFlag::CLOSEST_HIT, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
        {RenderShaderStageFlag::MISS, VK_SHADER_STAGE_MISS_BIT_KHR},
        {RenderShaderStageFlag::INTERSECTION, VK_SHADER_STAGE_INTERSECTION_BIT_KHR},
        {RenderShaderStageFlag::CALLABLE, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
    };
    VkShaderStageFlags stages = 0;
    for (const auto& entry : table) {
        if (stageFlags & entry.facet) {
            stages |= entry.vulkan;
        }
    }
    return stages;
}

VkImageLayout toVulkanLayout(RenderTextureLayout layout) {
    switch (layout) {
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    // Vulkan treats a resolve command as a transfer, so copy and resolve share the transfer
    // layouts, here for the source and below for the destination.
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // An unmapped layout turns into UNDEFINED, not into VulkanInvalidEnum as in the neighbouring
    // conversions. As the old layout of a transition, UNDEFINED lets the driver discard the
    // image's contents; as the new layout, Vulkan doesn't allow it.
    default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

// Looks the factor up by position, because the facet order differs from Vulkan's numbering and a
// plain subtraction would pick wrong factors. Value 7 reads table[6], VK_BLEND_FACTOR_DST_ALPHA,
// whose Vulkan number is 8. The order of the rows must follow the facet enum.
VkBlendFactor toVulkanBlendFactor(RenderBlend blend) {
    static const VkBlendFactor table[] = {
        VK_BLEND_FACTOR_ZERO,
        VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
        VK_BLEND_FACTOR_CONSTANT_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_SRC1_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    const uint32_t value = uint32_t(blend);
    // Facet values start at 1 and the table at 0. The upper bound 17 is the number of rows, so
    // both must change together; 0 and anything above 17 give VulkanInvalidEnum without touching
    // the table.
    return (value >= 1 && value <= 17) ? table[value - 1] : VkBlendFactor(VulkanInvalidEnum);
}

VkAttachmentDescription colorAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = samples;
    // Load and store keep what earlier passes drew and what this pass adds. The pass never clears
    // the attachment by itself.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Equal initial and final layouts mean that the image must already be in the colour attachment
    // layout when the pass begins, and is left in it at the end. A subpass that uses another
    // layout, as readColorAttachment sets up, makes the pass switch there and back.
    attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    return attachment;
}

// Changes a render pass under construction so that its fragment shader can read the attachments it
// draws to. The input slots are fixed: 0 is the colour, 1 the depth, 2 the second reference. The
// pass and subpass keep pointers into inputReferences and dependencies, so the caller must keep
// both arrays alive until the render pass is created. The optional references are edited in place
// and may be null.
void readColorAttachment(VkRenderPassCreateInfo& pass, VkSubpassDescription& subpass,
                         VkAttachmentReference& colorReference, VkAttachmentReference (&inputReferences)[3],
                         VkSubpassDependency (&dependencies)[2], bool ordered, VkAttachmentReference* depthReference,
                         VkAttachmentReference* secondReference) {
    // The attachment is written and read in one subpass: the general layout, both references.
    colorReference.layout = VK_IMAGE_LAYOUT_GENERAL;
    // Copied after the layout change above, because an attachment used as both colour and input in
    // one subpass must have the same layout in both references.
    inputReferences[0] = colorReference;
    subpass.inputAttachmentCount = 1;
    subpass.pInputAttachments = inputReferences;
    subpass.flags |= ordered ? VK_SUBPASS_DESCRIPTION_RASTERIZATION_ORDER_ATTACHMENT_COLOR_ACCESS_BIT_EXT : 0;
    // The layout changes at the pass's start and end wait for the colour writes before them, and
    // the colour work after the pass for those changes.
    VkPipelineStageFlags stages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    // The source side lists writes only, since earlier reads have nothing to make available; the
    // destination mask below covers reads and writes.
    VkAccessFlags written = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkAccessFlags access = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                           VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;
    if (depthReference != nullptr) {
        // A depth attachment that is written is read in the general layout; a read-only one
        // stays in its own.
        if (depthReference->layout != VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL) {
            depthReference->layout = VK_IMAGE_LAYOUT_GENERAL;
        }
        inputReferences[1] = *depthReference;
        subpass.inputAttachmentCount = 2;
        subpass.flags |= VK_SUBPASS_DESCRIPTION_RASTERIZATION_ORDER_ATTACHMENT_DEPTH_ACCESS_BIT_EXT;
        // Depth is read and written in the early and late fragment tests, so the dependencies must
        // cover both stages.
        stages |= VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        written |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        access |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    }
    if (secondReference != nullptr) {
        secondReference->layout = VK_IMAGE_LAYOUT_GENERAL;
        // Without depth the count is still 1, so slot 1 gets an unused entry. This keeps the
        // second reference at index 2 whether or not there is depth, and the shader's input
        // indices stay the same.
        if (subpass.inputAttachmentCount < 2) inputReferences[1] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
        inputReferences[2] = *secondReference;
        subpass.inputAttachmentCount = 3;
    }
    // The first dependency runs from work before the pass into subpass 0, the second from subpass
    // 0 to work after it. Both are built last, once the depth branch has widened the masks.
    dependencies[0] = {VK_SUBPASS_EXTERNAL, 0, stages, stages, written, access, 0};
    dependencies[1] = {0, VK_SUBPASS_EXTERNAL, stages, stages, written, access, 0};
    pass.dependencyCount = 2;
    pass.pDependencies = dependencies;
}

// Relies on both enums listing the operations in the same order, with facet starting at 1 and
// Vulkan at 0: 1 becomes VK_BLEND_OP_ADD and 5 becomes VK_BLEND_OP_MAX. Reordering the facet enum
// would silently change the results.
VkBlendOp toVulkanBlendOp(RenderBlendOperation operation) {
    const uint32_t value = uint32_t(operation);
    return (value >= 1 && value <= 5) ? VkBlendOp(value - 1) : VkBlendOp(VulkanInvalidEnum);
}

// Needs a table because Vulkan numbers these operations in another order: value 2 gives
// VK_LOGIC_OP_SET, which is 15 in Vulkan. Rows follow the facet enum, and values outside 1 to 16
// give VulkanInvalidEnum.
VkLogicOp toVulkanLogicOp(RenderLogicOperation operation) {
    static const VkLogicOp table[] = {
        VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY,       VK_LOGIC_OP_COPY_INVERTED,
        VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_AND,        VK_LOGIC_OP_NAND,
        VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,        VK_LOGIC_OP_EQUIVALENT,
        VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED,
    };
    const uint32_t value = uint32_t(operation);
    return (value >= 1 && value <= 16) ? table[value - 1] : VkLogicOp(VulkanInvalidEnum);
}

// Shifts by one like toVulkanBlendOp, from point list at 1 to triangle fan at 6. Vulkan's later
// topologies, such as patch lists, can't be reached through this range.
VkPrimitiveTopology toVulkanTopology(RenderPrimitiveTopology topology) {
    const uint32_t value = uint32_t(topology);
    return (value >= 1 && value <= 6) ? VkPrimitiveTopology(value - 1) : VkPrimitiveTopology(VulkanInvalidEnum);
}

// The same shift by one: 1 becomes VK_COMPARE_OP_NEVER and 8 becomes VK_COMPARE_OP_ALWAYS.
VkCompareOp toVulkanCompareOp(RenderComparisonFunction function) {
    const uint32_t value = uint32_t(function);
    return (value >= 1 && value <= 8) ? VkCompareOp(value - 1) : VkCompareOp(VulkanInvalidEnum);
}

// The same shift by one: 1 becomes VK_STENCIL_OP_KEEP and 8 becomes
// VK_STENCIL_OP_DECREMENT_AND_WRAP.
VkStencilOp toVulkanStencilOp(RenderStencilOp operation) {
    const uint32_t value = uint32_t(operation);
    return (value >= 1 && value <= 8) ? VkStencilOp(value - 1) : VkStencilOp(VulkanInvalidEnum);
}

VkCullModeFlags toVulkanCullMode(RenderCullMode mode) {
    switch (mode) {
    case RenderCullMode::NONE: return VK_CULL_MODE_NONE;
    case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
    case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
    default: return VulkanInvalidEnum;
    }
}

// Accepts only the three unsigned integer formats. Any other format gives VK_INDEX_TYPE_MAX_ENUM,
// so a check for failure has to use that value. The 8-bit type also needs a device that supports
// 8-bit indices.
VkIndexType toVulkanIndexType(RenderFormat format) {
    switch (format) {
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R8_UINT: return VK_INDEX_TYPE_UINT8_EXT;
    default: return VK_INDEX_TYPE_MAX_ENUM;
    }
}

// The DEPTH_TARGET flag decides between depth and colour; the format is looked at only afterwards,
// to add the stencil aspect.
VkImageAspectFlags vulkanTextureAspect(const RenderTextureDesc& desc) {
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
        if (desc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        }
        return aspect;
    }
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// Spreads the 16 steps from -8 to 7 evenly over the range, with both ends included: -8 gives
// rangeMin and 7 gives rangeMax. With a range of 0 to 0.9375 each step is 0.0625, so coordinate 0
// gives 0.5.
float vulkanSampleLocation(int8_t coordinate, float rangeMin, float rangeMax) {
    return float(coordinate + 8) * ((rangeMax - rangeMin) / 15.0f) + rangeMin;
}

// Clamps the request to the limits. With a minimum of 2 and a maximum of 4, a request for 1 gives
// 2, 3 stays 3 and 7 gives 4. The upper bound is never below the minimum, so the two checks can't
// contradict each other.
uint32_t vulkanSwapChainImageCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount) {
    const uint32_t upper = maxImageCount > minImageCount ? maxImageCount : minImageCount;
    if (requested < minImageCount) return minImageCount;
    if (requested > upper) return upper;
    return requested;
}

// Multiplies in fixed point with 16 fractional bits, which keeps large tick counts exact where a
// float product would round them. A period of 2.5 becomes 163840, and 1000 ticks give 2500 ns.
uint64_t vulkanTicksToNanoseconds(uint64_t ticks, float timestampPeriod) {
    const uint64_t multiplier = uint64_t(double(timestampPeriod) * 65536.0);
    // The product needs 128 bits: at a period of 1.0, a 64-bit one would already overflow from
    // 2^48 ticks. The shift drops the fraction, so results round down.
    return uint64_t((unsigned __int128)ticks * multiplier >> 16);
}

VkPipelineStageFlags vulkanGraphicsStages(bool geometryShader) {
    VkPipelineStageFlags stages =
        VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
        VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Vulkan accepts the geometry stage in a barrier only when the device feature is enabled, so
    // the caller has to say so.
    if (geometryShader) {
        stages |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    }
    return stages;
}

VkPipelineStageFlags vulkanComputeStages(bool raytracing) {
    VkPipelineStageFlags stages = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    if (raytracing) {
        // Ray tracing and acceleration structure builds count as compute work in barriers. Their
        // stage bits are added only on request, as they belong to extensions.
        stages |= VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
    }
    return stages;
}

// Builds the mask of stages a barrier waits for. The host stage goes with COPY, so that CPU access
// to mapped memory is covered too. If none of the three bits is set, the result is 0.
VkPipelineStageFlags vulkanSourceStages(uint32_t barrierStages, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags stages = 0;
    if (barrierStages & RenderBarrierStage::GRAPHICS) stages |= vulkanGraphicsStages(geometryShader);
    if (barrierStages & RenderBarrierStage::COMPUTE) stages |= vulkanComputeStages(raytracing);
    if (barrierStages & RenderBarrierStage::COPY) stages |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    return stages;
}

// Builds the mask of stages that must wait. Unlike the source mask it is never empty, because both
// branches below add the bottom of the pipe, which by itself holds back no later work.
VkPipelineStageFlags vulkanDestinationStages(uint32_t barrierStages, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags stages = 0;
    if (barrierStages & RenderBarrierStage::GRAPHICS) stages |= vulkanGraphicsStages(geometryShader);
    if (barrierStages & RenderBarrierStage::COPY) {
        stages |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    } else {
        stages |= VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    if (barrierStages & RenderBarrierStage::COMPUTE) stages |= vulkanComputeStages(raytracing);
    return stages;
}

} // namespace facet
