// The match overlay's spine: the entry, the main loop that runs one match from set-up to its
// last frame, and the three dispatchers that set up, draw and release every in-match subsystem
// in a fixed order. Paced by the frame hand-shake at the end of every draw.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../match.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;

// Counted in loop frames. The frame that sets 60 already lowers it to 59, and the sixtieth frame
// finds 1 and raises kEndLeave instead of counting on.
constexpr uint32_t kExitCountdown = 60;
// The database entry's bytes wrestler_init takes, in its argument order.
constexpr uint32_t kEntryChoices[5] = {0x33, 0x32, 0x34, 0x35, 0x36};
constexpr uint32_t kSlots = 4;

// True when at least one of the given buttons is newly pressed; the port counts from 0.
bool pressed(const uint8_t* rdram, uint32_t port, uint16_t buttons) {
    return (rdram_read_u16(rdram, pad_rec(port) + game::pad_rec::pressed) & buttons) != 0;
}

// One frame of the loop, the set-up and the exit are told in this order.
void loop_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t st) {
    call(rdram, ctx, game::controller_read, {0});
    // This is the pause state stored by the previous frame. While it is nonzero neither the fades
    // nor the match phase advance.
    if (s16(rdram, st + loop::pause) == 0) {
        // A match that ends while the cover still falls closes at once: the two fades would
        // otherwise undo each other's step every frame and the loop never end.
        if (s16(rdram, st + loop::start_fade) != 0 &&
            (rdram_read_u8(rdram, data::match_state_flags) & kEndLeave) == 0) {
            call(rdram, ctx, screen_fade_out, {255, 255, 255});
            // The fade's result is kept as the flag itself, so the opening fade stops being called
            // once it returns 0.
            w16(rdram, st + loop::start_fade, int32_t(result(ctx)));
        }
        // The closing fade runs once per frame until it returns 0. That frame sets leave, skips
        // the phase update and is still drawn before the loop ends.
        if ((rdram_read_u8(rdram, data::match_state_flags) & kEndLeave) != 0) {
            call(rdram, ctx, screen_fade_in, {255, 255, 255});
            if (result(ctx) == 0) w16(rdram, st + loop::leave, 1);
        }
        if (s16(rdram, st + loop::leave) == 0) call(rdram, ctx, match_phase_update);
    }

    // The menu gets the holder chosen in the previous frame, so a press of Start opens it one
    // frame later. The state it returns applies to this frame's drawing and to the next frame's
    // match update.
    call(rdram, ctx, pause_menu_update, {uint32_t(int32_t(s16(rdram, st + loop::holder)))});
    const int16_t pause = int16_t(result(ctx));
    w16(rdram, st + loop::pause, pause);
    // States 2 and above take the menu away from its holder. State 3 also asks match_overlay_entry
    // for another match, and both 3 and 4 start the exit countdown.
    if (pause >= 2) w16(rdram, st + loop::holder, 0);
    if (pause == 3) w16(rdram, data::replay_flag, 1);
    if (pause == 3 || pause == 4) w16(rdram, st + loop::countdown, kExitCountdown);

    const int16_t countdown = s16(rdram, st + loop::countdown);
    const int16_t holder = s16(rdram, st + loop::holder);
    // The order of these branches matters: a running countdown blocks the menu altogether, and
    // while someone holds the menu no other pad can take it.
    if (countdown != 0) {
        if (countdown >= 2)
            w16(rdram, st + loop::countdown, countdown - 1);
        else
            rdram_write_u8(rdram, data::match_state_flags, rdram_read_u8(rdram, data::match_state_flags) | kEndLeave);
    } else if (holder != 0) {
        // Only the holder's pad closes the menu; the menu then plays its closing animation.
        if (holder >= 1 && holder <= 4 && pressed(rdram, uint32_t(holder - 1), kButtonB | kButtonStart))
            w16(rdram, st + loop::holder, 0);
    } else if (s16(rdram, st + loop::start_fade) == 0 &&
               (rdram_read_u8(rdram, data::match_state_flags) & kEndLeave) == 0 &&
               s16(rdram, data::hud_pause_blocked) == 0) {
        // The lowest slot wins; port 0 wins over every slot.
        for (int32_t slot = 3; slot >= 0; --slot) {
            const int32_t p = rdram_read_s32(rdram, game::data::slot_pad + 4 * uint32_t(slot));
            // A pad word outside the four ports names no pad to read.
            if (p >= 1 && p <= 4 && pressed(rdram, uint32_t(p - 1), kButtonStart)) w16(rdram, st + loop::holder, p);
        }
        if (pressed(rdram, 0, kButtonStart)) w16(rdram, st + loop::holder, 1);
    }

    call(rdram, ctx, match_draw_all, {uint32_t(int32_t(pause))});

    // Until the HUD stops blocking the pause, track 0 is requested. The track is then chosen once:
    // the arena mode, plus 19 when the fourth slot has a character, so mode 2 gives 2 or 21.
    if (s16(rdram, st + loop::music_started) == 0) {
        if (s16(rdram, data::hud_pause_blocked) == 0) {
            w16(rdram, st + loop::music_started, 1);
            const int32_t track = rdram_read_u8(rdram, game::data::arena_mode) +
                                  (rdram_read_s32(rdram, game::data::slot_character + 12) != -1 ? 19 : 0);
            w16(rdram, st + loop::track, track);
        }
    } else if (s16(rdram, data::hud_requests_blocked) != 0) {
        // Once the music has started, blocked HUD requests switch to track 14 and shorten the ramp
        // from 30 to 8.
        w16(rdram, st + loop::track, 14);
        w16(rdram, st + loop::ramp, 8);
    }
    // The request is repeated each frame with the current values, so a change of track or volume
    // needs no call of its own.
    call(rdram, ctx, game::music_request,
         {uint32_t(int32_t(s16(rdram, st + loop::track))), uint32_t(int32_t(s16(rdram, st + loop::ramp))),
          uint32_t(int32_t(rdram_read_s8(rdram, game::data::music_volume)))});
}

} // namespace

