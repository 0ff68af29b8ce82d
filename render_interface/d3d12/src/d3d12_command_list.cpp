// Command lists: recording with resource-state tracking, draw state set only on change,
// descriptor heaps bound once per recording and programmable sample positions.
#include "facet/d3d12_render_interface.hpp"

#include <cstring>

namespace facet {

// Viewports, rectangles and boxes are handed to D3D12 by reinterpret_cast or memcpy, so each pair
// must stay the same size. These asserts compare size only: a change to the fields of one of the
// Render structs must also keep the D3D12 field order and types.
static_assert(sizeof(RenderViewport) == sizeof(D3D12_VIEWPORT));
static_assert(sizeof(RenderRect) == sizeof(D3D12_RECT));
static_assert(sizeof(RenderBox) == sizeof(D3D12_BOX));
// resolveTextureRegion casts the number returned by d3d12ResolveMode straight to
// D3D12_RESOLVE_MODE, so the build stops if the header's values are not these.
static_assert(D3D12_RESOLVE_MODE_MIN == 1 && D3D12_RESOLVE_MODE_MAX == 2 && D3D12_RESOLVE_MODE_AVERAGE == 3);
// clearDepth casts the combined number from d3d12ClearDepthFlags to D3D12_CLEAR_FLAGS. With these
// values a clear of both planes is 1 | 2 = 3.
static_assert(D3D12_CLEAR_FLAG_DEPTH == 1 && D3D12_CLEAR_FLAG_STENCIL == 2);
// Planned barriers carry their states as plain uint32_t values, which transitionBarrier casts to
// D3D12_RESOURCE_STATES. The D3D12State constants therefore have to equal the native ones bit for
// bit.
static_assert(D3D12State::DEPTH_READ == uint32_t(D3D12_RESOURCE_STATE_DEPTH_READ));
static_assert(D3D12State::NON_PIXEL_SHADER_RESOURCE == uint32_t(D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE));
static_assert(D3D12State::COPY_SOURCE == uint32_t(D3D12_RESOURCE_STATE_COPY_SOURCE));
static_assert(D3D12State::RESOLVE_DEST == uint32_t(D3D12_RESOURCE_STATE_RESOLVE_DEST));

namespace {

// Per-thread arrays reused by every list recorded on the thread.
struct RecordingScratch {
    // Holds the barriers that can go out together in the single ResourceBarrier call at the end of
    // barriers().
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    // This array and the next two run in parallel: one index stands for the same resource in all
    // three, and D3D12PlannedBarrier::resource is that index. An entry must be pushed to all three
    // or to none.
    std::vector<D3D12BarrierResource> barrierResources;
    std::vector<ID3D12Resource*> barrierNative;
    // Null for buffers; only texture entries have a pointer here.
    std::vector<const D3D12Texture*> barrierTextures;
    std::vector<D3D12PlannedBarrier> plannedBarriers;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> vertexBufferViews;
    std::vector<D3D12_VIEWPORT> viewports;
    std::vector<D3D12_RECT> rects;
    std::vector<D3D12_SAMPLE_POSITION> samplePositions;
};

// Contents are only meaningful within one call, since the next list on the thread overwrites them,
// while the capacity is kept to avoid allocations. barriers() calls setSamplePositions while it
// still uses its own arrays, which works because that method touches only samplePositions.
thread_local RecordingScratch recordingScratch;

// The barrier covers all subresources at once, which fits the single tracked state per resource.
// Mips or array slices of one texture can't be moved to different states through it.
D3D12_RESOURCE_BARRIER transitionBarrier(ID3D12Resource* resource, uint32_t before, uint32_t after) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATES(before);
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATES(after);
    return barrier;
}

// Changes no state. It makes later unordered accesses to the resource wait for the earlier ones,
// which a transition with equal states could not express.
D3D12_RESOURCE_BARRIER uavBarrier(ID3D12Resource* resource) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    barrier.UAV.pResource = resource;
    return barrier;
}

// Returns 0, the null GPU address, when there is no buffer or no native resource, and ignores the
// offset in that case. Otherwise the offset is added in bytes.
uint64_t addressOf(const RenderBufferReference& reference) {
    const auto* buffer = static_cast<const D3D12Buffer*>(reference.ref);
    if (buffer == nullptr || buffer->d3d == nullptr) return 0;
    return buffer->d3d->GetGPUVirtualAddress() + reference.offset;
}

ID3D12Resource* resourceOf(const RenderBuffer* buffer) {
    return buffer != nullptr ? static_cast<const D3D12Buffer*>(buffer)->d3d : nullptr;
}

ID3D12Resource* resourceOf(const RenderTexture* texture) {
    return texture != nullptr ? static_cast<const D3D12Texture*>(texture)->d3d : nullptr;
}

