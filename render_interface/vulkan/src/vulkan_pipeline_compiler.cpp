// The pipeline compiler's companion devices, the placeholder resources their draws and dispatches
// read, and the copies of each pipeline they compile.
#include "vulkan_pipeline_compiler.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"
#include "platform/platform.hpp"

namespace facet {

using namespace vkfn;

namespace {

// Big enough for every buffer a vertex shader reads at index 0, and for three vertices of any stride.
constexpr VkDeviceSize PlaceholderBufferSize = 64 * 1024;
// Array elements written per binding; the rest stay unwritten, as nothing reads them.
constexpr uint32_t MaxElementsWritten = 64;
// Upper bound for each thread priority, not for the whole compiler: threads of two priorities can
// have up to 16 companions between them.
constexpr uint32_t MaxCompanionsPerPriority = 8;

// The calling thread's priority: its scheduling class and nice value (Linux keeps both per thread).
int currentThreadPriority() {
    // getpriority can return -1 as a real nice value, so errno, cleared beforehand, is what tells
    // a failure from a result.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    // Nice values run from -20 to 19, so steps of 64 keep the scheduling classes apart: class 0
    // covers -20 to 19 and class 1 covers 44 to 83. If the nice value cannot be read it counts as
    // 0.
    return sched_getscheduler(0) * 64 + (errno != 0 ? 0 : nice);
}

// Sorts formats into depth, stencil, both or colour. Formats not listed count as colour, so a new
// depth format has to be added here or its image would be created with colour usage.
VkImageAspectFlags attachmentAspect(VkFormat format) {
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    case VK_FORMAT_S8_UINT: return VK_IMAGE_ASPECT_STENCIL_BIT;
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

// Accepts four exact spellings. An unset variable or another spelling, such as "True", counts as
// false.
bool envTrue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    const std::string v = value;
    return v == "1" || v == "true" || v == "TRUE" || v == "yes";
}

// A 64-bit digest of values fed one by one (the same values give the same digest in every run).
struct Digest {
    // The starting value is part of each digest. Changing it, or the mixing in word, makes digests
    // given to addCompiledBefore miss.
    uint64_t value = 0xcbf29ce484222325ull;

    // Multiplying after each value makes the order count, so feeding 1 then 2 differs from 2 then
    // 1. The shift carries high bits back into the low ones, which a multiplication alone does not
    // reach.
    void word(uint64_t w) {
        value ^= w;
        value *= 0x100000001b3ull;
        value ^= value >> 29;
    }
    // Digests the bit pattern and not the numeric value, so 0.0 and -0.0 count as different
    // states.
    void number(float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof(bits));
        word(bits);
    }
    // The size goes in first, so that data ending in zeros differs from shorter data padded with
    // zeros. Eleven bytes give the word 11, one full word, and a tail of three bytes filled up
    // with zeros; sixteen bytes give two full words and a zero tail.
    void bytes(const void* data, size_t size) {
        word(size);
        const auto* b = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, b + i, 8);
            word(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, b + i, size - i);
        word(tail);
    }
    void text(const char* t) { bytes(t, t != nullptr ? std::strlen(t) : 0); }

    // Feeds the fields one by one and not the struct as a block, so padding bytes cannot change
    // the digest. A field added to RenderSamplerDesc has to be added here, or samplers differing
    // in it would look the same.
    void sampler(const RenderSamplerDesc& d) {
        for (uint32_t v : {uint32_t(d.minFilter), uint32_t(d.magFilter), uint32_t(d.mipmapMode), uint32_t(d.addressU),
                           uint32_t(d.addressV), uint32_t(d.addressW), d.maxAnisotropy, uint32_t(d.anisotropyEnabled),
                           uint32_t(d.comparisonFunc), uint32_t(d.comparisonEnabled), uint32_t(d.borderColor),
                           uint32_t(d.shaderVisibility)}) {
            word(v);
        }
        number(d.mipLODBias);
        number(d.minLOD);
        number(d.maxLOD);
    }

    // Describes the layout by its contents, since handles differ between devices and runs. The
    // counts in front of the ranges, sets and bindings keep one list from running into the next.
    void layout(const VulkanPipelineLayout& l) {
        word(l.pushConstantRanges.size());
        for (const VkPushConstantRange& r : l.pushConstantRanges) {
            word(r.stageFlags);
            word(r.offset);
            word(r.size);
        }
        word(l.descriptorSetLayouts.size());
        for (const auto& set : l.descriptorSetLayouts) {
            word(set->createFlags);
            word(set->setBindings.size());
            for (const VkDescriptorSetLayoutBinding& b : set->setBindings) {
                word(b.binding);
                word(b.descriptorType);
                word(b.descriptorCount);
                word(b.stageFlags);
            }
            for (VkDescriptorBindingFlags f : set->bindingFlags) word(f);
            // Keyed by the binding's position in setBindings, the same key copyLayout uses.
            for (const auto& [position, descs] : set->immutableSamplers) {
                word(position);
                for (const RenderSamplerDesc& d : descs) sampler(d);
            }
        }
    }

    // Takes the code from the shader object, because the module in info is a mere handle that says
    // nothing about its contents. The entry point and specialization constants count too, as they
    // change what the driver compiles.
    void stage(const VkPipelineShaderStageCreateInfo& info, const VulkanShader& shader) {
        word(info.stage);
        text(info.pName);
        bytes(shader.code.data(), shader.code.size() * sizeof(uint32_t));
        const VkSpecializationInfo* spec = info.pSpecializationInfo;
        // No specialization and one with zero entries both feed 0 here; the data that follows
        // tells them apart.
        word(spec != nullptr ? spec->mapEntryCount : 0);
        for (uint32_t i = 0; spec != nullptr && i < spec->mapEntryCount; i++) {
            word(spec->pMapEntries[i].constantID);
            word(spec->pMapEntries[i].offset);
            word(spec->pMapEntries[i].size);
        }
        if (spec != nullptr) bytes(spec->pData, spec->dataSize);
    }
};

// The leading 1 here and the leading 2 in graphicsDigest keep compute and graphics pipelines from
// sharing a digest when the rest matches.
uint64_t computeDigest(const VkComputePipelineCreateInfo& info, const VulkanShader& shader,
                       const VulkanPipelineLayout& layout) {
    Digest d;
    d.word(1);
    d.stage(info.stage, shader);
    d.layout(layout);
    return d.value;
}

