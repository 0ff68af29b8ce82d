// The render interface's objects. Every create operation returns an object owned by the
// caller, who destroys it before the objects it was made from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facet/render_types.hpp"

namespace facet {

// An opaque handle: nothing but a destructor, so callers can hold and pass it but not look inside.
// The destructor is virtual because create calls return std::unique_ptr to the base type; deleting
// through it must still run the implementation's cleanup.
struct RenderBufferFormattedView {
    virtual ~RenderBufferFormattedView() = default;
};

struct RenderBuffer {
    virtual ~RenderBuffer() = default;
    // A null range follows the D3D12 convention, where it stands for the whole subresource:
    // without readRange the CPU may read all of it, and without writtenRange at unmap all of it
    // may have changed. Pass a range when only part was touched.
    virtual void* map(uint32_t subresource = 0, const RenderRange* readRange = nullptr) = 0;
    virtual void unmap(uint32_t subresource = 0, const RenderRange* writtenRange = nullptr) = 0;
    // The view is a separate object owned by the caller, so it has to be destroyed before this
    // buffer. It is what setBuffer takes as its last argument.
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual uint64_t getDeviceAddress() const = 0;
};

struct RenderTextureView {
    virtual ~RenderTextureView() = default;
};

struct RenderTexture {
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
    virtual void setName(const std::string& name) = 0;
};

struct RenderAccelerationStructure {
    virtual ~RenderAccelerationStructure() = default;
};

// Binds resources to numbered slots through plain pointers, which transfer no ownership: the
// caller keeps the buffers, textures and samplers alive for as long as GPU work may read them
// through this set.
struct RenderDescriptorSet {
    virtual ~RenderDescriptorSet() = default;
    // Leaving out the trailing arguments passes 0 and null, so an implementation has to accept
    // those values. To give a formatted view, the size and the structured view before it must be
    // spelled out too.
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // The layout is the one the texture will be in when the GPU reads it through this set, so it
    // has to agree with what barriers() last moved the texture to, not with its state at the time
    // of this call.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex,
                                          const RenderAccelerationStructure* accelerationStructure) = 0;
};

struct RenderShader {
    virtual ~RenderShader() = default;
};

struct RenderSampler {
    virtual ~RenderSampler() = default;
};

struct RenderPipeline {
    virtual ~RenderPipeline() = default;
    // Const here, unlike the setName of buffers and textures, so a pipeline held through a const
    // pointer can still be named.
    virtual void setName(const std::string& name) const = 0;
    virtual RenderPipelineProgram getProgram(const std::string& name) const = 0;
};

struct RenderPipelineLayout {
    virtual ~RenderPipelineLayout() = default;
};

struct RenderCommandFence {
    virtual ~RenderCommandFence() = default;
};

struct RenderCommandSemaphore {
    virtual ~RenderCommandSemaphore() = default;
};

struct RenderFramebuffer {
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

struct RenderQueryPool {
    virtual ~RenderQueryPool() = default;
    // Reading takes two steps: this call fetches and returns nothing, then getResults gives a
    // pointer to values the pool holds. The pointer is not the caller's to free, and the values
    // are meaningful once the GPU has finished the lists that wrote them.
    virtual void queryResults() = 0;
    virtual const uint64_t* getResults() const = 0;
    virtual uint32_t getCount() const = 0;
};

// Records GPU work between begin and end; nothing runs until the list is passed to
// executeCommandLists on a queue. State such as the pipeline, layouts, sets and framebuffer is set
// by separate calls and used by the draws, dispatches and traces recorded after them.
struct RenderCommandList {
    virtual ~RenderCommandList() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    // One stages value covers the whole call, so transitions that need different stages go in
    // separate calls. Either array may be left out by giving a count of 0.
    virtual void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                          const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) = 0;
    // Counts are thread groups, not threads. With a shader group of 8 by 8, covering 1920 by 1080
    // pixels takes 240 by 135 groups; sizes that don't divide evenly have to be rounded up, or the
    // edge is missed.
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    // baseVertexLocation is signed and is added to the index read from the index buffer before the
    // vertex is fetched: index 5 with a base of 100 reads vertex 105. Meshes sharing one vertex
    // buffer can so keep indices that start at 0.
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    // Compute, graphics and ray tracing pipelines share this one type and this one call, so the
    // compiler cannot catch a pipeline of the wrong kind for the draw or dispatch that follows.
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    // Compute, graphics and ray tracing have their own layout, push constant and descriptor set
    // calls. Set the layout first: push constants and sets are interpreted through it, and in
    // D3D12 changing it discards the arguments bound before.
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                         uint32_t size = 0) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                          uint32_t size = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) = 0;
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                            uint32_t size = 0) = 0;
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    virtual void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) = 0;
    // No framebuffer is passed, so the attachment index refers to the one bound by setFramebuffer,
    // which has to come first.
    virtual void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                            const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    // Takes neither offset nor size, so it copies whole buffers; use copyBufferRegion for a part.
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture* srcTexture, const RenderRect* srcRect,
                                      RenderResolveMode resolveMode) = 0;
    // buildInfo comes from the device's setBottomLevelASBuildInfo. Bottom-level structures must be
    // built, with a barrier after them, before a top-level build whose instances refer to them.
    // The scratch buffer must stay untouched by other work until the build finishes.
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo& buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo& buildInfo) = 0;
    virtual void discardTexture(const RenderTexture* texture) = 0;
    // Vulkan requires a query to be reset before it is written again, so record this ahead of the
    // writeTimestamp calls that reuse the same indices.
    virtual void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) = 0;
};

