// Style resolution and layout of a 1,000-node document (targets: full pass < 1 ms, a
// relayout after a width change < 0.5 ms, a colour-only change < 0.1 ms, also when inherited from
// the body).
#include <benchmark/benchmark.h>

#include <string>

#include "Rml/Core.h"

namespace {

const char* sheet = R"(
body { font-family: "Inter Variable"; font-size: 16dp; line-height: 20dp; color: #f2f2f2; width: 100%; height: 100%; }
body.big { font-size: 17dp; }
body.tint { color: #ccc; }
div { display: block; }
.list { display: flex; flex-direction: column; padding: 8dp; gap: 4dp; overflow: auto; height: 100%; }
.row { display: flex; flex-direction: row; align-items: center; padding: 4dp 12dp; border-bottom-width: 1dp; }
.row:hover { background-color: #1d5de2; }
.label { flex: 1 1 auto; }
.value { width: 120dp; text-align: right; }
.btn { display: flex; justify-content: center; padding: 6dp 16dp; margin-left: 8dp; border: 1dp #a7bff1; }
.icon { width: 24dp; height: 24dp; margin-left: 8dp; }
.spacer { width: 8dp; }
)";

// 100 rows of 10 nodes each (elements and text nodes): 1,000 nodes under the list.
std::string markup() {
    std::string r = "<div class=\"list\">";
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i);
        r += "<div class=\"row\" id=\"row" + n + "\"><div class=\"label\">Option number " + n +
             "</div><div class=\"value\">Value " + n +
             "</div><button class=\"btn\"><span>Change</span></button>"
             "<img class=\"icon\"/><div class=\"spacer\"/></div>";
    }
    return r + "</div>";
}

struct Doc {
    Rml::Context* context;
    Rml::ElementDocument* doc;
    Doc() {
        static bool font =
            Rml::LoadFontFace("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", false, "Inter Variable");
        (void)font;
        static int n = 0;
        context = Rml::CreateContext("bench" + std::to_string(n++), {1920, 1080});
        context->SetDensityIndependentPixelRatio(1.0f);
        doc = context->LoadDocumentFromMemory("<rml><head><style>" + std::string(sheet) + "</style></head><body>" +
                                              markup() + "</body></rml>");
        doc->Show();
        context->Update();
    }
    ~Doc() { Rml::RemoveContext(context->GetName()); }
};

// Every element restyled and laid out: an inherited font size changes on the body.
void BM_FullStyleAndLayout(benchmark::State& state) {
    Doc d;
    bool big = false;
    for (auto _ : state) {
        big = !big;
        d.doc->SetClass("big", big);
        d.context->Update();
    }
    state.counters["elements_laid_out"] = double(d.context->GetLayoutStatistics().last_layout_count);
    state.counters["elements_styled"] = double(d.context->GetLayoutStatistics().last_style_count);
}
BENCHMARK(BM_FullStyleAndLayout)->Unit(benchmark::kMicrosecond);

// A colour-only change of one element: restyle of that element, no layout.
void BM_ColourChange(benchmark::State& state) {
    Doc d;
    Rml::Element* row = d.doc->GetElementById("row50");
    bool red = false;
    for (auto _ : state) {
        red = !red;
        row->SetProperty(Rml::PropertyId::BackgroundColor,
                         Rml::Property(red ? Rml::Colourb(255, 0, 0) : Rml::Colourb(0, 0, 255)));
        d.context->Update();
    }
    state.counters["elements_laid_out"] = double(d.context->GetLayoutStatistics().last_layout_count);
}
BENCHMARK(BM_ColourChange)->Unit(benchmark::kMicrosecond);

// A hover state whose rule only changes a colour.
void BM_HoverColourRule(benchmark::State& state) {
    Doc d;
    Rml::Element* row = d.doc->GetElementById("row50");
    bool on = false;
    for (auto _ : state) {
        on = !on;
        row->SetPseudoClass("hover", on);
        d.context->Update();
    }
    state.counters["elements_laid_out"] = double(d.context->GetLayoutStatistics().last_layout_count);
}
BENCHMARK(BM_HoverColourRule)->Unit(benchmark::kMicrosecond);

// A full relayout: the context gets narrower or wider, every box is laid out again.
void BM_RelayoutAfterWidthChange(benchmark::State& state) {
    Doc d;
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        d.context->SetDimensions({narrow ? 1900 : 1920, 1080});
        d.context->Update();
    }
    state.counters["elements_laid_out"] = double(d.context->GetLayoutStatistics().last_layout_count);
}
BENCHMARK(BM_RelayoutAfterWidthChange)->Unit(benchmark::kMicrosecond);

// An inherited colour change on the body: every element restyled, none laid out.
void BM_InheritedColourOnBody(benchmark::State& state) {
    Doc d;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        d.doc->SetClass("tint", on);
        d.context->Update();
    }
    state.counters["elements_laid_out"] = double(d.context->GetLayoutStatistics().last_layout_count);
}
BENCHMARK(BM_InheritedColourOnBody)->Unit(benchmark::kMicrosecond);

// Parsing, first style resolution and layout of the whole document.
void BM_LoadDocument(benchmark::State& state) {
    for (auto _ : state) {
        Doc d;
        benchmark::DoNotOptimize(d.doc);
    }
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
