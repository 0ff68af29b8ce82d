// The lock-up: two standing wrestlers walk into their places, push while both hammer A, B, L and
// R, and the one with more presses (the leader on a tie) performs move 82 of its own table on the
// other. The leader decides; the partner follows the leader's sub-state bits.
#include "../action_states.hpp"
#include "../holds.hpp"

namespace match {

namespace {

using namespace states;

constexpr int16_t kPushMotion = 4993, kPartnerPushMotion = 4994, kLowerGaugeMotion = 4996, kHigherGaugeMotion = 4995;
constexpr int16_t kCountFrames = 30;
constexpr int32_t kLockupMove = 82;
constexpr uint32_t kParamAbilities = 0x24, kAbilityNoExtraPush = 0x1;
// Leader sub-state bits, read by the partner.
constexpr uint16_t kTimeOver = 0x1, kDecided = 0x2, kExtraPush = 0x4, kLeaderLower = 0x8, kLeaderLost = 0x10;

void set_sub(uint8_t* rdram, uint32_t w, uint16_t bits) {
    rdram_write_u16(rdram, w + wr::sub_state, uint16_t(sub_state(rdram, w) | bits));
}

void count_press(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, act_mash_counter, {w, pressed(rdram), 2});
}
int32_t presses(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    return int16_t(call(rdram, ctx, act_mash_counter, {w, 0, 3}));
}
void each_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o) {
    set_high(rdram, w, kHighProtected);
    call(rdram, ctx, wrestler_clamp_to_area_pair, {w, o, fbits(4.0f), kPartMask});
}

// The decision at the end of the counting: who has the lower gauge (the partner on a tie), and
// whether that one's parameter block allows the extra push.
void decide(uint8_t* rdram, uint32_t l, uint32_t q) {
    set_sub(rdram, l, kDecided);
    const bool leader_lower = s16(rdram, l + wr::gauge) < s16(rdram, q + wr::gauge);
    const uint32_t lower = leader_lower ? l : q;
    const uint32_t params = rd32(rdram, lower + wr::params);
    if (rd32(rdram, params + kParamAbilities) & kAbilityNoExtraPush) return;
    set_sub(rdram, l, uint16_t(kExtraPush | (leader_lower ? kLeaderLower : 0)));
}

} // namespace

// (): the wrestler whose grapple started the lock-up
void act_lockup_leader::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t l = current(rdram);
    const uint32_t q = record_at(opponent(rdram), "act_lockup_leader", "opponent");
    if (q == 0) return give_up(rdram, ctx, l);
    each_frame(rdram, ctx, l, q);
    switch (phase(rdram, l)) {
    case 0:
        call(rdram, ctx, grapple_setup_attacker, {l, q});
        call(rdram, ctx, stats_count_move, {l, q, 57});
        set_phase(rdram, l, 1);
        [[fallthrough]];
    case 1:
        if (int32_t(call(rdram, ctx, grapple_walk_attacker, {l, q})) == 1) set_phase(rdram, l, 2);
        return;
    case 2:
        if (!motion_over(rdram, l)) return;
        set_motion(rdram, ctx, l, kPushMotion, 1);
        call(rdram, ctx, act_mash_counter, {l, 0, 0});
        w16(rdram, l + wr::counter, kCountFrames);
        set_phase(rdram, l, 3);
        return;
    case 3:
        count_press(rdram, ctx, l);
        w16(rdram, l + wr::counter, s16(rdram, l + wr::counter) - 1);
        if (s16(rdram, l + wr::counter) < 0) set_sub(rdram, l, kTimeOver);
        if (!motion_over(rdram, l)) return;
        // The counting only ends with the pushing motion's loop.
        if (!(sub_state(rdram, l) & kTimeOver)) {
            call(rdram, ctx, wrestler_restart_motion, {l, uint32_t(int32_t(s16(rdram, l + wr::motion))), 1});
            return;
        }
        decide(rdram, l, q);
        if (!(sub_state(rdram, l) & kExtraPush)) return set_phase(rdram, l, 5);
        set_motion(rdram, ctx, l, (sub_state(rdram, l) & kLeaderLower) ? kLowerGaugeMotion : kHigherGaugeMotion, 1);
        set_phase(rdram, l, 4);
        return;
    case 4:
        count_press(rdram, ctx, l);
        if (motion_over(rdram, l)) set_phase(rdram, l, 5);
        return;
    case 5: {
        const int32_t a = presses(rdram, ctx, l), b = presses(rdram, ctx, q);
        if (a < b) {
            // The partner's last phase swaps the actions.
            set_sub(rdram, l, kLeaderLost);
            call(rdram, ctx, stats_count_received, {q});
            select_move(rdram, ctx, q, rdram_read_u8(rdram, data::act_input_opponent), kLockupMove);
            set_motion(rdram, ctx, l, animation(rdram, ctx, q, 1), 1);
            return;
        }
        call(rdram, ctx, stats_count_received, {l});
        select_move(rdram, ctx, l, rdram_read_u8(rdram, data::act_input_current), kLockupMove);
        set_motion(rdram, ctx, l, animation(rdram, ctx, l, 0), 1);
        change_action(rdram, ctx, l, kActionHolder);
        return;
    }
    default: return;
    }
}

