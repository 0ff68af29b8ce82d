// The time base (one start time per process, the console's CPU count), sleeps, and the timer
// thread that posts expired os_timer messages through the external queue.
#include "n64os/time.hpp"

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "n64os/mesg.hpp"
#include "n64os/runtime.hpp"
#include "os_rdram.hpp"
#include "platform/clock.hpp"

namespace n64os {

namespace {

using Clock = std::chrono::steady_clock;

// os_timer: game offsets.
namespace os_timer {
constexpr uint32_t interval = 0x08; // u64: 0 = one-shot, else the period in counts
constexpr uint32_t value = 0x10;    // u64: the count at which it expires
constexpr uint32_t mq = 0x18;
constexpr uint32_t msg = 0x1C;
} // namespace os_timer

// The process's one time base, shared with the input library's device stamps.
int64_t now_since_start_ns() { return platform::nanoseconds_since_start(); }

// Never destroyed: the timer thread is detached and may still wait on it at exit.
moodycamel::BlockingConcurrentQueue<uint64_t>& timer_actions() {
    static auto* q = new moodycamel::BlockingConcurrentQueue<uint64_t>(192);
    return *q;
}

// The RDRAM the timers live in; the thread outlives any one caller.
std::atomic<uint8_t*> g_timer_rdram{nullptr};
// Posted once the exit is asked for: the thread ends, before RDRAM goes.
constexpr uint64_t kTimerActionStop = uint64_t(0xFF) << 32;
std::mutex g_timer_thread_mutex;
std::thread* g_timer_thread = nullptr; // never destroyed

// Ordered by value, then by record address; one entry per pair.
using TimerSet = std::set<std::pair<uint64_t, uint32_t>>;

void apply_timer_action(TimerSet& timers, uint64_t action) {
    uint8_t* rdram = g_timer_rdram.load();
    const uint32_t timer = uint32_t(action);
    const uint64_t kind = (action >> 32) & 0xFF;
    if (kind != kTimerActionAdd && kind != kTimerActionRemove) return;
    const uint64_t value = osmem::load_u64(rdram, timer + os_timer::value);
    if (kind == kTimerActionAdd)
        timers.insert({value, timer});
    else if (kind == kTimerActionRemove)
        timers.erase({value, timer});
}

void timer_thread_func() {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(3);
    auto& actions = timer_actions();
    TimerSet timers;
    uint64_t action;
    while (!exit_requested()) {
        while (actions.try_dequeue(action)) apply_timer_action(timers, action);
        while (timers.empty() && !exit_requested()) {
            actions.wait_dequeue(action);
            apply_timer_action(timers, action);
        }
        if (exit_requested()) return;
        const auto [value, timer] = *timers.begin();
        timers.erase(timers.begin());

        const int64_t due_ns = int64_t(value * 1000 / 46875) * 1000;
        const int64_t remaining = due_ns - now_since_start_ns();
        if (remaining >= 0) {
            const int64_t wait_us = remaining < 1000 ? 0 : (remaining / 1000000) * 1000;
            if (actions.wait_dequeue_timed(action, wait_us)) {
                timers.insert({value, timer});
                apply_timer_action(timers, action);
                continue;
            }
        }
        uint8_t* rdram = g_timer_rdram.load();
        enqueue_external_message(osmem::load_u32(rdram, timer + os_timer::mq),
                                 osmem::load_u32(rdram, timer + os_timer::msg), false, true);
        const uint64_t interval = osmem::load_u64(rdram, timer + os_timer::interval);
        if (interval != 0) {
            const uint64_t next = interval + osGetCount();
            osmem::store_u64(rdram, timer + os_timer::value, next);
            timers.insert({next, timer});
        }
    }
}

} // namespace

std::chrono::steady_clock::time_point get_start_time() { return platform::process_start_time(); }

void time_since_start(int64_t& nanoseconds) { nanoseconds = now_since_start_ns(); }

int64_t steady_time_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

uint64_t cpu_count_from_nanoseconds(int64_t nanoseconds) { return uint64_t(nanoseconds / 1000) * 46875 / 1000; }

uint64_t osGetCount() { return cpu_count_from_nanoseconds(now_since_start_ns()); }
uint64_t osGetTime() { return osGetCount(); }

void sleep_milliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void sleep_until(std::chrono::steady_clock::time_point t) {
    for (auto now = Clock::now(); now < t; now = Clock::now()) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - now).count();
        sleep_milliseconds(uint32_t((ns + 999999) / 1000000));
    }
}

void start_timer_thread(uint8_t* rdram) {
    // Once per process: the thread ends only with the exit, so a second one would compete for the
    // actions.
    g_timer_rdram.store(rdram);
    std::lock_guard lock(g_timer_thread_mutex);
    if (g_timer_thread == nullptr && !exit_requested()) g_timer_thread = new std::thread(timer_thread_func);
}

void join_timer_thread() {
    std::lock_guard lock(g_timer_thread_mutex);
    if (g_timer_thread == nullptr || !g_timer_thread->joinable() || !exit_requested()) return;
    timer_actions().enqueue(kTimerActionStop);
    g_timer_thread->join();
}

void post_timer_action(uint32_t timer, uint64_t kind) {
    thread_local moodycamel::ProducerToken token(timer_actions());
    timer_actions().enqueue(token, ((kind & 0xFF) << 32) | timer);
}

} // namespace n64os
