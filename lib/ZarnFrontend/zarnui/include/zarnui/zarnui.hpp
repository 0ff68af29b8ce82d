// What the program's start uses of the UI: program identity and folders, fonts and images,
// the launcher's content, the configuration tabs, the error box and the render context.
// Most of it is a stand-in (src/core/standins.cpp) until the UI framework is built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "n64os/renderer_context.hpp"

namespace zarnui {

namespace programconfig {
void set_program_name(const std::string& name);
std::string get_program_name();
void set_program_id(const std::string& id);
std::string get_program_id();
} // namespace programconfig

// The current folder when it holds "portable.txt", else <local app data>/<program id>; empty
// when the local application-data folder is unknown. Does not create the folder.
std::filesystem::path get_app_folder_path();
// The folder the program was started from (the empty relative path).
std::filesystem::path get_program_path();

void register_primary_font(const std::string& font_file, const std::string& family);
// Hands encoded image bytes to the UI, which decodes them for image elements using the name.
void queue_image_from_bytes(const std::string& src, std::vector<uint8_t> bytes);

enum class Unit { Px = 0, Dp = 1, Percent = 2 };
enum class Position { Absolute = 0, Relative = 1 };

class Style {
public:
    virtual ~Style() = default;
    void set_position(Position p);
    void set_top(float value, Unit unit = Unit::Dp);
    void set_left(float value, Unit unit = Unit::Dp);
    void set_translate_2d(float x, float y, Unit unit = Unit::Dp);
    void set_width(float value, Unit unit = Unit::Dp);
    void set_height(float value, Unit unit = Unit::Dp);
    // The properties set so far, as "name: value" lines (for checks and logs).
    const std::vector<std::string>& properties() const { return properties_; }

private:
    std::vector<std::string> properties_;
};

class Element : public Style {};

class Image : public Element {
public:
    Image(Element* parent, const std::string& src);
    const std::string& src() const { return src_; }

private:
    std::string src_;
};

// The UI context that is open while a builder runs.
class ContextId {
public:
    static ContextId current();
    uint32_t reserve_resource_id();
    void add_resource(uint32_t id, std::unique_ptr<Element> element);
    Element* root();
};

class GameOptionsMenu {
public:
    void add_start_game_or_load_rom_option(const std::string& load_rom_text, const std::string& start_game_text);
    void add_setup_controls_option(const std::string& text);
    void add_settings_option(const std::string& text);
    void add_exit_option(const std::string& text);
    const std::vector<std::string>& options() const { return options_; }

private:
    std::vector<std::string> options_;
};

class LauncherMenu {
public:
    void remove_default_title();
    bool has_default_title() const { return default_title_; }
    GameOptionsMenu& init_game_options_menu(const std::string& game_id, const std::string& mod_game_id,
                                            const std::string& display_name, std::span<const uint8_t> thumbnail,
                                            int last_param);
    GameOptionsMenu* game_options_menu() { return options_menu_.get(); }

private:
    bool default_title_ = true;
    std::unique_ptr<GameOptionsMenu> options_menu_;
};

void register_launcher_init_callback(std::function<void(LauncherMenu&)> callback);
std::function<void(LauncherMenu&)> launcher_init_callback();

// The error box: a blocking message box titled with the program name, echoed to stdout.
void message_box(const char* text);

namespace config {
struct GeneralTabOptions {
    bool rumble = false;
    bool gyro = false;
    bool mouse = false;
};
void create_general_tab(const GeneralTabOptions& options, const std::string& tab_name);
void create_graphics_tab(const std::string& tab_name);
void create_controls_tab(const std::string& tab_name);
void create_sound_tab(const std::string& tab_name);
// Loads every created configuration; a second call throws std::runtime_error.
void finalize();
std::vector<std::string> created_tabs();
} // namespace config

namespace renderer {
std::unique_ptr<n64os::renderer::RendererContext> create_prism_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                       bool developer_mode);
} // namespace renderer

} // namespace zarnui
