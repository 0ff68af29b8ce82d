// A strip of tab buttons with at most one active: white text and an indicator line under the
// active one, a pulsing focused one, and stepping to the next enabled tab.
#pragma once

#include "zarnui/elements.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace zarnui {

class Tab : public Element {
public:
    Tab(ResourceId id, Element* parent, int index, std::string_view label, std::function<void(int)> on_click);
    ~Tab() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Tab"; }
    void show_indicator();

    Style hover_style, checked_style, focus_style, disabled_style;
    int index;
    bool active = false;
    std::function<void(int)> on_click;
    Label* label = nullptr;
    Element* indicator = nullptr;
};

class TabSet : public Element {
public:
    TabSet(ResourceId id, Element* parent);
    ~TabSet() override = default;
    std::string_view get_type_name() override { return "TabSet"; }
    int add_tab(std::string_view label);
    void set_active_tab(int index, bool notify);
    int get_active_tab() const { return active_tab; }
    void focus_active_tab();
    int find_enabled_tab(int from, int step) const;
    void set_tab_enabled(int index, bool enabled);
    void set_tab_changed_callback(std::function<void(int)> callback) { on_tab_changed = std::move(callback); }

    std::vector<Tab*> tabs;
    std::function<void(int)> on_tab_changed;
    int active_tab = -1;

private:
    void mark(Tab* tab, bool active);
};

} // namespace zarnui
