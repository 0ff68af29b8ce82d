// The grapple routines by game address.
#include "match.hpp"

namespace translated {
// Hands out the table that ties each grapple routine's host function to its game address and its
// size in bytes. The entries ascend and leave no gap: 0x800C2590 plus 0x8B0 gives 0x800C2E40, the
// start of the next one, so a changed size or a missing row breaks the chain. Three of the
// routines, at 0x800C532C, 0x800C5C60 and 0x800C6344, are also the targets of entries in
// match_state_funcs.
std::span<const GameFunc> match_grapple_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_800C2590, fn::grapple_contact_resolve, 0x8B0},
        {func_800C2E40, fn::grapple_start_pair, 0x570},
        {func_800C33B0, fn::grapple_try_double_team, 0x20C},
        {func_800C35BC, fn::double_team_start, 0x2D8},
        {func_800C3894, fn::grapple_setup_attacker, 0x3E8},
        {func_800C3C7C, fn::grapple_walk_attacker, 0x1C8},
        {func_800C3E44, fn::grapple_setup_defender, 0x3CC},
        {func_800C4210, fn::grapple_walk_defender, 0x104},
        {func_800C4314, fn::grapple_wait_followup, 0x278},
        {func_800C458C, fn::move_pair_place_by_formation, 0x260},
        {func_800C47EC, fn::move_pair_follow_step, 0x104},
        {func_800C48F0, fn::move_pair_place_by_side, 0x494},
        {func_800C4D84, fn::move_pair_turn_step, 0xB4},
        {func_800C4E38, fn::grapple_attempt_find_target, 0x4F4},
        {func_800C532C, fn::act_grapple_attempt, 0x62C},
        {func_800C5958, fn::grapple_attempt_choose_motion, 0x308},
        {func_800C5C60, fn::act_grapple_attacker, 0x6E4},
        {func_800C6344, fn::act_grapple_defender, 0x760},
        {func_800C6AA4, fn::grapple_choose_followup, 0xA14},
        {func_800C74B8, fn::grapple_check_counter, 0x230},
        {func_800C76E8, fn::grapple_try_reversal, 0x178},
    };
    // The span points into the array, which outlives the call because it is static.
    return funcs;
}
} // namespace translated
