// "zarn-color": inline text in a theme colour, chosen by an attribute ("primary", "secondary",
// "warning", "danger" or "success").
#pragma once

#include <Rml/Element.h>

namespace zarnui {

class ElementColor : public Rml::Element {
public:
    explicit ElementColor(const Rml::String& tag);

protected:
    void OnAttributeChange(const Rml::ElementAttributes& changed_attributes) override;
};

// Hands the "zarn-color" instancer to the toolkit. Called at UI start-up.
void register_element_color();

} // namespace zarnui
