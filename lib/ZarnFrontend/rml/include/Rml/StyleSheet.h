// Style sheets: a parsed list of rules (selectors with declarations) and their combination.
#pragma once

#include "Rml/PropertyRegistry.h"

namespace Rml {

struct StyleSheetError {
    int line = 0;
    String message;
};

struct StyleRule; // selectors and declarations of one rule (internal)

// An ordered set of rules. Later rules win over earlier rules of the same specificity;
// combining or merging appends the other container's rules after this one's.
class StyleSheetContainer {
public:
    StyleSheetContainer();
    ~StyleSheetContainer();
    StyleSheetContainer(const StyleSheetContainer&);
    StyleSheetContainer& operator=(const StyleSheetContainer&);

    // Parses the text and appends its rules. Errors are reported (with the source name and
    // line) through Rml::Log and returned; the offending declaration or rule is skipped.
    std::vector<StyleSheetError> LoadStyleSheet(const String& text, const String& source_name);

    void MergeStyleSheetContainer(const StyleSheetContainer& other);
    std::shared_ptr<StyleSheetContainer> CombineStyleSheetContainer(const StyleSheetContainer& other) const;

    size_t GetNumRules() const;

    // Internal: rules that may match an element, in cascade order (lowest first).
    struct Index;
    const Index& GetIndex() const;
    const std::vector<std::shared_ptr<const StyleRule>>& GetRules() const { return rules_; }

private:
    std::vector<std::shared_ptr<const StyleRule>> rules_;
    mutable std::unique_ptr<Index> index_;
};

using SharedStyleSheetContainer = std::shared_ptr<StyleSheetContainer>;

} // namespace Rml
