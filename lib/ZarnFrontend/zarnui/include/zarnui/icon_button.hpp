// A round icon-only button coloured like the text button, and a bare area that reports presses,
// clicks and drags with the pointer position.
#pragma once

#include "zarnui/containers.hpp"
#include "zarnui/elements.hpp"

#include <functional>
#include <list>
#include <string>

namespace zarnui {

// The resting look of the round and pill buttons (fully rounded, dim text) and their state looks.
void round_button_looks(Element& element, float inner_height, Style& hover, Style& focus, Style& disabled,
                        Style& disabled_hover);

class IconButton : public Element {
public:
    IconButton(ResourceId id, Element* parent, const std::string& svg_src, ButtonStyle style, int size);
    ~IconButton() override = default;
    void set_style(ButtonStyle style);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "IconButton"; }

    ButtonStyle style;
    int size;
    Style hover_style, focus_style, disabled_style, disabled_hover_style;
    std::list<std::function<void()>> pressed_callbacks;
    Svg* icon = nullptr;
};

class Clickable : public Element {
public:
    Clickable(ResourceId id, Element* parent, bool draggable);
    ~Clickable() override = default;
    void add_clicked_callback(std::function<void(float, float)> callback) {
        clicked_callbacks.push_back(std::move(callback));
    }
    void add_pressed_callback(std::function<void(float, float)> callback) {
        pressed_callbacks.push_back(std::move(callback));
    }
    void add_dragged_callback(std::function<void(float, float, DragPhase)> callback) {
        dragged_callbacks.push_back(std::move(callback));
    }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Clickable"; }

    std::list<std::function<void(float, float)>> clicked_callbacks;
    std::list<std::function<void(float, float)>> pressed_callbacks;
    std::list<std::function<void(float, float, DragPhase)>> dragged_callbacks;
};

} // namespace zarnui
