// The frontend overlay's functions, in ascending offset order (none translated yet).
#include "section_funcs.hpp"

namespace translated {
std::span<FuncEntry> frontend_section_funcs() { return {}; }
} // namespace translated
