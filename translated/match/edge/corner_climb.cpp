// A wrestler at a ring corner climbs it, perches on the top and attacks from there, hands over to
// a partner, climbs down again or leaves with one of the eight dives; and the choice of the dive
// that suits the target's situation.
#include "../edge_helpers.hpp"

namespace match {

namespace {

using namespace match::edge;

// Runs a corner climb as a state machine, one call a frame, with the wrestler's phase saying where
// it stands. From the ring it goes 0, 1, 2, 3, 4; an apron climb skips the glide of phase 2, and a
// refused climb ends through 6. Phase 4 is the perch, left for an attack (7, then back to 4), the
// climb down (5) or a dive, which changes the action and so ends this move. The climb style and
// the planned dive are kept per slot between frames. The dive is chosen twice, at the climb and
// again at the leap, by the same selector.
constexpr uint16_t kAttackButtons = kButtonA | kButtonB | kButtonCDown;
constexpr uint32_t kAbilityTurnedDive = 0x2000000;
constexpr uint16_t kSubClimbAllowed = 0x1;
constexpr uint16_t kOptionDownForFloor = 0x4;
// The count starts at 0 on reaching the perch and runs on through perch attacks. Once it reaches
// 150, neither an attack nor a hand-over can start any more.
constexpr int16_t kPerchFrames = 150, kMovePerchAttack = 149;
constexpr int16_t kMotionPerch = 5055, kMotionFailedClimb = 5051, kMotionClimbBase = 5047;

uint32_t cur(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_current2); }
uint32_t opp(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_opponent2); }
bool r_pressed(const uint8_t* rdram) { return (pressed(rdram) & kButtonR) != 0; }
bool attack_held(const uint8_t* rdram) { return (held(rdram) & kAttackButtons) != 0; }
// Within this move the bit means a wish to climb down. Phase 1 clears it, and R may set it in
// phases 2, 3, 4 and 7, but it is acted on only in phase 4, so an early press is remembered until
// then.
void want_down(uint8_t* rdram, uint32_t w) { set_low(rdram, w, kLowMayReverse); }
int16_t perch_count(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::counter); }
void count_perch(uint8_t* rdram, uint32_t w) { w16(rdram, w + wr::counter, perch_count(rdram, w) + 1); }

// The dive move for a target in a hold: x unless the hold is one of the low ones.
int32_t hold_rule(const uint8_t* rdram, uint32_t t, int32_t x, int32_t y) {
    // Actions 51 and 52 give y at once. For 55 to 58 the answer depends on the holder's move: x if
    // its flag word has 0x1000000, otherwise y, and y too when no holder record is found. With x =
    // 166 and y = 167, a target in action 52 gives 167.
    if (!in_hold(rdram, t)) return x;
    const int16_t a = action_of(rdram, t);
    if (a == 51 || a == 52) return y;
    if (a < 55 || a > 58) return x;
    const uint32_t holder =
        (high(rdram, t) & kHighHolding) ? t : record_at_byte(rdram, t, wr::target, "corner_dive_select", "holder slot");
    if (holder == 0) return y;
    return (rd32(rdram, holder + kMoveFlagWord) & 0x1000000) ? x : y;
}

// The action each dive move runs in.
int32_t dive_action(int32_t move) {
    // Each move corner_dive_select answers is listed, so -1 is met only with some other move.
    switch (move) {
    case 166:
    case 167: return 98;
    case 168:
    case 169: return 100;
    case 170:
    case 171: return 99;
    case 181: return 101;
    case 182: return 102;
    default: return -1;
    }
}

// The climb-down motion of a climb style; the data holds styles 0..5, any other starts none.
int32_t climb_down_motion(int32_t style) {
    // Styles 4 and 5 are the ones choose_climb stores for a climb from the apron.
    switch (style) {
    case 0:
    case 1: return 5053;
    case 2:
    case 3: return 5052;
    case 4: return 5396;
    case 5: return 5395;
    default: return -1;
    }
}

// Phase 0: from the apron the climb is marked as such; from the ring the wrestler is placed at
// the stand distance from its corner's point.
void place_at_corner(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    // choose_climb reads this bit back as own, which picks motion 5393 or 5394 instead of 5391 or
    // 5392.
    if (on_apron(rdram, w)) return set_low(rdram, w, kLowRunning);
    const int16_t corner = side_index(rdram, w);
    if (!index_ok("move_corner_climb", "corner index", corner, 4)) return;
    StackFrame frame = StackFrame::with_records(ctx, 32);
    const uint32_t point = frame.at(0), rec = frame.at(16);
    // The table holds two words per corner, x and z, copied as raw bits; the height is set to 0.
    wr32(rdram, point, rd32(rdram, data::ring_corner_points + 8u * uint32_t(corner)));
    rdram_write_f32(rdram, point + 4, 0.0f);
    wr32(rdram, point + 8, rd32(rdram, data::ring_corner_points + 8u * uint32_t(corner) + 4));
    call(rdram, ctx, vec_polar_xz, {point, w + wr::centre, rec});
    const float d = rd_f(rdram, rec + 4);
    // The move is signed: with a stand distance of 50 and d at 30 it is +20 along the measured
    // angle, with d at 70 it is -20.
    const float move = float(read_f64(rdram, data::corner_stand_distance) - double(d));
    call(rdram, ctx, vec_from_angle, {rd32(rdram, rec + 0x0C), fbits(move), w + wr::displacement});
    call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
}

