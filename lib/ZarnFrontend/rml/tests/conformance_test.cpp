// CSS conformance cases: each case gives the border boxes a browser gives, worked out from CSS 2.1,
// CSS Flexbox 1, CSS Box Alignment and Selectors 3, and checked in headless Chromium
// (tests/browser_boxes.py prints Chromium's boxes for every case of this table). Where Chromium
// snaps to whole pixels (the ascent and descent behind line-height normal) the table keeps the
// unrounded value the font's metrics give.
#include "rml_test_util.h"

using rmltest::kAny;
using rmltest::Ui;

namespace {

// The toolkit's defaults written out, so that a browser lays the same document out.
const char* base_css = "div { display: block; } ";

const std::vector<rmltest::LayoutCase>& cases() {
    static const std::vector<rmltest::LayoutCase> c = {
        // ------------------------------------------------------------ alignment keywords
// ------------------------------------------------------------ selectors
        {"adjacent (+) and general (~) sibling combinators; text between elements is no element",
         "#s div { height: 1px; } #s div + div { height: 10px; } #s .a ~ .c { width: 30px; }"
         " #s .c + .a { width: 5px; }",
         R"(<div id="s"><div id="a" class="a"/> <div id="b"/> <div id="c" class="c"/></div>)",
         {{"a", 0, 0, 800, 1}, {"b", 0, 1, 800, 10}, {"c", 0, 11, 30, 10}}},

        // ------------------------------------------------------------ borders
        {"a border style without a width is medium (3px); none gives no border; thin and thick",
         "#a, #b, #c, #d { width: 10px; height: 10px; } #a { border: solid black; }"
         " #b { border: solid; border-width: 1px 2px; } #c { border: 2px none; } #d { border: thick solid red; }"
         " #e { width: 10px; height: 10px; border: thin solid; }",
         R"(<div id="a"/><div id="b"/><div id="c"/><div id="d"/><div id="e"/>)",
         {{"a", 0, 0, 16, 16}, {"b", 0, 16, 14, 12}, {"c", 0, 28, 10, 10}, {"d", 0, 38, 20, 20},
          {"e", 0, 58, 12, 12}}},

        // ------------------------------------------------------------ static position
// ------------------------------------------------------------ flex minimum size
// ------------------------------------------------------------ margins
// ------------------------------------------------------------ invalid values
        {"a negative width or height is invalid and ignored",
         "#n { width: 50px; width: -10px; height: 20px; height: -5px; padding-left: -4px; }",
         R"(<div id="n"/>)",
         {{"n", 0, 0, 50, 20}}},

        // ------------------------------------------------------------ intrinsic sizes and baselines
// ------------------------------------------------------------ value parsing
        {"absolute units in, cm, mm, pt, pc",
         "#u { width: 1in; height: 2.54cm; padding-left: 72pt; margin-left: 1pc; padding-right: 10mm; }",
         R"(<div id="u"/>)",
         {{"u", 16, 0, 96 + 96 + 37.7953f, 96}}},
        {"the font shorthand sets size and line height, and resets what it leaves out",
         "#f { font: italic bold 20px/30px 'Inter Variable'; } #g { line-height: 50px; font: 10px 'Inter Variable'; }"
         " #h { font: 14px / 2 'Inter Variable'; }",
         R"(<div id="f">x</div><div id="g">x</div><div id="h">x</div>)",
         // "normal" for Inter: (ascent 2728 + descent 680 + line gap 0) / 2816 units per em.
         {{"f", 0, 0, 800, 30}, {"g", 0, 30, 800, 10 * 3408.f / 2816}, {"h", 0, 30 + 10 * 3408.f / 2816, 800, 28}}},

        // ------------------------------------------------------------ flex container sizes
// ------------------------------------------------------------ fonts
        {"rem is the document's font size",
         "body { font-size: 20px; } #r { width: 2rem; height: 1rem; font-size: 8px; padding-left: 0.5rem; }",
         R"(<div id="r"/>)",
         {{"r", 0, 0, 50, 20}}},
        {"line-height normal comes from the font's ascent, descent and line gap",
         "#n { font-family: 'Inter Variable'; font-size: 20px; line-height: normal; }"
         " #k { line-height: normal; font-size: 28.16px; }",
         R"(<div id="n">x<div id="k">y</div></div>)",
         {{"n", 0, 0, 800, 20 * 3408.f / 2816 + 34.08f}, {"k", 0, 20 * 3408.f / 2816, 800, 34.08f}}},

        // ------------------------------------------------------------ multi-line flex
// ------------------------------------------------------------ transforms
        {"a transform changes no layout box",
         "#t { width: 50px; height: 20px; transform: translate(30px, 40px) scale(2) rotate(10deg); }"
         " #after { height: 10px; } #p { position: relative; } #q { position: absolute; left: 5px; top: 5px;"
         " width: 10px; height: 10px; transform: translateX(100px); }",
         R"(<div id="t"/><div id="after"/><div id="p"><div id="q"/></div>)",
         {{"t", 0, 0, 50, 20}, {"after", 0, 20, 800, 10}, {"q", 5, 35, 10, 10}}},
    };
    return c;
}

class Conformance : public ::testing::TestWithParam<size_t> {};

TEST_P(Conformance, BoxesAsABrowserGivesThem) {
    ASSERT_TRUE(rmltest::load_inter());
    rmltest::expect_boxes(cases()[GetParam()], base_css);
}

INSTANTIATE_TEST_SUITE_P(Table, Conformance, ::testing::Range<size_t>(0, cases().size()));

}  // namespace