// By the MIPS calling convention a leading float argument goes in f12 and a float result comes
// back in f0.
float call_f_f(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, float a) {
    set_fpr_f32(ctx, 12, a);
    call(rdram, ctx, vram, {});
    return fpr_f32(ctx, 0);
}

// Two leading floats go in f12 and f14 and still use up the places of a0 and a1. Further arguments
// are given as raw words, floats among them as bits; at most four are passed on.
void call_ff(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, float a, float b,
             std::initializer_list<uint32_t> rest) {
    set_fpr_f32(ctx, 12, a);
    set_fpr_f32(ctx, 14, b);
    // The integer registers a0, a1 stay unused; the rest start at a2.
    uint32_t words[8] = {0, 0};
    uint32_t n = 2;
    for (uint32_t v : rest) words[n++] = v;
    // call takes a braced list whose length is fixed when compiled, so each argument count needs
    // its own case.
    switch (n) {
    case 2: call(rdram, ctx, vram, {0, 0}); break;
    case 3: call(rdram, ctx, vram, {0, 0, words[2]}); break;
    case 4: call(rdram, ctx, vram, {0, 0, words[2], words[3]}); break;
    case 5: call(rdram, ctx, vram, {0, 0, words[2], words[3], words[4]}); break;
    default: call(rdram, ctx, vram, {0, 0, words[2], words[3], words[4], words[5]}); break;
    }
}

uint32_t bounded_list(const uint8_t* rdram, uint32_t word_at, uint32_t bytes, const char* what) {
    // word_at is the address of a pointer, not of the list. The list is accepted only if all its
    // bytes fit in game memory from there on; null is reported like a bad address, and callers
    // take 0 to mean no list.
    const uint32_t at = rdram_read_u32(rdram, word_at);
    if (at != 0 && game::rdram_room(at) >= bytes) return at;
    std::fprintf(stderr, "[krv][match] %s list at %08X is outside game memory; left out\n", what, at);
    return 0;
}

void match_overlay_entry::body(uint8_t* rdram, RegisterContext* ctx) {
    do {
        // Cleared before each run, so another match follows only if the menu asked for it during
        // this one.
        w16(rdram, data::replay_flag, 0);
        call(rdram, ctx, match_main_loop);
    } while (s16(rdram, data::replay_flag) != 0);
}

