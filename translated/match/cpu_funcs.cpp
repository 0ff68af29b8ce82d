// The CPU's attack choice and behaviours in the match overlay's function table.
#include "cpu.hpp"

namespace translated {
// Hands out a fixed table that ties each routine of the CPU's decision code to the address it
// belongs to and the bytes it covers there. The caller gets a read-only view, and nothing here
// runs a routine: that is left to whoever uses the entries. The rows rise by address in two
// unbroken runs, 0x800B3FBC up to 0x800B5EF0 and 0x800E1344 up to 0x800E7B90. The table holds no
// state of the match, so it can be asked for at any time and gives the same rows on each call.
std::span<const GameFunc> match_cpu_funcs() {
    using namespace match;
    // A row is the function, its start address and its length in bytes. Within a run, start plus
    // length gives the next row's start: 0x800B3FBC + 0x1BC = 0x800B4178, the second row. A wrong
    // length therefore shows as a gap or an overlap, so check a changed row against both
    // neighbours. The one jump comes after func_800B5DF0, which ends at 0x800B5DF0 + 0x100 =
    // 0x800B5EF0, while the next row starts at 0x800E1344. The function's name repeats the
    // address, so the two must agree; the readable name behind each row is a comment only.
    static const GameFunc funcs[] = {
        {func_800B3FBC, 0x800B3FBC, 0x1BC}, // ai_attack_choice
        {func_800B4178, 0x800B4178, 0x5FC}, // ai_choose_in_place
        {func_800B4774, 0x800B4774, 0x228}, // ai_choose_ring_to_outside
        {func_800B499C, 0x800B499C, 0x58}, // ai_choose_apron_to_outside
        {func_800B49F4, 0x800B49F4, 0x514}, // ai_choose_apron_to_ring
        {func_800B4F08, 0x800B4F08, 0xE8}, // ai_choose_outside_to_inside
        {func_800B4FF0, 0x800B4FF0, 0x134}, // ai_read_opponent_class
        {func_800B5124, 0x800B5124, 0xC4}, // ai_try_return_from_floor
        {func_800B51E8, 0x800B51E8, 0xDC}, // ai_try_press_c_right
        {func_800B52C4, 0x800B52C4, 0x1C8}, // ai_try_team_press
        {func_800B548C, 0x800B548C, 0x10}, // ai_noop
        {func_800B549C, 0x800B549C, 0x120}, // ai_try_down_followup
        {func_800B55BC, 0x800B55BC, 0x168}, // ai_react_class10
        {func_800B5724, 0x800B5724, 0xA8}, // ai_react_class6
        {func_800B57CC, 0x800B57CC, 0x23C}, // ai_react_class8
        {func_800B5A08, 0x800B5A08, 0x168}, // ai_react_class9_13
        {func_800B5B70, 0x800B5B70, 0xDC}, // ai_react_class11
        {func_800B5C4C, 0x800B5C4C, 0x88}, // ai_react_class12
        {func_800B5CD4, 0x800B5CD4, 0x11C}, // ai_react_class14
        {func_800B5DF0, 0x800B5DF0, 0x100}, // ai_react_class17
        {func_800E1344, 0x800E1344, 0x28}, // ai_beh_choose
        {func_800E136C, 0x800E136C, 0x1B0}, // ai_beh_a_attack
        {func_800E151C, 0x800E151C, 0x114}, // ai_beh_a_restart
        {func_800E1630, 0x800E1630, 0x2B0}, // ai_beh_b_strike
        {func_800E18E0, 0x800E18E0, 0xF8}, // ai_beh_r_timed
        {func_800E19D8, 0x800E19D8, 0x64}, // ai_beh_c_down_opp_lying
        {func_800E1A3C, 0x800E1A3C, 0x1F4}, // ai_beh_b_combo
        {func_800E1C30, 0x800E1C30, 0x43C}, // ai_beh_run_attack
        {func_800E206C, 0x800E206C, 0x198}, // ai_run_direction
        {func_800E2204, 0x800E2204, 0x1FC}, // ai_beh_c_down_random_dir
        {func_800E2400, 0x800E2400, 0x384}, // ai_beh_facing_a
        {func_800E2784, 0x800E2784, 0xB4}, // ai_beh_r_hold
        {func_800E2838, 0x800E2838, 0x1C8}, // ai_beh_l_attack
        {func_800E2A00, 0x800E2A00, 0x188}, // ai_beh_b_unless_opp_down
        {func_800E2B88, 0x800E2B88, 0x124}, // ai_beh_a_then_r
        {func_800E2CAC, 0x800E2CAC, 0x6A4}, // ai_beh_grapple_hold
        {func_800E3350, 0x800E3350, 0x154}, // ai_beh_c_down_on_19
        {func_800E34A4, 0x800E34A4, 0x184}, // ai_beh_mash_class3
        {func_800E3628, 0x800E3628, 0x1A8}, // ai_beh_mash_class5
        {func_800E37D0, 0x800E37D0, 0x218}, // ai_beh_mash_class4
        {func_800E39E8, 0x800E39E8, 0x1D8}, // ai_beh_watch
        {func_800E3BC0, 0x800E3BC0, 0x200}, // ai_beh_approach
        {func_800E3DC0, 0x800E3DC0, 0x210}, // ai_beh_side_move
        {func_800E3FD0, 0x800E3FD0, 0x13C}, // ai_beh_c_up_move
        {func_800E410C, 0x800E410C, 0x16C}, // ai_beh_a_move
        {func_800E4278, 0x800E4278, 0x38}, // ai_beh_stick_once
        {func_800E42B0, 0x800E42B0, 0x13C}, // ai_beh_follow_until_close
        {func_800E43EC, 0x800E43EC, 0x1C0}, // ai_beh_run_strike
        {func_800E45AC, 0x800E45AC, 0x3FC}, // ai_beh_circle_away
        {func_800E49A8, 0x800E49A8, 0x134}, // ai_beh_wait_then_l
        {func_800E4ADC, 0x800E4ADC, 0xE8}, // ai_delay_to_window
        {func_800E4BC4, 0x800E4BC4, 0xF8}, // ai_beh_wait_then_a
        {func_800E4CBC, 0x800E4CBC, 0x2B0}, // ai_beh_run_at_opponent
        {func_800E4F6C, 0x800E4F6C, 0x198}, // ai_beh_hold_r
        {func_800E5104, 0x800E5104, 0x160}, // ai_beh_wait_then_r
        {func_800E5264, 0x800E5264, 0xE4}, // ai_delay_to_window_class6
        {func_800E5348, 0x800E5348, 0x1EC}, // ai_beh_walk_into_range
        {func_800E5534, 0x800E5534, 0xD8}, // ai_beh_stick_hold
        {func_800E560C, 0x800E560C, 0x2CC}, // ai_beh_run_choice
        {func_800E58D8, 0x800E58D8, 0xB4}, // ai_beh_hold_l
        {func_800E598C, 0x800E598C, 0x27C}, // ai_beh_class9_answer
        {func_800E5C08, 0x800E5C08, 0x620}, // ai_beh_guard_counter
        {func_800E6228, 0x800E6228, 0x1A4}, // ai_beh_wander
        {func_800E63CC, 0x800E63CC, 0x1E0}, // ai_beh_run_chase
        {func_800E65AC, 0x800E65AC, 0x204}, // ai_beh_walk_to_target_corner
        {func_800E67B0, 0x800E67B0, 0x2A4}, // ai_beh_run_to_target_corner
        {func_800E6A54, 0x800E6A54, 0x1AC}, // ai_beh_turned_b
        {func_800E6C00, 0x800E6C00, 0x1EC}, // ai_beh_walk_along_side
        {func_800E6DEC, 0x800E6DEC, 0x1FC}, // ai_beh_go_to_partner
        {func_800E6FE8, 0x800E6FE8, 0x8C}, // ai_beh_watch_action10
        {func_800E7074, 0x800E7074, 0x22C}, // ai_beh_run_a_combo
        {func_800E72A0, 0x800E72A0, 0x3E8}, // ai_beh_run_to_quadrant_corner
        {func_800E7688, 0x800E7688, 0x2FC}, // ai_beh_line_up_and_a
        {func_800E7984, 0x800E7984, 0x20C}, // ai_beh_run_b
    };
    // The span copies nothing: it points at the array and takes the length from it, so a new row
    // needs no count kept beside it. This works only because the array is static; a plain local
    // array would leave the caller with a view of dead storage.
    return funcs;
}
} // namespace translated
