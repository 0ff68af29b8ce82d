// The process's time base: one start time, taken while the program's statics are set up, from
// which the runtime's console counts and the input library's device stamps are both measured.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

std::chrono::steady_clock::time_point process_start_time();
// Steady-clock nanoseconds since process_start_time().
int64_t nanoseconds_since_start();

} // namespace platform
