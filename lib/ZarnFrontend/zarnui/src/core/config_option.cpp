// Option rows.
#include "zarnui/config_option.hpp"

#include "zarnui/ui_context.hpp"

namespace zarnui {

// Common part of the rows: the label, plus focus and hover reporting. The id serves values and
// callbacks while the index serves the hidden and disabled queries, so both must name the same
// option. The store is held as a plain pointer and must outlive the row.
ConfigOptionElement::ConfigOptionElement(ResourceId rid, Element* parent, std::string id, size_t index,
                                         const zarn::config::Config* store, OptionChanged changed,
                                         OptionFocused focused)
    : Element(rid, parent, Events::Focus | Events::Hover, "div", false), option_id(std::move(id)), option_index(index),
      config(store), on_change(std::move(changed)), on_focus(std::move(focused)) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_padding(12, Unit::Dp);
    set_height_auto();
    set_width(100, Unit::Percent);
    // Arrow keys inside the row go by the position of its controls on screen, not by their order.
    set_as_navigation_container(NavigationType::Spatial);
    const std::string& name = schema().name;
    label = get_current_context().create_element<Label>(this, name, TypographyPreset::LabelMedium);
    // An unnamed option gets neither the gap under the label nor the top padding, so its control
    // moves up into the space.
    if (!name.empty())
        label->set_margin_bottom(8, Unit::Dp);
    else
        set_padding_top(0, Unit::Dp);
}

// With confirmation required, edits wait in the temporary values until they are applied. The row
// shows those, so the user sees the pending choice rather than the stored one.
ConfigValue ConfigOptionElement::edited_value() const {
    return config->requires_confirmation ? config->get_temp_option_value(option_id)
                                         : config->get_option_value(option_id);
}

// A hidden row is also disabled, and a row shown again is enabled again. Whether the option itself
// is disabled plays no part here: that state goes to the control inside the row.
void ConfigOptionElement::update_hidden() {
    const bool hidden = config->is_option_hidden(option_index);
    set_display(hidden ? Display::None : Display::Flex);
    set_enabled(!hidden);
}

void ConfigOptionElement::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        // Losing focus is not reported, so the listener keeps the option it was last told about.
        if (std::get<EventFocus>(event.payload).active) {
            on_focus(option_id);
            scroll_into_view(false);
        }
        break;
    case EventType::Hover:
        // Hover reports the option without scrolling, because moving the list would shift the row
        // away from under the pointer.
        if (std::get<EventHover>(event.payload).active) on_focus(option_id);
        break;
    default: break;
    }
}

// The radio's entries are added in the order of the schema's options, so a radio position is also
// an index into that list. The callbacks and the update methods rely on this match. The callbacks
// capture this, so the radio must not outlive the row.
ConfigOptionEnum::ConfigOptionEnum(ResourceId rid, Element* parent, std::string id, size_t index,
                                   const zarn::config::Config* store, OptionChanged changed, OptionFocused focused)
    : ConfigOptionElement(rid, parent, std::move(id), index, store, std::move(changed), std::move(focused)) {
    label->set_margin_bottom(4, Unit::Dp);
    ContextId context = get_current_context();
    auto* line = context.create_element<Element>(this, 0u, "div", false);
    line->set_display(Display::Flex);
    line->set_flex_direction(FlexDirection::Row);
    line->set_align_items(AlignItems::Center);
    line->set_justify_content(JustifyContent::FlexStart);
    line->set_width(100, Unit::Percent);
    line->set_gap(12, Unit::Dp);
    radio = context.create_element<Radio>(line);
    const auto& entries = std::get<zarn::config::EnumOptionData>(schema().type_data).options;
    for (const auto& entry : entries) radio->add_option(entry.name);
    reason = context.create_element<Label>(line, "", TypographyPreset::LabelXSmall);
    reason->set_color_from_theme(ThemeColor::Primary);
    radio->set_focus_callback([this](bool active) {
        if (active) on_focus(option_id);
    });
    // The radio reports a position, but the listener needs the option's value. With values 0, 2
    // and 5, position 1 is passed on as 2. Positions beyond the list are ignored.
    radio->add_index_changed_callback([this](uint32_t p) {
        const auto& list = std::get<zarn::config::EnumOptionData>(schema().type_data).options;
        if (p < list.size()) on_change(option_id, list[p].value);
    });
    update_value();
    update_disabled_reason();
    update_value_availability();
    update_hidden();
}

