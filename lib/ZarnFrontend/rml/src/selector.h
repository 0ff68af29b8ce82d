// Selectors and rules (internal to the toolkit).
#pragma once

#include <unordered_set>

#include "Rml/StyleSheet.h"

namespace Rml {

struct CompoundSelector {
    String tag; // empty = any
    String id;
    std::vector<String> classes;
    std::vector<String> pseudo_classes;
    std::vector<CompoundSelector> negations; // :not(...)
};

enum class Combinator : uint8_t { Descendant, Child, Adjacent, Sibling }; // ' ', '>', '+', '~'

// Compounds from left to right; combinators[i] joins compounds[i] and compounds[i + 1].
struct Selector {
    std::vector<CompoundSelector> compounds;
    std::vector<Combinator> combinators;
    int specificity = 0;
};

struct StyleRule {
    Selector selector;
    PropertyDictionary properties;
    uint32_t order = 0; // position in the container, set when indexed
};

struct StyleSheetContainer::Index {
    std::unordered_map<String, std::vector<uint32_t>> by_id, by_class, by_tag;
    std::vector<uint32_t> universal;
    bool sibling_rules = false; // some selector has '+' or '~': a change can restyle later siblings
    // Names that selectors test on other elements than the one they style (ancestors, siblings):
    // only a change of one of these restyles more than the element itself.
    std::unordered_set<String> context_ids, context_classes, context_pseudo_classes;
};

bool SelectorMatches(const Selector& selector, const Element& element);
bool ParseSelector(std::string_view text, Selector& out);

} // namespace Rml
