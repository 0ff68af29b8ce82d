// GPU memory allocator: chooses memory types, gives large or requested resources their own
// memory and sub-allocates everything else from blocks of a pool.
#include "facet/vulkan_memory.hpp"

#include <algorithm>
#include <bit>
#include <map>

#include "facet/vulkan_functions.hpp"

namespace facet {

using namespace vkfn;

namespace {

// Used when the creator passes zero for preferredLargeHeapBlockSize. It also moves the limit for
// dedicated memory: allocate compares a resource with half a block, so with this size anything
// above 128 MiB gets memory of its own from a default pool.
constexpr VkDeviceSize DefaultLargeHeapBlockSize = 256ull << 20;
// Heaps up to and including this size are cut into blocks of an eighth of the heap, so that one
// block does not take up a large part of a small heap.
constexpr VkDeviceSize SmallHeapLimit = 1ull << 30;

// Divides instead of masking bits, so the alignment need not be a power of two. Alignments 0 and 1
// return the value unchanged, which also avoids a division by zero. alignUp(100, 64) is 163 / 64 *
// 64 = 128.
VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Follows the same rules as alignUp: alignDown(100, 64) is 64. It serves the start of a flush
// range, which may move only to a lower offset if the first byte is to stay covered.
VkDeviceSize alignDown(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : value / alignment * alignment;
}

} // namespace

// One VkDeviceMemory; a dedicated block holds exactly one allocation.
struct VulkanMemoryBlock {
    // The struct has no destructor, so code that drops a block must unmap it and call vkFreeMemory
    // first. Erasing the unique_ptr alone would leak the device memory.
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    // Selects the path in freeAllocation: a dedicated block goes away with its allocation, while a
    // shared one takes the range back. The range maps below stay empty for a dedicated block.
    bool dedicated = false;
    bool linear = false;
    // Host address of byte 0 of the memory, not of a resource; mapMemory adds the allocation's
    // offset. It is non-null while mapCount is above zero.
    void* mapped = nullptr;
    // Vulkan forbids mapping a VkDeviceMemory that is already mapped, so maps of resources sharing
    // the block are counted: the first one maps the whole block and the last unmap ends it.
    uint32_t mapCount = 0;
    // Zero marks a shared block as empty, which is what releaseEmptyBlocks looks for.
    size_t allocationCount = 0;
    // Sum of reserved sizes, so it includes the padding for granularity and can exceed the sum of
    // the resource sizes.
    VkDeviceSize allocatedBytes = 0;
    // Free ranges neither overlap nor touch, because release merges a returned range with its
    // neighbours. Code that edits this map must keep that up.
    std::map<VkDeviceSize, VkDeviceSize> freeRanges; // best fit: offset -> size
    std::map<VkDeviceSize, VkDeviceSize> liveRanges; // linear: offset -> size, in address order
    // End of the highest live range; the next linear allocation is placed from here on.
    VkDeviceSize linearTail = 0;

    // Makes the block wholly free, so nothing in it may still be live. On a new block it has to
    // run after size and linear are set, because it seeds the free map from them; without the call
    // a best-fit block would have no free range and refuse its first request.
    void reset() {
        freeRanges.clear();
        liveRanges.clear();
        linearTail = 0;
        if (!linear && !dedicated) {
            freeRanges[0] = size;
        }
    }

    // Reserves allocSize bytes at an aligned offset. On false the block and *offset are unchanged,
    // so allocateFromType can simply ask the next block. The caller updates allocationCount and
    // allocatedBytes.
    bool tryAllocate(VkDeviceSize allocSize, VkDeviceSize alignment, VkDeviceSize* offset) {
        if (linear) {
            // A linear block grows only at its tail. With the tail at 100 and an alignment of 64
            // the start is 128, and the 28 bytes in between are not handed out while ranges above
            // them live.
            VkDeviceSize start = alignUp(linearTail, alignment);
            if (start + allocSize > size) {
                return false;
            }
            liveRanges[start] = allocSize;
            linearTail = start + allocSize;
            *offset = start;
            return true;
        }
        // Looks through the whole map for the smallest range that still fits once its start is
        // aligned. With 1024 bytes free at 0 and 512 free at 4096, a request for 256 takes the
        // range at 4096 and keeps the larger one whole. The comparison is strict, so the lower
        // offset wins among equal sizes.
        auto best = freeRanges.end();
        for (auto it = freeRanges.begin(); it != freeRanges.end(); ++it) {
            VkDeviceSize start = alignUp(it->first, alignment);
            if (start + allocSize <= it->first + it->second &&
                (best == freeRanges.end() || it->second < best->second)) {
                best = it;
            }
        }
        if (best == freeRanges.end()) {
            return false;
        }
        // The bounds are copied out because the erase below invalidates the iterator.
        VkDeviceSize rangeStart = best->first;
        VkDeviceSize rangeEnd = best->first + best->second;
        VkDeviceSize start = alignUp(rangeStart, alignment);
        freeRanges.erase(best);
        // Bytes skipped for alignment go back to the map. If 100 to 1100 is free and 256 bytes
        // aligned to 256 are asked for, the start is 256, which leaves 156 bytes at 100 and, by
        // the next step, 588 bytes at 512.
        if (start > rangeStart) {
            freeRanges[rangeStart] = start - rangeStart;
        }
        if (start + allocSize < rangeEnd) {
            freeRanges[start + allocSize] = rangeEnd - (start + allocSize);
        }
        *offset = start;
        return true;
    }

