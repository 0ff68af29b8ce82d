// The match camera: an eye and a target that the frame's view is built from, one tracking record
// per wrestler, the choice of mode each frame, and the three modes (a group seen from one side
// of the ring, a pair cut between numbered shots, a cue's scripted shot around one wrestler).
// The modes work in a frame whose z axis is the render world's negated.
#include <cmath>
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

// Turns the tracked positions of the wrestlers into an eye and a target each frame.
// camera_track_slot fills one record per slot, and camera_update then picks one of three modes
// from the participant count and the pending cue. A mode works out wanted values, and
// approach_and_set eases or copies them into the current values and passes those to
// camera_set_eye_target, which stores the final view. Framing size, shot numbers, frame counters
// and angles live in game memory between frames, so a mode depends on what the previous frame left
// there. Records must be tracked before the update for the view to match the poses.
struct Six {
    float v[6]; // eye x, y, z, target x, y, z
};

// The wanted and the current view share this layout of six consecutive floats, so index i means
// the same component in both blocks.
Six load6(const uint8_t* rdram, uint32_t at) {
    Six s;
    for (uint32_t i = 0; i < 6; ++i) s.v[i] = rd_f(rdram, at + 4 * i);
    return s;
}
void store6(uint8_t* rdram, uint32_t at, const Six& s) {
    for (uint32_t i = 0; i < 6; ++i) rdram_write_f32(rdram, at + 4 * i, s.v[i]);
}

double k(const uint8_t* rdram, uint32_t at) { return read_f64(rdram, at); }

// Kept unsigned, so the remainders taken by the callers cannot be negative: random % 5 gives 0 to
// 4.
uint32_t random(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, sdk::gu_random);
    return result(ctx);
}
bool near_zero(uint8_t* rdram, RegisterContext* ctx, float a, float b) {
    call_ff(rdram, ctx, game::math_near_zero_2d, a, b);
    return result(ctx) != 0;
}
float atan2_xz(uint8_t* rdram, RegisterContext* ctx, float x, float z) {
    call_ff(rdram, ctx, game::math_atan2, x, z);
    return fpr_f32(ctx, 0);
}
float wrap(uint8_t* rdram, RegisterContext* ctx, float a) { return call_f_f(rdram, ctx, camera_wrap_angle, a); }
float sinf_(uint8_t* rdram, RegisterContext* ctx, float a) { return call_f_f(rdram, ctx, sdk::gu_sinf, a); }
float cosf_(uint8_t* rdram, RegisterContext* ctx, float a) { return call_f_f(rdram, ctx, sdk::gu_cosf, a); }
int32_t motion_kind(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    call(rdram, ctx, game::motion_slot_kind, {slot});
    return gpr_s32(ctx, reg::v0);
}

// Moves the current values toward the wanted ones (or copies them on a jump) and hands the
// current eye and target on.
void approach_and_set(uint8_t* rdram, RegisterContext* ctx, bool jump) {
    // The six components ease independently, each by its own call. A jump copies the raw words, so
    // the current values equal the wanted ones exactly.
    for (uint32_t i = 0; i < 6; ++i) {
        if (jump)
            rdram_write_u32(rdram, data::cam_current + 4 * i, rdram_read_u32(rdram, data::cam_wanted + 4 * i));
        else
            call(rdram, ctx, camera_approach, {data::cam_wanted + 4 * i, data::cam_current + 4 * i});
    }
    const Six c = load6(rdram, data::cam_current);
    // The callee takes eye x and y in f12 and f14, the next two values in registers and the last
    // two from the stack, so a frame has to be open before the call.
    StackFrame frame(ctx, 0x18);
    call_ff(rdram, ctx, camera_set_eye_target, c.v[0], c.v[1],
            {fbits(c.v[2]), fbits(c.v[3]), fbits(c.v[4]), fbits(c.v[5])});
}

// Record x is already mirrored by camera_track_slot, but record z is not yet in the modes' frame:
// the modes negate it whenever they build a position from it.
float rec_x(const uint8_t* rdram, uint32_t slot) { return rd_f(rdram, cam_slot(slot) + cam_slot_rec::x); }
float rec_y(const uint8_t* rdram, uint32_t slot) { return rd_f(rdram, cam_slot(slot) + cam_slot_rec::y); }
float rec_z(const uint8_t* rdram, uint32_t slot) { return rd_f(rdram, cam_slot(slot) + cam_slot_rec::z); }
// The pose's root part (part record 0): its value that selects the closer view, and its facing.
float pose_closer(const uint8_t* rdram, uint32_t slot) { return rd_f(rdram, game::pose_at(int32_t(slot), 0) + 0x10); }
float pose_facing(const uint8_t* rdram, uint32_t slot) { return rd_f(rdram, game::pose_at(int32_t(slot), 0) + 0x78); }

