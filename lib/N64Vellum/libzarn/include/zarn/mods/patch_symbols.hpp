// Hooked game functions translated again: the description of which functions to translate, and
// its conversion into a symbol context of the same form as a mod's, so that the ordinary live
// translation runs over game code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "zarn/abi.hpp"

namespace N64Zarn {
struct ModSymbolContext;
}

namespace zarn::mods {

struct HookRegenSection {
    uint32_t rom_addr = 0;
    uint32_t vram = 0;
    uint16_t section_index = 0; // in the runtime's section table
    uint64_t first_function = 0;
    uint64_t first_reloc = 0;
    bool relocatable = false;
};

struct HookRegenFunction {
    uint32_t section_offset = 0;
    uint32_t size = 0;
};

// One relocation as the runtime's section tables hold it.
struct HookRegenReloc {
    uint32_t section_offset = 0;
    uint32_t target_section = 0; // low 16 bits used; 0xFFFC gives the target by symbol index
    uint32_t target_section_offset = 0;
    uint32_t type = 0; // low byte used
};

// The functions to translate again. A section's functions run from its first function to the
// next section's first (the list's end for the last); its relocations likewise.
struct HookRegenContext {
    std::vector<HookRegenSection> sections;
    std::vector<HookRegenFunction> functions;
    std::vector<HookRegenReloc> relocations;
    std::vector<TranslatedFunc> host_entries;       // one per function: where the old code starts
    std::unordered_map<size_t, size_t> entry_hooks; // function index -> hook slot
    std::unordered_map<size_t, size_t> return_hooks;
};
using PatchSet = HookRegenContext;

// Sections become "patch_section_<i>", functions "patch_function_<global index>"; each
// function's words are read from `bytes` at its ROM address (words past the end stay 0).
N64Zarn::ModSymbolContext build_patch_symbol_context(const HookRegenContext& patch, const uint8_t* bytes, size_t size);

} // namespace zarn::mods