void match_main_loop::body(uint8_t* rdram, RegisterContext* ctx) {
    // The loop's state lives in a frame on the game's stack, whose contents are undefined until
    // the fields are set one by one below.
    StackFrame frame(ctx, loop::kBytes);
    const uint32_t st = frame.at(0);
    // Starts at 1 because match_init_all leaves the screen covered in white; loop_frame removes
    // the cover.
    w16(rdram, st + loop::start_fade, 1);
    w16(rdram, st + loop::music_started, 0);
    w16(rdram, st + loop::ramp, 30);
    w16(rdram, st + loop::track, 0);
    w16(rdram, st + loop::pause, 0);
    w16(rdram, st + loop::holder, 0);
    w16(rdram, st + loop::countdown, 0);
    w16(rdram, st + loop::leave, 0);

    call(rdram, ctx, game::rumble_reset_all, {0});
    call(rdram, ctx, game::controller_set_port_mask, {15});
    call(rdram, ctx, match_load_wrestler_data);
    call(rdram, ctx, match_init_all);
    call(rdram, ctx, pause_menu_init);
    call(rdram, ctx, game::sfx_set_volume, {uint32_t(int32_t(rdram_read_s8(rdram, game::data::sfx_volume)))});

    // At least one frame runs, and leave is tested only after a frame has been drawn in full.
    do loop_frame(rdram, ctx, st);
    while (s16(rdram, st + loop::leave) == 0);

    // Nonzero only when the match was left through the pause menu; the result is then wiped.
    if (s16(rdram, st + loop::countdown) != 0) rdram_write_u32(rdram, game::data::result_word, 0);
    call(rdram, ctx, game::rumble_reset_all, {1});
    call(rdram, ctx, game::controller_read, {0});
    for (int i = 0; i < 3; ++i) call(rdram, ctx, game::sfx_stop_voice, {0});
    call(rdram, ctx, pause_menu_term);
    call(rdram, ctx, match_cleanup_all);
}

