// The Direct3D 12 implementation of the render interface (Windows only): interface, device,
// descriptor heaps and sets, resources, pools, samplers, shaders, layouts, pipelines, queues,
// fences, semaphores, swap chains, framebuffers, query pools and command lists.
#pragma once

#ifndef _WIN32
#error "The Direct3D 12 implementation is built for Windows only."
#endif

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "facet/d3d12_rules.hpp"
#include "facet/render_interface.hpp"

#include "d3d12_api.hpp"
#include "d3d12_memory.hpp"

#include <dxgi1_4.h>

namespace facet {

// The structs below point at each other, so these names are needed before their definitions.
struct D3D12Device;
struct D3D12CommandQueue;
struct D3D12Pool;
struct D3D12PipelineLayout;

// Windows and Direct3D 12 take object names as UTF-16, while the strings passed in here are UTF-8.
std::wstring toWide(const std::string& utf8);
std::string fromWide(const wchar_t* text);

struct D3D12Interface : RenderInterface {
    // A raw COM pointer, like the others in these structs: its reference is not dropped unless
    // code calls Release.
    IDXGIFactory4* dxgiFactory = nullptr;
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    // DXGI allows a tearing present just with a sync interval of 0 and on a swap chain created
    // with the tearing flag.
    bool tearingSupported = false;

    D3D12Interface();
    ~D3D12Interface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// One of the device's descriptor heaps with its runs.
struct D3D12DescriptorHeapAllocator : D3D12DescriptorBlockAllocator {
    ID3D12DescriptorHeap* heap = nullptr;
    D3D12Device* device = nullptr;
    // Descriptor i lies at start + i * increment. With a start of 0x1000 and an increment of 32,
    // index 3 is at 0x1060. The increment depends on the device and the heap type, so it has to be
    // asked for and not taken from a sizeof.
    uint64_t cpuDescriptorStart = 0;
    // Direct3D 12 gives a GPU start just for shader-visible heaps; colour and depth target heaps
    // can't be shader-visible, so gpuHandle has no meaning for them.
    uint64_t gpuDescriptorStart = 0;
    uint32_t descriptorHandleIncrement = 0;

    D3D12DescriptorHeapAllocator(D3D12Device* device, uint32_t descriptorCount, D3D12_DESCRIPTOR_HEAP_TYPE heapType);
    ~D3D12DescriptorHeapAllocator();
    D3D12_CPU_DESCRIPTOR_HANDLE cpuHandle(uint32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE gpuHandle(uint32_t index) const;
};

// Owns the descriptor heaps that the objects it creates take their slots from. Those objects keep
// a plain pointer back to the device, so it must outlive them.
struct D3D12Device : RenderDevice {
    dx::Device8* d3d = nullptr;
    D3D12Interface* renderInterface = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    D3D12MemoryAllocator* allocator = nullptr;
    // Direct3D 12's lowest reported level, as a starting value; DXIL shaders need 6.0 or higher.
    D3D_SHADER_MODEL shaderModel = D3D_SHADER_MODEL_5_1;
    std::unique_ptr<RenderPipelineLayout> nullGlobalLayout;
    std::unique_ptr<RenderPipelineLayout> nullLocalLayout;
    // A command list can have one view heap and one sampler heap bound at a time, so descriptor
    // sets share these two and take runs in them instead of having heaps of their own.
    std::unique_ptr<D3D12DescriptorHeapAllocator> viewHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> samplerHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> colorTargetHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> depthTargetHeapAllocator;
    // D3D12Pool is still incomplete here, so the device's constructor and destructor must be
    // defined where its full definition is visible.
    std::unique_ptr<D3D12Pool> customUploadPool;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Ticks per second of the GPU clock: at 25000000, a difference of 50000 ticks is 2 ms.
    // Starting at 1 keeps a division by it defined.
    uint64_t timestampFrequency = 1;
    bool unifiedMemory = false;

    D3D12Device(D3D12Interface* renderInterface, const std::string& preferredDeviceName);
    // The unique_ptr members are destroyed after the destructor's body, in reverse order of
    // declaration. Whatever in them still needs d3d or the allocator must be reset before those
    // are released.
    ~D3D12Device() override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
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
    // Filled in before recording: buildBottomLevelAS takes this same structure, and a Direct3D 12
    // build needs its result and scratch buffers sized and created beforehand.
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // A shader record starts with an identifier that comes from a pipeline and can carry
    // descriptor table handles, hence both arguments. A table with such content goes stale when
    // the pipeline or the sets are replaced.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    uint32_t getSampleCountsSupported(RenderFormat format) const override;
    bool compilePipelinesAtCreation(bool enabled) override;
    bool setPipelineCacheData(const std::vector<uint8_t>& data) override;
    std::vector<uint8_t> getPipelineCacheData() override;