    // Returns a range to the block. Offset and size must be those that tryAllocate reserved, which
    // is why records keep reservedSize beside the resource's own size.
    void release(VkDeviceSize offset, VkDeviceSize allocSize) {
        if (linear) {
            liveRanges.erase(offset);
            // The tail drops to the end of the highest live range, so a hole in the middle waits
            // until everything above it is gone. With 0-100, 128-192 and 256-320 live, freeing the
            // middle one leaves the tail at 320; freeing the last one then drops it to 100.
            linearTail = liveRanges.empty() ? 0 : liveRanges.rbegin()->first + liveRanges.rbegin()->second;
            return;
        }
        VkDeviceSize start = offset;
        VkDeviceSize end = offset + allocSize;
        // The first free range behind the released one. This range and its predecessor are the two
        // that can touch the released range.
        auto next = freeRanges.lower_bound(start);
        if (next != freeRanges.end() && next->first == end) {
            end = next->first + next->second;
            // erase returns the following element, so std::prev below still finds the range in
            // front of the released one.
            next = freeRanges.erase(next);
        }
        if (next != freeRanges.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == start) {
                start = prev->first;
                freeRanges.erase(prev);
            }
        }
        // With 0-100 and 300-400 free, releasing 100-300 takes both merges and stores a single
        // range of 400 bytes at 0. Left as three pieces, they would refuse a request for 400
        // although the bytes adjoin.
        freeRanges[start] = end - start;
    }
};

// Blocks of one memory type that share one way of placing resources. Allocation records hold raw
// pointers to pools and blocks, so both are kept behind unique_ptr and do not move when the
// vectors grow.
class VulkanMemoryPool {
public:
    uint32_t memoryType = 0;
    bool linear = false;
    bool isDefault = false;
    // The size asked for when a shared block is added. The fallback in allocateFromType can end
    // with a smaller one, so limits inside a block come from the block's own size.
    VkDeviceSize blockSize = 0;
    // createPool makes this many blocks up front, and releaseEmptyBlocks does not shrink a custom
    // pool below it.
    size_t minBlockCount = 0;
    // Zero means no limit. Dedicated blocks are not counted against it.
    size_t maxBlockCount = 0;
    std::vector<std::unique_ptr<VulkanMemoryBlock>> blocks;
    std::vector<std::unique_ptr<VulkanMemoryBlock>> dedicatedBlocks;
};

// What a VulkanAllocation handle points to. allocateFromType creates it and freeAllocation deletes
// it, after which the handle must not be used again.
struct VulkanAllocationRecord {
    VulkanMemoryPool* pool = nullptr;
    VulkanMemoryBlock* block = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;         // the resource's size
    VkDeviceSize reservedSize = 0; // what the block gave up for it
    // This resource's own share of the block's mapCount. It lets a resource destroyed while mapped
    // return exactly its maps and not those of its neighbours, and lets unmapMemory ignore an
    // unmap without a map.
    uint32_t mapCount = 0;
};

// Reads the memory types and limits once and sets up empty default pools. No device memory is
// taken here; the pools get their first blocks when resources are placed.
std::unique_ptr<VulkanAllocator> VulkanAllocator::create(const VulkanAllocatorCreateInfo& createInfo,
                                                         VkResult* result) {
    if (createInfo.device == VK_NULL_HANDLE || createInfo.physicalDevice == VK_NULL_HANDLE) {
        *result = VK_ERROR_INITIALIZATION_FAILED;
        return nullptr;
    }
    std::unique_ptr<VulkanAllocator> allocator(new VulkanAllocator());
    allocator->flags = createInfo.flags;
    allocator->device = createInfo.device;
    allocator->preferredLargeHeapBlockSize = createInfo.preferredLargeHeapBlockSize != 0
                                                 ? createInfo.preferredLargeHeapBlockSize
                                                 : DefaultLargeHeapBlockSize;
    vkGetPhysicalDeviceMemoryProperties(createInfo.physicalDevice, &allocator->memoryProps);
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(createInfo.physicalDevice, &properties);
    // A floor of 1 lets both limits go into the alignment arithmetic as they are, with 1 meaning
    // no extra alignment.
    allocator->bufferImageGranularity = std::max<VkDeviceSize>(1, properties.limits.bufferImageGranularity);
    allocator->nonCoherentAtomSize = std::max<VkDeviceSize>(1, properties.limits.nonCoherentAtomSize);
    // One default pool per memory type, appended in index order, because allocate finds a pool as
    // defaultPools[type].
    for (uint32_t i = 0; i < allocator->memoryProps.memoryTypeCount; i++) {
        auto pool = std::make_unique<VulkanMemoryPool>();
        pool->memoryType = i;
        pool->isDefault = true;
        pool->blockSize = allocator->blockSizeForType(i);
        allocator->defaultPools.push_back(std::move(pool));
    }
    *result = VK_SUCCESS;
    return allocator;
}

