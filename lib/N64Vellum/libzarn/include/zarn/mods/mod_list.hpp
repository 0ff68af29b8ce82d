// "mods.json": the mods the user enabled, their display order and the game mode last started.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zarn::mods {

// Reads the file, or its ".bak" when the file is missing, unreadable or does not parse (a file
// that is there but cannot be used is kept aside). False, with the outputs untouched, when
// neither can be read. Members of the wrong type are ignored.
bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::set<std::string>& enabled_mods, std::vector<std::string>& mod_order);
// Writes through a temporary file, keeping the previous file as ".bak"; false when that fails.
bool write_mods_json(const std::filesystem::path& path, const std::string& latest_game_mode,
                     const std::set<std::string>& enabled_mods, const std::vector<std::string>& mod_order);

} // namespace zarn::mods
