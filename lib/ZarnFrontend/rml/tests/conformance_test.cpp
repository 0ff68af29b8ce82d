// CSS conformance cases: each case gives the border boxes a browser gives, worked out from CSS 2.1,
// CSS Flexbox 1, CSS Box Alignment and Selectors 3, and checked in headless Chromium
// (tests/browser_boxes.py prints Chromium's boxes for every case of these tables).
#include "rml_test_util.h"

using rmltest::kAny;
using rmltest::Ui;

namespace {

// The toolkit's defaults written out, so that a browser lays the same document out.
const char* base_css = "div { display: block; } ";

// Gives the first table of layout cases, which case_at() and the instantiation at the end both
// read. A row holds a description, a style sheet, the markup, and then the boxes, each as id, x,
// y, width and height in pixels. Positions count from the document's corner, not from the parent,
// so heights add up down a row: #r is 10 px tall, which puts #s1 in the next container at y = 10
// and #t1 at 20. Changing the height of one element in flow therefore moves the figures of those
// after it. kAny stands where a row gives no figure.
const std::vector<rmltest::LayoutCase>& cases() {
    // Built on the first call, so the table is complete whenever it is asked for, independent of
    // the order in which globals are initialised. Two rows worked through: #b1 and #b2 share 400
    // px, their base widths are 0 and 50, and the 350 left is split evenly, so #b1 is 175 wide
    // (above its minimum of 150) and #b2 is 50 + 175 = 225. In the first margin case #x ends at 10
    // and the margins 20, 30, 15 and 10 collapse to the largest, 30, so #y is at 40; it ends at
    // 50, and 5, 12 and 2 collapse to 12, so #p is at 62.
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
         {{"r1", 50, 0, 50, 10},
          {"r2", 0, 0, 50, 10},
          {"s1", 250, 10, 50, 10},
          {"s2", 200, 10, 50, 10},
          {"t1", 50, 20, 50, 10},
          {"t2", 0, 20, 50, 10},
          {"u1", 200, 30, 50, 10},
          {"u2", 250, 30, 50, 10},
          {"v1", 0, 60, 10, 20},
          {"v2", 0, 40, 10, 20},
          {"w1", 0, 140, 10, 20},
          {"w2", 0, 160, 10, 20}}},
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
         {{"a", 0, 0, 16, 16}, {"b", 0, 16, 14, 12}, {"c", 0, 28, 10, 10}, {"d", 0, 38, 20, 20}, {"e", 0, 58, 12, 12}}},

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
         {{"m", 0, 0, 300, 100},
          {"m1", 0, 40, 50, 20},
          {"n1", 0, 100, 50, 100},
          {"o1", 0, 280, 800, 20},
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
         {{"a", 0, 0, 40, 20},
          {"b", 40, 0, 40, 20},
          {"c", 0, 30, 40, 20},
          {"d", 40, 30, 40, 20},
          {"e", 0, 60, 40, 20}}},
        {"align-content space-between, center and space-around",
         "#w, #x, #y { display: flex; flex-wrap: wrap; width: 100px; height: 100px; row-gap: 10px; }"
         " #w { align-content: space-between; } #x { align-content: center; } #y { align-content: space-around; }"
         " #w div, #x div, #y div { width: 60px; height: 20px; }",
         R"(<div id="w"><div id="a"/><div id="b"/><div id="c"/></div><div id="x"><div id="d"/><div id="e"/></div><div id="y"><div id="f"/><div id="g"/></div>)",
         {{"a", 0, 0, 60, 20},
          {"b", 0, 40, 60, 20},
          {"c", 0, 80, 60, 20},
          {"d", 0, 125, 60, 20},
          {"e", 0, 155, 60, 20},
          {"f", 0, 212.5f, 60, 20},
          {"g", 0, 267.5f, 60, 20}}},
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
         {{"h", 0, 0, 100, 20},
          {"a", 0, 0, 50, 10},
          {"b", 50, 0, 50, 10},
          {"c", 0, 10, 100, 10},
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
         {{"a", 0, 0, 800, 10},
          {"e", 0, kAny, 800, 0},
          {"b", 0, 40, 800, 10},
          {"p", 0, 75, 800, 10},
          {"pc", 0, 75, 800, 10}}},
        {"an empty last child's margins collapse through it and out of its parent",
         "#q { background-color: red; } #q1 { height: 10px; } #qe { margin-top: 10px; margin-bottom: 20px; }"
         " #n { height: 5px; margin-top: 4px; } #m { margin-top: 6px; } #me { margin: 12px 0 3px 0; min-height: 0; }"
         " #mc { height: 2px; }",
         R"(<div id="q"><div id="q1"/><div id="qe"/></div><div id="n"/><div id="m"><div id="me"/><div id="mc"/></div>)",
         {{"q", 0, 0, 800, 10},
          {"qe", 0, kAny, 800, 0},
          {"n", 0, 30, 800, 5},
          {"m", 0, 47, 800, 2},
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

        // ------------------------------------------------------------ baseline alignment
        {"align-items baseline in a wrapped row: first baselines line up per line; one without a baseline has it at "
         "its border box's bottom",
         "#f { display: flex; flex-wrap: wrap; width: 200px; align-items: baseline; } #f > div { width: 60px; }"
         " .s { line-height: 20px; } .t { line-height: 40px; } #p { padding-top: 7px; }"
         " #e { height: 30px; margin-bottom: 10px; } #m { margin-top: 5px; }",
         R"(<div id="f"><div id="a" class="s">x</div><div id="b" class="t">x<br/>y</div><div id="p" class="s">x</div><div id="e"/><div id="m" class="s">x</div><div id="n"><div class="t">x</div></div></div>)",
         {{"f", 0, 0, 200, 126},
          {"a", 0, 10, 60, 20},
          {"b", 60, 0, 60, 80},
          {"p", 120, 3, 60, 27},
          {"e", 0, 80, 60, 30},
          {"m", 60, 96, 60, 20},
          {"n", 120, 86, 60, 40}}},
        {"align-self baseline among stretched items, a nested flex container's baseline, columns and wrap-reverse",
         "#g { display: flex; height: 50px; } #g1 { line-height: 30px; }"
         " #g2 { align-self: baseline; line-height: 10px; }"
         " #g3 { align-self: baseline; display: flex; } #g3 div { line-height: 20px; }"
         " #c { display: flex; flex-direction: column; align-items: baseline; width: 100px; }"
         " #c1 { width: 10px; height: 10px; }"
         " #h { display: flex; align-items: baseline; line-height: 30px; } #h1 { font-size: 20px; }"
         " #r { display: flex; flex-wrap: wrap-reverse; width: 200px; height: 100px; align-items: baseline; }"
         " #r div { width: 60px; } #r1 { line-height: 20px; } #r2 { line-height: 40px; } #r3 { height: 30px; }"
         " #k { display: flex; align-items: baseline; height: 60px; } #k1 { line-height: 20px; margin: auto 0; }"
         " #k2 { line-height: 40px; } #k3 { line-height: 20px; padding-bottom: 30px; }",
         R"(<div id="g"><div id="g1">x</div><div id="g2">x</div><div id="g3"><div>x</div></div></div><div id="c"><div id="c1"/></div><div id="h">text<div id="h1">big</div></div><div id="r"><div id="r1">x</div><div id="r2">x<br/>y</div><div id="r3"/></div><div id="k"><div id="k1">x</div><div id="k2">x</div><div id="k3">x</div></div>)",
         {{"g1", 0, 0, kAny, 50},
          {"g2", kAny, 5, kAny, 10},
          {"g3", kAny, 0, kAny, 20},
          {"c1", 0, 50, 10, 10},
          {"h", 0, 60, 800, 33},
          {"h1", kAny, 60, kAny, 30},
          {"r1", 0, 123, 60, 20},
          {"r2", 60, 113, 60, 80},
          {"r3", 120, 107, 60, 30},
          {"k1", 0, 213, kAny, 20},
          {"k2", kAny, 193, kAny, 40},
          {"k3", kAny, 203, kAny, 50}}},

        // ------------------------------------------------------------ flex-flow
        {"the flex-flow shorthand sets direction and wrap in either order and resets what it leaves out; a repeated "
         "part is ignored",
         "#w { display: flex; flex-flow: row wrap; width: 300px; } #w div { width: 75px; height: 10px; }"
         " #v { display: flex; flex-flow: wrap column-reverse; height: 30px; width: 100px; align-content: flex-start; }"
         " #v div { width: 20px; height: 10px; } #z { display: flex; flex-direction: column; flex-flow: row row; }"
         " #z div { width: 10px; height: 10px; } #y { display: flex; flex-wrap: wrap; flex-flow: column; width: 100px;"
         " height: 15px; } #y div { width: 60px; height: 10px; flex-shrink: 0; }",
         R"(<div id="w"><div id="w1"/><div id="w2"/><div id="w3"/><div id="w4"/><div id="w5"/><div id="w6"/><div id="w7"/><div id="w8"/></div><div id="v"><div id="v1"/><div id="v2"/><div id="v3"/><div id="v4"/></div><div id="z"><div id="z1"/><div id="z2"/></div><div id="y"><div id="y1"/><div id="y2"/></div>)",
         {{"w", 0, 0, 300, 20},
          {"w4", 225, 0, 75, 10},
          {"w5", 0, 10, 75, 10},
          {"w8", 225, 10, 75, 10},
          {"v1", 0, 40, 20, 10},
          {"v3", 0, 20, 20, 10},
          {"v4", 20, 40, 20, 10},
          {"z2", 0, 60, 10, 10},
          {"y1", 0, 70, 60, 10},
          {"y2", 0, 80, 60, 10}}},

        // ------------------------------------------------------------ over-constrained absolute boxes
        {"an absolute box wider than its insets leave with both horizontal margins auto: the left margin is 0",
         "#p { position: relative; width: 200px; height: 100px; } #p div { position: absolute; }"
         " #a { left: 100px; width: 100px; right: 100px; margin: 0 auto; height: 10px; top: 0; }"
         " #d { left: 50px; width: 100px; right: 100px; margin: 0 auto; height: 10px; top: 20px; }"
         " #e { left: 150px; right: 100px; width: 10px; margin: 0 auto; height: 10px; top: 40px; }"
         " #c { left: 100px; width: 100px; right: 100px; margin-left: auto; height: 10px; top: 60px; }"
         " #r { left: 10px; right: 10px; width: 250px; padding: 0 5px; margin: 0 auto; height: 10px; top: 80px; }"
         " #b { top: 60px; height: 50px; bottom: 60px; margin-top: auto; width: 10px; left: 0; }"
         " #f { top: 60px; height: 50px; bottom: 60px; margin: auto 0; width: 10px; left: 20px; }"
         " #g { top: 20px; height: 50px; bottom: 60px; margin: auto 0; width: 10px; left: 40px; }",
         R"(<div id="p"><div id="a"/><div id="d"/><div id="e"/><div id="c"/><div id="r"/><div id="b"/><div id="f"/><div id="g"/></div>)",
         // Vertically the two auto margins stay equal, in the room the insets leave (none when
         // they overlap).
         {{"a", 100, 0, 100, 10},
          {"d", 50, 20, 100, 10},
          {"e", 150, 40, 10, 10},
          {"c", 0, 60, 100, 10},
          {"r", 10, 80, 260, 10},
          {"b", 0, 10, 10, 50},
          {"f", 20, 35, 10, 50},
          {"g", 40, 5, 10, 50}}},

        // ------------------------------------------------------------ margins through empty blocks
        {"margins collapse through an empty block of zero height, and through its empty children",
         "#x, #y, #z, #w, #v { height: 10px; } #x { margin-bottom: 20px; } #e { height: 0; margin: 5px 0; }"
         " #e1 { margin: 30px 0; } #g { height: 0; margin: 5px 0; } #g1 { height: 10px; }"
         " #m { height: 0; box-sizing: border-box; margin: 50px 0; } .k { margin: 20px 0; }"
         " #a { position: absolute; width: 5px; height: 5px; }",
         R"(<div id="x"/><div id="e"><div id="e1"/></div><div id="y"/><div id="g"><div id="g1"/></div><div id="z"/><div id="m"/><div id="w"/><div id="k1" class="k"> </div><div id="k2" class="k"><span></span></div><div id="k3" class="k"><div id="a"/></div><div id="v"/>)",
         {{"e", 0, 40, 800, 0},
          {"y", 0, 40, 800, 10},
          {"g", 0, 55, 800, 0},
          {"z", 0, 60, 800, 10},
          {"m", 0, 120, 800, 0},
          {"w", 0, 120, 800, 10},
          {"a", 0, 150, 5, 5},
          {"v", 0, 150, 800, 10}}},

        // ------------------------------------------------------------ blocks inside inlines
        {"a block inside an inline splits it: its parts are the lines before and after; a relative offset moves them "
         "all",
         "#w { width: 300px; line-height: 20px; } #in { position: relative; left: 10px; top: 5px; padding-left: 3px; }"
         " #blk { height: 20px; margin: 4px 0; } #next { height: 5px; }",
         R"(<div id="w">before <span id="in">in before<div id="blk">block</div>in after</span> tail</div><div id="next"/>)",
         {{"w", 0, 0, 300, 68}, {"in", 10, 7, 300, 63}, {"blk", 10, 29, 300, 20}, {"next", 0, 68, 800, 5}}},
        {"blocks inside inlines: empty parts make no line, margins collapse past them; nested inlines; intrinsic "
         "widths",
         "body { line-height: 20px; } #x { height: 10px; margin-bottom: 10px; }"
         " #b { margin-top: 20px; height: 5px; margin-bottom: 6px; } #y { margin-top: 5px; height: 5px; }"
         " #b2 { height: 7px; margin-top: 9px; } #pd { padding-left: 3px; } #d1 { height: 4px; margin: 8px 0; }"
         " #d2 { height: 4px; margin: 12px 0; } #ib { display: inline-block; } #wide { width: 120px; height: 3px; }",
         R"(<div id="x"/><span id="s"> <div id="b"/> </span><div id="y"/><span id="pd"><div id="b2"/></span><span id="o">a<span id="i">b<div id="d1"/><div id="d2"/>c</span>d</span><div id="z" style="height: 2px"/><span id="ib"><span id="ii">tx<div id="wide"/>t</span></span>)",
         // A padding opens a line of its own before the block.
         {{"s", 0, 30, 800, 5},
          {"b", 0, 30, 800, 5},
          {"y", 0, 41, 800, 5},
          {"pd", 0, 48, 800, 34},
          {"b2", 0, 75, 800, 7},
          {"o", 0, 84, 800, 75},
          {"d1", 0, 110, 800, 4},
          {"d2", 0, 126, 800, 4},
          {"z", 0, 162, 800, 2},
          {"ib", 0, 164, 120, 43},
          {"wide", 0, 184, 120, 3}}},

        // ------------------------------------------------------------ absolute boxes in inlines
        {"an absolute box in a relative inline that starts in mid-line: the containing block runs from its first piece",
         "#w, #q { width: 100px; line-height: 20px; } #s, #t { position: relative; padding: 0 3px; }"
         " .a { display: inline-block; width: 40px; height: 10px; }"
         " .b { display: inline-block; width: 30px; height: 10px; }"
         " #tl, #tl2 { position: absolute; left: 0; top: 0; width: 5px; height: 5px; }"
         " #br, #br2 { position: absolute; right: 0; bottom: 0; width: 5px; height: 5px; }"
         " #pc { position: absolute; left: 10%; width: 50%; height: 5px; top: 0; }"
         " #st { position: absolute; width: 5px; height: 5px; }",
         R"(<div id="w"><span class="a"></span> <span id="s"><span id="f1" class="a"></span> <span id="f2" class="b"></span><div id="tl"/><div id="br"/><div id="pc"/><span id="st"></span></span></div><div id="q"><span class="a"></span> <span class="a"></span> <span id="t"><span id="g1" class="b"></span><div id="tl2"/><div id="br2"/></span></div>)",
         // #s's last piece ends left of where its first starts: the block is no narrower than nothing.
         // #t's opening moves to the next line with the box that no longer fits.
         {{"s", 0, 2, 86.375f, 35},
          {"tl", 43.375f, 2, 5, 5},
          {"br", 38.375f, 32, 5, 5},
          {"pc", 43.375f, 2, 0, 5},
          {"st", 30, 20, 5, 5},
          {"t", 0, 62, 36, 15},
          {"g1", 3, 64, 30, 10},
          {"tl2", 0, 62, 5, 5},
          {"br2", 31, 72, 5, 5}}},

        // ------------------------------------------------------------ line boxes
        {"inline-blocks with vertical-align top and bottom sit at the line's edges and grow it only when taller",
         "#l { line-height: 20px; font-size: 16px; }"
         " #c { display: inline-block; vertical-align: top; width: 1px; height: 20px; }"
         " #l2, #l3 { line-height: 20px; }"
         " #t { display: inline-block; vertical-align: top; width: 10px; height: 50px; }"
         " #b { display: inline-block; vertical-align: bottom; width: 10px; height: 30px; }"
         " #n { display: inline-block; width: 10px; height: 25px; }"
         " #b4 { display: inline-block; vertical-align: bottom; width: 10px; height: 40px; }"
         " #t3 { display: inline-block; vertical-align: top; line-height: 40px; }"
         " #m3 { display: inline-block; width: 10px; height: 10px; } #after { height: 5px; }",
         R"(<div id="l">Name<span id="c"></span></div><div id="l2">x<span id="t"></span><span id="b"></span>y</div><div id="l4">a<span id="n"></span><span id="b4"></span></div><div id="l3"><span id="t3">Top<br/>two</span>z<span id="m3"></span></div><div id="after"/>)",
         // #c is a caret beside a field's text: the line stays as tall as its line-height.
         {{"l", 0, 0, 800, 20},
          {"c", kAny, 0, 1, 20},
          {"l2", 0, 20, 800, 50},
          {"t", kAny, 20, 10, 50},
          {"b", kAny, 40, 10, 30},
          {"l4", 0, 70, 800, 40},
          {"n", kAny, 82, 10, 25},
          {"b4", kAny, 70, 10, 40},
          {"l3", 0, 110, 800, 80},
          {"m3", kAny, 114, 10, 10},
          {"after", 0, 190, 800, 5}}},
        {"a line with nothing to show after a break takes no room: an inline closing there, a space and a marker",
         "#a, #b { line-height: 20px; } #ab { position: absolute; }",
         R"(<div id="a"><span>a<br/></span></div><div id="b">a<br/> <span id="ab"></span></div><div id="c">z</div>)",
         {{"a", 0, 0, 800, 20}, {"b", 0, 20, 800, 20}, {"ab", 0, 40, 0, 0}, {"c", 0, 40, 800, 15}}},

        // ------------------------------------------------------------ transforms
        {"a transform changes no layout box",
         "#t { width: 50px; height: 20px; transform: translate(30px, 40px) scale(2) rotate(10deg); }"
         " #after { height: 10px; } #p { position: relative; } #q { position: absolute; left: 5px; top: 5px;"
         " width: 10px; height: 10px; transform: translateX(100px); }",
         R"(<div id="t"/><div id="after"/><div id="p"><div id="q"/></div>)",
         {{"t", 0, 0, 50, 20}, {"after", 0, 20, 800, 10}, {"q", 5, 35, 10, 10}}},
    };
    // The vector has to be static for this: the caller gets a reference, and case_at() passes on
    // references to single rows, which would dangle if the table were an ordinary local. Being
    // const, it cannot grow after it is built either, so no reallocation moves a row while a test
    // still holds it.
    return c;
}

