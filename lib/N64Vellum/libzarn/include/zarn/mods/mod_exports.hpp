// The host functions mods call by name, and the mod heap they allocate from.
#pragma once

#include <cstdint>
#include <string>

#include "zarn/abi.hpp"

namespace zarn::mods {

// Largest string an export reads from RDRAM; a longer one is cut there.
inline constexpr uint32_t kMaxModStringLength = 1u << 20;

// Reads the zero-terminated string at game address `vram`.
std::string read_mod_string(const uint8_t* rdram, uint32_t vram);
// A new mod-heap block holding `text` and its terminator; 0 when the heap has no room.
uint32_t new_mod_string(uint8_t* rdram, const std::string& text);

// The heap's game address range, for tests; 0 before init_mod_heap.
uint32_t mod_heap_offset();

} // namespace zarn::mods
