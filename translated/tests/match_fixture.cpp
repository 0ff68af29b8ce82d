/*
 * Runs the match overlay's routines in a test while their surroundings are replaced by recorders.
 * A call to a replaced address goes from the function registry to a trampoline, from there to the
 * current rig's dispatch, which writes the call down as text and then runs the test's action if
 * there is one. The registry and the current pointer are shared by the whole process, so one rig
 * may exist at a time. Its constructor sets up the registry, after which a test plants data, swaps
 * single addresses between recorded, spied and real, calls a routine and reads the recorded calls
 * back.
 */
#include "match_fixture.hpp"

#include "../main/sdk/sdk.hpp"
#include "../match/flow.hpp"
#include "../match/holds.hpp"
#include "../match/hud_anim.hpp"
#include "../match/victory.hpp"
#include "core_fixture.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace match_test {

// The trampolines receive just RDRAM and the registers, so this pointer is how they find the rig
// whose fakes apply. It is null while no rig exists, and a second rig made during the life of the
// first would take over its calls.
MatchRig* MatchRig::current = nullptr;

namespace {

using namespace match;

// One replaceable address and how its calls are written down. Some addresses have two rows because
// several groups of routines need them; this does no harm, since both rows lead to the same fake,
// but name_of takes the first row, so a change to a name or count has to be made there.
struct Known {
    // The key for everything else: registration, the fakes and the name lookup all go by this
    // address, so it must be the one the game code calls.
    uint32_t vram;
    // The name and the number of arguments to print. With a count of 0 the call is written as the
    // bare name and an empty pair of brackets. The name is free text and in some rows differs from
    // the constant beside it: move_corner_climb is recorded as move_grapple_sequence, and tests
    // must ask for the recorded one.
    Named named;
};
// Every address a fake may take: the services the overlay calls and the overlay's own routines.
constexpr Known kKnown[] = {
    {game::heap_alloc, {"heap_alloc", 1}},
    {game::heap_free, {"heap_free", 1}},
    {game::game_init, {"gfx_init", 1}},
    {game::node_init, {"node_init", 5}},
    {game::render_list_add, {"render_list_add", 1}},
    {game::node_light_vertices, {"node_light_vertices", 4}},
    {game::node_update_world, {"node_update_world", 1}},
    {game::render_list_sort, {"render_list_sort", 1}},
    {game::gfx_request_init, {"gfx_request_init", 2}},
    {game::gfx_frame_request, {"gfx_frame_request", 1}},
    {game::gfx_finish, {"gfx_finish", 0}},
    {game::sfx_set_volume, {"sfx_set_volume", 1}},
    {game::math_atan2, {"math_atan2", 0}},
    {game::controller_read, {"controller_read", 1}},
    {game::controller_set_port_mask, {"controller_set_port_mask", 1}},
    {game::rumble_reset_all, {"rumble_reset_all", 1}},
    {game::node_init_empty, {"node_init_empty", 6}},
    {game::node_create_from_asset, {"node_create_from_asset", 6}},
    {game::texture_load, {"texture_load", 3}},
    {game::node_set_display_list, {"node_set_display_list", 2}},
    {game::node_release_model, {"node_release_model", 2}},
    {game::cam_setup_view, {"cam_setup_view", 7}},
    {game::math_vec3_set, {"math_vec3_set", 4}},
    {game::fade_rect_update, {"fade_rect_update", 5}},
    {game::node_free_buffers, {"node_free_buffers", 1}},
    {game::model_group_load, {"model_group_load", 4}},
    {game::model_group_free, {"model_group_free", 3}},
    {game::node_attach_model_group, {"node_attach_model_group", 4}},
    {game::math_mtx_set_translation, {"math_mtx_set_translation", 4}},
    {game::math_mtx_rotate_y, {"math_mtx_rotate_y", 2}},
    {game::motion_slot_kind, {"motion_slot_kind", 1}},
    {game::motion_init, {"motion_init", 0}},
    {game::motion_term, {"motion_term", 0}},
    {game::wrestler_init, {"wrestler_init", 7}},
    {game::wrestler_update, {"wrestler_update", 3}},
    {game::wrestler_term, {"wrestler_term", 1}},
    {game::math_near_zero_2d, {"math_near_zero_2d", 0}},
    {game::sfx_stop_voice, {"sfx_stop_voice", 1}},
    {game::sfx_voice_busy_tick, {"sfx_voice_busy_tick", 0}},
    {game::music_request, {"music_request", 3}},
    {game::rumble_requests_init, {"rumble_requests_init", 0}},
    {game::rumble_requests_stop_all, {"rumble_requests_stop_all", 0}},
    {game::rumble_requests_update, {"rumble_requests_update", 1}},
    {game::fx_init, {"fx_init", 0}},
    {game::fx_update, {"fx_update", 0}},
    {game::fx_term, {"fx_term", 0}},
    {game::fx_project_corners, {"fx_project_corners", 0}},
    {game::fx_corner_value, {"fx_corner_value", 1}},
    {sdk::gu_random, {"gu_random", 0}},
    {sdk::os_bcopy, {"os_bcopy", 3}},
    {sdk::gu_mtx_cat_f, {"gu_mtx_cat_f", 3}},
    {sdk::gu_sinf, {"gu_sinf", 0}},
    {sdk::gu_cosf, {"gu_cosf", 0}},
    {game::db_entry_of_alt, {"db_entry_of_alt", 2}},
    {match_overlay_entry, {"match_overlay_entry", 0}},
    {match_main_loop, {"match_main_loop", 0}},
    {match_scene_init, {"match_scene_init", 2}},
    {match_scene_animate, {"match_scene_animate", 0}},
    {match_scene_term, {"match_scene_term", 0}},
    {match_scene_init_sides, {"match_scene_init_sides", 0}},
    {match_scene_swap_side_lists, {"match_scene_swap_side_lists", 0}},
    {match_scene_term_sides, {"match_scene_term_sides", 0}},
    {props_init, {"props_init", 0}},
    {props_term, {"props_term", 0}},
    {props_update, {"props_update", 0}},
    {hud_init, {"hud_init", 1}},
    {hud_draw_all, {"hud_draw_all", 1}},
    {hud_term, {"hud_term", 0}},
    {mtext_init, {"mtext_init", 0}},
    {mtext_term, {"mtext_term", 0}},
    {mtext_draw, {"mtext_draw", 0}},
    {pause_menu_init, {"pause_menu_init", 0}},
    {pause_menu_term, {"pause_menu_term", 0}},
    {pause_menu_update, {"pause_menu_update", 1}},
    {match_init_all, {"match_init_all", 0}},
    {match_draw_all, {"match_draw_all", 1}},
    {match_cleanup_all, {"match_cleanup_all", 0}},
    {match_slot_place_root, {"match_slot_place_root", 2}},
    {camera_track_slot, {"camera_track_slot", 2}},
    {match_scene_place_parts, {"match_scene_place_parts", 2}},
    {match_part_layer_select, {"match_part_layer_select", 4}},
    {camera_set_eye_target, {"camera_set_eye_target", 0}},
    {camera_get_eye, {"camera_get_eye", 3}},
    {camera_update, {"camera_update", 1}},
    {camera_approach, {"camera_approach", 2}},
    {camera_wrap_angle, {"camera_wrap_angle", 0}},
    {camera_mode_follow, {"camera_mode_follow", 0}},
    {camera_mode_pair, {"camera_mode_pair", 1}},
    {camera_mode_scripted, {"camera_mode_scripted", 1}},
    {screen_fade_in, {"screen_fade_in", 3}},
    {screen_fade_out, {"screen_fade_out", 3}},
    {match_clock_tick, {"match_clock_tick", 2}},
    {match_clock_set, {"match_clock_set", 3}},
    {act_camera_hints, {"act_camera_hints", 1}},
    {match_load_wrestler_data, {"match_load_wrestler_data", 0}},
    {match_phase_update, {"match_phase_update", 0}},
    {match_wrestler_state_bits, {"match_wrestler_state_bits", 0}},
    {match_end_from_pause, {"match_end_from_pause", 0}},
    {game::motion_start, {"motion_start", 2}},
    {game::motion_update, {"motion_update", 6}},
    {wrestler_set_action, {"wrestler_set_action", 2}},
    {wrestler_change_action, {"wrestler_change_action", 2}},
    {wrestler_set_motion, {"wrestler_set_motion", 3}},
    {wrestler_restart_motion, {"wrestler_restart_motion", 3}},
    {wrestler_apply_motion_end, {"wrestler_apply_motion_end", 1}},
    {wrestler_head_look, {"wrestler_head_look", 2}},
    {hud_target_changed, {"hud_target_changed", 2}},
    {random_chance, {"random_chance", 1}},
    {wrestler_move_by, {"wrestler_move_by", 2}},
    {act_try_side_hold, {"act_try_side_hold", 4}},
    {wrestler_hit_count_timer, {"wrestler_hit_count_timer", 2}},
    {wrestler_stray_timer, {"wrestler_stray_timer", 1}},
    {team_active_time_tick, {"team_active_time_tick", 1}},
    {wrestler_gauge_update, {"wrestler_gauge_update", 2}},
    {act_state_neutral, {"act_state_neutral", 0}},
    {wrestler_add_gauge, {"wrestler_add_gauge", 2}},
    // The pause menu, the text layer and the results, and what they call.
    {game::music_set_volume, {"music_set_volume", 1}},
    {game::music_get_volume, {"music_get_volume", 0}},
    {game::asset_info, {"asset_info", 2}},
    {game::asset_load, {"asset_load", 3}},
    {game::model_clear, {"model_clear", 1}},
    {game::gfx_draw_image, {"gfx_draw_image", 14}},
    {game::image_load_assets, {"image_load_assets", 3}},
    {game::model_free_buffers, {"model_free_buffers", 1}},
    {game::image_free, {"image_free", 1}},
    {game::gfx_vtx_set, {"gfx_vtx_set", 9}},
    {game::sfx_play, {"sfx_play", 1}},
    {game::math_mtx_mul, {"math_mtx_mul", 3}},
    {game::render_item_attach, {"render_item_attach", 2}},
    {os::osVirtualToPhysical, {"os_virtual_to_physical", 1}},
    {sdk::gu_look_at_f, {"gu_look_at_f", 10}},
    {sdk::gu_ortho_f, {"gu_ortho_f", 8}},
    {game::text_strcpy, {"text_strcpy", 2}},
    {game::text_copy_markup_inner, {"text_copy_markup_inner", 2}},
    {game::text_format_int, {"text_format_int", 3}},
    {game::text_image_get, {"text_image_get", 2}},
    {game::text_image_free, {"text_image_free", 1}},
    {game::db_entry_of, {"db_entry_of", 2}},
    {game::db_entry_name_of, {"db_entry_name_of", 2}},
    {game::db_current_name, {"db_current_name", 0}},
    {hud_draw_text_image, {"hud_draw_text_image", 2}},
    {mtext_fill_rect, {"mtext_fill_rect", 5}},
    {mtext_quad_init, {"mtext_quad_init", 1}},
    {mtext_quad_use_image, {"mtext_quad_use_image", 2}},
    {mtext_quad_place, {"mtext_quad_place", 11}},
    {mtext_copy_line, {"mtext_copy_line", 2}},
    {mtext_banner_init, {"mtext_banner_init", 0}},
    {mtext_banner_term, {"mtext_banner_term", 0}},
    {mtext_banner_draw, {"mtext_banner_draw", 1}},
    {mtext_banner_show, {"mtext_banner_show", 1}},
    {mtext_results_init, {"mtext_results_init", 0}},
    {mtext_results_term, {"mtext_results_term", 0}},
    {mtext_results_draw, {"mtext_results_draw", 1}},
    {mtext_copy_slot_name, {"mtext_copy_slot_name", 2}},
    {mtext_results_layout, {"mtext_results_layout", 0}},
    {mtext_results_build, {"mtext_results_build", 1}},
    {mtext_pick_comment_winner, {"mtext_pick_comment_winner", 1}},
    {mtext_pick_comment_other, {"mtext_pick_comment_other", 1}},
    {pause_panel_step, {"pause_panel_step", 2}},
    {pause_menu_draw_items, {"pause_menu_draw_items", 2}},
    // The HUD's and the props' services and routines.
    {game::model_clear, {"model_clear", 1}},
    {game::gfx_palette_to_grey, {"gfx_palette_to_grey", 2}},
    {game::image_load_assets, {"image_load_assets", 3}},
    {game::image_node_update, {"image_node_update", 4}},
    {game::model_free_buffers, {"model_free_buffers", 1}},
    {game::image_free, {"image_free", 1}},
    {game::gfx_palette_alpha_ramp, {"gfx_palette_alpha_ramp", 2}},
    {game::render_item_attach, {"render_item_attach", 2}},
    {game::math_mtx_mul, {"math_mtx_mul", 3}},
    {sdk::gu_look_at_f, {"gu_look_at_f", 10}},
    {sdk::gu_ortho_f, {"gu_ortho_f", 8}},
    {game::text_init, {"text_init", 0}},
    {game::text_term, {"text_term", 0}},
    {game::node_attach_model_part, {"node_attach_model_part", 4}},
    {game::gfx_vtx_set, {"gfx_vtx_set", 9}},
    {game::gfx_palette_shade_ramp, {"gfx_palette_shade_ramp", 2}},
    {game::math_mtx_rotate_xyz, {"math_mtx_rotate_xyz", 4}},
    {sdk::gu_mtx_xfm_f, {"gu_mtx_xfm_f", 7}},
    {os::osVirtualToPhysical, {"os_virtual_to_physical", 1}},
    {hud_sprite_node_init, {"hud_sprite_node_init", 1}},
    {hud_quad_head_dl, {"hud_quad_head_dl", 1}},
    {hud_quad_init, {"hud_quad_init", 2}},
    {hud_view_init, {"hud_view_init", 1}},
    {hud_quad_load_texture, {"hud_quad_load_texture", 4}},
    {hud_quad_use_image, {"hud_quad_use_image", 2}},
    {hud_draw_scaled_image, {"hud_draw_scaled_image", 12}},
    {hud_badges_init, {"hud_badges_init", 0}},
    {hud_title_update, {"hud_title_update", 0}},
    {hud_panels_update, {"hud_panels_update", 0}},
    {hud_panels_hide, {"hud_panels_hide", 0}},
    {hud_callouts_update, {"hud_callouts_update", 0}},
    {hud_banner_update, {"hud_banner_update", 0}},
    {prop_dl_load_ci4_texture, {"prop_dl_load_ci4_texture", 3}},
    {prop_node_set_dl, {"prop_node_set_dl", 4}},
    {prop_effect_start, {"prop_effect_start", 2}},
    {prop_effect_step, {"prop_effect_step", 1}},
    {prop_effect_tint, {"prop_effect_tint", 1}},
    {prop_apply, {"prop_apply", 4}},
    {props_reset_requests, {"props_reset_requests", 0}},
    {props_move_loose, {"props_move_loose", 0}},
    {props_apply_requests, {"props_apply_requests", 0}},
    {prop_hand_over, {"prop_hand_over", 2}},
    {prop_drop_pending, {"prop_drop_pending", 1}},
    {vec_from_angle, {"vec_from_angle", 3}},
    {wrestler_separate_from_others, {"wrestler_separate_from_others", 4}},
    {wrestler_clamp_to_area, {"wrestler_clamp_to_area", 4}},
    {wrestler_clamp_to_area_pair, {"wrestler_clamp_to_area_pair", 4}},
    {wrestler_style_motion_id, {"wrestler_style_motion_id", 3}},
    {act_mash_counter, {"act_mash_counter", 3}},
    {wrestler_select_move, {"wrestler_select_move", 3}},
    {wrestler_apply_end_posture, {"wrestler_apply_end_posture", 1}},
    {act_struggle_tick, {"act_struggle_tick", 2}},
    // The neutral, running and short states, what they call, and the forwarders' implementations.
    {act_walk_by_input, {"act_walk_by_input", 5}},
    {wrestler_turn_toward, {"wrestler_turn_toward", 6}},
    {act_switch_target, {"act_switch_target", 2}},
    {wrestler_health_regen_tick, {"wrestler_health_regen_tick", 2}},
    {act_state_side_turn, {"act_state_side_turn", 0}},
    {act_state_run, {"act_state_run", 0}},
    {act_state_rope_run, {"act_state_rope_run", 0}},
    {act_state_flinch, {"act_state_flinch", 0}},
    {act_state_solo_move, {"act_state_solo_move", 0}},
    {act_state_motion_then_idle, {"act_state_motion_then_idle", 0}},
    {act_neutral_try_a_corner, {"act_neutral_try_a_corner", 5}},
    {act_neutral_try_go_to_side, {"act_neutral_try_go_to_side", 4}},
    {act_neutral_try_cdown, {"act_neutral_try_cdown", 4}},
    {act_neutral_try_cdown_lying, {"act_lying_pair_cdown", 3}},
    {act_neutral_try_r, {"act_neutral_try_r", 4}},
    {act_neutral_try_corner, {"act_neutral_try_corner", 4}},
    {act_neutral_try_b, {"act_neutral_try_b", 4}},
    {act_neutral_try_a, {"act_neutral_try_a", 4}},
    {act_neutral_try_l, {"act_neutral_try_l", 4}},
    {act_neutral_try_stick, {"act_neutral_try_stick", 2}},
    {act_neutral_try_cup, {"act_neutral_try_cup", 4}},
    {team_update_stray_flag, {"team_update_stray_flag", 1}},
    {move_run_step, {"move_run_step", 3}},
    {move_run_edge_check, {"move_run_edge_check", 3}},
    {move_run_contact, {"move_run_contact", 5}},
    {act_hit_bystanders, {"act_hit_bystanders", 4}},
    {wrestler_step_along_side, {"wrestler_step_along_side", 1}},
    {act_chance_roll, {"act_chance_roll", 3}},
    {stats_count_move, {"stats_count_move", 3}},
    {stats_count_received, {"stats_count_received", 1}},
    {wrestler_select_common_move, {"wrestler_select_common_move", 2}},
    {act_apply_move_damage, {"act_apply_move_damage", 3}},
    {action_animation_number, {"action_animation_number", 2}},
    {wrestler_angle_to_corner, {"wrestler_angle_to_corner", 2}},
    {wrestler_move_speed, {"wrestler_move_speed", 3}},
    {move_getup_plain, {"move_getup_plain", 0}},
    {move_getup_hold_attack, {"move_getup_hold_attack", 0}},
    {move_corner_climb, {"move_grapple_sequence", 0}},
    {edge_move_175, {"edge_move_175", 0}},
    {edge_move_176, {"edge_move_176", 0}},
    {edge_move_177, {"edge_move_177", 0}},
    {edge_move_180, {"edge_move_180", 0}},
    {edge_move_178, {"edge_move_178", 0}},
    {edge_move_172, {"edge_move_172", 0}},
    {move_corner_dive, {"move_corner_dive", 0}},
    {act_fall_out_of_ring, {"act_fall_out_of_ring", 0}},
    {act_ring_exit, {"act_ring_exit", 0}},
    {act_ring_enter, {"act_ring_enter", 0}},
    {act_walk_out_by_octant, {"act_walk_out_by_octant", 0}},
    {act_walk_to_side, {"act_walk_to_side", 0}},
    {act_side_roll, {"act_side_roll", 0}},
    {act_walk_to_corner, {"act_walk_to_corner", 0}},
    {act_grapple_attempt, {"act_grapple_attempt", 0}},
    {act_grapple_attacker, {"act_grapple_attacker", 0}},
    {act_grapple_defender, {"act_grapple_defender", 0}},
    {act_lockup_leader, {"act_lockup_leader", 0}},
    {act_lockup_partner, {"act_lockup_partner", 0}},
    {act_charge_attacker, {"act_charge_attacker", 0}},
    {act_charge_defender, {"act_charge_defender", 0}},
    {move_strike_corner, {"move_strike_corner", 0}},
    {move_strike_chain, {"move_strike_chain", 0}},
    {move_strike_apron, {"move_strike_apron", 0}},
    {move_strike_charge, {"move_strike_charge", 0}},
    {move_strike_charged, {"move_strike_charged", 0}},
    {move_strike_at_runner, {"move_strike_at_runner", 0}},
    {move_strike_single, {"move_strike_single", 0}},
    {move_strike_ground, {"move_strike_ground", 0}},
    {move_strike_prop, {"move_strike_prop", 0}},
    {move_strike_hold_break, {"move_strike_hold_break", 0}},
    {move_struck_reaction, {"move_struck_reaction", 0}},
    {move_side_approach, {"move_side_approach", 0}},
    {move_side_approach_follow, {"move_side_approach_follow", 0}},
    {move_pair_throw, {"move_pair_throw", 0}},
    {move_hold_struggle, {"move_hold_struggle", 0}},
    {act_carry_attacker, {"act_carry_attacker", 0}},
    {act_carry_defender, {"act_carry_defender", 0}},
    {act_hold_holder, {"act_hold_holder", 0}},
    {act_hold_victim, {"act_hold_victim", 0}},
    {move_corner_sequence, {"move_corner_sequence", 0}},
    {move_thrown_sequence, {"move_thrown_sequence", 0}},
    {move_run_glide, {"move_run_glide", 0}},
    {move_common_strike, {"move_common_strike", 0}},
    {move_prop_search, {"move_prop_search", 0}},
    {strike_combo_attacker, {"strike_combo_attacker", 0}},
    {strike_combo_defender, {"strike_combo_defender", 0}},
    {move_flank_attacker, {"move_flank_attacker", 0}},
    {move_flank_defender, {"move_flank_defender", 0}},
    {move_surround_attacker, {"move_surround_attacker", 0}},
    {move_surround_defender, {"move_surround_defender", 0}},
    {carry_hold_holder_step, {"carry_hold_holder_step", 0}},
    {carry_hold_held_step, {"carry_hold_held_step", 0}},
    {grapple_hold_holder_step, {"grapple_hold_holder_step", 0}},
    {grapple_hold_held_step, {"grapple_hold_held_step", 0}},
    {team_corner_reach_step, {"team_corner_reach_step", 0}},
    {team_exchange_in_step, {"team_exchange_in_step", 0}},
    {team_exchange_out_step, {"team_exchange_out_step", 0}},
    {presentation_wait_step, {"presentation_wait_step", 0}},
    {presentation_step, {"presentation_step", 0}},
    // The HUD's counts, callouts, title and requests.
    {hud_callout_pop, {"hud_callout_pop", 7}},
    {hud_count_draw, {"hud_count_draw", 7}},
    {hud_callout_slide, {"hud_callout_slide", 5}},
    {hud_callout_long, {"hud_callout_long", 5}},
    {hud_title_arm, {"hud_title_arm", 0}},
    {hud_banner_show, {"hud_banner_show", 1}},
    {hud_banner_stop, {"hud_banner_stop", 0}},
    {hud_caption_show, {"hud_caption_show", 1}},
    {hud_banner_load_step, {"hud_banner_load_step", 0}},
    {wrestler_action70_hud_value, {"wrestler_action70_hud_value", 1}},
    {wrestler_gauge_for_hud, {"wrestler_gauge_for_hud", 3}},
    // The own-move, paired, situation, placed and turning states and what they call.
    {act_state_reversible_strike, {"act_state_reversible_strike", 0}},
    {act_state_short_pose, {"act_state_short_pose", 0}},
    {act_state_catch_runner, {"act_state_catch_runner", 0}},
    {act_state_run_edge_stop, {"act_state_run_edge_stop", 0}},
    {act_state_pair_attack, {"act_state_pair_attack", 0}},
    {act_state_pair_defend, {"act_state_pair_defend", 0}},
    {act_state_pair_attack_prev, {"act_state_pair_attack_prev", 0}},
    {act_state_pair_defend_glide, {"act_state_pair_defend_glide", 0}},
    {act_state_pair_attack_rev, {"act_state_pair_attack_rev", 0}},
    {act_state_pair_defend_rev, {"act_state_pair_defend_rev", 0}},
    {act_state_pair_attack_plain, {"act_state_pair_attack_plain", 0}},
    {act_state_pair_defend_plain, {"act_state_pair_defend_plain", 0}},
    {act_state_situation_attack, {"act_state_situation_attack", 0}},
    {act_state_situation_defend, {"act_state_situation_defend", 0}},
    {act_state_prop_take, {"act_state_prop_take", 0}},
    {act_state_prop_lose, {"act_state_prop_lose", 0}},
    {act_state_edge_attack, {"act_state_edge_attack", 0}},
    {act_state_edge_victim, {"act_state_edge_victim", 0}},
    {act_state_placed_attack, {"act_state_placed_attack", 0}},
    {act_state_placed_partner, {"act_state_placed_partner", 0}},
    {act_state_placed_victim, {"act_state_placed_victim", 0}},
    {act_state_side_attack, {"act_state_side_attack", 0}},
    {act_state_side_victim, {"act_state_side_victim", 0}},
    {act_state_turn_other, {"act_state_turn_other", 0}},
    {act_state_being_turned, {"act_state_being_turned", 0}},
    {move_pair_place_by_formation, {"move_pair_place_by_formation", 3}},
    {move_pair_follow_step, {"move_pair_follow_step", 5}},
    {move_pair_place_by_side, {"move_pair_place_by_side", 3}},
    {move_pair_turn_step, {"move_pair_turn_step", 2}},
    {act_hit_reaction, {"act_hit_reaction", 3}},
    {wrestler_glide_plan, {"wrestler_glide_plan", 2}},
    {wrestler_glide_step, {"wrestler_glide_step", 2}},
    {prop_launch, {"prop_launch", 3}},
    {move_stain_target, {"move_stain_target", 2}},
    {wrestler_clamp_to_area_in_motion, {"wrestler_clamp_to_area_in_motion", 6}},
    {act_pair_follow_up, {"act_pair_follow_up", 2}},
    {act_end_move, {"act_end_move", 1}},
    {act_end_to_neutral, {"act_end_to_neutral", 1}},
    {act_chance_knock_down, {"act_chance_knock_down", 2}},
    {wrestler_recenter_on_body, {"wrestler_recenter_on_body", 1}},
    // The damage, reaction, lying and guard states and what they call.
    {act_recovery_time, {"act_recovery_time", 3}},
    {wrestler_update_pose_side, {"wrestler_update_pose_side", 1}},
    {wrestler_change_action_reset, {"wrestler_change_action_reset", 2}},
    {vec_ring_side, {"vec_ring_side", 1}},
    {wrestler_get_health, {"wrestler_get_health", 1}},
    {dive_catch_check, {"act_notify_holder", 1}},
    {wrestler_place_on_apron_line, {"apron_snap", 1}},
    {game::sfx_play_for_wrestler, {"sfx_play_for_wrestler", 2}},
    {game::wrestler_apply_colour_tables, {"wrestler_apply_colour_tables", 1}},
    {act_state_lying, {"act_state_lying", 0}},
    {act_state_guard, {"act_state_guard", 0}},
    // The match flow, the update loop, the CPU AI, and what they call.
    {match_pin_reset, {"match_pin_reset", 1}},
    {match_countout_reset, {"match_countout_reset", 0}},
    {match_setup_wrestlers, {"match_setup_wrestlers", 0}},
    {match_idle, {"match_idle", 0}},
    {match_intro_sequencer, {"match_intro_sequencer", 0}},
    {match_pick_featured_slot, {"match_pick_featured_slot", 0}},
    {strike_memory_reset, {"strike_memory_reset", 1}},
    {wrestlers_update_all, {"wrestlers_update_all", 0}},
    {wrestler_input_and_dispatch, {"wrestler_input_and_dispatch", 0}},
    {wrestler_map_buttons, {"wrestler_map_buttons", 2}},
    {ai_init_slot, {"ai_init_slot", 1}},
    {ai_dispatch, {"ai_dispatch", 0}},
    {ai_action_class, {"ai_action_class", 2}},
    {ai_set_state, {"ai_set_state", 1}},
    {ai_set_state_now, {"ai_set_state_now", 1}},
    {ai_pick_state, {"ai_pick_state", 1}},
    {ai_perceive, {"ai_perceive", 0}},
    {ai_quadrant, {"ai_quadrant", 1}},
    {ai_measure_perceived, {"ai_measure_perceived", 0}},
    {ai_pick_value, {"ai_pick_value", 1}},
    {ai_pair_octant_buttons, {"ai_pair_octant_buttons", 0}},
    {ai_beh_choose, {"ai_beh_choose", 0}},
    {match_check_pin, {"match_check_pin", 0}},
    {match_check_countout, {"match_check_countout", 0}},
    {match_check_time_limit, {"match_check_time_limit", 0}},
    {match_check_flag_defeat, {"match_check_flag_defeat", 2}},
    {results_rate_match, {"results_rate_match", 0}},
    {wrestler_init_hit_radii, {"wrestler_init_hit_radii", 1}},
    {team_record_start_health, {"start_health_record", 0}},
    {game::wrestler_grey_palette, {"wrestler_grey_palette", 1}},
    {random_init, {"random_init", 1}},
    {random_draw, {"random_draw", 0}},
    {wrestler_copy_part_vectors, {"wrestlers_parts_refresh", 0}},
    {wrestler_motion_tick_all, {"wrestlers_post_update", 0}},
    {wrestler_action_dispatch, {"wrestler_action_dispatch", 0}},
    {wrestler_measure_to, {"wrestler_measure_to", 4}},
    {wrestler_reset_motion, {"wrestler_reset_motion", 1}},
    {hud_count_hide, {"hud_count_hide", 0}},
    {hud_digit_count_clear, {"hud_countout_reset", 0}},
    {vec_polar_xz, {"vec_polar_xz", 3}},
    {ai_beh_a_attack, {"ai_beh_a_attack", 0}},
    {ai_beh_stick_once, {"ai_beh_stick_once", 0}},
    // The end checks, the judgement, the queries and the rating, and what they call.
    {hud_pin_count_show, {"hud_count_show", 1}},
    {hud_digit_count_show, {"hud_countout_show", 1}},
    {hud_result_show, {"hud_fall_announce", 1}},
    {hud_announce_caption1, {"hud_near_fall", 0}},
    {hud_clock_show, {"hud_clock_show", 2}},
    {game::sfx_play_for_wrestler, {"sfx_play_for_wrestler", 2}},
    {match::match_end_fall, {"match_end_fall", 3}},
    {match::match_wrestler_out, {"match_wrestler_out", 1}},
    {match::match_team_handover, {"match_team_handover", 1}},
    {match::match_judge, {"match_judge", 1}},
    {match::match_result_debug, {"match_result_debug", 0}},
    {match::match_wrestler_in_danger, {"match_wrestler_in_danger", 1}},
    {match::results_split_sides, {"results_split_sides", 0}},
    {match::results_side_stat, {"results_side_stat", 1}},
    {wrestler_get_health, {"wrestler_get_health", 1}},
    {math_abs, {"math_abs", 1}},
    {act_find_hit_victim, {"act_find_hit_victim", 2}},
    {act_list_hit_candidates, {"act_list_hit_candidates", 3}},
    {prop_reach_circle, {"prop_reach_circle", 2}},
    {act_mark_hit_front, {"act_mark_hit_front", 2}},
    {act_mark_hit_behind, {"act_mark_hit_behind", 2}},
    {wrestler_set_action_reset, {"wrestler_set_action_reset", 2}},
    {act_strike_land, {"act_strike_land", 3}},
    {act_try_counter, {"act_try_counter", 2}},
    // The grapple routines and what they call.
    {grapple_contact_resolve, {"grapple_contact_resolve", 2}},
    {grapple_start_pair, {"grapple_start_pair", 2}},
    {grapple_try_double_team, {"grapple_try_double_team", 2}},
    {double_team_start, {"double_team_start", 4}},
    {grapple_attempt_find_target, {"grapple_attempt_find_target", 1}},
    {grapple_attempt_choose_motion, {"grapple_attempt_choose_motion", 4}},
    {grapple_setup_attacker, {"grapple_setup_attacker", 2}},
    {grapple_walk_attacker, {"grapple_walk_attacker", 2}},
    {grapple_setup_defender, {"grapple_setup_defender", 2}},
    {grapple_walk_defender, {"grapple_walk_defender", 2}},
    {grapple_wait_followup, {"grapple_wait_followup", 5}},
    {grapple_choose_followup, {"grapple_choose_followup", 3}},
    {grapple_check_counter, {"grapple_check_counter", 2}},
    {grapple_try_reversal, {"grapple_try_reversal", 3}},
    {wrestler_relative_facing, {"wrestler_relative_facing", 2}},
    {act_reaction_variant, {"act_reaction_variant", 2}},
    {wrestler_plan_step_to, {"wrestler_plan_step_to", 3}},
    {wrestler_clamp_to_area_with_point, {"wrestler_clamp_to_area_with_point", 6}},
    // The lock-up, the pair engine, the holds and the carries, and what they call.
    {hold_crawl_step, {"hold_crawl_step", 3}},
    {carry_choose_move, {"carry_choose_move", 2}},
    {carry_try_reversal, {"carry_try_reversal", 3}},
    {carry_hold_walk, {"carry_hold_walk", 4}},
    {hud_announce_caption0, {"hud_announce_caption0", 0}},
    {game::motion_event_list, {"motion_event_list", 1}},
    {act_struggle_tick_slow, {"act_struggle_tick_slow", 3}},
    {act_walk_pair_by_input, {"hold_pair_walk", 3}},
    {wrestler_curve_step, {"wrestler_curve_step", 2}},
    {wrestler_curve_setup, {"wrestler_curve_setup", 4}},
    {wrestler_clamp_to_area_with_curve, {"wrestler_clamp_to_area_with_curve", 5}},
    // The throws, the carried run and the props' moves, and what they call.
    {throw_hazard_setup, {"throw_hazard_setup", 3}},
    {throw_pair_place, {"throw_pair_place", 2}},
    {side_run_choose_dir, {"side_run_choose_dir", 3}},
    {prop_alloc, {"prop_alloc", 0}},
    {run_edge_check, {"run_edge_check", 3}},
    {wrestler_touch_in_front, {"wrestler_touch_in_front", 2}},
    {run_edge_occupied_dirs, {"run_edge_occupied_dirs", 2}},
    {input_dir8_index, {"input_dir8_index", 1}},
    {game::wrestler_paint_marks, {"wrestler_apply_colour_index", 2}},
    // The ring-edge moves, the flight, the corner dive and climb, and what they call.
    {move_hit_test, {"move_hit_test", 2}},
    {hit_counter_check, {"hit_counter_check", 2}},
    {hit_apply, {"hit_apply", 2}},
    {move_crash_end, {"move_crash_end", 1}},
    {flight_plan, {"flight_plan", 2}},
    {flight_step, {"flight_step", 2}},
    {corner_dive_select, {"corner_dive_select", 2}},
    {wrestler_relative_facing, {"wrestler_relative_facing", 2}},
    {move_run_edge_or_rope_snap, {"move_run_edge_or_rope_snap", 1}},
    {wrestler_corner_action_allowed, {"wrestler_corner_action_allowed", 2}},
    {team_partner_check, {"team_partner_check", 1}},
    {team_partner_action, {"team_partner_action", 1}},
    {team_partner_corner, {"team_partner_corner", 1}},
    {move_strike_keep_in_area, {"move_strike_keep_in_area", 1}},
    {strike_memory_update, {"strike_memory_update", 1}},
    {input_side_facing_check, {"input_side_facing_check", 2}},
    {wrestler_find_corner_in_range, {"wrestler_find_corner_in_range", 3}},
    {vec_in_range_xz, {"vec_in_range_xz", 4}},
    // The get-ups, the charge, the side approach, the strike combination and the flank attacks.
    {act_neutral_try_a_lying, {"act_neutral_try_a_lying", 3}},
    {vec_ray_to_ring_edge, {"vec_ray_to_ring_edge", 3}},
    {act_reaction_variant, {"act_reaction_variant", 2}},
};

// One function is generated for each table row. A registered function is not told at which address
// it was called, so a single shared recorder could not tell heap_alloc from heap_free; here the
// row number is built into the function and gives the address back.
template <size_t I>
void trampoline(uint8_t* rdram, RegisterContext* ctx) {
    // Needs a living rig, since current is followed without a check. The destructor therefore
    // takes the trampolines out of the registry before it clears the pointer.
    MatchRig::current->dispatch(kKnown[I].vram, rdram, ctx);
}
// Turns the list of row numbers 0, 1, 2 and so on into a map from address to trampoline. The
// numbers have to be template arguments, as an ordinary loop variable could not choose a template
// instance.
template <size_t... I>
std::map<uint32_t, TranslatedFunc> make_trampolines(std::index_sequence<I...>) {
    // For an address with two rows the map keeps one trampoline. Which one does not matter,
    // because both hand the same address to dispatch.
    return {{kKnown[I].vram, trampoline<I>}...};
}
// Builds the map on the first call and shares it between all rigs. It holds nothing that belongs
// to a single rig, so it can outlive each of them.
const std::map<uint32_t, TranslatedFunc>& trampolines() {
    // The length is taken from the table itself, so a new row gets its trampoline without any
    // other change here.
    static const auto t = make_trampolines(std::make_index_sequence<std::size(kKnown)>{});
    return t;
}

// Finds the overlay's own translated function for an address. It reads the overlay's function
// table and not the registry, so it gives the real routine even while a fake is registered in its
// place; spy and real both depend on that.
TranslatedFunc overlay_routine(uint32_t vram) {
    // The table stores offsets from the start of the overlay, so the base is added before
    // comparing with a full address. An address inside a routine matches nothing; just its entry
    // point does.
    for (const FuncEntry& e : translated::match_section_funcs())
        if (translated::kOverlayVram + e.offset == vram) return e.func;
    // Null means that the address lies outside the overlay's table. The constructor takes this as
    // the sign of a service that must be replaced.
    return nullptr;
}

// Copies the image word by word and leaves the rest of memory alone. Images can therefore be laid
// over one another, and where two share an address the later one wins.
void plant(zarn_test::RdramHarness& h, const zarn_test::GameImage& g) {
    for (const auto& [at, w] : g.words()) h.write_u32(at, w);
}

} // namespace

