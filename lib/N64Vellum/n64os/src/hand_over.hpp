// The semaphore a game thread waits on until it may run, and the queue type of the runtime's
// threads whose waits are timed.
#pragma once

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace n64os {

// One waiter (the thread it belongs to), any number of signallers. The thread that hands the
// processor over usually gets it back within microseconds, so a waiter spins a while before it
// sleeps in the kernel; but the successor it has just woken may have been placed on the waiter's
// own core, so the spin yields that core on every round: no thread spins while another one is
// ready to run where it spins.
class HandOverSemaphore {
public:
    HandOverSemaphore() = default;
    HandOverSemaphore(const HandOverSemaphore&) = delete;
    HandOverSemaphore& operator=(const HandOverSemaphore&) = delete;

    // Gives one permit; true when the waiter was asleep and the kernel had to wake it.
    bool signal();
    // Takes a permit, waiting for one.
    void wait();
    // Takes a permit when one is there.
    bool try_wait();
    // The waiter has given up spinning and sleeps (or is about to) until the next signal.
    bool waiter_asleep() const { return count_.load(std::memory_order_relaxed) < 0; }

    // How long a wait spins at most before it sleeps.
    static constexpr std::chrono::microseconds kSpin{30};

private:
    // Permits given and not yet taken; -1 while the waiter sleeps (or is about to) without one.
    std::atomic<int32_t> count_{0};
};

// The blocking queue of a thread that waits with a time-out and looks at its stop flag between
// waits: it sleeps at once instead of spinning first, since its waits mostly run out.
struct TimedWaitTraits : moodycamel::ConcurrentQueueDefaultTraits {
    static const int MAX_SEMA_SPINS = 0;
};
template <class T>
using TimedWaitQueue = moodycamel::BlockingConcurrentQueue<T, TimedWaitTraits>;

} // namespace n64os
