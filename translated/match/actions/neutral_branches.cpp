// The neutral state's branches: what each button and the walls a walk pushes against start, in
// the ring, on the apron and on the floor, relative to the opponent; the pairs they link; the
// side change along the apron; and a wrestler put back on its apron line.
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace match::branches;

// These ability bits shape what A does. The first swaps the grapple attempt for a strike and also
// refuses the pair with a lying opponent; the other two each unlock one of the moves off the apron
// in act_neutral_try_a_corner.
constexpr uint32_t kAbilityAStrikes = 0x2, kAbilityApronToFloor = 0x10000, kAbilityApronIntoRing = 0x100000;
// The option bit closes the moves to the floor on A and the outward C-up on the apron, while the
// move from the apron into the ring ignores it. The run bit is looked up in the opponent's run
// flags when L tries to catch a runner.
constexpr uint16_t kOptionNoFloorMoves = 0x4, kRunRebound = 0x20;
constexpr uint32_t kRisingCounter = 0x2E;

uint32_t slot_byte(const uint8_t* rdram, uint32_t w) { return rdram_read_u8(rdram, w + wr::slot); }
void set_phase_one(uint8_t* rdram, uint32_t w) { set_phase(rdram, w, 1); }
// The answer comes from the action still running, so callers ask before change_action replaces it.
// Asked afterwards, a strike out of a walk would miss its kHighLeadIn mark.
bool started_by_walk(const uint8_t* rdram, uint32_t w) {
    const int16_t a = action_of(rdram, w);
    return a == 22 || a == 23;
}

// The leader takes the other into a pair: flags and links, then both actions from the next frame.
void start_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, int16_t leader, bool link_first) {
    // Both records get kHighProtected, the same bit that lying_in_reach refuses, so a wrestler
    // already taken into a pair is not picked up again while the bit stands.
    set_high(rdram, w, kHighProtected);
    set_low(rdram, w, kLowUpdated | kLowLeader);
    set_high(rdram, o, kHighProtected);
    set_low(rdram, o, kLowUpdated);
    // The link is stored as slot numbers, not addresses: the leader keeps the other's slot as
    // follower, and the other keeps the leader's slot as target.
    rdram_write_u8(rdram, w + wr::follower, uint8_t(slot_byte(rdram, o)));
    rdram_write_u8(rdram, o + wr::target, uint8_t(slot_byte(rdram, w)));
    // The R pair passes false and leaves the other's link1 as it was; the pairs on C-down, A and L
    // pass true.
    if (link_first) rdram_write_u8(rdram, o + wr::link1, uint8_t(slot_byte(rdram, w)));
    // A pair's two actions are neighbours in number, so the leader's number is enough: C-down
    // gives 49 to the leader and 50 to the other, A gives 53 and 54. A new pair has to keep that
    // spacing.
    set_action(rdram, ctx, w, leader);
    set_action(rdram, ctx, o, int16_t(leader + 1));
}
// A lying opponent, free, at the same level and within the ellipse's radius and the reach.
bool lying_in_reach(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, double distance, uint32_t reach,
                    bool ring_only) {
    // A protected opponent is refused before any distance is computed, which keeps two leaders
    // from claiming the same lying wrestler.
    if (!lying(rdram, o) || (high(rdram, o) & kHighProtected)) return false;
    if (ring_only ? !(in_ring(rdram, w) && in_ring(rdram, o)) : !same_level(rdram, w, o)) return false;
    // The radius is taken on the opponent's ellipse toward the wrestler, then widened by the reach
    // read from the given address. The test is strict: with a radius of 40 and a reach of 30, a
    // distance of 69.9 passes and 70 does not.
    return ellipse_radius(rdram, ctx, o, wr::position, w) + read_f64(rdram, reach) > distance;
}
bool lying_pair_cdown(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, double distance) {
    if (!lying_in_reach(rdram, ctx, w, o, distance, data::reach_c_down, true)) return false;
    // The mark is cleared after the reach test has passed, so a refused attempt leaves both
    // records untouched and the caller can go on to its fallback.
    clear_high(rdram, w, kHighLeadMark);
    start_pair(rdram, ctx, w, o, kActionPairLyingCDown, true);
    return true;
}
bool lying_pair_a(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, double distance) {
    // The ability test comes first: a wrestler whose A button strikes never enters this pair,
    // whatever the distance.
    if ((abilities(rdram, w) & kAbilityAStrikes) || !lying_in_reach(rdram, ctx, w, o, distance, data::reach_a, false))
        return false;
    clear_high(rdram, w, kHighLeadMark);
    rdram_write_u8(rdram, w + kRisingCounter, 0);
    start_pair(rdram, ctx, w, o, kActionCounter, true);
    return true;
}
// A measurement record holds the distance as a float at +4 and the angle as a signed word at +12.
// Callers that pass the distance on take the raw bits at +4 instead.
float measured_distance(const uint8_t* rdram, uint32_t m) { return rdram_read_f32(rdram, m + 4); }
int32_t measured_angle(const uint8_t* rdram, uint32_t m) { return rdram_read_s32(rdram, m + 12); }

} // namespace

