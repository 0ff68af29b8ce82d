// A grapple attempt that reached another wrestler: the two wrestlers' states decide between
// nothing, a rebuff into the attempt's recoil, and the pair of actions of a grapple, a clash, a
// catch, an apron or floor grapple, or a double team of three wrestlers with its formation and
// leader. The option word tells the started actions which variant to play; the slot bytes link
// the wrestlers.
#include "../grapple.hpp"

namespace match {

namespace {

using namespace grapple;

// Decides what a grapple contact leads to and writes the state that links the wrestlers.
// grapple_contact_resolve runs an ordered chain of tests in which the first match wins, so moving
// a test changes the outcome. Ordinary results go through grapple_start_pair, and a third wrestler
// joining a hold goes through grapple_try_double_team to double_team_start. Action changes are
// followed by the slot bytes that later steps use to find the partner, and the option word tells
// both sides which form was started.
constexpr uint32_t kOptBehind = 0x8, kOptCorner = 0x10, kOptOppApron = 0x20, kOptOwnApron = 0x40, kOptOrdinary = 0x80,
                   kOptCharged = 0x2, kOptVariant = 0x4, kOptFloorApron = 0x4000, kOptFloorRing = 0x8000,
                   kOptClash = 0x10000, kOptCountered = 0x40000, kOptCaught = 0x1000000;
constexpr uint32_t kOptSideLow = 0x800, kOptSideHigh = 0x1000;
constexpr uint32_t kAbilityLeads = 0x1;
constexpr int16_t kClashHealth = 150, kFreshFrames = 3, kDoubleTeamFrames = 11;
constexpr uint32_t kTargetCorner = 0x34, kBeatenBy = 0x345;

int16_t step_of(const uint8_t* rdram, uint32_t w) { return phase(rdram, w); }
bool in_action(const uint8_t* rdram, uint32_t w, int16_t a, int16_t step) {
    return action_of(rdram, w) == a && step_of(rdram, w) == step;
}

// Both wrestlers into their pair actions, linked: A leads V.
void start(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t v, int16_t act_a, int16_t act_v, bool reset) {
    if (reset) {
        set_action_reset(rdram, ctx, a, act_a);
        set_action_reset(rdram, ctx, v, act_v);
    } else {
        set_action(rdram, ctx, a, act_a);
        set_action(rdram, ctx, v, act_v);
    }
    set_low(rdram, a, kLowPairLeader);
    set_low(rdram, v, kLowUpdated);
    // With the attacker in slot 2 and the reached wrestler in slot 0, the attacker's follower and
    // target become 0 and the other's target and kBeatenBy become 2. grapple_try_double_team later
    // finds the grappler through that target byte. Options are not copied here; callers do that
    // where it is needed.
    const uint8_t sa = slot_of(rdram, a), sv = slot_of(rdram, v);
    rdram_write_u8(rdram, a + wr::follower, sv);
    rdram_write_u8(rdram, a + wr::target, sv);
    rdram_write_u8(rdram, v + wr::target, sa);
    rdram_write_u8(rdram, v + kBeatenBy, sa);
}

bool chance(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    return call(rdram, ctx, act_chance_roll, {v, 0, 15}) != 0;
}
int16_t health(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::health); }

} // namespace

