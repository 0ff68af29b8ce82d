// Scroll bars of overflow: auto / scroll containers, their dragging, and wheel scrolling.
// The bars are internal children ("scrollbarvertical" with "slidertrack", "sliderbar" and two
// arrows) kept out of layout; they are drawn over the padding box's far edge.
#include "scroll.h"

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "forms.h"
#include "paint.h"

namespace Rml {

namespace {

using Style::Overflow;

// Throughout these functions axis 0 is vertical and 1 horizontal, so 1 - axis is the other bar.
const char* bar_tag(int axis) { return axis == 0 ? "scrollbarvertical" : "scrollbarhorizontal"; }

Element* bar_element(const Element* e, int axis) {
    int n = e->GetNumChildren(true);
    // Internal children come after the ordinary ones, so the search starts past them: with three
    // ordinary children and one bar only index 3 is examined. A document's own element with the
    // same tag is not mistaken for a bar.
    for (int i = e->GetNumChildren(); i < n; ++i) {
        Element* c = e->GetChild(i);
        if (c->GetTagName() == bar_tag(axis)) return c;
    }
    return nullptr;
}

Element* part(Element* bar, const char* tag) {
    if (!bar) return nullptr;
    for (int i = 0; i < bar->GetNumChildren(true); ++i)
        if (bar->GetChild(i)->GetTagName() == tag) return bar->GetChild(i);
    return nullptr;
}

Overflow overflow(const Element* e, int axis) {
    auto& l = e->GetComputedValues().layout;
    return axis == 0 ? l.overflow_y : l.overflow_x;
}

bool overflowing(const Element* e, int axis) {
    // The half unit of slack keeps rounding in layout from raising a bar for content that really
    // fits.
    return axis == 0 ? e->GetScrollHeight() > e->GetClientHeight() + 0.5f
                     : e->GetScrollWidth() > e->GetClientWidth() + 0.5f;
}

float thickness(const Element* bar, int axis) {
    if (!bar) return 0;
    auto& l = bar->GetComputedValues().layout;
    const LengthValue& v = axis == 0 ? l.width : l.height;
    // Without a definite size from the style sheets the thickness is 0, which shown takes as no
    // bar at all.
    return v.IsDefinite() ? std::max(0.f, v.value) : 0.f;
}

// Scroll shows its bar even when the content fits, Auto only when it overflows; either also needs
// a bar element with some thickness.
bool shown(const Element* e, int axis) {
    Overflow o = overflow(e, axis);
    if (o != Overflow::Scroll && !(o == Overflow::Auto && overflowing(e, axis))) return false;
    return thickness(bar_element(e, axis), axis) > 0;
}

struct Geometry {
    Rectanglef track, thumb; // in the container's border-box coordinates
    float max_scroll = 0;
};

// Works out where the bar lies from the container's box and scroll state. Painting, hit testing
// and dragging all use this one result, so they agree on the thumb's place.
Geometry geometry(const Element* e, int axis) {
    Geometry g;
    const Box& b = e->GetBox();
    Vector2f pp = b.GetPosition(BoxArea::Padding), ps = b.GetSize(BoxArea::Padding);
    float t = thickness(bar_element(e, axis), axis);
    bool other = shown(e, 1 - axis);
    // When both bars show, each track stops short by the other's thickness, leaving the corner
    // free.
    float ot = other ? thickness(bar_element(e, 1 - axis), 1 - axis) : 0;
    float client, total, pos;
    if (axis == 0) {
        g.track = {{pp.x + ps.x - t, pp.y}, {t, std::max(0.f, ps.y - ot)}};
        client = e->GetClientHeight(), total = e->GetScrollHeight(), pos = e->GetScrollTop();
    } else {
        g.track = {{pp.x, pp.y + ps.y - t}, {std::max(0.f, ps.x - ot), t}};
        client = e->GetClientWidth(), total = e->GetScrollWidth(), pos = e->GetScrollLeft();
    }
    float len = axis == 0 ? g.track.size.y : g.track.size.x;
    g.max_scroll = std::max(0.f, total - client);
    // The thumb takes the visible share of the track: length 200, client 100 and total 400 give
    // 50. It is no shorter than the bar is thick, and the inner min keeps the lower bound from
    // passing the upper, which std::clamp does not allow.
    float thumb = total > 0 ? std::clamp(len * client / total, std::min(len, t), len) : len;
    // Spreads the scroll range over the track the thumb leaves free: with that thumb of 50 and a
    // max_scroll of 300, position 150 puts it at 150 * 150 / 300 = 75.
    float at = g.max_scroll > 0 ? (len - thumb) * pos / g.max_scroll : 0;
    g.thumb = g.track;
    if (axis == 0)
        g.thumb.position.y += at, g.thumb.size.y = thumb;
    else
        g.thumb.position.x += at, g.thumb.size.x = thumb;
    return g;
}

// Right and bottom edges are outside, so a point on a shared edge belongs to one rectangle only.
bool inside(const Rectanglef& r, Vector2f p) {
    return p.x >= r.Left() && p.y >= r.Top() && p.x < r.Right() && p.y < r.Bottom();
}

void set_scroll(Element* e, int axis, float v) {
    float before = axis == 0 ? e->GetScrollTop() : e->GetScrollLeft();
    if (axis == 0)
        e->SetScrollTop(v);
    else
        e->SetScrollLeft(v);
    // Compares what the element reports before and after, not v, so a request that leaves the
    // position unchanged sends no event.
    if ((axis == 0 ? e->GetScrollTop() : e->GetScrollLeft()) != before) e->DispatchEvent("scroll", {}, false, false);
}

// One drag state serves all contexts; a null container means nothing is being dragged.
struct Drag {
    Element* container = nullptr;
    int axis = 0;
    float grab = 0; // pointer offset into the thumb
} drag;

// Climbs from any part to the enclosing bar and returns the bar's parent. axis is written only
// when a bar is found.
Element* container_of(Element* part_element, int& axis) {
    for (Element* b = part_element; b; b = b->GetParentNode()) {
        if (b->GetTagName() == "scrollbarvertical") return axis = 0, b->GetParentNode();
        if (b->GetTagName() == "scrollbarhorizontal") return axis = 1, b->GetParentNode();
    }
    return nullptr;
}

} // namespace

namespace paint {

int scrollbar_count(const Element* e) {
    if (e->IsTextNode()) return 0;
    auto& l = e->GetComputedValues().layout;
    if (l.overflow_x == Overflow::Visible && l.overflow_y == Overflow::Visible) return 0;
    // The result is a bit mask: 1 for vertical, 2 for horizontal, 3 for both.
    return (shown(e, 0) ? 1 : 0) | (shown(e, 1) ? 2 : 0);
}

// The bar has display none, so its parts get no boxes from layout; they are drawn from geometry's
// rectangles with the background colours of their styles.
void build_scrollbar(Element* e, int axis, float opacity, GeometryBuilder& out) {
    Element* bar = bar_element(e, axis);
    if (!bar) return;
    Geometry g = geometry(e, axis);
    auto fill = [&](Element* el, const Rectanglef& r) {
        if (!el) return;
        auto& p = el->GetComputedValues().paint;
        Colourb c = fade(p.background_color, opacity * p.opacity * bar->GetComputedValues().paint.opacity);
        if (c.alpha == 0 || r.size.x <= 0 || r.size.y <= 0) return;
        // The first corner's radius serves all four, capped at half of each side so that opposite
        // arcs cannot overlap.
        float radius = std::min({p.border_radius[0], r.size.x / 2, r.size.y / 2});
        if (radius <= 0.5f) {
            out.quad(r.position, r.size, c);
            return;
        }
        std::vector<Vector2f> pts;
        Vector2f centres[4] = {{r.Left() + radius, r.Top() + radius},
                               {r.Right() - radius, r.Top() + radius},
                               {r.Right() - radius, r.Bottom() - radius},
                               {r.Left() + radius, r.Bottom() - radius}};
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j <= 6; ++j) {
                // Each corner sweeps 90 degrees in steps of 15, starting at 180 for the top left,
                // so the four corners give 28 points in order around the shape.
                float a = (180.f + 90.f * float(k) + 15.f * float(j)) * 3.14159265f / 180.f;
                pts.push_back({centres[k].x + radius * std::cos(a), centres[k].y + radius * std::sin(a)});
            }
        out.triangle_fan(pts, c);
    };
    // Drawn back to front: bar, track, then thumb on top.
    fill(bar, g.track);
    fill(part(bar, "slidertrack"), g.track);
    fill(part(bar, "sliderbar"), g.thumb);
}

Element* hit_scrollbar(Element* e, int axis, Vector2f local) {
    Element* bar = bar_element(e, axis);
    if (!bar) return nullptr;
    Geometry g = geometry(e, axis);
    if (!inside(g.track, local)) return nullptr;
    // The thumb lies within the track, so it has to be tested first. A bar lacking the wanted part
    // falls back to the track and then to the bar itself.
    if (inside(g.thumb, local))
        if (Element* t = part(bar, "sliderbar")) return t;
    if (Element* t = part(bar, "slidertrack")) return t;
    return bar;
}

} // namespace paint

