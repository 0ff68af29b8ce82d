// The options page.
#include "zarnui/options_page.hpp"

#include "zarnui/config.hpp"
#include "zarnui/ui_context.hpp"

#include <cstdio>

namespace zarnui {

using zarn::config::ConfigOptionType;
using zarn::config::ConfigOptionUpdateType;

// Keeps the raw config pointer and hands it to every row, so the config must outlive the page. The
// rows are built before the description element, which is why the description code checks for
// null.
ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId rid, Element* parent, zarn::config::Config* store, bool markup)
    : ConfigPage(rid, parent, Events::Hover | Events::Update | Events::MenuAction), config(store),
      markup_descriptions(markup) {
    set_as_navigation_container(NavigationType::Vertical);
    render_config_options();
    description = get_current_context().create_element<Element>(body->right, 0u, "p", true);
    description->set_typography(TypographyPreset::Body);
    description->set_line_height(28, Unit::Dp);
    description->set_padding(8, Unit::Dp);
    if (config->requires_confirmation) render_confirmation_footer();
    // The request list is checked from the first update pass on.
    queue_update();
}

void ConfigPageOptionsMenu::render_config_options() {
    Element* left = body->left;
    left->clear_children();
    left->set_padding(0, Unit::Dp);
    left->set_display(Display::Block);
    left->set_position(Position::Relative);
    left->set_height(100, Unit::Percent);
    ContextId context = get_current_context();
    auto* scroll = context.create_element<Element>(left, 0u, "div", false);
    scroll->set_display(Display::Block);
    scroll->set_width(100, Unit::Percent);
    // Equal minimum and maximum heights pin the list to the height of the column, so a long list
    // scrolls inside it.
    scroll->set_min_height(100, Unit::Percent);
    scroll->set_max_height(100, Unit::Percent);
    scroll->set_padding(16, Unit::Dp);
    scroll->set_overflow_y(Overflow::Auto);
    scroll->set_as_navigation_container(NavigationType::Vertical);
    // These pointers refer to the elements cleared above and must go with them, or
    // process_ui_updates would call into removed rows.
    rows.clear();
    // Both callbacks are set before the loop because each row receives them in its constructor.
    on_description = [this](const std::string& id) { set_description(id); };
    on_value_change = [this](const std::string& id, ConfigValue value) {
        on_option_value_changed(id, std::move(value));
    };
    const auto& options = config->get_config_schema().options;
    for (size_t i = 0; i < options.size(); ++i) {
        const zarn::config::ConfigOption& o = options[i];
        ConfigOptionElement* row = nullptr;
        switch (o.type) {
        case ConfigOptionType::Number:
            row = context.create_element<ConfigOptionNumber>(scroll, o.id, i, config, on_value_change, on_description);
            break;
        case ConfigOptionType::String:
            row = context.create_element<ConfigOptionString>(scroll, o.id, i, config, on_value_change, on_description);
            break;
        case ConfigOptionType::Bool:
            row = context.create_element<ConfigOptionBool>(scroll, o.id, i, config, on_value_change, on_description);
            break;
        // Every type other than Number, String and Bool gets an enum row.
        default:
            row = context.create_element<ConfigOptionEnum>(scroll, o.id, i, config, on_value_change, on_description);
            break;
        }
        // Applies the option's current disabled and hidden state at once; later changes arrive
        // through process_ui_updates.
        row->update_disabled();
        row->update_hidden();
        rows.push_back(row);
    }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
    ConfigHeaderFooter* strip = show_footer();
    strip->set_as_navigation_container(NavigationType::Horizontal);
    apply_button = get_current_context().create_element<Button>(strip->right, "Apply", ButtonStyle::Secondary, 72u);
    // Starts disabled; follow_unapplied_changes enables it as soon as the config reports a change.
    apply_button->set_enabled(false);
    apply_button->set_as_primary_focus(true);
    apply_button->add_pressed_callback([this] {
        zarnui::config::save_config(*config);
        // Asks the config again instead of simply disabling, so the button stays enabled if
        // unapplied changes remain after saving.
        apply_button->set_enabled(config->has_unapplied_changes());
    });
}

