// What the library meets before the UI hands in its services (and in tests without a UI): no
// context captures input, the mouse mode is off, the general options do not exist yet, and none
// of the screens that would open or refresh exists, and no game has started.
#include "ui.hpp"

namespace zarninput::detail {

namespace {
void no_event(const SDL_Event&) {}
bool no() { return false; }
void nothing() {}
std::optional<double> no_option(const std::string&) { return std::nullopt; }
void no_files(const std::vector<std::filesystem::path>&) {}
} // namespace

UiServices default_ui_services() {
    UiServices s;
    s.queue_event = no_event;
    s.is_context_capturing_input = no;
    s.is_mouse_active = no;
    s.activate_mouse_mode = nothing;
    s.general_option = no_option;
    s.open_quit_game_prompt = nothing;
    s.toggle_window_mode = nothing;
    s.drop_files = no_files;
    s.refresh_mod_menu = nothing;
    s.close_assign_players_modal = nothing;
    s.refresh_controls_page = nothing;
    s.is_game_started = no;
    s.quit_game = nothing;
    return s;
}

} // namespace zarninput::detail
