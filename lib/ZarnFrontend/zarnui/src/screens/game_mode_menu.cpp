// The game mode menu.
#include "zarnui/game_mode_menu.hpp"

#include "zarnui/launcher.hpp"
#include "zarnui/mod_menu.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"
#include "zarninput/zarninput.hpp"

namespace zarnui {

// Builds the fixed frame: a full-size overlay with a centred body that holds a title, a scrolling
// list and a footer with the back button. No option rows are made here. open() stores the game and
// asks for an update, process_event() then has make_options() fill option_list, and a chosen row
// leads to start_game_mode().
GameModeMenu::GameModeMenu(ResourceId rid, Element* parent)
    : Element(rid, parent, Events::MenuAction | Events::Update, "div", false) {
    ContextId c = get_current_context();
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_position(Position::Absolute);
    set_left(0, Unit::Dp);
    set_top(0, Unit::Dp);
    set_height(100, Unit::Percent);
    set_width(100, Unit::Percent);
    set_background_color_from_theme(ThemeColor::ModalOverlay);

    body = c.create_element<Element>(this, 0u, "div", false);
    body->set_position(Position::Relative);
    body->set_height_auto();
    body->set_width(100, Unit::Percent);
    body->set_max_width(1376, Unit::Dp);
    body->set_as_navigation_container(NavigationType::Vertical);

    auto* header = c.create_element<Element>(body, 0u, "div", false);
    header->set_display(Display::Flex);
    header->set_align_items(AlignItems::Center);
    header->set_justify_content(JustifyContent::Center);
    header->set_height(112, Unit::Dp);
    header->set_width(100, Unit::Percent);
    header->set_gap(16, Unit::Dp);
    c.create_element<Label>(header, "Select Game Mode", TypographyPreset::Header3);

    // The list grows with its rows up to 612 dp and scrolls beyond that. With rows of 136 dp, four
    // fit whole (544 dp) and the remaining 68 dp show half of a fifth.
    auto* scroll = c.create_element<Element>(body, 0u, "div", false);
    scroll->set_position(Position::Relative);
    scroll->set_height_auto();
    scroll->set_max_height(612, Unit::Dp);
    scroll->set_width(100, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);

    option_list = c.create_element<Element>(scroll, 0u, "div", false);
    option_list->set_position(Position::Relative);
    option_list->set_height_auto();
    option_list->set_width(100, Unit::Percent);
    option_list->set_as_navigation_container(NavigationType::Vertical);

    auto* footer = c.create_element<Element>(body, 0u, "div", false);
    footer->set_display(Display::Flex);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_align_items(AlignItems::Center);
    footer->set_height(112, Unit::Dp);
    footer->set_width(100, Unit::Percent);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    auto* left = c.create_element<Element>(footer, 0u, "div", false);
    left->set_flex_grow(1);
    left->set_flex_shrink(1);
    left->set_flex_basis_auto();
    left->set_display(Display::Flex);
    left->set_flex_direction(FlexDirection::Row);
    left->set_justify_content(JustifyContent::FlexStart);
    left->set_align_items(AlignItems::Center);
    auto* back = c.create_element<Button>(left, "Go back", ButtonStyle::Basic, 48u);
    back->set_width_auto();
    back->set_white_space(WhiteSpace::Nowrap);
    back->add_pressed_callback([this] { close(); });
}

// After close() the set of sources is already empty, so this matters when the menu is destroyed
// without having been closed.
GameModeMenu::~GameModeMenu() { release_thumbnails(); }

// Works from the source names make_options() recorded. Clearing the set afterwards makes a
// repeated call do nothing, which the callers rely on: close(), make_options() and the destructor
// may follow one another.
void GameModeMenu::release_thumbnails() {
    for (const std::string& source : thumbnail_sources) release_image(source);
    thumbnail_sources.clear();
}

// The rows are not made here but at a later Update event. thumbnail_ is a view, not a copy, so its
// bytes must stay alive until make_options() has read them.
void GameModeMenu::open(const std::string& game_id_, const std::string& display_name_,
                        std::span<const uint8_t> thumbnail_) {
    game_id = game_id_;
    display_name = display_name_;
    thumbnail = thumbnail_;
    show();
    option_list->clear_children();
    // options points at the rows of option_list, so the two are emptied together; otherwise the
    // search for the scroll target would walk rows of the previous opening.
    options.clear();
    rebuild_pending = true;
    queue_update();
}

// Makes a row for the game itself, then one for each enabled game mode mod, and focuses the latest
// mode's row or, failing that, the game's own. It appends to option_list and options, so both must
// be empty on entry, as open() leaves them.
void GameModeMenu::make_options() {
    release_thumbnails();
    ContextId c = get_current_context();
    // scroll_target_mode has two uses: until a choice is made it names the row to scroll to, and
    // here it takes the chosen mode, which start_game_mode() hands to the runtime.
    auto select = [this](const std::string& mode) {
        scroll_target_mode = mode;
        start_game_mode();
    };
    // The empty string is the mode id of the game's own row, so that row is the target unless the
    // latest mode is found below.
    scroll_target_mode.clear();
    const std::string latest = zarn::mods::get_latest_game_mode();

    const std::string base_source = "?/game/" + game_id + "/thumb";
    // A source is recorded only when bytes were queued for it, so release_thumbnails() releases
    // just what this menu queued. The row gets the source name either way.
    if (!thumbnail.empty()) {
        queue_image_from_bytes(base_source, std::vector<char>(thumbnail.begin(), thumbnail.end()));
        thumbnail_sources.insert(base_source);
    }
    GameModeOption* base = c.create_element<GameModeOption>(option_list, select, "", display_name, base_source);
    options.push_back(base);

    bool found = false;
    for (const zarn::mods::ModDetails& mod : zarn::mods::get_mod_details(get_current_mod_game_id())) {
        if (!mod.custom_gamemode) continue;
        // If latest names a mod that is neither enabled nor auto-enabled, it gets no row, found
        // stays false and the game's own row is focused.
        if (!zarn::mods::is_mod_enabled(mod.mod_id) && !zarn::mods::is_mod_auto_enabled(mod.mod_id)) continue;
        const std::string source = "?/mods/" + mod.mod_id + "/thumb";
        const std::vector<char>& bytes = zarn::mods::get_mod_thumbnail(mod.mod_id);
        if (!bytes.empty()) {
            queue_image_from_bytes(source, bytes);
            thumbnail_sources.insert(source);
        }
        GameModeOption* row =
            c.create_element<GameModeOption>(option_list, select, mod.mod_id, mod.display_name, source);
        options.push_back(row);
        if (!latest.empty() && mod.mod_id == latest) {
            // Set before focus(), because the row's Focus handler reads the flag to choose a jump
            // over a smooth scroll, then resets it.
            row->instant_scroll = true;
            row->focus();
            found = true;
        }
    }
    if (!found) {
        base->instant_scroll = true;
        base->focus();
    } else {
        scroll_target_mode = latest;
    }
}

void GameModeMenu::process_event(const Event& event) {
    switch (event.type) {
    case EventType::MenuAction: {
        const MenuAction action = std::get<EventMenuAction>(event.payload).action;
        if (action == MenuAction::Back || action == MenuAction::Toggle) close();
        break;
    }
    case EventType::Update:
        // Opening takes three updates: the first builds the rows and sets the countdown to 2, the
        // second lowers it to 1, the third reaches 0 and scrolls to the target. The first two
        // queue the next update themselves, or the sequence would stall.
        if (rebuild_pending) {
            make_options();
            rebuild_pending = false;
            scroll_countdown = 2;
            queue_update();
        } else if (scroll_countdown > 0) {
            --scroll_countdown;
            if (scroll_countdown == 0) {
                for (GameModeOption* row : options) {
                    if (row->mode_id == scroll_target_mode) {
                        row->scroll_into_view(false);
                        break;
                    }
                }
            } else {
                queue_update();
            }
        }
        break;
    default: break;
    }
}

// Hides the launcher's game mode menu if it has one, else this one, then returns to the game
// options menu with its start option focused. Without a launcher or an options menu it stops after
// hiding.
void GameModeMenu::close() {
    LauncherMenu* launcher = get_launcher_menu();
    GameModeMenu* menu = launcher != nullptr && launcher->game_mode_menu != nullptr ? launcher->game_mode_menu : this;
    menu->hide();
    menu->release_thumbnails();
    if (launcher == nullptr || launcher->game_options_menu == nullptr) return;
    launcher->game_options_menu->show();
    if (launcher->game_options_menu->start_option != nullptr) launcher->game_options_menu->start_option->focus();
}

// close() leaves game_id and scroll_target_mode untouched, so both are still valid for
// start_game(). It also shows the options menu again, which is why all contexts are hidden at the
// end.
void GameModeMenu::start_game_mode() {
    close();
    zarninput::ignore_keys_down_now(); // (the Return that chose this is the game's Start too)
    zarn::start_game(game_id, scroll_target_mode);
    hide_all_contexts();
}

GameModeOption::GameModeOption(ResourceId rid, Element* parent, std::function<void(const std::string&)> select,
                               std::string mode, const std::string& name, const std::string& thumbnail_source)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Update, "div", false),
      mode_id(std::move(mode)), on_select(std::move(select)) {
    ContextId c = get_current_context();
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100, Unit::Percent);
    set_height(136, Unit::Dp);
    set_padding(8, Unit::Dp);
    set_border_left_width(2, Unit::Dp);
    set_border_color_from_theme(ThemeColor::Transparent);
    set_background_color_from_theme(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    set_color_from_theme(ThemeColor::Text);
    set_focus(Focus::Auto);
    set_tab_index(TabIndex::Auto);
    hover_style.set_background_color_from_theme(ThemeColor::Elevated);
    focus_style.set_color_from_theme(ThemeColor::SecondaryA80);

    thumbnail_image = c.create_element<Image>(this, thumbnail_source);
    thumbnail_image->set_width(120, Unit::Dp);
    thumbnail_image->set_height(120, Unit::Dp);
    // The minimum size keeps a long name from squeezing the image, since flex items may otherwise
    // shrink.
    thumbnail_image->set_min_width(120, Unit::Dp);
    thumbnail_image->set_min_height(120, Unit::Dp);

    text_column = c.create_element<Element>(this, 0u, "div", false);
    text_column->set_display(Display::Flex);
    text_column->set_flex_direction(FlexDirection::Column);
    text_column->set_justify_content(JustifyContent::Center);
    text_column->set_align_items(AlignItems::FlexStart);
    text_column->set_width_auto();
    text_column->set_margin_left(16, Unit::Dp);
    text_column->set_padding_top(8, Unit::Dp);
    text_column->set_padding_bottom(8, Unit::Dp);
    // The fixed height with hidden overflow clips a name that wraps too far instead of letting it
    // outgrow the row.
    text_column->set_height(120, Unit::Dp);
    text_column->set_max_height(120, Unit::Dp);
    text_column->set_overflow_y(Overflow::Hidden);
    name_label = c.create_element<Label>(text_column, name, TypographyPreset::Header2);

    // These names must match the ones process_event() passes to set_style_enabled().
    add_style(&hover_style, "hover");
    add_style_all_of(&focus_style, {"focus"});
}

void GameModeOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (on_select) on_select(mode_id);
        break;
    case EventType::Focus: {
        set_style_enabled("focus", std::get<EventFocus>(event.payload).active);
        // instant_scroll serves one focus event: the row focused by make_options() jumps into
        // view, later focus changes scroll smoothly.
        scroll_into_view(!instant_scroll);
        instant_scroll = false;
        queue_update();
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.payload).active); break;
    case EventType::Update: pulse_while_focused(*this, focus_style); break;
    default: break;
    }
}

} // namespace zarnui
