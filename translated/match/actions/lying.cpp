// A wrestler on the mat: lying until a recovery countdown runs out (presses shorten it, a chance
// lets it spring up, a held stick keeps it down), landing from a move into the resting action of
// its end pose, and a roll that lies a while, rises and moves to the nearest ring side.
#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kPartsAll = 0xFFFFE;
constexpr uint32_t kPulledUpBySide = 0x20;
constexpr int16_t kLastRestPose = 28;
constexpr int32_t kRollWait = 60, kTurnRate = 341;

// Countdown out: a held stick or a holder that was told keeps the wrestler down one more frame.
bool stays_down(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    if (stick_deflected(rdram) || call(rdram, ctx, dive_catch_check, {w}) == 1) {
        w16(rdram, w + wr::countdown, 0);
        return true;
    }
    return false;
}

} // namespace

// (): action 42, on the mat until the countdown or a chance ends it
void act_state_lying::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_state_lying.name;
    const uint32_t w = current(rdram);
    int16_t p = phase(rdram, w);
    switch (p) {
    case 0: {
        rdram_write_u8(rdram, w + wr::hit_count, 0);
        w16(rdram, w + wr::times_down, s16(rdram, w + wr::times_down) + 1);
        uint32_t slot;
        if (slot_of(rdram, w, kName, slot)) w16(rdram, data::run_edge_stops + 2 * slot, 0);
        w16(rdram, w + wr::countdown, int32_t(call(rdram, ctx, act_recovery_time, {w, 0, 0})));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        if (call(rdram, ctx, act_chance_roll, {w, 0, 8}) != 0 && !match_ended(rdram))
            set_high(rdram, w, kHighQuickRise);
        set_phase(rdram, w, p = 1);
        [[fallthrough]];
    }
    case 1:
        set_high(rdram, w, kHighProtected);
        set_low(rdram, w, kLowLying);
        start_rest_motion(rdram, ctx, w, kName, 1);
        if (low(rdram, w) & kLowOut) set_low(rdram, w, kLowDownHeld);
        set_phase(rdram, w, 2);
        return;
    case 2: {
        set_low(rdram, w, kLowLying);
        const bool quick = (high(rdram, w) & kHighQuickRise) && !match_ended(rdram);
        clear_high(rdram, w, kHighQuickRise);
        if (quick) {
            set_motion(rdram, ctx, w, pose_side(rdram, w) ? 5088 : 5087, 6);
            set_phase(rdram, w, 4);
            return;
        }
        // Poses 27 and 28 lie in motions of their own; a pose past the table has none.
        const int8_t pose = rdram_read_s8(rdram, w + wr::pose);
        if (pose > 26 && index_ok(kName, "lying pose", pose, kLastRestPose + 1))
            set_motion(rdram, ctx, w, pose == 27 ? 5217 : 5218, 6);
        set_phase(rdram, w, 3);
        return;
    }
    case 3:
        set_low(rdram, w, kLowLying);
        clamp(rdram, ctx, w, 4.0f, kPartsAll);
        if (match_ended(rdram)) {
            if (low(rdram, w) & kLowWinner) change_action(rdram, ctx, w, kActionLyingAtEnd);
            if (low(rdram, w) & kLowOut) return;
            if (call(rdram, ctx, act_struggle_tick, {w, pressed(rdram)}) == 1 && !stays_down(rdram, ctx, w))
                change_action(rdram, ctx, w, kActionLyingAtEnd);
            return;
        }
        if (call(rdram, ctx, act_struggle_tick, {w, pressed(rdram)}) == 1 && !stays_down(rdram, ctx, w))
            change_action(rdram, ctx, w, (low(rdram, w) & (kLowOut | kLowRing)) == (kLowOut | kLowRing) ? 126 : 62);
        return;
    case 4:
        clamp(rdram, ctx, w, 2.0f, kPartsAll);
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    case 5: {
        // Entered from outside: pulled up by the opponent's move.
        const uint32_t o = opponent(rdram);
        const int32_t id = pose_side(rdram, w)                                  ? 5277
                           : (rd32(rdram, o + wr::move_word) & kPulledUpBySide) ? 5275
                                                                                : 5276;
        set_motion(rdram, ctx, w, id, 6);
        set_phase(rdram, w, 6);
        [[fallthrough]];
    }
    case 6:
        clamp(rdram, ctx, w, 2.0f, kPartsAll);
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// (): a landing motion by the end pose, then the pose's resting action
void act_state_land::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    set_high(rdram, w, kHighProtected);
    const int16_t p = phase(rdram, w);
    if (p == 0) {
        const uint8_t pose = rdram_read_u8(rdram, w + wr::end_pose);
        rdram_write_u8(rdram, w + wr::pose, pose);
        const bool apron = (low(rdram, w) & kLowApron) != 0;
        int32_t id = -1;
        switch (pose) {
        case 0:
            if (high(rdram, w) & kHighProp) return change_action(rdram, ctx, w, kActionStanding);
            [[fallthrough]];
        case 3:
            if (apron) {
                call(rdram, ctx, wrestler_place_on_apron_line, {w});
                id = pose == 0 ? 5370 : 5124;
            } else {
                id = 5490;
            }
            break;
        case 1: id = 5089; break;
        case 2: return change_action(rdram, ctx, w, kActionRollAway);
        case 4:
        case 5: id = 5490; break;
        default:
            // 7..28 lie on the side of their parity; 6 and those past the table start nothing.
            if (pose < 7 || pose > kLastRestPose) break;
            if (pose % 2 == 0)
                set_low(rdram, w, kLowPoseSide);
            else
                clear_low(rdram, w, kLowPoseSide);
            id = s16(rdram, data::pose_rest_motion + 2u * pose);
            break;
        }
        if (id >= 0) set_motion(rdram, ctx, w, id, apron ? 0 : 1);
        set_phase(rdram, w, 1);
        return;
    }
    if (p != 1) return;
    const uint8_t pose = rdram_read_u8(rdram, w + wr::pose);
    switch (pose) {
    case 0:
    case 4:
    case 5: change_action(rdram, ctx, w, kActionStanding); break;
    case 1:
        change_action(rdram, ctx, w, kActionDown);
        set_phase(rdram, w, 2);
        break;
    case 2: change_action(rdram, ctx, w, kActionRollAway); break;
    case 3: change_action(rdram, ctx, w, kActionDazed); break;
    default:
        if (pose >= 7 && pose <= kLastRestPose)
            change_action(rdram, ctx, w, (high(rdram, w) & kHighPoseZeroEnd) ? kActionLyingAtEnd : kActionDown);
        break;
    }
    clear_high(rdram, w, kHighPoseZeroEnd);
}

