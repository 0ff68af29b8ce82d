#include "zarn/mods/mod_list.hpp"

#include "zarn/config/config.hpp"
#include "platform/files.hpp"
#include "zarn/mods/mod_context.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace zarn::mods {

using nlohmann::json;

bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    json root;
    bool ok = false;
    {
        std::ifstream in(path, std::ios_base::binary);
        ok = zarn::config::read_json_file(in, root);
    }
    if (!ok) {
        std::ifstream in = platform::open_backup_file_for_read(path, std::ios_base::binary);
        ok = zarn::config::read_json_file(in, root);
    }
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

    std::ofstream out = platform::open_temp_file_for_write(path, std::ios_base::out | std::ios_base::trunc);
    if (!out) return false;
    out << root.dump(4, ' ', false, json::error_handler_t::replace);
    out.close();
    return !out.fail() && platform::replace_file_from_temp(path);
}

} // namespace zarn::mods