// Capital digits without prefix or leading zeros, the form in which arguments appear in recorded
// calls: 35 becomes 23 and 0 becomes 0. A negative number must be cast to 32 bits first, so -10
// reads FFFFFFF6. Tests build their expected calls with this same function, which keeps both sides
// alike.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Searches the table from the top and returns the first row for the address.
Named name_of(uint32_t vram) {
    for (const Known& k : kKnown)
        if (k.vram == vram) return k.named;
    // An address without a row gets a question mark and no arguments. Calls that arrive through
    // dispatch do not end here, since fake refuses such an address beforehand.
    return {"?", 0};
}

// Works from the general to the special: the overlay's real routines, then plain recorders for the
// services, then recorders with an action for the services whose answer the code depends on. The
// later steps replace the earlier ones at the same address, so their order matters. No match data
// is planted here; that is left to the test.
MatchRig::MatchRig() {
    // Set before anything is registered, so that no trampoline can be reached while the pointer is
    // still null.
    current = this;
    // The overlay's routines, then a recorder at every service.
    for (const FuncEntry& e : translated::match_section_funcs())
        zarn::register_function_at(translated::kOverlayVram + e.offset, e.func);
    // Overlay routines that have a row in the table stay real at this point. The row merely allows
    // a test to fake or spy on them later.
    for (const Known& k : kKnown)
        if (overlay_routine(k.vram) == nullptr) fake(k.vram);
    // Answers the same record whatever entry is asked for, so all wrestlers share one set of
    // database values.
    fake(game::db_entry_of_alt, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kDbEntry); });
    // A counting heap, render items from a pool of records, and the OS's address conversion.
    fake(game::heap_alloc,
         [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, heap.take(gpr_u32(ctx, reg::a0))); });
    // Goes to the same counting heap as the allocation, so blocks the code forgets to free stay in
    // its live list and a test can look for them there.
    fake(game::heap_free, [this](uint8_t*, RegisterContext* ctx) { heap.give(gpr_u32(ctx, reg::a0)); });
    // image_node_update gives a node its render item too (its list stays the test's business).
    for (uint32_t at : {game::render_item_attach, game::image_node_update})
        fake(at, [this](uint8_t*, RegisterContext* ctx) { attach_item(gpr_u32(ctx, reg::a0)); });
    fake(os::osVirtualToPhysical, [](uint8_t*, RegisterContext* ctx) {
        // Addresses from 0x80000000 up to 0xBFFFFFFF are the two directly mapped windows on
        // physical memory, and dropping the top three bits gives the physical address: 0x80300100
        // and 0xA0300100 both become 0x300100. Other values pass through unchanged.
        const uint32_t a = gpr_u32(ctx, reg::a0);
        set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
    });
    // Each of these five bytes holds its own offset, 0x34 at +0x34 for example, so a value that
    // turns up in a result tells which byte it was read from.
    for (uint32_t b = 0x32; b <= 0x36; ++b) h.write_u8(kDbEntry + b, uint8_t(b));
}

