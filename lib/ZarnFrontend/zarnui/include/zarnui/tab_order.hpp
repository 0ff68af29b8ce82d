// Tab order search over toolkit elements. A tab stop is visible itself, has focus auto (focus none
// excludes its whole subtree) and tab-index auto.
#pragma once

#include <Rml/Element.h>

namespace zarnui {

// The first tab stop of the subtree, children first to last (forward) or last to first.
Rml::Element* find_tab_stop_in_subtree(Rml::Element* element, bool forward);
// The next tab stop after (or before) `current` in document order, wrapping at the document's end.
Rml::Element* find_adjacent_tab_stop(Rml::Element* current, bool forward);
Rml::Element* find_next_tab_element(Rml::Element* start, bool forward);

} // namespace zarnui
