// Stand-in for the configuration store, as far as the mod system needs it: a mod's option
// schema, its current values, option dependencies and loading stored values. The UI
// framework's store replaces this file.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zarn::config {

// empty, enum value, number, string, bool
using ConfigValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

struct EnumOption {
    uint32_t value = 0;
    std::string key;
    std::string name;
};

enum class ConfigOptionType : uint32_t { None = 0, Enum = 1, Number = 2, String = 3, Bool = 4 };

struct ConfigOptionEnum {
    std::vector<EnumOption> options;
    uint32_t default_value = 0;
};
struct ConfigOptionNumber {
    double min = 0;
    double max = 0;
    double step = 0;
    int32_t precision = 0;
    bool percent = false;
    double default_value = 0;
};
struct ConfigOptionString {
    std::string default_value;
};
struct ConfigOptionBool {
    bool default_value = false;
};
using ConfigOptionVariant = std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    bool hidden = false;
    ConfigOptionType type = ConfigOptionType::None;
    ConfigOptionVariant variant;
};

// One "disabled while" / "hidden while" rule: the dependent option is affected while the
// source option's current value equals one of `values`.
struct OptionDependency {
    size_t source_index = 0;
    std::vector<ConfigValue> values;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, size_t> options_by_id;
    std::unordered_map<size_t, std::vector<OptionDependency>> disable_dependencies;
    std::unordered_map<size_t, std::vector<OptionDependency>> hidden_dependencies;
};

// Folder of the mods' stored option values ("mod_config" in the data folder).
void set_mod_config_folder(const std::filesystem::path& folder);
std::filesystem::path get_mod_config_folder();

class Config {
public:
    // The store of one mod: named "Mod Config", no options yet.
    Config();

    const std::string& get_name() const { return name_; }
    const std::string& get_id() const { return id_; }
    const std::string& get_file_name() const { return file_name_; }
    const std::string& get_mod_version() const { return mod_version_; }

    void set_id(const std::string& id);
    void set_mod_version(const std::string& version_text);

    ConfigSchema& get_config_schema() { return schema_; }
    const ConfigSchema& get_config_schema() const { return schema_; }

    void add_option(const ConfigOption& option);
    void add_option_disable_dependency(const std::string& dependent_id, const std::string& source_id,
                                       std::vector<ConfigValue> values);
    void add_option_hidden_dependency(const std::string& dependent_id, const std::string& source_id,
                                      std::vector<ConfigValue> values);

    // Reads "<mod config folder>/<id>.json", falling back to its ".bak". Returns false only
    // when a file was read but the validator refused it.
    bool load_config(const std::function<bool(const nlohmann::json&)>& validator = {});

    ConfigValue get_option_value(const std::string& id) const;
    // False when the id is unknown or the value does not fit the option's type.
    bool set_option_value(const std::string& id, const ConfigValue& value);
    bool is_option_disabled(const std::string& id) const;
    bool is_option_hidden(const std::string& id) const;

private:
    bool dependency_active(const std::unordered_map<size_t, std::vector<OptionDependency>>& table,
                           const std::string& id) const;

    std::string name_;
    std::string id_;
    std::string file_name_;
    std::string mod_version_;
    ConfigSchema schema_;
    std::vector<ConfigValue> values_; // parallel to schema_.options
};

// First entry whose key equals `key`, ASCII letters compared without case; end() when none.
std::vector<EnumOption>::const_iterator find_enum_option(const std::vector<EnumOption>& options,
                                                          std::string_view key);
// True when empty, or when no entry has this key (without case) and none has this value.
bool can_add_enum_option(const std::vector<EnumOption>& options, std::string_view key, uint32_t value);

} // namespace zarn::config
