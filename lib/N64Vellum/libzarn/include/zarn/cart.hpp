// The cartridge as the runtime's start sees it: the ROM image taken over at game start and
// reads from it into RDRAM. Stand-ins (src/standins_cart.cpp) until cartridge DMA exists.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarn {

void take_rom_image(std::vector<uint8_t>&& rom);
std::span<const uint8_t> rom_image();
// Copies size bytes from the cartridge's physical address (0x10000000 + ROM offset) to the
// game address; a read outside the ROM copies what lies inside and returns false.
bool rom_read(uint8_t* rdram, uint32_t dest_vram, uint32_t physical, uint32_t size);

} // namespace zarn
