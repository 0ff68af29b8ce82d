// The root of every context, and keyboard/controller navigation through navigation containers:
// lists, grids of lists, and spatial groups where the nearest element in the pressed direction wins.
#include "zarnui/element.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zarnui {

namespace {

// Used for document names alone; atomic, so documents made on different threads still get
// different numbers.
std::atomic<uint32_t> document_counter{0};

// One arrow press. The step is -1 for left and up, 1 for right and down. The axis is compared with
// the integer value of NavigationType, so renumbering that enum would break the matching. The
// direction matters for spatial groups.
struct Request {
    Element* from = nullptr;
    int step = 0;
    int axis = 0; // 2 vertical, 3 horizontal
    NavDirection direction = NavDirection::Up;
};

struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

bool is_grid(NavigationType type) {
    return type == NavigationType::GridVertical || type == NavigationType::GridHorizontal;
}

// Maps a grid type to the axis along which its entries lie, so grids and plain lists can be
// compared with a request's axis in the same way.
int normalised(NavigationType type) {
    if (type == NavigationType::GridVertical) return 2;
    if (type == NavigationType::GridHorizontal) return 3;
    return int(type);
}

// Tests the element's own visibility and not its ancestors'. That is enough for rebuild and
// collect, which walk from the top and do not enter an invisible element.
bool visible(Element* e) { return e->get_base() != nullptr && e->get_base()->IsVisible(false); }

Rect rect_of(Element* e) {
    Rml::Element* b = e->get_base();
    if (b == nullptr) return {};
    const Rml::Vector2f pos = b->GetAbsoluteOffset(Rml::BoxArea::Content);
    const Rml::Vector2f size = b->GetBox().GetSize(Rml::BoxArea::Content);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

// Keeps the entries that lie wholly beyond the edge facing the pressed direction, touching edges
// included, and takes the smallest gap along that axis. Pressing Down from a box ending at 40, an
// entry starting at 50 (gap 10) beats one starting at 70 (gap 30), however far to the side it is.
// Equal gaps are settled by the edge distance on the other axis, then by list order. Returns null
// if nothing lies that way.
Element* spatial_pick(Element* p, const std::vector<Element*>& entries, const Request& request) {
    const Rect r = rect_of(p);
    Element* best = nullptr;
    float best_primary = 0, best_secondary = 0;
    for (Element* entry : entries) {
        if (entry == p || entry == nullptr) continue;
        const Rect e = rect_of(entry);
        bool beyond = false;
        switch (request.direction) {
        case NavDirection::Up: beyond = e.bottom <= r.top; break;
        case NavDirection::Down: beyond = e.top >= r.bottom; break;
        case NavDirection::Left: beyond = e.right <= r.left; break;
        case NavDirection::Right: beyond = e.left >= r.right; break;
        }
        if (!beyond) continue;
        float primary, secondary;
        if (request.axis == 3) {
            primary = std::min(std::fabs(r.right - e.left), std::fabs(r.left - e.right));
            secondary = std::min(std::fabs(r.top - e.bottom), std::fabs(r.bottom - e.top));
        } else {
            primary = std::min(std::fabs(r.bottom - e.top), std::fabs(r.top - e.bottom));
            secondary = std::min(std::fabs(r.left - e.right), std::fabs(r.right - e.left));
        }
        if (best == nullptr || primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
            best = entry;
            best_primary = primary;
            best_secondary = secondary;
        }
    }
    return best;
}

// Ignores direction: the distance is the smallest of the four gaps between opposite edges. Used to
// enter a container near the element that had focus. Returns null without a starting element or
// without another entry.
Element* nearest_entry(Element* from, const std::vector<Element*>& entries) {
    if (from == nullptr) return nullptr;
    const Rect f = rect_of(from);
    Element* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    for (Element* entry : entries) {
        if (entry == from || entry == nullptr) continue;
        const Rect e = rect_of(entry);
        const float d = std::min(std::min(std::fabs(f.right - e.left), std::fabs(f.left - e.right)),
                                 std::min(std::fabs(f.bottom - e.top), std::fabs(f.top - e.bottom)));
        if (best == nullptr || d < best_d) {
            best = entry;
            best_d = d;
        }
    }
    return best;
}

} // namespace

// Lists are rebuilt on every key press, so hidden or disabled subtrees drop out at once.
struct Navigation {
    // Fills the owner's list with what can be reached below walked. Plain elements are
    // transparent, so their descendants land in the same list, while a nested container takes one
    // place in it and gets a list of its own.
    static void rebuild(Element* owner, Element* walked, Element* focused) {
        if (!visible(walked)) return;
        for (Element* n : walked->children) {
            // The focused element is listed even when it has just been hidden or disabled, because
            // find_target starts from its place in the list and throws if it is missing.
            if (n == focused) {
                owner->nav_children.push_back(n);
                continue;
            }
            if (!visible(n) || !n->enabled) continue;
            if (n->get_focusability() == Focusability::Focusable || n->is_navigation_container)
                owner->nav_children.push_back(n);
            if (n->is_navigation_container) {
                // Drops the entries of the previous key press, which may have been hidden or
                // removed since.
                n->nav_children.clear();
                rebuild(n, n, focused);
                if (n->nav_children.empty()) collect(n, n);
                // A container with nothing to reach is taken out again, even if it is focusable
                // itself. The recursion wrote to its own list, so it is still the last entry of
                // the owner's.
                if (n->nav_children.empty()) owner->nav_children.pop_back();
            } else {
                rebuild(owner, n, focused);
            }
        }
    }

