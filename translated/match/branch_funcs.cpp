// The run services', running attacks', neutral branches' and direction tests' routines by game
// address.
#include "match.hpp"

namespace translated {
// Gives the caller a fixed table with one row for each routine of this group: the game address
// symbol, the C++ routine from match::fn that goes with it, and a number that is 4 in all rows.
// Nothing is run or registered here; the caller gets a read-only view and does the work with it.
// The rows stand in ascending address order.
std::span<const GameFunc> match_branch_funcs() {
    using namespace match;
    // Static storage keeps the rows alive after the return. The span handed out only points at
    // them, so an ordinary local array would leave it dangling.
    static const GameFunc funcs[] = {
        {func_800B6080, fn::move_run_step, 4},
        {func_800B66DC, fn::run_near_ropes_check, 4},
        {func_800B68D4, fn::move_run_edge_check, 4},
        {func_800B708C, fn::move_run_bump, 4},
        {func_800B76DC, fn::move_run_contact, 4},
        {func_800B7CB4, fn::run_rope_line_check, 4},
        {func_800B7F3C, fn::move_run_corner_attack_arm, 4},
        {func_800B8150, fn::move_run_edge_or_rope_snap, 4},
        {func_800B81B8, fn::move_run_edge_or_corner_snap, 4},
        {func_800B82D0, fn::act_neutral_try_a_corner, 4},
        {func_800B8500, fn::act_try_side_hold, 4},
        {func_800B8808, fn::apron_team_side_allowed, 4},
        {func_800B8948, fn::act_neutral_try_go_to_side, 4},
        {func_800B8C58, fn::act_neutral_try_cdown, 4},
        {func_800B8CFC, fn::act_neutral_try_cdown_lying, 4},
        {func_800B8EA0, fn::act_neutral_try_r, 4},
        {func_800B90A0, fn::act_neutral_try_corner, 4},
        {func_800B9304, fn::wrestler_corner_action_allowed, 4},
        {func_800B938C, fn::act_neutral_try_b, 4},
        {func_800B96F8, fn::act_apron_strike, 4},
        {func_800B98B4, fn::act_neutral_try_a, 4},
        {func_800B9A7C, fn::act_neutral_try_a_lying, 4},
        {func_800B9C74, fn::act_neutral_try_l, 4},
        {func_800BA044, fn::act_neutral_try_stick, 4},
        {func_800BA0A4, fn::corner_is_free, 4},
        {func_800BA1D8, fn::wrestler_place_on_apron_line, 4},
        {func_800C04B0, fn::input_side_facing_check, 4},
        {func_800D6E40, fn::run_edge_occupied_dirs, 4},
        {func_800D7308, fn::run_edge_check, 4},
        {func_800D74F4, fn::wrestler_touch_in_front, 4},
        {func_800D9378, fn::act_neutral_try_cup, 4},
        {func_800DB370, fn::action_noop, 4},
    };
    // The array converts to a span that carries its own length, so a new row needs no count
    // changed elsewhere.
    return funcs;
}
} // namespace translated
