// The grapple attempt: while A stays held the wrestler walks, turns toward its opponent and
// charges; then it reaches with a motion chosen by where the two stand, and during the motion's
// active frames looks for a wrestler within reach, whom the contact resolution takes. A rebuffed
// attempt recoils and the wrestler hurts itself.
#include "../grapple.hpp"

namespace match {

namespace {

using namespace grapple;

// Runs the grapple attempt as a state machine whose step is the phase in the wrestler's record.
// Steps 0 to 2 prepare, walk and charge, step 3 calls grapple_attempt_choose_motion, and step 4
// calls grapple_attempt_find_target and passes a hit to grapple_contact_resolve. The option bits
// set while charging and choosing decide how the search measures reach, so the motion must be
// chosen before the search begins. Steps 5 and 6 are the recoil, entered when the contact
// resolution sets phase 5. The charge count and the collected directions live in halfword arrays
// indexed by slot.
constexpr uint32_t kOptSpecial = 0x1, kOptCharged = 0x2, kOptVariant = 0x4, kOptApron = 0x2000;
constexpr uint16_t kControlVariant = 0x120;
constexpr int16_t kChargeFrames = 8;
constexpr int32_t kWalkTurn = 341, kReachTurn = 22, kFacingWindow = 1023;
constexpr int16_t kMotionApron = 5400, kMotionNearRing = 4990, kMotionPlain = 4966, kMotionCharged = 4967,
                  kMotionRecoil = 4999;
constexpr double kNearRing = 320.0;
constexpr float kVariantReach = 90.0f, kFloorReach = 45.0f, kApronReach = 35.0f, kReach = 56.0f, kReachAhead = 43.0f;
constexpr uint32_t kPoint17 = 0x160, kPoint18 = 0x170, kPoint19 = 0x180;
constexpr int32_t kBaseMove = 78, kRecoilMove = 1;

bool in_reach(uint8_t* rdram, RegisterContext* ctx, uint32_t point, uint32_t k, float radius) {
    return call(rdram, ctx, vec_in_range_xz, {point, k + wr::centre, fbits(radius), 0}) != 0;
}

} // namespace

// (attacker, opponent, held directions, angle toward the opponent)
void grapple_attempt_choose_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t dirs = uint16_t(gpr_u32(ctx, reg::a2));
    const int32_t angle = gpr_s32(ctx, reg::a3);
    if (on_apron(rdram, a)) {
        add_options(rdram, a, kOptApron);
        return set_motion(rdram, ctx, a, kMotionApron, 2);
    }
    // The last test needs the same level bit in both records: ring with ring or floor with floor
    // passes, ring with floor does not.
    if ((low(rdram, o) & kLowRunning) && (rdram_read_u16(rdram, o + wr::control) & kControlVariant) &&
        (low(rdram, a) & low(rdram, o) & (kLowRing | kLowFloor))) {
        add_options(rdram, a, kOptVariant);
        // Gives moves 78 to 81: a held direction adds 1 and a full charge adds 2, so a charged
        // attempt with a direction is 78 + 1 + 2 = 81.
        const int32_t move = kBaseMove + ((dirs & kButtonDirs) ? 1 : 0) + ((options(rdram, a) & kOptCharged) ? 2 : 0);
        select_move(rdram, ctx, a, rdram_read_s8(rdram, a + wr::slot), move);
        set_motion(rdram, ctx, a, animation(rdram, ctx, a, 0), 3);
        call(rdram, ctx, stats_count_move, {a, 0, 0});
        return;
    }
    // From the floor toward the ring the special motion needs an angle difference of at most 1023
    // either way and a centre strictly inside 320 on both axes; otherwise the plain or charged
    // motion below is used.
    if (on_floor(rdram, a) && in_ring(rdram, o)) {
        const int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(angle), uint32_t(facing(rdram, a))}));
        const double x = rd_f(rdram, a + wr::centre), z = rd_f(rdram, a + wr::centre + 8);
        if (int32_t(call(rdram, ctx, math_abs, {uint32_t(d)})) <= kFacingWindow && -kNearRing < x && x < kNearRing &&
            -kNearRing < z && z < kNearRing)
            return set_motion(rdram, ctx, a, kMotionNearRing, 3);
    }
    set_motion(rdram, ctx, a, (options(rdram, a) & kOptCharged) ? kMotionCharged : kMotionPlain, 3);
}

// (attacker) -> the slot of a wrestler within reach, or -1
void grapple_attempt_find_target::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    const int16_t frame = s16(rdram, a + wr::frame);
    // Both marks count as active: with marks 10 and 14, frames 10 to 14 search and frames 9 and 15
    // answer -1.
    if (frame < rdram_read_u8(rdram, a + wr::mark_a) || frame > rdram_read_u8(rdram, a + wr::mark_b))
        return set_result_u32(ctx, uint32_t(-1));
    StackFrame local = StackFrame::with_records(ctx, 32);
    const uint32_t list = local.at(0), ahead = local.at(16);
    call(rdram, ctx, act_list_hit_candidates, {a, 0, list});
    const uint32_t opts = options(rdram, a);
    int32_t found = -1;
    // The first candidate in reach wins, so the order of the list decides between two that both
    // qualify. A slot of -1 ends the list early, while an invalid slot is skipped.
    for (uint32_t i = 0; i < 4 && found < 0; ++i) {
        const int8_t slot = rdram_read_s8(rdram, list + i);
        if (slot == -1) break;
        if (!index_ok("grapple_attempt_find_target", "candidate slot", slot, 4)) continue;
        const uint32_t k = wrestler(uint32_t(slot));
        // The variant measures from the attacker's centre with the widest radius and skips the
        // tests by level below.
        if (opts & kOptVariant) {
            if (in_reach(rdram, ctx, a + wr::centre, k, kVariantReach)) found = slot;
            continue;
        }
        bool reached;
        if (on_floor(rdram, a) && in_ring(rdram, k))
            reached = in_reach(rdram, ctx, a + kPoint17, k, kFloorReach) ||
                      in_reach(rdram, ctx, a + kPoint19, k, kFloorReach);
        else if (opts & kOptApron)
            reached = in_reach(rdram, ctx, a + kPoint17, k, kApronReach) ||
                      in_reach(rdram, ctx, a + kPoint18, k, kApronReach);
        else {
            // The offset is written again for each candidate because the rotation gets the same
            // buffer as its input and its output. A radius of 56 around a point 43 ahead spans
            // from 13 behind the centre to 99 in front of it.
            rdram_write_f32(rdram, ahead, 0.0f);
            rdram_write_f32(rdram, ahead + 4, 0.0f);
            rdram_write_f32(rdram, ahead + 8, kReachAhead);
            call(rdram, ctx, vec_rotate_offset, {a + wr::centre, ahead, uint32_t(facing(rdram, a)), ahead});
            reached = in_reach(rdram, ctx, ahead, k, kReach);
        }
        if (reached) found = slot;
    }
    set_result_u32(ctx, uint32_t(found));
}

