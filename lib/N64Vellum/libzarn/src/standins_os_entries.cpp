// Stand-in until the replaced OS functions are built: no address is served by the runtime.
#include "zarn/os_entries.hpp"

namespace zarn {
std::span<const RuntimeFunc> replaced_os_functions() { return {}; }
} // namespace zarn
