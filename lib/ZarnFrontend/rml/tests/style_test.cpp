// Property values and units, shorthands, selector matching and the cascade, inheritance, and
// malformed style sheets.
#include "Rml/PropertyRegistry.h"
#include "Rml/Transform.h"
#include "rml_test_util.h"

#include <functional>

using namespace Rml;
using rmltest::Ui;

namespace {

// Parses one declaration into a throwaway dictionary and returns the entry stored under the name's
// own id. The result is a default Property when the declaration is rejected, and also when it is
// accepted without an entry under that id, so a test that must tell these apart passes `ok`, which
// carries the parser's verdict alone.
Property parse(const char* name, const char* value, bool* ok = nullptr) {
    PropertyDictionary d;
    bool r = PropertyRegistry::ParsePropertyDeclaration(d, name, value);
    if (ok) *ok = r;
    PropertyId id = PropertyRegistry::GetPropertyId(name);
    // The `&&` binds tighter than the conditional, so `d[id]` is read only after a successful
    // parse that stored this id. For an unknown name `r` is false and the looked-up id goes
    // unused.
    return r && d.count(id) ? d[id] : Property();
}

// One accepted declaration with the unit and number it must parse to. Keywords are compared by
// number too, which is why enum values are cast through int to float in the table.
struct UnitCase {
    const char* name;
    const char* value;
    Unit unit;
    float number;
};

TEST(PropertyValues, UnitsAndKeywords) {
    // The number behind a keyword depends on the property: "auto" is 0 for width but 1 for
    // tab-index, pointer-events and nav-up. Font weights are keywords whose number is the weight
    // itself, so both "bold" and "300" give Unit::KEYWORD, with 700 and 300.
    const UnitCase cases[] = {
        {"width", "12.5px", Unit::PX, 12.5f},
        {"width", "10dp", Unit::DP, 10},
        {"width", "50%", Unit::PERCENT, 50},
        {"width", "0", Unit::PX, 0}, // unitless lengths are px
        {"width", "1.5em", Unit::EM, 1.5f},
        {"width", "auto", Unit::KEYWORD, 0},
        {"max-width", "none", Unit::KEYWORD, 0},
        {"opacity", "0.25", Unit::NUMBER, 0.25f},
        {"flex-grow", "2", Unit::NUMBER, 2},
        {"line-height", "1.5", Unit::NUMBER, 1.5f},
        {"line-height", "20dp", Unit::DP, 20},
        {"display", "flex", Unit::KEYWORD, float(int(Style::Display::Flex))},
        {"display", "table-cell", Unit::KEYWORD, float(int(Style::Display::TableCell))},
        {"flex-direction", "column-reverse", Unit::KEYWORD, float(int(Style::FlexDirection::ColumnReverse))},
        {"position", "absolute", Unit::KEYWORD, float(int(Style::Position::Absolute))},
        {"font-weight", "bold", Unit::KEYWORD, 700},
        {"font-weight", "300", Unit::KEYWORD, 300},
        {"white-space", "pre-line", Unit::KEYWORD, float(int(Style::WhiteSpace::Preline))},
        {"tab-index", "auto", Unit::KEYWORD, 1},
        {"focus", "none", Unit::KEYWORD, 0},
        {"pointer-events", "auto", Unit::KEYWORD, 1},
        {"drag", "drag-drop", Unit::KEYWORD, 2},
        {"nav-up", "auto", Unit::KEYWORD, 1},
        {"margin-left", "-4.4dp", Unit::DP, -4.4f},
    };
    for (auto& c : cases) {
        bool ok = false;
        Property p = parse(c.name, c.value, &ok);
        // A rejected value ends the test here, since the checks below would then compare a default
        // Property. The unit and number checks let the loop go on to the next case.
        ASSERT_TRUE(ok) << c.name << ": " << c.value;
        EXPECT_EQ(p.unit, c.unit) << c.name << ": " << c.value;
        EXPECT_FLOAT_EQ(p.GetFloat(), c.number) << c.name << ": " << c.value;
        // The parsed value must point back to its property's definition, also after being copied
        // out of the dictionary in parse().
        EXPECT_NE(p.definition, nullptr);
    }
}

TEST(PropertyValues, StringsColoursAndTransforms) {
    // An element reference is kept as a string with its leading '#', whereas the "auto" of the nav
    // properties in the table above is a keyword.
    Property nav = parse("nav-down", "#Button-1048577");
    EXPECT_EQ(nav.unit, Unit::STRING);
    EXPECT_EQ(nav.GetString(), "#Button-1048577");
    // A single quoted family name loses its quotes. The font shorthand test below shows that a
    // list of families keeps them.
    EXPECT_EQ(parse("font-family", "\"Inter Variable\"").GetString(), "Inter Variable");
    EXPECT_EQ(parse("cursor", "pointer").GetString(), "pointer");

    // Components go to the nearest byte with halves up (CSS Color: round(value), alpha as
    // round(alpha * 255), a percentage of 255): alpha 0.5 is 128 and 50% is 128, as in a browser.
    struct C {
        // Short hex forms double each digit: #abc gives aa, bb, cc, that is 170, 187, 204, and the
        // fourth digit d of #abcd gives alpha 221. Out-of-range components are clamped, so
        // rgb(300, -5, 10) becomes 255, 0, 10. Rounding happens per component: alpha 0.1 is 25.5
        // and goes to 26, alpha 0.25 is 63.75 and goes to 64, and 2.4 goes to 2.
        const char* text;
        // The expected bytes, with alpha last; forms without an alpha expect 255.
        Colourb c;
    } colours[] = {{"#abc", {170, 187, 204, 255}},
                   {"#abcd", {170, 187, 204, 221}},
                   {"#10203040", {16, 32, 48, 64}},
                   {"rgb(1, 2, 3)", {1, 2, 3, 255}},
                   {"rgba(255, 0, 0, 0.5)", {255, 0, 0, 128}},
                   {"rgb(300, -5, 10)", {255, 0, 10, 255}},
                   {"rgba(0, 0, 0, 0.25)", {0, 0, 0, 64}},
                   {"rgba(1, 2, 3, 0.1)", {1, 2, 3, 26}},
                   {"rgb(50%, 0%, 100%)", {128, 0, 255, 255}},
                   {"rgba(1.5, 2.4, 0, 50%)", {2, 2, 0, 128}},
                   {"Transparent", {0, 0, 0, 0}},
                   {"white", {255, 255, 255, 255}}};
    for (auto& c : colours) {
        // Colour names are matched without regard to case, which the "Transparent" entry covers.
        Property p = parse("background-color", c.text);
        EXPECT_EQ(p.unit, Unit::COLOUR) << c.text;
        EXPECT_EQ(p.GetColour(), c.c) << c.text;
    }

    Property t = parse("transform", "translate(-50%, -50%) rotate(45deg) scale(1.5)");
    // The unit and the number of primitives are asserted first because the lines below dereference
    // the transform and index into it.
    ASSERT_EQ(t.unit, Unit::TRANSFORM);
    ASSERT_EQ(t.GetTransform()->GetNumPrimitives(), 3u);
    // std::get throws when the primitive is of another type, so these reads also check that the
    // functions keep their written order.
    auto& tr = std::get<Transforms::Translate2D>(t.GetTransform()->GetPrimitive(0));
    EXPECT_EQ(tr.x, (NumericValue{-50, Unit::PERCENT}));
    EXPECT_EQ(std::get<Transforms::Rotate2D>(t.GetTransform()->GetPrimitive(1)).angle, (NumericValue{45, Unit::DEG}));
    // A single scale argument applies to both axes, so the text form has two: scale(1.5) is
    // written back as scale(1.5, 1.5).
    EXPECT_EQ(t.GetTransform()->ToString(), "translate(-50%, -50%) rotate(45deg) scale(1.5, 1.5)");
    // "none" still yields a transform object, one with no primitives, so the pointer can be
    // dereferenced here.
    EXPECT_EQ(parse("transform", "none").GetTransform()->GetNumPrimitives(), 0u);
}

TEST(PropertyValues, InvalidValuesAreRejected) {
    // The pairs cover unknown units, missing numbers, numbers too large for a float (1e999), wrong
    // component counts, and negative values where the property takes none; margin-left accepts
    // them in the tests above and below. For shorthands one bad part rejects the whole
    // declaration, as in "1px -1px" for padding, and so does giving the same part twice, as in
    // "1px 2px" for border. A font needs both a size and a family.
    const char* bad[][2] = {{"width", "12qq"},
                            {"width", "px"},
                            {"display", "grid"},
                            {"opacity", "5px"},
                            {"color", "#abcde"},
                            {"color", "rgb(1, 2)"},
                            {"color", "rgba(1,2,3)"},
                            {"color", "Primary2"},
                            {"transform", "skew(3deg)"},
                            {"flex-grow", "nan"},
                            {"width", "1e999px"},
                            {"margin", "1px 2px 3px 4px 5px"},
                            {"no-such-property", "1px"},
                            {"width", "-1px"},
                            {"min-height", "-2%"},
                            {"padding", "1px -1px"},
                            {"font-size", "-3px"},
                            {"flex-basis", "-5px"},
                            {"border", "solid dashed"},
                            {"border", "1px 2px"},
                            {"font", "12px"},
                            {"font", "bold"},
                            {"font", "12px/ "},
                            {"width", "3qx"}};
    for (auto& b : bad) {
        // Starts as true so that the check below fails unless parse() really reports a rejection.
        bool ok = true;
        parse(b[0], b[1], &ok);
        EXPECT_FALSE(ok) << b[0] << ": " << b[1];
    }
}

TEST(PropertyValues, Shorthands) {
    using P = PropertyId;
    // One dictionary serves the whole test and is cleared before each further declaration. Without
    // that, longhands left from an earlier step could satisfy a later check, and the entry counts
    // for border-radius and border-top would be wrong.
    PropertyDictionary d;
    // Three values stand for top, both sides, and bottom, so left takes the second value: 1, 2, 3,
    // 2 going clockwise from the top.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "margin", "1px 2px 3px"));
    EXPECT_FLOAT_EQ(d[P::MarginTop].GetFloat(), 1);
    EXPECT_FLOAT_EQ(d[P::MarginRight].GetFloat(), 2);
    EXPECT_FLOAT_EQ(d[P::MarginBottom].GetFloat(), 3);
    EXPECT_FLOAT_EQ(d[P::MarginLeft].GetFloat(), 2);
    d.clear();
    // A lone number is the grow factor. Shrink then becomes 1 and the basis a percentage instead
    // of the keyword that "none" gives below.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "flex", "0"));
    EXPECT_FLOAT_EQ(d[P::FlexGrow].GetFloat(), 0);
    EXPECT_FLOAT_EQ(d[P::FlexShrink].GetFloat(), 1);
    EXPECT_EQ(d[P::FlexBasis].unit, Unit::PERCENT);
    d.clear();
    // With three parts the order is grow, shrink, basis, so 3 is the shrink factor and 10px the
    // basis.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "flex", "2 3 10px"));
    EXPECT_FLOAT_EQ(d[P::FlexShrink].GetFloat(), 3);
    EXPECT_FLOAT_EQ(d[P::FlexBasis].GetFloat(), 10);
    d.clear();
    // "none" expands to a keyword basis and a shrink factor of 0, so such an item keeps its size
    // when space runs out.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "flex", "none"));
    EXPECT_EQ(d[P::FlexBasis].unit, Unit::KEYWORD);
    EXPECT_FLOAT_EQ(d[P::FlexShrink].GetFloat(), 0);
    d.clear();
    // The style part may be left out. Width and colour go to the sides separately, so one side is
    // sampled for each: left for the width, bottom for the colour.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "border", "2dp #f00"));
    EXPECT_EQ(d[P::BorderLeftWidth].unit, Unit::DP);
    EXPECT_EQ(d[P::BorderBottomColor].GetColour(), Colourb(255, 0, 0));
    d.clear();
    // One radius expands to four entries, one for each corner. The count is exact because the
    // dictionary was cleared just before.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "border-radius", "5dp"));
    EXPECT_EQ(d.size(), 4u);
    d.clear();
    // The first value is the gap between rows, the second the gap between columns.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "gap", "4px 8px"));
    EXPECT_FLOAT_EQ(d[P::RowGap].GetFloat(), 4);
    EXPECT_FLOAT_EQ(d[P::ColumnGap].GetFloat(), 8);
    d.clear();
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "overflow", "hidden"));
    EXPECT_EQ(d[P::OverflowY].GetKeyword(), int(Style::Overflow::Hidden));
    d.clear();
    // An unknown colour name makes the background shorthand fail as a whole; the assertion is
    // about the false result.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "background", "PrimaryL") == false);
    d.clear();
    // The size stands before the slash and the line height after it. What follows is taken as the
    // family, commas and quotes included, so the list arrives as one string.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "font", "italic 600 2em/1.5 \"Inter Variable\", sans"));
    EXPECT_EQ(d[P::FontStyle].GetKeyword(), int(Style::FontStyle::Italic));
    EXPECT_EQ(d[P::FontWeight].GetKeyword(), 600);
    EXPECT_EQ(d[P::FontSize].unit, Unit::EM);
    EXPECT_FLOAT_EQ(d[P::LineHeight].GetFloat(), 1.5f);
    EXPECT_EQ(d[P::FontFamily].GetString(), "\"Inter Variable\", sans");
    d.clear();
    // A border without a width gets 3 px, the usual size of "medium". The colour is still found,
    // since the parts are recognised by what they are and not by position.
    ASSERT_TRUE(PropertyRegistry::ParsePropertyDeclaration(d, "border-top", "dotted blue"));
    EXPECT_FLOAT_EQ(d[P::BorderTopWidth].GetFloat(), 3);
    EXPECT_EQ(d[P::BorderTopColor].GetColour(), Colourb(0, 0, 255));
    // The shorthand for one side must not leave entries for the others; count() looks without
    // adding an entry.
    EXPECT_EQ(d.count(P::BorderLeftWidth), 0u);
}

