// Player cards of the controls page and the player assignment.
#include "zarnui/player_card.hpp"

#include "zarnui/theme.hpp"

#include "n64os/time.hpp"
#include "zarninput/devices.hpp"
#include "zarninput/zarninput.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace zarnui {

namespace {

// A profile index written in decimal; the option values are ours, so anything else is a fault.
int parse_profile_value(const std::string& text) {
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE from an
    // earlier call would reject a good index. The later INT_MIN and INT_MAX comparison matters
    // where long is wider than int: "3000000000" then parses without ERANGE and still has to be
    // refused.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) throw std::invalid_argument("invalid stoi argument");
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) throw std::out_of_range("stoi argument out of range");
    return int(value);
}

int64_t now_ms() {
    int64_t ns = 0;
    n64os::time_since_start(ns);
    return ns / 1000000;
}

} // namespace

// An assignment card gets only the frame, its slot label and the icon. A controls page card goes
// on to add the profile selector and the edit button. Those options, the selection and the enabled
// state are computed once here; update() refreshes only the icon, the frame and the pill, so a
// change of device or profile list needs a new card.
PlayerCard::PlayerCard(ResourceId rid, Element* parent, int player_index, bool in_assignment)
    : Element(rid, parent, Events::Focus, "div", false), player(player_index), assignment_mode(in_assignment) {
    const float card = assignment_mode ? 128.0f : 256.0f;
    const float icon_size = assignment_mode ? 64.0f : 128.0f;
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_width(card, Unit::Dp);
    set_height_auto();
    set_gap(8, Unit::Dp);
    ContextId c = get_current_context();
    if (!assignment_mode) {
        set_as_navigation_container(NavigationType::GridVertical);
        set_padding_top(64, Unit::Dp);
        set_padding_bottom(64, Unit::Dp);
        c.create_element<Label>(this, "Player " + std::to_string(player + 1), TypographyPreset::Body);
    }
    frame = c.create_element<Element>(this, 0u, "div", false);
    frame->set_display(Display::Flex);
    // The slot label and the multiplayer pill are positioned absolutely inside the frame; being
    // relative makes the frame the box their offsets are measured from.
    frame->set_position(Position::Relative);
    frame->set_flex_direction(FlexDirection::Column);
    frame->set_align_items(AlignItems::Center);
    frame->set_justify_content(JustifyContent::Center);
    frame->set_width(card, Unit::Dp);
    frame->set_height(card, Unit::Dp);
    frame->set_border_color_from_theme(ThemeColor::BorderSoft);
    frame->set_border_width(theme::border_width, Unit::Dp);
    frame->set_border_radius(8, Unit::Dp);
    frame->set_background_color_from_theme(ThemeColor::Transparent);
    if (assignment_mode) {
        auto* slot = c.create_element<Label>(frame, "P" + std::to_string(player + 1), TypographyPreset::LabelXSmall);
        slot->set_position(Position::Absolute);
        slot->set_top(8, Unit::Dp);
        slot->set_left(8, Unit::Dp);
        slot->set_color_from_theme(ThemeColor::TextDim);
    }
    icon = c.create_element<Svg>(frame, "icons/RecordBorder.svg");
    icon->set_width(icon_size, Unit::Dp);
    icon->set_height(icon_size, Unit::Dp);
    icon->set_color_from_theme(ThemeColor::TextDim);
    // Hidden until update_device_icon() has picked a picture for the slot's state. An assignment
    // card leaves the constructor without that call and stays hidden until its first update().
    icon->set_display(Display::None);
    if (assignment_mode) return;

    // Must follow the creation of the icon, which this call dereferences.
    update_device_icon();
    auto* profile_label = c.create_element<Label>(this, "Profile", TypographyPreset::Body);
    profile_label->set_margin_top(8, Unit::Dp);
    using zarninput::InputDevice;
    // Whatever is not a controller counts as a keyboard, including a slot with no device, so the
    // option list below always has one definite kind.
    const InputDevice device = zarninput::get_player_device(player, false) == InputDevice::Controller
                                   ? InputDevice::Controller
                                   : InputDevice::Keyboard;
    std::vector<SelectOption> options;
    auto add = [&](int profile) {
        // The option's value is the profile index in decimal, which the selection callback turns
        // back with parse_profile_value(). The two must keep the same format.
        options.push_back({zarninput::get_input_profile_name(profile), std::to_string(profile)});
    };
    int own = -1;
    if (device == InputDevice::Controller) {
        const zarninput::PlayerSlot* s = zarninput::get_player_slot(player, false);
        own = zarninput::get_controller_profile_index(s != nullptr ? s->controller : nullptr);
    } else {
        own = zarninput::get_keyboard_player_profile(player);
    }
    // A negative index means the player has no profile of their own, and the list then starts with
    // the next entry.
    if (own >= 0) add(own);
    add(device == InputDevice::Controller ? zarninput::get_sp_controller_profile_index()
                                          : zarninput::get_sp_keyboard_profile_index());
    for (int profile : zarninput::get_custom_profiles(device)) add(profile);
    const bool valid = zarninput::is_player_slot_valid(player, false);
    // The initial selection is given as a value string, so it has to be formatted just like the
    // values made by add().
    profile_select = c.create_element<Select>(this, std::move(options),
                                              std::to_string(zarninput::get_player_profile_index(player, device)));
    profile_select->set_width(100, Unit::Percent);
    profile_select->set_enabled(valid);
    profile_select->add_option_selected_callback([this](SelectOption& option, int) {
        const int profile = parse_profile_value(option.value);
        // The handler is looked up when the option is picked, not when the card is built, so the
        // owner can assign it after construction or leave it empty.
        if (on_profile_selected) on_profile_selected(player, profile);
    });
    edit_profile_button = c.create_element<Button>(this, "Edit Profile", ButtonStyle::Secondary, 48u);
    edit_profile_button->set_width(100, Unit::Percent);
    edit_profile_button->set_enabled(valid);
    edit_profile_button->add_pressed_callback([this] {
        if (on_edit_profile) on_edit_profile(player);
    });
}

