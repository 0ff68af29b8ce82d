// Stand-ins for the configuration modal's entry points until the modal is built: the modal is
// the plain configuration context with a "Close" button, which Escape or the button hides again;
// a registered tab whose id was selected is built into it once.
#include "../screens/config_modal_access.hpp"
#include "zarnui/elements.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include <functional>
#include <string>
#include <vector>

namespace zarnui::config {

ContextId get_config_context_id();

namespace {

class StandinConfigModal : public Element {
public:
    // Must be constructed while its context is open, since the button and the content area are
    // created through get_current_context().
    StandinConfigModal(ResourceId rid, Element* parent) : Element(rid, parent, Events::MenuAction, "div", false) {
        set_display(Display::Flex);
        set_flex_direction(FlexDirection::Column);
        set_position(Position::Absolute);
        set_inset(0, Unit::Dp);
        set_background_color_from_theme(ThemeColor::ModalOverlay);
        close_button = get_current_context().create_element<Button>(this, "Close", ButtonStyle::Secondary, 48u);
        close_button->add_pressed_callback([] { hide_context(get_config_context_id()); });
        content = get_current_context().create_element<Element>(this, 0u, "div", false);
        content->set_flex_grow(1);
    }
    void process_event(const Event& event) override {
        if (event.type != EventType::MenuAction) return;
        const MenuAction action = std::get<EventMenuAction>(event.payload).action;
        // Both actions only hide the context. The modal and its built tabs stay and are shown
        // again on the next open.
        if (action == MenuAction::Back || action == MenuAction::Toggle) hide_context(get_config_context_id());
    }
    std::string_view get_type_name() override { return "StandinConfigModal"; }
    Button* close_button = nullptr;
    Element* content = nullptr;
};

// Created on the first open and reused afterwards; this pointer does not own it.
StandinConfigModal* modal = nullptr;
std::vector<TabContext> tabs;
// Ids of the tabs whose builder has run, so that reopening the modal does not add their content a
// second time.
std::vector<std::string> built;
std::string selected;

} // namespace

// Duplicate ids are not rejected, but of two tabs sharing an id only the first registered gets
// built, because its id is then already in the built list.
void register_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> builder,
                  std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close) {
    TabContext tab;
    tab.name = name;
    tab.id = id;
    tab.builder = std::move(builder);
    tab.can_close = std::move(can_close);
    tab.on_close = std::move(on_close);
    tabs.push_back(std::move(tab));
}

ContextId get_config_modal_context() { return get_config_context_id(); }

// An id that is not registered leaves the earlier selection in place, so tabs must be registered
// before they are selected. The choice takes effect at the next open_config_modal().
void select_config_tab(const std::string& id) {
    for (const TabContext& tab : tabs)
        if (tab.id == id) selected = id;
}

// Can be called while another context is being built: that one is closed first and reopened once
// the modal's own work is done.
void open_config_modal() {
    const ContextId c = get_config_context_id();
    const ContextId previous = try_close_current_context();
    c.open();
    if (modal == nullptr) modal = c.create_element<StandinConfigModal>(c.get_root_element());
    for (const TabContext& tab : tabs) {
        // Builds the selected tab if it has not been built yet. Nothing here clears the content
        // area, so a tab selected later is added after those already in it.
        if (tab.id != selected || std::find(built.begin(), built.end(), tab.id) != built.end()) continue;
        tab.builder(c, modal->content);
        built.push_back(tab.id);
    }
    // Set before the context is shown, because show() focuses this element when the mouse is not
    // active.
    c.set_autofocus_element(modal->close_button);
    c.close();
    if (previous.id != ContextId{}.id) previous.open();
    // Opening the modal while it is already up only builds a newly selected tab; showing it again
    // would be reported as an error.
    if (!is_context_shown(c)) show_context(c);
}

} // namespace zarnui::config
