// Scroll containers: their scroll bars (internal elements styled by the style sheets), thumb
// and track dragging, and wheel scrolling.
#pragma once

#include "Rml/Context.h"

namespace Rml::scroll {

void forget(Element* e);
// Thickness the style sheets give the container's bar on an axis (0: vertical); 0 without one.
float bar_thickness(const Element* e, int axis);
// A press on a scroll bar part starts a thumb drag or pages the track.
void press(Context& c, Element* active, Vector2f mouse);
bool drag_move(Context& c, Element* active, Vector2f mouse); // true while a thumb is dragged
void release(Context& c);
// Scrolls the nearest container at or above target that can move that way; false when none could.
bool wheel(Element* target, Vector2f delta_lines);

} // namespace Rml::scroll
