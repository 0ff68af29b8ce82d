// Layout of inline content: text broken into measured words, inline boxes, atomic boxes and
// blocks inside inlines collected into items, broken into lines and placed; the line pieces then
// become each node's box and text fragments.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "layout.h"

namespace Rml {

using namespace layout;

namespace layout {

// One piece of an inline run.
struct InlineItem {
    // Marker: an out-of-flow box; Block: a block-level box inside an inline one, which ends the
    // lines before it (the inline is split around it as around an anonymous block).
    enum Kind { Word, Space, Break, Open, Close, Atomic, Marker, Block } kind;
    Element* owner;        // text node, inline element or atomic box
    std::string_view text; // in the text node's run, which outlives the pass
    float width = 0;
    float above = 0, below = 0;    // extent around the baseline
    float ascent = 0, descent = 0; // of the font (an inline box's content area)
    // Where vertical-align puts the baseline (down from the baseline of `root`, the nearest box
    // aligned to the line's top or bottom, or the line's own when null).
    float shift = 0;
    const Element* root = nullptr;
};

} // namespace layout

namespace {

String transform_text(const String& s, Style::TextTransform t) {
    if (t == Style::TextTransform::None) return s;
    String r = s;
    bool word_start = true;
    for (char& c : r) {
        bool letter = std::isalpha(uint8_t(c));
        if (t == Style::TextTransform::Uppercase && c >= 'a' && c <= 'z')
            c = char(c - 32);
        else if (t == Style::TextTransform::Lowercase && c >= 'A' && c <= 'Z')
            c = char(c + 32);
        else if (t == Style::TextTransform::Capitalize && word_start && c >= 'a' && c <= 'z')
            c = char(c - 32);
        word_start = !letter && !std::isdigit(uint8_t(c)) && c != '\'';
    }
    return r;
}

// Whether the item makes its line a line box that takes room (an inline box's edge does when
// it has a margin, border or padding there).
bool shows(const InlineItem& it) {
    if (it.kind == InlineItem::Word || it.kind == InlineItem::Atomic || it.kind == InlineItem::Break) return true;
    if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) return it.width != 0;
    if (it.kind != InlineItem::Space) return false;
    const auto ws = it.owner->GetComputedValues().text.white_space;
    return ws == Style::WhiteSpace::Pre || ws == Style::WhiteSpace::Prewrap; // preserved white space
}

bool wraps(const Element* e) {
    const auto ws = e->GetComputedValues().text.white_space;
    return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Prewrap || ws == Style::WhiteSpace::Preline;
}

bool collapsible(const Element* e) {
    const auto ws = e->GetComputedValues().text.white_space;
    return ws != Style::WhiteSpace::Pre && ws != Style::WhiteSpace::Prewrap;
}

const Element* common_ancestor(const Element* a, const Element* b) {
    for (const Element* p = a; p; p = p->GetParentNode())
        for (const Element* q = b; q; q = q->GetParentNode())
            if (p == q) return p;
    return a;
}

// Where a line may end, as the index of the item the next line would start with (CSS Text): after
// a space whose own white-space wraps, and on either side of an atomic box where the nearest box
// around it and its neighbour wraps. Never between the pieces of a word, whatever elements they
// are in. Inline boxes closing at a break stay on its line; those opening there move with what
// follows.
std::vector<uint8_t> break_opportunities(const std::vector<InlineItem>& items) {
    using K = InlineItem::Kind;
    const size_t n = items.size();
    std::vector<uint8_t> at(n + 1, 0);
    auto box_edge = [&](size_t k) { return items[k].kind == K::Open || items[k].kind == K::Close; };
    auto after_closes = [&](size_t k) {
        while (k < n && items[k].kind == K::Close) ++k;
        return k;
    };
    for (size_t k = 0; k < n; ++k) {
        const InlineItem& it = items[k];
        if (it.kind == K::Space && wraps(it.owner)) at[after_closes(k + 1)] = 1;
        if (it.kind != K::Atomic) continue;
        size_t p = k;
        while (p > 0 && (box_edge(p - 1) || items[p - 1].kind == K::Marker)) --p;
        if (p > 0 && (items[p - 1].kind == K::Word || items[p - 1].kind == K::Atomic) &&
            wraps(common_ancestor(items[p - 1].owner, it.owner))) {
            size_t b = k;
            while (b > p && items[b - 1].kind != K::Close) --b;
            at[b] = 1;
        }
        size_t q = k + 1;
        while (q < n && (box_edge(q) || items[q].kind == K::Marker)) ++q;
        if (q < n && items[q].kind == K::Word && wraps(common_ancestor(items[q].owner, it.owner)))
            at[after_closes(k + 1)] = 1;
    }
    return at;
}

// A box aligned to the line box's top or bottom rather than to its parent's baseline.
bool line_relative(const Element* e) {
    auto v = LayoutPass::L(e).vertical_align;
    return v == Style::VerticalAlign::Top || v == Style::VerticalAlign::Bottom;
}

// On 1/64 px, as browsers keep positions.
float floor64(float v) { return std::floor(v * 64) / 64; }

// The box an inline item is aligned in: the block's root inline box or an inline element.
struct AlignParent {
    const ComputedValues* cv;
    FontInfo f;
    float shift;
    const Element* root;
};

// How far vertical-align moves the baseline of a box (extent above and below its baseline)
// down from its parent's baseline (CSS 2.1 10.8.1).
float baseline_shift(const Element* e, float above, float below, const AlignParent& p) {
    const auto& l = LayoutPass::L(e);
    const float parent_size = p.cv->text.font_size;
    switch (l.vertical_align) {
    case Style::VerticalAlign::Sub: return floor64(parent_size / 5 + 1);
    case Style::VerticalAlign::Super: return -floor64(parent_size / 3 + 1);
    case Style::VerticalAlign::TextTop: return above - p.f.m.ascent;
    case Style::VerticalAlign::TextBottom: return p.f.m.descent - below;
    // The middle of the box on the parent's baseline raised by half its x-height.
    case Style::VerticalAlign::Middle: return (above - below) / 2 - floor64(p.f.m.x_height / 2);
    case Style::VerticalAlign::Length: return -resolve(l.vertical_shift, e->GetComputedValues().text.line_height);
    default: return 0;
    }
}

// Each item's baseline shift and the box it is aligned in, through the nesting of inline boxes;
// an inline box's own extent is its line-height around its font's baseline.
void baseline_shifts(const Element* block, const FontInfo& strut, std::vector<InlineItem>& items) {
    // Text alone sits on the line's baseline, as the run's items already say.
    if (std::none_of(items.begin(), items.end(),
                     [](const InlineItem& it) { return it.kind == InlineItem::Open || it.kind == InlineItem::Atomic; }))
        return;
    static thread_local std::vector<AlignParent> stack;
    stack.clear();
    stack.push_back({&block->GetComputedValues(), strut, 0, nullptr});
    for (auto& it : items) {
        const AlignParent& p = stack.back();
        it.shift = p.shift, it.root = p.root;
        if (it.kind == InlineItem::Close) { // p is the box it closes
            it.above = p.f.above(), it.below = p.f.below();
            it.ascent = p.f.m.ascent, it.descent = p.f.m.descent;
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        if (it.kind != InlineItem::Open && it.kind != InlineItem::Atomic) continue;
        const ComputedValues& cv = it.owner->GetComputedValues();
        FontInfo f{};
        if (it.kind == InlineItem::Open) {
            // Most spans keep their parent's font and line height: no face to look up.
            const auto &a = cv.text, &b = p.cv->text;
            const bool same = a.font_size == b.font_size && a.line_height == b.line_height &&
                              a.font_weight == b.font_weight && a.font_style == b.font_style &&
                              a.font_family == b.font_family;
            f = same ? p.f : font_of(cv);
            it.above = f.above(), it.below = f.below();
            it.ascent = f.m.ascent, it.descent = f.m.descent;
        }
        if (line_relative(it.owner))
            it.shift = 0, it.root = it.owner;
        else
            it.shift += baseline_shift(it.owner, it.above, it.below, p);
        if (it.kind == InlineItem::Open) stack.push_back({&cv, f, it.shift, it.root});
    }
}

} // namespace

// A text node broken into measured words and spaces; it stays while the node's text, computed
// values and the loaded faces stay, so every line layout and width measurement reuses it.
struct TextRun {
    uint32_t style_version = 0, font_generation = 0;
    String text;                   // after text-transform; the words are views into it
    String spaces;                 // preserved white space is laid out as this many spaces
    std::vector<InlineItem> items; // as they come after content (not after a space)
    bool leading_space = false;    // items[0] is a collapsible space, dropped after a space
    int8_t ends_in_space = -1;     // the white-space state after the run; -1: no items
};

const TextRun& LayoutPass::text_run(ElementText* e) {
    const uint32_t generation = font::generation();
    if (e->run_ && e->run_->style_version == e->style_version_ && e->run_->font_generation == generation)
        return *e->run_;
    if (!e->run_) e->run_ = std::make_shared<TextRun>();
    TextRun& run = *e->run_;
    run.style_version = e->style_version_;
    run.font_generation = generation;
    run.items.clear();
    run.leading_space = false;
    run.ends_in_space = -1;
    const ComputedValues& cv = e->GetComputedValues();
    FontInfo f = font_of(cv);
    auto ws = cv.text.white_space;
    bool keep_spaces = ws == Style::WhiteSpace::Pre || ws == Style::WhiteSpace::Prewrap;
    bool keep_breaks = keep_spaces || ws == Style::WhiteSpace::Preline;
    run.text = transform_text(e->GetText(), cv.text.text_transform);
    const String& s = run.text;
    // The longest preserved white space first, so that the views into `spaces` stay put.
    size_t longest = 0;
    for (size_t i = 0; keep_spaces && i < s.size();) {
        size_t j = i;
        while (j < s.size() && text::is_space(s[j]) && !(s[j] == '\n' && keep_breaks)) ++j;
        longest = std::max(longest, j - i);
        i = j + (j == i ? 1 : 0);
    }
    run.spaces.assign(longest, ' ');
    const float above = f.above(), below = f.below();
    auto push = [&](InlineItem::Kind k, std::string_view t) {
        InlineItem it{k, e, t};
        it.width = k == InlineItem::Break ? 0 : measure(f, cv, it.text);
        it.above = above, it.below = below;
        it.ascent = f.m.ascent, it.descent = f.m.descent;
        run.items.push_back(it);
    };
    bool last_space = false;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n' && keep_breaks) {
            push(InlineItem::Break, {});
            last_space = !keep_spaces;
            ++i;
        } else if (text::is_space(c)) {
            size_t j = i;
            while (j < s.size() && text::is_space(s[j]) && !(s[j] == '\n' && keep_breaks)) ++j;
            if (keep_spaces) {
                push(InlineItem::Space, std::string_view(run.spaces).substr(0, j - i));
            } else if (!last_space) {
                if (i == 0) run.leading_space = true;
                push(InlineItem::Space, " ");
            }
            last_space = !keep_spaces; // only a collapsible space swallows the next one
            i = j;
        } else {
            size_t j = i;
            while (j < s.size() && !text::is_space(s[j])) ++j;
            push(InlineItem::Word, std::string_view(s).substr(i, j - i));
            last_space = false;
            i = j;
        }
    }
    if (!s.empty()) run.ends_in_space = last_space ? 1 : 0;
    return run;
}