    // Fallback for containers without focusable elements: goes by the computed style instead.
    // Focus none cuts off the whole subtree, tab-index auto makes the element an entry, and
    // otherwise its children are searched.
    static void collect(Element* target, Element* walked) {
        for (Element* n : walked->children) {
            if (!visible(n) || !n->enabled) continue;
            Rml::Element* b = n->get_base();
            if (b->GetComputedValues().focus() == Rml::Style::Focus::None) continue;
            if (b->GetComputedValues().tab_index() == Rml::Style::TabIndex::Auto)
                target->nav_children.push_back(n);
            else
                collect(target, n);
        }
    }

    // Climbs from p through the enclosing containers until one has a target. Returns the outermost
    // container if none has. The column is the place within a grid row that was just left, or -1
    // when there is none.
    static Element* find_target(Element* p, int column, const Request& request) {
        for (;;) {
            Element* q = p->get_nav_container();
            if (q == nullptr) return p;
            auto& list = q->nav_children;
            auto it = std::find(list.begin(), list.end(), p);
            if (it == list.end())
                throw std::runtime_error(
                    "This should never ever ever happen. Element not found in its parent's nav children.");
            const int index = int(it - list.begin());
            const int next = index + request.step;
            const bool next_ok = next >= 0 && next < int(list.size()) && list[size_t(next)] != nullptr;
            // Moves between the rows of a grid and keeps the column. Pressing Down on the third
            // cell first climbs out of the row with column 2; here the next row's entry 2 is
            // taken, or its last, entry 1, if it has two cells.
            if (column >= 0 && is_grid(q->navigation_type) && is_grid(p->navigation_type) &&
                p->navigation_type != q->navigation_type && next_ok) {
                Element* row = list[size_t(next)];
                if (!row->nav_children.empty())
                    return row->nav_children[std::min(size_t(column), row->nav_children.size() - 1)];
            }
            if (normalised(q->navigation_type) == request.axis) {
                if (next_ok) return list[size_t(next)];
                // Compares the raw type and not the normalised one, so plain lists can wrap but
                // grids do not. In a list of four, stepping down from index 3 gives 4, which is
                // out of range, and leads to the first entry.
                if (int(q->navigation_type) == request.axis && q->nav_wrapping)
                    return request.step > 0 ? list.front() : list.back();
                p = q;
                column = -1;
                continue;
            }
            // The press runs across this grid list, so remember the place in it and let the
            // container above choose the next row.
            if (is_grid(q->navigation_type)) {
                p = q;
                column = index;
                continue;
            }
            if (q->navigation_type == NavigationType::Spatial) {
                if (Element* pick = spatial_pick(p, list, request)) return pick;
            }
            p = q;
            column = -1;
        }
    }

