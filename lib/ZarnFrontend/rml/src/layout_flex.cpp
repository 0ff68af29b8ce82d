// Layout of flex containers (CSS Flexbox 1): items, lines, flexible lengths, alignment in both
// axes, baselines, and the static position of an absolutely positioned child.
#include <algorithm>
#include <span>

#include "layout.h"

namespace Rml {

using namespace layout;

namespace {

// One in-flow child while its container is laid out. Main and cross sizes are border-box sizes.
// The main margins follow the flex direction, while c_before is always the physical top or left
// and c_after the bottom or right, whatever the wrap direction. A text item keeps zero margins and
// no padding.
struct FlexItem {
    Element* e;
    bool text = false;
    float m_before = 0, m_after = 0, c_before = 0, c_after = 0; // margins, main and cross
    bool auto_m_before = false, auto_m_after = false, auto_c_before = false, auto_c_after = false;
    // base is the size before limits, hypo the same size after them, and target the final size
    // once the line has been flexed. 1e30f stands for "no maximum" here and in the limits passed
    // to layout_flex.
    float base = 0, hypo = 0, target = 0, min_main = 0, max_main = 1e30f;
    float pb_main = 0;
    float grow = 0, shrink = 1;
    bool frozen = false;
    float cross = 0;     // border-box cross size
    float baseline = -1; // first baseline from the border-box top; -1: none
    Style::AlignSelf align = Style::AlignSelf::Stretch;
    bool stretched = false;
    float pos_main = 0, pos_cross = 0;
    float top = 0; // of the border box in the container's border box
};

// A half-open range of indices into the item vector, with the line's cross size and its offset
// from the container's cross start. A container without items still gets one line, {0, 0}, so
// lines[0] can be read without a check.
struct FlexLine {
    size_t begin, end;
    float cross = 0, pos = 0;
    float above = 0, below = 0; // of the baseline-aligned items' margin boxes, around their baseline
};

bool reversed(const ComputedValues::Layout& l) {
    return l.flex_direction == Style::FlexDirection::RowReverse ||
           l.flex_direction == Style::FlexDirection::ColumnReverse;
}

// justify-content in flex-relative terms: start, end, left and right name physical sides
// (left-to-right text, top-to-bottom blocks), which reversed directions put at the flex end.
Style::JustifyContent justify_of(const ComputedValues::Layout& l) {
    using J = Style::JustifyContent;
    const bool row = row_axis(l), rev = reversed(l);
    switch (l.justify_content) {
    case J::Start: return rev ? J::FlexEnd : J::FlexStart;
    case J::End: return rev ? J::FlexStart : J::FlexEnd;
    case J::Left: return rev ? J::FlexEnd : J::FlexStart; // in a column: start
    // In a row, right is the physical right side, which is the flex start when the row is
    // reversed. A column has no left or right along its main axis, so the value acts as start
    // there.
    case J::Right: return row ? (rev ? J::FlexStart : J::FlexEnd) : (rev ? J::FlexEnd : J::FlexStart);
    default: return l.justify_content;
    }
}

// align-self in flex-relative terms; wrap-reverse puts the cross start at the bottom (right).
// Baselines are horizontal, so a column's items align on them as at the start.
Style::AlignSelf align_of(const ComputedValues::Layout& container, const ComputedValues::Layout& item) {
    using A = Style::AlignSelf;
    // Auto takes the container's align_items through an integer cast: AlignSelf must list the same
    // values in the same order as AlignItems, shifted by one. A value added to one enum has to be
    // added to the other at the matching place.
    A a = item.align_self == A::Auto ? A(int(container.align_items) + 1) : item.align_self;
    const bool wrap_rev = container.flex_wrap == Style::FlexWrap::WrapReverse;
    switch (a) {
    case A::Start:
    case A::SelfStart: return wrap_rev ? A::FlexEnd : A::FlexStart;
    case A::End:
    case A::SelfEnd: return wrap_rev ? A::FlexStart : A::FlexEnd;
    case A::Baseline: return row_axis(container) ? A::Baseline : A::FlexStart;
    default: return a;
    }
}

// Whether the item takes part in its line's baseline alignment (auto cross margins keep it out).
bool on_baseline(const FlexItem& it) {
    return it.align == Style::AlignSelf::Baseline && !it.auto_c_before && !it.auto_c_after;
}

// Offset of the first box and extra space between boxes when `free` is shared per `mode`.
void distribute(Style::JustifyContent mode, float free, size_t n, float& start, float& between) {
    using J = Style::JustifyContent;
    // With 60 free and 3 boxes, space-between gives 0 and 30, space-around 10 and 20, space-evenly
    // 15 and 15. Negative free space is never put between boxes: flex-end and center then yield a
    // negative start, space-between falls back to the start, and the other two centre the
    // overflow.
    start = 0, between = 0;
    switch (mode) {
    case J::FlexEnd: start = free; break;
    case J::Center: start = free / 2; break;
    case J::SpaceBetween:
        if (n > 1 && free > 0) between = free / float(n - 1);
        break;
    case J::SpaceAround:
        if (free > 0 && n)
            start = free / float(n) / 2, between = free / float(n);
        else
            start = free / 2;
        break;
    case J::SpaceEvenly:
        if (free > 0 && n)
            start = free / float(n + 1), between = free / float(n + 1);
        else
            start = free / 2;
        break;
    default: break;
    }
}

// CSS Flexbox 9.7: grow or shrink with freezing of items that hit their limits.
void resolve_flexible(std::span<FlexItem> items, float main_size, float gaps, bool definite_main) {
    // Without a main size to fill there is no free space to share, so the items keep their
    // hypothetical sizes.
    if (!definite_main) {
        for (auto& it : items) it.target = it.hypo;
        return;
    }
    float sum_hypo = gaps;
    for (auto& it : items) sum_hypo += it.hypo + it.m_before + it.m_after;
    // The direction is chosen once, from the hypothetical sizes, and holds for all rounds, even if
    // clamping later changes the sign of what remains.
    bool growing = sum_hypo < main_size;
    for (auto& it : items) {
        it.target = it.hypo;
        float factor = growing ? it.grow : it.shrink;
        // An item that cannot flex in this direction is frozen at hypo from the start. When
        // growing, base above hypo means the maximum already cut it down; when shrinking, base
        // below hypo means the minimum already raised it. This also keeps items with a zero factor
        // out of the sums used as divisors below.
        it.frozen = factor == 0 || (growing && it.base > it.hypo) || (!growing && it.base < it.hypo);
    }
    // Frozen items count with their settled target and the others with their base, so each round
    // shares out the whole space again rather than adding to the previous round's targets.
    auto space = [&] {
        float s = main_size - gaps;
        for (auto& it : items) s -= (it.frozen ? it.target : it.base) + it.m_before + it.m_after;
        return s;
    };
    const float initial = space();
    // A round either freezes everything, when the violations cancel out, or at least one item that
    // violates in the direction of the total, so the loop makes progress each time. The guard
    // bounds it in any case.
    for (int guard = 0; guard < 64; ++guard) {
        bool all = std::all_of(items.begin(), items.end(), [](auto& i) { return i.frozen; });
        if (all) break;
        float remaining = space();
        float sum_factor = 0;
        for (auto& it : items)
            if (!it.frozen) sum_factor += growing ? it.grow : it.shrink;
        // Factors that add up to less than 1 take only that fraction of the initial space: a lone
        // item with flex-grow 0.5 and 100 free grows by 50, not by 100.
        if (sum_factor < 1) {
            float scaled = initial * sum_factor;
            if (std::abs(scaled) < std::abs(remaining)) remaining = scaled;
        }
        if (remaining != 0) {
            if (growing) {
                for (auto& it : items)
                    if (!it.frozen) it.target = it.base + remaining * it.grow / sum_factor;
            } else {
                // Shrinking is weighted by the content part of the base size, so that large items
                // give up more and padding and border give nothing. Two items with shrink 1 and
                // contents of 300 and 100 that must lose 100 lose 75 and 25. If no content is left
                // to shrink, the bases stay.
                float sum_scaled = 0;
                for (auto& it : items)
                    if (!it.frozen) sum_scaled += it.shrink * std::max(0.f, it.base - it.pb_main);
                for (auto& it : items) {
                    if (it.frozen) continue;
                    float scaled = it.shrink * std::max(0.f, it.base - it.pb_main);
                    it.target = sum_scaled > 0 ? it.base + remaining * scaled / sum_scaled : it.base;
                }
            }
        } else {
            for (auto& it : items)
                if (!it.frozen) it.target = it.base;
        }
        float total = 0;
        std::vector<float> violation(items.size(), 0);
        for (size_t i = 0; i < items.size(); ++i) {
            auto& it = items[i];
            if (it.frozen) continue;
            // The minimum is applied last, so it wins over a smaller maximum.
            float clamped = std::max(std::min(it.target, it.max_main), it.min_main);
            violation[i] = clamped - it.target;
            total += violation[i];
            it.target = clamped;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            auto& it = items[i];
            if (it.frozen) continue;
            // Only the items clamped in the prevailing direction are frozen; the rest share the
            // space again. Two items with base 0 and grow 1 in a line of 200, the first limited to
            // 50, first get 100 each. The total violation is -50, so the first freezes at 50, and
            // the next round gives the second 150.
            if (std::abs(total) < 1e-4f || (total > 0 && violation[i] > 0) || (total < 0 && violation[i] < 0))
                it.frozen = true;
        }
    }
}

} // namespace

// The steps depend on each other: base sizes decide the line breaks, lines decide the main sizes,
// and main sizes decide the cross sizes, after which alignment can place everything. An item may
// be formatted several times on the way, and the last call leaves the boxes that stay. The border
// and padding in e's box must be set beforehand, because positions start from them.
float LayoutPass::layout_flex(Element* e, float cw, float ch, float min_ch, float max_ch) {
    auto& l = L(e);
    const bool row = row_axis(l);
    const bool reverse = reversed(l);
    const bool multi = l.flex_wrap != Style::FlexWrap::Nowrap;
    const bool wrap_reverse = l.flex_wrap == Style::FlexWrap::WrapReverse;
    const float cx = e->box_.border[3] + e->box_.padding[3];
    const float cy = e->box_.border[0] + e->box_.padding[0];
    const float main_avail = row ? cw : ch; // -1 when indefinite
    const float cross_avail = row ? ch : cw;
    // A percentage gap against an indefinite size resolves to 0.
    const float gap = std::max(0.f, resolve(row ? l.column_gap : l.row_gap, main_avail));
    const float cross_gap = std::max(0.f, resolve(row ? l.row_gap : l.column_gap, cross_avail));

    std::vector<FlexItem> items;
    for (auto& cp : e->children_) {
        Element* c = cp.get();
        if (L(c).display == Display::None) {
            hide(c);
            continue;
        }
        // Absolutely positioned children take no space here and get no item; flex_static_position
        // places them as if they were alone.
        if (is_out_of_flow(c)) continue;
        // White space between the child elements makes no item, or it would take part in gaps and
        // justification. Its fragments and box are cleared so that nothing remains from an earlier
        // layout.
        if (c->IsTextNode() && is_blank_text(c)) {
            clear_inline(c);
            c->box_ = Box();
            continue;
        }
        FlexItem it;
        it.e = c;
        it.text = c->IsTextNode();
        auto& cl = L(c);
        // Percentage margins and paddings resolve against the container's width on all four sides,
        // also in a column.
        if (!it.text) edges(c, cw);
        auto& b = c->box_;
        // Main-axis margins by flex-relative side: a reversed direction starts at the right (bottom).
        int mb = row ? 3 : 0, ma = row ? 1 : 2, cb = row ? 0 : 3, ca = row ? 2 : 1;
        // Only the main sides are swapped (edges run top, right, bottom, left). The cross sides
        // stay physical, and wrap-reverse is dealt with when the cross positions are computed.
        if (reverse) std::swap(mb, ma);
        if (!it.text) {
            it.m_before = b.margin[mb], it.m_after = b.margin[ma];
            it.c_before = b.margin[cb], it.c_after = b.margin[ca];
            it.auto_m_before = cl.margin[mb].IsAuto(), it.auto_m_after = cl.margin[ma].IsAuto();
            it.auto_c_before = cl.margin[cb].IsAuto(), it.auto_c_after = cl.margin[ca].IsAuto();
            it.grow = cl.flex_grow, it.shrink = cl.flex_shrink;
            it.pb_main = row ? pb_x(c) : pb_y(c);
            it.align = align_of(l, cl);
        } else {
            it.shrink = 1;
            it.align = align_of(l, ComputedValues::Layout{});
        }
        items.push_back(it);
    }

    // Flex base sizes (before min and max apply) and hypothetical main sizes (after).
    for (auto& it : items) {
        Element* c = it.e;
        if (it.text) {
            // In a row, text wants its unbroken width and can shrink to its min-content width. In
            // a column its base is the height of its lines at the container's width, which is also
            // its minimum. The layout at (0, 0) only measures; the text is laid out again at its
            // final place.
            float maxw = inline_intrinsic({c}, true);
            if (row) {
                it.base = maxw;
                it.min_main = inline_intrinsic({c}, false);
            } else {
                it.base = layout_inline(e, {c}, 0, 0, cw >= 0 ? cw : maxw);
                it.min_main = it.base;
            }
            it.hypo = std::max(it.base, 0.f);
            continue;
        }
        auto& cl = L(c);
        const LengthValue& size_prop = row ? cl.width : cl.height;
        // The base comes from flex-basis, else from the width or height, else from the content; -1
        // marks that none was definite. A percentage flex-basis in a column of automatic height
        // therefore falls through to the next choice.
        float base = -1;
        if (!cl.flex_basis.IsAuto() && definite(cl.flex_basis, main_avail))
            base = border_size(c, cl.flex_basis, main_avail, row);
        else if (definite(size_prop, main_avail))
            base = border_size(c, size_prop, main_avail, row);
        // Remembered because a column may need the content height twice, for the base and for the
        // automatic minimum, and each measurement is a full format of the child.
        float content_main = -1;
        // The max-content main size, whatever the item's own size and limits say.
        auto content_size = [&] {
            if (content_main >= 0) return content_main;
            if (row) {
                content_main = natural_width(c, true);
            } else {
                LayoutConstraint con{cw, -1};
                con.content_height = true;
                // A stretched item in a single-line column is measured at the width it will
                // finally have, since its height depends on its line breaks. With wrapping the
                // line's width is not known yet, so the width is not forced.
                bool stretch =
                    it.align == Style::AlignSelf::Stretch && cl.width.IsAuto() && !it.auto_c_before && !it.auto_c_after;
                if (!stretch)
                    con.shrink_to_fit = true;
                else if (!multi)
                    con.forced_width = clamp_w(c, std::max(0.f, cw - it.c_before - it.c_after), cw);
                content_main = format(c, con).y;
            }
            return content_main;
        };
        if (base < 0) base = content_size();
        it.base = base;
        // Minimum and maximum main sizes; "min: auto" is the content-based minimum.
        auto& mn = row ? cl.min_width : cl.min_height;
        auto& mx = row ? cl.max_width : cl.max_height;
        bool min_auto = row ? cl.min_width_auto : cl.min_height_auto;
        auto overflow = row ? cl.overflow_x : cl.overflow_y;
        float mxv = mx.type != LT::None && definite(mx, main_avail) ? border_size(c, mx, main_avail, row) : 1e30f;
        if (min_auto && overflow == Style::Overflow::Visible) {
            // A definite width or height caps the automatic minimum: with a min-content width of
            // 120, an item of width 200 can shrink to 120, and one of width 80 only to 80. Items
            // whose overflow is not visible skip this and can become smaller than their content.
            float content_min = row ? natural_width(c, false) : content_size();
            float spec = definite(size_prop, main_avail) ? border_size(c, size_prop, main_avail, row) : -1;
            it.min_main = std::min(spec >= 0 ? std::min(spec, content_min) : content_min, mxv);
        } else {
            it.min_main = definite(mn, main_avail) ? border_size(c, mn, main_avail, row) : 0;
        }
        it.min_main = std::max(it.min_main, it.pb_main);
        it.max_main = mxv;
        // The two limits are put in order first because std::clamp is undefined when its lower
        // bound exceeds its upper one.
        it.hypo = std::clamp(it.base, std::min(it.min_main, it.max_main), std::max(it.min_main, it.max_main));
        it.hypo = std::max(it.hypo, it.pb_main);
    }

    // Lines: a multi-line container breaks before an item that would overflow the line.
    float line_limit = main_avail >= 0 ? main_avail : (!row && max_ch < 1e29f ? max_ch : 1e30f);
    std::vector<FlexLine> lines;
    {
        size_t begin = 0;
        float used = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            float outer = items[i].hypo + items[i].m_before + items[i].m_after;
            // The test i > begin keeps at least one item on a line, so an item wider than the
            // limit gets a line of its own instead of an empty one before it. The 0.01 absorbs
            // float rounding. With a limit of 300, a gap of 10 and items of 100, the third would
            // reach 320 and starts a new line.
            if (multi && i > begin && used + gap + outer > line_limit + 0.01f) {
                lines.push_back({begin, i});
                begin = i;
                used = 0;
            }
            used += (i > begin ? gap : 0) + outer;
        }
        lines.push_back({begin, items.size()});
    }

