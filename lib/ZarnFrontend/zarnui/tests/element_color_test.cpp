/*
 * Loads a document with a colour tag inside a paragraph and checks that the names of the tag's
 * attributes, not their values, choose its text colour, first from the parsed markup and then as
 * attributes are set one by one. Parser hook and element type are installed before the load,
 * because the markup is parsed there.
 */
#include "zarnui/element_color.hpp"
#include "zarnui/theme.hpp"

#include "ui_fixture.hpp"

#include <Rml/Context.h>
#include <Rml/ElementDocument.h>

namespace {

using zarnui::test::UiTest;

class ElementColorTest : public UiTest {};

Rml::Colourb local_colour(Rml::Element* e) {
    const Rml::Property* p = e->GetLocalProperty(Rml::PropertyId::Color);
    // The fallback equals none of the expected colours, so a missing property fails the comparison
    // instead of dereferencing null.
    return p != nullptr ? p->GetColour() : Rml::Colourb(1, 2, 3, 4);
}

TEST_F(ElementColorTest, AttributeNamesPickTheThemeColour) {
    zarnui::install_color_parser_hack();
    zarnui::register_element_color();
    Rml::ElementDocument* doc = rml()->LoadDocumentFromMemory(
        "<rml><body><p>a <zarn-color id='w' primary='x'>word</zarn-color></p></body></rml>");
    ASSERT_NE(doc, nullptr);
    Rml::Element* w = doc->GetElementById("w");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(dynamic_cast<zarnui::ElementColor*>(w), nullptr);
    const Rml::Property* display = w->GetLocalProperty(Rml::PropertyId::Display);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->ToString(), "inline");
    EXPECT_EQ(local_colour(w), Rml::Colourb(29, 93, 226, 255)) << "primary from the document";

    struct Step {
        const char* attribute;
        Rml::Colourb colour;
    };
    // Attributes are added and not removed, so a name without effect keeps the previous colour.
    const Step steps[] = {
        {"danger", {255, 53, 31, 255}},    {"bold", {255, 53, 31, 255}} /* other names change nothing */,
        {"success", {40, 238, 32, 255}},   {"warning", {255, 254, 0, 255}},
        {"secondary", {247, 158, 8, 255}}, {"Primary", {247, 158, 8, 255}} /* names are exact */,
    };
    for (const Step& s : steps) {
        w->SetAttribute(s.attribute, "");
        EXPECT_EQ(local_colour(w), s.colour) << s.attribute;
    }
    doc->Close();
}

} // namespace
