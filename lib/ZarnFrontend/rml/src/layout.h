// The layout pass, shared by its parts: layout.cpp formats a box (its size, intrinsic and
// replaced sizes, what depends on its height, absolute positioning, overflow) and hands its
// content to the formatting context it holds: layout_block.cpp (block flow, margin collapsing),
// layout_inline.cpp (text runs, line breaking, inline boxes) or layout_flex.cpp (flexbox).
// Every element keeps its last constraint and size; a clean element asked again with the same
// constraint is not laid out again, so a change only redoes its own chain of ancestors.
#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "Rml/Element.h"
#include "engine.h"
#include "text_util.h"

namespace Rml {

namespace layout {

using Display = Style::Display;
using LT = LengthValue::Type;

inline float resolve(const LengthValue& v, float base, float fallback = 0) {
    switch (v.type) {
    case LT::Length: return v.value;
    case LT::Percent: return base >= 0 ? v.value * base / 100.f : fallback;
    default: return fallback;
    }
}

inline bool definite(const LengthValue& v, float base) {
    return v.type == LT::Length || (v.type == LT::Percent && base >= 0);
}

inline bool is_inline_level(const Element* e) {
    if (e->IsTextNode()) return true;
    Display d = e->GetComputedValues().layout.display;
    return d == Display::Inline || d == Display::InlineBlock || d == Display::InlineFlex || d == Display::InlineTable;
}

// Images and form controls are boxes of their own even when inline.
inline bool is_replaced(const Element* e) {
    const String& t = e->GetTagName();
    return t == "img" || t == "svg" || t == "input" || t == "select" || t == "textarea" || t == "button";
}

inline bool is_out_of_flow(const Element* e) {
    auto p = e->GetComputedValues().layout.position;
    return p == Style::Position::Absolute || p == Style::Position::Fixed;
}

inline bool is_blank_text(const Element* e) {
    auto* t = static_cast<const ElementText*>(e);
    for (char c : t->GetText())
        if (!text::is_space(c)) return false;
    return true;
}

// Flex containers and their main axis.
inline bool is_flex(const Element* e) {
    auto d = e->GetComputedValues().layout.display;
    return d == Display::Flex || d == Display::InlineFlex;
}
inline bool row_axis(const ComputedValues::Layout& l) {
    return l.flex_direction == Style::FlexDirection::Row || l.flex_direction == Style::FlexDirection::RowReverse;
}

struct FontInfo {
    font::FaceHandle face;
    font::Metrics m;
    float lead_above, lead_below; // the leading split around the glyphs
    float above() const { return m.ascent + lead_above; }
    float below() const { return m.descent + lead_below; }
};

inline FontInfo font_of(const ComputedValues& cv) {
    auto& t = cv.text;
    FontInfo f;
    f.face = font::find_face(t.font_family, t.font_weight, t.font_style);
    f.m = font::metrics(f.face, t.font_size);
    // As browsers split it: the half above is floored to a whole pixel (on 1/64 px units), so that
    // an odd leading puts the extra pixel below and glyphs sit as high as the browser's.
    const float leading = std::round((t.line_height - (f.m.ascent + f.m.descent)) * 64) / 64;
    f.lead_above = std::floor(leading / 2);
    f.lead_below = leading - f.lead_above;
    return f;
}

inline float measure(const FontInfo& f, const ComputedValues& cv, std::string_view s) {
    auto& t = cv.text;
    return font::measure(f.face, t.font_size, t.font_weight, t.font_style, s, t.letter_spacing);
}

struct InlineItem; // one piece of an inline run (layout_inline.cpp)

} // namespace layout

struct LayoutPass {
    Context& ctx;
    uint32_t count = 0;

    static const ComputedValues::Layout& L(const Element* e) { return e->GetComputedValues().layout; }

