// Loading a code mod's code: its symbol file read and its sections placed in RDRAM, then its
// host code made (a native library or a live translation) and its functions registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "n64zarn/symbol_file.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_context.hpp"

namespace zarn::mods {

// RDRAM above this vram is the mod heap's and beyond; no section may be placed past it.
inline constexpr uint32_t kModPlacementLimit = 0xA0000000u;

// Reads "mod_syms.bin" and "mod_binary.bin", copies the mod's sections to RDRAM from
// `load_address` on and relocates their data words, numbers the mod's events and registers its
// hook slots. A failure leaves the context and the mod as they were (RDRAM past `load_address`
// may have been written).
CodeModLoadError load_mod_symbols(ModContext& context, uint8_t* rdram, const N64Zarn::BaseSectionLookup& section_rom_map,
                                  ModHandle& mod, uint32_t load_address, bool code_image_present, uint32_t& used);

// Makes the mod's code handle and registers every mod function at its placed vram. A failure
// leaves no code handle and no function registered.
CodeModLoadError load_mod_code(ModContext& context, ModHandle& mod, uint32_t base_event_index, std::string& detail);

// Removes what the two steps above gave the mod and the function lookup.
void discard_mod_code(ModHandle& mod);

// Both steps over the code mods (opened-mod indices) in order. A mod that fails is reported and
// dropped, leaving nothing of it registered, and the others are loaded without it. On return the
// event and hook slot tables are sized for the mods that loaded, whose indices stay in `code_mods`.
std::vector<ModLoadErrorDetails> load_code_mods(ModContext& context, uint8_t* rdram,
                                                const N64Zarn::BaseSectionLookup& section_rom_map,
                                                std::vector<size_t>& code_mods, uint32_t load_address,
                                                bool code_image_present, uint32_t& used);

} // namespace zarn::mods
