// The dive off a ring corner (actions 98..102): the flight planned and the diver turned to it, the
// search for a victim while it flies, and at the landing a clean end, a crash, a hold started on
// the opponent or being caught; and the check by which a wrestler ready to catch marks a catchable
// dive aimed at it.
#include "../edge_helpers.hpp"

namespace match {

namespace {

using namespace match::edge;

// Flies a wrestler off the corner in phases: 0 plans the flight, 1 turns to the heading, 2 flies
// while looking for a victim, 3 flies on after a hit, and 4 to 6 play the ending. What happened in
// the air is gathered in the diver's flight bits, by the search and by dive_catch_check, and is
// read only when the motion ends, where land picks the ending. The heading and the victim's slot
// are kept per diver slot, because they are written in one frame and needed in a later one.
constexpr uint32_t kMoveBackwards = 0x10, kMoveCaughtVariant = 0x20;
constexpr int32_t kTurnPerFrame = 136;
constexpr int16_t kMotionTurn = 5054;
// This mark goes on the holder's record, whichever of the two in the hold was struck.
constexpr uint16_t kSubStruckInHold = 0x10;

uint32_t cur(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_current2); }
uint32_t opp(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_opponent2); }
// The actions come in pairs, 51 with 52, 55 with 56 and 57 with 58, the first being the holder's
// side and the second the held one's.
bool holding_side(int16_t a) { return a == 51 || a == 55 || a == 57; }
bool held_side(int16_t a) { return a == 52 || a == 56 || a == 58; }
void or16(uint8_t* rdram, uint32_t a, uint16_t bits) {
    rdram_write_u16(rdram, a, uint16_t(rdram_read_u16(rdram, a) | bits));
}

// The hit search of the dive, stored per slot; with the opponent in a hold, its two count as
// lying while it runs.
int32_t search(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot, uint32_t kind, bool mark_hold) {
    const uint32_t o = opp(rdram);
    uint32_t partner = 0;
    // The lying bit is lent to both wrestlers in the hold for the length of one search and taken
    // back right after it, before search_phase looks at the victim's real state.
    const bool marked = mark_hold && in_hold(rdram, o);
    if (marked) {
        const uint8_t p = rdram_read_u8(rdram, o + wr::target);
        partner = p < 4 ? wrestler(p) : 0;
        set_low(rdram, o, kLowLying);
        if (partner != 0) set_low(rdram, partner, kLowLying);
    }
    int32_t found = int32_t(call(rdram, ctx, act_find_hit_victim, {w, kind}));
    if (marked) {
        clear_low(rdram, o, kLowLying);
        if (partner != 0) clear_low(rdram, partner, kLowLying);
    }
    // Only -1 to 3 may go on; anything else counts as a miss, because the result is used to pick a
    // wrestler record.
    if (found < -1 || found > 3) {
        std::fprintf(stderr, "[krv][match] move_corner_dive: victim slot %d refused (0..3)\n", found);
        found = -1;
    }
    // A miss is stored as well, as byte 0xFF, which stored_victim reads back signed as -1 and
    // turns into 0.
    rdram_write_u8(rdram, data::dive_victim_slots + slot, uint8_t(int8_t(found)));
    return found;
}

// The victim the dive's search stored; none (or a byte outside the slots) gives 0.
uint32_t stored_victim(const uint8_t* rdram, uint32_t slot) {
    const int8_t v = rdram_read_s8(rdram, data::dive_victim_slots + slot);
    if (!index_ok("move_corner_dive", "victim slot", v, 4)) return 0;
    return wrestler(uint32_t(v));
}

// Phase 2: the search by the dive's kind; 1 when the flight goes on to its landing with a victim.
void search_phase(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot) {
    const int16_t a = action_of(rdram, w);
    // A catchable dive only marks a victim who is lying or in a hold and leaves the outcome to the
    // landing, so that a catch can still decide it. A standing victim takes the hit at once.
    if (flight_bits(rdram, w) & kCatchable) {
        const int32_t found = search(rdram, ctx, w, slot, 12, true);
        // On a miss the phase stays 2 and the search is made again next frame. After a hit phase 3
        // no longer searches, so a dive strikes one victim at most.
        if (found < 0) return;
        const uint32_t v = wrestler(uint32_t(found));
        set_flight_bits(rdram, w, kHitSomething);
        if (lying(rdram, v) || in_hold(rdram, v)) {
            const int16_t va = action_of(rdram, v);
            if (holding_side(va)) {
                or16(rdram, v + wr::sub_state, kSubStruckInHold);
                set_flight_bits(rdram, w, kHitHold);
            } else if (held_side(va)) {
                if (const uint32_t holder = record_at_byte(rdram, v, wr::target, "move_corner_dive", "holder slot"))
                    or16(rdram, holder + wr::sub_state, kSubStruckInHold);
                set_flight_bits(rdram, w, kHitHold);
            } else {
                w16(rdram, v + wr::counter, s16(rdram, v + wr::counter) + 30);
            }
        } else {
            set_flight_bits(rdram, w, kHitStanding);
            call(rdram, ctx, hit_apply, {w, v});
        }
        set_phase(rdram, w, 3);
        return;
    }
    // Actions 101 and 102 use their own search kind and skip the counter check.
    const bool uncounterable = a == 101 || a == 102;
    const int32_t found = search(rdram, ctx, w, slot, uncounterable ? 13 : 11, false);
    if (found < 0) return;
    const uint32_t v = wrestler(uint32_t(found));
    // A countered dive sets no hit bit and stays in phase 2, so landing without a later hit counts
    // as a miss.
    if (!uncounterable && call(rdram, ctx, hit_counter_check, {v, w}) == 1) return;
    set_flight_bits(rdram, w, kHitSomething);
    call(rdram, ctx, hit_apply, {w, v});
    set_phase(rdram, w, 3);
}

