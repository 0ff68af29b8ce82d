// A page of every option of one configuration store: option rows on the left, the description of
// the option under the pointer or focus on the right, and an "Apply" footer for stores whose edits
// wait for confirmation. Edits reach the store here; the store's refresh requests are carried out
// on every update pass.
#pragma once

#include "zarnui/config_option.hpp"
#include "zarnui/config_page.hpp"

#include <string>
#include <vector>

namespace zarnui {

class ConfigPageOptionsMenu : public ConfigPage {
public:
    ConfigPageOptionsMenu(ResourceId id, Element* parent, zarn::config::Config* config, bool markup_descriptions);
    ~ConfigPageOptionsMenu() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigPageOptionsMenu"; }
    void render_config_options();
    void render_confirmation_footer();
    void set_description(const std::string& option_id);
    void on_option_value_changed(const std::string& option_id, ConfigValue value);
    void process_ui_updates();

    zarn::config::Config* config;
    bool markup_descriptions;
    std::vector<ConfigOptionElement*> rows;
    Element* description = nullptr;
    std::string description_option_id;
    Button* apply_button = nullptr;
    OptionFocused on_description;
    OptionChanged on_value_change;

private:
    void show_description_text(const std::string& text);
    void follow_unapplied_changes();
};

} // namespace zarnui
