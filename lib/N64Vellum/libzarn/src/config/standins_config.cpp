// Stand-in configuration store for mod options (see zarn/config/standins_config.hpp).
#include "zarn/config/standins_config.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>

namespace zarn::config {

namespace {

// Holds the options of a mod as a schema plus one current value per option, and fills those values
// from a JSON file in a shared folder. An option starts at its default when it is added; loading
// then overwrites only what the file supplies in a fitting form, so options have to be added
// before loading. Options are looked up by id but linked by index: the id map, the value list and
// both dependency tables all refer to positions in the schema's option list. The folder path is
// the one piece of state shared between instances, and it has its own mutex.
std::mutex g_folder_mutex;
std::filesystem::path g_mod_config_folder;

// Stored option files are small; anything larger is not ours.
constexpr std::uintmax_t kMaxConfigFileSize = 16u << 20;

// Bytes outside A to Z pass through unchanged, so the result does not depend on the locale and
// UTF-8 sequences stay intact.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    // Equal lengths are what make indexing b with a's positions valid below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

ConfigValue default_value(const ConfigOption& option) {
    return std::visit([](const auto& d) -> ConfigValue { return d.default_value; }, option.variant);
}

bool read_json_file(const std::filesystem::path& path, nlohmann::json& out) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // A file of exactly 16777216 bytes still passes; a missing one fails here through ec.
    if (ec || size > kMaxConfigFileSize) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // With exceptions turned off, malformed text yields a discarded value, which the caller sees
    // as a failed read just like a missing file.
    out = nlohmann::json::parse(text, nullptr, false);
    return !out.is_discarded();
}

// Converts a stored JSON value to the option's value kind; empty when it does not fit.
ConfigValue value_from_json(const ConfigOption& option, const nlohmann::json& j) {
    switch (option.type) {
    case ConfigOptionType::Enum: {
        const auto& e = std::get<ConfigOptionEnum>(option.variant);
        if (j.is_string()) {
            // Enums are stored by key, not by number: a stored "high" matches an option keyed
            // "High" and yields that option's numeric value.
            auto it = find_enum_option(e.options, j.get_ref<const std::string&>());
            if (it != e.options.end()) return it->value;
        }
        return {};
    }
    case ConfigOptionType::Number:
        // Integers count as numbers too, so a stored 3 becomes 3.0.
        if (j.is_number()) return j.get<double>();
        return {};
    case ConfigOptionType::String:
        if (j.is_string()) return j.get<std::string>();
        return {};
    case ConfigOptionType::Bool:
        if (j.is_boolean()) return j.get<bool>();
        return {};
    default:
        return {};
    }
}

} // namespace

void set_mod_config_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_folder_mutex);
    g_mod_config_folder = folder;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new folder.
std::filesystem::path get_mod_config_folder() {
    std::lock_guard lock(g_folder_mutex);
    return g_mod_config_folder;
}

Config::Config() : name_("Mod Config") {}

void Config::set_id(const std::string& id) {
    id_ = id;
    file_name_ = id + ".json";
}

void Config::set_mod_version(const std::string& version_text) { mod_version_ = version_text; }

void Config::add_option(const ConfigOption& option) {
    // The size before the push is the index the new option is about to get; values_ grows in step
    // so that the same index serves both lists.
    schema_.options_by_id[option.id] = schema_.options.size();
    schema_.options.push_back(option);
    values_.push_back(default_value(option));
}

// Both ids are resolved to indices at once, so both options must already have been added;
// otherwise the call does nothing. With the dependent at index 2 and the source at 0, the entry
// {0, values} is appended under key 2.
void Config::add_option_disable_dependency(const std::string& dependent_id, const std::string& source_id,
                                           std::vector<ConfigValue> values) {
    auto dep = schema_.options_by_id.find(dependent_id);
    auto src = schema_.options_by_id.find(source_id);
    if (dep == schema_.options_by_id.end() || src == schema_.options_by_id.end()) return;
    schema_.disable_dependencies[dep->second].push_back({src->second, std::move(values)});
}

void Config::add_option_hidden_dependency(const std::string& dependent_id, const std::string& source_id,
                                          std::vector<ConfigValue> values) {
    auto dep = schema_.options_by_id.find(dependent_id);
    auto src = schema_.options_by_id.find(source_id);
    if (dep == schema_.options_by_id.end() || src == schema_.options_by_id.end()) return;
    schema_.hidden_dependencies[dep->second].push_back({src->second, std::move(values)});
}

