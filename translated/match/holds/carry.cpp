// The carry hold and swing: the holder steps along a curve to a spot in front of or behind its
// opponent, turns to it and takes hold; then the throw runs (or the opponent's counter when it
// armed a reversal), or, with A and a direction held at that moment, the holder swings the held
// wrestler about, steered by the stick, until it lets go of A or the held one struggles free.
// The two sides talk through their sub-state bits and the holder's byte +0x2E.
#include "../action_states.hpp"
#include "../holds.hpp"

namespace match {

namespace {

using namespace states;

// Strides of two tables indexed by the holder's slot: the approach curve, used in steps 1 and 2,
// and the swing orbit, used in steps 5 to 7.
constexpr uint32_t kCurvePointBytes = 48;
constexpr uint32_t kSwingOrbitBytes = 16;
constexpr uint32_t kHoldMarks = 0x2E;
// The first two are set while the approach is planned and pick motions and moves later; the last
// two are set from the held wrestler's handler but also live in the holder's byte.
constexpr uint8_t kFromBehind = 0x1, kPostureSide = 0x2, kReversalTried = 0x4, kReversalArmed = 0x8;
// The holder's bits, and the held wrestler's own.
constexpr uint16_t kThrow = 0x1, kCountered = 0x2, kSwing = 0x4, kSwingRelease = 0x20;
// Both sit in the held wrestler's sub-state, though kLetGo is written there by the holder's
// handler.
constexpr uint16_t kLetGo = 0x8, kStruggledFree = 0x10;
constexpr uint16_t kMashButtons = kButtonA | kButtonB | kButtonL | kButtonR;
// The swing motions are spaced so that the held wrestler's number is the holder's plus 1, the loop
// is the take-hold plus 2 and the release is the loop plus 4.
constexpr int16_t kApproachLinked = 5091, kApproach = 5216, kSwingTakeHold = 5225;
constexpr int32_t kThrowMove = 158, kCounterMove = 160;
// With 1024 to a quarter turn, the steering band runs from about 20 to 160 degrees and a step is
// about one degree.
constexpr int32_t kSteerLeast = 227, kSteerMost = 1821, kSteerStep = 11;

// ORs into the field, so signals raised earlier for the other wrestler survive.
void set_bits(uint8_t* rdram, uint32_t w, uint16_t b) {
    rdram_write_u16(rdram, w + wr::sub_state, uint16_t(sub_state(rdram, w) | b));
}
uint8_t marks(const uint8_t* rdram, uint32_t w) { return rdram_read_u8(rdram, w + kHoldMarks); }
void set_marks(uint8_t* rdram, uint32_t w, uint8_t b) {
    rdram_write_u8(rdram, w + kHoldMarks, uint8_t(marks(rdram, w) | b));
}
void clamp_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, float divisor) {
    call(rdram, ctx, wrestler_clamp_to_area_pair, {w, p, fbits(divisor), kPartMask});
}
void restart_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_restart_motion, {w, uint32_t(int32_t(s16(rdram, w + wr::motion))), 1});
}
int32_t turned(uint8_t* rdram, RegisterContext* ctx, int32_t angle, int32_t by) {
    return int32_t(call(rdram, ctx, angle_add, {uint32_t(angle), uint32_t(by)}));
}
void let_go_and_stand(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    release_partner(rdram, w);
    apply_motion_end(rdram, ctx, w);
    change_action(rdram, ctx, w, kActionNeutral);
}

// Where the holder steps to: 130 behind the opponent or 150 in front, the other way round for an
// opponent on its pose side.
void plan_approach(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, uint32_t curve) {
    // The measured angle is the one the holder turns to in step 2, so a small difference from the
    // opponent's facing means both look the same way and the holder is behind. A pose side
    // reverses the test, and exactly 1024 counts as in front in both cases.
    const bool side = (low(rdram, p) & kLowPoseSide) != 0;
    if (side) set_marks(rdram, w, kPostureSide);
    int32_t d = angle_diff(rdram, ctx, facing(rdram, p), rdram_read_s32(rdram, data::opp_measure + polar_rec::angle));
    if (d < 0) d = -d;
    if ((!side && d < 1024) || (side && d > 1024)) set_marks(rdram, w, kFromBehind);
    StackFrame frame = StackFrame::with_records(ctx, 32);
    const uint32_t offset = frame.at(0), spot = frame.at(16);
    // The marks give the distance and the pose side then flips its sign: behind an upright
    // opponent is -130, while in front of one on its pose side is 150 turned into -150.
    float z = (marks(rdram, w) & kFromBehind) ? -130.0f : 150.0f;
    if (side) z = -z;
    rdram_write_f32(rdram, offset, 0.0f);
    rdram_write_f32(rdram, offset + 8, z);
    rdram_write_f32(rdram, spot + 4, rd_f(rdram, p + wr::position + 4));
    call(rdram, ctx, vec_rotate_offset, {p + wr::position, offset, uint32_t(facing(rdram, p)), spot});
    call(rdram, ctx, wrestler_curve_setup, {p, w, spot, curve});
}