TEST(PropertyValues, AbsoluteUnitsBecomePixels) {
    // Absolute units are converted at 96 px to the inch: 2.54 cm, 25.4 mm, 72 pt and 6 pc are each
    // one inch. A Q is a quarter of a millimetre, so 4Q is 1 mm, and 96 / 25.4 is about 3.7795.
    // The negative case is why the loop uses a margin, as width rejects values below zero.
    const std::pair<const char*, float> cases[] = {{"1in", 96}, {"2.54cm", 96},  {"25.4mm", 96}, {"72pt", 96},
                                                   {"6pc", 96}, {"4Q", 3.7795f}, {"-1in", -96}};
    for (auto& [text, px] : cases) {
        bool ok = false;
        Property p = parse("margin-left", text, &ok);
        ASSERT_TRUE(ok) << text;
        EXPECT_EQ(p.unit, Unit::PX) << text;
        // The tolerance is needed because the expected value for 4Q is itself rounded to four
        // decimals.
        EXPECT_NEAR(p.GetFloat(), px, 1e-3) << text;
    }
}

TEST(PropertyValues, EqualityComparesValueAndUnitOnly) {
    // a and b differ in the third constructor argument alone and must still be equal, while c has
    // the same number in another unit and must not be.
    Property a(10.f, Unit::PX, 5), b(10.f, Unit::PX, -1), c(10.f, Unit::DP);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The unit may be left out for a colour: the constructor then gives a property equal to one
    // with Unit::COLOUR spelled out.
    EXPECT_EQ(Property(Colourb(1, 2, 3), Unit::COLOUR), Property(Colourb(1, 2, 3)));
    EXPECT_NE(Property(Colourb(1, 2, 3)), Property(Colourb(1, 2, 4)));
}

