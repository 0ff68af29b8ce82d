// The element base class: tree, state styles, enabled state, text and the mapping of toolkit
// events to the UI's events.
#include "zarnui/element.hpp"

#include <Rml/Elements.h>

#include <algorithm>
#include <concurrentqueue/concurrentqueue.h>
#include <stdexcept>

namespace zarnui {

namespace {

// Binds a UI element to a toolkit element: the constructor creates or wraps one and listens for
// the toolkit events its mask selects. ProcessEvent turns those into the UI's own events while the
// element's context is open, and handle_event queues the registered callbacks and passes the event
// straight to process_event. Named states switch extra styles on and off through counters, and
// apply_styles lays the active ones over the element's own style. base turns null when the toolkit
// element is destroyed first, so code that runs after construction checks it before use.
moodycamel::ConcurrentQueue<QueuedCallback> callback_queue;

// Ties mask bits to at most three toolkit event names; unused slots are null and the constructor
// skips them. One matching bit is enough, so Navigate or MenuAction alone brings in keydown.
struct EventNames {
    uint32_t mask;
    const char* names[3];
};
constexpr EventNames kListened[] = {
    {Events::Click, {"click"}},
    {Events::MouseButton, {"mousedown", "mouseup"}},
    {Events::Focus, {"focus", "blur"}},
    {Events::Hover, {"mouseover", "mouseout"}},
    {Events::Drag, {"drag", "dragstart", "dragend"}},
    {Events::Text, {"change"}},
    {Events::Navigate | Events::MenuAction, {"keydown"}},
};

constexpr const char* kDetachWatch = "zarnui-detach-watch";

} // namespace

// Stores the callback instead of running it; it runs when someone takes the entry out again. The
// entry names the element by id, so it holds no element pointer that could go stale while it
// waits.
void queue_element_callback(ResourceId id, const Event& event, const UICallback& callback) {
    callback_queue.enqueue(QueuedCallback{id, event, callback});
}

// Does not block: false means the queue looked empty.
bool take_queued_callback(QueuedCallback& out) { return callback_queue.try_dequeue(out); }

// Turns plain text into toolkit markup that shows the same characters. Input must not be escaped
// already, because the ampersand of an existing entity would be escaped a second time and the
// entity would show up as text.
std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\n': out += "<br/>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Needs an open context with a document. With a parent that has a live toolkit element, the new
// toolkit element is handed to that parent and base only points at it; otherwise base_owner keeps
// it.
Element::Element(ResourceId rid, Element* parent_element, uint32_t mask, std::string tag, bool text_element)
    : Style(rid), can_set_text(text_element) {
    Rml::ElementDocument* document = get_current_context().get_document();
    base_owner = document->CreateElement(tag);
    if (parent_element != nullptr && parent_element->base != nullptr) {
        base = parent_element->base->AppendChild(std::move(base_owner));
        // A parent that takes text keeps no list of children, so a child put under it is neither
        // destroyed by that parent's destructor nor reached by its update_disabled.
        if (!parent_element->can_set_text) {
            parent_element->children.push_back(this);
            // A wrapper's destructor skips its children, so the child is made known to the context
            // as well.
            if (parent_element->is_wrapper) get_current_context().add_loose_element(this);
        }
        parent = parent_element;
    } else {
        base = base_owner.get();
    }
    set_display(Display::Block);
    set_property(Rml::PropertyId::BoxSizing, Rml::Property(int(Rml::Style::BoxSizing::BorderBox), Rml::Unit::KEYWORD));
    events_enabled = mask;
    // Never sent: it makes the toolkit tell this element when its toolkit element is destroyed.
    base->AddEventListener(kDetachWatch, this);
    for (const EventNames& entry : kListened) {
        if ((mask & entry.mask) == 0) continue;
        for (const char* event : entry.names)
            if (event != nullptr) base->AddEventListener(event, this);
    }
}

// Wraps a toolkit element that something else owns. No listener is added, so OnDetach is not
// called for it and base is not cleared: the wrapper must not outlive the toolkit element.
Element::Element(ResourceId rid, Rml::Element* existing) : Style(rid), base(existing), is_wrapper(true) {}

Element::~Element() {
    if (!is_wrapper) {
        if (!children.empty()) {
            ContextId context = get_current_context();
            std::vector<Element*> owned;
            // The list is emptied before the children are destroyed, so nothing that happens
            // during destroy_resource can change the list being walked.
            owned.swap(children);
            for (Element* child : owned) context.destroy_resource(child);
        }
        // An empty base_owner means a toolkit parent owns the element, so it has to be removed
        // from there. The pointer that RemoveChild returns destroys it at the end of the inner
        // block, after base has been cleared.
        if (base != nullptr && base_owner == nullptr) {
            if (Rml::Element* node = base->GetParentNode()) {
                Rml::ElementPtr removed = node->RemoveChild(base);
                base = nullptr;
            }
        }
    }
    // A toolkit element we still own goes now, while this listener can still be told.
    base_owner.reset();
}

void Element::OnDetach(Rml::Element* element) {
    // The toolkit element went away under us (its document or parent was destroyed first).
    if (element == base) base = nullptr;
}

// Writes to the live toolkit element and to the element's own Style. The second copy is what
// apply_styles puts back later when a state ends.
void Element::set_property(Rml::PropertyId pid, const Rml::Property& property) {
    if (base != nullptr) base->SetProperty(pid, property);
    Style::set_property(pid, property);
}

void Element::remove_property(Rml::PropertyId pid) {
    if (base != nullptr) base->RemoveProperty(pid);
    Style::remove_property(pid);
}

// Defaults for subclasses to replace. Returning false here lets ProcessEvent go on to its own
// mapping of arrow and menu keys.
bool Element::handle_key_event(Rml::Event&) { return false; }
void Element::process_event(const Event&) {}
ElementValue Element::get_input_value() { return std::monostate{}; }
void Element::set_input_value(const ElementValue&) {}

// The change is queued in the context, not made at once. Elements created without text support
// ignore the call.
void Element::set_text(std::string_view text) {
    if (!can_set_text) return;
    get_current_context().queue_set_text(this, escape_text(text));
}

// The text is taken as markup, so the caller must escape whatever should be shown literally.
void Element::set_text_unsafe(std::string_view text) {
    if (!can_set_text) return;
    get_current_context().queue_set_text(this, std::string(text));
}

// Handlers must run in the context of the document that holds this element, which need not be the
// one open now. The open context is closed first and reopened by the last lines, so a return added
// in between would leave the wrong context open.
void Element::ProcessEvent(Rml::Event& event) {
    ContextId previous = try_close_current_context();
    ContextId context = base != nullptr ? get_context_from_document(base->GetOwnerDocument()) : ContextId{};
    bool opened = false;
    // Records whether this call did the opening, since only then may it close the context at the
    // end.
    if (context.id != ContextId{}.id) opened = context.open_if_not_already();

    const std::string& type = event.GetType();
    const float x = event.GetParameter<float>("mouse_x", 0.0f);
    const float y = event.GetParameter<float>("mouse_y", 0.0f);
    // Click, mouse button, drag move, key and hover events also count when they bubble up from a
    // child. Focus, blur, drag start, drag end and change count only on the element itself.
    const bool at_target = event.GetPhase() == Rml::EventPhase::Target;
    if (type == "click") {
        // A disabled element shows it cannot be used: its clicks do nothing.
        if (is_enabled()) handle_event({EventType::Click, EventClick{x, y}});
    } else if (type == "mousedown" || type == "mouseup") {
        auto it = event.GetParameters().find("button");
        if (it != event.GetParameters().end()) {
            const int button = event.GetParameter<int>("button", -1);
            // Buttons other than 0, 1 and 2 are dropped before the cast to MouseButton, as is an
            // event without a button parameter.
            if (button >= 0 && button <= 2)
                handle_event(
                    {EventType::MouseButton, EventMouseButton{x, y, MouseButton(button), type == "mousedown"}});
        }
    } else if (type == "drag") {
        handle_event({EventType::Drag, EventDrag{x, y, DragPhase::Move}});
    } else if (type == "keydown") {
        const int key = event.GetParameter<int>("key_identifier", 0);
        bool consumed = false;
        // The subclass sees the key first, and consuming it stops both mappings below. An arrow
        // key does not set consumed, so one key can send a Navigate and a MenuAction event when
        // the mask has both bits.
        if (events_enabled & Events::Navigate) {
            consumed = handle_key_event(event);
            if (!consumed) {
                NavDirection direction{};
                bool arrow = true;
                switch (key) {
                case Rml::Input::KI_LEFT: direction = NavDirection::Left; break;
                case Rml::Input::KI_UP: direction = NavDirection::Up; break;
                case Rml::Input::KI_RIGHT: direction = NavDirection::Right; break;
                case Rml::Input::KI_DOWN: direction = NavDirection::Down; break;
                default: arrow = false; break;
                }
                if (arrow) handle_event({EventType::Navigate, EventNavigate{direction}});
            }
        }
        if (!consumed && (events_enabled & Events::MenuAction)) {
            const MenuAction action = menu_action_from_key(uint8_t(key));
            if (action != MenuAction::None) handle_event({EventType::MenuAction, EventMenuAction{action}});
        }
    } else if (type == "mouseover" || type == "mouseout") {
        // The pointer is over an element while it is over any of its children (a button's label
        // covers the button): the toolkit's hover chain says so, whichever child the event is for.
        const bool hovered = at_target ? type == "mouseover" : base != nullptr && base->IsPseudoClassSet("hover");
        // Only changes are sent. When the pointer leaves a label but stays on its button, the
        // label's mouseout bubbles up while the button still has its hover class, so hovered stays
        // true and nothing happens.
        if (hovered != hover_reported) {
            hover_reported = hovered;
            handle_event({EventType::Hover, EventHover{hovered}});
            auto* root = context.id != ContextId{}.id ? static_cast<Document*>(context.get_root_element()) : nullptr;
            if (hovered && root != nullptr) root->note_hover(this);
        }
    } else if (at_target) {
        auto* root = context.id != ContextId{}.id ? static_cast<Document*>(context.get_root_element()) : nullptr;
        if (type == "focus" || type == "blur") {
            handle_event({EventType::Focus, EventFocus{type == "focus"}});
            if (type == "focus" && root != nullptr && root != this) root->request_focus_record();
        } else if (type == "dragstart") {
            handle_event({EventType::Drag, EventDrag{x, y, DragPhase::Start}});
        } else if (type == "dragend") {
            handle_event({EventType::Drag, EventDrag{x, y, DragPhase::End}});
        } else if (type == "change") {
            // Return in a one-line field reports the unchanged value with "linebreak": not an edit.
            const auto& params = event.GetParameters();
            const bool edit = event.GetParameter<int>("linebreak", 0) == 0;
            if ((events_enabled & Events::Text) && base != nullptr && edit) {
                // The event's own value comes first and the attribute is the fallback. With
                // neither, no Text event is sent.
                if (params.find("value") != params.end())
                    handle_event({EventType::Text, EventText{event.GetParameter<std::string>("value", "")}});
                else if (base->HasAttribute("value"))
                    handle_event({EventType::Text, EventText{base->GetAttribute("value", "")}});
            }
        }
    }

    if (opened) context.close();
    if (previous.id != ContextId{}.id) previous.open();
}

// Callbacks are only queued, while process_event runs immediately, so a subclass reacts without
// waiting for the queue to be drained.
void Element::handle_event(const Event& event) {
    for (const UICallback& callback : callbacks) queue_element_callback(resource_id, event, callback);
    process_event(event);
}

// Destroys the children through the context, with the same swap as in the destructor so the list
// is empty while they go.
void Element::clear_children() {
    if (children.empty()) return;
    ContextId context = get_current_context();
    std::vector<Element*> owned;
    owned.swap(children);
    for (Element* child : owned) context.destroy_resource(child);
}

// Looks at direct children only and returns false if none has the id. With destroy false the child
// just leaves the list; its parent pointer and its toolkit element stay as they are.
bool Element::remove_child(ResourceId child, bool destroy) {
    auto it = std::find_if(children.begin(), children.end(), [&](Element* e) { return e->get_resource_id() == child; });
    if (it == children.end()) return false;
    Element* element = *it;
    // Taken off the list before it is destroyed, so children does not hold a dangling pointer in
    // between.
    children.erase(it);
    if (destroy) get_current_context().destroy_resource(element);
    return true;
}

// Moves the element together with its toolkit subtree. It does nothing for an element that has no
// parent yet or for a null new parent.
void Element::set_parent(Element* new_parent) {
    if (parent == nullptr || new_parent == nullptr) return;
    ContextId context = get_current_context();
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&](Element* e) { return e->get_resource_id() == resource_id; });
    if (it != parent->children.end()) parent->children.erase(it);
    // base_owner keeps the toolkit element alive between RemoveChild and AppendChild. If the new
    // parent has no toolkit element, it stays there, detached but still owned.
    if (base != nullptr && parent->base != nullptr) base_owner = parent->base->RemoveChild(base);
    parent = new_parent;
    if (base_owner != nullptr && new_parent->base != nullptr)
        base = new_parent->base->AppendChild(std::move(base_owner));
    if (!new_parent->can_set_text) {
        new_parent->children.push_back(this);
        if (new_parent->is_wrapper) context.add_loose_element(this);
    }
}

