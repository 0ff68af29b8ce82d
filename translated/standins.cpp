// Stand-ins for main-segment routines not translated yet, at their game addresses. The overlays
// keep theirs beside their own code (frontend/standins.cpp).
#include "section_funcs.hpp"

namespace translated {
// Every main-segment routine is translated now.
std::span<const GameFunc> main_standin_funcs() { return {}; }
} // namespace translated
