// The configuration store: schema, values, confirmation, callbacks and derived option states.
#include "zarn/config/config.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zarn::config {

namespace {

// Only A to Z change, whatever the locale; all other bytes, those of UTF-8 sequences included,
// pass through as they are.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The length check comes first because the loop indexes both texts by the length of `a`.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// `type` and the alternative held in `type_data` must agree: std::get throws
// std::bad_variant_access when they do not. A type outside the four cases yields an
// empty-initialised value.
ConfigValue schema_default(const ConfigOption& option) {
    switch (option.type) {
    case ConfigOptionType::Enum: return std::get<EnumOptionData>(option.type_data).default_value;
    case ConfigOptionType::Number: return std::get<NumberOptionData>(option.type_data).default_value;
    case ConfigOptionType::String: return std::get<StringOptionData>(option.type_data).default_value;
    case ConfigOptionType::Bool: return std::get<BoolOptionData>(option.type_data).default_value;
    default: return {};
    }
}

bool contains(const std::vector<ConfigValue>& values, const ConfigValue& v) {
    for (const auto& t : values)
        if (t == v) return true;
    return false;
}

} // namespace

// The result points into the caller's vector, so it is valid only while that vector lives
// unchanged. The first match in list order wins, and end() means no match.
std::vector<ConfigOptionEnumOption>::const_iterator find_enum_option(const std::vector<ConfigOptionEnumOption>& options,
                                                                     std::string_view key) {
    for (auto it = options.begin(); it != options.end(); ++it)
        if (equal_ascii_nocase(it->key, key)) return it;
    return options.end();
}

// Both halves must be unique: a load looks a choice up by key, and a save writes the first key
// whose value matches. With "Low" = 0 present, "LOW" = 3 is refused for its key and "High" = 0 for
// its value.
bool can_add_enum_option(const std::vector<ConfigOptionEnumOption>& options, std::string_view key, uint32_t value) {
    for (const auto& o : options)
        if (equal_ascii_nocase(o.key, key) || o.value == value) return false;
    return true;
}

Config::Config(const std::string& name_, const std::string& id_, bool requires_confirmation_)
    : name(name_), id(id_), requires_confirmation(requires_confirmation_), file_name(id_ + ".json") {}

// The file name stays empty until set_id is called, so that has to happen before the first load or
// save.
Config::Config() : name("Mod Config"), is_mod_config(true) {}

void Config::set_id(const std::string& id_) {
    id = id_;
    file_name = id_ + ".json";
}

void Config::set_mod_version(const std::string& version_text) { mod_version = version_text; }

// The index is taken before the push, so it equals the new option's position. Options are only
// ever appended, which keeps an index valid as the key for callbacks, disabled and hidden states
// and dependencies.
void Config::add_option(const ConfigOption& option) {
    schema.option_index[option.id] = schema.options.size();
    schema.options.push_back(option);
    ConfigValue def = schema_default(option);
    // The temporary copy has to come before the move on the next line, which empties `def`.
    if (requires_confirmation) temp_option_values[option.id] = def;
    option_values[option.id] = std::move(def);
}

// `default_value` is compared with the choices' values, not with their positions in the list.
void Config::add_enum_option(const std::string& id_, const std::string& name_, const std::string& description,
                             const std::vector<ConfigOptionEnumOption>& options, uint32_t default_value, bool hidden) {
    add_option({id_, name_, description, hidden, ConfigOptionType::Enum, EnumOptionData{options, default_value}});
}

void Config::add_number_option(const std::string& id_, const std::string& name_, const std::string& description,
                               double min, double max, double step, int precision, bool percent, double default_value,
                               bool hidden) {
    add_option({id_, name_, description, hidden, ConfigOptionType::Number,
                NumberOptionData{min, max, step, precision, percent, default_value}});
}

