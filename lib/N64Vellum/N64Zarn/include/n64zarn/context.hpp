// A code mod's parsed symbol file with its code: sections, functions, relocations and links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace N64Zarn {

// Section numbers that name no section of the mod.
constexpr uint16_t kSectionEvent = 0xFFFC;
constexpr uint16_t kSectionImport = 0xFFFD;
constexpr uint16_t kSectionAbsolute = 0xFFFE;
constexpr uint16_t kSectionNone = 0xFFFF;

// A record left at its defaults targets section 0, an ordinary section number and not
// kSectionNone, so target_section has to be filled in.
struct RelocRecord {
    uint32_t address = 0;
    uint32_t target_section_offset = 0;
    uint32_t symbol_index = 0;
    uint16_t target_section = 0;
    uint8_t type = 0;
    bool reference_symbol = false;
};

struct Section {
    uint32_t rom_addr = 0;
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<size_t> function_addrs;
    std::vector<RelocRecord> relocs;
    std::string name;
    uint16_t bss_section_index = kSectionNone;
    bool executable = false;
    bool moves_at_load = false;
    bool has_mips32_relocs = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    // Empty means there is no such address, which a plain 0 could not tell from a real one.
    std::optional<uint32_t> got_vram;
};

struct FunctionRecord {
    uint32_t vram = 0;
    uint32_t rom = 0;
    std::vector<uint32_t> words;
    std::string name;
    uint16_t section_index = 0;
    bool ignored = false;
    bool reimplemented = false;
    bool emit_empty_body = false;
    std::unordered_map<int32_t, std::string> text_hooks;
};

struct ImportRecord {
    std::string name;
    // The default names no section of the mod, so it must not be used to index sections.
    uint16_t section_index = kSectionImport;
    uint32_t section_offset = 0;
    bool is_function = true;
    size_t dependency_index = 0;
};

struct DepEventRecord {
    size_t dependency_index = 0;
    std::string name;
};

// HookRecord is this same type, so the compiler cannot tell a hook from a replacement; only the
// list that holds the record does.
struct ReplacementRecord {
    uint32_t func_index = 0;
    uint32_t section_vrom = 0;
    uint32_t vram = 0;
    uint32_t flags = 0;
};
using HookRecord = ReplacementRecord;

struct CallbackRecord {
    size_t function_index = 0;
    size_t dependency_event_index = 0;
};

struct EventRecord {
    std::string name;
    uint16_t section_index = kSectionEvent;
    uint32_t section_offset = 0;
    bool is_function = true;
};

struct BaseSection {
    uint32_t rom_addr = 0;
    uint32_t vram = 0;
    uint32_t size = 0;
    bool moves_at_load = false;
};

struct BaseSymbol {
    std::string name;
    uint32_t vram = 0;
    uint16_t section_index = 0;
};

struct SymbolReference {
    uint16_t section_index = 0;
    size_t index = 0;
};

struct ModSymbolContext {
    std::vector<BaseSection> base_sections;
    std::vector<BaseSymbol> base_symbols;
    std::unordered_map<std::string, SymbolReference> symbols_by_name;
    bool all_base_sections_relocatable = false;
    std::vector<Section> sections;
    // Other members, such as functions_by_name and callbacks, refer to functions by position, so
    // inserting or removing one in the middle would leave those indices on the wrong function.
    std::vector<FunctionRecord> functions;
    std::vector<std::string> ignored_names;
    // A list per address, since functions of different sections can share one vram.
    std::unordered_map<uint32_t, std::vector<size_t>> functions_by_vram;
    std::unordered_map<uint16_t, uint16_t> section_remap;
    std::vector<uint8_t> binary;
    bool accept_symbol_offsets = true;
    bool always_call_by_lookup = false;
    // One index per name: of several functions with the same name, such as static ones from two
    // files, this can hold only one.
    std::unordered_map<std::string, size_t> functions_by_name;
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, size_t> dependencies_by_name;
    std::vector<ImportRecord> imports;
    std::vector<DepEventRecord> dependency_events;
    // One map per dependency, by dependency index, so two dependencies may each have an event of
    // the same name.
    std::vector<std::unordered_map<std::string, size_t>> dependency_events_by_name;
    std::vector<std::unordered_map<std::string, size_t>> imports_by_name;
    std::vector<ReplacementRecord> replacements;
    std::vector<size_t> exported_funcs;
    std::vector<CallbackRecord> callbacks;
    std::vector<EventRecord> events;
    std::vector<HookRecord> hooks;
    bool trace_mode = false;

    ModSymbolContext() = default;
    // Movable but not copyable, so the tables have one owner. CxxGenerator keeps a reference to
    // its context, so moving the context away while a generator is in use leaves it reading a
    // moved-from object.
    ModSymbolContext(ModSymbolContext&&) = default;
    ModSymbolContext& operator=(ModSymbolContext&&) = default;
    ModSymbolContext(const ModSymbolContext&) = delete;
    ModSymbolContext& operator=(const ModSymbolContext&) = delete;

    bool add_dependency(const std::string& name);
    void add_import(std::string name, size_t dependency_index);
    bool add_dependency_event(const std::string& name, size_t dependency_index, size_t& index_out);
    // Both parameters are size_t and come in the opposite order to CallbackRecord's fields, so
    // swapped arguments would compile without complaint.
    bool add_callback(size_t dependency_event_index, size_t function_index);
    void add_event(std::string name);
};

} // namespace N64Zarn
