/*
 * Keeps the program's name and id under one mutex and works out the folder for its files. A
 * portable.txt in the current directory makes that directory the folder; otherwise it is the
 * platform's local data folder joined with the id. The id therefore has to be set before the
 * folder is first asked for.
 */
#include "zarnui/zarnui.hpp"

#include "platform/platform.hpp"

#include <mutex>

namespace zarnui {

namespace {
std::mutex g_identity_mutex;
std::string g_program_name;
std::string g_program_id;
} // namespace

namespace programconfig {
void set_program_name(const std::string& name) {
    std::lock_guard lock(g_identity_mutex);
    g_program_name = name;
}
std::string get_program_name() {
    std::lock_guard lock(g_identity_mutex);
    return g_program_name;
}
void set_program_id(const std::string& id) {
    std::lock_guard lock(g_identity_mutex);
    g_program_id = id;
}
std::string get_program_id() {
    std::lock_guard lock(g_identity_mutex);
    return g_program_id;
}
} // namespace programconfig

std::filesystem::path get_app_folder_path() {
    // The throwing form: an error other than not-found names "exists".
    if (std::filesystem::exists(std::filesystem::path("portable.txt"))) return std::filesystem::current_path();
    std::filesystem::path base = platform::local_app_data_folder();
    // An empty path tells the caller that no folder is available, instead of giving a path
    // relative to the current directory.
    if (base.empty()) return {};
    return base / programconfig::get_program_id();
}

std::filesystem::path get_program_path() { return {}; }

} // namespace zarnui