// Single-sampled textures count as having no custom locations even if the flag is set. The texture
// is dereferenced, so it must not be null.
bool hasSampleLocations(const D3D12Texture* texture) {
    return texture->desc.multisampling.sampleCount >= 2 && texture->desc.multisampling.sampleLocationsEnabled;
}

// Builds either a subresource index or a buffer footprint, depending on the location type. A
// location of another type comes back zeroed, with a null resource.
D3D12_TEXTURE_COPY_LOCATION toCopyLocation(const RenderTextureCopyLocation& location) {
    D3D12_TEXTURE_COPY_LOCATION copy = {};
    if (location.type == RenderTextureCopyType::SUBRESOURCE) {
        const auto* texture = static_cast<const D3D12Texture*>(location.texture);
        copy.pResource = resourceOf(location.texture);
        copy.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        // D3D12 numbers subresources through all mips of one array slice before the next slice, so
        // the mip count is needed: mip 1 of slice 2 in a texture with 5 mips is 1 + 2 * 5 = 11. A
        // null texture has no mip count to read, so it gets index 0.
        copy.SubresourceIndex = texture != nullptr
                                    ? d3d12SubresourceIndex(location.subresource.index, location.subresource.arrayIndex,
                                                            texture->desc.mipLevels)
                                    : 0;
    } else if (location.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto& placed = location.placedFootprint;
        // The render interface describes the buffer side by format, size and row width, while
        // D3D12 wants a row pitch in bytes, so the helper converts the values first. The offset is
        // passed on unchanged.
        const D3D12FootprintValues footprint =
            d3d12PlacedFootprint(placed.format, placed.width, placed.height, placed.depth, placed.rowWidth);
        copy.pResource = resourceOf(location.buffer);
        copy.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        copy.PlacedFootprint.Offset = placed.offset;
        copy.PlacedFootprint.Footprint.Format = DXGI_FORMAT(footprint.format);
        copy.PlacedFootprint.Footprint.Width = footprint.width;
        copy.PlacedFootprint.Footprint.Height = footprint.height;
        copy.PlacedFootprint.Footprint.Depth = footprint.depth;
        copy.PlacedFootprint.Footprint.RowPitch = footprint.rowPitch;
    }
    return copy;
}

dx::GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE tableRange(uint64_t base, const RenderShaderBindingGroupInfo& group) {
    dx::GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE range = {};
    // An empty group gets address 0, which marks the table as absent. Otherwise the start moves on
    // by whole records: offset 64, stride 32 and startIndex 2 give base + 64 + 64 = base + 128.
    // The cast makes the product 64-bit, so a large index can't wrap. The size is not reduced by
    // startIndex, so it must count from the moved start.
    range.StartAddress = group.size != 0 ? base + group.offset + uint64_t(group.stride) * group.startIndex : 0;
    range.SizeInBytes = group.size;
    range.StrideInBytes = group.stride;
    return range;
}

} // namespace

// Creates the allocator and the list for the queue's type, then asks for the newer interfaces. On
// failure it reports and returns early with the pointer null. The recording methods use d3d
// without a check, so they need a list whose creation succeeded.
D3D12CommandList::D3D12CommandList(D3D12CommandQueue* queue) : commandQueue(queue) {
    D3D12_COMMAND_LIST_TYPE listType;
    switch (queue->type) {
    case RenderCommandListType::DIRECT: listType = D3D12_COMMAND_LIST_TYPE_DIRECT; break;
    case RenderCommandListType::COMPUTE: listType = D3D12_COMMAND_LIST_TYPE_COMPUTE; break;
    case RenderCommandListType::COPY: listType = D3D12_COMMAND_LIST_TYPE_COPY; break;
    default: return;
    }
    ID3D12Device* device = queue->device->d3d;
    HRESULT result = device->CreateCommandAllocator(listType, IID_ID3D12CommandAllocator,
                                                    reinterpret_cast<void**>(&commandAllocator));
    if (FAILED(result)) {
        reportD3D12Failure("CreateCommandAllocator", result);
        commandAllocator = nullptr;
        return;
    }
    result = device->CreateCommandList(0, listType, commandAllocator, nullptr, IID_ID3D12GraphicsCommandList,
                                       reinterpret_cast<void**>(&d3d));
    if (FAILED(result)) {
        reportD3D12Failure("CreateCommandList", result);
        d3d = nullptr;
        return;
    }
    // Both newer interfaces are optional. Without d3d1 there are no custom sample positions and no
    // region resolves; without d3d4 the ray tracing calls do nothing. Each successful query adds a
    // reference that the destructor has to release.
    if (FAILED(d3d->QueryInterface(IID_ID3D12GraphicsCommandList1, reinterpret_cast<void**>(&d3d1)))) d3d1 = nullptr;
    if (FAILED(d3d->QueryInterface(dx::IID_GraphicsCommandList4, reinterpret_cast<void**>(&d3d4)))) d3d4 = nullptr;
    // A new list is closed, so it must be begun before recording.
    d3d->Close();
    resetState();
}

