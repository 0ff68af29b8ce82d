// Stand-ins for the OS layer's threads until the scheduler, the event threads and the timer
// are built: the tables are stored and no runtime thread is started.
#include "n64os/runtime.hpp"

namespace n64os {

namespace {
RspTaskHooks g_rsp_hooks;
AudioCallbacks g_audio;
InputCallbacks g_input;
EventsCallbacks g_events;
ThreadsCallbacks g_threads;
} // namespace

void runtime_preinit(const RspTaskHooks& rsp_hooks, const renderer::RendererCallbacks& renderer,
                     const AudioCallbacks& audio, const InputCallbacks& input, const GfxCallbacks&,
                     const EventsCallbacks& events, const ErrorCallbacks& error, const ThreadsCallbacks& threads) {
    g_rsp_hooks = rsp_hooks;
    renderer::store_renderer_callbacks(renderer);
    g_audio = audio;
    g_input = input;
    g_events = events;
    store_error_callback(error);
    g_threads = threads;
}

void runtime_init(uint8_t*, WindowHandle) { mark_game_thread(); }

void join_event_threads() {}
void join_cleanup_thread() {}
void queue_update_config_action() {}

} // namespace n64os
