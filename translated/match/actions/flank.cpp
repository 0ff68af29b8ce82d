// Paired attacks from beside or around the defender: the flank attack, where the attacker curves
// to the defender's side while turning a quarter turn and a weakened defender may reverse it
// (into a hold on two of its variants); the surround attack, to one of four spots by the quarter
// of the defender's facing the attacker stands in; and the common strike's slaved reaction,
// which follows an attacker's motion and turns to the side it asks for.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;

// Byte stride between the per-slot curve records: slot 2's record starts 96 bytes into the table.
constexpr uint32_t kCurvePointBytes = 48;
// These bits live in the attacker's sub-state word, which both routines of a pair read and write.
// The next group reuses 0x1 and 0x2 with other meanings for the common strike, so a bit can only
// be read by the move it belongs to.
constexpr uint16_t kAttackNow = 0x1, kReversedBit = 0x2, kRelease = 0x4;
constexpr uint16_t kTurnNegative = 0x1, kHitComes = 0x2;
constexpr float kDivisor = 2.0f;
constexpr uint32_t kParts = 2;
constexpr int32_t kHoldAttacker = 4974, kHoldDefender = 4975;

// ORs the bits in and leaves those already set, so attacker and defender can each add a signal
// without erasing the other's.
void add_sub(uint8_t* rdram, uint32_t w, uint16_t bits) {
    rdram_write_u16(rdram, w + wr::sub_state, sub_state(rdram, w) | bits);
}
uint32_t curve_of(uint32_t slot) { return data::curve_point_sets + kCurvePointBytes * slot; }
int16_t motion_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::motion); }

// The caller's argument order decides the roles: w receives the wrestler whose routine is running
// and o the other one. Attacker routines therefore pass (a, d) and defender routines (d, a), and
// slot belongs to the running wrestler. On false the callers return at once, leaving phase and
// motion as they were.
bool pair_records(const uint8_t* rdram, const char* routine, uint32_t& w, uint32_t& o, uint32_t& slot) {
    w = record_at(rd32(rdram, data::act_ctx_current2), routine, "current wrestler");
    o = w != 0 ? record_at(rd32(rdram, data::act_ctx_opponent2), routine, "opponent") : 0;
    return o != 0 && states::slot_of(rdram, w, routine, slot);
}

// The point (x, z) in the defender's frame from one of its points, and the attacker's curve there.
void plan_curve(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t d, uint32_t from, float x, float z,
                uint32_t slot) {
    // Room for two vectors: the offset in the defender's frame at 0 and the resulting world point
    // at 0x10. Turning the offset by the defender's facing keeps the spot on the same side of the
    // body whichever way the defender points.
    StackFrame frame = StackFrame::with_records(ctx, 0x20);
    const uint32_t offset = frame.at(0), target = frame.at(0x10);
    rdram_write_f32(rdram, offset, x);
    rdram_write_f32(rdram, offset + 4, 0.0f);
    rdram_write_f32(rdram, offset + 8, z);
    call(rdram, ctx, vec_rotate_offset, {d + from, offset, uint32_t(facing(rdram, d)), target});
    call(rdram, ctx, wrestler_curve_setup, {d, a, target, curve_of(slot)});
}

// One step along the curve with the turn: 2 once both are done.
int32_t curve_and_turn(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t d, uint32_t slot, uint32_t facing_at,
                       int32_t step) {
    // The divisor travels as the bit pattern of a float, since the call takes integer words.
    call_stacked(rdram, ctx, wrestler_clamp_to_area_with_curve, {a, d, fbits(kDivisor), curve_of(slot), kParts});
    // Both calls are made every time, so the turn goes on after the curve has ended and the other
    // way round. Each adds 1 when it is done, which is why callers wait for a sum of 2.
    return int32_t(call(rdram, ctx, wrestler_curve_step, {a, curve_of(slot)})) +
           int32_t(turn_toward(rdram, ctx, a, rdram_read_s32(rdram, facing_at), step));
}