PlayerCard::~PlayerCard() {
    on_profile_selected = nullptr;
    on_edit_profile = nullptr;
}

// Maps the slot to one of the icon states. A filled slot shows its device; an empty one shows the
// spinner or the plain border on an assignment card, and nothing on the controls page. The
// assignment's own slots are queried only while an assignment is running; otherwise even an
// assignment card reads the regular ones.
void PlayerCard::update_device_icon() {
    const bool in_assignment = assignment_mode && zarninput::is_assigning_players();
    int state = Hidden;
    const char* src = nullptr;
    if (zarninput::is_player_slot_valid(player, in_assignment)) {
        const bool controller =
            zarninput::get_player_device(player, in_assignment) == zarninput::InputDevice::Controller;
        state = controller ? Controller : Keyboard;
        src = controller ? "icons/Cont.svg" : "icons/Keyboard.svg";
    } else if (assignment_mode) {
        const bool next = zarninput::is_next_player_to_assign(player);
        state = next ? NextSlot : FreeSlot;
        src = next ? "icons/RecordSpinner.svg" : "icons/RecordBorder.svg";
    }
    // update() comes through here each time, so an unchanged picture returns before its source is
    // set again. Hidden is left out of the shortcut and simply hides the icon once more.
    if (state == icon_state && state != Hidden) return;
    icon_state = state;
    if (src == nullptr) {
        icon->set_display(Display::None);
        return;
    }
    icon->set_src(src);
    icon->set_display(Display::Block);
}

