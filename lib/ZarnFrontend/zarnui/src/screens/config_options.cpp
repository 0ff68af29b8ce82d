// The options of the general, graphics and sound groups, what their changes do, and the readers
// of single general options for input and the UI frame.
#include "zarnui/config.hpp"
#include "zarnui/prism_context.hpp"

#include "n64os/renderer_context.hpp"
#include "zarn/config/config.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zarnui {

// Defines the general, graphics and sound options and turns their values into effects. Each create
// function sets its flag first, and general() and graphics() throw until then. Applied graphics
// values pass through apply_graphics_config() to the renderer on load, save and fullscreen toggle,
// while general values are read singly by the getters at the end. The option ids tie definitions,
// callbacks and getters together, and a getter must ask for the type its option was added with.
// The Steam Deck check is fixed to false, so the defaults that depend on it take their second
// value.
bool is_steam_deck() { return false; }

namespace config {

namespace detail {
extern bool general_created;
extern bool graphics_created;
extern bool sound_created;
} // namespace detail

namespace {

using zarn::config::Config;
using zarn::config::ConfigValue;
using zarn::config::OptionChangeContext;

// Checks the flag before the lookup so that the error names the create call that is needed,
// instead of reporting an unknown id.
Config& general() {
    if (!detail::general_created)
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    return get_config("general");
}

Config& graphics() {
    if (!detail::graphics_created)
        throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
    return get_config("graphics");
}

// std::get throws when the option holds another type, so this fits the number and percent options,
// and enum_value() the enum ones.
double number(const Config& c, const char* id) { return std::get<double>(c.get_option_value(id)); }
uint32_t enum_value(const Config& c, const char* id) { return std::get<uint32_t>(c.get_option_value(id)); }

// The value an edit shows: the pending one while editing, else the applied one.
ConfigValue value_for(const Config& c, const char* id, int context) {
    return context == int(OptionChangeContext::Temporary) ? c.get_temp_option_value(id) : c.get_option_value(id);
}

// Ends inside an open color tag: build_framerate_description() appends the rate and the closing
// tag, so the text is not complete by itself.
const char* const kFramerateText =
    "Sets the game's output framerate. This option does not affect gameplay.<br /><br /><zarn-color "
    "warning>Locked to Original for this game:</zarn-color> frame interpolation warps geometry with this engine's "
    "display lists (it submits pre-multiplied matrices only, which defeats the renderer's motion "
    "matching).<br /><br /><zarn-color primary>Detected display refresh rate: ";

} // namespace

Config& create_general_tab(const GeneralTabFlags& flags, const std::string& name) {
    detail::general_created = true;
    // No confirmation step: edits in this group are written when the tab is left, without an Apply
    // prompt.
    Config& c = create_config_tab(name, "general", false);
    c.add_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
    // Rumble, gyro and mouse options exist only when the caller's flags ask for them.
    // has_rumble_strength() and has_mouse_sensitivity() let a reader find out before asking for
    // the value.
    if (flags.rumble)
        c.add_percent_number_option("rumble_strength", "Rumble Strength",
                                    "Controls the strength of rumble when using a controller that supports it. "
                                    "<b>Setting this to zero will disable rumble.</b>",
                                    25);
    if (flags.gyro)
        c.add_percent_number_option(
            "gyro_sensitivity", "Gyro Sensitivity",
            "Controls the sensitivity of gyro aiming when using items in first person for controllers that support "
            "it.<b>Setting this to zero will disable gyro.</b><br /><br /><b>Note: To recalibrate controller gyro, "
            "set the controller down on a still, flat surface for 5 seconds.</b>",
            25);
    if (flags.mouse)
        c.add_percent_number_option(
            "mouse_sensitivity", "Mouse Sensitivity",
            "Controls the sensitivity of mouse aiming when using items in first person. <b>Setting this to zero will "
            "disable mouse aiming.</b><br /><br /><b>Note: This option does not allow mouse buttons to activate items. "
            "Mouse aiming is intended to be used with inputs that are mapped to mouse movement, such as gyro on Steam "
            "Deck.</b>",
            is_steam_deck() ? 50 : 0);
    c.add_percent_number_option("joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5);
    // Each entry's number is the value that code compares: get_background_input_enabled() tests
    // for 1, which is also the default, so background input starts switched on.
    c.add_enum_option("background_input_mode", "Background Input Mode",
                      "Allows the game to read controller input when out of focus.<br/><b>This setting does not affect "
                      "keyboard input.</b>",
                      {{0, "Off", "Off"}, {1, "On", "On"}}, 1);
    return c;
}

Config& create_graphics_tab(const std::string& name) {
    // Set before anything else because this function already goes through graphics() itself, when
    // it builds the first downsampling note at its end.
    detail::graphics_created = true;
    Config& c = create_config_tab(name, "graphics", true);
    // Both hooks point to the same function, so the renderer receives the settings after a load as
    // well as after a save.
    c.save_callback = apply_graphics_config;
    c.load_callback = apply_graphics_config;
    c.add_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
    // update_downsampling_note() relies on these numbers: 0 is 240p, 1 is 480p, and any other
    // value is treated as automatic.
    c.add_enum_option("res_option", "Resolution",
                      "Sets the output resolution of the game. <zarn-color primary>Original</zarn-color> matches the "
                      "game's original 240p resolution. <zarn-color primary>Original 2x</zarn-color> will render at "
                      "480p. <zarn-color primary>Auto</zarn-color> will scale based on the game window's resolution.",
                      {{0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}}, 2);
    // The values are the factors themselves, 0, 2 and 4, not positions in the list. The note and
    // the reader of the stored value work with the same numbers.
    c.add_enum_option(
        "ds_option", "Downsampling Quality",
        "Renders at a higher resolution and scales it down to the output resolution for increased quality. Only "
        "available in <zarn-color primary>Original</zarn-color> and <zarn-color primary>Original 2x</zarn-color> "
        "resolution.<br /><br />Note: <zarn-color primary>4x</zarn-color> downsampling quality at <zarn-color "
        "primary>Original 2x</zarn-color> resolution may cause performance issues on low end devices, as it will "
        "cause the game to render <zarn-color warning>at almost 4k internal resolution</zarn-color>.",
        {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}}, 0);
    c.add_enum_option("ar_option", "Aspect Ratio",
                      "Sets the horizontal aspect ratio. <zarn-color primary>Original</zarn-color> uses the game's "
                      "original 4:3 aspect ratio. <zarn-color primary>Expand</zarn-color> will adjust to match the "
                      "game window's aspect ratio.",
                      {{0, "Original", "Original"}, {1, "Expand", "Expand"}}, 1);
    c.add_enum_option("wm_option", "Window Mode",
                      "Sets whether the game should display <zarn-color primary>Windowed</zarn-color> or <zarn-color "
                      "primary>Fullscreen</zarn-color>. You can also use <zarn-color primary>F11</zarn-color> or "
                      "<zarn-color primary>Alt + Enter</zarn-color> to toggle this option.",
                      {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}}, is_steam_deck() ? 1 : 0);
    // 60 stands in until set_display_refresh_rate() supplies the display's own rate and replaces
    // both descriptions.
    c.add_enum_option("rr_option", "Framerate", build_framerate_description(60),
                      {{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}}, 0);
    c.add_number_option("rr_manual_value", "", build_framerate_description(60), 20, 240, 1, 0, false, 60);
    // The values rise with the sample count, 0 for none, 1 for 2X and 2 for 4X, which lets
    // update_msaa_support() compare them with the renderer's highest level.
    c.add_enum_option("msaa_option", "MS Anti-Aliasing",
                      "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final "
                      "image at the expense of rendering performance.<br /><br /><zarn-color primary>Note: This option "
                      "won't be available if your GPU does not support programmable MSAA sample positions, as it is "
                      "currently required to avoid rendering glitches.</zarn-color>",
                      {{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}}, 1);
    c.add_enum_option("hr_option", "HUD Placement",
                      "Adjusts the placement of HUD elements to fit the selected aspect ratio. <zarn-color "
                      "primary>Expand</zarn-color> will use the aspect ratio of the game's output window.",
                      {{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}}, 1);
    c.add_enum_option("api_option", "Graphics API", "Selects the graphics API to use.",
                      {{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}}, 0, true);
    c.add_enum_option("hpfb_option", "High Precision Framebuffer", "Sets whether to use a high precision framebuffer.",
                      {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}}, 2, true);

    // The new resolution is passed on directly, while the downsampling value is read inside by
    // context, so an edit not yet applied is described with the other pending value.
    c.add_option_change_callback("res_option", [](ConfigValue value, ConfigValue, OptionChangeContext context) {
        update_downsampling_note(std::get<uint32_t>(value), int(context));
    });
    // The changed value is not passed on, since update_downsampling_note() reads it again. What
    // has to be looked up is the resolution, the pending one during an edit: with Original 2x
    // pending, choosing 2x gives the 960p to 480p note.
    c.add_option_change_callback("ds_option", [](ConfigValue, ConfigValue, OptionChangeContext context) {
        const Config& g = graphics();
        update_downsampling_note(std::get<uint32_t>(value_for(g, "res_option", int(context))), int(context));
    });
    // Value 2 is the automatic resolution, the case in which the note says that downsampling is
    // not available.
    c.add_option_disabled_dependency("ds_option", "res_option", {ConfigValue(uint32_t(2))});
    // Writes the bare factor, so 4x is stored as the number 4, the form the reader below takes
    // back.
    c.option_serializers["ds_option"] = [](const ConfigValue& value) {
        return nlohmann::json(std::get<uint32_t>(value));
    };
    // A number or a boolean; anything else (or a number no u32 holds) keeps the default, so a
    // damaged file never stops the program.
    c.option_deserializers["ds_option"] = [](const nlohmann::json& member) -> ConfigValue {
        if (member.is_boolean()) return uint32_t(member.get<bool>() ? 1 : 0);
        // JSON integers without a minus sign count as unsigned. A value of -2 is a signed integer,
        // matches none of the branches and ends at 0, and so does 4294967296, which is one too
        // large.
        if (member.is_number_unsigned() && member.get<uint64_t>() <= UINT32_MAX)
            return uint32_t(member.get<uint64_t>());
        if (member.is_number_float()) {
            const double d = member.get<double>();
            // The range is tested before the cast, since converting a double outside it is
            // undefined; NaN fails the test too. The fraction is cut off, so 2.9 becomes 2.
            if (d >= 0 && d <= double(UINT32_MAX)) return uint32_t(d);
        }
        return uint32_t(0);
    };
    // Disabling stops edits in the modal and the reader below ignores the file. Both are needed to
    // hold the option at its default of 0.
    c.set_option_disabled("rr_option", true);
    // The framerate is held at Original whatever the file says.
    c.option_deserializers["rr_option"] = [](const nlohmann::json&) -> ConfigValue { return uint32_t(0); };
    // Leaves the manual rate visible for value 2 only. With the framerate held at 0 it stays
    // hidden.
    c.add_option_hidden_dependency("rr_manual_value", "rr_option",
                                   {ConfigValue(uint32_t(0)), ConfigValue(uint32_t(1))});
    // A missing file is loaded without change notifications: the note starts from the defaults.
    update_downsampling_note(enum_value(c, "res_option"), int(OptionChangeContext::Load));
    return c;
}