// (wrestler, held, wall bits, mode 0 reset / 1 count) -> 1 when it started the
// side change (action 2) along the apron
void act_try_side_hold::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a1)), walls = uint16_t(gpr_u32(ctx, reg::a2));
    const int32_t mode = arg_s16(ctx, reg::a3);
    uint32_t slot;
    if (!slot_of(rdram, w, "act_try_side_hold", slot)) return;
    // The counters are 16-bit and lie side by side, one per slot, so slot 3 counts at +6 and
    // wrestlers do not disturb each other's hold.
    const uint32_t count = data::side_hold_frames + 2 * slot;
    if (mode == 0) return w16(rdram, count, 0);
    if (mode != 1 || !on_apron(rdram, w)) return;
    const int32_t r = int32_t(call(rdram, ctx, wrestler_motion_dir_check, {w, walls}));
    // Letting go, or pushing where there is no wall, restarts the count, so the hold has to be
    // unbroken. The refusal by the partner rule just below returns without a reset and leaves the
    // count standing.
    if (r == 0 || (walls & held) == 0) return w16(rdram, count, 0);
    if (call(rdram, ctx, apron_team_side_allowed, {w, walls}) == 0) return;
    w16(rdram, count, s16(rdram, count) + 1);
    // Counting from 0, twelve accepted calls still return here and the thirteenth goes on. If the
    // side then proves taken, the count stays above 12 and the next accepted call tries again at
    // once.
    if (s16(rdram, count) <= 12) return;
    int32_t s = quarter(rdram, w);
    // Direction 1 leads to the previous side, wrapped by the mask: from quarter 0, (0 - 1) & 3 is
    // 3. With the other direction the index stays the wrestler's own quarter.
    if (r == 1) s = (s - 1) & 3;
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t o = wrestler(n);
        // Two wrestlers may not make the same side change at once. Records with character -1 are
        // skipped, so what is left in them cannot block the way.
        if (s16(rdram, o + wr::character) != -1 && action_of(rdram, o) == kActionSideHold && side_index(rdram, o) == s)
            return;
    }
    // The mirror bit is cleared first, so a bit left over from an earlier action cannot survive
    // into the other direction.
    clear_high(rdram, w, kHighMirror);
    if (r == 1) set_high(rdram, w, kHighMirror);
    // The index is stored together with the action because the loop above compares both when
    // another wrestler tries the same side.
    set_side_index(rdram, w, s);
    change_action(rdram, ctx, w, kActionSideHold);
    answer.set(1);
}

// (wrestler, wall bits) -> 0 when the partner rule reserves that way
void apron_team_side_allowed::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t walls = uint16_t(gpr_u32(ctx, reg::a1));
    // A nonzero partner check lifts the restriction altogether, and the table of reserved ways is
    // not consulted.
    if (call(rdram, ctx, team_partner_check, {w}) != 0) return answer.set(1);
    const int16_t q = quarter(rdram, w);
    uint16_t reserved = 0;
    // Bit 0x2 splits the slots into 0 and 1 against 2 and 3. Slot 3 on quarter 1 pushing 0x400 is
    // refused, while slot 1 in the same place is allowed, since its reserved ways lie on quarters
    // 2 and 3.
    if (slot_byte(rdram, w) & 0x2)
        reserved = q == 0 ? 0x200 : q == 1 ? 0x400 : 0;
    else
        reserved = q == 2 ? 0x100 : q == 3 ? 0x800 : 0;
    answer.set((walls & reserved) == 0 ? 1 : 0);
}

