// Sixty frames of two wrestlers in the damage, reaction, lying and guard states, as the match
// flow runs them: every action id bound to one of those states or the neutral state, the two
// records (phases, counters, reaction bits, poses, flags, links, positions) from the input, and
// the pads, the stick and the match's end from the input frame by frame. Motions get lengths and
// end poses from their ids, some poses past the tables'. Every access must stay inside the
// console's memory (the rest of RDRAM is fenced off) and every frame must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

constexpr uint32_t kFrames = 60;
constexpr uint32_t kMaxDispatches = kActionChainCap + 2;

constexpr uint32_t kStates[] = {act_state_neutral,       act_state_turn_and_press, act_state_common_hit,
                                act_state_side_struggle, act_state_side_self_hit,  act_state_knockdown,
                                act_state_stagger,       act_state_partner_hit,    act_state_collapse,
                                act_state_land,          act_state_lying,          act_state_roll_to_side,
                                act_state_stunned,       act_state_stumble,        act_state_guard,
                                act_state_guard_hit,     act_state_single_motion,  act_state_single_motion_counted,
                                act_state_centre_start};
constexpr uint32_t kStateCount = sizeof kStates / sizeof kStates[0];

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// The core's motion start as far as the action system reads it: a length of 0..12 frames and an
// end pose 0..39 by the id, playing once.
void motion_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state = gpr_u32(ctx, reg::a0), id = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    rdram_write_u32(rdram, state, (id * 37u) % 64u);
    rdram_write_u8(rdram, state + 4, uint8_t(id % 13u));
    rdram_write_u8(rdram, state + 5, 0);
    rdram_write_u8(rdram, state + 6, uint8_t(id % 7u));
    rdram_write_u8(rdram, state + 7, uint8_t(id % 40u));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* const rdram = game_fuzz::run_rdram();
    static const bool ready =
        rdram != nullptr && (match_fuzz::set_up_action_states(rdram, motion_start, nothing), true);
    if (!ready) return 0;
    game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    for (const auto& [at, word] : match_fuzz::two_wrestler_words()) rdram_write_u32(rdram, at, word);
    // Actions 39, 40, 42 and 59 as the synthetic cartridge binds them, the rest spread over the states.
    for (uint32_t id = 0; id < kActionCount; ++id)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * id, kStates[id % kStateCount]);
    rdram_write_u32(rdram, match::data::action_handler_table + 4 * 41, act_state_neutral);
    rdram_write_u32(rdram, match::data::action_handler_table + 4 * 39, act_state_knockdown);
    rdram_write_u32(rdram, match::data::action_handler_table + 4 * 40, act_state_stagger);
    rdram_write_u32(rdram, match::data::action_handler_table + 4 * 42, act_state_lying);
    rdram_write_u32(rdram, match::data::action_handler_table + 4 * 59, act_state_guard);

    game_fuzz::InputReader in{data, size};
    const uint8_t rules = in.u8();
    rdram_write_u16(rdram, game::data::rule_flags, rules & 1 ? kRuleTag : 0);
    rdram_write_u16(rdram, game::data::option_flags, rules & 2 ? 1 : 0);
    rdram_write_u16(rdram, 0x800F3C22, rules & 4 ? 2 : 0); // the fight phase for the neutral state
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t w = wrestler(slot);
        for (uint32_t i = 0; i < kWrestlerBytes; ++i) rdram_write_u8(rdram, w + i, in.u8());
        rdram_write_u8(rdram, w + wr::slot, uint8_t(slot));
        rdram_write_u16(rdram, w + wr::character, uint16_t(slot));
        // Outside the table the dispatch ends the program on purpose; ids here stay inside it.
        rdram_write_u16(rdram, w + wr::action, uint16_t(rdram_read_u16(rdram, w + wr::action) % kActionCount));
        rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) & ~kLowActionChanged);
        rdram_write_u32(rdram, w + wr::params, 0x80300100);
    }
    for (uint32_t slot = 2; slot < 4; ++slot) {
        rdram_write_u8(rdram, wrestler(slot) + wr::slot, uint8_t(slot));
        rdram_write_u16(rdram, wrestler(slot) + wr::character, 0xFFFF);
    }

    game_fuzz::run(rdram, &ctx, wrestler_copy_part_vectors, {});
    for (uint32_t f = 0; f < kFrames; ++f) {
        const uint8_t order = in.u8();
        rdram_write_u8(rdram, match::data::match_state_flags, order & 0x40);
        for (uint32_t k = 0; k < 2; ++k) match_fuzz::run_turn(rdram, &ctx, (order & 1) ^ k, in, 0x20, kMaxDispatches);
        game_fuzz::run(rdram, &ctx, wrestler_motion_tick_all, {});
    }
    return 0;
}
