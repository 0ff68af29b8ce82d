// Shader modules and the compute, graphics and ray-tracing pipelines (a graphics pipeline also
// owns the render pass it is compiled against).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "facet/render_vulkan_format.hpp"
#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"
#include "vulkan_pipeline_compiler.hpp"

namespace facet {

using namespace vkfn;

// Shaders

VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    // Vulkan counts codeSize in bytes but reads pCode as 32-bit words, so the size has to be a
    // multiple of 4 and the data aligned for uint32_t.
    VkShaderModuleCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    createInfo.codeSize = size_t(size);
    createInfo.pCode = static_cast<const uint32_t*>(data);
    VkResult result = vkCreateShaderModule(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        // The destructor decides by this handle alone whether there is a module to destroy, so a
        // failed creation must leave it null. The early return also leaves the code copy below
        // empty.
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateShaderModule", result);
        return;
    }
    // A module handle is valid only on the device that made it, while the pipeline compiler works
    // on devices of its own, so the words are kept beside the handle. They are copied because the
    // constructor only borrows the caller's data. A module of 4096 bytes leaves 1024 words here;
    // without a compiler the memory is not spent.
    if (device->pipelineCompiler != nullptr) {
        const auto* words = static_cast<const uint32_t*>(data);
        code.assign(words, words + size_t(size) / sizeof(uint32_t));
    }
}

VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device->vk, vk, nullptr);
    }
}

// Pipelines

