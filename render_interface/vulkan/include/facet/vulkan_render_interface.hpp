// The Vulkan implementation of the render interface: interface, device, queues, fences,
// semaphores, pools, resources, descriptor sets, pipelines, swap chains, framebuffers, query
// pools and command lists.
#pragma once

#include <vulkan/vulkan_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "facet/render_interface.hpp"
#include "facet/vulkan_memory.hpp"

namespace facet {

// Declares the Vulkan objects behind the render interface and how they hang together. The
// interface holds the instance and makes devices; a device makes resources, layouts, pipelines and
// command queues; a command queue makes command lists and swap chains. Work is recorded in a
// command list, executed on a queue with semaphores and a fence, and shown by presenting a swap
// chain's texture. Objects refer to their maker by plain pointer, so the maker must outlive them.
// Layout and barrier state is kept on the resources themselves, so command lists that touch the
// same resource share it.
struct VulkanDevice;
struct VulkanCommandQueue;
struct VulkanPipelineCompiler;
struct VulkanSwapChain;
struct VulkanPool;

// Extra instance settings for development and tests: validation layers and a debug messenger.
struct VulkanInterfaceOptions {
    const char* loaderLibrary = nullptr; // null = the platform's Khronos loader
    // Both vectors hold bare pointers and copy no characters, so the strings must live at least
    // until the VulkanInterface constructor has returned.
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    PFN_vkDebugUtilsMessengerCallbackEXT debugCallback = nullptr; // needs "VK_EXT_debug_utils" in extensions
    // Vulkan hands this pointer back to the callback unchanged, so what it points to must stay
    // valid as long as the messenger can report.
    void* debugUserData = nullptr;
};

struct VulkanInterface : RenderInterface {
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo = {};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    // The messenger is a child of the instance and has to be destroyed before it.
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    // Taken from this instance: a later instance without the extension reloads the shared tables.
    PFN_vkDestroyDebugUtilsMessengerEXT destroyDebugMessenger = nullptr;

    explicit VulkanInterface(const VulkanInterfaceOptions& options = VulkanInterfaceOptions());
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// One Vulkan queue and the command queues that share it; its lock serialises submits and presents.
struct VulkanQueue {
    // Owned by the device and fetched from it; Vulkan has no call to destroy a queue on its own.
    VkQueue vk = VK_NULL_HANDLE;
    // A std::mutex cannot be moved, which a vector of queues needs when it is sized; holding it by
    // pointer makes VulkanQueue movable. Vulkan requires that no two threads use one VkQueue at
    // the same time, even through different command queues.
    std::unique_ptr<std::mutex> mutex;
    std::unordered_set<VulkanCommandQueue*> virtualQueues;
};

// Command queues point straight at elements of this vector, so it must not grow or be reassigned
// once a command queue exists, or their pointers would dangle.
struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;
};

struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties = {};
    VkPhysicalDeviceFeatures physicalDeviceFeatures = {}; // the core features enabled
    // Its blocks are device memory and must be gone before the VkDevice is. Members are destroyed
    // only after the destructor's body, so a body that destroys the device has to release this and
    // nullBuffer first, nullBuffer before the allocator that backs it.
    std::unique_ptr<VulkanAllocator> allocator;
    // Entries may be equal, as on hardware with a single queue family, so code must not take them
    // for three distinct families.
    uint32_t queueFamilyIndices[3] = {0, 0, 0}; // direct, compute, copy
    std::vector<VulkanQueueFamily> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Holds the handle size and alignments that a shader binding table must obey. With 32-byte
    // handles and a base alignment of 64, for example, a second group region after a single handle
    // starts at byte 64, not 32.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties = {};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties = {};
    std::unique_ptr<RenderBuffer> nullBuffer;
    bool loadStoreOpNone = false;
    // Colour attachments read in the pixel stage in rasterization order.
    bool rasterizationOrderColor = false;
    // The depth attachment too, as input attachment 1 beside the colour one.
    bool rasterizationOrderDepth = false;
    // Unless the device has the nullDescriptor feature enabled, Vulkan does not allow
    // VK_NULL_HANDLE for the buffers and images written to a descriptor, so an empty slot needs a
    // real object or no write at all.
    bool nullDescriptor = false;
    std::vector<std::string> enabledExtensions;
    // Every pipeline is created through it; replaced only before the first one.
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    // Set while pipelines are compiled at creation on a device of their own.
    std::unique_ptr<VulkanPipelineCompiler> pipelineCompiler;
    // The digests of the pipelines an earlier run compiled, from the pipeline cache data.
    std::vector<uint64_t> pipelinesCompiledBefore;

    VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName);
    ~VulkanDevice() override;

    // This and the other create methods hand ownership to the caller through the base type, while
    // the object keeps a plain pointer to the device; destroy it before the device.
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    // The VulkanRaytracingPipeline constructor has no parameter for previousPipeline and takes
    // only the device and the description.
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure>
    createAccelerationStructure(const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    // Call this before making the acceleration structure: Vulkan wants the structure's buffer and
    // the scratch buffer to exist at build time, and their sizes are known only from a size query
    // on the described geometry. The filled buildInfo is later given to buildBottomLevelAS.
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    // Same order as for the bottom level, with one more buffer. Vulkan reads 64 bytes per instance
    // from the instances buffer, so ten instances take 640 bytes.
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // The table is made of group handles that belong to one pipeline, so it has to be set up again
    // when that pipeline is replaced.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    uint32_t getSampleCountsSupported(RenderFormat format) const override;
    // Shaders keep their SPIR-V only while this is on, so switch it on before creating the shaders
    // whose pipelines should be compiled this way; a shader made earlier has no words to hand
    // over.
    bool compilePipelinesAtCreation(bool enabled) override;
    // The compiler's presence is the state itself; there is no separate flag to keep in step.
    bool compilesPipelinesAtCreation() const override { return pipelineCompiler != nullptr; }
    // Must come before the first pipeline is created, since the cache is not replaced after that.
    // The digests in pipelinesCompiledBefore also come from this data, so pass back what
    // getPipelineCacheData returned and treat it as opaque.
    bool setPipelineCacheData(const std::vector<uint8_t>& data) override;
    // Reflects the cache at the moment of the call, so take it after the pipelines worth keeping
    // were created.
    std::vector<uint8_t> getPipelineCacheData() override;

    // Answers for what this device was created with. It is the check to make before calling an
    // extension function, because a loaded pointer alone does not show that the device enabled the
    // extension.
    bool isExtensionEnabled(const char* name) const;
};

struct VulkanCommandQueue : RenderCommandQueue {
    // Points into the device's queue families and may be shared with other command queues, so
    // submits and presents take the mutex found there.
    VulkanQueue* queue = nullptr;
    VulkanDevice* device = nullptr;
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    std::unordered_set<VulkanSwapChain*> swapChains;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // The lists must have been ended, and the fence must be unsignalled and not in use by another
    // pending submission. Semaphores order this work against other GPU work, such as an acquire
    // before it or a present after it, while the fence tells the CPU when the work is done.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    // Blocks the calling thread, and relies on the fence's submitted flag because a fence nobody
    // will signal cannot be waited for. A signalled fence has to be reset before Vulkan accepts it
    // in another submission.
    void waitForCommandFence(RenderCommandFence* fence) override;
};

struct VulkanCommandFence : RenderCommandFence {
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // A submission that will signal the fence was accepted; a wait without one would never end.
    std::atomic<bool> submitted{false};

    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
};

// Orders GPU work without the CPU taking part. A binary semaphore's signal is used up by one wait,
// so each signal needs exactly one waiter before the semaphore is signalled again.
struct VulkanCommandSemaphore : RenderCommandSemaphore {
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
};