// The swing loop's frame: A let go releases the held wrestler; with A held the stick steers the
// pair by 11 units a frame when it points 227 to 1820 units off the facing, and the holder keeps
// to its orbit about the held wrestler.
void swing_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, uint32_t orbit) {
    // Once either ending bit is up, steering and orbit placement stop while the current loop
    // motion plays out.
    if (sub_state(rdram, p) & (kLetGo | kStruggledFree)) return;
    const uint16_t buttons = held(rdram);
    if (!(buttons & kButtonA)) return set_bits(rdram, p, kLetGo);
    const int32_t k = int32_t(call(rdram, ctx, input_dir8_index, {buttons}));
    // Index 0 means no direction. The table address is moved back by one 4-byte entry so that
    // index 1 reads the first angle.
    if (k != 0 && index_ok("act_carry_attacker", "direction index", k, 9)) {
        const int32_t d = angle_diff(rdram, ctx, facing(rdram, w),
                                     rdram_read_s32(rdram, data::ai_octant_angles - 4 + 4u * uint32_t(k)));
        const int32_t magnitude = d < 0 ? -d : d;
        if (magnitude >= kSteerLeast && magnitude < kSteerMost) {
            const int32_t step = d >= 0 ? kSteerStep : -kSteerStep;
            wr32(rdram, w + wr::facing, uint32_t(turned(rdram, ctx, facing(rdram, w), step)));
            wr32(rdram, p + wr::facing, uint32_t(turned(rdram, ctx, facing(rdram, p), step)));
            // The orbit angle turns by the same step as both facings, so the pair keeps its
            // relative pose: a difference of 500 adds 11 to all three, and -500 takes 11 off.
            wr32(rdram, orbit + 12, uint32_t(turned(rdram, ctx, rdram_read_s32(rdram, orbit + 12), step)));
        }
    }
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t offset = frame.at(0);
    rdram_write_f32(rdram, offset, 0.0f);
    rdram_write_f32(rdram, offset + 8, rd_f(rdram, orbit + 4));
    // The held wrestler is the pivot: the holder's position is rebuilt from it, at the orbit's
    // distance (+4) and angle (+12).
    call(rdram, ctx, vec_rotate_offset, {p + wr::position, offset, rd32(rdram, orbit + 12), w + wr::position});
}

} // namespace

