// The ring-edge moves, the flight, the corner dive and the corner climb by game address.
#include "match.hpp"

namespace translated {
std::span<const GameFunc> match_edge_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_800BB848, fn::flight_plan, 0x814},
        {func_800BC204, fn::flight_step, 0x240},
        {func_800BC444, fn::move_crash_end, 0x84},
        {func_800BC4C8, fn::move_hit_test, 0x2E0},
        {func_800BC7A8, fn::hit_counter_check, 0x234},
        {func_800BC9DC, fn::hit_apply, 0x478},
    };
    return funcs;
}
} // namespace translated