// (attacker, reached) -> 1 when pair actions were started
void grapple_contact_resolve::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    const auto answer = [ctx](uint32_t r) { set_result_u32(ctx, r); };
    if (call(rdram, ctx, wrestler_relative_facing, {a, v}) & 0x8) add_options(rdram, a, kOptBehind);
    // This comes before the refusals below, so a walking wrestler receives the -10 even when the
    // contact answers 0.
    if (action_of(rdram, v) == kActionWalk) call(rdram, ctx, wrestler_add_gauge, {v, uint32_t(-10)});
    if (low(rdram, v) & kLowLying) return answer(0);
    // A wrestler in a hold can be reached only while the hold is marked open; without that
    // exception no third wrestler could join.
    if ((high(rdram, v) & kHighInHold) && !(high(rdram, v) & kHighOpenInHold)) return answer(0);
    looks(rdram, ctx, v);
    const int16_t va = action_of(rdram, v), vs = step_of(rdram, v);
    // These states are caught before the variant, front and protection tests get a say. The range
    // 98 to 102 counts only without kHighProtected.
    if ((va == 9 && (vs == 4 || vs == 5 || vs == 7)) || (va == 120 && vs == 3) ||
        (va >= 98 && va <= 102 && !(high(rdram, v) & kHighProtected))) {
        if (!in_ring(rdram, a)) return answer(0);
        // Replaces the attacker's options, including a kOptBehind added above. kOptCaught marks
        // only the case of action 9 at step 4.
        set_options(rdram, a, in_action(rdram, v, 9, 4) ? kOptCaught : 0);
        start(rdram, ctx, a, v, 114, 115, false);
        return answer(1);
    }
    // The variant works from the front only and never falls through to the ordinary grapple.
    if (options(rdram, a) & kOptVariant) {
        if (options(rdram, a) & kOptBehind) return answer(0);
        start(rdram, ctx, a, v, kActionGrappleVariant, kActionGrappleVariantTaken, false);
        return answer(1);
    }
    const bool front = (options(rdram, a) & kOptBehind) == 0;
    if (front) {
        if (in_action(rdram, v, 88, 1)) {
            // The rebuff needs a counter of 0, 1 or 2 and a common level. Phase 5 sends the
            // attacker into the recoil of act_grapple_attempt. The answer is 0 either way, because
            // no pair was started.
            if (same_level(rdram, a, v) && counter(rdram, v) < kFreshFrames) {
                set_phase(rdram, a, 5);
                set_phase(rdram, v, 2);
            }
            return answer(0);
        }
        // The roll comes before the counter test, so it is made even when the counter is already
        // too high; swapping the two would change how many rolls are drawn.
        if (!((low(rdram, a) | low(rdram, v)) & kLowApron) && va == 43 && (sub_state(rdram, v) & 0x4) &&
            chance(rdram, ctx, v) && counter(rdram, v) < kFreshFrames) {
            set_phase(rdram, a, 5);
            change_action(rdram, ctx, v, kActionStandL);
            set_phase(rdram, v, 2);
            return answer(0);
        }
        if (same_level(rdram, a, v)) {
            bool countered = false;
            // The charge count is the one act_grapple_attempt raises while A is held, so this
            // counter works only in the first two counted frames. The slot is checked before it
            // indexes the array.
            if (in_action(rdram, v, 63, 2)) {
                const uint8_t sv = slot_of(rdram, v);
                countered = index_ok("grapple_contact_resolve", "reached slot", sv, 4) &&
                            s16(rdram, data::grapple_charge_frames + 2u * sv) <= 2;
            }
            if (!countered && va == 43 && (sub_state(rdram, v) & 0x1))
                countered = chance(rdram, ctx, v) && counter(rdram, v) < kFreshFrames;
            if (countered) {
                add_options(rdram, a, kOptCountered);
                call(rdram, ctx, grapple_start_pair, {a, v});
                return answer(1);
            }
        }
    }
    // Action 65 is what grapple_start_pair gives the grappled wrestler. It is let through despite
    // the protection so that the double team test further down can see it.
    if (((high(rdram, v) & kHighProtected) && va != 65) || va == kActionGrappleHolder) return answer(0);
    if (on_floor(rdram, a) && on_apron(rdram, v) && va != 65) {
        call(rdram, ctx, grapple_start_pair, {a, v});
        return answer(1);
    }
    if (in_action(rdram, v, 63, 4) && !(options(rdram, a) & (kOptVariant | kOptBehind)) &&
        !(options(rdram, v) & kOptVariant) && in_ring(rdram, a) && in_ring(rdram, v)) {
        // The clash window opens two frames before the other's active frames: with marks 10 and 14
        // it covers frames 8 to 14. Health of exactly 150 is too low, and a failed test falls
        // through to the outcomes below.
        const int32_t frame = s16(rdram, v + wr::frame);
        if (frame >= int32_t(rdram_read_u8(rdram, v + wr::mark_a)) - 2 &&
            frame <= rdram_read_u8(rdram, v + wr::mark_b) && health(rdram, a) > kClashHealth &&
            health(rdram, v) > kClashHealth) {
            add_options(rdram, a, kOptClash);
            call(rdram, ctx, grapple_start_pair, {a, v});
            return answer(1);
        }
    }
    // A grappled wrestler is either joined here or left alone, since the ordinary pair below
    // excludes that action.
    if (call(rdram, ctx, grapple_try_double_team, {a, v}) == 1) return answer(1);
    if (action_of(rdram, v) != kActionGrappled) {
        call(rdram, ctx, grapple_start_pair, {a, v});
        return answer(1);
    }
    answer(0);
}

// (attacker, reached): the ordinary pairs by level and option bits
void grapple_start_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    if (on_apron(rdram, a) && (options(rdram, a) & kOptBehind)) {
        start(rdram, ctx, a, v, 105, 106, true);
        set_options(rdram, v, options(rdram, a) & ~kOptCharged);
        return;
    }
    // With both wrestlers on the floor neither bit is set, and the pair goes on to actions 64 and
    // 65 like one in the ring.
    if (on_floor(rdram, a)) {
        if (on_apron(rdram, v)) add_options(rdram, a, kOptFloorApron);
        if (in_ring(rdram, v)) add_options(rdram, a, kOptFloorRing);
    }
    if (options(rdram, a) & (kOptFloorApron | kOptFloorRing)) {
        start(rdram, ctx, a, v, 112, 113, true);
        set_options(rdram, v, options(rdram, a));
        return;
    }
    // A clash leaves the reached wrestler's option word as it was, unlike the other pairs started
    // here.
    if (options(rdram, a) & kOptClash) return start(rdram, ctx, a, v, 66, 67, true);
    uint32_t opts = options(rdram, a);
    if (in_action(rdram, v, 19, 3)) {
        opts |= kOptCorner;
        w16(rdram, a + kTargetCorner, s16(rdram, v + kTargetCorner));
    }
    // A grapple with either wrestler on the apron loses its charge.
    if (on_apron(rdram, a)) opts = (opts | kOptOwnApron) & ~kOptCharged;
    if (on_apron(rdram, v)) opts = (opts | kOptOppApron) & ~kOptCharged;
    // kOptOrdinary does not exclude kOptBehind: a plain grapple from the back carries both bits,
    // and the follow-up choice relies on that.
    if (!(opts & (kOptClash | kOptOwnApron | kOptOppApron | kOptCorner | kOptVariant))) opts |= kOptOrdinary;
    set_options(rdram, a, opts);
    start(rdram, ctx, a, v, 64, 65, true);
    // The grappled side gets the same form without the charge: 0x82 for the attacker becomes 0x80
    // here.
    set_options(rdram, v, opts & ~kOptCharged);
}