// More of the table, apart because one initialiser this long is more than the formatter lays out.
const std::vector<rmltest::LayoutCase>& line_and_margin_cases() {
    // Rows read as in cases(). In the row-reverse case the items are laid from the right edge at
    // 200: #r1 takes 170 to 200 and its left margin of 10 leaves 160; #r2 has 20 on its right, so
    // it takes 110 to 140, and its left margin of 5 leaves 105; #r3 then starts at 75. In the
    // max-height case three items of 30 fit under 100 and a fourth would make 120, so #f is 90
    // tall and the two items of its second line grow to 45 each. Figures such as 33.375 hold a
    // text width: a 30 px box and a space of 3.375.
    static const std::vector<rmltest::LayoutCase> c = {
        // ------------------------------------------------------------ line break opportunities
        {"lines break only at the text's break opportunities: no break between inline elements inside a word, an "
         "overlong word made of spans overflows whole, and an inline box opened before a space starts on its line",
         "body { line-height: 20px; } .w60 { width: 60px; } .p { padding: 0 5px; }"
         " .ib { display: inline-block; width: 30px; height: 10px; }",
         R"(<div id="a" class="w60"><span>aaaa</span><span>bbbb</span><span>cccc</span> <span>dd</span></div><div id="b" style="width: 30px"><span>aaaa</span>bbbb<b>cccc</b> dd</div><div id="c" class="w60">aaaa<b id="cb" class="p"> bbbb</b></div><div id="d" class="w60">aaaa <b id="db" class="p">bbbb</b></div><div id="e"><span class="ib"/> <b id="eb" class="p"><span class="ib"/></b></div>)",
         // #cb opens at the end of the first line, before its space; #db moves with its word; #eb opens after
         // the space (bold text is measured apart from the browser's by a fraction of a pixel).
         {{"a", 0, 0, 60, 40},
          {"b", 0, 40, 30, 40},
          {"cb", 0, 82, kAny, 35},
          {"db", 0, 142, kAny, 15},
          {"eb", 33.375f, 162, 40, 15}}},
        {"a space is a break opportunity where its own white-space wraps lines",
         "body { line-height: 20px; } .w60 { width: 60px; } .nw { white-space: nowrap; } .n { white-space: normal; }"
         " #q { white-space: pre-wrap; }",
         R"(<div id="a" class="w60"><span class="nw">aaaaa </span>bbbbb</div><div id="b" class="w60 nw"><span class="n">aaaaa </span>bbbbb</div><div id="c" class="w60 nw">aaaaa<span class="n"> bbbbb</span></div><div id="d" class="w60">aaaaa<span class="nw"> bbbbb</span></div><div id="q" class="w60">aaaaa bbbbb</div>)",
         {{"a", 0, 0, 60, 20},
          {"b", 0, 20, 60, 40},
          {"c", 0, 60, 60, 40},
          {"d", 0, 100, 60, 20},
          {"q", 0, 120, 60, 40}}},
        {"atomic inlines are break opportunities on either side where the box around both wraps lines; the "
         "min-content width breaks there too",
         "body { line-height: 20px; } .w60 { width: 60px; } .nw { white-space: nowrap; }"
         " .ib { display: inline-block; width: 30px; height: 10px; } #p { position: relative; width: 10px; }"
         " #m { position: absolute; }",
         R"(<div id="e" class="w60 nw"><span class="ib"/><span class="ib"/><span class="ib"/></div><div id="f" class="w60"><span class="nw"><span class="ib"/><span class="ib"/></span><span class="ib"/></div><div id="g" class="w60">aaaa<span class="ib"/>bbbb</div><div id="p"><div id="m">aaaa<span class="ib"/>bbbb</div></div>)",
         {{"e", 0, 0, 60, 20}, {"f", 0, 20, 60, 40}, {"g", 0, 60, 60, 40}, {"m", 0, 100, 30, 60}}},
        {"words made of inline elements stay whole in flex items and shrink-to-fit boxes",
         "body { line-height: 20px; } #f { display: flex; width: 60px; } #fi { flex: 1; min-width: 0; }"
         " #p { position: relative; width: 110px; height: 50px; } #ab { position: absolute; left: 0; top: 0; }"
         " #w { width: 80px; } #ib { display: inline-block; }",
         R"(<div id="f"><div id="fi"><span>aaaa</span><span>bbbb</span><span id="fc">cccc</span> <span>dd</span></div></div><div id="p"><div id="ab"><span>aaaa</span><span>bbbb</span><span>cccc</span> dd<b id="abe">ee</b></div></div><div id="w"><span id="ib">aaaaaaaa dd<b id="ibe">ee</b></span></div>)",
         {{"fi", 0, 0, 60, 40},
          {"fc", kAny, 2, kAny, 15},
          {"ab", 0, 40, 110, 40},
          {"abe", 14.906f, 62, kAny, 15},
          {"ib", 0, 90, 80, 40},
          {"ibe", 14.906f, 112, kAny, 15}}},

        // ------------------------------------------------------------ empty inline boxes
        {"an empty inline box with a margin, border or padding in the line's direction makes a line and has its box; "
         "vertical edges alone make none",
         "#s1 { padding: 10px; border: 5px solid; } #s2 { padding: 10px 0; } #s3 { margin-left: 10px; }"
         " #s4 { border-right: 2px solid; } #x { height: 10px; }",
         R"(<div id="a"><span id="s1"/></div><div id="c"><span id="s2"/></div><div id="e"><span id="s3"/></div><div id="g"><span id="s4"/></div><div id="x"/>)",
         {{"a", 0, 0, 800, 15},
          {"s1", 0, -15, 30, 45},
          {"c", 0, 15, 800, 0},
          {"e", 0, 15, 800, 15},
          {"s3", 10, 15, 0, 15},
          {"g", 0, 30, 800, 15},
          {"s4", 0, 30, 2, 15},
          {"x", 0, 45, 800, 10}}},

        // ------------------------------------------------------------ the last child's bottom margin
        {"the last child's bottom margin passes through a parent of automatic height that min-height leaves alone; "
         "one that min- or max-height resizes drops it",
         ".c { height: 20px; margin-bottom: 40px; } .n { height: 5px; } #m1 { min-height: 10px; }"
         " #m2 { min-height: 20px; } #m3 { min-height: 50px; } #m4 { max-height: 10px; }",
         R"(<div id="m1"><div class="c"/></div><div id="n1" class="n"/><div id="m2"><div class="c"/></div><div id="n2" class="n"/><div id="m3"><div class="c"/></div><div id="n3" class="n"/><div id="m4"><div class="c"/></div><div id="n4" class="n"/>)",
         {{"m1", 0, 0, 800, 20},
          {"n1", 0, 60, 800, 5},
          {"m2", 0, 65, 800, 20},
          {"n2", 0, 125, 800, 5},
          {"m3", 0, 130, 800, 50},
          {"n3", 0, 180, 800, 5},
          {"m4", 0, 185, 800, 10},
          {"n4", 0, 195, 800, 5}}},
        {"the body's margins collapse with its first child's",
         "body { margin-top: 40px; } #a { margin-top: 40px; height: 10px; }",
         R"(<div id="a"/>)",
         {{"a", 0, 40, 800, 10}}},

        // ------------------------------------------------------------ reversed flex directions
        {"main-axis margins in row-reverse and column-reverse stay on their own sides",
         "#r { display: flex; flex-direction: row-reverse; width: 200px; height: 20px; } #r div { width: 30px; }"
         " #r1 { margin-left: 10px; } #r2 { margin-right: 20px; margin-left: 5px; } #r3 { margin-left: auto; }"
         " #c { display: flex; flex-direction: column-reverse; height: 200px; width: 20px; } #c div { height: 30px; }"
         " #c1 { margin-top: 10px; } #c2 { margin-bottom: 20px; margin-top: 5px; }"
         " #d { display: flex; flex-direction: column-reverse; width: 20px; } #d div { height: 30px; }"
         " #d1 { margin-top: 10px; } #d2 { margin-bottom: 20px; }",
         R"(<div id="r"><div id="r1"/><div id="r2"/><div id="r3"/></div><div id="c"><div id="c1"/><div id="c2"/></div><div id="d"><div id="d1"/><div id="d2"/></div>)",
         {{"r1", 170, 0, 30, 20},
          {"r2", 110, 0, 30, 20},
          {"r3", 75, 0, 30, 20},
          {"c1", 0, 190, 20, 30},
          {"c2", 0, 130, 20, 30},
          {"d", 0, 220, 20, 90},
          {"d1", 0, 280, 20, 30},
          {"d2", 0, 220, 20, 30}}},
        {"a multi-line column container of automatic height held by max-height grows every line's items to its "
         "longest line; min-height to its own height",
         "#f, #g, #h { display: flex; flex-direction: column; flex-wrap: wrap; width: 100px;"
         " align-content: flex-start; } #f, #g { max-height: 100px; } #h { min-height: 100px; }"
         " #f div, #g div, #h div { height: 30px; width: 20px; flex-grow: 1; }",
         R"(<div id="f"><div id="f1"/><div id="f2"/><div id="f3"/><div id="f4"/><div id="f5"/></div><div id="g"><div id="g1"/><div id="g2"/></div><div id="h"><div id="h1"/><div id="h2"/></div>)",
         {{"f", 0, 0, 100, 90},
          {"f3", 0, 60, 20, 30},
          {"f4", 20, 0, 20, 45},
          {"f5", 20, 45, 20, 45},
          {"g", 0, 90, 100, 60},
          {"g2", 0, 120, 20, 30},
          {"h", 0, 150, 100, 100},
          {"h2", 0, 200, 20, 50}}},

        // ------------------------------------------------------------ white space across elements
        {"a collapsible space collapsed into a space of a nowrap box keeps its break; a collapsible space after a "
         "preserved one stays; spaces collapsed into each other across boxes hang together at a line's end",
         "body { line-height: 20px; } .w100 { width: 100px; font-size: 20px; } .nw { white-space: nowrap; }"
         " .pre { white-space: pre; } #r { text-align: right; }",
         R"(<div id="a" class="w100"><span class="nw">aaaa bbbb </span> <span id="c" class="nw">cccc</span></div><div id="b"><span id="s">a<span class="pre"> </span><span> </span>b</span></div><div id="r" class="w100"><span class="nw">aaaa bbbb </span> <span id="rc" class="nw">cccc</span></div><div id="d" class="w100"><span class="nw">aa bb </span> <span id="dc">cc</span></div>)",
         {{"a", 0, 0, 100, 40},
          {"c", 0, 18, kAny, 24},
          {"b", 0, 40, 800, 20},
          {"s", 0, 42, kAny, 15},
          {"r", 0, 60, 100, 40},
          {"rc", kAny, 78, kAny, 24},
          {"dc", 58.641f, 98, kAny, 24}}},

        // ------------------------------------------------------------ vertical-align
        {"vertical-align middle, text-top, text-bottom, lengths and percentages place inline-blocks against "
         "the parent's baseline, x-height and content area",
         ".ib { display: inline-block; width: 10px; } #a { font-size: 20px; line-height: 24px; }"
         " #m { height: 40px; vertical-align: middle; } #b, #c { font-size: 30px; line-height: 30px; }"
         " #tt { height: 50px; vertical-align: text-top; } #tb { height: 50px; vertical-align: text-bottom; }"
         " #d, #e { font-size: 20px; line-height: 20px; } #up { height: 50px; vertical-align: 10px; }"
         " #pc { height: 10px; vertical-align: -50%; line-height: 30px; }"
         " #mm { height: 10px; vertical-align: middle; }",
         R"(<div id="a">text <span id="m" class="ib"/> text</div><div id="b"><span id="bx">x</span><span id="tt" class="ib"/></div><div id="c"><span id="cx">x</span><span id="tb" class="ib"/></div><div id="d"><span id="dx">x</span><span id="up" class="ib"/><span id="pc" class="ib"/></div><div id="e"><span id="ex">x</span><span id="mm" class="ib"/></div>)",
         {{"a", 0, 0, 800, 40},
          {"m", 42.219f, 0, 10, 40},
          {"b", 0, 40, 800, 50},
          {"bx", 0, 40, 16.203f, 36},
          {"tt", 16.203f, 40, 10, 50},
          {"c", 0, 90, 800, 50},
          {"cx", 0, 104, 16.203f, 36},
          {"tb", 16.203f, 90, 10, 50},
          {"d", 0, 140, 800, 75},
          {"dx", 0, 181, 10.797f, 24},
          {"up", 10.797f, 140, 10, 50},
          {"pc", 20.797f, 205, 10, 10},
          {"e", 0, 215, 800, 20},
          {"mm", 10.797f, 221.547f, 10, 10}}},
        {"vertical-align on spans moves their text and grows the line: sub and super from the parent's font "
         "size, text-top and text-bottom with the span's own line-height, middle, lengths",
         "#a, #b { font-size: 20px; line-height: 20px; } #a span { font-size: 12px; } #sb, #sb2 { vertical-align: sub; "
         "}"
         " #sp, #sp2 { vertical-align: super; } #b span { font-size: 12px; } #b { font-size: 12px; }"
         " #c, #d { font-size: 30px; line-height: 30px; } #tt { vertical-align: text-top; line-height: 10px; }"
         " #tb { vertical-align: text-bottom; line-height: 10px; } #e { font-size: 20px; line-height: 20px; }"
         " #mi { vertical-align: middle; font-size: 10px; } #ln { vertical-align: -5px; }"
         " #ns { vertical-align: super; } #ns span { vertical-align: 4px; }",
         R"(<div id="a"><span id="sb">x</span><span id="sp">x</span><span id="an">x</span></div><div id="b"><span id="sb2">x</span><span id="sp2">x</span><span id="bn">x</span></div><div id="c"><span id="cx">x</span><span id="tt">y</span></div><div id="d"><span id="dx">x</span><span id="tb">y</span></div><div id="e"><span id="ex">x</span><span id="mi">q</span><span id="ln">q</span><span id="ns">a<span id="nn">b</span></span></div>)",
         {{"a", 0, 0, 800, 32.656f},
          {"sb", kAny, 14.656f, kAny, 15},
          {"sp", kAny, 2, kAny, 15},
          {"an", kAny, 9.656f, kAny, 15},
          {"b", 0, 32.656f, 800, 28.391f},
          {"sb2", kAny, 43.047f, kAny, 15},
          {"sp2", kAny, 34.656f, kAny, 15},
          {"bn", kAny, 39.656f, kAny, 15},
          {"c", 0, 61.047f, 800, 33},
          {"cx", kAny, 61.047f, kAny, 36},
          {"tt", kAny, 48.047f, kAny, 36},
          {"d", 0, 94.047f, 800, 33},
          {"tb", kAny, 104.047f, kAny, 36},
          {"e", 0, 127.047f, 800, 36.656f},
          {"mi", kAny, 144.25f, kAny, 12},
          {"ln", kAny, 141.703f, kAny, 24},
          {"ns", kAny, 129.047f, kAny, 24},
          {"nn", kAny, 125.047f, kAny, 24}}},
        {"spans aligned top and bottom go to the line's edges with what they hold; a taller one grows the line "
         "on the other side",
         "#a, #b, #c { font-size: 20px; line-height: 20px; } #t { vertical-align: top; line-height: 60px; }"
         " #bt { vertical-align: bottom; line-height: 50px; } #in { display: inline-block; width: 5px; height: 30px; }"
         " #t2 { vertical-align: top; } #ib { display: inline-block; width: 5px; height: 10px; vertical-align: sub; }",
         R"(<div id="a">x<span id="t">y</span><span id="o">z</span></div><div id="b"><span id="bo">z</span><span id="bt">y</span></div><div id="c"><span id="co">z</span><span id="t2">y<span id="in"/><span id="ib"/></span></div>)",
         {{"a", 0, 0, 800, 60},
          {"t", 10.797f, 18, 11.141f, 24},
          {"o", 21.938f, -2, 10.828f, 24},
          {"b", 0, 60, 800, 50},
          {"bo", 0, 88, 10.828f, 24},
          {"bt", 10.828f, 73, 11.141f, 24},
          {"c", 0, 110, 800, 35},
          {"co", 0, 108, 10.828f, 24},
          {"t2", 10.828f, 121, 21.141f, 24},
          {"in", 21.969f, 110, 5, 30},
          {"ib", 26.969f, 135, 5, 10}}},
        {"an inline-block without line boxes or with overflow other than visible sits on its bottom margin edge",
         "#a, #b { font-size: 50px; line-height: 1; } #e { display: inline-block; width: 100px; height: 100px;"
         " margin-bottom: 20px; } #h { display: inline-block; overflow: hidden; width: 100px; margin-bottom: 10px;"
         " line-height: 20px; font-size: 12px; } #v { display: inline-block; width: 100px; margin-bottom: 10px;"
         " line-height: 20px; font-size: 12px; }",
         R"(<div id="a"><div id="e"/>pppp</div><div id="b"><span id="h">x<br/>y</span><span id="v">x<br/>y</span>p</div>)",
         {{"a", 0, 0, 800, 127},
          {"e", 0, 0, 100, 100},
          {"b", 0, 127, 800, 66},
          {"h", 0, 127, 100, 40},
          {"v", 100, 143, 100, 40}}},

        // ------------------------------------------------------------ logical sizes
        {"inline-size, min-inline-size and max-inline-size are the width's, block-size the height's",
         "#a { inline-size: 50px; block-size: 5px; } #b { width: 50px; min-inline-size: 70px; height: 5px; }"
         " #c { max-inline-size: 30px; height: 5px; } #d { display: inline-block; inline-size: 25%; height: 5px; }",
         R"(<div id="a"/><div id="b"/><div id="c"/><div><span id="d"/></div>)",
         {{"a", 0, 0, 50, 5}, {"b", 0, 5, 70, 5}, {"c", 0, 10, 30, 5}, {"d", 0, 22, 200, 5}}},
    };
    // A row's index in the test run is its place here plus the length of the first table. A row
    // appended here gets a new last index and disturbs no other; a row added anywhere in cases()
    // raises the index of every row of this table by one, and with it the number in the test's
    // name. A filter that picks a case by number has to be looked up again after that.
    return c;
}

