// Descriptor heaps and descriptor sets: a set is a run of descriptors in the device's
// shader-visible view heap and one in its sampler heap.
#include "facet/d3d12_render_interface.hpp"

#include <cstdio>

namespace facet {

// Heaps

D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(D3D12Device* owner, uint32_t descriptorCount,
                                                           D3D12_DESCRIPTOR_HEAP_TYPE heapType)
    : device(owner) {
    // The distance between two descriptors depends on the device and the heap type, so it is asked
    // for at run time; cpuHandle and gpuHandle both step by it.
    descriptorHandleIncrement = device->d3d->GetDescriptorHandleIncrementSize(heapType);
    // Direct3D 12 allows shader visibility for these two heap types alone. Render target and depth
    // heaps must be created without the flag or creation fails.
    const bool shaderVisible =
        heapType == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || heapType == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
    heapDesc.Type = heapType;
    heapDesc.NumDescriptors = descriptorCount;
    heapDesc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    heapDesc.NodeMask = 0;
    const HRESULT result =
        device->d3d->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap));
    if (FAILED(result)) {
        reportD3D12Failure("CreateDescriptorHeap", result);
        // The null heap tells the destructor that there is nothing to release.
        heap = nullptr;
        return; // no runs: every allocation answers NoSpace
    }
    cpuDescriptorStart = heap->GetCPUDescriptorHandleForHeapStart().ptr;
    // Only a shader-visible heap has a GPU start address to ask for. For the other types this
    // constructor leaves gpuDescriptorStart alone, so gpuHandle has no meaning there.
    if (shaderVisible) gpuDescriptorStart = heap->GetGPUDescriptorHandleForHeapStart().ptr;
    // This comes last, so runs are handed out only once the heap exists and its start addresses
    // are known.
    reset(descriptorCount);
}

D3D12DescriptorHeapAllocator::~D3D12DescriptorHeapAllocator() {
    if (heap != nullptr) heap->Release();
}

// Turns a heap index into an address by plain arithmetic, with no range check. With an increment
// of 32, index 3 lies 96 bytes past the heap's start. The index is widened first so that the
// product is formed in 64 bits.
D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::cpuHandle(uint32_t index) const {
    return D3D12_CPU_DESCRIPTOR_HANDLE{SIZE_T(cpuDescriptorStart + uint64_t(index) * descriptorHandleIncrement)};
}

// The same arithmetic on the GPU start address, useful only for the shader-visible view and
// sampler heaps. The index must be one that allocate handed out, or one within such a run.
D3D12_GPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::gpuHandle(uint32_t index) const {
    return D3D12_GPU_DESCRIPTOR_HANDLE{gpuDescriptorStart + uint64_t(index) * descriptorHandleIncrement};
}

// Sets

D3D12DescriptorSet::D3D12DescriptorSet(D3D12Device* owner, const RenderDescriptorSetDesc& desc) : device(owner) {
    // The layout has to be built first: its two counts decide how long the runs are, and the
    // setters ask it for each descriptor's type and slot.
    layout.build(desc);
    // A set without views takes no run in the view heap; the same test below spares the sampler
    // heap. A set may therefore hold one run, both or none.
    if (layout.viewCount > 0) {
        const uint32_t offset = device->viewHeapAllocator->allocate(layout.viewCount);
        if (offset == D3D12DescriptorBlockAllocator::NoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
            // The sampler run is not tried once the view run has failed.
            return;
        }
        // Offset and count are stored only after a successful allocation. The destructor takes a
        // count above zero as the sign that a run is held, so NoSpace is never passed to free.
        viewAllocationOffset = offset;
        viewAllocationCount = layout.viewCount;
    }
    if (layout.samplerCount > 0) {
        const uint32_t offset = device->samplerHeapAllocator->allocate(layout.samplerCount);
        if (offset == D3D12DescriptorBlockAllocator::NoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
            // A view run taken above stays with the set here, and the destructor gives it back.
            return;
        }
        samplerAllocationOffset = offset;
        samplerAllocationCount = layout.samplerCount;
    }
}

// Gives both runs back through the device's allocators, so a set must be destroyed before the
// device releases them. The lengths passed to free are those that were allocated.
D3D12DescriptorSet::~D3D12DescriptorSet() {
    if (viewAllocationCount > 0) device->viewHeapAllocator->free(viewAllocationOffset, viewAllocationCount);
    if (samplerAllocationCount > 0) device->samplerHeapAllocator->free(samplerAllocationOffset, samplerAllocationCount);
}