// Feeds the state that shapes the compiled code, in a fixed order. Handles such as the layout and
// render pass are replaced by what they stand for: the layout's contents and the target formats. A
// state record that is null feeds nothing. New pipeline state has to be fed here, or two pipelines
// differing in it would count as one and the second would be skipped.
uint64_t graphicsDigest(const VkGraphicsPipelineCreateInfo& info, const VulkanShader* const* shaders,
                        const VulkanPipelineLayout& layout, const VulkanPipelineCompiler::Targets& targets) {
    Digest d;
    d.word(2);
    d.word(info.stageCount);
    for (uint32_t i = 0; i < info.stageCount; i++) d.stage(info.pStages[i], *shaders[i]);
    // Vertex formats and strides belong to the digest because they are part of the pipeline's
    // state, even though the buffers themselves come later.
    if (const VkPipelineVertexInputStateCreateInfo* v = info.pVertexInputState) {
        d.word(v->vertexBindingDescriptionCount);
        for (uint32_t i = 0; i < v->vertexBindingDescriptionCount; i++) {
            const VkVertexInputBindingDescription& b = v->pVertexBindingDescriptions[i];
            d.word(b.binding);
            d.word(b.stride);
            d.word(b.inputRate);
        }
        d.word(v->vertexAttributeDescriptionCount);
        for (uint32_t i = 0; i < v->vertexAttributeDescriptionCount; i++) {
            const VkVertexInputAttributeDescription& a = v->pVertexAttributeDescriptions[i];
            d.word(a.location);
            d.word(a.binding);
            d.word(a.format);
            d.word(a.offset);
        }
    }
    if (const VkPipelineInputAssemblyStateCreateInfo* a = info.pInputAssemblyState) {
        d.word(a->topology);
        d.word(a->primitiveRestartEnable);
    }
    // Just the count: compileGraphics sets the rectangles while recording.
    if (const VkPipelineViewportStateCreateInfo* v = info.pViewportState) d.word(v->viewportCount);
    if (const VkPipelineRasterizationStateCreateInfo* r = info.pRasterizationState) {
        for (uint32_t v : {r->depthClampEnable, r->rasterizerDiscardEnable, uint32_t(r->polygonMode), r->cullMode,
                           uint32_t(r->frontFace), r->depthBiasEnable}) {
            d.word(v);
        }
        d.number(r->depthBiasConstantFactor);
        d.number(r->depthBiasClamp);
        d.number(r->depthBiasSlopeFactor);
        d.number(r->lineWidth);
    }
    if (const VkPipelineMultisampleStateCreateInfo* m = info.pMultisampleState) {
        d.word(m->rasterizationSamples);
        d.word(m->sampleShadingEnable);
        d.number(m->minSampleShading);
        d.word(m->alphaToCoverageEnable);
        d.word(m->alphaToOneEnable);
        // The one record the device chains here: the sample positions.
        if (const auto* l = static_cast<const VkPipelineSampleLocationsStateCreateInfoEXT*>(m->pNext)) {
            d.word(l->sampleLocationsEnable);
            d.word(l->sampleLocationsInfo.sampleLocationsCount);
            for (uint32_t i = 0; i < l->sampleLocationsInfo.sampleLocationsCount; i++) {
                d.number(l->sampleLocationsInfo.pSampleLocations[i].x);
                d.number(l->sampleLocationsInfo.pSampleLocations[i].y);
            }
        }
    }
    if (const VkPipelineDepthStencilStateCreateInfo* z = info.pDepthStencilState) {
        for (uint32_t v : {uint32_t(z->flags), z->depthTestEnable, z->depthWriteEnable, uint32_t(z->depthCompareOp),
                           z->depthBoundsTestEnable, z->stencilTestEnable}) {
            d.word(v);
        }
        for (const VkStencilOpState* f : {&z->front, &z->back}) {
            for (uint32_t v : {uint32_t(f->failOp), uint32_t(f->passOp), uint32_t(f->depthFailOp),
                               uint32_t(f->compareOp), f->compareMask, f->writeMask, f->reference}) {
                d.word(v);
            }
        }
        d.number(z->minDepthBounds);
        d.number(z->maxDepthBounds);
    }
    if (const VkPipelineColorBlendStateCreateInfo* c = info.pColorBlendState) {
        d.word(c->logicOpEnable);
        d.word(c->logicOp);
        d.word(c->attachmentCount);
        for (uint32_t i = 0; i < c->attachmentCount; i++) {
            const VkPipelineColorBlendAttachmentState& a = c->pAttachments[i];
            for (uint32_t v : {a.blendEnable, uint32_t(a.srcColorBlendFactor), uint32_t(a.dstColorBlendFactor),
                               uint32_t(a.colorBlendOp), uint32_t(a.srcAlphaBlendFactor),
                               uint32_t(a.dstAlphaBlendFactor), uint32_t(a.alphaBlendOp), a.colorWriteMask}) {
                d.word(v);
            }
        }
        for (float f : c->blendConstants) d.number(f);
    }
    // Which states are dynamic decides which values the pipeline fixes, so the list itself is fed.
    if (const VkPipelineDynamicStateCreateInfo* y = info.pDynamicState) {
        d.word(y->dynamicStateCount);
        for (uint32_t i = 0; i < y->dynamicStateCount; i++) d.word(y->pDynamicStates[i]);
    }
    // The target formats and sample count stand for the render pass, which compileGraphics
    // rebuilds from the same values.
    d.word(targets.colorFormatCount);
    for (uint32_t i = 0; i < targets.colorFormatCount; i++) d.word(targets.colorFormats[i]);
    d.word(targets.depthFormat);
    d.word(targets.samples);
    // Only pipelines that read their target feed it, so that the others keep their digests.
    if (targets.readsColor) d.word(1);
    d.layout(layout);
    return d.value;
}

// Chains the driver properties record into the device query and compares the driver's id, which is
// firmer than matching a device name.
bool driverIsLavapipe(VkPhysicalDevice physicalDevice) {
    VkPhysicalDeviceDriverProperties driver{};
    driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &driver;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
    return driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
}

bool validationLayerActive(VkPhysicalDevice physicalDevice) {
    // The device's layer list is the instance's active layers, those enabled by the environment too.
    uint32_t count = 0;
    // The entry point is a loaded function pointer, so it can be null. That and a failed query
    // both count as no validation layer.
    if (vkEnumerateDeviceLayerProperties == nullptr ||
        vkEnumerateDeviceLayerProperties(physicalDevice, &count, nullptr) != VK_SUCCESS) {
        return false;
    }
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateDeviceLayerProperties(physicalDevice, &count, layers.data());
    // The second call may report fewer layers than the first; the unfilled entries are cut off
    // before the search.
    layers.resize(count);
    for (const VkLayerProperties& layer : layers) {
        if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0) {
            return true;
        }
    }
    return false;
}

// Compiling on many threads leaves the allocator's per-thread pools holding what the compiler
// freed; handed back to the system, a start that compiled settles where one that did not does.
void returnFreedMemory() {
#ifdef __GLIBC__
    // A glibc call; with other C libraries the function does nothing.
    malloc_trim(0);
#endif
}

} // namespace