// Empties every address in the table, including those that had gone back to real code. A call made
// after the rig is gone then finds no function there instead of a trampoline without a rig. The
// next rig registers the overlay's routines afresh.
MatchRig::~MatchRig() {
    for (const Known& k : kKnown) zarn::register_function_at(k.vram, nullptr);
    current = nullptr;
}

// Puts a recorder at an address, with an optional action that can write memory or set the answer.
// Calling it again for the same address replaces the earlier action and turns recording back on,
// so quiet has to come after it.
void MatchRig::fake(uint32_t vram, Action action) {
    const auto t = trampolines().find(vram);
    // Trampolines exist just for the rows of kKnown, so a routine that a test wants to replace
    // needs a row there first. Failing loudly here is better than letting the real routine run
    // unnoticed.
    if (t == trampolines().end()) throw std::logic_error("no fake slot at " + hex(vram));
    // The entry is stored before the trampoline is registered, because dispatch expects to find
    // one for every call it receives.
    fakes_[vram] = {true, std::move(action)};
    zarn::register_function_at(vram, t->second);
}

// Hands out blocks one after another and does not reuse freed ones. A stale pointer to a freed
// block thus cannot match a later block by chance, and freeing twice stays visible. A request for
// 0 bytes does not move next, so the following block gets the same address.
uint32_t CountingHeap::take(uint32_t bytes) {
    const uint32_t block = next;
    // Compares with the space left instead of adding the request to next, since the sum of a very
    // large request could wrap round and look small.
    if (bytes > kEnd - next) throw std::runtime_error("the test heap is used up");
    // Rounds the size up to a multiple of 16, so blocks stay aligned if the first one is: 20 bytes
    // move next by 32, and 16 bytes by exactly 16.
    next += (bytes + 15u) & ~15u;
    // Keeps the size as it was asked for, not the rounded one, so a test can check what the code
    // requested.
    live[block] = bytes;
    return block;
}

