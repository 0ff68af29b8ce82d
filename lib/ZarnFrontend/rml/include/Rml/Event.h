// Events and listeners. Elements keep their listeners; dispatching is a later part of the toolkit.
#pragma once

#include <variant>

#include "Rml/Types.h"

namespace Rml {

// Each phase other than None has a bit of its own, so several can be combined in one integer mask.
enum class EventPhase { None = 0, Capture = 1, Target = 2, Bubble = 4 };

using EventParameter = std::variant<int, float, String>;
using EventDictionary = std::map<String, EventParameter>;

class Event {
public:
    Event() = default;
    // Type and parameters are copied, so the caller may change or drop its dictionary afterwards.
    // The target is kept as a bare pointer that the event neither owns nor deletes. Phase stays
    // None and the current element null until their setters are called.
    Event(Element* target, const String& type, const EventDictionary& parameters, bool interruptible = true)
        : type_(type), parameters_(parameters), target_(target), interruptible_(interruptible) {}
    virtual ~Event() = default;

    const String& GetType() const { return type_; }
    EventPhase GetPhase() const { return phase_; }
    void SetPhase(EventPhase phase) { phase_ = phase; }
    Element* GetTargetElement() const { return target_; }
    Element* GetCurrentElement() const { return current_; }
    void SetCurrentElement(Element* element) { current_ = element; }
    bool IsPropagating() const { return propagating_; }
    // On a non-interruptible event this does nothing and IsPropagating stays true. No method sets
    // the flag back, so a stop lasts.
    void StopPropagation() {
        if (interruptible_) propagating_ = false;
    }
    bool IsInterruptible() const { return interruptible_; }
    const EventDictionary& GetParameters() const { return parameters_; }

    // The parameter converted to T (int, float or String); the default when absent.
    template <typename T>
    T GetParameter(const String& key, const T& default_value) const {
        // T is deduced from the default: 0 asks for int, 0.f for float. Text needs an explicit
        // String, since a bare literal would deduce an array type, which cannot be returned.
        auto it = parameters_.find(key);
        if (it == parameters_.end()) return default_value;
        return std::visit(
            [&](auto&& v) -> T {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, String>) {
                    // Numbers become text through std::to_string, so int 3 gives "3" but float 1.5
                    // gives "1.500000".
                    if constexpr (std::is_same_v<V, String>)
                        return v;
                    else
                        return std::to_string(v);
                } else {
                    // Stored text is not parsed: "12" asked for as int yields the default. A float
                    // asked for as int is cut toward zero, 2.7 to 2.
                    if constexpr (std::is_same_v<V, String>)
                        return default_value;
                    else
                        return T(v);
                }
            },
            it->second);
    }

private:
    String type_;
    EventDictionary parameters_;
    Element* target_ = nullptr;
    Element* current_ = nullptr;
    EventPhase phase_ = EventPhase::None;
    bool interruptible_ = true;
    bool propagating_ = true;
};

class EventListener {
public:
    virtual ~EventListener() = default;
    // The event arrives by non-const reference, so a listener can call StopPropagation on it.
    virtual void ProcessEvent(Event& event) = 0;
    // The attach and detach hooks default to empty, leaving ProcessEvent as the one method a
    // listener must implement.
    virtual void OnAttach(Element* /*element*/) {}
    virtual void OnDetach(Element* /*element*/) {}
};

// Makes listeners for inline event attributes of documents (onclick="...").
class EventListenerInstancer {
public:
    virtual ~EventListenerInstancer() = default;
    virtual EventListener* InstanceEventListener(const String& value, Element* element) = 0;
};

} // namespace Rml
