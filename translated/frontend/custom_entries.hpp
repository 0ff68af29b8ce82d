// Custom entries: the records kept in the Controller Pak file (names, kind, a match record and two
// statistics records packed in 20-bit counters), the working entry the menus edit, the list and
// name entry screens (30 and 31), a played match recorded into an entry, and the roster edit
// screen (32).
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// ---- stored entries and their accessors ----
void func_800B8CF0(uint8_t* rdram, RegisterContext* ctx); // save_read_bits20
void func_800B8EBC(uint8_t* rdram, RegisterContext* ctx); // counter ORed into its 20 bits
void func_800B90D0(uint8_t* rdram, RegisterContext* ctx); // save_load_custom_entry
void func_800B9290(uint8_t* rdram, RegisterContext* ctx); // save_store_custom_entry
void func_800B9434(uint8_t* rdram, RegisterContext* ctx); // save_custom_entry
void func_800B9474(uint8_t* rdram, RegisterContext* ctx); // save_custom_entry_name
void func_800B94CC(uint8_t* rdram, RegisterContext* ctx); // save_custom_entry_name2
void func_800B9524(uint8_t* rdram, RegisterContext* ctx); // save_custom_entry_byte

// ---- the list screen (30) and the name entry set-up ----
void func_800AECB4(uint8_t* rdram, RegisterContext* ctx); // custom_entry_fits_mode
void func_800AED5C(uint8_t* rdram, RegisterContext* ctx); // custom_list_end_choice
void func_800AED94(uint8_t* rdram, RegisterContext* ctx); // custom_list_setup
void func_800AEED4(uint8_t* rdram, RegisterContext* ctx); // custom_list_choose
void func_800AF35C(uint8_t* rdram, RegisterContext* ctx); // custom_list_back
void func_800AF434(uint8_t* rdram, RegisterContext* ctx); // name_entry_setup
void func_800B1B18(uint8_t* rdram, RegisterContext* ctx); // roster_name_edit_open

// ---- the name entry keyboard (31) ----
void func_800B0208(uint8_t* rdram, RegisterContext* ctx); // name_entry_screen_frame
void func_800AF774(uint8_t* rdram, RegisterContext* ctx); // name_entry_char_at_cursor
void func_800AF82C(uint8_t* rdram, RegisterContext* ctx); // name_entry_field_buffer
void func_800AF874(uint8_t* rdram, RegisterContext* ctx); // name_entry_field_limit
void func_800AF8B0(uint8_t* rdram, RegisterContext* ctx); // name_entry_drop_text_image
void func_800AF8D0(uint8_t* rdram, RegisterContext* ctx); // name_entry_type
void func_800AF958(uint8_t* rdram, RegisterContext* ctx); // name_entry_delete
void func_800AF9F0(uint8_t* rdram, RegisterContext* ctx); // name_entry_insert_blank
void func_800AFA90(uint8_t* rdram, RegisterContext* ctx); // name_entry_can_step_right
void func_800AFAFC(uint8_t* rdram, RegisterContext* ctx); // name_entry_copy_to_field
void func_800AFB7C(uint8_t* rdram, RegisterContext* ctx); // name_entry_list_page
void func_800AFC50(uint8_t* rdram, RegisterContext* ctx); // name_entry_cursor_from_line
void func_800AFFEC(uint8_t* rdram, RegisterContext* ctx); // name_trim_blanks
void func_800B0074(uint8_t* rdram, RegisterContext* ctx); // name_entry_finish

// ---- a match recorded into the working entry ----
void func_800AFD38(uint8_t* rdram, RegisterContext* ctx); // custom_entry_record_match

// ---- the roster edit screen (32) ----
void func_800B19AC(uint8_t* rdram, RegisterContext* ctx); // roster_edit_enter
void func_800B1BC0(uint8_t* rdram, RegisterContext* ctx); // roster_edit_defaults
void func_800B1C94(uint8_t* rdram, RegisterContext* ctx); // roster_edit_store

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> custom_entry_routines();

