// What the input library asks of the UI and its settings. The UI sits above the input library,
// so it hands these in at start-up; until it does, each entry does what a program without UI
// would (nothing is queued or captured, there are no general options).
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
};

// Main thread, before the first event is polled. Entries left null keep their default.
void set_ui_services(const UiServices& services);

} // namespace zarninput