// (): lies 60 frames, rises, and moves toward the nearest ring side
void act_state_roll_to_side::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_state_roll_to_side.name;
    const uint32_t w = current(rdram);
    set_high(rdram, w, kHighProtected);
    uint32_t slot;
    const bool slot_ok = slot_of(rdram, w, kName, slot);
    const uint32_t target = slot_ok ? data::place_point + kPlacePointBytes * slot + kPlacePointAngle : 0;
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, pose_side(rdram, w) ? 5218 : 5217, 1);
        w16(rdram, w + wr::counter, kRollWait);
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1: {
        // The wait stops at -1, so a timer set from outside cannot wrap round to a long wait.
        const int32_t t = s16(rdram, w + wr::counter);
        if (t > -1) w16(rdram, w + wr::counter, t - 1);
        if (s16(rdram, w + wr::counter) >= 0) return;
        set_motion(rdram, ctx, w, pose_side(rdram, w) ? 5084 : 5078, 1);
        clear_low(rdram, w, kLowPoseSide);
        set_phase(rdram, w, 2);
        return;
    }
    case 2: {
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 0, rd32(rdram, data::opp_measure + polar_rec::distance)),
                   1);
        const int32_t side = int32_t(call(rdram, ctx, vec_ring_side, {w + wr::position}));
        w16(rdram, w + wr::side_index, side);
        if (index_ok(kName, "side index", side, 4)) {
            wr32(rdram, w + wr::displacement, rd32(rdram, data::roll_steps + 8u * uint32_t(side)));
            wr32(rdram, w + wr::displacement + 8, rd32(rdram, data::roll_steps + 8u * uint32_t(side) + 4));
            if (slot_ok) wr32(rdram, target, rd32(rdram, data::roll_facings + 4u * uint32_t(side)));
        }
        redispatch(rdram, w);
        set_phase(rdram, w, 3);
        return;
    }
    case 3:
        turn_toward(rdram, ctx, w, slot_ok ? rdram_read_s32(rdram, target) : rdram_read_s32(rdram, w + wr::facing),
                    kTurnRate);
        call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
        if (clamp(rdram, ctx, w, 1.0f, 2) != 0) call(rdram, ctx, wrestler_set_action, {w, kActionToSide});
        return;
    default: return;
    }
}

} // namespace match
