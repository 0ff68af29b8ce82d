// Toggles: state looks on the track, the knob and the frame, a knob that slides at a fixed speed
// on update passes, and checked callbacks run before the slide is drawn.
#include "zarnui/toggle.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_context.hpp"

#include "n64os/time.hpp"

#include <algorithm>
#include <cmath>

namespace zarnui {

namespace {

// Builds a sliding on/off switch from a track, a frame, a focus ring and a knob, plus a variant
// with an icon at each end. Each visible state is a style registered under a state name on the
// track, knob and frame, so changing looks means switching names rather than repainting. A change
// of value goes through set_checked(), which stores it, tells the callbacks and either places the
// knob at once or queues an update. From then on process_event() moves the knob a step per Update
// event and queues the next one until it arrives.
constexpr float kBorder = theme::border_width;
constexpr float kKnobSpeed = 740.0f; // dp per second
enum StyleSlot { Hover, FocusSlot, Disabled, Checked, CheckedHover, CheckedFocus, CheckedDisabled };

struct Metrics {
    float track_w, track_h, knob, inset;
};
// Any size other than Small gets the large dimensions, so callers need no error path.
const Metrics& metrics(ToggleSize size) {
    static constexpr Metrics kSmall{64, 36, 24, 6}, kLarge{144, 72, 56, 8};
    return size == ToggleSize::Small ? kSmall : kLarge;
}

int64_t now_ns() {
    int64_t ns = 0;
    n64os::time_since_start(ns);
    return ns;
}

// Hands over addresses into the caller's array. The constructor registers the slots while they are
// still blank and apply_colors() fills them afterwards, so the array has to live as long as the
// part.
void register_states(Element& part, Style* styles) {
    part.add_style(&styles[Hover], "hover");
    part.add_style(&styles[FocusSlot], "focus");
    part.add_style(&styles[Disabled], "disabled");
    part.add_style(&styles[Checked], "checked");
    part.add_style_all_of(&styles[CheckedHover], {"checked", "hover"});
    part.add_style_all_of(&styles[CheckedFocus], {"checked", "focus"});
    part.add_style_all_of(&styles[CheckedDisabled], {"checked", "disabled"});
}

} // namespace

// Left edge of the knob at rest, in dp. Small rests at 6 when off and 64 - 24 - 6 = 34 when on;
// large rests at 8 and 144 - 56 - 8 = 80.
float Toggle::rest_position(bool on) const {
    const Metrics& m = metrics(size);
    return on ? m.track_w - m.knob - m.inset : m.inset;
}
float Toggle::knob_size() const { return metrics(size).knob; }
float Toggle::inset() const { return metrics(size).inset; }

Toggle::Toggle(ResourceId rid, Element* parent, ToggleSize toggle_size)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false),
      size(toggle_size == ToggleSize::Small ? ToggleSize::Small : ToggleSize::Large) {
    const Metrics& m = metrics(size);
    enable_focus();
    set_position(Position::Relative);
    set_width(m.track_w, Unit::Dp);
    set_height(m.track_h, Unit::Dp);
    set_border_radius(m.track_h / 2, Unit::Dp);
    set_opacity(0.9f);
    set_cursor(Cursor::Pointer);
    set_background_color_from_theme(ThemeColor::Transparent);

    ContextId context = get_current_context();
    focus_border = context.create_element<FocusBorder>(this, false);
    // The radii follow the distance from the track's edge: the focus ring's is four border widths
    // larger than the track's, the frame's one smaller.
    focus_border->set_border_radius((m.track_h + 8 * kBorder) / 2, Unit::Dp);
    border = context.create_element<PseudoBorder>(this, true, 0.0f, 0.0f);
    border->set_border_radius((m.track_h - 2 * kBorder) / 2, Unit::Dp);
    knob = context.create_element<Element>(this, 0u, "div", false);
    knob->set_position(Position::Absolute);
    knob->set_top(50, Unit::Percent);
    knob->set_translate_2d(0, -50, Unit::Percent);
    knob->set_width(m.knob, Unit::Dp);
    knob->set_height(m.knob, Unit::Dp);
    knob->set_border_radius(m.knob / 2, Unit::Dp);

    // The knob and border must exist by now, because registering and colouring both dereference
    // them.
    register_states(*this, track_styles);
    register_states(*knob, knob_styles);
    register_states(*border, border_styles);
    apply_colors(false);
    apply_colors(true);
    // Forced, since an unforced call returns early when the stored value is already false and
    // would leave the knob without a position. No callbacks are told.
    set_checked(false, false, true, false);
}

ToggleColors Toggle::get_colors() {
    return {ThemeColor::BW50, ThemeColor::WhiteA5, ThemeColor::TextDim, ThemeColor::TextDim};
}

ToggleColors Toggle::get_checked_colors() {
    return {ThemeColor::Primary, ThemeColor::PrimaryA30, ThemeColor::Primary, ThemeColor::PrimaryD};
}

// Off colours go on the parts themselves and on colours into the Checked slots, so the off look is
// what remains when no state is active. Hover and focus share one look and leave the knob alone.
// Call it again for each palette that changes.
void Toggle::apply_colors(bool on) {
    const ToggleColors c = on ? get_checked_colors() : get_colors();
    if (on) {
        track_styles[Checked].set_border_color_from_theme(c.frame);
        knob_styles[Checked].set_background_color_from_theme(c.knob);
        border_styles[Checked].set_border_color_from_theme(c.frame);
    } else {
        set_border_color_from_theme(c.frame);
        knob->set_background_color_from_theme(c.knob);
        border->set_border_color_from_theme(c.frame);
    }
    for (int slot : {on ? CheckedHover : Hover, on ? CheckedFocus : FocusSlot}) {
        track_styles[slot].set_border_color_from_theme(c.frame);
        track_styles[slot].set_background_color_from_theme(c.hover_background);
        border_styles[slot].set_border_color_from_theme(c.frame);
    }
    const int disabled = on ? CheckedDisabled : Disabled;
    track_styles[disabled].set_border_color_from_theme(c.frame, 128);
    border_styles[disabled].set_border_color_from_theme(c.frame, 128);
    knob_styles[disabled].set_background_color_from_theme(c.disabled_knob, 128);
    // Filling the slots is not enough; each part has to apply its styles again.
    apply_styles();
    knob->apply_styles();
    border->apply_styles();
}