// The victim takes the diver as its target (not a team partner) and as the last to hit it.
void victim_targets(uint8_t* rdram, uint32_t v, uint32_t w) {
    const uint8_t w_slot = slot_byte(rdram, w);
    // Under team rules a victim that watches the diver keeps its old target, but the diver is
    // still noted as the last to hit it.
    if (!(team_rules(rdram) && rdram_read_u8(rdram, v + wr::watched) == w_slot))
        rdram_write_u8(rdram, v + wr::target, w_slot);
    rdram_write_u8(rdram, v + kBeatenBy, w_slot);
}

void end_step(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t step, int16_t next) {
    // The step picks a motion from the selected move, and next picks the ending: 4 returns to
    // neutral, 5 crashes, 6 takes the damage of being caught.
    motion(rdram, ctx, w, step_motion(rdram, ctx, w, step), 1);
    set_phase(rdram, w, next);
}

// The landing, once the dive's motion has ended.
void land(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot) {
    const int16_t a = action_of(rdram, w);
    // Actions 99 and 102 get their landing height set outright, 90 above the ring or apron and 0
    // elsewhere.
    if (a == 99 || a == 102)
        rdram_write_f32(rdram, w + wr::height, (low(rdram, w) & (kLowRing | kLowApron)) ? 90.0f : 0.0f);
    // The order of the tests below matters: a miss comes first, then a standing victim, then a
    // catch. A dive that struck a standing victim thus ends normally even if it was also marked
    // caught.
    const uint8_t bits = flight_bits(rdram, w);
    if (!(bits & kCatchable)) {
        motion_end(rdram, ctx, w);
        if (bits & kHitSomething)
            change(rdram, ctx, w, kActionNeutral);
        else
            call(rdram, ctx, move_crash_end, {w});
        return;
    }
    if (!(bits & kHitSomething)) return end_step(rdram, ctx, w, 3, 5);
    if (bits & kHitStanding) {
        end_step(rdram, ctx, w, 1, 4);
        count_received(rdram, ctx, w);
        return;
    }
    const uint32_t v = stored_victim(rdram, slot);
    // Without a usable victim record the landing is treated as a miss.
    if (v == 0) return end_step(rdram, ctx, w, 3, 5);
    if (bits & kCaught) {
        change(rdram, ctx, v, kActionLying);
        set_phase(rdram, v, 5);
        rdram_write_u8(rdram, v + wr::target, slot_byte(rdram, w));
        if (rd32(rdram, w + kMoveFlagWord) & kMoveCaughtVariant)
            end_step(rdram, ctx, w, 2, 6);
        else
            end_step(rdram, ctx, w, 3, 5);
        return;
    }
    const bool hold_hit = (bits & kHitHold) != 0;
    if (a == 100) {
        count_received(rdram, ctx, w);
        if (hold_hit) return end_step(rdram, ctx, w, 4, 4);
        victim_targets(rdram, v, w);
        const uint8_t opponent_slot = rdram_read_u8(rdram, data::act_input_opponent);
        // Holding down needs the full dive on the current opponent; a dive cut to reach, or one
        // that struck somebody else, only leaves the victim lying hit.
        if ((bits & kCutToReach) || slot_byte(rdram, v) != opponent_slot) {
            change(rdram, ctx, v, kActionLyingHit);
            end_step(rdram, ctx, w, 4, 4);
            return;
        }
        // The dive reached the opponent on the mat: the diver holds it down.
        motion(rdram, ctx, w, step_motion(rdram, ctx, w, 1), 1);
        const uint32_t o = opp(rdram);
        w16(rdram, o + wr::last_hit_value, rdram_read_s8(rdram, w + kMoveByte18));
        set_low(rdram, w, kLowPairLeader);
        set_low(rdram, o, kLowUpdated);
        rdram_write_u8(rdram, w + kSubState2, opponent_slot);
        call(rdram, ctx, wrestler_set_action, {w, uint32_t(kActionHoldLead)});
        call(rdram, ctx, wrestler_set_action, {o, uint32_t(kActionHoldTaken)});
        // Both sides of the hold enter it at phase 3, written after the actions are set.
        set_phase(rdram, w, 3);
        set_phase(rdram, o, 3);
        return;
    }
    if (a == 98 || a == 99 || a == 101 || a == 102) {
        motion(rdram, ctx, w, step_motion(rdram, ctx, w, 1), 1);
        count_received(rdram, ctx, w);
        // A victim in a hold is not knocked down here; its holder already carries kSubStruckInHold
        // from the search.
        if (!hold_hit) {
            change(rdram, ctx, v, kActionLyingHit);
            victim_targets(rdram, v, w);
        }
        set_phase(rdram, w, 4);
    }
}

} // namespace

