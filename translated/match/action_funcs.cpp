// The action system's routines in the overlay's function table.
#include "match.hpp"

namespace translated {

// Hands out a fixed table that ties each listed routine's C++ function to its address and its
// length in bytes. Rows stand in ascending address order, and a row's address plus its length
// never runs past the next row's address: 0x80096FD0 + 0x7A4 gives 0x80097774, where the second
// row starts. The rows do not cover the range without gaps, since 0x80097CA0 + 0xA60 ends at
// 0x80098700 while the next row begins at 0x80099F10.
std::span<const GameFunc> match_action_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_80096FD0, fn::act_apply_move_damage, 0x7A4},
        {func_80097774, fn::act_recovery_time, 0x52C},
        {func_80097CA0, fn::act_chance_roll, 0xA60},
        {func_80099F10, fn::wrestler_reset_motion, 0x18},
        {func_80099F28, fn::wrestler_set_motion, 0x1DC},
        {func_8009A104, fn::wrestler_restart_motion, 0x4C},
        {func_8009A150, fn::wrestler_motion_tick_all, 0x38C},
        {func_8009A4DC, fn::wrestler_head_look, 0x654},
        {func_8009AB30, fn::wrestler_copy_part_vectors, 0x330},
        {func_8009AE60, fn::wrestler_apply_motion_end, 0x68},
        {func_8009AEC8, fn::wrestler_apply_end_posture, 0x130},
        {func_8009AFF8, fn::wrestler_update_pose_side, 0xBC},
        {func_8009B0B4, fn::wrestler_style_motion_id, 0x514},
        {func_8009B5C8, fn::action_animation_number, 0x98},
        {func_8009E690, fn::wrestler_set_action, 0x8C},
        {func_8009E71C, fn::wrestler_change_action, 0x58},
        {func_8009E774, fn::wrestler_set_action_reset, 0x6C},
        {func_8009E7E0, fn::wrestler_change_action_reset, 0x58},
        {func_8009E838, fn::wrestler_measure_to, 0x88},
        {func_8009E8C0, fn::act_end_to_neutral, 0x64},
        {func_8009E924, fn::wrestler_turn_toward, 0xF8},
        {func_8009EA1C, fn::wrestler_plan_step_to, 0x44},
        {func_8009EA60, fn::wrestler_recenter_on_body, 0x44},
        {func_8009EAA4, fn::wrestler_list_nearby, 0x3C8},
        {func_8009EE6C, fn::input_corner_index, 0x168},
        {func_8009F050, fn::act_chance_knock_down, 0x114},
        {func_8009F164, fn::wrestler_step_along_side, 0x2E0},
        {func_8009F444, fn::act_switch_target, 0x214},
        {func_800A0E8C, fn::act_end_move, 0x18C},
        {func_800A1018, fn::act_camera_hints, 0x180},
        {func_800A1198, fn::wrestler_target_slot, 0x48},
        {func_800A11E0, fn::wrestler_action_dispatch, 0x28C},
    };
    // The span only points at the array and takes its length from the array's type, so a new row
    // needs no count changed. The array has to stay static: a local one would be gone on return
    // and leave the caller's span dangling.
    return funcs;
}

} // namespace translated
