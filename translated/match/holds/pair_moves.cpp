// Two-wrestler moves as two states run at once, the attacker's and the defender's, each for its
// own wrestler once a frame: both held in the area together, the damage one frame before the
// attacker's motion ends, then a follow-up or the neutral state for the attacker and the resting
// action of its end pose with a hit reaction for the defender. Two of the pairs can be reversed
// when the defender may reverse at the attacker's reversal frame.
#include "../action_states.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kStateNoClamp = 0x70;
constexpr int16_t kNoReactionMotionA = 7385, kNoReactionMotionB = 7387;

enum class Reversal { none, switch_now, mark_only };

struct Pair {
    uint32_t attacker, defender;
};
// The current wrestler and its opponent in the roles of the state; false (the move given up)
// when the opponent is not one of the four.
bool attacker_pair(uint8_t* rdram, RegisterContext* ctx, const char* routine, Pair& p) {
    p.attacker = current(rdram);
    p.defender = record_at(rd32(rdram, data::act_ctx_opponent), routine, "opponent");
    if (p.defender == 0) give_up(rdram, ctx, p.attacker);
    return p.defender != 0;
}
bool defender_pair(uint8_t* rdram, RegisterContext* ctx, const char* routine, Pair& p) {
    p.defender = current(rdram);
    p.attacker = record_at(rd32(rdram, data::act_ctx_opponent), routine, "opponent");
    if (p.attacker == 0) give_up(rdram, ctx, p.defender);
    return p.attacker != 0;
}

// The reversal watch: at the attacker's reversal frame, a defender that may reverse and has not
// been reversed itself turns the move round; the attacker plays the defender's step 1.
bool reversal_due(uint8_t* rdram, RegisterContext* ctx, const Pair& p) {
    const uint32_t a = p.attacker, d = p.defender;
    if ((low(rdram, d) & kLowReversedMark) || !(low(rdram, d) & kLowMayReverse)) return false;
    if (s16(rdram, a + wr::frame) != rdram_read_u8(rdram, a + wr::mark_c)) return false;
    set_low(rdram, a, kLowReversedMark);
    set_motion(rdram, ctx, a, animation(rdram, ctx, d, 1), 1);
    return true;
}

// The attacker's end: statistics (unless left out), then a follow-up, or back to standing.
void attacker_end(uint8_t* rdram, RegisterContext* ctx, const Pair& p, bool count) {
    if (count) call(rdram, ctx, stats_count_received, {p.attacker});
    if (int32_t(call(rdram, ctx, act_pair_follow_up, {p.attacker, p.defender})) != 0) return;
    clear_low(rdram, p.attacker, kLowLeader);
    rdram_write_u8(rdram, p.attacker + wr::follower, kNoSlot);
    apply_motion_end(rdram, ctx, p.attacker);
    change_action(rdram, ctx, p.attacker, kActionNeutral);
}

void defender_end(uint8_t* rdram, RegisterContext* ctx, const Pair& p, bool reaction) {
    if (!motion_over(rdram, p.defender)) return;
    apply_motion_end(rdram, ctx, p.defender);
    call(rdram, ctx, act_end_move, {p.defender});
    if (reaction) call(rdram, ctx, act_hit_reaction, {p.attacker, p.defender, 2});
}

// The attacker pattern of the reversible and the plain pairs.
void attack(uint8_t* rdram, RegisterContext* ctx, const Pair& p, Reversal reversal, bool count) {
    const uint32_t a = p.attacker, d = p.defender;
    clamp_in_motion(rdram, ctx, a, d, 0, 4.0f);
    if (reversal == Reversal::mark_only) reversal_due(rdram, ctx, p);
    if (frames_left(rdram, a) == 1) damage(rdram, ctx, a, a, d);
    if (motion_over(rdram, a)) attacker_end(rdram, ctx, p, count);
}

} // namespace

// (): the attacker of the first reversible pair, placing the pair each frame
void act_state_pair_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (!attacker_pair(rdram, ctx, "act_state_pair_attack", p)) return;
    const uint32_t a = p.attacker, d = p.defender;
    if ((rd32(rdram, a + kStateWord) & kStateNoClamp) == 0) clamp_in_motion(rdram, ctx, a, d, 0, 4.0f);
    if (reversal_due(rdram, ctx, p)) {
        set_action(rdram, ctx, a, kActionPairAttack);
        rdram_write_u8(rdram, a + wr::link1, slot_of(rdram, d));
        return;
    }
    if (frames_left(rdram, a) == 1) damage(rdram, ctx, a, a, d);
    call(rdram, ctx, prop_launch, {a, d, 0});
    call(rdram, ctx, move_stain_target, {a, d});
    if (motion_over(rdram, a)) attacker_end(rdram, ctx, p, true);
}