// (wrestler, opponent, held, pressed, wall bits at sp+0x10)
void act_neutral_try_a_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2)), pressed = uint16_t(gpr_u32(ctx, reg::a3));
    // The fifth argument travels on the stack: index 4 times 4 bytes gives the 0x10 past sp.
    const uint16_t walls = uint16_t(arg_u32(rdram, ctx, 4));
    if (!(pressed & kButtonA)) return;
    const int16_t q = quarter(rdram, w);
    const auto start = [&](int16_t a) {
        change_action(rdram, ctx, w, a);
        answer.set(1);
    };
    if (!(option_flags(rdram) & kOptionNoFloorMoves)) {
        if (in_ring(rdram, w) && on_floor(rdram, o)) {
            // The side index is written before the action starts, so the new action finds its
            // corner in the record.
            set_side_index(rdram, w, int32_t(call(rdram, ctx, input_corner_index, {w, walls})));
            return start(kActionRingToFloor);
        }
        // Leaving the apron for the floor asks for an outward direction in the held buttons; the
        // move into the ring below asks for an inward bit in the wall bits instead.
        if (on_apron(rdram, w) && on_floor(rdram, o) && (abilities(rdram, w) & kAbilityApronToFloor) &&
            (held & dirs_at(rdram, data::quarter_outward_dirs, q, "act_neutral_try_a_corner")))
            return start(kActionApronToFloor);
    }
    if (on_apron(rdram, w) && in_ring(rdram, o) && (abilities(rdram, w) & kAbilityApronIntoRing) &&
        (walls & dirs_at(rdram, data::quarter_inward_dirs, q, "act_neutral_try_a_corner")) &&
        call(rdram, ctx, team_partner_check, {w}) != 0)
        return start(kActionApronIntoRing);
}

// (wrestler, pressed, held, wall bits) -> 1 when it started action 9
void act_neutral_try_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t pressed = uint16_t(gpr_u32(ctx, reg::a1)), held = uint16_t(gpr_u32(ctx, reg::a2)),
                   walls = uint16_t(gpr_u32(ctx, reg::a3));
    if (!(pressed & kButtonCDown)) return;
    if (in_ring(rdram, w)) {
        const int32_t x = int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 1}));
        // corner_is_free is handed just the wrestler, so the corner has to be in the record before
        // that call. The index is stored even when it is -1 or a later test fails, so side_index
        // may change without an action starting.
        set_side_index(rdram, w, x);
        // The test against -1 must stay first, because the same value then indexes the direction
        // table.
        if (x != -1 && (held & dirs_at(rdram, data::corner_approach_dirs, x, "act_neutral_try_corner")) &&
            call(rdram, ctx, corner_is_free, {w}) != 0) {
            change_action(rdram, ctx, w, kActionCorner);
            // The phase is set after the action change, so the corner action goes on from phase 1.
            set_phase_one(rdram, w);
            looks(rdram, ctx, w);
            answer.set(1);
        }
        return;
    }
    if (!on_apron(rdram, w)) return;
    const uint32_t other = record_of_slot(rdram_read_u8(rdram, w + wr::target), "act_neutral_try_corner");
    // One direction bit has to be in the table entry, the wall bits and the held buttons together;
    // a wall touched without pushing, or a push without a wall, is not enough.
    if (call(rdram, ctx, wrestler_corner_action_allowed, {w, other}) == 0 ||
        (dirs_at(rdram, data::apron_corner_dirs, quarter(rdram, w), "act_neutral_try_corner") & walls & held) == 0)
        return;
    clear_high(rdram, w, kHighMirror);
    int32_t s = quarter(rdram, w);
    // The direction is read as in act_try_side_hold: 1 means mirrored and the previous side, so
    // quarter 0 gives corner 3. Mirror bit and index keep their new values even if the corner
    // turns out to be occupied.
    if (call(rdram, ctx, wrestler_motion_dir_check, {w, walls}) == 1) {
        set_high(rdram, w, kHighMirror);
        s = (s - 1) & 3;
    }
    set_side_index(rdram, w, s);
    if (call(rdram, ctx, corner_is_free, {w}) != 0) {
        change_action(rdram, ctx, w, kActionCorner);
        set_phase_one(rdram, w);
        answer.set(1);
    }
}

