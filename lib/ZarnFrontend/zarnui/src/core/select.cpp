// Selects, their options, and pill buttons.
#include "zarnui/select.hpp"

#include "zarnui/icon_button.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_context.hpp"

#include <cstdio>

namespace zarnui {

namespace {
// Border thickness in dp, shared by the select, its dropdown box and the pill button. Focus ring
// radii and the pill's inner size are computed from it, so changing it moves all of them together.
constexpr float kBorder = theme::border_width;
}

// Builds one row of a select's list. The look of each state is filled in here once and registered
// under a name; process_event then switches "hover" and "focus" by that name, while "active", the
// mark of the chosen row, is switched by Select::mark.
Option::Option(ResourceId rid, Element* parent, const SelectOption& entry)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "option", false),
      option(entry) {
    set_attribute("value", option.value);
    set_position(Position::Relative);
    Label* label = get_current_context().create_element<Label>(this, option.text, TypographyPreset::LabelXSmall);
    label->set_padding_left(8, Unit::Dp);
    // The left border is present but transparent at rest, so the hover, focus and active states
    // only recolour it and the text does not shift sideways.
    set_border_left_width(4, Unit::Dp);
    set_border_left_color_from_theme(ThemeColor::Transparent);
    set_color_from_theme(ThemeColor::TextDim);
    set_padding(12, Unit::Dp);
    set_height_auto();
    set_width_auto();
    set_overflow(Overflow::Hidden);
    set_min_width(128, Unit::Dp);
    set_typography(TypographyPreset::LabelXSmall);
    set_background_color_from_theme(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_color_from_theme(ThemeColor::TextActive);
        s->set_background_color_from_theme(ThemeColor::Elevated);
        s->set_border_left_color_from_theme(ThemeColor::Elevated);
    }
    disabled_style.set_color_from_theme(ThemeColor::TextDim, 128);
    disabled_style.set_background_color_from_theme(ThemeColor::Transparent);
    disabled_style.set_border_left_color_from_theme(ThemeColor::Transparent);
    disabled_style.set_cursor(Cursor::None);
    // Sets only the border and text colours, leaving the row's background to the other states.
    active_style.set_border_left_color_from_theme(ThemeColor::PrimaryL);
    active_style.set_color_from_theme(ThemeColor::PrimaryL);
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style(&active_style, "active");
}

// Shows state only. Choosing a row is handled by the Select, which learns of it through its own
// Text event.
void Option::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: set_style_enabled("focus", std::get<EventFocus>(event.payload).active); break;
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    case EventType::Hover:
        std::printf("Option hovered: %s\n", option.text.c_str());
        // A disabled row never lights up, yet the end of a hover still clears the style because
        // active is then false.
        set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
        break;
    default: break;
    }
}

