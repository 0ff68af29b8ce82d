// The Direct3D 12 interface and device: the DXGI factory and its adapters, device choice and
// capability detection, the memory allocator, the four descriptor heaps and the device's
// create operations.
#include "facet/d3d12_render_interface.hpp"

#include <cstdio>
#include <cwchar>

namespace facet {

// Only reports; callers carry out their own cleanup. The cast matches the format, so E_FAIL prints
// as 0x80004005.
void reportD3D12Failure(const char* call, HRESULT result) {
    std::fprintf(stderr, "%s failed with error code 0x%lX.\n", call, static_cast<unsigned long>(result));
}

// Copies UTF-16 code units one for one, so a surrogate pair stays two wide characters. This relies
// on the 16-bit wchar_t that fromWide asserts.
std::wstring toWide(const std::string& utf8) {
    const std::u16string utf16 = utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

// The text must be terminated, as its length comes from wcslen. The assertion stops the build
// where wchar_t is not 16 bits wide, because the cast would then misread the string.
std::string fromWide(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
}

// Interface

D3D12Interface::D3D12Interface() {
    std::fprintf(stderr, "[facetd3d12] ctor start\n");
    std::fprintf(stderr, "[facetd3d12] calling CreateDXGIFactory1 (workaround)\n");
    HRESULT result = CreateDXGIFactory1(IID_IDXGIFactory4, reinterpret_cast<void**>(&dxgiFactory));
    std::fprintf(stderr, "[facetd3d12] CreateDXGIFactory1 res=0x%lX factory=%p\n", static_cast<unsigned long>(result),
                 static_cast<void*>(dxgiFactory));
    if (FAILED(result)) {
        reportD3D12Failure("CreateDXGIFactory2", result);
        // A constructor returns no result, so the null factory is the sign of failure that
        // createD3D12RenderInterface checks.
        dxgiFactory = nullptr;
        return;
    }

    // Tearing support is an optional extra: where the system has no IDXGIFactory5, the interface
    // is still usable and tearingSupported is simply not set here.
    IDXGIFactory5* factory5 = nullptr;
    if (SUCCEEDED(dxgiFactory->QueryInterface(IID_IDXGIFactory5, reinterpret_cast<void**>(&factory5)))) {
        BOOL allowTearing = FALSE;
        const HRESULT tearing =
            factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowTearing, sizeof(allowTearing));
        // Both the call and its answer must be positive, since a failed query says nothing about
        // tearing.
        tearingSupported = SUCCEEDED(tearing) && allowTearing != FALSE;
        factory5->Release();
    }

    capabilities.shaderFormat = RenderShaderFormat::DXIL;

    // Indices run upward until DXGI reports NOT_FOUND, its answer for the first index past the
    // last adapter.
    for (UINT index = 0;; index++) {
        IDXGIAdapter1* adapter = nullptr;
        if (dxgiFactory->EnumAdapters1(index, &adapter) == DXGI_ERROR_NOT_FOUND) break;
        DXGI_ADAPTER_DESC1 adapterDesc = {};
        adapter->GetDesc1(&adapterDesc);
        // The device constructor applies the same filter, so remote and software adapters are
        // neither listed nor chosen. A listed name is no promise, however: that adapter can still
        // fail the device's further tests.
        if ((adapterDesc.Flags & (DXGI_ADAPTER_FLAG_REMOTE | DXGI_ADAPTER_FLAG_SOFTWARE)) == 0) {
            deviceNames.push_back(fromWide(adapterDesc.Description));
        }
        // Enumeration hands out a reference each time. Only the name is kept, so the reference is
        // dropped for skipped adapters too.
        adapter->Release();
    }
    std::fprintf(stderr, "[facetd3d12] ctor done, %zu adapters\n", deviceNames.size());
}

D3D12Interface::~D3D12Interface() {
    if (dxgiFactory != nullptr) dxgiFactory->Release();
}

// The device constructor signals failure by leaving d3d null. Such a device is destroyed here and
// the caller gets null, never a device without d3d.
std::unique_ptr<RenderDevice> D3D12Interface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<D3D12Device>(this, preferredDeviceName);
    if (device->d3d == nullptr) return nullptr;
    return device;
}

const std::vector<std::string>& D3D12Interface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& D3D12Interface::getCapabilities() const { return capabilities; }

// Device