// Takes a block back by striking it off the live list. The address must be the one take returned;
// a pointer into the middle of a block counts as unknown.
void CountingHeap::give(uint32_t block) {
    // Freeing a null pointer is accepted and leaves no trace in the faults.
    if (block == 0) return;
    // A wrong free is noted and not thrown, so the routine under test runs to its end and the test
    // can report all the faults together.
    if (live.erase(block) == 0) faults.push_back("freed twice or never taken: " + hex(block));
}

// Gives a scene node a blank render record, which stands in for the item the real service would
// attach. Code that fills in the item afterwards then has memory of its own to write to.
void MatchRig::attach_item(uint32_t node) {
    // A node that already has a record keeps it with its contents, so attaching twice neither
    // wipes the item nor uses up the pool.
    if (h.read_u32(node + game::scene_node::first_rec) != 0) return;
    // Checked before anything is written, so a full pool cannot spill into the memory behind it.
    // Records are not given back during the life of a rig, so a test that creates nodes over and
    // over can reach this limit.
    if (next_item_ + game::render_rec::kBytes > kItemPoolEnd) throw std::runtime_error("render item pool used up");
    // Cleared before the node points to it, so that fields the code has not set read as 0 whatever
    // was planted there earlier.
    h.fill(next_item_, game::render_rec::kBytes, 0);
    h.write_u32(node + game::scene_node::first_rec, next_item_);
    next_item_ += game::render_rec::kBytes;
}

