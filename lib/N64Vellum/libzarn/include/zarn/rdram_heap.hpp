// The mod heap: a constant-time segregated-fit allocator whose whole state lives inside its
// region of RDRAM, so game code and mod code can hold its blocks by game address.
#pragma once

#include <cstdint>

namespace zarn {

// Header and fragment layout, as offsets from the heap's base.
namespace rdram_heap_layout {
inline constexpr uint32_t kClassCount = 32;
inline constexpr uint32_t kClassMask = 0x80;
inline constexpr uint32_t kArenaBytes = 0x88;
inline constexpr uint32_t kBytesInUse = 0x8C;
inline constexpr uint32_t kPeakInUse = 0x90;
inline constexpr uint32_t kLargestRequest = 0x94;
inline constexpr uint32_t kFailedRequests = 0x98; // u64
inline constexpr uint32_t kHeaderSize = 0xA0;
inline constexpr uint32_t kFragNext = 0x00, kFragPrev = 0x04, kFragSize = 0x08, kFragInUse = 0x0C,
                          kFragNextInClass = 0x10, kFragPrevInClass = 0x14, kFragHeader = 0x10;
} // namespace rdram_heap_layout

// Null when base is null or not 16-byte aligned, or size is below 192.
void* rdram_heap_init(void* base, uint32_t size);
// At least `amount` bytes, 16-byte aligned; null for 0 or when no fragment is large enough.
void* rdram_heap_alloc(void* heap, uint32_t amount);
// Null does nothing. A pointer this heap did not hand out, or one already released, is
// reported on standard error and ignored, leaving the heap intact.
void rdram_heap_free(void* heap, void* pointer);

} // namespace zarn
