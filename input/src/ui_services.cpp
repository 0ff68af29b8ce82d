/*
 * Keeps one process-wide table of UI callbacks, which starts out as the defaults. Installing
 * services and resetting both assign into that same table, so references handed out earlier see
 * the new entries. No lock guards it.
 */
#include "ui.hpp"

namespace zarninput {

namespace {
// Built on the first call, so it does not depend on the order in which static objects are
// initialized.
UiServices& table() {
    static UiServices s = detail::default_ui_services();
    return s;
}
} // namespace

void set_ui_services(const UiServices& services) {
    UiServices& s = table();
    const UiServices defaults = detail::default_ui_services();
    // An entry left empty gets the default, not the one installed before, so a second call with a
    // partial set drops the earlier callbacks.
    auto pick = [](auto given, auto fallback) { return given ? given : fallback; };
    s.queue_event = pick(services.queue_event, defaults.queue_event);
    s.is_context_capturing_input = pick(services.is_context_capturing_input, defaults.is_context_capturing_input);
    s.is_mouse_active = pick(services.is_mouse_active, defaults.is_mouse_active);
    s.activate_mouse_mode = pick(services.activate_mouse_mode, defaults.activate_mouse_mode);
    s.general_option = pick(services.general_option, defaults.general_option);
    s.open_quit_game_prompt = pick(services.open_quit_game_prompt, defaults.open_quit_game_prompt);
    s.toggle_window_mode = pick(services.toggle_window_mode, defaults.toggle_window_mode);
    s.drop_files = pick(services.drop_files, defaults.drop_files);
    s.refresh_mod_menu = pick(services.refresh_mod_menu, defaults.refresh_mod_menu);
    s.close_assign_players_modal = pick(services.close_assign_players_modal, defaults.close_assign_players_modal);
    s.refresh_controls_page = pick(services.refresh_controls_page, defaults.refresh_controls_page);
    s.is_game_started = pick(services.is_game_started, defaults.is_game_started);
    s.quit_game = pick(services.quit_game, defaults.quit_game);
}

const UiServices& detail::ui() { return table(); }
void detail::reset_ui_services() { table() = default_ui_services(); }

} // namespace zarninput