void LayoutPass::collect_items(Element* e, std::vector<InlineItem>& items, bool& last_space) {
    if (L(e).display == Display::None) return;
    if (is_out_of_flow(e)) {
        items.push_back({InlineItem::Marker, e, {}}); // its static position
        return;
    }
    if (e->IsTextNode()) {
        const TextRun& run = text_run(static_cast<ElementText*>(e));
        size_t first = 0;
        if (run.leading_space && last_space) {
            // Collapsed into the space before it: no advance, but the break it allows stays
            // (that space may be one that allows none).
            if (wraps(e)) {
                items.push_back(run.items[0]);
                items.back().width = 0;
            }
            first = 1;
        }
        items.insert(items.end(), run.items.begin() + ptrdiff_t(first), run.items.end());
        if (run.ends_in_space >= 0) last_space = run.ends_in_space != 0;
        return;
    }
    auto& l = L(e);
    if (!is_inline_level(e)) { // only met inside an inline element
        items.push_back({InlineItem::Block, e, {}});
        last_space = true;
        return;
    }
    if (l.display != Display::Inline || is_replaced(e)) {
        InlineItem it{InlineItem::Atomic, e, {}};
        items.push_back(it);
        last_space = false;
        return;
    }
    if (e->GetTagName() == "br") {
        InlineItem it{InlineItem::Break, e, {}};
        FontInfo f = font_of(e->GetComputedValues());
        it.above = f.above(), it.below = f.below();
        items.push_back(it);
        last_space = true;
        return;
    }
    InlineItem open{InlineItem::Open, e, {}};
    items.push_back(open);
    for (auto& c : e->children_) collect_items(c.get(), items, last_space);
    InlineItem close{InlineItem::Close, e, {}};
    items.push_back(close);
}