    void release();
};

// Resources

struct D3D12Buffer : RenderBuffer {
    ID3D12Resource* d3d = nullptr;
    // A transition barrier must name the state the resource is in before it. The value lives on
    // the buffer and not on a command list, so lists that change the same buffer's state depend on
    // being recorded in the order they run.
    uint32_t resourceState = D3D12State::COMMON;
    D3D12Device* device = nullptr;
    D3D12MemoryAllocation* allocation = nullptr;
    D3D12Pool* pool = nullptr;
    RenderBufferDesc desc;

    D3D12Buffer(D3D12Device* device, D3D12Pool* pool, const RenderBufferDesc& desc);
    ~D3D12Buffer() override;
    // In Direct3D 12 a null read range means that the CPU may read the whole subresource, and an
    // empty one that it reads nothing. The written range of unmap works alike: null stands for
    // everything written.
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    // Buffers have a GPU address in Direct3D 12 and textures don't, so D3D12Texture has no
    // counterpart.
    uint64_t getDeviceAddress() const override;
};

// A format and a plain pointer; it holds no descriptor slot, and the buffer must outlive it. It
// takes effect when passed to a descriptor set's setBuffer.
struct D3D12BufferFormattedView : RenderBufferFormattedView {
    RenderFormat format = RenderFormat::UNKNOWN;
    D3D12Buffer* buffer = nullptr;

    D3D12BufferFormattedView(D3D12Buffer* buffer, RenderFormat format);
};

struct D3D12Texture : RenderTexture {
    ID3D12Resource* d3d = nullptr;
    // One value stands for the whole texture, so mips or array layers in different states can't be
    // told apart here.
    uint32_t resourceState = D3D12State::COMMON;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    D3D12Device* device = nullptr;
    D3D12MemoryAllocation* allocation = nullptr;
    D3D12Pool* pool = nullptr;
    RenderTextureDesc desc;

    D3D12Texture() = default;
    D3D12Texture(D3D12Device* device, D3D12Pool* pool, const RenderTextureDesc& desc);
    // Moving lets the swap chain keep textures by value in a vector, and noexcept lets the vector
    // move them when it grows. Declaring the moves also removes copying, so two objects don't end
    // up owning one resource. Views and framebuffers hold the address of the texture object and
    // don't follow a move.
    D3D12Texture(D3D12Texture&& other) noexcept;
    D3D12Texture& operator=(D3D12Texture&& other) noexcept;
    ~D3D12Texture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    // Back buffers need this before a resize: DXGI refuses ResizeBuffers while a reference to one
    // of them is still held.
    void releaseTexture();
};

// Describes a part of a texture without owning a descriptor; the texture must outlive it.
struct D3D12TextureView : RenderTextureView {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D3D12Texture* texture = nullptr;
    RenderTextureViewDesc desc;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // Count and start of the mip range: 3 levels from slice 2 cover mips 2, 3 and 4. The array
    // fields pair up in the same way.
    uint32_t mipLevels = 0;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0;
    uint32_t arrayIndex = 0;
    // Zero is not a neutral value in Direct3D 12: it would feed the first component to all four
    // channels. So the field starts at the identity mapping.
    uint32_t componentMapping = D3D12DefaultComponentMapping;

    D3D12TextureView(D3D12Texture* texture, const RenderTextureViewDesc& desc);
};

// Buffers and textures made here keep a pointer to the pool and have their memory in it, so the
// pool must outlive them.
struct D3D12Pool : RenderPool {
    D3D12MemoryPool* d3d = nullptr;
    D3D12Device* device = nullptr;
    RenderPoolDesc desc;

    D3D12Pool(D3D12Device* device, const RenderPoolDesc& desc, bool gpuUploadHeapFallback);
    ~D3D12Pool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

// Direct3D 12 has no sampler object, just descriptors, so this holds a description for setSampler
// to write into a heap and needs no destructor of its own.
struct D3D12Sampler : RenderSampler {
    D3D12_SAMPLER_DESC samplerDesc = {};
    D3D12Device* device = nullptr;
    // Kept beside samplerDesc because a static sampler in a root signature takes the border colour
    // as an enumeration and a shader visibility, while D3D12_SAMPLER_DESC has four floats and no
    // visibility.
    RenderBorderColor borderColor = RenderBorderColor::UNKNOWN;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;