// Frees the device memory the pools still hold. The buffers and images bound to it must be gone by
// then, and the device itself must still exist.
VulkanAllocator::~VulkanAllocator() {
    auto freeBlocks = [this](VulkanMemoryPool& pool) {
        for (auto* list : {&pool.blocks, &pool.dedicatedBlocks}) {
            for (auto& block : *list) {
                if (block->mapped != nullptr) {
                    vkUnmapMemory(device, block->memory);
                }
                vkFreeMemory(device, block->memory, nullptr);
            }
            list->clear();
        }
    };
    for (auto& pool : customPools) {
        freeBlocks(*pool);
    }
    for (auto& pool : defaultPools) {
        freeBlocks(*pool);
    }
}

// A heap of 256 MiB gives blocks of 32 MiB and one of exactly 1 GiB gives 128 MiB; above that the
// preferred size applies. An index out of range also gets the preferred size instead of reading
// past the table.
VkDeviceSize VulkanAllocator::blockSizeForType(uint32_t memoryTypeIndex) const {
    if (memoryTypeIndex >= memoryProps.memoryTypeCount) {
        return preferredLargeHeapBlockSize;
    }
    VkDeviceSize heapSize = memoryProps.memoryHeaps[memoryProps.memoryTypes[memoryTypeIndex].heapIndex].size;
    if (heapSize <= SmallHeapLimit) {
        // The floor of 1, rounded up to 32, keeps a tiny heap from giving a block size of zero.
        return alignUp(std::max<VkDeviceSize>(heapSize / 8, 1), 32);
    }
    return preferredLargeHeapBlockSize;
}

// Lists the memory types a request may use, cheapest first, and leaves the list empty if none
// qualifies. How full a heap is plays no part here, which is why allocate walks on through the
// list when a type fails.
void VulkanAllocator::candidateTypes(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& createInfo,
                                     std::vector<uint32_t>& types) const {
    VkMemoryPropertyFlags required = createInfo.requiredFlags;
    VkMemoryPropertyFlags preferred = createInfo.preferredFlags;
    VkMemoryPropertyFlags notPreferred = 0;
    bool hostAccess = (createInfo.flags & (VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE |
                                           VulkanAllocationCreateFlag::HOST_ACCESS_RANDOM)) != 0;
    if (createInfo.usage == VulkanMemoryUsage::AUTO) {
        // Tested first, so random access wins when both host flags are set. Cached memory makes
        // host reads fast, while sequential writes do without it.
        if (createInfo.flags & VulkanAllocationCreateFlag::HOST_ACCESS_RANDOM) {
            required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        } else if (createInfo.flags & VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE) {
            required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            notPreferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        } else {
            preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        }
    }
    if (hostAccess) {
        // Host access needs mappable memory whatever the usage says; coherent memory needs no flushes.
        required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        preferred |= VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    }
    // Protected and device-coherent memory are never chosen unless asked for.
    VkMemoryPropertyFlags excluded =
        (VK_MEMORY_PROPERTY_PROTECTED_BIT | VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD) & ~required;

    struct Candidate {
        uint32_t type;
        int cost;
    };
    std::vector<Candidate> candidates;
    for (uint32_t i = 0; i < memoryProps.memoryTypeCount; i++) {
        if ((memoryTypeBits & (1u << i)) == 0) {
            continue;
        }
        // Only requiredFlags lifts the exclusion above; naming protected memory in preferredFlags
        // is not enough.
        VkMemoryPropertyFlags typeFlags = memoryProps.memoryTypes[i].propertyFlags;
        if ((typeFlags & required) != required || (typeFlags & excluded) != 0) {
            continue;
        }
        // The cost is the number of preferred properties missing plus the unwanted ones present.
        // For AUTO with sequential writes and no other flags, visible and coherent memory costs 0,
        // the same with caching costs 1, and visible cached memory that is not coherent costs 2.
        int cost = std::popcount(uint32_t(preferred & ~typeFlags)) + std::popcount(uint32_t(notPreferred & typeFlags));
        candidates.push_back({i, cost});
    }
    // The sort is stable so that types of equal cost keep the driver's order, in which Vulkan puts
    // the better of two otherwise equal types first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    types.clear();
    for (const Candidate& candidate : candidates) {
        types.push_back(candidate.type);
    }
}

