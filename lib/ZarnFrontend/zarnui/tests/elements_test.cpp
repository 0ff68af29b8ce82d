// Basic elements: button sizes and colour families with their state looks, disabled buttons and
// options, labels, option alignment and the pulse colour.
#include "ui_fixture.hpp"

#include <Rml/ElementDocument.h>

namespace zarnui::test {
namespace {

// Styles are read back through GetLocalProperty, which fills in no inherited or default value: it
// gives null for a property the element does not have itself. A test can therefore tell "never
// set" from "set to the default".
class BasicElements : public OpenContextTest {
protected:
    static const Rml::Property* local(Element* e, Rml::PropertyId id) { return e->get_base()->GetLocalProperty(id); }
    // This and colour() below dereference the result unchecked, so call them only for a property
    // the element is known to carry. Compare local() with nullptr where absence is the point.
    static int alpha(Element* e, Rml::PropertyId id) { return local(e, id)->GetColour().alpha; }
    static Rml::Colourb colour(Element* e, Rml::PropertyId id) { return local(e, id)->GetColour(); }
};

using Rml::PropertyId;

TEST_F(BasicElements, ButtonSizesPickHeightPaddingAndLabelPreset) {
    struct Case {
        uint32_t size;
        float height, padding, font_size;
    };
    // Each height is 2.2 below the requested size, as in 48 - 2.2 = 45.8. Padding and font size do
    // not scale with the size: 48 and 32 share the padding 9.8 yet differ in font size, 20 against
    // 18.
    const Case cases[] = {{48, 45.8f, 9.8f, 20}, {72, 69.8f, 21.8f, 28}, {32, 29.8f, 9.8f, 18}};
    for (const Case& c : cases) {
        auto* b = context.create_element<Button>(root, "Go", ButtonStyle::Primary, c.size);
        // Height, minimum and maximum must agree, or a flex parent could still stretch or shrink
        // the button.
        for (PropertyId id : {PropertyId::Height, PropertyId::MinHeight, PropertyId::MaxHeight}) {
            EXPECT_NEAR(local(b, id)->GetFloat(), c.height, 1e-4) << c.size;
            EXPECT_EQ(local(b, id)->unit, Rml::Unit::DP);
        }
        EXPECT_NEAR(local(b, PropertyId::PaddingLeft)->GetFloat(), c.padding, 1e-4) << c.size;
        EXPECT_NEAR(local(b, PropertyId::PaddingRight)->GetFloat(), c.padding, 1e-4) << c.size;
        // The font size sits on the label child, not on the button element itself.
        EXPECT_FLOAT_EQ(local(b->label, PropertyId::FontSize)->GetFloat(), c.font_size) << c.size;
        EXPECT_EQ(b->get_id(), "Button-" + std::to_string(b->get_resource_id()));
    }
}

TEST_F(BasicElements, ColourFamiliesAndTheirStateLooks) {
    auto* basic = context.create_element<Button>(root, "Basic", ButtonStyle::Basic, 72);
    EXPECT_EQ(alpha(basic, PropertyId::BorderTopColor), 0);
    EXPECT_EQ(alpha(basic, PropertyId::BackgroundColor), 0);
    // The event goes straight into the element, so this checks the state looks without RmlUi's own
    // event dispatch.
    basic->process_event({EventType::Hover, EventHover{true}});
    EXPECT_EQ(alpha(basic, PropertyId::BorderTopColor), 26);
    EXPECT_EQ(alpha(basic, PropertyId::BackgroundColor), 26);
    // Hover is never ended here, so both states hold at once and the disabled look has to win:
    // alpha falls from 26 to 6 instead of staying at 26.
    basic->set_enabled(false);
    EXPECT_EQ(alpha(basic, PropertyId::BorderTopColor), 6) << "disabled while hovered";
    EXPECT_EQ(alpha(basic, PropertyId::BackgroundColor), 6);

    auto* danger = context.create_element<Button>(root, "Danger", ButtonStyle::Danger, 72);
    danger->set_enabled(false);
    const uint8_t* d = get_theme_color(ThemeColor::Danger);
    // The disabled look keeps the red, green and blue of the theme colour and lowers only the
    // alpha: 51 is a fifth of 255, and 3 is about one percent.
    EXPECT_EQ(colour(danger, PropertyId::BorderLeftColor), Rml::Colourb(d[0], d[1], d[2], 51));
    EXPECT_EQ(colour(danger, PropertyId::BackgroundColor), Rml::Colourb(d[0], d[1], d[2], 3));
    const uint8_t* dim = get_theme_color(ThemeColor::TextDim);
    EXPECT_EQ(colour(danger, PropertyId::Color), Rml::Colourb(dim[0], dim[1], dim[2], 128));

    auto* primary = context.create_element<Button>(root, "Primary", ButtonStyle::Primary, 72);
    primary->process_event({EventType::Focus, EventFocus{true}});
    EXPECT_EQ(alpha(primary, PropertyId::BorderTopColor), 255);
    EXPECT_EQ(alpha(primary, PropertyId::BackgroundColor), 77);
    // The cast makes a style outside the named ones. It is stored, but the focus look set just
    // before must survive, so the background alpha is still 77.
    primary->set_style(ButtonStyle(9));
    EXPECT_EQ(primary->style, ButtonStyle(9)) << "stored, no colour changed";
    EXPECT_EQ(alpha(primary, PropertyId::BackgroundColor), 77);
}

TEST_F(BasicElements, DisabledButtonsAndOptionsIgnoreClicksUntilEnabled) {
    int pressed = 0, chosen = 0;
    auto* b = context.create_element<Button>(root, "Go", ButtonStyle::Primary, 48);
    b->add_pressed_callback([&] { ++pressed; });
    // The callbacks add different amounts, so the total tells which of them ran: 11 means each ran
    // once, while 1, 10 or 22 would show a missing or doubled call.
    b->add_pressed_callback([&] { pressed += 10; });
    auto* o = context.create_element<GameOption>(
        root, "Start", [&] { ++chosen; }, GameOptionAlignment::Center);
    // The casts give both list entries one type, without which the braced list could not be
    // deduced.
    for (Element* e : {static_cast<Element*>(b), static_cast<Element*>(o)}) e->set_enabled(false);
    // Changes to elements are made with the context open. It is closed before RmlUi updates and
    // dispatches the clicks, and opened again before the next set_enabled calls.
    context.close();
    rml()->Update();
    b->get_base()->Click();
    o->get_base()->Click();
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(chosen, 0);
    // From here the hover arrives as a real RmlUi event through the element's listener, unlike the
    // tests that call process_event. The two flags make it interruptible and let it bubble.
    b->get_base()->DispatchEvent("mouseover", {}, true, true);
    EXPECT_FALSE(b->is_style_enabled("hover")) << "no hover look while disabled";
    EXPECT_EQ(local(b, PropertyId::Focus)->GetKeyword(), int(Rml::Style::Focus::None));
    context.open();
    for (Element* e : {static_cast<Element*>(b), static_cast<Element*>(o)}) e->set_enabled(true);
    context.close();
    // RmlUi works out computed styles in Update, so the restored focus value has to pass through
    // it before focus() is asked for below.
    rml()->Update();
    EXPECT_EQ(local(b, PropertyId::Cursor)->GetString(), "pointer");
    EXPECT_EQ(local(o, PropertyId::Focus)->GetKeyword(), int(Rml::Style::Focus::Auto));
    EXPECT_TRUE(b->focus());
    b->get_base()->Click();
    o->get_base()->Click();
    EXPECT_EQ(pressed, 11) << "every callback, in order";
    EXPECT_EQ(chosen, 1);
    // Leaves the context open again, as the test found it.
    context.open();
}

TEST_F(BasicElements, LabelsImagesAndOptionAlignment) {
    // The text holds a markup character and the style is outside the named ones, so one label
    // covers both escaping and the missing font size.
    auto* plain = context.create_element<Label>(root, "a<b", LabelStyle(7));
    EXPECT_EQ(local(plain, PropertyId::FontSize), nullptr) << "no typography for an unknown style";
    context.process_updates();
    // The less-than sign must come back escaped; otherwise RmlUi would parse the rest of the text
    // as a tag.
    EXPECT_EQ(plain->get_base()->GetInnerRML(), "a&lt;b");
    auto* image = context.create_element<Image>(root, "logo.png");
    EXPECT_EQ(image->get_base()->GetTagName(), "img");
    EXPECT_EQ(image->get_base()->GetAttribute("src", ""), "logo.png");
    EXPECT_EQ(context.create_element<Svg>(root, "icon.svg")->get_type_name(), "Svg");
    auto* centred = context.create_element<GameOption>(
        root, "x", [] {}, GameOptionAlignment::Center);
    EXPECT_EQ(local(centred, PropertyId::JustifyContent)->GetKeyword(), int(Rml::Style::JustifyContent::Center));
    // An unknown alignment sets no justify-content at all, rather than falling back to one of the
    // known values. The label's typography does not depend on it and is still applied.
    auto* odd = context.create_element<GameOption>(
        root, "x", [] {}, GameOptionAlignment(3));
    EXPECT_EQ(local(odd, PropertyId::JustifyContent), nullptr);
    EXPECT_FLOAT_EQ(local(odd->label, PropertyId::FontSize)->GetFloat(), 36);
}

TEST_F(BasicElements, FocusedOptionPulsesAtEveryUpdatePass) {
    auto* o = context.create_element<GameOption>(
        root, "Start", [] {}, GameOptionAlignment::Start);
    context.process_updates();
    o->process_event({EventType::Focus, EventFocus{true}});
    context.process_updates();
    const Rml::Colourb c = colour(o, PropertyId::Color);
    const uint8_t* s = get_theme_color(ThemeColor::Secondary);
    const uint8_t* l = get_theme_color(ThemeColor::SecondaryL);
    // The pulse depends on the time of the pass, so no exact colour can be expected, only one
    // between the two theme colours. Min and max are taken per channel because either colour may
    // be the larger one.
    EXPECT_TRUE(c.red >= std::min(s[0], l[0]) && c.red <= std::max(s[0], l[0]));
    EXPECT_EQ(c.green >= std::min(s[1], l[1]) && c.green <= std::max(s[1], l[1]), true);
    o->process_event({EventType::Focus, EventFocus{false}});
    // The first pass after the blur may still serve an update queued while the option was focused.
    // The second shows that the resting colour stays.
    context.process_updates();
    context.process_updates();
    const uint8_t* active = get_theme_color(ThemeColor::TextDim);
    EXPECT_EQ(colour(o, PropertyId::Color), Rml::Colourb(active[0], active[1], active[2], active[3]))
        << "back to its own look; no more updates queued";
}

TEST(PulseColour, TriangleBetweenSecondaryLightAndSecondary) {
    const Color light = theme_color(ThemeColor::SecondaryL), dark = theme_color(ThemeColor::Secondary);
    // Compares all four channels, so a pulse that changed only the alpha would fail too.
    auto same = [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    EXPECT_TRUE(same(pulse_color_at(750, 0), light));
    // With a period of 750, the colour moves from light to dark in the first half and back in the
    // second, so 375 is the dark turning point.
    EXPECT_TRUE(same(pulse_color_at(750, 375), dark));
    EXPECT_TRUE(same(pulse_color_at(750, 750), light));
    // 1875 is two full periods of 750 plus 375, which lands on the dark turning point again.
    const Color quarter = pulse_color_at(750, 1125 + 750);
    EXPECT_TRUE(same(quarter, dark)) << "periodic";
    // Halfway gives 127.5, 5 and 1.5 for red, blue and alpha. The fractions are cut off, not
    // rounded, hence 127, 5 and 1.
    const Color mid = lerp_color({0, 0, 0, 0}, {255, 255, 10, 3}, 0.5f);
    EXPECT_EQ(mid.r, 127) << "truncated toward zero";
    EXPECT_EQ(mid.b, 5);
    EXPECT_EQ(mid.a, 1);
}

} // namespace
} // namespace zarnui::test
