// The player assignment dialog.
#include "zarnui/assign_players_modal.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"

#include "zarninput/devices.hpp"
#include "zarninput/zarninput.hpp"

namespace zarnui {

namespace {
// Set by the constructor and cleared by the destructor. The open and close functions do nothing
// while it is null.
AssignPlayersModal* the_modal = nullptr;
ContextId modal_context;

// Sizes the group to its buttons, so the footer's SpaceBetween can push the left and right groups
// to opposite edges.
Container* footer_group(ContextId c, Element* footer, JustifyContent justify) {
    auto* group = c.create_element<Container>(footer, FlexDirection::Row, justify, 0u);
    group->set_align_items(AlignItems::Center);
    group->set_width_auto();
    group->set_height_auto();
    group->set_flex_basis_auto();
    group->set_gap(12, Unit::Dp);
    return group;
}
} // namespace

AssignPlayersModal::AssignPlayersModal(ResourceId rid, Document* parent)
    : Element(rid, parent, Events::MenuAction, "div", false) {
    the_modal = this;
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color_from_theme(ThemeColor::Transparent);
    // Stays hidden until open_assign_players_modal switches the display to Block.
    set_display(Display::None);
    set_as_navigation_container(NavigationType::Spatial);
    set_id("AssignPlayersModal");
    ContextId c = get_current_context();

    // Covers the whole modal and is created before the centring layer, so it lies beneath the
    // dialog.
    auto* backdrop = c.create_element<Element>(this, 0u, "div", false);
    backdrop->set_background_color_from_theme(ThemeColor::BGOverlay);
    backdrop->set_position(Position::Absolute);
    backdrop->set_inset(0, Unit::Dp);
    auto* centre = c.create_element<Element>(this, 0u, "div", false);
    centre->set_display(Display::Flex);
    centre->set_position(Position::Absolute);
    centre->set_inset(0, Unit::Dp);
    centre->set_align_items(AlignItems::Center);
    centre->set_justify_content(JustifyContent::Center);
    auto* dialog = c.create_element<Element>(centre, 0u, "div", false);
    dialog->set_display(Display::Flex);
    dialog->set_position(Position::Relative);
    dialog->set_flex_grow(1);
    dialog->set_flex_shrink(1);
    dialog->set_flex_basis(100, Unit::Percent);
    dialog->set_flex_direction(FlexDirection::Column);
    // Full width up to the 700dp limit below: a 500dp parent gives a 500dp dialog, a 1000dp parent
    // gives 700dp.
    dialog->set_width(100, Unit::Percent);
    dialog->set_gap(20, Unit::Dp);
    dialog->set_max_width(700, Unit::Dp);
    dialog->set_height_auto();
    dialog->set_margin_auto();
    dialog->set_border_width(theme::border_width, Unit::Dp);
    dialog->set_border_radius(16, Unit::Dp);
    dialog->set_border_color_from_theme(ThemeColor::Border);
    // Opaque, as every dialog box: the player cards beneath must not show through.
    dialog->set_background_color_from_theme(ThemeColor::ModalOverlay, 255);

    // Holds the focus while too few devices are in, so no footer button is pressed by accident.
    focus_sink = c.create_element<Element>(dialog, 0u, "button", false);
    // Absolute position takes the invisible sink out of the column, so it adds no 20dp gap above
    // the title.
    focus_sink->set_position(Position::Absolute);
    focus_sink->set_width(0, Unit::Dp);
    focus_sink->set_height(0, Unit::Dp);
    focus_sink->set_opacity(0);
    focus_sink->enable_focus();

    auto* title = c.create_element<Element>(dialog, 0u, "div", false);
    title->set_display(Display::Block);
    title->set_width(100, Unit::Percent);
    title->set_height_auto();
    title->set_padding_top(16, Unit::Dp);
    title->set_padding_left(20, Unit::Dp);
    title->set_padding_right(20, Unit::Dp);
    c.create_element<Label>(title, "Assign Players", TypographyPreset::Header3);

    // Left empty here; rebuild_player_cards fills it once the number of players is known.
    cards_area = c.create_element<Element>(dialog, 0u, "div", false);
    cards_area->set_width(100, Unit::Percent);
    cards_area->set_padding_left(20, Unit::Dp);
    cards_area->set_padding_right(20, Unit::Dp);
    cards_area->set_padding_top(0, Unit::Dp);
    cards_area->set_padding_bottom(0, Unit::Dp);

    auto* footer = c.create_element<Element>(dialog, 0u, "div", false);
    footer->set_display(Display::Flex);
    footer->set_position(Position::Relative);
    footer->set_flex_direction(FlexDirection::Row);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_align_items(AlignItems::Center);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_width(100, Unit::Percent);
    footer->set_height_auto();
    footer->set_padding_top(0, Unit::Dp);
    footer->set_padding_bottom(20, Unit::Dp);
    footer->set_padding_left(20, Unit::Dp);
    footer->set_padding_right(20, Unit::Dp);

    Container* left = footer_group(c, footer, JustifyContent::FlexStart);
    keep_button = c.create_element<Button>(left, "Keep players", ButtonStyle::Tertiary, 72u);
    keep_button->set_id("KeepPlayersButton");
    // The three footer buttons start disabled. update_buttons and the Update event decide later
    // which are shown and usable.
    keep_button->set_enabled(false);
    keep_button->add_pressed_callback([] { zarninput::cancel_player_assignment(); });

    Container* right = footer_group(c, footer, JustifyContent::FlexEnd);
    retry_button = c.create_element<Button>(right, "Retry", ButtonStyle::Warning, 72u);
    retry_button->set_id("RetryPlayerAssignmentButton");
    retry_button->set_enabled(false);
    retry_button->add_pressed_callback([this] {
        // The sink takes the focus first, because update_buttons is about to disable the very
        // button that was pressed.
        focus_sink->set_enabled(true);
        focus_sink->set_focus(Focus::Auto);
        focus_sink->focus();
        zarninput::start_player_assignment();
        // Runs after the start, since it picks the footer's layout from is_assigning_players.
        update_buttons();
    });
    confirm_button = c.create_element<Button>(right, "Confirm", ButtonStyle::Primary, 72u);
    confirm_button->set_id("ConfirmPlayerAssignmentButton");
    confirm_button->set_enabled(false);
    confirm_button->add_pressed_callback([] { zarninput::finish_player_assignment(); });
}

AssignPlayersModal::~AssignPlayersModal() {
    // A newer modal may have replaced this one, and its pointer must survive.
    if (the_modal == this) the_modal = nullptr;
}

// Builds rows of four cards for the current maximum of players. The child elements and the
// player_cards list are cleared together, so Update never calls a card that has been removed. It
// creates elements in the current context, so the modal's context must be the open one.
void AssignPlayersModal::rebuild_player_cards() {
    cards_area->clear_children();
    player_cards.clear();
    const size_t count = zarninput::get_max_number_of_players();
    // Thirteen players are the first to need a fourth row. From there the area gets a lower height
    // limit, inner padding and border lines, and scrolls.
    const bool many = count >= 13;
    cards_area->set_overflow_y(Overflow::Auto);
    cards_area->set_max_height(many ? 528.0f : 1080.0f, Unit::Dp);
    cards_area->set_padding_top(many ? 20.0f : 0.0f, Unit::Dp);
    cards_area->set_padding_bottom(many ? 20.0f : 0.0f, Unit::Dp);
    cards_area->set_border_top_width(many ? theme::border_width : 0.0f, Unit::Dp);
    cards_area->set_border_bottom_width(many ? theme::border_width : 0.0f, Unit::Dp);
    cards_area->set_border_color_from_theme(many ? ThemeColor::Border : ThemeColor::Transparent);
    ContextId c = get_current_context();
    Element* row = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // Card 0 always opens a row, so row is never null below. Cards 4 to 7 go into
        // PlayerCardRowWrapper1.
        if (i % 4 == 0) {
            row = c.create_element<Element>(cards_area, 0u, "div", false);
            row->set_display(Display::Flex);
            row->set_flex_direction(FlexDirection::Row);
            row->set_justify_content(JustifyContent::SpaceBetween);
            row->set_align_items(AlignItems::Center);
            row->set_width(100, Unit::Percent);
            row->set_gap(12, Unit::Dp);
            row->set_as_navigation_container(NavigationType::Horizontal);
            row->set_id("PlayerCardRowWrapper" + std::to_string(i / 4));
        }
        auto* card = c.create_element<PlayerCard>(row, int(i), true);
        if (many) {
            // The negative margin and the top padding cancel out: the content stays where it was
            // while the card's box reaches 20dp higher.
            card->set_margin_top(-20, Unit::Dp);
            card->set_padding_top(20, Unit::Dp);
            card->set_padding_bottom(20, Unit::Dp);
        } else if (i + 4 < count) {
            // Only cards with another card beneath them get the space: with 6 players that is
            // cards 0 and 1.
            card->set_padding_bottom(20, Unit::Dp);
        }
        player_cards.push_back(card);
    }
    // The last row keeps the columns of the rows above it.
    if (count > 4 && count % 4 != 0) {
        // Fills the last row up to four places: 6 players need 2 spacers, 8 need none. A single
        // row is left alone and simply spreads its cards.
        for (size_t k = 0; k < 4 - count % 4; ++k) {
            auto* spacer = c.create_element<Element>(row, 0u, "div", false);
            spacer->set_width(128, Unit::Dp);
        }
    }
}

