// The launcher: the first screen, in a UI context of its own. It shows the title or the game's
// logo, a column of options and the program version; its start option loads the ROM until one is
// stored and then starts the game, through the game mode menu when enabled mods offer modes.
#pragma once

#include "zarnui/elements.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zarnui {

class GameModeMenu;

class GameOptionsMenu : public Element {
public:
    GameOptionsMenu(ResourceId id, Element* parent, std::string game_id, std::string mod_game_id,
                    std::string display_name, std::span<const uint8_t> thumbnail, int32_t alignment);
    ~GameOptionsMenu() override = default;
    std::string_view get_type_name() override { return "GameOptionsMenu"; }

    GameOption* add_option(const std::string& text, std::function<void()> on_click);
    GameOption* add_start_game_or_load_rom_option(const std::string& load_rom_text, const std::string& start_game_text);
    GameOption* add_setup_controls_option(const std::string& text);
    GameOption* add_settings_option(const std::string& text);
    GameOption* add_mods_option(const std::string& text);
    GameOption* add_exit_option(const std::string& text);
    // Asks for a ROM file and stores it; on_done(true) once one was accepted.
    void select_rom(std::function<void(bool)> on_done);

    std::vector<GameOption*> options;
    GameOption* start_option = nullptr;
    std::string game_id;
    std::string mod_game_id;
    std::string display_name;
    std::span<const uint8_t> thumbnail;
    bool rom_valid = false;
    int32_t alignment = 0;

private:
    GameOption* add_config_option(const std::string& text, const char* tab_id);
};

class LauncherMenu : public Element {
public:
    LauncherMenu(ResourceId id, Element* parent);
    ~LauncherMenu() override = default;
    std::string_view get_type_name() override { return "LauncherMenu"; }

    void remove_default_title();
    GameOptionsMenu* init_game_options_menu(std::string game_id, std::string mod_game_id, std::string display_name,
                                            std::span<const uint8_t> thumbnail, int32_t alignment);
    void show_game_mode_menu(const std::string& game_id, const std::string& display_name,
                             std::span<const uint8_t> thumbnail);
    void build_default_content();

    Element* background = nullptr;
    Element* menu_container = nullptr;
    Label* version_label = nullptr;
    Element* title_container = nullptr;
    GameOptionsMenu* game_options_menu = nullptr;
    GameModeMenu* game_mode_menu = nullptr;
};

// Before the UI initialises: builds the launcher's content in place of the default builder.
void register_launcher_init_callback(std::function<void(LauncherMenu*)> callback);
// The UI initialisation's first screen: the launcher context and its menu.
void init_launcher_menu();
ContextId get_launcher_context_id();
// The one launcher menu; null before init_launcher_menu.
LauncherMenu* get_launcher_menu();

// What a build without a ROM digest asks of its user; the log at start says it too.
inline constexpr const char* kRomDigestAdvice =
    "run tools/rom-digest on your ROM and build with the line it prints (ZARN_ROM_DIGEST=0x... tools/run)";

// The text the ROM check's result shows ("" for a good ROM). A build without a digest refuses the
// right game as another version: it says why instead.
std::string rom_error_message(int32_t result, bool build_has_digest = true);

} // namespace zarnui
