// Element-drawing routines of the menus reached by element kind: labels and names, sized text
// quads, frame pairs, string labels, numbers, pictures, strips and value panels.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"
#include "zarn/abi.hpp"

namespace frontend {

void func_80094678(uint8_t* rdram, RegisterContext* ctx); // elem_draw_label
void func_80094B8C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_side_name
void func_800958E0(uint8_t* rdram, RegisterContext* ctx); // elem_draw_wide_name
void func_80092C5C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_text_quad
void func_80092EC0(uint8_t* rdram, RegisterContext* ctx); // elem_draw_string_quad
void func_800929D0(uint8_t* rdram, RegisterContext* ctx); // elem_draw_frame_pair

void func_8009AD20(uint8_t* rdram, RegisterContext* ctx); // elem_draw_string_label
void func_8009AB44(uint8_t* rdram, RegisterContext* ctx); // elem_draw_string_pair
void func_8009B02C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_framed_text
void func_8009B114(uint8_t* rdram, RegisterContext* ctx); // elem_draw_indexed_string
void func_8009BE60(uint8_t* rdram, RegisterContext* ctx); // elem_draw_number
void func_8009C42C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_picture_badge
void func_8009C020(uint8_t* rdram, RegisterContext* ctx); // elem_draw_number_strip
void func_8009C010(uint8_t* rdram, RegisterContext* ctx); // elem_draw_nothing
void func_80095DBC(uint8_t* rdram, RegisterContext* ctx); // elem_draw_value_panel
void func_80096610(uint8_t* rdram, RegisterContext* ctx); // elem_draw_button_label
void func_8009650C(uint8_t* rdram, RegisterContext* ctx); // elem_label_fit
void func_800976CC(uint8_t* rdram, RegisterContext* ctx); // elem_draw_value_of_max
void func_800984C4(uint8_t* rdram, RegisterContext* ctx); // elem_draw_entry_button

inline constexpr TranslatedFunc elem_draw_label = func_80094678;
inline constexpr TranslatedFunc elem_draw_side_name = func_80094B8C;
inline constexpr TranslatedFunc elem_draw_wide_name = func_800958E0;
inline constexpr TranslatedFunc elem_draw_text_quad = func_80092C5C;
inline constexpr TranslatedFunc elem_draw_string_quad = func_80092EC0;
inline constexpr TranslatedFunc elem_draw_frame_pair = func_800929D0;
inline constexpr TranslatedFunc elem_draw_string_label = func_8009AD20;
inline constexpr TranslatedFunc elem_draw_string_pair = func_8009AB44;
inline constexpr TranslatedFunc elem_draw_framed_text = func_8009B02C;
inline constexpr TranslatedFunc elem_draw_indexed_string = func_8009B114;
inline constexpr TranslatedFunc elem_draw_number = func_8009BE60;
inline constexpr TranslatedFunc elem_draw_picture_badge = func_8009C42C;
inline constexpr TranslatedFunc elem_draw_number_strip = func_8009C020;
inline constexpr TranslatedFunc elem_draw_nothing = func_8009C010;
inline constexpr TranslatedFunc elem_draw_value_panel = func_80095DBC;
inline constexpr TranslatedFunc elem_draw_button_label = func_80096610;
inline constexpr TranslatedFunc elem_label_fit = func_8009650C;
inline constexpr TranslatedFunc elem_draw_value_of_max = func_800976CC;
inline constexpr TranslatedFunc elem_draw_entry_button = func_800984C4;

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> element_routines();

} // namespace frontend