// d3d, d3d1 and d3d4 each own one reference, even though they come from the same list, so each is
// released by itself. The GPU must have finished with the commands before the allocator goes.
D3D12CommandList::~D3D12CommandList() {
    if (d3d4 != nullptr) d3d4->Release();
    if (d3d1 != nullptr) d3d1->Release();
    if (d3d != nullptr) d3d->Release();
    if (commandAllocator != nullptr) commandAllocator->Release();
}

// Resets only the CPU-side copy of the list's state and records nothing. The values must match
// what D3D12 gives a freshly reset list, such as undefined topology (0) and stencil reference 0,
// because prepareDraw skips calls when the cached value already matches.
void D3D12CommandList::resetState() {
    targetFramebuffer = nullptr;
    targetFramebufferSamplePositionsSet = false;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeGraphicsPipeline = nullptr;
    descriptorHeapsSet = false;
    activeTopology = 0;
    activeStencilRef = 0;
    samplePositionsSet = false;
}

// The allocator's memory is reused here, so the GPU must have finished every list recorded from
// it, and the list must be closed. The cached state needs no reset, since the constructor and
// end() both leave it cleared.
void D3D12CommandList::begin() {
    commandAllocator->Reset();
    d3d->Reset(commandAllocator, nullptr);
}

void D3D12CommandList::end() {
    // Restoring the standard positions is itself a recorded command, so it has to come before
    // Close, and before resetState clears the flag tested here.
    if (samplePositionsSet) resetSamplePositions();
    d3d->Close();
    resetState();
}

// Sample positions

void D3D12CommandList::setSamplePositions(const D3D12Texture* texture) {
    const RenderMultisampling& multisampling = texture->desc.multisampling;
    // A texture with custom locations installs them. One without them only causes a command if
    // earlier custom positions are still active, so that they don't leak into its operation.
    if (multisampling.sampleLocationsEnabled && d3d1 != nullptr) {
        std::vector<D3D12_SAMPLE_POSITION>& positions = recordingScratch.samplePositions;
        // D3D12 accepts at most 16 positions for a one-pixel pattern, so larger counts are cut to
        // 16.
        const uint32_t count = multisampling.sampleCount < 16 ? multisampling.sampleCount : 16;
        positions.resize(count);
        for (uint32_t i = 0; i < count; i++) {
            positions[i].X = multisampling.sampleLocations[i].x;
            positions[i].Y = multisampling.sampleLocations[i].y;
        }
        // The 1 is the number of pixels in the pattern: the same positions repeat for each pixel.
        d3d1->SetSamplePositions(count, 1, positions.data());
        samplePositionsSet = true;
    } else if (samplePositionsSet) {
        resetSamplePositions();
    }
}

void D3D12CommandList::resetSamplePositions() {
    // Zero counts with a null array return the list to the standard sample positions.
    if (d3d1 != nullptr) d3d1->SetSamplePositions(0, 0, nullptr);
    samplePositionsSet = false;
    // The framebuffer's positions may just have been dropped, so the next draw or clear must apply
    // them again through checkFramebufferSamplePositions.
    targetFramebufferSamplePositionsSet = false;
}

// Applies the framebuffer's positions lazily, on the first draw or clear that needs them. Copies,
// resolves and separate barriers can change positions in between without restoring them, because
// they clear the flag.
void D3D12CommandList::checkFramebufferSamplePositions() {
    if (targetFramebufferSamplePositionsSet || targetFramebuffer == nullptr) return;
    if (targetFramebuffer->depthTarget != nullptr) setSamplePositions(targetFramebuffer->depthTarget);
    // Must come after setSamplePositions. For a depth target without custom locations that call
    // can end in resetSamplePositions, which clears this very flag; setting it earlier would
    // repeat the check on the next draw.
    targetFramebufferSamplePositionsSet = true;
}

// Barriers

