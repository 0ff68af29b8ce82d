// Flex containers, borders drawn by an extra child so a widget's own box stays as it is, and the
// focus ring built on them.
#pragma once

#include "zarnui/element.hpp"

#include <cstdint>

namespace zarnui {

class Container : public Element {
public:
    Container(ResourceId id, Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events_enabled);
    std::string_view get_type_name() override { return "Container"; }
};

// Absolutely placed, letting the pointer through. Inside: one border width in from the parent's
// edges; outside: around the parent with `gap` between. A width of 0 or less means the theme's.
class PseudoBorder : public Element {
public:
    PseudoBorder(ResourceId id, Element* parent, bool inside, float width, float gap);
    std::string_view get_type_name() override { return "PseudoBorder"; }
};

// A ring around its parent that pulses while the parent's "focus" state is active.
class FocusBorder : public PseudoBorder {
public:
    FocusBorder(ResourceId id, Element* parent, bool wide);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "FocusBorder"; }
};

} // namespace zarnui