// (): the holding wrestler of the carry
void act_carry_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t p = record_at(opponent(rdram), "act_carry_attacker", "opponent");
    uint32_t s = 0;
    // The slot must be checked before the two table addresses below are formed from it.
    if (p == 0 || !slot_of(rdram, w, "act_carry_attacker", s)) return give_up(rdram, ctx, w);
    const uint32_t curve = data::curve_point_sets + kCurvePointBytes * s,
                   orbit = data::swing_orbit_rec + kSwingOrbitBytes * s;
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, (high(rdram, w) & kHighLeadMark) ? kApproachLinked : kApproach, 3);
        set_phase(rdram, w, 1);
        return;
    case 1:
        plan_approach(rdram, ctx, w, p, curve);
        set_phase(rdram, w, 2);
        [[fallthrough]];
    case 2: {
        // Five arguments are one more than the registers a0 to a3 can carry, hence the stacked
        // call.
        call_stacked(rdram, ctx, wrestler_clamp_to_area_with_curve, {w, p, fbits(4.0f), curve, kPartMask});
        const int32_t e = int32_t(call(rdram, ctx, wrestler_curve_step, {w, curve}));
        const int32_t f = int32_t(turn_toward(
            rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), 341, 0, kLowFacingTarget));
        // The sum must be 2, so a result of 1 from only the curve or only the turn keeps the
        // holder in this step.
        if (e + f != 2) return;
        redispatch(rdram, w);
        // The buttons are looked at only on the frame the approach completes; without both A and a
        // direction the throw follows.
        if ((held(rdram) & kButtonA) && (held(rdram) & kButtonDirs)) {
            // Measured from the opponent to the holder, the same way round as swing_frame rebuilds
            // the position, so the swing starts from where the holder stands.
            call(rdram, ctx, vec_polar_xz, {p + wr::position, w + wr::position, orbit});
            set_phase(rdram, w, 5);
        } else {
            set_phase(rdram, w, 3);
        }
        return;
    }
    case 3:
        clamp_in_motion(rdram, ctx, w, p, 0, 4.0f);
        if (int32_t(call(rdram, ctx, carry_choose_move, {w, p})) == 1) {
            // The held wrestler's side moves both on from here.
            set_bits(rdram, w, kCountered);
            // Part 0 of a chosen move belongs to the wrestler who performs it and part 1 to the
            // partner. The step stays at 3 here, because act_carry_defender answers kCountered by
            // setting this wrestler's action and step.
            set_motion(rdram, ctx, w, animation(rdram, ctx, p, 1), 2);
            call(rdram, ctx, stats_count_received, {p});
            return;
        }
        set_bits(rdram, w, kThrow);
        set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 2);
        call(rdram, ctx, stats_count_received, {w});
        set_phase(rdram, w, 4);
        return;
    case 4:
        clamp_in_motion(rdram, ctx, w, p, 0, 4.0f);
        // Tested before the end of the motion, so the damage falls on the frame with one frame
        // left.
        if (frames_left(rdram, w) == 1) damage(rdram, ctx, w, w, p);
        if (!motion_over(rdram, w)) return;
        // A nonzero result leaves the pair linked, since the release below is skipped.
        if (int32_t(call(rdram, ctx, act_pair_follow_up, {w, p})) != 0) return;
        let_go_and_stand(rdram, ctx, w);
        return;
    case 5: {
        set_bits(rdram, w, kSwing);
        // In front of an opponent on its pose side this gives 5225 + 8 + 16 = 5249; the loop is
        // then 5251 and the release 5255.
        const int32_t motion =
            kSwingTakeHold + ((marks(rdram, w) & kFromBehind) ? 0 : 8) + ((marks(rdram, w) & kPostureSide) ? 16 : 0);
        set_motion(rdram, ctx, w, motion, 0);
        clamp_pair(rdram, ctx, w, p, 4.0f);
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, s16(rdram, w + wr::motion) + 2, 0);
        set_phase(rdram, w, 6);
        return;
    }
    case 6:
        swing_frame(rdram, ctx, w, p, orbit);
        // The swing ends only where the loop motion ends, even if A was let go earlier.
        if (motion_over(rdram, w)) {
            if (!(sub_state(rdram, p) & (kLetGo | kStruggledFree))) {
                restart_motion(rdram, ctx, w);
            } else {
                // The bit and the new motion are set together because the held wrestler, on seeing
                // the bit, takes its own motion from this number plus 1.
                set_bits(rdram, w, kSwingRelease);
                set_motion(rdram, ctx, w, s16(rdram, w + wr::motion) + 4, 1);
                set_phase(rdram, w, 7);
            }
        }
        // Comes after swing_frame so that the clamp works on the position just written.
        clamp_pair(rdram, ctx, w, p, 1.0f);
        return;
    case 7:
        clamp_pair(rdram, ctx, w, p, 1.0f);
        if (motion_over(rdram, w)) let_go_and_stand(rdram, ctx, w);
        return;
    default: return;
    }
}

// (holder, held) -> 1 when the held wrestler counters the throw
void carry_choose_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint8_t m = marks(rdram, w);
    // The variant is 0 or 1 from behind and 4 or 5 from in front, the odd ones for the pose side.
    // An upright opponent held from in front gives throw 162 and counter 164, so the two ranges
    // never meet.
    const int32_t variant = ((m & kPostureSide) ? 1 : 0) + ((m & kFromBehind) ? 0 : 4);
    select_move(rdram, ctx, w, slot_of(rdram, w), kThrowMove + variant);
    call(rdram, ctx, stats_count_move, {w, p, 0});
    // The throw is already selected and counted by now; a counter adds a move for the held
    // wrestler without undoing that.
    if (!(m & kReversalArmed) && !(sub_state(rdram, p) & kStruggledFree)) return set_result_u32(ctx, 0);
    select_move(rdram, ctx, p, slot_of(rdram, p), kCounterMove + variant);
    set_result_u32(ctx, 1);
}