void D3D12CommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers,
                                uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                uint32_t textureBarriersCount) {
    RecordingScratch& scratch = recordingScratch;
    // The three parallel arrays are cleared together so that their indices stay aligned.
    scratch.barrierResources.clear();
    scratch.barrierNative.clear();
    scratch.barrierTextures.clear();
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<D3D12Buffer*>(bufferBarriers[i].buffer);
        // Null entries are skipped before anything is pushed, so planned indices refer to the
        // gathered arrays and not to the caller's. With a null first buffer, the second buffer
        // becomes entry 0.
        if (buffer == nullptr) continue;
        D3D12BarrierResource resource;
        // The planner gets the address of the state held in the buffer, not a copy, and this
        // method writes no new state itself. The state belongs to the buffer and not to the list,
        // so lists using the same buffer share it and the order in which they are recorded
        // matters.
        resource.state = &buffer->resourceState;
        resource.flags = buffer->desc.flags;
        resource.accessBits = bufferBarriers[i].accessBits;
        scratch.barrierResources.push_back(resource);
        scratch.barrierNative.push_back(buffer->d3d);
        scratch.barrierTextures.push_back(nullptr);
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<D3D12Texture*>(textureBarriers[i].texture);
        if (texture == nullptr) continue;
        D3D12BarrierResource resource;
        resource.state = &texture->resourceState;
        resource.layout = &texture->layout;
        resource.flags = texture->desc.flags;
        resource.targetLayout = textureBarriers[i].layout;
        // A multisampled depth target with custom locations must be transitioned while its own
        // positions are active, because D3D12 may need them to decompress the depth data. It
        // therefore can't share a batch with other resources.
        resource.separate = (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) && hasSampleLocations(texture);
        scratch.barrierResources.push_back(resource);
        scratch.barrierNative.push_back(texture->d3d);
        scratch.barrierTextures.push_back(texture);
    }

    // The planner is told about copy queues because copy command lists accept only a few resource
    // states.
    d3d12PlanBarriers(stages, commandQueue->type == RenderCommandListType::COPY, scratch.barrierResources.data(),
                      uint32_t(scratch.barrierResources.size()), scratch.plannedBarriers);

    std::vector<D3D12_RESOURCE_BARRIER>& batch = scratch.barriers;
    batch.clear();
    bool issuedAlone = false;
    for (const D3D12PlannedBarrier& planned : scratch.plannedBarriers) {
        ID3D12Resource* native = scratch.barrierNative[planned.resource];
        const D3D12_RESOURCE_BARRIER barrier = planned.kind == D3D12BarrierKind::UAV
                                                   ? uavBarrier(native)
                                                   : transitionBarrier(native, planned.before, planned.after);
        // Separate barriers are recorded during the loop and so reach the list ahead of the batch.
        // A plan of A, B, C with only B separate is issued as B, then A and C together.
        if (planned.separate) {
            // setSamplePositions dereferences its argument and buffer entries hold null here, so
            // only texture entries may be planned as separate.
            setSamplePositions(scratch.barrierTextures[planned.resource]);
            d3d->ResourceBarrier(1, &barrier);
            issuedAlone = true;
        } else {
            batch.push_back(barrier);
        }
    }
    // Positions are dropped only if this call changed them. Without a separate barrier, the ones
    // already applied for the framebuffer stay in force and the next draw need not set them again.
    if (issuedAlone && samplePositionsSet) resetSamplePositions();
    if (!batch.empty()) d3d->ResourceBarrier(UINT(batch.size()), batch.data());
}

// Dispatch and draws

void D3D12CommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) { d3d->Dispatch(x, y, z); }

void D3D12CommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                 RenderBufferReference shaderBindingTable,
                                 const RenderShaderBindingGroupsInfo& groups) {
    // Lists without the ray tracing interface skip the call silently.
    if (d3d4 == nullptr) return;
    const uint64_t base = addressOf(shaderBindingTable);
    dx::DISPATCH_RAYS_DESC desc = {};
    // Ray generation uses exactly one record, so its descriptor has no stride field and only the
    // address and size are copied over. The other three are full tables.
    const dx::GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE rayGen = tableRange(base, groups.rayGen);
    desc.RayGenerationShaderRecord.StartAddress = rayGen.StartAddress;
    desc.RayGenerationShaderRecord.SizeInBytes = rayGen.SizeInBytes;
    desc.MissShaderTable = tableRange(base, groups.miss);
    desc.HitGroupTable = tableRange(base, groups.hitGroup);
    desc.CallableShaderTable = tableRange(base, groups.callable);
    desc.Width = width;
    desc.Height = height;
    desc.Depth = depth;
    d3d4->DispatchRays(&desc);
}

// Topology and stencil reference are list state in D3D12, but here they come with the pipeline.
// They are compared with the cached values just before a draw, so switching between pipelines that
// share them records nothing extra.
void D3D12CommandList::prepareDraw() {
    if (activeGraphicsPipeline != nullptr) {
        if (activeGraphicsPipeline->topology != activeTopology) {
            d3d->IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY(activeGraphicsPipeline->topology));
            activeTopology = activeGraphicsPipeline->topology;
        }
        if (activeGraphicsPipeline->stencilReference != activeStencilRef) {
            d3d->OMSetStencilRef(activeGraphicsPipeline->stencilReference);
            activeStencilRef = activeGraphicsPipeline->stencilReference;
        }
    }
    // Runs even without a graphics pipeline, because the sample positions depend on the
    // framebuffer alone.
    checkFramebufferSamplePositions();
}