    // Margins (auto as 0), borders and paddings into the box.
    void edges(Element* e, float cbw) {
        auto& l = L(e);
        for (int i = 0; i < 4; ++i) {
            e->box_.margin[i] = layout::resolve(l.margin[i], cbw);
            e->box_.padding[i] = std::max(0.f, layout::resolve(l.padding[i], cbw));
            e->box_.border[i] = l.border[i];
        }
    }
    static float pb_x(const Element* e) {
        auto& b = e->box_;
        return b.padding[1] + b.padding[3] + b.border[1] + b.border[3];
    }
    static float pb_y(const Element* e) {
        auto& b = e->box_;
        return b.padding[0] + b.padding[2] + b.border[0] + b.border[2];
    }
    // A size property as a border-box size; -1 when auto or not resolvable.
    float border_size(const Element* e, const LengthValue& v, float base, bool horizontal) {
        if (!layout::definite(v, base)) return -1;
        float s = layout::resolve(v, base);
        if (L(e).box_sizing == Style::BoxSizing::ContentBox) s += horizontal ? pb_x(e) : pb_y(e);
        return s;
    }
    // A border-box size held by min- and max-width (horizontal) or -height, never below the
    // padding and border.
    float clamp_size(const Element* e, float s, float base, bool horizontal) {
        auto& l = L(e);
        const LengthValue& max = horizontal ? l.max_width : l.max_height;
        float mx = border_size(e, max, base, horizontal);
        if (max.type != layout::LT::None && mx >= 0) s = std::min(s, mx);
        float mn = border_size(e, horizontal ? l.min_width : l.min_height, base, horizontal);
        if (mn >= 0) s = std::max(s, mn);
        return std::max(s, horizontal ? pb_x(e) : pb_y(e));
    }
    float clamp_w(const Element* e, float bw, float cbw) { return clamp_size(e, bw, cbw, true); }
    float clamp_h(const Element* e, float bh, float cbh) { return clamp_size(e, bh, cbh, false); }

    // ------------------------------------------------------------ boxes (layout.cpp)

    // The element's min- or max-content contribution: its own width, else its content, clamped.
    float intrinsic(Element* e, bool max_content);
    // Content width plus padding and border (percentages as 0), before min and max apply.
    float natural_width(Element* e, bool max_content, bool set_edges = true);
    // Natural content size of a replaced element (-1 where it has none) and its ratio (0: none);
    // false when it has no natural size at all and is sized like any box.
    struct Natural {
        float w = -1, h = -1, ratio = 0;
    };
    static bool natural(const Element* e, Natural& n);
    // Used border-box size of a replaced element (bw, bh: given border-box sizes, -1 when auto):
    // the natural size, or the other dimension through the ratio (CSS 2.1 10.3.2, 10.6.2), with
    // min and max applied so that the ratio holds where both were auto (10.4).
    Vector2f replaced_size(Element* e, const Natural& n, float bw, float bh, float cbw, float cbh);
    // Width of a vertical scroll bar that overflow: scroll always shows.
    static float fixed_bar(const Element* e, int axis);
    // Width of the content alone (plus padding and border), whatever the own width says.
    float content_width(Element* e, bool max_content);
    float outer_intrinsic(Element* c, bool max_content);
    void apply_relative(Element* e);
    // A flex container often lays an item out at its own height and then imposes that height, or
    // a taller one (stretching). When nothing inside depends on the height, the boxes inside stay.
    bool only_height_imposed(const Element* e, const LayoutConstraint& c) const;
    Vector2f format(Element* e, const LayoutConstraint& c);
    // Lays out what is inside e's border box of width bw (and height bh, -1: from the content);
    // bar_h is a horizontal scroll bar's part of the bottom padding.
    void format_inside(Element* e, const LayoutConstraint& c, float& bw, float& bh, float bar_h);
    // Whether the boxes inside e change with e's height (not counting e's own box).
    static bool depends_on_height(const Element* e);
    void hide(Element* e);
    void collect_absolutes(Element* e, std::vector<Element*>& out);
    // area: the containing block in cb's border box, when it is not cb's padding box.
    void layout_absolutes(Element* cb, const Rectanglef* area = nullptr);
    void measure_overflow(Element* e);

    // ------------------------------------------------------------ block flow (layout_block.cpp)