namespace scroll {

float bar_thickness(const Element* e, int axis) { return thickness(bar_element(e, axis), axis); }

void forget(Element* e) {
    // The drag ends if e is the container or one of its ancestors, so no pointer to a removed
    // element remains. The walk needs the parent links, so call this before they are cut.
    for (Element* a = drag.container; a; a = a->GetParentNode())
        if (a == e) {
            drag = {};
            break;
        }
}

void press(Context&, Element* active, Vector2f mouse) {
    int axis = 0;
    Element* c = container_of(active, axis);
    if (!c) return;
    Geometry g = geometry(c, axis);
    Vector2f local = mouse - c->GetAbsoluteOffset(BoxArea::Border);
    float m = axis == 0 ? local.y : local.x;
    float start = axis == 0 ? g.thumb.Top() : g.thumb.Left();
    float len = axis == 0 ? g.thumb.size.y : g.thumb.size.x;
    if (active->GetTagName() == "sliderbar") {
        // Remembers where on the thumb the pointer took hold, so the thumb does not jump on the
        // first move.
        drag = {c, axis, m - start};
        return;
    }
    // The track pages towards the pointer.
    float page = axis == 0 ? c->GetClientHeight() : c->GetClientWidth();
    float pos = axis == 0 ? c->GetScrollTop() : c->GetScrollLeft();
    // One client length per press. A press level with the thumb, but not on it, moves nothing.
    if (m < start)
        set_scroll(c, axis, pos - page);
    else if (m >= start + len)
        set_scroll(c, axis, pos + page);
}

// Reverses the mapping in geometry: a thumb 75 along a free length of 150 with max_scroll 300
// gives 150. The pointer need not stay over the bar, since only the stored drag is consulted.
bool drag_move(Context&, Element*, Vector2f mouse) {
    if (!drag.container) return false;
    Element* c = drag.container;
    int axis = drag.axis;
    Geometry g = geometry(c, axis);
    Vector2f local = mouse - c->GetAbsoluteOffset(BoxArea::Border);
    float m = axis == 0 ? local.y : local.x;
    float track_start = axis == 0 ? g.track.Top() : g.track.Left();
    float free = (axis == 0 ? g.track.size.y - g.thumb.size.y : g.track.size.x - g.thumb.size.x);
    float at = m - drag.grab - track_start;
    // A thumb that fills its track has no room to move, and this also avoids dividing by zero. The
    // drag still counts as active.
    if (free > 0) set_scroll(c, axis, at / free * g.max_scroll);
    return true;
}

void release(Context&) { drag = {}; }

bool wheel(Element* target, Vector2f delta) {
    for (Element* e = target; e; e = e->GetParentNode()) {
        if (e->IsTextNode()) continue;
        bool moved = false;
        // At least 1, so that a line height of zero cannot stop the wheel from working.
        float line = std::max(1.f, e->GetComputedValues().text.line_height);
        for (int axis = 0; axis < 2; ++axis) {
            float d = axis == 0 ? delta.y : delta.x;
            Overflow o = overflow(e, axis);
            if (d == 0 || (o != Overflow::Auto && o != Overflow::Scroll)) continue;
            float pos = axis == 0 ? e->GetScrollTop() : e->GetScrollLeft();
            // Three lines per unit of delta: with a line height of 20, a delta of 1 moves 60.
            set_scroll(e, axis, pos + d * 3 * line);
            // Reading the position back shows whether the element really moved. One already at its
            // end did not, so the loop passes the wheel on to its parent.
            moved |= (axis == 0 ? e->GetScrollTop() : e->GetScrollLeft()) != pos;
        }
        if (moved) return true;
    }
    return false;
}

} // namespace scroll

