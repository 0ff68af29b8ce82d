// Waiting for threads asked to end. A thread that is to end must first get the processor, which on
// a busy machine can take seconds: the wall clock alone cannot tell such a thread from a hung one.
// The kernel can: a thread caught in a loop uses processor time without ending, a blocked one
// (a modal dialog, a lost wake-up) sleeps while nothing else of the process runs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace n64os {

// The calling thread's id in the kernel (its entry under /proc/self/task).
int32_t native_thread_id();

struct EndWaitLimits {
    // A watched thread that has used this much processor time since the wait began without the
    // end coming is caught in a loop; below 0: no such limit.
    int64_t cpu_ms = -1;
    // The wait gives up once this much time has passed in which no thread of the process but the
    // waiter was running or ready to run: what is waited for can no longer come.
    int64_t idle_ms = 800;
    // A hang guard only, far above what the slowest machine needs.
    int64_t guard_ms = 60000;
};

// Waits until `ended` holds; false when the wait gave up by one of the limits. `watched` names
// the kernel ids of the threads whose end is waited for (those still alive; an id that has gone
// is ignored).
bool wait_for_threads_to_end(const std::function<bool()>& ended, const std::function<std::vector<int32_t>()>& watched,
                             const EndWaitLimits& limits);

} // namespace n64os
