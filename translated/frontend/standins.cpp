// Stand-ins at the game addresses of front-end routines not translated yet, each answering
// neutrally: nothing drawn, nothing read from or written to a save medium (a saved series is
// kept in memory only), the camera idle. The intro hands over to
// the menus on its first frame, and the screen logic leaves the menus after a fixed number of
// frames, so the overlay cycle runs. Each names the work that replaces it.
#include <cstdio>

#include "menu_state.hpp"
#include "save.hpp"
#include "../shared.hpp"
#include "standins.hpp"

namespace frontend {

namespace {

void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// Screen logic (screen state machine work): no screen reacts; the menus are left after
// kStandInMenuFrames frames, with a match set up without wrestlers (each slot's character -1 in
// the set-up block the match reads), so the match that follows loads no character data the
// cartridge may lack. Its count lies in the screen logic's own scratch word.
constexpr uint32_t kFrameCountWord = 0x800E2C70;
constexpr uint32_t kSetupCharacters = 0x80072478; // s32 per slot
void screen_state_machine(uint8_t* rdram, RegisterContext*) {
    const uint32_t frames = rdram_read_u32(rdram, kFrameCountWord) + 1;
    rdram_write_u32(rdram, kFrameCountWord, frames);
    if (frames == kStandInMenuFrames && rdram_read_s32(rdram, kExitWord) == 0) {
        std::fprintf(stderr, "[krv] front end: screen logic stand-in leaves the menus after %u frames\n", kStandInMenuFrames);
        for (uint32_t slot = 0; slot < 4; ++slot) rdram_write_u32(rdram, kSetupCharacters + 4 * slot, uint32_t(-1));
        rdram_write_u32(rdram, kExitWord, uint32_t(kLeaveNow));
    }
}

// Intro frame (intro work): hands over to the menus at once.
void intro_frame(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, kPhaseWord, 1);
    set_result_u32(ctx, uint32_t(-1));
}
// Intro timing (intro work): passes the intro frame's result on.
void intro_timing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0)); }

// Series reset (screen logic, series state work): a new series of no kind, roster group 1.
void menu_reset_mode(uint8_t* rdram, RegisterContext*) {
    rdram_write_u16(rdram, ms::mode, 0);
    rdram_write_u16(rdram, ms::roster_group, 1);
}

// The database series start (database series work): the screen stays.
void comp_start_db_series(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, kScreenId))));
}

