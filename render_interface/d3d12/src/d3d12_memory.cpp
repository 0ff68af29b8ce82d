// Our own memory allocator for the Direct3D 12 implementation: one committed heap per resource.
#include "d3d12_memory.hpp"

#include <new>

namespace facet {

// Ends the allocation and lowers its pool's live count. The pool is written to here, so a pool may
// only be released once the allocations made in it are gone.
void D3D12MemoryAllocation::Release() {
    // Only the record's own reference is dropped; a caller that took one through CreateResource
    // still keeps the resource alive.
    if (resource != nullptr) resource->Release();
    if (pool != nullptr) pool->allocations--;
    delete this;
}

void D3D12MemoryPool::Release() { delete this; }

HRESULT D3D12MemoryAllocator::create(ID3D12Device* device, IDXGIAdapter* adapter, uint32_t flags,
                                     D3D12MemoryAllocator** allocator) {
    if (allocator == nullptr) return E_POINTER;
    *allocator = nullptr;
    // The output is cleared before this check, so a failure from here on leaves the caller with
    // null.
    if (device == nullptr || adapter == nullptr) return E_INVALIDARG;
    auto* created = new (std::nothrow) D3D12MemoryAllocator();
    if (created == nullptr) return E_OUTOFMEMORY;
    created->device = device;
    created->adapter = adapter;
    created->flags = flags;
    *allocator = created;
    return S_OK;
}

void D3D12MemoryAllocator::Release() { delete this; }

HRESULT D3D12MemoryAllocator::CreateResource(const D3D12MemoryAllocationDesc* allocationDesc,
                                             const D3D12_RESOURCE_DESC* resourceDesc,
                                             D3D12_RESOURCE_STATES initialState,
                                             const D3D12_CLEAR_VALUE* optimizedClearValue,
                                             D3D12MemoryAllocation** allocation, REFIID riid, void** resource) {
    if (allocationDesc == nullptr || resourceDesc == nullptr || allocation == nullptr) return E_INVALIDARG;
    *allocation = nullptr;
    if (resource != nullptr) *resource = nullptr;

    D3D12_HEAP_PROPERTIES heapProperties = {};
    D3D12_HEAP_FLAGS heapFlags = allocationDesc->extraHeapFlags;
    // A pool's heap properties replace heapType altogether, but the heap flags are joined, so
    // extraHeapFlags still count.
    if (allocationDesc->pool != nullptr) {
        heapProperties = allocationDesc->pool->desc.heapProperties;
        heapFlags = D3D12_HEAP_FLAGS(heapFlags | allocationDesc->pool->desc.heapFlags);
    } else {
        heapProperties.Type = allocationDesc->heapType;
        // Direct3D wants both of these UNKNOWN for every heap type except CUSTOM; custom
        // properties can therefore only come in through a pool.
        heapProperties.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
        heapProperties.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    }

    ID3D12Resource* created = nullptr;
    HRESULT result =
        device->CreateCommittedResource(&heapProperties, heapFlags, resourceDesc, initialState, optimizedClearValue,
                                        IID_ID3D12Resource, reinterpret_cast<void**>(&created));
    if (FAILED(result)) return result;

    auto* record = new (std::nothrow) D3D12MemoryAllocation();
    if (record == nullptr) {
        // Nothing else owns the resource yet, so leaving without this would leak it.
        created->Release();
        return E_OUTOFMEMORY;
    }
    if (resource != nullptr) {
        // The caller's reference is optional and separate: QueryInterface adds one, which the
        // caller must release apart from the allocation.
        result = created->QueryInterface(riid, resource);
        if (FAILED(result)) {
            created->Release();
            delete record;
            return result;
        }
    }
    record->resource = created; // the allocation's own reference
    record->pool = allocationDesc->pool;
    // Counted after the last step that can fail, so no error path has to undo it.
    if (record->pool != nullptr) record->pool->allocations++;
    *allocation = record;
    return S_OK;
}

HRESULT D3D12MemoryAllocator::CreatePool(const D3D12MemoryPoolDesc* poolDesc, D3D12MemoryPool** pool) {
    if (poolDesc == nullptr || pool == nullptr) return E_INVALIDARG;
    *pool = nullptr;
    const D3D12_HEAP_TYPE type = poolDesc->heapProperties.Type;
    if (type != D3D12_HEAP_TYPE_DEFAULT && type != D3D12_HEAP_TYPE_UPLOAD && type != D3D12_HEAP_TYPE_READBACK &&
        type != D3D12_HEAP_TYPE_CUSTOM && type != dx::HEAP_TYPE_GPU_UPLOAD) {
        return E_INVALIDARG;
    }
    // A maximum of 0 is exempt: minimum 4 with maximum 0 passes, minimum 4 with maximum 2 is
    // refused.
    if (poolDesc->maxBlockCount != 0 && poolDesc->minBlockCount > poolDesc->maxBlockCount) return E_INVALIDARG;
    auto* created = new (std::nothrow) D3D12MemoryPool();
    if (created == nullptr) return E_OUTOFMEMORY;
    created->desc = *poolDesc;
    *pool = created;
    return S_OK;
}

} // namespace facet