// Actions 98..102 for the current wrestler
void move_corner_dive::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = cur(rdram);
    uint32_t slot;
    if (!slot_of(rdram, w, "move_corner_dive", slot)) return;
    set_high(rdram, w, kHighCornerDescent);
    const uint32_t heading_at = data::dive_headings + 4 * slot;
    const int16_t a = action_of(rdram, w);
    switch (uint16_t(phase(rdram, w))) {
    case 0: {
        // The dive's own motion is set before the flight is planned, then replaced by the turning
        // motion; phase 1 starts it again for the real take-off.
        motion(rdram, ctx, w, step_motion(rdram, ctx, w, 0), 1);
        wr32(rdram, heading_at, call(rdram, ctx, flight_plan, {w, opp(rdram)}));
        if (a == 101 || a == 102)
            w16(rdram, data::action_tally + 2 * slot, s16(rdram, data::action_tally + 2 * slot) + 1);
        // A backwards dive adds 2048 to the heading, so the diver turns the opposite way: 300
        // becomes 2348.
        if (a >= 98 && a <= 102 && (rd32(rdram, w + kMoveFlagWord) & kMoveBackwards))
            wr32(rdram, heading_at, call(rdram, ctx, angle_add, {rd32(rdram, heading_at), 2048}));
        motion(rdram, ctx, w, kMotionTurn, 1);
        set_phase(rdram, w, 1);
        [[fallthrough]];
    }
    case 1:
        // The turn may take several frames; the flight and the move count wait until it reports 1.
        if (turn_toward(rdram, ctx, w, rdram_read_s32(rdram, heading_at), kTurnPerFrame) != 1) return;
        motion(rdram, ctx, w, step_motion(rdram, ctx, w, 0), 3);
        count_move(rdram, ctx, w);
        set_phase(rdram, w, 2);
        return;
    // The flight moves on in the same frame as the search, hit or not, and may even land in it, so
    // a dive that never finds a victim still comes down from phase 2.
    case 2: search_phase(rdram, ctx, w, slot); [[fallthrough]];
    case 3:
        call(rdram, ctx, flight_step, {w, opp(rdram)});
        if (motion_over(rdram, w)) land(rdram, ctx, w, slot);
        return;
    case 4:
    case 5:
    case 6: {
        keep_in_area(rdram, ctx, w);
        if (!motion_over(rdram, w)) return;
        const int16_t p = phase(rdram, w);
        if (p == 4) {
            motion_end(rdram, ctx, w);
            change(rdram, ctx, w, kActionNeutral);
        } else if (p == 5) {
            motion_end(rdram, ctx, w);
            call(rdram, ctx, move_crash_end, {w});
        } else {
            // Caught: the wrestler takes common move 36 from the catcher.
            call(rdram, ctx, wrestler_select_common_move, {w, 36});
            // The current opponent is passed as the one dealing the damage and the diver as the
            // one taking it, so common move 36 has to be selected first.
            move_damage(rdram, ctx, w, opp(rdram), w);
            if (call(rdram, ctx, wrestler_update_pose_side, {w}) != 0)
                call(rdram, ctx, wrestler_add_gauge, {w, uint32_t(int32_t(rdram_read_s8(rdram, w + kMoveGaugeGain)))});
            motion_end(rdram, ctx, w);
            call(rdram, ctx, act_end_move, {w});
        }
        return;
    }
    default: return;
    }
}

// (catcher) -> 1 when a catchable dive aimed at it was marked caught
void dive_catch_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t k = gpr_u32(ctx, reg::a0);
    const uint8_t k_slot = slot_byte(rdram, k);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t d = wrestler(i);
        // Unused slots (character -1) and wrestlers aiming at somebody else are passed over.
        if (s16(rdram, d + wr::character) == -1 || rdram_read_u8(rdram, d + wr::target) != k_slot) continue;
        const int16_t a = action_of(rdram, d);
        const uint8_t bits = flight_bits(rdram, d);
        const int16_t p = phase(rdram, d);
        // Only actions 98 to 100 can be caught, and only in phases 2 and 3, before land has read
        // the bits. A dive cut to reach is left out.
        if (a < 98 || a > 100 || !(bits & kCatchable) || (bits & kCutToReach) || (p != 2 && p != 3)) continue;
        set_flight_bits(rdram, d, kCaught);
        // The first match ends the search, so one call marks one dive at most, the one in the
        // lowest slot.
        return set_result_u32(ctx, 1);
    }
    set_result_u32(ctx, 0);
}

} // namespace match