// Returns the head of the candidate list. When nothing qualifies, *memoryTypeIndex is left as it
// was.
VkResult VulkanAllocator::findMemoryTypeIndex(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& createInfo,
                                              uint32_t* memoryTypeIndex) const {
    std::vector<uint32_t> types;
    candidateTypes(memoryTypeBits, createInfo, types);
    if (types.empty()) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    *memoryTypeIndex = types.front();
    return VK_SUCCESS;
}

// Creates a custom pool with its minimum of blocks already allocated. It is all or nothing: if one
// block fails, the earlier ones are freed and *pool stays null.
VkResult VulkanAllocator::createPool(const VulkanPoolCreateInfo& createInfo, VulkanMemoryPool** pool) {
    *pool = nullptr;
    // A minimum of 4 with a maximum of 2 is refused, while 4 with 0 passes because 0 means
    // unlimited.
    if (createInfo.memoryTypeIndex >= memoryProps.memoryTypeCount ||
        (createInfo.maxBlockCount != 0 && createInfo.minBlockCount > createInfo.maxBlockCount)) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto newPool = std::make_unique<VulkanMemoryPool>();
    newPool->memoryType = createInfo.memoryTypeIndex;
    newPool->linear = (createInfo.flags & VulkanPoolCreateFlag::LINEAR_ALGORITHM) != 0;
    newPool->blockSize =
        createInfo.blockSize != 0 ? createInfo.blockSize : blockSizeForType(createInfo.memoryTypeIndex);
    newPool->minBlockCount = createInfo.minBlockCount;
    newPool->maxBlockCount = createInfo.maxBlockCount;

    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < newPool->minBlockCount; i++) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkResult result =
            allocateDeviceMemory(newPool->memoryType, newPool->blockSize, VK_NULL_HANDLE, VK_NULL_HANDLE, &memory);
        if (result != VK_SUCCESS) {
            // The new pool has not joined customPools yet, so the allocator's destructor would not
            // find these blocks.
            for (auto& block : newPool->blocks) {
                vkFreeMemory(device, block->memory, nullptr);
            }
            return result;
        }
        auto block = std::make_unique<VulkanMemoryBlock>();
        block->memory = memory;
        block->size = newPool->blockSize;
        block->memoryType = newPool->memoryType;
        block->linear = newPool->linear;
        block->reset();
        newPool->blocks.push_back(std::move(block));
    }
    *pool = newPool.get();
    customPools.push_back(std::move(newPool));
    return VK_SUCCESS;
}

