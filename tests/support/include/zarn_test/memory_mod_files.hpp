// A mod's files held in memory, for tests and benches that hand the mod loader a mod without
// an archive or folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zarn/mods/mod_file_handle.hpp"

namespace zarn_test {

class MemoryModFiles final : public zarn::mods::ModFileHandle {
public:
    std::map<std::string, std::vector<char>> files;
    std::vector<char> read_file(const std::string& name, bool& exists,
                                uint64_t max_size = zarn::mods::kMaxModFileSize) const override {
        auto it = files.find(name);
        exists = it != files.end() && it->second.size() <= max_size;
        return exists ? it->second : std::vector<char>{};
    }
    bool file_exists(const std::string& name) const override { return files.contains(name); }
};

} // namespace zarn_test
