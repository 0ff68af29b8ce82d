// Coloured inline text for documents, by attribute name only (the value is not read).
#include "zarnui/element_color.hpp"

#include "zarnui/theme.hpp"

#include <Rml/Core.h>
#include <Rml/Property.h>

#include <string_view>

namespace zarnui {

namespace {

// Gives a custom inline element its text colour from the theme when an attribute named after a
// theme colour is set. The toolkit builds the element through the instancer below, which is
// registered by pointer and so has to live at namespace scope.
Rml::ElementInstancerGeneric<ElementColor> element_color_instancer;

// The match is exact, and out is written only when the name is found.
bool theme_color_for(std::string_view name, ThemeColor& out) {
    struct Entry {
        std::string_view name;
        ThemeColor color;
    };
    static constexpr Entry kEntries[] = {
        {"primary", ThemeColor::Primary}, {"secondary", ThemeColor::Secondary}, {"warning", ThemeColor::Warning},
        {"danger", ThemeColor::Danger},   {"success", ThemeColor::Success},
    };
    for (const Entry& e : kEntries)
        if (e.name == name) {
            out = e.color;
            return true;
        }
    return false;
}

} // namespace

ElementColor::ElementColor(const Rml::String& tag) : Rml::Element(tag) { SetProperty("display", "inline"); }

void ElementColor::OnAttributeChange(const Rml::ElementAttributes& changed_attributes) {
    Rml::Element::OnAttributeChange(changed_attributes);
    for (const auto& [name, value] : changed_attributes) {
        ThemeColor color;
        // Attributes that name no theme colour are left to the base class call above.
        if (!theme_color_for(name, color)) continue;
        // Four bytes are read: red, green, blue and alpha.
        const uint8_t* c = get_theme_color(color);
        SetProperty(Rml::PropertyId::Color, Rml::Property(Rml::Colourb(c[0], c[1], c[2], c[3]), Rml::Unit::COLOUR));
    }
}

void register_element_color() { Rml::Factory::RegisterElementInstancer("zarn-color", &element_color_instancer); }

} // namespace zarnui