    D3D12Sampler(D3D12Device* device, const RenderSamplerDesc& desc);
};

// A range inside a buffer it doesn't own; the buffer must outlive it. Direct3D 12 wants the
// address at a multiple of 256: offset 512 in an aligned buffer will do, 640 won't.
struct D3D12AccelerationStructure : RenderAccelerationStructure {
    D3D12Device* device = nullptr;
    const D3D12Buffer* buffer = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    D3D12AccelerationStructure(D3D12Device* device, const RenderAccelerationStructureDesc& desc);
};

// Descriptor sets

struct D3D12DescriptorSet : RenderDescriptorSet {
    D3D12Device* device = nullptr;
    // Views and samplers can't share a heap, so a set has up to two runs. With an offset of 100,
    // the set's fourth view is at heap index 103. Offset 0 is a valid place, so the count and not
    // the offset tells whether there is a run.
    uint32_t viewAllocationOffset = 0;
    uint32_t viewAllocationCount = 0;
    uint32_t samplerAllocationOffset = 0;
    uint32_t samplerAllocationCount = 0;
    D3D12DescriptorSetLayout layout;

    D3D12DescriptorSet(D3D12Device* device, const RenderDescriptorSetDesc& desc);
    ~D3D12DescriptorSet() override;
    // The setters change descriptors that recorded command lists refer to by position. A slot must
    // not be rewritten while a submitted list that reads it is still running.
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;
};

// Shaders, layouts and pipelines

struct D3D12Shader : RenderShader {
    // Storage of its own, because Direct3D 12 is given bytecode as a bare pointer and length each
    // time a pipeline is created from it.
    std::vector<uint8_t> code;
    // Matters for raytracing, where a library can export several functions by name; compute and
    // graphics bytecode is compiled for one entry point already.
    std::string entryPointName;
    D3D12Device* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    D3D12Shader(D3D12Device* device, const void* data, uint64_t size, const char* entryPointName,
                RenderShaderFormat format);
};

struct D3D12PipelineLayout : RenderPipelineLayout {
    ID3D12RootSignature* rootSignature = nullptr;
    D3D12Device* device = nullptr;
    std::vector<RenderPushConstantRange> pushConstantRanges;
    // From set number to root parameter. A descriptor table can't mix samplers with views, so one
    // set may need two parameters: if set 0 has both, it could take 1 and 2, and set 1 with views
    // alone 3.
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    // Root descriptors cost two of the root signature's 64 DWORDs, a table one, and constants one
    // per four bytes. Two tables, one root descriptor and 16 bytes of constants come to 2 + 2 + 4
    // = 8.
    std::vector<D3D12RootDescriptorSlot> rootDescriptors;
    uint32_t setCount = 0;
    uint32_t rootCount = 0;

    D3D12PipelineLayout(D3D12Device* device, const RenderPipelineLayoutDesc& desc);
    ~D3D12PipelineLayout() override;
};

struct D3D12Pipeline : RenderPipeline {
    // Tells which derived struct a RenderPipeline pointer refers to. Raytracing state objects are
    // bound by a different Direct3D 12 call than compute and graphics pipeline states.
    enum class Type : uint32_t { Unknown = 0, Compute = 1, Graphics = 2, Raytracing = 3 };

    D3D12Device* device = nullptr;
    Type type = Type::Unknown;

    D3D12Pipeline(D3D12Device* device, Type type);
};

struct D3D12ComputePipeline : D3D12Pipeline {
    ID3D12PipelineState* d3d = nullptr;

    D3D12ComputePipeline(D3D12Device* device, const RenderComputePipelineDesc& desc);
    ~D3D12ComputePipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

struct D3D12GraphicsPipeline : D3D12Pipeline {
    ID3D12PipelineState* d3d = nullptr;
    std::vector<RenderInputSlot> inputSlots;
    // The pipeline state fixes just the topology type, such as triangles; list or strip must be
    // set on the command list, so the exact value is kept here.
    uint32_t topology = 0; // D3D_PRIMITIVE_TOPOLOGY
    // Also command list state in Direct3D 12, not part of the pipeline state object.
    uint32_t stencilReference = 0;

    D3D12GraphicsPipeline(D3D12Device* device, const RenderGraphicsPipelineDesc& desc);
    ~D3D12GraphicsPipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

struct D3D12RaytracingPipeline : D3D12Pipeline {
    dx::StateObject* stateObject = nullptr;
    dx::StateObjectProperties* stateObjectProperties = nullptr;
    // Direct3D 12 returns identifiers as pointers into memory that belongs to the state object, so
    // they are valid as long as it lives.
    std::vector<void*> programShaderIdentifiers;
    // Finds a program's number by its export name, so that lookups by name need no search of the
    // state object.
    std::unordered_map<std::string, uint32_t> nameProgramMap;
    // Not owned; the layout must outlive the pipeline.
    const D3D12PipelineLayout* pipelineLayout = nullptr;

