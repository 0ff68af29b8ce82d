// RDRAM reservation with mmap: everything beyond the accessible part faults when touched.
#include "zarn/rdram.hpp"

#include <sys/mman.h>

namespace zarn {

namespace {
// A guard area past the 4 GiB so that an unaligned word access at the very top of the 32-bit
// offset range still faults inside the reservation.
constexpr uint64_t kGuardSize = 0x10000;
constexpr uint64_t kMappingSize = kRdramReserveSize + kGuardSize;
} // namespace

uint8_t* reserve_rdram() {
    void* base = mmap(nullptr, kMappingSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    if (mprotect(base, kRdramAccessibleSize, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, kMappingSize);
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

bool release_rdram(uint8_t* rdram) {
    if (rdram == nullptr) return false;
    return munmap(rdram, kMappingSize) == 0;
}

} // namespace zarn
