// The running states: a run steered by the pad along the run heading, with its stop, and the
// run to the ropes of a side with the rebound that hands back to the run; also the glide toward
// a side that ends at its ropes.
#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

// Two phase machines drive one wrestler, taken afresh from act_ctx_current on each call, and keep
// their progress in the record: the phase, the side index, the displacement and the rope bits. The
// run sets its velocity or finds itself at the ropes, and in the second case enters action 4 at
// phase 5, the glide. Action 4 bounces off a side and returns to action 3 at phase 2, past the
// start-up turn. A handover changes the action first and writes the phase after it, so the chosen
// phase is the one that stands.
constexpr uint16_t kRopeBits = 0x0003, kRopeToCorner = 0x0008, kRopeFromRun = 0x0020, kRopeTurning = 0x0040,
                   kRopeEarlyA = 0x0100, kRopeAtRopes = 0x1000;
constexpr uint32_t kParamsStyle = 0x24;
constexpr uint32_t kRopeField = 0x20, kTurnStep = 0x33C; // u16 rope and run bits, s32 turn a frame

uint32_t low(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_low); }
bool mirrored(const uint8_t* rdram, uint32_t w) { return (rd32(rdram, w + wr::flags_high) & kHighMirror) != 0; }
void set_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t mode) {
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(id), mode});
}
void change(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t action) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(int32_t(action))});
}
// The count is read as signed, so zero and anything below it both mean that the motion has ended.
bool motion_over(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::frames_left) <= 0; }
int32_t facing(const uint8_t* rdram, uint32_t w) { return rdram_read_s32(rdram, w + wr::facing); }
void set_facing(uint8_t* rdram, uint32_t w, int32_t a) { rdram_write_u32(rdram, w + wr::facing, uint32_t(a)); }
// The side tables hold four entries: a side index outside them keeps the facing (and meets no ropes).
bool side_ok(const uint8_t* rdram, uint32_t w) {
    return index_ok("act_state_rope_run", "side index", s16(rdram, w + wr::side_index), 4);
}
int32_t side_angle(const uint8_t* rdram, uint32_t table, uint32_t w) {
    if (!side_ok(rdram, w)) return rdram_read_s32(rdram, w + wr::facing);
    return rdram_read_s32(rdram, table + 4 * uint32_t(s16(rdram, w + wr::side_index)));
}
// A zero mask matches no bit of the clamp result, so with a bad side index the glide's rope test
// cannot succeed.
uint16_t rope_mask(const uint8_t* rdram, uint32_t w) {
    return side_ok(rdram, w)
               ? rdram_read_u16(rdram, data::quarter_outward_dirs + 2 * uint32_t(s16(rdram, w + wr::side_index)))
               : 0;
}
// Turn a frame: the angle still to go spread over the frames; a motion without frames is taken as one.
int32_t per_frame(int32_t delta, int32_t frames) { return frames == 0 ? delta : int32_t(int64_t(delta) / frames); }
// The speed comes back in float register 0 and is read before the next call can overwrite it. The
// vector is written straight into the wrestler's displacement, which wrestler_move_by is later
// given.
void run_velocity(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t angle) {
    call(rdram, ctx, wrestler_move_speed, {w, 0, 2});
    const float speed = fpr_f32(ctx, 0);
    call(rdram, ctx, vec_from_angle, {uint32_t(angle), fbits(speed), w + wr::displacement});
}
uint32_t clamp(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(1.0f), 0, 2});
    return gpr_u32(ctx, reg::v0);
}
void hit_bystanders(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, act_hit_bystanders, {w, 0x00100004u, 0, 0x200000u});
}
uint16_t rope(const uint8_t* rdram, uint32_t w) { return rdram_read_u16(rdram, w + kRopeField); }
void set_rope(uint8_t* rdram, uint32_t w, uint16_t v) { rdram_write_u16(rdram, w + kRopeField, v); }
void clear_low(uint8_t* rdram, uint32_t w, uint32_t bits) { wr32(rdram, w + wr::flags_low, low(rdram, w) & ~bits); }

} // namespace

