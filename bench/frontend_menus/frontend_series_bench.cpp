// A league cursor move at eight entrants: the cursor steps right and left between two open
// pairings of a league nearly played, so every move evaluates the stakes of the pairing it reaches (four evaluations of
// the standings, each about n x n x n row look-ups and n + n x n copies of the results).
// Target: one move under 50 us.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frontend/screen_logic.hpp"
#include "frontend/series_screens.hpp"
#include "tests/fe_menu_setup.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace frontend;

void nothing(uint8_t*, RegisterContext*) {}

constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kCount = 40;

void BM_LeagueCursorMove(benchmark::State& state) {
    zarn_test::RdramHarness h;
    zarn::reset_function_registry();
    fe_setup::register_main();
    fe_setup::register_frontend();
    zarn::register_function_at(game::sfx_play, nothing);
    for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
    h.write_u32(screen_def_at(kScreenLeague) + screen_def::elements, kDefs);
    h.write_u8(screen_def_at(kScreenLeague) + screen_def::count, uint8_t(kCount));
    h.write_u32(screen_at(kScreenLeague) + screen_rec::def, screen_def_at(kScreenLeague));
    h.write_u32(screen_at(kScreenLeague) + screen_rec::elements, kEls);
    for (uint32_t j = 0; j < kCount; ++j)
        h.write_u32(kEls + element_rec::kBytes * j + element_rec::def, kDefs + element_def::kBytes * j);
    h.write_u16(game::data::menu_mode_word, 0x15);
    h.write_u16(game::data::comp_entrant_count, 8);
    h.call_at(comp_clear_match_rows);
    h.call_at(league_setup_rows);
    // Entrant 0 has beaten 1..4 and has 5, 6 and 7 still to meet; the others drew among
    // themselves: 0 is sure of first place, and the stakes of its open matches say so.
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t b = a + 1; b < 8; ++b)
            if (a != 0 || b < 5) {
                h.call_at(league_match_row_index, {a, b});
                h.write_u8(match_row_at(h.v0()) + match_row::state, uint8_t(a == 0 ? 1 : 3));
            }
    h.write_u32(game::data::comp_match_sides, 0);
    h.write_u32(game::data::comp_match_sides + 4, 5);
    uint32_t f = 0, stakes = 0;
    for (auto _ : state) {
        h.call_at(league_cursor_move, {(f++ & 1) ? kButtonLeft : kButtonRight});
        stakes |= h.read_u32(data::menu_league_stakes + 4);
    }
    // The moves reach open pairings, whose stakes say something.
    state.counters["stakes_seen"] = stakes != 0 ? 1 : 0;
}
BENCHMARK(BM_LeagueCursorMove)->Unit(benchmark::kMicrosecond);

} // namespace