    // The container's main size; an automatic column height is clamped by min/max-height.
    float main_size = main_avail;
    bool definite_main = main_avail >= 0;
    if (main_avail < 0) {
        float longest = 0;
        for (auto& ln : lines) {
            float sum = ln.end > ln.begin ? gap * float(ln.end - ln.begin - 1) : 0;
            for (size_t i = ln.begin; i < ln.end; ++i) sum += items[i].hypo + items[i].m_before + items[i].m_after;
            longest = std::max(longest, sum);
        }
        // When min- or max-height changes the sum, the items must flex to the new size: content of
        // 120 under a min-height of 200 leaves 80 to grow into.
        main_size = row ? longest : std::clamp(longest, min_ch, max_ch);
        // Every line of a multi-line column resolves against the container's height, as browsers
        // do: the shorter ones grow to the longest.
        definite_main = main_size != longest || (multi && !row);
    }

    // Main sizes, then cross sizes, per line.
    const bool stretch_now = !multi && cross_avail >= 0; // a single line's cross size is known
    for (auto& ln : lines) {
        std::span<FlexItem> li(items.data() + ln.begin, ln.end - ln.begin);
        const float gaps = li.empty() ? 0 : gap * float(li.size() - 1);
        resolve_flexible(li, main_size, gaps, definite_main);
        for (auto& it : li) {
            Element* c = it.e;
            if (it.text) {
                Baselines lines;
                it.cross =
                    row ? layout_inline(e, {c}, 0, 0, it.target, &lines) : std::min(inline_intrinsic({c}, true), cw);
                it.baseline = lines.first;
                continue;
            }
            auto& cl = L(c);
            const LengthValue& cross_prop = row ? cl.height : cl.width;
            // Stretching needs an automatic cross size and no automatic cross margin. The flag is
            // kept because, where the line's cross size is still unknown, the item is formatted at
            // its natural size now and stretched further down.
            it.stretched =
                it.align == Style::AlignSelf::Stretch && cross_prop.IsAuto() && !it.auto_c_before && !it.auto_c_after;
            LayoutConstraint con{cw, ch};
            if (row) {
                con.forced_width = it.target;
                if (it.stretched && stretch_now)
                    con.forced_height = std::max(0.f, clamp_h(c, cross_avail - it.c_before - it.c_after, ch));
            } else {
                con.forced_height = it.target;
                if (it.stretched && stretch_now)
                    con.forced_width = clamp_w(c, cross_avail - it.c_before - it.c_after, cw);
                else if (cross_prop.IsAuto())
                    con.shrink_to_fit = true;
            }
            it.cross = row ? format(c, con).y : format(c, con).x;
            it.baseline = c->first_baseline_;
        }
        // Baseline-aligned items line their first baselines up (one without a baseline has it
        // at its border box's bottom); the line is as tall as their extents on both sides.
        for (auto& it : li) {
            if (!on_baseline(it)) {
                ln.cross = std::max(ln.cross, it.cross + it.c_before + it.c_after);
                continue;
            }
            const float above = it.c_before + (it.baseline >= 0 ? it.baseline : it.cross);
            // Two items with baselines at 20 and 10 and heights of 30 and 40 give 20 above and 30
            // below, so the line is 50 tall, more than either item.
            ln.above = std::max(ln.above, above);
            ln.below = std::max(ln.below, it.cross + it.c_before + it.c_after - above);
        }
        ln.cross = std::max(ln.cross, ln.above + ln.below);
    }

