// Buffers, textures, their views, pools, samplers, acceleration-structure records and shaders.
#include "facet/d3d12_render_interface.hpp"

#include <cstring>

namespace facet {

// The numbers the platform-free rules give, against the SDK's own.
static_assert(D3D12State::VERTEX_AND_CONSTANT_BUFFER == uint32_t(D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER));
// The shared rules return plain integers that the constructors below cast straight to SDK enums. A
// wrong number would compile without complaint, so it is caught here.
static_assert(D3D12State::INDEX_BUFFER == uint32_t(D3D12_RESOURCE_STATE_INDEX_BUFFER));
static_assert(D3D12State::RENDER_TARGET == uint32_t(D3D12_RESOURCE_STATE_RENDER_TARGET));
static_assert(D3D12State::UNORDERED_ACCESS == uint32_t(D3D12_RESOURCE_STATE_UNORDERED_ACCESS));
static_assert(D3D12State::DEPTH_WRITE == uint32_t(D3D12_RESOURCE_STATE_DEPTH_WRITE));
static_assert(D3D12State::PIXEL_SHADER_RESOURCE == uint32_t(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE));
static_assert(D3D12State::COPY_DEST == uint32_t(D3D12_RESOURCE_STATE_COPY_DEST));
static_assert(uint32_t(D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) == 0x1 &&
              uint32_t(D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) == 0x2 &&
              uint32_t(D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) == 0x4);
static_assert(D3D12_HEAP_TYPE_DEFAULT == 1 && D3D12_HEAP_TYPE_UPLOAD == 2 && D3D12_HEAP_TYPE_READBACK == 3);
static_assert(D3D12_FILTER_ANISOTROPIC == 0x55 && D3D12_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR == 0x91);
static_assert(D3D12_TEXTURE_ADDRESS_MODE_WRAP == 1 && D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE == 5);
static_assert(D3D12_COMPARISON_FUNC_NEVER == 1 && D3D12_COMPARISON_FUNC_ALWAYS == 8);
static_assert(D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING == D3D12DefaultComponentMapping);
// Each channel takes 3 bits, lowest first, and bit 12 is always set: 2 + (1 << 3) + (0 << 6) + (5
// << 9) + (1 << 12) = 6666, which is 0x1A0A.
static_assert(D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(2, 1, 0, D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1) == 0x1A0A);
static_assert(DXGI_FORMAT_R32G8X24_TYPELESS == 19 && DXGI_FORMAT_D32_FLOAT_S8X24_UINT == 20 &&
              DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS == 21 && DXGI_FORMAT_D32_FLOAT == 40 && DXGI_FORMAT_R32_FLOAT == 41);
static_assert(DXGI_FORMAT_R8G8B8A8_UNORM == 28 && DXGI_FORMAT_B8G8R8A8_UNORM == 87 && DXGI_FORMAT_BC7_UNORM_SRGB == 99);

namespace {

// The object is null when its creation failed; naming it is then skipped.
void setResourceName(ID3D12Object* object, const std::string& name) {
    if (object == nullptr) return;
    const std::wstring wide = toWide(name);
    object->SetName(wide.c_str());
}

// The end is exclusive, so a range with begin equal to end is empty.
D3D12_RANGE toD3D12Range(const RenderRange& range) { return D3D12_RANGE{SIZE_T(range.begin), SIZE_T(range.end)}; }

} // namespace

// Buffers

D3D12Buffer::D3D12Buffer(D3D12Device* owner, D3D12Pool* ownerPool, const RenderBufferDesc& bufferDesc)
    : device(owner), pool(ownerPool), desc(bufferDesc) {
    // Direct3D accepts a buffer only in this shape: one row, one layer, one mip level, one sample,
    // no format and row-major layout. Only the width and flags vary.
    D3D12_RESOURCE_DESC resourceDesc = {};
    resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    resourceDesc.Alignment = 0;
    resourceDesc.Width = desc.size;
    resourceDesc.Height = 1;
    resourceDesc.DepthOrArraySize = 1;
    resourceDesc.MipLevels = 1;
    resourceDesc.Format = DXGI_FORMAT_UNKNOWN;
    resourceDesc.SampleDesc.Count = 1;
    resourceDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // Unordered access has to be allowed at creation; it cannot be added to an existing resource.
    resourceDesc.Flags = d3d12BufferAllowsUnorderedAccess(desc.flags) ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                                                      : D3D12_RESOURCE_FLAG_NONE;
    // The same value goes to CreateResource below, so the tracked state and the real one start out
    // equal.
    resourceState = d3d12BufferInitialState(desc);

    D3D12MemoryAllocationDesc allocationDesc;
    allocationDesc.flags = desc.committed ? D3D12AllocationFlag::COMMITTED : D3D12AllocationFlag::NONE;
    allocationDesc.heapType = D3D12_HEAP_TYPE(d3d12HeapType(desc.heapType));
    allocationDesc.pool = pool != nullptr ? pool->d3d : nullptr;
    const HRESULT result =
        device->allocator->CreateResource(&allocationDesc, &resourceDesc, D3D12_RESOURCE_STATES(resourceState), nullptr,
                                          &allocation, IID_ID3D12Resource, reinterpret_cast<void**>(&d3d));
    // A constructor has no return value for the error, so a null d3d marks the failure. The
    // methods below test for it: map returns null, unmap does nothing and getDeviceAddress returns
    // 0.
    if (FAILED(result)) {
        reportD3D12Failure("CreateResource", result);
        d3d = nullptr;
        allocation = nullptr;
    }
}

// The resource is released before the allocation, because the memory must outlast the resource
// placed in it.
D3D12Buffer::~D3D12Buffer() {
    if (allocation != nullptr) {
        if (d3d != nullptr) d3d->Release();
        allocation->Release();
    }
}

// A null readRange tells Direct3D that the CPU may read the whole subresource, while an empty
// range says it will read nothing. Returns null if the buffer was never created or mapping fails.
void* D3D12Buffer::map(uint32_t subresource, const RenderRange* readRange) {
    if (d3d == nullptr) return nullptr;
    D3D12_RANGE range;
    if (readRange != nullptr) range = toD3D12Range(*readRange);
    void* data = nullptr;
    if (FAILED(d3d->Map(subresource, readRange != nullptr ? &range : nullptr, &data))) return nullptr;
    return data;
}

// A null writtenRange means that the whole subresource may have been written; an empty one means
// nothing was. Call it once for each successful map.
void D3D12Buffer::unmap(uint32_t subresource, const RenderRange* writtenRange) {
    if (d3d == nullptr) return;
    D3D12_RANGE range;
    if (writtenRange != nullptr) range = toD3D12Range(*writtenRange);
    d3d->Unmap(subresource, writtenRange != nullptr ? &range : nullptr);
}

// The view keeps a plain pointer to this buffer and no reference, so the buffer must outlive it.
std::unique_ptr<RenderBufferFormattedView> D3D12Buffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<D3D12BufferFormattedView>(this, format);
}