// Precision 0 makes the save write whole numbers: a value of 50.0 goes to the file as 50.
void Config::add_percent_number_option(const std::string& id_, const std::string& name_, const std::string& description,
                                       double default_value, bool hidden) {
    add_number_option(id_, name_, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::add_bool_option(const std::string& id_, const std::string& name_, const std::string& description,
                             bool default_value, bool hidden) {
    add_option({id_, name_, description, hidden, ConfigOptionType::Bool, BoolOptionData{default_value}});
}

// The pointer leads into the options vector, so a later add_option may invalidate it. `index` is
// written only on success; callers must check for null before using it.
const ConfigOption* Config::find_option(const std::string& id_, size_t* index) const {
    auto it = schema.option_index.find(id_);
    if (it == schema.option_index.end()) return nullptr;
    if (index != nullptr) *index = it->second;
    return &schema.options[it->second];
}

bool Config::has_option(const std::string& id_) const { return find_option(id_) != nullptr; }

const ConfigOption& Config::get_option(size_t index) const {
    if (index >= schema.options.size()) throw std::out_of_range("Option index out of range: " + std::to_string(index));
    return schema.options[index];
}

const ConfigOption& Config::get_option(const std::string& id_) const {
    const ConfigOption* o = find_option(id_);
    if (o == nullptr) throw std::out_of_range("Option ID not found: " + id_);
    return *o;
}

ConfigValue Config::get_option_default_value(const std::string& id_) const {
    const ConfigOption* o = find_option(id_);
    return o == nullptr ? ConfigValue{} : schema_default(*o);
}

ConfigValue Config::get_option_value(const std::string& id_) const {
    auto it = option_values.find(id_);
    return it != option_values.end() ? it->second : get_option_default_value(id_);
}

// add_option fills the temporary map only when confirmation is required. Without it the fallback
// here gives the schema default, not the value in force, so callers choose the map by
// `requires_confirmation` first.
ConfigValue Config::get_temp_option_value(const std::string& id_) const {
    auto it = temp_option_values.find(id_);
    return it != temp_option_values.end() ? it->second : get_option_default_value(id_);
}

// Writes to the temporary map when confirmation is required and otherwise straight to the values
// in force. An unknown id is ignored. The file is not touched until save_config.
void Config::set_option_value(const std::string& id_, ConfigValue value) {
    auto& map = requires_confirmation ? temp_option_values : option_values;
    auto it = map.find(id_);
    if (it == map.end()) return;
    ConfigValue old = std::move(it->second);
    it->second = value;
    size_t index = 0;
    if (find_option(id_, &index) == nullptr) return;
    if (requires_confirmation) {
        // The comparison is with the confirmed value, not the previous one. With 2 confirmed, a
        // change to 3 marks the option as modified and a change back to 2 removes the mark.
        if (get_temp_option_value(id_) != get_option_value(id_))
            modified_options.insert(index);
        else
            modified_options.erase(index);
        notify_option_change(id_, value, old, OptionChangeContext::Temporary);
    } else {
        notify_option_change(id_, value, old, OptionChangeContext::Permanent);
    }
    // This must follow the write to the map, because the dependents are worked out from the value
    // read back from there.
    update_option_dependents(index);
}

bool Config::is_enum_option_value_disabled(size_t index, uint32_t value) const {
    auto it = disabled_enum_values.find(index);
    return it != disabled_enum_values.end() && it->second.count(value) != 0;
}

void Config::notify_option_change(const std::string& id_, const ConfigValue& new_value, const ConfigValue& old_value,
                                  OptionChangeContext context) {
    size_t index = 0;
    if (find_option(id_, &index) == nullptr) return;
    auto cb = option_change_callbacks.find(index);
    if (cb == option_change_callbacks.end() || !cb->second) return;
    // A load passes the same value as old and new, so it is let through explicitly; other changes
    // are reported only when the value differs.
    if (context == OptionChangeContext::Load || new_value != old_value) cb->second(new_value, old_value, context);
}

// Recomputes the disabled and hidden states of the options that depend on this one. It goes one
// level deep: a dependent's value does not change here, so options depending on that one are
// unaffected.
void Config::update_option_dependents(size_t index) {
    if (index >= schema.options.size()) return;
    const std::string& source_id = schema.options[index].id;
    // With confirmation required, dependents follow the pending value, so they react before the
    // user confirms.
    const ConfigValue v = requires_confirmation ? get_temp_option_value(source_id) : get_option_value(source_id);

    auto run = [&](const ConfigOptionDependency& dep, std::unordered_set<size_t>& states, ConfigOptionUpdateType kind,
                   bool skip_static_hidden) {
        auto deps = dep.dependents.find(index);
        if (deps == dep.dependents.end()) return;
        for (size_t d : deps->second) {
            // An option hidden by its schema stays hidden whatever the source holds, so there is
            // no state to track for it.
            if (skip_static_hidden && d < schema.options.size() && schema.options[d].hidden) continue;
            auto triggers = dep.trigger_values.find(d);
            const bool on = triggers != dep.trigger_values.end() && contains(triggers->second, v);
            // Only transitions are stored and queued. With triggers 2 and 3, a source going 0, 2,
            // 3, 0 queues an update at 2 and at the last 0, and none at 3.
            if (on == (states.count(d) != 0)) continue;
            if (on)
                states.insert(d);
            else
                states.erase(d);
            queue_option_update(d, kind);
        }
    };
    run(schema.disabled_dependencies, disabled_options, ConfigOptionUpdateType::Disabled, false);
    run(schema.hidden_dependencies, hidden_options, ConfigOptionUpdateType::Hidden, true);
}

void Config::update_all_dependents() {
    for (size_t i = 0; i < schema.options.size(); ++i) update_option_dependents(i);
}

// Visits every option, but the notification drops equal values, so callbacks run only for real
// changes. Values are moved over one at a time in schema order: a callback still sees the old
// confirmed values of later options.
void Config::apply_temp_option_values() {
    for (const auto& option : schema.options) {
        ConfigValue old = get_option_value(option.id);
        ConfigValue now = get_temp_option_value(option.id);
        option_values[option.id] = now;
        notify_option_change(option.id, now, old, OptionChangeContext::Permanent);
    }
    modified_options.clear();
}

// Dependents need no update here, since set_option_value already brought them in line with the
// temporary value.
void Config::apply_option(const std::string& option_id) {
    size_t index = 0;
    if (find_option(option_id, &index) == nullptr) return;
    ConfigValue old = get_option_value(option_id);
    ConfigValue now = get_temp_option_value(option_id);
    option_values[option_id] = now;
    notify_option_change(option_id, now, old, OptionChangeContext::Permanent);
    modified_options.erase(index);
}

// The swap hands over the whole queue and leaves it empty under one lock, so an update queued
// meanwhile lands in the next batch and none is delivered twice.
std::vector<ConfigOptionUpdate> Config::take_ui_updates() {
    std::lock_guard lock(updates_lock.mutex);
    std::vector<ConfigOptionUpdate> taken;
    taken.swap(pending_updates);
    return taken;
}

void Config::clear_ui_updates() {
    std::lock_guard lock(updates_lock.mutex);
    pending_updates.clear();
}

// Discards pending edits by copying the confirmed values back. Callbacks hear of it as a temporary
// change, and only for options that differed.
void Config::revert_temp_option_values() {
    if (!requires_confirmation) return;
    modified_options.clear();
    for (const auto& option : schema.options) {
        ConfigValue old = get_temp_option_value(option.id);
        ConfigValue now = get_option_value(option.id);
        temp_option_values[option.id] = now;
        notify_option_change(option.id, now, old, OptionChangeContext::Temporary);
    }
    // A value update is queued for every option, changed or not, so that the display is refreshed
    // as a whole.
    for (size_t i = 0; i < schema.options.size(); ++i) queue_option_update(i, ConfigOptionUpdateType::Value);
    update_all_dependents();
}

// Each option has one callback: a second call replaces the first, and an empty function silences
// it. The option must already have been added.
void Config::add_option_change_callback(const std::string& id_, OptionChangeCallback callback) {
    size_t index = 0;
    if (find_option(id_, &index) != nullptr) option_change_callbacks[index] = std::move(callback);
}

// Shares its set with the disabled dependencies, so for an option that has one, the next update of
// its source may overrule what is set here.
void Config::set_option_disabled(const std::string& id_, bool disabled) {
    size_t index = 0;
    if (find_option(id_, &index) == nullptr) return;
    if (disabled == (disabled_options.count(index) != 0)) return;
    if (disabled)
        disabled_options.insert(index);
    else
        disabled_options.erase(index);
    queue_option_update(index, ConfigOptionUpdateType::Disabled);
}

bool Config::is_option_disabled(size_t index) const { return disabled_options.count(index) != 0; }

bool Config::is_option_hidden(size_t index) const {
    if (index < schema.options.size() && schema.options[index].hidden) return true;
    return hidden_options.count(index) != 0;
}

void Config::set_option_disabled_reason(const std::string& id_, const std::string& text) {
    size_t index = 0;
    if (find_option(id_, &index) == nullptr) return;
    disabled_reasons[index] = text;
    queue_option_update(index, ConfigOptionUpdateType::DisabledReason);
}

std::string Config::get_option_disabled_reason(size_t index) const {
    auto it = disabled_reasons.find(index);
    return it == disabled_reasons.end() ? std::string() : it->second;
}

// The text in the schema itself is overwritten, so the earlier description is not kept.
void Config::set_option_description(const std::string& id_, const std::string& text) {
    size_t index = 0;
    if (find_option(id_, &index) == nullptr) return;
    schema.options[index].description = text;
    queue_option_update(index, ConfigOptionUpdateType::Description);
}

// Affects the choice only: an option currently set to this value keeps it. Unlike
// set_option_disabled, an update is queued even when nothing changed.
void Config::set_enum_option_disabled(const std::string& id_, uint32_t value, bool disabled) {
    size_t index = 0;
    if (find_option(id_, &index) == nullptr) return;
    auto& set = disabled_enum_values[index];
    if (disabled)
        set.insert(value);
    else
        set.erase(value);
    queue_option_update(index, ConfigOptionUpdateType::EnumDisabled);
}

// Both options must exist already, or the call does nothing. The rule is only recorded: it takes
// effect when the source is next set, or when a load or revert updates all dependents. A further
// call for the same dependent replaces its trigger values.
void Config::add_option_disabled_dependency(const std::string& dependent_id, const std::string& source_id,
                                            std::vector<ConfigValue> values) {
    size_t dependent = 0, source = 0;
    if (find_option(dependent_id, &dependent) == nullptr || find_option(source_id, &source) == nullptr) return;
    schema.disabled_dependencies.dependents[source].insert(dependent);
    schema.disabled_dependencies.trigger_values[dependent] = std::move(values);
}

void Config::add_option_hidden_dependency(const std::string& dependent_id, const std::string& source_id,
                                          std::vector<ConfigValue> values) {
    size_t dependent = 0, source = 0;
    if (find_option(dependent_id, &dependent) == nullptr || find_option(source_id, &source) == nullptr) return;
    schema.hidden_dependencies.dependents[source].insert(dependent);
    schema.hidden_dependencies.trigger_values[dependent] = std::move(values);
}

// Updates are merged per option, in the order options were first touched. Disabled for 3, Value
// for 5, then Hidden for 3 gives two entries: 3 with Disabled and Hidden, and 5 with Value.
// Repeated kinds are not filtered out.
void Config::queue_option_update(size_t index, ConfigOptionUpdateType type) {
    std::lock_guard lock(updates_lock.mutex);
    for (auto& u : pending_updates) {
        if (u.option_index == index) {
            u.updates.push_back(type);
            return;
        }
    }
    pending_updates.push_back({index, {type}});
}

} // namespace zarn::config
