/*
 * Gathers the sections' ROM offsets, RAM addresses, sizes and function lists into one table.
 */
#include "translated/sections.hpp"

#include "section_funcs.hpp"

namespace translated {

namespace {
SectionTableEntry make(uint32_t rom, uint32_t ram, uint32_t size, std::span<FuncEntry> funcs, uint64_t index) {
    // An empty list gives a null pointer with count 0.
    return {rom, ram, size, funcs.empty() ? nullptr : funcs.data(), funcs.size(), nullptr, 0, index};
}
} // namespace

std::span<SectionTableEntry> section_table() {
    // Built on the first call and shared by later ones; the last two rows have the same RAM
    // address, so that alone cannot tell them apart.
    static SectionTableEntry table[kTotalSectionCount] = {
        make(0x1000, kEntryVram, 0x50, entry_section_funcs(), 0),
        make(0x1050, kMainVram, 0x2A2F0, main_section_funcs(), 1),
        make(0xF1AF80, kOverlayVram, 0x3A2C0, frontend_section_funcs(), 2),
        make(0xF6D170, kOverlayVram, 0x60360, match_section_funcs(), 3),
    };
    return table;
}

} // namespace translated
