// Binding buttons.
#include "zarnui/binding_button.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_context.hpp"

#include "n64os/time.hpp"
#include "zarninput/zarninput.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarnui {

// Gives the text a button shows for a binding. Scancodes are meaningful just for keyboard fields,
// so the table is skipped for other input types, whose ids may have the same numbers. Scancode 47
// on a keyboard gives U+FF3B; a scancode outside the table falls through to the field's own text.
std::string binding_text(const zarninput::InputField& field) {
    // Scancode -> the prompt font's fullwidth keycap of the key's character (UTF-8).
    static constexpr struct {
        int32_t scancode;
        const char* text;
    } kPunctuation[] = {
        {45, "\xEF\xBC\x8D"}, // - U+FF0D
        {47, "\xEF\xBC\xBB"}, // [ U+FF3B
        {51, "\xEF\xBC\x9B"}, // ; U+FF1B
        {52, "\xEF\xBC\x87"}, // ' U+FF07
        {54, "\xEF\xBC\x8C"}, // , U+FF0C
        {56, "\xEF\xBC\x8F"}, // / U+FF0F
    };
    if (field.input_type == uint32_t(zarninput::InputType::Keyboard))
        for (const auto& key : kPunctuation)
            if (key.scancode == field.input_id) return key.text;
    return field.to_string();
}

namespace {
// Top and left put the element's corner at the middle of the parent, and the translation pulls it
// back by half its own size. A 32dp icon in a 100dp wide box starts at 50, moves back 16 and
// covers 34 to 66. The size need not be known, but the parent has to be positioned.
void centre(Element* e) {
    e->set_position(Position::Absolute);
    e->set_top(50, Unit::Percent);
    e->set_left(50, Unit::Percent);
    e->set_translate_2d(-50, -50, Unit::Percent);
}
} // namespace

BindingButton::BindingButton(ResourceId rid, Element* parent, const std::string& text)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1);
    set_flex_shrink(1);
    set_flex_basis(100, Unit::Percent);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_width(100, Unit::Percent);
    set_height(56 - 2 * theme::border_width, Unit::Dp);
    set_padding(8, Unit::Dp);
    set_border_width(theme::border_width, Unit::Dp);
    set_border_radius(8, Unit::Dp);
    set_border_color_from_theme(ThemeColor::Transparent);
    set_background_color_from_theme(ThemeColor::Transparent);
    binding_text = text;
    enable_focus();
    set_border_color_from_theme(ThemeColor::ElevatedSoft);
    set_background_color_from_theme(ThemeColor::ElevatedSoft);
    set_color_from_theme(ThemeColor::TextDim);
    set_cursor(Cursor::Pointer);
    hover_style.set_border_color_from_theme(ThemeColor::ElevatedBorder);
    hover_style.set_background_color_from_theme(ThemeColor::Elevated);
    hover_style.set_color_from_theme(ThemeColor::Text);
    focus_style.set_border_color_from_theme(ThemeColor::ElevatedBorderHard);
    focus_style.set_background_color_from_theme(ThemeColor::Elevated);
    focus_style.set_color_from_theme(ThemeColor::TextActive);
    disabled_style.set_color_from_theme(ThemeColor::TextDim);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);
    // The styles are registered by address, so they live in the button itself. process_event
    // switches them on and off by these names.
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");

    ContextId context = get_current_context();
    text_element = context.create_element<Element>(this, 0u, "div", true);
    centre(text_element);
    text_element->set_font_family("promptfont");
    text_element->set_font_size(32, Unit::Dp);
    text_element->set_font_style(FontStyle::Normal);
    text_element->set_font_weight(400);
    text_element->set_line_height(32, Unit::Dp);
    text_element->set_opacity(1);
    question_icon = context.create_element<Svg>(this, "icons/Question.svg");
    question_icon->set_width(32, Unit::Dp);
    question_icon->set_height(32, Unit::Dp);
    centre(question_icon);
    // Needs both text_element and question_icon, so it has to come after they are created.
    set_binding(text);

    record_indicator = context.create_element<Element>(this, 0u, "div", false);
    record_indicator->set_display(Display::Flex);
    record_indicator->set_position(Position::Absolute);
    // The zero inset stretches the indicator over the whole button, on top of the text and the
    // icon.
    record_indicator->set_inset(0, Unit::Dp);
    record_indicator->set_align_items(AlignItems::Center);
    record_indicator->set_justify_content(JustifyContent::Center);
    record_indicator->set_opacity(0);
    record_dot = context.create_element<Element>(record_indicator, 0u, "div", false);
    record_dot->set_width(24, Unit::Dp);
    record_dot->set_height(24, Unit::Dp);
    // Half of the 24dp side, which makes the square a circle.
    record_dot->set_border_radius(12, Unit::Dp);
    record_dot->set_background_color_from_theme(ThemeColor::Danger);
    record_ring_holder = context.create_element<Element>(record_indicator, 0u, "div", false);
    centre(record_ring_holder);
    record_ring_holder->set_width(36, Unit::Dp);
    record_ring_holder->set_height(36, Unit::Dp);
    record_ring = context.create_element<Svg>(record_ring_holder, "icons/RecordBorder.svg");
    record_ring->set_width(36, Unit::Dp);
    record_ring->set_height(36, Unit::Dp);
    record_ring->set_image_color_from_theme(ThemeColor::Danger);
}