// A replacement colour parser knows extra names; definitions made before it use it too.
class NamedColourParser : public PropertyParser {
public:
    // Matches the exact text "Primary" and leaves `p` untouched for anything else. It does not
    // pass other text on to the built-in parser, so even "red" gets false from it.
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        if (value == "Primary") {
            p = Property(Colourb(29, 93, 226, 255), Unit::COLOUR);
            return true;
        }
        return false;
    }
};

TEST(PropertyValues, ReplacingARegisteredParserAppliesToExistingDefinitions) {
    // The registry is given a pointer to this local object and is shared by the tests of the
    // process, so the parser has to be unregistered before the function ends.
    NamedColourParser named;
    // Kept for the comparison after the replacement is removed. It is asserted before the
    // registration, so leaving the test at this point leaves nothing registered.
    PropertyParser* builtin = PropertyRegistry::GetParser("color");
    ASSERT_NE(builtin, nullptr);
    PropertyRegistry::RegisterParser("color", &named);
    // These checks use EXPECT and not ASSERT: an early return here would skip the unregistering
    // below and leave a dangling pointer in the registry.
    EXPECT_EQ(parse("border-left-color", "Primary").GetColour(), Colourb(29, 93, 226, 255));
    EXPECT_EQ(parse("image-color", "Primary").GetColour(), Colourb(29, 93, 226, 255));
    // Registering null removes the replacement, and a lookup by name then yields the same built-in
    // object as before.
    PropertyRegistry::RegisterParser("color", nullptr);
    EXPECT_EQ(PropertyRegistry::GetParser("color"), builtin);
    bool ok = true;
    parse("color", "Primary", &ok);
    EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------- cascade

struct CascadeCase {
    // Printed when the check fails, as it is the one thing that tells the cases apart in the
    // output.
    const char* name;
    const char* css;
    const char* rml; // the element under test has id "t"
    // The computed text colour. White stands for "no rule applied", since it is the colour an
    // element has when nothing sets or passes down another.
    Colourb expected;
    // Optional change made to the element, its parent or its siblings once the document has been
    // styled. Left null, the case checks the first styling alone.
    std::function<void(Element*)> prepare = nullptr;
};

const Colourb red{255, 0, 0}, blue{0, 0, 255}, lime{0, 255, 0}, white{255, 255, 255};

TEST(Cascade, SelectorMatchingAndPrecedence) {
    // Precedence follows CSS specificity, counted as ids, classes, tags. "#t" is 1,0,0 and beats
    // ".a.b.c" at 0,3,0 although it comes first. "div:not(.x)" counts the class inside the
    // parentheses, giving 0,1,1, so it beats the later ".y" at 0,1,0. At equal counts the later
    // rule in the sheet wins, whatever the order of names in the class attribute.
    const CascadeCase cases[] = {
        {"class beats tag", ".c { color: blue; } div { color: red; }", R"(<div id="t" class="c"/>)", blue},
        {"id beats classes", "#t { color: red; } .a.b.c { color: blue; }", R"(<div id="t" class="a b c"/>)", red},
        {"later rule wins at equal specificity", ".a { color: red; } .b { color: blue; }",
         R"(<div id="t" class="b a"/>)", blue},
        {"universal selector", "* { color: lime; }", R"(<div id="t"/>)", lime},
        {"descendant combinator reaches grandchildren", ".o .i { color: blue; }",
         R"(<div class="o"><div><span id="t" class="i"/></div></div>)", blue},
        {"child combinator does not", ".o > .i { color: blue; }",
         R"(<div class="o"><div><span id="t" class="i"/></div></div>)", white},
        {"child combinator matches a direct child", ".o > span { color: blue; }",
         R"(<div class="o"><span id="t"/></div>)", blue},
        {"compound needs every part", "div.a.b { color: blue; }", R"(<div id="t" class="a"/>)", white},
        {"tag is case-insensitive", "DIV { color: blue; }", R"(<div id="t"/>)", blue},
        {":hover applies only while set", "div:hover { color: blue; }", R"(<div id="t"/>)", white},
        {":hover while set", "div:hover { color: blue; }", R"(<div id="t"/>)", blue,
         [](Element* e) { e->SetPseudoClass("hover", true); }},
        {":active:hover needs both", ".b:hover:active { color: blue; }", R"(<div id="t" class="b"/>)", white,
         [](Element* e) { e->SetPseudoClass("hover", true); }},
        {":hover:not(:active)", ".b:hover:not(:active) { color: blue; } .b:active { color: red; }",
         R"(<div id="t" class="b"/>)", blue, [](Element* e) { e->SetPseudoClass("hover", true); }},
        {":not() fails on a match", "div:not(.x) { color: blue; }", R"(<div id="t" class="x"/>)", white},
        {":not() counts its argument", "div:not(.x) { color: blue; } .y { color: red; }", R"(<div id="t" class="y"/>)",
         blue},
        {":disabled from the attribute", "button:disabled { color: red; }", R"(<button id="t" disabled/>)", red},
        {":checked from the attribute", "input:checked { color: red; }", R"(<input id="t" checked="checked"/>)", red},
        {":focus follows focus", "div:focus { color: red; }", R"(<div id="t"/>)", red, [](Element* e) { e->Focus(); }},
        {"pseudo-elements never match", "*:before { color: red; } *, *:after { color: blue; }", R"(<div id="t"/>)",
         blue},
        {"inline style beats an id rule", "#t { color: red; }", R"(<div id="t" style="color: blue"/>)", blue},
        {"local property beats an id rule", "#t { color: red; }", R"(<div id="t"/>)", lime,
         [](Element* e) { e->SetProperty("color", "lime"); }},
        {"inherited when nothing matches", ".o { color: red; }", R"(<div class="o"><p><span id="t"/></p></div>)", red},
        {"a rule on the element beats inheritance", ".o { color: red; } span { color: blue; }",
         R"(<div class="o"><span id="t"/></div>)", blue},
        {"class set later matches", ".late { color: blue; }", R"(<div id="t"/>)", blue,
         [](Element* e) { e->SetClass("late", true); }},
        {"a class removed again stops matching", ".c { color: blue; }", R"(<div id="t" class="c"/>)", white,
         [](Element* e) { e->SetClass("c", false); }},
        {"an ancestor's class change restyles descendants", ".on span { color: blue; }",
         R"(<div id="o"><span id="t"/></div>)", blue, [](Element* e) { e->GetParentNode()->SetClass("on", true); }},
        {"+ needs the element right before", "div + span { color: blue; }", R"(<div/><p/><span id="t"/>)", white},
        {"~ reaches past other siblings, not later ones", ".a ~ #t { color: blue; } #t ~ .b { color: red; }",
         R"(<p class="b"/><p class="a"/><p/><span id="t"/>)", blue},
        {"a class set on an earlier sibling restyles a later one", ".on + span { color: blue; }",
         R"(<div><p id="a"/> <span id="t"/></div>)", blue,
         [](Element* e) { e->GetParentNode()->GetChild(0)->SetClass("on", true); }},
        {"an inserted sibling restyles the ones after it", ".x ~ span { color: blue; }",
         R"(<div><p/><span id="t"/></div>)", blue,
         [](Element* e) {
             // The class is set while the new element is still outside the document, so the
             // insertion by itself must cause the later sibling to be matched again.
             auto x = std::make_unique<Element>("p");
             x->SetClass("x", true);
             // Ownership of the new element moves into the tree, and `x` is empty after this call.
             // The span is the second child before it and the third after it.
             e->GetParentNode()->InsertBefore(std::move(x), e->GetParentNode()->GetChild(0));
         }},
        {"a removed sibling stops a + match", "p + span { color: blue; }", R"(<div><p/><span id="t"/></div>)", white,
         [](Element* e) { e->GetParentNode()->RemoveChild(e->GetParentNode()->GetChild(0)); }},
        {"an ancestor's hover restyles a descendant named after it", ".row:hover .label { color: red; }",
         R"(<div class="row"><span id="t" class="label"/></div>)", red,
         [](Element* e) { e->GetParentNode()->SetPseudoClass("hover", true); }},
    };
    for (auto& c : cases) {
        // Each case gets its own context and document, so pseudo-classes, focus and added classes
        // do not carry over to the next.
        Ui ui(c.css, c.rml);
        Element* t = ui.get("t");
        // get() has already recorded the failure, so the case is skipped without a null
        // dereference.
        if (!t) continue;
        if (c.prepare) {
            // The Ui constructor has already run one update, so these cases check that a change to
            // a styled tree is noticed, not just that the selector matches when the document is
            // built.
            c.prepare(t);
            ui.update();
        }
        EXPECT_EQ(t->GetComputedValues().color(), c.expected) << c.name;
    }
}

TEST(Cascade, InheritanceOfTextProperties) {
    // The sizes chain from #o at 10px: #m at 200% is 20, and #i at 1.5em of that is 30. The text
    // properties are set on #o alone, so whatever the two inner elements report for them was
    // inherited.
    Ui ui("div { display: block; } #o { font-size: 10px; line-height: 1.5; letter-spacing: 1px; text-align: center;"
          " font-family: 'Inter Variable'; font-weight: bold; font-style: italic; white-space: nowrap;"
          " text-transform: uppercase; width: 300px; focus: none; pointer-events: none; }"
          " #m { font-size: 200%; } #i { font-size: 1.5em; line-height: 12px; }",
          R"(<div id="o"><div id="m"><div id="i"/></div></div>)");
    // Both references are kept across the update at the end of the test, where `i` is read again.
    // The test thus relies on an element's computed values staying in the same place when they are
    // recalculated.
    auto& m = ui.get("m")->GetComputedValues();
    auto& i = ui.get("i")->GetComputedValues();
    EXPECT_FLOAT_EQ(m.font_size(), 20.f);
    // The factor 1.5 is applied to this element's own 20 px. Inheriting the resulting length from
    // #o would give 15.
    EXPECT_FLOAT_EQ(m.line_height(), 30.f); // a number is inherited as the factor
    EXPECT_FLOAT_EQ(i.font_size(), 30.f);
    EXPECT_FLOAT_EQ(i.line_height(), 12.f);
    for (auto* cv : {&m, &i}) {
        EXPECT_EQ(cv->text.font_family, "Inter Variable");
        EXPECT_EQ(cv->font_weight(), 700);
        EXPECT_EQ(cv->font_style(), Style::FontStyle::Italic);
        EXPECT_FLOAT_EQ(cv->text.letter_spacing, 1.f);
        EXPECT_EQ(cv->text.text_align, Style::TextAlign::Center);
        EXPECT_EQ(cv->text.white_space, Style::WhiteSpace::Nowrap);
        EXPECT_EQ(cv->text.text_transform, Style::TextTransform::Uppercase);
        EXPECT_EQ(cv->focus(), Style::Focus::None);
        EXPECT_EQ(cv->pointer_events(), Style::PointerEvents::None);
        EXPECT_TRUE(cv->layout.width.IsAuto()); // not inherited
    }
    // A change on the ancestor reaches the descendants at the next update.
    ui.get("o")->SetProperty("font-size", "8px");
    ui.update();
    // 8 px at 200% is 16, and 1.5 times that is 24: the change passes through two levels of
    // relative sizes.
    EXPECT_FLOAT_EQ(i.font_size(), 24.f);
}

TEST(Cascade, InheritedColourChangesReachOnlyWhatDoesNotSetItsOwn) {
    // The class on #a changes a colour and the visibility. Below it, #own overrides the first and
    // #v the second, so each branch shows which of the two values still gets through.
    Ui ui(
        ".tint { color: #102030; visibility: hidden; } #own { color: red; } #v { visibility: visible; }",
        R"(<div id="a"><div id="k"><span id="n"/></div><div id="own"><span id="g"/></div><div id="v"><span id="w"/></div></div>)");
    Element* a = ui.get("a");
    a->SetClass("tint", true);
    ui.update();
    // Neither colour nor visibility affects the size or place of a box, so this update must
    // restyle without a layout.
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_layout_count, 0u);
    EXPECT_EQ(ui.get("n")->GetComputedValues().color(), Colourb(16, 32, 48));
    EXPECT_EQ(ui.get("n")->GetComputedValues().visibility(), Style::Visibility::Hidden);
    EXPECT_EQ(ui.get("own")->GetComputedValues().color(), Colourb(255, 0, 0));
    EXPECT_EQ(ui.get("g")->GetComputedValues().color(), Colourb(255, 0, 0)); // from #own, not from #a
    // An element under #v follows its nearest setter for visibility and #a for the colour, because
    // the two are inherited independently.
    EXPECT_EQ(ui.get("w")->GetComputedValues().visibility(), Style::Visibility::Visible);
    EXPECT_EQ(ui.get("w")->GetComputedValues().color(), Colourb(16, 32, 48));
    // Taking the class away must undo the inherited values as well: #n returns to the defaults,
    // while #g keeps the red from #own.
    a->SetClass("tint", false);
    ui.update();
    EXPECT_EQ(ui.get("g")->GetComputedValues().color(), Colourb(255, 0, 0));
    EXPECT_EQ(ui.get("n")->GetComputedValues().color(), Colourb(255, 255, 255));
    EXPECT_EQ(ui.get("n")->GetComputedValues().visibility(), Style::Visibility::Visible);
}

