// The pair move engine: the leader plays its move's motions and decides when the move ends; the
// taken wrestler plays the matching motions of the leader's move, works a struggle countdown that
// its presses shorten, may break free or reach the ropes, and leaves when the leader releases it.
// The two talk through the leader's control bits (+0x358) and their phases.
#include "../action_states.hpp"
#include "../holds.hpp"
#include "../hud_anim.hpp"

namespace match {

namespace {

using namespace states;

// Per-slot counters (s16 each).
constexpr uint16_t kOptionStruggle = 0x20, kOptionRopeBreaks = 0x2;
constexpr uint32_t kLastHitMove = 0x3A, kPartEntry2 = 0x70;
constexpr uint32_t kMoveNoStand = 0x4;
// Control bits of the leader.
constexpr uint16_t kEnd = 0x01, kFree = 0x02, kRopeBreak = 0x04, kTakenDown = 0x08, kThirdRelease = 0x10,
                   kReleasing = 0x20;
constexpr uint16_t kDecision = 0x1F, kTakenDecision = 0x1E, kAnyBit = 0x3F;
constexpr int16_t kRegripMotion = 8931, kSideOneMotion = 5158, kSideThreeMotion = 5208, kTakenRegripMotion = 5219;
constexpr int16_t kStruggleOff = 5, kStruggleFloor = 30, kStruggleCap = 87;
constexpr int32_t kBreakFreeMove = 19;

void set_bits(uint8_t* rdram, uint32_t w, uint16_t b) {
    rdram_write_u16(rdram, w + wr::sub_state, uint16_t(sub_state(rdram, w) | b));
}
bool option(const uint8_t* rdram, uint16_t bit) { return (rdram_read_u16(rdram, game::data::option_flags) & bit) != 0; }
void add_to(uint8_t* rdram, uint32_t table, uint32_t slot, int32_t n) {
    w16(rdram, table + 2 * slot, s16(rdram, table + 2 * slot) + n);
}
// The current slot, when it names one of the four (its counters are indexed by it).
bool current_slot(const uint8_t* rdram, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, data::act_input_current);
    return index_ok(routine, "current slot", int32_t(slot), 4);
}
// A countdown start from the move data kept inside the halfword it is stored in.
int16_t countdown_start(int32_t frames) { return int16_t(frames > 32767 ? 32767 : frames < -32768 ? -32768 : frames); }

} // namespace

// (): the leader of a pair
void move_pair_throw::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), "move_pair_throw", "opponent");
    if (o == 0) return give_up(rdram, ctx, w);
    const bool by_offset = s16(rdram, w + wr::action) == kActionHoldLead;
    switch (phase(rdram, w)) {
    case 0:
        set_high(rdram, w, kHighHolding);
        if (by_offset) {
            set_motion(rdram, ctx, w, s16(rdram, w + wr::motion) + 2, 0);
        } else {
            select_move(rdram, ctx, w, rdram_read_u8(rdram, w + wr::data_slot), 190 + rdram_read_u8(rdram, w + 0x39B));
            set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 1);
        }
        set_phase(rdram, w, 1);
        return;
    case 1: {
        set_high(rdram, w, kHighHolding);
        call(rdram, ctx, wrestler_clamp_to_area_pair, {w, o, fbits(4.0f), kPartMask});
        if ((low(rdram, o) & (kLowOut | kLowDownHeld)) == kLowOut) set_bits(rdram, w, kTakenDown);
        if (!(sub_state(rdram, w) & kTakenDecision)) {
            if (match_ended(rdram)) set_bits(rdram, w, kEnd);
            if (pressed(rdram) & kButtonR) set_bits(rdram, w, kEnd);
        }
        const uint16_t b = sub_state(rdram, w);
        if (!motion_over(rdram, w) && !(b & kThirdRelease)) return;
        if (!(b & kDecision)) return;
        set_bits(rdram, w, kReleasing);
        const uint32_t step = (b & kThirdRelease) ? 6 : (b & kTakenDown) ? 4 : 2;
        const int32_t motion = by_offset ? s16(rdram, w + wr::motion) + int32_t(step) : animation(rdram, ctx, w, step);
        set_motion(rdram, ctx, w, motion, 6);
        set_phase(rdram, w, 2);
        return;
    }
    case 2:
        clamp_in_motion(rdram, ctx, w, o, 0, 2.0f);
        if (!motion_over(rdram, w)) return;
        clear_low(rdram, w, kLowLeader);
        rdram_write_u8(rdram, w + wr::follower, kNoSlot);
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    case 3: {
        // The re-grip: the two second body points meet.
        StackFrame frame = StackFrame::with_records(ctx, 16);
        const uint32_t v = frame.at(0);
        call(rdram, ctx, vec_delta, {w + kPartEntry2, o + kPartEntry2, v});
        call(rdram, ctx, wrestler_move_by, {w, v});
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        if (s16(rdram, w + wr::motion) == kRegripMotion)
            wr32(rdram, w + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), 2048}));
        const int16_t side = angle_diff(rdram, ctx, facing(rdram, o), facing(rdram, w)) < 0 ? 1 : 3;
        w16(rdram, w + wr::side_index, side);
        set_motion(rdram, ctx, w, side == 1 ? kSideOneMotion : kSideThreeMotion, 1);
        set_phase(rdram, w, 1);
        redispatch(rdram, w);
        return;
    }
    default: return;
    }
}

