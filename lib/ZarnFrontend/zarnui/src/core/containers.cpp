// Containers, pseudo borders and the focus ring.
#include "zarnui/containers.hpp"

#include "zarnui/elements.hpp"
#include "zarnui/theme.hpp"

namespace zarnui {

Container::Container(ResourceId rid, Element* parent, FlexDirection direction, JustifyContent justify,
                     uint32_t events_enabled)
    : Element(rid, parent, events_enabled, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(direction);
    set_justify_content(justify);
}

PseudoBorder::PseudoBorder(ResourceId rid, Element* parent, bool inside, float width, float gap)
    : Element(rid, parent, 0, "div", false) {
    // Written as a negated comparison so that NaN, as well as zero and negative widths, falls back
    // to the theme's width.
    if (!(width > 0)) width = theme::border_width;
    set_border_width(width, Unit::Dp);
    set_position(Position::Absolute);
    set_pointer_events(PointerEvents::None);
    // A positive inset draws the border inside the parent, a negative one outside it. With a width
    // of 4 and a gap of 4 the inset is -8, which leaves 4dp free between the parent and the ring.
    set_inset(inside ? width : -(width + gap), Unit::Dp);
}

FocusBorder::FocusBorder(ResourceId rid, Element* parent, bool wide)
    : PseudoBorder(rid, parent, false, theme::border_width * 2, theme::border_width * (wide ? 4 : 2)) {
    events_enabled = Events::Update;
    set_border_color_from_theme(ThemeColor::PrimaryL, 0);
}

// The ring gets no focus events, so it looks at the parent's focus style on each update and always
// queues the next. Without focus it stays in place with zero alpha.
void FocusBorder::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    if (parent != nullptr && parent->is_style_enabled("focus"))
        set_border_color(get_pulse_color(750));
    else
        set_border_color_from_theme(ThemeColor::PrimaryL, 0);
    queue_update();
}

} // namespace zarnui