void Element::set_id(std::string_view new_id) {
    id = std::string(new_id);
    if (base != nullptr) base->SetAttribute("id", id);
}

void Element::add_style(Style* style, std::string_view state) { add_style_all_of(style, {state}); }

// The style applies only while all the given states are on. Its counter holds how many are still
// off: for hover plus disabled with only hover on it starts at 1, and turning disabled on brings
// it to 0, which means active. Only the pointer is kept, so the style must live as long as the
// element uses it.
void Element::add_style_all_of(Style* style, std::initializer_list<std::string_view> states) {
    const size_t index = styles.size();
    uint32_t inactive = 0;
    for (std::string_view state : states) {
        style_name_index_map.emplace(state, index);
        if (!style_active_set.contains(state)) ++inactive;
    }
    styles.push_back(style);
    styles_counter.push_back(inactive);
}

void Element::set_style_enabled(std::string_view state, bool enable) {
    if (enable) {
        // Repeating a state that is already on must stop here, and likewise for off below:
        // counting the same switch twice would put the counters out of step with the active set.
        if (!style_active_set.insert(state).second) return;
    } else {
        if (style_active_set.erase(state) == 0) return;
    }
    auto [first, last] = style_name_index_map.equal_range(state);
    for (auto it = first; it != last; ++it) {
        if (enable)
            --styles_counter[it->second];
        else
            ++styles_counter[it->second];
    }
    apply_styles();
}