void D3D12Buffer::setName(const std::string& name) { setResourceName(d3d, name); }

uint64_t D3D12Buffer::getDeviceAddress() const { return d3d != nullptr ? d3d->GetGPUVirtualAddress() : 0; }

D3D12BufferFormattedView::D3D12BufferFormattedView(D3D12Buffer* owner, RenderFormat viewFormat)
    : format(viewFormat), buffer(owner) {}

// Textures

D3D12Texture::D3D12Texture(D3D12Device* owner, D3D12Pool* ownerPool, const RenderTextureDesc& textureDesc)
    : device(owner), pool(ownerPool), desc(textureDesc) {
    D3D12_RESOURCE_DESC resourceDesc = {};
    // A dimension outside the three cases becomes UNKNOWN, which is not valid for a texture
    // resource.
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D; break;
    case RenderTextureDimension::TEXTURE_2D: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D; break;
    case RenderTextureDimension::TEXTURE_3D: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D; break;
    default: resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN; break;
    }
    resourceDesc.Alignment = 0;
    resourceDesc.Width = desc.width;
    resourceDesc.Height = desc.height;
    // One 16-bit field serves two meanings: a 3D texture 64 slices deep stores 64, and a 2D
    // texture with 6 layers stores 6. Larger values than 65535 would be cut off by the cast.
    resourceDesc.DepthOrArraySize =
        UINT16(desc.dimension == RenderTextureDimension::TEXTURE_3D ? desc.depth : desc.arraySize);
    resourceDesc.MipLevels = UINT16(desc.mipLevels);
    resourceDesc.Format = DXGI_FORMAT(toDXGIFormat(desc.format));
    resourceDesc.SampleDesc.Count = desc.multisampling.sampleCount;
    resourceDesc.SampleDesc.Quality = 0;
    // UNKNOWN leaves the texel layout to the driver.
    resourceDesc.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR
                              ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                              : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    resourceDesc.Flags = D3D12_RESOURCE_FLAGS(d3d12TextureResourceFlags(desc.flags));

    D3D12_CLEAR_VALUE clearValue = {};
    // The clear value is optional. When it is absent a null pointer is passed on, not the zeroed
    // struct, since Direct3D refuses a clear value on textures that are neither render targets nor
    // depth buffers.
    if (desc.optimizedClearValue != nullptr) {
        clearValue.Format = DXGI_FORMAT(toDXGIFormat(desc.optimizedClearValue->format));
        // Keeps the copy below from reading past the source or filling only part of the color.
        static_assert(sizeof(clearValue.Color) == sizeof(desc.optimizedClearValue->color));
        std::memcpy(clearValue.Color, &desc.optimizedClearValue->color, sizeof(clearValue.Color));
    }

    D3D12MemoryAllocationDesc allocationDesc;
    allocationDesc.flags = desc.committed ? D3D12AllocationFlag::COMMITTED : D3D12AllocationFlag::NONE;
    allocationDesc.heapType = D3D12_HEAP_TYPE_DEFAULT;
    allocationDesc.pool = pool != nullptr ? pool->d3d : nullptr;
    // Textures start in COMMON whatever their flags, so use as a render target needs a transition
    // first.
    const HRESULT result =
        device->allocator->CreateResource(&allocationDesc, &resourceDesc, D3D12_RESOURCE_STATE_COMMON,
                                          desc.optimizedClearValue != nullptr ? &clearValue : nullptr, &allocation,
                                          IID_ID3D12Resource, reinterpret_cast<void**>(&d3d));
    if (FAILED(result)) {
        reportD3D12Failure("CreateResource", result);
        d3d = nullptr;
        allocation = nullptr;
    }
}

