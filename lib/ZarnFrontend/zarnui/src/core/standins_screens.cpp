// Stand-ins for the UI screens the UI frame shows, until they are built: the launcher context
// runs the content callback program start registered.
#include "zarnui/zarnui.hpp"

#include <Rml/ElementDocument.h>

#include <stdexcept>

namespace zarnui {

namespace {
ContextId g_launcher;
LauncherMenu g_launcher_menu;

} // namespace

ContextId get_launcher_context_id() { return g_launcher; }

void init_launcher() {
    g_launcher = create_context();
    g_launcher.open();
    if (auto callback = launcher_init_callback()) callback(g_launcher_menu);
    g_launcher.close();
}

void update_launcher() {}

} // namespace zarnui
