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

inline constexpr TranslatedFunc elem_draw_label = func_80094678;
inline constexpr TranslatedFunc elem_draw_side_name = func_80094B8C;
inline constexpr TranslatedFunc elem_draw_wide_name = func_800958E0;
inline constexpr TranslatedFunc elem_draw_text_quad = func_80092C5C;
inline constexpr TranslatedFunc elem_draw_string_quad = func_80092EC0;
inline constexpr TranslatedFunc elem_draw_frame_pair = func_800929D0;

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> element_routines();

} // namespace frontend
