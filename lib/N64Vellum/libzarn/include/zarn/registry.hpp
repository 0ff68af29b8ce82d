// The function registry: which translated function runs at each game address, overlay
// switching on cartridge DMA, and the name tables through which mods reach the runtime.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "zarn/abi.hpp"

namespace zarn {

using ModExportFunc = void (*)(uint8_t* rdram, RegisterContext* ctx);
using IndexedModExportFunc = void (*)(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index);

// The extra-address pseudo-section, looked up by address instead of offset.
constexpr uint16_t kExtraAddressSection = 0xFFFE;

// Ends the process after a call found no routine at its address (its line already written): an
// abort in a fuzz target, so that libFuzzer keeps the input that led there, else exit status 1.
[[noreturn]] void end_for_missing_routine();

void register_overlays(std::span<SectionTableEntry> sections, size_t total_section_count);
void reset_function_registry();
void register_sections_in_range(uint32_t rom_start, uint32_t load_addr, uint32_t length);
void register_boot_resident_overlays(uint32_t rom_start, uint32_t load_addr, uint32_t length);
bool switch_overlay_on_dma(uint32_t rom_offset, uint32_t dest_vram);
// How many overlays DMAs have registered so far; safe to read from any thread (watchers of a
// running game).
uint32_t overlay_switch_count();
void copy_boot_patch_bytes(uint8_t* rdram, uint32_t vram);
std::span<const uint8_t> get_boot_patch_bytes();

// The current address of each section slot (its ram_addr when not loaded).
std::span<const int32_t> section_addresses();

void register_mod_export(const std::string& name, ModExportFunc func);
void register_mod_export_with_index(const std::string& name, IndexedModExportFunc func);
ModExportFunc find_mod_export(const std::string& name);
IndexedModExportFunc find_mod_export_with_index(const std::string& name);
int32_t find_base_event_index(const std::string& name);
size_t get_base_event_count();

const std::unordered_map<uint32_t, uint16_t>& get_sections_by_rom();
uint32_t get_section_vram(uint16_t position);
// The slot of the section at `position` in the section address table.
uint16_t get_section_table_index(uint16_t position);
std::pair<const RelocEntry*, size_t> get_section_relocs(uint16_t position);
void register_function_at(uint32_t vram, TranslatedFunc func);
// The function registered at vram, or null (get_function ends the process instead).
TranslatedFunc find_function(uint32_t vram);
bool get_section_function_entry(uint16_t position, uint32_t offset, FuncEntry* out);
TranslatedFunc get_section_function(uint16_t position, uint32_t offset);
TranslatedFunc get_function_by_rom(uint32_t rom_addr, uint32_t vram);

struct FunctionLocation {
    uint16_t reference_position;
    uint64_t function_index;
};
std::unordered_map<TranslatedFunc, FunctionLocation> build_function_location_map();
uint32_t get_reference_section_vram(uint16_t index);
uint32_t get_reference_section_rom(uint16_t index);
const FuncEntry* get_reference_section_function_entry(uint16_t index, uint64_t function_index);
bool find_reference_function_entry(uint16_t index, uint32_t offset, FuncEntry* out);
const std::unordered_map<uint32_t, uint16_t>& get_reference_sections_by_rom();

} // namespace zarn