// (): the defender of the first reversible pair
void act_state_pair_defend::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (!defender_pair(rdram, ctx, "act_state_pair_defend", p)) return;
    const uint32_t a = p.attacker, d = p.defender;
    if ((rd32(rdram, a + kStateWord) & kStateNoClamp) == 0) clamp_in_motion(rdram, ctx, d, a, 0, 4.0f);
    if (low(rdram, a) & kLowReversedMark) {
        clear_low(rdram, a, kLowLeader);
        set_low(rdram, d, kLowLeader);
        rdram_write_u8(rdram, a + wr::follower, kNoSlot);
        rdram_write_u8(rdram, d + wr::follower, slot_of(rdram, a));
        wr32(rdram, d + kStateWord, rd32(rdram, a + kStateWord));
        set_motion(rdram, ctx, d, animation(rdram, ctx, d, 0), 1);
        set_action(rdram, ctx, d, kActionPairDefend);
        return;
    }
    const int16_t motion = s16(rdram, d + wr::motion);
    defender_end(rdram, ctx, p, motion != kNoReactionMotionA && motion != kNoReactionMotionB);
}

// (): the attacker of the second reversible pair; the defender's state
// turns the pair round
void act_state_pair_attack_rev::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (attacker_pair(rdram, ctx, "act_state_pair_attack_rev", p)) attack(rdram, ctx, p, Reversal::mark_only, true);
}

// ()
void act_state_pair_defend_rev::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (!defender_pair(rdram, ctx, "act_state_pair_defend_rev", p)) return;
    const uint32_t a = p.attacker, d = p.defender;
    clamp_in_motion(rdram, ctx, d, a, 0, 4.0f);
    if (low(rdram, a) & kLowReversedMark) {
        set_motion(rdram, ctx, d, animation(rdram, ctx, d, 0), 1);
        set_action(rdram, ctx, d, kActionReversalAttack);
        set_action(rdram, ctx, a, kActionReversed);
        set_low(rdram, d, kLowLeader);
        clear_low(rdram, a, kLowLeader);
        rdram_write_u8(rdram, d + wr::follower, slot_of(rdram, a));
        rdram_write_u8(rdram, a + wr::follower, kNoSlot);
        rdram_write_u8(rdram, a + wr::link1, slot_of(rdram, d));
    }
    defender_end(rdram, ctx, p, true);
}

// ()
void act_state_pair_attack_plain::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (attacker_pair(rdram, ctx, "act_state_pair_attack_plain", p)) attack(rdram, ctx, p, Reversal::none, false);
}

// ()
void act_state_pair_defend_plain::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (!defender_pair(rdram, ctx, "act_state_pair_defend_plain", p)) return;
    clamp_in_motion(rdram, ctx, p.defender, p.attacker, 0, 4.0f);
    defender_end(rdram, ctx, p, true);
}

// (): plays the move four entries before its current one
void act_state_pair_attack_prev::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (!attacker_pair(rdram, ctx, "act_state_pair_attack_prev", p)) return;
    const uint32_t a = p.attacker, d = p.defender;
    if (phase(rdram, a) == 0) {
        select_move(rdram, ctx, a, slot_of(rdram, a), s16(rdram, a + wr::move_number) - 4);
        set_motion(rdram, ctx, a, animation(rdram, ctx, a, 0), 3);
        set_phase(rdram, a, 1);
        return;
    }
    clamp_in_motion(rdram, ctx, a, d, 0, 2.0f);
    if (!motion_over(rdram, a)) return;
    damage(rdram, ctx, a, a, d);
    call(rdram, ctx, stats_count_received, {a});
    if (int32_t(call(rdram, ctx, act_pair_follow_up, {a, d})) != 0) return;
    rdram_write_u8(rdram, a + wr::follower, kNoSlot);
    change_action(rdram, ctx, a, kActionNeutral);
    apply_motion_end(rdram, ctx, a);
    clear_low(rdram, a, kLowLeader);
}

// (): glides along with the attacker
void act_state_pair_defend_glide::body(uint8_t* rdram, RegisterContext* ctx) {
    Pair p;
    if (!defender_pair(rdram, ctx, "act_state_pair_defend_glide", p)) return;
    const uint32_t a = p.attacker, d = p.defender;
    if (phase(rdram, d) == 0) {
        set_motion(rdram, ctx, d, animation(rdram, ctx, a, 1), 2);
        call(rdram, ctx, wrestler_glide_plan, {d, a});
        set_phase(rdram, d, 1);
    }
    call(rdram, ctx, wrestler_glide_step, {d, 0});
    clamp_in_motion(rdram, ctx, d, a, 0, 2.0f);
    defender_end(rdram, ctx, p, true);
}

} // namespace match
