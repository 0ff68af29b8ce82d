// The configuration files: "<id>.json" in the data folder for option groups, in its
// "mod_config" folder for mods; written through a temporary file, the old file kept as ".bak".
#include "zarn/config/config.hpp"

#include "platform/files.hpp"
#include "zarn/game.hpp"
#include "zarn/version.hpp"

#include "platform/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace zarn::config {

namespace {

using nlohmann::json;

// Option files are small; anything larger (or deeper, or with more values) is not one of ours
// and is not parsed: nested arrays cost the parser far more memory than their text.
constexpr platform::JsonBounds kConfigBounds{4u << 20, 32, 1u << 16};

bool parse_json_text(const std::string& text, json& out) {
    std::string why;
    if (platform::parse_bounded_json(text, kConfigBounds, out, why)) return true;
    std::fprintf(stderr, "[config] a settings file %s; not read\n", why.c_str());
    return false;
}

// One read of a settings file, kept so that only what was read is ever moved aside: another
// writer may have put a whole new file at the path since.
struct FileRead {
    std::optional<platform::PathEntry> entry; // what was at the path before it was opened
    platform::FileContents contents;
};

// Opened without blocking and taken only when it is a regular file: a FIFO or a device at a
// settings file's name would otherwise hold the start for good.
bool read_json_path(const std::filesystem::path& path, json& out, FileRead& read) {
    read.entry = platform::path_entry(path);
    read.contents = platform::read_file_capped(path, kConfigBounds.max_bytes + 1);
    if (read.contents.status == platform::ReadStatus::Unreadable)
        std::fprintf(stderr, "[config] %s could not be read: %s\n", path.c_str(), read.contents.error.c_str());
    if (read.contents.status != platform::ReadStatus::Read) return false;
    if (read.contents.size > kConfigBounds.max_bytes) {
        std::fprintf(stderr, "[config] a settings file is larger than %zu bytes; not read\n", kConfigBounds.max_bytes);
        return false;
    }
    return parse_json_text(std::string(read.contents.bytes.begin(), read.contents.bytes.end()), out);
}

// Whether the path still holds what `read` failed on: the same file, and for one that was read,
// the same bytes.
bool still_as_read(const std::filesystem::path& path, const FileRead& read) {
    if (read.contents.status == platform::ReadStatus::Missing || !read.entry) return false;
    if (platform::path_entry(path) != read.entry) return false;
    if (read.contents.status != platform::ReadStatus::Read) return true;
    const platform::FileContents now = platform::read_file_capped(path, kConfigBounds.max_bytes + 1);
    return now.status == platform::ReadStatus::Read && now.bytes == read.contents.bytes;
}

std::function<void(const std::filesystem::path&)> after_failed_read;

std::mutex notices_mutex;
std::vector<std::string> notices;
std::vector<std::pair<std::string, std::string>> not_created; // file name, why

void add_notice(std::string text) {
    std::fprintf(stderr, "[config] %s\n", text.c_str());
    std::lock_guard lock(notices_mutex);
    notices.push_back(std::move(text));
}

// The file a load meant to create from the defaults could not be written.
void tell_not_created(const std::filesystem::path& path) {
    const std::string why = platform::last_write_error();
    std::fprintf(stderr, "[config] %s could not be created: %s\n", path.c_str(), why.c_str());
    if (!platform::data_folder_read_only().empty()) return;
    std::lock_guard lock(notices_mutex);
    not_created.emplace_back(path.filename().string(), why);
}

// A file that exists but gave no usable document is the user's: it is renamed to a name no
// save ever writes, so the next save neither keeps it as the backup nor loses it. Empty when
// it could not be moved.
std::filesystem::path keep_aside(const std::filesystem::path& path) {
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = path;
        aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
        if (platform::path_entry(aside)) continue;
        // The path itself: a link is moved as a link, its target left where it is.
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        return ec ? std::filesystem::path() : aside;
    }
    return {};
}

json number_to_json(const NumberOptionData& data, double value) {
    if (data.precision != 0) return value;
    const double t = std::trunc(value);
    if (t >= double(std::numeric_limits<int32_t>::min()) && t <= double(std::numeric_limits<int32_t>::max()))
        return int32_t(t);
    // Outside a 32-bit integer: the whole part as a number, so the value survives a round trip.
    return t;
}

} // namespace

void set_after_failed_read(std::function<void(const std::filesystem::path&)> hook) {
    after_failed_read = std::move(hook);
}

std::vector<std::string> take_load_notices() {
    std::lock_guard lock(notices_mutex);
    return std::exchange(notices, {});
}