float LayoutPass::inline_intrinsic(const std::vector<Element*>& run, bool max_content) {
    std::vector<InlineItem> items;
    items.reserve(16); // a few words: no growing on the way
    bool last_space = true;
    for (Element* c : run) collect_items(c, items, last_space);
    const std::vector<uint8_t> breaks = break_opportunities(items);
    float best = 0, line = 0;
    float pending_space = 0; // collapsible space: counts only when content follows on the line
    for (size_t j = 0; j < items.size(); ++j) {
        InlineItem& it = items[j];
        if (!max_content && breaks[j]) {
            best = std::max(best, line);
            line = pending_space = 0;
        }
        float w = it.width;
        if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) {
            const Box saved = it.owner->box_;
            edges(it.owner, 0);
            auto& b = it.owner->box_;
            w = it.kind == InlineItem::Open ? b.margin[3] + b.border[3] + b.padding[3]
                                            : b.margin[1] + b.border[1] + b.padding[1];
            it.owner->box_ = saved;
        } else if (it.kind == InlineItem::Atomic) {
            w = outer_intrinsic(it.owner, max_content);
        } else if (it.kind == InlineItem::Block) {
            best = std::max({best, line, outer_intrinsic(it.owner, max_content)});
            line = pending_space = 0;
            continue;
        }
        if (it.kind == InlineItem::Marker) continue;
        if (it.kind == InlineItem::Break) {
            best = std::max(best, line);
            line = pending_space = 0;
        } else if (it.kind == InlineItem::Space && !max_content && wraps(it.owner)) {
            // Hangs at the end of the piece before the break after it.
        } else if (it.kind == InlineItem::Space && collapsible(it.owner)) {
            if (line > 0) pending_space += w; // a leading space of a line is dropped
        } else if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) {
            line += w;
        } else {
            line += pending_space + w;
            pending_space = 0;
        }
    }
    return std::max(best, line);
}

