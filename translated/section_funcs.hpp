// Each section folder lists its functions in ascending offset order.
#pragma once

#include <span>

#include "zarn/abi.hpp"

namespace translated {
std::span<FuncEntry> entry_section_funcs();
std::span<FuncEntry> main_section_funcs();
std::span<FuncEntry> frontend_section_funcs();
std::span<FuncEntry> match_section_funcs();

// The main segment's functions come from several groups, merged by main_section_funcs.
// Each group lists game addresses (not offsets); order within a group does not matter.
struct GameFunc {
    TranslatedFunc func;
    uint32_t vram;
    uint32_t size; // MIPS bytes; 0 = supplied by the runtime
};
std::span<const GameFunc> main_core_funcs();
// Stand-ins (standins.cpp) until their modules are translated.
std::span<const GameFunc> main_standin_funcs();
std::span<const GameFunc> main_sdk_funcs();
} // namespace translated
