// Stand-ins for the Vulkan objects that later work builds in full: command lists (only begin and
// end are recorded), swap chains, descriptor sets, pipeline layouts, shaders, pipelines,
// framebuffers and query pools. They hold no Vulkan handle beyond what is noted and do nothing.
#pragma once

#include "facet/vulkan_render_interface.hpp"

namespace facet {

// Gives the render interface objects that can be created, held and called while doing almost
// nothing: most overrides are empty or return a fixed false, zero or null. Only the command list
// makes real Vulkan objects, and the pipeline, layout and shader handles start null with nothing
// here to set them. What little state is kept can be read back, such as the vsync flag, the
// framebuffer size and the zeroed query results. Device and queue pointers are borrowed, not
// owned.
struct VulkanCommandList : RenderCommandList {
    // Stays null when the pool or the buffer could not be created, and begin and end return early
    // in that case.
    VkCommandBuffer vk = VK_NULL_HANDLE;
    // Owned by this list alone. Vulkan wants access to a pool synchronised by the caller, so a
    // pool for each list lets different lists be recorded on different threads.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    const VulkanCommandQueue* queue = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    explicit VulkanCommandList(const VulkanCommandQueue* queue);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    // This and the overrides below add no command to the buffer, so what lies between begin and
    // end stays empty and submitting it draws, copies and clears nothing.
    void barriers(uint32_t, const RenderBufferBarrier*, uint32_t, const RenderTextureBarrier*, uint32_t) override {}
    void dispatch(uint32_t, uint32_t, uint32_t) override {}
    void traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference, const RenderShaderBindingGroupsInfo&) override {}
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void setPipeline(const RenderPipeline*) override {}
    void setComputePipelineLayout(const RenderPipelineLayout*) override {}
    void setComputePushConstants(uint32_t, const void*, uint32_t, uint32_t) override {}
    void setComputeDescriptorSet(RenderDescriptorSet*, uint32_t) override {}
    void setGraphicsPipelineLayout(const RenderPipelineLayout*) override {}
    void setGraphicsPushConstants(uint32_t, const void*, uint32_t, uint32_t) override {}
    void setGraphicsDescriptorSet(RenderDescriptorSet*, uint32_t) override {}
    void setGraphicsRootDescriptor(RenderBufferReference, uint32_t) override {}
    void setRaytracingPipelineLayout(const RenderPipelineLayout*) override {}
    void setRaytracingPushConstants(uint32_t, const void*, uint32_t, uint32_t) override {}
    void setRaytracingDescriptorSet(RenderDescriptorSet*, uint32_t) override {}
    void setIndexBuffer(const RenderIndexBufferView*) override {}
    void setVertexBuffers(uint32_t, const RenderVertexBufferView*, uint32_t, const RenderInputSlot*) override {}
    void setViewports(const RenderViewport*, uint32_t) override {}
    void setScissors(const RenderRect*, uint32_t) override {}
    void setFramebuffer(const RenderFramebuffer*) override {}
    void setDepthBias(float, float, float) override {}
    void clearColor(uint32_t, RenderColor, const RenderRect*, uint32_t) override {}
    void clearDepth(bool, bool, float, uint32_t, const RenderRect*, uint32_t) override {}
    void copyBufferRegion(RenderBufferReference, RenderBufferReference, uint64_t) override {}
    void copyTextureRegion(const RenderTextureCopyLocation&, const RenderTextureCopyLocation&, uint32_t, uint32_t, uint32_t,
                           const RenderBox*) override {}
    void copyBuffer(const RenderBuffer*, const RenderBuffer*) override {}
    void copyTexture(const RenderTexture*, const RenderTexture*) override {}
    void resolveTexture(const RenderTexture*, const RenderTexture*) override {}
    void resolveTextureRegion(const RenderTexture*, uint32_t, uint32_t, const RenderTexture*, const RenderRect*,
                              RenderResolveMode) override {}
    void buildBottomLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                            const RenderBottomLevelASBuildInfo&) override {}
    void buildTopLevelAS(const RenderAccelerationStructure*, RenderBufferReference, RenderBufferReference,
                         const RenderTopLevelASBuildInfo&) override {}
    void discardTexture(const RenderTexture*) override {}
    void resetQueryPool(const RenderQueryPool*, uint32_t, uint32_t) override {}
    void writeTimestamp(const RenderQueryPool*, uint32_t) override {}
};

