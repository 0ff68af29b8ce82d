// The tab order: the next element that can take focus by tab, searched without moving focus.
#include "zarnui/tab_order.hpp"

#include <Rml/ElementDocument.h>

namespace zarnui {

namespace {

// Looks at the element alone, not at its ancestors; it is used for the document, which the search
// below reaches by climbing.
bool is_tab_stop(Rml::Element* e) {
    const Rml::ComputedValues& v = e->GetComputedValues();
    return e->IsVisible(false) && v.focus() == Rml::Style::Focus::Auto && v.tab_index() == Rml::Style::TabIndex::Auto;
}

} // namespace

// Depth first, with the element itself tested before its children in both directions. An element
// that is hidden or has focus set to none rules out its whole subtree, while one that merely has
// no automatic tab index is passed over and its children are still searched.
Rml::Element* find_tab_stop_in_subtree(Rml::Element* element, bool forward) {
    if (!element->IsVisible(false)) return nullptr;
    if (element->GetComputedValues().focus() == Rml::Style::Focus::None) return nullptr;
    if (element->GetComputedValues().tab_index() == Rml::Style::TabIndex::Auto) return element;
    const int count = element->GetNumChildren();
    for (int i = 0; i < count; ++i) {
        Rml::Element* child = element->GetChild(forward ? i : count - 1 - i);
        if (Rml::Element* hit = find_tab_stop_in_subtree(child, forward)) return hit;
    }
    return nullptr;
}

// Searches in widening steps: the element's own children (forward only), then the siblings beyond
// it at each level up to the document, then the document itself, and last a wrap to the far end.
Rml::Element* find_adjacent_tab_stop(Rml::Element* current, bool forward) {
    if (forward) {
        for (int i = 0; i < current->GetNumChildren(); ++i)
            if (Rml::Element* hit = find_tab_stop_in_subtree(current->GetChild(i), true)) return hit;
    }
    Rml::Element* document = current->GetOwnerDocument();
    if (document == nullptr) return nullptr;
    if (current != document) {
        for (Rml::Element* node = current; node != document && node->GetParentNode() != nullptr;
             node = node->GetParentNode()) {
            Rml::Element* parent = node->GetParentNode();
            const int count = parent->GetNumChildren();
            // Siblings count only once the branch just left has been passed. With four children
            // and node at index 1, forward tries 2 and 3; backward walks 3, 2, 1 and tries only 0.
            bool passed = false;
            for (int i = 0; i < count; ++i) {
                Rml::Element* child = parent->GetChild(forward ? i : count - 1 - i);
                if (passed) {
                    if (Rml::Element* hit = find_tab_stop_in_subtree(child, forward)) return hit;
                } else if (child == node) {
                    passed = true;
                }
            }
            if (parent == document) break;
        }
        if (is_tab_stop(document)) return document;
    }
    // The wrap does not exclude the starting element, so a lone tab stop finds itself again; null
    // means there is no stop at all.
    const int count = document->GetNumChildren();
    for (int i = 0; i < count; ++i)
        if (Rml::Element* hit = find_tab_stop_in_subtree(document->GetChild(forward ? i : count - 1 - i), forward))
            return hit;
    return nullptr;
}

Rml::Element* find_next_tab_element(Rml::Element* start, bool forward) {
    return find_adjacent_tab_stop(start, forward);
}

} // namespace zarnui