// The direction of the view from the target to the eye, wrapped.
float view_angle(uint8_t* rdram, RegisterContext* ctx, const Six& s) {
    // Eye minus target, so the angle tells on which side of the target the eye stands. Height
    // plays no part.
    return wrap(rdram, ctx, atan2_xz(rdram, ctx, s.v[0] - s.v[3], s.v[2] - s.v[5]));
}

// A difference of angles corrected once into the range its mode allows.
float correct(const uint8_t* rdram, float diff, uint32_t above, uint32_t above_fix, uint32_t below,
              uint32_t below_fix) {
    // Both angles come in wrapped, so their difference is less than about one turn either way and
    // one correction is applied at most. A difference exactly on a limit is left alone.
    if (double(diff) > k(rdram, above)) return float(double(diff) - k(rdram, above_fix));
    if (double(diff) < k(rdram, below)) return float(double(diff) + k(rdram, below_fix));
    return diff;
}

} // namespace

// (f12 eye x, f14 eye y, eye z, target x, target y, target z)
void camera_set_eye_target::body(uint8_t* rdram, RegisterContext* ctx) {
    const float ex = fpr_f32(ctx, 12), ey = fpr_f32(ctx, 14);
    const float ez = bits_f32(arg_u32(rdram, ctx, 2)), tx = bits_f32(arg_u32(rdram, ctx, 3));
    const float ty = bits_f32(arg_u32(rdram, ctx, 4)), tz = bits_f32(arg_u32(rdram, ctx, 5));
    rdram_write_f32(rdram, data::cam_eye, ex);
    rdram_write_f32(rdram, data::cam_eye + 4, ey);
    // Leaves the modes' frame for the render world: an eye z of 430 is stored as -430. Eye and
    // target must both be flipped, or the view direction would be wrong.
    rdram_write_f32(rdram, data::cam_eye + 8, -ez);
    rdram_write_f32(rdram, data::cam_target, tx);
    rdram_write_f32(rdram, data::cam_target + 4, ty);
    rdram_write_f32(rdram, data::cam_target + 8, -tz);
}

// (x out, y out, z out)
void camera_get_eye::body(uint8_t* rdram, RegisterContext* ctx) {
    // Copies the stored words to the addresses in a0, a1 and a2. The z handed out is therefore the
    // render world's, already negated.
    for (uint32_t i = 0; i < 3; ++i)
        rdram_write_u32(rdram, gpr_u32(ctx, reg::a0 + i), rdram_read_u32(rdram, data::cam_eye + 4 * i));
}

// (camera record, slot)
void camera_track_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1);
    // The comparison is unsigned, so a negative slot is refused as well. The record then keeps its
    // previous position.
    if (slot > 3) {
        std::fprintf(stderr, "[krv][match] camera: slot %d has no pose to track\n", gpr_s32(ctx, reg::a1));
        return;
    }
    // Position comes from part 1 of the pose, while the facing and the closer-view value are read
    // from part 0.
    const uint32_t part = game::pose_at(int32_t(slot), 1) + game::bone_rec::world_centre;
    // Only x changes sign here. The modes negate z themselves, so flipping it here too would
    // mirror the picture.
    rdram_write_f32(rdram, rec + cam_slot_rec::x, -rd_f(rdram, part));
    rdram_write_f32(rdram, rec + cam_slot_rec::y, rd_f(rdram, part + 4));
    rdram_write_f32(rdram, rec + cam_slot_rec::z, rd_f(rdram, part + 8));
}

