// The stack of shown contexts, the mouse and keyboard/controller modes, and where focus goes
// when contexts are shown or hidden and when the mode changes.
#include "zarnui/element.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/tab_order.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include <Rml/ElementDocument.h>

#include <algorithm>
#include <cstdio>

namespace zarnui {

namespace {

void report(const char* text) { message_box(text); }

// The topmost shown context that takes the mouse, or none.
ContextId top_mouse_context(const UiState& state) {
    // Walks from the back because show() appends, so the last entry is the topmost. Entries that
    // don't take the mouse are skipped instead of ending the search.
    for (auto it = state.shown_contexts.rbegin(); it != state.shown_contexts.rend(); ++it) {
        ContextId id{it->id};
        if (id.captures_mouse()) return id;
    }
    return ContextId{};
}

// The id value that callers compare against to recognise "no context", both for the search above
// and for what try_close_current_context() returns.
constexpr uint32_t kNone = 0xFFFFFFFFu;

} // namespace

// Takes ui_mutex again although show_context() already holds it on this thread, so the mutex has
// to stay a recursive one.
void UiState::show(uint32_t context_id) {
    std::lock_guard lock(ui_mutex);
    ContextId id{context_id};
    if (std::any_of(shown_contexts.begin(), shown_contexts.end(),
                    [&](const ShownContext& s) { return s.id == context_id; }))
        report("Attemped to show the same context twice");
    Rml::ElementDocument* document = id.get_document();
    shown_contexts.push_back({context_id, document});
    document->PullToFront();
    document->Show(Rml::ModalFlag::None, Rml::FocusFlag::Auto);
    // In mouse mode no element is focused from here; ensure_focus() gives one focus when keyboard
    // or controller input arrives.
    if (!mouse_active) {
        if (Element* autofocus = id.get_autofocus_element()) {
            // The toolkit only focuses what its last update saw visible; a document shown just
            // now has not been through one.
            if (rml_context != nullptr && !document->IsVisible()) rml_context->Update();
            autofocus->focus();
        }
    }
}

void UiState::hide(uint32_t context_id) {
    std::lock_guard lock(ui_mutex);
    ContextId id{context_id};
    const size_t before = shown_contexts.size();
    // Erases every entry with this id, so an unchanged size is what tells that the context was not
    // in the stack.
    std::erase_if(shown_contexts, [&](const ShownContext& s) { return s.id == context_id; });
    if (shown_contexts.size() == before) report("Attemped to hide a context that isn't shown");
    id.get_document()->Hide();
}

void show_context(ContextId context) {
    request_ui_frame();
    // A caller may be in the middle of building another context. That one is closed while the new
    // one is shown and reopened at the end, so the caller can go on building.
    ContextId previous = try_close_current_context();
    {
        std::lock_guard lock(ui_mutex);
        if (ui_state) ui_state->show(context.id);
    }
    if (previous.id != kNone) previous.open();
}

void hide_context(ContextId context) {
    request_ui_frame();
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return;
    // Must be read before the hide below, which takes the context out of the stack; afterwards
    // nothing would tell whether it had been the topmost.
    const ContextId top = top_mouse_context(*ui_state);
    ContextId previous = try_close_current_context();
    ui_state->hide(context.id);
    if (previous.id != kNone) previous.open();
    // Focus moves only when the topmost mouse context went away. With A below B, both taking the
    // mouse, hiding A leaves focus in B, while hiding B hands it to A.
    if (top != context) return;
    const ContextId now_top = top_mouse_context(*ui_state);
    if (now_top.id == kNone) return;
    // The element that last had focus there is preferred, so the user continues where they left
    // off. It may since have gone or stopped being focusable, and then the autofocus element is
    // used.
    Element* target = now_top.get_last_focused_element();
    if (target == nullptr || target->get_focusability() != Focusability::Focusable)
        target = now_top.get_autofocus_element();
    if (target != nullptr) target->focus();
}

bool is_context_shown(ContextId context) {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return false;
    return std::any_of(ui_state->shown_contexts.begin(), ui_state->shown_contexts.end(),
                       [&](const ShownContext& s) { return s.id == context.id; });
}

// One capturing context anywhere in the stack is enough; it need not be the topmost.
bool is_context_capturing_input() {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return false;
    return std::any_of(ui_state->shown_contexts.begin(), ui_state->shown_contexts.end(),
                       [](const ShownContext& s) { return ContextId{s.id}.captures_input(); });
}

bool is_context_capturing_mouse() {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return false;
    return std::any_of(ui_state->shown_contexts.begin(), ui_state->shown_contexts.end(),
                       [](const ShownContext& s) { return ContextId{s.id}.captures_mouse(); });
}

bool is_controller_active() {
    std::lock_guard lock(ui_mutex);
    return ui_state && ui_state->controller_active;
}

// Reads the flag published by update_mouse_mode() without taking ui_mutex or needing ui_state, so
// it can be called without waiting for UI work.
bool is_mouse_active() { return mouse_active_flag.load(); }

// Non-mouse input wins when both kinds arrive in one pass. mode_changed holds only for the pass in
// which the mode flips: from mouse mode, a key press sets mouse_active false and mode_changed
// true, and a following pass without input leaves the mode alone but clears mode_changed.
// ensure_focus() reads it, so it has to run after this.
void UiState::update_mouse_mode(bool mouse_input, bool non_mouse_input) {
    mode_changed = false;
    bool publish = false;
    if (non_mouse_input) {
        if (mouse_active) {
            mouse_active = false;
            mode_changed = true;
        }
        mouse_mode_known = true;
        publish = true;
    } else if (mouse_input) {
        if (!mouse_active) {
            mouse_active = true;
            mode_changed = true;
        }
        mouse_mode_known = true;
        publish = true;
    } else {
        // Until the first input of either kind nothing is published and the flag keeps its earlier
        // value. After that, idle passes publish the current mode again.
        publish = mouse_mode_known;
    }
    if (publish) mouse_active_flag.exchange(mouse_active);
    // Runs on each pass, not just when the mode flips, so a context that has just become topmost
    // also gets the right attribute. Presence is checked first, so the attribute is touched only
    // when it disagrees with the mode.
    const ContextId top = top_mouse_context(*this);
    if (top.id == kNone) return;
    Rml::Element* window = top.get_document()->GetElementById("window");
    if (window == nullptr) return;
    if (mouse_active && !window->HasAttribute("mouse-active"))
        window->SetAttribute("mouse-active", true);
    else if (!mouse_active && window->HasAttribute("mouse-active"))
        window->RemoveAttribute("mouse-active");
}

// Expects update_mouse_mode() to have run in the same pass, because it relies on the mouse_active
// and mode_changed set there.
void UiState::ensure_focus(bool, bool non_mouse_input) {
    const ContextId top = top_mouse_context(*this);
    if (top.id == kNone) return;
    Rml::ElementDocument* document = top.get_document();
    // A context shown or refilled since the toolkit last computed its look could not take focus
    // then; without a keyboard focus inside it, its keys reach nothing, so retry on every pass.
    Rml::Context* rml = document->GetContext();
    Rml::Element* current = rml != nullptr ? rml->GetFocusElement() : nullptr;
    // Focus on the document itself counts as lost too, since then no element inside it has focus.
    const bool lost = current == nullptr || current == document || current->GetOwnerDocument() != document;
    // In mouse mode a missing focus is left alone until non-mouse input arrives; in the other mode
    // it is repaired without waiting for input.
    if (non_mouse_input || (!mouse_active && lost)) {
        ContextId previous = try_close_current_context();
        top.open();
        Element* focused = top.get_focused_element();
        if (focused == nullptr || focused->get_focusability() != Focusability::Focusable) {
            // The toolkit only focuses what its last update saw visible.
            if (lost && rml != nullptr && !document->IsVisible()) rml->Update();
            auto* root = static_cast<Document*>(top.get_root_element());
            Element* autofocus = top.get_autofocus_element();
            // Order of preference: the element the pointer was last over, so leaving mouse mode
            // continues from there, then the context's autofocus element, then the first match in
            // tab order.
            if (root->last_hovered != nullptr && root->last_hovered->get_focusability() == Focusability::Focusable)
                root->last_hovered->focus();
            else if (autofocus != nullptr && autofocus->get_focusability() == Focusability::Focusable)
                autofocus->focus();
            else if (Rml::Element* first = find_autofocus_element(document))
                first->Focus(false);
        }
        // Undoes the close and open above in reverse order, so the caller finds the same context
        // open as before.
        top.close();
        if (previous.id != kNone) previous.open();
        return;
    }
    // Clears the focus once, on the pass that switches to the mouse, and only if it lies in this
    // document. Without the mode_changed test, an element focused later by a click would lose
    // focus on the next pass.
    if (!controller_active && mouse_active && mode_changed) {
        if (Rml::Context* context = document->GetContext()) {
            Rml::Element* focus = context->GetFocusElement();
            if (focus != nullptr && focus->GetOwnerDocument() == document) focus->Blur();
        }
    }
}

// Acts as if mouse input had just arrived, running the same two steps in the order they depend on.
void enter_mouse_mode() {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return;
    ui_state->update_mouse_mode(true, false);
    ui_state->ensure_focus(true, false);
}

// Checks the start element itself, then follows the tab order. If the walk comes round without
// finding the attribute, the first tab element is the answer: with A, B, C in order and none
// marked, it visits all three, meets A again and returns A. Null means that there is no tab
// element or that the walk ran out.
Rml::Element* find_autofocus_element(Rml::Element* start) {
    if (start == nullptr) return nullptr;
    if (start->HasAttribute("autofocus")) return start;
    // Kept both as the fallback result and as the mark that ends the loop once the tab order
    // wraps.
    Rml::Element* first = find_next_tab_element(start, true);
    Rml::Element* e = first;
    while (e != nullptr) {
        if (e->HasAttribute("autofocus")) return e;
        e = find_next_tab_element(e, true);
        if (e == first) return first;
        if (e == start) return first;
    }
    return nullptr;
}

} // namespace zarnui