void clamp_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t d) {
    call(rdram, ctx, wrestler_clamp_to_area_pair, {a, d, fbits(kDivisor), kParts});
}

// The reversed form of a flank attack's motion, or 0 for a motion with none.
int32_t reversed_motion(int32_t m) {
    // Keys are the attack motions chosen in phase 2 of the flank attacker. The defender's half of
    // each reversal is numbered one lower, for example 5118 beside 5119.
    switch (m) {
    case 5098: return 5115;
    case 5100: return 5117;
    case 5106: return 5119;
    case 5108: return 5121;
    default: return 0;
    }
}

} // namespace

// The curve to the defender's side, the attack from there, and the hold or
// the end after a reversal
void move_flank_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::move_flank_attacker.name;
    uint32_t a, d, slot;
    if (!pair_records(rdram, kName, a, d, slot)) return;
    // The goal facing is kept in game memory by the attacker's slot because the turn spans many
    // calls and locals do not last between them.
    const uint32_t facing_at = data::flank_facing + 4u * slot;
    switch (phase(rdram, a)) {
    case 0:
        states::set_motion(rdram, ctx, a, 5097, 3);
        set_phase(rdram, a, 1);
        return;
    case 1: {
        // The sign of the angle between the defender's facing and the measured line picks the
        // side. With delta at 0 or above, the spot is 90 to positive x and the goal is the
        // defender's facing minus 1024, a quarter of the 4096-unit circle; below 0 both signs
        // flip.
        const int32_t delta = states::angle_diff(rdram, ctx, facing(rdram, d),
                                                 rdram_read_s32(rdram, data::opp_measure + polar_rec::angle));
        const float x = delta >= 0 ? 90.0f : -90.0f, z = pose_side(rdram, d) ? 0.0f : 10.0f;
        const int32_t turn = delta >= 0 ? -1024 : 1024;
        plan_curve(rdram, ctx, a, d, wr::centre, x, z, slot);
        wr32(rdram, facing_at, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, d)), uint32_t(turn)}));
        set_phase(rdram, a, 2);
        // Falls through so that the first step along the curve happens in the same call that
        // planned it.
        [[fallthrough]];
    }
    case 2: {
        // The curve step comes first in the condition, so movement continues while the approach
        // motion is still playing. The attack needs all three finished: curve, turn and motion.
        if (curve_and_turn(rdram, ctx, a, d, slot, facing_at, 56) != 2 || !motion_over(rdram, a)) return;
        // The side is measured again here instead of being carried over from phase 1. For example,
        // delta below 0 gives 5098, or 5108 when the defender's pose side is set.
        const int32_t delta = states::angle_diff(rdram, ctx, facing(rdram, d),
                                                 rdram_read_s32(rdram, data::opp_measure + polar_rec::angle));
        const bool other_side = pose_side(rdram, d);
        const int32_t m = delta < 0 ? (other_side ? 5108 : 5098) : (other_side ? 5106 : 5100);
        states::set_motion(rdram, ctx, a, m, 2);
        // The defender waits for this bit and then derives its own motion from the attacker's, so
        // the motion has to be set in the same call as the bit.
        add_sub(rdram, a, kAttackNow);
        set_phase(rdram, a, 3);
        return;
    }
    case 3: {
        clamp_pair(rdram, ctx, a, d);
        if (!motion_over(rdram, a)) return;
        const int32_t m = motion_of(rdram, a);
        // The defender may have added the reversal bit while the attack motion played. Without it
        // the follow-up is four higher, so 5098 goes on to 5102; with it 5098 goes on to 5115.
        const int32_t reversed = (sub_state(rdram, a) & kReversedBit) ? reversed_motion(m) : 0;
        if ((sub_state(rdram, a) & kReversedBit) && reversed == 0)
            std::fprintf(stderr, "[krv][match] %s: reversed motion %d has no reversal, played as not reversed\n", kName,
                         m);
        if (reversed != 0)
            states::set_motion(rdram, ctx, a, reversed, 1);
        else
            states::set_motion(rdram, ctx, a, m + 4, 0);
        set_phase(rdram, a, 4);
        return;
    }
    case 4: {
        clamp_pair(rdram, ctx, a, d);
        if (!motion_over(rdram, a)) return;
        apply_motion_end(rdram, ctx, a);
        const int32_t m = motion_of(rdram, a);
        // Only the reversals of 5106 and 5108 lead into the hold. This path returns before
        // release_partner, because the defender's remaining phases still work on the pair.
        if (m == 5119 || m == 5121) {
            states::set_motion(rdram, ctx, a, kHoldAttacker, 1);
            set_phase(rdram, a, 5);
            return;
        }
        // Plain follow-ups run from 5102 to 5112, and the attacker simply returns to neutral. What
        // remains is 5115 or 5117, where the attack was turned back and the attacker is the one to
        // go through act_end_move.
        if (m < 5115)
            states::change_action(rdram, ctx, a, kActionNeutral);
        else
            call(rdram, ctx, act_end_move, {a});
        release_partner(rdram, a);
        return;
    }
    // The phase does not advance here; the defender's phase 3 ends this state by giving the
    // attacker the held action. The animation is looked up on the defender with index 1, while the
    // defender plays index 0.
    case 5: states::set_motion(rdram, ctx, a, animation(rdram, ctx, d, 1), 1); return;
    default: return;
    }
}