// One device of the compiler's own with its queue, command buffer and placeholder resources.
struct VulkanPipelineCompiler::Companion {
    struct Attachment {
        VkFormat format = VK_FORMAT_UNDEFINED;
        VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
        VkImage image = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
    };

    // Scheduling priority of the thread that made the companion. acquire hands it only to threads
    // of the same priority.
    int priority = 0;
    // Starts as true because acquire puts the companion in the list before setUp has run without
    // the lock; another thread would otherwise pick up a half-made device.
    bool busy = true;
    // As a member it is destroyed after the destructor's body has run, so the handles below are
    // released while their device still exists.
    std::unique_ptr<VulkanDevice> device;
    // Copied from the device once setUp has checked it. While it is null the destructor has
    // nothing to release.
    VkDevice vk = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory = {};
    // Memory behind the placeholder buffer and images, one entry per allocation, freed together at
    // the end.
    std::vector<VkDeviceMemory> allocations;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkBufferView texelView = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    // The largest range a uniform descriptor may cover: the placeholder's size or the device
    // limit, whichever is smaller.
    VkDeviceSize uniformRange = PlaceholderBufferSize;
    // One tiny image for each pair of format and sample count met so far, kept for later
    // pipelines.
    std::vector<Attachment> attachments;
    // Kept with the companion and not with a single compilation, so later layouts can reuse them.
    std::vector<std::pair<RenderSamplerDesc, VkSampler>> immutableSamplers;

    ~Companion();
    bool setUp(VulkanDevice* main);
    bool allocateAndBind(VkMemoryRequirements requirements, bool hostVisible, VkBuffer forBuffer, VkImage forImage);
    VkImageView attachment(VkFormat format, VkSampleCountFlagBits samples);
    VkSampler samplerFor(const RenderSamplerDesc& desc);
    // The command buffer begun for one submission, and that submission run to its end.
    bool beginCommands();
    bool submitAndWait();
};

// Also cleans up after a setUp that stopped halfway, hence the null checks. Views go before their
// images and buffers, those go before their memory, and the command buffer goes with its pool.
VulkanPipelineCompiler::Companion::~Companion() {
    if (vk == VK_NULL_HANDLE) {
        return;
    }
    // Vulkan forbids destroying objects that submitted work still uses.
    vkDeviceWaitIdle(vk);
    for (const Attachment& a : attachments) {
        vkDestroyImageView(vk, a.view, nullptr);
        vkDestroyImage(vk, a.image, nullptr);
    }
    for (const auto& entry : immutableSamplers) {
        vkDestroySampler(vk, entry.second, nullptr);
    }
    if (sampler != VK_NULL_HANDLE) vkDestroySampler(vk, sampler, nullptr);
    if (imageView != VK_NULL_HANDLE) vkDestroyImageView(vk, imageView, nullptr);
    if (image != VK_NULL_HANDLE) vkDestroyImage(vk, image, nullptr);
    if (texelView != VK_NULL_HANDLE) vkDestroyBufferView(vk, texelView, nullptr);
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(vk, buffer, nullptr);
    for (VkDeviceMemory allocation : allocations) {
        vkFreeMemory(vk, allocation, nullptr);
    }
    if (fence != VK_NULL_HANDLE) vkDestroyFence(vk, fence, nullptr);
    if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(vk, pool, nullptr);
}

// Gives one buffer or image an allocation of its own at offset 0. That is wasteful for many
// resources but simple for the few a companion has. One of the two handles is null, and the buffer
// is looked at first.
bool VulkanPipelineCompiler::Companion::allocateAndBind(VkMemoryRequirements requirements, bool hostVisible,
                                                        VkBuffer forBuffer, VkImage forImage) {
    const VkMemoryPropertyFlags wanted =
        hostVisible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT : 0;
    uint32_t type = memory.memoryTypeCount;
    // Takes the first type that fits; the second condition ends the loop once one is found.
    // memoryTypeCount stands for "none", as it is no valid index.
    for (uint32_t i = 0; i < memory.memoryTypeCount && type == memory.memoryTypeCount; i++) {
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
            type = i;
        }
    }
    if (type == memory.memoryTypeCount) {
        return false;
    }
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = type;
    VkDeviceMemory allocation = VK_NULL_HANDLE;
    if (vkAllocateMemory(vk, &allocateInfo, nullptr, &allocation) != VK_SUCCESS) {
        return false;
    }
    // Recorded before the bind, so the destructor frees it even if binding fails.
    allocations.push_back(allocation);
    if (forBuffer != VK_NULL_HANDLE) {
        if (vkBindBufferMemory(vk, forBuffer, allocation, 0) != VK_SUCCESS) {
            return false;
        }
        void* mapped = nullptr;
        if (hostVisible && vkMapMemory(vk, allocation, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS) {
            // Zeros give the shaders defined values to read. The allocation may be larger than the
            // buffer, and the whole of it is cleared.
            std::memset(mapped, 0, size_t(requirements.size));
            vkUnmapMemory(vk, allocation);
        }
        return true;
    }
    return vkBindImageMemory(vk, forImage, allocation, 0) == VK_SUCCESS;
}

