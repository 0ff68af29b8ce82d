// The frontend overlay's functions, in ascending offset order (only the entry's stand-in yet).
#include "section_funcs.hpp"

namespace translated {
std::span<FuncEntry> frontend_section_funcs() { return frontend_standin_funcs(); }
} // namespace translated
