// Replaced elements and scroll containers in layout: the boxes CSS 2.1 (10.3.2, 10.4, 10.6.2)
// and CSS Overflow give. The pictures are a 40x20 PNG and an SVG of 30x60.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Rml/CpuRenderInterface.h"
#include "rml_test_util.h"

using rmltest::kAny;
using rmltest::Ui;

namespace {

// Both statics are built on the first call, folder before dir, since dir's initialiser reads
// folder.path. The two pictures are therefore written once per process, and a test run by itself
// still gets them. A failed PNG write is reported in whichever test happened to call first.
const std::string& picture_dir() {
    static const rmltest::ProcessFolder folder("rml_replaced_");
    static const std::string dir = [] {
        const std::filesystem::path& d = folder.path;
        // The painter's 40x20 surface becomes the picture's natural size, and the wide cases take
        // their 2:1 ratio from it. The colour plays no part in layout.
        Rml::CpuRenderInterface img(40, 20);
        img.Clear({10, 20, 30, 255});
        EXPECT_TRUE(img.SavePng((d / "wide.png").string()));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a document can load it.
        std::ofstream((d / "tall.svg").string())
            << "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='60'><rect width='30' height='60'/></svg>";
        return d.string();
    }();
    return dir;
}

// "@" in the markup stands for the pictures' folder.
std::string with_dir(std::string s) {
    // The search restarts from the front after each replacement, so the loop ends only if the
    // inserted folder path has no "@" of its own.
    for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, picture_dir());
    return s;
}

// One row of the table. The markup still holds "@" and must go through with_dir before it is
// loaded. Each box is id, x, y, width, height of the border box: a 40x20 image with 2px padding
// and 1px border is listed as 46x26. kAny marks a position the row does not pin down.
struct Case {
    const char* name;
    const char* css;
    const char* rml;
    std::vector<rmltest::BoxExpect> boxes;
};

// The bar sizes here feed the expected boxes: a 100px wide scroller leaves 100 - 10 = 90 for its
// content, and a 20px high one with a horizontal bar becomes 20 + 8 = 28. Changing either means
// recalculating those rows.
const char* base_css = "div { display: block; } img, svg { display: block; } scrollbarvertical { width: 10px; }"
                       " scrollbarhorizontal { height: 8px; } ";