// (): the other wrestler of the lock-up, following the leader's bits
void act_lockup_partner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = current(rdram);
    const uint32_t l = record_at(opponent(rdram), "act_lockup_partner", "opponent");
    if (l == 0) return give_up(rdram, ctx, q);
    each_frame(rdram, ctx, q, l);
    switch (phase(rdram, q)) {
    case 0:
        call(rdram, ctx, grapple_setup_defender, {q, l});
        w16(rdram, q + wr::counter, 0);
        set_phase(rdram, q, 1);
        [[fallthrough]];
    case 1:
        w16(rdram, q + wr::counter, s16(rdram, q + wr::counter) + 1);
        if (int32_t(call(rdram, ctx, grapple_walk_defender, {q, l})) == 1) set_phase(rdram, q, 2);
        return;
    case 2:
        if (!motion_over(rdram, q)) return;
        set_motion(rdram, ctx, q, kPartnerPushMotion, 1);
        call(rdram, ctx, act_mash_counter, {q, 0, 0});
        set_phase(rdram, q, 3);
        return;
    case 3: {
        count_press(rdram, ctx, q);
        const uint16_t bits = sub_state(rdram, l);
        if (!(bits & kDecided)) {
            if (motion_over(rdram, q))
                call(rdram, ctx, wrestler_restart_motion, {q, uint32_t(int32_t(s16(rdram, q + wr::motion))), 1});
            return;
        }
        if (!(bits & kExtraPush)) return set_phase(rdram, q, 5);
        set_motion(rdram, ctx, q, (bits & kLeaderLower) ? kHigherGaugeMotion : kLowerGaugeMotion, 1);
        set_phase(rdram, q, 4);
        return;
    }
    case 4:
        count_press(rdram, ctx, q);
        if (motion_over(rdram, q)) set_phase(rdram, q, 5);
        return;
    case 5:
        if (!(sub_state(rdram, l) & kLeaderLost)) {
            set_motion(rdram, ctx, q, animation(rdram, ctx, l, 1), 1);
            change_action(rdram, ctx, q, kActionHeld);
            return;
        }
        // The partner won: it leads move 82 from here.
        set_motion(rdram, ctx, q, animation(rdram, ctx, q, 0), 1);
        set_action(rdram, ctx, q, kActionHolder);
        set_action(rdram, ctx, l, kActionHeld);
        set_low(rdram, q, kLowLeader);
        clear_low(rdram, l, kLowLeader);
        rdram_write_u8(rdram, q + wr::follower, slot_of(rdram, l));
        rdram_write_u8(rdram, l + wr::follower, kNoSlot);
        rdram_write_u8(rdram, l + wr::link1, slot_of(rdram, q));
        return;
    default: return;
    }
}

} // namespace match