// Phase 1: the climb's motion by where it starts and the dive it aims at. Answers true when the
// glide up follows in this frame.
bool choose_climb(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot) {
    clear_low(rdram, w, kLowMayReverse);
    if (on_apron(rdram, w)) {
        w16(rdram, w + wr::sub_state, rdram_read_u16(rdram, w + wr::sub_state) | kSubClimbAllowed);
        const bool own = (low(rdram, w) & kLowRunning) != 0;
        const bool lower = (high(rdram, w) & kHighMirror) != 0;
        w16(rdram, data::climb_styles + 2 * slot, lower ? 4 : 5);
        motion(rdram, ctx, w, lower ? (own ? 5393 : 5391) : (own ? 5394 : 5392), 3);
        // No glide is planned for an apron climb, so phase 2 has to be skipped.
        set_phase(rdram, w, 3);
        return false;
    }
    // A refusal does not set kSubClimbAllowed, the bit phase 2 tests to choose between the perch
    // and the failure. The glide is planned in both cases.
    if (call(rdram, ctx, wrestler_corner_action_allowed, {w, opp(rdram)}) == 0) {
        motion(rdram, ctx, w, kMotionFailedClimb, 2);
    } else {
        w16(rdram, w + wr::sub_state, rdram_read_u16(rdram, w + wr::sub_state) | kSubClimbAllowed);
        const int32_t m = int32_t(call(rdram, ctx, corner_dive_select, {w, opp(rdram)}));
        w16(rdram, data::corner_dive_moves + 2 * slot, m);
        // Only moves 166 to 171 have a style byte in the parameter block; 181 and 182 keep style
        // 2, so motion 5047 + 2 = 5049.
        int32_t style = 2;
        if (m >= 166 && m <= 171)
            style = rdram_read_s8(rdram, rd32(rdram, w + wr::params) + kParamClimbStyles + uint32_t(m - 166));
        w16(rdram, data::climb_styles + 2 * slot, style);
        motion(rdram, ctx, w, kMotionClimbBase + style, 2);
        const uint32_t o = opp(rdram);
        // A lying opponent's countdown grows by the length of the climb motion. The motion must
        // already be started, since the length is read from the climber's record.
        if (action_of(rdram, o) == kActionLying)
            w16(rdram, o + wr::countdown, s16(rdram, o + wr::countdown) + u8_at(rdram, w + kMotionLength));
    }
    call(rdram, ctx, wrestler_glide_plan, {w, 0});
    set_phase(rdram, w, 2);
    return true;
}

// Phase 4: one frame on the perch.
void perch(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot) {
    set_high(rdram, w, kHighPerchFrame);
    if (match_ended(rdram)) {
        want_down(rdram, w);
    } else {
        if (r_pressed(rdram)) want_down(rdram, w);
        // The attack is tested before the wish to climb down, so with both in one frame the attack
        // runs first and the wish waits for the return to phase 4.
        if (stick_deflected(rdram) && attack_held(rdram) && perch_count(rdram, w) < kPerchFrames) {
            select_own_move(rdram, ctx, w, kMovePerchAttack);
            motion(rdram, ctx, w, step_motion(rdram, ctx, w, 0), 1);
            set_phase(rdram, w, 7);
            return;
        }
        // Only a waiting partner hands over from the perch.
        if ((pressed(rdram) & kButtonCUp) && attack_held(rdram) && perch_count(rdram, w) < kPerchFrames &&
            !(low(rdram, w) & kLowActive)) {
            // The second call is made only if the first answers 0; either one succeeding ends this
            // frame's work.
            if (call(rdram, ctx, team_partner_corner, {w}) != 0 || call(rdram, ctx, team_partner_action, {w}) != 0)
                return;
        }
        // Holding an attack button keeps the wrestler waiting; letting go passes straight on to
        // the dive or the climb down. At count 148 the frame makes it 149 and stays, at 149 it
        // makes 150 and goes on even with the button held.
        if (attack_held(rdram) && !(low(rdram, w) & kLowMayReverse)) {
            count_perch(rdram, w);
            if (perch_count(rdram, w) < kPerchFrames) return;
        }
    }
    const uint32_t o = opp(rdram);
    if (call(rdram, ctx, team_partner_check, {w}) == 0 && in_ring(rdram, o)) want_down(rdram, w);
    if ((option_flags(rdram) & kOptionDownForFloor) && on_floor(rdram, o)) want_down(rdram, w);
    if (low(rdram, w) & kLowMayReverse) {
        const int32_t style = s16(rdram, data::climb_styles + 2 * slot);
        const int32_t id = climb_down_motion(style);
        // A refused style starts no motion, yet phase 5 still follows.
        if (id < 0)
            std::fprintf(stderr, "[krv][match] move_corner_climb: climb style %d refused (0..5)\n", style);
        else
            motion(rdram, ctx, w, id, 1);
        set_phase(rdram, w, 5);
        return;
    }
    // The target may have moved since the climb, so the dive is chosen afresh. Only a planned 169
    // survives over a new 168.
    int32_t m = int32_t(call(rdram, ctx, corner_dive_select, {w, opp(rdram)}));
    if (m == 168 && s16(rdram, data::corner_dive_moves + 2 * slot) == 169) m = 169;
    // The move must be selected before the action changes, because the dive reads its motions and
    // flags from the selected move.
    select_own_move(rdram, ctx, w, m);
    change(rdram, ctx, w, dive_action(m));
}

} // namespace

