// The drop-down list on the toolkit's select control (a rounded field with a caret, its options in
// the toolkit's drop-down box), and the pill-shaped button with an optional icon and label.
#pragma once

#include "zarnui/containers.hpp"
#include "zarnui/elements.hpp"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace zarnui {

// Pairs plain option records with the controls that show them, and adds a button that stands apart
// from the list. Select keeps its SelectOption records beside the Option elements it points to,
// and hands a record and an int to its listeners when an option is chosen. PillButton shares no
// state with either and keeps a listener list of its own.
struct SelectOption {
    std::string text;
    std::string value;
    int32_t tag = 0;
};

class Option : public Element {
public:
    Option(ResourceId id, Element* parent, const SelectOption& option);
    ~Option() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Option"; }

    // Held by value, so a later change to the record in the Select's options vector does not reach
    // this element.
    SelectOption option;
    Style hover_style, focus_style, disabled_style, active_style;
    bool active = false;
};

class Select : public Element {
public:
    Select(ResourceId id, Element* parent, std::vector<SelectOption> options, std::string selected_value);
    ~Select() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Select"; }
    // Appends without replacing earlier callbacks, and the class offers no removal, so whatever
    // the callback captures must outlive its use here. The record arrives as a non-const
    // reference, which lets a callback alter it.
    void add_option_selected_callback(std::function<void(SelectOption&, int)> callback) {
        option_selected_callbacks.push_back(std::move(callback));
    }
    int get_selected_index() const { return selected_index; }

    // Starts at -1, which is no position in options, so test the index before using it as a
    // subscript.
    int32_t selected_index = -1;
    std::string selected_value;
    Element* wrapper = nullptr;
    Svg* caret = nullptr;
    FocusBorder* ring = nullptr;
    std::vector<SelectOption> options;
    // Raw pointers that the defaulted destructor does not delete.
    std::vector<Option*> option_elements;
    std::list<std::function<void(SelectOption&, int)>> option_selected_callbacks;
    Style hover_style, focus_style, disabled_style, disabled_hover_style, wrapper_focus_style;
    bool open = false;

private:
    void build_options();
    void mark(size_t i, bool active);
};

class PillButton : public Element {
public:
    PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& svg_src, ButtonStyle style,
               int size);
    ~PillButton() override = default;
    void set_style(ButtonStyle style);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "PillButton"; }

    ButtonStyle style;
    int size;
    bool colour_content = false;
    Style hover_style, focus_style, disabled_style, disabled_hover_style;
    std::list<std::function<void()>> pressed_callbacks;
    Svg* icon = nullptr;
    Label* label = nullptr;
    FocusBorder* ring = nullptr;

private:
    void show_icon_state(bool on);
};

} // namespace zarnui
