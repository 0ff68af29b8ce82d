// A scratch folder of one fuzz run, under the temporary folder and named by the process, so that
// two runs of a target at once (two checkouts' tests, a developer's run beside them) never empty
// each other's files. libFuzzer may end without running atexit, so each start also removes the
// folders of runs whose process is gone.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_scratch {

inline std::filesystem::path fresh_folder(const std::string& stem) {
    namespace fs = std::filesystem;
    const fs::path temp = fs::temp_directory_path();
    const std::string prefix = stem + "-";
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(temp, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
    }
    const fs::path dir = temp / (prefix + std::to_string(::getpid()));
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

} // namespace fuzz_scratch
