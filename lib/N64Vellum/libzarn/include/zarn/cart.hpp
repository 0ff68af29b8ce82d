// The cartridge bus: the ROM image taken over at game start, reads from it into RDRAM, and the
// PI DMA of the game (ROM reads, SRAM reads and writes) with its completion messages.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zarn/abi.hpp"

namespace zarn {

// os_pi_handle: the fields the cartridge handle sets and the DMA reads.
namespace os_pi_handle {
constexpr uint32_t type = 0x04;   // u8
constexpr uint32_t domain = 0x09; // u8
constexpr uint32_t base = 0x0C;   // u32 bus base address
} // namespace os_pi_handle

// os_io_mesg (24 bytes): the fields read here.
namespace os_io_mesg {
constexpr uint32_t reply_queue = 0x04;
constexpr uint32_t dram_addr = 0x08;
constexpr uint32_t dev_addr = 0x0C;
constexpr uint32_t size = 0x10;
} // namespace os_io_mesg

// The cartridge handle, just past the console's 8 MiB.
constexpr uint32_t kCartHandleVram = 0x80800000;
constexpr uint32_t kSramPhysicalBase = 0x08000000;
constexpr uint32_t kRomPhysicalBase = 0x10000000;

void take_rom_image(std::vector<uint8_t>&& rom);
std::span<const uint8_t> rom_image();
// The same span, under the name the mod loader uses.
inline std::span<const uint8_t> rom_image_span() { return rom_image(); }

// Copies size bytes from the cartridge's physical address (0x10000000 + ROM offset) to the
// game address. A read reaching past the ROM or outside RDRAM is refused whole with a log line:
// nothing is copied and the result is false.
bool rom_read(uint8_t* rdram, uint32_t dest_vram, uint32_t physical, uint32_t size);

// A whole transfer, done when it returns. Direction 0 reads the device into RDRAM, any other
// writes RDRAM to it. The completion (message 0) goes to the reply queue unless it is 0.
void do_dma(uint8_t* rdram, uint32_t reply_queue, uint32_t dram_vram, uint32_t physical, uint32_t size,
            uint32_t direction);

// The game's entries: v0 = the handle's address; a0 handle, a1 request, a2 direction, v0 = 0.
void os_cart_rom_init(uint8_t* rdram, RegisterContext* ctx);
void os_epi_start_dma(uint8_t* rdram, RegisterContext* ctx);

} // namespace zarn
