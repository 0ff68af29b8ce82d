// Program name and id, the application folder and the UI's assets folder.
#include "zarnui/program_config.hpp"

#include "platform/platform.hpp"

#include <stdexcept>

namespace zarnui {

namespace {
// Set once at program start, before anything reads them.
std::string g_program_name;
std::u8string g_program_id;
} // namespace

namespace programconfig {
void set_program_name(const std::string& name) { g_program_name = name; }
void set_program_id(const std::u8string& id) { g_program_id = id; }
const std::string& get_program_name() {
    if (g_program_name.empty())
        throw std::runtime_error(
            "Program name has not been set. Run zarnui::programconfig::set_program_name(...) first.");
    return g_program_name;
}
const std::u8string& get_program_id() {
    if (g_program_id.empty())
        throw std::runtime_error("Program ID has not been set. Run zarnui::programconfig::set_program_id(...) first.");
    return g_program_id;
}
} // namespace programconfig

std::filesystem::path get_app_folder_path() {
    // The throwing form: an error other than not-found propagates.
    if (std::filesystem::exists(std::filesystem::path("portable.txt"))) return std::filesystem::current_path();
    std::filesystem::path base = platform::local_app_data_folder();
    if (base.empty()) return {};
    return base / std::filesystem::path(programconfig::get_program_id());
}

std::filesystem::path get_cache_folder_path() {
    if (std::filesystem::exists(std::filesystem::path("portable.txt")))
        return std::filesystem::current_path() / "cache";
    std::filesystem::path base = platform::local_cache_folder();
    if (base.empty()) return {};
    return base / std::filesystem::path(programconfig::get_program_id());
}

std::filesystem::path get_program_path() { return {}; }

std::filesystem::path get_asset_path(const char* name) {
    return get_program_path() / "assets" / (name != nullptr ? name : "");
}

} // namespace zarnui
