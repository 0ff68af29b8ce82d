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

// An entry whose data is read from a file on disk while the archive is written, so an entry of
// any size costs little memory; `store` keeps it uncompressed.
struct ZipFileEntry {
    std::string name;
    std::filesystem::path source;
    bool store = false;
};
bool write_zip_from_files(const std::filesystem::path& path, const std::vector<ZipFileEntry>& entries);

} // namespace zarn_test
