// Basic elements with their theme looks and the pulse colour.
#include "zarnui/elements.hpp"

#include "n64os/time.hpp"

#include <algorithm>
#include <cmath>

namespace zarnui {

namespace {

// Builds the basic visible elements and works out their colours. Constructors set the normal look
// and register hover, focus and disabled styles by state name; process_event then switches those
// states as events arrive. Button gets its colours from a theme colour and a set of alphas, while
// a focused GameOption recolours its focus style on each update so that it pulses.
constexpr float kBorder = theme::border_width;

// The table is indexed by the value of LabelStyle, so its entries must stay in the enum's order. A
// value outside it gives null, and Label then sets no typography.
const TypographyPreset* label_preset(LabelStyle style) {
    static const TypographyPreset presets[] = {TypographyPreset::LabelXSmall, TypographyPreset::Body,
                                               TypographyPreset::LabelMedium, TypographyPreset::Header3};
    const int i = int(style);
    return i >= 0 && i < 4 ? &presets[i] : nullptr;
}

} // namespace

// Blends each channel, alpha included, and drops the fraction: 0 and 255 at t 0.5 give 127.5,
// stored as 127. The clamp keeps a t outside 0 to 1 from wrapping around in uint8_t.
Color lerp_color(const Color& a, const Color& b, float t) {
    auto channel = [t](uint8_t x, uint8_t y) {
        const float v = std::lerp(float(x), float(y), t);
        return uint8_t(std::clamp(int(std::trunc(v)), 0, 255));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// A triangle wave: x falls from 1 at the start of a period to 0 in the middle and climbs back.
// With a period of 750, t 0 gives SecondaryL, t 375 gives Secondary and t 750 starts over.
// period_ms must not be 0, as it is a divisor.
Color pulse_color_at(uint32_t period_ms, uint64_t t) {
    const float x = std::fabs(2.0f * float(t % period_ms) / float(period_ms) - 1.0f);
    return lerp_color(theme_color(ThemeColor::Secondary), theme_color(ThemeColor::SecondaryL), x);
}

Color get_pulse_color(uint32_t period_ms) {
    int64_t ns = 0;
    n64os::time_since_start(ns);
    // A negative time counts as 0, since the unsigned cast would make it huge; the division turns
    // nanoseconds into milliseconds. The clock is shared, so elements with the same period pulse
    // in step.
    return pulse_color_at(period_ms, uint64_t(std::max<int64_t>(ns, 0) / 1000000));
}

// The disabled look, no pointer and no focus while disabled.
void show_enabled(Element& element, bool enable) {
    element.set_style_enabled("disabled", !enable);
    element.set_cursor(enable ? Cursor::Pointer : Cursor::None);
    element.set_focus(enable ? Focus::Auto : Focus::None);
}

// Does one step of the pulse and asks for the next. Once the focus state is off, the early return
// queues nothing and the chain ends.
void pulse_while_focused(Element& element, Style& focus_style) {
    if (!element.is_style_enabled("focus")) return;
    focus_style.set_color(get_pulse_color(750));
    // focus_style is only a stored style, so the new colour reaches the toolkit element through
    // this call.
    element.apply_styles();
    element.queue_update();
}

// Tertiary and Basic share the Elevated colour, and plain is what tells them apart later in
// button_alphas.
ThemeColor button_color(ButtonStyle style, bool& plain) {
    plain = style == ButtonStyle::Basic;
    switch (style) {
    case ButtonStyle::Primary: return ThemeColor::Primary;
    case ButtonStyle::Secondary: return ThemeColor::Secondary;
    case ButtonStyle::Success: return ThemeColor::Success;
    case ButtonStyle::Warning: return ThemeColor::Warning;
    case ButtonStyle::Danger: return ThemeColor::Danger;
    case ButtonStyle::Tertiary:
    case ButtonStyle::Basic: break;
    }
    return ThemeColor::Elevated;
}

// Gives border and background alphas, at rest and for hover or focus. A plain button has zeros at
// rest, so its frame and fill appear only when pointed at or focused. plain has no effect on
// colours other than Elevated.
ButtonAlphas button_alphas(ThemeColor color, bool plain) {
    const bool elevated = color == ThemeColor::Elevated;
    // The Elevated family's alphas come from the theme table.
    auto alpha = [](ThemeColor c) { return int(get_theme_color(c)[3]); };
    if (!elevated) return {204, 13, 255, 77};
    if (plain) return {0, 0, alpha(ThemeColor::Elevated), alpha(ThemeColor::Elevated)};
    return {alpha(ThemeColor::ElevatedBorder), alpha(ThemeColor::ElevatedSoft), alpha(ThemeColor::ElevatedBorderHard),
            alpha(ThemeColor::Elevated)};
}

Image::Image(ResourceId rid, Element* parent, std::string_view src) : Element(rid, parent, 0, "img", false) {
    set_src(src);
}

Svg::Svg(ResourceId rid, Element* parent, std::string_view src) : Element(rid, parent, 0, "svg", false) {
    set_src(src);
}

// A mask of 0 means the label maps no events itself; clicks on it bubble up to the button around
// it.
Label::Label(ResourceId rid, Element* parent, LabelStyle style) : Element(rid, parent, 0, "div", true) {
    if (const TypographyPreset* preset = label_preset(style)) set_typography(*preset);
}

Label::Label(ResourceId rid, Element* parent, const std::string& text, LabelStyle style) : Label(rid, parent, style) {
    set_text(text);
}

Label::Label(ResourceId rid, Element* parent, const std::string& text, TypographyPreset preset)
    : Element(rid, parent, 0, "div", true) {
    set_typography(preset);
    set_text(text);
}

Button::Button(ResourceId rid, Element* parent, const std::string& text, ButtonStyle button_style, uint32_t button_size)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false),
      style(button_style), size(button_size) {
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    // Sizes 32 and 48 get the narrow padding, based on 12 instead of 24, and a smaller label
    // further down.
    const bool compact = size == 32 || size == 48;
    const float padding = (compact ? 12.0f : 24.0f) - 2 * kBorder;
    set_padding_right(padding, Unit::Dp);
    set_padding_left(padding, Unit::Dp);
    set_width_auto();
    const float height = float(size) - 2 * kBorder;
    set_height(height, Unit::Dp);
    // Minimum and maximum equal the height, so a surrounding layout can neither stretch nor squash
    // the button.
    set_min_height(height, Unit::Dp);
    set_max_height(height, Unit::Dp);
    set_border_width(kBorder, Unit::Dp);
    set_border_radius(theme::border_radius_button, Unit::Dp);
    ContextId context = get_current_context();
    FocusBorder* ring = context.create_element<FocusBorder>(this, true);
    ring->set_border_radius(kBorder * 4 + theme::border_radius_button, Unit::Dp);
    const LabelStyle label_style = size == 48 ? LabelStyle::Normal : size == 32 ? LabelStyle::Small : LabelStyle::Large;
    label = context.create_element<Label>(this, text, label_style);
    set_cursor(Cursor::Pointer);
    set_color_from_theme(ThemeColor::Text);
    set_tab_index(TabIndex::Auto);
    hover_style.set_color_from_theme(ThemeColor::Text);
    focus_style.set_color_from_theme(ThemeColor::Text);
    disabled_style.set_color_from_theme(ThemeColor::TextDim, 128);
    hover_disabled_style.set_color_from_theme(ThemeColor::Text, 128);
    // Comes last because it fills in the colours of the four looks and, on this first call,
    // registers them.
    set_style(style);
}

void Button::set_style(ButtonStyle button_style) {
    style = button_style;
    if (int(style) < 0 || int(style) > int(ButtonStyle::Basic)) return; // stored, no colours
    bool plain = false;
    const ThemeColor color = button_color(style, plain);
    apply_theme_colors(color, plain);
}

void Button::apply_theme_colors(ThemeColor color, bool plain) {
    const ButtonAlphas a = button_alphas(color, plain);
    const int nb = a.border, ng = a.background, hb = a.hover_border, hg = a.hover_background;
    set_border_color_from_theme(color, nb);
    set_background_color_from_theme(color, ng);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color_from_theme(color, hb);
        s->set_background_color_from_theme(color, hg);
    }
    // Disabled looks use a quarter of the alpha in whole numbers: 204 becomes 51 and 13 becomes 3.
    disabled_style.set_border_color_from_theme(color, nb / 4);
    disabled_style.set_background_color_from_theme(color, ng / 4);
    hover_disabled_style.set_border_color_from_theme(color, hb / 4);
    hover_disabled_style.set_background_color_from_theme(color, hg / 4);
    // The four looks are registered once; a later style change only recolours them.
    if (!styles.empty()) return;
    // The order decides which look wins, since apply_styles goes through them in turn: disabled
    // covers hover and focus, and the combined look covers disabled.
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style_all_of(&hover_disabled_style, {"hover", "disabled"});
}

// Pressed callbacks run right here during the event, unlike the element's general callbacks, which
// handle_event queues.
void Button::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled())
            for (auto& callback : pressed_callbacks) callback();
        break;
    case EventType::Focus: set_style_enabled("focus", std::get<EventFocus>(event.payload).active); break;
    case EventType::Hover:
        // Entering a disabled button does not turn hover on, but leaving always turns it off. The
        // combined hover and disabled look therefore shows on a button that was disabled while
        // hovered.
        set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
        break;
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    default: break;
    }
}