float LayoutPass::layout_inline(Element* block, const std::vector<Element*>& run, float ox, float oy, float width,
                                Baselines* baselines, Flow* flow) {
    std::vector<InlineItem> items;
    items.reserve(16); // a few words: no growing on the way
    bool last_space = true;
    for (Element* c : run) collect_items(c, items, last_space);
    // The edges of inline boxes first: an empty one with an edge in the line's direction makes a
    // line (CSS 2.1 9.4.2).
    bool any = false;
    for (auto& it : items) {
        if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) {
            edges(it.owner, width);
            auto& b = it.owner->box_;
            it.width = it.kind == InlineItem::Open ? b.margin[3] + b.border[3] + b.padding[3]
                                                   : b.margin[1] + b.border[1] + b.padding[1];
        }
        any = any || shows(it) || it.kind == InlineItem::Block;
    }
    for (Element* c : run) clear_inline(c);
    if (!any) {
        for (auto& it : items)
            if (it.kind == InlineItem::Marker && it.owner->parent_ == block) it.owner->static_pos_ = {ox, oy};
        return 0;
    }

    const ComputedValues& bcv = block->GetComputedValues();
    FontInfo strut = font_of(bcv);
    const float strut_above = strut.above(), strut_below = strut.below();
    const std::vector<uint8_t> breaks = break_opportunities(items);

    // Lay out atomic boxes first.
    for (auto& it : items) {
        if (it.kind == InlineItem::Block && !flow) it.kind = InlineItem::Atomic; // no flow to split
        if (it.kind == InlineItem::Atomic) {
            LayoutConstraint c{width, -1, -1, -1, true};
            Vector2f s = format(it.owner, c);
            auto& b = it.owner->box_;
            it.width = s.x + b.margin[1] + b.margin[3];
            // On its last line's baseline when it has one, else on its bottom margin edge.
            float base = is_replaced(it.owner) ? -1 : it.owner->baseline_;
            if (base < 0) base = s.y + b.margin[2];
            it.above = b.margin[0] + base;
            it.below = s.y - base + b.margin[2];
        }
    }
    baseline_shifts(block, strut, items);

    float y = oy, lines_top = oy;
    Baselines lines; // of the lines since the last block
    size_t i = 0;
    std::vector<Placed> line;
    std::vector<std::pair<Element*, Rectanglef>> boxes; // inline element boxes, per line piece
    struct Extent {
        const Element* root;
        float top, bottom;
    };
    std::vector<Extent> subtrees;
    while (i < items.size()) {
        if (items[i].kind == InlineItem::Block) {
            // The lines so far go into the flow, then the block, as if in anonymous blocks.
            if (y > lines_top) flow_lines(*flow, y, lines);
            Element* c = items[i].owner;
            flow_block(*flow, c, true);
            const Rectanglef r{c->offset_, c->box_.GetSize(BoxArea::Border)};
            for (Element* p = c; p && p != block; p = p->parent_) boxes.push_back({p, r});
            y = lines_top = flow->line_top();
            lines = {};
            ++i;
            continue;
        }
        line.clear();
        float x = 0;
        bool content = false; // words, atomic boxes or preserved white space
        struct {
            size_t item = SIZE_MAX, placed = 0;
            float x = 0;
        } last_break; // the line's last break opportunity after content
        size_t j = i;
        for (; j < items.size(); ++j) {
            InlineItem& it = items[j];
            if (breaks[j] && content) last_break = {j, line.size(), x};
            if (it.kind == InlineItem::Break) {
                line.push_back({j, x});
                ++j;
                break;
            }
            if (it.kind == InlineItem::Block) break;
            const bool space = it.kind == InlineItem::Space;
            if (space && !content && collapsible(it.owner)) continue; // a line starts after its spaces
            line.push_back({j, x});
            x += it.width;
            content = content || it.kind == InlineItem::Word || it.kind == InlineItem::Atomic || space;
            // White space hangs past the end; anything else that passes it starts the next line from
            // the last break opportunity, or overflows when there is none.
            if (!space && it.width > 0 && x > width + 0.01f && last_break.item != SIZE_MAX) {
                line.resize(last_break.placed);
                x = last_break.x;
                j = last_break.item;
                break;
            }
        }
        // Close items right after the break (a forced one too) stay on this line.
        while (j < items.size() && items[j].kind == InlineItem::Close) {
            line.push_back({j, x});
            x += items[j].width;
            ++j;
        }
        if (j == i) { // nothing fitted: take one item to make progress
            line.push_back({i, 0});
            x = items[i].width;
            j = i + 1;
        }
        i = j;
        // Collapsible spaces at the end of the line (before the inlines that close or open
        // there, a forced break or a marker) take no room and are not drawn.
        for (size_t k = line.size(); k-- > 0;) {
            const InlineItem& it = items[line[k].item];
            if (it.kind == InlineItem::Open || it.kind == InlineItem::Close || it.kind == InlineItem::Break ||
                it.kind == InlineItem::Marker)
                continue;
            if (it.kind != InlineItem::Space || !collapsible(it.owner)) break;
            for (size_t m = k + 1; m < line.size(); ++m) line[m].x -= it.width;
            x -= it.width;
            line.erase(line.begin() + ptrdiff_t(k));
        }

        // Line box: baseline at the largest extent above. A line with nothing to show (the
        // inlines opened before a block, white space and markers after a break) takes no room.
        const bool empty =
            std::none_of(line.begin(), line.end(), [&](const Placed& p) { return shows(items[p.item]); });
        // The extent of everything aligned to the baselines, and apart that of each box aligned
        // to the line's top or bottom (with what is inside it).
        subtrees.clear();
        float top = empty ? 0 : -strut_above, bottom = empty ? 0 : strut_below;
        for (auto& p : line) {
            const auto& it = items[p.item];
            if (empty || it.kind == InlineItem::Marker || it.kind == InlineItem::Block) continue;
            const float t = it.shift - it.above, b = it.shift + it.below;
            if (!it.root) {
                top = std::min(top, t), bottom = std::max(bottom, b);
                continue;
            }
            auto sub = std::find_if(subtrees.begin(), subtrees.end(), [&](const auto& x) { return x.root == it.root; });
            if (sub == subtrees.end())
                subtrees.push_back({it.root, t, b});
            else
                sub->top = std::min(sub->top, t), sub->bottom = std::max(sub->bottom, b);
        }
        float above = -top, below = bottom;
        // Boxes aligned to the line's top or bottom go there, in order, and grow the line on
        // the other side when taller than it, as browsers place them.
        for (auto& sub : subtrees) {
            const float h = sub.bottom - sub.top;
            if (L(sub.root).vertical_align == Style::VerticalAlign::Top)
                below = std::max(below, h - above);
            else
                above = std::max(above, h - below);
        }
        const float baseline = y + above;
        for (auto& p : line) {
            const auto& it = items[p.item];
            float base = baseline;
            if (it.root) {
                auto sub =
                    std::find_if(subtrees.begin(), subtrees.end(), [&](const auto& x) { return x.root == it.root; });
                if (sub != subtrees.end())
                    base = L(it.root).vertical_align == Style::VerticalAlign::Top ? y - sub->top
                                                                                  : y + above + below - sub->bottom;
            }
            p.baseline = base + it.shift;
        }
        float line_w = x;
        float shift = 0;
        switch (bcv.text.text_align) {
        case Style::TextAlign::Right: shift = width - line_w; break;
        case Style::TextAlign::Center: shift = (width - line_w) / 2; break;
        default: break;
        }
        place_line(items, line, ox + shift, {ox, y, y + above + below, empty}, boxes);
        if (!empty) {
            if (lines.first < 0) lines.first = baseline;
            lines.last = baseline;
        }
        y += above + below;
    }
    if (flow && y > lines_top) flow_lines(*flow, y, lines);
    if (baselines) *baselines = lines;
    finish_inline(block, run, boxes);
    return y - oy;
}