std::vector<std::string> take_save_notices() {
    std::vector<std::pair<std::string, std::string>> files;
    {
        std::lock_guard lock(notices_mutex);
        files = std::exchange(not_created, {});
    }
    // One text for the files that failed alike (every group of the first start on a full disk).
    std::vector<std::string> texts;
    while (!files.empty()) {
        const std::string why = files.front().second;
        std::vector<std::string> names;
        for (auto it = files.begin(); it != files.end();)
            if (it->second == why) {
                names.push_back("\"" + it->first + "\"");
                it = files.erase(it);
            } else {
                ++it;
            }
        std::string list;
        for (size_t i = 0; i < names.size(); ++i)
            list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        texts.push_back(list + " could not be created (" + why +
                        "). The settings apply until the program ends; the next start begins from the defaults again.");
    }
    return texts;
}

std::filesystem::path get_config_folder(bool is_mod_config) {
    std::filesystem::path folder = get_data_folder();
    if (is_mod_config) folder /= "mod_config";
    return folder;
}

bool read_json_file(std::istream& stream, json& out) {
    if (!stream.good()) return false;
    std::string text;
    char buffer[16384];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        text.append(buffer, size_t(stream.gcount()));
        if (text.size() > kConfigBounds.max_bytes) {
            std::fprintf(stderr, "[config] a settings file is larger than %zu bytes; not read\n",
                         kConfigBounds.max_bytes);
            return false;
        }
    }
    return parse_json_text(text, out);
}

namespace {

// What of the document a load would not take in, and so a save would not write back: members
// outside the schema, values of the wrong type, choice names that are none of the option's.
// Empty when every member was understood. Options with their own reader are taken as read.
std::string not_understood(const ConfigSchema& schema,
                           const std::unordered_map<std::string, std::function<ConfigValue(const json&)>>& readers,
                           const json& options) {
    if (!options.is_object()) return {};
    for (const auto& [name, member] : options.items()) {
        const ConfigOption* option = nullptr;
        for (const auto& o : schema.options)
            if (o.id == name) option = &o;
        if (option == nullptr) return "the setting \"" + name + "\" is unknown";
        if (auto r = readers.find(name); r != readers.end() && r->second) continue;
        bool fits = true;
        switch (option->type) {
        case ConfigOptionType::Enum:
            fits = member.is_string() && find_enum_option(std::get<EnumOptionData>(option->type_data).options,
                                                          member.get_ref<const std::string&>()) !=
                                             std::get<EnumOptionData>(option->type_data).options.end();
            if (!fits)
                return "\"" + name + "\" has the choice " +
                       member.dump(-1, ' ', false, json::error_handler_t::replace) + ", which is none of its choices";
            break;
        case ConfigOptionType::Number: fits = member.is_number(); break;
        case ConfigOptionType::String: fits = member.is_string(); break;
        case ConfigOptionType::Bool: fits = member.is_boolean(); break;
        default: break;
        }
        if (!fits) return "\"" + name + "\" holds a value of the wrong type";
    }
    return {};
}

} // namespace

json Config::options_to_json() const {
    json out = json::object();
    for (const auto& option : schema.options) {
        const ConfigValue value = get_option_value(option.id);
        auto ser = option_serializers.find(option.id);
        if (ser != option_serializers.end() && ser->second) {
            out[option.id] = ser->second(value);
            continue;
        }
        switch (option.type) {
        case ConfigOptionType::Enum: {
            const uint32_t v = std::get<uint32_t>(value);
            for (const auto& e : std::get<EnumOptionData>(option.type_data).options) {
                if (e.value == v) {
                    out[option.id] = e.key;
                    break;
                }
            }
            break;
        }
        case ConfigOptionType::Number:
            out[option.id] = number_to_json(std::get<NumberOptionData>(option.type_data), std::get<double>(value));
            break;
        case ConfigOptionType::String: out[option.id] = std::get<std::string>(value); break;
        case ConfigOptionType::Bool: out[option.id] = std::get<bool>(value); break;
        default: break;
        }
    }
    return out;
}

json Config::build_json() const {
    if (!is_mod_config) return options_to_json();
    json out = json::object();
    out["mod_id"] = id;
    out["mod_version"] = mod_version;
    out["zarn_version"] = version_to_string(get_project_version());
    out["storage"] = options_to_json();
    return out;
}

std::filesystem::path Config::get_config_file_path() const { return get_config_folder(is_mod_config) / file_name; }

bool write_json_document(const std::filesystem::path& path, const json& document) {
    // Text that is not UTF-8 (a value typed by the user) is written with replacement
    // characters rather than failing the whole save.
    const std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
    return platform::write_file_with_backup(path, text.data(), text.size());
}

bool Config::write_config_file(const json& document) {
    const bool ok = write_json_document(get_config_file_path(), document);
    if (save_callback) save_callback();
    return ok;
}

bool Config::save_config() {
    if (requires_confirmation) apply_temp_option_values();
    return write_config_file(build_json());
}