struct VulkanPool : RenderPool {
    // The allocator owns the pool object; it is given back through destroyPool and not deleted
    // here. Buffers and textures made from the pool have to be destroyed first.
    VulkanMemoryPool* vk = nullptr;
    VulkanDevice* device = nullptr;

    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

struct VulkanBuffer : RenderBuffer {
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // Null for a buffer created directly on the device, whose memory then comes from the
    // allocator's default pools.
    VulkanPool* pool = nullptr;
    // Belongs to the allocator and goes back together with the VkBuffer, in one destroyBuffer
    // call.
    VulkanAllocation allocation = nullptr;
    VulkanAllocationInfo allocationInfo;
    RenderBufferDesc desc;
    // A Vulkan barrier needs the stages before and after it, but barriers() is given a single
    // stages value, so the earlier side has to be remembered on the resource. Since it changes
    // when a list is recorded, lists sharing a resource should be recorded in the order they are
    // executed.
    uint32_t barrierStages = RenderBarrierStage::NONE;

    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    // The allocator counts maps, so each map needs its own unmap. Its mapMemory and unmapMemory
    // take no range, so readRange and writtenRange cannot narrow the work done through them.
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    // Vulkan gives an address only for a buffer created with the device-address usage, whose
    // memory was also allocated for it.
    uint64_t getDeviceAddress() const override;
};

struct VulkanBufferFormattedView : RenderBufferFormattedView {
    VkBufferView vk = VK_NULL_HANDLE;
    // Not owned; the view has to be destroyed before the buffer it reads.
    VulkanBuffer* buffer = nullptr;

    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
};

struct VulkanTexture : RenderTexture {
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange = {};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    VulkanAllocation allocation = nullptr;
    VulkanAllocationInfo allocationInfo;
    // The layout the next barrier must name as its old one. A wrong value makes the transition
    // invalid, and a transition from Vulkan's undefined layout may drop the image's contents.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    uint32_t barrierStages = RenderBarrierStage::NONE;
    // A swap-chain image just acquired: the acquire semaphore is waited for at this stage, so the
    // image's next barrier must start there too.
    VkPipelineStageFlags acquiredStage = 0;
    // Stays false for the wrappers around swap-chain images. Those images belong to the
    // VkSwapchainKHR, and destroying one with vkDestroyImage is not allowed.
    bool ownership = false;
    RenderTextureDesc desc;

    // A wrapper that owns nothing (swap-chain images fill it in).
    VulkanTexture() = default;
    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    ~VulkanTexture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
};

struct VulkanTextureView : RenderTextureView {
    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture* texture = nullptr;
    RenderTextureViewDesc desc;

    // aspectMask 0 takes the aspect a view of the texture's format has; framebuffers ask for more.
    VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc, VkImageAspectFlags aspectMask = 0);
    ~VulkanTextureView() override;
};

struct VulkanSampler : RenderSampler {
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderSamplerDesc desc;

    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
};

struct VulkanAccelerationStructure : RenderAccelerationStructure {
    // The handle has no memory of its own: its data lives in a buffer. This struct keeps no
    // reference to that buffer, so the caller must keep it alive as long as the structure is used.
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
};

// Descriptor sets and pipeline layouts

struct VulkanDescriptorSetLayout {
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    // Setters name a descriptor by one flat index, but Vulkan wants a binding and an array
    // element, and these two tables bridge the gap. With bindings of 1 and 4 descriptors the bases
    // are 0 and 1, so flat index 3 lies in the second binding at element 3 - 1 = 2.
    std::vector<uint32_t> descriptorIndexBases;
    std::vector<uint32_t> descriptorBindingIndices;
    // What the layout was made with besides the bindings (whose sampler pointers are cleared):
    // its flags, and the descriptions of the immutable samplers of each binding that has them.
    VkDescriptorSetLayoutCreateFlags createFlags = 0;
    // Vulkan matches these to the bindings by position, so both vectors must keep the same order
    // and length.
    std::vector<VkDescriptorBindingFlags> bindingFlags;
    // Descriptions are kept and not handles, because a VkSampler is valid only on the device that
    // made it, while a description can make an equal one on the pipeline compiler's own device.
    std::vector<std::pair<uint32_t, std::vector<RenderSamplerDesc>>> immutableSamplers;
    VulkanDevice* device = nullptr;

    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    // A copy would hold the same handle, and both objects would then destroy it.
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
    VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;
};

struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
};