// Puts a wrapper in the given parent and moves the select inside it, then styles the parts the
// toolkit makes for a select, builds the options and adds the caret. The selected string is
// compared with option values, not with their visible text.
Select::Select(ResourceId rid, Element* parent, std::vector<SelectOption> entries, std::string selected)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable | Events::Text, "select",
              false),
      selected_value(std::move(selected)), options(std::move(entries)) {
    ContextId context = get_current_context();
    // The wrapper takes the select's place and holds it with its focus ring and caret.
    wrapper = context.create_element<Element>(parent, 0u, "div", false);
    set_parent(wrapper);
    wrapper->set_display(Display::Block);
    wrapper->set_height(48, Unit::Dp);
    wrapper->set_width(100, Unit::Percent);
    wrapper->set_position(Position::Relative);
    ring = context.create_element<FocusBorder>(wrapper, true);
    // The ring's radius is the select's own 12 dp corner plus four border widths, so it has to
    // follow if the corner radius below changes.
    ring->set_border_radius(kBorder * 4 + 12, Unit::Dp);

    set_display(Display::Block);
    set_text_align(TextAlign::Left);
    set_position(Position::Relative);
    set_padding_left(16, Unit::Dp);
    set_padding_right(16, Unit::Dp);
    set_height(48, Unit::Dp);
    set_width(100, Unit::Percent);
    set_min_width(192, Unit::Dp);
    set_border_width(kBorder, Unit::Dp);
    set_border_radius(12, Unit::Dp);
    set_border_color_from_theme(ThemeColor::ElevatedBorder);
    set_typography(TypographyPreset::Body);
    set_focus(Focus::Auto);
    // Without a tab index the frame counts the select as unfocusable and moves focus off it.
    set_tab_index(TabIndex::Auto);
    set_color_from_theme(ThemeColor::Text);
    set_background_color_from_theme(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    for (NavDirection d : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left})
        set_nav_auto(d);

    hover_style.set_color_from_theme(ThemeColor::TextActive);
    hover_style.set_background_color_from_theme(ThemeColor::Elevated);
    hover_style.set_border_color_from_theme(ThemeColor::ElevatedBorder);
    focus_style.set_color_from_theme(ThemeColor::TextActive);
    focus_style.set_background_color_from_theme(ThemeColor::Elevated);
    focus_style.set_border_color_from_theme(ThemeColor::ElevatedBorderHard);
    // Both disabled styles get identical colours, so pointing at a disabled select changes
    // nothing. The border keeps a quarter of the theme colour's alpha: 200 would become 50.
    for (Style* s : {&disabled_style, &disabled_hover_style}) {
        s->set_color_from_theme(ThemeColor::TextDim, 128);
        s->set_background_color_from_theme(ThemeColor::Transparent);
        s->set_border_color_from_theme(ThemeColor::ElevatedBorder, get_theme_color(ThemeColor::ElevatedBorder)[3] / 4);
        s->set_cursor(Cursor::None);
    }

    // The toolkit creates the dropdown box, the shown value and the arrow itself for a select
    // element, so they are looked up by tag name rather than created.
    Element box = get_select_child("selectbox");
    box.set_margin_top(4, Unit::Dp);
    box.set_width_auto();
    box.set_padding_top(8, Unit::Dp);
    box.set_padding_bottom(8, Unit::Dp);
    box.set_background_color_from_theme(ThemeColor::Background3);
    box.set_border_width(kBorder, Unit::Dp);
    box.set_border_radius(8, Unit::Dp);
    box.set_border_color_from_theme(ThemeColor::BorderSoft);
    Element shown = get_select_child("selectvalue");
    shown.set_display(Display::Block);
    shown.set_position(Position::Absolute);
    // Half the parent's height down, then half its own height back up, centres the text whatever
    // its height. In the 48 dp select, a 20 dp line starts at 24 - 10 = 14.
    shown.set_top(50, Unit::Percent);
    shown.set_left(16, Unit::Dp);
    shown.set_width_auto();
    shown.set_height_auto();
    shown.set_translate_2d(0, -50, Unit::Percent);
    // The built-in arrow is hidden because the Svg caret created below takes its place.
    get_select_child("selectarrow").set_display(Display::None);

    build_options();

    // The caret belongs to the wrapper, so clear_children in build_options, which acts on the
    // select, does not remove it. It must exist before updates are queued, as the Update handler
    // dereferences it.
    caret = context.create_element<Svg>(wrapper, "icons/Caret.svg");
    caret->set_display(Display::Block);
    caret->set_position(Position::Absolute);
    caret->set_top(50, Unit::Percent);
    caret->set_right(16, Unit::Dp);
    caret->set_translate_2d(0, -50, Unit::Percent);
    caret->set_width(24, Unit::Dp);
    caret->set_height(24, Unit::Dp);
    caret->set_color_from_theme(ThemeColor::TextDim);
    // The caret lies over the select's right end; without this it would catch clicks meant for
    // opening the list.
    caret->set_pointer_events(PointerEvents::None);

    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    // Applies only while both states are on, so the ordinary hover look does not show on a
    // disabled select.
    add_style_all_of(&disabled_hover_style, {"disabled", "hover"});
    // The style is a member of the select but is registered on the wrapper, which is why the Focus
    // handler switches "focus" on both elements.
    wrapper->add_style(&wrapper_focus_style, "focus");
    // The caret polls the open state from the first update on.
    queue_update();
}