    // Cross sizes of the lines and of the container.
    float cross_size;
    const float line_gaps = cross_gap * float(lines.size() - 1);
    // A single line takes the container's whole cross size, so items align within the container
    // rather than within the tallest item. The height limits apply only in a row, where the cross
    // axis is vertical.
    if (!multi) {
        cross_size =
            cross_avail >= 0 ? cross_avail : std::clamp(lines[0].cross, row ? min_ch : 0.f, row ? max_ch : 1e30f);
        lines[0].cross = cross_size;
    } else {
        float sum = line_gaps;
        for (auto& ln : lines) sum += ln.cross;
        cross_size = cross_avail >= 0 ? cross_avail : row ? std::clamp(sum, min_ch, max_ch) : sum;
        float free = cross_size - sum;
        using AC = Style::AlignContent;
        using J = Style::JustifyContent;
        AC ac = l.align_content;
        if (ac == AC::Start) ac = wrap_reverse ? AC::FlexEnd : AC::FlexStart;
        if (ac == AC::End) ac = wrap_reverse ? AC::FlexStart : AC::FlexEnd;
        // Spare space is split evenly over the lines: lines of 60 and 80 in a container of 200
        // become 90 and 110. The items in them are stretched afterwards, from these new sizes.
        if (ac == AC::Stretch && free > 0)
            for (auto& ln : lines) ln.cross += free / float(lines.size());
        J mode = ac == AC::FlexEnd        ? J::FlexEnd
                 : ac == AC::Center       ? J::Center
                 : ac == AC::SpaceBetween ? J::SpaceBetween
                 : ac == AC::SpaceAround  ? J::SpaceAround
                 : ac == AC::SpaceEvenly  ? J::SpaceEvenly
                                          : J::FlexStart;
        float start, between;
        // After stretching, `free` still holds the space already given to the lines, so the mode
        // must be flex-start or it would be handed out twice.
        distribute(ac == AC::Stretch ? J::FlexStart : mode, free, lines.size(), start, between);
        float pos = start;
        for (auto& ln : lines) {
            ln.pos = pos;
            pos += ln.cross + cross_gap + between;
        }
    }