ConfigValue Config::value_from_json(const ConfigOption& option, const json& member) const {
    auto des = option_deserializers.find(option.id);
    if (des != option_deserializers.end() && des->second) return des->second(member);
    switch (option.type) {
    case ConfigOptionType::Enum: {
        const auto& data = std::get<EnumOptionData>(option.type_data);
        if (member.is_string()) {
            auto it = find_enum_option(data.options, member.get_ref<const std::string&>());
            if (it != data.options.end()) return it->value;
        }
        return data.default_value;
    }
    case ConfigOptionType::Number:
        if (member.is_number()) return member.get<double>();
        return std::get<NumberOptionData>(option.type_data).default_value;
    case ConfigOptionType::String:
        if (member.is_string()) return member.get<std::string>();
        return std::get<StringOptionData>(option.type_data).default_value;
    case ConfigOptionType::Bool:
        if (member.is_boolean()) return member.get<bool>();
        return std::get<BoolOptionData>(option.type_data).default_value;
    default: return {};
    }
}

bool Config::load_config(const ConfigValidator& validator) {
    const std::filesystem::path path = get_config_file_path();
    json document;
    // An option group's document must be an object to be read member by member; anything
    // else is treated like a damaged file.
    auto usable = [this](const json& d) { return is_mod_config || d.is_object() || d.is_null(); };
    FileRead read;
    bool have = read_json_path(path, document, read) && usable(document);
    bool from_backup = false;
    // Files that exist but gave nothing usable: moved aside, and the user is told. Only what was
    // read goes: a file another writer put there since is whole and stays.
    std::vector<std::string> kept, stuck;
    auto set_aside = [&](const std::filesystem::path& file) {
        if (after_failed_read) after_failed_read(file);
        if (!still_as_read(file, read)) {
            if (read.contents.status != platform::ReadStatus::Missing)
                std::fprintf(stderr, "[config] %s changed since it was read; it stays as it is\n", file.c_str());
            return;
        }
        const std::filesystem::path aside = keep_aside(file);
        if (aside.empty())
            stuck.push_back(file.filename().string());
        else
            kept.push_back(file.filename().string() + " as " + aside.filename().string());
    };
    if (!have) {
        set_aside(path);
        const std::filesystem::path backup = platform::backup_path_for(path);
        have = read_json_path(backup, document, read) && usable(document);
        from_backup = have;
        if (!have) set_aside(backup);
    }
    if (!kept.empty() || !stuck.empty()) {
        auto join = [](const std::vector<std::string>& list) {
            std::string out;
            for (const std::string& item : list) out += (out.empty() ? "" : " and ") + item;
            return out;
        };
        std::string text = path.filename().string() + " could not be read.";
        if (!kept.empty()) text += " It was kept aside: " + join(kept) + ".";
        if (!stuck.empty()) text += " " + join(stuck) + " could not be moved aside and stays as it is.";
        text += have ? " The settings were taken from its backup." : " The defaults are used.";
        add_notice(std::move(text));
    }

    if (!have) {
        if (requires_confirmation) revert_temp_option_values();
        // Only a missing file is created from the defaults (a damaged one was moved aside
        // above); one that could not be moved stays for the user.
        std::error_code ec;
        if (!is_mod_config && !std::filesystem::exists(path, ec) && !ec && !save_config()) tell_not_created(path);
        update_all_dependents();
        clear_ui_updates();
        loaded = true;
        return true;
    }
    if (validator && !validator(document)) return false;

    static const json kEmpty = json::object();
    const json* options = &document;
    if (is_mod_config) {
        auto storage = document.find("storage");
        options = (storage != document.end() && storage->is_object()) ? &*storage : &kEmpty;
    } else if (!document.is_object()) {
        options = &kEmpty;
    }
    // A file read in part is the user's: a copy is kept aside (the saves then never rotate it
    // into the backup), and the user is told once.
    if (const std::string lost = not_understood(schema, option_deserializers, *options); !lost.empty()) {
        std::fprintf(stderr, "[config] %s: %s\n", path.filename().c_str(), lost.c_str());
        platform::keep_file_aside(from_backup ? platform::backup_path_for(path) : path,
                                  "holds settings this version does not understand (" + lost + ")");
    }
    static const json kNull;
    for (const auto& option : schema.options) {
        auto member = options->find(option.id);
        ConfigValue v = value_from_json(option, member != options->end() ? *member : kNull);
        if (requires_confirmation) temp_option_values[option.id] = v;
        option_values[option.id] = v;
        notify_option_change(option.id, v, v, OptionChangeContext::Load);
    }
    update_all_dependents();
    clear_ui_updates();
    loaded = true;
    if (load_callback) load_callback();
    return true;
}

} // namespace zarn::config