TEST(Cascade, RemFollowsTheDocumentFontSize) {
    Ui ui("body { font-size: 10px; } #a { font-size: 14px; } #b { width: 3rem; margin-left: 1rem; }",
          R"(<div id="a"><div id="b"/></div>)");
    // 3rem counts from the body's 10 px. Using the parent's 14 px, as em would, gives 42.
    EXPECT_FLOAT_EQ(ui.get("b")->GetComputedValues().layout.width.value, 30.f);
    ui.doc->SetProperty("font-size", "20px"); // #a keeps its own size: #b must still follow
    ui.update();
    EXPECT_FLOAT_EQ(ui.get("b")->GetComputedValues().layout.width.value, 60.f);
    // Margins are indexed clockwise from the top, so 3 is the left one, and 1rem at the new size
    // is 20.
    EXPECT_FLOAT_EQ(ui.get("b")->GetComputedValues().layout.margin[3].value, 20.f);
}

TEST(Cascade, LineHeightNormalIsInheritedAsTheKeyword) {
    // The normal line height comes from the metrics of a real font, so the test cannot go on
    // without it.
    ASSERT_TRUE(rmltest::load_inter());
    Ui ui("#o { font-family: 'Inter Variable'; font-size: 10px; line-height: normal; } #i { font-size: 20px; }",
          R"(<div id="o"><div id="i"/></div>)");
    // Inter: ascent 2728 and descent 680 font units of 2816 to the em, each rounded to whole
    // pixels as browsers do (10 px: 10 + 2; 20 px: 19 + 5), line gap 0.
    EXPECT_FLOAT_EQ(ui.get("o")->GetComputedValues().line_height(), 12);
    // If #o passed down its computed 12 px, this would be 12 too. It is 24 because the keyword is
    // inherited and worked out again for 20 px.
    EXPECT_FLOAT_EQ(ui.get("i")->GetComputedValues().line_height(), 24);
}