    const Style::JustifyContent justify = justify_of(l);
    for (auto& ln : lines) {
        std::span<FlexItem> li(items.data() + ln.begin, ln.end - ln.begin);
        // Stretched items fill their line once its cross size is known.
        if (!stretch_now)
            for (auto& it : li) {
                // The item is formatted again with both sizes forced. Its main size stays the one
                // already resolved, so the line's main-axis sums remain valid.
                if (!it.stretched || it.text) continue;
                float want = std::max(0.f, ln.cross - it.c_before - it.c_after);
                LayoutConstraint con{cw, ch};
                if (row) {
                    con.forced_width = it.target;
                    con.forced_height = clamp_h(it.e, want, ch);
                } else {
                    con.forced_height = it.target;
                    con.forced_width = clamp_w(it.e, want, cw);
                }
                it.cross = row ? format(it.e, con).y : format(it.e, con).x;
            }

        // Main axis: auto margins first, then justify-content.
        float used = li.empty() ? 0 : gap * float(li.size() - 1);
        int auto_margins = 0;
        for (auto& it : li) {
            used += it.target + it.m_before + it.m_after;
            auto_margins += int(it.auto_m_before) + int(it.auto_m_after);
        }
        float free = main_size - used;
        // Automatic margins take all positive free space and leave none for justify-content: 60
        // free with both margins of one item automatic adds 30 on each side. When the items
        // overflow, these margins stay as they are and justify-content applies.
        if (auto_margins > 0 && free > 0) {
            float each = free / float(auto_margins);
            for (auto& it : li) {
                if (it.auto_m_before) it.m_before += each;
                if (it.auto_m_after) it.m_after += each;
            }
            free = 0;
        }
        float start, between;
        distribute(justify, free, li.size(), start, between);
        float pos = start;
        for (auto& it : li) {
            pos += it.m_before;
            it.pos_main = pos;
            pos += it.target + it.m_after + gap + between;
        }

        // Cross axis within the line, from the line's cross start.
        for (auto& it : li) {
            float outer = it.cross + it.c_before + it.c_after;
            // This is negative when the item is larger than its line; flex-end and center then let
            // it stick out over the cross start, while automatic margins leave it there.
            float room = ln.cross - outer;
            float off = 0;
            if (it.auto_c_before || it.auto_c_after) {
                if (room > 0) off = it.auto_c_before && it.auto_c_after ? room / 2 : it.auto_c_before ? room : 0;
                // `off` counts from the flex cross start, but before and after are physical sides.
                // Under wrap-reverse an automatic top margin alone must still push the item to the
                // bottom, which is the cross start, so its offset becomes 0.
                if (wrap_reverse && room > 0 && it.auto_c_before != it.auto_c_after) off = room - off;
            } else if (on_baseline(it)) {
                // The group sits at the line's cross start: the top, or under wrap-reverse the bottom.
                const float above = it.c_before + (it.baseline >= 0 ? it.baseline : it.cross);
                // Each item is moved by what it lacks to the line's largest extent. With baselines
                // at 20 and 10 and no margins, the second item moves down by 10 and both baselines
                // meet at 20.
                off = wrap_reverse ? ln.below - (outer - above) : ln.above - above;
            } else {
                switch (it.align) {
                case Style::AlignSelf::FlexEnd: off = room; break;
                case Style::AlignSelf::Center: off = room / 2; break;
                default: break;
                }
            }
            float start_edge = ln.pos + off; // margin box, flex-relative
            // Wrap-reverse mirrors the whole margin box within the container: in a cross size of
            // 200, a box of 50 at the start lands at 150. The physical before margin is added
            // after mirroring, which leads to the border box in both cases.
            it.pos_cross = (wrap_reverse ? cross_size - start_edge - outer : start_edge) + it.c_before;
        }
    }

