// Stand-ins for the UI screens the UI frame shows, until they are built: the launcher context
// runs the content callback program start registered; the prompt, player assignment and
// configuration modal are empty contexts; the general options read as off. The tab order search
// is whole.
#include "zarnui/zarnui.hpp"

#include <Rml/ElementDocument.h>

#include <stdexcept>

namespace zarnui {

namespace {
ContextId g_launcher, g_prompt, g_assign, g_config;
bool g_config_made = false;
LauncherMenu g_launcher_menu;

bool is_tab_stop(Rml::Element* e) {
    const Rml::ComputedValues& v = e->GetComputedValues();
    return e->IsVisible(false) && v.focus() == Rml::Style::Focus::Auto && v.tab_index() == Rml::Style::TabIndex::Auto;
}

Rml::Element* find_tab_stop_in_subtree(Rml::Element* element, bool forward) {
    if (!element->IsVisible(false)) return nullptr;
    if (element->GetComputedValues().focus() == Rml::Style::Focus::None) return nullptr;
    if (element->GetComputedValues().tab_index() == Rml::Style::TabIndex::Auto) return element;
    const int count = element->GetNumChildren();
    for (int i = 0; i < count; ++i) {
        Rml::Element* child = element->GetChild(forward ? i : count - 1 - i);
        if (Rml::Element* hit = find_tab_stop_in_subtree(child, forward)) return hit;
    }
    return nullptr;
}

Rml::Element* find_adjacent_tab_stop(Rml::Element* current, bool forward) {
    if (forward) {
        for (int i = 0; i < current->GetNumChildren(); ++i)
            if (Rml::Element* hit = find_tab_stop_in_subtree(current->GetChild(i), true)) return hit;
    }
    Rml::Element* document = current->GetOwnerDocument();
    if (document == nullptr) return nullptr;
    if (current != document) {
        for (Rml::Element* node = current; node != document && node->GetParentNode() != nullptr;
             node = node->GetParentNode()) {
            Rml::Element* parent = node->GetParentNode();
            const int count = parent->GetNumChildren();
            bool passed = false;
            for (int i = 0; i < count; ++i) {
                Rml::Element* child = parent->GetChild(forward ? i : count - 1 - i);
                if (passed) {
                    if (Rml::Element* hit = find_tab_stop_in_subtree(child, forward)) return hit;
                } else if (child == node) {
                    passed = true;
                }
            }
            if (parent == document) break;
        }
        if (is_tab_stop(document)) return document;
    }
    const int count = document->GetNumChildren();
    for (int i = 0; i < count; ++i)
        if (Rml::Element* hit = find_tab_stop_in_subtree(document->GetChild(forward ? i : count - 1 - i), forward))
            return hit;
    return nullptr;
}

} // namespace

Rml::Element* find_next_tab_element(Rml::Element* start, bool forward) { return find_adjacent_tab_stop(start, forward); }

ContextId get_launcher_context_id() { return g_launcher; }

void init_launcher() {
    g_launcher = create_context();
    g_launcher.open();
    if (auto callback = launcher_init_callback()) callback(g_launcher_menu);
    g_launcher.close();
}

void update_launcher() {}
void init_prompt_elements() { g_prompt = create_context(); }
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
