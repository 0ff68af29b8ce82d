// A row of text options of which one is selected: the selected one white and underlined, the
// focused one pulsing.
#pragma once

#include "zarnui/containers.hpp"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace zarnui {

class RadioOption : public Element {
public:
    RadioOption(ResourceId id, Element* parent, const std::string& text, uint32_t index);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "LabelRadioOption"; }

    Style hover_style, checked_style, focus_style, disabled_style;
    std::function<void(uint32_t)> on_click;
    std::function<void(bool)> on_focus;
    uint32_t index;
};

class Radio : public Container {
public:
    Radio(ResourceId id, Element* parent);
    void add_option(const std::string& text);
    void add_index_changed_callback(std::function<void(uint32_t)> callback) {
        on_change.push_back(std::move(callback));
    }
    void set_focus_callback(std::function<void(bool)> callback) { on_focus = std::move(callback); }
    void set_index(uint32_t new_index) { select(new_index, false); }
    uint32_t get_index() const { return index; }
    ElementValue get_input_value() override { return index; }
    void set_input_value(const ElementValue& value) override;
    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* target) override;
    void set_nav_manual(NavDirection direction, const std::string& value) override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "LabelRadio"; }

    std::vector<RadioOption*> options;
    uint32_t index = 0;
    std::list<std::function<void(uint32_t)>> on_change;
    std::function<void(bool)> on_focus;

private:
    void select(uint32_t new_index, bool notify);
    // The options a navigation setting in this direction reaches: all for up and down, the
    // ends for right and left.
    template <typename F>
    void for_nav_options(NavDirection direction, F&& apply);
};

} // namespace zarnui