D3D12Device::D3D12Device(D3D12Interface* owner, const std::string& preferredDeviceName) : renderInterface(owner) {
    description.name = "Unknown";
    // A fallback that stays in place if the queue at the end cannot be created or asked for its
    // frequency.
    timestampFrequency = 1;
    std::fprintf(stderr, "[d3d12dev] ctor start; enumerating adapters\n");

    // These two describe the adapter held so far. Each later candidate is weighed against them,
    // and the answers are kept apart because the loop's own copy is overwritten by adapters that
    // are then rejected.
    uint64_t chosenMemory = 0;
    D3D12FeatureAnswers chosenAnswers;
    for (UINT index = 0;; index++) {
        IDXGIAdapter1* candidateAdapter = nullptr;
        if (renderInterface->dxgiFactory->EnumAdapters1(index, &candidateAdapter) == DXGI_ERROR_NOT_FOUND) break;
        DXGI_ADAPTER_DESC1 adapterDesc = {};
        candidateAdapter->GetDesc1(&adapterDesc);
        std::fprintf(stderr, "[d3d12dev] adapter %u: '%ls' flags=0x%X\n", index, adapterDesc.Description,
                     static_cast<unsigned>(adapterDesc.Flags));
        if (adapterDesc.Flags & (DXGI_ADAPTER_FLAG_REMOTE | DXGI_ADAPTER_FLAG_SOFTWARE)) {
            candidateAdapter->Release();
            continue;
        }

        dx::Device8* candidate = nullptr;
        // Feature level 11.0 is the minimum asked for, but the runtime must also offer the Device8
        // interface. An adapter that fails either is passed over, not treated as an error.
        HRESULT result = D3D12CreateDevice(candidateAdapter, D3D_FEATURE_LEVEL_11_0, dx::IID_Device8,
                                           reinterpret_cast<void**>(&candidate));
        std::fprintf(stderr, "[d3d12dev]   D3D12CreateDevice(Device8) res=0x%lX dev=%p\n",
                     static_cast<unsigned long>(result), static_cast<void*>(candidate));
        if (FAILED(result)) {
            candidateAdapter->Release();
            continue;
        }

        // This field works both ways: it goes in as the highest model asked about and comes back
        // as the highest supported up to that, so shaderModel never exceeds 6.0.
        D3D12_FEATURE_DATA_SHADER_MODEL shaderModelData = {D3D_SHADER_MODEL_6_0};
        result = candidate->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &shaderModelData, sizeof(shaderModelData));
        // E_INVALIDARG is let through, as it means the runtime does not know the model asked
        // about; other failures rule the adapter out.
        if (FAILED(result) && result != E_INVALIDARG) {
            candidate->Release();
            candidateAdapter->Release();
            continue;
        }

        D3D12FeatureAnswers answers;
        // The option structures start zeroed, so an unanswered query reads as tier 0, meaning not
        // supported.
        D3D12_FEATURE_DATA_D3D12_OPTIONS2 options2 = {};
        answers.options2Answered =
            SUCCEEDED(candidate->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS2, &options2, sizeof(options2)));
        answers.programmableSamplePositionsTier = uint32_t(options2.ProgrammableSamplePositionsTier);
        D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5 = {};
        answers.options5Answered =
            SUCCEEDED(candidate->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS5, &options5, sizeof(options5)));
        answers.raytracingTier = answers.options5Answered ? uint32_t(options5.RaytracingTier) : 0;
        D3D12_FEATURE_DATA_ARCHITECTURE1 architecture = {};
        answers.unifiedMemory = SUCCEEDED(candidate->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE1, &architecture,
                                                                         sizeof(architecture))) &&
                                architecture.UMA;
        answers.dedicatedVideoMemory = adapterDesc.DedicatedVideoMemory;

        D3D12AdapterCandidate named{fromWide(adapterDesc.Description), uint64_t(adapterDesc.DedicatedVideoMemory)};
        // Filled in by the call below and read at the end of the round, where a match with the
        // preferred name ends the search.
        bool matchesPreferred = false;
        if (!d3d12TakesAdapter(d3d != nullptr, chosenMemory, named, preferredDeviceName, matchesPreferred)) {
            // A rejected candidate owns two references by now, the device and the adapter, and
            // both must go before the next round.
            candidate->Release();
            candidateAdapter->Release();
            continue;
        }

        // The earlier choice is released before its pointers are overwritten. The candidate's
        // references then pass to the members, which is why this path, unlike the rejected ones,
        // releases nothing of its own.
        if (d3d != nullptr) d3d->Release();
        if (adapter != nullptr) adapter->Release();
        d3d = candidate;
        adapter = candidateAdapter;
        chosenMemory = named.dedicatedVideoMemory;
        chosenAnswers = answers;
        shaderModel = shaderModelData.HighestShaderModel;
        description.name = named.name;
        // VendorId is the PCI vendor number and is cast without a lookup, so the enumeration's
        // values have to be those numbers.
        description.vendor = RenderDeviceVendor(adapterDesc.VendorId);
        description.dedicatedVideoMemory = named.dedicatedVideoMemory;
        LARGE_INTEGER driverVersion = {};
        // Asking about IDXGIDevice is the DXGI way to get the driver version; the 64-bit result
        // packs four 16-bit parts.
        if (SUCCEEDED(adapter->CheckInterfaceSupport(IID_IDXGIDevice, &driverVersion))) {
            description.driverVersion = uint64_t(driverVersion.QuadPart);
        }
        if (matchesPreferred) break;
    }

    // Reached with null when no adapter passed. createDevice turns this into a null result.
    if (d3d == nullptr) {
        std::fprintf(stderr, "Unable to create a D3D12 device with the required features.\n");
        return;
    }
    unifiedMemory = chosenAnswers.unifiedMemory;
    // Must come before the raytracing test below, which reads the result.
    capabilities = d3d12Capabilities(chosenAnswers);

    constexpr uint32_t allocatorFlags = D3D12AllocatorFlag::DEFAULT_POOLS_NOT_ZEROED |
                                        D3D12AllocatorFlag::MSAA_TEXTURES_ALWAYS_COMMITTED |
                                        D3D12AllocatorFlag::DONT_PREFER_SMALL_BUFFERS_COMMITTED;
    // Pins the combined value, so changing one of the three constants in a way that alters it
    // stops the build.
    static_assert(allocatorFlags == 0x1C);
    HRESULT result = D3D12MemoryAllocator::create(d3d, adapter, allocatorFlags, &allocator);
    if (FAILED(result)) {
        reportD3D12Failure("D3D12MA::CreateAllocator", result);
        // Both references are dropped and the pointers cleared, so createDevice sees the failure
        // and release does not drop them a second time.
        d3d->Release();
        adapter->Release();
        d3d = nullptr;
        adapter = nullptr;
        return;
    }

    // Two empty layouts, one global and one local, made only for devices with raytracing.
    // createPipelineLayout works on this device, so this has to follow the choice of d3d.
    if (capabilities.raytracing) {
        RenderPipelineLayoutDesc globalDesc;
        nullGlobalLayout = createPipelineLayout(globalDesc);
        RenderPipelineLayoutDesc localDesc;
        localDesc.isLocal = true;
        nullLocalLayout = createPipelineLayout(localDesc);
    }

    // All descriptor sets share this heap and the next, so 65536 views and 1024 samplers are the
    // limits for live sets together. Direct3D 12 caps a shader-visible sampler heap at 2048.
    viewHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 65536, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    samplerHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 1024, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    // Render target and depth views live in heaps the shaders cannot see, and so do not use up the
    // space of the sets.
    colorTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 16384, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    depthTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 16384, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);

    // With unified memory the CPU and GPU share one memory. createBuffer takes its GPU_UPLOAD
    // buffers from this pool; on other devices the pool stays null.
    if (unifiedMemory) {
        RenderPoolDesc poolDesc;
        poolDesc.heapType = RenderHeapType::GPU_UPLOAD;
        customUploadPool = std::make_unique<D3D12Pool>(this, poolDesc, true);
    }

    // Direct3D 12 reports the timestamp frequency through a queue, so a temporary one is made just
    // to ask. The zeroed description gives a direct queue. Failure is reported but not fatal. At
    // 10,000,000 ticks per second, 25,000 ticks are 2.5 ms.
    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    ID3D12CommandQueue* queue = nullptr;
    result = d3d->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue));
    if (FAILED(result)) {
        reportD3D12Failure("CreateCommandQueue", result);
    } else {
        UINT64 frequency = 0;
        result = queue->GetTimestampFrequency(&frequency);
        if (FAILED(result)) {
            std::fprintf(stderr, "GetTimestampFrequency failed with error code 0x%lX. Timestamps will be inaccurate.\n",
                         static_cast<unsigned long>(result));
        } else {
            timestampFrequency = frequency;
        }
        queue->Release();
    }
}

