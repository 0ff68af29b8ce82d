// Tab strips.
#include "zarnui/tabs.hpp"

#include "zarnui/ui_context.hpp"

namespace zarnui {

// Draws a horizontal strip of tabs and tracks which one is active. TabSet creates the Tab elements
// and gives each a click callback that leads back to set_active_tab; that re-marks the strip and
// reports the change through on_tab_changed. The active state is held twice, as active_tab in the
// set and as a flag in each tab, and mark brings the flag, focus and look of a tab into line. Tabs
// draw their own hover, focus and disabled looks from events.
Tab::Tab(ResourceId rid, Element* parent, int tab_index, std::string_view text, std::function<void(int)> clicked)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable | Events::Update, "button",
              false),
      index(tab_index), on_click(std::move(clicked)) {
    set_focus(Focus::Auto);
    set_display(Display::Block);
    // Makes the tab the reference box for the absolutely positioned indicator; without it the bar
    // would be placed against some outer element.
    set_position(Position::Relative);
    set_margin(0, Unit::Dp);
    set_padding_top(20, Unit::Dp);
    set_padding_bottom(20, Unit::Dp);
    set_padding_left(24, Unit::Dp);
    set_padding_right(24, Unit::Dp);
    set_tab_index(TabIndex::Auto);
    set_cursor(Cursor::Pointer);
    set_color_from_theme(ThemeColor::TextInactive);
    set_background_color_from_theme(ThemeColor::Transparent);
    set_opacity(1.0f);
    ContextId context = get_current_context();
    label = context.create_element<Label>(this, std::string(text), TypographyPreset::Header3);
    indicator = context.create_element<Element>(this, 0u, "div", false);
    indicator->set_display(Display::Block);
    indicator->set_position(Position::Absolute);
    indicator->set_height(2, Unit::Dp);
    indicator->set_bottom(2, Unit::Dp);
    // Zero left and right offsets stretch the bar across the full width of the tab.
    indicator->set_left(0, Unit::Dp);
    indicator->set_right(0, Unit::Dp);
    indicator->set_background_color_from_theme(ThemeColor::Transparent);
    hover_style.set_color_from_theme(ThemeColor::WhiteA80);
    checked_style.set_color_from_theme(ThemeColor::White);
    focus_style.set_color_from_theme(ThemeColor::WhiteA80);
    disabled_style.set_cursor(Cursor::None);
    disabled_style.set_color_from_theme(ThemeColor::TextDim);
    disabled_style.set_opacity(0.5f);
    // The names given here must match the strings passed to set_style_enabled in process_event and
    // TabSet::mark.
    add_style(&hover_style, "hover");
    add_style(&checked_style, "checked");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");
}

void Tab::show_indicator() {
    indicator->set_background_color_from_theme(active && is_enabled() ? ThemeColor::BorderSolid
                                                                      : ThemeColor::Transparent);
}

void Tab::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        // Calling an empty std::function would throw, so a tab without a callback ignores the
        // click.
        if (on_click) on_click(index);
        break;
    case EventType::Focus: {
        const bool gained = std::get<EventFocus>(event.payload).active;
        set_style_enabled("focus", gained);
        // Starts the pulse: each Update queues the next one until the focus style is off.
        if (gained) queue_update();
        break;
    }
    case EventType::Hover: set_style_enabled("hover", std::get<EventHover>(event.payload).active); break;
    case EventType::Enable:
        set_style_enabled("disabled", !std::get<EventEnable>(event.payload).enable);
        show_indicator();
        break;
    case EventType::Update:
        if (!is_style_enabled("focus")) break;
        {
            const Color pulse = get_pulse_color(750);
            focus_style.set_color(pulse);
            if (active)
                indicator->set_background_color(pulse);
            else
                indicator->set_background_color_from_theme(ThemeColor::Transparent);
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

TabSet::TabSet(ResourceId rid, Element* parent) : Element(rid, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_justify_content(JustifyContent::FlexStart);
    set_align_items(AlignItems::Stretch);
    set_gap(0, Unit::Dp);
    set_as_navigation_container(NavigationType::Horizontal);
}

void TabSet::mark(Tab* tab, bool is_active) {
    tab->active = is_active;
    tab->set_as_primary_focus(is_active);
    // The flag must be set before show_indicator, which reads it to choose the bar's colour.
    tab->set_style_enabled("checked", is_active);
    tab->show_indicator();
}

int TabSet::add_tab(std::string_view text) {
    // Taken before push_back, so it equals the tab's slot in tabs; the click callback hands this
    // number back.
    const int index = int(tabs.size());
    Tab* tab = get_current_context().create_element<Tab>(this, index, text, [this](int i) { set_active_tab(i, true); });
    tabs.push_back(tab);
    // Marks the tab directly instead of going through set_active_tab, so on_tab_changed isn't
    // called for this first selection.
    if (active_tab < 0) {
        active_tab = 0;
        mark(tab, true);
    } else {
        mark(tab, false);
    }
    return index;
}

void TabSet::set_active_tab(int index, bool notify) {
    // A negative index passes and means no active tab. Choosing the current tab again returns
    // here, so it causes no second notification.
    if (index >= int(tabs.size()) || index == active_tab) return;
    active_tab = index;
    for (size_t i = 0; i < tabs.size(); ++i) mark(tabs[i], int(i) == index);
    // Runs last, so the callback already sees the new active_tab and the updated marks.
    if (notify && on_tab_changed) on_tab_changed(index);
}

void TabSet::focus_active_tab() {
    if (active_tab >= 0 && active_tab < int(tabs.size())) tabs[size_t(active_tab)]->focus();
}

// Walks from the given tab in steps, wrapping at both ends. With four tabs, from 3 and step 1, at
// becomes 4 and wraps to 0; if tab 0 is disabled, tab 1 is tried next.
int TabSet::find_enabled_tab(int from, int step) const {
    const int n = int(tabs.size());
    if (n == 0) return -1;
    int at = from;
    for (int tries = 0; tries < n; ++tries) {
        at += step;
        if (at >= n) at = 0;
        if (at < 0) at = n - 1;
        if (at == from) break;
        if (tabs[size_t(at)]->is_enabled()) return at;
    }
    // No other tab was found, so the starting tab is returned if it is enabled itself; -1 means
    // there is none.
    if (from >= 0 && from < n && tabs[size_t(from)]->is_enabled()) return from;
    return -1;
}

void TabSet::set_tab_enabled(int index, bool enable) {
    if (index < 0 || index >= int(tabs.size())) return;
    Tab* tab = tabs[size_t(index)];
    tab->set_enabled(enable);
    tab->set_focus(enable ? Focus::Auto : Focus::None);
    if (enable) {
        tab->set_display(Display::Block);
    } else {
        tab->set_display(Display::None);
        tab->set_as_primary_focus(false);
        // A hidden tab can't stay active, so the next enabled one takes over; if none is left, -1
        // clears the selection and listeners receive -1.
        if (index == active_tab) set_active_tab(find_enabled_tab(index, 1), true);
    }
}

} // namespace zarnui