// Searches for the position of the stored value. With values 0, 2 and 5, a stored 5 gives position
// 2; a value not in the list, such as 3, gives 3, one past the last entry. The value must be held
// as uint32_t, or std::get throws.
void ConfigOptionEnum::update_value() {
    const uint32_t value = std::get<uint32_t>(edited_value());
    const auto& entries = std::get<zarn::config::EnumOptionData>(schema().type_data).options;
    uint32_t p = 0;
    while (p < entries.size() && entries[p].value != value) ++p;
    radio->set_index(p);
}

void ConfigOptionEnum::update_disabled_reason() { reason->set_text(config->get_option_disabled_reason(option_index)); }

// A disabled option switches off all its entries; otherwise each is asked for separately. The
// store is asked by position in the list, not by the entry's value.
void ConfigOptionEnum::update_value_availability() {
    if (radio->options.empty()) return;
    const bool all_disabled = config->is_option_disabled(option_index);
    for (size_t p = 0; p < radio->options.size(); ++p)
        radio->options[p]->set_enabled(!all_disabled &&
                                       !config->is_enum_option_value_disabled(option_index, uint32_t(p)));
}

// The schema must hold number data, or std::get throws. The percent flag just picks the slider's
// type; the value is passed both ways without scaling.
ConfigOptionNumber::ConfigOptionNumber(ResourceId rid, Element* parent, std::string id, size_t index,
                                       const zarn::config::Config* store, OptionChanged changed, OptionFocused focused)
    : ConfigOptionElement(rid, parent, std::move(id), index, store, std::move(changed), std::move(focused)) {
    const auto& number = std::get<zarn::config::NumberOptionData>(schema().type_data);
    slider =
        get_current_context().create_element<Slider>(this, number.percent ? SliderType::Percent : SliderType::Number);
    slider->set_width(100, Unit::Percent);
    slider->set_max_width(512, Unit::Dp);
    slider->set_min_value(number.min);
    slider->set_max_value(number.max);
    slider->set_step(number.step);
    slider->set_precision(number.precision);
    slider->add_value_changed_callback([this](double v) { on_change(option_id, v); });
    slider->set_focus_callback([this](bool active) {
        if (active) on_focus(option_id);
    });
    // Comes after the limits and the step, so the value meets a slider that already has its range.
    update_value();
    update_disabled();
    update_hidden();
}

void ConfigOptionNumber::update_value() { slider->set_value(std::get<double>(edited_value())); }
// Disables the slider but not the row, which stays visible with its label.
void ConfigOptionNumber::update_disabled() { slider->set_enabled(!config->is_option_disabled(option_index)); }

ConfigOptionString::ConfigOptionString(ResourceId rid, Element* parent, std::string id, size_t index,
                                       const zarn::config::Config* store, OptionChanged changed, OptionFocused focused)
    : ConfigOptionElement(rid, parent, std::move(id), index, store, std::move(changed), std::move(focused)) {
    label->set_margin_bottom(4, Unit::Dp);
    input = get_current_context().create_element<TextInput>(this, true);
    input->set_width(100, Unit::Percent);
    // The text is filled in before the change callback is attached, so building the row cannot
    // report an edit.
    update_value();
    input->add_text_changed_callback([this](const std::string& text) { on_change(option_id, text); });
    input->set_focus_callback([this](bool active) {
        if (active) on_focus(option_id);
    });
    // A row built for a disabled option starts disabled, like the other kinds.
    update_disabled();
    update_hidden();
}

void ConfigOptionString::update_value() { input->set_text(std::get<std::string>(edited_value())); }
void ConfigOptionString::update_disabled() { input->set_enabled(!config->is_option_disabled(option_index)); }

ConfigOptionBool::ConfigOptionBool(ResourceId rid, Element* parent, std::string id, size_t index,
                                   const zarn::config::Config* store, OptionChanged changed, OptionFocused focused)
    : ConfigOptionElement(rid, parent, std::move(id), index, store, std::move(changed), std::move(focused)) {
    label->set_margin_bottom(4, Unit::Dp);
    toggle = get_current_context().create_element<Toggle>(this, ToggleSize::Small);
    // As in the string row, the first state is set before the callback exists and so cannot reach
    // on_change.
    update_value();
    toggle->add_checked_callback([this](bool on) { on_change(option_id, on); });
    update_disabled();
    update_hidden();
}

// The stored value must hold a bool, or std::get throws.
void ConfigOptionBool::update_value() { toggle->set_checked_silent(std::get<bool>(edited_value())); }
void ConfigOptionBool::update_disabled() { toggle->set_enabled(!config->is_option_disabled(option_index)); }

} // namespace zarnui
