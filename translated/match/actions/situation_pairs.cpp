// Three more attacker and defender pairs on the pattern of the paired moves: the situation
// follow-up, whose code turns back into a move of the attacker's or the defender's table; the
// taking of the defender's prop halfway through a glide; and the move at the ring edge, chosen
// by how the defender faces its side.
#include <cstdlib>

#include "../action_states.hpp"

namespace match {

namespace {

using namespace states;

// Read from the attacker's move flags by both sides of the situation pair. When set, each wrestler
// is clamped on its own and the defender is given no paired motion.
constexpr uint32_t kMoveApart = 0x02000000;
constexpr uint32_t kStateSecondEdgeMove = 0x08, kStateNoGlide = 0x01000000;
constexpr uint16_t kSituationOwn = 0x017C;

// On failure the wrestler has already been given up, so the caller only has to return and must not
// touch it further.
bool opponent_of(uint8_t* rdram, RegisterContext* ctx, uint32_t w, const char* routine, uint32_t& o) {
    o = record_at(rd32(rdram, data::act_ctx_opponent), routine, "opponent");
    if (o == 0) give_up(rdram, ctx, w);
    return o != 0;
}

// The motion of the prop pair by the situation bits 0x400, 0x800, 0x1000, 0x2000, the last set
// one winning; 0 when none is set.
int32_t prop_motion(uint16_t situation, const int32_t (&by_bit)[4]) {
    int32_t m = 0;
    // Runs from the low bit to the high one, so a situation of 0x0C00 ends with by_bit[1]. Zero
    // can stand for no motion because none of the tables passed in holds a 0.
    for (uint32_t i = 0; i < 4; ++i)
        if (situation & (0x400u << i)) m = by_bit[i];
    return m;
}
// A prop move without one of its four situation bits has no motion: it is given up.
bool prop_motion_known(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint16_t situation, int32_t motion,
                       const char* routine) {
    if (motion != 0) return true;
    std::fprintf(stderr, "[krv][match] %s: situation 0x%04X names no motion; back to the neutral state\n", routine,
                 situation);
    give_up(rdram, ctx, w);
    return false;
}

// A nonzero answer from the follow-up ends the work here and leaves the attacker as that call left
// it. Otherwise the partner is released and the motion's end applied before the attacker goes
// neutral.
void attacker_done(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t d) {
    if (int32_t(call(rdram, ctx, act_pair_follow_up, {a, d})) != 0) return;
    release_partner(rdram, a);
    apply_motion_end(rdram, ctx, a);
    change_action(rdram, ctx, a, kActionNeutral);
}

} // namespace

// ()
void act_state_situation_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = current(rdram);
    uint32_t d;
    if (!opponent_of(rdram, ctx, a, "act_state_situation_attack", d)) return;
    if (phase(rdram, a) == 0) {
        const uint16_t v = rdram_read_u16(rdram, a + kSituation);
        uint32_t data_slot;
        int32_t move;
        if ((v & kSituationOwn) == 0) {
            data_slot = slot_of(rdram, a);
            // The two low bits add up to a move from 136 to 139 in the attacker's own table: 0x01
            // alone gives 138, both together give 139.
            move = 136 + ((v & 0x01) ? 2 : 0) + ((v & 0x02) ? 1 : 0);
        } else {
            // Here the move number is looked up in the defender's table, though it is still the
            // attacker that performs it.
            data_slot = slot_of(rdram, d);
            move = 0;
            static constexpr struct {
                uint16_t bit;
                int16_t move;
            } kByBit[] = {{0x04, 140}, {0x08, 141}, {0x10, 142}, {0x20, 143}, {0x40, 144}, {0x100, 7}, {0x200, 8}};
            // The last matching entry wins, so 0x14 selects 142 rather than 140.
            for (const auto& b : kByBit)
                if (v & b.bit) move = b.move;
        }
        // The selection must come before the animation lookup below, which asks for the motion of
        // the attacker's chosen move.
        select_move(rdram, ctx, a, int32_t(data_slot), move);
        call(rdram, ctx, wrestler_recenter_on_body, {a});
        set_motion(rdram, ctx, a, animation(rdram, ctx, a, 0), 2);
        set_phase(rdram, a, 1);
        return;
    }
    if (rd32(rdram, a + kMoveFlags) & kMoveApart) {
        separate(rdram, ctx, a);
        clamp(rdram, ctx, a, 4.0f, kPartMask);
    } else {
        clamp_in_motion(rdram, ctx, a, d, 0, 4.0f);
    }
    if (!motion_over(rdram, a)) return;
    // Damage waits for the end of the motion and comes before attacker_done, which may release the
    // partner.
    damage(rdram, ctx, a, a, d);
    attacker_done(rdram, ctx, a, d);
}

