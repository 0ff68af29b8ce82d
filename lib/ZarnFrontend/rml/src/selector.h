// Selectors and rules (internal to the toolkit).
#pragma once

#include "Rml/StyleSheet.h"

namespace Rml {

struct CompoundSelector {
    String tag;  // empty = any
    String id;
    std::vector<String> classes;
    std::vector<String> pseudo_classes;
    std::vector<CompoundSelector> negations;  // :not(...)
};

enum class Combinator : uint8_t { Descendant, Child };

// Compounds from left to right; combinators[i] joins compounds[i] and compounds[i + 1].
struct Selector {
    std::vector<CompoundSelector> compounds;
    std::vector<Combinator> combinators;
    int specificity = 0;
};

struct StyleRule {
    Selector selector;
    PropertyDictionary properties;
    uint32_t order = 0;  // position in the container, set when indexed
};

struct StyleSheetContainer::Index {
    std::unordered_map<String, std::vector<uint32_t>> by_id, by_class, by_tag;
    std::vector<uint32_t> universal;
};

bool SelectorMatches(const Selector& selector, const Element& element);
bool ParseSelector(std::string_view text, Selector& out);

}  // namespace Rml
