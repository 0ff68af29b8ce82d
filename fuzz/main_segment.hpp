// The main segment's translated routines at their addresses, as a game start registers them (the
// runtime's OS entries aside): the routines a target runs reach one another through the registry.
#pragma once

#include "section_funcs.hpp"
#include "translated/sections.hpp"
#include "zarn/registry.hpp"

namespace game_fuzz {

inline void register_main_segment() {
    for (const FuncEntry& e : translated::main_section_funcs())
        if (e.size != 0) zarn::register_function_at(translated::kMainVram + e.offset, e.func);
}

} // namespace game_fuzz
