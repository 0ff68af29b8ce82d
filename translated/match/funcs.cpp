// The match overlay's function table: its translated routines and the stand-ins of those not
// translated yet, merged into one list in ascending offset order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "match.hpp"
#include "hud.hpp"
#include "flow.hpp"
#include "victory.hpp"
#include "holds.hpp"
#include "cpu.hpp"

namespace translated {

namespace {
constexpr uint32_t kMatchVram = 0x80088000;

std::vector<FuncEntry> build_match_funcs() {
    std::vector<FuncEntry> funcs;
    for (const GameFunc& f : match_shell_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_action_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_presentation_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_hud_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_props_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_library_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_state_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_hud_request_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_move_state_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_down_state_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_flow_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_victory_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_level_team_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_branch_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_hit_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_hit_reaction_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_strike_engine_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_grapple_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_lockup_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_pair_engine_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_submission_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_carry_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_pair_hold_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_throw_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_carried_run_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_prop_move_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_edge_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_strike_move_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_struck_reaction_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_getup_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_charge_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_side_approach_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_strike_combo_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_flank_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_cpu_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    std::stable_sort(funcs.begin(), funcs.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < funcs.size(); ++i) {
        if (funcs[i].offset == funcs[i - 1].offset) {
            // Two owners for one address is a build mistake, not something to resolve at run time.
            std::fprintf(stderr, "match overlay: two functions at 0x%08X\n", kMatchVram + funcs[i].offset);
            std::abort();
        }
    }
    return funcs;
}
} // namespace

std::span<const GameFunc> match_shell_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_80088000, fn::match_overlay_entry, 0x3C},
        {func_8008803C, fn::match_main_loop, 0x354},
        {func_80088390, fn::match_scene_init, 0x5CC},
        {func_8008895C, fn::match_scene_animate, 0x20},
        {func_8008897C, fn::match_scene_term, 0xDC},
        {func_80088A58, fn::match_scene_init_sides, 0x2A4},
        {func_80088CFC, fn::match_scene_swap_side_lists, 0x88},
        {func_80088D84, fn::match_scene_term_sides, 0x9C},
        {func_80094160, fn::match_init_all, 0x3D8},
        {func_80094538, fn::match_draw_all, 0x2FC},
        {func_80094834, fn::match_cleanup_all, 0xC8},
        {func_800948FC, fn::match_slot_place_root, 0x7C},
        {func_80094978, fn::camera_track_slot, 0x50},
        {func_800949C8, fn::match_scene_place_parts, 0xC8},
        {func_80094A90, fn::match_part_layer_select, 0x1C0},
        {func_80094C50, fn::camera_set_eye_target, 0x4C},
        {func_80094C9C, fn::camera_get_eye, 0x24},
        {func_80094CC0, fn::camera_update, 0xDC},
        {func_80094D9C, fn::camera_approach, 0x58},
        {func_80094DF4, fn::camera_wrap_angle, 0x74},
        {func_80094E68, fn::camera_mode_follow, 0x528},
        {func_80095390, fn::camera_mode_pair, 0x1250},
        {func_800965E0, fn::camera_mode_scripted, 0x828},
        {func_80096E08, fn::screen_fade_in, 0x98},
        {func_80096EA0, fn::screen_fade_out, 0x80},
        {func_80096F20, fn::match_clock_tick, 0x78},
        {func_80096F98, fn::match_clock_set, 0x20},
        // The action library.
        {func_80098700, fn::math_abs, 0x30},
        {func_80098730, fn::math_fabsf, 0x44},
        {func_80098774, fn::angle_wrap, 0x28},
        {func_8009879C, 0x8009879C, 0x10},
        {func_800987AC, fn::angle_add, 0x40},
        {func_800987EC, fn::angle_to_radians, 0x34},
        {func_80098820, 0x80098820, 0x10},
        {func_80098830, fn::radians_to_angle, 0x68},
        {func_80098898, fn::angle_to_octant, 0x30},
        {func_800988C8, 0x800988C8, 0x10},
        {func_800988D8, fn::vec_direction_octant, 0x80},
        {func_80098958, fn::angle_delta, 0x94},
        {func_800989EC, fn::vec_delta, 0x4C},
        {func_80098A38, fn::angle_of_vector, 0x58},
        {func_80098A90, fn::vec_length_2d, 0x4C},
        {func_80098ADC, fn::vec_polar_2d, 0x68},
        {func_80098B44, fn::vec_from_angle, 0x88},
        {func_80098BCC, fn::vec_step_xz, 0x78},
        {func_80098C44, fn::vec_polar_xz, 0xD0},
        {func_80098D14, fn::vec_polar_xy, 0xD0},
        {func_80098DE4, fn::vec_polar_yz, 0xD0},
        {func_80098EB4, fn::vec_in_range_xz, 0x74},
        {func_80098F28, fn::vec_in_range_xy, 0x74},
        {func_80098F9C, fn::wrestler_relative_facing, 0x120},
        {func_800990BC, fn::vec_rotate_offset, 0xF4},
        {func_800991B0, fn::vec_ellipse_radius, 0x120},
        {func_800992D0, fn::quad_spline_weights, 0xB4},
        {func_80099384, fn::random_init, 0xC8},
        {func_8009944C, fn::random_draw, 0x74},
        {func_800994C0, fn::random_chance, 0x58},
        {func_80099518, fn::random_lcg_next, 0x88},
        {func_800995A0, fn::wrestler_body_part, 0x54},
        {func_800995F4, fn::wrestler_add_body_part, 0x50},
        {func_80099644, fn::wrestler_get_health, 0x4C},
        {func_80099690, fn::wrestler_add_health, 0x118},
        {func_800997A8, fn::wrestler_health_regen_tick, 0x168},
        {func_80099910, fn::wrestler_add_gauge, 0x74},
        {func_80099984, fn::wrestler_gauge_update, 0x3C8},
        {func_80099D4C, fn::wrestler_gauge_for_hud, 0xA0},
        {func_8009C560, fn::wrestler_curve_setup, 0x2CC},
        {func_8009C82C, fn::wrestler_curve_step, 0x19C},
        {func_8009C9C8, fn::vec_ray_to_ring_edge, 0x348},
        {func_8009D174, fn::input_dir4_index, 0x5C},
        {func_8009D1D0, 0x8009D1D0, 0x10},
        {func_8009D1E0, fn::input_dir8_index, 0xDC},
        {func_8009D2BC, fn::input_diag_index, 0x6C},
        {func_8009D328, 0x8009D328, 0x10},
        {func_8009E4B8, fn::wrestler_find_corner_in_range, 0xB0},
        {func_8009EFD4, fn::vec_ring_side, 0x60},
    };
    return funcs;
}

std::span<FuncEntry> match_section_funcs() {
    static std::vector<FuncEntry> funcs = build_match_funcs();
    return funcs;
}

} // namespace translated