// (newcomer, grappled) -> 1 when a double team was started
void grapple_try_double_team::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    // Written first so that the early returns below answer 0.
    set_result_u32(ctx, 0);
    const uint8_t ts = rdram_read_u8(rdram, v + wr::target);
    if (ts == kNoSlot || !index_ok("grapple_try_double_team", "grappler slot", ts, 4)) return;
    const uint32_t t = wrestler(ts);
    // All three wrestlers must share a level bit.
    if (!(low(rdram, t) & low(rdram, a) & low(rdram, v) & kLevels)) return;
    // act_grapple_defender zeroes this counter and raises it while it walks in and waits, so a
    // third wrestler can join only while it is 10 or less.
    if (action_of(rdram, v) != kActionGrappled || !(options(rdram, v) & kOptOrdinary) || on_apron(rdram, a) ||
        counter(rdram, v) >= kDoubleTeamFrames)
        return;
    const bool t_behind = options(rdram, t) & kOptBehind, a_behind = options(rdram, a) & kOptBehind;
    // Both in front gives 0x100, both behind gives 0x200, and one on each side gives 0x400,
    // whichever of the two it is.
    const uint32_t formation = !t_behind ? (a_behind ? 0x400u : 0x100u) : (a_behind ? 0x200u : 0x400u);
    call(rdram, ctx, double_team_start, {t, a, v, formation});
    set_result_u32(ctx, 1);
}

// (grappler, newcomer, grappled, formation bits)
void double_team_start::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1), v = gpr_u32(ctx, reg::a2);
    const uint32_t formation = gpr_u32(ctx, reg::a3);
    // The two always get opposite side bits; a difference of exactly 0 goes to the second branch.
    if (angle_diff(rdram, ctx, facing(rdram, t), facing(rdram, a)) < 0) {
        add_options(rdram, t, kOptSideLow);
        add_options(rdram, a, kOptSideHigh);
    } else {
        add_options(rdram, t, kOptSideHigh);
        add_options(rdram, a, kOptSideLow);
    }
    uint32_t l = t, p = a;
    // The original grappler leads unless it lacks the ability and the newcomer has it.
    if (!(abilities(rdram, t) & kAbilityLeads) && (abilities(rdram, a) & kAbilityLeads)) l = a, p = t;
    set_action_reset(rdram, ctx, l, kActionTeamLead);
    set_action_reset(rdram, ctx, p, kActionTeamPartner);
    set_action_reset(rdram, ctx, v, kActionTeamVictim);
    set_low(rdram, l, kLowPairLeader);
    set_low(rdram, p, kLowUpdated);
    set_low(rdram, v, kLowUpdated);
    // The partner's charge is passed on here, before the last line of this method strips it from
    // the partner, so a charge from either one reaches the leader.
    add_options(rdram, l, (options(rdram, p) & kOptCharged) | formation);
    const uint8_t sl = slot_of(rdram, l), sp = slot_of(rdram, p), sv = slot_of(rdram, v);
    // With leader 0, partner 1 and victim 2, the leader follows 1 and 2, both attackers target 2,
    // and the victim targets 0 with 1 as its second link.
    rdram_write_u8(rdram, l + wr::follower, sp);
    rdram_write_u8(rdram, l + kFollower2, sv);
    rdram_write_u8(rdram, l + wr::target, sv);
    rdram_write_u8(rdram, l + wr::link2, sp);
    rdram_write_u8(rdram, p + wr::target, sv);
    rdram_write_u8(rdram, p + wr::link2, sl);
    rdram_write_u8(rdram, v + wr::target, sl);
    rdram_write_u8(rdram, v + kBeatenBy, sl);
    rdram_write_u8(rdram, v + wr::link2, sp);
    // The partner keeps its side bits and kOptBehind (0x1808) and takes the formation (0x700) from
    // the leader, which must have received it above.
    set_options(rdram, p, (options(rdram, p) & 0x1808) | (options(rdram, l) & 0x700));
}

} // namespace match