// Opens a second device and creates everything a compilation reads or records into. It runs on the
// thread that will use the companion first and without the compiler's lock. On false, the caller
// drops the companion and the destructor releases what was made so far.
bool VulkanPipelineCompiler::Companion::setUp(VulkanDevice* main) {
    device = std::make_unique<VulkanDevice>(main->renderInterface, main->description.name);
    // The device is looked up by name, so the result is compared with the main one: code built for
    // another physical device would be of no use to it.
    if (device->vk == VK_NULL_HANDLE || device->physicalDevice != main->physicalDevice) {
        return false;
    }
    vk = device->vk;
    queue = device->queueFamilies[device->queueFamilyIndices[0]].queues[0].vk;
    vkGetPhysicalDeviceMemoryProperties(device->physicalDevice, &memory);
    uniformRange =
        std::min<VkDeviceSize>(PlaceholderBufferSize, main->physicalDeviceProperties.limits.maxUniformBufferRange);

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets the single command buffer be reset on its own after each submission.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Must be the family of the queue chosen above, because Vulkan accepts a command buffer only
    // on queues of its pool's family.
    poolInfo.queueFamilyIndex = device->queueFamilyIndices[0];
    if (vkCreateCommandPool(vk, &poolInfo, nullptr, &pool) != VK_SUCCESS) {
        return false;
    }
    VkCommandBufferAllocateInfo commandsInfo{};
    commandsInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandsInfo.commandPool = pool;
    commandsInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandsInfo.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(vk, &commandsInfo, &commands) != VK_SUCCESS) {
        return false;
    }
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (vkCreateFence(vk, &fenceInfo, nullptr, &fence) != VK_SUCCESS) {
        return false;
    }

    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = PlaceholderBufferSize;
    // One buffer stands in for each kind a pipeline may read, so it needs the usage flags of all
    // of them.
    bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                       VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
                       VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(vk, &bufferInfo, nullptr, &buffer) != VK_SUCCESS) {
        return false;
    }
    VkBufferMemoryRequirementsInfo2 bufferRequirementsInfo{};
    bufferRequirementsInfo.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
    bufferRequirementsInfo.buffer = buffer;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    vkGetBufferMemoryRequirements2(vk, &bufferRequirementsInfo, &requirements);
    if (!allocateAndBind(requirements.memoryRequirements, true, buffer, VK_NULL_HANDLE)) {
        return false;
    }
    VkBufferViewCreateInfo texelInfo{};
    texelInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    texelInfo.buffer = buffer;
    // Texel buffer descriptors take a view with a format of its own, so one view is made here and
    // shared by the bindings that need it.
    texelInfo.format = VK_FORMAT_R32_UINT;
    texelInfo.range = VK_WHOLE_SIZE;
    if (vkCreateBufferView(vk, &texelInfo, nullptr, &texelView) != VK_SUCCESS) {
        return false;
    }

    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    // A single texel is enough, since the image only has to exist for its descriptors to be valid.
    imageInfo.extent = {1, 1, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(vk, &imageInfo, nullptr, &image) != VK_SUCCESS) {
        return false;
    }
    VkImageMemoryRequirementsInfo2 imageRequirementsInfo{};
    imageRequirementsInfo.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    imageRequirementsInfo.image = image;
    vkGetImageMemoryRequirements2(vk, &imageRequirementsInfo, &requirements);
    if (!allocateAndBind(requirements.memoryRequirements, false, VK_NULL_HANDLE, image)) {
        return false;
    }
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = imageInfo.format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (vkCreateImageView(vk, &viewInfo, nullptr, &imageView) != VK_SUCCESS) {
        return false;
    }
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // The zeroed description is a valid plain sampler, and its result decides whether the whole
    // setup succeeded.
    return vkCreateSampler(vk, &samplerInfo, nullptr, &sampler) == VK_SUCCESS;
}