// Acts only on a pointer found in customPools, so null, an unknown pool or a default pool is
// ignored.
void VulkanAllocator::destroyPool(VulkanMemoryPool* pool) {
    if (pool == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find_if(customPools.begin(), customPools.end(), [pool](const auto& p) { return p.get() == pool; });
    if (it == customPools.end()) {
        return;
    }
    // Resources of the pool must be gone already; free whatever blocks remain.
    for (auto* list : {&pool->blocks, &pool->dedicatedBlocks}) {
        for (auto& block : *list) {
            if (block->mapped != nullptr) {
                vkUnmapMemory(device, block->memory);
            }
            vkFreeMemory(device, block->memory, nullptr);
        }
    }
    customPools.erase(it);
}

// Adds up shared and dedicated blocks. allocationBytes counts reserved bytes, so blockBytes minus
// allocationBytes is what the blocks have not given out. A null pool yields default statistics.
VulkanPoolStatistics VulkanAllocator::getPoolStatistics(const VulkanMemoryPool* pool) const {
    VulkanPoolStatistics stats;
    if (pool == nullptr) {
        return stats;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto* list : {&pool->blocks, &pool->dedicatedBlocks}) {
        for (const auto& block : *list) {
            stats.blockCount++;
            stats.blockBytes += block->size;
            stats.allocationCount += block->allocationCount;
            stats.allocationBytes += block->allocatedBytes;
        }
    }
    return stats;
}

// Makes one VkDeviceMemory. Both dedicated handles are null for a shared block, and Vulkan permits
// at most one of them to be set. memoryType must be a valid index, as it is used unchecked.
VkResult VulkanAllocator::allocateDeviceMemory(uint32_t memoryType, VkDeviceSize size, VkBuffer dedicatedBuffer,
                                               VkImage dedicatedImage, VkDeviceMemory* memory) {
    // More than the heap holds can never succeed, and asking for it is invalid.
    if (size > memoryProps.memoryHeaps[memoryProps.memoryTypes[memoryType].heapIndex].size) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = size;
    allocateInfo.memoryTypeIndex = memoryType;
    // Points at the pNext that the next record has to fill, so the dedicated record can be
    // appended whether or not the flags record came before it.
    const void** chain = &allocateInfo.pNext;

    // Declared outside the condition because the chain refers to it until vkAllocateMemory
    // returns.
    VkMemoryAllocateFlagsInfo flagsInfo{};

    flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    if (flags & VulkanAllocatorCreateFlag::BUFFER_DEVICE_ADDRESS) {
        // Any block may hold a buffer whose device address is taken.
        flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        *chain = &flagsInfo;
        chain = &flagsInfo.pNext;
    }
    VkMemoryDedicatedAllocateInfo dedicatedInfo{};
    dedicatedInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    if (dedicatedBuffer != VK_NULL_HANDLE || dedicatedImage != VK_NULL_HANDLE) {
        dedicatedInfo.buffer = dedicatedBuffer;
        dedicatedInfo.image = dedicatedImage;
        *chain = &dedicatedInfo;
    }
    return vkAllocateMemory(device, &allocateInfo, nullptr, memory);
}

// Places one resource in the given type and pool; the caller holds the mutex. On failure
// *allocation is not written, so allocate can go on with another type.
VkResult VulkanAllocator::allocateFromType(uint32_t memoryType, const VkMemoryRequirements& requirements,
                                           bool dedicated, VkBuffer dedicatedBuffer, VkImage dedicatedImage,
                                           VkDeviceSize alignment, VulkanMemoryPool* pool,
                                           VulkanAllocation* allocation) {
    if (dedicated) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkResult result = allocateDeviceMemory(memoryType, requirements.size, dedicatedBuffer, dedicatedImage, &memory);
        if (result != VK_SUCCESS) {
            return result;
        }
        // The block is exactly as large as the resource, which sits at offset 0, so alignment and
        // granularity need no handling and reset is not called.
        auto block = std::make_unique<VulkanMemoryBlock>();
        block->memory = memory;
        block->size = requirements.size;
        block->memoryType = memoryType;
        block->dedicated = true;
        block->allocationCount = 1;
        block->allocatedBytes = requirements.size;
        auto* record = new VulkanAllocationRecord();
        record->pool = pool;
        record->block = block.get();
        record->size = requirements.size;
        record->reservedSize = requirements.size;
        pool->dedicatedBlocks.push_back(std::move(block));
        *allocation = record;
        return VK_SUCCESS;
    }

    // Linear and optimal resources share blocks, so keep them granularity apart.
    VkDeviceSize reservedSize = alignUp(requirements.size, bufferImageGranularity);
    // With a granularity of 1024 and an alignment of 256, a resource of 1500 bytes starts at a
    // multiple of 1024 and reserves 2048, so no neighbour shares a 1024-byte page with it.
    VkDeviceSize fullAlignment = std::max(alignment, bufferImageGranularity);
    VulkanMemoryBlock* chosen = nullptr;
    VkDeviceSize offset = 0;
    // The first block with room wins; best fit applies only within a block. Filling the older
    // blocks first gives the later ones a chance to run empty.
    for (auto& block : pool->blocks) {
        if (block->tryAllocate(reservedSize, fullAlignment, &offset)) {
            chosen = block.get();
            break;
        }
    }
    if (chosen == nullptr) {
        if (pool->maxBlockCount != 0 && pool->blocks.size() >= pool->maxBlockCount) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        // Custom pools can get here. A default pool has already sent anything above half a block
        // to dedicated memory.
        if (reservedSize > pool->blockSize) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        // Try smaller blocks when the heap cannot give a full one.
        VkDeviceSize size = pool->blockSize;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
        // A pool with 256 MiB blocks tries 256, 128, 64 and 32 MiB. If 100 MiB are reserved it
        // stops after 128, as 64 could not hold the resource.
        for (int attempt = 0; attempt < 4 && size >= reservedSize; attempt++, size /= 2) {
            result = allocateDeviceMemory(memoryType, size, VK_NULL_HANDLE, VK_NULL_HANDLE, &memory);
            if (result == VK_SUCCESS) {
                break;
            }
        }
        if (result != VK_SUCCESS) {
            return result;
        }
        auto block = std::make_unique<VulkanMemoryBlock>();
        block->memory = memory;
        // The size really obtained, which reset turns into the free range; the pool's nominal size
        // could reach past the end of the memory.
        block->size = size;
        block->memoryType = memoryType;
        block->linear = pool->linear;
        block->reset();
        chosen = block.get();
        pool->blocks.push_back(std::move(block));
        if (!chosen->tryAllocate(reservedSize, fullAlignment, &offset)) {
            releaseEmptyBlocks(pool);
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
    }
    chosen->allocationCount++;
    chosen->allocatedBytes += reservedSize;
    auto* record = new VulkanAllocationRecord();
    record->pool = pool;
    record->block = chosen;
    record->offset = offset;
    record->size = requirements.size;
    record->reservedSize = reservedSize;
    *allocation = record;
    return VK_SUCCESS;
}

// Picks the pool and decides between shared and dedicated memory, then leaves the placing to
// allocateFromType. The caller holds the mutex.
VkResult VulkanAllocator::allocate(const VkMemoryRequirements& requirements, bool requiresDedicated,
                                   bool prefersDedicated, VkBuffer dedicatedBuffer, VkImage dedicatedImage,
                                   VkDeviceSize minAlignment, const VulkanAllocationCreateInfo& createInfo,
                                   VulkanAllocation* allocation) {
    *allocation = nullptr;
    VkDeviceSize alignment = std::max<VkDeviceSize>({requirements.alignment, minAlignment, 1});
    bool askedDedicated = (createInfo.flags & VulkanAllocationCreateFlag::DEDICATED_MEMORY) != 0;

    if (createInfo.pool != nullptr) {
        VulkanMemoryPool* pool = createInfo.pool;
        // A custom pool has one fixed type, so there is no other type to fall back on. The
        // driver's mere preference for dedicated memory is not followed here; its demand and the
        // caller's flag are.
        if ((requirements.memoryTypeBits & (1u << pool->memoryType)) == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
        bool dedicated = askedDedicated || requiresDedicated;
        return allocateFromType(pool->memoryType, requirements, dedicated, dedicatedBuffer, dedicatedImage, alignment,
                                pool, allocation);
    }

    uint32_t typeBits = requirements.memoryTypeBits;
    // A mask of zero means that the caller sets no limit on the types.
    if (createInfo.memoryTypeBits != 0) {
        typeBits &= createInfo.memoryTypeBits;
    }
    std::vector<uint32_t> types;
    candidateTypes(typeBits, createInfo, types);
    if (types.empty()) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // When a type fails, for instance because its heap is full, the next best one is tried. The
    // error of the last attempt is what the caller sees.
    for (uint32_t type : types) {
        VulkanMemoryPool* pool = defaultPools[type].get();
        // A resource of 200 MiB in a 256 MiB block would leave little room for others, so anything
        // above half a block gets memory of its own.
        bool dedicated =
            askedDedicated || requiresDedicated || prefersDedicated || requirements.size > pool->blockSize / 2;
        result = allocateFromType(type, requirements, dedicated, dedicatedBuffer, dedicatedImage, alignment, pool,
                                  allocation);
        if (result == VK_SUCCESS) {
            return result;
        }
    }
    return result;
}

// Frees shared blocks without allocations. The caller holds the mutex, and pointers to empty
// blocks may be dangling afterwards.
void VulkanAllocator::releaseEmptyBlocks(VulkanMemoryPool* pool) {
    // Default pools keep one empty block to avoid churn; custom pools keep their minimum.
    size_t keep = pool->isDefault ? 1 : pool->minBlockCount;
    size_t emptyKept = 0;
    // Runs from the back so that an erase does not shift the blocks still to be visited.
    for (size_t i = pool->blocks.size(); i-- > 0;) {
        VulkanMemoryBlock* block = pool->blocks[i].get();
        if (block->allocationCount != 0) {
            continue;
        }
        // A default pool keeps the first empty block met, the one with the highest index. A custom
        // pool compares its total: with three empty blocks and a minimum of 1, indices 2 and 1 are
        // freed and 0 stays.
        bool keepThis = pool->isDefault ? emptyKept < keep : pool->blocks.size() <= keep;
        if (keepThis) {
            emptyKept++;
            continue;
        }
        if (block->mapped != nullptr) {
            vkUnmapMemory(device, block->memory);
        }
        vkFreeMemory(device, block->memory, nullptr);
        pool->blocks.erase(pool->blocks.begin() + long(i));
    }
}

// Takes back the memory of one allocation and deletes its record. The caller holds the mutex and
// passes a non-null allocation; no resource still in use may be bound to it.
void VulkanAllocator::freeAllocation(VulkanAllocation allocation) {
    VulkanMemoryPool* pool = allocation->pool;
    VulkanMemoryBlock* block = allocation->block;
    if (block->dedicated) {
        if (block->mapped != nullptr) {
            vkUnmapMemory(device, block->memory);
        }
        vkFreeMemory(device, block->memory, nullptr);
        auto it = std::find_if(pool->dedicatedBlocks.begin(), pool->dedicatedBlocks.end(),
                               [block](const auto& b) { return b.get() == block; });
        if (it != pool->dedicatedBlocks.end()) {
            pool->dedicatedBlocks.erase(it);
        }
    } else {
        if (allocation->mapCount > 0) {
            // A resource destroyed while mapped gives its maps back to the block.
            block->mapCount -= std::min(block->mapCount, allocation->mapCount);
            // Maps held by neighbours keep the count above zero and the block mapped.
            if (block->mapCount == 0 && block->mapped != nullptr) {
                vkUnmapMemory(device, block->memory);
                block->mapped = nullptr;
            }
        }
        // The block's books are brought up to date before releaseEmptyBlocks, which may delete the
        // block; after that call it must not be touched.
        block->release(allocation->offset, allocation->reservedSize);
        block->allocationCount--;
        block->allocatedBytes -= allocation->reservedSize;
        if (block->allocationCount == 0) {
            block->reset();
            releaseEmptyBlocks(pool);
        }
    }
    delete allocation;
}

// Creates the buffer, finds memory for it and binds the two. If a step fails, the earlier ones are
// undone and both handles come back null.
VkResult VulkanAllocator::createBuffer(const VkBufferCreateInfo& bufferInfo,
                                       const VulkanAllocationCreateInfo& allocationInfo, VkDeviceSize minAlignment,
                                       VkBuffer* buffer, VulkanAllocation* allocation, VulkanAllocationInfo* outInfo) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = vkCreateBuffer(device, &bufferInfo, nullptr, buffer);
    if (result != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return result;
    }
    VkBufferMemoryRequirementsInfo2 requirementsInfo{};
    requirementsInfo.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
    requirementsInfo.buffer = *buffer;
    VkMemoryDedicatedRequirements dedicatedRequirements{};
    dedicatedRequirements.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    // Chaining this record makes the driver report whether the buffer needs or would like
    // dedicated memory, which the basic requirements do not tell.
    requirements.pNext = &dedicatedRequirements;
    vkGetBufferMemoryRequirements2(device, &requirementsInfo, &requirements);

    {
        // Binding uses the block's memory, which a map on another thread may be using.
        std::lock_guard<std::mutex> lock(mutex);
        result = allocate(requirements.memoryRequirements, dedicatedRequirements.requiresDedicatedAllocation,
                          dedicatedRequirements.prefersDedicatedAllocation, *buffer, VK_NULL_HANDLE, minAlignment,
                          allocationInfo, allocation);
        if (result == VK_SUCCESS) {
            result = vkBindBufferMemory(device, *buffer, (*allocation)->block->memory, (*allocation)->offset);
            if (result != VK_SUCCESS) {
                // Still under the lock taken for allocate, as freeAllocation relies on its caller
                // for that.
                freeAllocation(*allocation);
                *allocation = nullptr;
            }
        }
    }
    if (result != VK_SUCCESS) {
        vkDestroyBuffer(device, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        return result;
    }
    if (outInfo != nullptr) {
        *outInfo = infoOf(*allocation);
    }
    return VK_SUCCESS;
}

// Works like createBuffer, step by step. Images have no extra minimum alignment, so 0 is passed
// and the driver's own requirement decides.
VkResult VulkanAllocator::createImage(const VkImageCreateInfo& imageInfo,
                                      const VulkanAllocationCreateInfo& allocationInfo, VkImage* image,
                                      VulkanAllocation* allocation, VulkanAllocationInfo* outInfo) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = vkCreateImage(device, &imageInfo, nullptr, image);
    if (result != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return result;
    }
    VkImageMemoryRequirementsInfo2 requirementsInfo{};
    requirementsInfo.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    requirementsInfo.image = *image;
    VkMemoryDedicatedRequirements dedicatedRequirements{};
    dedicatedRequirements.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    requirements.pNext = &dedicatedRequirements;
    vkGetImageMemoryRequirements2(device, &requirementsInfo, &requirements);

    {
        std::lock_guard<std::mutex> lock(mutex);
        result = allocate(requirements.memoryRequirements, dedicatedRequirements.requiresDedicatedAllocation,
                          dedicatedRequirements.prefersDedicatedAllocation, VK_NULL_HANDLE, *image, 0, allocationInfo,
                          allocation);
        if (result == VK_SUCCESS) {
            result = vkBindImageMemory(device, *image, (*allocation)->block->memory, (*allocation)->offset);
            if (result != VK_SUCCESS) {
                freeAllocation(*allocation);
                *allocation = nullptr;
            }
        }
    }
    if (result != VK_SUCCESS) {
        vkDestroyImage(device, *image, nullptr);
        *image = VK_NULL_HANDLE;
        return result;
    }
    if (outInfo != nullptr) {
        *outInfo = infoOf(*allocation);
    }
    return VK_SUCCESS;
}

// The buffer goes before its memory, since Vulkan memory should outlive the use of what is bound
// to it. Either argument may be null. The lock covers just the allocator's own books.
void VulkanAllocator::destroyBuffer(VkBuffer buffer, VulkanAllocation allocation) {
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, buffer, nullptr);
    }
    if (allocation != nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        freeAllocation(allocation);
    }
}

