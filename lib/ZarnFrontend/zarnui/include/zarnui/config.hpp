// The settings: the option groups behind the configuration modal's tabs (general, graphics,
// sound), the controls tab, the one-time loading of every group and "controls.json", the modal
// itself, and the readers other subsystems use for single options.
#pragma once

#include "zarnui/ui_context.hpp"

#include <functional>
#include <optional>
#include <string>

namespace zarn::config {
class Config;
}

namespace zarnui {

class Element;
class TabbedModal;
enum class TabCloseContext : int;

namespace config {

// Which optional general options the program offers.
struct GeneralTabFlags {
    bool rumble = false;
    bool gyro = false;
    bool mouse = false;
};

// ---- Registry and start-up (main thread, before the runtime starts) ----
// The reference is for the caller's set-up only: later code finds the group with get_config.
zarn::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation);
void create_controls_tab(const std::string& name);
zarn::config::Config& create_general_tab(const GeneralTabFlags& flags, const std::string& name);
zarn::config::Config& create_graphics_tab(const std::string& name);
zarn::config::Config& create_sound_tab(const std::string& name);
void register_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> builder,
                  std::function<bool(TabCloseContext)> can_close, std::function<void(TabCloseContext)> on_close);
// Loads every group and "controls.json" once; a second call throws.
void finalize();
// Builds the modal once, after finalize.
void init_modal();
// Throws std::runtime_error for an id no group has.
zarn::config::Config& get_config(const std::string& id);
// Writes the group's file (a mod's options too). A file that cannot be written is told to the
// user once, a notice in the window and a line, until a save of it succeeds again.
bool save_config(zarn::config::Config& config);
// The settings are kept in memory while the program runs: a group (or "controls.json") whose file
// is missing (the data folder removed) is written again with its applied values. Called on every
// UI frame, it writes only after the data folder was made again; at the end of the UI, always.
void write_settings_after_folder_remade();
void write_missing_settings_files();

// ---- The modal (each throws while it is not built) ----
ContextId get_config_modal_context();
void select_config_tab(const std::string& id);
void open_config_modal();
// Leaves the modal as its close button does when it is open (the shown tab writes its file);
// nothing when it is closed or was never built. For the end of the UI.
void close_config_modal_if_open();
TabbedModal* get_config_modal();
Element* create_options_page(ContextId context, Element* parent, zarn::config::Config* config,
                             bool markup_descriptions);

// ---- General options (throw before create_general_tab); the applied values ----
bool has_rumble_strength();
double get_rumble_strength();
bool has_mouse_sensitivity();
double get_mouse_sensitivity();
double get_joystick_deadzone();
bool get_background_input_enabled();
bool get_debug_mode_enabled();
// A number option of the general group for the input library; nothing when the group or the
// option does not exist (the input side runs on threads where a throw would end the program).
std::optional<double> get_general_number_option(const std::string& id);

// ---- Graphics (throw before create_graphics_tab) ----
// Hands the applied graphics options to the runtime's renderer settings.
void apply_graphics_config();
// F11 / Alt+Enter: flips the window mode at once, leaving other pending edits pending.
void toggle_fullscreen();
// The renderer context's answers about its device.
void update_msaa_support(bool sample_positions_supported);
void set_display_refresh_rate(int hz);
std::string build_framerate_description(int hz);
// context: the change context of zarn::config::OptionChangeContext.
void update_downsampling_note(uint32_t res_option, int context);

// Forgets every group, tab and the modal (tests only; the modal's context must be destroyed).
void reset_for_tests();

} // namespace config

// True on the handheld this program does not run on.
bool is_steam_deck();

} // namespace zarnui