// (diver, target) -> the dive move for the target's situation
void corner_dive_select::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), t = gpr_u32(ctx, reg::a1);
    Answer answer{ctx};
    // The unsigned cast makes a negative phase large, so it fails the test.
    if (action_of(rdram, t) == kActionGrappleHeld && uint16_t(phase(rdram, t)) < 3)
        return answer.set(on_floor(rdram, t) ? 182 : 181);
    if (in_ring(rdram, t)) {
        if (!lying(rdram, t)) return answer.set(uint32_t(hold_rule(rdram, t, 166, 167)));
        if (!(low(rdram, t) & kLowPoseSide) && (abilities(rdram, w) & kAbilityTurnedDive)) {
            // The angle comes from the stored opponent measurement, not from the two arguments.
            const int32_t d =
                abs_delta(rdram, ctx, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), facing_of(rdram, t));
            // The window is centred on 1024 with 227 either side: 1251 still gives 168 or 169,
            // 1252 falls to 167.
            if (d >= 797 && d <= 1251) return answer.set((low(rdram, w) & kFlagSpecial) ? 169 : 168);
        }
        return answer.set(167);
    }
    if (on_apron(rdram, t)) return answer.set(170);
    if (on_floor(rdram, t)) {
        if (in_hold(rdram, t)) return answer.set(uint32_t(hold_rule(rdram, t, 170, 171)));
        return answer.set(lying(rdram, t) ? 171 : 170);
    }
    answer.set(166);
}

// The climb, the perch and the way down or off, for the current wrestler
void move_corner_climb::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = cur(rdram);
    uint32_t slot;
    if (!slot_of(rdram, w, "move_corner_climb", slot)) return;
    switch (uint16_t(phase(rdram, w))) {
    case 0:
        place_at_corner(rdram, ctx, w);
        set_phase(rdram, w, 1);
        // A climb from the ring runs phases 0, 1 and 2 in its first frame.
        [[fallthrough]];
    case 1:
        if (!choose_climb(rdram, ctx, w, slot)) return;
        [[fallthrough]];
    case 2:
        if (r_pressed(rdram)) want_down(rdram, w);
        if (call(rdram, ctx, wrestler_glide_step, {w, 0}) == 1)
            set_phase(rdram, w, (rdram_read_u16(rdram, w + wr::sub_state) & kSubClimbAllowed) ? 3 : 6);
        return;
    case 3: {
        if (r_pressed(rdram)) want_down(rdram, w);
        if (!motion_over(rdram, w)) return;
        const int16_t style = s16(rdram, data::climb_styles + 2 * slot);
        const int16_t corner = side_index(rdram, w);
        // The facing is turned only with a valid style and corner; otherwise it stays and the
        // perch still begins.
        if (style >= 0 && style <= 5 && index_ok("move_corner_climb", "corner index", corner, 4))
            wr32(rdram, w + wr::facing,
                 rd32(rdram, (style <= 1 ? data::diag_run_headings : data::diag_alt_headings) + 4u * uint32_t(corner)));
        motion(rdram, ctx, w, kMotionPerch, 1);
        set_high(rdram, w, kHighProtected);
        w16(rdram, w + wr::counter, 0);
        set_phase(rdram, w, 4);
        return;
    }
    case 4: return perch(rdram, ctx, w, slot);
    case 5:
        if (motion_frame(rdram, w) < u8_at(rdram, w + kClimbDownMark)) set_high(rdram, w, kHighCornerDescent);
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    case 6:
        // The climb failed: the wrestler takes common move 38 from itself.
        if (!motion_over(rdram, w)) return;
        common_move_damage(rdram, ctx, w, 38, w);
        motion_end(rdram, ctx, w);
        change(rdram, ctx, w, kActionNeutral);
        return;
    case 7:
        set_high(rdram, w, kHighPerchAttack);
        count_perch(rdram, w);
        call(rdram, ctx, prop_launch, {w, 0, 1});
        if (r_pressed(rdram)) want_down(rdram, w);
        if (!motion_over(rdram, w)) return;
        move_damage(rdram, ctx, w, w, opp(rdram));
        motion(rdram, ctx, w, kMotionPerch, 1);
        count_move(rdram, ctx, w);
        count_received(rdram, ctx, w);
        // The counter is not reset here, so repeated attacks use up the same 150 frames.
        set_phase(rdram, w, 4);
        return;
    default: return;
    }
}

} // namespace match
