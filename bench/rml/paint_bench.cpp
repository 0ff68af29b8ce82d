// Painting the 1,000-node benchmark document (target: geometry for all of it under 1 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "Rml/Core.h"
#include "Rml/CpuRenderInterface.h"
#include "Rml/ElementDocument.h"
#include "Rml/RenderInterface.h"

namespace {

// Takes the geometry and draws nothing, so the figures are the toolkit's own work.
struct NullInterface : Rml::RenderInterface {
    // Geometry and textures draw from one counter that starts at 1, so no handle is zero and no
    // two are equal.
    uintptr_t next = 1;
    uint64_t vertices = 0, draws = 0;
    Rml::CompiledGeometryHandle CompileGeometry(const Rml::Vertex*, int nv, const int*, int) override {
        vertices += uint64_t(nv);
        return next++;
    }
    void RenderGeometry(Rml::CompiledGeometryHandle, Rml::Vector2f, Rml::TextureHandle) override { ++draws; }
    void ReleaseGeometry(Rml::CompiledGeometryHandle) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(Rml::Rectanglei) override {}
    bool LoadTexture(Rml::TextureHandle& t, Rml::Vector2i& d, const Rml::String&) override {
        // Reports a 24 x 24 image without opening a file, so the document's icon.png need not
        // exist.
        t = next++, d = {24, 24};
        return true;
    }
    bool GenerateTexture(Rml::TextureHandle& t, const uint8_t*, Rml::Vector2i) override {
        t = next++;
        return true;
    }
    void ReleaseTexture(Rml::TextureHandle) override {}
    void SetTransform(const Rml::Matrix4f*) override {}
};

std::string document() {
    std::string r = "<rml><head><style>"
                    "body { font-family: \"Inter Variable\"; font-size: 16dp; line-height: 20dp; color: #f2f2f2;"
                    " width: 100%; height: 100%; }"
                    "div { display: block; } .list { display: flex; flex-direction: column; padding: 8dp; gap: 4dp;"
                    " overflow: auto; height: 100%; }"
                    ".row { display: flex; align-items: center; padding: 4dp 12dp; border-bottom: 1dp #444;"
                    " background-color: #202020; border-radius: 4dp; }"
                    ".label { flex: 1 1 auto; } .value { width: 120dp; text-align: right; }"
                    ".btn { display: flex; padding: 6dp 16dp; margin-left: 8dp; border: 1dp #a7bff1;"
                    " border-radius: 8dp; } .icon { width: 24dp; height: 24dp; margin-left: 8dp; }"
                    "</style></head><body><div class=\"list\">";
    // Each row has ten nodes: the row, the label and its text, the value and its text, the button,
    // its span and that span's text, the image and the spacer. A hundred rows make the 1,000.
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i);
        r += "<div class=\"row\"><div class=\"label\">Option number " + n + "</div><div class=\"value\">Value " + n +
             "</div><button class=\"btn\"><span>Change</span></button><img class=\"icon\" src=\"icon.png\"/>"
             "<div class=\"spacer\"/></div>";
    }
    return r + "</div></body></rml>";
}

struct Doc {
    Rml::Context* context;
    Doc() {
        // The static loads the font once per process, however many Doc objects are built.
        static bool font =
            Rml::LoadFontFace("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", false, "Inter Variable");
        (void)font;
        static int n = 0;
        // The harness may run a benchmark function several times, each with a new Doc, so the
        // counter keeps context names distinct.
        context = Rml::CreateContext("paint" + std::to_string(n++), {1920, 4000});
        context->LoadDocumentFromMemory(document())->Show();
        // Resolves style and layout up front, so that the Render calls that follow are left with
        // painting.
        context->Update();
    }
    ~Doc() { Rml::RemoveContext(context->GetName()); }
};

// A frame where nothing changed: cached geometry is drawn again.
void BM_PaintUnchanged(benchmark::State& state) {
    Doc d;
    NullInterface ri;
    d.context->SetRenderInterface(&ri);
    // This first frame compiles the geometry outside the timed loop.
    d.context->Render();
    for (auto _ : state) d.context->Render();
    // The extra one stands for the warm-up frame, whose draws were counted too: 1,000 iterations
    // mean 1,001 frames.
    state.counters["draws_per_frame"] = double(ri.draws) / double(state.iterations() + 1);
    // ri is declared after d and so is destroyed first. The context must let go of it before that
    // happens.
    d.context->SetRenderInterface(nullptr);
    Rml::ReleaseRenderResources(&ri);
}
BENCHMARK(BM_PaintUnchanged)->Unit(benchmark::kMicrosecond);

