// Our own GPU memory allocator for the Vulkan implementation: memory-type choice, dedicated
// allocations and block pools with best-fit or linear sub-allocation. Every operation locks
// the allocator, so it may be used from several threads at once.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace facet {

enum class VulkanMemoryUsage : uint32_t {
    UNKNOWN = 0, // only the required and preferred properties choose the memory type
    AUTO = 1,    // the host-access flags and the resource's use choose it as well
};

namespace VulkanAllocationCreateFlag {
enum : uint32_t {
    DEDICATED_MEMORY = 0x1,
    HOST_ACCESS_SEQUENTIAL_WRITE = 0x400,
    HOST_ACCESS_RANDOM = 0x800,
};
}

namespace VulkanPoolCreateFlag {
enum : uint32_t {
    LINEAR_ALGORITHM = 0x4,
};
}

namespace VulkanAllocatorCreateFlag {
enum : uint32_t {
    BUFFER_DEVICE_ADDRESS = 0x20,
};
}

class VulkanMemoryPool;
struct VulkanMemoryBlock;
struct VulkanAllocationRecord;

// An allocation is a handle owned by the allocator; null for none.
using VulkanAllocation = VulkanAllocationRecord*;

struct VulkanAllocationCreateInfo {
    uint32_t flags = 0;
    VulkanMemoryUsage usage = VulkanMemoryUsage::UNKNOWN;
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    uint32_t memoryTypeBits = 0; // 0 allows every type
    VulkanMemoryPool* pool = nullptr;
};

struct VulkanAllocationInfo {
    uint32_t memoryType = 0;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void* pMappedData = nullptr;
};

struct VulkanAllocatorCreateInfo {
    uint32_t flags = 0;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t vulkanApiVersion = VK_API_VERSION_1_2;
    VkDeviceSize preferredLargeHeapBlockSize = 0; // 0 = 256 MiB
};

struct VulkanPoolCreateInfo {
    uint32_t memoryTypeIndex = 0;
    uint32_t flags = 0;
    VkDeviceSize blockSize = 0; // 0 = the allocator's block size for that memory type
    size_t minBlockCount = 0;
    size_t maxBlockCount = 0; // 0 = no limit
};

struct VulkanPoolStatistics {
    size_t blockCount = 0;
    size_t allocationCount = 0;
    VkDeviceSize blockBytes = 0;
    VkDeviceSize allocationBytes = 0;
};

class VulkanAllocator {
public:
    // Returns null with *result set when the allocator cannot be made.
    static std::unique_ptr<VulkanAllocator> create(const VulkanAllocatorCreateInfo& createInfo, VkResult* result);
    ~VulkanAllocator();

    VulkanAllocator(const VulkanAllocator&) = delete;
    VulkanAllocator& operator=(const VulkanAllocator&) = delete;

    // The best memory type among memoryTypeBits for the create info; VK_ERROR_FEATURE_NOT_PRESENT when none fits.
    VkResult findMemoryTypeIndex(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& createInfo,
                                 uint32_t* memoryTypeIndex) const;

    VkResult createPool(const VulkanPoolCreateInfo& createInfo, VulkanMemoryPool** pool);
    void destroyPool(VulkanMemoryPool* pool);
    VulkanPoolStatistics getPoolStatistics(const VulkanMemoryPool* pool) const;

    VkResult createBuffer(const VkBufferCreateInfo& bufferInfo, const VulkanAllocationCreateInfo& allocationInfo,
                          VkDeviceSize minAlignment, VkBuffer* buffer, VulkanAllocation* allocation,
                          VulkanAllocationInfo* outInfo);
    VkResult createImage(const VkImageCreateInfo& imageInfo, const VulkanAllocationCreateInfo& allocationInfo,
                         VkImage* image, VulkanAllocation* allocation, VulkanAllocationInfo* outInfo);
    void destroyBuffer(VkBuffer buffer, VulkanAllocation allocation);
    void destroyImage(VkImage image, VulkanAllocation allocation);

    // Maps nest: every mapMemory needs its unmapMemory.
    VkResult mapMemory(VulkanAllocation allocation, void** data);
    void unmapMemory(VulkanAllocation allocation);

    VulkanAllocationInfo getAllocationInfo(VulkanAllocation allocation) const;
    VkDeviceSize blockSizeForType(uint32_t memoryTypeIndex) const;
    const VkPhysicalDeviceMemoryProperties& memoryProperties() const { return memoryProps; }

private:
    VulkanAllocator() = default;

    // The helpers below expect the allocator's lock to be held.
    VkResult allocate(const VkMemoryRequirements& requirements, bool requiresDedicated, bool prefersDedicated,
                      VkBuffer dedicatedBuffer, VkImage dedicatedImage, VkDeviceSize minAlignment,
                      const VulkanAllocationCreateInfo& createInfo, VulkanAllocation* allocation);
    VkResult allocateFromType(uint32_t memoryType, const VkMemoryRequirements& requirements, bool dedicated,
                              VkBuffer dedicatedBuffer, VkImage dedicatedImage, VkDeviceSize alignment,
                              VulkanMemoryPool* pool, VulkanAllocation* allocation);
    VkResult allocateDeviceMemory(uint32_t memoryType, VkDeviceSize size, VkBuffer dedicatedBuffer,
                                  VkImage dedicatedImage, VkDeviceMemory* memory);
    void freeAllocation(VulkanAllocation allocation);
    void releaseEmptyBlocks(VulkanMemoryPool* pool);
    void candidateTypes(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& createInfo,
                        std::vector<uint32_t>& types) const;
    void flushOrInvalidate(VulkanAllocation allocation, bool flush);
    VulkanAllocationInfo infoOf(VulkanAllocation allocation) const;

    mutable std::mutex mutex;
    uint32_t flags = 0;
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProps = {};
    VkDeviceSize bufferImageGranularity = 1;
    VkDeviceSize nonCoherentAtomSize = 1;
    VkDeviceSize preferredLargeHeapBlockSize = 0;
    std::vector<std::unique_ptr<VulkanMemoryPool>> defaultPools; // one per memory type
    std::vector<std::unique_ptr<VulkanMemoryPool>> customPools;
};

} // namespace facet