// (wrestler, held, pressed, wall bits) -> 1 when handled
void act_neutral_try_go_to_side::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a1)), pressed = uint16_t(gpr_u32(ctx, reg::a2)),
                   walls = uint16_t(gpr_u32(ctx, reg::a3));
    const bool cup = (pressed & kButtonCUp) != 0;
    if (in_ring(rdram, w)) {
        if (!cup) return;
        const uint16_t m = held & walls;
        // The table index comes from the wall bits alone, while the bits compared with the entry
        // must also be held. Index 1 reads the first entry and index 8 the last.
        const int32_t k = int32_t(call(rdram, ctx, input_dir8_index, {walls}));
        // Index 0 (no direction) has no entry in the table.
        if (k < 1 || k > 8 || !(m & rdram_read_u16(rdram, data::dir8_button_table + 2 * uint32_t(k - 1)))) return;
        set_side_index(rdram, w, int32_t(call(rdram, ctx, input_dir4_index, {m})));
        looks(rdram, ctx, w);
        // A nonzero answer from team_partner_corner takes the place of the walk to the side, and
        // the press still counts as handled.
        if (call(rdram, ctx, team_partner_corner, {w}) == 0) change_action(rdram, ctx, w, kActionToSide);
        return answer.set(1);
    }
    if (on_apron(rdram, w)) {
        const int32_t side = int32_t(call(rdram, ctx, vec_ring_side, {w + wr::centre}));
        // On the apron the side is refreshed on each call, even without C-up, because the button
        // is tested afterwards.
        set_side_index(rdram, w, side);
        // Inward, the partner calls are made only once the direction and C-up agree; the second is
        // asked when the first answers 0. If both answer 0, the outward test follows.
        if ((walls & held & dirs_at(rdram, data::quarter_inward_dirs, side, "act_neutral_try_go_to_side")) && cup &&
            (call(rdram, ctx, team_partner_corner, {w}) != 0 || call(rdram, ctx, team_partner_action, {w}) != 0))
            return answer.set(1);
        if (cup && (walls & held & dirs_at(rdram, data::quarter_outward_dirs, side, "act_neutral_try_go_to_side")) &&
            !(option_flags(rdram) & kOptionNoFloorMoves)) {
            // The side just stored is replaced by the corner index worked out from the wall bits
            // before kActionToSide starts.
            set_side_index(rdram, w, int32_t(call(rdram, ctx, input_corner_index, {w, walls})));
            change_action(rdram, ctx, w, kActionToSide);
            return answer.set(1);
        }
        return;
    }
    if (on_floor(rdram, w) && !(low(rdram, w) & kLowOut) && cup) {
        const int32_t side = int32_t(call(rdram, ctx, vec_ring_side, {w + wr::centre}));
        set_side_index(rdram, w, side);
        if (walls & held & dirs_at(rdram, data::quarter_inward_dirs, side, "act_neutral_try_go_to_side")) {
            change_action(rdram, ctx, w, kActionFromApron);
            looks(rdram, ctx, w);
            answer.set(1);
        }
    }
}

// (wrestler, opponent, held, distance f32) -> 1 when C-down is held: a run,
// or without a direction the lying pair 49/50
void act_neutral_try_cdown::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), distance = gpr_u32(ctx, reg::a3);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    if (!(held & kButtonCDown)) return answer.set(0);
    looks(rdram, ctx, w);
    // A held direction goes straight to the run without looking at the opponent. Without one the
    // lying pair is tried first and the run is the fallback, so a held C-down is answered with 1
    // either way.
    if (held & kButtonDirs)
        change_action(rdram, ctx, w, kActionRun);
    else if (call(rdram, ctx, act_neutral_try_cdown_lying, {w, o, distance}) == 0)
        change_action(rdram, ctx, w, kActionRun);
    answer.set(1);
}

// (wrestler, opponent, distance f32) -> 1 when the pair 49/50 started
void act_neutral_try_cdown_lying::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    answer.set(lying_pair_cdown(rdram, ctx, w, o, bits_f32(gpr_u32(ctx, reg::a2))) ? 1 : 0);
}

