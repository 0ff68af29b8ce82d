// Stand-ins for the configuration tabs until they are built: the start-up's calls are recorded.
#include "zarnui/zarnui.hpp"

#include <mutex>
#include <stdexcept>

namespace zarnui {

namespace {
std::mutex g_mutex;
std::vector<std::string> g_tabs;
bool g_finalized = false;

} // namespace


namespace config {
void create_general_tab(const GeneralTabOptions&, const std::string& tab_name) {
    std::lock_guard lock(g_mutex);
    g_tabs.push_back(tab_name);
}
void create_graphics_tab(const std::string& tab_name) {
    std::lock_guard lock(g_mutex);
    g_tabs.push_back(tab_name);
}
void create_controls_tab(const std::string& tab_name) {
    std::lock_guard lock(g_mutex);
    g_tabs.push_back(tab_name);
}
void create_sound_tab(const std::string& tab_name) {
    std::lock_guard lock(g_mutex);
    g_tabs.push_back(tab_name);
}
void finalize() {
    std::lock_guard lock(g_mutex);
    if (g_finalized) throw std::runtime_error("Configurations have already been loaded.");
    g_finalized = true;
}
std::vector<std::string> created_tabs() {
    std::lock_guard lock(g_mutex);
    return g_tabs;
}
} // namespace config

} // namespace zarnui
