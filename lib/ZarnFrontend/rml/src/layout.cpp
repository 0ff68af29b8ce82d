// Layout: block flow, inline text with wrapping, single-line flexbox, absolute positioning.
// Every element keeps its last constraint and size; a clean element asked again with the same
// constraint is not laid out again, so a change only redoes its own chain of ancestors.
#include <algorithm>
#include <cmath>
#include <span>

#include "Rml/ElementDocument.h"
#include "Rml/RenderInterface.h"
#include "engine.h"
#include "scroll.h"
#include "text_util.h"

namespace Rml {

namespace {

using Display = Style::Display;
using LT = LengthValue::Type;

float resolve(const LengthValue& v, float base, float fallback = 0) {
    switch (v.type) {
        case LT::Length: return v.value;
        case LT::Percent: return base >= 0 ? v.value * base / 100.f : fallback;
        default: return fallback;
    }
}

bool definite(const LengthValue& v, float base) {
    return v.type == LT::Length || (v.type == LT::Percent && base >= 0);
}

bool is_inline_level(const Element* e) {
    if (e->IsTextNode()) return true;
    Display d = e->GetComputedValues().layout.display;
    return d == Display::Inline || d == Display::InlineBlock || d == Display::InlineFlex ||
           d == Display::InlineTable;
}

// Images and form controls are boxes of their own even when inline.
bool is_replaced(const Element* e) {
    const String& t = e->GetTagName();
    return t == "img" || t == "svg" || t == "input" || t == "select" || t == "textarea" || t == "button";
}

bool is_out_of_flow(const Element* e) {
    auto p = e->GetComputedValues().layout.position;
    return p == Style::Position::Absolute || p == Style::Position::Fixed;
}

bool is_blank_text(const Element* e) {
    auto* t = static_cast<const ElementText*>(e);
    for (char c : t->GetText())
        if (!text::is_space(c)) return false;
    return true;
}

float collapse_margins(float a, float b) {
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
}

String transform_text(const String& s, Style::TextTransform t) {
    if (t == Style::TextTransform::None) return s;
    String r = s;
    bool word_start = true;
    for (char& c : r) {
        bool letter = std::isalpha(uint8_t(c));
        if (t == Style::TextTransform::Uppercase && c >= 'a' && c <= 'z') c = char(c - 32);
        else if (t == Style::TextTransform::Lowercase && c >= 'A' && c <= 'Z') c = char(c + 32);
        else if (t == Style::TextTransform::Capitalize && word_start && c >= 'a' && c <= 'z') c = char(c - 32);
        word_start = !letter && !std::isdigit(uint8_t(c)) && c != '\'';
    }
    return r;
}

// One piece of an inline run.
struct InlineItem {
    // Marker: an out-of-flow box; Block: a block-level box inside an inline one, which ends the
    // lines before it (the inline is split around it as around an anonymous block).
    enum Kind { Word, Space, Break, Open, Close, Atomic, Marker, Block } kind;
    Element* owner;  // text node, inline element or atomic box
    std::string_view text;  // in the text node's run, which outlives the pass
    float width = 0;
    float above = 0, below = 0;  // extent around the baseline
    float ascent = 0, descent = 0;
};

struct FontInfo {
    font::FaceHandle face;
    font::Metrics m;
    float lead_above, lead_below; // the leading split around the glyphs
    float above() const { return m.ascent + lead_above; }
    float below() const { return m.descent + lead_below; }
};

FontInfo font_of(const ComputedValues& cv) {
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

float measure(const FontInfo& f, const ComputedValues& cv, std::string_view s) {
    auto& t = cv.text;
    return font::measure(f.face, t.font_size, t.font_weight, t.font_style, s, t.letter_spacing);
}

}  // namespace

// A text node broken into measured words and spaces; it stays while the node's text, computed
// values and the loaded faces stay, so every line layout and width measurement reuses it.
struct TextRun {
    uint32_t style_version = 0, font_generation = 0;
    String text;    // after text-transform; the words are views into it
    String spaces;  // preserved white space is laid out as this many spaces
    std::vector<InlineItem> items;  // as they come after content (not after a space)
    bool leading_space = false;     // items[0] is a collapsible space, dropped after a space
    int8_t ends_in_space = -1;      // the white-space state after the run; -1: no items
};

struct LayoutPass {
    Context& ctx;
    uint32_t count = 0;

    static const ComputedValues::Layout& L(const Element* e) { return e->GetComputedValues().layout; }