// Assignment releases the old texture first, so the class's member initializers must leave
// allocation null for a new object.
D3D12Texture::D3D12Texture(D3D12Texture&& other) noexcept { *this = std::move(other); }

// Releases the texture held so far and takes over the other's pointers without changing reference
// counts. The self test matters: without it the object would release the very resource it is about
// to keep.
D3D12Texture& D3D12Texture::operator=(D3D12Texture&& other) noexcept {
    if (this == &other) return *this;
    releaseTexture();
    d3d = other.d3d;
    resourceState = other.resourceState;
    layout = other.layout;
    device = other.device;
    allocation = other.allocation;
    pool = other.pool;
    desc = other.desc;
    // With both pointers cleared, the destructor of the source releases nothing.
    other.d3d = nullptr;
    other.allocation = nullptr;
    return *this;
}

D3D12Texture::~D3D12Texture() { releaseTexture(); }

// Shared by the destructor and move assignment. Clearing both pointers makes a second call do
// nothing. The resource goes before the memory it lies in.
void D3D12Texture::releaseTexture() {
    // Swap-chain images have no allocation: their swap chain releases them.
    if (allocation != nullptr) {
        if (d3d != nullptr) d3d->Release();
        allocation->Release();
        allocation = nullptr;
        d3d = nullptr;
    }
}

std::unique_ptr<RenderTextureView> D3D12Texture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<D3D12TextureView>(this, viewDesc);
}

void D3D12Texture::setName(const std::string& name) { setResourceName(d3d, name); }

// Records the view's values only; no descriptor is written here. The owner must not be null,
// because its mip and layer counts are read, and it must outlive the view.
D3D12TextureView::D3D12TextureView(D3D12Texture* owner, const RenderTextureViewDesc& viewDesc)
    : texture(owner), desc(viewDesc) {
    // Depth formats cannot be used in a shader view, so this mapping is separate from the
    // toDXGIFormat used to create the resource.
    format = DXGI_FORMAT(d3d12ShaderViewFormat(desc.format));
    dimension = desc.dimension;
    mipLevels = d3d12ViewMipLevels(texture->desc.mipLevels, desc.mipSlice, desc.mipLevels);
    mipSlice = desc.mipSlice;
    arraySize = d3d12ViewArraySize(texture->desc.arraySize, desc.arrayIndex, desc.arraySize);
    arrayIndex = desc.arrayIndex;
    componentMapping = d3d12ComponentMapping(desc.componentMapping);
}

// Pools

