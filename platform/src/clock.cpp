#include "platform/clock.hpp"

namespace platform {

namespace {
// Taken during static initialisation too, so that counts run from the process's start even when
// nothing asks for the time until later.
[[maybe_unused]] const std::chrono::steady_clock::time_point g_start_at_load = process_start_time();
} // namespace

std::chrono::steady_clock::time_point process_start_time() {
    static const std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    return t;
}

int64_t nanoseconds_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - process_start_time())
        .count();
}

} // namespace platform