namespace {

// Adds missing bars through the whole subtree and reports whether anything was made, including by
// the form controls. Existing bars are kept when overflow changes back; shown decides whether they
// appear.
bool make_bars(Element* e) {
    bool made = false;
    if (!e->IsTextNode()) {
        made |= forms::after_update(e);
        for (int axis = 0; axis < 2; ++axis) {
            Overflow o = overflow(e, axis);
            if ((o == Overflow::Auto || o == Overflow::Scroll) && !bar_element(e, axis)) {
                ElementPtr bar(new Element(bar_tag(axis)));
                // Display none keeps the bar out of layout.
                bar->SetProperty(PropertyId::Display, Property(int(Style::Display::None), Unit::KEYWORD));
                for (const char* t : {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"})
                    bar->AppendChild(ElementPtr(new Element(t)));
                // The false appends it as an internal child, which is where bar_element looks.
                e->AppendChild(std::move(bar), false);
                made = true;
            }
        }
        // Not into the bars themselves: a sheet giving everything overflow would otherwise grow
        // bars inside bars on every update.
        int n = e->GetNumChildren(true);
        // Only internal children are skipped by tag, so a document's own element with a bar's name
        // is still visited.
        for (int i = 0; i < n; ++i) {
            Element* c = e->GetChild(i);
            if (i >= e->GetNumChildren() && (c->GetTagName() == bar_tag(0) || c->GetTagName() == bar_tag(1))) continue;
            made |= make_bars(c);
        }
    }
    return made;
}

} // namespace

// Visits the root's ordinary children, not the root itself. True tells the caller that the tree
// has gained elements since its last update.
bool InputEngine::AfterUpdate(Context& context) {
    bool made = false;
    Element* root = context.GetRootElement();
    for (int i = 0; i < root->GetNumChildren(); ++i) made |= make_bars(root->GetChild(i));
    return made;
}

} // namespace Rml
