// The action library's walking, contact, mash, move and statistics routines in the overlay's
// function table.
#include "match.hpp"

namespace translated {

// Supplies the rows for the action library as one static array, each row tying a C++ function to
// the handle and byte size of the routine it stands for. Rows rise by address but do not cover the
// range without gaps: 0x8009C2C8 + 0x298 ends at 0x8009C560, while the next row starts at
// 0x8009CD10. A size therefore cannot be worked out from the following row alone. Calling this
// runs none of the listed routines.
std::span<const GameFunc> match_library_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_8009B660, fn::wrestler_move_by, 0xE4},
        {func_8009B744, fn::wrestler_move_speed, 0x2BC},
        {func_8009BA00, fn::wrestler_motion_dir_check, 0xA4},
        {func_8009BAA4, fn::wrestler_angle_to_corner, 0x90},
        {func_8009BB34, fn::act_walk_by_input, 0x794},
        {func_8009C2C8, fn::act_walk_pair_by_input, 0x298},
        {func_8009CD10, fn::act_mash_counter, 0x2A8},
        {func_8009CFB8, fn::act_struggle_tick, 0xA4},
        {func_8009D05C, fn::act_struggle_tick_hold, 0x70},
        {func_8009D0CC, fn::act_struggle_tick_slow, 0xA8},
        {func_8009D340, fn::wrestler_separate_from_others, 0x440},
        {func_8009D780, fn::wrestler_probe_contact, 0x98},
        {func_8009D818, fn::wrestler_probe_area, 0xB8},
        {func_8009D8D0, fn::wrestler_clamp_to_area, 0x70},
        {func_8009D940, fn::wrestler_clamp_to_area_pair, 0x6C},
        {func_8009D9AC, fn::wrestler_clamp_to_area_pair_dir, 0x70},
        {func_8009DA1C, fn::wrestler_clamp_to_area_in_motion, 0x78},
        {func_8009DA94, fn::wrestler_clamp_to_area_with_point, 0x70},
        {func_8009DB04, fn::wrestler_clamp_to_area_with_curve, 0x70},
        {func_8009DB74, fn::wrestler_keep_in_area, 0x944},
        {func_8009F658, fn::wrestler_select_move, 0x1C4},
        {func_8009F81C, fn::wrestler_select_common_move, 0x78},
        {func_8009F894, fn::move_entry_unpack, 0x2F4},
        {func_8009FB88, fn::stats_count_move, 0x784},
        {func_800A030C, fn::stats_count_received, 0xC4},
        {func_800A03D0, fn::stats_count_received_move, 0x140},
        {func_800A0510, fn::stats_count_received_total, 0x1A8},
        {func_800A06B8, fn::act_pair_follow_up, 0x5E0},
        {func_800A0C98, fn::act_reaction_variant, 0x1F4},
    };
    // The span takes its length from the array, so a new row needs no separate count; repeated
    // calls return a view of the same storage, which the caller must not free.
    return funcs;
}

} // namespace translated
