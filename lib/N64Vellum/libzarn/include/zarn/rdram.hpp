// The host reservation behind RDRAM: 4 GiB of address space with no access, of which the first
// 512 MiB are readable and writable. Any 32-bit game offset lands inside the reservation.
#pragma once

#include <cstdint>

namespace zarn {

constexpr uint64_t kRdramReserveSize = 0x100000000ull;
constexpr uint32_t kRdramBase = 0x80000000u; // the game address of RDRAM's first byte
constexpr uint32_t kRdramAccessibleSize = 0x20000000u;

// Whether the game addresses [vram, vram + size) lie in KSEG0 inside the readable and writable
// part of RDRAM.
inline bool rdram_range_valid(uint32_t vram, uint64_t size) {
    if (vram < 0x80000000u) return false;
    return uint64_t(vram - 0x80000000u) + size <= kRdramAccessibleSize;
}

// The reservation's first byte (game address 0x80000000), or null when the reservation or the
// change of protection failed (nothing stays reserved then).
uint8_t* reserve_rdram();
// Releases a reservation made by reserve_rdram; false when the system refused or rdram is null.
bool release_rdram(uint8_t* rdram);

} // namespace zarn
