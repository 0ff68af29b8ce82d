// Internal hooks of the form controls used by the input handling.
#pragma once

#include "Rml/Element.h"

namespace Rml::forms {
// While a range input is pressed, the pointer sets its value; false for other elements.
bool range_drag_move(Element* e, Vector2f mouse);
bool is_range_dragging(const Element* e);
// After an update: keeps a select's shown value in step with its option; true when it changed.
bool after_update(Element* e);
} // namespace Rml::forms