TEST(Cascade, DpAtRatioTwo) {
    Ui ui("#a { font-size: 20dp; letter-spacing: 2dp; line-height: 20dp; margin-top: -4.4dp; }", R"(<div id="a"/>)");
    // The ratio changes after the document was styled, so the update has to recompute existing dp
    // lengths: 20dp becomes 40 px and -4.4dp becomes -8.8 px.
    ui.context->SetDensityIndependentPixelRatio(2.0f);
    ui.update();
    auto& cv = ui.get("a")->GetComputedValues();
    EXPECT_FLOAT_EQ(cv.font_size(), 40.f);
    EXPECT_FLOAT_EQ(cv.text.letter_spacing, 4.f);
    EXPECT_FLOAT_EQ(cv.line_height(), 40.f);
    EXPECT_FLOAT_EQ(cv.layout.margin[0].value, -8.8f);
    EXPECT_EQ(ui.get("a")->GetProperty(PropertyId::FontSize)->unit, Unit::DP); // the specified value stays dp
}

TEST(Cascade, GetPropertyReportsTheWinner) {
    Ui ui(".a { width: 10px; } #t { width: 20px; }", R"(<div class="o"><div id="t" class="a"/></div>)");
    Element* t = ui.get("t");
    EXPECT_FLOAT_EQ(t->GetProperty(PropertyId::Width)->GetFloat(), 20.f);
    // The property carries the position of the rule it came from. The whole sheet stands on one
    // line, so that line is 1.
    EXPECT_EQ(t->GetProperty(PropertyId::Width)->source->line, 1);
    // A property set on the element hides the value from the rules without replacing it. Removing
    // it below brings back the 20px of the id rule.
    t->SetProperty("width", "30px");
    EXPECT_FLOAT_EQ(t->GetProperty(PropertyId::Width)->GetFloat(), 30.f);
    t->RemoveProperty(PropertyId::Width);
    EXPECT_FLOAT_EQ(t->GetProperty(PropertyId::Width)->GetFloat(), 20.f);
    EXPECT_EQ(t->GetProperty(PropertyId::Height)->unit, Unit::KEYWORD); // the default: auto
}

