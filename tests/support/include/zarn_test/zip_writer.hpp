// Writes small zip archives for tests: entries are stored under their names exactly as given
// (hostile names included), in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zarn_test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// False when the archive could not be written.
bool write_zip(const std::filesystem::path& path, const ZipEntries& entries);
std::string zip_text(const ZipEntries& entries); // the archive's bytes

} // namespace zarn_test
