// Radio groups.
#include "zarnui/radio.hpp"

#include "zarnui/elements.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_context.hpp"

#include <cmath>

namespace zarnui {

// Builds a row of text options of which at most one is checked. A click reaches the group through
// the option's on_click, which focuses the option and calls select; that moves the "checked" style
// and the primary focus to the new option and then tells the on_change listeners. set_input_value
// takes the same path without telling them. Navigation set on the group is handed on to the
// options at the matching edge.
RadioOption::RadioOption(ResourceId rid, Element* parent, const std::string& text, uint32_t option_index)
    : Element(rid, parent,
              Events::Click | Events::Focus | Events::Hover | Events::Enable | Events::Update | Events::MouseButton,
              "label", true),
      index(option_index) {
    enable_focus();
    set_text(text);
    set_cursor(Cursor::Pointer);
    set_typography(TypographyPreset::LabelSmall);
    // The underline has its width from the start but no opacity, so the checked and focus styles
    // only colour it and the text does not shift.
    set_border_color_from_theme(ThemeColor::Text, 0);
    set_border_bottom_width(theme::border_width, Unit::Dp);
    set_color_from_theme(ThemeColor::TextInactive);
    set_padding_top(8, Unit::Dp);
    // Bottom padding and border together take 8 dp, the same as the top padding.
    set_padding_bottom(8 - theme::border_width, Unit::Dp);
    set_text_transform(TextTransform::Uppercase);
    set_height_auto();
    set_opacity(1.0f);
    hover_style.set_color_from_theme(ThemeColor::WhiteA80);
    checked_style.set_color_from_theme(ThemeColor::White);
    checked_style.set_border_color_from_theme(ThemeColor::Text);
    focus_style.set_border_color_from_theme(ThemeColor::SecondaryA80);
    disabled_style.set_color_from_theme(ThemeColor::TextInactive);
    disabled_style.set_opacity(0.5f);
    add_style_all_of(&hover_style, {"hover"});
    add_style_all_of(&checked_style, {"checked"});
    add_style_all_of(&focus_style, {"focus"});
    add_style_all_of(&disabled_style, {"disabled"});
}

void RadioOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (on_click) on_click(index);
        break;
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.payload).active); break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", active);
        // The pulse runs in the Update event, so gaining focus has to ask for the first one.
        if (active) queue_update();
        if (on_focus) on_focus(active);
        break;
    }
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    case EventType::Update: pulse_while_focused(*this, focus_style); break;
    default: break;
    }
}

Radio::Radio(ResourceId rid, Element* parent)
    : Container(rid, parent, FlexDirection::Row, JustifyContent::FlexStart,
                Events::Focus | Events::Enable | Events::Update) {
    set_gap(24, Unit::Dp);
    set_align_items(AlignItems::FlexStart);
    set_as_navigation_container(NavigationType::Horizontal);
}

// Selecting the current index again does nothing and tells nobody. An index past the end is still
// stored, with no option checked: with three options, select(7, true) unchecks the old one and
// passes 7 to the listeners.
void Radio::select(uint32_t new_index, bool notify) {
    if (new_index == index) return;
    if (index < options.size()) {
        options[index]->set_style_enabled("checked", false);
        options[index]->set_as_primary_focus(false);
    }
    if (new_index < options.size()) {
        options[new_index]->set_style_enabled("checked", true);
        options[new_index]->set_as_primary_focus(true);
    }
    // Stored before the callbacks run, so a listener that looks at the group finds the new choice.
    index = new_index;
    if (notify)
        for (auto& callback : on_change) callback(index);
}

void Radio::add_option(const std::string& text) {
    const uint32_t option_index = uint32_t(options.size());
    RadioOption* option = get_current_context().create_element<RadioOption>(this, text, option_index);
    // The callbacks hold plain pointers to the group and the option, so both must be alive
    // whenever one runs.
    option->on_click = [this, option](uint32_t i) {
        option->focus();
        select(i, true);
    };
    option->on_focus = [this](bool active) {
        if (on_focus) on_focus(active);
    };
    options.push_back(option);
    // The first option is checked without a call to on_change. It also replaces a value that was
    // set while the group was empty, so set the value after adding the options.
    if (option_index == 0) {
        index = 0;
        option->set_style_enabled("checked", true);
        option->set_as_primary_focus(true);
    } else {
        // Neighbours are linked both ways. This overwrites the previous last option's Right
        // target, so set the group's own navigation after the last option is added.
        RadioOption* left = options[option_index - 1];
        left->set_nav(NavDirection::Right, option);
        option->set_nav(NavDirection::Left, left);
    }
}

// Fractions are cut off, so 2.9 selects option 2; values of other types are ignored.
void Radio::set_input_value(const ElementValue& value) {
    if (const auto* u = std::get_if<uint32_t>(&value))
        select(*u, false);
    else if (const auto* f = std::get_if<float>(&value))
        select(uint32_t(std::trunc(*f)), false);
    else if (const auto* d = std::get_if<double>(&value))
        select(uint32_t(std::trunc(*d)), false);
}

// Up and Down can leave the row from any option, but Right only from the last and Left only from
// the first, because the links in between join neighbours. With options A, B and C, a Right target
// goes to C alone.
template <typename F>
void Radio::for_nav_options(NavDirection direction, F&& apply) {
    if (options.empty()) return;
    switch (direction) {
    case NavDirection::Up:
    case NavDirection::Down:
        for (RadioOption* o : options) apply(*o);
        break;
    case NavDirection::Right: apply(*options.back()); break;
    case NavDirection::Left: apply(*options.front()); break;
    }
}

void Radio::set_nav_auto(NavDirection d) {
    Container::set_nav_auto(d);
    for_nav_options(d, [d](Element& o) { o.set_nav_auto(d); });
}

void Radio::set_nav_none(NavDirection d) {
    Container::set_nav_none(d);
    for_nav_options(d, [d](Element& o) { o.set_nav_none(d); });
}

void Radio::set_nav(NavDirection d, Element* target) {
    Container::set_nav(d, target);
    for_nav_options(d, [d, target](Element& o) { o.set_nav(d, target); });
}

void Radio::set_nav_manual(NavDirection d, const std::string& value) {
    Container::set_nav_manual(d, value);
    for_nav_options(d, [d, &value](Element& o) { o.set_nav_manual(d, value); });
}

void Radio::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Enable: {
        const bool enable = std::get<EventEnable>(event.payload).enable;
        for (RadioOption* o : options) o->set_enabled(enable);
        break;
    }
    case EventType::Focus:
        // Reported through the same callback as an option's focus, but not while the group is
        // empty.
        if (!options.empty() && on_focus) on_focus(std::get<EventFocus>(event.payload).active);
        break;
    default: break;
    }
}

} // namespace zarnui
