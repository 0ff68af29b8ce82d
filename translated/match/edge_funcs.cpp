// The ring-edge moves, the flight, the corner dive and the corner climb by game address.
#include "match.hpp"

namespace translated {
std::span<const GameFunc> match_edge_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_800BB120, fn::dive_catch_check, 0x214},
        {func_800BB334, fn::corner_dive_select, 0x514},
        {func_800BB848, fn::flight_plan, 0x814},
        {func_800BC204, fn::flight_step, 0x240},
        {func_800BC444, fn::move_crash_end, 0x84},
        {func_800BC4C8, fn::move_hit_test, 0x2E0},
        {func_800BC7A8, fn::hit_counter_check, 0x234},
        {func_800BC9DC, fn::hit_apply, 0x478},
        {func_800BCE54, fn::move_corner_climb, 0xF68},
        {func_800BDDBC, fn::edge_move_175, 0x45C},
        {func_800BE218, fn::edge_move_176, 0x290},
        {func_800BE4A8, fn::edge_move_177, 0x1DC},
        {func_800BE684, fn::edge_move_180, 0x1E4},
        {func_800BE868, fn::edge_move_178, 0x39C},
        {func_800BEC04, fn::edge_move_172, 0x518},
        {func_800BF11C, fn::move_corner_dive, 0xAA0},
    };
    return funcs;
}
} // namespace translated
