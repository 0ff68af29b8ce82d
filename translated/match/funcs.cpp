// The match overlay's function table: its translated routines and the stand-ins of those not
// translated yet, merged into one list in ascending offset order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "match.hpp"

namespace translated {

namespace {
constexpr uint32_t kMatchVram = 0x80088000;

std::vector<FuncEntry> build_match_funcs() {
    std::vector<FuncEntry> funcs;
    for (const GameFunc& f : match_shell_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
    for (const GameFunc& f : match_standin_funcs()) funcs.push_back({f.func, f.vram - kMatchVram, f.size});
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
    };
    return funcs;
}

std::span<FuncEntry> match_section_funcs() {
    static std::vector<FuncEntry> funcs = build_match_funcs();
    return funcs;
}

} // namespace translated