void D3D12CommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                     uint32_t startInstance) {
    // Pending topology, stencil and sample position changes must be recorded before the draw that
    // relies on them.
    prepareDraw();
    d3d->DrawInstanced(vertexCount, instanceCount, startVertex, startInstance);
}

void D3D12CommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                            int32_t baseVertex, uint32_t startInstance) {
    prepareDraw();
    d3d->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

// Pipelines, layouts and bindings

void D3D12CommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* d3dPipeline = static_cast<const D3D12Pipeline*>(pipeline);
    if (d3dPipeline == nullptr) return;
    switch (d3dPipeline->type) {
    case D3D12Pipeline::Type::Compute:
        // D3D12 has one pipeline slot for compute and graphics, so this replaces a bound graphics
        // pipeline. activeGraphicsPipeline still names the old one, so callers must set the
        // graphics pipeline again before drawing.
        d3d->SetPipelineState(static_cast<const D3D12ComputePipeline*>(d3dPipeline)->d3d);
        break;
    case D3D12Pipeline::Type::Graphics: {
        const auto* graphics = static_cast<const D3D12GraphicsPipeline*>(d3dPipeline);
        d3d->SetPipelineState(graphics->d3d);
        // Only remembered here; its topology and stencil reference reach the list in prepareDraw.
        activeGraphicsPipeline = graphics;
        break;
    }
    case D3D12Pipeline::Type::Raytracing:
        // Ray tracing pipelines are state objects, which only the newer interface can bind.
        if (d3d4 != nullptr)
            d3d4->SetPipelineState1(static_cast<const D3D12RaytracingPipeline*>(d3dPipeline)->stateObject);
        break;
    default: break;
    }
}

void D3D12CommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    // The raw pointer is kept for later push constants and descriptor sets, so the layout must
    // outlive its use in the recording. After a null layout those calls return without binding
    // anything.
    activeComputePipelineLayout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetComputeRootSignature(activeComputePipelineLayout != nullptr ? activeComputePipelineLayout->rootSignature
                                                                        : nullptr);
}

void D3D12CommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetGraphicsRootSignature(activeGraphicsPipelineLayout != nullptr ? activeGraphicsPipelineLayout->rootSignature
                                                                          : nullptr);
}

void D3D12CommandList::setPushConstants(const D3D12PipelineLayout* layout, uint32_t rangeIndex, const void* data,
                                        uint32_t offset, uint32_t size, bool compute) {
    // The range index doubles as the root parameter index below, so a layout must place its push
    // constant ranges first among its root parameters, in the same order.
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) return;
    // A size of 0 stands for the full size of the range.
    const uint32_t bytes = size != 0 ? size : layout->pushConstantRanges[rangeIndex].size;
    // Callers give bytes while D3D12 counts 32-bit values: 64 bytes at offset 16 become 16 values
    // starting at value 4.
    const UINT count = d3d12PushConstantCount(bytes);
    const UINT destination = d3d12PushConstantCount(offset);
    if (compute) {
        d3d->SetComputeRoot32BitConstants(rangeIndex, count, data, destination);
    } else {
        d3d->SetGraphicsRoot32BitConstants(rangeIndex, count, data, destination);
    }
}

void D3D12CommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    setPushConstants(activeComputePipelineLayout, rangeIndex, data, offset, size, true);
}

void D3D12CommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    setPushConstants(activeGraphicsPipelineLayout, rangeIndex, data, offset, size, false);
}

// A list can have only one view heap and one sampler heap bound at a time, and switching them can
// be costly. Descriptor sets are allocated from the device's two shared heaps, so binding those
// once per recording is enough; resetState clears the flag for the next one.
void D3D12CommandList::setDescriptorHeaps() {
    if (descriptorHeapsSet) return;
    D3D12Device* device = commandQueue->device;
    ID3D12DescriptorHeap* heaps[2] = {device->viewHeapAllocator->heap, device->samplerHeapAllocator->heap};
    d3d->SetDescriptorHeaps(2, heaps);
    descriptorHeapsSet = true;
}

void D3D12CommandList::setDescriptorSet(const D3D12PipelineLayout* layout, RenderDescriptorSet* descriptorSet,
                                        uint32_t setIndex, bool compute) {
    // The heaps must be bound before any table, because the table handles point into them. This
    // happens even if the set turns out to be null or out of range.
    setDescriptorHeaps();
    const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSet);
    if (set == nullptr || layout == nullptr || setIndex >= layout->setCount) return;
    D3D12Device* device = commandQueue->device;
    auto bind = [&](uint32_t rootIndex, D3D12_GPU_DESCRIPTOR_HANDLE handle) {
        if (compute) {
            d3d->SetComputeRootDescriptorTable(rootIndex, handle);
        } else {
            d3d->SetGraphicsRootDescriptorTable(rootIndex, handle);
        }
    };
    // Views and samplers live in different heaps, so one set can need two root tables. A part
    // without descriptors is skipped and its root index is not read.
    if (set->viewAllocationCount > 0) {
        bind(layout->setViewRootIndices[setIndex], device->viewHeapAllocator->gpuHandle(set->viewAllocationOffset));
    }
    if (set->samplerAllocationCount > 0) {
        bind(layout->setSamplerRootIndices[setIndex],
             device->samplerHeapAllocator->gpuHandle(set->samplerAllocationOffset));
    }
}