void LayoutPass::clear_inline(Element* e) {
    e->fragments_.clear();
    if (!e->IsTextNode() && L(e).display == Display::Inline)
        for (auto& c : e->children_) clear_inline(c.get());
}

void LayoutPass::place_line(std::vector<InlineItem>& items, const std::vector<Placed>& line, float ox, LineBox lb,
                            std::vector<std::pair<Element*, Rectanglef>>& boxes) {
    struct Opened {
        Element* e;
        float x, baseline, ascent, descent;
    };
    std::vector<Opened> open_here;
    bool content_before = false;
    for (auto& p : line) {
        auto& it = items[p.item];
        float x = ox + p.x;
        const float baseline = p.baseline;
        if (it.kind == InlineItem::Word || it.kind == InlineItem::Atomic) content_before = true;
        switch (it.kind) {
        case InlineItem::Word:
        case InlineItem::Space: {
            auto& frags = it.owner->fragments_;
            float top = baseline - it.above; // top of the line-box piece
            if (!frags.empty() && frags.back().baseline == baseline &&
                std::abs(frags.back().position.x + frags.back().width - x) < 0.01f) {
                frags.back().text += it.text;
                frags.back().width += it.width;
            } else {
                TextFragment f;
                f.text = it.text;
                f.position = {x, top};
                f.width = it.width;
                f.baseline = baseline;
                frags.push_back(std::move(f));
            }
            break;
        }
        case InlineItem::Atomic: {
            Element* a = it.owner;
            auto& b = a->box_;
            a->offset_ = {x + b.margin[3], baseline - it.above + b.margin[0]};
            boxes.push_back({a, {a->offset_, b.GetSize(BoxArea::Border)}});
            break;
        }
        case InlineItem::Open: open_here.push_back({it.owner, x, baseline, it.ascent, it.descent}); break;
        case InlineItem::Marker: {
            // An inline-level box would have stood here; a block-level one after the line.
            Vector2f at{x, lb.top};
            if (!is_inline_level(it.owner))
                at = content_before ? Vector2f{lb.left, lb.bottom} : Vector2f{lb.left, lb.top};
            boxes.push_back({it.owner, {at, {0, 0}}});
            break;
        }
        case InlineItem::Close: {
            Element* e = it.owner;
            float start = ox;
            bool opened = false; // here, rather than on an earlier line
            for (auto o = open_here.rbegin(); o != open_here.rend(); ++o)
                if (o->e == e) {
                    start = o->x;
                    opened = true;
                    break;
                }
            auto& b = e->box_;
            Rectanglef r{{start + b.margin[3], baseline - it.ascent - b.padding[0] - b.border[0]},
                         {x + it.width - b.margin[1] - start - b.margin[3], it.ascent + it.descent + pb_y(e)}};
            // A box that only closes at the line's start has no piece on it.
            if (!lb.empty && (opened || r.size.x > 0)) boxes.push_back({e, r});
            open_here.erase(std::remove_if(open_here.begin(), open_here.end(), [&](auto& o) { return o.e == e; }),
                            open_here.end());
            break;
        }
        default: break;
        }
    }
    // Inline boxes still open at the line end get a piece up to the line's end.
    if (lb.empty) return;
    float end = line.empty() ? ox : ox + line.back().x + items[line.back().item].width;
    for (auto& [e, start, baseline, ascent, descent] : open_here) {
        auto& b = e->box_;
        boxes.push_back({e,
                         {{start + b.margin[3], baseline - ascent - b.padding[0] - b.border[0]},
                          {end - start - b.margin[3], ascent + descent + pb_y(e)}}});
    }
}

