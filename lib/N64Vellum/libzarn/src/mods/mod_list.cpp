#include "zarn/mods/mod_list.hpp"

#include "platform/files.hpp"
#include "zarn/config/config.hpp"
#include "zarn/mods/mod_context.hpp"

#include <nlohmann/json.hpp>

#include <sstream>

namespace zarn::mods {

using nlohmann::json;

namespace {

// One byte past the bound of a settings file: enough to tell a file that is too large.
constexpr uint64_t kMaxListBytes = (4u << 20) + 1;

// The document of one file. A file that is there but is no list (it cannot be read, or is not
// JSON) is the user's: it is kept aside, so the saves that follow do not push it out of the backup.
bool read_list_file(const std::filesystem::path& path, json& root) {
    const platform::FileContents file = platform::read_saved_file(path, kMaxListBytes);
    if (file.status != platform::ReadStatus::Read) return false;
    std::istringstream in(std::string(file.bytes.begin(), file.bytes.end()));
    if (zarn::config::read_json_file(in, root)) return true;
    // An empty file holds nothing to keep.
    if (!file.bytes.empty()) platform::keep_file_aside(path, "is not a list of mods this program can read");
    return false;
}

} // namespace

bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    json root;
    const bool ok = read_list_file(path, root) || read_list_file(platform::backup_path_for(path), root);
    if (!ok) return false;
    if (!root.is_object()) return true;

    std::vector<std::string> strings;
    if (auto it = root.find("enabled_mods"); it != root.end() && json_to_string_vector(*it, strings))
        enabled_mods.insert(strings.begin(), strings.end());
    if (auto it = root.find("mod_order"); it != root.end()) {
        mod_order.clear();
        if (json_to_string_vector(*it, strings)) mod_order = std::move(strings);
    }
    if (auto it = root.find("latest_game_mode"); it != root.end())
        latest_game_mode = it->is_string() ? it->get<std::string>() : std::string();
    return true;
}

bool write_mods_json(const std::filesystem::path& path, const std::string& latest_game_mode,
                     const std::set<std::string>& enabled_mods, const std::vector<std::string>& mod_order) {
    json root = json::object();
    root["enabled_mods"] = json::array();
    for (const auto& id : enabled_mods) root["enabled_mods"].push_back(id);
    root["latest_game_mode"] = latest_game_mode;
    root["mod_order"] = json::array();
    for (const auto& id : mod_order) root["mod_order"].push_back(id);

    const std::string text = root.dump(4, ' ', false, json::error_handler_t::replace);
    return platform::write_file_with_backup(path, text.data(), text.size());
}

} // namespace zarn::mods