TEST(Cascade, CombinedContainersKeepOrder) {
    auto own = std::make_shared<StyleSheetContainer>();
    own->LoadStyleSheet("div { color: red; width: 5px; }", "own");
    StyleSheetContainer base;
    base.LoadStyleSheet("div { color: blue; }", "base");
    // Of two rules with the same selector, the one merged later wins where both set a property.
    // The colour therefore comes from the base sheet, while the width, which that sheet does not
    // set, stays at 5px.
    auto combined = own->CombineStyleSheetContainer(base); // own rules first, base merged after
    // The two "div" rules are kept as separate rules and not folded into one.
    EXPECT_EQ(combined->GetNumRules(), 2u);
    Ui ui("", R"(<div id="t"/>)");
    // Replaces the style of a document that is already shown, so the next update has to style its
    // elements again from the new rules.
    ui.doc->SetStyleSheetContainer(combined);
    ui.update();
    EXPECT_EQ(ui.get("t")->GetComputedValues().color(), blue);
    EXPECT_FLOAT_EQ(ui.get("t")->GetComputedValues().layout.width.value, 5.f);
}

// ---------------------------------------------------------------- malformed sheets

TEST(MalformedStyleSheets, ReportedWithLinesAndSkipped) {
    // Each piece of the literal ends in a newline and makes one line of the sheet, so adding or
    // removing a piece shifts the line numbers expected below.
    const char* sheet = "div { color: red; }\n"                    // 1
                        "div { colr: blue; }\n"                    // 2 unknown property
                        "div {\n"                                  // 3
                        "  width: 12qq;\n"                         // 4 invalid value
                        "  height 5px;\n"                          // 5 missing colon
                        "  height: 7px;\n"                         // 6 still applied
                        "}\n"                                      // 7
                        "div[x] { color: blue; }\n"                // 8 unsupported selector: rule skipped
                        "} span { color: lime; }\n"                // 9 stray brace
                        "@media screen { div { color: blue; } }\n" // 10 at-rule skipped whole
                        "/* unterminated comment\n";               // 11
    // Created before the sheet is loaded, because it sees just the messages sent during its
    // lifetime.
    rmltest::LogCapture log;
    StyleSheetContainer c;
    auto errors = c.LoadStyleSheet(sheet, "bad.rcss");
    std::vector<int> lines;
    for (auto& e : errors) lines.push_back(e.line);
    // One error for each faulty line, in the order of the sheet. Skipping the @media block reports
    // the at-rule once and nothing for the rule inside it.
    EXPECT_EQ(lines, (std::vector<int>{2, 4, 5, 8, 9, 10, 11}));
    EXPECT_TRUE(log.contains("bad.rcss:4:"));
    EXPECT_TRUE(log.contains("unknown property 'colr'"));

    Ui ui("", R"(<div id="t"/><span id="s"/>)");
    // The document gets a shared copy of the container, as `c` itself lives on the stack.
    ui.doc->SetStyleSheetContainer(std::make_shared<StyleSheetContainer>(c));
    ui.update();
    EXPECT_EQ(ui.get("t")->GetComputedValues().color(), red);
    EXPECT_FLOAT_EQ(ui.get("t")->GetComputedValues().layout.height.value, 7.f);
    // The invalid width is dropped by itself: the width stays auto, while the valid height in the
    // same block was applied.
    EXPECT_TRUE(ui.get("t")->GetComputedValues().layout.width.IsAuto());
    // The stray brace costs nothing but itself; the span rule right after it on the same line
    // still counts.
    EXPECT_EQ(ui.get("s")->GetComputedValues().color(), lime);
}