void LayoutPass::finish_inline(Element* block, const std::vector<Element*>& run,
                               const std::vector<std::pair<Element*, Rectanglef>>& boxes) {
    struct Pieces {
        Rectanglef all, first, last; // the union of an element's line pieces, its first and last
    };
    std::unordered_map<const Element*, Pieces> rects;
    for (auto& [e, r] : boxes) {
        auto it = rects.find(e);
        if (it == rects.end())
            rects.emplace(e, Pieces{r, r, r});
        else {
            Rectanglef& u = it->second.all;
            float l = std::min(u.Left(), r.Left()), t = std::min(u.Top(), r.Top());
            float rr = std::max(u.Right(), r.Right()), b = std::max(u.Bottom(), r.Bottom());
            u = {{l, t}, {rr - l, b - t}};
            it->second.last = r;
        }
    }
    std::function<void(Element*, Vector2f)> place = [&](Element* e, Vector2f parent_pos) {
        if (L(e).display == Display::None) return;
        if (is_out_of_flow(e)) {
            auto it = rects.find(e);
            if (it != rects.end()) e->static_pos_ = it->second.all.position - parent_pos;
            return;
        }
        if (e->IsTextNode()) {
            auto& fr = e->fragments_;
            e->box_ = Box();
            if (fr.empty()) {
                e->offset_ = {0, 0};
            } else {
                float l = fr[0].position.x, t = fr[0].position.y, r = l, b = t;
                for (auto& f : fr) {
                    l = std::min(l, f.position.x), t = std::min(t, f.position.y);
                    r = std::max(r, f.position.x + f.width);
                    b = std::max(b, f.position.y + e->GetComputedValues().text.line_height);
                }
                for (auto& f : fr) {
                    f.position = f.position - Vector2f{l, t};
                    f.baseline -= t;
                    f.baseline -= f.position.y;
                }
                e->box_.content = {r - l, b - t};
                e->offset_ = Vector2f{l, t} - parent_pos;
            }
            e->has_layout_ = true;
            e->layout_dirty_ = false;
            return;
        }
        auto it = rects.find(e);
        Rectanglef r = it != rects.end() ? it->second.all : Rectanglef{parent_pos, {0, 0}};
        if (L(e).display == Display::Inline && !is_replaced(e)) {
            e->box_.content = {std::max(0.f, r.size.x - pb_x(e)), std::max(0.f, r.size.y - pb_y(e))};
            e->offset_ = r.position - parent_pos;
            e->has_layout_ = true;
            e->layout_dirty_ = false;
            apply_relative(e);
            for (auto& c : e->children_) place(c.get(), r.position);
            // A positioned inline element contains its absolutely positioned descendants: from
            // the top left of its first piece's padding box to the bottom right of its last's
            // (no narrower than nothing), as browsers take it.
            if (L(e).position != Style::Position::Static) {
                const Rectanglef first = it != rects.end() ? it->second.first : r;
                const Rectanglef last = it != rects.end() ? it->second.last : r;
                const auto& b = e->box_;
                const float x0 = first.Left() + b.border[3], y0 = first.Top() + b.border[0];
                const float x1 = std::max(x0, last.Right() - b.border[1]);
                const float y1 = std::max(y0, last.Bottom() - b.border[2]);
                const Rectanglef area{Vector2f{x0, y0} - r.position, {x1 - x0, y1 - y0}};
                layout_absolutes(e, &area);
            }
        } else {
            e->offset_ = r.position - parent_pos;
            apply_relative(e);
        }
    };
    (void)block;
    for (Element* c : run) place(c, {0, 0});
}

} // namespace Rml
