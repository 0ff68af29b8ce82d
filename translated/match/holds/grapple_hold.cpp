// The standing grapple, grappling side: the walk into the hold, a limited wait for a follow-up
// input, the follow-up turned into a paired action or a grapple move (which the grappled wrestler
// may counter), and the hand-over to the move actions; a time-out lets go, a role swap turns the
// grappler into the grappled.
#include "../grapple.hpp"

namespace match {

namespace {

using namespace grapple;

// Drives both sides of the standing grapple as two state machines that run in step through each
// other's records. The grappler walks in, waits in grapple_wait_followup and hands the input to
// grapple_choose_followup, which selects a move or starts a paired action. It reports progress in
// its sub-state bits, and the grappled side polls them to follow. grapple_try_reversal can arm a
// reversal during the walk and the wait, and grapple_check_counter uses it once a move is
// selected. Because that check reads the selected move, selection has to come first.
constexpr uint32_t kOptSpecial = 0x01, kOptCharged = 0x02, kOptBehind = 0x08, kOptCorner = 0x10, kOptOppApron = 0x20,
                   kOptOwnApron = 0x40, kOptOrdinary = 0x80, kOptStick = 0x80000;
// Set in the grappler's sub-state and read by act_grapple_defender, so each bit must be in place
// before the other side can leave its matching step.
constexpr uint16_t kSubTimedOut = 0x1, kSubInput = 0x2, kSubCountered = 0x4;
constexpr uint32_t kMoveHeldPair = 0x3000, kMoveCornerStep = 0x200000, kMoveReversible = 0x1;
constexpr uint16_t kRulesWideFollowups = 0x600;
constexpr uint32_t kBeatenBy = 0x345;

bool countered(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p) {
    return int32_t(call(rdram, ctx, grapple_check_counter, {w, p})) == 1;
}
// Selects the move and counts it; true when the opponent countered it.
bool select_counted(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, int32_t move) {
    // The counter check looks at the word of the move selected here, so the order of these calls
    // matters.
    select_move(rdram, ctx, w, slot_of(rdram, w), move);
    call(rdram, ctx, stats_count_move, {w, p, 0});
    return countered(rdram, ctx, w, p);
}
uint32_t pair(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, int16_t a, int16_t b) {
    // The links written when the grapple began are left as they are. The returned 1 is the answer
    // choose gives for a started action.
    set_low(rdram, p, kLowUpdated);
    set_action(rdram, ctx, w, a);
    set_action(rdram, ctx, p, b);
    return 1;
}
// The held pair of a move that keeps hold of the opponent (actions 72 and 73).
uint32_t held_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p) {
    set_action(rdram, ctx, w, kActionKeepHold);
    set_action(rdram, ctx, p, kActionKeptHeld);
    // The protection on both records makes grapple_contact_resolve turn away an ordinary attempt
    // by a third wrestler.
    set_high(rdram, w, kHighProtected);
    set_low(rdram, w, kLowPairLeader);
    set_high(rdram, p, kHighProtected);
    set_low(rdram, p, kLowUpdated);
    rdram_write_u8(rdram, w + wr::follower, slot_of(rdram, p));
    rdram_write_u8(rdram, p + wr::target, slot_of(rdram, w));
    rdram_write_u8(rdram, p + kBeatenBy, slot_of(rdram, w));
    return 1;
}

// The follow-up choice's answer: 0 a move selected, 1 a paired action started, 2 nothing usable,
// 3 countered.
uint32_t choose(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, uint16_t input) {
    // The order of the tests is the priority of the inputs: paired actions from behind come first,
    // then apron and corner, and the move tables last.
    const uint32_t opts = options(rdram, w);
    if ((opts & kOptBehind) && (input & kButtonR))
        return pair(rdram, ctx, w, p, kActionGrappleHolder, kActionGrappleHeld);
    if ((opts & kOptBehind) && (input & kButtonL)) return pair(rdram, ctx, w, p, 105, 106);
    if (opts & (kOptOppApron | kOptOwnApron)) {
        if (input & (kButtonA | kButtonB)) {
            // Here 105 and 106 are move numbers, not the actions of the same numbers started
            // above.
            if (select_counted(rdram, ctx, w, p, (opts & kOptOppApron) ? 105 : 106)) return 3;
            if ((move_word(rdram, w) & kMoveHeldPair) && on_apron(rdram, w)) return held_pair(rdram, ctx, w, p);
            return 0;
        }
        if (input & kButtonCDown)
            return (opts & kOptOppApron) ? pair(rdram, ctx, w, p, 12, 13) : pair(rdram, ctx, w, p, 14, 15);
    }
    if ((opts & kOptCorner) && (input & (kButtonA | kButtonB))) {
        // An uncharged corner grapple has the single move 83. A charged one gives 93 with up, 98
        // with down and 88 with neither; up wins if both are set.
        const int32_t move = !(opts & kOptCharged) ? 83 : (input & kButtonUp) ? 93 : (input & kButtonDown) ? 98 : 88;
        return select_counted(rdram, ctx, w, p, move) ? 3 : 0;
    }
    if ((input & kButtonCDown) && !(opts & (kOptOppApron | kOptOwnApron | kOptBehind)))
        return pair(rdram, ctx, w, p, 10, 11);
    // An answer of 2 sends the grappler back to waiting, so an unusable button costs no more than
    // the time that has passed.
    if (!(opts & kOptOrdinary)) return 2;
    // The stick input comes as an option bit and not in the input word, so this choice goes by
    // options alone. It answers 0 without a counter check.
    if ((opts & kOptSpecial) && (opts & kOptCharged) && (opts & kOptStick)) {
        select_move(rdram, ctx, w, slot_of(rdram, w), (opts & kOptBehind) ? 69 : 58);
        call(rdram, ctx, stats_count_move, {w, 0, 0});
        return 0;
    }
    // grapple_wait_followup takes the first frame with an accepted press, so A and B must be
    // pressed on the same frame to arrive together.
    if ((opts & kOptSpecial) && (input & (kButtonA | kButtonB)) == (kButtonA | kButtonB)) {
        // A move of the opponent's own table.
        select_move(rdram, ctx, w, slot_of(rdram, p), (opts & kOptBehind) ? 184 : 183);
        call(rdram, ctx, stats_count_move, {w, 0, 0});
        return 0;
    }
    if ((abilities(rdram, w) & 0x1) && (opts & kOptCharged) && !(opts & kOptBehind) && (input & kButtonB))
        return pair(rdram, ctx, w, p, 70, 71);
    if (!(input & (kButtonA | kButtonB))) return 2;
    // A wins when both buttons are set, since b is 1 only without A.
    const uint32_t v = (opts & kOptCharged) ? 1 : 0, b = (input & kButtonA) ? 0 : 1;
    int32_t move;
    if (!(opts & kOptBehind)) {
        const uint32_t d = (input & kButtonUp) ? 1 : (input & kButtonDown) ? 2 : 0;
        // Each group of three holds neutral, up and down. Charged B with down is (1 * 2 + 1) * 3 +
        // 2 = entry 11, at byte offset 22.
        move = s16(rdram, data::followup_move_table_a + 2 * ((v * 2 + b) * 3 + d));
    } else {
        const uint32_t e = (input & kButtonDirs) ? 1 : 0;
        // From behind only the presence of a direction matters, so the groups have two entries:
        // charged A with a direction is (1 * 2 + 0) * 2 + 1 = entry 5.
        move = s16(rdram, data::followup_move_table_b + 2 * ((v * 2 + b) * 2 + e));
    }
    select_move(rdram, ctx, w, slot_of(rdram, w), move);
    if (move_word(rdram, w) & kMoveHeldPair) {
        // A move that keeps hold is used as such only in the ring. Elsewhere it is replaced by the
        // move five numbers further on, and the count below then covers the replacement.
        if (in_ring(rdram, w)) {
            call(rdram, ctx, stats_count_move, {w, p, 0});
            // The counter is checked first, because held_pair would already change both actions.
            return countered(rdram, ctx, w, p) ? 3 : held_pair(rdram, ctx, w, p);
        }
        select_move(rdram, ctx, w, slot_of(rdram, w), move + 5);
    }
    call(rdram, ctx, stats_count_move, {w, p, 0});
    return countered(rdram, ctx, w, p) ? 3 : 0;
}

} // namespace