VulkanPipeline::~VulkanPipeline() {
    // A derived destructor that destroys the pipeline itself has to null the handle, since this
    // one still runs after it.
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

void VulkanPipeline::setName(const std::string&) const {}

// A pipeline without named programs ignores the name and gives a default-constructed program. The
// ray-tracing pipeline has its own version, which looks the name up.
RenderPipelineProgram VulkanPipeline::getProgram(const std::string&) const { return RenderPipelineProgram(); }

namespace {

// Map entries and data of one set of specialisation constants, kept where the create call can read them.
struct Specialization {
    // The info points into both vectors, and the pointer from fill() points at the info. The
    // object must therefore stay where it is, and not be filled again, until the last call that
    // reads the create info has returned.
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info = {};

    // Packs the constants as consecutive 4-byte values, each with a map entry giving its id and
    // byte offset. Constants {7, 1} and {9, 5} become entries {7, 0, 4} and {9, 4, 4} over the
    // data {1, 5}, with a dataSize of 8. With no constants it returns null, and the shader keeps
    // the defaults it declares.
    const VkSpecializationInfo* fill(const RenderSpecConstant* constants, uint32_t count) {
        entries.clear();
        data.clear();
        if (constants == nullptr || count == 0) {
            return nullptr;
        }
        for (uint32_t i = 0; i < count; i++) {
            entries.push_back({constants[i].index, 4 * i, 4});
            data.push_back(constants[i].value);
        }
        // The pointers are taken only after the loop, because a push_back that grows a vector
        // moves its storage.
        info.mapEntryCount = count;
        info.pMapEntries = entries.data();
        info.dataSize = 4 * size_t(count);
        info.pData = data.data();
        return &info;
    }
};

// The cast is unchecked, so the shader must come from this Vulkan back end. Null passes through as
// null, which callers test for or rule out first.
const VulkanShader* vulkanShader(const RenderShader* shader) { return static_cast<const VulkanShader*>(shader); }

VkPipelineLayout layoutHandle(const RenderPipelineLayout* layout) {
    return layout != nullptr ? static_cast<const VulkanPipelineLayout*>(layout)->vk : VK_NULL_HANDLE;
}

} // namespace

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, COMPUTE) {
    const VulkanShader* shader = vulkanShader(desc.computeShader);
    if (shader == nullptr) {
        return;
    }
    // Lives to the end of the constructor, since createInfo points into it both for the create
    // call and for compileCompute after it.
    Specialization specialization;
    VkComputePipelineCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    createInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    createInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    createInfo.stage.module = shader->vk;
    createInfo.stage.pName = shader->entryPointName.c_str();
    createInfo.stage.pSpecializationInfo = specialization.fill(desc.specConstants, desc.specConstantsCount);
    createInfo.layout = layoutHandle(desc.pipelineLayout);
    VkResult result = vkCreateComputePipelines(device->vk, device->pipelineCache, 1, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateComputePipelines", result);
        return;
    }
    // Reached only when the real pipeline exists. The call returns once the compile is done, so
    // creating a pipeline takes this thread that much longer, and createInfo with all it points to
    // is still alive throughout.
    if (device->pipelineCompiler != nullptr) {
        device->pipelineCompiler->compileCompute(createInfo, shader,
                                                 static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout));
    }
}

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, GRAPHICS) {
    // These are thread_local so that each thread reuses the capacity of its earlier pipelines
    // without locking. They still hold the previous pipeline's contents on entry, hence the
    // clears. The create info points into them, so its pointers hold only until the next graphics
    // pipeline is begun on this thread.
    thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
    thread_local std::vector<VkVertexInputBindingDescription> bindings;
    thread_local std::vector<VkVertexInputAttributeDescription> attributes;
    thread_local std::vector<VkSampleLocationEXT> sampleLocations;
    thread_local std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    thread_local std::vector<VkDynamicState> dynamicStates;
    thread_local std::vector<VkFormat> colorFormats;
    thread_local std::vector<const VulkanShader*> stageShaders;
    thread_local Specialization specialization;
    stages.clear();
    stageShaders.clear();
    bindings.clear();
    attributes.clear();
    sampleLocations.clear();
    blendAttachments.clear();
    dynamicStates.clear();
    colorFormats.clear();

    // One set of constants serves all the stages. Vulkan ignores a map entry whose id a module
    // does not declare, so a constant meant for the pixel shader alone does no harm in the vertex
    // stage.
    const VkSpecializationInfo* specializationInfo = specialization.fill(desc.specConstants, desc.specConstantsCount);
    // Pushes to both lists together, so that stageShaders[i] is the shader of stages[i], as
    // compileGraphics expects. A null shader takes no slot: with no geometry shader the vertex
    // stage is 0 and the fragment stage 1.
    auto addStage = [&](const RenderShader* shader, VkShaderStageFlagBits stage) {
        if (shader == nullptr) {
            return;
        }
        VkPipelineShaderStageCreateInfo stageInfo{};
        stageInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stageInfo.stage = stage;
        stageInfo.module = vulkanShader(shader)->vk;
        stageInfo.pName = vulkanShader(shader)->entryPointName.c_str();
        stageInfo.pSpecializationInfo = specializationInfo;
        stages.push_back(stageInfo);
        stageShaders.push_back(vulkanShader(shader));
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    // The pointer is part of the loop condition, so a null array with a non-zero count gives no
    // bindings instead of being read.
    for (uint32_t i = 0; desc.inputSlots != nullptr && i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        // Starts out as an invalid value so that a classification matched by neither test below is
        // not quietly taken for per-vertex data, whose Vulkan value is 0.
        VkVertexInputRate rate = VkVertexInputRate(VulkanInvalidEnum);
        if (slot.classification == RenderInputSlotClassification::PER_VERTEX_DATA) rate = VK_VERTEX_INPUT_RATE_VERTEX;
        if (slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA)
            rate = VK_VERTEX_INPUT_RATE_INSTANCE;
        bindings.push_back({slot.index, slot.stride, rate});
    }
    // An element names its slot by the slot's own index, not by its position in inputSlots. An
    // element with slotIndex 3 needs a slot whose index is 3, even if that slot is the first in
    // the array.
    for (uint32_t i = 0; desc.inputElements != nullptr && i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        attributes.push_back(
            {element.location, element.slotIndex, toVkFormat(element.format), element.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = uint32_t(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.empty() ? nullptr : bindings.data();
    vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.empty() ? nullptr : attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = toVulkanTopology(desc.primitiveTopology);
    // With restart on, the highest index value (0xFFFF for 16-bit indices) ends one strip and
    // starts the next. It stays off for lists, where Vulkan allows it only with an additional
    // feature.
    inputAssembly.primitiveRestartEnable = desc.primitiveTopology == RenderPrimitiveTopology::LINE_STRIP ||
                                           desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_STRIP;

    // The loop over the targets below and the viewport count use this clamped value; reading
    // desc.renderTargetCount directly there could run past the per-target arrays.
    const uint32_t renderTargetCount = std::min(desc.renderTargetCount, RenderGraphicsPipelineDesc::MaxRenderTargets);
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // One viewport, which every target shares.
    viewport.viewportCount = renderTargetCount > 0 || desc.depthTargetFormat != RenderFormat::UNKNOWN ? 1 : 0;
    // Vulkan requires as many scissors as viewports. Only the counts are fixed here: the
    // rectangles are dynamic state, so their pointers stay null.
    viewport.scissorCount = viewport.viewportCount;

    VkPipelineRasterizationStateCreateInfo rasterization{};
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // The two settings are opposites: with clipping off, fragments beyond the near and far planes
    // are kept and their depth is clamped to the viewport's range.
    rasterization.depthClampEnable = !desc.depthClipEnabled;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVulkanCullMode(desc.cullMode);
    rasterization.frontFace = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                                   : VK_FRONT_FACE_CLOCKWISE;
    rasterization.lineWidth = 1.0f;
    // With dynamic bias only the enable is fixed, and the factors stay zero because the command
    // buffer supplies them. Otherwise any one non-zero value turns bias on: a depthBias of 0 with
    // a slope factor of 1.5 enables it with a constant factor of 0 and a slope factor of 1.5.
    if (desc.dynamicDepthBiasEnabled) {
        rasterization.depthBiasEnable = VK_TRUE;
    } else if (desc.depthBias != 0 || !(desc.depthBiasClamp == 0.0f) || !(desc.slopeScaledDepthBias == 0.0f)) {
        rasterization.depthBiasEnable = VK_TRUE;
        rasterization.depthBiasConstantFactor = float(desc.depthBias);
        rasterization.depthBiasClamp = desc.depthBiasClamp;
        rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Vulkan's sample count flags have the count itself as their value, 4 samples being
    // VK_SAMPLE_COUNT_4_BIT = 4, so the cast is the whole conversion. It needs a power of two.
    multisample.rasterizationSamples = VkSampleCountFlagBits(desc.multisampling.sampleCount);
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    // Declared outside the block because multisample.pNext may point at it until the pipeline has
    // been created.
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocationState{};
    if (desc.multisampling.sampleLocationsEnabled) {
        const float rangeMin = device->sampleLocationProperties.sampleLocationCoordinateRange[0];
        const float rangeMax = device->sampleLocationProperties.sampleLocationCoordinateRange[1];
        // At most 16 locations are read. Vulkan wants the number of locations to equal samples per
        // pixel times the grid's area, so with the 1 by 1 grid below 4 samples need exactly 4
        // locations.
        const uint32_t count = std::min<uint32_t>(desc.multisampling.sampleCount, 16);
        for (uint32_t i = 0; i < count; i++) {
            const RenderMultisamplingLocation& location = desc.multisampling.sampleLocations[i];
            sampleLocations.push_back({vulkanSampleLocation(location.x, rangeMin, rangeMax),
                                       vulkanSampleLocation(location.y, rangeMin, rangeMax)});
        }
        sampleLocationState.sType = VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT;
        sampleLocationState.sampleLocationsEnable = VK_TRUE;
        sampleLocationState.sampleLocationsInfo.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        sampleLocationState.sampleLocationsInfo.sampleLocationsPerPixel =
            VkSampleCountFlagBits(desc.multisampling.sampleCount);
        sampleLocationState.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocationState.sampleLocationsInfo.sampleLocationsCount = uint32_t(sampleLocations.size());
        sampleLocationState.sampleLocationsInfo.pSampleLocations = sampleLocations.data();
        multisample.pNext = &sampleLocationState;
    }

    // The description has one read mask, write mask and reference for both faces, so front and
    // back differ only in their operations and comparison. None of the three is in the dynamic
    // state list, so another reference value needs another pipeline.
    auto stencilFace = [&desc](const RenderStencilFaceDesc& face) {
        VkStencilOpState state{};
        state.failOp = toVulkanStencilOp(face.failOp);
        state.passOp = toVulkanStencilOp(face.passOp);
        state.depthFailOp = toVulkanStencilOp(face.depthFailOp);
        state.compareOp = toVulkanCompareOp(face.stencilFunction);
        state.compareMask = desc.stencilReadMask;
        state.writeMask = desc.stencilWriteMask;
        state.reference = desc.stencilReference;
        return state;
    };
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVulkanCompareOp(desc.depthFunction);
    // The depth bounds test itself stays disabled by the zero initialisation, so this full range
    // rejects nothing.
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    depthStencil.front = stencilFace(desc.stencilFrontFace);
    depthStencil.back = stencilFace(desc.stencilBackFace);

    // Blend state and format are pushed in the same pass, which keeps attachment i of the blend
    // state matched to colour attachment i of the render pass. Vulkan requires the two counts to
    // be equal.
    for (uint32_t i = 0; i < renderTargetCount; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment{};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVulkanBlendFactor(blend.srcBlend);
        attachment.dstColorBlendFactor = toVulkanBlendFactor(blend.dstBlend);
        attachment.colorBlendOp = toVulkanBlendOp(blend.blendOp);
        attachment.srcAlphaBlendFactor = toVulkanBlendFactor(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVulkanBlendFactor(blend.dstBlendAlpha);
        attachment.alphaBlendOp = toVulkanBlendOp(blend.blendOpAlpha);
        // Copied without translation, so the mask has to use Vulkan's bits: red 1, green 2, blue
        // 4, alpha 8. A mask of 7 writes the colour and leaves alpha as it was.
        attachment.colorWriteMask = blend.renderTargetWriteMask;
        blendAttachments.push_back(attachment);
        colorFormats.push_back(toVkFormat(desc.renderTargetFormat[i]));
    }
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // Vulkan turns blending off for the attachments while a logic operation is enabled, whatever
    // blendEnable says above.
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    colorBlend.logicOp = toVulkanLogicOp(desc.logicOp);
    colorBlend.attachmentCount = uint32_t(blendAttachments.size());
    colorBlend.pAttachments = blendAttachments.empty() ? nullptr : blendAttachments.data();
    // Without a colour target there is nothing to read, so the request is dropped. The same value
    // goes to the render pass and to the pipeline compiler, which must agree with the flags set
    // here.
    const bool readsColor = desc.readsRenderTarget && renderTargetCount > 0;
    // With this flag a fragment reading the attachment sees what earlier primitives wrote to that
    // pixel, with no barrier between the draws.
    if (readsColor && device->rasterizationOrderColor) {
        colorBlend.flags |= VK_PIPELINE_COLOR_BLEND_STATE_CREATE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_BIT_EXT;
    }
    // Vulkan forbids the depth flag when the fragment shader declares early fragment tests, so
    // such a pipeline goes without it even where the device offers it.
    if (readsColor && device->rasterizationOrderDepth && desc.depthTargetFormat != RenderFormat::UNKNOWN &&
        !desc.earlyFragmentTests) {
        depthStencil.flags |=
            VK_PIPELINE_DEPTH_STENCIL_STATE_CREATE_RASTERIZATION_ORDER_ATTACHMENT_DEPTH_ACCESS_BIT_EXT;
    }

    // Both must be set in the command buffer before a draw; in return one pipeline serves any
    // target size.
    dynamicStates.push_back(VK_DYNAMIC_STATE_VIEWPORT);
    dynamicStates.push_back(VK_DYNAMIC_STATE_SCISSOR);
    if (desc.dynamicDepthBiasEnabled) {
        dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    }
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = uint32_t(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    const VkFormat depthFormat =
        desc.depthTargetFormat != RenderFormat::UNKNOWN ? toVkFormat(desc.depthTargetFormat) : VK_FORMAT_UNDEFINED;
    renderPass = createRenderPass(device, colorFormats.data(), uint32_t(colorFormats.size()), depthFormat,
                                  VkSampleCountFlagBits(desc.multisampling.sampleCount), readsColor);
    // Without a render pass there is nothing to build the pipeline against, and createRenderPass
    // has already reported the failure. If instead the pipeline fails below, the render pass stays
    // in its member and the destructor frees it.
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkGraphicsPipelineCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    createInfo.stageCount = uint32_t(stages.size());
    createInfo.pStages = stages.empty() ? nullptr : stages.data();
    createInfo.pVertexInputState = &vertexInput;
    createInfo.pInputAssemblyState = &inputAssembly;
    createInfo.pViewportState = &viewport;
    createInfo.pRasterizationState = &rasterization;
    createInfo.pMultisampleState = &multisample;
    createInfo.pDepthStencilState = &depthStencil;
    createInfo.pColorBlendState = &colorBlend;
    createInfo.pDynamicState = &dynamic;
    createInfo.layout = layoutHandle(desc.pipelineLayout);
    createInfo.renderPass = renderPass;
    createInfo.subpass = 0;
    createInfo.basePipelineIndex = -1;
    VkResult result = vkCreateGraphicsPipelines(device->vk, device->pipelineCache, 1, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateGraphicsPipelines", result);
        return;
    }
    // The compiler cannot use this device's render pass handle on a device of its own, so it gets
    // the values that createRenderPass was given. They have to stay the same as in that call, or
    // the code would be compiled for another render pass. colorFormats points into this thread's
    // vector, which is not touched until the call returns.
    if (device->pipelineCompiler != nullptr && !desc.compileAtFirstUse) {
        VulkanPipelineCompiler::Targets targets;
        targets.colorFormats = colorFormats.data();
        targets.colorFormatCount = uint32_t(colorFormats.size());
        targets.depthFormat = depthFormat;
        targets.samples = VkSampleCountFlagBits(desc.multisampling.sampleCount);
        targets.readsColor = readsColor;
        device->pipelineCompiler->compileGraphics(
            createInfo, stageShaders.data(), static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout), targets);
    }
}

VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
        // The base destructor runs after this one and destroys whatever handle it finds, so
        // leaving this set would destroy the pipeline twice.
        vk = VK_NULL_HANDLE;
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

// Builds a render pass of one subpass, with the colour attachments first and depth after them: two
// colours and a depth format give attachments 0, 1 and 2. Returns null after reporting a failure;
// otherwise the caller owns the result.
VkRenderPass VulkanGraphicsPipeline::createRenderPass(VulkanDevice* device, const VkFormat* colorFormats,
                                                      uint32_t colorFormatCount, VkFormat depthFormat,
                                                      VkSampleCountFlagBits sampleCount, bool readsColor) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        attachments.push_back(colorAttachmentDescription(colorFormats[i], sampleCount));
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    VkAttachmentReference depthReference{};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = uint32_t(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription attachment{};
        attachment.format = depthFormat;
        attachment.samples = sampleCount;
        // Loading and storing keep the contents from one render pass to the next, so a clear has
        // to be done apart from the pass. The initial and final layouts are the same, which means
        // the image must already be in the attachment layout when the pass begins.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // The size is read before the push, so it is the index that depth is about to take. The
        // reference itself is declared outside the block because the subpass points at it until
        // vkCreateRenderPass.
        depthReference = {uint32_t(attachments.size()), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        attachments.push_back(attachment);
        subpass.pDepthStencilAttachment = &depthReference;
    }
    VkRenderPassCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    createInfo.attachmentCount = uint32_t(attachments.size());
    createInfo.pAttachments = attachments.empty() ? nullptr : attachments.data();
    createInfo.subpassCount = 1;
    createInfo.pSubpasses = &subpass;
    // These arrays are declared outside the block so that they are still alive at
    // vkCreateRenderPass, after readColorAttachment has been handed them along with the two infos.
    VkAttachmentReference inputReferences[3] = {};
    VkSubpassDependency dependencies[2] = {};
    if (readsColor && !colorReferences.empty()) {
        // Depth is offered for reading only when the pass has it and the device can order access
        // to it. The second colour is likewise passed only when there is one, and null stands for
        // an absent attachment.
        const bool readsDepth = depthFormat != VK_FORMAT_UNDEFINED && device->rasterizationOrderDepth;
        readColorAttachment(createInfo, subpass, colorReferences[0], inputReferences, dependencies,
                            device->rasterizationOrderColor, readsDepth ? &depthReference : nullptr,
                            colorReferences.size() > 1 ? &colorReferences[1] : nullptr);
    }
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkResult result = vkCreateRenderPass(device->vk, &createInfo, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateRenderPass", result);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

// Ray-tracing pipelines

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc)
    : VulkanPipeline(device, RAYTRACING) {
    // Maps a symbol's name to its index in stages, which hit groups use to find their shaders. It
    // is separate from nameProgramMap, whose values are indices into groups.
    std::unordered_map<std::string, uint32_t> stageIndices;
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;

    // Every symbol's constants in two shared arrays, sized first so the infos can point into them.
    size_t constantTotal = 0;
    size_t symbolTotal = 0;
    for (uint32_t l = 0; desc.libraries != nullptr && l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; library.symbols != nullptr && s < library.symbolsCount; s++) {
            constantTotal += library.symbols[s].specConstantsCount;
            symbolTotal++;
        }
    }
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> values;
    std::vector<VkSpecializationInfo> infos;
    // The reserved sizes must cover every push below. A vector that grew would move its storage,
    // and the infos and stages already made would point at freed memory. infos may end up smaller
    // than reserved, as symbols without constants add none.
    entries.reserve(constantTotal);
    values.reserve(constantTotal);
    infos.reserve(symbolTotal);

    auto groupFor = [](VkRayTracingShaderGroupTypeKHR type) {
        VkRayTracingShaderGroupCreateInfoKHR group{};
        group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
        group.type = type;
        // The unused marks have to be explicit, because 0 is a valid stage index and a zeroed
        // field would refer to the first stage.
        group.generalShader = VK_SHADER_UNUSED_KHR;
        group.closestHitShader = VK_SHADER_UNUSED_KHR;
        group.anyHitShader = VK_SHADER_UNUSED_KHR;
        group.intersectionShader = VK_SHADER_UNUSED_KHR;
        return group;
    };

    for (uint32_t l = 0; desc.libraries != nullptr && l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        const VulkanShader* shader = vulkanShader(library.shader);
        for (uint32_t s = 0; library.symbols != nullptr && s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            // Programs and hit groups refer to a symbol by its export name, or by its import name
            // if it has none. The stage's entry point is still the import name, so two libraries
            // that both have a "main" can be told apart by their exports.
            const char* nameText = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            const std::string name = nameText != nullptr ? nameText : "";
            VkShaderStageFlagBits stageBit = VkShaderStageFlagBits(0);
            switch (symbol.type) {
            case RenderRaytracingPipelineLibrarySymbolType::RAYGEN: stageBit = VK_SHADER_STAGE_RAYGEN_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::MISS: stageBit = VK_SHADER_STAGE_MISS_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT:
                stageBit = VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
                break;
            case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT: stageBit = VK_SHADER_STAGE_ANY_HIT_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION:
                stageBit = VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
                break;
            case RenderRaytracingPipelineLibrarySymbolType::CALLABLE:
                stageBit = VK_SHADER_STAGE_CALLABLE_BIT_KHR;
                break;
            default: break;
            }
            // Shaders of these three types each form a group of their own and can be looked up by
            // name at once. The hit shaders get only a stage here and become reachable through a
            // hit group. For a raygen, a miss and a closest-hit symbol the stages are 0, 1 and 2
            // and the groups 0 and 1, so the first hit group is group 2.
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::CALLABLE) {
                nameProgramMap[name] = uint32_t(groups.size());
                VkRayTracingShaderGroupCreateInfoKHR group = groupFor(VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
                group.generalShader = uint32_t(stages.size());
                groups.push_back(group);
            }
            // A name that occurs twice keeps the later stage, although both stages are in the
            // pipeline.
            stageIndices[name] = uint32_t(stages.size());

            VkPipelineShaderStageCreateInfo stage{};
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.stage = stageBit;
            stage.module = shader != nullptr ? shader->vk : VK_NULL_HANDLE;
            stage.pName = symbol.importName;
            if (symbol.specConstants != nullptr && symbol.specConstantsCount > 0) {
                VkSpecializationInfo info{};
                info.mapEntryCount = symbol.specConstantsCount;
                // Taken before the pushes, so it is where this symbol's part of the shared array
                // begins. Offsets count from pData and so restart at 0 for each symbol: after a
                // symbol with 2 constants, the next one's part begins at element 2, and its first
                // entry still has offset 0.
                info.pMapEntries = entries.data() + entries.size();
                info.dataSize = 4 * size_t(symbol.specConstantsCount);
                info.pData = values.data() + values.size();
                for (uint32_t c = 0; c < symbol.specConstantsCount; c++) {
                    entries.push_back({symbol.specConstants[c].index, 4 * c, 4});
                    values.push_back(symbol.specConstants[c].value);
                }
                infos.push_back(info);
                stage.pSpecializationInfo = &infos.back();
            }
            stages.push_back(stage);
        }
    }

    // A shader that is left out and a name that matches no symbol both give the unused mark, and
    // the latter is not reported. The casts give all the returns one type, which the lambda's
    // deduced return type needs.
    auto lookup = [&stageIndices](const char* name) {
        if (name == nullptr) {
            return uint32_t(VK_SHADER_UNUSED_KHR);
        }
        auto found = stageIndices.find(name);
        return found != stageIndices.end() ? found->second : uint32_t(VK_SHADER_UNUSED_KHR);
    };
    for (uint32_t h = 0; desc.hitGroups != nullptr && h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[h];
        VkRayTracingShaderGroupCreateInfoKHR group = groupFor(VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
        group.closestHitShader = lookup(hitGroup.closestHitName);
        group.anyHitShader = lookup(hitGroup.anyHitName);
        group.intersectionShader = lookup(hitGroup.intersectionName);
        // Hit groups share the map and the numbering with the general groups above, so a hit group
        // with the name of an earlier program replaces it in the map.
        nameProgramMap[hitGroup.hitGroupName != nullptr ? hitGroup.hitGroupName : ""] = uint32_t(groups.size());
        groups.push_back(group);
    }

    auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    // Set before the checks below, so it is valid even when no pipeline is made.
    descriptorSetCount = layout != nullptr ? uint32_t(layout->descriptorSetLayouts.size()) : 0;

    // The entry point belongs to an extension and is null where that was not loaded, so both it
    // and the capability are checked before the call. The names gathered above stay in the map
    // even if this returns.
    if (!device->capabilities.raytracing || vkCreateRayTracingPipelinesKHR == nullptr) {
        fprintf(stderr, "vkCreateRayTracingPipelinesKHR failed with error code 0x%X.\n",
                unsigned(VK_ERROR_EXTENSION_NOT_PRESENT));
        return;
    }
    // Vulkan takes no ray-tracing pipeline without stages; some drivers crash on one.
    if (stages.empty()) {
        fprintf(stderr, "Ray-tracing pipeline has no shader stages.\n");
        return;
    }
    VkRayTracingPipelineCreateInfoKHR createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
    createInfo.stageCount = uint32_t(stages.size());
    createInfo.pStages = stages.empty() ? nullptr : stages.data();
    createInfo.groupCount = uint32_t(groups.size());
    createInfo.pGroups = groups.empty() ? nullptr : groups.data();
    // Passed on as given, so the caller has to keep it within the device's recursion limit.
    createInfo.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    createInfo.layout = layoutHandle(desc.pipelineLayout);
    // The null second argument means no deferred operation: the pipeline is complete when the call
    // returns. Unlike the other two kinds, it is not handed to the pipeline compiler.
    VkResult result =
        vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, device->pipelineCache, 1, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateRayTracingPipelinesKHR", result);
        return;
    }
    // Reached only on success. The indices in nameProgramMap are all below this count.
    groupCount = uint32_t(groups.size());
}

// The program index is the position of the group in the create call, which is also the order in
// which Vulkan hands out the group handles for a shader binding table. An unknown name gives a
// default-constructed program, with no error.
RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    RenderPipelineProgram program;
    auto found = nameProgramMap.find(name);
    if (found != nameProgramMap.end()) {
        program.programIndex = found->second;
    }
    return program;
}

} // namespace facet