// The device icon is refreshed first because the rotation reads the icon_state it leaves behind.
// Each of the three branches at the end sets scale, frame background and icon colour, so nothing
// from the previous state lingers when a slot changes.
void PlayerCard::update() {
    update_device_icon();
    // Half a turn per second taken from the clock, so the speed does not depend on how often this
    // runs: 500 ms gives 90 degrees, 2000 ms gives 360.
    icon->set_rotation(icon_state == NextSlot ? float(double(now_ms()) * 0.001 * 360.0 * 0.5) : 0.0f);
    const bool next = zarninput::is_next_player_to_assign(player);
    if (next) {
        if (zarninput::has_keyboard_player()) add_multiplayer_pill();
        // Scrolls only on the change to being next; doing it on every update would fight the
        // user's own scrolling.
        if (!was_next) scroll_into_view(true);
    } else if (multiplayer_pill != nullptr) {
        frame->remove_child(multiplayer_pill->get_resource_id(), true);
        // Cleared so the removal is not repeated and add_multiplayer_pill() can build a new one
        // when this slot is next again.
        multiplayer_pill = nullptr;
    }
    was_next = next;
    const bool in_assignment = assignment_mode && zarninput::is_assigning_players();
    if (zarninput::is_player_slot_valid(player, in_assignment)) {
        frame->set_background_color_from_theme(ThemeColor::PrimaryA20);
        const auto ns = zarninput::get_time_since_assigned(player).count();
        const double age = double(ns / 1000000) / 1000.0;
        // At 0.125 s, g is 0.5, the scale 1.075 and the alpha int(27.5) + 200 = 227; at 0.25 s
        // both reach the resting values of the other branch. An age below one millisecond
        // truncates to 0 and also takes the resting branch.
        if (age > 0 && age < 0.25) {
            // A newly taken slot pops to 1.15 and settles within a quarter second.
            const double g = 1.0 - 4.0 * age;
            icon->set_scale_2d(float(1.0 + 0.15 * g), float(1.0 + 0.15 * g));
            icon->set_color_from_theme(ThemeColor::Text, int(g * 55) + 200);
        } else {
            icon->set_scale_2d(1, 1);
            icon->set_color_from_theme(ThemeColor::Text, 200);
        }
    } else if (next) {
        icon->set_scale_2d(1.1f, 1.1f);
        frame->set_background_color_from_theme(ThemeColor::PrimaryL, 51);
        icon->set_color_from_theme(ThemeColor::PrimaryL);
    } else {
        icon->set_scale_2d(1, 1);
        frame->set_background_color_from_theme(ThemeColor::Transparent);
        icon->set_color_from_theme(ThemeColor::TextDim);
    }
}

void PlayerCard::add_multiplayer_pill() {
    // update() asks for the pill on every pass while this slot is next, so an existing one is
    // kept.
    if (multiplayer_pill != nullptr) return;
    multiplayer_pill = get_current_context().create_element<PillButton>(frame, "", "icons/PlusKeyboard.svg",
                                                                        ButtonStyle::Tertiary, 32);
    multiplayer_pill->set_id("AddMultiplayerPill");
    multiplayer_pill->set_position(Position::Absolute);
    multiplayer_pill->set_right(4, Unit::Dp);
    multiplayer_pill->set_bottom(4, Unit::Dp);
    multiplayer_pill->add_pressed_callback([] { zarninput::assign_keyboard_player(); });
}

void PlayerCard::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Update:
        if (focus_edit_requested) {
            // A one-shot request: it is cleared even on an assignment card, which has no edit
            // button to focus.
            focus_edit_requested = false;
            if (edit_profile_button != nullptr) {
                // Set before focus() so that the scroll caused by the resulting focus event skips
                // the animation. The Focus case resets it, and later focus changes scroll
                // normally.
                instant_scroll = true;
                edit_profile_button->focus();
            }
        }
        break;
    case EventType::Focus:
        if (!assignment_mode && std::get<EventFocus>(event.payload).active) {
            scroll_into_view(!instant_scroll);
            instant_scroll = false;
        }
        break;
    default: break;
    }
}

} // namespace zarnui