    // Goes from a chosen container down to a single element. Along the pressed axis it enters at
    // the near end: Down lands on the first entry, Up on the last. Across the axis it prefers an
    // entry marked primary_focus, then the one nearest to the old focus. Null means no entry was
    // left to choose.
    static Element* descend(Element* t, const Request& request) {
        while (!t->nav_children.empty()) {
            if (normalised(t->navigation_type) == request.axis) {
                t = request.step > 0 ? t->nav_children.front() : t->nav_children.back();
                continue;
            }
            auto primary = std::find_if(t->nav_children.begin(), t->nav_children.end(),
                                        [](Element* e) { return e != nullptr && e->primary_focus; });
            if (primary != t->nav_children.end()) {
                t = *primary;
                continue;
            }
            t = nearest_entry(request.from, t->nav_children);
            if (t == nullptr) return nullptr;
        }
        return t;
    }
};

Document::Document(ResourceId rid, Rml::Element* body) : Element(rid, body) {
    is_wrapper = false;
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    // As the outermost navigation container, the document is where find_target's climb ends.
    is_navigation_container = true;
    navigation_type = NavigationType::Vertical;
    name = "Document #" + std::to_string(document_counter.fetch_add(1));
    events_enabled = Events::Focus | Events::Update | Events::Navigate;
    if (base != nullptr) {
        base->AddEventListener("focus", this);
        base->AddEventListener("blur", this);
        base->AddEventListener("keydown", this);
    }
}

Document::~Document() {
    // The toolkit document leaves its context with this root.
    if (Rml::Element* doc = base) {
        // Each removal tells this listener it is detached, which clears `base`.
        doc->RemoveEventListener("focus", this);
        doc->RemoveEventListener("blur", this);
        doc->RemoveEventListener("keydown", this);
        if (auto* owner = dynamic_cast<Rml::ElementDocument*>(doc);
            owner != nullptr && owner->GetContext() != nullptr) {
            // Cleared before unloading, so nothing that runs during the unload can reach the
            // toolkit element through this root.
            base = nullptr;
            owner->GetContext()->UnloadDocument(owner);
        } else {
            base = nullptr;
        }
    }
}

// Both fields are plain pointers, so this has to be called before an element goes away, or they
// would dangle.
void Document::forget_element(Element* element) {
    if (last_focused == element) last_focused = nullptr;
    if (last_hovered == element) last_hovered = nullptr;
}

// Several requests before the next update are merged into one. The focus is read in that update,
// so the element recorded is the one that has it by then.
void Document::request_focus_record() {
    if (focus_record_pending) return;
    focus_record_pending = true;
    queue_update();
}

// Hovering something that cannot take focus leaves the earlier record in place. The focusability
// is returned to spare the caller a second query.
Focusability Document::note_hover(Element* element) {
    const Focusability f = element->get_focusability();
    if (f == Focusability::Focusable) last_hovered = element;
    return f;
}

void Document::process_event(const Event& event) {
    if (event.type != EventType::Update || !focus_record_pending) return;
    // With nothing focused the last known element is kept, and the request still counts as done.
    if (Element* focused = get_current_context().get_focused_element()) last_focused = focused;
    focus_record_pending = false;
}

// Turns an arrow key into a focus move and returns true if the key was used. Waiting for the
// bubble phase lets elements nearer the focus take the key first by stopping the event.
bool Document::handle_key_event(Rml::Event& event) {
    if (event.GetType() != "keydown" || event.GetPhase() != Rml::EventPhase::Bubble || !event.IsPropagating())
        return false;
    Request request;
    switch (event.GetParameter<int>("key_identifier", 0)) {
    case Rml::Input::KI_LEFT: request = {nullptr, -1, 3, NavDirection::Left}; break;
    case Rml::Input::KI_UP: request = {nullptr, -1, 2, NavDirection::Up}; break;
    case Rml::Input::KI_RIGHT: request = {nullptr, 1, 3, NavDirection::Right}; break;
    case Rml::Input::KI_DOWN: request = {nullptr, 1, 2, NavDirection::Down}; break;
    default: return false;
    }
    // An open drop-down box takes the arrows for itself.
    if (Rml::Element* target = event.GetTargetElement();
        target != nullptr && target->GetTagName() == "select" && target->IsPseudoClassSet("checked"))
        return false;
    // Read before the lists are rebuilt, since rebuild has to keep this element in them.
    request.from = get_current_context().get_focused_element();
    nav_children.clear();
    Navigation::rebuild(this, this, request.from);
    if (request.from == nullptr) return false;
    Element* target = Navigation::find_target(request.from, -1, request);
    if (target == nullptr) return false;
    // Nothing lies in that direction: the focus stays and the key is used up. Without this test,
    // descend would start at the root and could throw the focus to the first or last entry of the
    // document.
    if (target == this) {
        event.StopPropagation();
        return true;
    }
    target = Navigation::descend(target, request);
    if (target == nullptr) return false;
    event.StopPropagation();
    target->focus();
    request_focus_record();
    return true;
}

} // namespace zarnui