// The paired motion, the reversal of a weakened defender, and the hold
void move_flank_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t d, a, slot;
    if (!pair_records(rdram, "move_flank_defender", d, a, slot)) return;
    switch (phase(rdram, d)) {
    case 0:
        // Set again on each call while the defender waits for the attacker to reach the spot.
        set_high(rdram, d, kHighProtected);
        if (!(sub_state(rdram, a) & kAttackNow)) return;
        // Paired motions are neighbours: the attacker's 5098 gives the defender 5099.
        states::set_motion(rdram, ctx, d, motion_of(rdram, a) + 1, 6);
        // The roll is made only at health 128 or less, so a healthier defender never reverses. The
        // result goes into the attacker's sub-state, where both routines look it up when their
        // motions end.
        if (int32_t(call(rdram, ctx, wrestler_get_health, {d})) <= 128 &&
            int32_t(call(rdram, ctx, act_chance_roll, {d, 0, 13})) != 0)
            add_sub(rdram, a, kReversedBit);
        set_phase(rdram, d, 1);
        return;
    case 1: {
        if (!motion_over(rdram, d)) return;
        if (!(sub_state(rdram, a) & kReversedBit)) {
            states::set_motion(rdram, ctx, d, motion_of(rdram, d) + 4, 0);
        } else {
            // This relies on the attacker having already switched to its reversal: 5119 gives 5118
            // here, while the attack motion 5106 would give 5105, which matches no reversal.
            const int32_t m = motion_of(rdram, a) - 1;
            states::set_motion(rdram, ctx, d, m, 1);
            // Only the two reversals that end in a hold select a move: 70 three times in four,
            // otherwise 71. The number is read again in phase 3.
            if (m == 5118 || m == 5120)
                select_move(rdram, ctx, d, int32_t(slot),
                            int32_t(call(rdram, ctx, random_chance, {750})) != 0 ? 70 : 71);
        }
        set_phase(rdram, d, 2);
        return;
    }
    case 2: {
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        const int32_t m = motion_of(rdram, d);
        if (m == 5118 || m == 5120) {
            states::set_motion(rdram, ctx, d, kHoldDefender, 1);
            // Both wrestlers must share one facing before the hold animations start.
            wr32(rdram, d + wr::facing, uint32_t(facing(rdram, a)));
            set_phase(rdram, d, 3);
        } else if (m < 5114) {
            // Below 5114 lie the plain follow-ups 5103 to 5113, where the defender took the
            // attack. The reversals 5114 and 5116 go to neutral instead, mirroring the attacker's
            // split at 5115.
            call(rdram, ctx, act_end_move, {d});
        } else {
            states::change_action(rdram, ctx, d, kActionNeutral);
        }
        return;
    }
    case 3: {
        // The roles swap here: the former defender becomes holder and leader, and the former
        // attacker is held. The follower, link and target slots are rewritten to match, and both
        // records get the same state word, 0x8A for move 71 and 0x88 otherwise.
        states::set_motion(rdram, ctx, d, animation(rdram, ctx, d, 0), 1);
        states::set_action(rdram, ctx, d, kActionHolder);
        states::set_action(rdram, ctx, a, kActionHeld);
        set_low(rdram, d, kLowLeader);
        clear_low(rdram, a, kLowLeader);
        const uint8_t d_slot = rdram_read_u8(rdram, d + wr::slot);
        rdram_write_u8(rdram, d + wr::follower, rdram_read_u8(rdram, a + wr::slot));
        rdram_write_u8(rdram, a + wr::follower, kNoSlot);
        rdram_write_u8(rdram, a + wr::link1, d_slot);
        rdram_write_u8(rdram, a + wr::target, d_slot);
        const uint32_t state = s16(rdram, d + wr::move_number) == 71 ? 0x8A : 0x88;
        wr32(rdram, d + kStateWord, state);
        wr32(rdram, a + kStateWord, state);
        return;
    }
    default: return;
    }
}

