// A test's own folder in the temporary folder: made empty, and removed with all it holds when the
// object goes, whether the test passed or not. A child forked from the test that ends through the
// object's destructor leaves the folder to the process that made it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zarn_test {

class TempFolder {
public:
    // The folder "<prefix><pid>".
    explicit TempFolder(const std::string& prefix)
        : folder(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))), owner(::getpid()) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~TempFolder() {
        if (::getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
    pid_t owner;
};

} // namespace zarn_test