// Every description text passes through here, so the choice between markup and plain text made at
// construction is applied in one place.
void ConfigPageOptionsMenu::show_description_text(const std::string& text) {
    if (markup_descriptions)
        description->set_text_unsafe(text);
    else
        description->set_text(text);
}

void ConfigPageOptionsMenu::set_description(const std::string& option_id) {
    if (description == nullptr) return;
    // Remembered so that a later Description update for this same option can refresh the text on
    // display.
    description_option_id = option_id;
    show_description_text(config->get_option(option_id).description);
}

void ConfigPageOptionsMenu::follow_unapplied_changes() {
    // The button exists only on pages that require confirmation. It is touched just when its state
    // differs from the config's, since this runs on every update pass.
    if (apply_button != nullptr && apply_button->is_enabled() != config->has_unapplied_changes())
        apply_button->set_enabled(config->has_unapplied_changes());
}

// The value has to reach the config first, because the Apply button's state is then read back from
// it.
void ConfigPageOptionsMenu::on_option_value_changed(const std::string& option_id, ConfigValue value) {
    config->set_option_value(option_id, std::move(value));
    if (config->requires_confirmation) follow_unapplied_changes();
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
    switch (event.type) {
    case EventType::MenuAction:
        // Saves without looking at the button's state; the button catches up on the next update
        // pass.
        if (std::get<EventMenuAction>(event.payload).action == MenuAction::Apply && config->requires_confirmation)
            zarnui::config::save_config(*config);
        break;
    case EventType::Hover:
        // The description is emptied when the pointer leaves the page.
        if (!std::get<EventHover>(event.payload).active && description != nullptr) show_description_text("");
        break;
    case EventType::Update:
        follow_unapplied_changes();
        process_ui_updates();
        break;
    default: break;
    }
}

// Carries update requests recorded in the config over to the rows on screen. It queues the next
// update first, so the polling goes on whatever this pass finds.
void ConfigPageOptionsMenu::process_ui_updates() {
    queue_update();
    const std::vector<zarn::config::ConfigOptionUpdate> taken = config->take_ui_updates();
    const auto& options = config->get_config_schema().options;
    for (const auto& record : taken) {
        // An index outside the schema is skipped: with 5 options, 4 is the last one accepted.
        if (record.option_index >= options.size()) continue;
        const std::string& id = options[record.option_index].id;
        ConfigOptionElement* row = nullptr;
        // Rows are matched by option id, not by position in the list.
        for (ConfigOptionElement* r : rows)
            if (r->option_id == id) {
                row = r;
                break;
            }
        if (row == nullptr) {
            std::printf("Failed to update conf option: '%s'\n", id.c_str());
            continue;
        }
        // Null for number, string and bool rows, for which the two enum-specific updates below are
        // then ignored.
        auto* enum_row = dynamic_cast<ConfigOptionEnum*>(row);
        for (ConfigOptionUpdateType kind : record.updates) {
            switch (kind) {
            case ConfigOptionUpdateType::Disabled: row->update_disabled(); break;
            case ConfigOptionUpdateType::Hidden: row->update_hidden(); break;
            case ConfigOptionUpdateType::DisabledReason:
                if (enum_row != nullptr) enum_row->update_disabled_reason();
                break;
            case ConfigOptionUpdateType::EnumDisabled:
                if (enum_row != nullptr) enum_row->update_value_availability();
                break;
            case ConfigOptionUpdateType::Value: row->update_value(); break;
            case ConfigOptionUpdateType::Description:
                // The text is refreshed only if this option was the last one described; otherwise
                // the update would overwrite another option's description.
                if (description != nullptr && description_option_id == id)
                    show_description_text(config->get_option(record.option_index).description);
                break;
            }
        }
    }
}

} // namespace zarnui