// Keeps the row's active flag and its visible style in step. The index is not checked, so the row
// must already be in option_elements.
void Select::mark(size_t i, bool is_active) {
    option_elements[i]->active = is_active;
    option_elements[i]->set_style_enabled("active", is_active);
}

// Recreates the rows from options so that element i always stands for options[i]; process_event
// relies on these matching positions. With values "a", "b", "c" and selected_value "b", the second
// row is marked and selected_index becomes 1.
void Select::build_options() {
    // Removes the old rows from the select before the list that refers to them is emptied and
    // refilled.
    clear_children();
    option_elements.clear();
    ContextId context = get_current_context();
    for (size_t i = 0; i < options.size(); ++i) {
        option_elements.push_back(context.create_element<Option>(this, options[i]));
        // An empty selected_value means no initial choice, even if some option has an empty value.
        // If several options share the value, each is marked and the last sets selected_index.
        if (!selected_value.empty() && selected_value == options[i].value) {
            // Done after the option is created, so the select already contains the value being
            // chosen.
            set_select_value(options[i].value);
            selected_index = int32_t(i);
            mark(i, true);
        }
    }
}

// Follows the toolkit's state rather than driving it: a Text event brings the newly chosen value,
// and Update is used to notice the list opening or closing.
void Select::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", active);
        wrapper->set_style_enabled("focus", active);
        if (active) ring->queue_update();
        break;
    }
    case EventType::Hover:
        set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
        break;
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    case EventType::Text: {
        const std::string& value = std::get<EventText>(event.payload).text;
        // The two vectors are filled separately, so the shorter length bounds the loop and neither
        // is read past its end.
        const size_t n = std::min(option_elements.size(), options.size());
        bool matched = false;
        for (size_t i = 0; i < n; ++i) {
            const bool match = options[i].value == value;
            // Marks every row, not just the match, which is what clears the previously active one.
            mark(i, match);
            if (match) matched = true, selected_index = int32_t(i);
        }
        // Callbacks run once, after all rows are marked, so they see the finished state. A value
        // that matches no option leaves no row active, keeps the old selected_index and notifies
        // nobody.
        if (matched)
            for (auto& callback : option_selected_callbacks) callback(options[size_t(selected_index)], selected_index);
        break;
    }
    case EventType::Update: {
        // The toolkit sets "checked" on the shown value while the dropdown is open, so this reads
        // the open state directly.
        const bool now_open = get_select_child("selectvalue").is_pseudo_class_set("checked");
        // The handler runs on every update, so the caret is turned only when the state differs
        // from the last one seen.
        if (now_open != open) {
            open = now_open;
            caret->set_rotation(open ? 180.0f : 0.0f);
        }
        // Queues the next poll. Without it the caret would stop following the list after one
        // update.
        queue_update();
        break;
    }
    default: break;
    }
}