TEST(MalformedStyleSheets, OddInputsNeverCrash) {
    rmltest::LogCapture log;
    // Cut-off blocks, strings and comments, empty selectors and names, and declarations without a
    // name or value. The returned errors are ignored: the test passes if each load comes back.
    const char* inputs[] = {"",
                            "{",
                            "}",
                            "{{{{",
                            "a{b:c",
                            "a{:}",
                            "a{;;;}",
                            ":not(",
                            "a:not(:not(b)){x:y}",
                            "#{}",
                            ".{}",
                            "a>{color:red}",
                            "a{color:rgb(}",
                            "a{transform:translate(}",
                            "@",
                            "@x;",
                            "\"unterminated",
                            "a{width:1px!important}",
                            "a , , b{color:red}",
                            "a{flex:1 2 3 4}",
                            "a{margin:}",
                            "/*"};
    for (const char* in : inputs) {
        // A new container for each input, so rules left by one cannot influence the next.
        StyleSheetContainer c;
        c.LoadStyleSheet(in, "odd");
    }
    // A NUL byte inside a block used to stop the parser from moving on.
    StyleSheetContainer c;
    // The length is passed explicitly because a string built from the literal alone would end at
    // the first NUL. The 54 characters include both NULs, one inside the first block and one after
    // the last rule, and the length must be recounted if the text changes.
    c.LoadStyleSheet(std::string("div { color: red; \0 width: 1px; } p { color: blue; } \0", 54), "nul");
    // The rule holding the NUL and the one after it must both be kept.
    EXPECT_EQ(c.GetNumRules(), 2u);
}

} // namespace

