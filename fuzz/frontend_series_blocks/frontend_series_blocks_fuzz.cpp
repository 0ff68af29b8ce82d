// The input as the series blocks of a save buffer (the database series, league and tournament
// blocks, flags words and all), a mode word and a unpacker to run; then one frame of the league
// table as the screens would run it on what was restored: the table's set-up, a cursor move, the
// match hint and card, the result cells, the bracket's set-up and the next match. Every access
// must stay inside RDRAM, and no write may reach the guards after the menu state, the save
// buffer and the series screens' elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "frontend/layers.hpp"
#include "frontend/series_screens.hpp"
#include "frontend/slots.hpp"
#include "main/sdk/sdk.hpp"
#include "section_funcs.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kBuffer = 0x80400000, kBufferBytes = 0x8000;
constexpr uint32_t kElements = 0x80480000, kDefs = 0x80470000, kPerScreen = 40;
constexpr uint32_t kMenuStateEnd = 0x800714E0;
constexpr uint32_t kBlocksFrom = 0x60, kBlocksTo = 0x276;

void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void low_byte(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0xFF); }

void set_up_once() {
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    for (uint32_t a : {game::sfx_play, layout_show_layer, layout_show}) zarn::register_function_at(a, nothing);
    for (uint32_t a :
         {save_write_part, text_match_card_cached, text_pairing_cached, text_bout_card_cached, game::db_resolve})
        zarn::register_function_at(a, answers_zero);
    zarn::register_function_at(sdk::os_bcopy, sdk::os_bcopy.func);
    zarn::register_function_at(game::db_number_of, low_byte);
    zarn::register_function_at(game::db_id_of_number, low_byte);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    game_fuzz::InputReader in{data, size};

    for (const auto& b : zarn_test::frontend_competition_data())
        for (size_t i = 0; i < b.bytes.size(); ++i) rdram_write_u8(rdram, b.vram + uint32_t(i), b.bytes[i]);
    // Screens 15 and 16 with 40 elements each, their definitions our own.
    for (uint32_t j = 0; j < kPerScreen; ++j) {
        const uint32_t d = kDefs + element_def::kBytes * j;
        rdram_write_u16(rdram, d + element_def::x, uint16_t(10 * j));
        rdram_write_u16(rdram, d + element_def::y, uint16_t(5 * j));
        rdram_write_u16(rdram, d + element_def::scale, 1024);
        rdram_write_u16(rdram, d + element_def::action, j == 33 ? 1066 : 0);
    }
    for (uint32_t s : {kScreenLeague, kScreenTournament}) {
        const uint32_t els = kElements + (s == kScreenLeague ? 0 : 0x4000);
        rdram_write_u32(rdram, screen_def_at(s) + screen_def::elements, kDefs);
        rdram_write_u8(rdram, screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
        rdram_write_u32(rdram, screen_at(s) + screen_rec::def, screen_def_at(s));
        rdram_write_u32(rdram, screen_at(s) + screen_rec::elements, els);
        for (uint32_t j = 0; j < kPerScreen; ++j)
            rdram_write_u32(rdram, els + element_rec::kBytes * j + element_rec::def, kDefs + element_def::kBytes * j);
    }
    game_fuzz::guard(rdram, kElements + element_rec::kBytes * kPerScreen);
    game_fuzz::guard(rdram, kElements + 0x4000 + element_rec::kBytes * kPerScreen);

    // The blocks from the input; the live series as the input leaves it before the restore.
    rdram_write_u32(rdram, frontend::data::save_buffer, kBuffer);
    for (uint32_t a = kBlocksFrom; a < kBlocksTo; ++a) rdram_write_u8(rdram, kBuffer + a, in.u8());
    game_fuzz::guard(rdram, kBuffer + kBufferBytes);
    game_fuzz::guard(rdram, kMenuStateEnd);
    rdram_write_u16(rdram, game::data::menu_mode_word, in.u16());
    rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(int16_t(int8_t(in.u8()))));
    rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(int32_t(int8_t(in.u8()))));
    rdram_write_u32(rdram, (game::data::comp_match_sides + 0x4), uint32_t(int32_t(int8_t(in.u8()))));
    rdram_write_u32(rdram, game::data::fe_series_row, uint32_t(int32_t(int8_t(in.u8()))));
    const uint32_t unpackers[3] = {save_unpack_db_series, save_unpack_league, save_unpack_tournament};
    call(rdram, &ctx, get_function(unpackers[in.u8() % 3]), {});

    // One frame of the league table on what came back.
    rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(in.u8() & 1 ? kScreenLeague : kScreenTournament));
    rdram_write_u16(rdram, game::data::menu_frame_counter, in.u16());
    const uint32_t cells = kElements + element_rec::kBytes * 34, hint = kElements + element_rec::kBytes * 33;
    game_fuzz::run(rdram, &ctx, league_setup_screen, {});
    game_fuzz::run(rdram, &ctx, league_cursor_move, {in.u16()});
    game_fuzz::run(rdram, &ctx, menu_show_match_hint, {hint});
    game_fuzz::run(rdram, &ctx, menu_show_match_card, {});
    game_fuzz::run(rdram, &ctx, league_fill_result_cells, {cells});
    rdram_write_u32(rdram, frontend::data::request_arg, in.u8());
    game_fuzz::run(rdram, &ctx, in.u8() & 1 ? tournament_from_league : tournament_setup_screen, {in.u8()});
    game_fuzz::run(rdram, &ctx, comp_next_match, {in.u8()});
    game_fuzz::run(rdram, &ctx, league_leaders, {});

    game_fuzz::check_guard(rdram, kBuffer + kBufferBytes);
    game_fuzz::check_guard(rdram, kMenuStateEnd);
    game_fuzz::check_guard(rdram, kElements + element_rec::kBytes * kPerScreen);
    game_fuzz::check_guard(rdram, kElements + 0x4000 + element_rec::kBytes * kPerScreen);
    return 0;
}
