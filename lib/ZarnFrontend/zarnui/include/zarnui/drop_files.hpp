// Installing dropped files as mods, before a game starts: the configuration modal opens, a wait
// notice shows while the installer runs, and its errors or an overwrite question follow.
#pragma once

#include "zarn/mods/install.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace zarnui {

void drop_files(const std::vector<std::filesystem::path>& files);

// One line of the overwrite question for a pending install that replaces a file.
std::string overwrite_line(const zarn::mods::PendingInstall& install);

} // namespace zarnui
