// Each section's function table, in ascending offset order, made from the section's routine list.
#pragma once

#include <span>

#include "zarn/abi.hpp"

namespace translated {
std::span<FuncEntry> entry_section_funcs();
std::span<FuncEntry> main_section_funcs();
std::span<FuncEntry> frontend_section_funcs();
std::span<FuncEntry> match_section_funcs();
} // namespace translated
