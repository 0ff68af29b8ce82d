// The mod menu: the current game's mods in a list beside the details panel of the selected one,
// enabling, reordering by drag, each mod's options on a modal page, and the install, refresh and
// open-folder actions. It lives in the configuration modal's UI context.
#pragma once

#include "zarnui/elements.hpp"
#include "zarnui/toggle.hpp"

#include "zarn/config/config.hpp"
#include "zarn/mods/mod_context.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zarnui {

class Modal;

class ModDetailsPanel : public Element {
public:
    ModDetailsPanel(ResourceId id, Element* parent);
    ~ModDetailsPanel() override = default;
    std::string_view get_type_name() override { return "ModDetailsPanel"; }

    void set_mod_details(const zarn::mods::ModDetails& details, const std::string& thumbnail_source, bool checked,
                         bool toggle_enabled, bool locked, bool configure_enabled,
                         zarn::mods::ModIncompatibilityReason reason);
    void set_mod_toggled_callback(std::function<void(bool)> callback) { mod_toggled_callback = std::move(callback); }
    void set_mod_configure_pressed_callback(std::function<void()> callback) {
        configure_pressed_callback = std::move(callback);
    }

    zarn::mods::ModDetails details;
    Image* thumbnail = nullptr;
    Label* title_label = nullptr;
    Label* version_label = nullptr;
    Label* description_label = nullptr;
    Label* authors_label = nullptr;
    Toggle* enable_toggle = nullptr;
    Label* reason_label = nullptr;
    Button* configure_button = nullptr;
    std::function<void(bool)> mod_toggled_callback;
    std::function<void()> configure_pressed_callback;
    // Beside the toggle: says whether the mod is enabled, following the toggle.
    Label* toggle_label = nullptr;
};

// "Authors:" and the names, the first after a space and every further one after ", ".
std::string mod_authors_text(const std::vector<std::string>& authors);

class ModEntryView : public Element {
public:
    ModEntryView(ResourceId id, Element* parent);
    ~ModEntryView() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntryView"; }

    Image* thumbnail = nullptr;
    Element* body = nullptr;
    Label* name_label = nullptr;
    Label* description_label = nullptr;
    Style checked_style, hover_style, checked_hover_style, focus_style;
};

class ModEntryButton : public Element {
public:
    ModEntryButton(ResourceId id, Element* parent, uint32_t mod_index);
    ~ModEntryButton() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntryButton"; }
    void set_mod_selected_callback(std::function<void(uint32_t)> callback) {
        mod_selected_callback = std::move(callback);
    }
    void set_mod_drag_callback(std::function<void(uint32_t, const EventDrag&)> callback) {
        mod_drag_callback = std::move(callback);
    }

    uint32_t mod_index = 0;
    ModEntryView* view = nullptr;
    std::function<void(uint32_t)> mod_selected_callback;
    std::function<void(uint32_t, const EventDrag&)> mod_drag_callback;
};

class ModEntrySpacer : public Element {
public:
    ModEntrySpacer(ResourceId id, Element* parent);
    ~ModEntrySpacer() override = default;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntrySpacer"; }
    void set_target_height(float height);
    void set_highlighted(bool on);

    float height = 0;
    float target_height = 0;
    bool highlighted = false;
    int64_t last_update_time = 0;
};

class ModMenu : public Element {
public:
    ModMenu(ResourceId id, Element* parent);
    ~ModMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModMenu"; }

    void refresh_mods(bool scan);
    void create_mod_list();
    void mod_selected(uint32_t index);
    void mod_toggled(bool enabled);
    void mod_dragged(uint32_t index, const EventDrag& drag);
    void mod_configure_requested();
    bool apply_texture_pack_option(const zarn::config::ConfigOption& option, const zarn::config::ConfigValue& value);
    void open_install_dialog();

    Element* body = nullptr;
    Element* list = nullptr;
    ModDetailsPanel* details_panel = nullptr;
    Element* empty_state = nullptr;
    Label* folder_label = nullptr; // beside the actions: where mods go
    int32_t active_mod_index = -1;
    std::vector<ModEntryButton*> mod_entry_buttons;
    std::vector<ModEntrySpacer*> mod_entry_spacers;
    std::vector<float> mod_entry_offsets;
    ModEntryView* drag_view = nullptr;
    float drag_start_y = 0;
    float drag_start_top = 0;
    uint32_t drag_target_index = 0;
    std::vector<zarn::mods::ModDetails> mod_details;
    std::set<std::string> loaded_thumbnails;
    std::string game_mod_id;
    bool refresh_requested = false;
    bool refresh_scan = false;

private:
    void on_mod_options_closed();
    void refill_entry(uint32_t index);
};

void set_current_mod_game_id(const std::string& mod_game_id);
const std::string& get_current_mod_game_id();
std::string get_mod_thumbnail_src(const zarn::mods::ModDetails& details);
// Opens the mods folder in the system's file browser.
// Opens the mods folder in the desktop's file browser, on a thread of its own; when nothing opens
// it, a notice names the folder's path.
void open_mods_folder();
// Where the user puts mods, as the screens name it.
std::string mods_folder_text();
// The configuration modal's tab "mods", whose page is the mod menu (start-up, before the
// configurations are loaded).
void create_mods_tab(const std::string& name);
void refresh_mod_menu(bool scan);
void request_mod_menu_update();
// The one mod menu; null until it is built.
ModMenu* get_mod_menu();
// The modal that shows one mod's options; made on first use.
Modal* get_mod_options_modal();

} // namespace zarnui