// Shows either the text or the question icon. The exact string UNKNOWN selects the icon; an empty
// string still counts as text and shows a blank button.
void BindingButton::set_binding(const std::string& text) {
    binding_text = text;
    if (text == "UNKNOWN") {
        text_element->set_text("");
        text_element->set_display(Display::None);
        question_icon->set_display(Display::Block);
    } else {
        text_element->set_text(text);
        text_element->set_display(Display::Block);
        question_icon->set_display(Display::None);
    }
}

// Works with opacity alone and leaves the display choice of set_binding untouched. When recording
// ends, whichever of text and icon was chosen last shows again, even if the binding changed
// meanwhile. Turning it on queues the first update of the dot's animation.
void BindingButton::set_recording(bool on) {
    recording = on;
    text_element->set_opacity(on ? 0.0f : 1.0f);
    question_icon->set_opacity(on ? 0.0f : 1.0f);
    record_indicator->set_opacity(on ? 1.0f : 0.0f);
    if (on) queue_update();
}

// A sine with a period of 1500 ms around 0.85. It gives 0.85 at 0 ms, its peak of 0.925 at 375 ms
// and its low of 0.775 at 1125 ms.
float BindingButton::record_scale_at(uint64_t ms) {
    return 0.85f + 0.075f * float(std::sin(2 * std::numbers::pi * double(ms) / 1500.0));
}

void BindingButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (!is_enabled()) break;
        // Callbacks run before the state flips, so they still see the old value of recording, and
        // one that calls set_recording itself has its choice inverted by the next line. None may
        // destroy the button, which is still used afterwards.
        for (auto& callback : pressed_callbacks) callback();
        set_recording(!recording);
        break;
    case EventType::Focus: {
        const bool gained = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", gained);
        if (gained) queue_update();
        break;
    }
    case EventType::Hover:
        // A disabled button takes no hover style, while the end of a hover clears the style in
        // either state.
        set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
        break;
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    // Updates keep themselves going by queuing the next one, and stop once the button is neither
    // recording nor focused. That is why set_recording and the focus event each queue one to start
    // the chain.
    case EventType::Update: {
        bool again = false;
        if (recording) {
            int64_t ns = 0;
            n64os::time_since_start(ns);
            // Nanoseconds become milliseconds; a negative time is raised to 0 before the unsigned
            // conversion, which would otherwise make it huge.
            const float s = record_scale_at(uint64_t(std::max<int64_t>(ns, 0) / 1000000));
            record_dot->set_scale_2d(s, s);
            again = true;
        }
        if (is_style_enabled("focus")) {
            const Color pulse = get_pulse_color(750);
            focus_style.set_color(pulse);
            focus_style.set_border_color(pulse);
            // Changing focus_style does not by itself restyle the button, so the styles are
            // applied again after each new pulse colour.
            apply_styles();
            again = true;
        }
        if (again) queue_update();
        break;
    }
    default: break;
    }
}

} // namespace zarnui
