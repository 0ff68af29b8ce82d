// The configuration store: one group of user options (a settings tab, or the options of one
// mod) with its schema, applied and temporary values, change callbacks, option states derived
// from other options, and its JSON file written through the files-with-backup scheme.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace zarn::config {

// The alternative index is the option type that uses it: none, enum value, number, string, bool.
using ConfigValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

enum class ConfigOptionType : uint32_t { None = 0, Enum = 1, Number = 2, String = 3, Bool = 4 };

struct ConfigOptionEnumOption {
    uint32_t value = 0;
    std::string key;  // stored in the file
    std::string name; // shown

    ConfigOptionEnumOption() = default;
    ConfigOptionEnumOption(uint32_t value_, std::string key_) : value(value_), key(key_), name(std::move(key_)) {}
    ConfigOptionEnumOption(uint32_t value_, std::string key_, std::string name_)
        : value(value_), key(std::move(key_)), name(std::move(name_)) {}
};

struct EnumOptionData {
    std::vector<ConfigOptionEnumOption> options;
    uint32_t default_value = 0;
};
struct NumberOptionData {
    double min = 0;
    double max = 0;
    double step = 0;
    int32_t precision = 0; // decimals shown; 0 also stores an integer
    bool percent = false;
    double default_value = 0;
};
struct StringOptionData {
    std::string default_value;
};
struct BoolOptionData {
    bool default_value = false;
};

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    bool hidden = false;
    ConfigOptionType type = ConfigOptionType::None;
    // The alternative matches `type` (Enum the first, and so on).
    std::variant<EnumOptionData, NumberOptionData, StringOptionData, BoolOptionData> type_data;
};

// Names the mod system's code uses for the same types.
using EnumOption = ConfigOptionEnumOption;
using ConfigOptionEnum = EnumOptionData;
using ConfigOptionNumber = NumberOptionData;
using ConfigOptionString = StringOptionData;
using ConfigOptionBool = BoolOptionData;

struct ConfigOptionDependency {
    // source option index -> the indices of the options that depend on it
    std::unordered_map<size_t, std::unordered_set<size_t>> dependents;
    // dependent option index -> the source values that switch its state on
    std::unordered_map<size_t, std::vector<ConfigValue>> trigger_values;
};

struct ConfigSchema {
    std::vector<ConfigOption> options; // display order, and the order of reading and writing
    std::unordered_map<std::string, size_t> option_index;
    ConfigOptionDependency disabled_dependencies;
    ConfigOptionDependency hidden_dependencies;
};

enum class ConfigOptionUpdateType : int32_t {
    Disabled = 0,
    Hidden = 1,
    DisabledReason = 2,
    EnumDisabled = 3,
    Value = 4,
    Description = 5,
};

enum class OptionChangeContext { Load = 0, Temporary = 1, Permanent = 2 };

struct ConfigOptionUpdate {
    size_t option_index = 0;
    std::vector<ConfigOptionUpdateType> updates;
};

using OptionChangeCallback = std::function<void(ConfigValue new_value, ConfigValue old_value, OptionChangeContext)>;
using ConfigValidator = std::function<bool(const nlohmann::json&)>;

// The data folder for option groups, its "mod_config" subfolder for mod configurations.
std::filesystem::path get_config_folder(bool is_mod_config);

// False when the stream is not good, the text is not JSON or is implausibly large.
bool read_json_file(std::istream& stream, nlohmann::json& out);
// Writes a document in the configuration files' text form through a temporary file, keeping the
// old file as ".bak"; false when any step fails (platform::last_write_error says why).
bool write_json_document(const std::filesystem::path& path, const nlohmann::json& document);

// Test seam: called with a settings file's path after it gave nothing usable and before anything
// is moved aside (where another writer may replace it).
void set_after_failed_read(std::function<void(const std::filesystem::path&)> hook);

// What loading found wrong with the files (one that could not be read, kept aside under
// another name), as texts for the user; the call empties the list.
std::vector<std::string> take_load_notices();
// Settings files a load could not create from the defaults (a full disk), as texts for the user,
// one for the files that failed for one reason; the call empties the list. Nothing is added where
// the data folder is read-only: the start said so.
std::vector<std::string> take_save_notices();

class Config {
public:
    // An option group of the settings (file "<id>.json" in the data folder).
    Config(const std::string& name, const std::string& id, bool requires_confirmation);
    // A mod's options: named "Mod Config"; the mod system sets the id and version.
    Config();

    void set_id(const std::string& id);
    void set_mod_version(const std::string& version_text);
    const std::string& get_name() const { return name; }
    const std::string& get_id() const { return id; }
    const std::string& get_file_name() const { return file_name; }
    const std::string& get_mod_version() const { return mod_version; }

