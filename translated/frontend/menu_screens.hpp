// The character-select screens' display routines and model request, the options and match
// settings screens and the button configuration screen.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

// ---- character select (screens 23 and 24) ----
void func_8009FDDC(uint8_t* rdram, RegisterContext* ctx); // scene_request_model
void func_800A0820(uint8_t* rdram, RegisterContext* ctx); // menu_show_select_title
void func_800A05FC(uint8_t* rdram, RegisterContext* ctx); // menu_show_mode_caption
std::span<const RoutineAt> select_routines();

namespace at {
constexpr uint32_t menu_show_select_title = 0x800A0820, menu_show_mode_caption = 0x800A05FC;
} // namespace at

namespace sl {
constexpr uint32_t scene_model_variant = 0x800EF688; // s32
} // namespace sl

// ---- options (18) and match settings (17) ----
void func_800A7F40(uint8_t* rdram, RegisterContext* ctx); // options_screen_setup
void func_800A7EEC(uint8_t* rdram, RegisterContext* ctx); // options_load_elements
void func_800A8758(uint8_t* rdram, RegisterContext* ctx); // match_settings_screen_setup
void func_800A8678(uint8_t* rdram, RegisterContext* ctx); // match_settings_load_elements
void func_800A8560(uint8_t* rdram, RegisterContext* ctx); // menu_commit_match_settings
void func_800A8508(uint8_t* rdram, RegisterContext* ctx); // menu_settings_check
std::span<const RoutineAt> settings_routines();

// ---- button configuration (21) ----
void func_800A8C14(uint8_t* rdram, RegisterContext* ctx); // buttonmap_screen_init
void func_800A8CE0(uint8_t* rdram, RegisterContext* ctx); // buttonmap_screen_process
void func_800A89B0(uint8_t* rdram, RegisterContext* ctx); // pad_button_index
void func_800A8A50(uint8_t* rdram, RegisterContext* ctx); // buttonmap_assign
void func_800A8AA4(uint8_t* rdram, RegisterContext* ctx); // buttonmap_fill_lines
std::span<const RoutineAt> buttonmap_routines();

namespace at {
constexpr uint32_t options_load_elements = 0x800A7EEC, match_settings_load_elements = 0x800A8678;
constexpr uint32_t pad_button_index = 0x800A89B0, buttonmap_assign = 0x800A8A50, buttonmap_fill_lines = 0x800A8AA4;
} // namespace at

} // namespace frontend