// The curve to a spot around the defender and the attack from there
void move_surround_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t a, d, slot;
    if (!pair_records(rdram, "move_surround_attacker", a, d, slot)) return;
    const uint32_t facing_at = data::surround_facing + 4u * slot;
    switch (phase(rdram, a)) {
    case 0:
        states::set_motion(rdram, ctx, a, 5216, 3);
        set_phase(rdram, a, 1);
        return;
    case 1: {
        // Offsets and turns by quarter, in the defender's frame. Quarter 1, for instance, stands
        // at (-100, -25) and faces 1024 units from the defender's facing.
        static constexpr float kX[4] = {0.0f, -100.0f, 0.0f, 100.0f}, kButtonZ[4] = {-130.0f, -25.0f, 150.0f, -25.0f};
        static constexpr int32_t kTurn[4] = {0, 1024, 2048, -1024};
        const int32_t q =
            int32_t(call(rdram, ctx, wrestler_approach_side, {d, rd32(rdram, data::opp_measure + polar_rec::angle)})) &
            3;
        // Stored because phase 2 must choose the attack for the quarter the curve was planned for,
        // even though the attacker has moved since.
        w16(rdram, a + wr::side_index, q);
        float x = kX[q], z = kButtonZ[q];
        int32_t angle = int32_t(call(rdram, ctx, angle_add, {uint32_t(kTurn[q]), uint32_t(facing(rdram, d))}));
        // With the pose side set, the spot is mirrored through the defender's position and the
        // facing gains half a turn: quarter 1 becomes (100, 25) with a turn of 1024 + 2048.
        if (pose_side(rdram, d)) {
            x = -x, z = -z;
            angle = int32_t(call(rdram, ctx, angle_add, {uint32_t(angle), 2048}));
        }
        wr32(rdram, facing_at, uint32_t(angle));
        plan_curve(rdram, ctx, a, d, wr::position, x, z, slot);
        set_phase(rdram, a, 2);
        [[fallthrough]];
    }
    case 2: {
        if (curve_and_turn(rdram, ctx, a, d, slot, facing_at, 113) != 2 || !motion_over(rdram, a)) return;
        const int32_t q = s16(rdram, a + wr::side_index) & 3;
        // Attack motions go up in twos because the odd number after each is the defender's half.
        // Quarter 1 gives 5140, or 5132 with the pose side set, so the two sets do not overlap.
        states::set_motion(rdram, ctx, a, 5138 + 2 * q - (pose_side(rdram, d) ? 8 : 0), 2);
        add_sub(rdram, a, kAttackNow);
        set_phase(rdram, a, 3);
        return;
    }
    case 3:
        clamp_pair(rdram, ctx, a, d);
        if (frames_left(rdram, a) != 1) return;
        release_partner(rdram, a);
        apply_motion_end(rdram, ctx, a);
        states::change_action(rdram, ctx, a, kActionNeutral);
        return;
    default: return;
    }
}

