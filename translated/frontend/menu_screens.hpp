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

} // namespace frontend
