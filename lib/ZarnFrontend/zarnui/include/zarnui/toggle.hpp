// On/off switches: a rounded track whose knob slides between its ends, and the variant with an
// icon over each end.
#pragma once

#include "zarnui/containers.hpp"
#include "zarnui/elements.hpp"

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace zarnui {

// A switch element and its icon-bearing subclass, built around one virtual set_checked that takes
// the new value plus animate, force and notify flags. Colours come from two virtual getters; the
// icon variant overrides get_colors and inherits get_checked_colors. Callbacks collect in a list
// on the switch and take a bool.
enum class ToggleSize : int { Small = 0, Large = 1 }; // any value but 0 is Large

struct ToggleColors {
    ThemeColor frame, hover_background, knob, disabled_knob;
};

class Toggle : public Element {
public:
    Toggle(ResourceId id, Element* parent, ToggleSize size);
    ~Toggle() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Toggle"; }
    // While Toggle's constructor runs, a call here reaches Toggle's own version even when an
    // IconToggle is being built.
    virtual ToggleColors get_colors();
    virtual ToggleColors get_checked_colors();
    virtual void set_checked(bool checked, bool animate, bool force, bool notify);

    // Passes false for animate, force and notify; the call is virtual, so on an IconToggle it runs
    // that class's override.
    void set_checked_silent(bool value) { set_checked(value, false, false, false); }
    // Appends without checking for duplicates, so a callback added twice is held twice.
    void add_checked_callback(std::function<void(bool)> callback) { checked_callbacks.push_back(std::move(callback)); }
    // The parameter hides the field of the same name; inside the body the stored state is
    // this->checked.
    void apply_colors(bool checked);
    bool is_checked() const { return checked; }
    float get_knob_left() const { return knob_left; }

    Element* knob = nullptr;
    PseudoBorder* border = nullptr;
    FocusBorder* focus_border = nullptr;
    float knob_left = 0;
    int64_t last_update_time = 0;
    std::list<std::function<void(bool)>> checked_callbacks;
    // Per part (track, knob, frame): hover, focus, disabled, checked, checked+hover,
    // checked+focus, checked+disabled.
    Style track_styles[7], knob_styles[7], border_styles[7];
    bool checked = false;
    ToggleSize size;

protected:
    float rest_position(bool on) const;
    float knob_size() const;
    float inset() const;

private:
    void set_state(std::string_view state, bool value);
};

class IconToggle : public Toggle {
public:
    IconToggle(ResourceId id, Element* parent, const std::string& unchecked_svg, const std::string& checked_svg,
               ToggleSize size);
    ~IconToggle() override = default;
    std::string_view get_type_name() override { return "IconToggle"; }
    ToggleColors get_colors() override;
    void set_checked(bool checked, bool animate, bool force, bool notify) override;

    Svg* unchecked_icon = nullptr;
    Svg* checked_icon = nullptr;

private:
    void show_icons();
};

} // namespace zarnui
