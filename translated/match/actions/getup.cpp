// Getting up from the mat: the get-up motion by the special state, the damage last taken and the
// health, then a turn toward the opponent spread over the follow-on motion. The longer sequence
// lets the player stay down with R, roll away, switch targets and come up attacking with A or B
// held; the shorter one can start a ground hold on a lying opponent.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kAbilityHoldB = 0x2, kAbilityFastSpecial = 0x40000;
constexpr int16_t kStayDownFrames = 150;
constexpr int32_t kGetupBase = 5078, kGetupSpecial = 5095, kStayDownMotion = 5089, kRollMotion = 5090;

uint32_t slot_word(uint32_t table, uint32_t slot) { return table + 2u * slot; }
bool on_floor(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowFloor) != 0; }
bool partner_free(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    return call(rdram, ctx, team_partner_check, {w}) != 0;
}

// The current wrestler and its slot; a record naming no slot of the four is refused.
bool current_and_slot(const uint8_t* rdram, const char* routine, uint32_t& w, uint32_t& slot) {
    w = rd32(rdram, data::act_ctx_current2);
    return record_at(w, routine, "current wrestler") != 0 && slot_of(rdram, w, routine, slot);
}

int32_t select_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, getup_motion_select, {w});
    return result_s32(ctx);
}

void turn_start(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, getup_turn_start, {w, rd32(rdram, data::opp_measure + polar_rec::angle)});
}

// A phase's turn a frame, toward the angle the turn start aimed at.
void turn_a_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    wr32(rdram, w + wr::facing, call(rdram, ctx, angle_add, {rd32(rdram, w + wr::facing), rd32(rdram, w + kTurnStep)}));
}

void change_with_step(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t action, int16_t step) {
    states::change_action(rdram, ctx, w, action);
    set_phase(rdram, w, step);
}

// The held buttons counted while the sequence runs, and its end once the phase reaches 6.
void hold_tracking(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot) {
    const uint16_t buttons = held(rdram);
    const uint32_t a_at = slot_word(data::grapple_charge_frames, slot), b_at = slot_word(data::hold_frames_b, slot),
                   dirs_at = slot_word(data::grapple_followup_input, slot);
    w16(rdram, a_at, (buttons & kButtonA) ? s16(rdram, a_at) + 1 : 0);
    w16(rdram, b_at, (buttons & kButtonB) ? s16(rdram, b_at) + 1 : 0);
    const int16_t a = s16(rdram, a_at), b = s16(rdram, b_at);
    if (a != 0 || b != 0)
        w16(rdram, dirs_at, rdram_read_u16(rdram, dirs_at) | (buttons & kButtonDirs));
    else
        w16(rdram, dirs_at, 0);
    if (phase(rdram, w) != 6) return;
    clear_high(rdram, w, kHighLeadIn);
    motion_end(rdram, ctx, w);
    if (!partner_free(rdram, ctx, w) && !on_floor(rdram, w))
        return states::change_action(rdram, ctx, w, kActionNeutral);
    if (a != 0) {
        if (branches::abilities(rdram, w) & kAbilityHoldB) {
            set_high(rdram, w, kHighByA);
            w16(rdram, b_at, a);
            return change_with_step(rdram, ctx, w, kActionStrikeHold, 1);
        }
        return change_with_step(rdram, ctx, w, kActionGrappleAttempt, 1);
    }
    if (b != 0) return change_with_step(rdram, ctx, w, kActionStrikeHold, 1);
    states::change_action(rdram, ctx, w, kActionNeutral);
}

} // namespace

// (wrestler) -> the get-up motion, also kept for the slot
void getup_motion_select::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!slot_of(rdram, w, "getup_motion_select", slot)) return set_result_u32(ctx, uint32_t(kGetupBase));
    int32_t m;
    if (low(rdram, w) & kFlagSpecial) {
        m = kGetupSpecial + (pose_side(rdram, w) ? 1 : 0);
        if (branches::abilities(rdram, w) & kAbilityFastSpecial) m -= 2;
    } else {
        const int32_t n = s16(rdram, w + wr::action) == kActionDown ? 0 : s16(rdram, data::last_hit_damage + 2u * slot);
        int32_t k;
        if (n >= 22)
            k = 2;
        else if (n >= 15)
            k = 1;
        else {
            const int32_t health = int32_t(call(rdram, ctx, wrestler_get_health, {w}));
            k = health >= 128 ? 0 : health >= 64 ? 1 : 2;
        }
        m = kGetupBase + k + (pose_side(rdram, w) ? 6 : 0);
    }
    w16(rdram, slot_word(data::getup_motion_ids, slot), m);
    set_result_u32(ctx, uint32_t(m));
}