    D3D12RaytracingPipeline(D3D12Device* device, const RenderRaytracingPipelineDesc& desc,
                            const RenderPipeline* previousPipeline);
    ~D3D12RaytracingPipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// Queues, synchronisation and presentation

struct D3D12CommandFence : RenderCommandFence {
    ID3D12Fence* d3d = nullptr;
    D3D12Device* device = nullptr;
    HANDLE fenceEvent = nullptr;
    // Must rise with each signal. If 5 is awaited and the fence stands at 4, the work is still
    // running; a value used before would count as reached at once.
    uint64_t fenceValue = 0;

    explicit D3D12CommandFence(D3D12Device* device);
    ~D3D12CommandFence() override;
};

// Direct3D 12 has no semaphores, so a fence with a rising value takes that part. Queues wait for
// it on the GPU, which is why there is no event here.
struct D3D12CommandSemaphore : RenderCommandSemaphore {
    ID3D12Fence* d3d = nullptr;
    D3D12Device* device = nullptr;
    uint64_t semaphoreValue = 0;

    explicit D3D12CommandSemaphore(D3D12Device* device);
    ~D3D12CommandSemaphore() override;
};

struct D3D12CommandQueue : RenderCommandQueue {
    ID3D12CommandQueue* d3d = nullptr;
    D3D12Device* device = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    D3D12CommandQueue(D3D12Device* device, RenderCommandListType type);
    ~D3D12CommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // On a Direct3D 12 queue a Wait holds back just the work submitted after it, and a Signal
    // covers the work before it. So waits have to precede the lists, and the signals and the fence
    // have to follow them.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
};

struct D3D12SwapChain : RenderSwapChain {
    RenderWindow renderWindow = nullptr; // an HWND
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWait = false;
    uint32_t maxFrameLatency = 0;
    // This version of the interface offers GetCurrentBackBufferIndex. DXGI picks the next buffer
    // itself, so the index must be asked for and not counted.
    IDXGISwapChain3* d3d = nullptr;
    // DXGI hands this out just for a swap chain created with the waitable flag. It is a handle of
    // its own that has to be closed, apart from releasing the swap chain.
    HANDLE waitableObject = nullptr;
    D3D12CommandQueue* commandQueue = nullptr;
    // Held by value, so a pointer to one of these becomes invalid if the vector reallocates.
    std::vector<D3D12Texture> textures;
    DXGI_FORMAT dxgiFormat = DXGI_FORMAT_UNKNOWN;
    // The size stored for the buffers; the window can change before they are resized, and
    // getWindowSize reports through its own parameters.
    uint32_t width = 0;
    uint32_t height = 0;
    bool vsyncEnabled = true;
    // Kept because ResizeBuffers can't add or remove the tearing and waitable flags; the values
    // from creation must be passed again.
    uint32_t flags = 0;

    D3D12SwapChain(D3D12CommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~D3D12SwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    // The GPU must be done with the back buffers and all references to them released before DXGI
    // can resize them. Framebuffers made for the old buffers are stale afterwards.
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

    void getWindowSize(uint32_t& width, uint32_t& height) const;
    void setTextures();
};

// Binds its targets through descriptors in the device's colour and depth target heaps. The
// textures are not owned and must outlive it.
struct D3D12Framebuffer : RenderFramebuffer {
    D3D12Device* device = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<const D3D12Texture*> colorTargets;
    const D3D12Texture* depthTarget = nullptr;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> colorHandles;
    // The heap slots behind colorHandles, kept because a slot is given back by its index and not
    // by its handle.
    std::vector<uint32_t> colorHeapAllocations;
    D3D12_CPU_DESCRIPTOR_HANDLE depthHandle = {};
    // Starts at a value that stands for no slot, since 0 is a valid one; a framebuffer without
    // depth has nothing to give back.
    uint32_t depthHeapAllocation = 0xFFFFFFFFu;

    D3D12Framebuffer(D3D12Device* device, const RenderFramebufferDesc& desc);
    ~D3D12Framebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
};

struct D3D12QueryPool : RenderQueryPool {
    D3D12Device* device = nullptr;
    ID3D12QueryHeap* d3d = nullptr;
    std::vector<uint64_t> results;
    // The CPU can't read a query heap. The GPU must first resolve the queries into a readback
    // buffer, from which the values can be copied to results.
    std::unique_ptr<RenderBuffer> readbackBuffer;