// (): the handler of action 3
void act_state_run::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = rd32(rdram, data::act_ctx_current), o = rd32(rdram, data::act_ctx_opponent);
    // The running flag is raised again on every call, before the slot check, so it is set even
    // when a slot outside 0 to 3 ends the handler.
    wr32(rdram, w + wr::flags_low, low(rdram, w) | kLowRunning);
    const uint32_t slot = rdram_read_u8(rdram, w + wr::slot);
    if (!index_ok("act_state_run", "wrestler slot", int32_t(slot), 4)) return;
    const uint32_t heading = data::run_heading + 4 * slot;
    const uint16_t held = rdram_read_u16(rdram, data::act_input_held);
    const bool apron = (low(rdram, w) & kLowApron) != 0;
    switch (s16(rdram, w + wr::phase)) {
    case 0: {
        if (int32_t(call(rdram, ctx, move_run_step, {w, held, heading})) != 0) {
            call(rdram, ctx, wrestler_set_action, {w, kActionStanding});
            return;
        }
        if (!apron) {
            // A wrestler already at the ropes skips the starting motion and the turn; phase 5 of
            // action 4 glides him to the side instead of playing that action's own opening motion.
            if (rope(rdram, w) & kRopeAtRopes) {
                change(rdram, ctx, w, 4);
                w16(rdram, w + wr::phase, 5);
                return;
            }
            set_motion(rdram, ctx, w, 4959, 1);
        } else {
            set_motion(rdram, ctx, w, mirrored(rdram, w) ? 5387 : 5388, 0);
        }
        // The delta runs from the facing to the heading, so adding it turns the right way. It
        // comes after the motion is set because frames_left is the divisor: 1000 over 12 frames
        // gives 83 a frame, and the 4 left over are dropped.
        const int32_t d = int32_t(call(rdram, ctx, angle_delta, {rd32(rdram, heading), uint32_t(facing(rdram, w))}));
        rdram_write_u32(rdram, w + kTurnStep, uint32_t(per_frame(d, s16(rdram, w + wr::frames_left))));
        w16(rdram, w + wr::phase, 1);
        [[fallthrough]];
    }
    case 1:
        if (!motion_over(rdram, w)) {
            // The turn is stepped only in the ring or on the floor; with neither flag the facing
            // waits for the snap at the end of the motion.
            if (low(rdram, w) & (kLowRing | kLowFloor))
                set_facing(
                    rdram, w,
                    int32_t(call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), rd32(rdram, w + kTurnStep)})));
            call(rdram, ctx, move_run_edge_check, {w, held, 0});
            return;
        }
        // Writing the heading itself removes what the division dropped, and also settles a
        // wrestler whose facing was not stepped.
        set_facing(rdram, w, rdram_read_s32(rdram, heading));
        if (!apron) {
            wr32(rdram, w + wr::flags_low, low(rdram, w) | kLowActionChanged);
        } else {
            set_motion(rdram, ctx, w, mirrored(rdram, w) ? 5385 : 5386, 0);
            call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
            clamp(rdram, ctx, w);
        }
        w16(rdram, w + wr::phase, 2);
        return;
    case 2: {
        if (int32_t(call(rdram, ctx, team_update_stray_flag, {w})) != 0) {
            w16(rdram, w + wr::phase, 3);
            return;
        }
        if (!apron)
            set_motion(rdram, ctx, w, 4958, 1);
        else
            set_motion(rdram, ctx, w, mirrored(rdram, w) ? 5385 : 5386, 0);
        // The angle is taken anew on each frame from where the wrestler stands, and the velocity
        // is rebuilt to match, so the run keeps homing on the corner. In this mode side_index
        // serves as the corner number.
        if (rope(rdram, w) & kRopeToCorner) {
            const int32_t corner = s16(rdram, w + wr::side_index);
            set_facing(rdram, w, int32_t(call(rdram, ctx, wrestler_angle_to_corner, {w, uint32_t(corner)})));
            run_velocity(rdram, ctx, w, facing(rdram, w));
        }
        // A nonzero result ends the frame here, so neither the contact call nor the stop test
        // below runs after it.
        if (int32_t(call(rdram, ctx, move_run_edge_check, {w, held, 1})) != 0) return;
        {
            // The call below has five arguments. The MIPS o32 convention passes four in registers
            // and the rest on the stack, hence the frame around this call alone.
            StackFrame frame(ctx, 0x20);
            call(rdram, ctx, move_run_contact,
                 {w, o, held, rdram_read_u16(rdram, data::act_input_pressed),
                  rdram_read_u8(rdram, data::act_input_stick_deflected)});
        }
        // Tested after the contact call, so a flag raised there starts the stop on the next call.
        // This is also why action 4 clears the flag before handing back: left set, it would end
        // the new run at once.
        if (low(rdram, w) & kLowMayReverse) w16(rdram, w + wr::phase, 3);
        return;
    }
    case 3:
        call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 2});
        clamp(rdram, ctx, w);
        if (!apron) {
            const uint32_t params = rd32(rdram, w + wr::params);
            const uint32_t style = params != 0 ? rd32(rdram, params + kParamsStyle) : 0;
            // The motion is requested on every frame, so the end test below depends on a repeated
            // request not restarting the count. A null params pointer reads as style 0 and takes
            // 4960.
            set_motion(rdram, ctx, w, (style & 0x42u) ? 4965 : 4960, 1);
            if (motion_over(rdram, w)) {
                call(rdram, ctx, wrestler_apply_motion_end, {w});
                change(rdram, ctx, w, kActionNeutral);
            }
        } else {
            set_motion(rdram, ctx, w, mirrored(rdram, w) ? 5389 : 5390, 0);
            if (motion_over(rdram, w)) change(rdram, ctx, w, kActionNeutral);
        }
        return;
    default: return;
    }
}