// (pause state)
void camera_update::body(uint8_t* rdram, RegisterContext* ctx) {
    // While paused nothing moves, and a pending cue stays in memory for the first frame after the
    // pause.
    if (int16_t(gpr_u32(ctx, reg::a0)) != 0) return;
    const int16_t n = s16(rdram, data::match_participant_count);
    int32_t cue = s16(rdram, data::cam_cue);
    const int32_t number = cue & kCueNumber;
    // With three or more participants, cues below 32 are overruled by the group view. Number 31
    // still gives the group view, while 32 with slot bits reaches the scripted mode and 32 without
    // them the pair mode.
    if (n >= 3 && number < 32) {
        call(rdram, ctx, camera_mode_follow);
        w16(rdram, data::cam_scripted_last, 0);
    } else if (number >= 20 && (cue & kCueSlot) != 0) {
        // The first scripted frame after another mode is flagged, so the scripted mode chooses its
        // shot afresh even when the number equals the last one it played.
        if (s16(rdram, data::cam_scripted_last) == 0) {
            cue |= kCueFirstFrame;
            w16(rdram, data::cam_cue, cue);
        }
        call(rdram, ctx, camera_mode_scripted, {uint32_t(int32_t(int16_t(cue)))});
        // A scripted cue is used up each frame, so the shot lasts only as long as the cue is
        // written again. The other two branches leave the cue as it is.
        w16(rdram, data::cam_cue, 0);
        w16(rdram, data::cam_scripted_last, 1);
    } else {
        call(rdram, ctx, camera_mode_pair, {uint32_t(int32_t(int16_t(cue)))});
        w16(rdram, data::cam_scripted_last, 0);
    }
}

// (wanted, current)
void camera_approach::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t wanted = gpr_u32(ctx, reg::a0), current = gpr_u32(ctx, reg::a1);
    const float w = rd_f(rdram, wanted), c = rd_f(rdram, current);
    // The step is a fixed share of the remaining gap, so movement slows as it closes. With a share
    // of one quarter, for example, current 100 and wanted 60 would give a step of 10 and a new
    // value of 90.
    const float step = float(k(rdram, data::cam_approach_fraction) * double(c - w));
    // Once the step falls below the threshold the value lands on the wanted one; otherwise it
    // would creep toward it without arriving.
    rdram_write_f32(rdram, current, std::fabs(double(step)) >= k(rdram, data::cam_snap_threshold) ? c - step : w);
}

// (f12 angle) -> f0 the angle in 0 .. full turn
void camera_wrap_angle::body(uint8_t* rdram, RegisterContext* ctx) {
    float a = fpr_f32(ctx, 12);
    const double turn = k(rdram, data::cam_full_turn);
    if (!(turn > 0.0) || !std::isfinite(turn)) {
        // A turn of no size would never end the walk below; the angle stays as it is.
        set_result_f32(ctx, a);
        return;
    }
    if (!std::isfinite(a)) {
        // An endless or undefined angle faces the start of the turn rather than looping for ever.
        set_result_f32(ctx, 0.0f);
        return;
    }
    // A huge angle is brought near the turn first: a float that big does not change by a turn.
    if (std::fabs(double(a)) > 64.0 * turn) a = float(std::fmod(double(a), turn));
    while (double(a) > turn) a = float(double(a) - turn);
    while (a < 0.0f) a = float(double(a) + turn);
    // The loops test strictly, so an angle of exactly one full turn is returned unchanged and not
    // as 0.
    set_result_f32(ctx, a);
}