// ()
void act_state_situation_defend::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = current(rdram);
    uint32_t a;
    if (!opponent_of(rdram, ctx, d, "act_state_situation_defend", a)) return;
    if (phase(rdram, d) == 0) {
        // The flag and the animation below both come from the attacker's record, so the attacker
        // must have selected its move before the defender's phase 0 runs.
        if (rd32(rdram, a + kMoveFlags) & kMoveApart) {
            set_phase(rdram, d, 2);
            set_low(rdram, d, kLowActionChanged);
            return;
        }
        set_motion(rdram, ctx, d, animation(rdram, ctx, a, 1), 2);
        call(rdram, ctx, wrestler_glide_plan, {d, a});
        // There is no return here, so the first glide step is taken in the same call that planned
        // it.
        set_phase(rdram, d, 1);
    }
    if (phase(rdram, d) == 1) {
        call(rdram, ctx, wrestler_glide_step, {d, 0});
        clamp_in_motion(rdram, ctx, d, a, 0, 4.0f);
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
        // Only the paired branch asks for a hit reaction, after the defender's own move has ended;
        // the branch for moves apart finishes without one.
        call(rdram, ctx, act_hit_reaction, {a, d, 2});
    } else if (phase(rdram, d) == 2) {
        clamp(rdram, ctx, d, 4.0f, kPartMask);
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
    }
}

// (): takes the defender's prop at the end of its first motion
void act_state_prop_take::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_prop_take.name;
    // One column per situation bit, in the order prop_motion tests them. Each id is one above the
    // defender's in the same column of act_state_prop_lose, so both tables must be changed
    // together.
    static constexpr int32_t kFirst[4] = {5304, 5285, 5308, 5293}, kSecond[4] = {5306, 5300, 5310, 5302};
    const uint32_t a = current(rdram);
    uint32_t d;
    if (!opponent_of(rdram, ctx, a, kName, d)) return;
    clamp_in_motion(rdram, ctx, a, d, 0, 4.0f);
    const uint16_t v = rdram_read_u16(rdram, a + kSituation);
    switch (phase(rdram, a)) {
    case 0: {
        const int32_t m = prop_motion(v, kFirst);
        if (!prop_motion_known(rdram, ctx, a, v, m, kName)) return;
        set_motion(rdram, ctx, a, m, 2);
        call(rdram, ctx, wrestler_glide_plan, {a, d});
        set_phase(rdram, a, 1);
        [[fallthrough]];
    }
    case 1: {
        call(rdram, ctx, wrestler_glide_step, {a, 0});
        if (!motion_over(rdram, a)) return;
        const int32_t m = prop_motion(v, kSecond);
        // Checked before the hand-over, so a situation without a motion gives the attacker up with
        // the prop still where it was.
        if (!prop_motion_known(rdram, ctx, a, v, m, kName)) return;
        call(rdram, ctx, prop_hand_over, {a, d});
        set_motion(rdram, ctx, a, m, 0);
        set_phase(rdram, a, 2);
        return;
    }
    case 2:
        if (!motion_over(rdram, a)) return;
        // Common move 26 is selected before the damage call, so that the blow is dealt with that
        // selection in place.
        call(rdram, ctx, wrestler_select_common_move, {a, 26});
        damage(rdram, ctx, a, a, d);
        apply_motion_end(rdram, ctx, a);
        change_action(rdram, ctx, a, kActionNeutral);
        release_partner(rdram, a);
        return;
    default: return;
    }
}