// Switches the footer between two layouts. While assigning it shows Retry and Confirm, and the
// Update event enables them once assignment can finish. Otherwise it shows Keep and Reassign and
// moves the focus to one of them.
void AssignPlayersModal::update_buttons() {
    if (zarninput::is_assigning_players()) {
        keep_button->set_display(Display::None);
        keep_button->set_enabled(false);
        retry_button->set_enabled(false);
        retry_button->set_text("Retry");
        confirm_button->set_display(Display::Flex);
        return;
    }
    keep_button->set_display(Display::Flex);
    retry_button->set_enabled(true);
    retry_button->set_text("Reassign");
    // Keep is offered only if enough players are assigned already. If not, Reassign is the
    // remaining choice and gets the focus.
    keep_button->set_enabled(zarninput::has_min_players_assigned());
    Element* target = keep_button->is_enabled() ? static_cast<Element*>(keep_button) : retry_button;
    // Focusing can fail here, so the target is remembered and each Update tries again until it
    // succeeds. This comes before Confirm is hidden, so the focus has somewhere to go first.
    pending_focus = target->focus() ? nullptr : target;
    confirm_button->set_display(Display::None);
}

// Called on each Update while assigning. Turning it on pulls the focus back to the sink every
// time. Turning it off waits until the focus has moved elsewhere, because disabling the focused
// element would leave the user with no focus to navigate from.
void AssignPlayersModal::set_focus_sink_active(bool on) {
    if (on) {
        if (!focus_sink->is_enabled()) {
            focus_sink->set_enabled(true);
            focus_sink->set_focus(Focus::Auto);
        }
        focus_sink->focus();
        return;
    }
    if (focus_sink->is_enabled() && get_current_context().get_focused_element() != focus_sink) {
        focus_sink->set_enabled(false);
        focus_sink->set_focus(Focus::None);
    }
}