// Three or four wrestlers framed from one side of the ring.
void camera_mode_follow::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, match_wrestler_state_bits);
    const uint32_t v = result(ctx) & 0xFFFFu;
    // Bit n of the mask selects slot n. Under the rule flag the low bits of the state are used
    // directly; otherwise bits 6 to 9 are inverted, so a set bit leaves a slot out. A state of
    // 0x40 gives 0x380, shifted to 0xE: slots 1, 2 and 3.
    const uint32_t mask = (rdram_read_u16(rdram, game::data::rule_flags) & kRuleOneAgainstRest) ? v : (v ^ 0x3C0u) >> 6;
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0, sum_y = 0;
    int32_t count = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        if (!(mask & (1u << slot)) || !slot_used(rdram, slot)) continue;
        const float x = rec_x(rdram, slot), z = rec_z(rdram, slot);
        // The first wrestler found sets the bounds. Starting from the zeros would always draw the
        // ring's middle into the box.
        if (count == 0) {
            min_x = max_x = x;
            min_z = max_z = z;
        } else {
            min_x = std::fmin(min_x, x), max_x = std::fmax(max_x, x);
            min_z = std::fmin(min_z, z), max_z = std::fmax(max_z, z);
        }
        sum_y += rec_y(rdram, slot);
        ++count;
    }
    // With nobody selected there is nothing to frame: the wanted values stay.
    if (count != 0) {
        // The middle of the bounding box, not the average position, so two wrestlers close
        // together do not pull the view from a third. Height is averaged.
        float cx = (min_x + max_x) / 2.0f, cz = -(min_z + max_z) / 2.0f, h = sum_y / float(count);
        float e =
            float(k(rdram, data::cam_follow_size_scale) *
                  std::fmax(k(rdram, data::cam_follow_width_weight) * double(max_x - min_x), double(max_z - min_z)));
        // A group this spread out gets a fixed wide view of the ring's middle. Once the size has
        // settled at 14, the eye is 300 + 560 = 860 high and 400 + 1400 = 1800 out.
        if (e >= 9.0f) {
            e = 14.0f;
            cx = cz = 0.0f;
            h = 150.0f;
        }
        float s = rd_f(rdram, data::cam_framing_size);
        // Size is eased separately from the eye and target, so a sudden spread of the group does
        // not change the zoom at once.
        s = float(double(s) - k(rdram, data::cam_follow_size_smoothing) * double(s - e));
        rdram_write_f32(rdram, data::cam_framing_size, s);
        float ey = 300.0f + 40.0f * s, ez = cz + 400.0f + 100.0f * s;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            if (!(mask & (1u << slot)) || !slot_used(rdram, slot)) continue;
            const double limit = k(rdram, slot == 0 ? data::cam_follow_depth_limit0 : data::cam_follow_depth_limit);
            // Record z is the negated depth, so a large value means the side away from the eye.
            // The view then rises and moves in to look down more steeply; the break applies this
            // once, however many wrestlers qualify.
            if (pose_closer(rdram, slot) == 0.0f && double(rec_z(rdram, slot)) >= limit) {
                cz += 50.0f;
                ey += 200.0f;
                ez -= 200.0f;
                break;
            }
        }
        const Six c = load6(rdram, data::cam_current);
        Six w = load6(rdram, data::cam_wanted);
        // Eye and target share the same x, so cx serves for the eye too. Ground movement under 80
        // keeps the old wanted eye and target x and z, eye height included, which keeps small
        // steps from shaking the view.
        const float ddx = c.v[0] - cx, ddz = c.v[2] - ez;
        if (std::sqrt(ddx * ddx + ddz * ddz) >= 80.0f) {
            w.v[0] = cx, w.v[1] = ey, w.v[2] = ez;
            w.v[3] = cx, w.v[5] = cz;
        }
        const float ty = h - 10.0f * s;
        // Target height has its own dead zone of 40, so a lift or a fall is followed even when the
        // ground position is held.
        if (std::fabs(c.v[4] - ty) >= 40.0f) w.v[4] = ty;
        store6(rdram, data::cam_wanted, w);
    }
    approach_and_set(rdram, ctx, false);
}

