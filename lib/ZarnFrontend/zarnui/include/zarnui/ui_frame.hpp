// The UI frame over the game: the renderer's three hooks, the SDL event queue from the main
// thread, the shown-context stack with its input modes and focus rules, and image hand-over.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "facet/render_interface.hpp"
#include "zarnui/ui_context.hpp"

namespace Rml {
class Element;
}

namespace zarnui {

void install_render_hooks();
void ui_init_hook(facet::RenderInterface* render_interface, facet::RenderDevice* device);
void ui_draw_hook(facet::RenderCommandList* command_list, facet::RenderFramebuffer* framebuffer);
void ui_deinit_hook();

// Main thread: copies an SDL event for the next frame.
void queue_event(const SDL_Event& event);
// After a modal window of its own (a file dialog) the keys that answered it, and their release
// and repeats, still reach the program's window: key events stamped before the given SDL tick
// count are dropped.
void drop_key_events_before(uint32_t sdl_ticks);
// The same for a window of the program's own that has just closed (a file dialog, an error box):
// the keys pressed while it was up, and those that answered it, belong to it.
void drop_keys_of_closed_window();
// A window of the program's own has just closed over its window (a file dialog, a message box):
// until the next frame is presented, the program's window still shows that window's picture.
void note_window_closed();
// Inside the UI's frame while the window still shows a closed window's picture, `show` (a window
// of its own, such as an error box) is kept for the start of the next frame, once this one has been
// presented, and the answer is true; otherwise nothing is kept and the answer is false.
bool show_after_redraw(std::function<void()> show);
void queue_image_from_bytes(const std::string& src, std::vector<char> bytes);
bool release_image(const std::string& src);

void show_context(ContextId context);
void hide_context(ContextId context);
bool is_context_shown(ContextId context);
bool is_context_capturing_input();
bool is_context_capturing_mouse();
bool is_controller_active();
bool is_mouse_active();
void enter_mouse_mode();
Rml::Element* find_autofocus_element(Rml::Element* start);

// Whether the UI has something new to draw (queued input, a change made to a context from outside
// the frame, an element that animates, the moments after input) although the picture under it
// did not change; the renderer context presents a frame for it then, and otherwise the UI costs
// nothing while it sits still.
bool ui_wants_frame();
// Marks the UI as changed; inside the UI's own frame it does nothing (the frame draws it).
void request_ui_frame();
// Asks for one more frame even from inside the UI's frame (something it can only show next time).
void request_next_ui_frame();

// The game's window, whose size the UI starts with.
void set_ui_window(SDL_Window* window);
// Whether a game runs (the runtime's answer); unset: no game.
void set_game_started_query(bool (*is_game_started)());

// The parts of the frame the hook runs before drawing, for tests: routing the queued events,
// key repeat, the input mode and the shown contexts' update passes, at the given time.
void process_ui_input(uint64_t now_ticks);
// 100-ns ticks of the steady clock.
uint64_t ui_ticks_now();

} // namespace zarnui