Config& create_sound_tab(const std::string& name) {
    detail::sound_created = true;
    Config& c = create_config_tab(name, "sound", false);
    c.add_percent_number_option("main_volume", "Main Volume", "Controls the main volume of the game.", 100);
    return c;
}

std::string build_framerate_description(int hz) {
    // A rate of 144 ends the text with "144hz" and closes the color tag that kFramerateText left
    // open.
    return kFramerateText + std::to_string(unsigned(hz)) + "hz</zarn-color>";
}

// Explains the downsampling choice for a resolution. The rendered height is the output height
// times the factor: 240 x 4 and 480 x 2 both give 960p. The context decides whether the pending or
// the applied factor is read.
void update_downsampling_note(uint32_t res, int context) {
    Config& g = graphics();
    const uint32_t ds = std::get<uint32_t>(value_for(g, "ds_option", context));
    std::string note;
    if (res == 0) {
        if (ds == 4) note = "Rendered in 960p and scaled to 240p";
        if (ds == 2) note = "Rendered in 480p and scaled to 240p";
    } else if (res == 1) {
        if (ds == 4) note = "Rendered in 4K and scaled to 480p";
        if (ds == 2) note = "Rendered in 960p and scaled to 480p";
    } else {
        note = "Downsampling is not available at auto resolution";
    }
    // Set even when the note is empty: with downsampling off this removes the text of the previous
    // choice.
    g.set_option_disabled_reason("ds_option", note);
}