    // Schema.
    ConfigSchema& get_config_schema() { return schema; }
    const ConfigSchema& get_config_schema() const { return schema; }
    void add_option(const ConfigOption& option);
    void add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                         const std::vector<ConfigOptionEnumOption>& options, uint32_t default_value,
                         bool hidden = false);
    void add_number_option(const std::string& id, const std::string& name, const std::string& description, double min,
                           double max, double step, int precision, bool percent, double default_value,
                           bool hidden = false);
    void add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                   double default_value, bool hidden = false);
    void add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                         bool default_value, bool hidden = false);
    bool has_option(const std::string& id) const;
    // Throw std::out_of_range for an index past the end or an unknown id.
    const ConfigOption& get_option(size_t index) const;
    const ConfigOption& get_option(const std::string& id) const;
    ConfigValue get_option_default_value(const std::string& id) const;

    // Values. The getters fall back to the default; an unknown id gives monostate.
    ConfigValue get_option_value(const std::string& id) const;
    ConfigValue get_temp_option_value(const std::string& id) const;
    // An unknown id is ignored. With confirmation the temporary value changes.
    void set_option_value(const std::string& id, ConfigValue value);
    bool is_enum_option_value_disabled(size_t index, uint32_t value) const;

    // Confirmation cycle.
    bool has_unapplied_changes() const { return !modified_options.empty(); }
    void revert_temp_option_values();
    void discard_changes() { revert_temp_option_values(); }
    void add_option_change_callback(const std::string& id, OptionChangeCallback callback);
    void set_option_change_callback(const std::string& id, OptionChangeCallback callback) {
        add_option_change_callback(id, std::move(callback));
    }

    // Option states.
    void set_option_disabled(const std::string& id, bool disabled);
    bool is_option_disabled(size_t index) const;
    bool is_option_hidden(size_t index) const; // also true for statically hidden options
    void set_option_disabled_reason(const std::string& id, const std::string& text);
    std::string get_option_disabled_reason(size_t index) const;
    void set_option_description(const std::string& id, const std::string& text);
    void set_enum_option_disabled(const std::string& id, uint32_t value, bool disabled);
    void add_option_disabled_dependency(const std::string& dependent_id, const std::string& source_id,
                                        std::vector<ConfigValue> values);
    void add_option_hidden_dependency(const std::string& dependent_id, const std::string& source_id,
                                      std::vector<ConfigValue> values);
    // Appends under the lock: the renderer context queues from its own thread.
    void queue_option_update(size_t index, ConfigOptionUpdateType type);
    void queue_ui_update(size_t index, ConfigOptionUpdateType type) { queue_option_update(index, type); }
    // The queued updates, emptied, under the same lock.
    std::vector<ConfigOptionUpdate> take_ui_updates();
    void clear_ui_updates();
    // Applies the pending value of one option and takes it out of the unapplied set; an unknown
    // id does nothing.
    void apply_option(const std::string& id);

    // Files. The documents are the option members (by id), or for a mod "mod_id",
    // "mod_version", "zarn_version" and "storage".
    nlohmann::json build_json() const;
    nlohmann::json options_to_json() const;
    std::filesystem::path get_config_file_path() const;
    // Reads the file (or its ".bak"); false only when the validator refuses the document.
    bool load_config(const ConfigValidator& validator = {});
    // Applies temporary values (with confirmation), then writes the file.
    bool save_config();
    bool write_config_file(const nlohmann::json& document);

    std::string name;
    std::string id;
    bool requires_confirmation = false;
    std::unordered_set<size_t> modified_options;
    bool loaded = false;
    bool is_mod_config = false;
    std::string file_name;
    std::string mod_version;
    ConfigSchema schema;
    std::unordered_map<std::string, ConfigValue> option_values;
    std::unordered_map<std::string, ConfigValue> temp_option_values;
    std::unordered_map<size_t, OptionChangeCallback> option_change_callbacks;
    std::function<void()> load_callback;
    std::function<void()> save_callback;
    std::vector<ConfigOptionUpdate> pending_updates;
    // A copy of a config gets a lock of its own.
    struct UpdatesLock {
        std::mutex mutex;
        UpdatesLock() = default;
        UpdatesLock(const UpdatesLock&) {}
        UpdatesLock& operator=(const UpdatesLock&) { return *this; }
    };
    mutable UpdatesLock updates_lock;
    std::unordered_set<size_t> disabled_options;
    std::unordered_set<size_t> hidden_options;
    std::unordered_map<size_t, std::string> disabled_reasons;
    std::unordered_map<size_t, std::unordered_set<uint32_t>> disabled_enum_values;
    std::unordered_map<std::string, std::function<ConfigValue(const nlohmann::json&)>> option_deserializers;
    std::unordered_map<std::string, std::function<nlohmann::json(const ConfigValue&)>> option_serializers;

private:
    const ConfigOption* find_option(const std::string& id, size_t* index = nullptr) const;
    void notify_option_change(const std::string& id, const ConfigValue& new_value, const ConfigValue& old_value,
                              OptionChangeContext context);
    void update_option_dependents(size_t index);
    void update_all_dependents();
    void apply_temp_option_values();
    ConfigValue value_from_json(const ConfigOption& option, const nlohmann::json& member) const;
};

// First entry whose key equals `key`, ASCII letters compared without case; end() when none.
std::vector<ConfigOptionEnumOption>::const_iterator find_enum_option(const std::vector<ConfigOptionEnumOption>& options,
                                                                     std::string_view key);
// True when empty, or when no entry has this key (without case) and none has this value.
bool can_add_enum_option(const std::vector<ConfigOptionEnumOption>& options, std::string_view key, uint32_t value);

} // namespace zarn::config
