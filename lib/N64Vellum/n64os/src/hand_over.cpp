#include "hand_over.hpp"

#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace n64os {

namespace {

void futex_wait(std::atomic<int32_t>* word, int32_t expected) {
    // Returns at once when the word no longer holds `expected`; a signal or a spurious wake-up
    // returns too, and the caller looks at the word again.
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake_one(std::atomic<int32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

bool HandOverSemaphore::try_wait() {
    int32_t c = count_.load(std::memory_order_relaxed);
    while (c > 0)
        if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    return false;
}

bool HandOverSemaphore::signal() {
    if (count_.fetch_add(1, std::memory_order_release) >= 0) return false;
    futex_wake_one(&count_);
    return true;
}

void HandOverSemaphore::wait() {
    if (try_wait()) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + kSpin;
    do {
        for (int i = 0; i < 32; ++i) {
            if (count_.load(std::memory_order_relaxed) > 0 && try_wait()) return;
            cpu_relax();
        }
        // Whatever is ready to run on this core (the woken successor, a renderer thread) runs
        // now; with nothing else there it returns at once.
        sched_yield();
    } while (Clock::now() < until);
    // The permit taken ahead: a count of 0 becomes -1, which the next signal turns back to 0.
    if (count_.fetch_sub(1, std::memory_order_acquire) > 0) return;
    while (count_.load(std::memory_order_acquire) < 0) futex_wait(&count_, -1);
}

} // namespace n64os
