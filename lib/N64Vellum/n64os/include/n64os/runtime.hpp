// Entry points of the N64 OS layer used by the runtime's start and shutdown.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "n64os/callbacks.hpp"

namespace n64os {

// Raised to end the calling game thread.
struct thread_terminated : std::exception {
    const char* what() const noexcept override { return "game thread terminated"; }
};

// Stores the host tables with their owners; called once by the runtime's start. The input table's
// owner is the serial bus, a layer up: the runtime's start hands it over itself.
void runtime_preinit(const RspTaskHooks& rsp_hooks, const renderer::RendererCallbacks& renderer,
                     const AudioCallbacks& audio, const GfxCallbacks& gfx, const EventsCallbacks& events,
                     const ErrorCallbacks& error, const ThreadsCallbacks& threads);
// Starts the runtime's threads; called on the "Game Start Thread".
void runtime_init(uint8_t* rdram, WindowHandle window);
void join_event_threads();
// The kernel ids of the event threads started so far, for a wait on their end.
std::vector<int32_t> event_thread_ids();
// Waits for every game thread to end (see wait_for_threads_to_end) and joins the cleanup thread;
// false when a game thread still runs game code (caught in a loop without OS calls): it is left.
bool join_cleanup_thread();

// The process-wide exit flag: once set, the runtime's loops end.
void request_exit();
bool exit_requested();

void set_native_thread_name(std::string_view name);
// Validates a runtime thread's level (0..4); no OS priority is applied.
void set_native_thread_priority(int level);
void mark_game_thread();
bool is_game_thread();

// Queues a configuration update for the "Gfx Thread".
void queue_update_config_action();

} // namespace n64os

namespace n64os {
// Given once by the runtime's start after its main loop; the "Gfx Thread" waits for it before
// shutting its render context down.
void signal_renderer_shutdown();
void wait_renderer_shutdown();
} // namespace n64os
