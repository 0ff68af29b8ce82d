// Stand-ins at the game addresses of front-end routines not translated yet, each answering
// neutrally: nothing drawn, nothing read from or written to a save medium, the camera idle.
// Each names the work that replaces it.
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
constexpr char kGoBack[] = "menu_go_back", kEntrantPicked[] = "menu_entrant_picked",
               kCommitSettings[] = "menu_commit_match_settings", kSettingsCheck[] = "menu_settings_check",
               kNameEdit[] = "roster_name_edit_open", kEditStore[] = "roster_edit_store",
               kEditDefaults[] = "roster_edit_defaults",
               kStatsStep[] = "menu_stats_page_step", kRanking[] = "ranking_build", kListSetup[] = "custom_list_setup",
               kListChoose[] = "custom_list_choose";

// Per-screen routines of later work: each logs once; a screen routine answers "no next screen",
// the custom list's B goes back.
void answers_none(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }
void answers_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
template <const char* Name>
void logged_none(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, uint32_t(-1)); }
template <const char* Name>
void logged_back(uint8_t*, RegisterContext* ctx) { told(Name); set_result_u32(ctx, 0x200); }
constexpr char kTeamSize[] = "team_size_screen_process", kTeamOrder[] = "team_order_frame",
               kTeamSwaps[] = "team_order_apply_swaps",
               kOptionsSetup[] = "options_screen_setup",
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
// Back navigation (back navigation work): the top history entry popped, its screen's cursor put
// back, no restore work.
void menu_go_back(uint8_t* rdram, RegisterContext* ctx) {
    told(kGoBack);
    constexpr uint32_t kHistory = 0x800E2880, kDepth = 0x800E2900, kForward = 0x800E2902;
    const int16_t d = rdram_read_s16(rdram, kDepth);
    if (d < 1) {
        set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, kScreenId))));
        return;
    }
    const uint16_t entry = rdram_read_u16(rdram, kHistory + 2 * uint32_t(d - 1));
    rdram_write_u16(rdram, kDepth, uint16_t(d - 1));
    const uint32_t id = entry & 0xFF;
    if (id < kScreenCount) rdram_write_u16(rdram, screen_at(id) + screen_rec::current, uint16_t(entry >> 8));
    rdram_write_u16(rdram, kForward, 0);
    set_result_u32(ctx, id);
}

// A custom entry's record (custom entries work): the working entry for a selector with bit 4,
// else the save's entry of that number, 0 while no save buffer is held.
constexpr uint32_t kCustomEntryWork = 0x80071CB0, kSaveBufferWord = 0x800E3F98;
void save_custom_entry(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sel = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    set_result_u32(ctx, (sel & 0x10) ? kCustomEntryWork : buffer == 0 ? 0 : buffer + 0x5818 + 672 * sel);
}

// A custom entry's two names (custom entries work): 16 and 17 the working entry's, swapped for the
// second; 0..14 the save's entries at +23 and +46; any other index no name.
template <uint32_t Second>
void custom_entry_name(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kFirst = 0x80071CE8, kSecond = 0x80071D0A;
    const uint32_t e = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    uint32_t name = 0;
    if (e == 16 || e == 17) name = (e == 16) != (Second != 0) ? kFirst : kSecond;
    else if (e < 15 && buffer != 0) name = buffer + 0x5818 + 672 * e + (Second ? 46 : 23);
    set_result_u32(ctx, name);
}
// A custom entry's type value: the working entry's u16 with bit 4, a saved entry's byte +69 below
// 15, else 0.
void custom_entry_byte(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0), buffer = rdram_read_u32(rdram, kSaveBufferWord);
    uint32_t v = 0;
    if (e & 0x10) v = rdram_read_u16(rdram, 0x80071CD2);
    else if (e < 15 && buffer != 0) v = rdram_read_u8(rdram, buffer + 0x5818 + 672 * e + 69);
    set_result_u32(ctx, v);
}
// The last match's outcome for a side (match outcome work), from the result word's side bits and
// its no-winner bit: 1 won, 2 lost, 3 no winner.
void side_outcome(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = gpr_u32(ctx, reg::a0), result = rdram_read_u32(rdram, 0x80072C84);
    set_result_u32(ctx, s < 4 && (result & (1u << s)) ? 1 : (result & 0x800) ? 3 : 2);
}

// Two entrants' rows exchanged (entrant swaps, "Front end, screen logic and saves, part five"):
// rows a and b, or with pairs both rows of teams a and b; indexes outside the rows refused.
void comp_swap_entrants(uint8_t* rdram, RegisterContext* ctx) {
    const bool pairs = (rdram_read_u16(rdram, ms::mode) & kModePairs) != 0;
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), places = pairs ? ms::kEntrants / 2 : ms::kEntrants;
    if (a >= places || b >= places) {
        std::fprintf(stderr, "[krv] comp_swap_entrants: %d and %d not both in 0..%u; nothing swapped\n", int32_t(a),
                     int32_t(b), places - 1);
        return;
    }
    const auto swap_rows = [&](uint32_t x, uint32_t y) {
        for (uint32_t k = 0; k < entrant::kBytes; ++k) {
            const uint8_t t = rdram_read_u8(rdram, entrant_at(x) + k);
            rdram_write_u8(rdram, entrant_at(x) + k, rdram_read_u8(rdram, entrant_at(y) + k));
            rdram_write_u8(rdram, entrant_at(y) + k, t);
        }
    };
    if (!pairs) return swap_rows(a, b);
    swap_rows(2 * a, 2 * b);
    swap_rows(2 * a + 1, 2 * b + 1);
}

} // namespace

const StandIn kStandIns[] = {
    // saves: "…saves, part nine" (character records)
    {0x800B83BC, nothing, "save_load_char_records"},
    // screen logic, part five (back navigation)
    {0x800A7E7C, nothing, "menu_commit_options"},
    // screen logic, part eight (database series, character grid and unlocks)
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
    // part five (back navigation, advancing after a pick)
    {0x800A0EE8, menu_go_back, "menu_go_back"},
    {0x800A1E7C, logged_stay<kEntrantPicked>, "menu_entrant_picked"},
    // part seven (request state machine)
    {0x800BC05C, request_machine, "func_800BC05C"},
    // part eight (database series list, unlocks, match settings)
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
    // the database item's picture: "Front end, screen logic and saves, part five"
    {0x8009FDA4, nothing, "menu_show_db_item_picture"},
    // the preview model request: "Front end, screen logic and saves, part eight"
    {0x8009FDDC, nothing, "scene_request_model"},
    // custom entries: "Front end, screen logic and saves, part ten"
    {0x800B9434, save_custom_entry, "save_custom_entry"},
    // part five (team size and team order screens)
    {0x800A73AC, logged_none<kTeamSize>, "team_size_screen_process"},
    {0x800B141C, logged_none<kTeamOrder>, "team_order_frame"},
    {0x800B12B8, logged<kTeamSwaps>, "team_order_apply_swaps"},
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
    {0x800B9474, custom_entry_name<0>, "save_custom_entry_name"},
    {0x800B94CC, custom_entry_name<1>, "save_custom_entry_name2"},
    {0x800B9524, custom_entry_byte, "save_custom_entry_byte"},
    // the last match's outcome of a side: "Front end, screen logic and saves, part five"
    {0x8009F804, side_outcome, "menu_side_outcome"},
    // entrant swaps: "Front end, screen logic and saves, part five"
    {0x8009FE38, comp_swap_entrants, "comp_swap_entrants"},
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
