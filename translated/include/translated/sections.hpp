// The translated code sections of the game and its entry function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn/abi.hpp"

namespace translated {

constexpr size_t kTotalSectionCount = 4;
// Where the sections are built to run: the entry stub, the main segment, and the overlay area the
// front end and the match share, one at a time.
constexpr uint32_t kEntryVram = 0x80000400, kMainVram = 0x80000450, kOverlayVram = 0x80088000;
// The main segment's bss, which the entry stub clears: section bounds, not data (the data in it
// stand in the main segment's data list).
constexpr uint32_t kMainBssStart = 0x8004A060, kMainBssEnd = 0x80072CB8;
// Section 0 entry stub, 1 main segment, 2 front-end overlay, 3 match overlay.
std::span<SectionTableEntry> section_table();

} // namespace translated

// The ROM entry point at 0x80000400.
void func_80000400(uint8_t* rdram, RegisterContext* ctx);
inline void game_entry(uint8_t* rdram, RegisterContext* ctx) { func_80000400(rdram, ctx); }