const std::vector<Case>& cases() {
    // Blocks stack, so each y is the sum of the heights above it, and changing one size shifts the
    // rest of its row. In the ratio row, width 80 gives height 80 * 20 / 40 = 40, so the next
    // image starts at y 40; 50% of the 60px div gives 30 by 15. With overflow auto, 80px of
    // content in a 50px box brings in the bar and leaves 90, while 20px of content keeps the full
    // 100.
    static const std::vector<Case> c = {
        {"an image without a size takes the picture's own",
         "",
         R"(<img id="p" src="@/wide.png"/><img id="s" src="@/tall.svg"/><svg id="v" src="@/tall.svg"/>)",
         {{"p", 0, 0, 40, 20}, {"s", 0, 20, 30, 60}, {"v", 0, 80, 30, 60}}},
        {"one given dimension gives the other through the ratio",
         "#w { width: 80px; } #h { height: 10px; } #sw { width: 15px; } #pct { width: 50%; }",
         R"(<img id="w" src="@/wide.png"/><img id="h" src="@/wide.png"/><img id="sw" src="@/tall.svg"/>
            <div style="width: 60px"><img id="pct" src="@/wide.png"/></div>)",
         {{"w", 0, 0, 80, 40}, {"h", 0, 40, 20, 10}, {"sw", 0, 50, 15, 30}, {"pct", 0, 80, 30, 15}}},
        {"min and max sizes keep the ratio when both dimensions are auto",
         "#a { max-width: 20px; } #b { min-height: 40px; } #c { max-width: 100%; }"
         " #d { max-width: 20px; max-height: 5px; } #e { min-width: 50px; max-height: 22px; }",
         R"(<img id="a" src="@/wide.png"/><img id="b" src="@/wide.png"/>
            <div style="width: 30px"><img id="c" src="@/wide.png"/></div>
            <img id="d" src="@/wide.png"/><img id="e" src="@/wide.png"/>)",
         // d: both limits broken, 20/40 > 5/20 so the height holds; e: width raised, height capped.
         {{"a", 0, 0, 20, 10}, {"b", 0, 10, 80, 40}, {"c", 0, 50, 30, 15}, {"d", 0, 65, 10, 5}, {"e", 0, 70, 50, 22}}},
        {"a block-level image does not fill its line; padding and border come on top",
         "#i { padding: 2px; border: 1px solid black; margin-left: 5px; }",
         R"(<img id="i" src="@/wide.png"/><div id="after" style="height: 1px"/>)",
         {{"i", 5, 0, 46, 26}, {"after", 0, 26, 800, 1}}},
        {"an image sizes a shrink-to-fit box and a flex item",
         "#ib { display: inline-block; }"
         " #f { display: flex; align-items: flex-start; width: 200px; } #col { display: flex;"
         " flex-direction: column; align-items: flex-start; }",
         R"(<div id="ib"><img id="i1" src="@/wide.png"/></div><div id="f"><img id="i2" src="@/wide.png"/></div>
            <div id="col"><img id="i3" src="@/tall.svg"/></div>)",
         {{"i1", kAny, kAny, 40, 20}, {"ib", 0, kAny, 40, 20}, {"i2", 0, kAny, 40, 20}, {"i3", 0, kAny, 30, 60}}},
        {"checkbox, radio and range take a browser's default sizes",
         "input { display: block; }",
         R"(<input id="c" type="checkbox"/><input id="r" type="radio"/><input id="g" type="range"/>)",
         {{"c", 0, 0, 13, 13}, {"r", 0, 13, 13, 13}, {"g", 0, 26, 129, 16}}},
        {"overflow scroll keeps the vertical bar's room out of the content box",
         "#s { width: 100px; height: 50px; overflow-y: scroll; } #s div { height: 20px; }"
         " #p { width: 100px; height: 50px; padding: 5px; overflow-y: scroll; } #p div { height: 20px; }",
         R"(<div id="s"><div id="c"/></div><div id="p"><div id="pc"/></div>)",
         {{"s", 0, 0, 100, 50}, {"c", 0, 0, 90, 20}, {"p", 0, 50, 110, 60}, {"pc", 5, 55, 90, 20}}},
        {"overflow auto takes the bar's room only when the content overflows",
         "#fits, #over { width: 100px; height: 50px; overflow-y: auto; } #fits div { height: 20px; }"
         " #over div { height: 80px; }",
         R"(<div id="fits"><div id="a"/></div><div id="over"><div id="b"/></div>)",
         {{"fits", 0, 0, 100, 50}, {"a", 0, 0, 100, 20}, {"over", 0, 50, 100, 50}, {"b", 0, 50, 90, 80}}},
        {"a horizontal bar adds to an automatic height; a shrink-to-fit box grows by the vertical bar",
         "#x { width: 100px; overflow-x: scroll; } #x div { height: 20px; }"
         " #ax { width: 100px; overflow-x: auto; } #ax div { width: 150px; height: 20px; }"
         " #ib { display: inline-block; overflow-y: scroll; } #ib div { width: 40px; height: 10px; }",
         R"(<div id="x"><div id="xc"/></div><div id="ax"><div id="axc"/></div><div id="ib"><div id="ibc"/></div>)",
         {{"x", 0, 0, 100, 28},
          {"xc", 0, 0, 100, 20},
          {"ax", 0, 28, 100, 28},
          {"axc", 0, 28, 150, 20},
          {"ib", 0, kAny, 50, 10},
          {"ibc", 0, kAny, 40, 10}}},
    };
    return c;
}

// The parameter is an index into cases(), so the number at the end of a failing test's name is the
// row, counted from 0.
class Replaced : public ::testing::TestWithParam<size_t> {};

TEST_P(Replaced, BoxesAsCssGivesThem) {
    ASSERT_TRUE(rmltest::load_inter());
    const Case& c = cases()[GetParam()];
    // The expanded markup needs a name of its own because the call below receives only a pointer
    // into it.
    std::string rml = with_dir(c.rml);
    rmltest::expect_boxes({c.name, c.css, rml.c_str(), c.boxes}, base_css);
}

// Range leaves out its end value, so the indices run from 0 to size - 1 and a row added to the
// table becomes a test without further changes. Asking for the size writes no pictures, as "@" is
// expanded only inside the test.
INSTANTIATE_TEST_SUITE_P(Table, Replaced, ::testing::Range<size_t>(0, cases().size()));

