// Stand-ins at the game addresses of front-end routines not translated yet, each answering
// neutrally: nothing drawn, nothing read from or written to a save medium (a saved series is
// kept in memory only), the camera idle. Each names the work that replaces it.
#include <cstdio>

#include "menu_state.hpp"
#include "save.hpp"
#include "../shared.hpp"
#include "screen_logic.hpp"
#include "standins.hpp"

namespace frontend {

namespace {

void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// Routines the screen logic calls whose work is not built yet: each logs once and answers "stay".
void told(const char* name) {
    // Host-side only: which stand-ins have said so, to keep the log short.
    static const char* seen[64];
    for (const char*& n : seen) {
        if (n == name) return;
        if (n == nullptr) {
            n = name;
            std::fprintf(stderr, "[krv] front end: %s is a stand-in still\n", name);
            return;
        }
    }
}
template <const char* Name>
void logged(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, 0); }
template <const char* Name>
void logged_stay(uint8_t* rdram, RegisterContext* ctx) {
    told(Name);
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, kScreenId))));
}
constexpr char kDbList[] = "db_series_list_setup", kUnlocked[] = "roster_is_unlocked",
               kCommitSettings[] = "menu_commit_match_settings", kSettingsCheck[] = "menu_settings_check",
               kNameEdit[] = "roster_name_edit_open", kEditStore[] = "roster_edit_store",
               kEditDefaults[] = "roster_edit_defaults",
               kStatsStep[] = "menu_stats_page_step", kRanking[] = "ranking_build", kListSetup[] = "custom_list_setup",
               kListChoose[] = "custom_list_choose";
constexpr char kDrawEntrants[] = "db_series_draw_entrants", kEditEnter[] = "roster_edit_enter";

// Per-screen routines of later work: each logs once; a screen routine answers "no next screen",
// the custom list's B goes back.
void answers_none(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }
void answers_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
template <const char* Name>
void logged_none(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, uint32_t(-1)); }
template <const char* Name>
void logged_back(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, 0x200); }
constexpr char kMatchHint[] = "menu_show_match_hint", kMatchCard[] = "menu_show_match_card",
               kLeagueCursor[] = "league_cursor_move", kOptionsSetup[] = "options_screen_setup",
               kSettingsSetup[] = "match_settings_screen_setup", kButtonsInit[] = "buttonmap_screen_init",
               kButtons[] = "buttonmap_screen_process", kCategory[] = "stats_fill_category_screen",
               kRankingEnter[] = "ranking_screen_enter", kListBack[] = "custom_list_back",
               kNameEntry[] = "name_entry_screen_frame", kSelect[] = "the character-select screens' work";

// Request state machine (request work): the request ends at once; a screen it names to go on
// with (request_target, 0..35 and not the current one) becomes current, shown in its view.
void request_machine(uint8_t* rdram, RegisterContext*) {
    constexpr uint32_t kTarget = 0x800E2914;
    const int32_t target = rdram_read_s32(rdram, kTarget), now = rdram_read_s16(rdram, kScreenId);
    std::fprintf(stderr, "[krv] front end: request %d ended by the request machine's stand-in\n",
                 rdram_read_s32(rdram, kRequestWord));
    rdram_write_u32(rdram, kRequestWord, 0);
    if (target < 0 || target >= int32_t(kScreenCount) || target == now || now < 0 || now >= int32_t(kScreenCount)) return;
    rdram_write_u32(rdram, kTarget, 0);
    rdram_write_u16(rdram, screen_at(uint32_t(target)) + screen_rec::header,
                    rdram_read_u8(rdram, screen_def_at(uint32_t(target)) + screen_def::header));
    rdram_write_u16(rdram, screen_at(uint32_t(now)) + screen_rec::header, 5);
    rdram_write_u16(rdram, kScreenId, uint16_t(target));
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

// A custom entry's record (custom entries work): the working entry for a selector with bit 4,
// else the save's entry of that number, 0 while no save buffer is held.
constexpr uint32_t kCustomEntryWork = 0x80071CB0, kSaveBufferWord = 0x800E3F98;
void save_custom_entry(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sel = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    set_result_u32(ctx, (sel & 0x10) ? kCustomEntryWork : buffer == 0 ? 0 : buffer + 0x5818 + 672 * sel);
}

} // namespace