void D3D12CommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(activeComputePipelineLayout, descriptorSet, setIndex, true);
}

void D3D12CommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(activeGraphicsPipelineLayout, descriptorSet, setIndex, false);
}

void D3D12CommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) {
    const D3D12PipelineLayout* layout = activeGraphicsPipelineLayout;
    // The index counts the layout's root descriptors only. The slot found there gives the real
    // root parameter index and the kind of view, which picks the call below.
    if (layout == nullptr || rootDescriptorIndex >= layout->rootDescriptors.size()) return;
    const D3D12RootDescriptorSlot& slot = layout->rootDescriptors[rootDescriptorIndex];
    const uint64_t address = addressOf(bufferReference);
    switch (slot.type) {
    case RenderRootDescriptorType::CONSTANT_BUFFER:
        d3d->SetGraphicsRootConstantBufferView(slot.rootParameterIndex, address);
        break;
    case RenderRootDescriptorType::SHADER_RESOURCE:
        d3d->SetGraphicsRootShaderResourceView(slot.rootParameterIndex, address);
        break;
    case RenderRootDescriptorType::UNORDERED_ACCESS:
        d3d->SetGraphicsRootUnorderedAccessView(slot.rootParameterIndex, address);
        break;
    default: break;
    }
}

void D3D12CommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    // D3D12 ray dispatches read their root arguments from the compute root signature, so the three
    // ray tracing setters forward to the compute ones. Setting a compute layout afterwards
    // replaces the ray tracing layout, and the reverse.
    setComputePipelineLayout(pipelineLayout);
}

void D3D12CommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                  uint32_t size) {
    setComputePushConstants(rangeIndex, data, offset, size);
}

void D3D12CommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setComputeDescriptorSet(descriptorSet, setIndex);
}

void D3D12CommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        d3d->IASetIndexBuffer(nullptr);
        return;
    }
    D3D12_INDEX_BUFFER_VIEW indexView = {};
    indexView.BufferLocation = addressOf(view->buffer);
    indexView.SizeInBytes = view->size;
    indexView.Format = DXGI_FORMAT(toDXGIFormat(view->format));
    d3d->IASetIndexBuffer(&indexView);
}

void D3D12CommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                        const RenderInputSlot* inputSlots) {
    // A null array unbinds viewCount slots from startSlot on.
    if (views == nullptr) {
        d3d->IASetVertexBuffers(startSlot, viewCount, nullptr);
        return;
    }
    std::vector<D3D12_VERTEX_BUFFER_VIEW>& vertexViews = recordingScratch.vertexBufferViews;
    // Refills each entry with zeros, since the scratch array still holds views from an earlier
    // call and a stride is not always written below.
    vertexViews.assign(viewCount, D3D12_VERTEX_BUFFER_VIEW{});
    for (uint32_t i = 0; i < viewCount; i++) {
        vertexViews[i].BufferLocation = addressOf(views[i].buffer);
        vertexViews[i].SizeInBytes = views[i].size;
        if (inputSlots == nullptr) continue;
        // Strides are matched by slot number and not by position: with startSlot 2, view 1 takes
        // the stride of the input slot whose index is 3. The search reads up to viewCount entries,
        // so inputSlots must hold that many. Without a match the stride stays 0, which makes every
        // vertex read the same data.
        for (uint32_t s = 0; s < viewCount; s++) {
            if (inputSlots[s].index == startSlot + i) {
                vertexViews[i].StrideInBytes = inputSlots[s].stride;
                break;
            }
        }
    }
    d3d->IASetVertexBuffers(startSlot, viewCount, vertexViews.data());
}

void D3D12CommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // A count of 0 is treated like 1, so the pointer must refer to at least one viewport in either
    // case.
    if (count <= 1) {
        d3d->RSSetViewports(1, reinterpret_cast<const D3D12_VIEWPORT*>(viewports));
        return;
    }
    std::vector<D3D12_VIEWPORT>& scratch = recordingScratch.viewports;
    scratch.resize(count);
    std::memcpy(scratch.data(), viewports, sizeof(D3D12_VIEWPORT) * count);
    d3d->RSSetViewports(count, scratch.data());
}

