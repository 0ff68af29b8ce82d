// What the program's start uses of the UI: program identity and folders, fonts and images,
// the launcher's content, the configuration tabs, the error box and the render context.
// The launcher and the renderer context are still stand-ins (src/core/standins.cpp,
// src/core/standins_prism_context.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "n64os/renderer_context.hpp"
#include "zarnui/config.hpp"
#include "zarnui/element.hpp"
#include "zarnui/elements.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/style.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

namespace zarnui {


class GameOptionsMenu {
public:
    void add_start_game_or_load_rom_option(const std::string& load_rom_text, const std::string& start_game_text);
    void add_setup_controls_option(const std::string& text);
    void add_settings_option(const std::string& text);
    void add_exit_option(const std::string& text);
    const std::vector<std::string>& options() const { return options_; }

private:
    std::vector<std::string> options_;
};

class LauncherMenu {
public:
    void remove_default_title();
    bool has_default_title() const { return default_title_; }
    GameOptionsMenu& init_game_options_menu(const std::string& game_id, const std::string& mod_game_id,
                                            const std::string& display_name, std::span<const uint8_t> thumbnail,
                                            int last_param);
    GameOptionsMenu* game_options_menu() { return options_menu_.get(); }

private:
    bool default_title_ = true;
    std::unique_ptr<GameOptionsMenu> options_menu_;
};

void register_launcher_init_callback(std::function<void(LauncherMenu&)> callback);
std::function<void(LauncherMenu&)> launcher_init_callback();


namespace renderer {
std::unique_ptr<n64os::renderer::RendererContext> create_prism_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                       bool developer_mode);
} // namespace renderer

} // namespace zarnui
