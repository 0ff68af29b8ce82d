// Cascade: rule matching, inheritance and computed values, with change detection.
#include <algorithm>
#include <array>
#include <cmath>

#include "Rml/Element.h"
#include "Rml/ElementDocument.h"
#include "Rml/PropertyRegistry.h"
#include "Rml/Transform.h"
#include "engine.h"
#include "selector.h"

namespace Rml {

namespace {

using P = PropertyId;

// Turns property values into pixels or LengthValues for one element. Each unit needs its own base,
// so the fields must hold the final sizes before apply uses them; compute therefore fixes the font
// size first and only then resolves the other properties.
struct Resolver {
    float dp;
    float font_size;   // of the element
    float parent_font; // of the parent
    float root_font = 16;

    // percent_base matters only for PERCENT. Callers that pass 0 turn a percentage into 0, and
    // units not listed also give 0. With font_size 20, 1.5em gives 30; with a percent_base of 20,
    // 150% gives 30 as well.
    float length_px(const Property& p, float percent_base) const {
        switch (p.unit) {
        case Unit::PX:
        case Unit::NUMBER: return p.GetFloat();
        case Unit::DP: return p.GetFloat() * dp;
        case Unit::EM: return p.GetFloat() * font_size;
        case Unit::REM: return p.GetFloat() * root_font;
        case Unit::PERCENT: return p.GetFloat() * percent_base / 100.f;
        default: return 0;
        }
    }
    // Percentages stay percentages, because the size they refer to is not known while styles are
    // computed. A keyword is reduced to the one keyword_type the caller names, whichever keyword
    // it was; the maximum sizes pass None, the others take Auto.
    LengthValue length(const Property& p, LengthValue::Type keyword_type = LengthValue::Type::Auto) const {
        switch (p.unit) {
        case Unit::KEYWORD: return {keyword_type, 0};
        case Unit::PERCENT: return {LengthValue::Type::Percent, p.GetFloat()};
        default: return {LengthValue::Type::Length, length_px(p, 0)};
        }
    }
};

// A plain cast without a range check: the enumerators of E must have the same numbers as the
// keywords stored in the property.
template <typename E>
E kw(const Property& p) {
    return E(p.GetKeyword());
}

// Writes one specified value into its computed field. T.font_size and r must already hold the
// element's final font size, since em lengths and line heights are resolved here at once. Where an
// index is made by subtracting ids, the four ids must stay consecutive and in the order of the
// array.
void apply(ComputedValues& cv, P id, const Property& p, const Resolver& r) {
    auto& L = cv.layout;
    auto& T = cv.text;
    auto& D = cv.paint;
    int i = 0;
    switch (id) {
    case P::MarginTop:
    case P::MarginRight:
    case P::MarginBottom:
    case P::MarginLeft:
        // MarginTop gives 0, MarginRight 1, MarginBottom 2 and MarginLeft 3; padding, border and
        // inset use the same side order.
        i = int(id) - int(P::MarginTop);
        L.margin[i] = r.length(p);
        break;
    case P::PaddingTop:
    case P::PaddingRight:
    case P::PaddingBottom:
    case P::PaddingLeft:
        i = int(id) - int(P::PaddingTop);
        L.padding[i] = r.length(p);
        break;
    case P::BorderTopWidth:
    case P::BorderRightWidth:
    case P::BorderBottomWidth:
    case P::BorderLeftWidth:
        i = int(id) - int(P::BorderTopWidth);
        // Snapped to device pixels as browsers do: a hairline stays one pixel, the rest whole pixels.
        L.border[i] = std::max(0.f, r.length_px(p, 0));
        // 0.4 becomes 1 and 2.7 becomes 2, while 0 stays 0, so no border appears where none was
        // asked for. The added 1e-3 keeps a value such as 1.9999, short of 2 only by rounding,
        // from dropping to 1.
        L.border[i] = L.border[i] > 0 && L.border[i] < 1 ? 1.f : std::floor(L.border[i] + 1e-3f);
        break;
    case P::BorderTopColor:
    case P::BorderRightColor:
    case P::BorderBottomColor:
    case P::BorderLeftColor: D.border_color[int(id) - int(P::BorderTopColor)] = p.GetColour(); break;
    case P::BorderTopLeftRadius:
    case P::BorderTopRightRadius:
    case P::BorderBottomRightRadius:
    case P::BorderBottomLeftRadius:
        i = int(id) - int(P::BorderTopLeftRadius);
        // A radius lives in one of the two arrays and the other is set to 0. This clears the form
        // left by the default value when a rule gives the other form.
        D.border_radius[i] = p.unit == Unit::PERCENT ? 0.f : r.length_px(p, 0);
        D.border_radius_percent[i] = p.unit == Unit::PERCENT ? std::max(0.f, p.GetFloat()) : 0.f;
        break;
    case P::Display: L.display = kw<Style::Display>(p); break;
    case P::Position: L.position = kw<Style::Position>(p); break;
    case P::Top: L.inset[0] = r.length(p); break;
    case P::Right: L.inset[1] = r.length(p); break;
    case P::Bottom: L.inset[2] = r.length(p); break;
    case P::Left: L.inset[3] = r.length(p); break;
    case P::Float: L.float_ = kw<Style::Float>(p); break;
    case P::Clear: L.clear = kw<Style::Clear>(p); break;
    case P::BoxSizing: L.box_sizing = kw<Style::BoxSizing>(p); break;
    case P::ZIndex:
        // Any keyword counts as auto; z_index is then 0, so z_index_auto must be read to tell auto
        // from an explicit 0.
        D.z_index_auto = p.unit == Unit::KEYWORD;
        D.z_index = D.z_index_auto ? 0 : p.GetFloat();
        break;
    case P::Width: L.width = r.length(p); break;
    case P::MinWidth: L.min_width = r.length(p); break;
    case P::MaxWidth: L.max_width = r.length(p, LengthValue::Type::None); break;
    case P::Height: L.height = r.length(p); break;
    case P::MinHeight: L.min_height = r.length(p); break;
    case P::MaxHeight: L.max_height = r.length(p, LengthValue::Type::None); break;
    case P::LineHeight:
        // Only a plain number leaves a factor behind. With font size 20, both 1.5 and 150% give a
        // line height of 30, but a child with font size 10 gets 15 from the factor in the first
        // case and inherits the fixed 30 in the second.
        T.line_height_normal = p.unit == Unit::KEYWORD;
        if (p.unit == Unit::KEYWORD) {
            T.line_height_factor = 0; // set from the font once the font is known
        } else if (p.unit == Unit::NUMBER) {
            T.line_height_factor = p.GetFloat();
            T.line_height = p.GetFloat() * T.font_size;
        } else {
            T.line_height_factor = 0;
            T.line_height = r.length_px(p, T.font_size);
        }
        break;
    case P::VerticalAlign:
        if (p.unit == Unit::KEYWORD) {
            L.vertical_align = kw<Style::VerticalAlign>(p);
            // The shift has a meaning only together with VerticalAlign::Length, so a keyword
            // resets it; otherwise a leftover shift would make equal styles compare as different.
            L.vertical_shift = {};
        } else {
            L.vertical_align = Style::VerticalAlign::Length;
            L.vertical_shift = r.length(p);
        }
        break;
    case P::OverflowX: L.overflow_x = kw<Style::Overflow>(p); break;
    case P::OverflowY: L.overflow_y = kw<Style::Overflow>(p); break;
    case P::Clip: break;
    case P::Visibility: D.visibility = kw<Style::Visibility>(p); break;
    case P::BackgroundColor: D.background_color = p.GetColour(); break;
    case P::Color: cv.paint.color = p.GetColour(); break;
    case P::ImageColor: D.image_color = p.GetColour(); break;
    case P::Opacity: D.opacity = std::clamp(p.GetFloat(), 0.f, 1.f); break;
    case P::FontFamily: T.font_family = p.GetString(); break;
    case P::FontStyle: T.font_style = kw<Style::FontStyle>(p); break;
    case P::FontWeight: {
        // The keyword number is itself the weight: 0 or less becomes 400, and 1200 is capped at
        // 1000, which also keeps the cast to uint16_t in range.
        int w = p.GetKeyword();
        T.font_weight = uint16_t(w <= 0 ? 400 : std::min(w, 1000));
        break;
    }
    case P::FontSize: break; // resolved first
    case P::LetterSpacing: T.letter_spacing = p.unit == Unit::KEYWORD ? 0 : r.length_px(p, 0); break;
    case P::TextAlign: T.text_align = kw<Style::TextAlign>(p); break;
    case P::TextDecoration: D.text_decoration = kw<Style::TextDecoration>(p); break;
    case P::TextTransform: T.text_transform = kw<Style::TextTransform>(p); break;
    case P::WhiteSpace: T.white_space = kw<Style::WhiteSpace>(p); break;
    case P::WordBreak: T.word_break = kw<Style::WordBreak>(p); break;
    case P::Cursor: D.cursor = p.GetString(); break;
    case P::Drag: D.drag = kw<Style::Drag>(p); break;
    case P::TabIndex: D.tab_index = kw<Style::TabIndex>(p); break;
    case P::Focus: D.focus = kw<Style::Focus>(p); break;
    case P::NavUp:
    case P::NavRight:
    case P::NavDown:
    case P::NavLeft: {
        Property& n = D.nav[int(id) - int(P::NavUp)];
        n = p;
        // The computed copy keeps the value but not where it came from: it holds no reference to
        // the declaration's source and carries no rule's specificity.
        n.source.reset();
        n.specificity = -1;
        break;
    }
    case P::ScrollbarMargin: L.scrollbar_margin = r.length_px(p, 0); break;
    case P::PointerEvents: D.pointer_events = kw<Style::PointerEvents>(p); break;
    case P::Transform: {
        auto& t = p.GetTransform();
        // A transform without primitives is stored as null, so there is a single form for "not
        // transformed".
        D.transform = (t && t->GetNumPrimitives()) ? t : nullptr;
        break;
    }
    case P::TransformOriginX: D.transform_origin[0] = r.length(p); break;
    case P::TransformOriginY: D.transform_origin[1] = r.length(p); break;
    case P::RowGap: L.row_gap = r.length(p); break;
    case P::ColumnGap: L.column_gap = r.length(p); break;
    case P::AlignContent: L.align_content = kw<Style::AlignContent>(p); break;
    case P::AlignItems: L.align_items = kw<Style::AlignItems>(p); break;
    case P::AlignSelf: L.align_self = kw<Style::AlignSelf>(p); break;
    case P::FlexBasis: L.flex_basis = r.length(p); break;
    case P::FlexDirection: L.flex_direction = kw<Style::FlexDirection>(p); break;
    case P::FlexGrow: L.flex_grow = std::max(0.f, p.GetFloat()); break;
    case P::FlexShrink: L.flex_shrink = std::max(0.f, p.GetFloat()); break;
    case P::FlexWrap: L.flex_wrap = kw<Style::FlexWrap>(p); break;
    case P::JustifyContent: L.justify_content = kw<Style::JustifyContent>(p); break;
    default: break;
    }
}

// Built on the first call and kept for the life of the program, so the property registry must be
// filled before then. Defaults are resolved at a dp ratio of 1 and a font size of 12, which is set
// by hand because apply ignores FontSize. compute copies this result as the starting point for
// each element.
const ComputedValues& defaults() {
    static const ComputedValues d = [] {
        ComputedValues cv;
        Resolver r{1, 12, 12};
        cv.text.font_size = 12;
        for (size_t i = 1; i < NumPropertyIds; ++i) {
            auto* def = PropertyRegistry::GetProperty(P(i));
            if (def) apply(cv, P(i), def->GetDefaultValue(), r);
        }
        return cv;
    }();
    return d;
}

// The paint members copied here must stay in step with InheritedPaint, inherited_paint_bit,
// inherit_paint and inherited_differs. One added only here would reach a child when it is fully
// computed, but a later change in the parent would not be passed on.
void inherit(ComputedValues& cv, const ComputedValues& parent) {
    cv.text = parent.text;
    cv.paint.color = parent.paint.color;
    cv.paint.visibility = parent.paint.visibility;
    cv.paint.pointer_events = parent.paint.pointer_events;
    cv.paint.focus = parent.paint.focus;
    cv.paint.text_decoration = parent.paint.text_decoration;
    cv.paint.cursor = parent.paint.cursor;
}

// Inherited values that only change drawing; a parent's change of these alone is copied down
// without computing the children again.
enum InheritedPaint : uint8_t {
    kColor = 1,
    kVisibility = 2,
    kPointerEvents = 4,
    kFocus = 8,
    kTextDecoration = 16,
    kCursor = 32
};

// Gives 0 for anything that is not an inherited drawing value, so compute can OR in the result for
// every given property without a test.
uint8_t inherited_paint_bit(P id) {
    switch (id) {
    case P::Color: return kColor;
    case P::Visibility: return kVisibility;
    case P::PointerEvents: return kPointerEvents;
    case P::Focus: return kFocus;
    case P::TextDecoration: return kTextDecoration;
    case P::Cursor: return kCursor;
    default: return 0;
    }
}

// Returns whether anything changed.
bool inherit_paint(ComputedValues::Paint& d, const ComputedValues::Paint& parent, uint8_t own) {
    bool changed = false;
    auto take = [&](uint8_t bit, auto& dst, const auto& src) {
        // A value the element sets itself wins over the parent's. Equal values do not count as a
        // change: if the parent's colour changes but the element has its own, nothing is reported
        // and the visit need not go on to its children for it.
        if (!(own & bit) && !(dst == src)) {
            dst = src;
            changed = true;
        }
    };
    take(kColor, d.color, parent.color);
    take(kVisibility, d.visibility, parent.visibility);
    take(kPointerEvents, d.pointer_events, parent.pointer_events);
    take(kFocus, d.focus, parent.focus);
    take(kTextDecoration, d.text_decoration, parent.text_decoration);
    take(kCursor, d.cursor, parent.cursor);
    return changed;
}

// The inherited values that change boxes (the whole text group).
bool is_text_property(P id) {
    // Must name every id that apply writes into cv.text, and FontSize. An element that sets none
    // of them, and uses no em or rem, may have its whole text group overwritten by the parent's;
    // an id missing here would make it lose its own value then.
    switch (id) {
    case P::LineHeight:
    case P::FontFamily:
    case P::FontStyle:
    case P::FontWeight:
    case P::FontSize:
    case P::LetterSpacing:
    case P::TextAlign:
    case P::TextTransform:
    case P::WhiteSpace:
    case P::WordBreak: return true;
    default: return false;
    }
}

// Compares just what inherit copies, so a difference in layout or in the other paint values does
// not make visit go through the children.
bool inherited_differs(const ComputedValues& a, const ComputedValues& b) {
    return !(a.text == b.text) || a.paint.color != b.paint.color || a.paint.visibility != b.paint.visibility ||
           a.paint.pointer_events != b.paint.pointer_events || a.paint.focus != b.paint.focus ||
           a.paint.text_decoration != b.paint.text_decoration || a.paint.cursor != b.paint.cursor;
}

} // namespace

// One top-down pass over the element tree. For an element that needs it, visit has match collect
// the rules, compute merge them into new values, and then compares old with new to decide what to
// mark and how far to go on. The scratch members are shared by all elements; that works because
// match and compute are finished with them before visit goes down to the children.
struct StylePass {
    // After a new document font size: marks every element below e whose values may hang on it
    // for a new computation (the others only take what they inherit, when that changes).
    static void restyle_below(Element* e) {
        if (e->children_.empty()) return;
        // Set even where the element itself is not marked: visit turns back at an element without
        // any flag, and marked elements further down would then be missed.
        e->dirty_child_style_ = true;
        for (auto& c : e->children_) {
            if (!c->own_values_independent_ || !c->style_computed_once_) c->dirty_style_ = true;
            restyle_below(c.get());
        }
    }

