// Stand-in until the game's SDK routines are translated: the group is empty.
#include "section_funcs.hpp"

namespace translated {
std::span<const GameFunc> main_sdk_funcs() { return {}; }
} // namespace translated
