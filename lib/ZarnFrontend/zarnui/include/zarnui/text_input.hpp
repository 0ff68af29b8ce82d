// A one-line text field on the toolkit's input control: it keeps a copy of the text, reports every
// change, and shows a coloured border while focused.
#pragma once

#include "zarnui/element.hpp"

#include <functional>
#include <list>
#include <string>

namespace zarnui {

class TextInput : public Element {
public:
    // Characters a field takes by typing or pasting; longer text set from code is kept whole.
    static constexpr int kMaxCharacters = 4096;

    TextInput(ResourceId id, Element* parent, bool text_visible);
    ~TextInput() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "TextInput"; }
    void set_text(std::string_view text) override;
    const std::string& get_text() const { return text; }

    void add_text_changed_callback(std::function<void(const std::string&)> callback) {
        text_changed.push_back(std::move(callback));
    }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    std::string text;
    std::list<std::function<void(const std::string&)>> text_changed;
    std::function<void(bool)> focus_callback;
    Style focus_style;
};

} // namespace zarnui