    Context& ctx;
    // Elements computed anew or refreshed from their parent, including those where the refresh
    // found nothing to change; Update returns it.
    uint32_t count = 0;
    // Scratch for match: positions in the container's rule list. Kept as a member so its storage
    // is reused from element to element.
    std::vector<uint32_t> candidates;
    // The value each property is given by the matched rules and the element's own properties;
    // an entry counts only where its bit is set in `given` (so nothing needs clearing per
    // element, and only the given ones are visited).
    std::array<const Property*, NumPropertyIds> specified{};
    static_assert(NumPropertyIds <= 128, "two words of bits");
    uint64_t given[2] = {};

    // A later call for the same id replaces the earlier pointer, and this is what carries out the
    // cascade. The bit is found by splitting the id: 70 is bit 6 of word 1.
    void give(P id, const Property* p) {
        const size_t i = size_t(id);
        specified[i] = p;
        given[i >> 6] |= uint64_t(1) << (i & 63);
    }
    // Returns null when the property was not given. The bit must be tested first, since specified
    // may still hold a pointer from an element computed earlier.
    const Property* given_value(P id) const {
        const size_t i = size_t(id);
        return (given[i >> 6] >> (i & 63)) & 1 ? specified[i] : nullptr;
    }

    // Finds the rules that apply to e, weakest first. The index only narrows the search to rules
    // whose last compound could fit by id, class or tag; the full selector is still tested for
    // each one. Text nodes, and elements without a sheet, get an empty list.
    void match(Element* e, const StyleSheetContainer* sheets, std::vector<const StyleRule*>& out) {
        out.clear();
        if (!sheets || e->IsTextNode()) return;
        const auto& idx = sheets->GetIndex();
        const auto& rules = sheets->GetRules();
        candidates.clear();
        auto add = [&](const std::unordered_map<String, std::vector<uint32_t>>& m, const String& key) {
            auto it = m.find(key);
            if (it != m.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
        };
        if (!e->GetId().empty()) add(idx.by_id, e->GetId());
        for (auto& c : e->classes_) add(idx.by_class, c);
        add(idx.by_tag, e->GetTagName());
        candidates.insert(candidates.end(), idx.universal.begin(), idx.universal.end());
        // The numbers are positions in the sheet, so sorting them restores source order across the
        // separate lists, and equal neighbours can then be dropped so that no rule is applied
        // twice.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (uint32_t i : candidates)
            if (SelectorMatches(rules[i]->selector, *e)) out.push_back(rules[i].get());
        // Cascade order: specificity, then source order (candidates are already in source order).
        std::stable_sort(out.begin(), out.end(), [](const StyleRule* a, const StyleRule* b) {
            // Only specificity is compared, so the stable sort leaves equals in source order. Of
            // two rules with 1000 each, the later one is given last and wins.
            return a->selector.specificity < b->selector.specificity;
        });
    }

    // Fills cv from the defaults, then the parent, then the given values, without touching
    // e->computed_, so the caller can still compare. The computed values of the parent and the
    // owner document are read here, so both must be up to date; the top-down order of visit sees
    // to that. It also records on e which shortcuts visit may take next time.
    void compute(Element* e, const Element* parent, ComputedValues& cv) {
        cv = defaults();
        if (parent) inherit(cv, parent->computed_);
        if (!parent) cv.layout.display = Style::Display::Block;
        given[0] = given[1] = 0;
        for (const StyleRule* r : e->matched_rules_)
            for (auto& [id, p] : r->properties) give(id, &p);
        // Local properties are given after all rules, so they win whatever the specificity of a
        // rule.
        for (auto& [id, p] : e->local_properties_) give(id, &p);

        // cv.text.font_size is still the inherited size here, so both sizes start as the parent's;
        // font_size is replaced below if the element sets its own.
        Resolver r{ctx.GetDensityIndependentPixelRatio(), cv.text.font_size, cv.text.font_size};
        // rem: the document's font size; the document itself resolves it against the initial size.
        const ElementDocument* doc = e->GetOwnerDocument();
        r.root_font = doc && doc != e ? doc->computed_.text.font_size : defaults().text.font_size;
        if (const Property* fs = given_value(P::FontSize)) {
            Resolver pr = r;
            // In font-size itself, em refers to the parent's size. With a parent of 20, 1.5em and
            // 150% both give 30, a keyword keeps 20, and a negative result becomes 0.
            pr.font_size = r.parent_font;
            float v = fs->unit == Unit::KEYWORD ? r.parent_font : pr.length_px(*fs, r.parent_font);
            cv.text.font_size = std::max(0.f, v);
            r.font_size = cv.text.font_size;
            // A line height given as a number scales with the new size.
            if (cv.text.line_height_factor > 0) cv.text.line_height = cv.text.line_height_factor * cv.text.font_size;
        }
        uint8_t own = 0;
        bool independent = true;
        // In ascending id order, as the values were always applied.
        for (size_t w = 0; w < 2; ++w)
            for (uint64_t bits = given[w]; bits != 0; bits &= bits - 1) {
                // The lowest set bit is the next id, and bits &= bits - 1 then clears it: binary
                // 10100 yields 2, then 4. The builtin is undefined for 0, which the loop condition
                // rules out.
                const size_t i = w * 64 + size_t(__builtin_ctzll(bits));
                if (i == 0) continue;
                // Values in em or rem, and those of the text group, hang on fonts outside the
                // element's own declarations. Percentages elsewhere are stored unresolved and so
                // do not count.
                if (is_text_property(P(i)) || Any(specified[i]->unit, Unit::EM | Unit::REM)) independent = false;
                if (P(i) == P::FontSize) continue;
                apply(cv, P(i), *specified[i], r);
                own |= inherited_paint_bit(P(i));
            }
        e->own_inherited_paint_ = own;
        e->own_values_independent_ = independent;
        // Tells whether the property was declared at all, by a rule or on the element; the value
        // in min_width cannot show that, since the default fills it too.
        cv.layout.min_width_auto = !given_value(P::MinWidth);
        cv.layout.min_height_auto = !given_value(P::MinHeight);
        // Must come after the loop, when family, weight, style and size are final. The flag is
        // inherited, so a child with another font gets its own height: with ascent 11, descent 3
        // and gap 1 it is 15.
        if (cv.text.line_height_normal) {
            auto& t = cv.text;
            font::Metrics m = font::metrics(font::find_face(t.font_family, t.font_weight, t.font_style), t.font_size);
            t.line_height = m.ascent + m.descent + m.line_gap;
        }
    }

    // parent_changed: the parent's inherited values changed; paint_only: only its inherited
    // drawing values did, which are copied down unless the element sets them itself.
    void visit(Element* e, const StyleSheetContainer* sheets, bool parent_changed, bool paint_only = false) {
        // Ends the walk for the whole subtree. An element marked dirty is therefore reached only
        // if each of its ancestors is marked too, if only with dirty_child_style_.
        if (!e->dirty_definition_ && !e->dirty_style_ && !e->dirty_child_style_ && !parent_changed) return;
        auto* doc = e->parent_ == ctx.root_.get() ? dynamic_cast<ElementDocument*>(e) : nullptr; // documents
        // The sheet of a document serves everything below it and is handed down through the
        // recursion.
        if (doc) sheets = doc->GetStyleSheetContainer();
        const float old_font = e->computed_.text.font_size;
        bool definition_was_dirty = e->dirty_definition_;
        if (e->dirty_definition_) {
            std::vector<const StyleRule*> matched;
            match(e, sheets, matched);
            // Compares the rule pointers in cascade order; the same list means the element needs
            // no new computation on this account. The pointers do not own the rules, so the rules
            // must live for as long as they are kept in matched_rules_.
            if (matched != e->matched_rules_ || !e->style_computed_once_) {
                e->matched_rules_ = std::move(matched);
                e->dirty_style_ = true;
            }
            e->dirty_definition_ = false;
        }
        bool inherited_changed = false, inherited_paint_only = false;
        // The cheapest case: the parent's text group is unchanged, so fonts and layout stay valid
        // even for an element that uses em or sets text properties.
        if (!e->dirty_style_ && parent_changed && paint_only && e->style_computed_once_ && e->parent_) {
            if (inherit_paint(e->computed_.paint, e->parent_->computed_.paint, e->own_inherited_paint_)) {
                ++ctx.stats_.paint_changes;
                ++e->style_version_;
                inherited_changed = inherited_paint_only = true;
            }
            ++count;
        } else if (!e->dirty_style_ && parent_changed && e->style_computed_once_ && e->parent_ && !doc &&
                   e->own_values_independent_) {
            // Its own values stay as they are: only the inherited ones are taken again, which is
            // what computing it anew would give.
            ComputedValues& cv = e->computed_;
            const ComputedValues& from = e->parent_->computed_;
            // An independent element sets no text property, so its text group should equal its
            // parent's and any difference is the parent's change.
            const bool text_changed = !(cv.text == from.text);
            if (text_changed) {
                cv.text = from.text;
                e->DirtyLayout();
                for (auto& c : e->children_)
                    if (c->IsTextNode()) c->DirtyLayout();
            }
            const bool paint_changed = inherit_paint(cv.paint, from.paint, e->own_inherited_paint_);
            if (paint_changed) ++ctx.stats_.paint_changes;
            if (text_changed || paint_changed) ++e->style_version_;
            inherited_changed = text_changed || paint_changed;
            // If the text changed as well, the children must not take the paint-only path, or they
            // would keep the old font.
            inherited_paint_only = paint_changed && !text_changed;
            ++count;
        } else if (e->dirty_style_ || parent_changed) {
            ComputedValues cv;
            compute(e, e->parent_, cv);
            // Refers to e->computed_ itself, so every comparison has to be made before cv is moved
            // into it below.
            const ComputedValues& old = e->computed_;
            if (!e->style_computed_once_) {
                e->DirtyLayout();
                inherited_changed = true;
            } else {
                if (!(cv.layout == old.layout) || !(cv.text == old.text)) {
                    e->DirtyLayout();
                    // Text nodes take their font from here: they must be measured again too.
                    for (auto& c : e->children_)
                        if (c->IsTextNode()) c->DirtyLayout();
                }
                if (!(cv.paint == old.paint)) ++ctx.stats_.paint_changes;
                inherited_changed = inherited_differs(cv, old);
                inherited_paint_only = inherited_changed && cv.text == old.text;
            }
            e->computed_ = std::move(cv);
            // Goes up with every full computation, even if the values come out equal; the two
            // shortcuts above raise it only on a real change.
            ++e->style_version_;
            e->style_computed_once_ = true;
            e->dirty_style_ = false;
            ++count;
        }
        // A new document font size changes every rem length below it: everything below is computed
        // again (the rules it matches stay the same).
        if (doc && old_font != e->computed_.text.font_size) restyle_below(e);
        // restyle_below may just have set dirty_child_style_, so this test has to follow it.
        // Unless inherited_changed is set, children without marks of their own return at once.
        if (e->dirty_child_style_ || inherited_changed || definition_was_dirty)
            for (auto& c : e->children_) visit(c.get(), sheets, inherited_changed, inherited_paint_only);
        e->dirty_child_style_ = false;
    }
};

// Starts at the root without a style sheet, since each document brings its own, and returns how
// many elements were computed or refreshed.
uint32_t StyleEngine::Update(Context& context) {
    StylePass pass{context, 0, {}, {}, {}};
    pass.visit(context.root_.get(), nullptr, false);
    return pass.count;
}

} // namespace Rml
