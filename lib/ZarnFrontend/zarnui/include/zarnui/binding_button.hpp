// The button of one binding slot on the controls page: the key name or controller glyph, a question
// mark for a key without a name, or a breathing red record mark while a binding is recorded.
#pragma once

#include "zarnui/elements.hpp"

#include <functional>
#include <list>
#include <string>

namespace zarninput {
struct InputField;
}

namespace zarnui {

// The text a binding is shown with in the prompt font: the input library's, and keycaps of ours for
// the punctuation keys it has no name for.
std::string binding_text(const zarninput::InputField& field);

class BindingButton : public Element {
public:
    BindingButton(ResourceId id, Element* parent, const std::string& binding_text);
    ~BindingButton() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "BindingButton"; }
    void set_binding(const std::string& text);
    void set_recording(bool on);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }
    // The record dot's scale at a time since the runtime's start.
    static float record_scale_at(uint64_t milliseconds);

    bool recording = false;
    std::string binding_text;
    Element* text_element = nullptr;
    Svg* question_icon = nullptr;
    Element* record_indicator = nullptr;
    Element* record_dot = nullptr;
    Element* record_ring_holder = nullptr;
    Svg* record_ring = nullptr;
    Style hover_style, focus_style, disabled_style;
    std::list<std::function<void()>> pressed_callbacks;
};

} // namespace zarnui
