// A UI for the input library's tests: options and capture set by the test, queued events and
// screen calls recorded.
#pragma once

#include "zarninput/ui_services.hpp"

#include <SDL2/SDL_events.h>

#include <map>
#include <string>
#include <vector>

namespace zarninput::test {

// A single instance behind get() holds both the answers given to the library and the record of its
// calls. The callbacks capture nothing, so they can reach the test's data only through that
// instance.
struct FakeUi {
    std::map<std::string, double> options;
    bool capturing = false;
    bool mouse_active = false;
    std::vector<SDL_Event> queued;
    // Screen callbacks share this list, so a test can check their order as well as their number;
    // queued events are kept apart in queued.
    std::vector<std::string> calls;
    std::vector<std::filesystem::path> dropped;

    static FakeUi& get() {
        static FakeUi ui;
        return ui;
    }
    // Fresh fake, handed to the library.
    static FakeUi& install() {
        get() = FakeUi{};
        UiServices s;
        s.queue_event = [](const SDL_Event& e) { get().queued.push_back(e); };
        s.is_context_capturing_input = [] { return get().capturing; };
        s.is_mouse_active = [] { return get().mouse_active; };
        s.activate_mouse_mode = [] { get().calls.push_back("activate_mouse_mode"); };
        // An id missing from options gives nullopt, so an unset option stays distinct from one set
        // to 0.
        s.general_option = [](const std::string& id) -> std::optional<double> {
            auto it = get().options.find(id);
            if (it == get().options.end()) return std::nullopt;
            return it->second;
        };
        s.open_quit_game_prompt = [] { get().calls.push_back("open_quit_game_prompt"); };
        s.toggle_window_mode = [] { get().calls.push_back("toggle_window_mode"); };
        // The call is logged each time, but dropped keeps just the files of the latest call.
        s.drop_files = [](const std::vector<std::filesystem::path>& files) {
            get().calls.push_back("drop_files");
            get().dropped = files;
        };
        s.refresh_mod_menu = [] { get().calls.push_back("refresh_mod_menu"); };
        s.close_assign_players_modal = [] { get().calls.push_back("close_assign_players_modal"); };
        s.refresh_controls_page = [] { get().calls.push_back("refresh_controls_page"); };
        set_ui_services(s);
        return get();
    }
};

} // namespace zarninput::test