// A new document font size restyles and lays out everything below it; the result is what a
// document with that size from the start has.
TEST(Cascade, FullRestyleGivesWhatAFreshDocumentHas) {
    ASSERT_TRUE(rmltest::load_inter());
    // Uses rem and em lengths on purpose, so that the font size also moves boxes. At 17 px, 1rem
    // of padding is 17, the 0.1rem border 1.7, the 6em value column 102 and its 2rem margin 34.
    const std::string rest = "div { display: block; }"
                             ".row { display: flex; padding: 4px 1rem; border-bottom-width: 0.1rem; }"
                             ".label { flex: 1 1 auto; } .value { width: 6em; margin-left: 2rem; }";
    const std::string body = "body { font-family: 'Inter Variable'; font-size: 16px; line-height: 20px; }";
    std::string rml;
    for (int i = 0; i < 4; ++i)
        rml += "<div class='row'><div class='label'>Option number " + std::to_string(i) +
               "</div><div class='value'>Value</div><span>Change</span></div>";
    // Styled and laid out at 16 px first, then switched to 17 px by the class. Boxes or values
    // left over from the first size would show as differences.
    Ui toggled(body + "body.big { font-size: 17px; }" + rest, rml);
    toggled.doc->SetClass("big", true);
    toggled.update();
    // Has 17 px from its first layout: the second body rule has the same specificity as the first
    // and wins by coming later.
    Ui big(body + "body { font-size: 17px; }" + rest, rml);
    // Walks both trees in step. It is a std::function captured by reference because a lambda
    // cannot call itself by its own name.
    std::function<void(const Element*, const Element*)> same = [&](const Element* a, const Element* b) {
        // The children are visited by index in both trees, so a differing count stops the walk
        // here. ASSERT returns from this call alone; the comparison of other branches continues.
        ASSERT_EQ(a->GetNumChildren(), b->GetNumChildren());
        EXPECT_FLOAT_EQ(a->GetComputedValues().font_size(), b->GetComputedValues().font_size());
        // Comparing the outermost and the innermost area also covers what lies between them, since
        // a wrong margin, border or padding changes the offset or size of one of the two.
        for (BoxArea area : {BoxArea::Margin, BoxArea::Content}) {
            const Vector2f pa = a->GetAbsoluteOffset(area), pb = b->GetAbsoluteOffset(area);
            const Vector2f sa = a->GetBox().GetSize(area), sb = b->GetBox().GetSize(area);
            EXPECT_FLOAT_EQ(pa.x, pb.x) << a->GetTagName();
            EXPECT_FLOAT_EQ(pa.y, pb.y) << a->GetTagName();
            EXPECT_FLOAT_EQ(sa.x, sb.x) << a->GetTagName();
            EXPECT_FLOAT_EQ(sa.y, sb.y) << a->GetTagName();
        }
        for (int i = 0; i < a->GetNumChildren(); ++i) same(a->GetChild(i), b->GetChild(i));
    };
    // Two documents that both stayed at 16 px would compare as equal, so the new size is checked
    // by itself.
    EXPECT_FLOAT_EQ(toggled.doc->GetComputedValues().font_size(), 17.f);
    same(toggled.doc, big.doc);
}

// Inherited changes from the document down through elements that set their own text values or
// lengths in em or rem, and through elements that only inherit: after every change each node's
// values are those of a document that had the final classes from the start.
TEST(Cascade, InheritedChangesGiveWhatAFreshDocumentHas) {
    ASSERT_TRUE(rmltest::load_inter());
    // The rules mix elements that follow the body with ones that do not. Under the first box, 2em
    // goes from 32 to 40 px when the body goes from 16 to 20. Under #own it stays at 24 px,
    // because that element fixes 12px, yet the 1rem margin there still goes from 16 to 20.
    const std::string css =
        "body { font-family: 'Inter Variable'; font-size: 16px; color: #101010; }"
        "body.big { font-size: 20px; line-height: 1.5; } body.tint { color: #c0c0c0; letter-spacing: 1px; }"
        "div { display: block; } .box { padding: 4px; width: 50px; }"
        "#own { font-size: 12px; line-height: 15px; letter-spacing: 0; } .em { width: 2em; } .rem { margin-left: 1rem; "
        "}"
        ".lh { line-height: 18px; }"
        "#bold { font-weight: bold; color: red; } #cap { text-transform: uppercase; }";
    const std::string rml =
        "<div class='box'>Plain <span>inline</span><div><div class='em'>x</div></div></div>"
        "<div id='own'><div class='box'><div class='em rem'>y</div><div class='lh'>z</div></div></div>"
        "<div id='bold'><div class='box'>w</div></div><div id='cap'><span class='em'>v</span></div>";
    std::function<void(const Element*, const Element*)> same = [&](const Element* a, const Element* b) {
        ASSERT_EQ(a->GetNumChildren(), b->GetNumChildren());
        const ComputedValues &x = a->GetComputedValues(), &y = b->GetComputedValues();
        // The groups of computed values are compared whole, so a difference in a property that
        // does not change the box size is found too. The tag and id in the message tell which node
        // differs.
        EXPECT_TRUE(x.layout == y.layout) << a->GetTagName() << " " << a->GetId();
        EXPECT_TRUE(x.text == y.text) << a->GetTagName() << " " << a->GetId();
        EXPECT_TRUE(x.paint == y.paint) << a->GetTagName() << " " << a->GetId();
        EXPECT_FLOAT_EQ(a->GetBox().GetSize(BoxArea::Border).x, b->GetBox().GetSize(BoxArea::Border).x);
        EXPECT_FLOAT_EQ(a->GetBox().GetSize(BoxArea::Border).y, b->GetBox().GetSize(BoxArea::Border).y);
        for (int i = 0; i < a->GetNumChildren(); ++i) same(a->GetChild(i), b->GetChild(i));
    };
    // This one document goes through all the steps, so values left behind by an earlier step would
    // show in a later comparison.
    Ui changed(css, rml);
    // Each step flips one of the two classes: the size alone, the tint added, the size taken away,
    // then the tint. The last step returns to the starting state, which checks that inherited
    // values are also undone.
    const std::vector<std::pair<bool, bool>> steps = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (auto [big, tint] : steps) {
        changed.doc->SetClass("big", big);
        changed.doc->SetClass("tint", tint);
        changed.update();
        // The same values given to the document from the start.
        Ui from_start(css + (big ? "body { font-size: 20px; line-height: 1.5; }" : "") +
                          (tint ? "body { color: #c0c0c0; letter-spacing: 1px; }" : ""),
                      rml);
        // Adds the classes of the current step to failures from the comparison below, which would
        // otherwise look alike in each round. The text is empty for the last step.
        SCOPED_TRACE(std::string(big ? "big " : "") + (tint ? "tint" : ""));
        same(changed.doc, from_start.doc);
    }
}
