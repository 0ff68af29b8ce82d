// Shared inside the OS layer only.
#pragma once

#include <string>

namespace n64os {

using ThreadNameCallback = std::string (*)(const void* thread_record);
void set_thread_name_callback(ThreadNameCallback callback);

// A created game thread counts as running game code from the moment it is resumed until it
// blocks, parks or ends; shutdown waits for that count to reach 0 before RDRAM goes.
void enter_game_code();
void leave_game_code();

// True when the calling game thread must stop (exit flag, or a reset of the game threads).
bool must_stop();
// Blocks until the exit flag is set.
void wait_for_exit_request();

// Wakes every game thread that waits to run: asked for the exit, each one ends at its wake-up.
void wake_game_threads();

// Wakes a game thread blocked on the external queue (it then checks whether it must stop).
void wake_external_waiter();
// Drops every message still waiting in the external queue.
void discard_external_messages();

} // namespace n64os
