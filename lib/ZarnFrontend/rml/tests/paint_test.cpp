// Painting through the CPU reference painter: exact pixels where the formula gives them, and a
// whole document compared with a stored reference image of our own making. Set
// ZARN_UPDATE_REFERENCE=1 to rewrite the reference images (then look at them before committing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Rml/CpuRenderInterface.h"
#include "Rml/Debugger.h"
#include "Rml/ElementDocument.h"
#include "Rml/RenderInterface.h"
#include "browser_compare.h"
#include "rml_test_util.h"

using namespace Rml;
using rmltest::Ui;

namespace {

std::string temp_dir() {
    static const rmltest::ProcessFolder folder("rml_paint_");
    return folder.path.string();
}

std::string source_dir() {
    const char* s = std::getenv("ZARN_SOURCE_DIR");
    return std::string(s ? s : ".") + "/lib/ZarnFrontend/rml/tests/reference/";
}

struct Painted {
    Ui ui;
    CpuRenderInterface ri;
    Painted(const std::string& css, const std::string& rml, int w, int h) : ui(css, rml, {w, h}), ri(w, h) {
        ui.context->SetRenderInterface(&ri);
        draw();
    }
    void draw() {
        ui.update();
        ri.Clear({0, 0, 0, 255});
        ui.context->Render();
    }
    Colourb at(int x, int y) const { return ri.GetPixel(x, y); }
};

::testing::AssertionResult near(Colourb got, Colourb want, int tolerance = 2) {
    int d = std::max({std::abs(got.red - want.red), std::abs(got.green - want.green), std::abs(got.blue - want.blue),
                      std::abs(got.alpha - want.alpha)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.red) << "," << int(got.green) << "," << int(got.blue)
                                         << "," << int(got.alpha) << ") want (" << int(want.red) << ","
                                         << int(want.green) << "," << int(want.blue) << "," << int(want.alpha) << ")";
}

} // namespace

TEST(Paint, BackgroundBorderOpacityAndClip) {
    Painted p("div { display: block; }"
              "#a { position: absolute; left: 10px; top: 10px; width: 40px; height: 20px; background-color: #ff0000;"
              "     border: 5px #0000ff; }"
              "#b { position: absolute; left: 60px; top: 10px; width: 20px; height: 20px; background-color: #ffffff;"
              "     opacity: 0.5; }"
              "#c { position: absolute; left: 10px; top: 50px; width: 20px; height: 20px; overflow: hidden; }"
              "#c div { width: 60px; height: 60px; background-color: #00ff00; }",
              "<div id='a'/><div id='b'/><div id='c'><div/></div>", 100, 80);
    EXPECT_TRUE(near(p.at(12, 12), {0, 0, 255, 255}));     // border
    EXPECT_TRUE(near(p.at(30, 25), {255, 0, 0, 255}));     // background in the padding box
    EXPECT_TRUE(near(p.at(5, 5), {0, 0, 0, 255}));         // outside
    EXPECT_TRUE(near(p.at(70, 20), {128, 128, 128, 255})); // white at half opacity over black
    EXPECT_TRUE(near(p.at(20, 60), {0, 255, 0, 255}));     // inside the clip
    EXPECT_TRUE(near(p.at(35, 60), {0, 0, 0, 255}));       // cut off by overflow: hidden
    EXPECT_TRUE(near(p.at(20, 75), {0, 0, 0, 255}));
}

// A group is blended once at its opacity: a child covering its parent hides it, and two
// overlapping children do not show through each other. Without layers the interface still draws.
TEST(Paint, GroupOpacityBlendsTheGroupOnce) {
    const char* css = "div { display: block; position: absolute; }"
                      "#g { left: 0; top: 0; width: 40px; height: 20px; background-color: #0000ff; opacity: 0.5; }"
                      "#a { left: 0; top: 0; width: 30px; height: 20px; background-color: #ff0000; }"
                      "#b { left: 20px; top: 0; width: 20px; height: 20px; background-color: #00ff00; }";
    Painted p(css, "<div id='g'><div id='a'/><div id='b'/></div>", 50, 30);
    EXPECT_TRUE(near(p.at(10, 10), {128, 0, 0, 255})); // red at half over black, no blue under it
    EXPECT_TRUE(near(p.at(25, 10), {0, 128, 0, 255})); // green over red, no red through it
    EXPECT_TRUE(near(p.at(45, 10), {0, 0, 0, 255}));
    EXPECT_EQ(p.ri.GetLayerDepth(), 0u);
    // Nested groups multiply.
    Painted q("div { display: block; position: absolute; left: 0; top: 0; width: 20px; height: 20px; }"
              "#o { opacity: 0.5; } #i { opacity: 0.5; background-color: #ffffff; }",
              "<div id='o'><div id='i'/></div>", 30, 30);
    EXPECT_TRUE(near(q.at(10, 10), {64, 64, 64, 255}));
}

TEST(Paint, RadiusCutsCornersAndTransformMovesPixels) {
    Painted p("div { display: block; position: absolute; }"
              "#r { left: 0; top: 0; width: 40px; height: 40px; background-color: #ffffff; border-radius: 20px; }"
              "#t { left: 50px; top: 0; width: 20px; height: 40px; background-color: #ff0000;"
              "     transform: rotate(90deg); }",
              "<div id='r'/><div id='t'/>", 100, 50);
    EXPECT_TRUE(near(p.at(1, 1), {0, 0, 0, 255})); // outside the circle
    EXPECT_TRUE(near(p.at(20, 20), {255, 255, 255, 255}));
    EXPECT_TRUE(near(p.at(20, 1), {255, 255, 255, 255}));
    // Rotated about its centre (60, 20): the 20x40 box becomes 40 wide and 20 tall.
    EXPECT_TRUE(near(p.at(42, 20), {255, 0, 0, 255}));
    EXPECT_TRUE(near(p.at(60, 5), {0, 0, 0, 255}));
    EXPECT_TRUE(near(p.at(60, 25), {255, 0, 0, 255}));
    // Hit-testing follows the transform.
    EXPECT_EQ(p.ui.context->GetElementAtPoint({42, 20}), p.ui.get("t"));
    EXPECT_NE(p.ui.context->GetElementAtPoint({60, 5}), p.ui.get("t"));
}

TEST(Paint, UnchangedElementsKeepTheirGeometry) {
    Painted p("div { display: block; width: 10px; height: 10px; background-color: red; }", "<div id='a'/><div id='b'/>",
              40, 40);
    size_t before = p.ri.GetNumGeometries();
    p.draw();
    EXPECT_EQ(p.ri.GetNumGeometries(), before);
    p.ui.get("a")->SetProperty("background-color", "blue");
    p.draw();
    EXPECT_EQ(p.ri.GetNumGeometries(), before); // replaced, not added
    EXPECT_TRUE(near(p.at(5, 5), {0, 0, 255, 255}));
    p.ui.get("a")->GetParentNode()->RemoveChild(p.ui.get("a"));
    p.draw();
    EXPECT_LT(p.ri.GetNumGeometries(), before); // released with the element
}

// The per-frame form of the interface receives the geometry through the adapter.
TEST(Paint, CompatibilityInterfaceGetsEveryDraw) {
    struct Legacy : RenderInterfaceCompatibility {
        int draws = 0, vertices = 0;
        bool scissor = false;
        void RenderGeometry(Vertex*, int nv, int*, int, TextureHandle, const Vector2f&) override {
            ++draws, vertices += nv;
        }
        void EnableScissorRegion(bool e) override { scissor |= e; }
        void SetScissorRegion(int, int, int, int) override {}
    } legacy;
    Ui ui("div { display: block; width: 10px; height: 10px; background-color: red; }"
          "#c { overflow: hidden; }",
          "<div id='c'><div/></div>", {40, 40});
    ui.context->SetRenderInterface(legacy.GetAdaptedInterface());
    ui.context->Render();
    EXPECT_EQ(legacy.draws, 2);
    EXPECT_GT(legacy.vertices, 0);
    EXPECT_TRUE(legacy.scissor);
    ui.context->Render();
    EXPECT_EQ(legacy.draws, 4); // every frame
    ui.context->SetRenderInterface(nullptr);
}

TEST(Paint, MatrixInverseAndOrder) {
    Matrix4f m = Matrix4f::Translate(10, 5) * Matrix4f::Rotate(0.5f) * Matrix4f::Scale(2, 3);
    Matrix4f inv;
    ASSERT_TRUE(m.Invert(inv));
    Vector2f p = inv.Apply(m.Apply({3, 4}));
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, 4, 1e-4);
    Vector2f q = (Matrix4f::Translate(10, 0) * Matrix4f::Scale(2, 2)).Apply({1, 1}); // scale first
    EXPECT_EQ(q, Vector2f(12, 2));
    EXPECT_FALSE(Matrix4f::Scale(0, 1).Invert(inv));
}