    // Positions in the container's border box.
    for (auto& it : items) {
        // Reversed directions are laid out from the flex start and mirrored here: in 300, an item
        // of 100 at position 0 ends up at 200. The margins need no further change, having been
        // swapped when the items were collected.
        float m = reverse ? main_size - it.pos_main - it.target : it.pos_main;
        float x = row ? m : it.pos_cross, y = row ? it.pos_cross : m;
        it.top = cy + y;
        if (it.text) {
            float w = row ? it.target : it.cross;
            // This final layout replaces the fragments of the measuring ones, now at the text's
            // real place and with the width settled above.
            layout_inline(e, {it.e}, cx + x, cy + y, w);
            continue;
        }
        it.e->offset_ = {cx + x, cy + y};
        apply_relative(it.e);
    }
    // The container's own baseline: that of the first line's baseline-aligned items, else
    // of its first item (its border box's bottom when it has none).
    e->first_baseline_ = -1;
    if (!items.empty()) {
        std::span<FlexItem> first(items.data() + lines[0].begin, lines[0].end - lines[0].begin);
        auto on = std::find_if(first.begin(), first.end(), [&](const FlexItem& it) { return on_baseline(it); });
        const FlexItem& it = on != first.end() ? *on : first[0];
        // `top` was stored without any relative offset, so shifting an item with position:
        // relative does not move the container's baseline.
        e->first_baseline_ = it.top + (it.baseline >= 0 ? it.baseline : row ? it.cross : it.target);
    }
    // The caller needs the content height, which is the cross size of a row but the main size of a
    // column.
    return row ? cross_size : main_size;
}