// Next match of a series (series screens work), as the competitions rely on it: a tournament's
// first of rows 0..7 not yet played, a league's first unplayed pairing (pairings in the order
// 0-1, 0-2, .., 1-2, ..), a0 when none; other kinds the kind number.
bool row_unplayed(const uint8_t* rdram, uint32_t r) {
    return rdram_read_s8(rdram, match_row_at(r) + match_row::state) == kNotPlayed;
}
// The league's pairing rows in order; their count.
uint32_t league_rows(const uint8_t* rdram, uint32_t rows[28]) {
    const int32_t n = rdram_read_s16(rdram, ms::count);
    uint32_t k = 0;
    for (int32_t a = 0; n <= int32_t(ms::kMaxEntrants) && a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) {
            const int32_t r = rdram_read_s8(rdram, kPairingIndex + uint32_t(a)) + b;
            if (r >= 0 && r < int32_t(ms::kMatchRows)) rows[k++] = uint32_t(r);
        }
    return k;
}
void comp_next_match(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t kind = rdram_read_u16(rdram, ms::mode) & kModeKind;
    uint32_t rows[28], count = 0;
    if (kind == kKindTournament) {
        for (uint32_t r = 0; r <= ms::kChampionRow; ++r) rows[count++] = r;
    } else if (kind == kKindLeague) {
        count = league_rows(rdram, rows);
    } else {
        set_result_u32(ctx, kind);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (row_unplayed(rdram, rows[i])) {
            set_result_u32(ctx, rows[i]);
            return;
        }
    set_result_u32(ctx, gpr_u32(ctx, reg::a0));
}
void league_has_unplayed(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t rows[28], unplayed = 0;
    const uint32_t count = league_rows(rdram, rows);
    for (uint32_t i = 0; i < count; ++i) unplayed |= row_unplayed(rdram, rows[i]) ? 1 : 0;
    set_result_u32(ctx, unplayed);
}
// League standings (league standings work): once every pairing is played, the entrants with the
// most points; before that nobody leads.
void league_leaders(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t rows[28];
    const uint32_t count = league_rows(rdram, rows);
    bool all_played = count != 0;
    for (uint32_t i = 0; i < count; ++i) all_played = all_played && !row_unplayed(rdram, rows[i]);
    uint32_t mask = 0;
    if (all_played) {
        const uint32_t n = uint32_t(rdram_read_s16(rdram, ms::count));
        int32_t best = -1;
        for (uint32_t e = 0; e < n; ++e) {
            const int32_t p = rdram_read_s16(rdram, ms::points + 2 * e);
            if (p > best) best = p, mask = 0;
            if (p == best) mask |= 1u << e;
        }
    }
    set_result_u32(ctx, mask);
}

// Series blocks of the save (series blocks work): kept in memory only, in a block of their own
// (never the save buffer, so nothing of a user's save is touched), one copy of the series
// records per kind: a database series, a league, a tournament. The block's address lies in a
// word of the stand-in's own; it is lost with the front end's memory when a match is played.
constexpr uint32_t kSeriesStoreWord = 0x800E3F94;
constexpr uint32_t kStoreSlotBytes = 0x320, kStoreBytes = 3 * kStoreSlotBytes;
namespace store {
constexpr uint32_t present = 0x00, mode = 0x04, count = 0x06, second = 0x08, group = 0x0A, settings = 0x0C,
                   entrants = 0x20, match_rows = 0x120;
}
constexpr uint32_t kSlotDb = 0, kSlotLeague = 1, kSlotTournament = 2;
uint32_t store_slot(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, bool make) {
    uint32_t block = rdram_read_u32(rdram, kSeriesStoreWord);
    if (block == 0 && make) {
        block = call_in_own_frame(rdram, ctx, at::heap_alloc, {kStoreBytes});
        if (block == 0) return 0;
        for (uint32_t i = 0; i < kStoreBytes; i += 4) rdram_write_u32(rdram, block + i, 0);
        rdram_write_u32(rdram, kSeriesStoreWord, block);
    }
    return block == 0 ? 0 : block + kStoreSlotBytes * slot;
}
void copy_bytes(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) rdram_write_u8(rdram, to + i, rdram_read_u8(rdram, from + i));
}
int32_t pack(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    const uint32_t at = store_slot(rdram, ctx, slot, true);
    if (at == 0) return 0x100; // no memory: reported as a failed write
    rdram_write_u32(rdram, at + store::present, 1);
    rdram_write_u16(rdram, at + store::mode, rdram_read_u16(rdram, ms::mode));
    rdram_write_u16(rdram, at + store::count, rdram_read_u16(rdram, ms::count));
    rdram_write_u16(rdram, at + store::second, rdram_read_u16(rdram, ms::second_count));
    rdram_write_u16(rdram, at + store::group, rdram_read_u16(rdram, ms::roster_group));
    copy_bytes(rdram, kSettings, at + store::settings, kSettingsCount);
    copy_bytes(rdram, ms::entrants, at + store::entrants, ms::kEntrants * entrant::kBytes);
    copy_bytes(rdram, ms::match_rows, at + store::match_rows, ms::kMatchRows * match_row::kBytes);
    // A league's or tournament's settings also where the save record keeps them, as a settings
    // set in the save buffer, which the stored sets 9 and 10 are read from.
    const uint32_t buffer = rdram_read_u32(rdram, save::kBufferWord);
    if (buffer != 0 && slot != kSlotDb)
        rdram_write_u16(rdram, buffer + (slot == kSlotLeague ? save::kLeagueSettings : save::kTournamentSettings),
                        save::pack_settings(rdram, kSettings));
    return 0;
}
bool stored(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    const uint32_t at = store_slot(rdram, ctx, slot, false);
    return at != 0 && rdram_read_u32(rdram, at + store::present) != 0;
}
int32_t unpack(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    if (!stored(rdram, ctx, slot)) return -1;
    const uint32_t at = store_slot(rdram, ctx, slot, false);
    if (slot != kSlotDb) {
        rdram_write_u16(rdram, ms::mode, rdram_read_u16(rdram, at + store::mode));
        rdram_write_u16(rdram, ms::count, rdram_read_u16(rdram, at + store::count));
        rdram_write_u16(rdram, ms::second_count, rdram_read_u16(rdram, at + store::second));
        copy_bytes(rdram, at + store::settings, kSettings, kSettingsCount);
    } else {
        rdram_write_u16(rdram, ms::roster_group, rdram_read_u16(rdram, at + store::group));
    }
    copy_bytes(rdram, at + store::entrants, ms::entrants, ms::kEntrants * entrant::kBytes);
    copy_bytes(rdram, at + store::match_rows, ms::match_rows, ms::kMatchRows * match_row::kBytes);
    return 0;
}
template <uint32_t Slot>
void pack_series(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(pack(rdram, ctx, Slot))); }
template <uint32_t Slot>
void unpack_series(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(unpack(rdram, ctx, Slot))); }
template <uint32_t Slot>
void series_present(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, stored(rdram, ctx, Slot) ? 0 : uint32_t(-1)); }

} // namespace

