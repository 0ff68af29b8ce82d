// The front end's requests: the scripted sequences played one step a frame over the menus
// (announcements, questions, fades into a match or back to the start, the unlock list and the
// staff roll), their music, and the small routines the steps share.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

void func_800BC05C(uint8_t* rdram, RegisterContext* ctx); // one frame of the running request
void func_800BBEC4(uint8_t* rdram, RegisterContext* ctx); // request_music_track
void func_800B9FEC(uint8_t* rdram, RegisterContext* ctx); // request_marked_count
void func_800BA034(uint8_t* rdram, RegisterContext* ctx); // request_first_marked
void func_800BA1AC(uint8_t* rdram, RegisterContext* ctx); // request_show_entrant_name
void func_800BA25C(uint8_t* rdram, RegisterContext* ctx); // request_show_slot_name
void func_800BA438(uint8_t* rdram, RegisterContext* ctx); // request_show_match_detail
void func_800BA30C(uint8_t* rdram, RegisterContext* ctx); // request_show_unlock_list
void func_800BBBEC(uint8_t* rdram, RegisterContext* ctx); // staff_roll_page_time
void func_800BBC58(uint8_t* rdram, RegisterContext* ctx); // staff_roll_draw_page
void func_800BAA18(uint8_t* rdram, RegisterContext* ctx); // request_status_panel
void func_800BA5B0(uint8_t* rdram, RegisterContext* ctx); // pak_create_file_panel
void func_800BA718(uint8_t* rdram, RegisterContext* ctx); // save_reload_panel
void func_800BA860(uint8_t* rdram, RegisterContext* ctx); // save_notice_panel
void func_800BA8DC(uint8_t* rdram, RegisterContext* ctx); // save_write_off_panel
void func_800BB2A4(uint8_t* rdram, RegisterContext* ctx); // pak_manager_draw
void func_800BB600(uint8_t* rdram, RegisterContext* ctx); // pak_manager_input
void func_800BB900(uint8_t* rdram, RegisterContext* ctx); // pak_delete_file_panel
void func_800BBABC(uint8_t* rdram, RegisterContext* ctx); // save_erase_all_panel
void func_800BB078(uint8_t* rdram, RegisterContext* ctx); // custom_entry_erase_request
void func_800BB10C(uint8_t* rdram, RegisterContext* ctx); // custom_entry_copy_request
void func_800BB1E8(uint8_t* rdram, RegisterContext* ctx); // custom_entry_load_quiet

inline constexpr TranslatedFunc request_music_track = func_800BBEC4;
inline constexpr TranslatedFunc request_marked_count = func_800B9FEC;
inline constexpr TranslatedFunc request_first_marked = func_800BA034;
inline constexpr TranslatedFunc request_show_entrant_name = func_800BA1AC;
inline constexpr TranslatedFunc request_show_slot_name = func_800BA25C;
inline constexpr TranslatedFunc request_show_match_detail = func_800BA438;
inline constexpr TranslatedFunc request_show_unlock_list = func_800BA30C;
inline constexpr TranslatedFunc staff_roll_page_time = func_800BBBEC;
inline constexpr TranslatedFunc staff_roll_draw_page = func_800BBC58;

// The routines above with their addresses, for the overlay's function table.
std::span<const RoutineAt> request_routines();

namespace at {
constexpr uint32_t request_marked_count = 0x800B9FEC, request_first_marked = 0x800BA034,
                   request_show_entrant_name = 0x800BA1AC, request_show_slot_name = 0x800BA25C,
                   request_show_match_detail = 0x800BA438, request_show_unlock_list = 0x800BA30C,
                   staff_roll_page_time = 0x800BBBEC, staff_roll_draw_page = 0x800BBC58,
                   text_match_time = 0x8008D2C0, pak_manager_draw = 0x800BB2A4, pak_manager_input = 0x800BB600,
                   pak_delete_file_panel = 0x800BB900, save_erase_all_panel = 0x800BBABC,
                   custom_entry_erase_request = 0x800BB078, custom_entry_copy_request = 0x800BB10C,
                   custom_entry_load_quiet = 0x800BB1E8, save_load_custom_entry = 0x800B90D0,
                   save_store_custom_entry = 0x800B9290;
} // namespace at

namespace rq {
constexpr uint32_t choice = 0x800E61B0, pak_status = 0x800E61B4, status_origin = 0x800E61B8, sound = 0x800E61BC,
                   prompt = 0x800E61C0; // s32
constexpr uint32_t screen_flash = 0x800DEF38, overlay_alpha_b = 0x800DEF3C; // s32
constexpr uint32_t return_screen = 0x80040BA8;                             // s16 fe_return_screen
constexpr uint32_t unlock_list = 0x800E2C70;                                // s32 x 6
constexpr uint32_t scene_word_variant = 0x800EF688, scene_word_motion = 0x800EF6A8;
constexpr uint32_t staff_roll_pages = 0x800D8060, staff_roll_lines = 0x800D7D78;
constexpr uint32_t unlock_all_mask = 0x03313701;
// Layout parameters of the request lines.
constexpr uint32_t P1 = 0x18008, P2 = 0x8008, P3 = 8, P4 = 0x88008, P5 = 0x18048;
} // namespace rq

// The steps of saving a series, the save-medium status, the Controller Pak manager and the
// confirmations (codes 63..69, 73..87, 93..95, 99, 100, 106, 114..116, 121..123): one frame of
// step `code`. False when the code has no such step.
bool request_save_step(uint8_t* rdram, RegisterContext* ctx, int32_t code);

} // namespace frontend
