// Text fields.
#include "zarnui/text_input.hpp"

namespace zarnui {

// Wraps an input element and keeps a copy of its content in text. Typing arrives as Text events
// that refresh the copy and then inform the text_changed callbacks, while set_text goes the other
// way and writes the copy to the element's value attribute.
TextInput::TextInput(ResourceId rid, Element* parent, bool text_visible)
    : Element(rid, parent, Events::Focus | Events::Text, "input", false) {
    if (!text_visible) set_attribute("type", "password");
    set_attribute("maxlength", std::to_string(kMaxCharacters));
    set_min_width(60, Unit::Dp);
    set_border_color_from_theme(ThemeColor::TextA50);
    set_border_width(theme::border_width, Unit::Dp);
    // Border and padding add up to 8 dp, so a different border width leaves the content inset
    // unchanged.
    set_padding(8 - theme::border_width, Unit::Dp);
    set_border_radius(8, Unit::Dp);
    set_focus(Focus::Auto);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_tab_index(TabIndex::Auto);
    focus_style.set_border_color_from_theme(ThemeColor::Primary);
    add_style(&focus_style, "focus");
}

void TextInput::set_text(std::string_view new_text) {
    text = std::string(new_text);
    // An attribute, never markup: the field draws it as plain characters.
    set_attribute("value", text);
}

void TextInput::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Text:
        text = std::get<EventText>(event.payload).text;
        // The member is stored first, so a callback that reads the field's text sees the new
        // content.
        for (auto& callback : text_changed) callback(text);
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        if (focus_callback) focus_callback(active);
        set_style_enabled("focus", active);
        break;
    }
    default: break;
    }
}

} // namespace zarnui
