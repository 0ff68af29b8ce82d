// The controls tab: binding rows, player cards and the player assignment's entry.
#include "zarnui/controls_page.hpp"

#include "zarnui/assign_players_modal.hpp"
#include "zarnui/config.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/theme.hpp"

#include "zarninput/devices.hpp"

#include <map>

namespace zarnui {

namespace {
// Shows the input bindings for editing and, in multiplayer, a card for each player. The page draws
// its header, body and footer from a few fields: the mode, the selected player, the profile and
// the device view. Button callbacks change these and either refresh the rows or ask for a redraw,
// which the next update pass carries out. A press on a binding button starts a scan in zarninput,
// and the update pass notices its end and refreshes the rows. This pointer holds the page
// constructed last, for current().
ConfigPageControls* the_page = nullptr;
} // namespace

// An invisible box that reaches past its parent by the margin on all four sides. Scrolling it into
// view instead of the row leaves that much room around the row. It ignores the pointer, as it
// would otherwise cover the row's buttons.
ScrollBuffer::ScrollBuffer(ResourceId rid, Element* parent, float margin) : Element(rid, parent, 0u, "div", false) {
    set_position(Position::Absolute);
    set_top(-margin, Unit::Dp);
    set_left(-margin, Unit::Dp);
    set_right(-margin, Unit::Dp);
    set_bottom(-margin, Unit::Dp);
    set_pointer_events(PointerEvents::None);
}

// One input with its name, two binding buttons and a trailing button. The row changes no bindings
// itself: on_bind receives the input and the slot, and on_clear the input and whether to reset
// (true) or clear (false).
GameInputRow::GameInputRow(ResourceId rid, Element* parent, const GameInputContext& context,
                           std::function<void()> focus_callback, std::function<void(zarninput::GameInput, int)> on_bind,
                           std::function<void(zarninput::GameInput, bool)> on_clear)
    : Element(rid, parent, Events::Focus | Events::Hover, "div", false), input(context.input),
      on_focus(std::move(focus_callback)) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100, Unit::Percent);
    set_height(64, Unit::Dp);
    set_padding_top(4, Unit::Dp);
    set_padding_right(16, Unit::Dp);
    set_padding_bottom(4, Unit::Dp);
    set_padding_left(20, Unit::Dp);
    set_border_radius(8, Unit::Dp);
    set_background_color_from_theme(ThemeColor::Transparent);
    highlight_style.set_background_color_from_theme(ThemeColor::ElevatedSoft);
    // The style stays off until process_event() enables it under this same name.
    add_style(&highlight_style, "cont_opt_active");
    set_id("GameInputRow (" + context.name + ")");
    ContextId c = get_current_context();
    auto* name = c.create_element<Label>(this, context.name, TypographyPreset::LabelMedium);
    name->set_flex_grow(2);
    name->set_flex_shrink(1);
    name->set_flex_basis(300, Unit::Percent);
    name->set_height_auto();
    auto* bindings = c.create_element<Element>(this, 0u, "div", false);
    bindings->set_display(Display::Flex);
    bindings->set_position(Position::Relative);
    bindings->set_flex_grow(2);
    bindings->set_flex_shrink(1);
    bindings->set_flex_basis(400, Unit::Percent);
    bindings->set_flex_direction(FlexDirection::Row);
    bindings->set_align_items(AlignItems::Center);
    bindings->set_justify_content(JustifyContent::SpaceBetween);
    bindings->set_width(100, Unit::Percent);
    bindings->set_height(56, Unit::Dp);
    bindings->set_padding_right(12, Unit::Dp);
    bindings->set_padding_left(4, Unit::Dp);
    bindings->set_gap(4, Unit::Dp);
    // Two slots per input, the number refresh_bindings() fetches. The position in binding_buttons
    // is the slot number, which update_bindings() depends on.
    for (int slot = 0; slot < 2; ++slot) {
        auto* button = c.create_element<BindingButton>(bindings, "");
        button->set_id("BindingButton (" + context.name + " Binding " + std::to_string(slot) + ")");
        // A copy for the callback, so that it captures no pointer to the row.
        const zarninput::GameInput row_input = input;
        button->add_pressed_callback([on_bind, row_input, slot] { on_bind(row_input, slot); });
        if (slot == 0) button->set_as_primary_focus(true);
        binding_buttons.push_back(button);
    }
    const zarninput::GameInput row_input = input;
    IconButton* trailing = nullptr;
    // An input that may be left unbound gets a clear button. Any other gets a reset to its
    // defaults, so the row offers no way to leave it without a binding.
    if (context.clearable) {
        trailing = c.create_element<IconButton>(this, "icons/Trash.svg", ButtonStyle::Danger, 56);
        trailing->add_pressed_callback([on_clear, row_input] { on_clear(row_input, false); });
    } else {
        trailing = c.create_element<IconButton>(this, "icons/Reset.svg", ButtonStyle::Warning, 56);
        trailing->add_pressed_callback([on_clear, row_input] { on_clear(row_input, true); });
    }
    trailing_button = trailing;
    scroll_buffer = c.create_element<ScrollBuffer>(this, 16.0f);
}

