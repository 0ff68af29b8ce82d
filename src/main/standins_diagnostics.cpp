// Stand-ins for the diagnostic aids (crash backtraces, frame capture, sampler, write watch)
// until they are built: nothing is installed or started.
#include "host_callbacks.hpp"

namespace krv {

void install_crash_handlers() {}
void arm_renderdoc_capture() {}
void start_diagnostic_threads() {}

} // namespace krv
