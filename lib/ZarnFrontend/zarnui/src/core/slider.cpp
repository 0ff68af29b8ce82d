// Sliders.
#include "zarnui/slider.hpp"

#include "zarnui/ui_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarnui {

// Needs an open context, because the children are created through get_current_context(). The thumb
// sits in the bar and the bar in the track, so the thumb's left offset in percent is measured
// along the bar.
Slider::Slider(ResourceId rid, Element* parent, SliderType slider_type)
    : Element(rid, parent, Events::Focus | Events::Enable | Events::Update | Events::Navigate, "div", false),
      type(slider_type) {
    set_cursor(Cursor::Pointer);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_text_align(TextAlign::Left);
    set_min_width(120, Unit::Dp);
    enable_focus();
    // Left and right reach the slider as navigation, to step the value.
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    ContextId context = get_current_context();
    value_label = context.create_element<Label>(this, "0", LabelStyle::Normal);
    value_label->set_margin_right(20, Unit::Dp);
    value_label->set_min_width(60, Unit::Dp);
    value_label->set_max_width(60, Unit::Dp);

    // Track and bar share these handlers, so a press on the thin bar acts like one on the track
    // around it. The vertical position and the drag phase are ignored, and the value follows the
    // pointer during the whole drag.
    auto place = [this](float x, float) { place_from_pointer(x); };
    auto drag = [this](float x, float, DragPhase) { place_from_pointer(x); };
    track = context.create_element<Clickable>(this, true);
    track->set_flex_grow(1);
    track->set_flex_shrink(0);
    track->set_flex_basis_auto();
    track->add_pressed_callback(place);
    track->add_dragged_callback(drag);

    bar = context.create_element<Clickable>(track, true);
    bar->set_width(100, Unit::Percent);
    bar->set_height(2, Unit::Dp);
    bar->set_margin_top(8, Unit::Dp);
    bar->set_background_color_from_theme(ThemeColor::WhiteA20);
    bar->add_pressed_callback(place);
    bar->add_dragged_callback(drag);

    thumb = context.create_element<Clickable>(bar, true);
    thumb->set_position(Position::Relative);
    thumb->set_width(16, Unit::Dp);
    thumb->set_height(16, Unit::Dp);
    // Centres the thumb on the bar: its top is 7 dp above the bar's and its middle 8 dp further
    // down, which is 1 dp into the 2 dp high bar. A change to either height needs a new margin.
    thumb->set_margin_top(-7, Unit::Dp);
    // Half the thumb's width on both sides, so its centre and not its left edge marks the value.
    // At 0% it reaches 8 dp past the start of the bar, at 100% 8 dp past the end.
    thumb->set_margin_right(-8, Unit::Dp);
    thumb->set_margin_left(-8, Unit::Dp);
    thumb->set_background_color_from_theme(ThemeColor::TextDim);
    thumb->set_border_radius(8, Unit::Dp);
    thumb->set_cursor(Cursor::Pointer);
    // A press on the thumb only takes focus. Placing the value here would make it jump when the
    // thumb is gripped off its centre.
    thumb->add_pressed_callback([this](float, float) { focus(); });
    thumb->add_dragged_callback(drag);

    // Snaps the initial value directly instead of through change_value(), so no callback runs and
    // the label is filled in even if the value stays the same.
    if (step != 0) value = std::round(value / step) * step;
    show_value();
}

// Accepts the three numeric kinds and ignores a value of any other kind.
void Slider::set_input_value(const ElementValue& v) {
    if (const auto* u = std::get_if<uint32_t>(&v))
        set_value(double(*u));
    else if (const auto* f = std::get_if<float>(&v))
        set_value(double(*f));
    else if (const auto* d = std::get_if<double>(&v))
        set_value(*d);
}

// Steps are counted from zero, not from min_value: with step 5, 12.5 becomes round(2.5) * 5 = 15.
// Step 0 leaves the value continuous. The range is not applied here; the pointer and navigation
// paths limit their value before calling.
void Slider::change_value(double new_value, bool notify) {
    // std::round rounds halves away from zero.
    if (step != 0) new_value = std::round(new_value / step) * step;
    // Compared after snapping, so a drag inside one step does nothing: with step 5, 11 and 12 both
    // become 10 and the callbacks run once at most.
    if (new_value == value) return;
    value = new_value;
    // The value and the display are updated before the callbacks, so a callback that reads the
    // slider finds the new state.
    show_value();
    if (notify)
        for (auto& callback : value_changed) callback(value);
}

void Slider::show_value() {
    const double span = max_value - min_value;
    // Also works for a reversed range: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25. An
    // empty range puts the thumb at the start instead of dividing by zero.
    double fraction = span != 0 ? (value - min_value) / span : 0.0;
    if (!(fraction >= 0)) fraction = 0; // NaN and below
    fraction = std::min(fraction, 1.0);
    thumb->set_left(float(fraction * 100), Unit::Percent);
    char text[32];
    // The value is taken as a percentage already and is cut, not rounded: 99.9 shows as 99%.
    if (type == SliderType::Percent)
        std::snprintf(text, sizeof text, "%d%%", int(value));
    else
        std::snprintf(text, sizeof text, "%.*f", precision, value);
    value_label->set_text(text);
}

void Slider::place_from_pointer(float x) {
    const float width = track->get_client_width();
    // With the track at 100 and 200 wide, x = 150 gives 0.25, which is 20 in a range of 0 to 80. A
    // track without a width yet gives min_value.
    float fraction = width > 0 ? (x - track->get_absolute_left()) / width : 0.0f;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    change_value(min_value + (max_value - min_value) * double(fraction), true);
    focus();
}

void Slider::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        thumb->set_style_enabled("focus", active);
        // Starts the pulse. Each update then queues the next while the thumb has the focus style;
        // the one still queued when focus leaves finds the style gone and restores the plain
        // colour.
        if (active) queue_update();
        if (focus_callback) focus_callback(active);
        break;
    }
    case EventType::Enable: {
        const bool enable = std::get<EventEnable>(event.payload).enable;
        set_cursor(enable ? Cursor::Pointer : Cursor::None);
        // A disabled slider also leaves the focus order, so navigation does not stop on it.
        set_focus(enable ? Focus::Auto : Focus::None);
        thumb->set_background_color_from_theme(enable ? ThemeColor::TextDim : ThemeColor::BW25);
        break;
    }
    case EventType::Update:
        if (!is_enabled()) {
            thumb->set_background_color_from_theme(ThemeColor::BW25);
        } else if (thumb->is_style_enabled("focus")) {
            thumb->set_background_color(get_pulse_color(750));
            queue_update();
        } else {
            thumb->set_background_color_from_theme(ThemeColor::TextDim);
        }
        break;
    case EventType::Navigate: {
        const NavDirection d = std::get<EventNavigate>(event.payload).direction;
        if (!is_enabled() || (d != NavDirection::Right && d != NavDirection::Left)) break;
        // std::clamp needs its lower bound first, and the range may be reversed.
        const double lo = std::min(min_value, max_value), hi = std::max(min_value, max_value);
        const double target = std::clamp(d == NavDirection::Right ? value + step : value - step, lo, hi);
        // At the end of the range the clamped target equals the value, so at 100 of 0 to 100 a
        // further step right notifies nobody. With step 0 navigation does nothing.
        if (target != value) change_value(target, true);
        break;
    }
    default: break;
    }
}

} // namespace zarnui