// Stops a fake from being written down while its action and its answer stay in force; this keeps
// frequent calls out of the list. The address must have a fake at this moment, otherwise the
// lookup throws.
void MatchRig::quiet(uint32_t vram) { fakes_.at(vram).record = false; }

// Takes the recorder away and lets the overlay's own routine run again. It is meant for addresses
// inside the overlay: for a service the lookup gives null, which leaves the address with no
// function, and use is the way to install a real one there.
void MatchRig::real(uint32_t vram) {
    fakes_.erase(vram);
    zarn::register_function_at(vram, overlay_routine(vram));
}

// Installs a real routine from outside the overlay, such as a maths function, in place of its
// recorder. Its calls are no longer written down. An address that had no fake is fine as well,
// since erasing a missing entry does nothing.
void MatchRig::use(const Routine& routine) {
    // With the entry gone the old trampoline would fail its lookup, so the registration on the
    // next step has to follow at once.
    fakes_.erase(routine.vram);
    zarn_test::register_routine(routine);
}

// Picks the calls with the given names out of the recording, so a test can compare the ones it
// cares about and ignore the rest.
std::vector<std::string> MatchRig::calls_of(std::initializer_list<std::string> names) const {
    std::vector<std::string> out;
    // The outer loop goes over the calls, so the result is in the order in which they were made,
    // whatever the order of the names. The bracket is part of the comparison: act_state_run
    // matches act_state_run() but not act_state_run_edge_stop().
    for (const std::string& c : calls_)
        for (const std::string& n : names)
            if (c.rfind(n + "(", 0) == 0) out.push_back(c);
    return out;
}

