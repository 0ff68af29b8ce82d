// The base of every widget: one toolkit element wrapped in a style holder and event listener.
// It owns its child elements, applies state styles while named states are active, passes its
// disabled state down, and turns toolkit events into the UI's own events. The Document is the
// root of a context and moves focus on arrow keys through navigation containers.
#pragma once

#include <Rml/Core.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zarnui/style.hpp"
#include "zarnui/ui_context.hpp"
#include "zarnui/ui_state.hpp"

namespace zarnui {

// The values double as bit positions in event_bit, so they have to stay distinct and below 32, the
// width of the mask.
enum class EventType : uint32_t {
    None = 0,
    Click = 1,
    Focus = 2,
    Hover = 3,
    Enable = 4,
    Drag = 5,
    Text = 6,
    Update = 7,
    Navigate = 8,
    MouseButton = 9,
    MenuAction = 10
};
// Drag is 5, so its bit is 1u << 5 = 32. None gives 1, not an empty mask; an element that wants no
// events passes plain 0.
constexpr uint32_t event_bit(EventType type) { return 1u << uint32_t(type); }
namespace Events {
// Masks to be joined with |: Click | Focus is 2 | 4 = 6. They share their names with EventType but
// not their values: EventType::Hover is 3, Events::Hover is 8.
constexpr uint32_t Click = event_bit(EventType::Click), Focus = event_bit(EventType::Focus),
                   Hover = event_bit(EventType::Hover), Enable = event_bit(EventType::Enable),
                   Drag = event_bit(EventType::Drag), Text = event_bit(EventType::Text),
                   Update = event_bit(EventType::Update), Navigate = event_bit(EventType::Navigate),
                   MouseButton = event_bit(EventType::MouseButton), MenuAction = event_bit(EventType::MenuAction);
}

enum class DragPhase : uint32_t { None = 0, Start = 1, Move = 2, End = 3 };
enum class MouseButton : uint32_t { Left = 0, Right = 1, Middle = 2 };

struct EventClick {
    float x = 0, y = 0;
};
struct EventFocus {
    bool active = false;
};
struct EventHover {
    bool active = false;
};
struct EventEnable {
    bool enable = false;
};
struct EventDrag {
    float x = 0, y = 0;
    DragPhase phase = DragPhase::None;
};
struct EventText {
    std::string text;
};
struct EventNavigate {
    NavDirection direction = NavDirection::Up;
};
struct EventMouseButton {
    float x = 0, y = 0;
    MouseButton button = MouseButton::Left;
    bool pressed = false;
};
struct EventMenuAction {
    MenuAction action = MenuAction::None;
};

using EventPayload = std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate,
                                  EventMouseButton, EventMenuAction>;

// Nothing ties type to payload, so the sender has to set both to match and the receiver has to
// check type before reading. std::get for another alternative throws. Update has no payload of its
// own, and a default Event has type None but holds an EventClick, the variant's first alternative.
struct Event {
    EventType type = EventType::None;
    EventPayload payload;
};

using ElementValue = std::variant<uint32_t, float, double, std::monostate>;

// Two opaque words; nothing in the UI registers these yet.
struct UICallback {
    uint64_t words[2] = {0, 0};
};

enum class NavigationType : int { Spatial = 1, Vertical = 2, Horizontal = 3, GridVertical = 4, GridHorizontal = 5 };
enum class Focusability : int { ChildrenOnly = 0, Focusable = 1, Unreachable = 2 };

struct Navigation;

// An element is itself a Style, so code that sets properties through a Style pointer can fill
// either a state look or the element's own look; is_element tells them apart.
class Element : public Style, public Rml::EventListener {
public:
    // While this constructor runs, virtual calls reach Element's versions, not those of the
    // derived widget, whose members do not exist yet.
    Element(ResourceId id, Element* parent, uint32_t events_enabled, std::string tag, bool can_set_text);
    // Wraps a toolkit element somebody else owns: creates nothing, registers nothing.
    Element(ResourceId id, Rml::Element* existing);

    void set_property(Rml::PropertyId id, const Rml::Property& property) override;
    void remove_property(Rml::PropertyId id) override;
    ~Element() override;
    bool is_element() const override { return true; }
    virtual bool handle_key_event(Rml::Event& event);
    virtual void process_event(const Event& event);
    virtual ElementValue get_input_value();
    virtual void set_input_value(const ElementValue& value);
    virtual std::string_view get_type_name() { return "Element"; }
    virtual void set_text(std::string_view text);

    // The toolkit's entry point, which differs from process_event only in spelling. Widgets
    // override process_event to receive the translated Event; overriding this one instead would
    // bypass the translation.
    void ProcessEvent(Rml::Event& event) override;
    void OnDetach(Rml::Element* element) override;

    void clear_children();
    bool remove_child(ResourceId child, bool destroy);
    void set_parent(Element* new_parent);
    void set_id(std::string_view id);
    const std::string& get_id() const { return id; }

    void add_style(Style* style, std::string_view state);
    void add_style_all_of(Style* style, std::initializer_list<std::string_view> states);
    void set_style_enabled(std::string_view state, bool enabled);
    bool is_style_enabled(std::string_view state) const;
    void apply_style(Style* style);
    void apply_styles();

    void set_enabled(bool enabled);
    // Two separate flags keep the element's own setting apart from its parent's. With enabled true
    // and disabled_from_parent true the result is false; once the parent is enabled again, a child
    // that was switched off itself still stays off.
    bool is_enabled() const { return enabled && !disabled_from_parent; }