// Builds a button of fixed height whose width grows with its content. Both the icon and the label
// are optional: an empty svg_src or text leaves that part out, and later code has to allow for a
// null icon.
PillButton::PillButton(ResourceId rid, Element* parent, const std::string& text, const std::string& svg_src,
                       ButtonStyle button_style, int button_size)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false),
      style(button_style), size(button_size) {
    enable_focus();
    // Takes one border off each side, so the inner height plus both borders adds up to size. With
    // a 1 dp border, size 72 gives 70.
    const float inner = float(size) - 2 * kBorder;
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_width_auto();
    // The minimum width equals the height, so a button with little content does not become
    // narrower than it is tall.
    set_min_width(inner, Unit::Dp);
    set_height(inner, Unit::Dp);
    set_min_height(inner, Unit::Dp);
    set_max_height(inner, Unit::Dp);
    // Sizes 32 and 20 have their own padding and any other gets 16 dp. The icon height below is
    // chosen the same way, so size 72 pairs 16 dp of padding with a 40 dp icon.
    const float side = size == 32 ? 6.0f : size == 20 ? 2.0f : 16.0f;
    set_padding_left(side, Unit::Dp);
    set_padding_right(side, Unit::Dp);
    round_button_looks(*this, inner, hover_style, focus_style, disabled_style, disabled_hover_style);

    ContextId context = get_current_context();
    ring = context.create_element<FocusBorder>(this, true);
    // Half the inner height is the radius of a fully rounded end; the four border widths widen it
    // for the ring.
    ring->set_border_radius(inner / 2 + 4 * kBorder, Unit::Dp);
    if (!svg_src.empty()) {
        icon = context.create_element<Svg>(this, svg_src);
        const float h = size == 20 ? 16.0f : size == 72 ? 40.0f : size == 32 ? 12.0f : 32.0f;
        icon->set_height(h, Unit::Dp);
        icon->set_image_color_from_theme(ThemeColor::TextDim);
    }
    if (!text.empty()) {
        label = context.create_element<Label>(this, text, LabelStyle::Large);
        // The gap is only needed to separate the label from an icon; a label alone stays centred.
        if (icon != nullptr) label->set_margin_left(8, Unit::Dp);
    }
    // Comes after round_button_looks so that the colours of the chosen style are the ones that
    // remain.
    set_style(style);
}

// Can be called again at any time: it picks one theme colour, then derives the resting, hover and
// focus looks from it by alpha alone.
void PillButton::set_style(ButtonStyle button_style) {
    style = button_style;
    bool ghost = false;
    ThemeColor color = ThemeColor::Text;
    switch (style) {
    case ButtonStyle::Primary: color = ThemeColor::Primary; break;
    case ButtonStyle::Secondary: color = ThemeColor::Secondary; break;
    case ButtonStyle::Tertiary: color = ThemeColor::Text; break;
    case ButtonStyle::Success: color = ThemeColor::Success; break;
    case ButtonStyle::Warning: color = ThemeColor::Warning; break;
    case ButtonStyle::Danger: color = ThemeColor::Danger; break;
    // Uses the same colour as Tertiary; only ghost sets it apart, making the border and fill
    // invisible until hover or focus.
    case ButtonStyle::Basic: color = ThemeColor::Text, ghost = true; break;
    }
    colour_content = false;
    // Alpha runs to 255, so a normal button rests with an 80% border (204) and a 5% fill (13),
    // while a ghost rests with neither.
    set_border_color_from_theme(color, ghost ? 0 : 204);
    set_background_color_from_theme(color, ghost ? 0 : 13);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color_from_theme(color, ghost ? 77 : 255);
        s->set_background_color_from_theme(color, 77);
    }
    // Registered once; a later style change only recolours.
    if (styles.empty()) {
        add_style(&hover_style, "hover");
        add_style(&focus_style, "focus");
        add_style(&disabled_style, "disabled");
        add_style_all_of(&disabled_hover_style, {"hover", "disabled"});
    }
    // The registered styles were recoloured in place, so they are applied again for the new
    // colours to show.
    apply_styles();
}

// Brightens the icon for hover or focus and dims it otherwise. It does nothing without an icon or
// while colour_content is set, which leaves the icon's colour alone.
void PillButton::show_icon_state(bool on) {
    if (icon != nullptr && !colour_content)
        icon->set_image_color_from_theme(on ? ThemeColor::Text : ThemeColor::TextDim);
}

void PillButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        // Clicks can still arrive while the button is disabled, so the state is checked before any
        // callback runs.
        if (is_enabled())
            for (auto& callback : pressed_callbacks) callback();
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", active);
        if (active) ring->queue_update();
        show_icon_state(active);
        break;
    }
    case EventType::Hover: {
        const bool active = std::get<EventHover>(event.payload).active && is_enabled();
        set_style_enabled("hover", active);
        show_icon_state(active);
        break;
    }
    case EventType::Enable:
        show_enabled(*this, std::get<EventEnable>(event.payload).enable);
        // Returns the icon to its dim colour whether the button was just enabled or disabled,
        // dropping any highlight left from before.
        show_icon_state(false);
        break;
    default: break;
    }
}

} // namespace zarnui