    // Baselines of the first and last line box, from the block's border-box top; -1: none.
    struct Baselines {
        float first = -1, last = -1;
    };
    // Adjoining margins: the largest positive one plus the most negative one.
    struct Margins {
        float pos = 0, neg = 0;
        void add(float m) {
            if (m > 0)
                pos = std::max(pos, m);
            else
                neg = std::min(neg, m);
        }
        float value() const { return pos + neg; }
    };
    // A block's flow of boxes and lines while its children are laid out (in its border box).
    struct Flow {
        float cx, cw, ch;    // content box left, width and height (-1: automatic)
        bool collapse_top;   // the first margins pass out through the top
        float y;             // below the last box or line
        Margins pending;     // margins adjoining the next box
        bool at_top = true;  // nothing but boxes that collapse through so far
        float top_out = 0;   // the margins passing out through the top
        Baselines baselines; // the first and last line's
        // Where lines would start: below the pending margins, unless those pass out through the top.
        float line_top() const { return y + (collapse_top && at_top ? 0 : pending.value()); }
    };
    // Margin collapsing with the first and last child: top_out/bottom_out receive the child
    // margins that pass through (only when collapse_top/collapse_bottom allow it). `empty` tells
    // whether no line box and no box that does not collapse through was laid out.
    float layout_block(Element* e, float cw, float ch, bool collapse_top, bool collapse_bottom, float& top_out,
                       float& bottom_out, bool& empty);
    // Lines laid out in the flow from its line_top() down to `bottom`.
    static void flow_lines(Flow& f, float bottom, const Baselines& lines);
    // A block-level child in the flow; in_inline: it stands inside an inline element, whose
    // layout turns its offset (left in the block's coordinates) into one from its parent.
    void flow_block(Flow& f, Element* c, bool in_inline);
    // A block in normal flow that is no formatting-context root shares margins with its children.
    bool shares_margins(const Element* e);

    // ------------------------------------------------------------ inline runs (layout_inline.cpp)

    // The node's words and spaces, white space handled per its white-space value.
    static const TextRun& text_run(ElementText* e);
    // Breaks the run into items; white space handled per the owner's white-space value.
    void collect_items(Element* e, std::vector<layout::InlineItem>& items, bool& last_space);
    float inline_intrinsic(const std::vector<Element*>& run, bool max_content);
    struct Placed {
        size_t item;
        float x;
        float baseline = 0; // the item's own, in the block's coordinates
    };
    // Lays out a run of inline-level children of `block` in lines of `width`, starting at
    // (ox, oy) in the block's border-box coordinates. Returns the height of the lines. Given the
    // block's flow, block-level boxes inside inline ones go into it between the lines, and the
    // lines are handed to it (oy must then be its line_top()).
    float layout_inline(Element* block, const std::vector<Element*>& run, float ox, float oy, float width,
                        Baselines* baselines = nullptr, Flow* flow = nullptr);
    void clear_inline(Element* e);
    // Positions are first kept in the block's border-box coordinates (in `boxes` and the
    // fragments); finish_inline turns them into offsets relative to each parent.
    struct LineBox {
        float left, top, bottom;
        bool empty; // nothing shows: the inline boxes on it get no piece
    };
    void place_line(std::vector<layout::InlineItem>& items, const std::vector<Placed>& line, float ox, LineBox lb,
                    std::vector<std::pair<Element*, Rectanglef>>& boxes);
    // Turns block coordinates into parent-relative offsets for the run's nodes.
    void finish_inline(Element* block, const std::vector<Element*>& run,
                       const std::vector<std::pair<Element*, Rectanglef>>& boxes);

    // ------------------------------------------------------------ flexbox (layout_flex.cpp)

    // Lays out the items of flex container e (content box cw x ch, ch -1 when automatic, with
    // min_ch..max_ch the limits of an automatic height). Returns the content height.
    float layout_flex(Element* e, float cw, float ch, float min_ch, float max_ch);
    // The static position of an absolutely positioned child of a flex container: placed as if
    // it were the container's only item (size s, border box).
    void flex_static_position(Element* a, Vector2f s);
};

} // namespace Rml
