// The glide, team play and the ring-level actions in the overlay's function table.
#include "match.hpp"

namespace translated {

// Hands out a fixed table that pairs a translated function with its handle and its size in bytes,
// in rising address order. The sizes tile the overlay wherever rows are neighbours: 0x800C06D0 +
// 0x63C gives 0x800C0D0C, the next row's start. A row inserted between two neighbours therefore
// means shortening the size of the row before it. Runs may also end before the next row, as
// 0x800C1F54 + 0x63C = 0x800C2590 does.
std::span<const GameFunc> match_level_team_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_800C06D0, fn::act_fall_out_of_ring, 0x63C},
        {func_800C0D0C, fn::act_ring_exit, 0x3F4},
        {func_800C1100, fn::act_ring_enter, 0x468},
        {func_800C1568, fn::ring_edge_keep_in_area, 0xD0},
        {func_800C1638, fn::act_walk_out_by_octant, 0x194},
        {func_800C17CC, fn::act_walk_to_side, 0x154},
        {func_800C1920, fn::act_side_roll, 0x634},
        {func_800C1F54, fn::act_walk_to_corner, 0x63C},
        {func_800D75E0, fn::wrestler_glide_plan, 0x1168},
        {func_800D8748, fn::wrestler_glide_step, 0xE8},
        {func_800DE840, fn::team_partner_check, 0x178},
        {func_800DE9B8, fn::team_update_stray_flag, 0x280},
        {func_800DEC38, fn::wrestler_stray_timer, 0xDC},
        {func_800DED14, fn::team_active_time_tick, 0x88},
        {func_800DED9C, fn::team_record_start_health, 0x74},
        {func_800DEE10, fn::team_cpu_wants_exchange, 0x1C8},
        {func_800DEFD8, fn::team_partner_action, 0x54C},
        {func_800DF524, fn::team_extra_in_ring_check, 0x190},
        {func_800DF6B4, fn::team_at_own_corner, 0x124},
        {func_800DF7D8, fn::team_partner_corner, 0x484},
        {func_800DFC5C, fn::team_exchange_in_reach, 0x14C},
        {func_800DFDA8, fn::team_start_exchange, 0x11C},
        {func_800DFEC4, fn::team_corner_reach_step, 0x318},
        {func_800E01DC, fn::team_exchange_in_step, 0x208},
        {func_800E03E4, fn::team_exchange_out_step, 0x134},
        {func_800E0518, fn::team_take_over, 0x2D8},
    };
    // The span only points at the rows, so the array has to be static to outlive this call.
    return funcs;
}

} // namespace translated