struct VulkanDescriptorSet : RenderDescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    // The set's own layout, separate from the one inside the pipeline layout. Binding works only
    // if the two were defined identically, so both must come from matching descriptions.
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    // Holds this set alone. The function table has no vkFreeDescriptorSets: destroying the pool
    // frees the set with it.
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    // The layout given here must be the one the image is in when a shader reads it; writing the
    // descriptor does not move the image.
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    // One pool for this set alone; null after reporting a failure.
    static VkDescriptorPool createDescriptorPool(VulkanDevice* device,
                                                 const std::vector<std::pair<VkDescriptorType, uint32_t>>& typeCounts,
                                                 bool updateAfterBind);

private:
    // The common last step of the setters. The write struct only points at its buffer, image or
    // view info, so those locals must still be alive when this runs.
    void write(uint32_t descriptorIndex, VkWriteDescriptorSet& write);
};

// Shaders and pipelines

struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    // A copy, since the name is needed when a pipeline is created, long after the caller's string
    // may be gone.
    std::string entryPointName;
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
    // The SPIR-V words, kept only while the device compiles pipelines at creation.
    std::vector<uint32_t> code;

    // The size is in bytes, while SPIR-V is made of 32-bit words, so it must be a multiple of 4;
    // the five-word header alone takes 20 bytes.
    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
};

struct VulkanPipeline : RenderPipeline {
    enum Type : uint32_t { UNKNOWN = 0, COMPUTE = 1, GRAPHICS = 2, RAYTRACING = 3 };

    VulkanDevice* device = nullptr;
    // Lets code holding only a RenderPipeline pointer choose the bind point and the derived struct
    // to cast to, so it must match the object's real struct.
    Type type = UNKNOWN;
    VkPipeline vk = VK_NULL_HANDLE;

    VulkanPipeline(VulkanDevice* device, Type type) : device(device), type(type) {}
    ~VulkanPipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

struct VulkanComputePipeline : VulkanPipeline {
    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
};

struct VulkanGraphicsPipeline : VulkanPipeline {
    // The render pass the pipeline was built against. A framebuffer has its own, and drawing needs
    // the two to be compatible, which comes down mainly to equal attachment formats and sample
    // counts.
    VkRenderPass renderPass = VK_NULL_HANDLE;

    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
    // With `readsColor` the first colour attachment is the subpass's input attachment too.
    static VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                         VkFormat depthFormat, VkSampleCountFlagBits sampleCount,
                                         bool readsColor = false);
};

struct VulkanRaytracingPipeline : VulkanPipeline {
    std::unordered_map<std::string, uint32_t> nameProgramMap;
    // Sizes the handle query: three groups with 32-byte handles need 96 bytes.
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;

    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc);
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// Swap chains, framebuffers and query pools

struct VulkanSwapChain : RenderSwapChain {
    RenderWindow window = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWait = false;
    uint32_t maxFrameLatency = 1;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    // Kept so that a resize can create the next swap chain from the same settings. The struct
    // holds plain pointers, so whatever they refer to must still be alive then.
    VkSwapchainCreateInfoKHR createInfo = {};
    VkSurfaceFormatKHR pickedSurfaceFormat = {};
    VkPresentModeKHR createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    // A swap chain's present mode is fixed when it is created, so a vsync change is held here
    // until a new swap chain is made; until then it can differ from createdPresentMode. Both start
    // as FIFO, the one mode every Vulkan surface supports.
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Stored by value, and getTexture returns pointers to the elements, so pointers taken before
    // the vector is rebuilt must not be used afterwards.
    std::vector<VulkanTexture> textures;
    // Vulkan wants the ids given to one swap chain's presents to keep rising, and a present wait
    // names the id it waits for.
    uint64_t currentPresentId = 0;
    bool immediatePresentModeSupported = false;
    bool mailboxPresentModeSupported = false;

    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    // The texture must have been acquired and moved to the present layout, and the semaphores
    // should be those signalled by the work that drew it; otherwise the image could be shown half
    // drawn. It goes through the same VkQueue as the submits, and so through the same mutex.
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    // Replaces the images, so framebuffers and views made on the old ones must be released first,
    // with the GPU finished with them, and made again afterwards.
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    // The index need not follow a fixed rotation, so use the one returned. The image may still be
    // in use by the display when the call returns; only the semaphore says when drawing may start,
    // so the first submission that touches the image has to wait for it.
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    // Worth checking before acquiring: a minimised window can have a surface of zero extent, for
    // which Vulkan cannot make a swap chain.
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

private:
    // The wrappers in textures do not own their images, so the views made for them have to be
    // released by the swap chain, before the images go.
    void releaseImageViews();
};