void GameInputRow::process_event(const Event& event) {
    if (event.type == EventType::Focus) {
        const bool active = std::get<EventFocus>(event.payload).active;
        set_style_enabled("cont_opt_active", active);
        if (active && on_focus) on_focus();
        scroll_buffer->scroll_into_view(false);
    } else if (event.type == EventType::Hover) {
        // Hovering highlights the row and shows its description just as focus does, but does not
        // scroll: that would move the row away from under the pointer.
        const bool active = std::get<EventHover>(event.payload).active;
        set_style_enabled("cont_opt_active", active);
        if (active && on_focus) on_focus();
    }
}

// Shows the bindings by slot, stopping at the shorter of the two lists. Only a binding that
// differs from the one shown last gets a new text.
void GameInputRow::update_bindings(const std::vector<zarninput::InputField>& bindings) {
    for (size_t i = 0; i < bindings.size() && i < binding_buttons.size(); ++i) {
        // Outside the comparison on purpose: a scan that ends without a new binding must still
        // take the button out of its recording state.
        binding_buttons[i]->set_recording(false);
        if (!(bindings[i] == shown[i])) {
            binding_buttons[i]->set_binding(binding_text(bindings[i]));
            shown[i] = bindings[i];
        }
    }
}

GameInputRowsWrapper::GameInputRowsWrapper(ResourceId rid, Element* parent, const std::string& heading, bool menu)
    : Element(rid, parent, 0u, "div", false), menu_group(menu) {
    set_display(Display::Block);
    // The group without a heading, used for the game's own inputs, gets no label and none of its
    // margins.
    if (heading.empty()) return;
    auto* label = get_current_context().create_element<Label>(this, heading, TypographyPreset::LabelSmall);
    label->set_margin_top(24, Unit::Dp);
    label->set_margin_left(20, Unit::Dp);
    label->set_margin_bottom(8, Unit::Dp);
    label->set_color_from_theme(ThemeColor::PrimaryL);
}

// Reads the player mode and count once and draws all three parts immediately. A later change of
// mode in zarninput is not picked up by this page.
ConfigPageControls::ConfigPageControls(ResourceId rid, Element* parent) : ConfigPage(rid, parent, 0u) {
    the_page = this;
    multiplayer = !zarninput::is_single_player_mode();
    player_count = multiplayer ? zarninput::get_max_number_of_players() : 1;
    // Single player has no cards to choose from, so the page starts with the binding rows;
    // multiplayer starts with the cards.
    editing = !multiplayer;
    set_as_navigation_container(NavigationType::Vertical);
    set_id("ConfigPageControls");
    render_header();
    render_body();
    render_footer();
    // The page polls the binding scan on every update pass from here on.
    queue_update();
}

ConfigPageControls::~ConfigPageControls() {
    // A new page may be constructed before the old one is destroyed. The pointer then belongs to
    // the new page and must not be cleared.
    if (the_page == this) the_page = nullptr;
}

ConfigPageControls* ConfigPageControls::current() { return the_page; }