// Copies the applied values into one record and hands it to the renderer as a whole. Pending edits
// are not read, so they have no effect on the renderer before Apply.
void apply_graphics_config() {
    const Config& g = graphics();
    n64os::renderer::GraphicsConfig record;
    record.developer_mode = std::get<bool>(g.get_option_value("developer_mode"));
    record.res_option = int32_t(enum_value(g, "res_option"));
    record.wm_option = int32_t(enum_value(g, "wm_option"));
    record.hr_option = int32_t(enum_value(g, "hr_option"));
    record.api_option = int32_t(enum_value(g, "api_option"));
    record.ar_option = int32_t(enum_value(g, "ar_option"));
    record.msaa_option = int32_t(enum_value(g, "msaa_option"));
    record.rr_option = int32_t(enum_value(g, "rr_option"));
    record.hpfb_option = int32_t(enum_value(g, "hpfb_option"));
    // Checked before the cast below: 59.9 is cut to 59, while 2147483648 is one more than an
    // int32_t holds and falls back to 60. NaN fails both comparisons and gives 60 as well.
    const double manual = number(g, "rr_manual_value");
    // A stored rate outside what an int holds would make the cast undefined.
    record.rr_manual_value = manual >= -2147483648.0 && manual < 2147483648.0 ? int32_t(manual) : 60;
    record.ds_option = int32_t(enum_value(g, "ds_option"));
    n64os::renderer::set_graphics_config(record);
}