// Every replaced call passes through here. It is written down before its action runs, so when a
// spied routine calls other recorded routines, the caller stands in the list ahead of the calls it
// made.
void MatchRig::dispatch(uint32_t vram, uint8_t* rdram, RegisterContext* ctx) {
    // A reference into the table of fakes that is still in use while the action runs. An action
    // may change other addresses, but it must not replace or remove the fake at its own.
    const Entry& e = fakes_.at(vram);
    if (e.record) {
        const Named n = name_of(vram);
        std::string s = std::string(n.name) + "(";
        // Arguments are printed as unsigned 32-bit words separated by commas. RDRAM is passed
        // along with the registers because a call can have more than four arguments, as
        // gfx_draw_image with 14 does, and the later ones are passed on the stack.
        for (unsigned i = 0; i < n.nargs; ++i) s += (i ? "," : "") + hex(arg_u32(rdram, ctx, i));
        calls_.push_back(s + ")");
    }
    // A fake answers 0 unless its action says otherwise.
    set_result_u32(ctx, 0);
    // Both the integer and the floating-point result are cleared, because the table does not say
    // which kind a routine returns. Without this the caller would read whatever an earlier call
    // had left in the register.
    set_result_f32(ctx, 0.0f);
    // Runs last, so an answer set by the action replaces the zeros. The argument registers still
    // hold what the caller passed.
    if (e.action) e.action(rdram, ctx);
}