void D3D12CommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    if (count <= 1) {
        // As with viewports, a count of 0 still reads one rectangle.
        d3d->RSSetScissorRects(1, reinterpret_cast<const D3D12_RECT*>(scissorRects));
        return;
    }
    std::vector<D3D12_RECT>& scratch = recordingScratch.rects;
    scratch.resize(count);
    std::memcpy(scratch.data(), scissorRects, sizeof(D3D12_RECT) * count);
    d3d->RSSetScissorRects(count, scratch.data());
}

void D3D12CommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    const auto* d3dFramebuffer = static_cast<const D3D12Framebuffer*>(framebuffer);
    if (d3dFramebuffer == nullptr) {
        // Unbinds all targets. Clears then return early and the sample position check does nothing
        // until another framebuffer is set.
        d3d->OMSetRenderTargets(0, nullptr, FALSE, nullptr);
        targetFramebuffer = nullptr;
        return;
    }
    const UINT colorCount = UINT(d3dFramebuffer->colorHandles.size());
    // FALSE says that the handles are a list of separate descriptors and not the start of one
    // contiguous range.
    d3d->OMSetRenderTargets(colorCount, colorCount > 0 ? d3dFramebuffer->colorHandles.data() : nullptr, FALSE,
                            d3dFramebuffer->depthTarget != nullptr ? &d3dFramebuffer->depthHandle : nullptr);
    targetFramebuffer = d3dFramebuffer;
    // Each framebuffer may need different sample positions, so they are checked again at the next
    // draw or clear.
    targetFramebufferSamplePositionsSet = false;
}

void D3D12CommandList::setDepthBias(float, float, float) {
    // Depth bias belongs to the pipeline state on Direct3D 12.
}

// Clears, copies and resolves

void D3D12CommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                  uint32_t clearRectsCount) {
    if (targetFramebuffer == nullptr || attachmentIndex >= targetFramebuffer->colorHandles.size()) return;
    checkFramebufferSamplePositions();
    const FLOAT color[4] = {colorValue.r, colorValue.g, colorValue.b, colorValue.a};
    // With a count of 0 the rectangle pointer is dropped and D3D12 clears the whole view.
    d3d->ClearRenderTargetView(targetFramebuffer->colorHandles[attachmentIndex], color, clearRectsCount,
                               clearRectsCount > 0 ? reinterpret_cast<const D3D12_RECT*>(clearRects) : nullptr);
}

void D3D12CommandList::clearDepth(bool clearDepthValue, bool clearStencilValue, float depthValue, uint32_t stencilValue,
                                  const RenderRect* clearRects, uint32_t clearRectsCount) {
    // Without a depth target there is no valid depthHandle to clear.
    if (targetFramebuffer == nullptr || targetFramebuffer->depthTarget == nullptr) return;
    checkFramebufferSamplePositions();
    // The stencil plane has 8 bits, so only the low byte of the value is used: 0x1FF clears to
    // 0xFF.
    d3d->ClearDepthStencilView(targetFramebuffer->depthHandle,
                               D3D12_CLEAR_FLAGS(d3d12ClearDepthFlags(clearDepthValue, clearStencilValue)), depthValue,
                               UINT8(stencilValue & 0xFF), clearRectsCount,
                               clearRectsCount > 0 ? reinterpret_cast<const D3D12_RECT*>(clearRects) : nullptr);
}

void D3D12CommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                        uint64_t size) {
    d3d->CopyBufferRegion(resourceOf(dstBuffer.ref), dstBuffer.offset, resourceOf(srcBuffer.ref), srcBuffer.offset,
                          size);
}

void D3D12CommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                         const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                         uint32_t dstZ, const RenderBox* srcBox) {
    const D3D12_TEXTURE_COPY_LOCATION destination = toCopyLocation(dstLocation);
    const D3D12_TEXTURE_COPY_LOCATION source = toCopyLocation(srcLocation);
    // Only the destination's positions are applied. A buffer destination leaves the current ones
    // untouched until the reset below.
    if (dstLocation.texture != nullptr) setSamplePositions(static_cast<const D3D12Texture*>(dstLocation.texture));
    d3d->CopyTextureRegion(&destination, dstX, dstY, dstZ, &source, reinterpret_cast<const D3D12_BOX*>(srcBox));
    // Also drops positions that a framebuffer had set earlier; the next draw or clear applies them
    // again.
    if (samplePositionsSet) resetSamplePositions();
}

void D3D12CommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    // CopyResource copies everything, so both buffers must have the same size.
    d3d->CopyResource(resourceOf(dstBuffer), resourceOf(srcBuffer));
}

void D3D12CommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    if (dstTexture != nullptr) setSamplePositions(static_cast<const D3D12Texture*>(dstTexture));
    d3d->CopyResource(resourceOf(dstTexture), resourceOf(srcTexture));
    if (samplePositionsSet) resetSamplePositions();
}

