// What happens when a ring-edge move or a corner dive meets somebody: the hit test by the
// attacker's action, the counter of a guarding victim, the landed hit on the victim, and the crash
// of a move that hit nothing.
#include "../edge_helpers.hpp"

namespace match {

namespace {

using namespace match::edge;

constexpr uint16_t kSubGuarding = 0x2, kSubStruckInHold = 0x10, kSubStruckOther = 0x4;
constexpr uint16_t kSub2Struck = 0x10;
constexpr uint32_t kFacingInFront = 0x2;
constexpr uint32_t kWordHit = 0x400, kWordFront = 0x800;

bool holding_side(int16_t a) { return a == 51 || a == 55 || a == 57; }
bool held_side(int16_t a) { return a == 52 || a == 56 || a == 58; }
bool partner_of(const uint8_t* rdram, uint32_t w, uint32_t v) {
    return team_rules(rdram) && rdram_read_s8(rdram, w + wr::watched) == rdram_read_s8(rdram, v + wr::slot);
}
void or16(uint8_t* rdram, uint32_t a, uint16_t bits) {
    rdram_write_u16(rdram, a, uint16_t(rdram_read_u16(rdram, a) | bits));
}

// The hit search's kind for the attacker's action; -1 for an action these moves do not run in.
int32_t hit_kind(const uint8_t* rdram, uint32_t w) {
    switch (action_of(rdram, w)) {
    case 92: return 10;
    case 93: return 5;
    case 94:
    case 95: return 6;
    case 96: return s16(rdram, w + wr::move_number) == 178 ? 8 : 9;
    case 97: return 7;
    default: return -1;
    }
}

// The victim's +0x14 within the limit its parameter block names. The block's index is a signed
// byte; the table has four entries, and an index outside them allows no counter.
bool within_limit(const uint8_t* rdram, uint32_t v) {
    const int8_t index = rdram_read_s8(rdram, rd32(rdram, v + wr::params) + kParamCounterIndex);
    if (!index_ok("hit_counter_check", "counter limit index", index, kCounterLimitCount)) return false;
    return rdram_read_s16(rdram, data::counter_limits + 2u * uint32_t(index)) >= s16(rdram, v + wr::counter);
}
bool guard_roll(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    return action_of(rdram, v) == kActionDazed && (rdram_read_u16(rdram, v + wr::sub_state) & kSubGuarding) &&
           call(rdram, ctx, act_chance_roll, {v, 0, 15}) != 0;
}

} // namespace

// (attacker, its opponent) -> 1 when a hit landed
void move_hit_test::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const int32_t kind = hit_kind(rdram, w);
    if (kind < 0) {
        std::fprintf(stderr, "[krv][match] move_hit_test: action %d refused (92..97)\n", action_of(rdram, w));
        return set_result_u32(ctx, 0);
    }
    int32_t found;
    if (kind == 9 && in_hold(rdram, o)) {
        // The ground kind lists lying wrestlers: the hold's two count as lying for this search.
        const uint8_t partner_slot = rdram_read_u8(rdram, o + wr::target);
        const uint32_t partner = partner_slot < 4 ? wrestler(partner_slot) : 0;
        set_low(rdram, o, kLowLying);
        if (partner != 0) set_low(rdram, partner, kLowLying);
        found = int32_t(call(rdram, ctx, act_find_hit_victim, {w, uint32_t(kind)}));
        clear_low(rdram, o, kLowLying);
        if (partner != 0) clear_low(rdram, partner, kLowLying);
    } else {
        found = int32_t(call(rdram, ctx, act_find_hit_victim, {w, uint32_t(kind)}));
    }
    if (found < 0 || found > 3) return set_result_u32(ctx, 0);
    const uint32_t v = wrestler(uint32_t(found));
    if (call(rdram, ctx, hit_counter_check, {v, w}) == 1) return set_result_u32(ctx, 0);
    call(rdram, ctx, hit_apply, {w, v});
    set_result_u32(ctx, 1);
}