// A frame goes acquireTexture, rendering into the texture at the index it gives, then present with
// that same index. The semaphore signalled by the acquire should be waited on by the rendering,
// and one signalled by the rendering by present.
struct RenderSwapChain {
    virtual ~RenderSwapChain() = default;
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                         uint32_t waitSemaphoreCount) = 0;
    virtual void wait() = 0;
    // In Vulkan and D3D12 a resize replaces the back buffers, so the GPU must be done with the old
    // ones first. Afterwards fetch textures, size and count again and rebuild framebuffers made
    // from them.
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    // A plain pointer, unlike the results of create calls: the swap chain owns the texture, and
    // the caller must not delete it.
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    // The index comes back through the pointer, so check the returned bool before using it.
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual RenderWindow getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    virtual uint32_t getRefreshRate() const = 0;
};

struct RenderCommandQueue {
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) = 0;
    // Semaphores order work on the GPU, while signalFence lets the CPU wait through
    // waitForCommandFence. The fence is last, so a submission needing just that reads
    // executeCommandLists(&list, 1, nullptr, 0, nullptr, 0, fence).
    virtual void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore* const* waitSemaphores = nullptr,
                                     uint32_t waitSemaphoreCount = 0,
                                     RenderCommandSemaphore* const* signalSemaphores = nullptr,
                                     uint32_t signalSemaphoreCount = 0, RenderCommandFence* signalFence = nullptr) = 0;
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
};

// Offers the same two create calls as the device, with the same return types, so code using the
// result need not know where it came from. What is created here must be destroyed before the pool.
struct RenderPool {
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

struct RenderDevice {
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline>
    createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                             const RenderPipeline* previousPipeline = nullptr) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderAccelerationStructure>
    createAccelerationStructure(const RenderAccelerationStructureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
    // Fills buildInfo, which is later passed to buildBottomLevelAS. The two flags are adjacent
    // bools with defaults: a single extra false turns off preferFastBuild and leaves
    // preferFastTrace false too, so asking for fast tracing means writing both, as in false, true.
    virtual void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                           const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                           bool preferFastBuild = true, bool preferFastTrace = false) = 0;
    virtual void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                        uint32_t instanceCount, bool preferFastBuild = true,
                                        bool preferFastTrace = false) = 0;
    // Fills tableInfo from the pipeline and descriptor sets. The table itself lives in a buffer
    // the caller passes to traceRays, along with the group layout, so it has to be redone when the
    // pipeline changes.
    virtual void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                           const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                           RenderDescriptorSet** descriptorSets, uint32_t descriptorSetCount) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    virtual uint32_t getSampleCountsSupported(RenderFormat format) const = 0;
    // Whether each compute and graphics pipeline created from now on is compiled before its create
    // call returns, as most drivers do anyway. A software driver (lavapipe) compiles a pipeline's
    // code when a command list first uses it, on its queue's thread, so that every submission
    // behind that one waits; asked to, the device compiles each new pipeline first on a device of
    // its own, whose compiled code the driver keeps in its on-disk cache for the first use to load.
    // True when the device now does so. Call it before creating any shader.
    virtual bool compilePipelinesAtCreation(bool enabled) = 0;
    // True while the device compiles each new pipeline at creation as asked above.
    virtual bool compilesPipelinesAtCreation() const { return false; }
    // The pipeline cache that every pipeline created afterwards reads and adds to: `set` takes,
    // before any pipeline is created, what `get` gave in an earlier run, and drops (false) data that
    // another driver or device wrote.
    virtual bool setPipelineCacheData(const std::vector<uint8_t>& data) = 0;
    // Call this after the run's pipelines have been created, since they add to the cache; taken
    // earlier, the data lacks them. The bytes are returned by value, so the caller can store them
    // after the device is gone.
    virtual std::vector<uint8_t> getPipelineCacheData() = 0;
};

struct RenderInterface {
    virtual ~RenderInterface() = default;
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName = std::string()) = 0;
    // Returns a reference into the interface, so copy names that must outlive it.
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

} // namespace facet

// The two factories; each returns null when its API cannot be used.
std::unique_ptr<facet::RenderInterface> createVulkanRenderInterface();
#ifdef _WIN32
// Declared on Windows alone, so calls need the same #ifdef; elsewhere they fail to compile instead
// of returning null.
std::unique_ptr<facet::RenderInterface> createD3D12RenderInterface();
#endif