bool Element::is_style_enabled(std::string_view state) const { return style_active_set.contains(state); }

void Element::apply_style(Style* style) {
    if (base == nullptr) return;
    for (const auto& [pid, property] : style->get_property_map()) {
        const Rml::Property* local = base->GetLocalProperty(pid);
        // Properties that already have this unit and value are skipped, so reapplying an unchanged
        // look does not make the toolkit restyle the element.
        if (local != nullptr && local->unit == property.unit && *local == property) continue;
        base->SetProperty(pid, property);
    }
}

// The own style goes first, then active styles in the order they were added, so the later one
// wins. Nothing is removed when a state ends: the own style must hold a value for each property a
// state style sets, or the old look would stay.
void Element::apply_styles() {
    apply_style(this);
    for (size_t i = 0; i < styles.size(); ++i)
        if (styles_counter[i] == 0) apply_style(styles[i]);
}

void Element::set_enabled(bool enable) {
    enabled = enable;
    update_disabled(disabled_from_parent);
}

// from_parent is the parent's resulting state, kept apart from the element's own enabled flag.
// Enabling a parent again therefore leaves a child disabled if that child was disabled by itself.
void Element::update_disabled(bool from_parent) {
    disabled_from_parent = from_parent;
    const bool disabled = from_parent || !enabled;
    // When the result is the same there is no attribute change, no Enable event and no walk
    // through the subtree.
    if (disabled == disabled_applied) return;
    disabled_applied = disabled;
    if (base != nullptr) {
        if (disabled)
            base->SetAttribute("disabled", true);
        else
            base->RemoveAttribute("disabled");
    }
    if (events_enabled & Events::Enable) handle_event({EventType::Enable, EventEnable{!disabled}});
    for (Element* child : children) child->update_disabled(disabled);
}