// Needs the container's final content box and the child's resolved margins, so both must be set
// before the call. The result is the corner of the child's margin box, since the margins are
// counted in its outer size and not added to the position.
void LayoutPass::flex_static_position(Element* a, Vector2f s) {
    Element* f = a->parent_;
    auto& l = L(f);
    const bool row = row_axis(l);
    auto& b = a->box_;
    Vector2f origin = f->box_.GetPosition(BoxArea::Content);
    Vector2f outer{s.x + b.margin[1] + b.margin[3], s.y + b.margin[0] + b.margin[2]};
    // Both values are negative when the child is larger than the container, and it then overflows
    // according to its alignment, equally on both sides when centred.
    float main_free = (row ? f->box_.content.x - outer.x : f->box_.content.y - outer.y);
    float cross_free = (row ? f->box_.content.y - outer.y : f->box_.content.x - outer.x);
    float start, between;
    distribute(justify_of(l), main_free, 1, start, between);
    if (justify_of(l) == Style::JustifyContent::SpaceBetween) start = 0;
    // In a reversed direction the flex start is the right or bottom side, so the offset is
    // mirrored: flex-start, with start 0, lands at main_free.
    float m = reversed(l) ? main_free - start : start;
    float c = 0;
    switch (align_of(l, L(a))) {
    case Style::AlignSelf::FlexEnd: c = cross_free; break;
    case Style::AlignSelf::Center: c = cross_free / 2; break;
    default: break;
    }
    // Alignment was worked out from the cross start, which wrap-reverse puts at the bottom or
    // right; flex-end thus becomes 0 and center stays the same.
    if (l.flex_wrap == Style::FlexWrap::WrapReverse) c = cross_free - c;
    a->static_pos_ = origin + (row ? Vector2f{m, c} : Vector2f{c, m});
}

} // namespace Rml