// The button itself is created without text support, so the text goes to its label.
void Button::set_text(std::string_view text) {
    if (label != nullptr) label->set_text(text);
}

// The click function is called without a check for an empty one, so callers must pass something
// callable.
GameOption::GameOption(ResourceId rid, Element* parent, const std::string& option_text, std::function<void()> click,
                       GameOptionAlignment alignment)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false),
      text(option_text), on_click(std::move(click)) {
    // The disabled looks lower the opacity to 0.5, and this value is what brings it back once the
    // option is enabled again.
    set_opacity(1);
    set_cursor(Cursor::Pointer);
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    switch (alignment) {
    case GameOptionAlignment::Start: set_justify_content(JustifyContent::FlexStart); break;
    case GameOptionAlignment::Center: set_justify_content(JustifyContent::Center); break;
    case GameOptionAlignment::End: set_justify_content(JustifyContent::FlexEnd); break;
    }
    set_height_auto();
    disabled_style.set_tab_index_none();
    disabled_style.set_cursor(Cursor::None);
    label = get_current_context().create_element<Label>(this, text, TypographyPreset::LabelLarge);
    set_width(100, Unit::Percent);
    set_padding(16, Unit::Dp);
    set_border_radius(theme::border_radius_small, Unit::Dp);
    set_background_color_from_theme(ThemeColor::Transparent);
    set_color_from_theme(ThemeColor::TextDim);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_background_color_from_theme(ThemeColor::Elevated);
        s->set_color_from_theme(ThemeColor::TextActive);
    }
    for (Style* s : {&disabled_style, &hover_disabled_style}) {
        s->set_opacity(0.5f);
        s->set_background_color_from_theme(ThemeColor::Transparent);
    }
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
    add_style_all_of(&hover_disabled_style, {"hover", "disabled"});
}

void GameOption::set_option_text(const std::string& option_text) {
    text = option_text;
    if (label != nullptr) label->set_text(text);
}

void GameOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) on_click();
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", active);
        // Starts the pulse. The focus state is already on at this point, so the first Update
        // passes the check in pulse_while_focused.
        if (active) queue_update();
        break;
    }
    case EventType::Hover:
        set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
        break;
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    case EventType::Update: pulse_while_focused(*this, focus_style); break;
    default: break;
    }
}

} // namespace zarnui