void Element::set_src(std::string_view src) { set_attribute("src", std::string(src)); }
void Element::set_input_text(std::string_view text) { set_attribute("value", std::string(text)); }

void Element::set_attribute(const std::string& attribute, const std::string& value) {
    if (base != nullptr) base->SetAttribute(attribute, value);
}

void Element::set_select_value(std::string_view value) {
    if (base == nullptr || base->GetTagName() != "select") return;
    if (auto* select = dynamic_cast<Rml::ElementFormControlSelect*>(base)) select->SetValue(std::string(value));
}

// Returns a wrapper that does not own the child. GetNumChildren(true) also counts children outside
// the normal document tree, which is where the toolkit keeps the parts it builds for a select. A
// missing tag or a null base ends in the exception.
Element Element::get_select_child(std::string_view tag) {
    if (base != nullptr) {
        const int count = base->GetNumChildren(true);
        for (int i = 0; i < count; ++i) {
            Rml::Element* child = base->GetChild(i);
            if (child != nullptr && child->GetTagName() == tag) return Element(0, child);
        }
    }
    throw std::runtime_error("Select element has no child with the specified tag name");
}

bool Element::is_pseudo_class_set(std::string pseudo_class) {
    return base != nullptr && base->IsPseudoClassSet(pseudo_class);
}

