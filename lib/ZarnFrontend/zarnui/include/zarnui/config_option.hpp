// One row of an options page: an option's name above the control of its type (radio, slider,
// text field or toggle). A row never writes the store: it reports edits and focus to its owner and
// re-reads the store when told.
#pragma once

#include "zarnui/elements.hpp"
#include "zarnui/radio.hpp"
#include "zarnui/slider.hpp"
#include "zarnui/text_input.hpp"
#include "zarnui/toggle.hpp"

#include "zarn/config/config.hpp"

#include <functional>
#include <string>

namespace zarnui {

using ConfigValue = zarn::config::ConfigValue;
using OptionChanged = std::function<void(const std::string& option_id, ConfigValue value)>;
using OptionFocused = std::function<void(const std::string& option_id)>;

// Ties one row to one option of a config group and leaves the control to a subclass for each value
// type. The config is held as pointer to const, so an edit can leave the row only through
// on_change, and the new state comes back when the owner calls the update methods. Those are
// virtual, so an owner can refresh a mixed list of rows without knowing their types.
class ConfigOptionElement : public Element {
public:
    ConfigOptionElement(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                        const zarn::config::Config* config, OptionChanged on_change, OptionFocused on_focus);
    ~ConfigOptionElement() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigOptionElement"; }
    // The base constructor cannot fill in the control through this, since virtual calls do not
    // reach a subclass that is not constructed yet.
    virtual void update_value() = 0;
    virtual void update_disabled() = 0;
    void update_hidden();

    std::string option_id;
    // Must mean the same option as option_id: the schema is read by index, while edits and focus
    // are reported by id.
    size_t option_index;
    // Not owned, and used by schema() without a null check, so it must be set and outlive the row.
    const zarn::config::Config* config;
    // The id is passed by reference, so a receiver that keeps it beyond the call needs a copy.
    OptionChanged on_change;
    OptionFocused on_focus;
    Label* label = nullptr;

protected:
    // The value being edited: the pending one while changes wait for "Apply".
    ConfigValue edited_value() const;
    const zarn::config::ConfigOption& schema() const { return config->get_option(option_index); }
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
    ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                     const zarn::config::Config* config, OptionChanged on_change, OptionFocused on_focus);
    std::string_view get_type_name() override { return "ConfigOptionEnum"; }
    void update_value() override;
    // A choice can be unavailable value by value, so a refresh of the disabled state goes through
    // the check of the single values.
    void update_disabled() override { update_value_availability(); }
    void update_disabled_reason();
    void update_value_availability();

    Radio* radio = nullptr;
    Label* reason = nullptr;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                       const zarn::config::Config* config, OptionChanged on_change, OptionFocused on_focus);
    std::string_view get_type_name() override { return "ConfigOptionNumber"; }
    void update_value() override;
    void update_disabled() override;

    Slider* slider = nullptr;
};

class ConfigOptionString : public ConfigOptionElement {
public:
    ConfigOptionString(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                       const zarn::config::Config* config, OptionChanged on_change, OptionFocused on_focus);
    std::string_view get_type_name() override { return "ConfigOptionString"; }
    void update_value() override;
    void update_disabled() override;

    TextInput* input = nullptr;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                     const zarn::config::Config* config, OptionChanged on_change, OptionFocused on_focus);
    std::string_view get_type_name() override { return "ConfigOptionBool"; }
    void update_value() override;
    void update_disabled() override;

    // The base class has no pointer to the control, so a refresh reaches it only through the two
    // overrides above, as in the other rows.
    Toggle* toggle = nullptr;
};

} // namespace zarnui
