// What the input library asks of the UI, its settings and the game's runtime. All of them sit above
// the input library, so the UI hands these in at start-up; until it does, each entry does what a
// program without UI or game would (nothing is queued or captured, there are no general options,
// no game has started).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

typedef union SDL_Event SDL_Event;

namespace zarninput {

struct UiServices {
    // UI framework
    void (*queue_event)(const SDL_Event& event) = nullptr;
    bool (*is_context_capturing_input)() = nullptr;
    bool (*is_mouse_active)() = nullptr;
    void (*activate_mouse_mode)() = nullptr;
    // A number-valued option of the "general" group; nothing when the group or option is absent.
    std::optional<double> (*general_option)(const std::string& id) = nullptr;

    // UI screens
    void (*open_quit_game_prompt)() = nullptr;
    void (*toggle_window_mode)() = nullptr;
    void (*drop_files)(const std::vector<std::filesystem::path>& files) = nullptr;
    void (*refresh_mod_menu)() = nullptr;
    void (*close_assign_players_modal)() = nullptr;
    // The controls page's refresh, when the page exists.
    void (*refresh_controls_page)() = nullptr;

    // The runtime: closing the window quits a game that has not started, and the mouse is
    // captured only while one runs.
    bool (*is_game_started)() = nullptr;
    void (*quit_game)() = nullptr;
};

// Main thread, before the first event is polled. Entries left null keep their default.
void set_ui_services(const UiServices& services);

} // namespace zarninput