void Element::enable_focus() {
    set_tab_index_auto();
    set_focus(Focus::Auto);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_nav_auto(NavDirection::Left);
    set_nav_auto(NavDirection::Right);
}

bool Element::focus() { return base != nullptr && base->Focus(false); }

void Element::scroll_into_view(bool smooth) {
    if (base == nullptr) return;
    Rml::ScrollIntoViewOptions options;
    // Nearest scrolls no further than needed, so an element already in view stays where it is.
    options.vertical = Rml::ScrollAlignment::Nearest;
    options.horizontal = Rml::ScrollAlignment::Nearest;
    options.behavior = smooth ? Rml::ScrollBehavior::Smooth : Rml::ScrollBehavior::Instant;
    base->ScrollIntoView(options);
}

// These getters give 0 once the toolkit element is gone, which callers cannot tell from a real 0.
float Element::get_absolute_left() { return base != nullptr ? base->GetAbsoluteLeft() : 0.0f; }
float Element::get_absolute_top() { return base != nullptr ? base->GetAbsoluteTop() : 0.0f; }
float Element::get_offset_top() { return base != nullptr ? base->GetOffsetTop() : 0.0f; }
float Element::get_scroll_top() { return base != nullptr ? base->GetScrollTop() : 0.0f; }
float Element::get_client_width() { return base != nullptr ? base->GetClientWidth() : 0.0f; }
float Element::get_client_height() { return base != nullptr ? base->GetClientHeight() : 0.0f; }

void Element::queue_update() { get_current_context().queue_element_update(resource_id); }

// Joins the nearest container above, so containers form a tree of their own that skips plain
// elements. Outer containers must be marked first, because the link is made only in this call.
void Element::set_as_navigation_container(NavigationType type) {
    is_navigation_container = true;
    navigation_type = type;
    if (Element* container = get_nav_container()) container->nav_children.push_back(this);
}

Element* Element::get_nav_container() {
    for (Element* e = parent; e != nullptr; e = e->parent)
        if (e->is_navigation_container) return e;
    return nullptr;
}

Focusability Element::get_focusability() {
    if (base == nullptr || !base->IsVisible(false) || !enabled) return Focusability::Unreachable;
    const Rml::ComputedValues& values = base->GetComputedValues();
    if (values.focus() != Rml::Style::Focus::Auto) return Focusability::Unreachable;
    // A tab index other than auto rules out just the element itself, unlike the checks above,
    // which report it as unreachable.
    return values.tab_index() == Rml::Style::TabIndex::Auto ? Focusability::Focusable : Focusability::ChildrenOnly;
}

} // namespace zarnui
