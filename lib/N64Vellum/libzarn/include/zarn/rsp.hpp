// The host RSP as the runtime's start sets it up.
#pragma once

#include "n64os/callbacks.hpp"

namespace zarn {

void store_rsp_microcode_callback(const n64os::RspCallbacks& callbacks);
// Reciprocal-table set-up and the task runner, handed to the OS layer.
n64os::RspTaskHooks rsp_task_hooks();

} // namespace zarn