// Joins the two tables into one sequence, the first table's rows before the second's. If the first
// had 40 rows and the second 20, index 39 would be the last row of the first, 40 would be row 0 of
// the second and 59 its row 19. The subtraction is reached only when i is at least cases().size(),
// so the unsigned difference cannot wrap round. Nothing checks the upper end: operator[] on a
// vector does no bounds check, so i must stay below the sum of both sizes, which the range in the
// instantiation sees to.
const rmltest::LayoutCase& case_at(size_t i) {
    return i < cases().size() ? cases()[i] : line_and_margin_cases()[i - cases().size()];
}

// The parameter is an index and not the case itself, so googletest copies and prints a plain
// number, and the row is fetched by case_at() only when the test body runs. The class has no
// members and no SetUp(); googletest makes a new object of it for each index, so no case finds
// anything here that an earlier one left behind.
class Conformance : public ::testing::TestWithParam<size_t> {};

// The body runs once for each index, so a row with a wrong box fails as a test of its own and the
// remaining rows still run. Without a name generator googletest ends the name with the parameter's
// position in the range; as the range starts at 0 and goes up by one, that number is the index
// given to case_at(). Table/Conformance.BoxesAsABrowserGivesThem/7, for instance, is cases()[7],
// the eighth row of the first table.
TEST_P(Conformance, BoxesAsABrowserGivesThem) {
    // This has to come before the layout, because many rows depend on the font's measures: where
    // "aaaaa bbbbb" breaks in 60 px, or how tall a line of normal line height is. ASSERT_TRUE
    // returns from the body when the font cannot be loaded, so the run shows that one cause and
    // not a list of boxes that are off by a few pixels. It is done in the body of each test
    // because a filter may run any one of them alone.
    ASSERT_TRUE(rmltest::load_inter());
    // base_css goes along separately since the rows do not repeat it, though they count on a div
    // being a block: an unsized div fills the width of 800. Its selector is a bare element name,
    // so a row's own display on an id or a class, such as #f { display: flex; }, wins by
    // specificity whichever of the two comes first. A row that set display on plain div would have
    // equal specificity, and then the order of the rules would decide.
    rmltest::expect_boxes(case_at(GetParam()), base_css);
}

