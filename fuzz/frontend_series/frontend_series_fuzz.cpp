// The input as a saved series: the menu state's mode, counts, roster group, entrant and match
// rows, settings, series position and the words of the return from a match, as a restored save
// would leave them. The front end is entered with them, the series is saved and restored, and
// 100 menu frames follow in which the screen logic's part (results of matches, simulated
// matches, roster group steps, tallies) comes from the input. After every frame the chart and
// statistics elements (bracket legs and match lines over bracket lists from the input, the league
// grid, the pie over input angles, the grid text, meters and badges) are drawn into a list of our
// own with codes and parameters from the input. Every access must stay inside
// RDRAM and no write may reach the guards beside the menus' buffers and below the menu state (the
// character records follow it directly, and the menus write them).
#include <cstddef>
#include <cstdint>

#include "../frontend_fuzz.hpp"
#include "frontend/menu_state.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;
// The front end's series state starts here, below its first listed field; the entry stub clears it.
constexpr uint32_t kMenuStateStart = 0x80071158;

constexpr uint32_t kDefs = 0x80400000;
constexpr uint32_t kDbEntry = 0x80480000;
constexpr uint32_t kFrames = 100;
// The chart elements' own list, its cursor word and element, and the bracket lists.
constexpr uint32_t kChartCursor = 0x80500000, kChartList = 0x80500010, kChartListBytes = 0x4000;
constexpr uint32_t kChartElement = 0x80508000, kChartDef = 0x80509000, kBracketArea = 0x8050A000;
constexpr uint32_t kPieBounds = 0x800E2CE8, kPieSelected = 0x800E17F4, kPieCategory = 0x800D4C8C,
                   kGridCursor = 0x800E2C70;

void draw_chart_elements(uint8_t* rdram, RegisterContext* ctx, game_fuzz::InputReader& in) {
    const struct {
        Routine func;
        uint16_t kind;
    } kinds[] = {{elem_draw_segment_meter, 0x48}, {elem_draw_slot_badge, 0x42},  {elem_draw_pie_chart, 0x70},
                 {elem_draw_grid_text, 0x7C},     {elem_draw_league_grid, 0x10}, {elem_draw_match_line, 0x23},
                 {elem_draw_bracket_legs, 0x33}};
    for (const auto& k : kinds) {
        const uint32_t low = in.u8();
        rdram_write_u16(rdram, kChartElement + element_rec::code, uint16_t(k.kind << 8 | low));
        rdram_write_u16(rdram, kChartElement + element_rec::param2, in.u16());
        rdram_write_u8(rdram, kChartElement + element_rec::requested, in.u8());
        rdram_write_u8(rdram, kChartElement + element_rec::alpha, in.u8());
        rdram_write_u32(rdram, kChartCursor, kChartList);
        // The two line kinds take the match row where the others take the element.
        const uint32_t second = k.kind == 0x23 || k.kind == 0x33 ? low : kChartElement;
        game_fuzz::run(rdram, ctx, k.func, {kChartCursor, second});
        game_fuzz::check_guard(rdram, kChartList + kChartListBytes);
    }
}

game_fuzz::InputReader* g_in = nullptr;

// The screen logic of one frame, from the input.
void screen_logic(uint8_t* rdram, RegisterContext* ctx) {
    game_fuzz::InputReader& in = *g_in;
    const uint8_t op = in.u8();
    rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(op & 0x20 ? 23 + (op & 1) : op % 40));
    switch (op % 8) {
    case 0:
    case 1: {
        const uint32_t result = in.u8() & 0x80 ? in.u32() : uint32_t(1) << (in.u8() % 12);
        rdram_write_u32(rdram, game::data::result_word, result);
        rdram_write_u32(rdram, frontend::data::menu_result_pending, result);
        call(rdram, ctx, comp_series_step);
        break;
    }
    case 2: call(rdram, ctx, comp_series_step); break;
    case 3: call(rdram, ctx, comp_simulate_match); break;
    case 4: call(rdram, ctx, menu_step_roster_group, {uint32_t(int32_t(int8_t(in.u8())))}); break;
    case 5:
        call(rdram, ctx, league_tally_points);
        call(rdram, ctx, tournament_entrant_columns);
        call(rdram, ctx, comp_next_free_variant,
             {in.u16(), uint32_t(int32_t(int8_t(in.u8()))), uint32_t(int32_t(int8_t(in.u8())))});
        break;
    case 6: call(rdram, ctx, comp_save_progress); break;
    default: call(rdram, ctx, comp_resume_saved_series, {in.u8() % 4u}); break;
    }
    call(rdram, ctx, menu_scroll_header);
    call(rdram, ctx, tournament_step_columns);
}

