// The own-move, paired, situation, placed and turning states in the overlay's function table.
#include "match.hpp"

namespace translated {

// Returns the lookup rows that tie an overlay address to the C++ routine answering for it, with
// the number of bytes that address range covers. The rows run in ascending address order. A size
// need not reach the next row: 0x800A3EE0 + 0x754 lands exactly on the second row's 0x800A4634,
// while 0x800A8D24 + 0x4F0 stops at 0x800A9214, short of the next row's 0x800A982C.
std::span<const GameFunc> match_move_state_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_800A3EE0, fn::act_state_reversible_strike, 0x754},
        {func_800A4634, fn::act_state_short_pose, 0x24C},
        {func_800A4880, fn::act_state_catch_runner, 0x264},
        {func_800A4AE4, fn::act_state_run_edge_stop, 0x1F4},
        {func_800A7390, fn::act_state_pair_attack, 0x27C},
        {func_800A760C, fn::act_state_pair_defend, 0x244},
        {func_800A78F0, fn::act_state_pair_attack_prev, 0x1D0},
        {func_800A7AC0, fn::act_state_pair_defend_glide, 0x158},
        {func_800A7C18, fn::act_state_pair_attack_rev, 0x1FC},
        {func_800A7E14, fn::act_state_pair_defend_rev, 0x204},
        {func_800A8018, fn::act_state_pair_attack_plain, 0x124},
        {func_800A813C, fn::act_state_pair_defend_plain, 0xF4},
        {func_800A8400, fn::act_state_situation_attack, 0x3D0},
        {func_800A87D0, fn::act_state_situation_defend, 0x260},
        {func_800A8A30, fn::act_state_prop_take, 0x2F4},
        {func_800A8D24, fn::act_state_prop_lose, 0x4F0},
        {func_800A982C, fn::act_state_placed_attack, 0x438},
        {func_800A9C64, fn::act_state_placed_partner, 0x2B4},
        {func_800A9F18, fn::act_state_placed_victim, 0x1F8},
        {func_800AA110, fn::act_state_side_attack, 0x1BC},
        {func_800AA2CC, fn::act_state_side_victim, 0x1EC},
        {func_800AA4B8, fn::act_state_edge_attack, 0x288},
        {func_800AA740, fn::act_state_edge_victim, 0x1AC},
        {func_800AAD7C, fn::act_state_turn_other, 0x1D8},
        {func_800AAF54, fn::act_state_being_turned, 0x150},
    };
    // The span points into the static array and copies nothing, so without `static` the caller
    // would be left with a view of dead storage.
    return funcs;
}

} // namespace translated