// (grappler, held, pressed, stick deflected, follow-up input out) -> 0
// waiting, 1 input taken, 2 timed out
void grapple_wait_followup::body(uint8_t* rdram, RegisterContext* ctx) {
    // The fifth argument has index 4 and lies on the stack, which is why the caller uses
    // call_stacked.
    const uint32_t w = gpr_u32(ctx, reg::a0), out = arg_u32(rdram, ctx, 4);
    const uint16_t held_buttons = uint16_t(gpr_u32(ctx, reg::a1)), pressed_buttons = uint16_t(gpr_u32(ctx, reg::a2));
    const bool stick = (gpr_u32(ctx, reg::a3) & 0xFF) != 0;
    // Zeroing before the decrement makes the wait time out on this very frame once the match has
    // ended.
    if (match_ended(rdram)) set_counter(rdram, w, 0);
    set_counter(rdram, w, counter(rdram, w) - 1);
    const uint32_t opts = options(rdram, w);
    // A counter of 60 allows 60 calls, ending at 0; the 61st brings it to -1 and times out.
    if (counter(rdram, w) < 0) {
        int16_t motion = -1;
        // Later tests override earlier ones, so an ordinary grapple from behind ends with 4976.
        // The grappled side plays the number that follows the grappler's motion, so these must
        // stay paired.
        if (opts & kOptOrdinary) motion = 4972;
        if (opts & kOptBehind) motion = 4976;
        if (opts & kOptCorner) motion = 4980;
        if (opts & kOptOppApron) motion = 4984;
        if (opts & kOptOwnApron) motion = 4988;
        // A grapple with none of the variants has no let-go motion of its own.
        if (motion != -1) set_motion(rdram, ctx, w, motion, 1);
        return set_result_u32(ctx, 2);
    }
    // Leaves the follow-up word unwritten; kOptStick alone carries this input to the choice.
    if ((opts & kOptOrdinary) && (opts & kOptSpecial) && stick) {
        add_options(rdram, w, kOptStick);
        return set_result_u32(ctx, 1);
    }
    // In the N64 button layout the front accepts A, B and C-down, and the back accepts A and B,
    // plus L and R when the rules allow it.
    const uint16_t accepted = !(opts & kOptBehind)                                                    ? 0xC004
                              : (rdram_read_u16(rdram, game::data::rule_flags) & kRulesWideFollowups) ? 0xC030
                                                                                                      : 0xC000;
    if (pressed_buttons & accepted) {
        // The button must be newly pressed but a direction need only be held. The store replaces
        // the directions collected during the attempt.
        rdram_write_u16(rdram, out, uint16_t((pressed_buttons & accepted) | (held_buttons & kButtonDirs)));
        return set_result_u32(ctx, 1);
    }
    set_result_u32(ctx, 0);
}