struct VulkanFramebuffer : RenderFramebuffer {
    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Borrowed pointers: the textures must outlive the framebuffer.
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    // Made for the framebuffer, because an attachment view covers every aspect of a depth-stencil
    // format, while a view meant for shaders takes fewer.
    std::unique_ptr<VulkanTextureView> depthAttachmentView;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;

    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
};

struct VulkanQueryPool : RenderQueryPool {
    VulkanDevice* device = nullptr;
    std::vector<uint64_t> results;
    VkQueryPool vk = VK_NULL_HANDLE;

    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    // Refreshes the results vector that getResults points into; until it is called again, callers
    // see the older values. A query must have been reset and then written on the GPU before its
    // value means anything.
    void queryResults() override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;
};

// Command lists

struct VulkanCommandList : RenderCommandList {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    // A pool and its buffers may be used by one thread at a time, so a pool per list lets separate
    // lists be recorded on separate threads.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    const VulkanCommandQueue* commandQueue = nullptr;
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    // Three layouts, because Vulkan keeps separate bindings for compute, graphics and ray tracing.
    // Push constants and descriptor sets are recorded against the matching one, so set the layout
    // before either.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    // Null while no render pass is open; this is what beginRenderPassIfNeeded and
    // endRenderPassIfActive go by.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;

    explicit VulkanCommandList(const VulkanCommandQueue* commandQueue);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    // One stages value covers the whole call and gives the side after the barrier; the side before
    // it comes from each resource's barrierStages and, for an image just acquired, its
    // acquiredStage.
    void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    // vkCmdBindVertexBuffers takes buffers and offsets but no strides; those are fixed in the
    // graphics pipeline, so the views must agree with the pipeline's input slots.
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    // The function table has vkCmdClearAttachments and no vkCmdClearColorImage, so a clear works
    // on the bound framebuffer inside its render pass: set the framebuffer first.
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    // Image copies must be recorded outside a render pass. For a copy between a buffer and an
    // image Vulkan counts the buffer's row length in texels, not bytes.
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    // The scratch buffer is written during the build, so builds that may overlap need separate
    // scratch ranges or a barrier between them.
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    // Reads the bottom-level structures its instances name, so a barrier must stand between their
    // builds and this one.
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    // Vulkan requires a query to be reset before it is written again, and allows the reset only
    // outside a render pass.
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    // For a library that records its own commands into commandBuffer inside the bound framebuffer's
    // render pass; the bindings it leaves are not ours, so they are forgotten.
    void beginRenderPassForNativeCommands();
    // Call this once the library is done, then set layouts, pipeline, descriptor sets and buffers
    // again; recording against the earlier ones would rely on state the library may have replaced.
    void forgetNativeBindings();

private:
    // The list stores no device of its own and reaches it through its command queue.
    VulkanDevice* device() const;
    // Opening the pass only when a draw or clear needs it lets barriers and copies come between
    // setFramebuffer and the first draw without closing and reopening it.
    void beginRenderPassIfNeeded();
    // Needed before dispatches, copies and other commands that Vulkan forbids inside a render
    // pass.
    void endRenderPassIfActive();
    // rangeIndex picks an entry of the layout's pushConstantRanges, while Vulkan counts offsets
    // from the start of the whole push-constant block. For a range starting at byte 16, an offset
    // of 4 with a size of 8 means bytes 20 to 27. Offsets and sizes must be multiples of 4.
    void pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags stageMask, uint32_t rangeIndex,
                       const void* data, uint32_t offset, uint32_t size);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                           RenderDescriptorSet* descriptorSet, uint32_t setIndex);
};

// Prints "<call> failed with error code 0x%X.\n" to standard error.
void reportVulkanFailure(const char* call, VkResult result);

} // namespace facet
