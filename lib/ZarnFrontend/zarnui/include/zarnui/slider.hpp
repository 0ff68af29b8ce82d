// A horizontal number slider: a value label, then a track with a round thumb. Clicks and drags
// anywhere on the track place the value; left and right step it.
#pragma once

#include "zarnui/elements.hpp"
#include "zarnui/icon_button.hpp"

#include <functional>
#include <list>

namespace zarnui {

// Keeps a double with its limits, step and display precision, and shows it through a label and
// track elements. A change of value goes through the private change_value, whose notify flag
// separates changes that listeners should hear of from silent ones. The setters for limits, step
// and precision only store their number, so set them before the value.
enum class SliderType : int { Number = 0, Percent = 1 };

class Slider : public Element {
public:
    Slider(ResourceId id, Element* parent, SliderType type);
    ~Slider() override = default;
    void process_event(const Event& event) override;
    ElementValue get_input_value() override { return value; }
    void set_input_value(const ElementValue& value) override;
    std::string_view get_type_name() override { return "Slider"; }

    // Passes notify as false, so code can load a stored value without setting off the listeners
    // that might write it back.
    void set_value(double new_value) { change_value(new_value, false); }
    double get_value() const { return value; }
    // Does not look at the current value: set_max_value(10) on a new slider leaves value at 50
    // until something changes it.
    void set_min_value(double v) { min_value = v; }
    void set_max_value(double v) { max_value = v; }
    void set_step(double v) { step = v; }
    void set_precision(int v) { precision = v; }
    void add_value_changed_callback(std::function<void(double)> callback) {
        value_changed.push_back(std::move(callback));
    }
    // Replaces the previous callback, unlike add_value_changed_callback, which adds to a list.
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    SliderType type;
    Label* value_label = nullptr;
    Clickable* track = nullptr;
    Clickable* bar = nullptr;
    Clickable* thumb = nullptr;
    double value = 50.0;
    double min_value = 0.0;
    double max_value = 100.0;
    double step = 0.0;
    int precision = 0;
    std::list<std::function<void(double)>> value_changed;
    std::function<void(bool)> focus_callback;

private:
    void change_value(double new_value, bool notify);
    void show_value();
    void place_from_pointer(float x);
};

} // namespace zarnui