// Records a routine and lets it do its real work, so its effects and its own calls take place as
// usual. The address needs both a row in kKnown and a routine in the overlay; a service has no
// routine of its own to run here.
void MatchRig::spy(uint32_t vram) {
    // Looked up now and kept in the action. Going through the registry at call time would find the
    // trampoline again and recurse without end.
    const TranslatedFunc own = overlay_routine(vram);
    fake(vram, [own](uint8_t* rdram, RegisterContext* ctx) { own(rdram, ctx); });
}

// Writes the setup of a match with two wrestlers in the given arena. This is data alone: no
// routine runs, so the test still has to call the one that reads it.
void plant_setup_two(zarn_test::RdramHarness& h, uint8_t arena) { plant(h, zarn_test::match_setup_two(arena)); }
void plant_setup_four(zarn_test::RdramHarness& h, uint8_t arena) { plant(h, zarn_test::match_setup_four(arena)); }
// Plants the tables that the overlay's routines read from RDRAM. Tests of such routines must call
// this or plant_for_actions before the first call, as the rig's constructor does not.
void plant_match_data(zarn_test::RdramHarness& h) { plant(h, zarn_test::match_data::overlay_data()); }

// The common starting point for tests of the action states: the overlay's data and the real
// trigonometry, while the other services stay recorders. Tests put their own records and fakes on
// top afterwards.
void plant_for_actions(MatchRig& rig, bool random) {
    plant_match_data(rig.h);
    // Follows the overlay's data, so its words win if the two images share an address.
    core_test::plant_shadow_rodata(rig.h);
    // A recorder would answer 0 for every angle, sine and cosine, so facing tests and steps along
    // a direction would all come out alike. Real maths makes positions and angles in the tests
    // mean something.
    rig.use(game::math_atan2);
    rig.use(sdk::gu_sinf);
    rig.use(sdk::gu_cosf);
    // This one has no row in kKnown, so it cannot be faked or recorded, and registering the real
    // routine is how it becomes available at all.
    rig.use(sdk::gu_sqrtf);
    // Without this gu_random keeps its recorder and answers 0 on each call, which makes the
    // results repeatable. A test can still give it an action of its own to choose the draws.
    if (random) rig.use(sdk::gu_random);
}

} // namespace match_test
