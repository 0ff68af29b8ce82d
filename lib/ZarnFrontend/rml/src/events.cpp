// Event dispatch (capture, target, bubble), and a context's input: hover, active and focus
// state, clicks and double clicks, drags, the wheel, keys, text input and keyboard navigation.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Rml/Core.h"
#include "Rml/Log.h"
#include "engine.h"
#include "forms.h"
#include "paint.h"
#include "scroll.h"

namespace Rml {

namespace {

// Seconds on a clock that never runs backwards. The value itself means nothing; the double click
// test uses only the difference between two calls.
double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// These types stay at their target: DispatchEvent skips the bubble phase and the ancestors'
// default actions for them, even when the caller asks for bubbling. Capture listeners on ancestors
// still hear them.
bool bubbles(const String& type) {
    return type != "focus" && type != "blur" && type != "load" && type != "unload" && type != "show" &&
           type != "hide" && type != "resize" && type != "scroll";
}

// The two flags choose which listeners take part in the current phase. The target passes both, so
// there capture and bubble listeners run together in list order.
void deliver(Element* e, Event& ev, bool capture_listeners, bool bubble_listeners) {
    // A copy: listeners may add or remove listeners while they run.
    auto listeners = e->GetEventListeners();
    ev.SetCurrentElement(e);
    for (auto& l : listeners) {
        // Tested before each listener, so one that stops the event also silences the listeners
        // after it on the same element.
        if (!ev.IsPropagating()) break;
        if (l.event != ev.GetType()) continue;
        if ((l.capture && capture_listeners) || (!l.capture && bubble_listeners)) l.listener->ProcessEvent(ev);
    }
}

// A negative button leaves the "button" key out, as for moves and the wheel, where no button is
// involved.
EventDictionary mouse_parameters(const Context& c, int button, int mods) {
    EventDictionary d;
    d["mouse_x"] = c.GetMousePosition().x;
    d["mouse_y"] = c.GetMousePosition().y;
    if (button >= 0) d["button"] = button;
    d["ctrl_key"] = (mods & Input::KM_CTRL) ? 1 : 0;
    d["shift_key"] = (mods & Input::KM_SHIFT) ? 1 : 0;
    d["alt_key"] = (mods & Input::KM_ALT) ? 1 : 0;
    d["meta_key"] = (mods & Input::KM_META) ? 1 : 0;
    return d;
}

// Marks the leaf and its ancestors up to the root. A null leaf does nothing, so callers can pass a
// target that was not found.
void set_chain(Element* leaf, const char* pseudo, bool on) {
    for (Element* e = leaf; e; e = e->GetParentNode()) e->SetPseudoClass(pseudo, on);
}

// The possible ancestor comes first. A null e gives false, so the tracked pointers of a context
// can be passed without a check.
bool is_ancestor_or_self(const Element* a, const Element* e) {
    for (; e; e = e->GetParentNode())
        if (e == a) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- dispatch

bool Element::DispatchEvent(const String& type, const EventDictionary& parameters, bool interruptible,
                            bool bubbles_up) {
    Event ev(this, type, parameters, interruptible);
    // Both the caller and the type must allow bubbling.
    bool bub = bubbles_up && bubbles(type);
    std::vector<Element*> path; // ancestors, nearest first
    // The route is collected before the first listener runs, so a listener that moves elements
    // about in the tree does not change who is called next.
    for (Element* a = parent_; a; a = a->parent_) path.push_back(a);
    ev.SetPhase(EventPhase::Capture);
    // Counts down, so the root comes first: with three ancestors the order is path[2], path[1],
    // path[0].
    for (size_t i = path.size(); i-- > 0 && ev.IsPropagating();) deliver(path[i], ev, true, false);
    if (ev.IsPropagating()) {
        ev.SetPhase(EventPhase::Target);
        deliver(this, ev, true, true);
    }
    if (bub) {
        ev.SetPhase(EventPhase::Bubble);
        for (size_t i = 0; i < path.size() && ev.IsPropagating(); ++i) deliver(path[i], ev, false, true);
    }
    // Noted before the default actions run, because these can stop the event as well and the two
    // cases are combined in the result.
    bool propagated = ev.IsPropagating();
    // The target's own behaviour, then that of its ancestors for events that bubble (a select
    // acts on a click on one of its options), unless a listener stopped the event.
    ev.SetPhase(EventPhase::Target);
    ev.SetCurrentElement(this);
    // Called whatever the listeners did; only the loop over the ancestors below depends on
    // propagation.
    ProcessDefaultAction(ev);
    // A default action that used the event up (a key choosing in an open select) stops it too.
    if (bub && propagated && ev.IsPropagating()) {
        ev.SetPhase(EventPhase::Bubble);
        // Unlike the listener loops, this one does not look at propagation between steps: once it
        // starts, each ancestor gets its turn.
        for (Element* a : path) {
            ev.SetCurrentElement(a);
            a->ProcessDefaultAction(ev);
        }
    }
    // False tells the caller that a listener or a default action used the event up. The Process
    // functions below build their own results on this.
    return propagated && ev.IsPropagating();
}

// Sends a click alone, with no mousedown or mouseup, so focus, active state and double click
// timing stay as they are. ProcessKeyDown uses it to activate the focused element.
void Element::Click() {
    Context* ctx = GetContext();
    EventDictionary d;
    if (ctx) d = mouse_parameters(*ctx, 0, 0);
    d["button"] = 0;
    DispatchEvent("click", d);
}

// ---------------------------------------------------------------- focus

bool InputEngine::IsFocusable(const Element* e) {
    if (!e || e->IsTextNode() || !e->GetContext()) return false;
    if (e->GetComputedValues().paint.focus == Style::Focus::None) return false;
    // Disabled is read from the pseudo class, so whoever disables an element has to set that for
    // focus to pass it by.
    if (!e->IsVisible(true) || e->IsPseudoClassSet("disabled")) return false;
    return true;
}

bool InputEngine::IsTabStop(const Element* e) {
    // Narrower than IsFocusable: an element with another tab-index can still take focus from a
    // press, but Tab and spatial navigation skip it.
    return IsFocusable(e) && e->GetComputedValues().paint.tab_index == Style::TabIndex::Auto;
}

void Context::SetFocus(Element* e) {
    // Setting the same element again sends no second blur or focus event.
    if (focus_ == e) return;
    Element* old = focus_;
    if (old) old->SetPseudoClass("focus", false);
    // The pointer and both pseudo classes are changed before either event goes out, so listeners
    // see the finished state.
    focus_ = e;
    if (focus_) focus_->SetPseudoClass("focus", true);
    if (old) old->DispatchEvent("blur", {}, false, false);
    // A blur listener may have moved focus again. That nested call has already sent its own focus
    // event, so e must not get one now.
    if (e && focus_ == e) e->DispatchEvent("focus", {}, false, false);
}

// Drops each pointer the context holds to e or to something inside it. The test climbs parent
// links from the tracked element, so the links below e must still be in place when this runs.
void Context::OnElementDetached(Element* e) {
    // Goes through SetFocus, so the element still gets its blur event. Hover, active and drag
    // state are dropped below without events.
    if (is_ancestor_or_self(e, focus_)) SetFocus(nullptr);
    if (is_ancestor_or_self(e, hover_)) {
        set_chain(hover_, "hover", false);
        hover_ = nullptr;
    }
    if (is_ancestor_or_self(e, active_)) {
        set_chain(active_, "active", false);
        active_ = nullptr;
    }
    if (is_ancestor_or_self(e, drag_)) drag_ = nullptr, drag_started_ = false;
    if (is_ancestor_or_self(e, drag_hover_)) drag_hover_ = nullptr;
    if (is_ancestor_or_self(e, last_click_element_)) last_click_element_ = nullptr;
    scroll::forget(e);
}

// ---------------------------------------------------------------- input

struct InputEngine::Hover {
    // Finds what is under the pointer and moves the hover state there. Move, leave, button down
    // and button up call it before they use hover_, because layout may have changed under a
    // pointer that stood still.
    static void update_hover(Context& c, int mods) {
        Element* target =
            c.GetElementAtPoint({float(c.mouse_.x), float(c.mouse_.y)}, c.drag_started_ ? c.drag_ : nullptr);
        if (c.drag_started_) {
            // The dragged element follows the pointer; what lies under it is a drop target.
            if (target != c.drag_hover_) {
                EventDictionary d = mouse_parameters(c, -1, mods);
                if (c.drag_hover_) c.drag_hover_->DispatchEvent("dragout", d);
                c.drag_hover_ = target;
                if (target) target->DispatchEvent("dragover", d);
            }
        }
        if (target == c.hover_) return;
        // Going from button A to button B in one panel, A loses the hover class, the panel keeps
        // it without a break, and then A gets mouseout and B mouseover.
        Element* old = c.hover_;
        // Leave the old chain where it is not shared with the new one.
        for (Element* e = old; e; e = e->GetParentNode())
            if (!is_ancestor_or_self(e, target)) e->SetPseudoClass("hover", false);
        c.hover_ = target;
        set_chain(target, "hover", true);
        EventDictionary d = mouse_parameters(c, -1, mods);
        if (old) old->DispatchEvent("mouseout", d);
        // The mouseout listener may have changed the hover state, for example by removing the
        // target; then the target gets no mouseover.
        if (target && c.hover_ == target) target->DispatchEvent("mouseover", d);
    }
};

bool Context::ProcessMouseMove(int x, int y, int mods) {
    key_modifiers_ = mods;
    mouse_ = {x, y};
    // A scroll bar drag takes the whole move: hover, element drags and mousemove are left alone
    // until the button is released.
    if (active_ && scroll::drag_move(*this, active_, {float(x), float(y)})) return false;
    if (active_ && forms::is_range_dragging(active_)) forms::range_drag_move(active_, {float(x), float(y)});
    if (drag_ && !drag_started_) {
        int dx = x - press_position_.x, dy = y - press_position_.y;
        // Compares squared distances, so the drag starts 3 px from the press: an offset of (2, 2)
        // gives 8 and is still a click, (3, 0) gives 9 and starts the drag.
        if (dx * dx + dy * dy >= 9) {
            drag_started_ = true;
            drag_->DispatchEvent("dragstart", mouse_parameters(*this, 0, mods));
        }
    }
    // Comes after the drag may have started, so that the hit test already leaves the dragged
    // element out, and before "drag", whose listeners then find the drop target up to date.
    InputEngine::Hover::update_hover(*this, mods);
    if (drag_ && drag_started_) drag_->DispatchEvent("drag", mouse_parameters(*this, 0, mods));
    if (hover_) hover_->DispatchEvent("mousemove", mouse_parameters(*this, -1, mods));
    // True means the interface did not use the move: nothing is under the pointer, or only the
    // document itself.
    return !hover_ || hover_ == hover_->GetOwnerDocument();
}

bool Context::ProcessMouseLeave() {
    // A position far outside makes the hit test find nothing, so the old element gets its
    // mouseout. The pressed element and a running drag are kept for when the pointer comes back.
    mouse_ = {-100000, -100000};
    InputEngine::Hover::update_hover(*this, key_modifiers_);
    return true;
}

bool Context::ProcessMouseButtonDown(int button, int mods) {
    key_modifiers_ = mods;
    InputEngine::Hover::update_hover(*this, mods);
    Element* target = hover_;
    if (!target) {
        // A left press beside all elements takes focus away. Other buttons leave it.
        if (button == 0 && focus_) SetFocus(nullptr);
        return true;
    }
    bool propagated = true;
    if (button == 0) {
        // Active state is set before focus and mousedown, because their listeners may remove the
        // element; OnElementDetached then clears active_, and the checks below rely on that.
        active_ = target;
        set_chain(target, "active", true);
        press_position_ = mouse_;
        // Focus goes to the nearest element that is a tab stop (the button, not the picture or
        // text inside it); where there is none, to the nearest element that takes focus at all.
        Element* to_focus = nullptr;
        for (Element* e = target; e && !to_focus; e = e->GetParentNode())
            if (InputEngine::IsTabStop(e)) to_focus = e;
        for (Element* e = target; e && !to_focus; e = e->GetParentNode())
            if (InputEngine::IsFocusable(e)) to_focus = e;
        // When nothing in the chain can take focus, it stays where it was.
        if (to_focus && to_focus != focus_) to_focus->Focus();
        if (!active_) return false; // a focus handler removed it
        propagated = target->DispatchEvent("mousedown", mouse_parameters(*this, button, mods));
        double t = now_seconds();
        // The double click is sent on the second press, not on its release. hover_ is read again
        // instead of target, because the mousedown listeners may have removed that element.
        if (hover_ && last_click_element_ == hover_ && t - last_click_time_ < 0.5) {
            hover_->DispatchEvent("dblclick", mouse_parameters(*this, button, mods));
            // Forgetting the pair makes the next press a first one: presses at 0, 0.2, 0.4 and 0.6
            // s give double clicks at 0.2 and 0.6, not at 0.4.
            last_click_time_ = -1;
            last_click_element_ = nullptr;
        } else {
            last_click_time_ = t;
            last_click_element_ = hover_;
        }
        drag_ = nullptr;
        drag_started_ = false;
        // The nearest element with a drag setting decides. Block ends the search without a drag,
        // so a control inside a draggable panel can keep presses on it from dragging the panel.
        // drag_ is only a candidate until ProcessMouseMove sees enough movement.
        for (Element* e = hover_; e; e = e->GetParentNode())
            if (e->GetComputedValues().paint.drag != Style::Drag::None) {
                if (e->GetComputedValues().paint.drag != Style::Drag::Block) drag_ = e;
                break;
            }
        if (active_) scroll::press(*this, active_, {float(mouse_.x), float(mouse_.y)});
    } else {
        propagated = target->DispatchEvent("mousedown", mouse_parameters(*this, button, mods));
    }
    // True lets the caller use the press itself: it hit the bare document and no listener stopped
    // it.
    return propagated && target == target->GetOwnerDocument();
}

bool Context::ProcessMouseButtonUp(int button, int mods) {
    key_modifiers_ = mods;
    InputEngine::Hover::update_hover(*this, mods);
    Element* target = hover_;
    bool propagated = true;
    if (target) propagated = target->DispatchEvent("mouseup", mouse_parameters(*this, button, mods));
    if (button == 0) {
        // Kept in a local, because active_ is cleared before the drag and click events go out and
        // the click rule below still needs it.
        Element* pressed = active_;
        if (pressed) set_chain(pressed, "active", false);
        active_ = nullptr;
        scroll::release(*this);
        // A press that became a drag must not end as a click too.
        bool dragged = drag_ && drag_started_;
        if (dragged) {
            EventDictionary d = mouse_parameters(*this, 0, mods);
            Element* drop = drag_hover_;
            drag_->DispatchEvent("dragend", d);
            // The order is dragend, dragdrop, dragout. drag_ is tested again because a dragend
            // listener may have removed the dragged element.
            if (drop && drag_ && drag_->GetComputedValues().paint.drag == Style::Drag::DragDrop)
                drop->DispatchEvent("dragdrop", d);
            if (drag_hover_) drag_hover_->DispatchEvent("dragout", d);
        }
        // Cleared before the click, so its listeners see no drag, and the last hit test no longer
        // leaves the dragged element out.
        drag_ = nullptr, drag_hover_ = nullptr, drag_started_ = false;
        // The click goes to the outer of the pressed and released elements. Pressing a label
        // inside a button and releasing on the button clicks the button, and so does the reverse.
        // If neither contains the other, as with two neighbouring buttons, there is no click.
        if (!dragged && target && pressed && hover_ == target && is_ancestor_or_self(target, pressed))
            target->DispatchEvent("click", mouse_parameters(*this, button, mods));
        else if (!dragged && target && pressed && is_ancestor_or_self(pressed, target))
            pressed->DispatchEvent("click", mouse_parameters(*this, button, mods));
        // The listeners may have changed what lies under the pointer, so hover is worked out again
        // without waiting for a move.
        InputEngine::Hover::update_hover(*this, mods);
    }
    return propagated && (!target || target == target->GetOwnerDocument());
}

bool Context::ProcessMouseWheel(Vector2f delta, int mods) {
    key_modifiers_ = mods;
    // Uses the element found by the last move or button event; the wheel makes no hit test of its
    // own.
    Element* target = hover_;
    if (!target) return true;
    EventDictionary d = mouse_parameters(*this, -1, mods);
    d["wheel_delta_x"] = delta.x;
    d["wheel_delta_y"] = delta.y;
    // A listener that stops the event also prevents the scrolling.
    if (!target->DispatchEvent("mousescroll", d)) return false;
    return !scroll::wheel(target, delta);
}

namespace {

// Next element in document order (children first), within the root.
Element* next_in_order(Element* e, Element* root) {
    if (e->GetNumChildren() > 0) return e->GetChild(0);
    // Climbs until an ancestor has a next sibling. Stopping at root keeps the walk out of the
    // neighbours of root; null means the end was reached.
    while (e && e != root) {
        if (Element* s = e->GetNextSibling()) return s;
        e = e->GetParentNode();
    }
    return nullptr;
}

// The last child's last child and so on, which is the final element of e's subtree in document
// order.
Element* last_descendant(Element* e) {
    while (e->GetNumChildren() > 0) e = e->GetLastChild();
    return e;
}

// The reverse of next_in_order. For a root holding A (with a1 and a2) and then B, the element
// before B is a2, and the one before a1 is A.
Element* previous_in_order(Element* e, Element* root) {
    if (e == root) return last_descendant(root);
    if (Element* s = e->GetPreviousSibling()) return last_descendant(s);
    Element* p = e->GetParentNode();
    // Null at the front of the order, so root itself is not returned and find_tab_stop knows when
    // to wrap.
    return p == root ? nullptr : p;
}

Element* find_tab_stop(Element* from, Element* root, bool forward) {
    Element* e = from ? from : root;
    int guard = 0;
    for (;;) {
        e = forward ? next_in_order(e, root) : previous_in_order(e, root);
        if (!e) e = forward ? root : last_descendant(root); // wrap around
        // Back at the start, from itself is the answer if it is a tab stop. The guard ends a
        // search that never meets from again, for instance when it lies outside root and nothing
        // inside is a tab stop.
        if (e == from || ++guard > 100000) return InputEngine::IsTabStop(e) ? e : nullptr;
        if (InputEngine::IsTabStop(e)) return e;
        // Without a starting element, a forward search is over when it comes round to root.
        if (!from && e == root) return nullptr;
    }
}

// Spatial navigation: the nearest tab stop whose box lies in the direction.
Element* find_spatial(Element* from, Element* root, int dir) {
    Vector2f a = from->GetAbsoluteOffset(BoxArea::Border), as = from->GetBox().GetSize(BoxArea::Border);
    // Distances run between box centres, so elements of different sizes compare evenly.
    Vector2f ac{a.x + as.x / 2, a.y + as.y / 2};
    Element* best = nullptr;
    float best_score = 1e30f;
    for (Element* e = next_in_order(root, root); e; e = next_in_order(e, root)) {
        if (e == from || !InputEngine::IsTabStop(e)) continue;
        Vector2f b = e->GetAbsoluteOffset(BoxArea::Border), bs = e->GetBox().GetSize(BoxArea::Border);
        Vector2f bc{b.x + bs.x / 2, b.y + bs.y / 2};
        float dx = bc.x - ac.x, dy = bc.y - ac.y;
        // Directions are 0 up, 1 right, 2 down, 3 left. y grows downwards, so up is -dy.
        float along = dir == 0 ? -dy : dir == 1 ? dx : dir == 2 ? dy : -dx;
        float across = (dir == 0 || dir == 2) ? std::fabs(dx) : std::fabs(dy);
        // Leaves out what lies behind or level with the start, with half a pixel allowed for
        // rounding.
        if (along <= 0.5f) continue;
        // Sideways distance counts double, so elements in line are preferred: going right, one 100
        // px along and 10 px off scores 120 and beats one 60 px along and 40 px off, which scores
        // 140. On a tie the earlier in document order wins.
        float score = along + 2 * across;
        if (score < best_score) best_score = score, best = e;
    }
    return best;
}

} // namespace

// Listeners and default actions get the key first; then Tab, the arrows and Return have their
// built-in meaning. False means the key was used.
bool Context::ProcessKeyDown(Input::KeyIdentifier key, int mods) {
    key_modifiers_ = mods;
    Element* target = focus_;
    if (!target) {
        for (int i = GetNumDocuments() - 1; i >= 0; --i)
            if (GetDocument(i)->IsVisible()) {
                target = GetDocument(i);
                break;
            }
    }
    if (!target) return true;
    EventDictionary d = mouse_parameters(*this, -1, mods);
    // A key has no position, so only the modifier keys are kept.
    d.erase("mouse_x"), d.erase("mouse_y");
    d["key_identifier"] = int(key);
    // A listener may move focus, and take the focused element away with it: decide before.
    const bool at_document = target == target->GetOwnerDocument();
    if (!target->DispatchEvent("keydown", d)) return false;
    // The built-in action was meant for the old focus and must not act on the new one. With no
    // focus the target is a document and focus_ differs from it anyway, so that case is let
    // through.
    if (focus_ != target && !at_document) return false; // a listener moved focus
    ElementDocument* doc = target->GetOwnerDocument();
    if (!doc) return true;
    if (key == Input::KI_TAB) {
        // With no focus the search starts at the document. Shift turns the direction round.
        Element* next = find_tab_stop(focus_, doc, !(mods & Input::KM_SHIFT));
        if (next && next != focus_) {
            next->Focus(true);
            next->ScrollIntoView(ScrollIntoViewOptions{ScrollAlignment::Nearest, ScrollAlignment::Nearest});
        }
        return false;
    }
    // Relies on the four arrow identifiers being consecutive in the order left, up, right, down.
    if (key >= Input::KI_LEFT && key <= Input::KI_DOWN && focus_) {
        static const int dir_of[4] = {3, 0, 1, 2}; // left, up, right, down -> nav index
        int dir = dir_of[key - Input::KI_LEFT];
        const Property& nav = focus_->GetComputedValues().paint.nav[dir];
        Element* next = nullptr;
        if (nav.unit == Unit::STRING) {
            const String& s = nav.GetString();
            // Both "#ok" and "ok" find the element with the id ok.
            next = doc->GetElementById(s.size() > 1 && s[0] == '#' ? s.substr(1) : s);
        } else if (nav.unit == Unit::KEYWORD) {
            auto kind = Style::Nav(nav.GetKeyword());
            bool vertical = dir == 0 || dir == 2;
            if (kind == Style::Nav::Auto || (kind == Style::Nav::Horizontal && !vertical) ||
                (kind == Style::Nav::Vertical && vertical))
                next = find_spatial(focus_, doc, dir);
        }
        // An element named by id only has to be focusable, whereas find_spatial offers tab stops
        // alone. If neither gives a usable element, the key is reported as unused.
        if (next && InputEngine::IsFocusable(next)) {
            next->Focus(true);
            next->ScrollIntoView(ScrollIntoViewOptions{ScrollAlignment::Nearest, ScrollAlignment::Nearest});
            return false;
        }
        return true;
    }
    if ((key == Input::KI_RETURN || key == Input::KI_NUMPADENTER) && focus_ && focus_ == target &&
        !focus_->IsTextNode()) {
        const String& tag = focus_->GetTagName();
        String type = focus_->GetAttribute("type", "text");
        // An input without a type attribute counts as text through the default above. Return in a
        // text field is not turned into a click.
        bool text_field = tag == "textarea" || (tag == "input" && (type == "text" || type == "password"));
        if (!text_field) {
            focus_->Click();
            return false;
        }
    }
    return true;
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key, int mods) {
    key_modifiers_ = mods;
    Element* target = focus_ ? focus_ : (GetNumDocuments() ? GetDocument(GetNumDocuments() - 1) : nullptr);
    if (!target) return true;
    EventDictionary d;
    d["key_identifier"] = int(key);
    d["ctrl_key"] = (mods & Input::KM_CTRL) ? 1 : 0;
    d["shift_key"] = (mods & Input::KM_SHIFT) ? 1 : 0;
    return target->DispatchEvent("keyup", d);
}

bool Context::ProcessTextInput(const String& text) {
    // Text goes to the focused element only; without one it is reported as unused.
    if (!focus_ || text.empty()) return true;
    EventDictionary d;
    d["text"] = text;
    return focus_->DispatchEvent("textinput", d);
}

// Encodes one code point as UTF-8 and passes it on as a string: U+00E9 becomes C3 A9, U+20AC
// becomes E2 82 AC. Values beyond U+10FFFF are ignored.
bool Context::ProcessTextInput(uint32_t c) {
    String s;
    if (c < 0x80)
        s += char(c);
    else if (c < 0x800)
        s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    else if (c < 0x10000) {
        if (c >= 0xD800 && c < 0xE000) return true; // a lone surrogate is no character
        s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else
        return true;
    return ProcessTextInput(s);
}

} // namespace Rml