// (): the current wrestler steps in, charges while A is held and reaches
void act_grapple_attempt::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_grapple_attempt.name;
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), kName, "opponent");
    if (o == 0) return give_up(rdram, ctx, w);
    const int8_t s = rdram_read_s8(rdram, data::act_input_current);
    // The slot indexes the two arrays below, so a bad one must end the attempt before an address
    // is formed.
    if (!index_ok(kName, "current slot", s, 4)) return give_up(rdram, ctx, w);
    const uint32_t charge = data::grapple_charge_frames + 2u * uint32_t(s),
                   followup = data::grapple_followup_input + 2u * uint32_t(s);
    switch (phase(rdram, w)) {
    case 0:
        // Step 2 only adds to these two values, so anything left from an earlier attempt would
        // count toward this one.
        w16(rdram, charge, 0);
        w16(rdram, followup, 0);
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1:
        // Replaces the whole option word, which drops the bits of an earlier attempt or hold.
        set_options(rdram, w, (low(rdram, w) & kLowSpecial) ? kOptSpecial : 0);
        // On the apron there is no walk and no charge, so the directions stay 0 and kOptCharged
        // stays clear.
        if (on_apron(rdram, w)) return set_phase(rdram, w, 3);
        set_phase(rdram, w, 2);
        [[fallthrough]];
    case 2: {
        // The lead-in holds back walking and turning until its motion runs out, but directions and
        // charge are already collected below. Both tests read the flag afresh, so walking can
        // start on the frame that clears it.
        if ((high(rdram, w) & kHighLeadIn) && frames_left(rdram, w) < 1) clear_high(rdram, w, kHighLeadIn);
        const uint16_t buttons = held(rdram);
        if (!(high(rdram, w) & kHighLeadIn)) {
            call_stacked(rdram, ctx, act_walk_by_input,
                         {w, o, buttons, 0, rd32(rdram, data::opp_measure + polar_rec::distance)});
            turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), kWalkTurn, 0,
                        kLowFacingTarget);
        }
        // Directions accumulate over the charge: up on one frame and left on a later one leave
        // both bits set.
        w16(rdram, followup, rdram_read_u16(rdram, followup) | (buttons & kButtonDirs));
        if (buttons & kButtonA) {
            w16(rdram, charge, s16(rdram, charge) + 1);
            // The eighth frame with A held sets kOptCharged and goes on to the reach. Letting go
            // after seven goes on as well, but uncharged.
            if (s16(rdram, charge) < kChargeFrames) return;
            add_options(rdram, w, kOptCharged);
        }
        set_phase(rdram, w, 3);
        return redispatch(rdram, w);
    }
    case 3:
        looks(rdram, ctx, w);
        call(rdram, ctx, grapple_attempt_choose_motion,
             {w, o, rdram_read_u16(rdram, followup), rd32(rdram, data::opp_measure + polar_rec::angle)});
        return set_phase(rdram, w, 4);
    case 4: {
        // The aim is still corrected during the reach, by a far smaller step than while walking,
        // and stops after the last active frame.
        if (!(options(rdram, w) & (kOptApron | kOptVariant)) &&
            s16(rdram, w + wr::frame) <= rdram_read_u8(rdram, w + wr::mark_b))
            turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), kReachTurn);
        const int32_t k = int32_t(call(rdram, ctx, grapple_attempt_find_target, {w}));
        // An answer of 1 means that both wrestlers already have new actions, so nothing more may
        // be done to this one here. After an answer of 0 the motion goes on and later active
        // frames search again.
        if (k != -1 && index_ok(kName, "target slot", k, 4) &&
            int32_t(call(rdram, ctx, grapple_contact_resolve, {w, wrestler(uint32_t(k))})) == 1)
            return;
        if (!on_apron(rdram, w)) {
            if (s16(rdram, w + wr::motion) != kMotionNearRing) clamp(rdram, ctx, w, 1.0f, 2);
            call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 1});
        }
        if (frames_left(rdram, w) == 1) {
            apply_motion_end(rdram, ctx, w);
            change_action(rdram, ctx, w, kActionNeutral);
        }
        return;
    }
    case 5: set_motion(rdram, ctx, w, kMotionRecoil, 3); return set_phase(rdram, w, 6);
    case 6:
        // Damage and the end of the move wait until the recoil motion is over.
        if (!motion_over(rdram, w)) return;
        common_move_damage(rdram, ctx, w, kRecoilMove, o);
        apply_motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    default: return;
    }
}

} // namespace match