// The device whose bindings are shown and changed: in multiplayer the one assigned to the selected
// player, otherwise the one chosen by the footer's toggle.
zarninput::InputDevice ConfigPageControls::edited_device() const {
    if (multiplayer) return zarninput::get_player_device(selected_player, false);
    return keyboard_view ? zarninput::InputDevice::Keyboard : zarninput::InputDevice::Controller;
}

void ConfigPageControls::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    // The scan runs in zarninput and is polled here. awaiting_binding makes its end count once,
    // however it ended, so the rows also leave the recording state when nothing was bound.
    if (awaiting_binding && !zarninput::is_scanning_binding()) {
        awaiting_binding = false;
        refresh_bindings();
        // A menu input's new binding shows in the modal's prompt bar.
        if (awaited_menu_input) config::get_config_modal()->build_prompt_bar();
    }
    // Several requests between two passes cost one redraw. Drawing here and not in a button's
    // callback also keeps clear_children() from removing the card whose callback is still running.
    if (requested_version != rendered_version) {
        rendered_version = requested_version;
        render_header();
        render_body();
        render_footer();
    }
    // Asks for the next pass each time. Without it the polling would stop, and neither the end of
    // a scan nor a redraw request would be noticed.
    queue_update();
}

// The header's elements are made when first needed and afterwards only shown or hidden, unlike the
// body and footer, which are cleared and rebuilt. That is why each pointer is tested for null
// before use.
void ConfigPageControls::render_header() {
    if (!multiplayer) {
        hide_header();
        return;
    }
    show_header();
    header->set_as_navigation_container(NavigationType::Horizontal);
    ContextId c = get_current_context();
    bool anyone = false;
    for (size_t p = 0; p < player_count; ++p)
        anyone = anyone || zarninput::get_player_device(int(p), false) != zarninput::InputDevice::None;
    if (!editing && !anyone && assign_hint == nullptr) {
        assign_hint = c.create_element<Label>(header->left,
                                              "No players are assigned yet. Choose \"Assign players\", then press a "
                                              "button on each controller, or a key on the keyboard.",
                                              TypographyPreset::Body);
        assign_hint->set_color_from_theme(ThemeColor::TextDim);
    }
    // Worked out on every redraw, so the hint goes once a player has a device or a profile is
    // being edited, and returns when neither holds.
    if (assign_hint != nullptr) assign_hint->set_display(!editing && !anyone ? Display::Block : Display::None);
    if (editing) {
        const std::string text = "Editing: " + zarninput::get_input_profile_name(profile_index);
        if (editing_label == nullptr)
            editing_label = c.create_element<Label>(header->left, text, TypographyPreset::LabelMedium);
        else if (editing_text != text)
            editing_label->set_text(text);
        editing_text = text;
        editing_label->set_display(Display::Block);
        if (go_back_button == nullptr) {
            go_back_button = c.create_element<Button>(header->right, "Go back", ButtonStyle::Tertiary, 72u);
            go_back_button->set_as_primary_focus(true);
            // Leaves the profile. selected_player is kept, so render_body_players() can put the
            // focus back on the card the user came from.
            go_back_button->add_pressed_callback([this] {
                editing = false;
                return_focus_to_card = true;
                request_render();
            });
        }
        go_back_button->set_display(Display::Flex);
        if (assign_players_button != nullptr) assign_players_button->set_display(Display::None);
        return;
    }
    if (editing_label != nullptr) editing_label->set_display(Display::None);
    if (assign_players_button == nullptr) {
        assign_players_button = c.create_element<Button>(header->right, "Assign players", ButtonStyle::Primary, 72u);
        assign_players_button->set_id("AssignPlayersButton");
        assign_players_button->set_as_primary_focus(true);
        assign_players_button->add_pressed_callback([] {
            // With enough players assigned, the modal opens without starting a new assignment, and
            // the present one is kept at this point.
            if (!zarninput::has_min_players_assigned()) zarninput::start_player_assignment();
            open_assign_players_modal();
        });
    }
    if (go_back_button != nullptr) go_back_button->set_display(Display::None);
    assign_players_button->set_display(Display::Flex);
}

