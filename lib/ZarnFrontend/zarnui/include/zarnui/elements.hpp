// The small widgets screens are made of: image, SVG icon, label, button, launcher option, and
// the pulsing highlight colour of focused entries.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>

#include "zarnui/containers.hpp"
#include "zarnui/element.hpp"

namespace zarnui {

enum class ButtonStyle : int {
    Primary = 0,
    Secondary = 1,
    Tertiary = 2,
    Success = 3,
    Warning = 4,
    Danger = 5,
    Basic = 6
};
enum class LabelStyle : int { Small = 0, Normal = 1, Large = 2, ExtraLarge = 3 };
enum class GameOptionAlignment : int { Start = 0, Center = 1, End = 2 };

Color lerp_color(const Color& a, const Color& b, float t);
// Secondary-L at the start of each period, Secondary at its middle. period_ms must not be 0.
Color get_pulse_color(uint32_t period_ms);
// The same for a given time since the runtime's start.
Color pulse_color_at(uint32_t period_ms, uint64_t milliseconds);

// On an update pass: while the element has "focus", its focus look takes the pulse colour and
// another pass is asked for.
void pulse_while_focused(Element& element, Style& focus_style);
// The disabled look of pressable widgets: no pointer and no focus while disabled.
void show_enabled(Element& element, bool enable);
// The colour family of a button style; `plain` for the ghost look (Basic), which rests unframed.
ThemeColor button_color(ButtonStyle style, bool& plain);
// Resting border and background alphas, and those of hover and focus.
struct ButtonAlphas {
    int border, background, hover_border, hover_background;
};
ButtonAlphas button_alphas(ThemeColor color, bool plain);

class Image : public Element {
public:
    Image(ResourceId id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "ImageView"; }
};

class Svg : public Element {
public:
    Svg(ResourceId id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "Svg"; }
};

class Label : public Element {
public:
    Label(ResourceId id, Element* parent, LabelStyle style);
    Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style);
    Label(ResourceId id, Element* parent, const std::string& text, TypographyPreset preset);
    std::string_view get_type_name() override { return "Label"; }
};

class Button : public Element {
public:
    Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style, uint32_t size);
    void set_style(ButtonStyle style);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Button"; }
    void set_text(std::string_view text) override;

    ButtonStyle style;
    uint32_t size;
    Style hover_style, focus_style, disabled_style, hover_disabled_style;
    std::list<std::function<void()>> pressed_callbacks;
    Label* label = nullptr;

private:
    void apply_theme_colors(ThemeColor color, bool plain);
};

class GameOption : public Element {
public:
    GameOption(ResourceId id, Element* parent, const std::string& text, std::function<void()> on_click,
               GameOptionAlignment alignment);
    void set_option_text(const std::string& text);
    void set_on_click(std::function<void()> callback) { on_click = std::move(callback); }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameOption"; }

    std::string text;
    std::function<void()> on_click;
    Label* label = nullptr;
    Style hover_style, focus_style, disabled_style, hover_disabled_style;
};

} // namespace zarnui
