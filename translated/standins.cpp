// Stand-ins for main-segment routines not translated yet, at their game addresses (none are left;
// the overlays have none either).
#include "section_funcs.hpp"

namespace translated {
// Every main-segment routine is translated now.
std::span<const GameFunc> main_standin_funcs() { return {}; }
} // namespace translated
