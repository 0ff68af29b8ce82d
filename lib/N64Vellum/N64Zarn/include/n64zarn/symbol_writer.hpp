// Writer of "mod_syms.bin": the tables a mod's build describes, laid out for parse_mod_symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "n64zarn/context.hpp"

namespace N64Zarn {

// Target section values as the file stores them.
constexpr uint32_t kFileTargetEvent = 0xFFFFFFFDu;
constexpr uint32_t kFileTargetImport = 0xFFFFFFFEu;
constexpr uint32_t file_target_local(uint16_t section) { return 0x80000000u | section; }

struct SymbolFileSection {
    struct Function {
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    struct Reloc {
        uint32_t offset = 0;
        uint8_t type = 0;
        uint32_t target_offset = 0;  // or the event or import index
        uint32_t target_section = 0; // a base section's ROM address, or one of the values above
    };
    uint32_t flags = 0;
    uint32_t file_offset = 0;
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<Function> functions;
    std::vector<Reloc> relocs;
};

struct SymbolFileDescription {
    struct Named {
        std::string name;
        uint32_t index = 0; // dependency index, or function index for exports
    };
    std::vector<SymbolFileSection> sections;
    std::vector<std::string> dependencies;
    std::vector<Named> imports;           // index: dependency
    std::vector<Named> dependency_events; // index: dependency
    std::vector<ReplacementRecord> replacements;
    std::vector<Named> exports; // index: function
    std::vector<CallbackRecord> callbacks;
    std::vector<std::string> events;
    std::vector<HookRecord> hooks;
};

std::vector<uint8_t> write_mod_symbols(const SymbolFileDescription& description);

} // namespace N64Zarn