// (victim, attacker) -> 1 when the victim turned the attack aside
void hit_counter_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0), w = gpr_u32(ctx, reg::a1);
    call(rdram, ctx, act_mark_hit_front, {w, v});
    if (partner_of(rdram, w, v)) return set_result_u32(ctx, 0);
    const uint32_t v_slot = slot_byte(rdram, v), w_slot = slot_byte(rdram, w);
    if (low(rdram, v) & kLowBlowAlongFacing) {
        if (!guard_roll(rdram, ctx, v) || !within_limit(rdram, v)) return set_result_u32(ctx, 0);
        call(rdram, ctx, game::sfx_play_for_wrestler, {v_slot, 279});
        change(rdram, ctx, v, kActionCounterFront);
        return set_result_u32(ctx, 1);
    }
    const int16_t a = action_of(rdram, v);
    bool counters = false;
    if (a == kActionGuard)
        counters = within_limit(rdram, v);
    else if (a == kActionDazed)
        counters = guard_roll(rdram, ctx, v) && within_limit(rdram, v);
    if (!counters) return set_result_u32(ctx, 0);
    call(rdram, ctx, game::sfx_play_for_wrestler, {v_slot, 279});
    rdram_write_u8(rdram, v + wr::target, uint8_t(w_slot));
    rdram_write_u8(rdram, w + kBeatenBy, uint8_t(v_slot));
    rdram_write_u8(rdram, w + wr::target, uint8_t(v_slot));
    change(rdram, ctx, v, kActionGuard);
    set_phase(rdram, v, 3);
    set_result_u32(ctx, 1);
}

// (attacker, victim)
void hit_apply::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    rdram_write_u8(rdram, w + wr::hit_count, 0);
    const int16_t act = action_of(rdram, v);
    // A hold struck on either side: only the holding side learns of it.
    if (holding_side(act)) return or16(rdram, v + wr::sub_state, kSubStruckInHold);
    if (held_side(act)) {
        if (const uint32_t holder = record_at_byte(rdram, v, wr::target, "hit_apply", "holder slot"))
            or16(rdram, holder + wr::sub_state, kSubStruckInHold);
        return;
    }
    const uint8_t w_slot = slot_byte(rdram, w);
    rdram_write_u8(rdram, v + kBeatenBy, w_slot);
    if (!partner_of(rdram, w, v)) rdram_write_u8(rdram, v + wr::target, w_slot);
    call(rdram, ctx, prop_drop_pending, {v});
    count_received(rdram, ctx, w);
    if (lying(rdram, v)) return change(rdram, ctx, v, kActionLyingHit);
    wr32(rdram, v + wr::hit_word, kWordHit);
    call(rdram, ctx, act_mark_hit_front, {w, v});
    if (low(rdram, v) & kLowBlowAlongFacing) wr32(rdram, v + wr::hit_word, rd32(rdram, v + wr::hit_word) | kWordFront);
    if (act == 22) call(rdram, ctx, wrestler_add_gauge, {v, uint32_t(-10)});
    if (on_apron(rdram, v)) {
        call(rdram, ctx, wrestler_change_action_reset, {v, uint32_t(int32_t(kActionRebound))});
    } else if (act == kActionGrappleHolder) {
        or16(rdram, v + wr::sub_state, kSubStruckOther);
    } else if (act == kActionGrappleHeld) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t other = wrestler(i);
            if (action_of(rdram, other) != kActionGrappleHolder) continue;
            clear_low(rdram, other, kLowBlowAlongFacing);
            clear_low(rdram, v, kLowBlowAlongFacing);
            if (call(rdram, ctx, wrestler_relative_facing, {v, w}) & kFacingInFront) {
                set_low(rdram, other, kLowBlowAlongFacing);
                set_low(rdram, v, kLowBlowAlongFacing);
            }
            or16(rdram, other + kSubState2, kSub2Struck);
            rdram_write_u8(rdram, v + wr::target, uint8_t(i));
            rdram_write_u8(rdram, v + kRelated, w_slot);
            break;
        }
    } else if (call(rdram, ctx, act_hit_reaction, {w, v, 0}) == 0) {
        call(rdram, ctx, wrestler_change_action_reset, {v, uint32_t(int32_t(kActionStruck))});
    }
}

// (wrestler): the move hit nothing; the wrestler hurts itself and comes to rest
void move_crash_end::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    common_move_damage(rdram, ctx, w, 35, w);
    if (call(rdram, ctx, wrestler_update_pose_side, {w}) != 0)
        call(rdram, ctx, wrestler_add_gauge, {w, uint32_t(int32_t(rdram_read_s8(rdram, w + kMoveGaugeGain)))});
    call(rdram, ctx, act_end_move, {w});
}

} // namespace match