void ConfigPageControls::render_body() {
    if (multiplayer && !editing) {
        // Hiding the right half gives the cards the full width; the binding rows need it back for
        // the description.
        body->right->set_display(Display::None);
        render_body_players();
        return;
    }
    body->right->set_display(Display::Flex);
    body->set_as_navigation_container(NavigationType::Horizontal);
    render_control_mappings();
    body->right->clear_children();
    description = get_current_context().create_element<Element>(body->right, 0u, "p", true);
}

void ConfigPageControls::render_body_players() {
    ContextId c = get_current_context();
    body->set_as_navigation_container(NavigationType::Horizontal);
    body->set_max_height(100, Unit::Percent);
    Element* left = body->left;
    // Clearing removes the old cards and rows, so the lists that point to them are emptied along
    // with it. The description is dropped too, as its half is hidden.
    left->clear_children();
    player_cards.clear();
    rows.clear();
    wrappers.clear();
    description = nullptr;
    left->set_display(Display::Block);
    left->set_padding_top(0, Unit::Dp);
    left->set_padding_bottom(0, Unit::Dp);
    left->set_padding_left(64, Unit::Dp);
    left->set_padding_right(64, Unit::Dp);
    left->set_as_navigation_container(NavigationType::GridVertical);
    left->set_position(Position::Relative);
    left->set_height_auto();
    left->set_max_height(100, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);
    Element* row = nullptr;
    // Cards are laid out four to a row. Six players give a full row, then a row with two cards and
    // two spacers.
    for (size_t start = 0; start < player_count; start += 4) {
        row = c.create_element<Element>(left, 0u, "div", false);
        row->set_as_navigation_container(NavigationType::GridHorizontal);
        row->set_display(Display::Flex);
        row->set_flex_direction(FlexDirection::Row);
        row->set_justify_content(JustifyContent::Center);
        row->set_align_items(AlignItems::Center);
        row->set_width(100, Unit::Percent);
        row->set_height_auto();
        row->set_gap(64, Unit::Dp);
        row->set_margin_bottom(-64, Unit::Dp);
        for (size_t position = 0; position < 4; ++position) {
            const size_t player = start + position;
            // With up to four players the single row ends at the last card and stays centered.
            // With more, the last row is filled up with spacers as wide as 256 dp, so that its
            // cards stand below those of the row above.
            if (player_count < 5 && player >= player_count) break;
            if (player >= player_count) {
                auto* spacer = c.create_element<Element>(row, 0u, "div", false);
                spacer->set_width(256, Unit::Dp);
                continue;
            }
            auto* card = c.create_element<PlayerCard>(row, int(player), false);
            card->on_profile_selected = [](int p, int profile) {
                // A profile is stored for a player and a device together, so a choice for a player
                // without a device has nowhere to go and is ignored.
                const zarninput::InputDevice device = zarninput::get_player_device(p, false);
                if (device != zarninput::InputDevice::None) zarninput::set_player_profile_index(p, profile, device);
            };
            card->on_edit_profile = [this](int p) {
                selected_player = p;
                const zarninput::InputDevice device = zarninput::get_player_device(p, false);
                // Without a device there is no profile to edit, so the page stays on the cards.
                if (device == zarninput::InputDevice::None) return;
                profile_index = zarninput::get_player_profile_index(p, device);
                editing = true;
                // Used up by render_control_mappings(), which focuses the first binding button
                // once the rows exist.
                focus_first_binding = true;
                request_render();
            };
            if (player == 0) card->set_as_primary_focus(true);
            player_cards.push_back(card);
        }
    }
    // The negative margin is meant for rows that have another below them, so it is taken back from
    // the last one. row is null when there are no players.
    if (row != nullptr) row->set_margin_bottom(0, Unit::Dp);
    if (return_focus_to_card) {
        // Reset at once, so that a later redraw for another reason does not move the focus again.
        return_focus_to_card = false;
        if (selected_player >= 0 && size_t(selected_player) < player_cards.size()) {
            PlayerCard* card = player_cards[size_t(selected_player)];
            // The card is only marked and queued here; the focus follows in its own update.
            card->focus_edit_requested = true;
            card->queue_update();
        }
    }
}