// (wrestler, angle): the follow-on motion, and the turn spread over its frames
void getup_turn_start::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::getup_turn_start.name;
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t angle = gpr_s32(ctx, reg::a1);
    uint32_t slot;
    if (!slot_of(rdram, w, kName, slot)) return;
    const int16_t chosen = s16(rdram, slot_word(data::getup_motion_ids, slot));
    int32_t follow;
    switch (chosen) {
    case 5078:
    case 5084:
    case 5093:
    case 5094:
    case 5095:
    case 5096: follow = 5081; break;
    case 5079:
    case 5085: follow = 5082; break;
    case 5080:
    case 5086: follow = 5083; break;
    default: std::fprintf(stderr, "[krv][match] %s: get-up motion %d has no follow-on\n", kName, chosen); return;
    }
    set_motion(rdram, ctx, w, follow, 1);
    const int32_t d = states::angle_diff(rdram, ctx, angle, facing(rdram, w));
    // A motion of no frames would divide by 0: the whole turn then comes in one frame.
    int32_t frames = rdram_read_u8(rdram, w + wr::frame_count);
    if (frames == 0) frames = 1;
    wr32(rdram, w + kTurnStep, uint32_t(d / frames));
}

// Get-up with staying down, the roll away, and attacks out of held buttons
void move_getup_hold_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t w, slot;
    if (!current_and_slot(rdram, "move_getup_hold_attack", w, slot)) return;
    switch (uint16_t(phase(rdram, w))) {
    case 0:
        set_motion(rdram, ctx, w, select_motion(rdram, ctx, w), 6);
        for (uint32_t table : {data::grapple_charge_frames, data::hold_frames_b, data::grapple_followup_input})
            w16(rdram, slot_word(table, slot), 0);
        clear_high(rdram, w, kHighByA);
        w16(rdram, w + wr::counter, kStayDownFrames);
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1:
        if (!motion_over(rdram, w)) break;
        motion_end(rdram, ctx, w);
        if (!match_ended(rdram) && (held(rdram) & kButtonR) && (partner_free(rdram, ctx, w) || on_floor(rdram, w))) {
            set_motion(rdram, ctx, w, kStayDownMotion, 1);
            set_phase(rdram, w, 2);
        } else {
            set_phase(rdram, w, 3);
            redispatch(rdram, w);
        }
        break;
    case 2: {
        call(rdram, ctx, act_switch_target, {w, pressed(rdram)});
        turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), 113, 0,
                    kLowFacingTarget);
        if (stick_deflected(rdram)) return change_with_step(rdram, ctx, w, kActionWalk, 2);
        if (held(rdram) & kButtonL) {
            set_motion(rdram, ctx, w, kRollMotion, 1);
            return set_phase(rdram, w, 5);
        }
        w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) - 1);
        if (!(held(rdram) & kButtonR)) {
            set_phase(rdram, w, 3);
            break;
        }
        if (s16(rdram, w + wr::counter) < 0 || (!partner_free(rdram, ctx, w) && branches::in_ring(rdram, w)))
            return set_phase(rdram, w, 3);
        if (held(rdram) & (kButtonA | kButtonB)) return states::change_action(rdram, ctx, w, kActionStrike);
        break;
    }
    case 3:
        turn_start(rdram, ctx, w);
        set_phase(rdram, w, 4);
        break;
    case 4:
        turn_a_frame(rdram, ctx, w);
        if (motion_over(rdram, w)) set_phase(rdram, w, 6);
        break;
    case 5:
        if (motion_over(rdram, w)) set_phase(rdram, w, 6);
        break;
    default: return;
    }
    hold_tracking(rdram, ctx, w, slot);
}

// Get-up that may start a ground hold on a lying opponent while A is held
void move_getup_plain::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t w, slot;
    if (!current_and_slot(rdram, "move_getup_plain", w, slot)) return;
    separate(rdram, ctx, w);
    clamp(rdram, ctx, w, 2.0f, 2);
    switch (uint16_t(phase(rdram, w))) {
    case 0:
        set_motion(rdram, ctx, w, select_motion(rdram, ctx, w), 6);
        set_phase(rdram, w, 1);
        return;
    case 1:
        // This sequence waits for the motion's last frame, not for its end.
        if (frames_left(rdram, w) != 1) return;
        motion_end(rdram, ctx, w);
        set_motion(rdram, ctx, w, kStayDownMotion, 1);
        set_phase(rdram, w, 3);
        return;
    case 2:
        select_motion(rdram, ctx, w);
        set_phase(rdram, w, 3);
        [[fallthrough]];
    case 3:
        if (!match_ended(rdram)) {
            if ((held(rdram) & kButtonA) && call(rdram, ctx, act_neutral_try_a_lying,
                                                 {w, rd32(rdram, data::act_ctx_opponent2),
                                                  rd32(rdram, data::opp_measure + polar_rec::distance)}) != 0)
                return set_high(rdram, w, kHighLeadMark);
            if (stick_deflected(rdram)) return change_with_step(rdram, ctx, w, kActionWalk, 2);
        }
        turn_start(rdram, ctx, w);
        set_phase(rdram, w, 4);
        return;
    case 4:
        turn_a_frame(rdram, ctx, w);
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        states::change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

} // namespace match