// Finds or makes the 1x1 target for a format and sample count. A null result means that the device
// cannot provide it and makes compileGraphics give up on that pipeline.
VkImageView VulkanPipelineCompiler::Companion::attachment(VkFormat format, VkSampleCountFlagBits samples) {
    for (const Attachment& a : attachments) {
        if (a.format == format && a.samples == samples) {
            return a.view;
        }
    }
    const VkImageAspectFlags aspect = attachmentAspect(format);
    Attachment a;
    a.format = format;
    a.samples = samples;
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = format;
    imageInfo.extent = {1, 1, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = samples;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Input attachment usage is there for pipelines that read their own target.
    imageInfo.usage = aspect == VK_IMAGE_ASPECT_COLOR_BIT
                          ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT
                          : VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(vk, &imageInfo, nullptr, &a.image) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    VkImageMemoryRequirementsInfo2 requirementsInfo{};
    requirementsInfo.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    requirementsInfo.image = a.image;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    vkGetImageMemoryRequirements2(vk, &requirementsInfo, &requirements);
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = a.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.subresourceRange = {aspect, 0, 1, 0, 1};
    if (!allocateAndBind(requirements.memoryRequirements, false, VK_NULL_HANDLE, a.image) ||
        vkCreateImageView(vk, &viewInfo, nullptr, &a.view) != VK_SUCCESS) {
        // Only the image is destroyed here. Memory that was already allocated stays in allocations
        // and is freed with the companion.
        vkDestroyImage(vk, a.image, nullptr);
        return VK_NULL_HANDLE;
    }
    attachments.push_back(a);
    return a.view;
}

// Finds or makes an immutable sampler. Entries are compared byte by byte; a miss merely creates
// another equal sampler.
VkSampler VulkanPipelineCompiler::Companion::samplerFor(const RenderSamplerDesc& desc) {
    for (const auto& entry : immutableSamplers) {
        if (std::memcmp(&entry.first, &desc, sizeof(desc)) == 0) {
            return entry.second;
        }
    }
    const VkSamplerCreateInfo info = vulkanSamplerCreateInfo(desc);
    VkSampler made = VK_NULL_HANDLE;
    if (vkCreateSampler(vk, &info, nullptr, &made) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    immutableSamplers.emplace_back(desc, made);
    return made;
}

bool VulkanPipelineCompiler::Companion::beginCommands() {
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    return vkBeginCommandBuffer(commands, &begin) == VK_SUCCESS;
}

// Ends the recording, runs it and waits until the queue is done. The wait is what allows the
// caller's Copies to be destroyed straight afterwards.
bool VulkanPipelineCompiler::Companion::submitAndWait() {
    if (vkEndCommandBuffer(commands) != VK_SUCCESS) {
        return false;
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // The wait has no timeout, and it is skipped if the submission fails, since the fence would
    // then not be signalled.
    bool ok = vkQueueSubmit(queue, 1, &submit, fence) == VK_SUCCESS &&
              vkWaitForFences(vk, 1, &fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
    // The call stands to the left of ok so that it runs after a failure too. The same goes for the
    // reset below: the next compilation needs an unsignalled fence and an empty command buffer.
    ok = vkResetFences(vk, 1, &fence) == VK_SUCCESS && ok;
    return vkResetCommandBuffer(commands, 0) == VK_SUCCESS && ok;
}

namespace {

// The objects one compilation makes on a companion, destroyed when it is done.
struct Copies {
    VkDevice vk;
    std::vector<VkShaderModule> modules;
    std::vector<VkDescriptorSetLayout> setLayouts;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

    explicit Copies(VkDevice vk) : vk(vk) {}
    // Destroys the pipeline first and then what it was built from. This is reached after
    // submitAndWait has returned or before anything was submitted.
    ~Copies() {
        if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(vk, pipeline, nullptr);
        if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(vk, descriptorPool, nullptr);
        if (framebuffer != VK_NULL_HANDLE) vkDestroyFramebuffer(vk, framebuffer, nullptr);
        if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(vk, renderPass, nullptr);
        if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(vk, layout, nullptr);
        for (VkDescriptorSetLayout setLayout : setLayouts) vkDestroyDescriptorSetLayout(vk, setLayout, nullptr);
        for (VkShaderModule module : modules) vkDestroyShaderModule(vk, module, nullptr);
    }

    // Makes a module from the shader's words; Vulkan counts the code in bytes, hence the
    // multiplication. Null means failure, and nothing is then recorded.
    VkShaderModule module(const VulkanShader* shader) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = shader->code.size() * sizeof(uint32_t);
        info.pCode = shader->code.data();
        VkShaderModule made = VK_NULL_HANDLE;
        if (vkCreateShaderModule(vk, &info, nullptr, &made) != VK_SUCCESS) {
            return VK_NULL_HANDLE;
        }
        modules.push_back(made);
        return made;
    }

    // The same layout: bindings, flags and immutable samplers as the device's.
    bool copyLayout(VulkanPipelineCompiler::Companion& companion, const VulkanPipelineLayout& from) {
        for (const auto& setLayout : from.descriptorSetLayouts) {
            std::vector<VkDescriptorSetLayoutBinding> bindings = setLayout->setBindings;
            // Holds the handle arrays that the bindings point to until the set layout is created.
            // Moving an inner vector keeps its storage, so the pointers stay valid when the outer
            // one grows.
            std::vector<std::vector<VkSampler>> samplers;
            for (const auto& [position, descs] : setLayout->immutableSamplers) {
                std::vector<VkSampler> handles;
                for (const RenderSamplerDesc& desc : descs) {
                    handles.push_back(companion.samplerFor(desc));
                }
                samplers.push_back(std::move(handles));
                // position is an index into the bindings, not a shader binding number; the two
                // differ when binding numbers have gaps.
                bindings[position].pImmutableSamplers = samplers.back().data();
            }
            VkDescriptorSetLayoutCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            info.flags = setLayout->createFlags;
            info.bindingCount = uint32_t(bindings.size());
            info.pBindings = bindings.empty() ? nullptr : bindings.data();
            VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{};
            // One flag per binding, in the same order. The record is chained only when there are
            // flags, as its count has to match the bindings otherwise.
            if (!setLayout->bindingFlags.empty()) {
                flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
                flagsInfo.bindingCount = uint32_t(setLayout->bindingFlags.size());
                flagsInfo.pBindingFlags = setLayout->bindingFlags.data();
                info.pNext = &flagsInfo;
            }
            VkDescriptorSetLayout made = VK_NULL_HANDLE;
            if (vkCreateDescriptorSetLayout(vk, &info, nullptr, &made) != VK_SUCCESS) {
                return false;
            }
            // Kept in set order, since a layout's position in this list is its set number in the
            // pipeline layout and in descriptorSets.
            setLayouts.push_back(made);
        }
        VkPipelineLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = uint32_t(setLayouts.size());
        info.pSetLayouts = setLayouts.empty() ? nullptr : setLayouts.data();
        info.pushConstantRangeCount = uint32_t(from.pushConstantRanges.size());
        info.pPushConstantRanges = from.pushConstantRanges.empty() ? nullptr : from.pushConstantRanges.data();
        return vkCreatePipelineLayout(vk, &info, nullptr, &layout) == VK_SUCCESS;
    }

    // One set per set layout, each binding's first elements holding a placeholder; the number of
    // dynamic descriptors bound goes to `dynamicCount`.
    bool descriptorSets(VulkanPipelineCompiler::Companion& companion, const VulkanPipelineLayout& from,
                        std::vector<VkDescriptorSet>& sets, uint32_t& dynamicCount) {
        dynamicCount = 0;
        if (from.descriptorSetLayouts.empty()) {
            return true;
        }
        std::vector<VkDescriptorPoolSize> sizes;
        std::vector<uint32_t> variableCounts;
        bool updateAfterBind = false;
        // Number of elements to write for a binding: 1 if its count is variable, otherwise its
        // count up to MaxElementsWritten. An array of 1000 textures gets 64 writes, a variable one
        // gets 1.
        auto elementsOf = [](const VulkanDescriptorSetLayout& setLayout, size_t b) {
            const bool variable =
                b < setLayout.bindingFlags.size() &&
                (setLayout.bindingFlags[b] & VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT) != 0;
            return variable ? 1u : std::min(setLayout.setBindings[b].descriptorCount, MaxElementsWritten);
        };
        for (const auto& setLayout : from.descriptorSetLayouts) {
            uint32_t variable = 0;
            for (size_t b = 0; b < setLayout->setBindings.size(); b++) {
                const VkDescriptorSetLayoutBinding& binding = setLayout->setBindings[b];
                const bool isVariable =
                    b < setLayout->bindingFlags.size() &&
                    (setLayout->bindingFlags[b] & VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT) != 0;
                // The pool needs room for the full count, not for the 64 that get written, because
                // allocating a set takes all descriptors its layout declares. A variable binding
                // takes the single one asked for below.
                const uint32_t count = isVariable ? 1u : binding.descriptorCount;
                variable = isVariable ? 1u : variable;
                auto found = std::find_if(sizes.begin(), sizes.end(), [&](const VkDescriptorPoolSize& s) {
                    return s.type == binding.descriptorType;
                });
                // Bindings of the same type are added together, so each type appears once in the
                // list.
                if (found == sizes.end()) {
                    sizes.push_back({binding.descriptorType, count});
                } else {
                    found->descriptorCount += count;
                }
            }
            // One entry per set, with 0 for sets without a variable binding; Vulkan expects the
            // list to match the sets in number and order.
            variableCounts.push_back(variable);
            // One such layout is enough: its sets can come only from a pool created with the
            // matching flag, which the other sets may share.
            updateAfterBind = updateAfterBind || (setLayout->createFlags &
                                                  VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT) != 0;
        }
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.flags = updateAfterBind ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
        poolInfo.maxSets = uint32_t(setLayouts.size());
        poolInfo.poolSizeCount = uint32_t(sizes.size());
        poolInfo.pPoolSizes = sizes.empty() ? nullptr : sizes.data();
        if (sizes.empty()) {
            // A pool needs at least one size; a layout without bindings still takes a set.
            static const VkDescriptorPoolSize one = {VK_DESCRIPTOR_TYPE_SAMPLER, 1};
            poolInfo.poolSizeCount = 1;
            poolInfo.pPoolSizes = &one;
        }
        if (vkCreateDescriptorPool(vk, &poolInfo, nullptr, &descriptorPool) != VK_SUCCESS) {
            return false;
        }
        VkDescriptorSetVariableDescriptorCountAllocateInfo variableInfo{};
        variableInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
        variableInfo.descriptorSetCount = uint32_t(variableCounts.size());
        variableInfo.pDescriptorCounts = variableCounts.data();
        VkDescriptorSetAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        // The record is chained only if at least one set has a variable binding.
        allocateInfo.pNext = std::find(variableCounts.begin(), variableCounts.end(), 1u) != variableCounts.end()
                                 ? &variableInfo
                                 : nullptr;
        allocateInfo.descriptorPool = descriptorPool;
        allocateInfo.descriptorSetCount = uint32_t(setLayouts.size());
        allocateInfo.pSetLayouts = setLayouts.data();
        sets.resize(setLayouts.size());
        if (vkAllocateDescriptorSets(vk, &allocateInfo, sets.data()) != VK_SUCCESS) {
            return false;
        }

        // Sized before any write points into them.
        size_t total = 0;
        for (const auto& setLayout : from.descriptorSetLayouts) {
            for (size_t b = 0; b < setLayout->setBindings.size(); b++) total += elementsOf(*setLayout, b);
        }
        // The writes below keep pointers into these two lists. Reserving the total of all bindings
        // for each of them is more than needed, but it rules out a reallocation that would leave
        // earlier pointers dangling.
        std::vector<VkDescriptorBufferInfo> bufferInfos;
        std::vector<VkDescriptorImageInfo> imageInfos;
        bufferInfos.reserve(total);
        imageInfos.reserve(total);
        std::vector<VkWriteDescriptorSet> writes;
        for (size_t s = 0; s < from.descriptorSetLayouts.size(); s++) {
            const VulkanDescriptorSetLayout& setLayout = *from.descriptorSetLayouts[s];
            for (size_t b = 0; b < setLayout.setBindings.size(); b++) {
                const VkDescriptorSetLayoutBinding& binding = setLayout.setBindings[b];
                const VkDescriptorType type = binding.descriptorType;
                const bool immutable =
                    std::any_of(setLayout.immutableSamplers.begin(), setLayout.immutableSamplers.end(),
                                [b](const auto& entry) { return entry.first == b; });
                if (type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC ||
                    type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC) {
                    // Counts the declared descriptors and not the written ones, because binding
                    // the sets takes one offset for each dynamic descriptor.
                    dynamicCount += binding.descriptorCount;
                }
                // An immutable sampler is already in the layout and must not be written. A
                // combined image sampler is still written, as its image is missing. Acceleration
                // structures have no placeholder and are left out.
                if ((type == VK_DESCRIPTOR_TYPE_SAMPLER && immutable) ||
                    type == VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR) {
                    continue;
                }
                const uint32_t elements = elementsOf(setLayout, b);
                VkWriteDescriptorSet write{};
                write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                write.dstSet = sets[s];
                write.dstBinding = binding.binding;
                write.descriptorCount = elements;
                write.descriptorType = type;
                switch (type) {
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC: {
                    const bool uniform =
                        type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
                    // Start of this binding's entries, taken before they are appended.
                    write.pBufferInfo = bufferInfos.data() + bufferInfos.size();
                    for (uint32_t e = 0; e < elements; e++) {
                        // Uniform ranges are held to the device limit; storage buffers see the
                        // whole placeholder.
                        bufferInfos.push_back({companion.buffer, 0, uniform ? companion.uniformRange : VK_WHOLE_SIZE});
                    }
                    break;
                }
                case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                    write.pTexelBufferView = &companion.texelView;
                    // A single view exists, so one element is written, whatever the array's
                    // length.
                    write.descriptorCount = 1;
                    break;
                // Samplers, images and combined image samplers share one record type; the driver
                // reads just the fields that apply to the descriptor's type.
                default: {
                    const VkImageLayout imageLayout =
                        type == VK_DESCRIPTOR_TYPE_SAMPLER ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_GENERAL;
                    write.pImageInfo = imageInfos.data() + imageInfos.size();
                    for (uint32_t e = 0; e < elements; e++) {
                        imageInfos.push_back({companion.sampler,
                                              type == VK_DESCRIPTOR_TYPE_SAMPLER ? VK_NULL_HANDLE : companion.imageView,
                                              imageLayout});
                    }
                    break;
                }
                }
                writes.push_back(write);
            }
        }
        if (!writes.empty()) {
            vkUpdateDescriptorSets(vk, uint32_t(writes.size()), writes.data(), 0, nullptr);
        }
        return true;
    }
};

// Gives each push constant range a defined value before the draw or dispatch. A range longer than
// 256 bytes gets zeros in its first 256, as far as the array reaches.
void pushZeros(VkCommandBuffer commands, const VulkanPipelineLayout& from, VkPipelineLayout layout) {
    static const uint8_t zeros[256] = {};
    for (const VkPushConstantRange& range : from.pushConstantRanges) {
        const uint32_t size = std::min<uint32_t>(range.size, sizeof(zeros));
        if (size > 0) {
            vkCmdPushConstants(commands, layout, range.stageFlags, range.offset, size, zeros);
        }
    }
}

} // namespace

// Returns null when compiling ahead would not help or is not wanted, so callers have to cope
// without a compiler. Results reach the main device through the driver's disk cache, so switching
// that off switches this off too.
std::unique_ptr<VulkanPipelineCompiler> VulkanPipelineCompiler::create(VulkanDevice* device) {
    // Mesa's switch for its on-disk cache, which carries the code over to the device.
    if (!driverIsLavapipe(device->physicalDevice) || envTrue("MESA_SHADER_CACHE_DISABLE") ||
        validationLayerActive(device->physicalDevice)) {
        return nullptr;
    }
    return std::make_unique<VulkanPipelineCompiler>(device);
}

// The thread starts in the body, when the mutex, the condition variable and the other members it
// uses have been constructed.
VulkanPipelineCompiler::VulkanPipelineCompiler(VulkanDevice* device) : device(device) {
    releaser = std::thread(&VulkanPipelineCompiler::releaseIdleCompanions, this);
}

// No compilation may be under way any more, because the companions are destroyed without looking
// at busy.
VulkanPipelineCompiler::~VulkanPipelineCompiler() {
    {
        // Set under the lock, so the releaser cannot check the flag, miss the notification and
        // then go to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    freed.notify_all();
    // Joined before the list is cleared, as the thread works on the same list.
    releaser.join();
    companions.clear();
}

uint32_t VulkanPipelineCompiler::compiledCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return compiled;
}

uint32_t VulkanPipelineCompiler::companionCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return uint32_t(companions.size());
}

void VulkanPipelineCompiler::setIdleCompanionLifetime(std::chrono::milliseconds lifetime) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        idleLifetime = lifetime;
    }
    // Wakes the releaser, which may be sleeping towards a due time worked out from the old value.
    freed.notify_all();
}

