// The event threads: the "Gfx Thread" with its renderer action queue, the "SP Task Thread"
// and the "VI Thread"; task submission from the game.
#pragma once

#include <cstdint>

#include "n64os/callbacks.hpp"

namespace n64os {

// Stored by the runtime's pre-initialisation.
void set_rsp_task_hooks(const RspTaskHooks& hooks);
void set_events_callbacks(const EventsCallbacks& callbacks);

// Starts the "Gfx Thread" and the "SP Task Thread", waits for both, then the "VI Thread".
// A renderer that cannot be set up is reported and raises std::runtime_error.
void init_events(uint8_t* rdram, WindowHandle window);
// Graphics tasks (type 1) go to the "Gfx Thread", every other task to the "SP Task Thread".
void osSpTaskStartGo(uint8_t* rdram, uint32_t task);
// Graphics tasks the "Gfx Thread" has completed.
uint32_t graphics_tasks_completed();
// Screen updates (the VI's registers handed to the render context, which shows them) the "Gfx
// Thread" has run: a test waits on these to know a picture has reached the window.
uint32_t screen_updates_shown();
// Blocks until the renderer can draw the game's frames without making anything on their way (its
// context's ready_to_draw, which the "Gfx Thread" asks between its actions); false when the
// program is told to end first.
bool wait_until_renderer_ready();

} // namespace n64os
