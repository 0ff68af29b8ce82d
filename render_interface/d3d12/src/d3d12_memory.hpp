// Our own memory allocator for the Direct3D 12 implementation, in the place of a full allocator
// library: every resource gets its own committed heap, so there is no sub-allocation to manage.
// A pool fixes the heap properties and heap flags of what is created in it; its block counts
// are kept but bound nothing, since no blocks are made. Safe to call from several threads.
#pragma once

#include "d3d12_api.hpp"

#include <atomic>
#include <cstdint>

namespace facet {

namespace D3D12AllocatorFlag {
enum : uint32_t {
    SINGLETHREADED = 0x1,
    ALWAYS_COMMITTED = 0x2,
    DEFAULT_POOLS_NOT_ZEROED = 0x4,
    MSAA_TEXTURES_ALWAYS_COMMITTED = 0x8,
    DONT_PREFER_SMALL_BUFFERS_COMMITTED = 0x10,
};
}

namespace D3D12AllocationFlag {
enum : uint32_t { NONE = 0x0, COMMITTED = 0x1 };
}

namespace D3D12PoolFlag {
enum : uint32_t { NONE = 0x0, ALGORITHM_LINEAR = 0x1 };
}

class D3D12MemoryPool;

struct D3D12MemoryAllocationDesc {
    uint32_t flags = D3D12AllocationFlag::NONE;
    D3D12_HEAP_TYPE heapType = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_HEAP_FLAGS extraHeapFlags = D3D12_HEAP_FLAG_NONE;
    D3D12MemoryPool* pool = nullptr;
};

struct D3D12MemoryPoolDesc {
    uint32_t flags = D3D12PoolFlag::NONE;
    D3D12_HEAP_PROPERTIES heapProperties = {};
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_NONE;
    uint64_t blockSize = 0; // 0: the allocator's default
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
};

// The memory of one resource; it holds its own reference to the resource.
class D3D12MemoryAllocation {
public:
    ID3D12Resource* getResource() const { return resource; }
    D3D12MemoryPool* getPool() const { return pool; }
    // Releases the allocation's reference and the allocation itself.
    void Release();

private:
    friend class D3D12MemoryAllocator;
    ID3D12Resource* resource = nullptr;
    D3D12MemoryPool* pool = nullptr;
};

class D3D12MemoryPool {
public:
    const D3D12MemoryPoolDesc& getDesc() const { return desc; }
    uint32_t liveAllocations() const { return allocations.load(); }
    void Release();

private:
    friend class D3D12MemoryAllocator;
    friend class D3D12MemoryAllocation;
    D3D12MemoryPoolDesc desc;
    std::atomic<uint32_t> allocations{0};
};

class D3D12MemoryAllocator {
public:
    // The device and adapter stay owned by the caller and must outlive the allocator.
    static HRESULT create(ID3D12Device* device, IDXGIAdapter* adapter, uint32_t flags,
                          D3D12MemoryAllocator** allocator);
    void Release();

    HRESULT CreateResource(const D3D12MemoryAllocationDesc* allocationDesc, const D3D12_RESOURCE_DESC* resourceDesc,
                           D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* optimizedClearValue,
                           D3D12MemoryAllocation** allocation, REFIID riid, void** resource);
    HRESULT CreatePool(const D3D12MemoryPoolDesc* poolDesc, D3D12MemoryPool** pool);

private:
    ID3D12Device* device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    uint32_t flags = 0;
};

} // namespace facet