// Keeps the same order as destroyBuffer: first the image, then its memory.
void VulkanAllocator::destroyImage(VkImage image, VulkanAllocation allocation) {
    if (image != VK_NULL_HANDLE) {
        vkDestroyImage(device, image, nullptr);
    }
    if (allocation != nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        freeAllocation(allocation);
    }
}

// Makes host and device see the same bytes in memory that is not coherent. The block must be
// mapped during the call, so mapMemory calls it after mapping and unmapMemory before unmapping,
// both with the mutex held.
void VulkanAllocator::flushOrInvalidate(VulkanAllocation allocation, bool flush) {
    VkMemoryPropertyFlags typeFlags = memoryProps.memoryTypes[allocation->block->memoryType].propertyFlags;
    if ((typeFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0) {
        return;
    }
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = allocation->block->memory;
    // Vulkan wants such ranges in whole atoms. With an atom of 64, a resource of 50 bytes at
    // offset 100 gives a range from 64 to 192, so the size is 128.
    range.offset = alignDown(allocation->offset, nonCoherentAtomSize);
    VkDeviceSize end =
        std::min(alignUp(allocation->offset + allocation->size, nonCoherentAtomSize), allocation->block->size);
    range.size = end - range.offset;
    // A range cut off at the end of the block may not be a multiple of the atom; VK_WHOLE_SIZE is
    // valid there.
    if (end == allocation->block->size) {
        range.size = VK_WHOLE_SIZE;
    }
    if (flush) {
        vkFlushMappedMemoryRanges(device, 1, &range);
    } else {
        vkInvalidateMappedMemoryRanges(device, 1, &range);
    }
}

// Maps nest: each successful call needs its own unmapMemory. On failure *data is null and the
// counts are unchanged.
VkResult VulkanAllocator::mapMemory(VulkanAllocation allocation, void** data) {
    *data = nullptr;
    if (allocation == nullptr) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    std::lock_guard<std::mutex> lock(mutex);
    VulkanMemoryBlock* block = allocation->block;
    if ((memoryProps.memoryTypes[block->memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    // The whole block is mapped, not just this resource, so a later map of a neighbour can use the
    // same address.
    if (block->mapCount == 0) {
        VkResult result = vkMapMemory(device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
        if (result != VK_SUCCESS) {
            block->mapped = nullptr;
            return result;
        }
    }
    block->mapCount++;
    allocation->mapCount++;
    // Runs on repeated maps too, so that a new map shows the host what the device has written
    // since the last one.
    flushOrInvalidate(allocation, false);
    *data = static_cast<uint8_t*>(block->mapped) + allocation->offset;
    return VK_SUCCESS;
}

// Ends one map. A null allocation or one without an open map is ignored, so the block's count
// cannot fall below zero through a surplus call.
void VulkanAllocator::unmapMemory(VulkanAllocation allocation) {
    if (allocation == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (allocation->mapCount == 0) {
        return;
    }
    // Has to come before vkUnmapMemory, because a flush needs the memory to be mapped.
    flushOrInvalidate(allocation, true);
    allocation->mapCount--;
    VulkanMemoryBlock* block = allocation->block;
    if (--block->mapCount == 0) {
        vkUnmapMemory(device, block->memory);
        block->mapped = nullptr;
    }
}

// The locking front of infoOf, for callers that do not hold the mutex.
VulkanAllocationInfo VulkanAllocator::getAllocationInfo(VulkanAllocation allocation) const {
    std::lock_guard<std::mutex> lock(mutex);
    return infoOf(allocation);
}

// Takes no lock. The fields it reads are set when the allocation is made and stay the same until
// it is freed. The size is the resource's own, without padding, and a null allocation gives a
// default info.
VulkanAllocationInfo VulkanAllocator::infoOf(VulkanAllocation allocation) const {
    VulkanAllocationInfo info;
    if (allocation != nullptr) {
        info.memoryType = allocation->block->memoryType;
        info.deviceMemory = allocation->block->memory;
        info.offset = allocation->offset;
        info.size = allocation->size;
    }
    return info;
}

} // namespace facet
