// Stand-in for what the settings ask of the renderer context until the context answers it: every
// MSAA level the settings offer counts as supported.
#include "zarnui/config.hpp"

namespace zarnui::renderer {

int get_highest_msaa_level() { return 2; }

} // namespace zarnui::renderer
