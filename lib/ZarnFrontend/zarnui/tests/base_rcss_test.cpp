/*
 * Checks the generated base style sheet and the colour parser that its values depend on. The first
 * test fixes the start and length of the text and shows that it stays the same after its first
 * build. The second loads that text into the toolkit and fails on whatever is reported. The last
 * feeds colour texts to the registered parser, then sends one through a whole property
 * declaration. The font registration and the installed parser are process-wide state, so each test
 * sets up what it needs before asking for the sheet or a colour.
 */
#include "zarnui/zarnui.hpp"

#include <gtest/gtest.h>

#include <Rml/Log.h>
#include <Rml/StyleSheet.h>

namespace {

TEST(BaseStyleSheet, BodyRuleFromTheThemeAndThePrimaryFont) {
    // The font has to be registered before the first get_base_rcss() call, because the text is
    // built there with the family name known at that moment.
    zarnui::register_primary_font("InterVariable.ttf", "Inter Variable");
    const std::string& text = zarnui::get_base_rcss();
    EXPECT_EQ(&zarnui::get_base_rcss(), &text) << "built once";
    zarnui::register_primary_font("Other.ttf", "Other");
    EXPECT_EQ(zarnui::get_base_rcss(), text) << "a later font does not change it";
    const std::string body = "body {\n"
                             "  width: 100%;\n"
                             "  height: 100%;\n"
                             "  color: Text;\n"
                             "  font-size: 20dp;\n"
                             "  letter-spacing: 0dp;\n"
                             "  line-height: 20dp;\n"
                             "  font-style: normal;\n"
                             "  font-weight: 400;\n"
                             "  font-family: \"Inter Variable\";\n"
                             "}\n"
                             "\n"
                             "\n*, *:before, *:after {\n";
    EXPECT_EQ(text.substr(0, body.size()), body);
    // The leading part minus the opening of the universal rule is the body block alone, so 1523 is
    // the length of everything from that rule to the end. A changed rule further down shows up
    // here if it changes the length.
    EXPECT_EQ(text.size() - (body.size() - std::string("\n*, *:before, *:after {\n").size()), 1523u);
    EXPECT_EQ(text.back(), '\n');
}

// The whole sheet in our toolkit, with the UI's colour parser: nothing may be reported.
TEST(BaseStyleSheet, ParsesInTheToolkitWithoutAnyError) {
    zarnui::install_color_parser_hack();
    // The toolkit can report a problem through its log as well as in the returned error list, so
    // both are collected. The handler captures this local vector, which is why the previous
    // handler goes back before the test ends.
    std::vector<std::string> messages;
    auto previous = Rml::Log::SetHandler([&](Rml::Log::Type, const Rml::String& m) { messages.push_back(m); });
    Rml::StyleSheetContainer sheet;
    const auto errors = sheet.LoadStyleSheet(zarnui::get_base_rcss(), "zarn base");
    Rml::Log::SetHandler(previous);
    for (const auto& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    for (const auto& m : messages) ADD_FAILURE() << m;
    EXPECT_GT(sheet.GetNumRules(), 0u);
}

TEST(ThemeColours, TheColourParserKnowsThemeNamesAndCssForms) {
    zarnui::install_color_parser_hack();
    struct Case {
        const char* text;
        bool ok;
        Rml::Colourb colour;
    };
    // Names match in any letter case. Short hex forms double each digit, so "#abc" gives 0xaa,
    // 0xbb, 0xcc, which is 170, 187, 204. Channels are clamped, so 300 becomes 255 and -5 becomes
    // 0. An alpha of 0.5 is 127.5 of 255 and is cut to 127. The wrong number of channels, or a
    // missing bracket, is refused.
    const Case cases[] = {
        {"Text", true, {242, 242, 242, 255}},
        {"text", true, {242, 242, 242, 255}},
        {"TEXT", true, {242, 242, 242, 255}},
        {"PrimaryA50", true, {29, 93, 226, 128}},
        {"whitesmoke", true, {245, 245, 245, 255}},
        {"white", true, {255, 255, 255, 255}},
        {"#abc", true, {170, 187, 204, 255}},
        {"#abcd", true, {170, 187, 204, 221}},
        {"#abcde", false, {}},
        {"#12345g", false, {}},
        {"#11223344", true, {0x11, 0x22, 0x33, 0x44}},
        {"rgba(255, 0, 0, 0.5)", true, {255, 0, 0, 127}},
        {"rgba(100%, 0, 0, 50%)", true, {255, 0, 0, 127}},
        {"rgb(300, -5, 10)", true, {255, 0, 10, 255}},
        {"rgb(1, 2)", false, {}},
        {"rgba(1, 2, 3)", false, {}},
        {"rgb 1,2,3", false, {}},
        {"Primary2", false, {}},
        {"", false, {}},
    };
    Rml::PropertyParser* parser = Rml::PropertyRegistry::GetParser("color");
    ASSERT_NE(parser, nullptr);
    for (const auto& c : cases) {
        Rml::Property p;
        // A wrong verdict ends the test here, so a colour is read only from a property that was
        // really filled in.
        ASSERT_EQ(parser->ParseValue(p, c.text, {}), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p.GetColour(), c.colour) << c.text;
            EXPECT_EQ(p.unit, Rml::Unit::COLOUR) << c.text;
        }
    }
    // Every colour property goes through it, also those defined before it was installed.
    Rml::PropertyDictionary d;
    ASSERT_TRUE(Rml::PropertyRegistry::ParsePropertyDeclaration(d, "border-left-color", "SecondaryL"));
    EXPECT_EQ(d.at(Rml::PropertyId::BorderLeftColor).GetColour(), Rml::Colourb(255, 215, 148, 255));
    EXPECT_STREQ(zarnui::get_theme_color_name(zarnui::ThemeColor::Player8), "Player8");
    EXPECT_EQ(zarnui::get_theme_color(zarnui::ThemeColor::Player8)[0], 255);
}

} // namespace