// (grappler, grappled, follow-up input) -> 0 move selected, 1 paired
// action started, 2 nothing usable, 3 countered
void grapple_choose_followup::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint32_t r = choose(rdram, ctx, w, p, uint16_t(gpr_u32(ctx, reg::a2)));
    set_result_u32(ctx, r);
}

// (grappler, grappled) -> 1 when the grappled wrestler's armed reversal
// counters the selected move
void grapple_check_counter::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    set_result_u32(ctx, 0);
    // Needs both a reversal armed by grapple_try_reversal and a selected move that can be
    // reversed.
    if (!(low(rdram, p) & kLowReversal) || !(move_word(rdram, w) & kMoveReversible)) return;
    const uint32_t opts = options(rdram, w);
    // From the front or in a corner the move is not stopped: the grappled wrestler is marked and
    // given a reaction from the grappler's slot, and the answer stays 0. It is written again
    // because the calls in between may have changed the result register.
    if (((opts & kOptOrdinary) && !(opts & kOptBehind)) || (!(opts & kOptOrdinary) && (opts & kOptCorner))) {
        set_low(rdram, p, kLowMayReverse);
        const int32_t reaction = int32_t(call(rdram, ctx, act_reaction_variant, {w, p}));
        select_move(rdram, ctx, p, slot_of(rdram, w), reaction);
        return set_result_u32(ctx, 0);
    }
    int32_t move = -1;
    // From behind the counter is move 70, or 71 against a charged grapple.
    if ((opts & kOptOrdinary) && (opts & kOptBehind)) {
        move = 70;
        if (opts & kOptCharged) {
            move = 71;
            set_options(rdram, p, kOptCharged);
        }
    } else {
        if (opts & kOptOppApron) move = 185;
        if (opts & kOptOwnApron) move = 186;
    }
    // A grapple of none of these variants has no counter move.
    if (move == -1) return;
    // The counter comes from the grappled wrestler's own slot, and its animation is what both
    // sides play next.
    select_move(rdram, ctx, p, slot_of(rdram, p), move);
    set_result_u32(ctx, 1);
}