// (wrestler, opponent, held, distance f32) -> 1 when R is held
void act_neutral_try_r::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    const double distance = bits_f32(gpr_u32(ctx, reg::a3));
    if (!(held & kButtonR)) return answer.set(0);
    answer.set(1);
    // The apron has its own action and returns before the reach test, so no pair is started from
    // there.
    if (on_apron(rdram, w)) return change_action(rdram, ctx, w, kActionApronR);
    looks(rdram, ctx, w);
    if (lying_in_reach(rdram, ctx, w, o, distance, data::reach_r, false))
        start_pair(rdram, ctx, w, o, kActionPairLyingR, false);
    else
        change_action(rdram, ctx, w, kActionGuard);
    answer.set(1);
}

// (wrestler, opponent, held, measurement) -> 1 when B is held and an action started
void act_neutral_try_b::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), m = gpr_u32(ctx, reg::a3);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    // This bit is cleared even when B is not held, so the mark of an earlier lead-in does not
    // linger; kHighByA below is cleared once B is known to be held.
    clear_high(rdram, w, kHighLeadIn);
    if (!(held & kButtonB)) return;
    clear_high(rdram, w, kHighByA);
    const double distance = measured_distance(rdram, m);
    if (low(rdram, w) & (kLowRing | kLowFloor)) {
        // The answer is set before the tests because the two special attacks return straight from
        // change_action.
        answer.set(1);
        if (lying(rdram, o) &&
            ellipse_radius(rdram, ctx, o, wr::centre, w) + read_f64(rdram, data::reach_b) > distance &&
            same_level(rdram, w, o))
            return change_action(rdram, ctx, w,
                                 (high(rdram, w) & kHighProp) ? kActionPropLyingAttack : kActionLyingAttack);
        // An opponent that holds someone and is not marked open must be within its radius plus 120
        // and less than 512 angle units off the wrestler's facing. At 512 the plain strike is
        // used.
        if ((high(rdram, o) & kHighHolding) && !(high(rdram, o) & kHighOpenInHold) &&
            ellipse_radius(rdram, ctx, o, wr::centre, w) + 120.0 > distance && same_level(rdram, w, o) &&
            abs_delta(rdram, ctx, measured_angle(rdram, m), facing_of(rdram, w)) < 512)
            return change_action(rdram, ctx, w, kActionStrikeOpen);
        if (started_by_walk(rdram, w)) set_high(rdram, w, kHighLeadIn);
        change_action(rdram, ctx, w, kActionStrikeHold);
        return answer.set(1);
    }
    if (on_apron(rdram, w)) {
        call(rdram, ctx, act_apron_strike, {w, o, held, m});
        answer.set(1);
    }
}

// (wrestler, opponent, held, measurement): the strike from the apron by the way
// held and where the opponent is
void act_apron_strike::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), m = gpr_u32(ctx, reg::a3);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    const int16_t q = quarter(rdram, w);
    int16_t a = -1;
    // A held direction outranks the opponent's place, and inward is tested before outward. Without
    // either, an opponent in the ring gives 26, on the floor 27 and on the apron 28.
    if (held & dirs_at(rdram, data::quarter_inward_dirs, q, "act_apron_strike"))
        a = 26;
    else if (held & dirs_at(rdram, data::quarter_outward_dirs, q, "act_apron_strike"))
        a = 27;
    else if (in_ring(rdram, o))
        a = 26;
    else if (on_floor(rdram, o))
        a = 27;
    else if (on_apron(rdram, o)) {
        clear_high(rdram, w, kHighMirror);
        // The sign of the turn from facing to opponent picks the mirrored side; a difference of
        // exactly 0 counts as mirrored.
        if (int32_t(call(rdram, ctx, angle_delta,
                         {uint32_t(facing_of(rdram, w)), uint32_t(measured_angle(rdram, m))})) <= 0)
            set_high(rdram, w, kHighMirror);
        a = 28;
    }
    if (a != -1) change_action(rdram, ctx, w, a);
}

