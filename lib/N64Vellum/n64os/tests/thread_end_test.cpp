// The wait for threads asked to end: a thread that waits for the processor is waited for however
// long that takes; one caught in a loop, or blocked for good, is given up on.
#include "n64os/thread_end.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One processor the process may use; the threads that compete for it are pinned there.
int one_processor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) return c;
    return 0;
}
void pin_to(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

struct Watched {
    std::atomic<int32_t> id{0};
    std::atomic<bool> ended{false};
    std::thread thread;
    template <class Body>
    explicit Watched(Body body)
        : thread([this, body] {
              id = n64os::native_thread_id();
              body();
              ended = true;
          }) {
        while (id == 0) std::this_thread::yield();
    }
    bool wait(const n64os::EndWaitLimits& limits) {
        return n64os::wait_for_threads_to_end([this] { return ended.load(); },
                                              [this] { return std::vector<int32_t>{id.load()}; }, limits);
    }
};

// A thread that only needs a little processor time but gets none for 600 ms (a busy thread of
// higher weight on its processor, as on a machine at load 50) is waited for, though nothing
// watched runs for far longer than the 100 ms after which a blocked one is left.
TEST(ThreadEnd, AThreadKeptFromTheProcessorIsWaitedForOneInALoopOrBlockedIsLeft) {
    const int processor = one_processor();
    std::atomic<bool> hog_on{true}, hog_started{false};
    std::thread hog([&] {
        pin_to(processor);
        hog_started = true;
        const auto until = Clock::now() + 600ms;
        while (Clock::now() < until) {}
        hog_on = false;
    });
    while (!hog_started) std::this_thread::yield();
    Watched starved([&] {
        pin_to(processor);
        const sched_param idle{0};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        std::this_thread::yield();
        // 200 ms of its own processor time: in the share a busy thread leaves an idle one, longer
        // than the hog runs even where the test itself runs at the lowest priority (a hog at nice
        // 19 leaves it a sixth, where 20 ms of work had ended before the hog).
        // Once the hog has ended the thread takes the usual policy again: at the idle one, other
        // programs busy on its processor would keep it from running for longer than the wait's
        // own bound.
        timespec used{};
        bool usual = false;
        do {
            for (int i = 0; i < 100000; ++i) asm volatile("");
            if (!usual && !hog_on) {
                const sched_param normal{0};
                pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
                usual = true;
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        } while (used.tv_sec == 0 && used.tv_nsec < 200000000);
    });
    const auto start = Clock::now();
    EXPECT_TRUE(starved.wait({1000, 100, 60000}));
    const bool outlived_the_hog = !hog_on.load();
    hog.join();
    starved.thread.join();
    EXPECT_TRUE(outlived_the_hog) << "ended after "
                                  << std::chrono::duration<double, std::milli>(Clock::now() - start).count() << " ms";

    // Caught in a loop: left once it has had 100 ms of processor time.
    std::atomic<bool> stop{false};
    Watched looping([&] {
        while (!stop) {}
    });
    EXPECT_FALSE(looping.wait({100, 60000, 60000}));
    stop = true;
    looping.thread.join();

    // Blocked for good (the wake-up it waits for never comes) while nothing else runs: left after
    // 100 ms of that.
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    Watched blocked([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return go; });
    });
    EXPECT_FALSE(blocked.wait({-1, 100, 60000}));
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    blocked.thread.join();
}

} // namespace
