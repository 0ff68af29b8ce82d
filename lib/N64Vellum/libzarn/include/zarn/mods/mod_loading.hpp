// Loading a code mod's code: its symbol file read and its sections placed in RDRAM, then its
// host code made (a native library or a live translation) and its functions registered.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "n64zarn/symbol_file.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/patch_symbols.hpp"
#include "zarn/registry.hpp"

namespace zarn::mods {

// RDRAM above this vram is the mod heap's and beyond; no section may be placed past it.
inline constexpr uint32_t kModPlacementLimit = 0xA0000000u;

// Reads "mod_syms.bin" and "mod_binary.bin", copies the mod's sections to RDRAM from
// `load_address` on and relocates their data words, numbers the mod's events and registers its
// hook slots. A failure leaves the context and the mod as they were (RDRAM past `load_address`
// may have been written).
CodeModLoadError load_mod_symbols(ModContext& context, uint8_t* rdram,
                                  const N64Zarn::BaseSectionLookup& section_rom_map, ModHandle& mod,
                                  uint32_t load_address, bool code_image_present, uint32_t& used);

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

// Host entries of the program's own patch functions, which a mod replaces only by force.
using PatchedFunctionLocations = std::unordered_map<TranslatedFunc, FunctionLocation>;

// The 12-byte x86-64 jump written over a host entry: mov rax, target; jmp rax.
std::array<uint8_t, 12> absolute_jump(const void* target);
// Writes that jump at `entry`; false when the code cannot be made writable.
bool redirect_host_function(TranslatedFunc entry, const void* target);

// Connects one code mod to the game, the runtime and the other loaded mods: references, imports,
// event callbacks, hooks, section addresses and function replacements.
CodeModLoadError link_mod(ModContext& context, ModHandle& mod, size_t mod_index,
                          const PatchedFunctionLocations& patch_locations, std::string& detail);

// Where an import of an absent optional dependency is bound: ends the program with a message.
// `bound` holds the import index in its upper 32 bits and the mod index in its lower 32 bits.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, RegisterContext* ctx, size_t bound);

// One hooked game function slot; the list handed over is sorted by section ROM address, then vram.
struct BaseHookEntry {
    uint32_t section_rom = 0;
    uint32_t vram = 0;
    bool at_return = false;
    size_t slot = 0;
};

// Describes the hooked functions for translation again; a failure is returned as one entry.
std::vector<ModLoadErrorDetails> build_hook_context(const std::vector<BaseHookEntry>& hooks,
                                                    const N64Zarn::BaseSectionLookup& section_map,
                                                    const PatchedFunctionLocations& patch_locations,
                                                    HookRegenContext& out);
// Translates the functions again with their hook calls and redirects their old host entries to
// the new code; null when the translation or a reference fails.
std::unique_ptr<ModCodeHandle> create_hook_code_handle(const HookRegenContext& context, std::span<const uint8_t> code);
// Both steps; the new code becomes the context's base_hook_code.
std::vector<ModLoadErrorDetails> regenerate_hooked_functions(ModContext& context,
                                                             const std::vector<BaseHookEntry>& hooks,
                                                             const N64Zarn::BaseSectionLookup& section_map,
                                                             const PatchedFunctionLocations& patch_locations,
                                                             std::span<const uint8_t> code_image);

} // namespace zarn::mods