// (): the grappling wrestler's side of the standing grapple
void act_grapple_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_grapple_attacker.name;
    const uint32_t w = current(rdram);
    const uint32_t p = record_at(opponent(rdram), kName, "opponent");
    if (p == 0) return give_up(rdram, ctx, w);
    const int8_t s = rdram_read_s8(rdram, data::act_input_current);
    if (!index_ok(kName, "current slot", s, 4)) return give_up(rdram, ctx, w);
    // The same halfword in which act_grapple_attempt collected the directions.
    const uint32_t followup = data::grapple_followup_input + 2u * uint32_t(s);
    switch (phase(rdram, w)) {
    case 0:
        clear_low(rdram, w, kLowHoldBits);
        call(rdram, ctx, grapple_setup_attacker, {w, p});
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1:
        if (int32_t(call(rdram, ctx, grapple_walk_attacker, {w, p})) == 1)
            set_phase(rdram, w, int16_t(phase(rdram, w) + 1));
        return;
    case 2: {
        const int32_t r = call_stacked(rdram, ctx, grapple_wait_followup,
                                       {w, held(rdram), pressed(rdram), stick_deflected(rdram) ? 1u : 0u, followup});
        if (r == 1) {
            // Raising kSubInput lets the grappled side leave its wait too.
            set_sub_state(rdram, w, sub_state(rdram, w) | kSubInput);
            set_phase(rdram, w, 3);
        } else if (r == 2) {
            set_sub_state(rdram, w, sub_state(rdram, w) | kSubTimedOut);
            set_phase(rdram, w, 7);
        }
        return;
    }
    case 3: set_phase(rdram, w, 4); [[fallthrough]];
    case 4: {
        const int32_t r = int32_t(call(rdram, ctx, grapple_choose_followup, {w, p, rdram_read_u16(rdram, followup)}));
        // Clearing the bit brings the grappled side back to its own step 2. The counter is not
        // refilled, so unusable inputs do not lengthen the wait.
        if (r == 2) {
            set_sub_state(rdram, w, sub_state(rdram, w) & ~kSubInput);
            set_phase(rdram, w, 2);
        } else if (r == 3) {
            // The phase stays put here: act_grapple_defender sees this bit and changes both
            // wrestlers' actions. An answer of 1 has no branch because choose has already started
            // the new actions.
            set_sub_state(rdram, w, sub_state(rdram, w) | kSubCountered);
            set_motion(rdram, ctx, w, animation(rdram, ctx, p, 1), 1);
        } else if (r == 0) {
            const uint32_t opts = options(rdram, w);
            // act_grapple_defender tests the same three conditions, so both play the corner step
            // together, 5002 here and 5003 there.
            if ((opts & kOptCorner) && (opts & kOptCharged) && (move_word(rdram, w) & kMoveCornerStep)) {
                set_motion(rdram, ctx, w, 5002, 1);
                set_phase(rdram, w, 5);
            } else {
                set_phase(rdram, w, 6);
                redispatch(rdram, w);
            }
        }
        return;
    }
    case 5:
        if (frames_left(rdram, w) == 1) set_phase(rdram, w, 6);
        return;
    case 6:
        // Animation 0 of the selected move belongs to the wrestler performing it and animation 1
        // to the other one, which the grappled side asks for in its step 6.
        set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), (options(rdram, w) & (kOptBehind | kOptCorner)) ? 1 : 3);
        set_action(rdram, ctx, w, kActionPairDefend);
        return;
    case 7:
        if (!(options(rdram, w) & (kOptCorner | kOptOppApron | kOptOwnApron)))
            call_stacked(rdram, ctx, wrestler_clamp_to_area_in_motion, {w, p, 0, fbits(1.0f), 0, 2});
        if (frames_left(rdram, w) > 0) return;
        apply_motion_end(rdram, ctx, w);
        // Letting go of an opponent on the apron plays one more motion, and step 9 ends the move
        // after it.
        if (options(rdram, w) & kOptOppApron) {
            set_motion(rdram, ctx, w, 5311, 2);
            return set_phase(rdram, w, 9);
        }
        call(rdram, ctx, act_end_move, {w});
        release_partner(rdram, w);
        return;
    case 8:
        if (!motion_over(rdram, w)) return;
        common_move_damage(rdram, ctx, w, 0, p);
        apply_motion_end(rdram, ctx, w);
        clear_low(rdram, w, kLowHoldBits);
        // The grappler becomes the grappled one and joins at step 2, past the setup and the walk.
        // Step 8 of act_grapple_defender is the matching half.
        set_action(rdram, ctx, w, kActionGrappled);
        set_phase(rdram, w, 2);
        set_counter(rdram, w, 0);
        // The mask keeps kOptCharged, kOptOrdinary and bit 0x40000, and drops the rest, kOptBehind
        // among them.
        set_options(rdram, w, options(rdram, w) & 0x40082);
        set_motion(rdram, ctx, w, 4975, 1);
        return;
    case 9:
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    default: return;
    }
}