// False means only that the validator refused the file, and no value has changed by then. No file
// name, no folder, no readable file or no "storage" object all count as success with the current
// values kept.
bool Config::load_config(const std::function<bool(const nlohmann::json&)>& validator) {
    if (file_name_.empty()) return true;
    std::filesystem::path folder = get_mod_config_folder();
    if (folder.empty()) return true;
    std::filesystem::path path = folder / file_name_;
    nlohmann::json root;
    if (!read_json_file(path, root)) {
        std::filesystem::path backup = path;
        backup += ".bak";
        // Nothing readable: the defaults stay and, for a mod, no file is written.
        if (!read_json_file(backup, root)) return true;
    }
    if (validator && !validator(root)) return false;
    auto storage = root.find("storage");
    if (storage == root.end() || !storage->is_object()) return true;
    for (size_t i = 0; i < schema_.options.size(); ++i) {
        auto it = storage->find(schema_.options[i].id);
        if (it == storage->end()) continue;
        ConfigValue v = value_from_json(schema_.options[i], *it);
        // Index 0 is the empty alternative, meaning the stored value did not fit; the option then
        // keeps what it had.
        if (v.index() != 0) values_[i] = std::move(v);
    }
    return true;
}

ConfigValue Config::get_option_value(const std::string& id) const {
    auto it = schema_.options_by_id.find(id);
    if (it == schema_.options_by_id.end()) return {};
    return values_[it->second];
}

// The value's alternative must match the option's type exactly, with no conversion: a uint32_t
// given to a Number option is refused and the old value stays.
bool Config::set_option_value(const std::string& id, const ConfigValue& value) {
    auto it = schema_.options_by_id.find(id);
    if (it == schema_.options_by_id.end()) return false;
    const ConfigOption& o = schema_.options[it->second];
    bool fits = (o.type == ConfigOptionType::Enum && std::holds_alternative<uint32_t>(value)) ||
                (o.type == ConfigOptionType::Number && std::holds_alternative<double>(value)) ||
                (o.type == ConfigOptionType::String && std::holds_alternative<std::string>(value)) ||
                (o.type == ConfigOptionType::Bool && std::holds_alternative<bool>(value));
    if (!fits) return false;
    values_[it->second] = value;
    return true;
}

// One match is enough, across all of the option's dependencies and their listed values. Variants
// holding different alternatives never compare equal, so a listed uint32_t 1 does not match a
// source holding the double 1.0.
bool Config::dependency_active(const std::unordered_map<size_t, std::vector<OptionDependency>>& table,
                               const std::string& id) const {
    auto it = schema_.options_by_id.find(id);
    if (it == schema_.options_by_id.end()) return false;
    auto deps = table.find(it->second);
    if (deps == table.end()) return false;
    for (const auto& d : deps->second)
        for (const auto& v : d.values)
            if (values_[d.source_index] == v) return true;
    return false;
}

bool Config::is_option_disabled(const std::string& id) const { return dependency_active(schema_.disable_dependencies, id); }

bool Config::is_option_hidden(const std::string& id) const {
    auto it = schema_.options_by_id.find(id);
    // An option hidden by its own flag stays hidden regardless of dependencies.
    if (it != schema_.options_by_id.end() && schema_.options[it->second].hidden) return true;
    return dependency_active(schema_.hidden_dependencies, id);
}

// The first match wins, and the iterator points into the caller's vector, so it lasts only until
// that vector is changed.
std::vector<EnumOption>::const_iterator find_enum_option(const std::vector<EnumOption>& options,
                                                          std::string_view key) {
    for (auto it = options.begin(); it != options.end(); ++it)
        if (equal_ascii_nocase(it->key, key)) return it;
    return options.end();
}

// Both key and value must be new. With "Low" = 0 present, "LOW" = 5 is refused for its key and
// "High" = 0 for its value.
bool can_add_enum_option(const std::vector<EnumOption>& options, std::string_view key, uint32_t value) {
    for (const auto& o : options)
        if (equal_ascii_nocase(o.key, key) || o.value == value) return false;
    return true;
}

} // namespace zarn::config