namespace at {
// (save_load_custom_entry and save_store_custom_entry are named with the requests, which call them)
constexpr uint32_t save_read_bits20 = 0x800B8CF0, save_put_bits20 = 0x800B8EBC, save_custom_entry = 0x800B9434,
                   save_custom_entry_name = 0x800B9474, save_custom_entry_name2 = 0x800B94CC,
                   save_custom_entry_byte = 0x800B9524;
constexpr uint32_t custom_list_end_choice = 0x800AED5C, name_entry_setup = 0x800AF434;
constexpr uint32_t name_entry_char_at_cursor = 0x800AF774, name_entry_field_buffer = 0x800AF82C,
                   name_entry_field_limit = 0x800AF874, name_entry_drop_text_image = 0x800AF8B0,
                   name_entry_type = 0x800AF8D0, name_entry_delete = 0x800AF958, name_entry_insert_blank = 0x800AF9F0,
                   name_entry_can_step_right = 0x800AFA90, name_entry_copy_to_field = 0x800AFAFC,
                   name_entry_list_page = 0x800AFB7C, name_entry_cursor_from_line = 0x800AFC50,
                   name_trim_blanks = 0x800AFFEC, name_entry_finish = 0x800B0074,
                   custom_entry_record_match = 0x800AFD38;
// main segment: the database's entries and the wrestlers' counts
constexpr uint32_t db_entry_build = 0x8002A52C, db_entry_store = 0x8002A674, wrestler_variant_count = 0x8000C5A4,
                   wrestler_option_count = 0x8000C694, text_image_release_later = 0x80029AF0;
constexpr uint32_t os_bzero = 0x80012750;
} // namespace at

// The working entry (main-segment memory, kept over the match).
namespace custom {
constexpr uint32_t kWork = 0x80071CB0, kWorkBytes = 1036;
constexpr uint32_t kWorkName = 0x80071CB0, kWorkKind = 0x80071CD2, kWorkRecord = 0x80071CD4, kWorkFirst = 0x80071CE8,
                   kWorkSecond = 0x80071D0A, kWorkStatsA = 0x80071D2C, kWorkStatsB = 0x80071EF4;
constexpr uint32_t kNameBytes = 23, kCounters = 114, kPackedBytes = 285;
// Stored record fields (from the record's start).
constexpr uint32_t name = 0, first = 23, second = 46, kind = 69, record = 72, stats_a = 80, stats_b = 365;
constexpr uint32_t kKinds = 3; // kinds 1..3 in use, 0 empty, above damaged

// Screens 30 (the list), 31 (the name entry) and 32 (the roster edit), and their work words
// (overlay words other screens use for their own purposes).
constexpr uint32_t kListScreen = 30, kNameScreen = 31, kEditScreen = 32, kStatsScreen = 26;
constexpr uint32_t list_state = 0x800E2C70;   // s32: 0 browse, 1 copy from, 2 copy to, 3 delete
constexpr uint32_t copy_source = 0x800E2C74;  // s32
constexpr uint32_t cursor_col = 0x800E2C70, cursor_row = 0x800E2C74; // s32 (screen 31)
constexpr uint32_t entry_step = 0x800E2C78;   // s32 name_entry_step
constexpr uint32_t entry_pos = 0x800E2C7C;    // s32 name_entry_pos, in bytes
constexpr uint32_t entry_target = 0x800E2C90; // s32 name_entry_target: 0..14, 15 a database character
constexpr uint32_t list_lines = 0x800E2C94;   // s32 name_list_lines
constexpr uint32_t name_copied = 0x800E2C9C;  // s32
constexpr int32_t kBrowse = 0, kCopyFrom = 1, kCopyTo = 2, kDelete = 3, kOpened = 16;
constexpr int32_t kRosterTarget = 15;
constexpr int32_t kRequestCustom = 94;
} // namespace custom

} // namespace frontend