D3D12Device::~D3D12Device() { release(); }

// Takes the device apart in dependency order and clears each pointer on the way, so a second call
// finds nothing left to do. Descriptor sets must be gone by then, because their destructors call
// into the heap allocators reset here.
void D3D12Device::release() {
    viewHeapAllocator.reset();
    samplerHeapAllocator.reset();
    nullGlobalLayout.reset();
    nullLocalLayout.reset();
    // Pools and the allocator go before the device they were made on.
    customUploadPool.reset();
    colorTargetHeapAllocator.reset();
    depthTargetHeapAllocator.reset();
    if (allocator != nullptr) {
        allocator->Release();
        allocator = nullptr;
    }
    if (d3d != nullptr) {
        d3d->Release();
        d3d = nullptr;
    }
    if (adapter != nullptr) {
        adapter->Release();
        adapter = nullptr;
    }
}

// The set comes back even if a heap had no room; the constructor only prints a message, and the
// result is never null.
std::unique_ptr<RenderDescriptorSet> D3D12Device::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<D3D12DescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> D3D12Device::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                        RenderShaderFormat format) {
    return std::make_unique<D3D12Shader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> D3D12Device::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<D3D12Sampler>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<D3D12ComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<D3D12GraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                      const RenderPipeline* previousPipeline) {
    return std::make_unique<D3D12RaytracingPipeline>(this, desc, previousPipeline);
}