uint32_t VulkanPipelineCompiler::skippedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return skipped;
}

// Marks pipelines as already done, so claim turns them away and no device is made for them. They
// count as skipped when asked for, not as compiled.
void VulkanPipelineCompiler::addCompiledBefore(const std::vector<uint64_t>& before) {
    std::lock_guard<std::mutex> lock(mutex);
    digests.insert(before.begin(), before.end());
}

std::vector<uint64_t> VulkanPipelineCompiler::compiledDigests() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint64_t> all(digests.begin(), digests.end());
    // Sorted so that the same set of digests gives the same list, whatever order the container
    // keeps.
    std::sort(all.begin(), all.end());
    return all;
}

// Reserves a digest for the calling thread. It is entered before the compile begins, so a second
// thread with the same pipeline is turned away while the first is still working. Each true result
// has to be followed by finish.
bool VulkanPipelineCompiler::claim(uint64_t digest) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!digests.insert(digest).second) {
        skipped++;
        return false;
    }
    return true;
}

void VulkanPipelineCompiler::finish(uint64_t digest, bool done) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) {
        compiled++;
    } else {
        // A failed pipeline is forgotten, so a later request for it tries again.
        digests.erase(digest);
    }
}

// Gives the calling thread a companion of its own priority: an idle one, a new one while there are
// fewer than the cap, or else the first that comes free. Returns null once making a device has
// failed. A non-null result has to go back through release.
VulkanPipelineCompiler::Companion* VulkanPipelineCompiler::acquire() {
    const int priority = currentThreadPriority();
    // More compiles at once than the processors the process may use only share them.
    const uint32_t cap = std::min(platform::usable_processor_count(), MaxCompanionsPerPriority);
    std::unique_lock<std::mutex> lock(mutex);
    // After each wake-up everything is checked again from the start, because another thread may
    // have taken the freed companion or the releaser may have emptied the list.
    while (true) {
        // Nothing resets this flag, so after one failed device later pipelines are not tried
        // either.
        if (broken) {
            return nullptr;
        }
        uint32_t same = 0;
        for (auto& companion : companions) {
            if (companion->priority != priority) {
                continue;
            }
            if (!companion->busy) {
                companion->busy = true;
                return companion.get();
            }
            // Companions still being set up are busy and in the list, so they count and the cap
            // holds while several threads create devices at once.
            same++;
        }
        if (same < cap) {
            break;
        }
        // While this is above zero the releaser leaves the companions alone, even if none of them
        // is busy at that moment.
        waiting++;
        freed.wait(lock);
        waiting--;
    }
    // Made on this thread, so that its queue thread has this thread's priority; counted at once.
    companions.push_back(std::make_unique<Companion>());
    // The list holds pointers, so this one stays valid when other threads add companions while the
    // lock is open.
    Companion* made = companions.back().get();
    made->priority = priority;
    // Opening a device takes long, so other threads may take or return companions meanwhile.
    lock.unlock();
    const bool ready = made->setUp(device);
    lock.lock();
    if (ready) {
        return made;
    }
    broken = true;
    // Takes the companion out of the list but puts off its destruction until the function returns,
    // after the lock is released.
    std::unique_ptr<Companion> failed;
    // Searched for again, since the list may have changed while the lock was open.
    for (auto it = companions.begin(); it != companions.end(); ++it) {
        if (it->get() == made) {
            failed = std::move(*it);
            companions.erase(it);
            break;
        }
    }
    // Threads waiting for a companion wake up, see broken and return null instead of waiting on.
    freed.notify_all();
    lock.unlock();
    fprintf(stderr, "[facet] pipelines are compiled at their first use: no second device could be made\n");
    return nullptr;
}