void match_init_all::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x28);
    // On for arena mode 9 alone; match_cleanup_all switches it off again.
    rdram_write_u16(rdram, game::data::grey_mode, rdram_read_u8(rdram, game::data::arena_mode) == 9 ? 1 : 0);
    call(rdram, ctx, game::game_init, {480});
    call(rdram, ctx, game::gfx_request_init, {frame_request(0), frame_request(1)});
    call(rdram, ctx, game::motion_init);
    int32_t count = 0;
    // Counted before the scene and HUD are set up, since both are given the number.
    for (uint32_t slot = 0; slot < kSlots; ++slot) count += slot_used(rdram, slot) ? 1 : 0;
    w16(rdram, data::match_participant_count, count);

    // The six values are the eye at (0, 400, 500) and the target at (0, 150, 0). The first two go
    // in float registers and the other four as bits.
    call_ff(rdram, ctx, camera_set_eye_target, 0.0f, 400.0f, {fbits(500.0f), fbits(0.0f), fbits(150.0f), fbits(0.0f)});
    // The two frame requests are used in turn, so each needs a valid view before its first frame.
    for (uint32_t parity = 0; parity < 2; ++parity) {
        call(rdram, ctx, game::cam_setup_view,
             {frame_request(parity), rdram_read_u32(rdram, data::cam_eye), rdram_read_u32(rdram, data::cam_eye + 4),
              rdram_read_u32(rdram, data::cam_eye + 8), rdram_read_u32(rdram, data::cam_target),
              rdram_read_u32(rdram, data::cam_target + 4), rdram_read_u32(rdram, data::cam_target + 8)});
    }
    call(rdram, ctx, game::math_vec3_set, {data::scene_light_pos, fbits(0.0f), fbits(400.0f), fbits(0.0f)});

    w16(rdram, data::cam_cue, 0);
    rdram_write_f32(rdram, data::cam_framing_size, 16.0f);
    const float start[6] = {0.0f, 400.0f, 400.0f, 0.0f, 0.0f, 0.0f};
    // Current and wanted camera values start out equal, leaving no difference to make up at the
    // first update.
    for (uint32_t i = 0; i < 6; ++i) {
        rdram_write_f32(rdram, data::cam_current + 4 * i, start[i]);
        rdram_write_f32(rdram, data::cam_wanted + 4 * i, start[i]);
    }

    call(rdram, ctx, game::fx_init);
    call(rdram, ctx, match_scene_init, {uint32_t(count), rdram_read_u8(rdram, game::data::arena)});
    call(rdram, ctx, props_init);
    call(rdram, ctx, game::fx_project_corners);

    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        if (!slot_used(rdram, slot)) continue;
        // The pause scan reads only the four ports; say so once for a pad word beyond them.
        if (const int32_t p = rdram_read_s32(rdram, game::data::slot_pad + 4 * slot); p < 0 || p > 4)
            std::fprintf(stderr, "[krv][match] slot %u: pad word %d names no controller port; it cannot pause\n", slot,
                         p);
        // Clears what the last match left in the record, before match_slot_place_root reads the
        // position and angle from it.
        for (uint32_t w = 0; w < kCamSlotBytes; w += 4) rdram_write_u32(rdram, cam_slot(slot) + w, 0);
        const int32_t character = rdram_read_s32(rdram, game::data::slot_character + 4 * slot);
        call(rdram, ctx, game::db_entry_of_alt,
             {uint32_t(character), rdram_read_u32(rdram, game::data::slot_variant + 4 * slot)});
        const uint32_t e = result(ctx);
        // A character without a database entry in game memory gets the first of each choice.
        uint32_t choice[5] = {0, 0, 0, 0, 0};
        // The whole entry must fit in game memory before its bytes are read; otherwise the zeros
        // above stand and the wrestler is still created.
        if (game::rdram_room(e) >= game::db_entry::kBytes) {
            for (uint32_t i = 0; i < 5; ++i) choice[i] = rdram_read_u8(rdram, e + kEntryChoices[i]);
        } else {
            std::fprintf(stderr, "[krv][match] character %d has no database entry (%08X); first choices used\n",
                         character, e);
        }
        call(rdram, ctx, game::wrestler_init,
             {slot, uint32_t(int32_t(int16_t(character))), choice[0], choice[1], choice[2], choice[3], choice[4]});
        // The order is fixed: the root's local matrix is written first, the world matrices are
        // derived from it, and then the wrestler is updated.
        call(rdram, ctx, match_slot_place_root, {slot_models(slot), cam_slot(slot)});
        call(rdram, ctx, game::node_update_world, {slot_models(slot)});
        call(rdram, ctx, game::wrestler_update, {slot, fbits(90.0f), fbits(0.0f)});
    }

    // Level and rectangle both start at full white, so the set-up stays hidden until the opening
    // fade.
    w16(rdram, data::screen_fade_level, 255);
    call(rdram, ctx, game::node_init, {data::screen_fade_node, 5, fbits(0.0f), fbits(0.0f), fbits(0.0f)});
    call(rdram, ctx, game::fade_rect_update, {data::screen_fade_node, 255, 255, 255, 255});
    call(rdram, ctx, game::node_update_world, {data::screen_fade_node});
    call(rdram, ctx, game::rumble_requests_init);
    call(rdram, ctx, hud_init, {uint32_t(count) & 0xFFu});
    call(rdram, ctx, mtext_init);
}