// Writes one buffer descriptor straight into the shader-visible heap, with the kind of view chosen
// by the layout's type for that index rather than by the caller. No copy step follows, so a slot
// must not be rewritten while submitted work may still read it.
void D3D12DescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                   const RenderBufferStructuredView* bufferStructuredView,
                                   const RenderBufferFormattedView* bufferFormattedView) {
    const auto* d3dBuffer = static_cast<const D3D12Buffer*>(buffer);
    // With no buffer the slot is left as it was; unlike setTexture, no null view is written.
    if (d3dBuffer == nullptr || d3dBuffer->d3d == nullptr || layout.empty()) return;
    // A bufferSize of zero stands for the whole buffer.
    const uint64_t size = bufferSize == 0 ? d3dBuffer->desc.size : bufferSize;
    // Two steps lead to the address: runSlot gives the place within the set's run, and the run's
    // offset moves it to a place within the heap. A run at 100 and slot 2 give heap index 102.
    const D3D12_CPU_DESCRIPTOR_HANDLE handle =
        device->viewHeapAllocator->cpuHandle(viewAllocationOffset + layout.runSlot(descriptorIndex));
    const auto* formatted = static_cast<const D3D12BufferFormattedView*>(bufferFormattedView);
    ID3D12Resource* resource = d3dBuffer->d3d;

    // Fills in the typed part of a read view. It reads through formatted without a test, so the
    // caller must have ruled out null. The division rounds down: 4096 bytes of a 16-byte format
    // make 256 elements, and a partial element at the end is left out.
    auto formattedElements = [&](D3D12_BUFFER_SRV& srv, DXGI_FORMAT& format) {
        const RenderFormat viewFormat = formatted->format;
        format = DXGI_FORMAT(toDXGIFormat(viewFormat));
        srv.FirstElement = 0;
        srv.NumElements = UINT(size / formatSize(viewFormat));
    };

    switch (layout.typeOf(descriptorIndex)) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: {
        D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
        cbv.BufferLocation = resource->GetGPUVirtualAddress();
        // Direct3D 12 accepts constant buffer views only in multiples of 256 bytes, so the raw
        // byte size is not passed on directly.
        cbv.SizeInBytes = UINT(d3d12ConstantBufferViewSize(size));
        device->d3d->CreateConstantBufferView(&cbv, handle);
        break;
    }
    case RenderDescriptorRangeType::FORMATTED_BUFFER:
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER: {
        D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
        srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        // Shader4ComponentMapping must hold a valid mapping even for buffers; the zero left by the
        // initializer would route every component to the first one.
        srv.Shader4ComponentMapping = D3D12DefaultComponentMapping;
        const RenderDescriptorRangeType type = layout.typeOf(descriptorIndex);
        if (type == RenderDescriptorRangeType::FORMATTED_BUFFER) {
            if (formatted == nullptr) return; // a formatted view is required
            formattedElements(srv.Buffer, srv.Format);
        } else if (type == RenderDescriptorRangeType::STRUCTURED_BUFFER) {
            // A missing view and a zero stride end up as the same case. Past the test below, the
            // division has a nonzero divisor and bufferStructuredView is known not to be null.
            const uint32_t stride = bufferStructuredView != nullptr ? bufferStructuredView->structureByteStride : 0;
            if (stride == 0) return; // a structured view is required
            // A structured view takes its element size from the stride, and Direct3D 12 requires
            // the format to be UNKNOWN with it.
            srv.Format = DXGI_FORMAT_UNKNOWN;
            srv.Buffer.FirstElement = bufferStructuredView->firstElement;
            // Whole elements only: 100 bytes with a stride of 16 give 6 elements, and the last 4
            // bytes are out of the view's reach.
            srv.Buffer.NumElements = UINT(size / stride);
            srv.Buffer.StructureByteStride = stride;
        } else {
            // A raw view is addressed in 32-bit words, so Direct3D 12 wants this format together
            // with the RAW flag, and the count is in words: 1024 bytes make 256. FirstElement
            // stays zero, so the view begins at the start of the buffer.
            srv.Format = DXGI_FORMAT_R32_TYPELESS;
            srv.Buffer.NumElements = UINT(size / 4);
            srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
        }
        device->d3d->CreateShaderResourceView(resource, &srv, handle);
        break;
    }
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: {
        // The writable views follow the same three cases as the read views above, with the same
        // early returns, but carry no component mapping.
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
        uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        const RenderDescriptorRangeType type = layout.typeOf(descriptorIndex);
        if (type == RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER) {
            if (formatted == nullptr) return;
            const RenderFormat viewFormat = formatted->format;
            uav.Format = DXGI_FORMAT(toDXGIFormat(viewFormat));
            uav.Buffer.NumElements = UINT(size / formatSize(viewFormat));
        } else if (type == RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER) {
            const uint32_t stride = bufferStructuredView != nullptr ? bufferStructuredView->structureByteStride : 0;
            if (stride == 0) return;
            uav.Format = DXGI_FORMAT_UNKNOWN;
            uav.Buffer.FirstElement = bufferStructuredView->firstElement;
            uav.Buffer.NumElements = UINT(size / stride);
            uav.Buffer.StructureByteStride = stride;
        } else {
            uav.Format = DXGI_FORMAT_R32_TYPELESS;
            uav.Buffer.NumElements = UINT(size / 4);
            uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
        }
        // The null second argument means that no counter resource is attached, so append and
        // consume counters are not available through this view.
        device->d3d->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
        break;
    }
    default: break;
    }
}