void set_up_once() {
    frontend_fuzz::register_menus();
    zarn::register_function_at(sdk::gu_random, sdk::gu_random.func);
    // The series saves copy their blocks with the console library's copy and number the
    // entrants' characters from the database.
    zarn::register_function_at(sdk::os_bcopy, sdk::os_bcopy.func);
    zarn::register_function_at(game::db_number_of, game::db_number_of.func);
    zarn::register_function_at(game::db_const_zero, game::db_const_zero.func);
    zarn::register_function_at(game::db_const_one, game::db_const_one.func);
    for (uint32_t a : {game::sfx_play, game::sfx_set_volume, game::asset_info, game::asset_load})
        zarn::register_function_at(a, fe_setup::nothing);
    zarn::register_function_at(menu_screen_state_machine, screen_logic);
    zarn::register_function_at(game::text_image_release, fe_setup::nothing);
    zarn::register_function_at(sdk::gu_sinf, sdk::gu_sinf.func);
    zarn::register_function_at(sdk::gu_cosf, sdk::gu_cosf.func);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    game_fuzz::InputReader in{data, size};
    g_in = &in;
    frontend_fuzz::start(rdram);

    // Our overlay data; every screen's elements from one block of 40 definitions, screens 13,
    // 15 and 16 with 40 (the series screens' elements), the others with a few.
    for (const auto& b : zarn_test::frontend_overlay_data({40, 40, kDefs}))
        for (size_t i = 0; i < b.bytes.size(); ++i) rdram_write_u8(rdram, b.vram + uint32_t(i), b.bytes[i]);
    for (uint32_t n = 0; n < kScreenCount; ++n) {
        const bool series = n == kScreenTeam || n == kScreenLeague || n == kScreenTournament;
        rdram_write_u32(rdram, screen_def_at(n) + screen_def::elements, kDefs);
        rdram_write_u8(rdram, screen_def_at(n) + screen_def::count, uint8_t(series ? 40 : n == kScreenShare ? 20 : 10));
    }

    // The saved series, as an unpacker leaves it in the menu state.
    rdram_write_u16(rdram, game::data::menu_mode_word, in.u16());
    for (uint32_t a : {game::data::comp_entrant_count, game::data::comp_team_b_count, game::data::roster_group})
        rdram_write_u16(rdram, a, uint16_t(int16_t(int8_t(in.u8()))));
    for (uint32_t i = 0; i < ms::kEntrants * entrant::kBytes; ++i)
        rdram_write_u8(rdram, game::data::comp_entrant_row + i, in.u8());
    for (uint32_t i = 0; i < ms::kMatchRows * match_row::kBytes; ++i)
        rdram_write_u8(rdram, game::data::comp_match_row + i, in.u8());
    for (uint32_t k = 0; k < kSettingsCount; ++k) rdram_write_u8(rdram, game::data::match_settings + k, in.u8());
    rdram_write_u32(rdram, game::data::fe_series_row, in.u8() & 0x80 ? in.u32() : in.u8() % 32u);
    rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(int32_t(int8_t(in.u8()))));
    rdram_write_u32(rdram, (game::data::comp_match_sides + 0x4), uint32_t(int32_t(int8_t(in.u8()))));
    rdram_write_u16(rdram, game::data::unlock_mask_7, in.u16());
    rdram_write_u16(rdram, game::data::unlock_mask_8, in.u16());
    rdram_write_u32(rdram, game::data::db_won_mask, in.u32());
    rdram_write_u32(rdram, game::data::menu_db_entry, in.u8() & 0x80 ? in.u32() : kDbEntry);
    rdram_write_u32(rdram, kDbEntry, in.u32());
    rdram_write_u32(rdram, kDbEntry + 4, in.u32());
    rdram_write_u16(rdram, game::data::fe_return_screen, uint16_t(int16_t(int8_t(in.u8()))));
    rdram_write_u16(rdram, game::data::fe_return_element, in.u16());
    rdram_write_u32(rdram, game::data::result_word, in.u8() & 0x80 ? in.u32() : 0);
    rdram_write_u16(rdram, game::data::match_record_index, uint16_t(int16_t(int8_t(in.u8()))));
    rdram_write_u8(rdram, game::data::time_limit_code, in.u8());
    rdram_write_u8(rdram, game::data::countout_rule, in.u8());
    rdram_write_u16(rdram, game::data::option_flags, in.u16());
    rdram_write_u32(rdram, 0x8003EF60, in.u32()); // the random generator's seed
    // Bracket lists for 2..8 entrants, pie angles and categories, the grid cursor.
    for (uint32_t n = 2; n <= 8; ++n) {
        rdram_write_u32(rdram, frontend::data::bracket_lists + 4 * n, kBracketArea + 32 * n);
        for (uint32_t w = 0; w < n - 1; ++w) rdram_write_u32(rdram, kBracketArea + 32 * n + 4 * w, in.u16() & 0x7FFFu);
    }
    for (uint32_t k = 0; k < 8; ++k) {
        rdram_write_u32(rdram, kPieBounds + 4 * k, in.u8() & 0x80 ? in.u32() : 15u * (in.u8() % 25u));
        rdram_write_u8(rdram, kPieCategory + k, in.u8() % 8u);
    }
    rdram_write_u16(rdram, kPieSelected, uint16_t(in.u8() % 10u));
    rdram_write_u32(rdram, kGridCursor, uint32_t(int32_t(int8_t(in.u8()))));
    rdram_write_u32(rdram, kGridCursor + 4, in.u8() % 8u);
    rdram_write_u32(rdram, kChartElement + element_rec::def, kChartDef);
    rdram_write_u8(rdram, kChartDef + element_def::model, in.u8());
    game_fuzz::guard(rdram, kChartList + kChartListBytes);
    rdram_write_u32(rdram, game::data::fe_phase, 1);
    game_fuzz::guard(rdram, kMenuStateStart - game_fuzz::kGuardBytes);

    frontend_fuzz::menu_init(rdram, &ctx);
    game_fuzz::run(rdram, &ctx, menu_state_enter, {});
    game_fuzz::run(rdram, &ctx, comp_save_progress, {});
    game_fuzz::run(rdram, &ctx, comp_resume_saved_series, {in.u8() % 4u});
    frontend_fuzz::guard_blocks(rdram);

    for (uint32_t f = 0; f < kFrames; ++f) {
        game_fuzz::run(rdram, &ctx, menu_phase_frame, {});
        draw_chart_elements(rdram, &ctx, in);
        frontend_fuzz::check_guards(rdram);
        game_fuzz::check_guard(rdram, kMenuStateStart - game_fuzz::kGuardBytes);
    }
    game_fuzz::run(rdram, &ctx, menu_phase_release, {});
    g_in = nullptr;
    return 0;
}