    // Margins (auto as 0), borders and paddings into the box.
    void edges(Element* e, float cbw) {
        auto& l = L(e);
        for (int i = 0; i < 4; ++i) {
            e->box_.margin[i] = resolve(l.margin[i], cbw);
            e->box_.padding[i] = std::max(0.f, resolve(l.padding[i], cbw));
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
        if (!definite(v, base)) return -1;
        float s = resolve(v, base);
        if (L(e).box_sizing == Style::BoxSizing::ContentBox) s += horizontal ? pb_x(e) : pb_y(e);
        return s;
    }
    float clamp_w(const Element* e, float bw, float cbw) {
        auto& l = L(e);
        float mx = border_size(e, l.max_width, cbw, true);
        if (l.max_width.type != LT::None && mx >= 0) bw = std::min(bw, mx);
        float mn = border_size(e, l.min_width, cbw, true);
        if (mn >= 0) bw = std::max(bw, mn);
        return std::max(bw, pb_x(e));
    }
    float clamp_h(const Element* e, float bh, float cbh) {
        auto& l = L(e);
        float mx = border_size(e, l.max_height, cbh, false);
        if (l.max_height.type != LT::None && mx >= 0) bh = std::min(bh, mx);
        float mn = border_size(e, l.min_height, cbh, false);
        if (mn >= 0) bh = std::max(bh, mn);
        return std::max(bh, pb_y(e));
    }

    // ------------------------------------------------------------ intrinsic widths (border box)

    // The element's min- or max-content contribution: its own width, else its content, clamped.
    float intrinsic(Element* e, bool max_content) {
        // Percentages count as 0 here; the laid-out box must survive the measurement.
        const Box saved = e->box_;
        edges(e, 0);
        auto& l = L(e);
        float w = l.width.type == LT::Length ? border_size(e, l.width, 0, true) : natural_width(e, max_content, false);
        w = clamp_w(e, w, -1);
        e->box_ = saved;
        return w;
    }
    // Content width plus padding and border (percentages as 0), before min and max apply.
    float natural_width(Element* e, bool max_content, bool set_edges = true) {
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

    // Natural content size of a replaced element (-1 where it has none) and its ratio (0: none);
    // false when it has no natural size at all and is sized like any box.
    struct Natural {
        float w = -1, h = -1, ratio = 0;
    };
    static bool natural(const Element* e, Natural& n) {
        if (e->IsTextNode()) return false;
        const String& tag = e->GetTagName();
        const ComputedValues& cv = e->GetComputedValues();
        n = {};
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
            else n = {0, 0};  // a missing or broken picture takes no room, as browsers show it
            return true;
        }
        if (tag == "input") {
            String type = e->GetAttribute("type", String("text"));
            if (type == "checkbox" || type == "radio") n = {13, 13};  // the usual browser box
            else if (type == "range") n = {129, 16};
            else if (type == "submit" || type == "button") return false;  // sized by its label
            else n = {count("size", 20) * char_width(), cv.text.line_height};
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
            std::function<void(const Element*, String&)> text_of = [&](const Element* x, String& out) {
                for (int i = 0; i < x->GetNumChildren(true); ++i) {
                    const Element* c = x->GetChild(i);
                    if (c->IsTextNode()) out += static_cast<const ElementText*>(c)->GetText();
                    else text_of(c, out);
                }
            };
            std::function<void(const Element*)> visit = [&](const Element* x) {
                for (int i = 0; i < x->GetNumChildren(true); ++i) {
                    const Element* c = x->GetChild(i);
                    if (c->IsTextNode()) continue;
                    if (c->GetTagName() == "option") {
                        String t;
                        text_of(c, t);
                        String one;  // white space collapsed, as the option shows it
                        for (char ch : t)
                            if (!text::is_space(ch)) one += ch;
                            else if (!one.empty() && one.back() != ' ') one += ' ';
                        if (!one.empty() && one.back() == ' ') one.pop_back();
                        widest = std::max(widest, measure(f, cv, one));
                    } else {
                        visit(c);
                    }
                }
            };
            visit(e);
            n = {widest + cv.text.font_size, cv.text.line_height};
            return true;
        }
        return false;
    }

    // Used border-box size of a replaced element (bw, bh: given border-box sizes, -1 when auto):
    // the natural size, or the other dimension through the ratio (CSS 2.1 10.3.2, 10.6.2), with
    // min and max applied so that the ratio holds where both were auto (10.4).
    Vector2f replaced_size(Element* e, const Natural& n, float bw, float bh, float cbw, float cbh) {
        auto& l = L(e);
        const float px = pb_x(e), py = pb_y(e);
        float w = bw >= 0 ? std::max(0.f, bw - px) : -1, h = bh >= 0 ? std::max(0.f, bh - py) : -1;
        auto limit = [&](const LengthValue& v, float base, bool hor, float none) {
            if (v.type == LT::None) return none;
            float s = border_size(e, v, base, hor);
            return s < 0 ? none : std::max(0.f, s - (hor ? px : py));
        };
        const float minw = limit(l.min_width, cbw, true, 0), minh = limit(l.min_height, cbh, false, 0);
        const float maxw = std::max(minw, limit(l.max_width, cbw, true, 1e30f));
        const float maxh = std::max(minh, limit(l.max_height, cbh, false, 1e30f));
        if (w < 0 && h < 0) {
            const float ow = n.w >= 0 ? n.w : n.h >= 0 && n.ratio > 0 ? n.h * n.ratio : 300;
            const float oh = n.h >= 0 ? n.h : n.ratio > 0 ? ow / n.ratio : 150;
            w = ow, h = oh;
            if (n.ratio > 0 && ow > 0 && oh > 0) {
                if (ow > maxw && oh > maxh) {
                    if (maxw / ow <= maxh / oh) w = maxw, h = std::max(minh, maxw * oh / ow);
                    else w = std::max(minw, maxh * ow / oh), h = maxh;
                } else if (ow < minw && oh < minh) {
                    if (minw / ow <= minh / oh) w = std::min(maxw, minh * ow / oh), h = minh;
                    else w = minw, h = std::min(maxh, minw * oh / ow);
                } else if (ow < minw && oh > maxh) {
                    w = minw, h = maxh;
                } else if (ow > maxw && oh < minh) {
                    w = maxw, h = minh;
                } else if (ow > maxw) {
                    w = maxw, h = std::max(maxw * oh / ow, minh);
                } else if (ow < minw) {
                    w = minw, h = std::min(minw * oh / ow, maxh);
                } else if (oh > maxh) {
                    w = std::max(maxh * ow / oh, minw), h = maxh;
                } else if (oh < minh) {
                    w = std::min(minh * ow / oh, maxw), h = minh;
                }
            } else {
                w = std::clamp(w, minw, maxw), h = std::clamp(h, minh, maxh);
            }
        } else if (w < 0) {
            w = std::clamp(n.ratio > 0 ? h * n.ratio : n.w >= 0 ? n.w : 300, minw, maxw);
        } else if (h < 0) {
            h = std::clamp(n.ratio > 0 ? w / n.ratio : n.h >= 0 ? n.h : 150, minh, maxh);
        }
        return {w + px, h + py};
    }

    // Width of a vertical scroll bar that overflow: scroll always shows.
    static float fixed_bar(const Element* e, int axis) {
        auto& l = L(e);
        return (axis == 0 ? l.overflow_y : l.overflow_x) == Style::Overflow::Scroll ? scroll::bar_thickness(e, axis)
                                                                                    : 0;
    }

    // Width of the content alone (plus padding and border), whatever the own width says.
    float content_width(Element* e, bool max_content) {
        auto& l = L(e);
        float w;
        if (Natural nat; natural(e, nat)) return replaced_size(e, nat, -1, border_size(e, l.height, -1, false), -1, -1).x;
        {
            float content = 0;
            bool flex = l.display == Display::Flex || l.display == Display::InlineFlex;
            bool row = l.flex_direction == Style::FlexDirection::Row ||
                       l.flex_direction == Style::FlexDirection::RowReverse;
            float gap = resolve(l.column_gap, -1);
            int n = 0;
            std::vector<Element*> run;
            auto flush = [&] {
                if (run.empty()) return;
                content = std::max(content, inline_intrinsic(run, max_content));
                run.clear();
            };
            for (auto& cp : e->children_) {
                Element* c = cp.get();
                if (L(c).display == Display::None || is_out_of_flow(c)) continue;
                if (flex) {
                    if (c->IsTextNode() && is_blank_text(c)) continue;
                    float cw = c->IsTextNode() ? inline_intrinsic({c}, max_content) : outer_intrinsic(c, max_content);
                    if (row) content += cw + (n ? gap : 0);
                    else content = std::max(content, cw);
                    ++n;
                } else if (is_inline_level(c)) {
                    run.push_back(c);
                } else {
                    flush();
                    content = std::max(content, outer_intrinsic(c, max_content));
                }
            }
            flush();
            w = content + pb_x(e) + fixed_bar(e, 0);
        }
        return w;
    }
    float outer_intrinsic(Element* c, bool max_content) {
        float w = intrinsic(c, max_content);
        auto& l = L(c);
        return w + resolve(l.margin[1], -1) + resolve(l.margin[3], -1);
    }

    // ------------------------------------------------------------ inline runs

    // The node's words and spaces, white space handled per its white-space value.
    static const TextRun& text_run(ElementText* e) {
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
                last_space = true;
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

    // Breaks the run into items; white space handled per the owner's white-space value.
    void collect_items(Element* e, std::vector<InlineItem>& items, bool& last_space) {
        if (L(e).display == Display::None) return;
        if (is_out_of_flow(e)) {
            items.push_back({InlineItem::Marker, e, {}});  // its static position
            return;
        }
        if (e->IsTextNode()) {
            const TextRun& run = text_run(static_cast<ElementText*>(e));
            const size_t first = run.leading_space && last_space ? 1 : 0;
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

    float inline_intrinsic(const std::vector<Element*>& run, bool max_content) {
        std::vector<InlineItem> items;
        items.reserve(16);  // a few words: no growing on the way
        bool last_space = true;
        for (Element* c : run) collect_items(c, items, last_space);
        float best = 0, line = 0;
        float pending_space = 0;  // collapsible space: counts only when content follows on the line
        bool wrap_anywhere = true;
        for (auto& it : items) {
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
            auto ws = it.owner->GetComputedValues().text.white_space;
            wrap_anywhere = ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Prewrap ||
                            ws == Style::WhiteSpace::Preline;
            bool collapsible = ws != Style::WhiteSpace::Pre && ws != Style::WhiteSpace::Prewrap;
            if (it.kind == InlineItem::Break) {
                best = std::max(best, line);
                line = pending_space = 0;
            } else if (it.kind == InlineItem::Space && (!max_content && wrap_anywhere)) {
                best = std::max(best, line);
                line = pending_space = 0;
            } else if (it.kind == InlineItem::Space && collapsible) {
                if (line > 0) pending_space += w;  // a leading space of a line is dropped
            } else if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) {
                line += w;
            } else {
                line += pending_space + w;
                pending_space = 0;
            }
        }
        return std::max(best, line);
    }

    struct Placed {
        size_t item;
        float x;
    };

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

    // Lays out a run of inline-level children of `block` in lines of `width`, starting at
    // (ox, oy) in the block's border-box coordinates. Returns the height of the lines. Given the
    // block's flow, block-level boxes inside inline ones go into it between the lines, and the
    // lines are handed to it (oy must then be its line_top()).
    float layout_inline(Element* block, const std::vector<Element*>& run, float ox, float oy, float width,
                        Baselines* baselines = nullptr, Flow* flow = nullptr) {
        std::vector<InlineItem> items;
        items.reserve(16);  // a few words: no growing on the way
        bool last_space = true;
        for (Element* c : run) collect_items(c, items, last_space);
        bool any = false;
        // (Edges are not measured yet: a run of nothing but empty inline boxes makes no line.)
        for (auto& it : items) any = any || shows(it) || it.kind == InlineItem::Block;
        for (Element* c : run) clear_inline(c);
        if (!any) {
            for (auto& it : items)
                if (it.kind == InlineItem::Marker && it.owner->parent_ == block) it.owner->static_pos_ = {ox, oy};
            return 0;
        }

        const ComputedValues& bcv = block->GetComputedValues();
        FontInfo strut = font_of(bcv);
        const float strut_above = strut.above(), strut_below = strut.below();

        // Measure the edges of inline boxes and lay out atomic boxes first.
        for (auto& it : items) {
            if (it.kind == InlineItem::Block && !flow) it.kind = InlineItem::Atomic; // no flow to split
            if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) {
                edges(it.owner, width);
                auto& b = it.owner->box_;
                it.width = it.kind == InlineItem::Open ? b.margin[3] + b.border[3] + b.padding[3]
                                                       : b.margin[1] + b.border[1] + b.padding[1];
            } else if (it.kind == InlineItem::Atomic) {
                LayoutConstraint c{width, -1, -1, -1, true};
                Vector2f s = format(it.owner, c);
                auto& b = it.owner->box_;
                it.width = s.x + b.margin[1] + b.margin[3];
                // On its last line's baseline when it has one, else on its bottom margin edge.
                float base = is_replaced(it.owner) ? -1 : it.owner->baseline_;
                if (base < 0) base = s.y;
                it.above = b.margin[0] + base;
                it.below = s.y - base + b.margin[2];
            }
        }

        float y = oy, lines_top = oy;
        Baselines lines; // of the lines since the last block
        size_t i = 0;
        std::vector<Placed> line;
        std::vector<std::pair<Element*, Rectanglef>> boxes;  // inline element boxes, per line piece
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
            size_t pending_space = SIZE_MAX;
            size_t j = i;
            for (; j < items.size(); ++j) {
                InlineItem& it = items[j];
                auto ws = it.owner->GetComputedValues().text.white_space;
                bool can_wrap = ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Prewrap ||
                                ws == Style::WhiteSpace::Preline;
                bool collapsible = ws != Style::WhiteSpace::Pre && ws != Style::WhiteSpace::Prewrap;
                if (it.kind == InlineItem::Break) {
                    line.push_back({j, x});
                    ++j;
                    break;
                }
                if (it.kind == InlineItem::Block) break;
                if (it.kind == InlineItem::Space) {
                    if (collapsible) {
                        if (!line.empty() && pending_space == SIZE_MAX) pending_space = j;
                        continue;
                    }
                }
                float space_w = pending_space != SIZE_MAX ? items[pending_space].width : 0;
                bool has_content = std::any_of(line.begin(), line.end(), [&](const Placed& p) {
                    auto k = items[p.item].kind;
                    return k == InlineItem::Word || k == InlineItem::Atomic || k == InlineItem::Space;
                });
                if ((it.kind == InlineItem::Word || it.kind == InlineItem::Atomic) && has_content && can_wrap &&
                    x + space_w + it.width > width + 0.01f) {
                    // Inline boxes opened just before the word start on the next line with it.
                    while (items[line.back().item].kind == InlineItem::Open) {
                        j = line.back().item;
                        x = line.back().x;
                        line.pop_back();
                    }
                    break;
                }
                if (pending_space != SIZE_MAX) {
                    line.push_back({pending_space, x});
                    x += space_w;
                    pending_space = SIZE_MAX;
                }
                line.push_back({j, x});
                x += it.width;
            }
            // Close items right after the break (a forced one too) stay on this line.
            while (j < items.size() && items[j].kind == InlineItem::Close) {
                line.push_back({j, x});
                x += items[j].width;
                ++j;
            }
            if (j == i) {  // nothing fitted: take one item to make progress
                line.push_back({i, 0});
                x = items[i].width;
                j = i + 1;
            }
            i = j;
            // A collapsible space at the end of the line (before the inlines that close there) takes
            // no room and is not drawn.
            for (size_t k = line.size(); k-- > 0;) {
                const InlineItem& it = items[line[k].item];
                if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) continue;
                auto ws = it.owner->GetComputedValues().text.white_space;
                if (it.kind == InlineItem::Space && ws != Style::WhiteSpace::Pre && ws != Style::WhiteSpace::Prewrap) {
                    for (size_t m = k + 1; m < line.size(); ++m) line[m].x -= it.width;
                    x -= it.width;
                    line.erase(line.begin() + ptrdiff_t(k));
                }
                break;
            }

            // Line box: baseline at the largest extent above. A line with nothing to show (the
            // inlines opened before a block, white space and markers after a break) takes no room.
            const bool empty =
                std::none_of(line.begin(), line.end(), [&](const Placed& p) { return shows(items[p.item]); });
            float above = empty ? 0 : strut_above, below = empty ? 0 : strut_below;
            for (auto& p : line) {
                auto& it = items[p.item];
                if (empty || it.kind == InlineItem::Open || it.kind == InlineItem::Close || line_relative(it)) continue;
                above = std::max(above, it.above);
                below = std::max(below, it.below);
            }
            // Boxes aligned to the line's top or bottom go there, in order, and grow the line on
            // the other side when taller than it, as browsers place them.
            for (auto& p : line) {
                auto& it = items[p.item];
                if (!line_relative(it)) continue;
                const float h = it.above + it.below;
                if (L(it.owner).vertical_align == Style::VerticalAlign::Top) {
                    it.above = above, it.below = h - above;
                    below = std::max(below, it.below);
                } else {
                    it.below = below, it.above = h - below;
                    above = std::max(above, it.above);
                }
            }
            float line_w = x;
            float shift = 0;
            switch (bcv.text.text_align) {
                case Style::TextAlign::Right: shift = width - line_w; break;
                case Style::TextAlign::Center: shift = (width - line_w) / 2; break;
                default: break;
            }
            float baseline = y + above;
            place_line(items, line, ox + shift, baseline, {ox, y, y + above + below, empty}, boxes);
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

    // Whether the item makes its line a line box that takes room (an inline box's edge does when
    // it has a margin, border or padding there).
    static bool shows(const InlineItem& it) {
        if (it.kind == InlineItem::Word || it.kind == InlineItem::Atomic || it.kind == InlineItem::Break) return true;
        if (it.kind == InlineItem::Open || it.kind == InlineItem::Close) return it.width != 0;
        if (it.kind != InlineItem::Space) return false;
        const auto ws = it.owner->GetComputedValues().text.white_space;
        return ws == Style::WhiteSpace::Pre || ws == Style::WhiteSpace::Prewrap; // preserved white space
    }

    // An atomic box aligned to the line box's top or bottom rather than to a baseline.
    static bool line_relative(const InlineItem& it) {
        if (it.kind != InlineItem::Atomic) return false;
        auto v = L(it.owner).vertical_align;
        return v == Style::VerticalAlign::Top || v == Style::VerticalAlign::Bottom;
    }

    void clear_inline(Element* e) {
        e->fragments_.clear();
        if (!e->IsTextNode() && L(e).display == Display::Inline)
            for (auto& c : e->children_) clear_inline(c.get());
    }

    // Positions are first kept in the block's border-box coordinates (in `boxes` and the
    // fragments); finish_inline turns them into offsets relative to each parent.
    struct LineBox {
        float left, top, bottom;
        bool empty; // nothing shows: the inline boxes on it get no piece
    };
    void place_line(std::vector<InlineItem>& items, const std::vector<Placed>& line, float ox, float baseline,
                    LineBox lb, std::vector<std::pair<Element*, Rectanglef>>& boxes) {
        std::vector<std::pair<Element*, float>> open_here;
        bool content_before = false;
        for (auto& p : line) {
            auto& it = items[p.item];
            float x = ox + p.x;
            if (it.kind == InlineItem::Word || it.kind == InlineItem::Atomic) content_before = true;
            switch (it.kind) {
                case InlineItem::Word:
                case InlineItem::Space: {
                    auto& frags = it.owner->fragments_;
                    float top = baseline - it.above;  // top of the line-box piece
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
                case InlineItem::Open: open_here.push_back({it.owner, x}); break;
                case InlineItem::Marker: {
                    // An inline-level box would have stood here; a block-level one after the line.
                    Vector2f at{x, lb.top};
                    if (!is_inline_level(it.owner)) at = content_before ? Vector2f{lb.left, lb.bottom}
                                                                        : Vector2f{lb.left, lb.top};
                    boxes.push_back({it.owner, {at, {0, 0}}});
                    break;
                }
                case InlineItem::Close: {
                    Element* e = it.owner;
                    float start = ox;
                    bool opened = false; // here, rather than on an earlier line
                    for (auto o = open_here.rbegin(); o != open_here.rend(); ++o)
                        if (o->first == e) {
                            start = o->second;
                            opened = true;
                            break;
                        }
                    FontInfo f = font_of(e->GetComputedValues());
                    auto& b = e->box_;
                    Rectanglef r{{start + b.margin[3], baseline - f.m.ascent - b.padding[0] - b.border[0]},
                                 {x + it.width - b.margin[1] - start - b.margin[3],
                                  f.m.ascent + f.m.descent + pb_y(e)}};
                    // A box that only closes at the line's start has no piece on it.
                    if (!lb.empty && (opened || r.size.x > 0)) boxes.push_back({e, r});
                    open_here.erase(std::remove_if(open_here.begin(), open_here.end(),
                                                   [&](auto& o) { return o.first == e; }),
                                    open_here.end());
                    break;
                }
                default: break;
            }
        }
        // Inline boxes still open at the line end get a piece up to the line's end.
        if (lb.empty) return;
        float end = line.empty() ? ox : ox + line.back().x + items[line.back().item].width;
        for (auto& [e, start] : open_here) {
            FontInfo f = font_of(e->GetComputedValues());
            auto& b = e->box_;
            boxes.push_back({e, {{start + b.margin[3], baseline - f.m.ascent - b.padding[0] - b.border[0]},
                                 {end - start - b.margin[3], f.m.ascent + f.m.descent + pb_y(e)}}});
        }
    }

    // Turns block coordinates into parent-relative offsets for the run's nodes.
    void finish_inline(Element* block, const std::vector<Element*>& run,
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

    void apply_relative(Element* e) {
        auto& l = L(e);
        if (l.position != Style::Position::Relative) return;
        Element* p = e->parent_;
        float cbw = p ? p->box_.content.x : 0, cbh = p ? p->box_.content.y : -1;
        if (!l.inset[3].IsAuto()) e->offset_.x += resolve(l.inset[3], cbw);
        else if (!l.inset[1].IsAuto()) e->offset_.x -= resolve(l.inset[1], cbw);
        if (!l.inset[0].IsAuto()) e->offset_.y += resolve(l.inset[0], cbh);
        else if (!l.inset[2].IsAuto()) e->offset_.y -= resolve(l.inset[2], cbh);
    }

    // ------------------------------------------------------------ boxes

    // A flex container often lays an item out at its own height and then imposes that height, or
    // a taller one (stretching). When nothing inside depends on the height, the boxes inside stay.
    bool only_height_imposed(const Element* e, const LayoutConstraint& c) const {
        const LayoutConstraint& k = e->cached_constraint_;
        return c.forced_height >= 0 && k.forced_height < 0 && !e->height_dependent_ && k.cb_width == c.cb_width &&
               k.forced_width == c.forced_width && k.shrink_to_fit == c.shrink_to_fit;
    }

    Vector2f format(Element* e, const LayoutConstraint& c) {
        if (!e->layout_dirty_ && e->has_layout_) {
            if (e->cached_constraint_ == c) return e->cached_size_;
            if (only_height_imposed(e, c)) {
                if (c.forced_height == e->cached_size_.y) return e->cached_size_;
                if (!is_flex(e)) {  // a block: only its own box and what hangs on its height change
                    e->box_.content.y = std::max(0.f, c.forced_height - pb_y(e));
                    e->cached_size_.y = std::max(c.forced_height, pb_y(e));
                    e->cached_constraint_ = c;
                    if (L(e).position != Style::Position::Static) layout_absolutes(e);
                    measure_overflow(e);
                    return e->cached_size_;
                }
            }
        }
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
                if (c.shrink_to_fit)
                    bw = std::min(intrinsic(e, true), std::max(intrinsic(e, false), avail));
                else
                    bw = avail;
            } else {
                bw = w;
            }
            bw = clamp_w(e, bw, c.cb_width);
        }
        bw = std::max(bw, pb_x(e));
        float bh = c.forced_height >= 0 ? c.forced_height
                   : c.content_height   ? -1
                                        : border_size(e, l.height, c.cb_height, false);
        if (bh >= 0 && c.forced_height < 0) bh = clamp_h(e, bh, c.cb_height);
        if (Natural nat; natural(e, nat)) {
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
        for (int round = 0;; ++round) {
            bh = given_h;
            e->box_.padding[1] = pad_right + bars.x;
            e->box_.padding[2] = pad_bottom + bars.y;
            format_inside(e, c, bw, bh, bars.y);
            Vector2f need = bars;
            if (l.overflow_y == Style::Overflow::Auto && bars.x == 0 &&
                e->overflow_size_.y > e->GetClientHeight() + 0.5f)
                need.x = scroll::bar_thickness(e, 0);
            if (l.overflow_x == Style::Overflow::Auto && bars.y == 0 &&
                e->overflow_size_.x > e->GetClientWidth() + 0.5f)
                need.y = scroll::bar_thickness(e, 1);
            if (need == bars || round == 2) break;
            bars = need;
        }
        e->height_dependent_ = depends_on_height(e);

        e->cached_constraint_ = c;
        e->cached_size_ = {bw, bh};
        e->has_layout_ = true;
        e->layout_dirty_ = false;
        return e->cached_size_;
    }

    // Lays out what is inside e's border box of width bw (and height bh, -1: from the content);
    // bar_h is a horizontal scroll bar's part of the bottom padding.
    void format_inside(Element* e, const LayoutConstraint& c, float& bw, float& bh, float bar_h) {
        auto& l = L(e);
        bw = std::max(bw, pb_x(e));
        float cw = bw - pb_x(e);
        float ch = bh >= 0 ? std::max(0.f, bh - pb_y(e)) : -1;
        e->box_.content = {cw, ch >= 0 ? ch : 0};

        float used_h;
        e->collapse_through_ = false;
        if (l.display == Display::Flex || l.display == Display::InlineFlex) {
            // Content-box limits of an automatic height, for the lines to stretch and align into.
            float mn = bh >= 0 ? ch : std::max(0.f, border_size(e, l.min_height, c.cb_height, false) - pb_y(e));
            float mx = bh >= 0 ? ch : l.max_height.type != LT::None && definite(l.max_height, c.cb_height)
                                         ? std::max(0.f, border_size(e, l.max_height, c.cb_height, false) - pb_y(e))
                                         : 1e30f;
            if (c.content_height && bh < 0) mn = 0, mx = 1e30f;
            used_h = layout_flex(e, cw, ch, mn, std::max(mn, mx));
            e->baseline_ = -1;
        } else {
            bool share = shares_margins(e);
            auto& b = e->box_;
            bool top = share && b.border[0] == 0 && b.padding[0] == 0;
            // The last child's bottom margin passes through an automatic height; an empty box of
            // zero or automatic height lets its own margins collapse through it.
            bool open_bottom =
                share && b.border[2] == 0 && b.padding[2] == 0 && resolve(l.min_height, c.cb_height) <= 0;
            bool bottom = open_bottom && bh < 0;
            float top_m, bottom_m;
            bool empty = false;
            used_h = layout_block(e, cw, ch, top, bottom, top_m, bottom_m, empty);
            if (top) b.margin[0] = collapse_margins(b.margin[0], top_m);
            if (bottom) b.margin[2] = collapse_margins(b.margin[2], bottom_m);
            e->collapse_through_ = top && open_bottom && bh <= 0 && empty && used_h <= 0;
            if (l.overflow_x != Style::Overflow::Visible || l.overflow_y != Style::Overflow::Visible ||
                l.display == Display::InlineTable)
                e->baseline_ = -1;  // such a box sits on its bottom margin edge
        }
        if (bh < 0) {
            if (c.content_height) {
                bh = used_h + pb_y(e);
            } else {
                // min and max height hold the bar: it is measured out of the padding for them.
                e->box_.padding[2] -= bar_h;
                bh = clamp_h(e, used_h + pb_y(e) + bar_h, c.cb_height);
                e->box_.padding[2] += bar_h;
            }
        }
        if (e->collapse_through_ && bh > pb_y(e)) e->collapse_through_ = false;
        e->box_.content = {cw, std::max(0.f, bh - pb_y(e))};

        if (l.position != Style::Position::Static || !e->parent_ || dynamic_cast<ElementDocument*>(e))
            layout_absolutes(e);
        measure_overflow(e);
    }

    // Whether the boxes inside e change with e's height (not counting e's own box).
    static bool depends_on_height(const Element* e) {
        auto& l = L(e);
        if (l.row_gap.IsPercent() || l.column_gap.IsPercent()) return true;
        if (dynamic_cast<const ElementDocument*>(e)) return true;
        // Whether an auto scroll bar shows hangs on the height.
        if (l.overflow_x == Style::Overflow::Auto || l.overflow_y == Style::Overflow::Auto) return true;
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

    void hide(Element* e) {
        e->box_ = Box();
        e->offset_ = {0, 0};
        e->fragments_.clear();
        e->has_layout_ = false;
    }

    // Margin collapsing with the first and last child: top_out/bottom_out receive the child
    // margins that pass through (only when collapse_top/collapse_bottom allow it). `empty` tells
    // whether no line box and no box that does not collapse through was laid out.
    float layout_block(Element* e, float cw, float ch, bool collapse_top, bool collapse_bottom, float& top_out,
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
                if (!run.empty()) run.push_back(c);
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

    // Lines laid out in the flow from its line_top() down to `bottom`.
    static void flow_lines(Flow& f, float bottom, const Baselines& lines) {
        if (f.collapse_top && f.at_top) f.top_out = f.pending.value();
        f.y = bottom;
        f.pending = {};
        f.at_top = false;
        f.baselines.last = lines.last;
        if (f.baselines.first < 0) f.baselines.first = lines.first;
    }

    // A block-level child in the flow; in_inline: it stands inside an inline element, whose
    // layout turns its offset (left in the block's coordinates) into one from its parent.
    void flow_block(Flow& f, Element* c, bool in_inline) {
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

    // A block in normal flow that is no formatting-context root shares margins with its children.
    bool shares_margins(const Element* e) {
        auto& l = L(e);
        if (l.display != Display::Block || !e->parent_ || dynamic_cast<const ElementDocument*>(e)) return false;
        if (l.overflow_x != Style::Overflow::Visible || l.overflow_y != Style::Overflow::Visible) return false;
        if (is_out_of_flow(e)) return false;
        auto pd = L(e->parent_).display;
        return pd != Display::Flex && pd != Display::InlineFlex;
    }

    // ------------------------------------------------------------ flexbox

    struct FlexItem {
        Element* e;
        bool text = false;
        float m_before = 0, m_after = 0, c_before = 0, c_after = 0;  // margins, main and cross
        bool auto_m_before = false, auto_m_after = false, auto_c_before = false, auto_c_after = false;
        float base = 0, hypo = 0, target = 0, min_main = 0, max_main = 1e30f;
        float pb_main = 0;
        float grow = 0, shrink = 1;
        bool frozen = false;
        float cross = 0;  // border-box cross size
        float baseline = -1; // first baseline from the border-box top; -1: none
        Style::AlignSelf align = Style::AlignSelf::Stretch;
        bool stretched = false;
        float pos_main = 0, pos_cross = 0;
        float top = 0; // of the border box in the container's border box
    };
    struct FlexLine {
        size_t begin, end;
        float cross = 0, pos = 0;
        float above = 0, below = 0; // of the baseline-aligned items' margin boxes, around their baseline
    };

    static bool is_flex(const Element* e) {
        auto d = L(e).display;
        return d == Display::Flex || d == Display::InlineFlex;
    }
    static bool row_axis(const ComputedValues::Layout& l) {
        return l.flex_direction == Style::FlexDirection::Row || l.flex_direction == Style::FlexDirection::RowReverse;
    }
    static bool reversed(const ComputedValues::Layout& l) {
        return l.flex_direction == Style::FlexDirection::RowReverse ||
               l.flex_direction == Style::FlexDirection::ColumnReverse;
    }
    // justify-content in flex-relative terms: start, end, left and right name physical sides
    // (left-to-right text, top-to-bottom blocks), which reversed directions put at the flex end.
    static Style::JustifyContent justify_of(const ComputedValues::Layout& l) {
        using J = Style::JustifyContent;
        const bool row = row_axis(l), rev = reversed(l);
        switch (l.justify_content) {
            case J::Start: return rev ? J::FlexEnd : J::FlexStart;
            case J::End: return rev ? J::FlexStart : J::FlexEnd;
            case J::Left: return rev ? J::FlexEnd : J::FlexStart;  // in a column: start
            case J::Right: return row ? (rev ? J::FlexStart : J::FlexEnd) : (rev ? J::FlexEnd : J::FlexStart);
            default: return l.justify_content;
        }
    }
    // align-self in flex-relative terms; wrap-reverse puts the cross start at the bottom (right).
    // Baselines are horizontal, so a column's items align on them as at the start.
    static Style::AlignSelf align_of(const ComputedValues::Layout& container, const ComputedValues::Layout& item) {
        using A = Style::AlignSelf;
        A a = item.align_self == A::Auto ? A(int(container.align_items) + 1) : item.align_self;
        const bool wrap_rev = container.flex_wrap == Style::FlexWrap::WrapReverse;
        switch (a) {
            case A::Start: case A::SelfStart: return wrap_rev ? A::FlexEnd : A::FlexStart;
            case A::End: case A::SelfEnd: return wrap_rev ? A::FlexStart : A::FlexEnd;
            case A::Baseline: return row_axis(container) ? A::Baseline : A::FlexStart;
            default: return a;
        }
    }
    // Whether the item takes part in its line's baseline alignment (auto cross margins keep it out).
    static bool on_baseline(const FlexItem& it) {
        return it.align == Style::AlignSelf::Baseline && !it.auto_c_before && !it.auto_c_after;
    }
    // Offset of the first box and extra space between boxes when `free` is shared per `mode`.
    static void distribute(Style::JustifyContent mode, float free, size_t n, float& start, float& between) {
        using J = Style::JustifyContent;
        start = 0, between = 0;
        switch (mode) {
            case J::FlexEnd: start = free; break;
            case J::Center: start = free / 2; break;
            case J::SpaceBetween:
                if (n > 1 && free > 0) between = free / float(n - 1);
                break;
            case J::SpaceAround:
                if (free > 0 && n) start = free / float(n) / 2, between = free / float(n);
                else start = free / 2;
                break;
            case J::SpaceEvenly:
                if (free > 0 && n) start = free / float(n + 1), between = free / float(n + 1);
                else start = free / 2;
                break;
            default: break;
        }
    }

    // Lays out the items of flex container e (content box cw x ch, ch -1 when automatic, with
    // min_ch..max_ch the limits of an automatic height). Returns the content height.
    float layout_flex(Element* e, float cw, float ch, float min_ch, float max_ch) {
        auto& l = L(e);
        const bool row = row_axis(l);
        const bool reverse = reversed(l);
        const bool multi = l.flex_wrap != Style::FlexWrap::Nowrap;
        const bool wrap_reverse = l.flex_wrap == Style::FlexWrap::WrapReverse;
        const float cx = e->box_.border[3] + e->box_.padding[3];
        const float cy = e->box_.border[0] + e->box_.padding[0];
        const float main_avail = row ? cw : ch;  // -1 when indefinite
        const float cross_avail = row ? ch : cw;
        const float gap = std::max(0.f, resolve(row ? l.column_gap : l.row_gap, main_avail));
        const float cross_gap = std::max(0.f, resolve(row ? l.row_gap : l.column_gap, cross_avail));

        std::vector<FlexItem> items;
        for (auto& cp : e->children_) {
            Element* c = cp.get();
            if (L(c).display == Display::None) {
                hide(c);
                continue;
            }
            if (is_out_of_flow(c)) continue;
            if (c->IsTextNode() && is_blank_text(c)) {
                clear_inline(c);
                c->box_ = Box();
                continue;
            }
            FlexItem it;
            it.e = c;
            it.text = c->IsTextNode();
            auto& cl = L(c);
            if (!it.text) edges(c, cw);
            auto& b = c->box_;
            int mb = row ? 3 : 0, ma = row ? 1 : 2, cb = row ? 0 : 3, ca = row ? 2 : 1;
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
            float base = -1;
            if (!cl.flex_basis.IsAuto() && definite(cl.flex_basis, main_avail))
                base = border_size(c, cl.flex_basis, main_avail, row);
            else if (definite(size_prop, main_avail))
                base = border_size(c, size_prop, main_avail, row);
            float content_main = -1;
            // The max-content main size, whatever the item's own size and limits say.
            auto content_size = [&] {
                if (content_main >= 0) return content_main;
                if (row) {
                    content_main = natural_width(c, true);
                } else {
                    LayoutConstraint con{cw, -1};
                    con.content_height = true;
                    bool stretch = it.align == Style::AlignSelf::Stretch && cl.width.IsAuto() &&
                                   !it.auto_c_before && !it.auto_c_after;
                    if (!stretch) con.shrink_to_fit = true;
                    else if (!multi) con.forced_width = clamp_w(c, std::max(0.f, cw - it.c_before - it.c_after), cw);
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
                float content_min = row ? natural_width(c, false) : content_size();
                float spec = definite(size_prop, main_avail) ? border_size(c, size_prop, main_avail, row) : -1;
                it.min_main = std::min(spec >= 0 ? std::min(spec, content_min) : content_min, mxv);
            } else {
                it.min_main = definite(mn, main_avail) ? border_size(c, mn, main_avail, row) : 0;
            }
            it.min_main = std::max(it.min_main, it.pb_main);
            it.max_main = mxv;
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
            main_size = row ? longest : std::clamp(longest, min_ch, max_ch);
            definite_main = main_size != longest;
        }

        // Main sizes, then cross sizes, per line.
        const bool stretch_now = !multi && cross_avail >= 0;  // a single line's cross size is known
        for (auto& ln : lines) {
            std::span<FlexItem> li(items.data() + ln.begin, ln.end - ln.begin);
            const float gaps = li.empty() ? 0 : gap * float(li.size() - 1);
            resolve_flexible(li, main_size, gaps, definite_main);
            for (auto& it : li) {
                Element* c = it.e;
                if (it.text) {
                    Baselines lines;
                    it.cross = row ? layout_inline(e, {c}, 0, 0, it.target, &lines)
                                   : std::min(inline_intrinsic({c}, true), cw);
                    it.baseline = lines.first;
                    continue;
                }
                auto& cl = L(c);
                const LengthValue& cross_prop = row ? cl.height : cl.width;
                it.stretched = it.align == Style::AlignSelf::Stretch && cross_prop.IsAuto() && !it.auto_c_before &&
                               !it.auto_c_after;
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
                ln.above = std::max(ln.above, above);
                ln.below = std::max(ln.below, it.cross + it.c_before + it.c_after - above);
            }
            ln.cross = std::max(ln.cross, ln.above + ln.below);
        }

        // Cross sizes of the lines and of the container.
        float cross_size;
        const float line_gaps = cross_gap * float(lines.size() - 1);
        if (!multi) {
            cross_size = cross_avail >= 0 ? cross_avail : std::clamp(lines[0].cross, row ? min_ch : 0.f,
                                                                     row ? max_ch : 1e30f);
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
            if (ac == AC::Stretch && free > 0)
                for (auto& ln : lines) ln.cross += free / float(lines.size());
            J mode = ac == AC::FlexEnd        ? J::FlexEnd
                     : ac == AC::Center       ? J::Center
                     : ac == AC::SpaceBetween ? J::SpaceBetween
                     : ac == AC::SpaceAround  ? J::SpaceAround
                     : ac == AC::SpaceEvenly  ? J::SpaceEvenly
                                              : J::FlexStart;
            float start, between;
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
                float room = ln.cross - outer;
                float off = 0;
                if (it.auto_c_before || it.auto_c_after) {
                    if (room > 0) off = it.auto_c_before && it.auto_c_after ? room / 2 : it.auto_c_before ? room : 0;
                    if (wrap_reverse && room > 0 && it.auto_c_before != it.auto_c_after) off = room - off;
                } else if (on_baseline(it)) {
                    // The group sits at the line's cross start: the top, or under wrap-reverse the bottom.
                    const float above = it.c_before + (it.baseline >= 0 ? it.baseline : it.cross);
                    off = wrap_reverse ? ln.below - (outer - above) : ln.above - above;
                } else {
                    switch (it.align) {
                        case Style::AlignSelf::FlexEnd: off = room; break;
                        case Style::AlignSelf::Center: off = room / 2; break;
                        default: break;
                    }
                }
                float start_edge = ln.pos + off;  // margin box, flex-relative
                it.pos_cross = (wrap_reverse ? cross_size - start_edge - outer : start_edge) + it.c_before;
            }
        }

        // Positions in the container's border box.
        for (auto& it : items) {
            float m = reverse ? main_size - it.pos_main - it.target : it.pos_main;
            float x = row ? m : it.pos_cross, y = row ? it.pos_cross : m;
            it.top = cy + y;
            if (it.text) {
                float w = row ? it.target : it.cross;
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
            e->first_baseline_ = it.top + (it.baseline >= 0 ? it.baseline : row ? it.cross : it.target);
        }
        return row ? cross_size : main_size;
    }

    // CSS Flexbox 9.7: grow or shrink with freezing of items that hit their limits.
    void resolve_flexible(std::span<FlexItem> items, float main_size, float gaps, bool definite_main) {
        if (!definite_main) {
            for (auto& it : items) it.target = it.hypo;
            return;
        }
        float sum_hypo = gaps;
        for (auto& it : items) sum_hypo += it.hypo + it.m_before + it.m_after;
        bool growing = sum_hypo < main_size;
        for (auto& it : items) {
            it.target = it.hypo;
            float factor = growing ? it.grow : it.shrink;
            it.frozen = factor == 0 || (growing && it.base > it.hypo) || (!growing && it.base < it.hypo);
        }
        auto space = [&] {
            float s = main_size - gaps;
            for (auto& it : items) s -= (it.frozen ? it.target : it.base) + it.m_before + it.m_after;
            return s;
        };
        const float initial = space();
        for (int guard = 0; guard < 64; ++guard) {
            bool all = std::all_of(items.begin(), items.end(), [](auto& i) { return i.frozen; });
            if (all) break;
            float remaining = space();
            float sum_factor = 0;
            for (auto& it : items)
                if (!it.frozen) sum_factor += growing ? it.grow : it.shrink;
            if (sum_factor < 1) {
                float scaled = initial * sum_factor;
                if (std::abs(scaled) < std::abs(remaining)) remaining = scaled;
            }
            if (remaining != 0) {
                if (growing) {
                    for (auto& it : items)
                        if (!it.frozen) it.target = it.base + remaining * it.grow / sum_factor;
                } else {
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
                float clamped = std::max(std::min(it.target, it.max_main), it.min_main);
                violation[i] = clamped - it.target;
                total += violation[i];
                it.target = clamped;
            }
            for (size_t i = 0; i < items.size(); ++i) {
                auto& it = items[i];
                if (it.frozen) continue;
                if (std::abs(total) < 1e-4f || (total > 0 && violation[i] > 0) || (total < 0 && violation[i] < 0))
                    it.frozen = true;
            }
        }
    }

    // ------------------------------------------------------------ absolute positioning

    void collect_absolutes(Element* e, std::vector<Element*>& out) {
        for (auto& cp : e->children_) {
            Element* c = cp.get();
            if (L(c).display == Display::None || c->IsTextNode()) continue;
            if (is_out_of_flow(c)) out.push_back(c);
            else if (L(c).position == Style::Position::Static) collect_absolutes(c, out);
        }
    }

    // area: the containing block in cb's border box, when it is not cb's padding box.
    void layout_absolutes(Element* cb, const Rectanglef* area = nullptr) {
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
            if (l.width.IsAuto() && has_l && has_r)
                con.forced_width = clamp_w(a, std::max(0.f, pad.x - left - right - b.margin[1] - b.margin[3]), pad.x);
            else if (l.width.IsAuto())
                con.shrink_to_fit = true;
            if (l.height.IsAuto() && has_t && has_b)
                con.forced_height =
                    clamp_h(a, std::max(0.f, pad.y - top - bottom - b.margin[0] - b.margin[2]), pad.y);
            Vector2f s = format(a, con);
            // Auto margins centre a box whose insets and size are all given, in the room the insets
            // leave (none when they overlap). Where the box is wider than that room, the left
            // margin stays 0 and the right one takes the rest (CSS 2.1 10.3.7); vertically the two
            // stay equal.
            if (has_l && has_r && !l.width.IsAuto()) {
                float rest = std::max(0.f, pad.x - left - right) - s.x - b.margin[1] - b.margin[3];
                bool la = l.margin[3].IsAuto(), ra = l.margin[1].IsAuto();
                if (la && ra && rest < 0)
                    b.margin[1] += rest;
                else if (la && ra)
                    b.margin[3] += rest / 2, b.margin[1] += rest / 2;
                else if (la) b.margin[3] += rest;
            }
            if (has_t && has_b && !l.height.IsAuto()) {
                float rest = std::max(0.f, pad.y - top - bottom) - s.y - b.margin[0] - b.margin[2];
                bool ta = l.margin[0].IsAuto(), ba = l.margin[2].IsAuto();
                if (ta && ba) b.margin[0] += rest / 2, b.margin[2] += rest / 2;
                else if (ta) b.margin[0] += rest;
            }
            // The chain of parents between the box and its containing block.
            Vector2f chain{0, 0};
            for (Element* p = a->parent_; p && p != cb; p = p->parent_) chain = chain + p->offset_;
            if (is_flex(a->parent_)) flex_static_position(a, s);
            // Where it would have been in flow, in the containing block's padding box.
            Vector2f static_pos = chain + a->static_pos_ - origin;
            float x = has_l ? left + b.margin[3]
                      : has_r ? pad.x - right - b.margin[1] - s.x
                              : static_pos.x + b.margin[3];
            float y = has_t ? top + b.margin[0]
                      : has_b ? pad.y - bottom - b.margin[2] - s.y
                              : static_pos.y + b.margin[0];
            a->offset_ = origin + Vector2f{x, y} - chain;
        }
    }

    // The static position of an absolutely positioned child of a flex container: placed as if
    // it were the container's only item (size s, border box).
    void flex_static_position(Element* a, Vector2f s) {
        Element* f = a->parent_;
        auto& l = L(f);
        const bool row = row_axis(l);
        auto& b = a->box_;
        Vector2f origin = f->box_.GetPosition(BoxArea::Content);
        Vector2f outer{s.x + b.margin[1] + b.margin[3], s.y + b.margin[0] + b.margin[2]};
        float main_free = (row ? f->box_.content.x - outer.x : f->box_.content.y - outer.y);
        float cross_free = (row ? f->box_.content.y - outer.y : f->box_.content.x - outer.x);
        float start, between;
        distribute(justify_of(l), main_free, 1, start, between);
        if (justify_of(l) == Style::JustifyContent::SpaceBetween) start = 0;
        float m = reversed(l) ? main_free - start : start;
        float c = 0;
        switch (align_of(l, L(a))) {
            case Style::AlignSelf::FlexEnd: c = cross_free; break;
            case Style::AlignSelf::Center: c = cross_free / 2; break;
            default: break;
        }
        if (l.flex_wrap == Style::FlexWrap::WrapReverse) c = cross_free - c;
        a->static_pos_ = origin + (row ? Vector2f{m, c} : Vector2f{c, m});
    }

    void measure_overflow(Element* e) {
        Vector2f origin = e->box_.GetPosition(BoxArea::Padding);
        float w = 0, h = 0;
        for (auto& cp : e->children_) {
            Element* c = cp.get();
            if (!c->has_layout_ || L(c).display == Display::None) continue;
            Vector2f s = c->box_.GetSize(BoxArea::Border);
            w = std::max(w, c->offset_.x + s.x + c->box_.margin[1] - origin.x);
            h = std::max(h, c->offset_.y + s.y + c->box_.margin[2] - origin.y);
        }
        e->overflow_size_ = {w + e->box_.padding[1], h + e->box_.padding[2]};
        // Keep the scroll offsets inside the new limits.
        e->SetScrollLeft(e->scroll_.x);
        e->SetScrollTop(e->scroll_.y);
    }
};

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
        if (pass.L(doc).position == Style::Position::Absolute || pass.L(doc).position == Style::Position::Fixed) {
            if (pass.L(doc).width.IsAuto()) con.shrink_to_fit = true;
        }
        pass.format(doc, con);
        auto& b = doc->box_;
        doc->offset_ = {b.margin[3], b.margin[0]};
        auto& l = pass.L(doc);
        if (!l.inset[3].IsAuto()) doc->offset_.x += resolve(l.inset[3], float(d.x));
        if (!l.inset[0].IsAuto()) doc->offset_.y += resolve(l.inset[0], float(d.y));
    }
    root->layout_dirty_ = false;
    return pass.count;
}

}  // namespace Rml