// (pause state)
void match_draw_all::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t pause = int16_t(gpr_u32(ctx, reg::a0));
    StackFrame frame(ctx, 0x28);
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        if (!slot_used(rdram, slot)) continue;
        call(rdram, ctx, camera_track_slot, {cam_slot(slot), slot});
        call(rdram, ctx, game::motion_slot_kind, {slot});
        const int32_t k = gpr_s32(ctx, reg::v0);
        // A cue is set only while none is pending, so the lowest slot wins within a frame. Kinds 0
        // and 8 to 11 raise none. Slot 1 with kind 3 gives 22 in the low byte and 2 above it: 22 +
        // 512 = 534.
        if (s16(rdram, data::cam_cue) == 0 && k != 0 && (k < 8 || k > 11))
            w16(rdram, data::cam_cue, (k + 19) | int32_t((slot + 1) << 8));
    }
    // Runs after the slot loop, so it works with this frame's positions and cue.
    call(rdram, ctx, camera_update, {uint32_t(int32_t(pause))});
    const uint32_t parity = rdram_read_u32(rdram, data::match_frame_parity);
    call(rdram, ctx, game::cam_setup_view,
         {frame_request(parity), rdram_read_u32(rdram, data::cam_eye), rdram_read_u32(rdram, data::cam_eye + 4),
          rdram_read_u32(rdram, data::cam_eye + 8), rdram_read_u32(rdram, data::cam_target),
          rdram_read_u32(rdram, data::cam_target + 4), rdram_read_u32(rdram, data::cam_target + 8)});
    call(rdram, ctx, game::fx_project_corners);
    call(rdram, ctx, game::sfx_voice_busy_tick);
    // The voice tick above runs even when paused; only the change of the side textures stops. The
    // mask lets one frame in eight through.
    if (result(ctx) != 0 && pause == 0 && (rdram_read_u32(rdram, data::match_frame_counter) & 7u) == 0)
        call(rdram, ctx, match_scene_animate);

    // One wrestler's vertex lighting is refreshed per frame, in turn.
    const uint32_t count = uint16_t(s16(rdram, data::match_participant_count));
    // n counts the used slots, not the slot numbers, so gaps do no harm. With slots 0 and 2 in
    // use, frame 5 gives 5 % 2 = 1 and lights slot 2.
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        if (!slot_used(rdram, slot)) continue;
        call(rdram, ctx, match_scene_place_parts, {slot_models(slot), slot});
        call(rdram, ctx, game::wrestler_update, {slot, fbits(90.0f), fbits(0.0f)});
        // The zero test must come first, as the remainder by 0 is undefined.
        if (count != 0 && rdram_read_u32(rdram, data::match_frame_counter) % count == n)
            call(rdram, ctx, game::node_light_vertices,
                 {slot_models(slot), data::scene_light_pos, rdram_read_u8(rdram, data::light_gain),
                  rdram_read_u8(rdram, data::light_base)});
        ++n;
    }
    // Effects and props stand still during a pause, while the wrestlers above are still updated.
    if (pause == 0) {
        call(rdram, ctx, game::fx_update);
        call(rdram, ctx, props_update);
    }
    // The two values are merged with a bitwise or, so the argument is nonzero if either the pause
    // or the HUD block is set.
    call(rdram, ctx, game::rumble_requests_update,
         {uint32_t(int32_t(pause) | int32_t(s16(rdram, data::hud_requests_blocked)))});
    // Sorting comes after match_scene_place_parts, which changes the nodes' layers each frame.
    call(rdram, ctx, game::render_list_sort, {1});
    call(rdram, ctx, hud_draw_all, {uint32_t(int32_t(pause))});
    call(rdram, ctx, mtext_draw);
    // Uses the same parity the view was set up with; the switch to the other request comes only
    // afterwards.
    call(rdram, ctx, game::gfx_frame_request, {frame_request(parity)});
    // Only the parity's low bit is used, so a stray value from the data cannot pick a third record.
    rdram_write_u32(rdram, data::match_frame_parity, (parity & 1u) ^ 1u);
    rdram_write_u32(rdram, data::match_frame_counter, rdram_read_u32(rdram, data::match_frame_counter) + 1);
}

void match_cleanup_all::body(uint8_t* rdram, RegisterContext* ctx) {
    // Graphics work is finished first, ahead of the calls below that free models and buffers.
    call(rdram, ctx, game::gfx_finish);
    // The used slots are asked for again here, so they must still be those for which
    // match_init_all created wrestlers.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (slot_used(rdram, slot)) call(rdram, ctx, game::wrestler_term, {slot});
    call(rdram, ctx, props_term);
    call(rdram, ctx, game::node_free_buffers, {data::screen_fade_node});
    call(rdram, ctx, game::rumble_requests_stop_all);
    call(rdram, ctx, match_scene_term);
    call(rdram, ctx, game::fx_term);
    call(rdram, ctx, game::motion_term);
    call(rdram, ctx, hud_term);
    call(rdram, ctx, mtext_term);
    rdram_write_u16(rdram, game::data::grey_mode, 0);
}

} // namespace match