// Makes the companion available and restarts the idle period. The caller must have finished with
// its command buffer, because another thread may take it at once.
void VulkanPipelineCompiler::release(Companion* companion) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        companion->busy = false;
        lastRelease = std::chrono::steady_clock::now();
    }
    // Waiting compiles and the releaser sleep on the same condition variable; waking a single
    // thread could reach the wrong one.
    freed.notify_all();
}

// Body of the releaser thread, which runs from the constructor until stopping is set.
void VulkanPipelineCompiler::releaseIdleCompanions() {
    // A run's compiles come in bursts (its start, then new states as they appear), and a companion
    // compiles its driver's helper code (texture sampling) again when made anew: the devices stay
    // through a burst and go, with all the driver keeps for them (its in-memory caches, its
    // threads), once no compile has been under way or waiting for a while.
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        const bool idle = !companions.empty() && waiting == 0 &&
                          std::none_of(companions.begin(), companions.end(), [](const auto& c) { return c->busy; });
        if (!idle) {
            // Sleeps without a time limit; release, the destructor and a new lifetime wake it.
            freed.wait(lock);
            continue;
        }
        const auto due = lastRelease + idleLifetime;
        if (std::chrono::steady_clock::now() < due) {
            // The due time is worked out afresh after each wake-up. With a lifetime of 2 seconds
            // and a last release at second 10 it is 12; if another compile ends at 11.5 it moves
            // to 13.5.
            freed.wait_until(lock, due);
            continue;
        }
        std::vector<std::unique_ptr<Companion>> released;
        // The list is emptied under the lock and the devices are destroyed outside it, so a
        // compile that arrives in between finds an empty list and makes its own companion without
        // waiting for the teardown.
        released.swap(companions);
        lock.unlock();
        released.clear();
        // Has to follow the clear, as the memory to give back is what the devices have just freed.
        returnFreedMemory();
        lock.lock();
    }
}

// Builds a copy of a compute pipeline on a companion and dispatches it with no groups. A missing
// shader, code or layout ends the call before a digest is claimed.
void VulkanPipelineCompiler::compileCompute(const VkComputePipelineCreateInfo& info, const VulkanShader* shader,
                                            const VulkanPipelineLayout* layout) {
    if (shader == nullptr || shader->code.empty() || layout == nullptr) {
        return;
    }
    compileOnce(computeDigest(info, *shader, *layout), [&](Companion& companion) {
        Copies copies(companion.vk);
        // A shallow copy: the entry point and specialization data are plain host memory and serve
        // as they are, while handles of the main device have to be replaced.
        VkComputePipelineCreateInfo copy = info;
        copy.stage.module = copies.module(shader);
        if (copy.stage.module == VK_NULL_HANDLE || !copies.copyLayout(companion, *layout)) {
            return false;
        }
        copy.layout = copies.layout;
        // A base pipeline would belong to the main device, and handles are not valid across
        // devices.
        copy.basePipelineHandle = VK_NULL_HANDLE;
        // No pipeline cache object is passed, which leaves the driver's own cache to carry the
        // result.
        if (vkCreateComputePipelines(companion.vk, VK_NULL_HANDLE, 1, &copy, nullptr, &copies.pipeline) != VK_SUCCESS ||
            !companion.beginCommands()) {
            return false;
        }
        vkCmdBindPipeline(companion.commands, VK_PIPELINE_BIND_POINT_COMPUTE, copies.pipeline);
        pushZeros(companion.commands, *layout, copies.layout);
        // No group runs, but the driver compiles the pipeline for the dispatch.
        vkCmdDispatch(companion.commands, 0, 0, 0);
        return companion.submitAndWait();
    });
}

