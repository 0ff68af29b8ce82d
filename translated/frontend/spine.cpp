// The front end's spine: the overlay entry, the outer loop that sets the front end up, runs frames
// until one asks to leave or restart and tears it down, the per-frame driver that dispatches to
// the intro or the menus, and the frame end that hands the frame to the graphics thread.
#include "fe.hpp"

namespace frontend {

using namespace game;

// entry: the main segment's overlay runner calls it; it returns when a match is to be played.
void fe_entry::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, fe_outer_loop, {}); }

// Passes of init, frames, shutdown; a negative frame result starts a new pass.
void fe_outer_loop::body(uint8_t* rdram, RegisterContext* ctx) {
    // Each pass pairs fe_init with fe_shutdown, whichever way it ends, so a restart sets up from
    // the beginning again and a return leaves nothing of the pass running.
    for (;;) {
        call(rdram, ctx, fe_init, {});
        call(rdram, ctx, fe_model_setup, {});
        int32_t r = 0;
        do {
            // Cleared before each frame, so the word reads 0 on entry to fe_frame; the nonzero
            // result that ends the loop is stored before the shutdown calls.
            rdram_write_u32(rdram, data::fe_exit_code, 0);
            r = int32_t(call(rdram, ctx, fe_frame, {}));
        } while (r == 0);
        rdram_write_u32(rdram, data::fe_exit_code, uint32_t(r));
        call(rdram, ctx, game::gfx_finish, {});
        call(rdram, ctx, fe_shutdown, {});
        // r cannot be 0 here: a positive value returns to the overlay entry, a negative one falls
        // through to the next fe_init.
        if (r > 0) return;
    }
}

void fe_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    rdram_write_u32(rdram, data::fe_intro_stage, 0);
    call(rdram, ctx, game::gfx_request_init, {frame_request(0), frame_request(1)});
    call(rdram, ctx, game::game_init, {480});
    call(rdram, ctx, game::controller_set_port_mask, {0xF});
    // The saved character records and roster edits are loaded only if db_entries_init answers
    // nonzero and the read of part 39 then answers 0. With a first answer of 0 the part is not
    // read at all, and the entries stay as they are.
    const int32_t built_now = int32_t(call(rdram, ctx, game::db_entries_init, {}));
    call(rdram, ctx, save_init, {});
    if (built_now != 0 && int32_t(call(rdram, ctx, save_read_part, {39})) == 0) {
        call(rdram, ctx, save_load_char_records, {});
        call(rdram, ctx, save_load_roster_edits, {});
    }
    // Both frame requests get the same view because fe_frame_end alternates between them; setting
    // up only one would leave every other frame with a different camera.
    for (uint32_t n = 0; n < 2; ++n)
        call(rdram, ctx, game::cam_setup_view,
             {frame_request(n), f32_bits(0.0f), f32_bits(400.0f), f32_bits(500.0f), f32_bits(0.0f), f32_bits(150.0f),
              f32_bits(0.0f)});
    const uint32_t stage = call(rdram, ctx, scene_stage_build, {data::fe_scene, data::fe_scene_root});
    call(rdram, ctx, game::node_update_world, {data::fe_scene_root});
    call(rdram, ctx, scene_blobs_build, {data::fe_scene, stage});
    call(rdram, ctx, img_cache_init, {});
    call(rdram, ctx, game::text_init, {});
    call(rdram, ctx, layout_init, {});
    call(rdram, ctx, anim_init, {});
    // The phase outlives a pass. fe_frame sets it to 0 on a restart, which brings the intro back,
    // while any nonzero value enters the menus directly.
    if (rdram_read_s32(rdram, game::data::fe_phase) != 0) {
        call(rdram, ctx, menu_phase_init, {});
    } else {
        call(rdram, ctx, anim_start_transition, {5, 5});
        call(rdram, ctx, intro_init, {});
    }
    call(rdram, ctx, menu_state_enter, {});
    call(rdram, ctx, layout_reset_backdrop, {});
    call(rdram, ctx, menu_update_node_tree, {});
    call(rdram, ctx, game::render_list_sort, {1});
    rdram_write_u32(rdram, game::data::intro_frames, 0);
    // The model view as the set-up expects it, and no key repeat carried over.
    rdram_write_u32(rdram, data::fe_view_character, uint32_t(-1));
    for (uint32_t a : {data::fe_view_slot, data::fe_view_zoom, data::fe_view_turn, data::fe_view_variant,
                       data::fe_view_variant_mask, data::fe_view_motion_arg})
        rdram_write_u32(rdram, a, 0);
    for (uint32_t i = 0; i < 5; ++i) rdram_write_u32(rdram, view_look(i), 0);
    rdram_write_u32(rdram, data::fe_view_motion, uint32_t(-1));
    rdram_write_u32(rdram, data::fe_view_cycle, 8);
    rdram_write_u32(rdram, data::fe_menu_pad_last, uint32_t(-1));
    for (uint32_t i = 0; i < kRepeatCountBytes; ++i) rdram_write_u8(rdram, data::fe_repeat_count + i, 0);
}

