// The walk and everything it leans on for wrestler records from the input: every direction
// pattern with the input's other button bits through the walk and the walk with a partner, the
// contact separation in each mode, the area limits with partners, a curve and a point carried
// along, the probes, the mash and struggle counters, move selection, reaction variants,
// follow-ups and the statistics with numbers from the input. Every access must stay inside the
// console's memory (the rest of RDRAM is fenced off).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "../game_fuzz.hpp"
#include "../match_fuzz.hpp"
#include "match/match.hpp"
#include "section_funcs.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

constexpr uint32_t kCurve = 0x80600000, kPoint = 0x80600040, kVec = 0x80600080;

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void set_up_once(uint8_t* rdram) {
    match_fuzz::register_main_and_match();
    // The core's motion playback is fuzzed on its own.
    zarn::register_function_at(game::motion_start, nothing);
    zarn::register_function_at(game::motion_update, nothing);
    game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80000000u + zarn::kRdramAccessibleSize);
}

// The match data, the move tables and a two-wrestler set-up, gathered once.
const match_fuzz::Words& data_words() {
    static const match_fuzz::Words words = match_fuzz::words_of(
        zarn_test::match_data::overlay_data(), zarn_test::match_data::move_tables(), zarn_test::match_setup_two(0));
    return words;
}

uint32_t run(uint8_t* rdram, RegisterContext* ctx, const Routine& routine, std::initializer_list<uint32_t> args) {
    return game_fuzz::run(rdram, ctx, routine, args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* const rdram = game_fuzz::run_rdram();
    static const bool ready = rdram != nullptr && (set_up_once(rdram), true);
    if (!ready) return 0;
    game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    for (const auto& [at, word] : data_words()) rdram_write_u32(rdram, at, word);

    // First the calls' arguments, then the four records (zeros past the input's end), each
    // naming its own slot.
    game_fuzz::InputReader in{data, size};
    const uint16_t buttons = in.u16(), dir = in.u16();
    const int16_t mode = int16_t(in.u16()), move = int16_t(in.u16()), kind = int16_t(in.u16());
    const uint32_t distance = in.u32(), divisor = in.u32(), mask = in.u32();
    const uint8_t excluded = in.u8(), apply = in.u8(), data_slot = in.u8(), hold = in.u8();
    for (uint32_t i = 0; i < 48; ++i) rdram_write_u8(rdram, kCurve + i, in.u8());
    for (uint32_t i = 0; i < 12; ++i) rdram_write_u8(rdram, kPoint + i, in.u8());
    for (uint32_t i = 0; i < 12; ++i) rdram_write_u8(rdram, kVec + i, in.u8());
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t w = wrestler(slot);
        for (uint32_t i = 0; i < kWrestlerBytes; ++i) rdram_write_u8(rdram, w + i, in.u8());
        rdram_write_u8(rdram, w + wr::slot, uint8_t(slot));
        // The parameter block the match flow points a record at lies in the console's memory.
        const uint32_t params = rdram_read_u32(rdram, w + wr::params);
        rdram_write_u32(rdram, w + wr::params, 0x80000000u | (params & 0x007FFF00u));
    }
    const uint32_t w0 = wrestler(0), w1 = wrestler(1), w2 = wrestler(2);

    for (uint32_t pattern = 0; pattern < 16; ++pattern) {
        const uint32_t b = (buttons & ~0x0F00u) | pattern << 8;
        run(rdram, &ctx, act_walk_by_input, {w0, w1, b, uint32_t(int32_t(mode)), distance});
        run(rdram, &ctx, act_walk_by_input, {w1, w0, b, uint32_t(pattern & 1), distance});
        run(rdram, &ctx, act_walk_pair_by_input, {w2, w1, b});
    }
    for (uint32_t m = 0; m < 4; ++m) run(rdram, &ctx, wrestler_separate_from_others, {w0, dir, excluded, m});
    run(rdram, &ctx, wrestler_keep_in_area,
        {w1, w0, w2, divisor, w1 + wr::motion_state, kCurve, kPoint, dir, mask, apply});
    run(rdram, &ctx, wrestler_clamp_to_area_in_motion, {w2, w0, w1, divisor, dir, mask});
    run(rdram, &ctx, wrestler_probe_contact, {w0, kVec});
    run(rdram, &ctx, wrestler_probe_area, {w0, mask, kVec});
    for (uint32_t m = 0; m < 5; ++m) run(rdram, &ctx, act_mash_counter, {w0, buttons, m});
    run(rdram, &ctx, act_struggle_tick, {w1, buttons});
    run(rdram, &ctx, act_struggle_tick_hold, {w1, buttons, hold});
    run(rdram, &ctx, act_struggle_tick_slow, {w1, buttons, hold});

    run(rdram, &ctx, wrestler_select_move, {w0, data_slot, uint32_t(int32_t(move))});
    run(rdram, &ctx, wrestler_select_common_move, {w1, uint32_t(int32_t(move))});
    run(rdram, &ctx, act_reaction_variant, {w0, w1});
    run(rdram, &ctx, stats_count_move, {w0, w1, uint32_t(int32_t(kind))});
    run(rdram, &ctx, stats_count_move, {w1, 0, 0});
    run(rdram, &ctx, stats_count_received, {w0});
    run(rdram, &ctx, stats_count_received_move, {w0, w1});
    run(rdram, &ctx, stats_count_received_total, {w1});
    run(rdram, &ctx, act_pair_follow_up, {w0, w1});
    return 0;
}