std::unique_ptr<RenderCommandQueue> D3D12Device::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<D3D12CommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> D3D12Device::createBuffer(const RenderBufferDesc& desc) {
    // On unified memory the CPU-writable GPU memory comes from the upload pool's custom heap.
    if (desc.heapType == RenderHeapType::GPU_UPLOAD && unifiedMemory && customUploadPool != nullptr) {
        // The buffer is handed a plain pointer while the device keeps ownership of the pool, so
        // such buffers must be destroyed before the device is released.
        return std::make_unique<D3D12Buffer>(this, customUploadPool.get(), desc);
    }
    return std::make_unique<D3D12Buffer>(this, nullptr, desc);
}

// The null argument means no pool; textures take no special path on unified memory.
std::unique_ptr<RenderTexture> D3D12Device::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<D3D12Texture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure>
D3D12Device::createAccelerationStructure(const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<D3D12AccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> D3D12Device::createPool(const RenderPoolDesc& desc) {
    // Passes the memory kind on, as the constructor does with a literal true for its own upload
    // pool.
    return std::make_unique<D3D12Pool>(this, desc, unifiedMemory);
}

std::unique_ptr<RenderPipelineLayout> D3D12Device::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<D3D12PipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> D3D12Device::createCommandFence() {
    return std::make_unique<D3D12CommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> D3D12Device::createCommandSemaphore() {
    return std::make_unique<D3D12CommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> D3D12Device::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<D3D12Framebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> D3D12Device::createQueryPool(uint32_t queryCount) {
    return std::make_unique<D3D12QueryPool>(this, queryCount);
}

const RenderDeviceCapabilities& D3D12Device::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& D3D12Device::getDescription() const { return description; }

// Builds a mask in which each bit's value is the sample count itself. A format that supports 1, 2,
// 4 and 8 samples gives 1 + 2 + 4 + 8 = 15, so a caller can test a count with a plain AND.
uint32_t D3D12Device::getSampleCountsSupported(RenderFormat format) const {
    uint32_t counts = 0;
    // Seven rounds cover the powers of two from 1 to 64.
    for (uint32_t bit = 0; bit < 7; bit++) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels = {};
        levels.Format = DXGI_FORMAT(toDXGIFormat(format));
        levels.SampleCount = 1u << bit;
        levels.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
        const HRESULT result =
            d3d->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels));
        // The call can succeed for an unsupported count and then report zero quality levels, so
        // both conditions are needed.
        if (SUCCEEDED(result) && levels.NumQualityLevels > 0) counts |= 1u << bit;
    }
    return counts;
}

// Direct3D 12 compiles a pipeline state when it is created, and keeps no pipeline library here.
bool D3D12Device::compilePipelinesAtCreation(bool) { return false; }

// Goes with getPipelineCacheData below: the bytes are ignored and none are ever handed out, so
// callers must cope with false and an empty vector.
bool D3D12Device::setPipelineCacheData(const std::vector<uint8_t>&) { return false; }

std::vector<uint8_t> D3D12Device::getPipelineCacheData() { return {}; }

} // namespace facet

// The entry point of this backend. It gives null when no DXGI factory could be made, so
// D3D12Device can use the factory without testing it. An interface with no usable adapter is still
// returned, and createDevice reports that case.
std::unique_ptr<facet::RenderInterface> createD3D12RenderInterface() {
    auto renderInterface = std::make_unique<facet::D3D12Interface>();
    if (renderInterface->dxgiFactory == nullptr) return nullptr;
    return renderInterface;
}
