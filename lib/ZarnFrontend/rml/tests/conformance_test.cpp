// CSS conformance cases: each case gives the border boxes a browser gives, worked out from CSS 2.1,
// CSS Flexbox 1, CSS Box Alignment and Selectors 3, and checked in headless Chromium
// (tests/browser_boxes.py prints Chromium's boxes for every case of this table).
#include "rml_test_util.h"

using rmltest::kAny;
using rmltest::Ui;

namespace {

// The toolkit's defaults written out, so that a browser lays the same document out.
const char* base_css = "div { display: block; } ";

const std::vector<rmltest::LayoutCase>& cases() {
    static const std::vector<rmltest::LayoutCase> c = {
        // ------------------------------------------------------------ alignment keywords
        {"justify-content start, end, left and right in reversed rows and columns",
         "#r, #s, #t, #u { display: flex; width: 300px; height: 10px; } #r, #s, #t { flex-direction: row-reverse; }"
         " #r { justify-content: start; } #s { justify-content: end; } #t { justify-content: left; }"
         " #u { justify-content: right; } #r div, #s div, #t div, #u div { width: 50px; }"
         " #v, #w { display: flex; flex-direction: column-reverse; width: 10px; height: 100px; }"
         " #v { justify-content: start; } #w { flex-direction: column; justify-content: right; }"
         " #v div, #w div { height: 20px; }",
         R"(<div id="r"><div id="r1"/><div id="r2"/></div><div id="s"><div id="s1"/><div id="s2"/></div><div id="t"><div id="t1"/><div id="t2"/></div><div id="u"><div id="u1"/><div id="u2"/></div><div id="v"><div id="v1"/><div id="v2"/></div><div id="w"><div id="w1"/><div id="w2"/></div>)",
         {{"r1", 50, 0, 50, 10}, {"r2", 0, 0, 50, 10}, {"s1", 250, 10, 50, 10}, {"s2", 200, 10, 50, 10},
          {"t1", 50, 20, 50, 10}, {"t2", 0, 20, 50, 10}, {"u1", 200, 30, 50, 10}, {"u2", 250, 30, 50, 10},
          {"v1", 0, 60, 10, 20}, {"v2", 0, 40, 10, 20}, {"w1", 0, 140, 10, 20}, {"w2", 0, 160, 10, 20}}},
        {"align-items start and end; start stays at the top under wrap-reverse",
         "#a, #b, #c { display: flex; width: 100px; height: 50px; } #a { align-items: end; }"
         " #b { flex-wrap: wrap-reverse; align-items: start; } #c { flex-wrap: wrap-reverse; align-items: flex-start; }"
         " #a div, #b div, #c div { width: 10px; height: 10px; }",
         R"(<div id="a"><div id="a1"/></div><div id="b"><div id="b1"/></div><div id="c"><div id="c1"/></div>)",
         {{"a1", 0, 40, 10, 10}, {"b1", 0, 50, 10, 10}, {"c1", 0, 140, 10, 10}}},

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
        {"absolute with auto insets in a block: where it would be in flow",
         "#p { position: relative; width: 200px; padding: 4px; } #k { height: 30px; margin-bottom: 5px; }"
         " #a { position: absolute; width: 10px; height: 10px; margin-left: 3px; } #n { height: 20px; }"
         " #b { position: absolute; width: 10px; height: 10px; left: 50px; }",
         R"(<div id="p"><div id="k"/><div id="a"/><div id="n"/><div id="b"/></div>)",
         {{"p", 0, 0, 208, 63}, {"a", 7, 39, 10, 10}, {"n", 4, 39, 200, 20}, {"b", 50, 59, 10, 10}}},
        {"absolute with auto insets in a line: after the inline content before it",
         "#q { position: relative; line-height: 20px; } .sp { display: inline-block; width: 37px; height: 10px; }"
         " #i { position: absolute; display: inline-block; width: 5px; height: 5px; }"
         " #k, #j { position: absolute; width: 5px; height: 5px; }",
         R"(<div id="q"><div id="k"/><span class="sp"/><span id="i"/><div id="j"/><span class="sp"/></div>)",
         // An inline-level box where it stands in the line; a block-level one starts a line.
         {{"q", 0, 0, 800, 20}, {"i", 37, 0, 5, 5}, {"k", 0, 0, 5, 5}, {"j", 0, 20, 5, 5}}},
        {"absolute with auto insets in a flex container: placed as its only item",
         "#f { display: flex; position: relative; width: 200px; height: 100px; justify-content: center;"
         " align-items: flex-end; } #fa { position: absolute; width: 20px; height: 10px; }"
         " #g { display: flex; position: relative; width: 200px; height: 100px; flex-direction: row-reverse; }"
         " #ga { position: absolute; width: 20px; height: 10px; align-self: center; }",
         R"(<div id="f"><div id="x" style="width: 30px"/><div id="fa"/></div><div id="g"><div id="ga"/></div>)",
         {{"fa", 90, 90, 20, 10}, {"ga", 180, 145, 20, 10}}},
        {"absolute children of a relatively positioned inline element",
         ".sp { display: inline-block; width: 40px; height: 10px; } #in { position: relative; padding-left: 3px; }"
         " #ab { position: absolute; left: 0; top: 0; width: 7px; height: 9px; }"
         " #ab2 { position: absolute; right: 0; width: 4px; height: 4px; }",
         R"(<div id="w"><span class="sp"/><span id="in"><span class="sp"/><div id="ab"/><div id="ab2"/></span></div>)",
         {{"ab", 40, kAny, 7, 9}, {"ab2", 79, kAny, 4, 4}}},

        // ------------------------------------------------------------ flex minimum size
        {"a column item's automatic minimum height is its content, not its own height",
         "#c { display: flex; flex-direction: column; width: 50px; height: 80px; }"
         " #i { height: 200px; flex-basis: 100px; }",
         R"(<div id="c"><div id="i"/></div>)",
         {{"i", 0, 0, 50, 80}}},

        // ------------------------------------------------------------ margins
        {"margins collapse through an empty block with its neighbours'",
         "#x { height: 10px; margin-bottom: 20px; } #e { margin-top: 30px; margin-bottom: 15px; }"
         " #y { height: 10px; margin-top: 10px; } #p { margin-top: 5px; } #pe { margin-top: 12px; margin-bottom: 2px; }"
         " #z { height: 4px; }",
         R"(<div id="x"/><div id="e"/><div id="y"/><div id="p"><div id="pe"/><div id="z"/></div>)",
         {{"e", 0, 40, 800, 0}, {"y", 0, 40, 800, 10}, {"p", 0, 62, 800, 4}, {"z", 0, 62, 800, 4}}},

        // ------------------------------------------------------------ invalid values
        {"a negative width or height is invalid and ignored",
         "#n { width: 50px; width: -10px; height: 20px; height: -5px; padding-left: -4px; }",
         R"(<div id="n"/>)",
         {{"n", 0, 0, 50, 20}}},

        // ------------------------------------------------------------ intrinsic sizes and baselines
        {"trailing collapsible white space is not in the max-content width",
         "#ib { display: inline-block; } #in { display: inline-block; width: 20px; height: 5px; }"
         " #f { display: flex; } #fi { line-height: 0; }",
         R"(<div id="w"><span id="ib"><span id="in"/> </span></div><div id="f"><div id="fi"><span class="x" id="in2" style="display: inline-block; width: 30px; height: 5px"/>   </div></div>)",
         {{"ib", 0, kAny, 20, kAny}, {"fi", 0, kAny, 30, kAny}}},
        {"an inline-block with line boxes sits on its last line's baseline",
         "#l { line-height: 10px; } #ia { display: inline-block; line-height: 40px; }"
         " #ib { display: inline-block; line-height: 20px; } #ic { display: inline-block; line-height: 20px; }",
         R"(<div id="l"><span id="ia">x</span><span id="ib">x</span><span id="ic">x<br/>y</span></div>)",
         {{"l", 0, 0, 800, 50}, {"ia", 0, 10, kAny, 40}, {"ib", kAny, 20, kAny, 20}, {"ic", kAny, 0, kAny, 40}}},

        // ------------------------------------------------------------ value parsing
        {"absolute units in, cm, mm, pt, pc",
         "#u { width: 1in; height: 2.54cm; padding-left: 72pt; margin-left: 1pc; padding-right: 10mm; }",
         R"(<div id="u"/>)",
         {{"u", 16, 0, 96 + 96 + 37.7953f, 96}}},
        {"the font shorthand sets size and line height, and resets what it leaves out",
         "#f { font: italic bold 20px/30px 'Inter Variable'; } #g { line-height: 50px; font: 10px 'Inter Variable'; }"
         " #h { font: 14px / 2 'Inter Variable'; }",
         R"(<div id="f">x</div><div id="g">x</div><div id="h">x</div>)",
         // "normal" for Inter: ascent 2728 and descent 680 of 2816 units per em, each rounded to
         // whole pixels (10 px: 9.69 -> 10, 2.41 -> 2), line gap 0.
         {{"f", 0, 0, 800, 30}, {"g", 0, 30, 800, 12}, {"h", 0, 42, 800, 28}}},

        // ------------------------------------------------------------ flex container sizes
        {"a flex container of automatic height stretches and aligns to its min-height",
         "#m, #n { display: flex; width: 300px; min-height: 100px; } #m { align-items: center; }"
         " #m1 { width: 50px; height: 20px; } #n1 { width: 50px; }"
         " #o { display: flex; flex-direction: column; min-height: 100px; justify-content: flex-end; }"
         " #o1 { height: 20px; } #q { display: flex; flex-direction: column; min-height: 60px; } #q1 { flex: 1; }",
         R"(<div id="m"><div id="m1"/></div><div id="n"><div id="n1"/></div><div id="o"><div id="o1"/></div><div id="q"><div id="q1"/></div>)",
         {{"m", 0, 0, 300, 100}, {"m1", 0, 40, 50, 20}, {"n1", 0, 100, 50, 100}, {"o1", 0, 280, 800, 20},
          {"q1", 0, 300, 800, 60}}},
        {"the flex base size is clamped by min-width only after growing",
         "#b { display: flex; width: 400px; height: 10px; } #b1 { flex-grow: 1; min-width: 150px; }"
         " #b2 { flex-grow: 1; width: 50px; }",
         R"(<div id="b"><div id="b1"/><div id="b2"/></div>)",
         {{"b1", 0, 0, 175, 10}, {"b2", 175, 0, 225, 10}}},

        // ------------------------------------------------------------ fonts
        {"rem is the document's font size",
         "body { font-size: 20px; } #r { width: 2rem; height: 1rem; font-size: 8px; padding-left: 0.5rem; }",
         R"(<div id="r"/>)",
         {{"r", 0, 0, 50, 20}}},
        {"line-height normal comes from the font's ascent, descent and line gap",
         "#n { font-family: 'Inter Variable'; font-size: 20px; line-height: normal; }"
         " #k { line-height: normal; font-size: 28.16px; }",
         R"(<div id="n">x<div id="k">y</div></div>)",
         // 20 px: 19.38 -> 19, 4.83 -> 5; 28.16 px: 27.28 -> 27, 6.8 -> 7.
         {{"n", 0, 0, 800, 58}, {"k", 0, 24, 800, 34}}},

        // ------------------------------------------------------------ multi-line flex
        {"flex-wrap: lines break at the container width; align-content flex-start and a row gap",
         "#w { display: flex; flex-wrap: wrap; width: 100px; height: 100px; align-content: flex-start;"
         " row-gap: 10px; } #w div { width: 40px; height: 20px; }",
         R"(<div id="w"><div id="a"/><div id="b"/><div id="c"/><div id="d"/><div id="e"/></div>)",
         {{"a", 0, 0, 40, 20}, {"b", 40, 0, 40, 20}, {"c", 0, 30, 40, 20}, {"d", 40, 30, 40, 20},
          {"e", 0, 60, 40, 20}}},
        {"align-content space-between, center and space-around",
         "#w, #x, #y { display: flex; flex-wrap: wrap; width: 100px; height: 100px; row-gap: 10px; }"
         " #w { align-content: space-between; } #x { align-content: center; } #y { align-content: space-around; }"
         " #w div, #x div, #y div { width: 60px; height: 20px; }",
         R"(<div id="w"><div id="a"/><div id="b"/><div id="c"/></div><div id="x"><div id="d"/><div id="e"/></div><div id="y"><div id="f"/><div id="g"/></div>)",
         {{"a", 0, 0, 60, 20}, {"b", 0, 40, 60, 20}, {"c", 0, 80, 60, 20}, {"d", 0, 125, 60, 20},
          {"e", 0, 155, 60, 20}, {"f", 0, 212.5f, 60, 20}, {"g", 0, 267.5f, 60, 20}}},
        {"align-content stretch shares the free space among the lines; stretched items follow",
         "#s { display: flex; flex-wrap: wrap; width: 100px; height: 100px; } #s div { width: 60px; }"
         " #b { height: 10px; }",
         R"(<div id="s"><div id="a"/><div id="b"/></div>)",
         {{"a", 0, 0, 60, 45}, {"b", 0, 45, 60, 10}}},
        {"wrap-reverse stacks lines from the cross end",
         "#v { display: flex; flex-wrap: wrap-reverse; width: 100px; height: 100px; align-content: flex-start; }"
         " #v div { width: 40px; height: 20px; } #v #c { height: 10px; }",
         R"(<div id="v"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 0, 80, 40, 20}, {"b", 40, 80, 40, 20}, {"c", 0, 70, 40, 10}}},
        {"an auto-height multi-line container is as tall as its lines; items grow within their line",
         "#h { display: flex; flex-wrap: wrap; width: 100px; } #h div { flex: 1 0 40px; height: 10px; }"
         " #k { height: 30px; }",
         R"(<div id="h"><div id="a"/><div id="b"/><div id="c"/></div><div id="k"/>)",
         {{"h", 0, 0, 100, 20}, {"a", 0, 0, 50, 10}, {"b", 50, 0, 50, 10}, {"c", 0, 10, 100, 10},
          {"k", 0, 20, 800, 30}}},
        {"column wrap: columns break at the container height",
         "#cw { display: flex; flex-direction: column; flex-wrap: wrap; width: 100px; height: 50px;"
         " align-content: flex-start; } #cw div { width: 30px; height: 20px; }",
         R"(<div id="cw"><div id="a"/><div id="b"/><div id="c"/></div>)",
         {{"a", 0, 0, 30, 20}, {"b", 0, 20, 30, 20}, {"c", 30, 0, 30, 20}}},

        // ------------------------------------------------------------ last layout faults
        {"block-size is the height in horizontal writing",
         "#bs { width: 40px; block-size: 30px; } #after { height: 5px; }",
         R"(<div id="bs"/><div id="after"/>)",
         {{"bs", 0, 0, 40, 30}, {"after", 0, 30, 800, 5}}},
        {"margins collapse through an empty block: the largest of all four",
         "#a, #b { height: 10px; } #a { margin-bottom: 20px; } #e { margin-top: 10px; margin-bottom: 30px; }"
         " #b { margin-top: 15px; } #p { margin-top: 5px; } #pe { margin-top: 25px; margin-bottom: 8px; }"
         " #pc { height: 10px; }",
         R"(<div id="a"/><div id="e"/><div id="b"/><div id="p"><div id="pe"/><div id="pc"/></div>)",
         {{"a", 0, 0, 800, 10}, {"e", 0, kAny, 800, 0}, {"b", 0, 40, 800, 10}, {"p", 0, 75, 800, 10},
          {"pc", 0, 75, 800, 10}}},
        {"an empty last child's margins collapse through it and out of its parent",
         "#q { background-color: red; } #q1 { height: 10px; } #qe { margin-top: 10px; margin-bottom: 20px; }"
         " #n { height: 5px; margin-top: 4px; } #m { margin-top: 6px; } #me { margin: 12px 0 3px 0; min-height: 0; }"
         " #mc { height: 2px; }",
         R"(<div id="q"><div id="q1"/><div id="qe"/></div><div id="n"/><div id="m"><div id="me"/><div id="mc"/></div>)",
         {{"q", 0, 0, 800, 10}, {"qe", 0, kAny, 800, 0}, {"n", 0, 30, 800, 5}, {"m", 0, 47, 800, 2},
          {"mc", 0, 47, 800, 2}}},
        {"a collapsible space at the end of a line takes no room",
         "#f { position: absolute; top: 40px; } #r { text-align: right; width: 100px; }"
         " .ib { display: inline-block; width: 30px; height: 10px; }",
         R"(<div id="r"><span><span id="rb" class="ib"></span> </span></div><div id="f"><span><span class="ib"></span> </span></div>)",
         {{"rb", 70, kAny, 30, 10}, {"f", 0, 40, 30, kAny}}},
        {"an absolute box in a relative inline over two lines is placed from the inline's fragments",
         "#w { width: 100px; } #s { position: relative; } .ib { display: inline-block; width: 60px; height: 10px; }"
         " #tl { position: absolute; left: 0; top: 0; width: 5px; height: 5px; }"
         " #br { position: absolute; right: 0; bottom: 0; width: 5px; height: 5px; }"
         " #st { position: absolute; width: 5px; height: 5px; }",
         R"(<div id="w"><span id="s"><span class="ib"></span> <span class="ib"></span><div id="tl"/><div id="br"/><div id="st"/></span></div>)",
         // From the first fragment's top left to the last one's bottom right; a block-level box
         // without insets starts below the line it follows.
         {{"tl", 0, 0, 5, 5}, {"br", 55, 25, 5, 5}, {"st", 0, 30, 5, 5}}},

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