TEST(Paint, BrokenImagesDrawNothingAndWarn) {
    std::string dir = temp_dir();
    { std::ofstream(dir + "/bad.png") << "not a png"; }
    { std::ofstream(dir + "/bad.svg") << "<svg"; }
    rmltest::LogCapture log;
    Painted p("img, svg { display: block; width: 10px; height: 10px; }",
              "<img src='" + dir + "/bad.png'/><svg src='" + dir + "/bad.svg'/><img src='" + dir + "/none.png'/>", 20,
              40);
    EXPECT_TRUE(log.contains("could not be loaded"));
    EXPECT_TRUE(near(p.at(5, 5), {0, 0, 0, 255}));
    Image img;
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 0};
    EXPECT_FALSE(DecodeImage(junk, sizeof junk, img));
    EXPECT_FALSE(RasteriseSvg(junk, sizeof junk, {4, 4}, img));

    // A header that claims 8192 x 8192 pixels (256 MiB of RGBA) is refused before any decoding.
    const uint8_t huge[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                            0,    0x20, 0,   0,   0,    0x20, 0,    8,    6, 0, 0, 0,  0,   0,   0,   0};
    EXPECT_FALSE(DecodeImage(huge, sizeof huge, img));
    EXPECT_TRUE(log.contains("an image of 8192 x 8192 pixels is larger than")) << log.messages.size();
}