// Writes one texture descriptor, for reading or for unordered access. The layout argument is
// unnamed because a Direct3D 12 descriptor records no resource state; the texture has to be
// brought into the right state by barriers on a command list.
void D3D12DescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout,
                                    const RenderTextureView* textureView) {
    if (layout.empty()) return;
    // A render target read where it draws is a shader resource view of it here: the device orders
    // no such reads (RenderDeviceCapabilities::orderedTargetReads stays off), so no pipeline reads
    // one while it draws into it.
    RenderDescriptorRangeType type = layout.typeOf(descriptorIndex);
    // The change of type comes before the filter below, which would otherwise turn input
    // attachments away.
    if (type == RenderDescriptorRangeType::INPUT_ATTACHMENT) type = RenderDescriptorRangeType::TEXTURE;
    // Index types that are not textures are ignored, so a wrong index cannot put a texture view
    // into a buffer's slot.
    if (type != RenderDescriptorRangeType::TEXTURE && type != RenderDescriptorRangeType::READ_WRITE_TEXTURE) return;
    const D3D12_CPU_DESCRIPTOR_HANDLE handle =
        device->viewHeapAllocator->cpuHandle(viewAllocationOffset + layout.runSlot(descriptorIndex));
    const auto* d3dTexture = static_cast<const D3D12Texture*>(texture);
    const auto* view = static_cast<const D3D12TextureView*>(textureView);

    if (d3dTexture == nullptr || d3dTexture->d3d == nullptr) {
        // An empty texture slot still holds a valid view, which reads zero.
        if (type == RenderDescriptorRangeType::TEXTURE) {
            // With no resource to take them from, Direct3D 12 needs the format and dimension
            // spelled out for a null view. Only read slots get one; a read-write slot keeps its
            // former contents.
            D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
            srv.Format = DXGI_FORMAT_R32_FLOAT;
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            srv.Shader4ComponentMapping = D3D12DefaultComponentMapping;
            device->d3d->CreateShaderResourceView(nullptr, &srv, handle);
        }
        return;
    }

    // Without a view, the null description makes Direct3D 12 take format and dimension from the
    // resource. A read view then covers the full mip chain, an unordered-access view the first
    // mip.
    if (view == nullptr) {
        if (type == RenderDescriptorRangeType::TEXTURE) {
            device->d3d->CreateShaderResourceView(d3dTexture->d3d, nullptr, handle);
        } else {
            device->d3d->CreateUnorderedAccessView(d3dTexture->d3d, nullptr, nullptr, handle);
        }
        return;
    }

    // One slice gets the plain dimension, two or more the array form. Cube views do not use this
    // flag, since a single cube already has six slices.
    const bool array = view->arraySize >= 2;
    if (type == RenderDescriptorRangeType::TEXTURE) {
        // Fields not assigned below stay zero, among them ResourceMinLODClamp, where zero means
        // that no mip is clamped away.
        D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
        srv.Format = view->format;
        srv.Shader4ComponentMapping = view->componentMapping;
        switch (view->dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            if (array) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
                // A first mip of 2 with 3 levels exposes mips 2 to 4, which the shader sees as 0
                // to 2.
                srv.Texture1DArray.MostDetailedMip = view->mipSlice;
                srv.Texture1DArray.MipLevels = view->mipLevels;
                // The slices are a start and a count: index 4 with size 2 covers slices 4 and 5.
                srv.Texture1DArray.FirstArraySlice = view->arrayIndex;
                srv.Texture1DArray.ArraySize = view->arraySize;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
                srv.Texture1D.MostDetailedMip = view->mipSlice;
                srv.Texture1D.MipLevels = view->mipLevels;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            // Multisampled textures need their own view dimensions. These have no mip fields
            // because such textures hold a single mip.
            if (d3dTexture->desc.multisampling.sampleCount < 2) {
                if (array) {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                    srv.Texture2DArray.MostDetailedMip = view->mipSlice;
                    srv.Texture2DArray.MipLevels = view->mipLevels;
                    srv.Texture2DArray.FirstArraySlice = view->arrayIndex;
                    srv.Texture2DArray.ArraySize = view->arraySize;
                } else {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                    srv.Texture2D.MostDetailedMip = view->mipSlice;
                    srv.Texture2D.MipLevels = view->mipLevels;
                }
            } else if (array) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
                srv.Texture2DMSArray.FirstArraySlice = view->arrayIndex;
                srv.Texture2DMSArray.ArraySize = view->arraySize;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            srv.Texture3D.MostDetailedMip = view->mipSlice;
            srv.Texture3D.MipLevels = view->mipLevels;
            break;
        case RenderTextureViewDimension::TEXTURE_CUBE:
            // Six slices make one cube, so the array form starts at seven. With 12 slices NumCubes
            // is 2; the division drops faces that do not fill a cube.
            if (view->arraySize >= 7) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
                srv.TextureCubeArray.MostDetailedMip = view->mipSlice;
                srv.TextureCubeArray.MipLevels = view->mipLevels;
                // The start is counted in faces, not cubes, so arrayIndex goes in undivided.
                srv.TextureCubeArray.First2DArrayFace = view->arrayIndex;
                srv.TextureCubeArray.NumCubes = view->arraySize / 6;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
                srv.TextureCube.MostDetailedMip = view->mipSlice;
                srv.TextureCube.MipLevels = view->mipLevels;
            }
            break;
        default: break;
        }
        device->d3d->CreateShaderResourceView(d3dTexture->d3d, &srv, handle);
    } else {
        // An unordered-access view reaches a single mip, so mipSlice is used and mipLevels has no
        // place here.
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
        uav.Format = view->format;
        switch (view->dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            if (array) {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1DARRAY;
                uav.Texture1DArray.MipSlice = view->mipSlice;
                uav.Texture1DArray.FirstArraySlice = view->arrayIndex;
                uav.Texture1DArray.ArraySize = view->arraySize;
            } else {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
                uav.Texture1D.MipSlice = view->mipSlice;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            if (array) {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
                uav.Texture2DArray.MipSlice = view->mipSlice;
                uav.Texture2DArray.FirstArraySlice = view->arrayIndex;
                uav.Texture2DArray.ArraySize = view->arraySize;
                uav.Texture2DArray.PlaneSlice = 0;
            } else {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                uav.Texture2D.MipSlice = view->mipSlice;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            uav.Texture3D.MipSlice = view->mipSlice;
            uav.Texture3D.FirstWSlice = 0;
            uav.Texture3D.WSize = 0;
            break;
        default: break; // cube maps have no unordered-access view: the dimension stays UNKNOWN
        }
        device->d3d->CreateUnorderedAccessView(d3dTexture->d3d, nullptr, &uav, handle);
    }
}

// Works on the sampler heap and the sampler run, unlike the other setters. CreateSampler writes
// the description into the slot, and a null sampler leaves the slot unchanged.
void D3D12DescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr || layout.empty()) return;
    const auto* d3dSampler = static_cast<const D3D12Sampler*>(sampler);
    const D3D12_CPU_DESCRIPTOR_HANDLE handle =
        device->samplerHeapAllocator->cpuHandle(samplerAllocationOffset + layout.runSlot(descriptorIndex));
    device->d3d->CreateSampler(&d3dSampler->samplerDesc, handle);
}

// Binds a ray tracing structure by its GPU address instead of by resource. The address is the
// buffer's own plus the structure's offset: 0x10000 and 0x100 give 0x10100. Without a buffer it is
// zero, which makes a null descriptor.
void D3D12DescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                  const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr || layout.empty()) return;
    const auto* structure = static_cast<const D3D12AccelerationStructure*>(accelerationStructure);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_UNKNOWN;
    srv.ViewDimension = dx::SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE;
    srv.Shader4ComponentMapping = D3D12DefaultComponentMapping;
    // The structure's location shares the first eight bytes of the view's union with a buffer's first element.
    const uint64_t address = structure->buffer != nullptr && structure->buffer->d3d != nullptr
                                 ? structure->buffer->d3d->GetGPUVirtualAddress() + structure->offset
                                 : 0;
    srv.Buffer.FirstElement = address;
    const D3D12_CPU_DESCRIPTOR_HANDLE handle =
        device->viewHeapAllocator->cpuHandle(viewAllocationOffset + layout.runSlot(descriptorIndex));
    // For this view dimension Direct3D 12 requires the resource argument to be null, since the
    // location in the description already names the memory.
    device->d3d->CreateShaderResourceView(nullptr, &srv, handle);
}

} // namespace facet
