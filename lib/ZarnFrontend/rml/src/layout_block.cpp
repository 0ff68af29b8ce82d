// Layout of block flow: a block's in-flow children stacked with their margins collapsing,
// and the runs of inline content between them laid out in lines (layout_inline.cpp).
#include <algorithm>

#include "Rml/ElementDocument.h"
#include "layout.h"

namespace Rml {

using namespace layout;

float LayoutPass::layout_block(Element* e, float cw, float ch, bool collapse_top, bool collapse_bottom, float& top_out,
                               float& bottom_out, bool& empty) {
    const float cy = e->box_.border[0] + e->box_.padding[0];
    Flow f{e->box_.border[3] + e->box_.padding[3], cw, ch, collapse_top, cy, {}, true, 0, {}};
    std::vector<Element*> run;
    auto flush = [&] {
        if (run.empty()) return;
        layout_inline(e, run, f.cx, f.line_top(), cw, nullptr, &f);
        run.clear();
    };
    for (auto& cp : e->children_) {
        Element* c = cp.get();
        if (L(c).display == Display::None) {
            hide(c);
            continue;
        }
        if (is_out_of_flow(c)) {
            // Where it would be in flow: in the line when inline content comes before it.
            if (!run.empty())
                run.push_back(c);
            else
                c->static_pos_ = {f.cx, f.line_top()};
            continue;
        }
        if (is_inline_level(c)) {
            run.push_back(c);
            continue;
        }
        flush();
        flow_block(f, c, false);
    }
    flush();
    float y = f.y;
    empty = f.at_top;
    top_out = f.top_out, bottom_out = 0;
    if (f.at_top && collapse_top) {
        top_out = f.pending.value();
        bottom_out = collapse_bottom ? f.pending.value() : 0;
    } else if (collapse_bottom) {
        bottom_out = f.pending.value();
    } else {
        y += f.pending.value();
    }
    e->baseline_ = f.baselines.last;
    e->first_baseline_ = f.baselines.first;
    return y - cy;
}

void LayoutPass::flow_lines(Flow& f, float bottom, const Baselines& lines) {
    if (f.collapse_top && f.at_top) f.top_out = f.pending.value();
    f.y = bottom;
    f.pending = {};
    f.at_top = false;
    f.baselines.last = lines.last;
    if (f.baselines.first < 0) f.baselines.first = lines.first;
}

void LayoutPass::flow_block(Flow& f, Element* c, bool in_inline) {
    LayoutConstraint con{f.cw, f.ch};
    Vector2f s = format(c, con);
    auto& cl = L(c);
    auto& b = c->box_;
    // Auto horizontal margins take the space left (both: centred).
    float rest = f.cw - s.x - b.margin[1] - b.margin[3];
    bool la = cl.margin[3].IsAuto(), ra = cl.margin[1].IsAuto();
    if (la && ra)
        b.margin[3] += rest / 2, b.margin[1] += rest / 2;
    else if (la)
        b.margin[3] += rest;
    else if (ra)
        b.margin[1] += rest;
    if (c->collapse_through_) {
        // Its own margins join the ones around it; its box sits below the margins above.
        Margins above = f.pending;
        above.add(b.margin[0]);
        c->offset_ = {f.cx + b.margin[3], f.y + (f.collapse_top && f.at_top ? 0 : above.value())};
        if (!in_inline) apply_relative(c);
        f.pending.add(b.margin[0]);
        f.pending.add(b.margin[2]);
        return;
    }
    f.pending.add(b.margin[0]);
    float gap = f.pending.value();
    if (f.collapse_top && f.at_top) {
        f.top_out = gap; // the first child's top margin becomes the parent's
        gap = 0;
    }
    f.at_top = false;
    f.y += gap;
    c->offset_ = {f.cx + b.margin[3], f.y};
    if (!in_inline) apply_relative(c);
    if (c->baseline_ >= 0) f.baselines.last = f.y + c->baseline_;
    if (f.baselines.first < 0 && c->first_baseline_ >= 0) f.baselines.first = f.y + c->first_baseline_;
    f.y += s.y;
    f.pending = {};
    f.pending.add(b.margin[2]);
}

bool LayoutPass::shares_margins(const Element* e) {
    auto& l = L(e);
    // The document is the body: as in a browser, it shares margins with its children. It is laid
    // out as a block under the initial display value too.
    const bool block =
        l.display == Display::Block || (l.display == Display::Inline && dynamic_cast<const ElementDocument*>(e));
    if (!block || !e->parent_) return false;
    if (l.overflow_x != Style::Overflow::Visible || l.overflow_y != Style::Overflow::Visible) return false;
    if (is_out_of_flow(e)) return false;
    auto pd = L(e->parent_).display;
    return pd != Display::Flex && pd != Display::InlineFlex;
}

} // namespace Rml