// (cue): slots 0 and 1 framed, cut between numbered shots.
void camera_mode_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t cue = int16_t(gpr_u32(ctx, reg::a0));
    const bool jump = (cue & kCueJump) != 0;
    const float ax = rec_x(rdram, 0), ay = rec_y(rdram, 0), az = rec_z(rdram, 0);
    const float bx = rec_x(rdram, 1), by = rec_y(rdram, 1), bz = rec_z(rdram, 1);
    const float dx = std::fabs(ax - bx), dy = std::fabs(ay - by), dz = std::fabs(az - bz);
    // Takes the x gap only when depth is small beside it; otherwise the depth gap sets the size.
    const float axis = double(dz) < k(rdram, data::cam_pair_axis_ratio) * double(dx) ? dx : dz;
    const float d = std::sqrt(dx * dx + dz * dz);
    float mx = (ax + bx) / 2.0f, my = (ay + by) / 2.0f, mz = -(az + bz) / 2.0f;

    const float q = float(double(axis) * k(rdram, data::cam_pair_size_scale));
    float target_size;
    // Three steps of size: 13 and up gives 17 and centres the view on the ring, 5 up to 13 gives
    // 8, and below 5 the height gap decides between 4 and 2.
    if (q >= 13.0f) {
        target_size = 17.0f;
        mx = 0.0f, my = 150.0f, mz = 0.0f;
    } else if (q >= 5.0f) {
        target_size = 8.0f;
    } else {
        target_size = double(dy) >= k(rdram, data::cam_pair_height_gap) ? 4.0f : 2.0f;
    }
    float s = rd_f(rdram, data::cam_framing_size);
    // A jump takes the new size at once. Easing it would leave a zoom running after the cut.
    s = jump ? target_size : float(double(s) - k(rdram, data::cam_pair_size_smoothing) * double(s - target_size));
    rdram_write_f32(rdram, data::cam_framing_size, s);

    // True as soon as either wrestler fails the near-zero test for the ring's middle. Several
    // shots below use it to raise the eye.
    const bool away = !near_zero(rdram, ctx, ax, az) || !near_zero(rdram, ctx, bx, bz);

    int32_t shot = s16(rdram, data::cam_pair_shot);
    if (cue == 0) {
        // The two kinds are combined bit by bit, so the tests below see the union: kinds 8 and 1
        // together count as 9.
        const int32_t kind = motion_kind(rdram, ctx, 0) | motion_kind(rdram, ctx, 1);
        if (kind == 0) {
            shot = 0;
            w16(rdram, data::cam_pair_shot_running, 0);
        } else if (s16(rdram, data::cam_pair_shot_running) == 0) {
            // Marks the choice as made. Until both kinds return to 0, later frames only count, so
            // the random shot is not drawn again in the middle of a motion.
            w16(rdram, data::cam_pair_shot_running, 1);
            w16(rdram, data::cam_shot_frames, 0);
            if (kind <= 8) {
                const int32_t last = s16(rdram, data::cam_last_random_shot);
                // Draws from 7 to 11 until the result differs from the last random shot, so the
                // same one does not come twice running.
                do shot = 7 + int32_t(random(rdram, ctx) % 5);
                while (shot == last);
                w16(rdram, data::cam_last_random_shot, shot);
                if (kind == 8) {
                    call(rdram, ctx, act_camera_hints, {0});
                    const uint32_t h0 = result(ctx);
                    call(rdram, ctx, act_camera_hints, {1});
                    const uint32_t h1 = result(ctx);
                    if (((h0 | h1) & 0x10u) != 0) {
                        if (shot == 10) shot = 13;
                        const bool first = (h0 & 0x10u) != 0;
                        const float hinted = first ? ax : bx, other = first ? bx : ax;
                        // Points from the other wrestler toward the hinted one in x. The depth gap
                        // is an absolute value, so shot 13 ends up on the hinted side and never
                        // behind the pair.
                        rdram_write_f32(rdram, data::cam_pair_angle, atan2_xz(rdram, ctx, hinted - other, -dz));
                    } else {
                        w16(rdram, data::cam_pair_shot_running, 0); // the choice is made again next frame
                    }
                }
                // Wrestlers too far apart for a close shot get the default view. The running flag
                // stays set, so this holds for the rest of the motion.
                if (kind < 8 && double(d) > k(rdram, data::cam_pair_motion_distance)) shot = 0;
            } else if (kind == 9) {
                shot = 15 + int32_t(random(rdram, ctx) % 4);
            } else {
                shot = 0;
            }
        } else {
            w16(rdram, data::cam_shot_frames, rdram_read_u16(rdram, data::cam_shot_frames) + 1);
        }
    } else if (s16(rdram, data::cam_pair_shot_running) != 0 && (cue & kCueNumber) == shot) {
        w16(rdram, data::cam_shot_frames, rdram_read_u16(rdram, data::cam_shot_frames) + 1);
    } else {
        shot = cue & kCueNumber;
        w16(rdram, data::cam_pair_shot_running, 1);
        w16(rdram, data::cam_shot_frames, 0);
    }
    // Stored before the switch on purpose: shot 12 and the settling test further down overwrite it
    // with the shot for the next frame.
    w16(rdram, data::cam_pair_shot, shot);

    // The shot's wanted eye and target; unlisted target values stay the midpoint.
    Six n{{0, 0, 0, mx, my, mz}};
    float &ex = n.v[0], &ey = n.v[1], &ez = n.v[2];
    const auto eye = [&](float x, float y, float z) { ex = x, ey = y, ez = z; };
    switch (shot) {
    case 1: eye(mx - 380.0f, 300.0f, mz + 380.0f); break;
    case 2: eye(mx - 600.0f, 500.0f, mz + 600.0f); break;
    case 3: eye(mx - 700.0f, 800.0f, mz + 700.0f); break;
    case 4: eye(mx - 100.0f, away ? 400.0f : 130.0f, mz + 300.0f); break;
    case 5: {
        eye(-500.0f, 500.0f, -500.0f);
        n.v[3] = 0.0f, n.v[4] = 200.0f, n.v[5] = 0.0f;
        // Writing the current view as well makes it equal to the new one, so the swing below finds
        // no difference and the approach has nothing to cover.
        store6(rdram, data::cam_current, n); // a cut
        break;
    }
    case 6: eye(250.0f, 350.0f, 250.0f); break;
    case 7: eye(mx + 100.0f, my + 300.0f, mz + 200.0f); break;
    case 8: eye(mx + 400.0f, away ? 300.0f : 200.0f, mz); break;
    case 9: eye(mx - 400.0f, away ? 300.0f : 150.0f, mz + 100.0f); break;
    case 10: eye(mx, away ? 400.0f : 130.0f, mz + 300.0f); break;
    // Near the ring's middle the eye drops as the pair rises: a midpoint height of 150 puts it at
    // 550.
    case 11: eye(mx, away ? 400.0f : 700.0f - my, mz + 100.0f); break;
    case 12:
        // A lifted pair is seen from below. At a midpoint height of 130 the eye is only 50 high
        // and 170 out.
        if (!away && my > 120.0f)
            eye(mx + 10.0f, 180.0f - my, mz + 300.0f - my);
        else
            eye(mx + 10.0f, 400.0f, mz + 100.0f);
        // The shot gives way from the next frame on; the counter goes on.
        if (rdram_read_u16(rdram, data::cam_shot_frames) >= 41)
            w16(rdram, data::cam_pair_shot, 7 + int32_t(random(rdram, ctx) % 5));
        break;
    case 13: {
        const float a = rd_f(rdram, data::cam_pair_angle);
        // Sine goes with x and cosine with z. For a hinted offset of 30 and a depth gap of 40, the
        // sine is 0.6 and the cosine -0.8, so the eye stands 180 to the side and 240 out.
        eye(mx + 300.0f * sinf_(rdram, ctx, a), away ? 400.0f : 130.0f, mz - 300.0f * cosf_(rdram, ctx, a));
        break;
    }
    case 14:
        // Follows slot 1 alone. Eye and target share x, and the eye stays 20 in front of the
        // target; it sinks as the wrestler rises.
        eye(bx, 50.0f - by, 50.0f - bz);
        n.v[3] = bx, n.v[4] = by, n.v[5] = 30.0f - bz;
        break;
    case 15:
        if (my >= 230.0f)
            eye(mx + 200.0f, 120.0f, mz + 200.0f);
        else
            eye(mx, 400.0f, mz + 400.0f);
        break;
    case 16: eye(mx, my + 400.0f, mz + 200.0f); break;
    case 17:
        // The eye takes one of three fixed places by the midpoint's position, so it changes side
        // only when the pair crosses an axis.
        if (mz >= 0.0f)
            eye(0.0f, 150.0f, 430.0f);
        else if (mx >= 0.0f)
            eye(430.0f, 150.0f, 0.0f);
        else
            eye(-430.0f, 150.0f, 0.0f);
        break;
    case 18:
        if (my < 230.0f)
            eye(mx >= 0.0f ? 480.0f : -480.0f, 120.0f, mz + 150.0f);
        else
            eye(mx >= 0.0f ? 430.0f : -430.0f, 600.0f, mz >= 0.0f ? 430.0f : -430.0f);
        break;
    default: { // 0, 19 and above
        float px = mx, pz = mz;
        if (!near_zero(rdram, ctx, mx, mz)) {
            px = float(double(mx) * k(rdram, data::cam_pair_target_pull));
            pz = float(double(mz) * k(rdram, data::cam_pair_target_pull));
        }
        // The framing size sets both height and distance: at size 2 the eye is 380 high and 510
        // out from the target.
        eye(px, 300.0f + 40.0f * s, pz + 350.0f + 80.0f * s);
        n.v[3] = px, n.v[5] = pz;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const double limit = k(rdram, slot == 0 ? data::cam_pair_depth_limit0 : data::cam_pair_depth_limit1);
            // The same correction as in the group view for a wrestler on the far side, with a
            // separate limit for each slot and applied once at most.
            if (pose_closer(rdram, slot) == 0.0f && double(rec_z(rdram, slot)) >= limit) {
                ey += 200.0f;
                ez -= 200.0f;
                n.v[5] += 50.0f;
                break;
            }
        }
        break;
    }
    }

    // Swing: a view far from settled turns half-way toward the new one.
    const Six c = load6(rdram, data::cam_current);
    const float tc = view_angle(rdram, ctx, c), tw = view_angle(rdram, ctx, n);
    const float diff = correct(rdram, tc - tw, data::cam_pair_angle_above, data::cam_pair_angle_above_fix,
                               data::cam_pair_angle_below, data::cam_pair_angle_below_fix);
    if (std::fabs(double(diff)) <= k(rdram, data::cam_pair_settled_angle)) {
        // Shot 19 draws the same view as 0 but is not held by the dead zone below, because it is
        // above 3. An automatic choice goes back to 0 once both motion kinds are 0.
        if (tc != 0.0f && shot == 0) w16(rdram, data::cam_pair_shot, 19);
    } else {
        // The difference is current minus wanted, so adding half of it gives the direction midway.
        // The eye keeps its distance and height and moves round the target instead of cutting
        // through the pair.
        const float tn = tw + diff / 2.0f;
        const float rx = ex - n.v[3], rz = ez - n.v[5];
        const float r = std::sqrt(rx * rx + rz * rz);
        ex = n.v[3] + r * sinf_(rdram, ctx, tn);
        ez = n.v[5] + r * cosf_(rdram, ctx, tn);
    }

    // Dead zone of the wide shots.
    const float mdx = c.v[0] - ex, mdz = c.v[2] - ez;
    // Shots 0 to 3 keep the old wanted values while the eye would move less than 80 on the ground.
    // Numbered shots from 4 up are stored every frame.
    if (shot >= 4 || std::sqrt(mdx * mdx + mdz * mdz) >= 80.0f) store6(rdram, data::cam_wanted, n);
    approach_and_set(rdram, ctx, jump);
}