// Presents itself as permanently empty: the size and texture count are zero, and acquiring,
// presenting and resizing return false, so a caller that tests these results skips its frame.
// needsResize is false too, which keeps a loop that resizes on demand from retrying for ever.
struct VulkanSwapChain : RenderSwapChain {
    // Used again by the destructor to leave the queue's set, so it must still be valid then.
    VulkanCommandQueue* commandQueue = nullptr;
    RenderSwapChainDesc desc;
    // Only remembered, so that isVsyncEnabled returns what setVsyncEnabled was last given.
    bool vsyncEnabled = true;

    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    bool present(uint32_t, RenderCommandSemaphore**, uint32_t) override { return false; }
    void wait() override {}
    bool resize() override { return false; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool enabled) override { vsyncEnabled = enabled; }
    bool isVsyncEnabled() const override { return vsyncEnabled; }
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
    // Null for any index, in step with a texture count of 0.
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    // Returns without writing the texture index, so the caller must not read that output after a
    // false result.
    bool acquireTexture(RenderCommandSemaphore*, uint32_t*) override { return false; }
    RenderWindow getWindow() const override { return desc.window; }
    bool isEmpty() const override { return true; }
    uint32_t getRefreshRate() const override { return 0; }
};

// Accepts descriptor writes and drops them; the creation desc is not read either, so no binding
// can be looked up later.
struct VulkanDescriptorSet : RenderDescriptorSet {
    VulkanDevice* device = nullptr;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc&) : device(device) {}
    void setBuffer(uint32_t, const RenderBuffer*, uint64_t, const RenderBufferStructuredView*,
                   const RenderBufferFormattedView*) override {}
    void setTexture(uint32_t, const RenderTexture*, RenderTextureLayout, const RenderTextureView*) override {}
    void setSampler(uint32_t, const RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const RenderAccelerationStructure*) override {}
};

// The desc is ignored and vk stays null, so two layouts built from different descs differ only in
// their address.
struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc&) : device(device) {}
};

// Keeps the device and the format. The data pointer, size and string are neither read nor stored,
// so the caller may release that memory straight after construction.
struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    VulkanShader(VulkanDevice* device, const void*, uint64_t, const char*, RenderShaderFormat format)
        : device(device), format(format) {}
};

// Shared base that holds the handle and device for the compute, graphics and ray tracing
// pipelines, so code can reach vk without knowing which kind it has.
struct VulkanPipeline : RenderPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanPipeline(VulkanDevice* device) : device(device) {}
    void setName(const std::string&) const override {}
    // The name is not looked up: any string gives the same default-constructed program.
    RenderPipelineProgram getProgram(const std::string&) const override { return RenderPipelineProgram(); }
};

struct VulkanComputePipeline : VulkanPipeline {
    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc&) : VulkanPipeline(device) {}
};

struct VulkanGraphicsPipeline : VulkanPipeline {
    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc&) : VulkanPipeline(device) {}
};

struct VulkanRaytracingPipeline : VulkanPipeline {
    // Nothing here raises it from 0, whatever groups the desc lists.
    uint32_t groupCount = 0;

    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc&) : VulkanPipeline(device) {}
};

// Carries a size and no Vulkan object. The constructor takes the size from an attachment, and both
// values stay 0 when the desc offers none.
struct VulkanFramebuffer : RenderFramebuffer {
    VulkanDevice* device = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;

    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
};

struct VulkanQueryPool : RenderQueryPool {
    VulkanDevice* device = nullptr;
    // Sized once by the constructor. With a queryCount of 4, getCount returns 4 and getResults
    // points at four zeros, so reading up to the count is valid although queryResults does
    // nothing.
    std::vector<uint64_t> results;

    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device), results(queryCount, 0) {}
    void queryResults() override {}
    // The memory belongs to the pool, so the pointer must not be used after the pool is destroyed.
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return uint32_t(results.size()); }
};

} // namespace facet