// (): the taken wrestler of a pair
void move_hold_struggle::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), "move_hold_struggle", "opponent");
    uint32_t slot = 0;
    if (o == 0 || !current_slot(rdram, "move_hold_struggle", slot)) return give_up(rdram, ctx, w);
    const int16_t action = s16(rdram, w + wr::action);
    switch (phase(rdram, w)) {
    case 0: {
        set_high(rdram, w, kHighHeld);
        int32_t motion;
        if (action == kActionHoldTaken) {
            motion = s16(rdram, o + wr::motion) + 1;
            w16(rdram, w + kLastHitMove, -1);
        } else {
            motion = animation(rdram, ctx, o, 1);
        }
        set_motion(rdram, ctx, w, motion, 1);
        w16(rdram, data::hold_tick_frames + 2 * slot, 0);
        w16(rdram, data::hold_overrun_frames + 2 * slot, 0);
        int32_t time;
        if (!option(rdram, kOptionStruggle)) {
            time = kStruggleOff;
        } else if (low(rdram, w) & kLowFloor) {
            time = kStruggleFloor;
        } else {
            add_to(rdram, data::slot_tally_a, slot, 1);
            time = int32_t(call(rdram, ctx, act_recovery_time, {w, o, 1}));
            const bool leads_by_70 = s16(rdram, o + wr::gauge) - s16(rdram, w + wr::gauge) >= 70;
            if (s16(rdram, data::slot_tally_b + 2 * slot) < 2 &&
                (!leads_by_70 || int32_t(call(rdram, ctx, wrestler_get_health, {w})) > 0) && time > kStruggleCap)
                time = kStruggleCap;
            const bool partner_rule = (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) != 0;
            if ((!partner_rule || ((low(rdram, w) & kLowActive) && (low(rdram, o) & kLowActive))) &&
                !(low(rdram, w) & kLowOut))
                set_low(rdram, w, kLowPinned);
        }
        w16(rdram, w + wr::countdown, countdown_start(time));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        set_phase(rdram, w, 1);
        return;
    }
    case 1: {
        set_high(rdram, w, kHighHeld);
        const int32_t m = int32_t(call(rdram, ctx, act_mash_counter, {w, pressed(rdram), 1}));
        int32_t left = s16(rdram, w + wr::countdown);
        if (m == 1) left -= 1;
        if (m == 3) left -= 2;
        left -= 1;
        if (stick_deflected(rdram)) left = 1;
        w16(rdram, w + wr::countdown, left);
        if (s16(rdram, w + wr::countdown) < 0 && !(sub_state(rdram, o) & kAnyBit)) {
            set_bits(rdram, o, kFree);
            // The break-free's common move lands on the leader.
            call(rdram, ctx, wrestler_select_common_move, {w, uint32_t(kBreakFreeMove)});
            damage(rdram, ctx, w, w, o);
        }
        if (action == kActionHoldTicks) {
            add_to(rdram, data::hold_tick_frames, slot, 1);
            if (s16(rdram, data::hold_tick_frames + 2 * slot) > 30) {
                damage(rdram, ctx, o, o, w);
                w16(rdram, data::hold_tick_frames + 2 * slot, 0);
            }
        }
        const uint32_t pushed = call(rdram, ctx, wrestler_clamp_to_area_pair, {w, o, fbits(4.0f), kPartMask});
        if (pushed != 0 && !(sub_state(rdram, o) & kAnyBit) && option(rdram, kOptionRopeBreaks) &&
            !(low(rdram, w) & kLowFloor)) {
            set_bits(rdram, o, kRopeBreak);
            call(rdram, ctx, hud_announce_caption0);
        }
        if (sub_state(rdram, o) & kAnyBit) clear_low(rdram, w, kLowPinned);
        const uint16_t b = sub_state(rdram, o);
        if (b & kReleasing) {
            if ((low(rdram, w) & kLowRing) && (b & kFree)) add_to(rdram, data::slot_tally_b, slot, 1);
            const int32_t motion = action == kActionHoldTaken ? s16(rdram, o + wr::motion) + 1
                                                              : animation(rdram, ctx, o,
                                                                          (b & kThirdRelease) ? 7
                                                                          : (b & kTakenDown)  ? 5
                                                                                              : 3);
            set_motion(rdram, ctx, w, motion, 6);
            set_phase(rdram, w, 2);
        }
        if (motion_over(rdram, w)) add_to(rdram, data::hold_overrun_frames, slot, 1);
        return;
    }
    case 2:
        clamp_in_motion(rdram, ctx, w, o, 0, 2.0f);
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        if (action == kActionHoldTaken) {
            if (low(rdram, w) & kLowOut) {
                call(rdram, ctx, act_end_move, {w});
                return;
            }
        } else if ((low(rdram, w) & (kLowFloor | kLowOut)) || (rd32(rdram, o + kMoveFlags) & kMoveNoStand)) {
            call(rdram, ctx, act_end_move, {w});
            return;
        }
        set_high(rdram, w, kHighPoseZeroEnd);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    case 3: {
        set_motion(rdram, ctx, w, kTakenRegripMotion, 1);
        const uint32_t p = record_at(rd32(rdram, data::act_ctx_link1_2), "move_hold_struggle", "related wrestler");
        if (p == 0) return give_up(rdram, ctx, w);
        damage(rdram, ctx, p, p, w);
        set_phase(rdram, w, 4);
        return;
    }
    case 4: {
        call(rdram, ctx, wrestler_clamp_to_area_pair, {w, o, fbits(4.0f), kPartMask});
        const int32_t d = angle_diff(rdram, ctx, facing(rdram, w), facing(rdram, o));
        const int32_t target =
            int32_t(call(rdram, ctx, angle_add, {uint32_t(facing(rdram, o)), uint32_t(d < 0 ? -1024 : 1024)}));
        turn_toward(rdram, ctx, w, target, 22);
        if (motion_over(rdram, w) && phase(rdram, o) != 3) {
            set_phase(rdram, w, 0);
            redispatch(rdram, w);
        }
        return;
    }
    default: return;
    }
}

} // namespace match