// (cue with slot bits): a cue's shot around one wrestler.
void camera_mode_scripted::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t cue = int16_t(gpr_u32(ctx, reg::a0));
    const bool jump = (cue & kCueJump) != 0;
    // The high byte holds the slot plus one: 0x02 there means slot 1, and 0 gives -1, which is
    // refused below.
    const int32_t slot = int8_t(uint32_t(cue) >> 8) - 1;
    const int32_t number = cue & kCueNumber;
    if (slot < 0 || slot > 3) {
        std::fprintf(stderr, "[krv][match] camera: cue %04X names no wrestler; shot left out\n",
                     uint32_t(cue) & 0xFFFFu);
        return;
    }
    const uint32_t s = uint32_t(slot);
    float tx = rec_x(rdram, s), ty = rec_y(rdram, s), tz = -rec_z(rdram, s);
    const float ax = rec_x(rdram, 0), ay = rec_y(rdram, 0), az = rec_z(rdram, 0);
    const float bx = rec_x(rdram, 1), by = rec_y(rdram, 1), bz = rec_z(rdram, 1);
    // Below 32 the target slides from the chosen wrestler toward the midpoint of slots 0 and 1.
    // The share grows with their distance and stops growing at 200. Cues from 32 up stay on the
    // wrestler alone.
    if (number < 32) {
        const float hx = ax - bx, hz = az - bz;
        const float t =
            float(k(rdram, data::cam_scripted_blend) * double(std::fmin(std::sqrt(hx * hx + hz * hz), 200.0f)));
        const float mx = (ax + bx) / 2.0f, my = (ay + by) / 2.0f, mz = -(az + bz) / 2.0f;
        tx = (1.0f - t) * tx + t * mx;
        ty = (1.0f - t) * ty + t * my;
        tz = (1.0f - t) * tz + t * mz;
    }
    const Six c = load6(rdram, data::cam_current);
    const float tc = view_angle(rdram, ctx, c);
    const float facing = pose_facing(rdram, s);

    // Random choices are made only here, at the start of a shot, and kept in memory. Drawing them
    // each frame would make the camera flicker between views.
    if (number != s16(rdram, data::cam_scripted_cue) || (cue & kCueFirstFrame) != 0) {
        w16(rdram, data::cam_scripted_cue, number);
        int32_t shot = number;
        if (number == 26) {
            // Number 26 stands for a random choice of 20 to 25; a 20 or a 23 becomes shot 26
            // itself one time in five.
            shot = 20 + int32_t(random(rdram, ctx) % 6);
            if ((shot == 20 || shot == 23) && random(rdram, ctx) % 5 == 0) shot = 26;
        }
        w16(rdram, data::cam_scripted_shot, shot);
        if (shot == 31 || shot == 32) {
            // The orbiting shots start from the present view direction, so they begin turning
            // without a swing first.
            rdram_write_f32(rdram, data::cam_scripted_angle, tc);
            const bool lowered = std::fabs(ay - by) > 100.0f && near_zero(rdram, ctx, rec_x(rdram, s), rec_z(rdram, s));
            w16(rdram, data::cam_shot31_lowered, lowered ? 1 : 0);
        } else {
            // Picks one of four quarter turns relative to the wrestler's facing: a draw of 2 with
            // a facing of 30 gives 150 before the factor is applied.
            const float turn = float(90 * int32_t(random(rdram, ctx) % 4)) - facing;
            rdram_write_f32(rdram, data::cam_scripted_angle,
                            wrap(rdram, ctx, float(k(rdram, data::cam_scripted_facing_factor) * double(turn))));
        }
    }

    const int32_t shot = s16(rdram, data::cam_scripted_shot);
    // Guards the two table reads below, whose entry 0 belongs to the first scripted shot. Without
    // it, a number outside the range would read past the tables.
    if (shot < int32_t(kFirstScriptedShot) || shot > int32_t(kLastScriptedShot)) {
        std::fprintf(stderr, "[krv][match] camera: scripted shot %d has no distance or height; shot left out\n", shot);
        return;
    }
    float dist = rdram_read_s16(rdram, data::cam_shot_distances + 2 * uint32_t(shot - kFirstScriptedShot));
    float height = rdram_read_s16(rdram, data::cam_shot_heights + 2 * uint32_t(shot - kFirstScriptedShot));
    float angle = rd_f(rdram, data::cam_scripted_angle);
    switch (shot) {
    case 31:
    case 32:
        if (shot == 31 && s16(rdram, data::cam_shot31_lowered) != 0) {
            // The lowered form comes in closer and looks up from a fixed height of 100. Its target
            // rises by 70 in all, because the 20 below is added too.
            dist -= 200.0f;
            height = 100.0f;
            ty += 50.0f;
        }
        ty += 20.0f;
        // The step is added to the stored angle and saved again below, so the orbit goes on from
        // frame to frame.
        angle = wrap(rdram, ctx, float(double(angle) + k(rdram, data::cam_scripted_orbit_step)));
        break;
    // Shots 33 to 35 work out the angle from the facing anew each frame, so the camera turns with
    // the wrestler. Shots without a case of their own keep the angle chosen at the start.
    case 33: angle = wrap(rdram, ctx, float(k(rdram, data::cam_shot33_factor) * double(-facing))); break;
    case 34:
        ty += 40.0f;
        angle = wrap(rdram, ctx, float(k(rdram, data::cam_shot34_factor) * double(30.0f - facing)));
        break;
    case 35: angle = wrap(rdram, ctx, float(k(rdram, data::cam_shot35_factor) * double(-facing))); break;
    default: break;
    }
    // Saves the full angle, not the half-way one used for this frame's eye; otherwise the goal
    // itself would drift toward the current view.
    rdram_write_f32(rdram, data::cam_scripted_angle, angle);

    float theta = angle;
    if (!jump) {
        const float d = correct(rdram, angle - tc, data::cam_scripted_angle_above, data::cam_scripted_angle_above_fix,
                                data::cam_scripted_angle_below, data::cam_scripted_angle_below_fix);
        // Without a jump the eye aims for the direction midway between the current and the chosen
        // angle, taken after the correction for the turn's seam.
        theta = tc + d / 2.0f;
    }
    // The height is absolute and does not follow the wrestler; only the target does.
    const Six w{{tx + dist * sinf_(rdram, ctx, theta), height, tz + dist * cosf_(rdram, ctx, theta), tx, ty, tz}};
    store6(rdram, data::cam_wanted, w);
    approach_and_set(rdram, ctx, jump);
}

} // namespace match