// (): the defender of the prop move
void act_state_prop_lose::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_prop_lose.name;
    static constexpr int32_t kFirst[4] = {5303, 5284, 5307, 5292}, kSecond[4] = {5305, 5299, 5309, 5301};
    const uint32_t d = current(rdram);
    uint32_t a;
    if (!opponent_of(rdram, ctx, d, kName, a)) return;
    clamp_in_motion(rdram, ctx, d, a, 0, 4.0f);
    // Read from the attacker's record, not the defender's, so both pick the same column: 0x0800
    // gives 5284 here and 5285 for the attacker.
    const uint16_t v = rdram_read_u16(rdram, a + kSituation);
    switch (phase(rdram, d)) {
    case 0: {
        const int32_t m = prop_motion(v, kFirst);
        if (!prop_motion_known(rdram, ctx, d, v, m, kName)) return;
        call(rdram, ctx, wrestler_recenter_on_body, {d});
        set_motion(rdram, ctx, d, m, 2);
        set_phase(rdram, d, 1);
        return;
    }
    case 1: {
        if (!motion_over(rdram, d)) return;
        const int32_t m = prop_motion(v, kSecond);
        if (!prop_motion_known(rdram, ctx, d, v, m, kName)) return;
        set_motion(rdram, ctx, d, m, 0);
        set_phase(rdram, d, 2);
        return;
    }
    case 2:
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
        return;
    default: return;
    }
}

// (): the attacker at the defender's ring side
void act_state_edge_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_edge_attack.name;
    const uint32_t a = current(rdram);
    uint32_t d;
    if (!opponent_of(rdram, ctx, a, kName, d)) return;
    if (phase(rdram, a) == 0) {
        const int16_t side = s16(rdram, d + wr::side_index);
        // The side indexes a table of four headings below, so a value outside 0 to 3 gives the
        // attacker up before anything is read or stored.
        if (!index_ok(kName, "ring side", side, 4)) return give_up(rdram, ctx, a);
        w16(rdram, a + wr::side_index, side);
        const int32_t turn = std::abs(angle_diff(rdram, ctx, facing(rdram, d),
                                                 rdram_read_s32(rdram, data::diag_alt_headings + 4 * uint32_t(side))));
        int32_t move = 103;
        // A quarter turn or more from the side's heading, either way, takes the second move: 1023
        // stays at 103, while 1024 gives 104 and marks the state word.
        if (turn >= 1024) {
            move = 104;
            wr32(rdram, a + kStateWord, rd32(rdram, a + kStateWord) | kStateSecondEdgeMove);
        }
        select_move(rdram, ctx, a, slot_of(rdram, a), move);
        set_motion(rdram, ctx, a, animation(rdram, ctx, a, 0), 2);
        // Counted in phase 0 so that the move enters the statistics once, not on each frame of the
        // motion.
        call(rdram, ctx, stats_count_move, {a, 0, 0});
        call(rdram, ctx, wrestler_glide_plan, {a, 0});
        set_phase(rdram, a, 1);
    }
    call(rdram, ctx, wrestler_glide_step, {a, 0});
    // Dealt on the frame with exactly one left, before the end of the motion is handled, and not
    // on the frames leading up to it.
    if (frames_left(rdram, a) == 1) damage(rdram, ctx, a, a, d);
    if (!motion_over(rdram, a)) return;
    call(rdram, ctx, stats_count_received, {a});
    attacker_done(rdram, ctx, a, d);
}

// ()
void act_state_edge_victim::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = current(rdram);
    uint32_t a;
    if (!opponent_of(rdram, ctx, d, "act_state_edge_victim", a)) return;
    // Worked out anew on each call from the attacker's state word. The bit has to keep its value
    // during the motion, because the glide step below relies on the plan made in phase 0.
    const bool glide = (rd32(rdram, a + kStateWord) & kStateNoGlide) == 0;
    if (phase(rdram, d) == 0) {
        const int32_t m = animation(rdram, ctx, a, 1);
        if (glide) {
            set_motion(rdram, ctx, d, m, 2);
            call(rdram, ctx, wrestler_glide_plan, {d, a});
        } else {
            set_motion(rdram, ctx, d, m, 3);
        }
        set_phase(rdram, d, 1);
        return;
    }
    if (glide) call(rdram, ctx, wrestler_glide_step, {d, 0});
    if (!motion_over(rdram, d)) return;
    // The motion's end is applied and the defender's move closed before the hit reaction is
    // requested, the same order as in act_state_situation_defend.
    apply_motion_end(rdram, ctx, d);
    call(rdram, ctx, act_end_move, {d});
    call(rdram, ctx, act_hit_reaction, {a, d, 2});
}

} // namespace match