// A document with backgrounds, rounded borders, text, a PNG, an SVG, clipping and a transform.
TEST(Paint, DocumentMatchesReference) {
    ASSERT_TRUE(rmltest::load_inter());
    std::string dir = temp_dir();
    // The PNG: a 2x2 chequer written by the painter itself.
    {
        CpuRenderInterface img(8, 8);
        img.Clear({255, 200, 0, 255});
        Vertex v[4] = {{{0, 0}, {0, 80, 200, 255}, {0, 0}},
                       {{4, 0}, {0, 80, 200, 255}, {0, 0}},
                       {{4, 4}, {0, 80, 200, 255}, {0, 0}},
                       {{0, 4}, {0, 80, 200, 255}, {0, 0}}};
        int idx[6] = {0, 1, 2, 0, 2, 3};
        auto g = img.CompileGeometry(v, 4, idx, 6);
        img.RenderGeometry(g, {0, 0}, 0);
        img.RenderGeometry(g, {4, 4}, 0);
        ASSERT_TRUE(img.SavePng(dir + "/chequer.png"));
    }
    {
        std::ofstream(dir + "/dot.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                           "<circle cx='8' cy='8' r='7' fill='#20c020'/></svg>";
    }
    Painted p("body { font-family: 'Inter Variable'; font-size: 14px; line-height: 18px; color: #f2f2f2; }"
              "div, p { display: block; }"
              "#card { position: absolute; left: 8px; top: 8px; width: 120px; height: 60px; padding: 6px;"
              "        background-color: #1d5de2; border: 3px #a7bff1; border-radius: 12px; }"
              "#clip { position: absolute; left: 150px; top: 8px; width: 40px; height: 30px; overflow: hidden;"
              "        background-color: #333; }"
              "#clip p { width: 100px; color: #ffd794; }"
              "#turn { position: absolute; left: 150px; top: 50px; width: 30px; height: 14px;"
              "        background-color: #f79e08; transform: rotate(20deg); }"
              "img { position: absolute; left: 12px; top: 80px; width: 24px; height: 24px; }"
              "svg { position: absolute; left: 48px; top: 80px; width: 24px; height: 24px; }"
              "u { text-decoration: underline; }",
              "<div id='card'>Hello <u>zarn</u> ÄÖ</div><div id='clip'><p>Clipped text here</p></div>"
              "<div id='turn'/><img src='" +
                  dir + "/chequer.png'/><svg src='" + dir + "/dot.svg'/>",
              200, 112);
    std::string ref = source_dir() + "paint_document.png";
    if (std::getenv("ZARN_UPDATE_REFERENCE")) {
        ASSERT_TRUE(p.ri.SavePng(ref));
        GTEST_SKIP() << "reference written: " << ref;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(ref, bytes)) << ref;
    Image want;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), want));
    ASSERT_EQ(want.size, Vector2i(200, 112));
    size_t off = 0, n = want.rgba.size() / 4;
    for (size_t i = 0; i < want.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(want.rgba[i + c]) - int(p.ri.GetPixels()[i + c])));
        if (d > 24) ++off;
    }
    EXPECT_LE(off, n / 200) << off << " pixels differ; ZARN_UPDATE_REFERENCE=1 rewrites the reference";
    // A few pixels by formula: the image's blue quarter, the SVG's centre, the card's border.
    EXPECT_TRUE(near(p.at(14, 82), {0, 80, 200, 255}, 12));
    EXPECT_TRUE(near(p.at(60, 92), {32, 192, 32, 255}, 12));
    EXPECT_TRUE(near(p.at(70, 9), {167, 191, 241, 255}));
}