// Text fields, text areas and selects size by their font: a field is `size` characters wide
// (20 by default), a text area `cols` characters by `rows` lines, a select its widest option
// and an arrow of one em.
TEST(ReplacedControls, FieldsAndSelectsSizeByTheirFont) {
    ASSERT_TRUE(rmltest::load_inter());
    // The two inline-block spans are the yardsticks: they shrink to their text, so the expected
    // widths come from the loaded font instead of fixed pixel numbers.
    Ui ui(
        "body { font-family: 'Inter Variable'; font-size: 16px; line-height: 20px; }"
        " input, textarea, select { display: block; } #zeros { display: inline-block; }"
        " #long { display: inline-block; }",
        R"(<input id="d" type="text"/><input id="five" type="text" size="5"/><input id="pw" type="password" size="10"/>
             <textarea id="t" cols="4" rows="3"/><select id="s"><option>a</option><option>a much longer one</option></select>
             <div><span id="zeros">00000</span></div><div><span id="long">a much longer one</span></div>)");
    // Width of five zeros, with one zero as the character unit: 20 characters are four times this,
    // size 10 is twice, and cols 4 is four fifths.
    float zero5 = ui.get("zeros")->GetBox().GetSize().x;
    // Without this check, zero widths on both sides would let the field comparisons pass.
    ASSERT_GT(zero5, 10.f);
    // Measures the border box, so any padding or border a control had by default would show up as
    // a mismatch.
    auto size = [&](const char* id) { return ui.get(id)->GetBox().GetSize(Rml::BoxArea::Border); };
    EXPECT_NEAR(size("d").x, zero5 * 4, 0.05f);
    EXPECT_NEAR(size("d").y, 20, 0.01f);
    EXPECT_NEAR(size("five").x, zero5, 0.05f);
    EXPECT_NEAR(size("pw").x, zero5 * 2, 0.05f);
    EXPECT_NEAR(size("t").x, zero5 * 4 / 5, 0.05f);
    // Three rows of the 20px line height.
    EXPECT_NEAR(size("t").y, 60, 0.01f);
    // The longer option sets the width, and the arrow's one em is 16px at this font size.
    EXPECT_NEAR(size("s").x, ui.get("long")->GetBox().GetSize().x + 16, 0.05f);
    EXPECT_NEAR(size("s").y, 20, 0.01f);
}

// The natural size follows the attributes it comes from.
TEST(ReplacedControls, SizeFollowsSourceAndSizeAttributes) {
    ASSERT_TRUE(rmltest::load_inter());
    Ui ui("img, input { display: block; }",
          with_dir(R"(<img id="i" src="@/wide.png"/><input id="f" type="text" size="4"/>)"));
    auto size = [&](const char* id) { return ui.get(id)->GetBox().GetSize(Rml::BoxArea::Border); };
    // Taken before the attributes change, as the baseline for the doubled size.
    float field = size("f").x;
    ui.get("i")->SetAttribute("src", with_dir("@/tall.svg"));
    ui.get("f")->SetAttribute("size", "8");
    ui.update();
    EXPECT_EQ(size("i"), (Rml::Vector2f{30, 60}));
    EXPECT_NEAR(size("f").x, field * 2, 0.05f);
    // The size attribute is still 8 here, so this also checks that a checkbox ignores it.
    ui.get("f")->SetAttribute("type", "checkbox");
    // The picture loaded before must not leave its 30x60 behind when the new source cannot be
    // read.
    ui.get("i")->SetAttribute("src", with_dir("@/missing.png"));
    ui.update();
    EXPECT_EQ(size("f"), (Rml::Vector2f{13, 13}));
    EXPECT_EQ(size("i"), (Rml::Vector2f{0, 0})); // no picture: no room
}

} // namespace

// An svg's relative source is read from the folder of the document's source URL; a document
// without a folder in its URL reads it from the working directory, where the picture is not.
TEST(ReplacedControls, SvgSourceIsRelativeToTheDocument) {
    Rml::Context* context = Rml::CreateContext("svg_relative", {800, 600});
    const std::string rml =
        "<rml><head><style>svg { display: block; }</style></head><body><svg id='v' src='tall.svg'/></body></rml>";
    // The trailing slash makes the whole path the folder; the document itself needs no file name.
    // Both documents share the same markup and differ only in their URL, so the URL alone explains
    // the different sizes.
    Rml::ElementDocument* in_folder = context->LoadDocumentFromMemory(rml, picture_dir() + "/");
    Rml::ElementDocument* no_folder = context->LoadDocumentFromMemory(rml, "[from memory]");
    in_folder->Show();
    no_folder->Show();
    // A single update lays out both documents, since they live in the same context.
    context->Update();
    EXPECT_EQ(in_folder->GetElementById("v")->GetBox().GetSize(), (Rml::Vector2f{30, 60}));
    EXPECT_EQ(no_folder->GetElementById("v")->GetBox().GetSize(), (Rml::Vector2f{0, 0}));
    // An absolute source comes back unchanged even though this document has a folder.
    EXPECT_EQ(Rml::SvgSourcePath(in_folder->GetElementById("v"), "/abs/x.svg"), "/abs/x.svg");
    Rml::RemoveContext("svg_relative");
}