// (wrestler, opponent, held, measurement) -> 1 when A is held
void act_neutral_try_a::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), m = gpr_u32(ctx, reg::a3);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    clear_high(rdram, w, kHighLeadIn);
    if (!(held & kButtonA)) return;
    clear_high(rdram, w, kHighByA);
    // The lying pair is tried before anything else, with the raw float bits of the distance, since
    // the callee turns them back into a float.
    if (call(rdram, ctx, act_neutral_try_a_lying, {w, o, rd32(rdram, m + 4)}) == 1) {
        looks(rdram, ctx, w);
        return answer.set(1);
    }
    if (started_by_walk(rdram, w)) set_high(rdram, w, kHighLeadIn);
    if (abilities(rdram, w) & kAbilityAStrikes) {
        looks(rdram, ctx, w);
        // This marks the strike as started by A; act_neutral_try_b clears the same bit, which lets
        // later code tell the two buttons apart.
        set_high(rdram, w, kHighByA);
        if (on_apron(rdram, w))
            call(rdram, ctx, act_apron_strike, {w, o, held, m});
        else
            change_action(rdram, ctx, w, kActionStrikeHold);
    } else {
        change_action(rdram, ctx, w, kActionGrappleAttempt);
    }
    answer.set(1);
}

// (wrestler, opponent, distance f32) -> 1 when the pair 53/54 started
void act_neutral_try_a_lying::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    answer.set(lying_pair_a(rdram, ctx, w, o, bits_f32(gpr_u32(ctx, reg::a2))) ? 1 : 0);
}

// (wrestler, opponent, held, measurement) -> 1 when an action started
void act_neutral_try_l::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), m = gpr_u32(ctx, reg::a3);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    if (!(held & kButtonL)) return;
    looks(rdram, ctx, w);
    const double distance = measured_distance(rdram, m);
    if (in_ring(rdram, w) && in_ring(rdram, o) && (low(rdram, o) & kLowRunning) &&
        (run_flags(rdram, o) & kRunRebound)) {
        const int32_t d = abs_delta(rdram, ctx, facing_of(rdram, o), measured_angle(rdram, m));
        // The runner must move nearly along the line between the two, in either direction:
        // differences of 112 and 1936 pass, 113 and 1935 do not.
        if (d < 113 || d >= 1936) {
            change_action(rdram, ctx, w, kActionCatchRunner);
            return answer.set(1);
        }
    }
    if (lying_in_reach(rdram, ctx, w, o, distance, data::reach_l, false)) {
        start_pair(rdram, ctx, w, o, kActionPairLyingL, true);
        return answer.set(1);
    }
    // The distance is compared with the reach alone here, without the ellipse radius that
    // lying_in_reach adds.
    if (action_of(rdram, o) == kActionDazed && phase(rdram, o) < 2 && !on_apron(rdram, o) &&
        distance < read_f64(rdram, data::reach_rising)) {
        start_pair(rdram, ctx, w, o, kActionPairDazedL, true);
        return answer.set(1);
    }
    // On the apron nothing is left to start, so a held L goes unanswered there unless one of the
    // tests above succeeded.
    if (low(rdram, w) & (kLowRing | kLowFloor)) {
        change_action(rdram, ctx, w, kActionStandL);
        answer.set(1);
    }
}

// (wrestler, stick flag) -> 1 when the stick alone started action 22
void act_neutral_try_stick::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    // Just the low byte of the flag counts, so a value such as 0x100 reads as no stick.
    if ((gpr_u32(ctx, reg::a1) & 0xFF) == 0) return answer.set(0);
    looks(rdram, ctx, w);
    change_action(rdram, ctx, w, kActionWalk);
    answer.set(1);
}

// (wrestler): on the line of its quarter's apron, facing as that side
void wrestler_place_on_apron_line::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    clear_low(rdram, w, kLowActionChanged);
    const int32_t q = int32_t(call(rdram, ctx, vec_ring_side, {w + wr::centre}));
    w16(rdram, w + wr::ring_side, q);
    // The x and z coordinates are taken from the centre and the height at +4 is kept.
    wr32(rdram, w + wr::position, rd32(rdram, w + wr::centre));
    wr32(rdram, w + wr::position + 8, rd32(rdram, w + wr::centre + 8));
    if (!index_ok("wrestler_place_on_apron_line", "quarter", q, 4)) return;
    wr32(rdram, w + wr::facing, rd32(rdram, data::side_facing_angles + 4 * uint32_t(q)));
    const uint32_t line = rd32(rdram, data::apron_line_coords + 4 * uint32_t(q));
    // Even quarters have their line across z and odd ones across x, so quarter 2 overwrites
    // position + 8 and quarter 3 position + 0. The other coordinate keeps the value from the
    // centre.
    wr32(rdram, w + wr::position + ((q & 1) ? 0u : 8u), line);
}

} // namespace match
