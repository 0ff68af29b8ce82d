// The time base: one start time fixed before main, the console's CPU count derived from it,
// sleeps, and the timer thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace n64os {

std::chrono::steady_clock::time_point get_start_time();
void time_since_start(int64_t& nanoseconds);
// Steady-clock milliseconds (used for message time stamps and logs).
int64_t steady_time_ms();

// 46.875 counts per microsecond since start.
uint64_t osGetCount();
uint64_t osGetTime();
// The CPU count that corresponds to a time since start.
uint64_t cpu_count_from_nanoseconds(int64_t nanoseconds);

void sleep_milliseconds(uint32_t ms);
void sleep_until(std::chrono::steady_clock::time_point t);

void start_timer_thread(uint8_t* rdram);
// After the exit is asked for: the timer thread ends (it reads the game's timers in RDRAM).
void join_timer_thread();
// Timer actions: bits 0-31 the os_timer's game address, bits 32-39 the kind.
constexpr uint64_t kTimerActionAdd = 0;
constexpr uint64_t kTimerActionRemove = 1;
void post_timer_action(uint32_t timer, uint64_t kind);

} // namespace n64os
