// The launcher menu and its options menu.
#include "zarnui/launcher.hpp"

#include "zarnui/config.hpp"

#include "zarnui/game_mode_menu.hpp"
#include "zarnui/mod_menu.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include "zarn/game.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"
#include "zarn/version.hpp"
#include "zarninput/zarninput.hpp"

#include <mutex>

namespace zarnui {

namespace {

// Guards launcher_init_callback only: registration and the copy in init_launcher_menu both take
// it.
std::mutex launcher_mutex;
std::function<void(LauncherMenu*)> launcher_init_callback;
ContextId launcher_context;
// Null until init_launcher_menu has created the menu, so callers of get_launcher_menu test it
// first.
LauncherMenu* launcher_menu = nullptr;

} // namespace

namespace {

// Zero means accepted and gives an empty string. Values without a case, such as 6 or a negative
// number, fall through to the unknown error text.
std::string rom_result_text(int32_t result) {
    switch (result) {
    case 0: return "";
    case 1: return "Failed to open ROM file.";
    case 2: return "This is not a valid ROM file.";
    case 3: return "This ROM is not the correct game.";
    case 4: return "This game isn't supported yet.";
    case 5:
        return "This ROM is the correct game, but the wrong version.\n"
               "This project requires the NTSC-U N64 version of the game.";
    case 7: return "This file is empty (0 bytes): it holds no ROM.";
    case 8: return "The ROM could not be copied into the program's data folder (the log says why).";
    default: return "An unknown error has occurred.";
    }
}

} // namespace

// A build without a digest accepts no image, so a refused image hears that first: for the right
// game it is the whole cause (the digest is what differs), for another image it comes before the
// image's own fault.
std::string rom_error_message(int32_t result, bool build_has_digest) {
    // Only codes 2 to 5 judge the image itself, so only they get the digest text. Without a
    // digest, code 1 still reads "Failed to open ROM file.", while code 3 gives the digest advice
    // followed by its own line, and code 5 gives the advice alone.
    if (build_has_digest || result < 2 || result > 5) return rom_result_text(result);
    std::string text = std::string("This build was made without a ROM digest, so it accepts no ROM image.\nTo play, ") +
                       kRomDigestAdvice + ".";
    if (result != 5) text += "\n" + rom_result_text(result);
    return text;
}

// Must be called before init_launcher_menu, which reads the callback once; a later registration
// does not alter a menu already built.
void register_launcher_init_callback(std::function<void(LauncherMenu*)> callback) {
    std::lock_guard lock(launcher_mutex);
    launcher_init_callback = std::move(callback);
}

ContextId get_launcher_context_id() { return launcher_context; }
LauncherMenu* get_launcher_menu() { return launcher_menu; }

// The context has to be open while elements are created in it. launcher_menu is assigned before
// the callback runs, so code called from there can already use get_launcher_menu.
void init_launcher_menu() {
    launcher_context = create_context();
    launcher_context.open();
    launcher_menu = launcher_context.create_element<LauncherMenu>(launcher_context.get_root_element());
    std::function<void(LauncherMenu*)> callback;
    {
        // The callback is copied under the lock and called after its release: a callback that
        // registers another one would otherwise block on the same non-recursive mutex.
        std::lock_guard lock(launcher_mutex);
        callback = launcher_init_callback;
    }
    if (callback)
        callback(launcher_menu);
    else
        launcher_menu->build_default_content();
    launcher_context.close();
}

LauncherMenu::LauncherMenu(ResourceId rid, Element* parent) : Element(rid, parent, 0u, "div", false) {
    ContextId c = get_current_context();
    set_position(Position::Relative);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    set_background_color_from_theme(ThemeColor::Background1);

    background = c.create_element<Element>(this, 0u, "div", false);
    background->set_position(Position::Absolute);
    background->set_top(0, Unit::Dp);
    background->set_left(0, Unit::Dp);
    background->set_height(100, Unit::Percent);
    background->set_width(100, Unit::Percent);

    title_container = c.create_element<Element>(this, 0u, "div", false);
    title_container->set_position(Position::Absolute);
    title_container->set_top(25, Unit::Percent);
    title_container->set_left(50, Unit::Percent);
    // Top and left place the corner of the title at 50% across and 25% down; moving it back by
    // half its own size puts its centre on that point.
    title_container->set_translate_2d(-50, -50, Unit::Percent);
    title_container->set_width_auto();
    title_container->set_height_auto();
    auto* title =
        c.create_element<Label>(title_container, programconfig::get_program_name(), TypographyPreset::Header1);
    title->set_color_from_theme(ThemeColor::Primary);

    menu_container = c.create_element<Element>(this, 0u, "div", false);
    menu_container->set_position(Position::Absolute);
    menu_container->set_top(24, Unit::Dp);
    menu_container->set_right(24, Unit::Dp);
    menu_container->set_bottom(24, Unit::Dp);
    menu_container->set_left(24, Unit::Dp);

    version_label = c.create_element<Label>(this, "v" + zarn::version_to_string(zarn::get_project_version()),
                                            TypographyPreset::Body);
    version_label->set_position(Position::Absolute);
    version_label->set_bottom(4, Unit::Dp);
    version_label->set_left(4, Unit::Dp);
}

// The pointer is cleared after the removal, so a second call does nothing.
void LauncherMenu::remove_default_title() {
    if (title_container == nullptr) return;
    remove_child(title_container->get_resource_id(), true);
    title_container = nullptr;
}

GameOptionsMenu* LauncherMenu::init_game_options_menu(std::string game_id, std::string mod_game_id,
                                                      std::string display_name, std::span<const uint8_t> thumbnail,
                                                      int32_t alignment) {
    if (game_options_menu != nullptr) {
        // Taken out but kept: the context destroys it with its own elements.
        menu_container->remove_child(game_options_menu->get_resource_id(), false);
        get_current_context().add_loose_element(game_options_menu);
    }
    // mod_game_id is copied here while the other strings are moved, because
    // set_current_mod_game_id still needs it afterwards.
    game_options_menu = get_current_context().create_element<GameOptionsMenu>(
        menu_container, std::move(game_id), mod_game_id, std::move(display_name), thumbnail, alignment);
    set_current_mod_game_id(mod_game_id);
    return game_options_menu;
}

// The mode menu is created on the first call and reused later; each call passes it the game to
// show.
void LauncherMenu::show_game_mode_menu(const std::string& game_id, const std::string& display_name,
                                       std::span<const uint8_t> thumbnail) {
    if (game_options_menu != nullptr) game_options_menu->hide();
    if (game_mode_menu == nullptr) game_mode_menu = get_current_context().create_element<GameModeMenu>(this);
    game_mode_menu->open(game_id, display_name, thumbnail);
}

// Used when no init callback is registered. It builds options for the first registered game only,
// and leaves the menu without options when there is none.
void LauncherMenu::build_default_content() {
    const std::vector<std::string> ids = zarn::registered_game_ids();
    if (ids.empty()) return;
    const zarn::GameEntry* game = zarn::find_game(ids.front());
    if (game == nullptr) return;
    GameOptionsMenu* menu =
        init_game_options_menu(game->game_id, game->mod_game_id, game->display_name, game->thumbnail, 1);
    menu->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    menu->add_setup_controls_option("Controls");
    menu->add_settings_option("Settings");
    menu->add_mods_option("Mods");
    menu->add_exit_option("Exit");
}

GameOptionsMenu::GameOptionsMenu(ResourceId rid, Element* parent, std::string game_id_, std::string mod_game_id_,
                                 std::string display_name_, std::span<const uint8_t> thumbnail_, int32_t alignment_)
    : Element(rid, parent, 0u, "div", false), game_id(std::move(game_id_)), mod_game_id(std::move(mod_game_id_)),
      display_name(std::move(display_name_)), thumbnail(thumbnail_), alignment(alignment_) {
    // Read once, at construction. Afterwards only a successful ROM selection changes it, and it
    // decides both the start option's text and what a click does.
    rom_valid = zarn::has_valid_stored_rom(game_id);
    set_position(Position::Absolute);
    set_display(Display::Flex);
    set_height_auto();
    set_width(50, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_gap(8, Unit::Dp);
    set_align_items(AlignItems::Center);
    set_as_navigation_container(NavigationType::Vertical);
    set_nav_wrapping(true);
    // 0 is bottom left, 1 is centred, 2 is bottom right; another value leaves the menu without
    // offsets. In case 1 only the horizontal shift is needed, since the bottom edge itself is
    // meant to sit at 25%.
    switch (alignment) {
    case 0:
        set_left(24, Unit::Dp);
        set_bottom(24, Unit::Dp);
        break;
    case 1:
        set_left(50, Unit::Percent);
        set_bottom(25, Unit::Percent);
        set_translate_2d(-50, 0, Unit::Percent);
        break;
    case 2:
        set_right(24, Unit::Dp);
        set_bottom(24, Unit::Dp);
        break;
    default: break;
    }
}

// Text alignment follows the menu's corner: 1 centres it, 2 puts it at the end, and everything
// else starts at the left.
GameOption* GameOptionsMenu::add_option(const std::string& text, std::function<void()> on_click) {
    GameOptionAlignment align = GameOptionAlignment::Start;
    if (alignment == 1) align = GameOptionAlignment::Center;
    if (alignment == 2) align = GameOptionAlignment::End;
    GameOption* option = get_current_context().create_element<GameOption>(this, text, std::move(on_click), align);
    options.push_back(option);
    return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_rom_text,
                                                               const std::string& start_game_text) {
    // Created with an empty handler because the real one captures the option pointer, which exists
    // only after this call.
    GameOption* option = add_option(rom_valid ? start_game_text : load_rom_text, [] {});
    option->set_as_primary_focus(true);
    get_current_context().set_autofocus_element(option);
    // rom_valid is tested at the click, not when the handler is made, so the same option loads a
    // ROM first and starts the game on the next click.
    option->set_on_click([this, option, start_game_text] {
        if (rom_valid) {
            set_current_mod_game_id(mod_game_id);
            // With at least one custom game mode mod the player picks a mode first, so this path
            // returns without starting the game or hiding the contexts.
            if (zarn::mods::count_custom_gamemode_mods(mod_game_id, false) > 0) {
                if (LauncherMenu* launcher = get_launcher_menu())
                    launcher->show_game_mode_menu(game_id, display_name, thumbnail);
                return;
            }
            zarninput::ignore_keys_down_now(); // (the Return that chose this is the game's Start too)
            zarn::start_game(game_id, "");
            hide_all_contexts();
            return;
        }
        select_rom([this, option, start_game_text](bool accepted) {
            if (!accepted) return;
            rom_valid = true;
            // Changing the text needs the launcher context open. It is closed again only if it was
            // opened here, so a context the caller had open stays open.
            const bool opened = get_launcher_context_id().open_if_not_already();
            option->set_option_text(start_game_text);
            if (opened) get_launcher_context_id().close();
        });
    });
    start_option = option;
    return option;
}

// tab_id is captured as a bare pointer, so it must outlive the option; the callers here pass
// string literals, which do.
GameOption* GameOptionsMenu::add_config_option(const std::string& text, const char* tab_id) {
    return add_option(text, [this, tab_id] {
        // The order matters: the mod game and the tab are chosen before the modal appears, and the
        // other contexts are hidden first, since hiding them afterwards would take the modal away
        // too.
        set_current_mod_game_id(mod_game_id);
        config::select_config_tab(tab_id);
        hide_all_contexts();
        config::open_config_modal();
    });
}

GameOption* GameOptionsMenu::add_setup_controls_option(const std::string& text) {
    return add_config_option(text, "controls");
}
GameOption* GameOptionsMenu::add_settings_option(const std::string& text) { return add_config_option(text, "general"); }
GameOption* GameOptionsMenu::add_mods_option(const std::string& text) { return add_config_option(text, "mods"); }

GameOption* GameOptionsMenu::add_exit_option(const std::string& text) {
    return add_option(text, [] { zarn::quit_game(); });
}

void GameOptionsMenu::select_rom(std::function<void(bool)> on_done) {
    open_file_dialog([this, &on_done](bool success, const std::filesystem::path& path) {
        if (!success) {
            on_done(false);
            return;
        }
        const auto result = int32_t(zarn::select_rom(path, game_id));
        if (result == 0) {
            on_done(true);
            return;
        }
        const zarn::GameEntry* game = zarn::find_game(game_id);
        // A rom_hash of 0 marks a build without a digest. When the game is not found, the call
        // passes true, and the message is the plain text for the result.
        message_box(rom_error_message(result, game == nullptr || game->rom_hash != 0).c_str());
        on_done(false);
    });
}

} // namespace zarnui