// Builds a copy of a graphics pipeline on a companion and draws one triangle with it into 1x1
// targets. stageShaders runs parallel to info.pStages; one missing shader ends the call before a
// digest is claimed.
void VulkanPipelineCompiler::compileGraphics(const VkGraphicsPipelineCreateInfo& info,
                                             const VulkanShader* const* stageShaders,
                                             const VulkanPipelineLayout* layout, const Targets& targets) {
    if (layout == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info.stageCount; i++) {
        if (stageShaders[i] == nullptr || stageShaders[i]->code.empty()) {
            return;
        }
    }
    compileOnce(graphicsDigest(info, stageShaders, *layout, targets), [&](Companion& companion) {
        Copies copies(companion.vk);
        // A copy of the stages, so that the modules can be exchanged without touching the caller's
        // array.
        std::vector<VkPipelineShaderStageCreateInfo> stages(info.pStages, info.pStages + info.stageCount);
        if (!copies.copyLayout(companion, *layout)) {
            return false;
        }
        for (uint32_t i = 0; i < info.stageCount; i++) {
            stages[i].module = copies.module(stageShaders[i]);
            if (stages[i].module == VK_NULL_HANDLE) {
                return false;
            }
        }
        // Colour targets in order, then depth. The framebuffer pairs views with render pass
        // attachments by position, so this order has to match the one in createRenderPass.
        std::vector<VkImageView> views;
        for (uint32_t i = 0; i < targets.colorFormatCount; i++) {
            views.push_back(companion.attachment(targets.colorFormats[i], targets.samples));
        }
        if (targets.depthFormat != VK_FORMAT_UNDEFINED) {
            views.push_back(companion.attachment(targets.depthFormat, targets.samples));
        }
        if (std::find(views.begin(), views.end(), VK_NULL_HANDLE) != views.end()) {
            return false;
        }
        // Made by the function the pipeline class itself provides, from the values in targets, so
        // the copy is compiled for the same kind of pass.
        copies.renderPass = VulkanGraphicsPipeline::createRenderPass(companion.device.get(), targets.colorFormats,
                                                                     targets.colorFormatCount, targets.depthFormat,
                                                                     targets.samples, targets.readsColor);
        if (copies.renderPass == VK_NULL_HANDLE) {
            return false;
        }
        VkFramebufferCreateInfo framebufferInfo{};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = copies.renderPass;
        framebufferInfo.attachmentCount = uint32_t(views.size());
        // A pipeline without targets gets a framebuffer without attachments, which is valid as it
        // still has a size.
        framebufferInfo.pAttachments = views.empty() ? nullptr : views.data();
        framebufferInfo.width = 1;
        framebufferInfo.height = 1;
        framebufferInfo.layers = 1;
        if (vkCreateFramebuffer(companion.vk, &framebufferInfo, nullptr, &copies.framebuffer) != VK_SUCCESS) {
            return false;
        }
        VkGraphicsPipelineCreateInfo copy = info;
        copy.pStages = stages.data();
        copy.layout = copies.layout;
        copy.renderPass = copies.renderPass;
        copy.basePipelineHandle = VK_NULL_HANDLE;
        std::vector<VkDescriptorSet> sets;
        uint32_t dynamicCount = 0;
        // The order matters on failure: recording starts last, so the earlier steps leave the
        // command buffer untouched.
        if (vkCreateGraphicsPipelines(companion.vk, VK_NULL_HANDLE, 1, &copy, nullptr, &copies.pipeline) !=
                VK_SUCCESS ||
            !copies.descriptorSets(companion, *layout, sets, dynamicCount) || !companion.beginCommands()) {
            return false;
        }
        VkCommandBuffer commands = companion.commands;
        VkRenderPassBeginInfo pass{};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        pass.renderPass = copies.renderPass;
        pass.framebuffer = copies.framebuffer;
        pass.renderArea = {{0, 0}, {1, 1}};
        vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, copies.pipeline);
        const uint32_t viewportCount = info.pViewportState != nullptr ? info.pViewportState->viewportCount : 0;
        const VkViewport viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        // An empty scissor: the vertices are shaded, no pixel is.
        const VkRect2D scissor = {{0, 0}, {0, 0}};
        // Each viewport the pipeline declares needs a rectangle before the draw.
        for (uint32_t i = 0; i < viewportCount; i++) {
            vkCmdSetViewport(commands, i, 1, &viewport);
            vkCmdSetScissor(commands, i, 1, &scissor);
        }
        if (info.pDynamicState != nullptr) {
            for (uint32_t i = 0; i < info.pDynamicState->dynamicStateCount; i++) {
                // Depth bias is set only where the pipeline declares it dynamic; otherwise the
                // value is already part of the pipeline.
                if (info.pDynamicState->pDynamicStates[i] == VK_DYNAMIC_STATE_DEPTH_BIAS) {
                    vkCmdSetDepthBias(commands, 0.0f, 0.0f, 0.0f);
                }
            }
        }
        if (!sets.empty()) {
            // One zero per dynamic descriptor, so each of them reads from the start of the
            // placeholder buffer. The count has to equal the one the layouts declare.
            const std::vector<uint32_t> offsets(dynamicCount, 0);
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, copies.layout, 0, uint32_t(sets.size()),
                                    sets.data(), dynamicCount, offsets.empty() ? nullptr : offsets.data());
        }
        pushZeros(commands, *layout, copies.layout);
        const VkPipelineVertexInputStateCreateInfo* input = info.pVertexInputState;
        // The placeholder stands in for each vertex buffer the pipeline declares, under the
        // pipeline's own binding numbers.
        for (uint32_t i = 0; input != nullptr && i < input->vertexBindingDescriptionCount; i++) {
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commands, input->pVertexBindingDescriptions[i].binding, 1, &companion.buffer,
                                   &offset);
        }
        // Three vertices make one triangle, enough for the driver to need the compiled pipeline.
        vkCmdDraw(commands, 3, 1, 0, 0);
        vkCmdEndRenderPass(commands);
        return companion.submitAndWait();
    });
}

// Frame for both kinds of pipeline: claim the digest, borrow a companion, run the callback, give
// the companion back and record the outcome. The callback returns true only when the work has run
// to its end, and its objects are gone when it returns, so the companion is free for the next
// thread.
void VulkanPipelineCompiler::compileOnce(uint64_t digest, const std::function<bool(Companion&)>& compile) {
    if (!claim(digest)) {
        return;
    }
    Companion* companion = acquire();
    if (companion == nullptr) {
        // The claim is undone, otherwise the pipeline would be listed as compiled although nothing
        // was built.
        finish(digest, false);
        return;
    }
    const bool done = compile(*companion);
    if (!done) {
        // A command buffer begun for a failed step is left recording: start the next one afresh.
        vkResetCommandBuffer(companion->commands, 0);
    }
    release(companion);
    finish(digest, done);
}

} // namespace facet