// (): the handler of action 4
void act_state_rope_run::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = rd32(rdram, data::act_ctx_current), o = rd32(rdram, data::act_ctx_opponent);
    wr32(rdram, w + wr::flags_low, low(rdram, w) | kLowRunning);
    const uint32_t slot = rdram_read_u8(rdram, w + wr::slot);
    if (!index_ok("act_state_rope_run", "wrestler slot", int32_t(slot), 4)) return;
    const uint32_t runs = data::slot_tally_d + 2 * slot;
    // Back from the ropes: the opposite side, the run velocity along the facing.
    const auto rebound = [&] {
        // Flipping bit 1 pairs the sides as 0 with 2 and 1 with 3. The callers have already turned
        // the wrestler to the side's facing angle, which is the direction the velocity takes.
        w16(rdram, w + wr::side_index, s16(rdram, w + wr::side_index) ^ 2);
        run_velocity(rdram, ctx, w, facing(rdram, w));
    };
    switch (rdram_read_u16(rdram, w + wr::phase)) {
    case 0:
        set_motion(rdram, ctx, w, 5030, 1);
        set_facing(rdram, w, side_angle(rdram, data::side_run_headings, w));
        // The tally is kept per slot, not in the wrestler record, and rises once for each arrival:
        // here, or at rope contact in phase 6.
        w16(rdram, runs, s16(rdram, runs) + 1);
        if (rope(rdram, w) & kRopeFromRun) call(rdram, ctx, stats_count_move, {w, 0, 37});
        w16(rdram, w + wr::phase, 1);
        [[fallthrough]];
    case 1: {
        hit_bystanders(rdram, ctx, w);
        call(rdram, ctx, wrestler_step_along_side, {w});
        const uint16_t pressed = rdram_read_u16(rdram, data::act_input_pressed);
        const bool special = (low(rdram, w) & kLowSpecial) != 0, opp_special = (low(rdram, o) & kLowSpecial) != 0;
        // An early press counts only on the first arrival of a run, in frames below 3, and not
        // when the opponent alone is special. The chance roll stands last, so it is made only once
        // all the other conditions hold.
        if ((rope(rdram, w) & kRopeFromRun) && !(rope(rdram, w) & (kRopeEarlyA | kRopeTurning)) &&
            s16(rdram, runs) == 1 && (special || !opp_special) && s16(rdram, w + wr::frame) < 3 &&
            (pressed & 0xC030u) && int32_t(call(rdram, ctx, act_chance_roll, {w, 0, 3})) != 0) {
            call(rdram, ctx, stats_count_received, {w});
            // Bit 0x8000 wins when several are pressed: 0x8010 sets kRopeEarlyA and lets the
            // motion go on, while 0x4000 alone leads to phases 3 and 4. The new bit also bars a
            // second roll on later frames.
            if (!(pressed & 0x8000u)) {
                set_motion(rdram, ctx, w, 5032, 1);
                w16(rdram, w + wr::phase, 3);
                return;
            }
            set_rope(rdram, w, rope(rdram, w) | kRopeEarlyA);
        }
        if (motion_over(rdram, w)) {
            set_facing(rdram, w, side_angle(rdram, data::side_facing_angles, w));
            set_motion(rdram, ctx, w, 5031, 1);
            w16(rdram, w + wr::phase, 2);
        }
        return;
    }
    case 2:
        call(rdram, ctx, wrestler_step_along_side, {w});
        if (!motion_over(rdram, w)) return;
        rebound();
        set_rope(rdram, w, rope(rdram, w) & ~kRopeTurning);
        // With rope bits 0x0120 the early press rewrites them to 0x0103: kRopeFromRun goes, the
        // low pair is set and kRopeEarlyA stays. With 0x0020 the tally decides: 1 returns to the
        // run with the bits kept, 2 or more goes to action 1.
        if (!(rope(rdram, w) & kRopeFromRun) || (rope(rdram, w) & kRopeEarlyA)) {
            set_rope(rdram, w, uint16_t((rope(rdram, w) & ~0x0024u) | kRopeBits));
        } else if (s16(rdram, runs) > 1) {
            change(rdram, ctx, w, 1);
            return;
        }
        change(rdram, ctx, w, 3);
        w16(rdram, w + wr::phase, 2);
        clear_low(rdram, w, kLowMayReverse);
        return;
    case 3:
        call(rdram, ctx, wrestler_step_along_side, {w});
        if (motion_over(rdram, w)) {
            set_motion(rdram, ctx, w, 5035, 1);
            set_facing(rdram, w, side_angle(rdram, data::side_facing_angles, w));
            w16(rdram, w + wr::phase, 4);
        }
        return;
    case 4:
        call(rdram, ctx, wrestler_step_along_side, {w});
        if (motion_over(rdram, w)) {
            call(rdram, ctx, wrestler_select_common_move, {w, 11});
            // The wrestler is passed in both places, so the move selected just above is applied
            // with him on either side of it.
            call(rdram, ctx, act_apply_move_damage, {w + wr::move, w, w});
            change(rdram, ctx, w, kActionNeutral);
        }
        return;
    case 5: {
        set_motion(rdram, ctx, w, 4958, 1);
        run_velocity(rdram, ctx, w, side_angle(rdram, data::side_run_headings, w));
        const int32_t d =
            int32_t(call(rdram, ctx, angle_delta,
                         {uint32_t(side_angle(rdram, data::side_facing_angles, w)), uint32_t(facing(rdram, w))}));
        // Six equal steps, cut toward zero: 1000 gives 166 a step and 996 in all. The facing is
        // set exactly when the ropes are met.
        rdram_write_u32(rdram, w + kTurnStep, uint32_t(d / 6));
        w16(rdram, w + wr::counter, 0);
        w16(rdram, w + wr::phase, 6);
        [[fallthrough]];
    }
    case 6: {
        w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
        // The counter is raised before the test, so values 1 to 6 turn and the seventh frame
        // onward only moves.
        if (s16(rdram, w + wr::counter) < 7)
            set_facing(rdram, w,
                       int32_t(call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), rd32(rdram, w + kTurnStep)})));
        call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
        const uint32_t m = clamp(rdram, ctx, w);
        // Only the bit of the wanted side ends the glide; being held back at another side leaves
        // him in this phase.
        if ((m & 0xFFFFu) & rope_mask(rdram, w)) {
            set_motion(rdram, ctx, w, 4964, 3);
            set_facing(rdram, w, side_angle(rdram, data::side_facing_angles, w));
            w16(rdram, runs, s16(rdram, runs) + 1);
            w16(rdram, w + wr::phase, 7);
        }
        return;
    }
    case 7:
        hit_bystanders(rdram, ctx, w);
        if (!motion_over(rdram, w)) return;
        rebound();
        clear_low(rdram, w, kLowMayReverse);
        // Unlike phase 2, this keeps kRopeFromRun and does not look at the tally, so the glide
        // returns to the run whatever the number of arrivals.
        set_rope(rdram, w, uint16_t((rope(rdram, w) & ~kRopeTurning) | kRopeBits));
        change(rdram, ctx, w, 3);
        w16(rdram, w + wr::phase, 2);
        return;
    default: return;
    }
}

} // namespace match
