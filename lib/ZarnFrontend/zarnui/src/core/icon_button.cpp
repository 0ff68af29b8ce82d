// Icon buttons and clickables.
#include "zarnui/icon_button.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_context.hpp"

namespace zarnui {

namespace {

// Builds two clickable elements: a round button around an SVG icon, and a plain area that reports
// pointer positions. Events arrive in process_event, which switches named style states such as
// "hover" and, while the element is enabled, runs the registered callbacks. The button's
// constructor fixes its geometry and neutral looks, creates the focus ring and the icon, and ends
// with set_style, which may be called again later to recolour it. The icon is an element of its
// own, so focus, hover and enable events set its colour separately from the button's.
constexpr float kBorder = theme::border_width;

// Sizes without a case of their own get a 32 dp icon whatever the button measures, so a new small
// size needs a case here.
float icon_size(int size) {
    switch (size) {
    case 20: return 16;
    case 72: return 40;
    case 32: return 24;
    default: return 32;
    }
}

} // namespace

void round_button_looks(Element& e, float inner, Style& hover, Style& focus, Style& disabled, Style& disabled_hover) {
    e.set_border_width(kBorder, Unit::Dp);
    e.set_border_radius(inner / 2, Unit::Dp);
    // Transparent but with its full width, so a style that colours the border later does not move
    // the layout.
    e.set_border_color_from_theme(ThemeColor::Transparent);
    e.set_cursor(Cursor::Pointer);
    e.set_color_from_theme(ThemeColor::TextDim);
    e.set_tab_index(TabIndex::Auto);
    e.set_opacity(1.0f);
    hover.set_color_from_theme(ThemeColor::Text);
    focus.set_color_from_theme(ThemeColor::Text);
    disabled.set_color_from_theme(ThemeColor::TextDim);
    disabled.set_cursor(Cursor::None);
    disabled.set_opacity(0.5f);
    // Covers hover and disabled both being on, where the hover style asks for the brighter text
    // colour.
    disabled_hover.set_color_from_theme(ThemeColor::TextDim);
}

IconButton::IconButton(ResourceId rid, Element* parent, const std::string& svg_src, ButtonStyle button_style,
                       int button_size)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false),
      style(button_style), size(button_size) {
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    // Leaves out the border on both sides, which is drawn around this inner box. Size, minimum and
    // maximum all get the same value, so the flex layout can neither stretch nor squeeze the
    // button.
    const float inner = float(size) - 2 * kBorder;
    set_width(inner, Unit::Dp);
    set_min_width(inner, Unit::Dp);
    set_max_width(inner, Unit::Dp);
    set_height(inner, Unit::Dp);
    set_min_height(inner, Unit::Dp);
    set_max_height(inner, Unit::Dp);
    round_button_looks(*this, inner, hover_style, focus_style, disabled_style, disabled_hover_style);

    ContextId context = get_current_context();
    FocusBorder* ring = context.create_element<FocusBorder>(this, true);
    ring->set_border_radius(float(size) + 4 * kBorder, Unit::Dp);
    icon = context.create_element<Svg>(this, svg_src);
    icon->set_width(icon_size(size), Unit::Dp);
    icon->set_height(icon_size(size), Unit::Dp);
    icon->set_color_from_theme(ThemeColor::TextDim);
    // Has to follow round_button_looks, which would otherwise put the transparent border back over
    // the style's colour.
    set_style(style);
}

void IconButton::set_style(ButtonStyle button_style) {
    style = button_style;
    // Registration below is skipped as well, so a button built with such a value has no state
    // styles until a valid one is set.
    if (int(style) < 0 || int(style) > int(ButtonStyle::Basic)) return; // stored, no colours
    bool ghost = false;
    const ThemeColor color = button_color(style, ghost);
    const ButtonAlphas a = button_alphas(color, ghost);
    set_border_color_from_theme(color, a.border);
    set_background_color_from_theme(color, a.background);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color_from_theme(color, a.hover_border);
        s->set_background_color_from_theme(color, a.hover_background);
    }
    // Registered once; a later style change only recolours.
    if (styles.empty()) {
        add_style(&hover_style, "hover");
        add_style(&focus_style, "focus");
        add_style(&disabled_style, "disabled");
        add_style_all_of(&disabled_hover_style, {"hover", "disabled"});
    }
    apply_styles();
}

void IconButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled())
            for (auto& callback : pressed_callbacks) callback();
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", active);
        icon->set_color_from_theme(active ? ThemeColor::Text : ThemeColor::TextDim);
        break;
    }
    case EventType::Hover: {
        // A disabled button counts as not hovered, so both the style and the icon stay dim under
        // the pointer.
        const bool active = std::get<EventHover>(event.payload).active && is_enabled();
        set_style_enabled("hover", active);
        icon->set_color_from_theme(active ? ThemeColor::Text : ThemeColor::TextDim);
        break;
    }
    case EventType::Enable:
        show_enabled(*this, std::get<EventEnable>(event.payload).enable);
        icon->set_color_from_theme(ThemeColor::TextDim);
        break;
    default: break;
    }
}

// The drag bit goes into the event mask only for a draggable area; process_event tests the same
// bit in events_enabled before it passes a drag on.
Clickable::Clickable(ResourceId rid, Element* parent, bool draggable)
    : Element(rid, parent,
              Events::Click | Events::Hover | Events::Enable | Events::MouseButton | (draggable ? Events::Drag : 0u),
              "div", false) {
    set_cursor(Cursor::Pointer);
    if (draggable) set_drag(Drag::Drag);
}

void Clickable::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            const auto& click = std::get<EventClick>(event.payload);
            for (auto& callback : clicked_callbacks) callback(click.x, click.y);
        }
        break;
    case EventType::MouseButton:
        if (is_enabled()) {
            const auto& b = std::get<EventMouseButton>(event.payload);
            // Runs when the left button goes down; releases and other buttons are ignored. The
            // click callbacks wait for the Click event instead.
            if (b.button == MouseButton::Left && b.pressed)
                for (auto& callback : pressed_callbacks) callback(b.x, b.y);
        }
        break;
    case EventType::Drag:
        // Only draggable clickables listen for drags; a drag handed in directly is ignored too.
        if (is_enabled() && (events_enabled & Events::Drag) != 0) {
            const auto& d = std::get<EventDrag>(event.payload);
            for (auto& callback : dragged_callbacks) callback(d.x, d.y, d.phase);
        }
        break;
    case EventType::Hover:
        set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
        break;
    case EventType::Enable: show_enabled(*this, std::get<EventEnable>(event.payload).enable); break;
    default: break;
    }
}

} // namespace zarnui
