// The runtime's pre-initialisation (the host tables go to their owners) and initialisation
// (the runtime's threads start).
#include "n64os/runtime.hpp"
#include "n64os/audio.hpp"
#include "n64os/events.hpp"
#include "n64os/threads.hpp"
#include "n64os/time.hpp"
#include "runtime_internal.hpp"

namespace n64os {

// Each table goes to the module that uses it. The graphics callbacks are accepted but not used,
// and of the thread callbacks only the name lookup is kept.
void runtime_preinit(const RspTaskHooks& rsp_hooks, const renderer::RendererCallbacks& renderer,
                     const AudioCallbacks& audio, const GfxCallbacks&, const EventsCallbacks& events,
                     const ErrorCallbacks& error, const ThreadsCallbacks& threads) {
    set_rsp_task_hooks(rsp_hooks);
    renderer::store_renderer_callbacks(renderer);
    set_audio_callbacks(audio);
    set_events_callbacks(events);
    store_error_callback(error);
    set_thread_name_callback(threads.get_game_thread_name);
}

// Call it on the thread that will go on to make OS calls: the game-thread mark is thread-local, so
// it covers the caller alone.
void runtime_init(uint8_t* rdram, WindowHandle window) {
    mark_game_thread();
    init_events(rdram, window);
    start_timer_thread(rdram);
    ai_default_rate();
    start_cleanup_thread();
}

} // namespace n64os
