// The settings as the program's start sets them up, for tests of the screens built on them.
#pragma once

#include "zarnui/assign_players_modal.hpp"
#include "zarnui/config.hpp"
#include "zarnui/prompt.hpp"

namespace zarnui::test {

// The tabs in the program's order (General, Graphics, Controls, Sound), then their files.
inline void create_and_load_program_tabs() {
    config::create_general_tab({true, false, false}, "General");
    config::create_graphics_tab("Graphics");
    config::create_controls_tab("Controls");
    config::create_sound_tab("Sound");
    config::finalize();
}

// What the UI's start builds after the base style sheet and the launcher.
inline void build_settings_screens() {
    init_prompt_elements();
    init_assign_players_modal();
    config::init_modal();
}

} // namespace zarnui::test
