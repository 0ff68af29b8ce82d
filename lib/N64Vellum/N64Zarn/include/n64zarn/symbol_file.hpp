// Reader of a code mod's "mod_syms.bin": checks every count, offset and size against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "n64zarn/context.hpp"

namespace N64Zarn {

enum class SymbolFileResult : uint32_t {
    ok = 0,
    bad_magic = 1,
    bad_version = 2,
    malformed = 3,
    code_out_of_bounds = 4,
};

// ROM address of each base-game section to its section index.
using BaseSectionLookup = std::unordered_map<uint32_t, uint16_t>;

SymbolFileResult parse_mod_symbols(const uint8_t* syms, size_t syms_size, const uint8_t* binary, size_t binary_size,
                                   const BaseSectionLookup& base_sections, ModSymbolContext& out);

} // namespace N64Zarn