// -> frame result: 0 go on, positive leave, negative restart
void fe_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::fe_frame_step, uint32_t(kStep));
    rdram_write_u32(rdram, data::fe_half_step, uint32_t(kHalf));
    // Kept because the frame's own work can change the phase: the release and the frame end must
    // match the phase the frame started in, not the one it leaves behind.
    const int32_t start_phase = rdram_read_s32(rdram, game::data::fe_phase);
    call(rdram, ctx, fe_input_update, {});
    call(rdram, ctx, anim_frame_update, {0});
    int32_t r;
    if (rdram_read_s32(rdram, game::data::fe_phase) == 1) {
        r = int32_t(call(rdram, ctx, menu_phase_frame, {}));
    } else {
        const int32_t intro = int32_t(call(rdram, ctx, intro_frame, {}));
        // The intro's own answer is not the frame result; intro_timing takes it and decides r.
        r = int32_t(call(rdram, ctx, intro_timing, {uint32_t(intro)}));
    }
    // A negative phase overrides whatever r holds. With phase -1 and r 1, r becomes -1, so the
    // outer loop starts a new pass instead of returning.
    const bool restart = rdram_read_s32(rdram, game::data::fe_phase) < 0;
    if (restart) {
        // The next pass begins with the intro.
        rdram_write_u32(rdram, game::data::fe_phase, 0);
        rdram_write_u32(rdram, game::data::intro_frames, 0);
        r = -1;
    }
    if (restart || r != 0) {
        // Runs once per pass, since a nonzero result also ends the outer loop's frame loop.
        call(rdram, ctx, fe_phase_release, {uint32_t(start_phase)});
        if (r > 0 && start_phase == 1) {
            // The levels the match overlay plays at.
            call(rdram, ctx, fe_set_music_volume,
                 {uint32_t(int32_t(rdram_read_s8(rdram, game::data::game_options + game_option::music_level))), 1});
            call(rdram, ctx, fe_set_sfx_volume,
                 {uint32_t(int32_t(rdram_read_s8(rdram, game::data::game_options + game_option::sfx_level))), 1});
        }
    } else {
        // The pose gets the count from before the increment: with 7 stored, 8 is written and 7
        // passed on. A frame that leaves or restarts does not advance it.
        const uint32_t idle = rdram_read_u32(rdram, data::fe_idle_frames);
        rdram_write_u32(rdram, data::fe_idle_frames, idle + 1);
        call(rdram, ctx, scene_pose_update, {data::fe_scene, data::fe_scene_root, idle});
    }
    // Called on leaving frames too, after the release, so r goes along to let it skip work on what
    // is gone.
    call(rdram, ctx, fe_frame_end, {uint32_t(start_phase), uint32_t(r)});
    set_result_u32(ctx, uint32_t(r));
}

// (start phase)
void fe_phase_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t phase = gpr_s32(ctx, reg::a0);
    // Any phase other than 1 counts as the intro, the same split fe_frame makes.
    call(rdram, ctx, phase == 1 ? menu_phase_release : intro_release, {});
    call(rdram, ctx, img_cache_release_all, {});
    call(rdram, ctx, game::text_term, {});
    call(rdram, ctx, save_release, {});
    call(rdram, ctx, layout_shutdown, {});
}

// (start phase, frame result)
void fe_frame_end::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t phase = gpr_s32(ctx, reg::a0), r = gpr_s32(ctx, reg::a1);
    // The low bit picks one of the two requests, and the flip at the end of this function makes
    // the next frame use the other: index 0, then 1, then 0.
    const uint32_t request = frame_request(rdram_read_u32(rdram, data::fe_request_index) & 1);
    if (phase == 1) call(rdram, ctx, anim_panel_scroll_step, {});
    call(rdram, ctx, anim_camera_step, {request});
    call(rdram, ctx, game::node_update_world, {data::fe_scene_root});
    if (phase == 1) call(rdram, ctx, menu_update_node_tree, {});
    const uint32_t intro_stage = rdram_read_u32(rdram, data::fe_intro_stage);
    call(rdram, ctx, scene_blobs_update, {intro_stage});
    if (phase == 1) {
        // The menus update just the slot in view, with the stick applied first; the intro updates
        // all four slots.
        const uint32_t slot = rdram_read_u32(rdram, data::fe_view_slot);
        call(rdram, ctx, fe_model_view_stick, {slot});
        call(rdram, ctx, fe_model_slot_update, {slot});
    } else {
        for (uint32_t s = 0; s < 4; ++s) call(rdram, ctx, fe_model_slot_update, {s});
        call(rdram, ctx, game::fx_update, {});
    }
    call(rdram, ctx, game::render_list_sort, {1});
    call(rdram, ctx, menu_frame_end_nop, {});
    // The model updates and image loads below come after this wait, and the new request is handed
    // over last, once they are done.
    call(rdram, ctx, game::gfx_wait_idle, {});
    // The intro stage, not the phase, chooses the models to update. The intro's are left alone
    // when r is nonzero, because fe_phase_release has already run in that frame.
    if (rdram_read_u32(rdram, data::fe_intro_stage) != 0) {
        if (r == 0) call(rdram, ctx, fe_intro_models_update, {});
    } else {
        call(rdram, ctx, fe_menu_models_update, {});
    }
    call(rdram, ctx, img_cache_load_pending, {});
    call(rdram, ctx, game::gfx_frame_request, {request});
    rdram_write_u32(rdram, data::fe_request_index, rdram_read_u32(rdram, data::fe_request_index) ^ 1);
}

} // namespace frontend