const StandIn kStandIns[] = {
    // saves: "…saves, part nine" (character records)
    {0x800B83BC, nothing, "save_load_char_records"},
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
    // part seven (request state machine)
    {0x800BC05C, request_machine, "func_800BC05C"},
    // part eight (database series list, unlocks, match settings)
    {0x800ABD28, logged<kDbList>, "db_series_list_setup"},
    {0x800ACEC0, logged<kUnlocked>, "roster_is_unlocked"},
    {0x800A8560, logged<kCommitSettings>, "menu_commit_match_settings"},
    {0x800A8508, logged<kSettingsCheck>, "menu_settings_check"},
    // part nine (statistics pages, ranking)
    {0x8009F9CC, logged<kStatsStep>, "menu_stats_page_step"},
    {0x800B0D90, logged<kRanking>, "ranking_build"},
    // part ten (custom entries, roster edit)
    {0x800B1B18, logged_stay<kNameEdit>, "roster_name_edit_open"},
    {0x800B1C94, logged<kEditStore>, "roster_edit_store"},
    {0x800B1BC0, logged<kEditDefaults>, "roster_edit_defaults"},
    {0x800AED94, logged<kListSetup>, "custom_list_setup"},
    {0x800AEED4, logged_stay<kListChoose>, "custom_list_choose"},
    // element routines the dispatcher calls by kind, drawing nothing yet:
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
    // the preview model request: "Front end, screen logic and saves, part eight"
    {0x8009FDDC, nothing, "scene_request_model"},
    // custom entries: "Front end, screen logic and saves, part ten"
    {0x800B9434, save_custom_entry, "save_custom_entry"},
    // part six (match hint and card, league cursor)
    {0x800A0874, logged<kMatchHint>, "menu_show_match_hint"},
    {0x800A0414, logged<kMatchCard>, "menu_show_match_card"},
    {0x800A7A94, logged<kLeagueCursor>, "league_cursor_move"},
    // part seven (the request machine's music: none asked)
    {0x800BBEC4, answers_none, "request_music_track"},
    // part eight (options, match settings, button configuration)
    {0x800A7F40, logged<kOptionsSetup>, "options_screen_setup"},
    {0x800A8758, logged<kSettingsSetup>, "match_settings_screen_setup"},
    {0x800A8C14, logged<kButtonsInit>, "buttonmap_screen_init"},
    {0x800A8CE0, logged_none<kButtons>, "buttonmap_screen_process"},
    // part nine (statistics categories, ranking)
    {0x800B09A4, logged<kCategory>, "stats_fill_category_screen"},
    {0x800B0FA4, logged<kRankingEnter>, "ranking_screen_enter"},
    // part ten (custom entry list, name entry)
    {0x800AF35C, logged_back<kListBack>, "custom_list_back"},
    {0x800AECB4, answers_one, "custom_entry_fits_mode"},
    {0x800B0208, logged_none<kNameEntry>, "name_entry_screen_frame"},
    // called by back navigation and the picks: part eight (the character grid's cursor position)
    {0x800AD498, answers_zero, "roster_visible_position"},
    // part eight (a database series' opponents drawn)
    {0x800AC5FC, logged<kDrawEntrants>, "db_series_draw_entrants"},
    // part ten (the roster edit screen's entry)
    {0x800B19AC, logged<kEditEnter>, "roster_edit_enter"},
};
const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];

// The character-select screens' cases of the per-screen switches ("Front end, screen logic and
// saves, part eight"): nothing done yet.
void select_pre_work(uint8_t*, RegisterContext*, uint32_t) { told(kSelect); }
int32_t select_input_work(uint8_t*, RegisterContext*, uint32_t, bool& ended) {
    ended = false;
    return -1;
}
void select_entry_work(uint8_t*, RegisterContext*, int32_t) { told(kSelect); }
void select_after_work(uint8_t*, RegisterContext*, uint32_t) {}

} // namespace frontend