    void set_text_unsafe(std::string_view text);
    void set_src(std::string_view src);
    void set_input_text(std::string_view text);
    void set_attribute(const std::string& name, const std::string& value);
    void set_select_value(std::string_view value);
    // Returned by value although an Element can be neither copied nor moved, as base_owner is
    // move-only and the destructor is declared. The result therefore has to be built directly in
    // the return statement.
    Element get_select_child(std::string_view tag);
    bool is_pseudo_class_set(std::string name);

    void enable_focus();
    bool focus();
    void scroll_into_view(bool smooth);
    float get_absolute_left();
    float get_absolute_top();
    float get_offset_top();
    float get_scroll_top();
    float get_client_width();
    float get_client_height();
    void queue_update();
    void handle_event(const Event& event);

    void set_as_navigation_container(NavigationType type);
    void set_nav_wrapping(bool wrap) { nav_wrapping = wrap; }
    void set_as_primary_focus(bool primary) { primary_focus = primary; }
    bool is_primary_focus() const { return primary_focus; }
    Element* get_nav_container();
    Focusability get_focusability();

    Rml::Element* get_base() const { return base; }
    Element* get_parent() const { return parent; }
    // A reference to the live list, not a copy: adding or removing children while looping over it
    // can invalidate the iterators.
    const std::vector<Element*>& get_children() const { return children; }
    const std::vector<Element*>& get_nav_children() const { return nav_children; }
    bool is_text_element() const { return can_set_text; }
    uint32_t get_events_enabled() const { return events_enabled; }
    void add_callback(const UICallback& callback) { callbacks.push_back(callback); }

protected:
    friend class Document;
    friend class ContextId;
    friend struct Navigation;

    void update_disabled(bool from_parent);

    Rml::Element* base = nullptr;
    // The owning handle, while base is the plain pointer used for access. It stays empty for a
    // wrapped toolkit element, which belongs to somebody else. base remains usable when ownership
    // passes on, as it does when the toolkit's AppendChild takes an ElementPtr.
    Rml::ElementPtr base_owner;
    // A mask of Events bits; Click | Hover is 2 | 8 = 10.
    uint32_t events_enabled = 0;
    // Bare pointers, often to members of the derived widget. Those members are destroyed before
    // ~Element runs, so the destructor must not follow these pointers.
    std::vector<Style*> styles;
    std::vector<uint32_t> styles_counter;
    // The keys are views and own no characters, so a state name stored here or in the map below
    // needs text that outlives the entry. A literal such as "focus" does; a temporary std::string
    // does not.
    std::unordered_set<std::string_view> style_active_set;
    // Leads from a state name to positions in styles. It is a multimap because one state can
    // select several styles. As the values are indices, removing or reordering entries of styles
    // would make them point at the wrong ones.
    std::unordered_multimap<std::string_view, size_t> style_name_index_map;
    std::vector<UICallback> callbacks;
    Element* parent = nullptr;
    // The vector frees no child by itself: elements made through create_element are held by the
    // context, so one destroyed there has to leave this list too.
    std::vector<Element*> children;
    std::string id;
    std::string name;
    bool is_wrapper = false;
    bool enabled = true;
    bool disabled_applied = false;
    // The pointer's hover as last reported to this element: over it or over any of its children.
    bool hover_reported = false;
    bool disabled_from_parent = false;
    bool can_set_text = false;
    bool is_navigation_container = false;
    bool nav_wrapping = false;
    // Holds Spatial even on elements that are no container, so it means something only when
    // is_navigation_container is true.
    NavigationType navigation_type = NavigationType::Spatial;
    bool primary_focus = false;
    std::vector<Element*> nav_children;
};

class Document : public Element {
public:
    Document(ResourceId id, Rml::Element* body);
    ~Document() override;

    bool handle_key_event(Rml::Event& event) override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Document"; }

    // last_focused and last_hovered are plain pointers that do not notice an element's end. An
    // element has to be forgotten here before it is destroyed, or they would dangle.
    void forget_element(Element* element);
    void request_focus_record();
    Focusability note_hover(Element* element);
    void set_resource_id(ResourceId id) { resource_id = id; }

    Element* last_focused = nullptr;
    Element* last_hovered = nullptr;
    bool focus_record_pending = false;
};

// Every queued element callback; nothing takes entries off it yet.
struct QueuedCallback {
    // The target is named by id because the element may be gone by the time the entry is taken.
    // The event is held by value, so its text survives the sender.
    ResourceId id = kNoResource;
    Event event;
    UICallback callback;
};
void queue_element_callback(ResourceId id, const Event& event, const UICallback& callback);
// Takes the oldest queued callback; false when the queue is empty.
bool take_queued_callback(QueuedCallback& out);

// Escapes text for the toolkit's markup: line feeds become line breaks.
std::string escape_text(std::string_view text);

// The caller leaves out the id: create_element<Button>(parent, text, style, size) ends up as
// Button(rid, parent, text, style, size).
template <typename T, typename... Args>
T* ContextId::create_element(Args&&... args) const {
    // Reserved first because the constructor takes the element's own id as its first argument.
    const ResourceId rid = reserve_resource_id(true);
    auto element = std::make_unique<T>(rid, std::forward<Args>(args)...);
    // Ownership passes to the context and the caller gets a borrowed pointer. The cast is
    // unchecked and relies on add_resource returning the object just handed in.
    return static_cast<T*>(add_resource(rid, std::move(element)));
}

} // namespace zarnui