const StandIn kStandIns[] = {
    // 3-D scene, model slots, intro: "Front end, part six"
    {0x80088090, nothing, "scene_blobs_build"},
    {0x8008851C, nothing, "scene_blobs_update"},
    {0x80088AE4, answers_zero, "scene_stage_build"},
    {0x80088DE4, nothing, "scene_pose_update"},
    {0x800BEAD4, nothing, "intro_init"},
    {0x800BEC00, nothing, "intro_release"},
    {0x800BFBBC, intro_timing, "intro_timing"},
    {0x800BFD08, intro_frame, "intro_frame"},
    {0x800C0BCC, nothing, "fe_model_setup"},
    {0x800C0DB4, nothing, "fe_shutdown"},
    {0x800C0E44, nothing, "fe_model_view_stick"},
    {0x800C1228, nothing, "fe_model_slot_update"},
    {0x800C17E8, nothing, "fe_intro_models_update"},
    {0x800C18C0, nothing, "fe_menu_models_update"},
    // screen logic: "Front end, screen logic and saves, part two" (state machine) and part four (pad choice)
    {0x800A3E68, answers_zero, "menu_pick_input_pad"},
    {0x800A432C, screen_state_machine, "menu_screen_state_machine"},
    // saves: "…saves, part nine" (character records)
    {0x800B83BC, nothing, "save_load_char_records"},
    // screen logic, part two (series reset and teams)
    {0x800A6670, menu_reset_mode, "menu_reset_mode"},
    {0x800A9730, nothing, "menu_setup_screen13_rows"},
    // screen logic, part three (entrant set-up elements, series match preparation)
    {0x800AA0A4, nothing, "menu_refresh_entry_elements"},
    {0x800ABC48, nothing, "comp_export_slot_blocks"},
    // screen logic, part five (back navigation)
    {0x800A7E7C, nothing, "menu_commit_options"},
    // screen logic, part six (league and tournament screens, next match, standings, series blocks)
    {0x800A771C, nothing, "league_setup_screen"},
    {0x800A7CDC, nothing, "league_fill_result_cells"},
    {0x800A94C4, nothing, "tournament_setup_screen"},
    {0x800B11E0, comp_next_match, "comp_next_match"},
    {0x800B9D60, league_has_unplayed, "league_has_unplayed"},
    {0x800B9DF8, league_leaders, "league_leaders"},
    {0x800BA088, answers_zero, "league_match_stakes"},
    {0x800B6F54, series_present<kSlotLeague>, "save_league_present"},
    {0x800B6F7C, series_present<kSlotTournament>, "save_tournament_present"},
    {0x800B6FA4, series_present<kSlotDb>, "save_db_series_present"},
    {0x800B6FCC, pack_series<kSlotLeague>, "save_pack_league"},
    {0x800B7284, unpack_series<kSlotLeague>, "save_unpack_league"},
    {0x800B7560, pack_series<kSlotTournament>, "save_pack_tournament"},
    {0x800B781C, unpack_series<kSlotTournament>, "save_unpack_tournament"},
    {0x800B7AF4, pack_series<kSlotDb>, "save_pack_db_series"},
    {0x800B7D94, unpack_series<kSlotDb>, "save_unpack_db_series"},
    // screen logic, part eight (database series, character grid and unlocks)
    {0x800ACA50, comp_start_db_series, "comp_start_db_series"},
    {0x800ACFF4, answers_zero, "menu_collect_unlocks"},
    {0x800AD258, nothing, "menu_set_mode_picture"},
    {0x800AD55C, nothing, "menu_setup_roster_grid"},
    // screen logic, part nine (character match records, statistics, result tally)
    {0x800ADBF4, nothing, "stats_record_match"},
    {0x800ADD0C, nothing, "slot_records_update_bests"},
    {0x800AE3F8, nothing, "menu_fill_stats_screen"},
    {0x800B07FC, nothing, "menu_fill_screen27"},
    {0x800B832C, answers_zero, "save_store_char_records"},
    // the empty completion routine after a save
    {0x800B6078, nothing, "save_nop"},
    // entry markers: "Front end, screen logic and saves, part five"
    {0x8009FA74, answers_zero, "menu_entry_marker_code"},
    // element routines the dispatcher calls by kind, drawing nothing yet: labels and names, frame
    // pairs, label, number, picture and strip elements, value panels: "Front end, part seven"
    {0x800929D0, nothing, "elem_draw_frame_pair"},
    {0x80094678, nothing, "elem_draw_label"},
    {0x80094B8C, nothing, "elem_draw_side_name"},
    {0x800958E0, nothing, "elem_draw_wide_name"},
    {0x80095DBC, nothing, "elem_draw_value_panel"},
    {0x80096610, nothing, "elem_draw_button_label"},
    {0x800976CC, nothing, "elem_draw_value_of_max"},
    {0x800984C4, nothing, "elem_draw_entry_button"},
    {0x8009AB44, nothing, "elem_draw_string_pair"},
    {0x8009AD20, nothing, "elem_draw_string_label"},
    {0x8009B02C, nothing, "elem_draw_framed_text"},
    {0x8009B114, nothing, "elem_draw_indexed_string"},
    {0x8009BE60, nothing, "elem_draw_number"},
    {0x8009C020, nothing, "elem_draw_number_strip"},
    {0x8009C42C, nothing, "elem_draw_picture_badge"},
    // result rows, statistics lists, player cards and pad panels, name entry: "Front end, part nine"
    {0x80096790, nothing, "elem_draw_scroll_bar"},
    {0x8009714C, nothing, "elem_draw_result_row"},
    {0x80097920, nothing, "elem_draw_stats_row"},
    {0x800980D4, nothing, "elem_draw_char_stats_row"},
    {0x800982D0, nothing, "elem_draw_entry_stats_row"},
    {0x80099520, nothing, "elem_draw_name_entry"},
    {0x80099A98, nothing, "elem_draw_entry_names"},
    {0x80099D60, nothing, "elem_draw_custom_entry_card"},
    {0x8009A014, nothing, "elem_draw_player_card"},
    {0x8009A838, nothing, "elem_draw_pad_panel"},
    // the database item's picture: "Front end, screen logic and saves, part five"
    {0x8009FDA4, nothing, "menu_show_db_item_picture"},
    // the preview model request: "Front end, screen logic and saves, part eight"
    {0x8009FDDC, nothing, "scene_request_model"},
};
const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];

} // namespace frontend
