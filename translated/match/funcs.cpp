// The match overlay's functions, in ascending offset order (only the entry's stand-in yet).
#include "section_funcs.hpp"

namespace translated {
std::span<FuncEntry> match_section_funcs() { return match_standin_funcs(); }
} // namespace translated