// (grappled, grappler, pressed): the first press of A, B, L or R in the
// hold rolls once for an armed reversal
void grapple_try_reversal::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    const uint16_t pressed_buttons = uint16_t(gpr_u32(ctx, reg::a2));
    // The special state of either wrestler rules out a reversal, and this return does not use up
    // the try.
    if ((low(rdram, d) | low(rdram, a)) & kLowSpecial) return;
    if ((low(rdram, d) & kLowReversalTried) || !(pressed_buttons & (kButtonA | kButtonB | kButtonL | kButtonR))) return;
    if (call(rdram, ctx, act_chance_roll, {d, 0, 1}) != 0) set_low(rdram, d, kLowReversal);
    // Set whether the roll succeeded or not, so a failed press also spends the try.
    set_low(rdram, d, kLowReversalTried);
}

// (): the grappled wrestler's side, following the grappler's sub-state
void act_grapple_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_grapple_defender.name;
    const uint32_t d = current(rdram);
    const uint32_t a = record_at(opponent(rdram), kName, "opponent");
    if (a == 0) return give_up(rdram, ctx, d);
    const auto try_reversal = [&] {
        call(rdram, ctx, grapple_try_reversal, {d, a, pressed(rdram)});
        // This count is what grapple_try_double_team compares with its limit, so it has to go up
        // once for each run of steps 1 and 2.
        set_counter(rdram, d, counter(rdram, d) + 1);
    };
    // The grappled wrestler takes the lead of the pair.
    const auto take_lead = [&] {
        // The old leader's follower is cleared so that only one of the two still points at a
        // follower.
        set_low(rdram, d, kLowLeader);
        clear_low(rdram, a, kLowLeader);
        rdram_write_u8(rdram, d + wr::follower, slot_of(rdram, a));
        rdram_write_u8(rdram, a + wr::follower, kNoSlot);
        rdram_write_u8(rdram, a + kBeatenBy, slot_of(rdram, d));
    };
    switch (phase(rdram, d)) {
    case 0:
        clear_low(rdram, d, kLowHoldBits);
        call(rdram, ctx, grapple_setup_defender, {d, a});
        set_counter(rdram, d, 0);
        set_phase(rdram, d, 1);
        [[fallthrough]];
    case 1:
        try_reversal();
        if (int32_t(call(rdram, ctx, grapple_walk_defender, {d, a})) == 1)
            set_phase(rdram, d, int16_t(phase(rdram, d) + 1));
        return;
    case 2:
        try_reversal();
        if (sub_state(rdram, a) & kSubTimedOut) {
            // The grappler has already set its let-go motion when the bit appears: 4976 there
            // gives 4977 here.
            set_motion(rdram, ctx, d, s16(rdram, a + wr::motion) + 1, 1);
            set_phase(rdram, d, 7);
        }
        if (sub_state(rdram, a) & kSubInput) set_phase(rdram, d, int16_t(phase(rdram, d) + 1));
        return;
    case 3: set_phase(rdram, d, 4); [[fallthrough]];
    case 4: {
        const uint32_t a_opts = options(rdram, a);
        // The grappler found the input unusable and waits again. The test on its action keeps this
        // from firing once a paired action or move has begun.
        if (action_of(rdram, a) == kActionGrappling && !(sub_state(rdram, a) & kSubInput))
            return set_phase(rdram, d, 2);
        if (sub_state(rdram, a) & kSubCountered) {
            // The actions are the reverse of step 6: kActionPairDefend goes to whoever performs
            // the move, here the grappled wrestler with its counter move.
            set_motion(rdram, ctx, d, animation(rdram, ctx, d, 0), 1);
            set_action(rdram, ctx, d, kActionPairDefend);
            set_action(rdram, ctx, a, kActionPairAttack);
            take_lead();
            set_options(rdram, d, options(rdram, a));
            return;
        }
        if ((a_opts & kOptCorner) && (a_opts & kOptCharged) && (move_word(rdram, a) & kMoveCornerStep)) {
            set_motion(rdram, ctx, d, 5003, 1);
            return set_phase(rdram, d, 5);
        }
        set_phase(rdram, d, 6);
        return redispatch(rdram, d);
    }
    case 5:
        // Leaves on the last frame of the corner motion, as the grappler's step 5 does.
        if (frames_left(rdram, d) == 1) set_phase(rdram, d, 6);
        return;
    case 6:
        set_motion(rdram, ctx, d, animation(rdram, ctx, a, 1), (options(rdram, a) & (kOptBehind | kOptCorner)) ? 1 : 3);
        set_action(rdram, ctx, d, kActionPairAttack);
        return;
    case 7:
        if (!(options(rdram, a) & (kOptCorner | kOptOppApron | kOptOwnApron)))
            call_stacked(rdram, ctx, wrestler_clamp_to_area_in_motion, {d, a, 0, fbits(1.0f), 0, 2});
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        return change_action(rdram, ctx, d, kActionNeutral);
    case 8: {
        if (!motion_over(rdram, d)) return;
        take_lead();
        apply_motion_end(rdram, ctx, d);
        clear_low(rdram, d, kLowHoldBits);
        set_action(rdram, ctx, d, kActionGrappling);
        set_phase(rdram, d, 2);
        // The new grappler stands behind, and takes only the ordinary and charged bits from the
        // old one.
        const uint32_t opts = (options(rdram, a) & (kOptOrdinary | kOptCharged)) | kOptBehind;
        set_options(rdram, d, opts);
        // This is the time grapple_wait_followup counts down for the new grappler: 90 when
        // charged, otherwise 60.
        set_counter(rdram, d, (opts & kOptCharged) ? 90 : 60);
        set_motion(rdram, ctx, d, 4974, 1);
        return;
    }
    default: return;
    }
}

} // namespace match