// Every element's geometry made anew (the interface changes each frame, so no cache holds).
void BM_PaintAllGeometry(benchmark::State& state) {
    Doc d;
    NullInterface a, b;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // Alternating between two interfaces means that each frame meets a different one from the
        // frame before.
        d.context->SetRenderInterface(flip ? &a : &b);
        d.context->Render();
    }
    // Each frame compiles into only one of the two, so their sum is the total. There is no warm-up
    // frame here, so the divisor is the plain iteration count.
    state.counters["vertices_per_frame"] = double(a.vertices + b.vertices) / double(state.iterations());
    d.context->SetRenderInterface(nullptr);
    Rml::ReleaseRenderResources(&a);
    Rml::ReleaseRenderResources(&b);
}
BENCHMARK(BM_PaintAllGeometry)->Unit(benchmark::kMicrosecond);

// 1,000 elements (100 cards of ten) painted by the reference painter at 640x480, with the cards
// and a group inside each at an opacity below one (arg 1) or all opaque (arg 0). Target: the
// layers of group opacity cost no more than twice the opaque frame.
std::string cards(bool opacity) {
    std::string r = "<rml><head><style>"
                    "body { width: 640px; height: 480px; background-color: #202428; }"
                    "div { display: block; } .card { position: absolute; width: 56px; height: 40px;"
                    " background-color: #3a78e0; border: 1px #9ab; border-radius: 6px; }"
                    ".dot { position: absolute; width: 10px; height: 10px; border-radius: 5px;"
                    " background-color: #f0c030; } .inner { position: absolute; left: 4px; top: 22px;"
                    " width: 48px; height: 14px; background-color: #e04060; }";
    // The inner group lies inside the card, so the layers nest two deep, with 200 translucent
    // groups per frame. What lies in an inner group ends at 0.8 * 0.5 = 0.4 of its own opacity.
    if (opacity) r += ".card { opacity: 0.8; } .inner { opacity: 0.5; }";
    r += "</style></head><body>";
    for (int i = 0; i < 100; ++i) {
        // Cards form a 10 by 10 grid: card 37 sits at left 4 + 7 * 63 = 445 and top 4 + 3 * 47 =
        // 145. The last card starts at 571, 427 and, with its borders, ends at 629, 469, so
        // nothing is clipped by the 640 x 480 frame.
        r += "<div class=\"card\" style=\"left: " + std::to_string(4 + (i % 10) * 63) +
             "px; top: " + std::to_string(4 + (i / 10) * 47) + "px;\">";
        // Dots are 10px wide on a step of 8px, so neighbours overlap by 2px. The sixth ends at
        // 53px, inside the 56px card.
        for (int k = 0; k < 6; ++k)
            r += "<div class=\"dot\" style=\"left: " + std::to_string(3 + k * 8) + "px; top: 3px;\"></div>";
        r += "<div class=\"inner\"><div class=\"dot\" style=\"left: 2px; top: 2px;\"></div>"
             "<div class=\"dot\" style=\"left: 30px; top: 2px;\"></div></div></div>";
    }
    return r + "</body></rml>";
}

void BM_PaintCardsOpacity(benchmark::State& state) {
    static bool font = Rml::LoadFontFace("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", false, "Inter Variable");
    (void)font;
    static int n = 0;
    Rml::Context* context = Rml::CreateContext("cards" + std::to_string(n++), {640, 480});
    context->LoadDocumentFromMemory(cards(state.range(0) != 0))->Show();
    context->Update();
    // The painter's size matches the context's, so the whole layout lands in its buffer.
    Rml::CpuRenderInterface ri(640, 480);
    context->SetRenderInterface(&ri);
    for (auto _ : state) {
        // The clear is timed in both variants, and it starts every frame from the same opaque
        // black.
        ri.Clear({0, 0, 0, 255});
        context->Render();
    }
    // Detached while ri is still alive, and before the context is removed.
    context->SetRenderInterface(nullptr);
    Rml::RemoveContext(context->GetName());
}
BENCHMARK(BM_PaintCardsOpacity)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
