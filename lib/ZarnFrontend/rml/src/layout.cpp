// Layout: formatting a box (its size from the constraint, intrinsic and replaced sizes, what
// hangs on its height), absolute positioning, overflow, and the pass over a context's documents.
// The formatting contexts are in layout_block.cpp, layout_inline.cpp and layout_flex.cpp.
#include <algorithm>
#include <cmath>
#include <functional>

#include "Rml/ElementDocument.h"
#include "Rml/RenderInterface.h"
#include "layout.h"
#include "scroll.h"

namespace Rml {

using namespace layout;

namespace {

// Joins two touching margins into one. Two positive ones give the larger (20 and 10 give 20), two
// negative ones the more negative (-20 and -10 give -20), and mixed signs add up (20 and -5 give
// 15).
float collapse_margins(float a, float b) {
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
}

} // namespace

// ------------------------------------------------------------ intrinsic widths (border box)

float LayoutPass::intrinsic(Element* e, bool max_content) {
    // Percentages count as 0 here; the laid-out box must survive the measurement.
    const Box saved = e->box_;
    edges(e, 0);
    auto& l = L(e);
    // The edges were set just above, so natural_width is told not to set them again. A fixed
    // length skips measuring the contents, but the min and max limits below still apply to it.
    float w = l.width.type == LT::Length ? border_size(e, l.width, 0, true) : natural_width(e, max_content, false);
    w = clamp_w(e, w, -1);
    e->box_ = saved;
    return w;
}

// Measures the contents once and keeps the result on the element; a negative cache value means not
// measured yet. Pass set_edges as false when the edges are already resolved against 0, as
// intrinsic does. Otherwise they are set here for the measurement and the box is put back
// afterwards.
float LayoutPass::natural_width(Element* e, bool max_content, bool set_edges) {
    float& cache = max_content ? e->max_content_ : e->min_content_;
    if (cache >= 0) return cache;
    if (!set_edges) return cache = content_width(e, max_content);
    const Box saved = e->box_;
    edges(e, 0);
    cache = content_width(e, max_content);
    e->box_ = saved;
    return cache;
}

// ------------------------------------------------------------ replaced elements

bool LayoutPass::natural(const Element* e, Natural& n) {
    if (e->IsTextNode()) return false;
    const String& tag = e->GetTagName();
    const ComputedValues& cv = e->GetComputedValues();
    n = {};
    // A missing, non-numeric, zero, negative or over-large attribute gives the fallback, not the
    // nearest limit: a size of 5000 on a text input counts as 20.
    auto count = [&](const char* name, long fallback) {
        const String* v = e->GetAttribute(name);
        long k = v ? std::strtol(v->c_str(), nullptr, 10) : 0;
        return float(k > 0 && k <= 1000 ? k : fallback);
    };
    auto char_width = [&] { return measure(font_of(cv), cv, "0"); };
    if (tag == "img" || tag == "svg") {
        const String* src = e->GetAttribute("src");
        Vector2f s;
        if (src && !src->empty() && ImageSize(tag == "svg" ? SvgSourcePath(e, *src) : *src, s))
            n = {s.x, s.y, s.x / s.y};
        else
            n = {0, 0}; // a missing or broken picture takes no room, as browsers show it
        return true;
    }
    if (tag == "input") {
        String type = e->GetAttribute("type", String("text"));
        if (type == "checkbox" || type == "radio")
            n = {13, 13}; // the usual browser box
        else if (type == "range")
            n = {129, 16};
        else if (type == "submit" || type == "button")
            return false; // sized by its label
        else
            n = {count("size", 20) * char_width(), cv.text.line_height};
        return true;
    }
    if (tag == "textarea") {
        n = {count("cols", 20) * char_width(), count("rows", 2) * cv.text.line_height};
        return true;
    }
    if (tag == "select") {
        // The widest option, and room for the arrow.
        FontInfo f = font_of(cv);
        float widest = 0;
        // Gathers the text at any depth below an option, so words inside nested elements count
        // towards its width.
        std::function<void(const Element*, String&)> text_of = [&](const Element* x, String& out) {
            for (int i = 0; i < x->GetNumChildren(true); ++i) {
                const Element* c = x->GetChild(i);
                if (c->IsTextNode())
                    out += static_cast<const ElementText*>(c)->GetText();
                else
                    text_of(c, out);
            }
        };
        // Looks through elements that are not options, so options nested in a group are measured
        // too. It does not descend into an option for further options.
        std::function<void(const Element*)> visit = [&](const Element* x) {
            for (int i = 0; i < x->GetNumChildren(true); ++i) {
                const Element* c = x->GetChild(i);
                if (c->IsTextNode()) continue;
                if (c->GetTagName() == "option") {
                    String t;
                    text_of(c, t);
                    String one; // white space collapsed, as the option shows it
                    // Leading spaces are dropped and inner runs become one space, which leaves at
                    // most one trailing space to remove below: "  Red   car " is measured as "Red
                    // car".
                    for (char ch : t)
                        if (!text::is_space(ch))
                            one += ch;
                        else if (!one.empty() && one.back() != ' ')
                            one += ' ';
                    if (!one.empty() && one.back() == ' ') one.pop_back();
                    widest = std::max(widest, measure(f, cv, one));
                } else {
                    visit(c);
                }
            }
        };
        visit(e);
        // The arrow gets one font size of width: a widest option of 80 in a 16 pixel font makes
        // 96.
        n = {widest + cv.text.font_size, cv.text.line_height};
        return true;
    }
    return false;
}

// Takes and returns border-box sizes, where a negative bw or bh means automatic. The work in
// between is on the content box, because the natural size and its ratio describe the contents
// without padding and border.
Vector2f LayoutPass::replaced_size(Element* e, const Natural& n, float bw, float bh, float cbw, float cbh) {
    auto& l = L(e);
    const float px = pb_x(e), py = pb_y(e);
    float w = bw >= 0 ? std::max(0.f, bw - px) : -1, h = bh >= 0 ? std::max(0.f, bh - py) : -1;
    // Brings a min or max property down to the content box. A limit of none, or one that cannot be
    // resolved against its base, becomes the given neutral value and so has no effect.
    auto limit = [&](const LengthValue& v, float base, bool hor, float none) {
        if (v.type == LT::None) return none;
        float s = border_size(e, v, base, hor);
        return s < 0 ? none : std::max(0.f, s - (hor ? px : py));
    };
    const float minw = limit(l.min_width, cbw, true, 0), minh = limit(l.min_height, cbh, false, 0);
    // The maximum is raised to at least the minimum, so the minimum wins when the two conflict.
    // The std::clamp calls below also need this order, as their behaviour is undefined when the
    // low bound exceeds the high one.
    const float maxw = std::max(minw, limit(l.max_width, cbw, true, 1e30f));
    const float maxh = std::max(minh, limit(l.max_height, cbh, false, 1e30f));
    if (w < 0 && h < 0) {
        // A missing side comes from the other one and the ratio; with nothing to go by, the size
        // falls back to 300 by 150.
        const float ow = n.w >= 0 ? n.w : n.h >= 0 && n.ratio > 0 ? n.h * n.ratio : 300;
        const float oh = n.h >= 0 ? n.h : n.ratio > 0 ? ow / n.ratio : 150;
        w = ow, h = oh;
        if (n.ratio > 0 && ow > 0 && oh > 0) {
            // Too large both ways: the tighter limit sets the scale so that the ratio survives. A
            // 400 by 200 picture limited to 100 by 100 compares 0.25 with 0.5, takes the width 100
            // and gets the height 50.
            if (ow > maxw && oh > maxh) {
                if (maxw / ow <= maxh / oh)
                    w = maxw, h = std::max(minh, maxw * oh / ow);
                else
                    w = std::max(minw, maxh * ow / oh), h = maxh;
            } else if (ow < minw && oh < minh) {
                // Too small both ways: the larger growth factor is used so that both minimums are
                // met. A 10 by 20 picture with minimums of 40 by 40 needs factors 4 and 2, and
                // becomes 40 by 80.
                if (minw / ow <= minh / oh)
                    w = std::min(maxw, minh * ow / oh), h = minh;
                else
                    w = minw, h = std::min(maxh, minw * oh / ow);
            } else if (ow < minw && oh > maxh) {
                // The limits pull in opposite directions here and in the next case, so no scale
                // can satisfy both; each side takes its own limit and the ratio is given up.
                w = minw, h = maxh;
            } else if (ow > maxw && oh < minh) {
                w = maxw, h = minh;
            } else if (ow > maxw) {
                // With one side out of range, the other follows by the ratio until its own limit
                // stops it: 400 by 200 with a maximum width of 100 gives a height of 50, or 80 if
                // the minimum height is 80.
                w = maxw, h = std::max(maxw * oh / ow, minh);
            } else if (ow < minw) {
                w = minw, h = std::min(minw * oh / ow, maxh);
            } else if (oh > maxh) {
                w = std::max(maxh * ow / oh, minw), h = maxh;
            } else if (oh < minh) {
                w = std::min(minh * ow / oh, maxw), h = minh;
            }
        } else {
            // Without a ratio, or with a side of zero, there is nothing to scale by, so the sides
            // are limited independently.
            w = std::clamp(w, minw, maxw), h = std::clamp(h, minh, maxh);
        }
    } else if (w < 0) {
        // One side is given and the other follows from the ratio: a height of 50 at ratio 2 gives
        // a width of 100 before the limits. The given side stays as it is even if the limits
        // change the derived one.
        w = std::clamp(n.ratio > 0 ? h * n.ratio : n.w >= 0 ? n.w : 300, minw, maxw);
    } else if (h < 0) {
        h = std::clamp(n.ratio > 0 ? w / n.ratio : n.h >= 0 ? n.h : 150, minh, maxh);
    }
    return {w + px, h + py};
}

// Axis 0 is the vertical bar, which takes width and depends on overflow_y; axis 1 is the
// horizontal one. An auto bar counts as 0 here, since format adds it only after it has seen the
// contents overflow.
float LayoutPass::fixed_bar(const Element* e, int axis) {
    auto& l = L(e);
    return (axis == 0 ? l.overflow_y : l.overflow_x) == Style::Overflow::Scroll ? scroll::bar_thickness(e, axis) : 0;
}

// Returns a border-box width and expects the edges of e to be set already, since it adds padding
// and border from the box.
float LayoutPass::content_width(Element* e, bool max_content) {
    auto& l = L(e);
    float w;
    // The height is passed on because a picture with a set height and automatic width gets its
    // width from the ratio. The -1 bases say that no containing block size is known.
    if (Natural nat; natural(e, nat)) return replaced_size(e, nat, -1, border_size(e, l.height, -1, false), -1, -1).x;
    {
        float content = 0;
        bool flex = l.display == Display::Flex || l.display == Display::InlineFlex;
        bool row =
            l.flex_direction == Style::FlexDirection::Row || l.flex_direction == Style::FlexDirection::RowReverse;
        float gap = resolve(l.column_gap, -1);
        int n = 0;
        std::vector<Element*> run;
        // Neighbouring inline children share lines, so they are measured together as one run. A
        // block-level child ends the run, and the widest run or block decides.
        auto flush = [&] {
            if (run.empty()) return;
            content = std::max(content, inline_intrinsic(run, max_content));
            run.clear();
        };
        for (auto& cp : e->children_) {
            Element* c = cp.get();
            if (L(c).display == Display::None || is_out_of_flow(c)) continue;
            if (flex) {
                // White space between flex items makes no item, so it must add neither width nor a
                // gap.
                if (c->IsTextNode() && is_blank_text(c)) continue;
                float cw = c->IsTextNode() ? inline_intrinsic({c}, max_content) : outer_intrinsic(c, max_content);
                // Items in a row add up with gaps between them: 50 and 30 with a gap of 10 make
                // 90. In a column the widest item decides.
                if (row)
                    content += cw + (n ? gap : 0);
                else
                    content = std::max(content, cw);
                ++n;
            } else if (is_inline_level(c)) {
                run.push_back(c);
            } else {
                flush();
                content = std::max(content, outer_intrinsic(c, max_content));
            }
        }
        // Inline children after the last block are still waiting in the run.
        flush();
        // The always-shown bar is added by itself because the padding does not hold it yet; format
        // puts it there later.
        w = content + pb_x(e) + fixed_bar(e, 0);
    }
    return w;
}

// Adds the right and left margins to the border-box width. Sides are indexed top, right, bottom,
// left throughout, for insets as well as margins.
float LayoutPass::outer_intrinsic(Element* c, bool max_content) {
    float w = intrinsic(c, max_content);
    auto& l = L(c);
    return w + resolve(l.margin[1], -1) + resolve(l.margin[3], -1);
}

// ------------------------------------------------------------ boxes

void LayoutPass::apply_relative(Element* e) {
    auto& l = L(e);
    if (l.position != Style::Position::Relative) return;
    Element* p = e->parent_;
    float cbw = p ? p->box_.content.x : 0, cbh = p ? p->box_.content.y : -1;
    // When both sides are set, left wins over right and top over bottom: left 10 with right 30
    // moves the box 10 to the right. The shift is added to offset_, so this must run once after
    // the offset is set; a second call would move the box again.
    if (!l.inset[3].IsAuto())
        e->offset_.x += resolve(l.inset[3], cbw);
    else if (!l.inset[1].IsAuto())
        e->offset_.x -= resolve(l.inset[1], cbw);
    if (!l.inset[0].IsAuto())
        e->offset_.y += resolve(l.inset[0], cbh);
    else if (!l.inset[2].IsAuto())
        e->offset_.y -= resolve(l.inset[2], cbh);
}

// Tells whether the cached layout was made with a free height and the new constraint merely fixes
// one. The widths must match and nothing inside may depend on the height. cb_height and
// content_height are not compared, because a forced height takes precedence over both in format.
bool LayoutPass::only_height_imposed(const Element* e, const LayoutConstraint& c) const {
    const LayoutConstraint& k = e->cached_constraint_;
    return c.forced_height >= 0 && k.forced_height < 0 && !e->height_dependent_ && k.cb_width == c.cb_width &&
           k.forced_width == c.forced_width && k.shrink_to_fit == c.shrink_to_fit;
}

// Returns the border-box size of e and lays out its contents. Sizes in the constraint are
// border-box too, with a negative forced size meaning none. The width is settled first, since the
// automatic height follows from contents laid out in that width; the result is then cached with
// its constraint.
Vector2f LayoutPass::format(Element* e, const LayoutConstraint& c) {
    if (!e->layout_dirty_ && e->has_layout_) {
        if (e->cached_constraint_ == c) return e->cached_size_;
        if (only_height_imposed(e, c)) {
            // The imposed height is the one already found. The cached constraint is left alone, so
            // a later call with the free height also finds its answer in the cache.
            if (c.forced_height == e->cached_size_.y) return e->cached_size_;
            if (!is_flex(e)) { // a block: only its own box and what hangs on its height change
                e->box_.content.y = std::max(0.f, c.forced_height - pb_y(e));
                e->cached_size_.y = std::max(c.forced_height, pb_y(e));
                e->cached_constraint_ = c;
                // Absolute boxes may be placed from the bottom edge or stretched between top and
                // bottom, so they are laid out again. If e is static they belong to an ancestor,
                // which places them.
                if (L(e).position != Style::Position::Static) layout_absolutes(e);
                measure_overflow(e);
                return e->cached_size_;
            }
        }
    }
    // Cached answers return before this point, so the total that Update reports covers just the
    // boxes laid out afresh.
    ++count;
    auto& l = L(e);
    edges(e, c.cb_width);
    float bw;
    if (c.forced_width >= 0) {
        bw = c.forced_width;
    } else {
        float w = border_size(e, l.width, c.cb_width, true);
        if (w < 0) {
            float avail = c.cb_width - e->box_.margin[1] - e->box_.margin[3];
            // Shrink-to-fit takes the room available, but no more than the contents can use and no
            // less than they need. With contents between 80 and 300 wide, room for 200 gives 200,
            // room for 50 gives 80 and room for 500 gives 300.
            if (c.shrink_to_fit)
                bw = std::min(intrinsic(e, true), std::max(intrinsic(e, false), avail));
            else
                bw = avail;
        } else {
            bw = w;
        }
        bw = clamp_w(e, bw, c.cb_width);
    }
    // Padding and border are never squeezed, so the content width cannot go below zero. This holds
    // for a forced width as well.
    bw = std::max(bw, pb_x(e));
    // A forced height wins, and content_height ignores the height property. A negative result
    // means automatic: format_inside then finds the height from the contents and applies the
    // limits, which is why only a known height is clamped below.
    float bh = c.forced_height >= 0 ? c.forced_height
               : c.content_height   ? -1
                                    : border_size(e, l.height, c.cb_height, false);
    if (bh >= 0 && c.forced_height < 0) bh = clamp_h(e, bh, c.cb_height);
    if (Natural nat; natural(e, nat)) {
        // An automatic width was first filled with the room available, as for a block. A replaced
        // element takes its natural size instead, so that width is computed again and bw is not
        // passed on as given.
        const bool auto_w = c.forced_width < 0 && border_size(e, l.width, c.cb_width, true) < 0;
        if (auto_w || bh < 0) {
            Vector2f s = replaced_size(e, nat, auto_w ? -1 : bw, bh, c.cb_width, c.cb_height);
            if (auto_w) bw = s.x;
            if (bh < 0) bh = s.y;
        }
    }
    // Scroll bars take their room from the padding box's far edges (kept in the padding
    // there, where they are drawn): overflow: scroll always, auto once the content overflows.
    const float pad_right = e->box_.padding[1], pad_bottom = e->box_.padding[2];
    Vector2f bars{fixed_bar(e, 0), fixed_bar(e, 1)};
    const float given_h = bh;
    // A bar takes room and can cause the other one: a vertical bar narrows the contents, which may
    // then overflow sideways. Bars are added but never taken away between rounds, so the loop
    // cannot swing back and forth, and three rounds are enough for both.
    for (int round = 0;; ++round) {
        // format_inside writes the height it used into bh, so an automatic height has to be made
        // automatic again for the next round.
        bh = given_h;
        e->box_.padding[1] = pad_right + bars.x;
        e->box_.padding[2] = pad_bottom + bars.y;
        format_inside(e, c, bw, bh, bars.y);
        Vector2f need = bars;
        // The half pixel of tolerance keeps rounding in the measured sizes from bringing up a bar.
        if (l.overflow_y == Style::Overflow::Auto && bars.x == 0 && e->overflow_size_.y > e->GetClientHeight() + 0.5f)
            need.x = scroll::bar_thickness(e, 0);
        if (l.overflow_x == Style::Overflow::Auto && bars.y == 0 && e->overflow_size_.x > e->GetClientWidth() + 0.5f)
            need.y = scroll::bar_thickness(e, 1);
        if (need == bars || round == 2) break;
        bars = need;
    }
    // Kept for only_height_imposed, which uses it to decide whether a later change of height can
    // reuse this layout.
    e->height_dependent_ = depends_on_height(e);

    e->cached_constraint_ = c;
    e->cached_size_ = {bw, bh};
    e->has_layout_ = true;
    e->layout_dirty_ = false;
    return e->cached_size_;
}

// Lays out the contents for one choice of scroll bars. bw and bh are read and written: a negative
// bh comes back as the height used. bar_h is the horizontal bar's height, already included in the
// bottom padding.
void LayoutPass::format_inside(Element* e, const LayoutConstraint& c, float& bw, float& bh, float bar_h) {
    auto& l = L(e);
    bw = std::max(bw, pb_x(e));
    float cw = bw - pb_x(e);
    // A height of -1 tells the layout of the contents that it is automatic. The box shows 0 for it
    // until the final value is stored below.
    float ch = bh >= 0 ? std::max(0.f, bh - pb_y(e)) : -1;
    e->box_.content = {cw, ch >= 0 ? ch : 0};

    float used_h;
    bool bottom = false; // the last child's bottom margin joined e's
    const float own_bottom_margin = e->box_.margin[2];
    e->collapse_through_ = false;
    if (l.display == Display::Flex || l.display == Display::InlineFlex) {
        // Content-box limits of an automatic height, for the lines to stretch and align into.
        float mn = bh >= 0 ? ch : std::max(0.f, border_size(e, l.min_height, c.cb_height, false) - pb_y(e));
        float mx = bh >= 0 ? ch
                   : l.max_height.type != LT::None && definite(l.max_height, c.cb_height)
                       ? std::max(0.f, border_size(e, l.max_height, c.cb_height, false) - pb_y(e))
                       : 1e30f;
        // The caller asks for the height of the contents alone, so the min and max height must not
        // stretch or limit the lines.
        if (c.content_height && bh < 0) mn = 0, mx = 1e30f;
        used_h = layout_flex(e, cw, ch, mn, std::max(mn, mx));
        e->baseline_ = -1;
    } else {
        bool share = shares_margins(e);
        auto& b = e->box_;
        // A top border or padding separates the margin of e from that of its first child, so the
        // two join only where both are zero.
        bool top = share && b.border[0] == 0 && b.padding[0] == 0;
        // The last child's bottom margin passes through an automatic height (CSS 2.1 8.3.1); an
        // empty box of zero or automatic height and no min-height lets its own margins collapse
        // through it.
        const bool open_bottom = share && b.border[2] == 0 && b.padding[2] == 0;
        bottom = open_bottom && bh < 0;
        float top_m, bottom_m;
        bool empty = false;
        used_h = layout_block(e, cw, ch, top, bottom, top_m, bottom_m, empty);
        // The joined margin is stored on e, where its parent's layout can see it: 20 on e and 30
        // from the child make 30, not 50.
        if (top) b.margin[0] = collapse_margins(b.margin[0], top_m);
        if (bottom) b.margin[2] = collapse_margins(b.margin[2], bottom_m);
        e->collapse_through_ =
            top && open_bottom && resolve(l.min_height, c.cb_height) <= 0 && bh <= 0 && empty && used_h <= 0;
        if (l.overflow_x != Style::Overflow::Visible || l.overflow_y != Style::Overflow::Visible ||
            l.display == Display::InlineTable)
            e->baseline_ = -1; // such a box sits on its bottom margin edge
    }
    if (bh < 0) {
        if (c.content_height) {
            // The bottom padding already holds the bar, so it is not added again. The min and max
            // height are left out on purpose.
            bh = used_h + pb_y(e);
        } else {
            // min and max height hold the bar: it is measured out of the padding for them.
            e->box_.padding[2] -= bar_h;
            bh = clamp_h(e, used_h + pb_y(e) + bar_h, c.cb_height);
            e->box_.padding[2] += bar_h;
            // Where min- or max-height changes the height, browsers drop the margin that came
            // through.
            if (bottom && bh != used_h + pb_y(e) + bar_h) e->box_.margin[2] = own_bottom_margin;
        }
    }
    // Margins can meet through a box only while it has no height of its own; the final height may
    // be larger than what the contents used.
    if (e->collapse_through_ && bh > pb_y(e)) e->collapse_through_ = false;
    e->box_.content = {cw, std::max(0.f, bh - pb_y(e))};

    // This needs the final content size stored above, as insets count from the padding box. It
    // must also come before measure_overflow, which reads the offsets set here.
    if (l.position != Style::Position::Static || !e->parent_ || dynamic_cast<ElementDocument*>(e)) layout_absolutes(e);
    measure_overflow(e);
}

// Tells whether a change in the height of e could change what is inside it. A wrong false would
// let format keep a stale layout, while a needless true only costs another layout.
bool LayoutPass::depends_on_height(const Element* e) {
    auto& l = L(e);
    if (l.row_gap.IsPercent() || l.column_gap.IsPercent()) return true;
    if (dynamic_cast<const ElementDocument*>(e)) return true;
    // Whether an auto scroll bar shows hangs on the height.
    if (l.overflow_x == Style::Overflow::Auto || l.overflow_y == Style::Overflow::Auto) return true;
    // A percentage flex-basis is measured along the main axis, so it hangs on the height in a
    // column only.
    const bool column = is_flex(e) && !row_axis(l);
    for (auto& cp : e->children_) {
        const Element* c = cp.get();
        if (c->IsTextNode()) continue;
        auto& cl = L(c);
        if (cl.display == Display::None) continue;
        if (cl.height.IsPercent() || cl.min_height.IsPercent() || cl.max_height.IsPercent() ||
            cl.inset[0].IsPercent() || cl.inset[2].IsPercent() || (column && cl.flex_basis.IsPercent()))
            return true;
        // Inline children are laid out in e's lines: what they contain counts as e's.
        if (cl.display == Display::Inline && !is_replaced(c) && depends_on_height(c)) return true;
    }
    return false;
}

// Clearing has_layout_ makes measure_overflow skip the element and keeps format from answering out
// of its cache when the element is shown again.
void LayoutPass::hide(Element* e) {
    e->box_ = Box();
    e->offset_ = {0, 0};
    e->fragments_.clear();
    e->has_layout_ = false;
}

// ------------------------------------------------------------ absolute positioning

void LayoutPass::collect_absolutes(Element* e, std::vector<Element*>& out) {
    for (auto& cp : e->children_) {
        Element* c = cp.get();
        if (L(c).display == Display::None || c->IsTextNode()) continue;
        // The search stops at a positioned child: what lies inside it has that child as its
        // containing block and is placed by the child's own layout. Static children are searched
        // through.
        if (is_out_of_flow(c))
            out.push_back(c);
        else if (L(c).position == Style::Position::Static)
            collect_absolutes(c, out);
    }
}

// Sizes and places the absolute boxes that belong to cb, against its padding box or the given
// area. The area's position, like the origin, counts from the border box of cb.
void LayoutPass::layout_absolutes(Element* cb, const Rectanglef* area) {
    std::vector<Element*> abs;
    collect_absolutes(cb, abs);
    const Vector2f pad = area ? area->size : cb->box_.GetSize(BoxArea::Padding);
    const Vector2f origin = area ? area->position : Vector2f{cb->box_.border[3], cb->box_.border[0]};
    for (Element* a : abs) {
        auto& l = L(a);
        edges(a, pad.x);
        auto& b = a->box_;
        float left = resolve(l.inset[3], pad.x), right = resolve(l.inset[1], pad.x);
        float top = resolve(l.inset[0], pad.y), bottom = resolve(l.inset[2], pad.y);
        bool has_l = !l.inset[3].IsAuto(), has_r = !l.inset[1].IsAuto();
        bool has_t = !l.inset[0].IsAuto(), has_b = !l.inset[2].IsAuto();
        LayoutConstraint con{pad.x, pad.y};
        // With both insets set, an automatic width fills the room between them: 400 with left 10,
        // right 20 and margins of 5 each leaves 360.
        if (l.width.IsAuto() && has_l && has_r)
            con.forced_width = clamp_w(a, std::max(0.f, pad.x - left - right - b.margin[1] - b.margin[3]), pad.x);
        else if (l.width.IsAuto())
            con.shrink_to_fit = true;
        if (l.height.IsAuto() && has_t && has_b)
            con.forced_height = clamp_h(a, std::max(0.f, pad.y - top - bottom - b.margin[0] - b.margin[2]), pad.y);
        Vector2f s = format(a, con);
        // Auto margins centre a box whose insets and size are all given, in the room the insets
        // leave (none when they overlap). Where the box is wider than that room, the left
        // margin stays 0 and the right one takes the rest (CSS 2.1 10.3.7); vertically the two
        // stay equal.
        if (has_l && has_r && !l.width.IsAuto()) {
            // In a room of 400 a box 300 wide leaves 100: two auto margins take 50 each, while a
            // lone auto left margin takes all 100. A lone auto right margin needs nothing, since
            // the box is placed from the left.
            float rest = std::max(0.f, pad.x - left - right) - s.x - b.margin[1] - b.margin[3];
            bool la = l.margin[3].IsAuto(), ra = l.margin[1].IsAuto();
            if (la && ra && rest < 0)
                b.margin[1] += rest;
            else if (la && ra)
                b.margin[3] += rest / 2, b.margin[1] += rest / 2;
            else if (la)
                b.margin[3] += rest;
        }
        if (has_t && has_b && !l.height.IsAuto()) {
            float rest = std::max(0.f, pad.y - top - bottom) - s.y - b.margin[0] - b.margin[2];
            bool ta = l.margin[0].IsAuto(), ba = l.margin[2].IsAuto();
            if (ta && ba)
                b.margin[0] += rest / 2, b.margin[2] += rest / 2;
            else if (ta)
                b.margin[0] += rest;
        }
        // The chain of parents between the box and its containing block.
        Vector2f chain{0, 0};
        // Offsets count from the parent, while insets count from cb. The sum of the offsets in
        // between is taken off at the end: with a border of 2, left 10 and a parent at 30, the
        // offset is 2 + 10 - 30 = -18.
        for (Element* p = a->parent_; p && p != cb; p = p->parent_) chain = chain + p->offset_;
        if (is_flex(a->parent_)) flex_static_position(a, s);
        // Where it would have been in flow, in the containing block's padding box.
        Vector2f static_pos = chain + a->static_pos_ - origin;
        // Left wins over right and top over bottom; with neither, the in-flow position is used.
        // Placed from the right in a room of 400, a box 100 wide with right 20 and no margin lands
        // at 280.
        float x = has_l ? left + b.margin[3] : has_r ? pad.x - right - b.margin[1] - s.x : static_pos.x + b.margin[3];
        float y = has_t ? top + b.margin[0] : has_b ? pad.y - bottom - b.margin[2] - s.y : static_pos.y + b.margin[0];
        a->offset_ = origin + Vector2f{x, y} - chain;
    }
}

// Finds how far the contents reach, counted from the padding edge. Both extents start at 0, so
// children beyond the top or left edge add nothing to scroll to.
void LayoutPass::measure_overflow(Element* e) {
    Vector2f origin = e->box_.GetPosition(BoxArea::Padding);
    float w = 0, h = 0;
    for (auto& cp : e->children_) {
        Element* c = cp.get();
        if (!c->has_layout_ || L(c).display == Display::None) continue;
        Vector2f s = c->box_.GetSize(BoxArea::Border);
        // With a border of 2, a child at 12 that is 100 wide with a right margin of 5 reaches 115;
        // a right padding of 10 then makes the overflow width 125.
        w = std::max(w, c->offset_.x + s.x + c->box_.margin[1] - origin.x);
        h = std::max(h, c->offset_.y + s.y + c->box_.margin[2] - origin.y);
    }
    e->overflow_size_ = {w + e->box_.padding[1], h + e->box_.padding[2]};
    // Keep the scroll offsets inside the new limits.
    e->SetScrollLeft(e->scroll_.x);
    e->SetScrollTop(e->scroll_.y);
}

// Lays out the documents of a context against its dimensions and returns how many boxes were
// formatted, 0 when nothing was dirty. The root is not formatted itself; its box simply takes the
// size of the context.
uint32_t LayoutEngine::Update(Context& context) {
    LayoutPass pass{context, 0};
    Element* root = context.root_.get();
    Vector2i d = context.GetDimensions();
    root->box_ = Box();
    root->box_.content = {float(d.x), float(d.y)};
    root->has_layout_ = true;
    if (!root->layout_dirty_) return 0;
    for (auto& cp : root->children_) {
        Element* doc = cp.get();
        if (pass.L(doc).display == Display::None) {
            pass.hide(doc);
            continue;
        }
        LayoutConstraint con{float(d.x), float(d.y)};
        // Like any absolute box, such a document is as wide as its contents need, whereas one in
        // normal flow fills the context.
        if (pass.L(doc).position == Style::Position::Absolute || pass.L(doc).position == Style::Position::Fixed) {
            if (pass.L(doc).width.IsAuto()) con.shrink_to_fit = true;
        }
        pass.format(doc, con);
        auto& b = doc->box_;
        // The margins are read after format, because a child's top margin may have joined the
        // document's own during layout.
        doc->offset_ = {b.margin[3], b.margin[0]};
        auto& l = pass.L(doc);
        if (!l.inset[3].IsAuto()) doc->offset_.x += resolve(l.inset[3], float(d.x));
        if (!l.inset[0].IsAuto()) doc->offset_.y += resolve(l.inset[0], float(d.y));
    }
    // Cleared once all documents are done, so the next call returns early until something marks
    // the root dirty again.
    root->layout_dirty_ = false;
    return pass.count;
}

} // namespace Rml