// The three parts switch together, otherwise a combined look such as checked with hover could show
// on one and not another.
void Toggle::set_state(std::string_view state, bool value) {
    set_style_enabled(state, value);
    border->set_style_enabled(state, value);
    knob->set_style_enabled(state, value);
}

void Toggle::set_checked(bool value, bool animate, bool force, bool notify) {
    if (!force && value == checked) return;
    checked = value;
    if (animate) {
        // Starts the clock at the change, so the first step covers the time since then and not the
        // idle time since the last slide.
        last_update_time = now_ns();
        queue_update();
    } else {
        knob_left = rest_position(checked);
    }
    // For an animated change this is still the old position; the Update events move it from there.
    knob->set_left(knob_left, Unit::Dp);
    if (notify)
        for (auto& callback : checked_callbacks) callback(checked);
    // Reads the member again after the callbacks, so if one of them changed the value, the style
    // follows the final state.
    set_state("checked", checked);
}

void Toggle::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) set_checked(!checked, true, false, true);
        break;
    case EventType::Focus: set_state("focus", std::get<EventFocus>(event.payload).active); break;
    case EventType::Hover: set_state("hover", std::get<EventHover>(event.payload).active && is_enabled()); break;
    case EventType::Enable: {
        const bool enable = std::get<EventEnable>(event.payload).enable;
        set_state("disabled", !enable);
        set_cursor(enable ? Cursor::Pointer : Cursor::None);
        set_focus(enable ? Focus::Auto : Focus::None);
        break;
    }
    case EventType::Update: {
        const int64_t now = now_ns();
        // A clock that steps back counts as no time passed, which keeps the knob from moving the
        // wrong way.
        const float dt = float(std::max<int64_t>(now - last_update_time, 0)) / 1e9f;
        last_update_time = now;
        const float target = rest_position(checked);
        const float remaining = target - knob_left;
        // Also taken when an update arrives with the knob already at rest, as the one queued for
        // every newly stored element does.
        if (std::fabs(remaining) < 0.0001f) {
            knob_left = target;
            knob->set_left(knob_left, Unit::Dp);
            break;
        }
        // Capping the step at the remaining distance prevents overshoot. With 16 ms between
        // updates a step is 740 * 0.016 = 11.84 dp, so a small knob goes 6, 17.84, 29.68, 34.
        const float step = std::min(std::fabs(remaining), kKnobSpeed * dt);
        knob_left += std::copysign(step, remaining);
        if (std::fabs(target - knob_left) < 0.0001f) knob_left = target;
        knob->set_left(knob_left, Unit::Dp);
        // The exact comparison works because the line above snaps a near miss onto the target;
        // without the snap, rounding could keep queueing updates.
        if (knob_left != target) queue_update();
        break;
    }
    default: break;
    }
}

IconToggle::IconToggle(ResourceId rid, Element* parent, const std::string& unchecked_svg,
                       const std::string& checked_svg, ToggleSize toggle_size)
    : Toggle(rid, parent, toggle_size) {
    // While the Toggle constructor ran, get_colors() could only resolve to Toggle's version, so
    // the off colours are applied again with this class's palette.
    apply_colors(false);
    ContextId context = get_current_context();
    // Centres each icon on a knob rest position. Small: 24 - 12 = 12 dp wide and placed 12 from
    // the edge, so its middle is at 18, the same as a 24 dp knob resting at 6.
    const float icon = knob_size() - 2 * inset();
    auto make_icon = [&](const std::string& src) {
        Svg* svg = context.create_element<Svg>(this, src);
        svg->set_position(Position::Absolute);
        svg->set_width(icon, Unit::Dp);
        svg->set_height(icon, Unit::Dp);
        svg->set_top(50, Unit::Percent);
        svg->set_translate_2d(0, -50, Unit::Percent);
        svg->set_image_color_from_theme(ThemeColor::White);
        // Lets clicks and hover pass through the icon to the toggle beneath.
        svg->set_pointer_events(PointerEvents::None);
        return svg;
    };
    unchecked_icon = make_icon(unchecked_svg);
    unchecked_icon->set_left(2 * inset(), Unit::Dp);
    checked_icon = make_icon(checked_svg);
    checked_icon->set_right(2 * inset(), Unit::Dp);
    show_icons();
}

ToggleColors IconToggle::get_colors() {
    return {ThemeColor::Secondary, ThemeColor::SecondaryA30, ThemeColor::Secondary, ThemeColor::SecondaryD};
}

void IconToggle::show_icons() {
    // Nothing to do until both icons have been created.
    if (unchecked_icon == nullptr || checked_icon == nullptr) return;
    unchecked_icon->set_opacity(checked ? 0.5f : 1.0f);
    checked_icon->set_opacity(checked ? 1.0f : 0.5f);
}

void IconToggle::set_checked(bool value, bool animate, bool force, bool notify) {
    // Read before the base call overwrites it; the icons are redrawn on a real change or when
    // forced.
    const bool was = checked;
    Toggle::set_checked(value, animate, force, notify);
    if (force || was != checked) show_icons();
}

} // namespace zarnui
