// Layout fixtures: expected border boxes are those CSS 2.1 and CSS Flexbox 1 give.
#include <cmath>

#include "Rml/Log.h"
#include "rml_test_util.h"

using rmltest::Ui;

namespace {

using Fixture = rmltest::LayoutCase;

// Makes div a block in every fixture, since the initial value of display in CSS is inline.
// Fixtures override it by id where they need a flex container.
const char* base_css = "div { display: block; } ";

// The table behind the parameterised test. A row holds a name, a style sheet, the markup and the
// expected border boxes as id, x, y, width and height. The positions are absolute, so a nested box
// includes its ancestors' offsets. The list is built on the first call and kept, so an index means
// the same row for the generator and for the test.
const std::vector<Fixture>& fixtures() {
    // Two rows worked through. Shrink: three 200px items in 400px are 200px too wide; the weights
    // 1, 2 and 1 split that into 50, 100 and 50, which leaves 150, 100 and 150. Space-evenly: 300
    // - 2 * 50 = 200 free pixels over three gaps give 66.667 each, so the second item starts at
    // 66.667 + 50 + 66.667 = 183.333.
    static const std::vector<Fixture> f = {
        {"flex row grow: basis 0% shares by factor",
         "#r { display: flex; width: 500px; height: 100px; } #a { flex: 1; } #b { flex: 2; } #c { width: 50px; }",
         R"(<div id="r"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 0, 0, 150, 100}, {"b", 150, 0, 300, 100}, {"c", 450, 0, 50, 100}}},
        {"flex row shrink: weighted by factor x base size",
         "#r { display: flex; width: 400px; height: 50px; } #r div { width: 200px; } #b { flex-shrink: 2; }",
         R"(<div id="r"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 0, 0, 150, 50}, {"b", 150, 0, 100, 50}, {"c", 250, 0, 150, 50}}},
        {"flex column grow between fixed items",
         "#r { display: flex; flex-direction: column; width: 200px; height: 300px; }"
         " #a, #c { height: 50px; } #b { flex-grow: 1; }",
         R"(<div id="r"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 0, 0, 200, 50}, {"b", 0, 50, 200, 200}, {"c", 0, 250, 200, 50}}},
        {"justify-content and align-items center",
         "#r { display: flex; width: 400px; height: 200px; justify-content: center; align-items: center; }"
         " #a { width: 50px; height: 50px; } #b { width: 100px; height: 20px; }",
         R"(<div id="r"><div id="a"/><div id="b"/></div>)",
         {{"a", 125, 75, 50, 50}, {"b", 175, 90, 100, 20}}},
        {"space-between with a column gap",
         "#r { display: flex; width: 400px; height: 10px; justify-content: space-between; column-gap: 10px; }"
         " #r div { width: 50px; }",
         R"(<div id="r"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 0, 0, 50, 10}, {"b", 175, 0, 50, 10}, {"c", 350, 0, 50, 10}}},
        {"space-around and space-evenly",
         "#r, #s { display: flex; width: 300px; height: 10px; } #r { justify-content: space-around; }"
         " #s { justify-content: space-evenly; } #r div, #s div { width: 50px; }",
         R"(<div id="r"><div id="a"/><div id="b"/></div><div id="s"><div id="c"/><div id="d"/></div>)",
         {{"a", 50, 0, 50, 10}, {"b", 200, 0, 50, 10}, {"c", 66.6667f, 10, 50, 10}, {"d", 183.333f, 10, 50, 10}}},
        {"row-reverse starts at the right",
         "#r { display: flex; flex-direction: row-reverse; width: 300px; height: 20px; }"
         " #a { width: 100px; } #b { width: 50px; }",
         R"(<div id="r"><div id="a"/><div id="b"/></div>)",
         {{"a", 200, 0, 100, 20}, {"b", 150, 0, 50, 20}}},
        {"column-reverse starts at the bottom",
         "#r { display: flex; flex-direction: column-reverse; width: 100px; height: 200px; }"
         " #a { height: 50px; } #b { height: 30px; }",
         R"(<div id="r"><div id="a"/><div id="b"/></div>)",
         {{"a", 0, 150, 100, 50}, {"b", 0, 120, 100, 30}}},
        {"nested flex: a column inside a row",
         "#o { display: flex; width: 600px; height: 200px; } #l { width: 200px; }"
         " #rt { flex: 1; display: flex; flex-direction: column; } #t { height: 50px; } #bt { flex: 1; }",
         R"(<div id="o"><div id="l"/><div id="rt"><div id="t"/><div id="bt"/></div></div>)",
         {{"l", 0, 0, 200, 200}, {"rt", 200, 0, 400, 200}, {"t", 200, 0, 400, 50}, {"bt", 200, 50, 400, 150}}},
        {"flex-basis percentages against the container, after its padding",
         "#r { display: flex; width: 400px; height: 30px; padding: 10px; }"
         " #a { flex: 0 0 25%; } #b { flex: 0 0 50%; }",
         R"(<div id="r"><div id="a"/><div id="b"/></div>)",
         {{"r", 0, 0, 420, 50}, {"a", 10, 10, 100, 30}, {"b", 110, 10, 200, 30}}},
        {"max-width freezes an item and the rest goes to the others",
         "#r { display: flex; width: 400px; height: 10px; } #a { flex: 1; max-width: 100px; } #b { flex: 1; }",
         R"(<div id="r"><div id="a"/><div id="b"/></div>)",
         {{"a", 0, 0, 100, 10}, {"b", 100, 0, 300, 10}}},
        {"auto height of a flex row is its tallest item; stretched items follow",
         "#r { display: flex; width: 300px; } #a { width: 100px; height: 40px; } #b { width: 100px; }"
         " #c { width: 50px; height: 10px; align-self: flex-end; }",
         R"(<div id="r"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"r", 0, 0, 300, 40}, {"a", 0, 0, 100, 40}, {"b", 100, 0, 100, 40}, {"c", 200, 30, 50, 10}}},
        {"auto margins in a flex row",
         "#r { display: flex; width: 400px; height: 100px; } #a { width: 50px; height: 50px; margin-left: auto; }"
         " #s { display: flex; width: 400px; height: 100px; } #b { width: 50px; height: 50px; margin: auto; }",
         R"(<div id="r"><div id="a"/></div><div id="s"><div id="b"/></div>)",
         {{"a", 350, 0, 50, 50}, {"b", 175, 125, 50, 50}}},
        {"absolute with negative insets against the padding box",
         "#p { position: relative; width: 200px; height: 100px; border: 5px; margin-left: 30px; }"
         " #f { position: absolute; left: -10px; top: -20px; right: -10px; bottom: -20px; }",
         R"(<div id="p"><div id="f"/></div>)",
         {{"p", 30, 0, 210, 110}, {"f", 25, -15, 220, 140}}},
        {"absolute from the right and bottom, nearest positioned ancestor",
         "#p { position: relative; width: 300px; height: 200px; } #m { padding: 7px; }"
         " #a { position: absolute; width: 50px; height: 40px; right: 10px; bottom: 20px; }",
         R"(<div id="p"><div id="m"><div id="a"/></div></div>)",
         {{"a", 240, 140, 50, 40}}},
        {"absolute with all insets, a size and auto margins is centred",
         "#p { position: relative; width: 300px; height: 200px; }"
         " #a { position: absolute; inset: 0; width: 100px; height: 50px; margin: auto; }",
         R"(<div id="p"><div id="a"/></div>)",
         {{"a", 100, 75, 100, 50}}},
        {"absolute with only a left inset shrinks to its content",
         "#p { position: relative; width: 300px; height: 200px; }"
         " #a { position: absolute; left: 20px; top: 0; } #k { width: 70px; height: 5px; }",
         R"(<div id="p"><div id="a"><div id="k"/></div></div>)",
         {{"a", 20, 0, 70, 5}, {"k", 20, 0, 70, 5}}},
        {"block margin auto centring",
         "#p { width: 400px; } #a { width: 100px; height: 10px; margin: 0 auto; }"
         " #b { width: 100px; height: 10px; margin-left: auto; }",
         R"(<div id="p"><div id="a"/><div id="b"/></div>)",
         {{"a", 150, 0, 100, 10}, {"b", 300, 10, 100, 10}}},
        {"percentages against definite sizes; padding % of the width",
         "#p { width: 400px; height: 200px; } #a { width: 50%; height: 25%; padding: 5%; }"
         " #q { width: 400px; height: 200px; } #b { width: 50%; height: 25%; padding: 5%; box-sizing: border-box; }",
         R"(<div id="p"><div id="a"/></div><div id="q"><div id="b"/></div>)",
         {{"a", 0, 0, 240, 90}, {"b", 0, 200, 200, 50}}},
        {"a percentage height against an auto height is auto",
         "#p { width: 100px; } #a { height: 50%; } #k { height: 30px; }",
         R"(<div id="p"><div id="a"><div id="k"/></div></div>)",
         {{"a", 0, 0, 100, 30}}},
        {"border-box sizing keeps the border box at the width",
         "#a { width: 100px; height: 50px; padding: 10px; border: 5px; box-sizing: border-box; }"
         " #b { width: 100px; height: 50px; padding: 10px; border: 5px; }",
         R"(<div id="a"/><div id="b"/>)",
         {{"a", 0, 0, 100, 50}, {"b", 0, 50, 130, 80}}},
        {"adjoining sibling margins collapse to the larger",
         "#p { padding: 1px; } #a { height: 20px; margin-bottom: 10px; } #b { height: 20px; margin-top: 30px; }"
         " #c { height: 20px; margin-top: -10px; }",
         R"(<div id="p"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 1, 1, 798, 20}, {"b", 1, 51, 798, 20}, {"c", 1, 61, 798, 20}}},
        {"a first child's top margin and a last child's bottom margin pass through the parent",
         "#x { height: 10px; } #c { height: 20px; margin-top: 20px; margin-bottom: 15px; } #y { height: 10px; }"
         " #q { padding-top: 1px; } #d { height: 5px; margin-top: 20px; }",
         R"(<div id="x"/><div id="p"><div id="c"/></div><div id="y"/><div id="q"><div id="d"/></div>)",
         {{"p", 0, 30, 800, 20},
          {"c", 0, 30, 800, 20},
          {"y", 0, 65, 800, 10},
          {"q", 0, 75, 800, 26},
          {"d", 0, 96, 800, 5}}},
        {"flex items and overflow boxes keep their children's margins inside",
         "#f { display: flex; } #i { width: 50px; } #k { height: 5px; margin-top: 10px; }"
         " #o { overflow: hidden; } #m { height: 5px; margin-top: 10px; }",
         R"(<div id="f"><div id="i"><div id="k"/></div></div><div id="o"><div id="m"/></div>)",
         {{"i", 0, 0, 50, 15}, {"k", 0, 10, 50, 5}, {"o", 0, 15, 800, 15}, {"m", 0, 25, 800, 5}}},
        {"min and max heights clamp the content height",
         "#a { min-height: 40px; } #b { max-height: 10px; } #k { height: 30px; }",
         R"(<div id="a"/><div id="b"><div id="k"/></div>)",
         {{"a", 0, 0, 800, 40}, {"b", 0, 40, 800, 10}}},
        {"relative offsets move the box only",
         "#a { position: relative; left: 10px; top: 5px; height: 20px; } #b { height: 20px; }",
         R"(<div id="a"/><div id="b"/>)",
         {{"a", 10, 5, 800, 20}, {"b", 0, 20, 800, 20}}},
        {"wrapped text: every word on its own line when none fits",
         "p { display: block; width: 1px; font-family: 'Inter Variable'; font-size: 20px; line-height: 24px; }",
         R"(<p id="a">one two three four</p>)",
         {{"a", 0, 0, 1, 96}}},
        {"text that fits stays on one line; nowrap never wraps",
         "p { display: block; font-family: 'Inter Variable'; font-size: 20px; line-height: 24px; }"
         " #b { width: 1px; white-space: nowrap; }",
         R"(<p id="a">one two three four</p><p id="b">one two three four</p>)",
         {{"a", 0, 0, 800, 24}, {"b", 0, 24, 1, 24}}},
        {"line breaks and a number line height",
         "p { display: block; font-family: 'Inter Variable'; font-size: 10px; line-height: 1.5; }",
         R"(<p id="a">first<br/>second<br/>third</p>)",
         {{"a", 0, 0, 800, 45}}},
    };
    // The margin rows add up like this. #x ends at 10 and the child's 20px margin moves #p itself
    // to 30; #p ends at 50 and the 15px bottom margin puts #y at 65. #q starts at 75, and its 1px
    // of padding keeps the margin of #d inside: #d is at 75 + 1 + 20 = 96 and #q is 1 + 20 + 5 =
    // 26 high. A negative margin is added to the positive one: 71 - 10 = 61.
    return f;
}

// The parameter is an index into fixtures(), and it ends up in the test's name. A row inserted in
// the middle therefore renumbers the tests after it.
class LayoutFixtures : public ::testing::TestWithParam<size_t> {};

TEST_P(LayoutFixtures, BoxesMatchCss) {
    // Some rows lay out text in 'Inter Variable'. The font is loaded in every case, so that a
    // single case can also be run on its own.
    rmltest::load_inter();
    rmltest::expect_boxes(fixtures()[GetParam()], base_css);
}

// The range stops before size(), so it covers the whole table, and a new row becomes a test
// without being registered anywhere else.
INSTANTIATE_TEST_SUITE_P(Table, LayoutFixtures, ::testing::Range<size_t>(0, fixtures().size()));

// With a fixed line height of 20px a paragraph's height tells its number of lines. No width is
// set, so a paragraph fills the 800px of its context unless a test narrows it.
const char* text_css =
    "div { display: block; } p { display: block; font-family: 'Inter Variable'; font-size: 16px; line-height: "
    "20px; }";

// Checks wrapping from both sides: no line is wider than the paragraph, and no line stops early.
// The second half needs a fresh document for each break to measure the line with one more word on
// it.
TEST(TextLayout, GreedyWrappingKeepsEveryLineWithinTheWidth) {
    // An assertion rather than an expectation: without the font the widths measured below would
    // mean nothing.
    ASSERT_TRUE(rmltest::load_inter());
    Ui ui(text_css, R"(<p id="p" style="width: 120px">Hello world, this is wrapped text &amp; more words here.</p>)");
    Rml::Element* p = ui.get("p");
    ASSERT_EQ(p->GetNumChildren(), 1);
    const auto& frags = p->GetChild(0)->GetTextFragments();
    // Three lines give at least two breaks to test; a text that fitted on one line would pass the
    // loop without checking any.
    ASSERT_GE(frags.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < frags.size(); ++i) {
        // The extra hundredth allows for rounding in the summed widths.
        EXPECT_LE(frags[i].width, 120.01f) << frags[i].text;
        EXPECT_FLOAT_EQ(frags[i].position.y, 20.f * float(i));
        // The space at which a line was broken belongs to neither fragment, so it is put back here
        // before the text is compared with the source.
        if (i) joined += ' ';
        joined += frags[i].text;
        // Greedy: the next line's first word would not have fitted on this line.
        if (i + 1 < frags.size()) {
            // On a line with a single word find returns npos, and substr then takes the whole
            // line.
            std::string next_first = frags[i + 1].text.substr(0, frags[i + 1].text.find(' '));
            // With nowrap the text stays in one fragment, whose width is the one wanted. The text
            // has to be encoded again, because the fragment holds a bare & where the markup had an
            // entity.
            Ui probe(text_css, "<p id=\"q\" style=\"white-space: nowrap\">" +
                                   Rml::EncodeRml(frags[i].text + " " + next_first) + "</p>");
            EXPECT_GT(probe.get("q")->GetChild(0)->GetTextFragments()[0].width, 120.f);
        }
    }
    // No word is lost, doubled or moved by the wrapping, and the entity has been decoded.
    EXPECT_EQ(joined, "Hello world, this is wrapped text & more words here.");
    EXPECT_FLOAT_EQ(p->GetOffsetHeight(), 20.f * float(frags.size()));
}

TEST(TextLayout, AlignmentAndTransform) {
    ASSERT_TRUE(rmltest::load_inter());
    Ui ui(
        text_css,
        R"(<p id="l">Word</p><p id="r" style="text-align: right">Word</p><p id="c" style="text-align: center">Word</p>)"
        R"(<p id="u" style="text-transform: uppercase">word</p><p id="w" style="font-weight: bold">Word</p>)");
    // Returns a copy of the first fragment. at() throws when there is none, so a paragraph without
    // text fails the test instead of reading past the end.
    auto frag = [&](const char* id) { return ui.get(id)->GetChild(0)->GetTextFragments().at(0); };
    // A fragment's position is relative to its text node, so the two are added to get the place on
    // the page.
    auto x_of = [&](const char* id) { return ui.get(id)->GetChild(0)->GetAbsoluteLeft() + frag(id).position.x; };
    // The left-aligned word gives the natural width. The other positions follow from it in the
    // 800px paragraph: 800 - w for the right and half of that for the centre.
    float w = frag("l").width;
    // A width near zero would let the position checks pass without showing much.
    EXPECT_GT(w, 10.f);
    EXPECT_NEAR(x_of("l"), 0, 0.01);
    EXPECT_NEAR(x_of("r"), 800 - w, 0.01);
    EXPECT_NEAR(x_of("c"), (800 - w) / 2, 0.01);
    EXPECT_EQ(frag("u").text, "WORD");
    EXPECT_GT(frag("w").width, w); // the variable font's weight axis widens bold text
}

// A text node's words are measured once and kept: a change of what it inherits measures them again.
TEST(TextLayout, KeptWordsFollowInheritedChanges) {
    ASSERT_TRUE(rmltest::load_inter());
    // The class changes three inherited properties at once: letter case, the treatment of spaces
    // and the letter spacing. It is set on the paragraph, while the text node below it has to
    // notice.
    Ui ui(std::string(text_css) + " .shout { text-transform: uppercase; white-space: pre; letter-spacing: 2px; }",
          R"(<p id="p">ab  cd</p>)");
    auto frag = [&] { return ui.get("p")->GetChild(0)->GetTextFragments().at(0); };
    // Kept as a copy, since the updates below lay the text out again and the first width is still
    // needed at the end.
    const Rml::TextFragment plain = frag();
    // Normal white space folds the two spaces into one.
    EXPECT_EQ(plain.text, "ab cd");
    ui.get("p")->SetClass("shout", true);
    ui.update();
    EXPECT_EQ(frag().text, "AB  CD");
    // Preserved spaces make six characters, so the spacing alone adds 6 * 2 = 12 pixels. The
    // second space widens the line further, which is why the comparison is strict.
    EXPECT_GT(frag().width, plain.width + 6 * 2.f);
    ui.get("p")->SetClass("shout", false);
    ui.update();
    EXPECT_EQ(frag().text, "ab cd");
    // Taking the class away must bring back the first width; words kept from the styled state
    // would show up here.
    EXPECT_FLOAT_EQ(frag().width, plain.width);
}

TEST(TextLayout, LetterSpacingAddsPerCharacter) {
    ASSERT_TRUE(rmltest::load_inter());
    Ui ui(text_css, R"(<p id="a">abcd</p><p id="b" style="letter-spacing: 2px">abcd</p>)");
    float a = ui.get("a")->GetChild(0)->GetTextFragments().at(0).width;
    float b = ui.get("b")->GetChild(0)->GetTextFragments().at(0).width;
    // Four characters at 2px make 8px, so the last character is followed by its spacing too.
    EXPECT_NEAR(b - a, 8.f, 0.01);
}

TEST(TextLayout, InlineElementsShareLinesWithText) {
    ASSERT_TRUE(rmltest::load_inter());
    // The paragraph has three children: the text "plain ", the span and the text " after". The
    // indices 0 and 2 below refer to these.
    Ui ui(text_css, R"(<p id="p">plain <span id="s">bold</span> after</p>)");
    Rml::Element* s = ui.get("s");
    Rml::Element* p = ui.get("p");
    // One line height, so the three children really do share a line.
    EXPECT_FLOAT_EQ(p->GetOffsetHeight(), 20.f);
    // This width includes the trailing space; without it the span would start too far left.
    float plain = p->GetChild(0)->GetTextFragments().at(0).width;
    EXPECT_NEAR(s->GetAbsoluteLeft(), plain, 0.01); // "plain " then the span
    EXPECT_GT(s->GetOffsetWidth(), 0.f);
    EXPECT_GT(p->GetChild(2)->GetAbsoluteLeft(), s->GetAbsoluteLeft() + s->GetOffsetWidth() - 0.01f);
}

// Text placed directly in a flex container is wrapped in an anonymous item, so justify-content
// moves it like an element: it ends at 300 and starts at 300 - w.
TEST(TextLayout, TextInAFlexContainerIsAnItem) {
    ASSERT_TRUE(rmltest::load_inter());
    Ui ui("div { display: block; } #r { display: flex; justify-content: flex-end; width: 300px;"
          " font-family: 'Inter Variable'; font-size: 16px; line-height: 20px; }",
          R"(<div id="r">Label</div>)");
    Rml::Element* r = ui.get("r");
    Rml::Element* t = r->GetChild(0);
    float w = t->GetTextFragments().at(0).width;
    EXPECT_NEAR(t->GetAbsoluteLeft() + t->GetTextFragments()[0].position.x, 300 - w, 0.01);
    EXPECT_FLOAT_EQ(r->GetOffsetHeight(), 20.f);
}

TEST(Geometry, OffsetsClientAndScrollSizes) {
    // #p uses a different size for each of margin, border and padding, so that a mixed-up edge
    // changes the sums below. Its content is taller than its box but not wider.
    Ui ui("div { display: block; } #p { position: relative; margin-top: 15px; width: 100px; height: 100px;"
          " padding: 5px; border: 2px; overflow: hidden; } #k { height: 300px; margin-top: 10px; }",
          R"(<div id="x" style="height: 15px"/><div id="p"><div id="k"/></div>)");
    Rml::Element* p = ui.get("p");
    Rml::Element* k = ui.get("k");
    // The 15px of #x and the 15px top margin of #p.
    EXPECT_FLOAT_EQ(p->GetAbsoluteTop(), 30.f);
    EXPECT_FLOAT_EQ(p->GetOffsetTop(), 30.f);         // offset parent: the document
    EXPECT_FLOAT_EQ(k->GetOffsetTop(), 2 + 5 + 10.f); // from the positioned parent's border box
    // Client sizes take in the padding but not the border: 100 + 2 * 5 = 110.
    EXPECT_FLOAT_EQ(p->GetClientWidth(), 110.f);
    EXPECT_FLOAT_EQ(p->GetClientHeight(), 110.f);
    EXPECT_FLOAT_EQ(p->GetClientTop(), 2.f);
    // The scroll height runs from padding edge to padding edge: top padding, the child's margin
    // and height, then bottom padding, 320 in all.
    EXPECT_FLOAT_EQ(p->GetScrollHeight(), 5 + 10 + 300 + 5.f);
    // Nothing overflows sideways, so the scroll width falls back to the client width.
    EXPECT_FLOAT_EQ(p->GetScrollWidth(), 110.f);

    p->SetScrollTop(50);
    EXPECT_FLOAT_EQ(p->GetScrollTop(), 50.f);
    // Scrolling moves the child up by the offset, from 47 to -3, which is above the top of the
    // page.
    EXPECT_FLOAT_EQ(k->GetAbsoluteTop(), 30 + 2 + 5 + 10 - 50.f);
    p->SetScrollTop(10000); // clamped to the scrollable range
    // The furthest offset is the scroll height less the client height, 320 - 110 = 210.
    EXPECT_FLOAT_EQ(p->GetScrollTop(), 320 - 110.f);
    p->SetScrollTop(-5);
    EXPECT_FLOAT_EQ(p->GetScrollTop(), 0.f);

    Rml::Rectanglef clip;
    // The child is clipped to its parent's padding box, which begins below the 2px border at 30 +
    // 2 = 32 and is 110 wide.
    ASSERT_TRUE(k->GetClippingRegion(clip));
    EXPECT_FLOAT_EQ(clip.Top(), 32.f);
    EXPECT_FLOAT_EQ(clip.size.x, 110.f);
    // An element's own overflow clips its content and not itself, and #p has no clipping ancestor,
    // so there is no region to report.
    EXPECT_FALSE(p->GetClippingRegion(clip));
}

TEST(Geometry, ScrollIntoViewNearest) {
    // Five children of 40px make 200px in a box of 100px, so #p can scroll by up to 100.
    Ui ui("div { display: block; } #p { height: 100px; overflow: auto; } #p div { height: 40px; }",
          R"(<div id="p"><div id="a"/><div id="b"/><div id="c"/><div id="d"/><div id="e"/></div>)");
    Rml::Element* p = ui.get("p");
    Rml::ScrollIntoViewOptions nearest{Rml::ScrollAlignment::Nearest, Rml::ScrollAlignment::Nearest,
                                       Rml::ScrollBehavior::Instant};
    ui.get("b")->ScrollIntoView(nearest); // already visible
    EXPECT_FLOAT_EQ(p->GetScrollTop(), 0.f);
    // The least movement that shows all of #d puts its lower edge at the bottom of the box: 160 -
    // 100 = 60.
    ui.get("d")->ScrollIntoView(nearest); // 120..160: bottom aligned
    EXPECT_FLOAT_EQ(p->GetScrollTop(), 60.f);
    // #a now lies above the visible part, so here the upper edges are aligned, which takes the
    // offset back to 0.
    ui.get("a")->ScrollIntoView(nearest);
    EXPECT_FLOAT_EQ(p->GetScrollTop(), 0.f);
}

TEST(Geometry, DpLengthsFollowTheContextRatio) {
    Ui ui("div { display: block; } #a { width: 10dp; height: 5dp; padding-left: 2dp; }", R"(<div id="a"/>)");
    Rml::Element* a = ui.get("a");
    // At a ratio of 1 a dp is a pixel: 10 of width and 2 of padding.
    EXPECT_FLOAT_EQ(a->GetOffsetWidth(), 12.f);
    // A new ratio has to resolve dp lengths again although no property was touched: (10 + 2) * 2 =
    // 24.
    ui.context->SetDensityIndependentPixelRatio(2.0f);
    ui.update();
    EXPECT_FLOAT_EQ(a->GetOffsetWidth(), 24.f);
    EXPECT_FLOAT_EQ(a->GetOffsetHeight(), 10.f);
    // Index 3 is the left side, the one that has padding here: 2dp * 2 = 4px.
    EXPECT_FLOAT_EQ(a->GetBox().padding[3], 4.f);
}

TEST(Geometry, DocumentsFillTheContextAndFollowItsSize) {
    // The body takes its size from the context, which makes its height definite; otherwise the 50%
    // of #a would count as auto.
    Ui ui("div { display: block; } body { width: 100%; height: 100%; } #a { height: 50%; }", R"(<div id="a"/>)");
    EXPECT_FLOAT_EQ(ui.doc->GetOffsetWidth(), 800.f);
    // Half of the context's 600px.
    EXPECT_FLOAT_EQ(ui.get("a")->GetOffsetHeight(), 300.f);
    // A resize changes no style, yet both percentages must be resolved again: half of 200 is 100.
    ui.context->SetDimensions({400, 200});
    ui.update();
    EXPECT_FLOAT_EQ(ui.doc->GetOffsetWidth(), 400.f);
    EXPECT_FLOAT_EQ(ui.get("a")->GetOffsetHeight(), 100.f);
}

TEST(Geometry, DisplayNoneHasNoBoxAndTakesNoSpace) {
    Ui ui("div { display: block; height: 10px; }", R"(<div id="a"/><div id="b" style="display: none"/><div id="c"/>)");
    // #c follows straight after the 10px of #a, although the rule gives the hidden #b a height as
    // well.
    EXPECT_FLOAT_EQ(ui.get("c")->GetAbsoluteTop(), 10.f);
    EXPECT_FLOAT_EQ(ui.get("b")->GetOffsetHeight(), 0.f);
    EXPECT_FALSE(ui.get("b")->IsVisible());
}

// ---------------------------------------------------------------- incremental layout

const char* incr_css =
    "div { display: block; } .box { height: 10px; } #a, #b { display: flex; } #a div, #b div { flex: 1; }"
    " .red { color: red; } .wide { width: 300px; }";
// The rows #a and #b are alike, so a test can change one and use the other to see what was left
// alone.
const char* incr_rml = R"(<div id="a"><div id="a1"/><div id="a2"/><div id="a3"/></div>)"
                       R"(<div id="b"><div id="b1"/><div id="b2"/><div id="b3"/></div>)"
                       R"(<div id="c"><div id="c1" class="box"/><div id="c2" class="box"/></div>)";

TEST(IncrementalLayout, NothingChangedNothingRedone) {
    Ui ui(incr_css, incr_rml);
    // The Ui has been laid out once by the time it can be queried, so this update finds nothing to
    // do, and the counters describe this update and not the first one.
    ui.update();
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_layout_count, 0u);
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_style_count, 0u);
}

TEST(IncrementalLayout, SameValueIsNotAChange) {
    Ui ui(incr_css, incr_rml);
    Rml::Element* c1 = ui.get("c1");
    // The element gains a local property, but the computed height stays 10px. Only the layout
    // count is checked for this step; the style may well be worked out again.
    c1->SetProperty("height", "10px"); // equals the rule's value
    c1->SetProperty("height", "10px");
    ui.update();
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_layout_count, 0u);
    // The same height given in typed form instead of as a string. The local value itself is
    // unchanged this time, so not even the style is computed again.
    c1->SetProperty(Rml::PropertyId::Height, Rml::Property(10.f, Rml::Unit::PX)); // same local value again
    ui.update();
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_style_count, 0u);
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_layout_count, 0u);
}

TEST(IncrementalLayout, ColourOnlyChangesDoNotRelayout) {
    Ui ui(incr_css, incr_rml);
    // Taken as a number before the changes, because the check at the end is that the running total
    // has not moved.
    uint64_t passes = ui.context->GetLayoutStatistics().layout_passes;
    ui.get("a2")->SetProperty("background-color", "#ff0000");
    ui.get("b")->SetClass("red", true); // inherited colour: the subtree is restyled, not laid out
    ui.get("c1")->SetProperty(Rml::PropertyId::BorderTopColor, Rml::Property(Rml::Colourb(1, 2, 3), Rml::Unit::COLOUR));
    ui.update();
    const auto& s = ui.context->GetLayoutStatistics();
    EXPECT_EQ(s.last_layout_count, 0u);
    EXPECT_EQ(s.layout_passes, passes);
    // The changes touch #a2, #c1, #b and the three children of #b, which inherit the colour. A
    // lower bound is enough to show that the restyling did happen and that the layout count of 0
    // is not just an idle update.
    EXPECT_GE(s.last_style_count, 5u);
    // The class was set on #b, so the colour has reached #b2 by inheritance.
    EXPECT_EQ(ui.get("b2")->GetComputedValues().color(), Rml::Colourb(255, 0, 0));
}

TEST(IncrementalLayout, ASizeChangeRedoesOnlyItsChain) {
    Ui ui(incr_css, incr_rml);
    ui.get("c1")->SetProperty("height", "25px");
    ui.update();
    // body, #c and #c1; the flex rows and #c2 keep their cached boxes.
    EXPECT_EQ(ui.context->GetLayoutStatistics().last_layout_count, 3u);
    // #c2 kept its size but not its place: it moves down to the new lower edge of #c1, at 25.
    EXPECT_FLOAT_EQ(ui.get("c2")->GetAbsoluteTop(), 25.f); // the empty flex rows above are 0 high

    ui.get("a")->SetClass("wide", true); // the row's items are resized, the other row is not touched
    ui.update();
    // Copied out as a number, so that both bounds test the same reading.
    uint32_t n = ui.context->GetLayoutStatistics().last_layout_count;
    // body, #a and its three items, each measured and then stretched to the row's height.
    EXPECT_GE(n, 5u);
    // Five elements are involved; if the three items are counted for both measuring and
    // stretching, the total is 5 + 3 = 8. Any more would mean that the work had spread to the
    // other row or to #c.
    EXPECT_LE(n, 8u);
    EXPECT_FLOAT_EQ(ui.get("a3")->GetOffsetWidth(), 100.f);
    // The untouched row still divides the full 800px by three.
    EXPECT_FLOAT_EQ(ui.get("b3")->GetOffsetWidth(), 800.f / 3);
}

TEST(IncrementalLayout, TreeAndTextChangesRelayout) {
    ASSERT_TRUE(rmltest::load_inter());
    // At a width of 1px each word takes a line of its own, so the paragraph's height is 10px times
    // the number of words.
    Ui ui(std::string(incr_css) +
              " p { display: block; width: 1px; font-family: 'Inter Variable'; line-height: 10px; }",
          R"(<p id="p">one</p>)");
    Rml::Element* p = ui.get("p");
    EXPECT_FLOAT_EQ(p->GetOffsetHeight(), 10.f);
    // The cast relies on the paragraph's only child being the text node that its markup made.
    static_cast<Rml::ElementText*>(p->GetChild(0))->SetText("one two");
    ui.update();
    EXPECT_FLOAT_EQ(p->GetOffsetHeight(), 20.f);
    // The leading space matters: without it "two" and "three" would run together into one word
    // with no place to break.
    p->AppendChild(ui.doc->CreateTextNode(" three"));
    ui.update();
    EXPECT_FLOAT_EQ(p->GetOffsetHeight(), 30.f);
    // Index 1 is the node just appended. Removing it must shrink the paragraph again, which shows
    // that the parent's cached size is dropped too.
    p->RemoveChild(p->GetChild(1));
    ui.update();
    EXPECT_FLOAT_EQ(p->GetOffsetHeight(), 20.f);
}

} // namespace

namespace {

// A stretched item keeps its inner boxes unless they hang on its height.
TEST(IncrementalLayout, StretchedItemsFollowWhatHangsOnTheirHeight) {
    // The two items differ in what depends on their height. #s holds a percentage height and a box
    // pinned to the bottom, so its inside must be redone when it is stretched; #t holds a fixed
    // 20px child that can stay as it is.
    Ui ui("div { display: block; } #r { display: flex; width: 300px; height: 100px; }"
          " #s { position: relative; width: 100px; } #k { height: 50%; }"
          " #b { position: absolute; bottom: 0; width: 10px; height: 10px; } #t { width: 100px; }"
          " #t div { height: 20px; }",
          R"(<div id="r"><div id="s"><div id="k"/><div id="b"/></div><div id="t"><div id="u"/></div></div>)");
    // The stretched height counts as definite, so 50% of 100 is 50.
    EXPECT_FLOAT_EQ(ui.get("k")->GetOffsetHeight(), 50.f);
    // The pinned box ends at the bottom of #s: 100 - 10 = 90.
    EXPECT_FLOAT_EQ(ui.get("b")->GetAbsoluteTop(), 90.f);
    EXPECT_FLOAT_EQ(ui.get("t")->GetOffsetHeight(), 100.f);
    // Only the container is changed. Both items have to follow by being stretched, and the boxes
    // inside #s after them: 50% of 200 is 100 and 200 - 10 = 190.
    ui.get("r")->SetProperty("height", "200px");
    ui.update();
    EXPECT_FLOAT_EQ(ui.get("s")->GetOffsetHeight(), 200.f);
    EXPECT_FLOAT_EQ(ui.get("k")->GetOffsetHeight(), 100.f);
    EXPECT_FLOAT_EQ(ui.get("b")->GetAbsoluteTop(), 190.f);
    EXPECT_FLOAT_EQ(ui.get("t")->GetOffsetHeight(), 200.f);
    // The scroll height is at least the client height, so it grows with the stretched box although
    // the content is still 20px high. A value kept from the first layout would read 100.
    EXPECT_FLOAT_EQ(ui.get("t")->GetScrollHeight(), 200.f);
    EXPECT_FLOAT_EQ(ui.get("u")->GetOffsetHeight(), 20.f);
}

} // namespace