void toggle_fullscreen() {
    Config& g = graphics();
    // Reads the pending mode, so the toggle turns round what the modal shows at that moment, even
    // if it was not applied yet.
    const uint32_t mode = std::get<uint32_t>(g.get_temp_option_value("wm_option"));
    g.set_option_value("wm_option", uint32_t(mode == 0 ? 1 : 0));
    // The group waits for Apply, so the new mode has to be applied here before
    // apply_graphics_config() reads it. Naming the one option keeps other pending edits waiting.
    g.apply_option("wm_option");
    apply_graphics_config();
}

void update_msaa_support(bool sample_positions_supported) {
    Config& g = graphics();
    // Without sample positions the whole option is disabled, and the reason is set with it. The
    // highest level no longer matters then, so the function stops here.
    if (!sample_positions_supported) {
        g.set_option_disabled_reason("msaa_option", "Not available (missing sample positions support)");
        g.set_option_disabled("msaa_option", true);
        return;
    }
    const int32_t level = renderer::get_highest_msaa_level();
    // Level 0 disables both 2X and 4X, level 1 disables 4X only, and level 2 leaves both. Nothing
    // in this function enables an entry again.
    if (level <= 0) g.set_enum_option_disabled("msaa_option", 1, true);
    if (level <= 1) g.set_enum_option_disabled("msaa_option", 2, true);
}

// Both framerate options carry the same text, so they are changed together; otherwise they would
// name different rates.
void set_display_refresh_rate(int hz) {
    Config& g = graphics();
    const std::string text = build_framerate_description(hz);
    g.set_option_description("rr_option", text);
    g.set_option_description("rr_manual_value", text);
}

bool has_rumble_strength() { return general().has_option("rumble_strength"); }
double get_rumble_strength() { return number(general(), "rumble_strength"); }
bool has_mouse_sensitivity() { return general().has_option("mouse_sensitivity"); }
double get_mouse_sensitivity() { return number(general(), "mouse_sensitivity"); }
double get_joystick_deadzone() { return number(general(), "joystick_deadzone"); }
bool get_background_input_enabled() { return enum_value(general(), "background_input_mode") == 1; }
bool get_debug_mode_enabled() { return std::get<bool>(general().get_option_value("debug_mode")); }

// For callers that may run before the groups exist: it gives no value where the getters above
// throw. An option that is not a number, such as debug_mode, gives none either.
std::optional<double> get_general_number_option(const std::string& id) {
    if (!detail::general_created) return std::nullopt;
    // Kept in a local variable because std::get_if needs the address of a value that outlives the
    // call.
    const ConfigValue value = get_config("general").get_option_value(id);
    if (const double* number = std::get_if<double>(&value)) return *number;
    return std::nullopt;
}

} // namespace config
} // namespace zarnui
