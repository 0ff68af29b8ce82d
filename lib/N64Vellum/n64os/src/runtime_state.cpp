#include "n64os/runtime.hpp"

#include "n64os/threads.hpp"
#include "platform/platform.hpp"
#include "runtime_internal.hpp"

#include <atomic>
#include <semaphore>
#include <stdexcept>

namespace n64os {

namespace {
// Read on every OS call of a game thread: on a cache line of its own.
struct alignas(64) ExitFlag {
    std::atomic<bool> value{false};
};
ExitFlag g_exit_flag_line;
std::atomic<bool>& g_exit_flag = g_exit_flag_line.value;
thread_local bool t_is_game_thread = false;
thread_local std::string t_thread_name;

// Never destroyed: a detached thread may still wait on it during static destruction.
std::counting_semaphore<>& renderer_shutdown_semaphore() {
    static auto* s = new std::counting_semaphore<>(0);
    return *s;
}
} // namespace

void signal_renderer_shutdown() { renderer_shutdown_semaphore().release(); }
void wait_renderer_shutdown() { renderer_shutdown_semaphore().acquire(); }

void request_exit() {
    g_exit_flag.store(true);
    g_exit_flag.notify_all();
    // A game thread waiting to run, or idling on the external queue, would otherwise sleep until
    // a hand-over or the next message.
    wake_game_threads();
    wake_external_waiter();
}
bool exit_requested() { return g_exit_flag.load(); }
void wait_for_exit_request() { g_exit_flag.wait(false); }

void set_native_thread_name(std::string_view name) {
    t_thread_name.assign(name);
    platform::set_current_thread_name(name);
}

std::string native_thread_name() { return t_thread_name; }

void set_native_thread_priority(int level) {
    if (level < 0 || level > 4) throw std::runtime_error("Invalid thread priority!");
}

void mark_game_thread() { t_is_game_thread = true; }
bool is_game_thread() { return t_is_game_thread; }

} // namespace n64os
