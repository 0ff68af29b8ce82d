// Stand-ins for the cartridge until cartridge DMA is built: the ROM image and plain reads.
#include "zarn/cart.hpp"

#include "zarn/abi.hpp"

#include <cstdio>
#include <mutex>

namespace zarn {

namespace {
std::mutex g_rom_mutex;
std::vector<uint8_t> g_rom;
constexpr uint32_t kCartBase = 0x10000000;
} // namespace

void take_rom_image(std::vector<uint8_t>&& rom) {
    std::lock_guard lock(g_rom_mutex);
    g_rom = std::move(rom);
}

// The span views g_rom's own bytes without a copy, so it holds only until take_rom_image next
// replaces them.
std::span<const uint8_t> rom_image() {
    std::lock_guard lock(g_rom_mutex);
    return g_rom;
}

bool rom_read(uint8_t* rdram, uint32_t dest_vram, uint32_t physical, uint32_t size) {
    std::lock_guard lock(g_rom_mutex);
    if (physical < kCartBase) {
        std::fprintf(stderr, "[hsk][cart] read from non-cartridge address 0x%08X refused\n", physical);
        return false;
    }
    uint64_t off = physical - kCartBase;
    // An offset past the end gives 0 instead of wrapping below zero. With a 0x1000-byte ROM, a
    // read of 0x100 bytes at 0x10000F80 copies the 0x80 that exist and returns false.
    uint64_t avail = off < g_rom.size() ? g_rom.size() - off : 0;
    uint64_t n = size < avail ? size : avail;
    for (uint64_t i = 0; i < n; ++i) rdram_write_u8(rdram, dest_vram + uint32_t(i), g_rom[off + i]);
    return n == size;
}

} // namespace zarn