D3D12Pool::D3D12Pool(D3D12Device* owner, const RenderPoolDesc& poolDesc, bool unifiedMemory)
    : device(owner), desc(poolDesc) {
    D3D12MemoryPoolDesc memoryDesc;
    memoryDesc.flags = desc.useLinearAlgorithm ? D3D12PoolFlag::ALGORITHM_LINEAR : D3D12PoolFlag::NONE;
    // Denying both kinds of texture leaves a heap for buffers alone. With no flag the heap may mix
    // buffers and textures, which needs resource heap tier 2.
    memoryDesc.heapFlags =
        desc.allowOnlyBuffers
            ? D3D12_HEAP_FLAGS(D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES | D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES)
            : D3D12_HEAP_FLAG_NONE;
    memoryDesc.minBlockCount = desc.minBlockCount;
    memoryDesc.maxBlockCount = desc.maxBlockCount;
    // Both conditions are needed; every other pool takes the plain heap type that d3d12HeapType
    // gives.
    if (desc.heapType == RenderHeapType::GPU_UPLOAD && unifiedMemory) {
        // CPU-writable video memory: the custom heap Direct3D describes for an upload heap.
        memoryDesc.heapProperties = device->d3d->GetCustomHeapProperties(0, D3D12_HEAP_TYPE_UPLOAD);
    } else {
        memoryDesc.heapProperties.Type = D3D12_HEAP_TYPE(d3d12HeapType(desc.heapType));
    }
    const HRESULT result = device->allocator->CreatePool(&memoryDesc, &d3d);
    // After a failure d3d is null, so buffers and textures created through this pool hand the
    // allocator no pool.
    if (FAILED(result)) {
        reportD3D12Failure("CreatePool", result);
        d3d = nullptr;
    }
}

// Buffers and textures made here keep a plain pointer to this pool and take their memory from it,
// so they must be destroyed first.
D3D12Pool::~D3D12Pool() {
    if (d3d != nullptr) d3d->Release();
}

std::unique_ptr<RenderBuffer> D3D12Pool::createBuffer(const RenderBufferDesc& bufferDesc) {
    return std::make_unique<D3D12Buffer>(device, this, bufferDesc);
}

std::unique_ptr<RenderTexture> D3D12Pool::createTexture(const RenderTextureDesc& textureDesc) {
    return std::make_unique<D3D12Texture>(device, this, textureDesc);
}

// Samplers, acceleration structures, shaders

D3D12Sampler::D3D12Sampler(D3D12Device* owner, const RenderSamplerDesc& desc)
    : device(owner), borderColor(desc.borderColor), shaderVisibility(desc.shaderVisibility) {
    // The values are plain numbers cast to SDK enums without translation, which the assertions on
    // filters, address modes and comparisons above guard. Only the description is filled in; no
    // descriptor is created here.
    const D3D12SamplerValues values = d3d12SamplerValues(desc);
    samplerDesc.Filter = D3D12_FILTER(values.filter);
    samplerDesc.AddressU = D3D12_TEXTURE_ADDRESS_MODE(values.addressU);
    samplerDesc.AddressV = D3D12_TEXTURE_ADDRESS_MODE(values.addressV);
    samplerDesc.AddressW = D3D12_TEXTURE_ADDRESS_MODE(values.addressW);
    samplerDesc.MipLODBias = values.mipLODBias;
    samplerDesc.MaxAnisotropy = values.maxAnisotropy;
    samplerDesc.ComparisonFunc = D3D12_COMPARISON_FUNC(values.comparisonFunc);
    for (int i = 0; i < 4; i++) samplerDesc.BorderColor[i] = values.borderColor[i];
    samplerDesc.MinLOD = values.minLOD;
    samplerDesc.MaxLOD = values.maxLOD;
}

// Describes a region inside an existing buffer and owns nothing, so the buffer must outlive it.
// Direct3D needs the structure's address, buffer base plus offset, to be a multiple of 256: an
// offset of 512 fits, 100 does not.
D3D12AccelerationStructure::D3D12AccelerationStructure(D3D12Device* owner, const RenderAccelerationStructureDesc& desc)
    : device(owner), buffer(static_cast<const D3D12Buffer*>(desc.buffer.ref)), offset(desc.buffer.offset),
      size(desc.size), type(desc.type) {}

D3D12Shader::D3D12Shader(D3D12Device* owner, const void* data, uint64_t size, const char* entryPoint,
                         RenderShaderFormat shaderFormat)
    : device(owner), format(shaderFormat) {
    // The bytecode is copied, so the caller may free its data afterwards. Null data or size 0
    // leaves code empty, which the ray tracing pipeline constructor checks before using it.
    if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        code.assign(bytes, bytes + size);
    }
    // Assigning a null pointer to a std::string is undefined, so without an entry point the name
    // stays empty.
    if (entryPoint != nullptr) entryPointName = entryPoint;
}

} // namespace facet
