/*
 * Fills a table of function values through which the input library reaches the UI, so it can queue
 * events, ask about capture state and open prompts.
 */
#include "zarnui/input_services.hpp"

#include "zarn/runtime.hpp"
#include "zarnui/assign_players_modal.hpp"
#include "zarnui/config.hpp"
#include "zarnui/controls_page.hpp"
#include "zarnui/drop_files.hpp"
#include "zarnui/mod_menu.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_frame.hpp"

namespace zarnui {

zarninput::UiServices input_services() {
    zarninput::UiServices s;
    s.queue_event = queue_event;
    s.is_context_capturing_input = is_context_capturing_input;
    s.is_mouse_active = is_mouse_active;
    s.activate_mouse_mode = enter_mouse_mode;
    s.general_option = config::get_general_number_option;
    s.open_quit_game_prompt = open_quit_game_prompt;
    s.toggle_window_mode = config::toggle_fullscreen;
    s.drop_files = drop_files;
    s.refresh_mod_menu = request_mod_menu_update;
    s.close_assign_players_modal = close_assign_players_modal;
    s.refresh_controls_page = [] {
        // The page is looked up on every call, not when the table is filled, so with no current
        // page the request is simply dropped.
        if (ConfigPageControls* page = ConfigPageControls::current()) page->request_render();
    };
    s.is_game_started = zarn::is_game_started;
    s.quit_game = zarn::quit_game;
    return s;
}

} // namespace zarnui
