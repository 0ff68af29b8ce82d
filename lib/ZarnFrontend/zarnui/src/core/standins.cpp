// Stand-ins for the UI framework and screens until they are built: the start-up's calls are
// recorded so the program runs without a UI.
#include "zarnui/zarnui.hpp"

#include <mutex>
#include <stdexcept>

namespace zarnui {

namespace {
// Guards g_launcher_callback, for both registering and reading it.
std::mutex g_mutex;
std::function<void(LauncherMenu&)> g_launcher_callback;

} // namespace


void GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_rom_text,
                                                        const std::string& start_game_text) {
    // Both texts go into one entry with a bar between them, such as "Load|Start", so this option
    // counts once in the list.
    options_.push_back(load_rom_text + "|" + start_game_text);
}
void GameOptionsMenu::add_setup_controls_option(const std::string& text) { options_.push_back(text); }
void GameOptionsMenu::add_settings_option(const std::string& text) { options_.push_back(text); }
void GameOptionsMenu::add_exit_option(const std::string& text) { options_.push_back(text); }

void LauncherMenu::remove_default_title() { default_title_ = false; }
GameOptionsMenu& LauncherMenu::init_game_options_menu(const std::string&, const std::string&, const std::string&,
                                                      std::span<const uint8_t>, int) {
    // Each call replaces the menu. A reference returned by an earlier call dangles from here on
    // and must not be kept.
    options_menu_ = std::make_unique<GameOptionsMenu>();
    return *options_menu_;
}

void register_launcher_init_callback(std::function<void(LauncherMenu&)> callback) {
    std::lock_guard lock(g_mutex);
    g_launcher_callback = std::move(callback);
}
// Returns a copy, so the caller runs the callback without g_mutex held and the callback may itself
// register another. The result is empty until something has been registered, so test it before
// calling.
std::function<void(LauncherMenu&)> launcher_init_callback() {
    std::lock_guard lock(g_mutex);
    return g_launcher_callback;
}


} // namespace zarnui