void AssignPlayersModal::process_event(const Event& event) {
    // A closed modal returns before queue_update, which ends the chain of updates. Opening it
    // starts the chain again.
    if (!open) return;
    switch (event.type) {
    case EventType::MenuAction: {
        // Back is ignored while an assignment is being accepted.
        if (zarninput::is_assignment_accepting()) return;
        if (std::get<EventMenuAction>(event.payload).action != MenuAction::Back) return;
        // Back on the focused Keep button does what pressing it does. From anywhere else it only
        // asks for the focus to move there, so leaving takes a second press.
        if (get_current_context().get_focused_element() == keep_button)
            zarninput::cancel_player_assignment();
        else
            keep_button->focus();
        break;
    }
    case EventType::Update: {
        // The maximum can change while the modal is open, so the cards are rebuilt when their
        // number no longer matches.
        if (player_cards.empty() || player_cards.size() != zarninput::get_max_number_of_players())
            rebuild_player_cards();
        for (PlayerCard* card : player_cards) card->update();
        if (pending_focus != nullptr && pending_focus->focus()) pending_focus = nullptr;
        const bool assigning = zarninput::is_assigning_players();
        // An assignment stopped by Escape leaves the modal open: offer its way out again
        // instead of a footer of disabled buttons.
        if (was_assigning && !assigning) update_buttons();
        // Remembered for the next Update, so the buttons are reset once when assigning ends and
        // not on every frame.
        was_assigning = assigning;
        if (assigning) {
            // A focus request left over from the other layout would pull the focus off the sink.
            pending_focus = nullptr;
            const bool full = zarninput::can_finish_player_assignment();
            // The sink holds the focus until assignment can finish. Then it lets go, and Confirm
            // and Retry become usable together.
            set_focus_sink_active(!full);
            confirm_button->set_enabled(full);
            retry_button->set_enabled(full);
        } else if (focus_sink->is_enabled() && get_current_context().get_focused_element() != focus_sink) {
            focus_sink->set_enabled(false);
            focus_sink->set_focus(Focus::None);
        }
        // Each Update asks for the next one, which keeps the cards and buttons current while the
        // modal is open.
        queue_update();
        break;
    }
    default: break;
    }
}

// Elements can be created only inside an open context. The result is not kept here, because the
// constructor stores it in the_modal.
void init_assign_players_modal() {
    modal_context = create_context();
    modal_context.open();
    modal_context.create_element<AssignPlayersModal>(static_cast<Document*>(modal_context.get_root_element()));
    modal_context.close();
}

// Can be called while another context is open: that one is closed first and reopened at the end,
// because the cards are built in whichever context is current.
void open_assign_players_modal() {
    if (the_modal == nullptr) return;
    const ContextId previous = try_close_current_context();
    if (!is_context_shown(modal_context)) show_context(modal_context);
    modal_context.open();
    // Must be set before an Update arrives, or process_event would ignore it and the updates would
    // never start.
    the_modal->open = true;
    the_modal->set_display(Display::Block);
    the_modal->rebuild_player_cards();
    the_modal->update_buttons();
    // Starts from the present state, so the first Update does not mistake it for an assignment
    // that has just ended.
    the_modal->was_assigning = zarninput::is_assigning_players();
    the_modal->queue_update();
    modal_context.close();
    // A default id means no context was open before, so there is none to restore.
    if (previous.id != ContextId{}.id) previous.open();
}

void close_assign_players_modal() {
    if (the_modal == nullptr) return;
    if (is_context_shown(modal_context)) {
        the_modal->set_display(Display::None);
        hide_context(modal_context);
    }
    // Cleared even if the context was already hidden. The next Update then returns early and
    // queues no more.
    the_modal->open = false;
}

AssignPlayersModal* get_assign_players_modal() { return the_modal; }
ContextId get_assign_players_modal_context() { return modal_context; }

} // namespace zarnui