    D3D12QueryPool(D3D12Device* device, uint32_t queryCount);
    ~D3D12QueryPool() override;
    // Meaningful once the GPU has finished the list that wrote the queries; earlier, the readback
    // memory still holds older values.
    void queryResults() override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;
};

// Command lists

struct D3D12CommandList : RenderCommandList {
    // One list seen through three interface versions, each with its own reference. Version 1 adds
    // sample positions and region resolves, version 4 raytracing; a system without them gives no
    // such interface.
    ID3D12GraphicsCommandList* d3d = nullptr;
    ID3D12GraphicsCommandList1* d3d1 = nullptr;
    dx::GraphicsCommandList4* d3d4 = nullptr;
    // Holds the memory of the recorded commands. It must not be reset while the GPU still runs
    // them, so wait for the fence of the last submission before recording again.
    ID3D12CommandAllocator* commandAllocator = nullptr;
    D3D12CommandQueue* commandQueue = nullptr;
    const D3D12Framebuffer* targetFramebuffer = nullptr;
    bool targetFramebufferSamplePositionsSet = false;
    // What was last set in this recording. A reset Direct3D 12 list starts with nothing bound, so
    // these fields must be cleared with it, or a comparison with them could skip a call that is
    // needed.
    const D3D12PipelineLayout* activeComputePipelineLayout = nullptr;
    const D3D12PipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const D3D12GraphicsPipeline* activeGraphicsPipeline = nullptr;
    // Descriptor tables refer to the heaps bound at the time, so the heaps must be bound before
    // the first table is set.
    bool descriptorHeapsSet = false;
    // 0 is the undefined topology, which no drawable pipeline has, so it can't pass for one
    // already set. For the stencil reference, 0 is also what a reset list starts with.
    uint32_t activeTopology = 0;
    uint32_t activeStencilRef = 0;
    bool samplePositionsSet = false;

    explicit D3D12CommandList(D3D12CommandQueue* queue);
    ~D3D12CommandList() override;
    void begin() override;
    void end() override;
    void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    // Direct3D 12 wants the start of each shader table at a multiple of 64 bytes and record
    // strides at a multiple of 32.
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    // Set the layout before its constants and descriptor sets: changing the root signature
    // discards the root arguments bound so far. Compute and graphics arguments are separate and
    // don't disturb each other.
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    // Binds by GPU address without a heap slot. Such a binding carries no size, so reads past the
    // end of the buffer are not bounds-checked.
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    // DispatchRays uses the compute root signature, so a raytracing layout displaces the compute
    // layout; set the compute one again before the next dispatch.
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    // The attachment index refers to the current framebuffer's colour targets, so setFramebuffer
    // comes first. In Direct3D 12 a rectangle count of 0 clears the whole target.
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    // Needs version 1 of the list: the plain resolve handles whole subresources and has no choice
    // of mode.
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    // The instances refer to bottom-level structures. If those were built in the same list, a
    // barrier must come between, or this build may read unfinished data.
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    // Leaves the content undefined. In Direct3D 12 a placed render or depth target needs a
    // discard, a clear or a full copy before its first other use.
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    // A timestamp has no begin in Direct3D 12; ending the query records the time at which the GPU
    // gets there.
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    // Binds the device's two shader-visible heaps once per recording.
    void setDescriptorHeaps();

private:
    void resetState();
    void checkFramebufferSamplePositions();
    // Depth data drawn with custom sample positions depends on them: Direct3D 12 wants the same
    // positions in force when such a texture is transitioned or resolved, not just when it is
    // drawn.
    void setSamplePositions(const D3D12Texture* texture);
    void resetSamplePositions();
    void prepareDraw();
    // One body for both bind points, as Direct3D 12 has twin calls for compute and graphics root
    // arguments; raytracing goes with compute.
    void setDescriptorSet(const D3D12PipelineLayout* layout, RenderDescriptorSet* descriptorSet, uint32_t setIndex,
                          bool compute);
    // Direct3D 12 counts root constants in 32-bit values, so 16 bytes are four of them and sizes
    // must be multiples of 4.
    void setPushConstants(const D3D12PipelineLayout* layout, uint32_t rangeIndex, const void* data, uint32_t offset,
                          uint32_t size, bool compute);
};

// The inputs of an acceleration-structure build, without its geometry or instance records.
dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS d3d12BuildInputs(bool topLevel, uint32_t count, bool preferFastBuild,
                                                                    bool preferFastTrace);

// Prints "<call> failed with error code 0x%lX.\n" to standard error.
void reportD3D12Failure(const char* call, HRESULT result);

} // namespace facet
