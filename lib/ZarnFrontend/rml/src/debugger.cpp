// The debugger overlay: box outlines and the element tree, drawn after the documents.
#include "Rml/Debugger.h"

#include <algorithm>
#include <functional>

#include "paint.h"

namespace Rml {

namespace {

// One state serves the whole process, kept in a function-local static. The context pointer is not
// owned; the code here only compares it with the context being drawn and never follows it.
struct DebuggerState {
    Context* context = nullptr;
    bool visible = false;
};
DebuggerState& state() {
    static DebuggerState s;
    return s;
}

// Gives a line such as "div#menu.a.b 120x40". The class list is appended with its spaces turned
// into dots, one character for one, so its start is still s.size() - classes.size(), and the
// leading dot goes in there.
String describe(const Element* e) {
    String s = e->GetTagName();
    if (!e->GetId().empty()) s += "#" + e->GetId();
    String classes = e->GetClassNames();
    for (size_t i = 0; i < classes.size(); ++i) s += classes[i] == ' ' ? '.' : classes[i];
    if (!classes.empty()) s.insert(s.size() - classes.size(), ".");
    Vector2f size = e->GetBox().GetSize(BoxArea::Border);
    s += " " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
    return s;
}

// Depth first, a parent before its children, indented two spaces a level. The size test at the top
// also stops the remaining siblings at each level once max lines are reached.
void walk(const Element* e, int depth, std::vector<String>& out, size_t max) {
    if (out.size() >= max || e->IsTextNode()) return;
    out.push_back(String(size_t(depth) * 2, ' ') + describe(e));
    for (int i = 0; i < e->GetNumChildren(); ++i) walk(e->GetChild(i), depth + 1, out, max);
}

void outline(GeometryBuilder& g, Vector2f p, Vector2f s, Colourb c) {
    g.quad(p, {s.x, 1}, c);
    g.quad({p.x, p.y + s.y - 1}, {s.x, 1}, c);
    g.quad(p, {1, s.y}, c);
    g.quad({p.x + s.x - 1, p.y}, {1, s.y}, c);
}

} // namespace

bool Debugger::Initialise(Context* c) {
    if (!c) return false;
    state().context = c;
    return true;
}
bool Debugger::SetContext(Context* c) { return Initialise(c); }
void Debugger::Shutdown() { state() = {}; }
void Debugger::SetVisible(bool v) { state().visible = v; }
bool Debugger::IsVisible() { return state().visible; }

std::vector<String> Debugger::DescribeTree(Context* c, size_t max) {
    std::vector<String> out;
    if (!c) return out;
    Element* root = c->GetRootElement();
    for (int i = 0; i < root->GetNumChildren() && out.size() < max; ++i) {
        Element* d = root->GetChild(i);
        if (d->IsVisible()) walk(d, 0, out, max);
    }
    return out;
}

void debugger_render(Context& ctx, RenderInterface* ri) {
    auto& s = state();
    if (!s.visible || s.context != &ctx) return;
    GeometryBuilder lines, text;
    uint32_t page = 0;
    // Outlines of every shown element; the hovered one's areas filled.
    std::function<void(Element*)> boxes = [&](Element* e) {
        if (e->IsTextNode() || !e->IsVisible()) return;
        Vector2f p = e->GetAbsoluteOffset(BoxArea::Border);
        outline(lines, p, e->GetBox().GetSize(BoxArea::Border), {255, 64, 160, 160});
        for (int i = 0; i < e->GetNumChildren(); ++i) boxes(e->GetChild(i));
    };
    Element* root = ctx.GetRootElement();
    for (int i = 0; i < root->GetNumChildren(); ++i) boxes(root->GetChild(i));
    if (Element* h = ctx.GetHoverElement()) {
        const Box& b = h->GetBox();
        Vector2f border = h->GetAbsoluteOffset(BoxArea::Border);
        // The areas are filled from the outside in, so each translucent inner fill blends over the
        // outer ones. Box positions count from the border corner, hence the sum with border.
        lines.quad(border + b.GetPosition(BoxArea::Margin), b.GetSize(BoxArea::Margin), {240, 180, 60, 60});
        lines.quad(border, b.GetSize(BoxArea::Border), {250, 220, 80, 60});
        lines.quad(border + b.GetPosition(BoxArea::Padding), b.GetSize(BoxArea::Padding), {120, 200, 120, 60});
        lines.quad(border + b.GetPosition(BoxArea::Content), b.content, {80, 160, 240, 80});
    }
    // The tree panel on the left.
    ComputedValues cv;
    cv.text.font_size = 12;
    float lh = 15;
    // Keeps one row's height free but allows at least one line: a height of 600 gives 600 / 15 - 1
    // = 39 lines and a panel of at most 39 * 15 + 8 = 593.
    size_t max_lines = size_t(std::max(1.f, float(ctx.GetDimensions().y) / lh - 1));
    auto tree = Debugger::DescribeTree(&ctx, max_lines);
    float width = 260;
    lines.quad({0, 0}, {width, float(tree.size()) * lh + 8}, {20, 20, 28, 220});
    float y = 4 + 11;
    for (auto& l : tree) {
        GeometryBuilder run;
        uint32_t p = page;
        paint::text_run(cv, l, {6, y}, {230, 230, 230, 255}, run, p);
        // The text is drawn in one call with one atlas texture. The first run with geometry fixes
        // the page, and a later run that lands on another page is left out.
        if (!run.empty() && (text.empty() || p == page)) {
            page = p;
            int at = int(text.vertices.size());
            text.vertices.insert(text.vertices.end(), run.vertices.begin(), run.vertices.end());
            // A run's indices count from its own first vertex; with 8 vertices already in text,
            // index 2 becomes 10.
            for (int i : run.indices) text.indices.push_back(at + i);
        }
        y += lh;
    }
    // Resets what the documents may have left set, so the overlay is neither clipped nor moved.
    ri->EnableScissorRegion(false);
    ri->SetTransform(nullptr);
    // Lines go first, so the tree's text lies on top of the panel quad.
    for (auto* g : {&lines, &text}) {
        if (g->empty()) continue;
        CompiledGeometryHandle h =
            ri->CompileGeometry(g->vertices.data(), int(g->vertices.size()), g->indices.data(), int(g->indices.size()));
        ri->RenderGeometry(h, {0, 0}, g == &text ? paint::atlas_texture(ri, page) : 0);
        ri->ReleaseGeometry(h);
    }
}

} // namespace Rml
