// Action states in which the wrestler performs something of its own: a strike whose direction
// the stick can turn round, a short pose that drops a pending prop, the catch of an opponent
// running at it, and the stop at the end of a run. The strike and the pose let the neutral
// state's button branches take over while their motion runs.
#include <cstdlib>

#include "../action_states.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint8_t kEndMarked = 0x20;
constexpr uint16_t kRunBits = 0x00E0, kRunBitFirst = 0x0040, kRunBitStopping = 0x0080;
constexpr uint32_t kRunField = 0x20;
constexpr uint16_t kSubReversed = 0x0001;
// Angles count 2048 to the half turn, so 1536 is 135 degrees and 256 is 22.5 degrees.
constexpr int32_t kReverseTurn = 1536, kStrikeAction = 22, kCatchFacing = 256;
constexpr float kCatchReach = 90.0f;

int32_t stick_angle(uint8_t* rdram, RegisterContext* ctx) {
    call_ff(rdram, ctx, angle_of_vector, float(s16(rdram, data::act_input_stick_x)),
            float(s16(rdram, data::act_input_stick_y)));
    return gpr_s32(ctx, reg::v0);
}

// The neutral state's button branches in their order; true when one of them took over.
bool neutral_branch_took_over(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o) {
    const uint32_t held = rdram_read_u16(rdram, data::act_input_held),
                   distance = rd32(rdram, data::opp_measure + polar_rec::distance);
    // The first branch to answer nonzero ends the search, so the order decides between buttons
    // held together. These two take the distance word itself, the three below the address of the
    // measurement. After a true result the caller must leave the wrestler alone for this frame.
    for (const uint32_t branch : {act_neutral_try_cdown, act_neutral_try_r})
        if (int32_t(call(rdram, ctx, branch, {w, o, held, distance})) != 0) return true;
    for (const uint32_t branch : {act_neutral_try_b, act_neutral_try_a, act_neutral_try_l})
        if (int32_t(call(rdram, ctx, branch, {w, o, held, data::opp_measure})) != 0) return true;
    return false;
}

// The strike's common tail: kept apart and in the area; at the motion's end the move lands and
// the wrestler goes on in action `then`.
void strike_tail(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, int32_t then) {
    separate(rdram, ctx, w);
    clamp(rdram, ctx, w, 4.0f, kPartMask);
    // Until the motion ends only the two corrections above run. The rest happens once, because
    // change_action leaves the strike.
    if (!motion_over(rdram, w)) return;
    damage(rdram, ctx, w, w, o);
    apply_motion_end(rdram, ctx, w);
    change_action(rdram, ctx, w, then);
    call(rdram, ctx, act_chance_knock_down, {w, o});
    call(rdram, ctx, stats_count_move, {w, 0, 0});
    call(rdram, ctx, stats_count_received, {w});
}

} // namespace

// ()
void act_state_reversible_strike::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_reversible_strike.name;
    const uint32_t w = current(rdram), o = rd32(rdram, data::act_ctx_opponent);
    const int8_t slot = rdram_read_s8(rdram, data::act_input_current);
    // The slot indexes a table of four-byte start angles, slot 2 at offset 8, so it is checked
    // before an address is built from it.
    if (!index_ok(kName, "current slot", slot, 4)) return;
    const uint32_t start_angle = data::strike_start_angles + 4 * uint32_t(slot);
    switch (phase(rdram, w)) {
    case 0: {
        // Once the match has ended no strike is selected: phase 4 plays motion 5455 and phase 5
        // then holds, with only the clamp still running.
        if (match_ended(rdram)) {
            rdram_write_u8(rdram, data::match_state_flags, rdram_read_u8(rdram, data::match_state_flags) | kEndMarked);
            set_phase(rdram, w, 4);
            return;
        }
        const int32_t move = (low(rdram, w) & kLowApron) ? 153 : 148;
        select_move(rdram, ctx, w, slot, move);
        // In a team match a partner already in the same strike lends its move data.
        const int8_t watched = rdram_read_s8(rdram, w + wr::watched);
        if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) && watched != slot && watched >= 0 &&
            index_ok(kName, "watched slot", watched, 4)) {
            const uint32_t t = wrestler(uint32_t(watched));
            // The partner's data is borrowed only while its strike is at a frame below 10 and for
            // the same move number, so a partner on 153 lends nothing to a 148. This second
            // select_move replaces the first.
            if (s16(rdram, t + wr::action) == kStrikeAction && s16(rdram, t + wr::frame) < 10 &&
                s16(rdram, t + wr::move_number) == move)
                select_move(rdram, ctx, w, watched, move);
        }
        set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 3);
        wr32(rdram, start_angle, uint32_t(stick_angle(rdram, ctx)));
        set_phase(rdram, w, 1);
        return;
    }
    case 1: {
        const uint16_t sub = rdram_read_u16(rdram, w + wr::sub_state);
        // The strike can be turned round once, up to frame 6, and not on the apron. The deflection
        // test is needed because a centred stick points nowhere.
        if (!(low(rdram, w) & kLowApron) && !(sub & kSubReversed) && s16(rdram, w + wr::frame) < 7 &&
            rdram_read_u8(rdram, data::act_input_stick_deflected) != 0) {
            const int32_t turned = angle_diff(rdram, ctx, rdram_read_s32(rdram, start_angle), stick_angle(rdram, ctx));
            // With a start angle of 0, a stick now at 1600 reverses the strike; exactly 1536 does
            // not. The number stays 148, but the move is selected through the opponent's slot and
            // the motion is set anew from it.
            if (std::abs(turned) > kReverseTurn) {
                select_move(rdram, ctx, w, rdram_read_s8(rdram, data::act_input_opponent), 148);
                set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 3);
                rdram_write_u16(rdram, w + wr::sub_state, uint16_t(sub | kSubReversed));
            }
        }
        // With the match over the buttons are ignored and the strike runs out. Otherwise a branch
        // that took over ends the frame here, before the tail could land a strike already left.
        if (!match_ended(rdram) && neutral_branch_took_over(rdram, ctx, w, o)) return;
        strike_tail(rdram, ctx, w, o, 1);
        return;
    }
    // No case of this switch leads to phase 2, so it has to be entered from outside. Its strike,
    // move 150, cannot be reversed or left by a button.
    case 2:
        select_move(rdram, ctx, w, slot, 150);
        set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 1);
        set_phase(rdram, w, 3);
        return;
    case 3: strike_tail(rdram, ctx, w, o, kActionNeutral); return;
    case 4:
        set_motion(rdram, ctx, w, 5455, 3);
        set_phase(rdram, w, 5);
        return;
    case 5: clamp(rdram, ctx, w, 4.0f, kPartMask); return;
    default: return;
    }
}