void ConfigPageControls::render_control_mappings() {
    ContextId c = get_current_context();
    Element* left = body->left;
    left->clear_children();
    player_cards.clear();
    left->set_display(Display::Block);
    left->set_padding(0, Unit::Dp);
    left->set_as_navigation_container(NavigationType::Vertical);
    left->set_position(Position::Relative);
    left->set_height(100, Unit::Percent);
    left->set_max_height(100, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);
    auto* scroll = c.create_element<Element>(left, 0u, "div", false);
    scroll->set_display(Display::Block);
    scroll->set_width(100, Unit::Percent);
    scroll->set_max_height(100, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    scroll->set_as_navigation_container(NavigationType::GridVertical);
    scroll->set_padding_left(8, Unit::Dp);
    scroll->set_padding_right(8, Unit::Dp);
    scroll->set_id("Mappings Scroll Container");

    // The old rows went with clear_children() above, so their pointers must be gone before
    // refresh_bindings() walks the list.
    rows.clear();
    build_input_groups();
    // In single player the profile follows the device in view. In multiplayer it was set when the
    // card's edit button was pressed and must not be replaced here.
    if (!multiplayer)
        profile_index =
            keyboard_view ? zarninput::get_sp_keyboard_profile_index() : zarninput::get_sp_controller_profile_index();
    wrappers.clear();
    // Starts listening for the new binding and returns; process_event() finishes the job. Whether
    // it is a menu input is noted now, because the modal's prompt bar has to be rebuilt for those
    // when the scan ends.
    auto on_bind = [this](zarninput::GameInput input, int slot) {
        zarninput::start_binding_scan(selected_player, input, slot, edited_device());
        awaiting_binding = true;
        awaited_menu_input = zarninput::is_menu_input(input);
    };
    auto on_clear = [this](zarninput::GameInput input, bool reset) {
        // Defaults belong to a device, so a reset names it as well; clearing needs only the
        // profile and the input. Neither involves a scan, so the rows are refreshed right away.
        if (reset)
            zarninput::reset_input_bindings(profile_index, edited_device(), input);
        else
            zarninput::clear_input_bindings(profile_index, input);
        refresh_bindings();
    };
    for (InputGroup& group : groups) {
        // A group with no visible inputs is left out whole, so that its heading does not stand
        // alone.
        if (group.inputs.empty()) continue;
        // The menu group is recognized by its place in groups, not by the number of wrappers made
        // so far, which would be off by one if the first group were skipped.
        auto* wrapper = c.create_element<GameInputRowsWrapper>(scroll, group.heading, &group == &groups[1]);
        wrappers.push_back(wrapper);
        for (const GameInputContext& context : group.inputs) {
            const zarninput::GameInput input = context.input;
            auto on_focus = [this, input] {
                // render_body() creates the paragraph only after the rows, and the cards view sets
                // the pointer to null, so a row can gain focus while there is none.
                if (description == nullptr) return;
                std::string text;
                // The text is looked up by input at the time of focus, so the callback keeps no
                // pointer into groups, which are rebuilt on each redraw.
                for (const InputGroup& g : groups)
                    for (const GameInputContext& entry : g.inputs)
                        if (entry.input == input) text = entry.description;
                description->set_text(text);
            };
            auto* row = c.create_element<GameInputRow>(wrapper, context, on_focus, on_bind, on_clear);
            row->set_as_navigation_container(NavigationType::GridHorizontal);
            rows.push_back(row);
        }
    }
    // The buttons are created without text and get their bindings here, when all rows exist.
    refresh_bindings();
    if (focus_first_binding && !rows.empty()) {
        if (!rows.front()->binding_buttons.empty()) rows.front()->binding_buttons.front()->focus();
        focus_first_binding = false;
    }
}

// Sorts the visible inputs into two groups, the game's own first and the menu's second, each in
// the order of the input numbers. Both are emptied first, so repeated calls do not add duplicates.
void ConfigPageControls::build_input_groups() {
    groups[0] = {"", {}};
    groups[1] = {"Menu Inputs", {}};
    for (uint32_t i = 0; i < zarninput::kGameInputCount; ++i) {
        const auto input = zarninput::GameInput(i);
        if (zarninput::is_input_hidden(input)) continue;
        GameInputContext context{zarninput::get_input_name(input), zarninput::get_input_description(input), input,
                                 zarninput::is_input_clearable(input)};
        groups[zarninput::is_menu_input(input) ? 1 : 0].inputs.push_back(std::move(context));
    }
}

// Brings the existing rows up to date without rebuilding them. Single player works out the profile
// again, since the toggle may have changed the device; in the cards view there are no rows and the
// function returns.
void ConfigPageControls::refresh_bindings() {
    if (!multiplayer) {
        selected_player = 0;
        profile_index =
            keyboard_view ? zarninput::get_sp_keyboard_profile_index() : zarninput::get_sp_controller_profile_index();
    } else if (!editing) {
        return;
    }
    const bool keyboard = edited_device() == zarninput::InputDevice::Keyboard;
    for (GameInputRowsWrapper* wrapper : wrappers) {
        wrapper->set_margin_top(0, Unit::Dp);
        wrapper->set_margin_bottom(0, Unit::Dp);
        if (wrapper->menu_group) {
            // Menus are driven by fixed keys on the keyboard; only controllers rebind them.
            wrapper->set_display(keyboard ? Display::None : Display::Block);
            // The menu group is created last, so no wrapper is left to reset after it.
            break;
        }
    }
    // Only the outermost visible groups get the 8 dp of space. On the keyboard the menu group is
    // hidden, so the game's group is both first and last and gets it on both sides.
    GameInputRowsWrapper* first = nullptr;
    GameInputRowsWrapper* last = nullptr;
    for (GameInputRowsWrapper* wrapper : wrappers) {
        if (wrapper->get_display() == Display::None) continue;
        if (first == nullptr) first = wrapper;
        last = wrapper;
    }
    if (first != nullptr) first->set_margin_top(8, Unit::Dp);
    if (last != nullptr) last->set_margin_bottom(8, Unit::Dp);
    // Holds two entries per input, slot 0 before slot 1, which is the order of the row's buttons.
    // Menu rows are filled even while hidden, so they are right when the view returns to the
    // controller.
    std::map<zarninput::GameInput, std::vector<zarninput::InputField>> bindings;
    for (const InputGroup& group : groups)
        for (const GameInputContext& context : group.inputs)
            for (size_t slot = 0; slot < 2; ++slot)
                bindings[context.input].push_back(zarninput::get_input_binding(profile_index, context.input, slot));
    for (GameInputRow* row : rows) row->update_bindings(bindings[row->input]);
}

void ConfigPageControls::render_footer() {
    if (multiplayer && !editing) {
        hide_footer();
        return;
    }
    show_footer();
    footer->set_as_navigation_container(NavigationType::Horizontal);
    ContextId c = get_current_context();
    footer->left->clear_children();
    // The old toggle was removed with the strip's children, and multiplayer creates no new one.
    device_toggle = nullptr;
    if (!multiplayer) {
        device_toggle =
            c.create_element<IconToggle>(footer->left, "icons/Cont.svg", "icons/Keyboard.svg", ToggleSize::Large);
        // The new toggle takes over the current view before its callback is added, because a
        // redraw is not a change of device.
        device_toggle->set_checked_silent(keyboard_view);
        device_toggle->add_checked_callback([this](bool on) {
            // Set before the refresh, which picks both the profile and the device from it. The
            // rows stay and only their texts change.
            keyboard_view = on;
            refresh_bindings();
        });
    }
    footer->right->clear_children();
    auto* reset = c.create_element<Button>(footer->right, "Reset to defaults", ButtonStyle::Warning, 72u);
    reset->add_pressed_callback([this] {
        // Resets the entire profile for the device being edited, where a row's own button resets a
        // single input.
        zarninput::reset_profile_bindings(profile_index, edited_device());
        refresh_bindings();
    });
}

} // namespace zarnui
