// Stand-ins for the UI screens the UI frame shows, until they are built: the player assignment
// and configuration modal are empty contexts; the general options read as off.
#include "zarnui/zarnui.hpp"

#include <Rml/ElementDocument.h>

#include <stdexcept>

namespace zarnui {

namespace {
ContextId g_assign, g_config;
bool g_config_made = false;

} // namespace

void init_assign_players_modal() { g_assign = create_context(); }

namespace config {
void init_modal() {
    g_config = create_context();
    g_config_made = true;
}
ContextId get_config_context_id() {
    if (!g_config_made) throw std::runtime_error("Config modal has not been initialized.");
    return g_config;
}
void open_config_menu() {
    if (!is_context_shown(get_config_context_id())) show_context(get_config_context_id());
}
bool get_background_input_enabled() { return false; }
bool get_debug_mode() { return false; }
} // namespace config

} // namespace zarnui