// The paired motion, then action 42 from its second step
void move_surround_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t d, a, slot;
    if (!pair_records(rdram, "move_surround_defender", d, a, slot)) return;
    switch (phase(rdram, d)) {
    case 0:
        set_high(rdram, d, kHighProtected);
        if (!(sub_state(rdram, a) & kAttackNow)) return;
        states::set_motion(rdram, ctx, d, motion_of(rdram, a) + 1, 6);
        set_phase(rdram, d, 1);
        return;
    case 1:
        // The defender leaves with two frames still to play, whereas the attacker waits until one
        // is left before it releases the partner.
        if (frames_left(rdram, d) > 2) return;
        call(rdram, ctx, wrestler_update_pose_side, {d});
        apply_motion_end(rdram, ctx, d);
        states::change_action(rdram, ctx, d, kActionLying);
        // Written after the action change so that the lying action starts at phase 1 instead of
        // its first step.
        set_phase(rdram, d, 1);
        return;
    default: return;
    }
}

// The defender follows the attacker's motion, turns a quarter turn to the
// side it asks for, then takes the common move's hit or is let go
void move_common_strike::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t d, a, slot;
    if (!pair_records(rdram, "move_common_strike", d, a, slot)) return;
    // Read afresh on each call, so every motion set below pairs with whatever the attacker is
    // playing at that moment.
    const int32_t paired = motion_of(rdram, a) + 1;
    switch (phase(rdram, d)) {
    case 0:
        states::set_motion(rdram, ctx, d, paired, 3);
        set_phase(rdram, d, 1);
        return;
    case 1:
        if (!motion_over(rdram, d)) return;
        // The quarter turn is made in one step between two motions, not spread over frames.
        wr32(rdram, d + wr::facing,
             call(rdram, ctx, angle_add,
                  {uint32_t(facing(rdram, d)), uint32_t((sub_state(rdram, a) & kTurnNegative) ? -1024 : 1024)}));
        states::set_motion(rdram, ctx, d, paired, 1);
        set_phase(rdram, d, 2);
        return;
    case 2:
        // A hit is tested before a release, so it wins when both bits are set. With neither set,
        // contact with a third wrestler in front adds the release bit; the attacker is left out of
        // that test. The defender acts on the bit at its next call, so the attacker's routine can
        // see it too.
        if (sub_state(rdram, a) & kHitComes) {
            states::set_motion(rdram, ctx, d, paired, 3);
            set_phase(rdram, d, 3);
        } else if (sub_state(rdram, a) & kRelease) {
            states::set_motion(rdram, ctx, d, paired, 3);
            set_phase(rdram, d, 4);
        } else if (int32_t(call(rdram, ctx, wrestler_touch_in_front, {d, a})) == 1) {
            add_sub(rdram, a, kRelease);
        }
        return;
    case 3:
        if (!motion_over(rdram, d)) return;
        // The common move is selected before damage is dealt, and the reaction comes last, after
        // act_end_move. Action 13 takes move 39, any other action 40.
        call(rdram, ctx, wrestler_select_common_move, {d, s16(rdram, d + wr::action) == 13 ? 39u : 40u});
        damage(rdram, ctx, d, a, d);
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
        call(rdram, ctx, act_hit_reaction, {d, d, 2});
        return;
    case 4:
        // The release path ends without damage or a hit reaction.
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        states::change_action(rdram, ctx, d, kActionNeutral);
        return;
    default: return;
    }
}

} // namespace match