// ()
void act_state_short_pose::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = rd32(rdram, data::act_ctx_opponent);
    switch (phase(rdram, w)) {
    case 0:
        set_low(rdram, w, kFlagShortPose);
        call(rdram, ctx, prop_drop_pending, {w});
        set_motion(rdram, ctx, w, (low(rdram, w) & kLowApron) ? 5457 : 5456, 3);
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (neutral_branch_took_over(rdram, ctx, w, o)) return;
        separate(rdram, ctx, w);
        clamp(rdram, ctx, w, 4.0f, 2);
        // Called without a motion_over test on each frame no branch takes over, so when to leave
        // is left to act_end_to_neutral.
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    default: return;
    }
}

// ()
void act_state_catch_runner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    switch (phase(rdram, w)) {
    case 0:
        select_move(rdram, ctx, w, rdram_read_s8(rdram, data::act_input_current), 145);
        set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 3);
        // The attempt counts as a move even if nobody is caught; the received count below needs a
        // catch.
        call(rdram, ctx, stats_count_move, {w, 0, 0});
        set_phase(rdram, w, 1);
        return;
    case 1: {
        const RdramRecord r{rdram, w};
        const int32_t frame = r.s16(wr::frame);
        const uint32_t o = record_at(rd32(rdram, data::act_ctx_opponent), "act_state_catch_runner", "opponent");
        // The catch window includes both marks. Without a valid opponent record the test fails and
        // the motion plays on.
        if (o != 0 && frame >= r.u8(wr::mark_a) && frame <= r.u8(wr::mark_b) && (low(rdram, o) & kLowRunning)) {
            StackFrame local = StackFrame::with_records(ctx, 16);
            const uint32_t polar = local.at(0);
            if (int32_t(call(rdram, ctx, vec_in_range_xz,
                             {w + wr::centre, o + wr::centre, fbits(kCatchReach), polar})) != 0) {
                const int32_t d =
                    std::abs(angle_diff(rdram, ctx, facing(rdram, o), rdram_read_s32(rdram, polar + 0x0C)));
                // The runner must be heading along the line between the two, one way or the other:
                // 200 and 1900 pass, 1000 does not.
                if (d < kCatchFacing || d > 2048 - kCatchFacing) {
                    set_action(rdram, ctx, o, kActionCaughtRunning);
                    set_low(rdram, o, kLowUpdated);
                    rdram_write_u8(rdram, o + wr::link1, rdram_read_u8(rdram, data::act_input_current));
                    call(rdram, ctx, wrestler_add_gauge, {w, uint32_t(int32_t(rdram_read_s8(rdram, w + kGaugeGain)))});
                    call(rdram, ctx, stats_count_received, {w});
                    // Leaving phase 1 stops the window test, so one catch cannot count twice.
                    set_phase(rdram, w, 2);
                }
            }
        }
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    }
    case 2: call(rdram, ctx, act_end_to_neutral, {w}); return;
    default: return;
    }
}

// ()
void act_state_run_edge_stop::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const int8_t slot = rdram_read_s8(rdram, data::act_input_current);
    if (!index_ok("act_state_run_edge_stop", "current slot", slot, 4)) return;
    const int16_t p = phase(rdram, w);
    // The first frame goes on into the common part below, where the counter becomes 1. In phases
    // other than 0 and 1 the state does nothing.
    if (p == 0) {
        set_motion(rdram, ctx, w, 4961, 1);
        rdram_write_u16(rdram, w + kRunField, uint16_t(rdram_read_u16(rdram, w + kRunField) | kRunBits));
        w16(rdram, w + wr::counter, 0);
        set_phase(rdram, w, 1);
    } else if (p != 1) {
        return;
    }
    w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
    call(rdram, ctx, move_run_edge_check, {w, rdram_read_u16(rdram, data::act_input_held), 1});
    if (!motion_over(rdram, w)) return;
    uint16_t bits = uint16_t(rdram_read_u16(rdram, w + kRunField) & ~kRunBitStopping);
    const uint32_t stops = data::run_edge_stops + 2 * uint32_t(slot);
    // With a count of 0 the tally is cleared and the 0x40 bit is left as it is; the count then
    // becomes 1, so the slot's next stop clears 0x40 instead.
    if (s16(rdram, stops) <= 0)
        w16(rdram, data::slot_tally_d + 2 * uint32_t(slot), 0);
    else
        bits = uint16_t(bits & ~kRunBitFirst);
    rdram_write_u16(rdram, w + kRunField, bits);
    w16(rdram, stops, s16(rdram, stops) + 1);
    change_action(rdram, ctx, w, kActionRun);
    // Set after change_action, so that it is the run action that goes on from phase 2.
    set_phase(rdram, w, 2);
    clear_low(rdram, w, kLowMayReverse);
}

} // namespace match