// (): the held wrestler of the carry
void act_carry_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = current(rdram);
    const uint32_t a = record_at(opponent(rdram), "act_carry_defender", "opponent");
    if (a == 0) return give_up(rdram, ctx, d);
    switch (phase(rdram, d)) {
    case 0: set_phase(rdram, d, 1); [[fallthrough]];
    case 1: {
        set_high(rdram, d, kHighProtected);
        // Runs before the holder's bits are read, on each frame of waiting. An armed reversal
        // counts only if it is there when the holder's step 3 calls carry_choose_move.
        call(rdram, ctx, carry_try_reversal, {d, a, pressed(rdram)});
        const uint16_t b = sub_state(rdram, a);
        if (b & kThrow) {
            set_motion(rdram, ctx, d, animation(rdram, ctx, a, 1), 6);
            set_phase(rdram, d, 2);
        } else if (b & kCountered) {
            set_motion(rdram, ctx, d, animation(rdram, ctx, d, 0), 6);
            // The roles swap: the held wrestler becomes the leader with the holder as its
            // follower, and the holder's target and link point back to it. Steps 4 and 2 count
            // within the actions set here.
            set_action(rdram, ctx, d, kActionCounter);
            set_action(rdram, ctx, a, kActionCountered);
            set_phase(rdram, d, 4);
            set_phase(rdram, a, 2);
            set_low(rdram, d, kLowLeader);
            clear_low(rdram, a, kLowLeader);
            rdram_write_u8(rdram, d + wr::follower, slot_of(rdram, a));
            rdram_write_u8(rdram, a + wr::follower, kNoSlot);
            rdram_write_u8(rdram, a + wr::target, slot_of(rdram, d));
            rdram_write_u8(rdram, a + wr::link1, slot_of(rdram, d));
        } else if (b & kSwing) {
            set_motion(rdram, ctx, d, s16(rdram, a + wr::motion) + 1, 6);
            set_phase(rdram, d, 3);
        }
        return;
    }
    case 2:
        clamp_in_motion(rdram, ctx, d, a, 0, 8.0f);
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
        call(rdram, ctx, act_hit_reaction, {a, d, 2});
        return;
    case 3:
        clamp_pair(rdram, ctx, d, a, 4.0f);
        if (!motion_over(rdram, d)) return;
        // Relies on the holder having gone on to its loop motion: 5227 there gives 5228 here.
        set_motion(rdram, ctx, d, s16(rdram, a + wr::motion) + 1, 0);
        set_phase(rdram, d, 4);
        return;
    case 4:
        // The bit goes on the held wrestler's own sub-state, where the holder's step 6 looks for
        // it.
        if (int32_t(call(rdram, ctx, act_struggle_tick_slow, {d, pressed(rdram), uint32_t(stick_deflected(rdram))})) ==
            1)
            set_bits(rdram, d, kStruggledFree);
        if (motion_over(rdram, d)) {
            // Even after struggling free it keeps looping until the holder raises kSwingRelease,
            // which keeps the two release motions paired.
            if (!(sub_state(rdram, a) & kSwingRelease)) {
                restart_motion(rdram, ctx, d);
            } else {
                set_motion(rdram, ctx, d, s16(rdram, a + wr::motion) + 1, 1);
                set_phase(rdram, d, 5);
            }
        }
        clamp_pair(rdram, ctx, d, a, 4.0f);
        return;
    case 5:
        clamp_pair(rdram, ctx, d, a, 4.0f);
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        // A holder's release ends lying, a successful struggle ends standing. If the struggle
        // succeeds after A was let go, both bits are up and kLetGo decides.
        if (!(sub_state(rdram, d) & kLetGo)) {
            set_high(rdram, d, kHighPoseZeroEnd);
            change_action(rdram, ctx, d, kActionNeutral);
        } else {
            change_action(rdram, ctx, d, kActionLying);
            // Follows the action change so that lying is entered at step 1.
            set_phase(rdram, d, 1);
        }
        return;
    default: return;
    }
}

// (held, holder, pressed buttons): the first press of A, B, L or R of a hold
// rolls the reversal once
void carry_try_reversal::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    const uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a2));
    if ((marks(rdram, a) & kReversalTried) || !(buttons & kMashButtons)) return;
    // Marked before the roll, so a failed roll uses up the hold's one try; presses of other
    // buttons return earlier and cost nothing.
    set_marks(rdram, a, kReversalTried);
    if (int32_t(call(rdram, ctx, act_chance_roll, {d, 0, 0})) != 0) set_marks(rdram, a, kReversalArmed);
}

} // namespace match