void D3D12CommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    const auto* destination = static_cast<const D3D12Texture*>(dstTexture);
    if (destination == nullptr) return;
    setSamplePositions(destination);
    // Resolves subresource 0 only, that is the first mip of the first slice, using the
    // destination's format for both sides.
    d3d->ResolveSubresource(destination->d3d, 0, resourceOf(srcTexture), 0,
                            DXGI_FORMAT(toDXGIFormat(destination->desc.format)));
    if (samplePositionsSet) resetSamplePositions();
}

void D3D12CommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                            const RenderTexture* srcTexture, const RenderRect* srcRect,
                                            RenderResolveMode resolveMode) {
    const auto* destination = static_cast<const D3D12Texture*>(dstTexture);
    // Region resolves need the newer list interface, and without it the call does nothing.
    if (destination == nullptr || d3d1 == nullptr) return;
    setSamplePositions(destination);
    // The rectangle is copied because the D3D12 call takes a pointer to non-const. A null srcRect
    // is passed on as null, which resolves the whole source.
    D3D12_RECT rect = {};
    if (srcRect != nullptr) std::memcpy(&rect, srcRect, sizeof(rect));
    d3d1->ResolveSubresourceRegion(
        destination->d3d, 0, dstX, dstY, resourceOf(srcTexture), 0, srcRect != nullptr ? &rect : nullptr,
        DXGI_FORMAT(toDXGIFormat(destination->desc.format)), D3D12_RESOLVE_MODE(d3d12ResolveMode(resolveMode)));
    if (samplePositionsSet) resetSamplePositions();
}

// Acceleration structures

void D3D12CommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                          RenderBufferReference scratchBuffer,
                                          const RenderBottomLevelASBuildInfo& buildInfo) {
    const auto* structure = static_cast<const D3D12AccelerationStructure*>(dstAccelerationStructure);
    if (d3d4 == nullptr || structure == nullptr) return;
    dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC desc = {};
    desc.DestAccelerationStructureData = addressOf(RenderBufferReference{structure->buffer, structure->offset});
    desc.Inputs = d3d12BuildInputs(false, buildInfo.meshCount, buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    // The build data is read as an array of D3D12 geometry descriptions, so it must hold at least
    // meshCount of them in exactly that layout. D3D12 reads this array on the CPU while recording,
    // but the buffers it refers to must live until the GPU has built the structure.
    desc.Inputs.pGeometryDescs = reinterpret_cast<const dx::RAYTRACING_GEOMETRY_DESC*>(buildInfo.buildData.data());
    desc.ScratchAccelerationStructureData = addressOf(scratchBuffer);
    d3d4->BuildRaytracingAccelerationStructure(&desc, 0, nullptr);
}

void D3D12CommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                       RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                       const RenderTopLevelASBuildInfo& buildInfo) {
    const auto* structure = static_cast<const D3D12AccelerationStructure*>(dstAccelerationStructure);
    if (d3d4 == nullptr || structure == nullptr) return;
    dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC desc = {};
    desc.DestAccelerationStructureData = addressOf(RenderBufferReference{structure->buffer, structure->offset});
    desc.Inputs = d3d12BuildInputs(true, buildInfo.instanceCount, buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    // Unlike the geometry descriptions, instances are read by the GPU, so they are passed as an
    // address. The buffer must stay alive and unchanged until the build has run.
    desc.Inputs.InstanceDescs = addressOf(instancesBuffer);
    desc.ScratchAccelerationStructureData = addressOf(scratchBuffer);
    d3d4->BuildRaytracingAccelerationStructure(&desc, 0, nullptr);
}

// Other operations

void D3D12CommandList::discardTexture(const RenderTexture* texture) {
    // The null region discards the whole resource, whose contents are undefined afterwards until
    // written again.
    d3d->DiscardResource(resourceOf(texture), nullptr);
}

void D3D12CommandList::resetQueryPool(const RenderQueryPool*, uint32_t, uint32_t) {
    // Timestamps need no reset on Direct3D 12.
}

void D3D12CommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    const auto* pool = static_cast<const D3D12QueryPool*>(queryPool);
    if (pool == nullptr || pool->d3d == nullptr || pool->readbackBuffer == nullptr) return;
    // Timestamp queries have no begin; EndQuery alone records the time.
    d3d->EndQuery(pool->d3d, D3D12_QUERY_TYPE_TIMESTAMP, queryIndex);
    // Each timestamp is copied to the readback buffer right away as a 64-bit value, so query 3
    // lands at byte 24. The buffer needs at least (queryIndex + 1) * 8 bytes, and the value can be
    // read only once the GPU has executed the list.
    d3d->ResolveQueryData(pool->d3d, D3D12_QUERY_TYPE_TIMESTAMP, queryIndex, 1, resourceOf(pool->readbackBuffer.get()),
                          uint64_t(queryIndex) * 8);
}

} // namespace facet