// Text is measured apart from the browser's by a few hundredths of a pixel, more than the table
// allows; a space more or less is over 3 px.
TEST(ConformanceText, ACollapsibleSpaceAfterAPreservedSpaceStays) {
    // This test is a plain TEST outside the parameterised suite, so it cannot count on a table
    // case having run before it and asks for the font itself. It must do so before the Ui below is
    // made, as both expected widths are sums of glyph advances in that font.
    ASSERT_TRUE(rmltest::load_inter());
    // The two spans differ in one thing. In #s the first space is preserved by white-space: pre,
    // so the collapsible one after it has nothing to collapse into and both count. In #t both are
    // collapsible, and the second folds into the first although an element boundary lies between
    // them, so one counts. Neither span has padding or a border, which makes the border box as
    // wide as the text alone. The std::string around base_css is needed because + cannot join a
    // char pointer and a literal.
    Ui ui(std::string(base_css) + ".pre { white-space: pre; }",
          R"(<span id="s">a<span class="pre"> </span><span> </span>b</span><span id="t">a<span> </span> b</span>)");
    // Chromium: 20.984, and 17.609 where the two spaces are collapsible.
    EXPECT_NEAR(ui.get("s")->GetBox().GetSize(Rml::BoxArea::Border).x, 20.984f, 0.1f);
    // The counterpart that keeps the first check honest: a layout that never collapsed spaces
    // across elements would pass for #s but give #t two spaces as well. The widths differ by
    // 20.984 - 17.609 = 3.375, which is one space, so an error of a whole space is more than
    // thirty times the tolerance of 0.1 and cannot slip through in either span. With EXPECT_NEAR a
    // miss on #s does not stop the check on #t.
    EXPECT_NEAR(ui.get("t")->GetBox().GetSize(Rml::BoxArea::Border).x, 17.609f, 0.1f);
}

// Range leaves out its end, so the indices run from 0 to the sum of both sizes less one, the last
// row of the second table. Rows added to either table are picked up through size() with no change
// here; a third table would need its size added here and a branch in case_at(), both together, or
// its rows would not run or the index would go past the end. The explicit size_t is needed because
// 0 is an int and the sum a size_t, from which no single type can be deduced.
INSTANTIATE_TEST_SUITE_P(Table, Conformance,
                         ::testing::Range<size_t>(0, cases().size() + line_and_margin_cases().size()));

} // namespace