// Shutting the toolkit down leaves nothing behind: documents, textures (glyph pages, pictures)
// and faces are gone and the interface got every texture and geometry back; it then works again.
TEST(Paint, ShutdownReleasesDocumentsTexturesAndFaces) {
    ASSERT_TRUE(rmltest::load_inter());
    const std::string dir = temp_dir();
    std::ofstream(dir + "/spot.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                        "<rect width='8' height='8' fill='#c02020'/></svg>";
    const std::string rml = "<rml><head><style>body { font-family: 'Inter Variable'; font-size: 14px; color: #fff; }"
                            "svg { display: block; width: 8px; height: 8px; }</style></head>"
                            "<body>Zarn<svg src='" +
                            dir + "/spot.svg'/></body></rml>";
    CpuRenderInterface ri(40, 40);
    auto paint = [&](const char* name) {
        Context* c = CreateContext(name, {40, 40});
        c->SetRenderInterface(&ri);
        c->LoadDocumentFromMemory(rml)->Show();
        c->Update();
        c->Render();
    };
    paint("before shutdown");
    const ResourceCounts held = GetResourceCounts();
    EXPECT_GE(held.contexts, 1u);
    EXPECT_GE(held.documents, 1u);
    EXPECT_GE(held.textures, 2u); // a glyph page and the picture
    EXPECT_GE(held.font_faces, 1u);
    EXPECT_EQ(ri.GetNumTextures(), held.textures);
    EXPECT_GT(ri.GetNumGeometries(), 0u);

    Shutdown();
    const ResourceCounts left = GetResourceCounts();
    EXPECT_EQ(left.contexts, 0u);
    EXPECT_EQ(left.documents, 0u);
    EXPECT_EQ(left.textures, 0u);
    EXPECT_EQ(left.font_faces, 0u);
    EXPECT_EQ(ri.GetNumTextures(), 0u);
    EXPECT_EQ(ri.GetNumGeometries(), 0u);

    ASSERT_TRUE(rmltest::load_inter());
    paint("after shutdown");
    EXPECT_EQ(GetResourceCounts().textures, held.textures);
    RemoveContext("after shutdown");
}

TEST(Paint, DebuggerListsTheTreeAndDraws) {
    ASSERT_TRUE(rmltest::load_inter());
    Painted p("div { display: block; width: 20px; height: 10px; }", "<div id='x' class='a b'/>", 300, 60);
    ASSERT_TRUE(Debugger::Initialise(p.ui.context));
    auto tree = Debugger::DescribeTree(p.ui.context);
    ASSERT_GE(tree.size(), 2u);
    EXPECT_EQ(tree[1], "  div#x.a.b 20x10");
    Colourb before = p.at(100, 5);
    Debugger::SetVisible(true);
    p.draw();
    EXPECT_NE(p.at(100, 5), before); // the tree panel
    Debugger::SetVisible(false);
    Debugger::Shutdown();
}

struct BrowserPainted {
    Context* ctx;
    ElementDocument* doc;
    CpuRenderInterface ri{rmltest::kBrowserWidth, rmltest::kBrowserHeight};
    explicit BrowserPainted(const std::string& name) {
        ctx = CreateContext("browser_" + name, {rmltest::kBrowserWidth, rmltest::kBrowserHeight});
        doc = ctx->LoadDocumentFromMemory(rmltest::browser_document(name));
        EXPECT_NE(doc, nullptr);
        if (!doc) return;
        doc->Show();
        ctx->Update();
        ri.Clear({0, 0, 0, 255});
        ctx->SetRenderInterface(&ri);
        ctx->Render();
        if (const char* folder = std::getenv("ZARN_SAVE_BROWSER_DIFF"))
            ri.SavePng(std::string(folder) + "/" + name + ".png");
    }
    ~BrowserPainted() {
        ctx->SetRenderInterface(nullptr);
        RemoveContext(ctx->GetName());
    }
};

// Our documents against the browser's pictures of them, through the reference painter.
// ZARN_SAVE_BROWSER_DIFF=<folder> writes our pictures there to look at.
TEST(Paint, DocumentsMatchTheBrowser) {
    ASSERT_TRUE(rmltest::load_inter());
    for (const std::string& name : rmltest::browser_documents()) {
        SCOPED_TRACE(name);
        Image want;
        ASSERT_TRUE(rmltest::load_browser_picture(name, want));
        ASSERT_EQ(want.size, Vector2i(rmltest::kBrowserWidth, rmltest::kBrowserHeight));
        BrowserPainted p(name);
        ASSERT_NE(p.doc, nullptr);
        auto f = rmltest::compare_with_browser(
            p.ri.GetPixels(), want, rmltest::text_mask(p.doc, rmltest::kBrowserWidth, rmltest::kBrowserHeight));
        std::printf("[ browser ] %-9s outside text %.2f%% of %zu pixels, text regions %.2f%% of %zu\n", name.c_str(),
                    f.outside_percent(), f.outside, f.text_percent(), f.text);
        EXPECT_GE(f.outside_percent(), rmltest::browser_outside_minimum(name));
        if (f.text) {
            EXPECT_GE(f.text_percent(), 90.0);
        }
    }
}

// Label lines of many sizes and line heights (odd leadings among them, a line of mixed sizes,
// labels centred in flex rows): each line's glyphs take the same pixel rows as in the browser's
// picture, so none sits a pixel lower or higher.
TEST(Paint, LabelLinesSitOnTheBrowsersRows) {
    ASSERT_TRUE(rmltest::load_inter());
    Image want;
    ASSERT_TRUE(rmltest::load_browser_picture("labels", want));
    ASSERT_EQ(want.size, Vector2i(rmltest::kBrowserWidth, rmltest::kBrowserHeight));
    BrowserPainted p("labels");
    ASSERT_NE(p.doc, nullptr);
    // The longest run of rows in [top, bottom) with a pixel brighter than mid grey (light text on
    // dark), first and last row: a neighbour's descender reaching into the box is not the line.
    auto ink_rows = [](const uint8_t* rgba, int top, int bottom) {
        auto ink = [&](int y) {
            for (int x = 0; x < rmltest::kBrowserWidth; ++x) {
                const uint8_t* px = rgba + (size_t(y) * rmltest::kBrowserWidth + size_t(x)) * 4;
                if (std::max({px[0], px[1], px[2]}) >= 128) return true;
            }
            return false;
        };
        std::pair<int, int> best{-1, -2};
        bottom = std::min(bottom, rmltest::kBrowserHeight);
        for (int y = std::max(0, top); y < bottom; ++y) {
            if (!ink(y)) continue;
            int end = y;
            while (end + 1 < bottom && ink(end + 1)) ++end;
            if (end - y > best.second - best.first) best = {y, end};
            y = end;
        }
        return best;
    };
    int lines = 0;
    for (Element* e = p.doc->GetElementById("l1"); e; e = e->GetNextSibling()) {
        if (e->IsTextNode()) continue;
        const int top = int(std::floor(e->GetAbsoluteOffset(BoxArea::Border).y));
        const int bottom = int(std::ceil(top + e->GetBox().GetSize(BoxArea::Border).y));
        auto ours = ink_rows(p.ri.GetPixels().data(), top, bottom), theirs = ink_rows(want.rgba.data(), top, bottom);
        ASSERT_GE(theirs.first, 0) << e->GetId();
        EXPECT_EQ(ours, theirs) << "#" << e->GetId() << ": glyph rows (first, last)";
        ++lines;
    }
    EXPECT_EQ(lines, 14);
    auto f = rmltest::compare_with_browser(p.ri.GetPixels(), want,
                                           rmltest::text_mask(p.doc, rmltest::kBrowserWidth, rmltest::kBrowserHeight));
    std::printf("[ browser ] labels    outside text %.2f%% of %zu pixels, text regions %.2f%% of %zu\n",
                f.outside_percent(), f.outside, f.text_percent(), f.text);
    EXPECT_GE(f.outside_percent(), 99.5);
}
