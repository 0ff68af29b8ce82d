// Element routines of the results and statistics panels, the player cards and pad panels and the
// name-entry fields, and what they share: the loaders' most commands, the custom-entry name fields.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"
#include "zarn/abi.hpp"

namespace frontend {

void func_8009714C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_result_row
void func_80096DD8(uint8_t* rdram, RegisterContext* ctx); // elem_draw_slot_line
void func_80096FC0(uint8_t* rdram, RegisterContext* ctx); // elem_draw_slot_line_plain
void func_80097920(uint8_t* rdram, RegisterContext* ctx); // elem_draw_stats_row
void func_800980D4(uint8_t* rdram, RegisterContext* ctx); // elem_draw_char_stats_row
void func_800982D0(uint8_t* rdram, RegisterContext* ctx); // elem_draw_entry_stats_row
void func_80096790(uint8_t* rdram, RegisterContext* ctx); // elem_draw_scroll_bar
void func_80097804(uint8_t* rdram, RegisterContext* ctx); // elem_number_fit
void func_80097EEC(uint8_t* rdram, RegisterContext* ctx); // elem_stat_numbers
void func_80097FE0(uint8_t* rdram, RegisterContext* ctx); // elem_stat_numbers_coloured
void func_8009A014(uint8_t* rdram, RegisterContext* ctx); // elem_draw_player_card
void func_8009A838(uint8_t* rdram, RegisterContext* ctx); // elem_draw_pad_panel
void func_80099520(uint8_t* rdram, RegisterContext* ctx); // elem_draw_name_entry
void func_80099A98(uint8_t* rdram, RegisterContext* ctx); // elem_draw_entry_names
void func_80099D60(uint8_t* rdram, RegisterContext* ctx); // elem_draw_custom_entry_card

inline constexpr TranslatedFunc elem_draw_result_row = func_8009714C;
inline constexpr TranslatedFunc elem_draw_slot_line = func_80096DD8;
inline constexpr TranslatedFunc elem_draw_slot_line_plain = func_80096FC0;
inline constexpr TranslatedFunc elem_draw_stats_row = func_80097920;
inline constexpr TranslatedFunc elem_draw_char_stats_row = func_800980D4;
inline constexpr TranslatedFunc elem_draw_entry_stats_row = func_800982D0;
inline constexpr TranslatedFunc elem_draw_scroll_bar = func_80096790;
inline constexpr TranslatedFunc elem_number_fit = func_80097804;
inline constexpr TranslatedFunc elem_stat_numbers = func_80097EEC;
inline constexpr TranslatedFunc elem_stat_numbers_coloured = func_80097FE0;
inline constexpr TranslatedFunc elem_draw_player_card = func_8009A014;
inline constexpr TranslatedFunc elem_draw_pad_panel = func_8009A838;
inline constexpr TranslatedFunc elem_draw_name_entry = func_80099520;
inline constexpr TranslatedFunc elem_draw_entry_names = func_80099A98;
inline constexpr TranslatedFunc elem_draw_custom_entry_card = func_80099D60;

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> row_element_routines();

namespace rows {

// Services these routines call, by game address.
constexpr uint32_t kTextLoadFontCell = 0x800B4594, kElemLabelFit = 0x8009650C,
                   kSlotCharacterName = 0x8009F764, kSlotPadPort = 0x8009F7DC, kMenuSideOutcome = 0x8009F804,
                   kSaveCustomEntryName = 0x800B9474, kSaveCustomEntryName2 = 0x800B94CC,
                   kSaveCustomEntryByte = 0x800B9524, kTextWidthOfPrefix = 0x80028FCC, kDbIdOfNumber = 0x8002A388,
                   kDbEntryOf = 0x80029FA8;
// The most commands one text or picture load appends (its palette, block load and tiles).
constexpr uint32_t kLoadRoom = 16;
// Name fields of custom entries: a saved entry's names are 23 bytes, the working entry's 34.
constexpr uint32_t kSavedNameBytes = 23, kWorkingNameBytes = 34;
constexpr uint32_t kWorkingEntryBit = 0x10;

// Whether the text at `at` ends (a zero byte) within `field` bytes of RDRAM; a name that does not
// is not read (told once per call site through `told`).
bool name_ends_in_field(const uint8_t* rdram, uint32_t at, uint32_t field, bool& told);

} // namespace rows

} // namespace frontend
