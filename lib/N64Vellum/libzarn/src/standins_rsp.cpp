// Stand-ins for the host RSP until the microcode interface is built: no task runs.
#include "zarn/rsp.hpp"

namespace zarn {

namespace {
n64os::RspCallbacks g_rsp_callbacks;
}

void store_rsp_microcode_callback(const n64os::RspCallbacks& callbacks) { g_rsp_callbacks = callbacks; }

n64os::RspTaskHooks rsp_task_hooks() { return {}; }

} // namespace zarn
