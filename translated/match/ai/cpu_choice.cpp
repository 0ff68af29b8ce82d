// The CPU's attack choice: a fixed decision tree over where both wrestlers stand, the team rules,
// what the CPU perceives of distance, health and countdowns, and the opponent's situation class.
// Every chance draws from the shared stream, so the order of the tests is part of the choice.
#include "../cpu.hpp"

namespace match {

namespace {
using namespace cpu;

// The routine is called by game address and answers through the result register. Nonzero means it
// has already set a state or pressed a button, so the caller must stop there instead of choosing
// again.
bool acted(uint8_t* rdram, RegisterContext* ctx, uint32_t routine) {
    call(rdram, ctx, routine);
    return result(ctx) != 0;
}
// Each call makes a fresh skill draw, so two calls in one pass could disagree about the same
// opponent and would shift the shared random stream. Callers read the class once and switch on it.
int32_t class_read(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, ai_read_opponent_class);
    return result_s32(ctx);
}
// The own target becomes the opponent's partner; true when the opponent has none (its own slot).
bool retarget_to_partner(Cpu& c) {
    // The target is written before the test, so it changes even when the answer is true. In that
    // case the CPU ends up targeting the opponent itself.
    const uint8_t partner = rdram_read_u8(c.rdram, c.opp + kPartner);
    rdram_write_u8(c.rdram, c.self + wr::target, partner);
    return partner == c.slot(c.opp);
}
bool countout_on(const uint8_t* rdram) { return rdram_read_s8(rdram, game::data::countout_rule) != 0; }
int8_t counts_to_go(const uint8_t* rdram) { return rdram_read_s8(rdram, data::countout_count); }
// The second routine runs only when the first did not press, so there is at most one press per
// pass.
bool c_right_or_team(uint8_t* rdram, RegisterContext* ctx) {
    return acted(rdram, ctx, ai_try_press_c_right) || acted(rdram, ctx, ai_try_team_press);
}
} // namespace

// By the own class, and in the neutral class by the place pair
void ai_attack_choice::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    // Only class 1 (actions 1, 22 and 23) goes on to a real choice. Classes 15, 16 and 19 have one
    // fixed answer each, and the default leaves the current state as it is.
    switch (c.own_class()) {
    case 1: break;
    case 15: return c.to(38);
    case 16: return c.to(14);
    case 19: return c.to(46);
    default: return;
    }
    // ai_measure_perceived sets exactly one place bit, 0x10000 shifted by 3 * own row + opponent
    // row, with row 0 for ring, 1 for apron and 2 for outside. CPU on the apron and opponent
    // outside gives 3 * 1 + 2 = 5, hence 0x00200000. Because the bits exclude each other, the
    // order of these tests does not affect the result.
    if (c.flags() & kSamePlace) {
        call(rdram, ctx, ai_choose_in_place);
        return;
    }
    if (c.flags() & 0x00020000) {
        call(rdram, ctx, ai_choose_in_place);
        return;
    }
    if (c.flags() & 0x00040000) {
        call(rdram, ctx, ai_choose_ring_to_outside);
        return;
    }
    if (c.flags() & 0x00200000) {
        call(rdram, ctx, ai_choose_apron_to_outside);
        return;
    }
    if (c.flags() & 0x00080000) {
        call(rdram, ctx, ai_choose_apron_to_ring);
        return;
    }
    // Two bits together: shift 6 is outside against ring, shift 7 outside against apron.
    if (c.flags() & 0x00C00000) {
        call(rdram, ctx, ai_choose_outside_to_inside);
        return;
    }
}

// Both in one place, or the CPU in the ring and the opponent on the apron
void ai_choose_in_place::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    // These run first because each may already have used up the pass. Their draws also come before
    // the others below, so moving them changes every later chance.
    if (acted(rdram, ctx, ai_try_return_from_floor) || c_right_or_team(rdram, ctx)) return;
    const bool on_apron = (c.low(c.self) & kLowApron) != 0;
    if (on_apron && c.waiting_member()) return c.to(44);
    call(rdram, ctx, team_cpu_wants_exchange, {c.self});
    if (result(ctx) != 0) return c.to(45);
    // The second draw is made only when the first succeeds, and it splits between 21 and 22.
    if (on_apron && c.chance(200)) return c.to(c.chance(800) ? 21 : 22);
    // Classes 17 and 14 are answered before the distance bands, so they apply at any range. The
    // classes in the switch below matter only under 160.
    if (c.opp_class() == 17) {
        call(rdram, ctx, ai_react_class17);
        return;
    }
    if (c.opp_class() == 14) {
        call(rdram, ctx, ai_react_class14);
        return;
    }
    // The CPU's own hold bits come from kFlagsPrev, while the opponent's are read through c.high.
    // If both own bits are set, the holding case wins.
    const uint32_t own_hold = rd32(rdram, c.self + kFlagsPrev) & (kHighHolding | kHeld);
    if (c.waiting_member() && own_hold != 0) {
        if (own_hold & kHighHolding) {
            // retarget_to_partner answers true when there is no partner, so 19 is the answer
            // without one and 7 the answer with a new target. If the opponent is not held, the
            // target stays untouched.
            if (c.high(c.opp) & kHeld) return c.to(retarget_to_partner(c) ? 19 : 7);
            return c.to(7);
        }
        if (c.high(c.opp) & kHighHolding)
            return c.to(double(c.rel_dist()) < c.k64(data::ai_in_place_holding_reach) ? 3 : 50);
        return c.to(retarget_to_partner(c) ? 19 : 50);
    }
    const float d = c.dist();
    // Exactly 200 is not far: it falls to the middle band, which covers 160 to 200 inclusive. The
    // chance is drawn only beyond the far reach.
    if (d > 200.0f) return c.to(double(d) > c.k64(data::ai_in_place_far_reach) && c.chance(250) ? 26 : 25);
    if (d >= 160.0f) return c.pick(data::ai_pick_in_place_mid);
    // A misread class 6 or 10 comes back as 0 and drops to the default, so the CPU picks from the
    // plain near and far tables as if nothing special were going on.
    switch (class_read(rdram, ctx)) {
    case 6: call(rdram, ctx, ai_react_class6); return;
    case 8: call(rdram, ctx, ai_react_class8); return;
    case 9:
    case 13: call(rdram, ctx, ai_react_class9_13); return;
    case 10: call(rdram, ctx, ai_react_class10); return;
    case 11: call(rdram, ctx, ai_react_class11); return;
    case 12: call(rdram, ctx, ai_react_class12); return;
    default: break;
    }
    const bool low_skill = c.skill() < 100;
    if (double(c.dist()) < c.k64(data::ai_in_place_near_reach))
        return c.pick(low_skill ? data::ai_pick_in_place_near_low : data::ai_pick_in_place_near);
    c.pick(low_skill ? data::ai_pick_in_place_far_low : data::ai_pick_in_place_far);
}

// The CPU in the ring, the opponent outside
void ai_choose_ring_to_outside::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c_right_or_team(rdram, ctx)) return;
    // This comes before the dive test, so a low count rules out state 47.
    if (countout_on(rdram) && counts_to_go(rdram) < 5) return c.pick(data::ai_pick_ring_to_outside_countout);
    const uint32_t p = c.params(c.self);
    if (p & 0x300) {
        // Bit 0x100 decides alone: with both bits set the shorter reach of 280 applies.
        const double reach = (p & 0x100) ? 280.0 : 490.0;
        // The opponent has one class, so at most one of the two chances is drawn. It is drawn
        // before the distance test, and is therefore spent even when the opponent is too close.
        const bool dive =
            (c.opp_class() == 9 && c.f16(ar::opp_countdown) > 60 && c.chance(400) && double(c.dist()) > reach) ||
            (c.opp_class() == 1 && c.chance(200) && double(c.dist()) > reach);
        if (dive) return c.to(47);
    }
    c.pick(data::ai_pick_ring_to_outside);
}

// The CPU on the apron, the opponent outside
void ai_choose_apron_to_outside::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c_right_or_team(rdram, ctx)) return;
    c.to(21);
}

// The CPU on the apron, the opponent in the ring
void ai_choose_apron_to_ring::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c_right_or_team(rdram, ctx)) return;
    const bool team = c.waiting_member();
    const uint32_t own_hold = rd32(rdram, c.self + kFlagsPrev) & (kHighHolding | kHeld);
    // When the character field of record 3 is -1, holding alone is not enough and only kHeld sends
    // the CPU to 21. Otherwise either bit does.
    if (team && own_hold != 0 &&
        (rdram_read_s16(rdram, data::wrestler_recs + 3 * kWrestlerBytes + wrestler_rec::character) != -1 ||
         (own_hold & kHeld)))
        return c.to(21);
    const bool springboard = (c.params(c.self) & 0x100000) != 0;
    const int16_t countdown = c.f16(ar::opp_countdown);
    // Every path in this block returns, so the tests after it see only a rel_dist of 200 or more.
    if (c.rel_dist() < 200.0f) {
        switch (class_read(rdram, ctx)) {
        case 2:
            // When the draw fails, no state is set and the current one carries on.
            if (c.chance(800)) c.to(4);
            return;
        case 6:
        case 10: return c.to(4);
        case 8:
        case 9:
            // The springboard bit is tested last, so the chance is drawn even for a wrestler
            // without it. Testing it first would shift the random stream.
            if (!team && countdown >= 46 && c.chance(300) && springboard) return c.to(49);
            return c.pick(data::ai_pick_apron_to_ring_far);
        default:
            if (!team && c.chance(50) && springboard) return c.to(49);
            return c.pick(data::ai_pick_apron_to_ring_far);
        }
    }
    if (team) {
        if (c.chance(100)) return c.to(44);
        return c.pick(data::ai_pick_apron_to_ring);
    }
    const int16_t oa = c.opp_action();
    // The raw action is tested here, not the class: action 42 is class 8 up to step 3, 13 at step
    // 4 and 0 after that, and all of these count. As rel_dist is already at least 200, this passes
    // only when c.dist() reads shorter.
    if ((oa == 42 || oa == 43) && countdown >= 46 && c.dist() < 200.0f && c.chance(300) && springboard) return c.to(49);
    if (c.chance(50) && springboard) return c.to(49);
    c.to(21);
}

// The CPU outside, the opponent in the ring or on the apron
void ai_choose_outside_to_inside::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (acted(rdram, ctx, ai_try_return_from_floor) || c_right_or_team(rdram, ctx)) return;
    // The side fields are filled by ai_dispatch before the behaviour runs.
    if (c.f16(ar::own_side) == c.f16(ar::opp_side))
        return c.pick(c.dist() > 160.0f ? data::ai_pick_outside_same_far : data::ai_pick_outside_same_near);
    c.pick(data::ai_pick_outside_other);
}

// -> the opponent's class, or 0 when the CPU misreads it
void ai_read_opponent_class::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    int32_t k = c.opp_class();
    // The skill draw is made for every class, but failing it alters only 6 and 10. Class 10
    // survives a failure if the opponent has variant bit 0x2 and a second, scaled chance succeeds;
    // that one is drawn only when the bit is set.
    if (!c.chance_skill()) {
        if (k == 6)
            k = 0;
        else if (k == 10)
            k = (rd32(rdram, c.opp + kVariantFlags) & 0x2) && c.chance_scaled(c.k64(data::ai_read_class_chance_scale))
                    ? 10
                    : 0;
    }
    set_result_u32(ctx, uint32_t(k));
}

// -> 1 after sending the CPU back from the floor
void ai_try_return_from_floor::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const uint32_t own = c.low(c.self);
    bool go = false;
    // With the countout rule on there is no draw: a count of 5 returns, 6 stays. With it off, each
    // call takes a chance.
    if ((own & kLowFloor) && !(own & kLowOut)) go = countout_on(rdram) ? counts_to_go(rdram) <= 5 : c.chance(100);
    if (go) c.to(21);
    set_result_u32(ctx, go ? 1 : 0);
}

// -> 1 after pressing C-right under the team rules
void ai_try_press_c_right::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    bool press = false;
    // The chance is drawn before the places are looked at, so it is spent even when neither place
    // nor distance allows the press.
    if ((rdram_read_u16(rdram, game::data::rule_flags) & 0x600) && c.chance(200))
        press =
            (c.low(c.self) & kLowOut) || (c.low(c.opp) & kLowOut) || double(c.dist()) > c.k64(data::ai_c_right_reach);
    if (press) c.press(kButtonCRight);
    set_result_u32(ctx, press ? 1 : 0);
}

// -> 1 after pressing C-right by the own and the target's place
void ai_try_team_press::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    bool press = false;
    const uint8_t target = rdram_read_u8(rdram, c.self + wr::target);
    // The target is a raw byte, so it must be checked below 4 before wrestler() uses it as an
    // index.
    if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleTeam) &&
        !(rdram_read_u16(rdram, game::data::option_flags) & kOptionFourInRing) && target < 4) {
        const uint32_t own = c.low(c.self), t = c.low(wrestler(target));
        // Two cases press: both on the apron with neither active, or the CPU active in the ring
        // while its target is neither active nor in the ring. No chance is involved.
        press = ((own & kLowApron) && !(own & kLowActive) && (t & kLowApron) && !(t & kLowActive)) ||
                ((own & kLowRing) && (own & kLowActive) && !(t & kLowActive) && !(t & kLowRing));
    }
    if (press) c.press(kButtonCRight);
    set_result_u32(ctx, press ? 1 : 0);
}

void ai_noop::body(uint8_t*, RegisterContext*) {}

// -> 1 after following a downed opponent up
void ai_try_down_followup::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const uint32_t p = c.params(c.self);
    // Bit 0x40 both lowers the countdown needed and raises the chance. The limit is exclusive, so
    // 51 is the first value that passes with the bit and 61 without it.
    const int32_t limit = (p & 0x40) ? 50 : 60, n = (p & 0x40) ? 300 : 200;
    bool go = false;
    if (limit < c.f16(ar::opp_countdown) && c.chance(n))
        go = (c.low(c.self) & kLowSpecial) || (p & 0x4000) || c.chance(100);
    if (go) c.to(48);
    set_result_u32(ctx, go ? 1 : 0);
}

void ai_react_class10::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.dist() > 200.0f) return c.pick(data::ai_pick_class10_far);
    if (c.dist() > 160.0f) return c.pick(data::ai_pick_class10_mid);
    // The scaled chance is drawn first, whatever the opponent is doing, so the opening table needs
    // the draw, the action and variant bit 0x2 together.
    if (c.chance_scaled(c.k64(data::ai_class10_chance_scale)) && c.opp_action() == kActionGrappleAttempt &&
        (rd32(rdram, c.opp + kVariantFlags) & 0x2))
        return c.pick(data::ai_pick_class10_opening);
    c.pick(data::ai_pick_class10);
}

void ai_react_class6::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (double(c.dist()) > c.k64(data::ai_class6_reach)) return c.pick(data::ai_pick_class6);
    // The draw precedes the health test, and the health is the perceived value, which carries the
    // error from ai_perceive.
    c.to(c.chance(300) && c.f16(ar::opp_health) < 200 ? 32 : 31);
}

void ai_react_class8::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t countdown = c.f16(ar::opp_countdown);
    uint32_t os;
    if (countdown > 90 && c.f16(ar::own_health) < 120 && c.slot_index(c.opp, "ai_react_class8", os)) {
        // Integer division makes the chance rise in steps of ten damage: 37 gives 3 * 50 = 150,
        // and anything under 10 gives 0. os is usable only because slot_index succeeded in the
        // condition above.
        const int32_t n = (rdram_read_s16(rdram, data::last_hit_damage + 2u * os) / 10) * 50;
        if (c.chance(n)) return c.to(34);
    }
    // State 5 needs all four to be false: no special flag, perceived health of 24 or less,
    // countdown above 90, and a successful draw. The draw happens only once the other three allow
    // it.
    const bool holds_off =
        (c.low(c.self) & kLowSpecial) || c.f16(ar::opp_health) > 24 || countdown <= 90 || !c.chance(150);
    if (!holds_off) return c.to(5);
    if (acted(rdram, ctx, ai_try_down_followup)) return;
    // The reach here is not a constant: it is worked out from the opponent's position and facing
    // and the CPU's centre, then widened by a margin. A CPU farther away than that goes to 33
    // first.
    call(rdram, ctx, vec_ellipse_radius, {c.opp + wr::position, c.self + wr::centre, uint32_t(c.facing(c.opp))});
    const float r = float(double(fpr_f32(ctx, 0)) + c.k64(data::ai_class8_reach_margin));
    if (r < c.rel_dist()) return c.to(33);
    if (countdown > 90 && c.chance(50)) return c.to(36);
    c.pick(c.skill() < 100 ? data::ai_pick_class8_low : data::ai_pick_class8);
}

void ai_react_class9_13::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t countdown = c.f16(ar::opp_countdown);
    // The chance grows in steps of 30 countdown: 95 gives 3 * 30 + 30 = 120, and 120 gives 150.
    if (countdown > 90 && c.f16(ar::own_health) < 120 && c.chance((countdown / 30) * 30 + 30)) return c.to(34);
    if (acted(rdram, ctx, ai_try_down_followup)) return;
    if (double(c.rel_dist()) > c.k64(data::ai_class9_13_reach)) return c.to(33);
    // Class 13 has a single answer, but only after the follow-up and the reach test have had their
    // turn.
    if (c.opp_class() == 13) return c.to(19);
    c.pick(c.skill() < 100 ? data::ai_pick_class9_13_low : data::ai_pick_class9_13);
}

void ai_react_class11::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.dist() > 100.0f && c.chance_skill()) {
        c.to(7);
        // The flag goes in after the state change, because ai_set_state clears the kStateSetClears
        // bits and could wipe a flag set earlier.
        return c.set_flags(c.flags() | 0x2);
    }
    if (double(c.dist()) > c.k64(data::ai_class11_reach)) return c.to(33);
    c.pick(data::ai_pick_class11);
}

void ai_react_class12::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    // A failed skill draw sets nothing, so the CPU simply continues in its current state.
    if (!c.chance_skill()) return;
    if (double(c.dist()) > c.k64(data::ai_class12_reach)) return c.to(33);
    c.pick(data::ai_pick_class12);
}

void ai_react_class14::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t countdown = c.f16(ar::opp_countdown);
    if (countdown > 60 && c.f16(ar::opp_health) < 50 && c.chance(50)) return c.to(34);
    if (c.dist() > 160.0f) {
        // Beyond 160 only a successful skill draw picks a state; otherwise the current one stays.
        if (c.chance_skill()) c.pick(data::ai_pick_class14_skilled);
        return;
    }
    // A countdown of 31 uses the long table, 30 the short one.
    c.pick(countdown > 30 ? data::ai_pick_class14_long : data::ai_pick_class14_short);
}

// The opponent at a corner; without a corner it counts as beyond every reach
void ai_react_class17::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    // The mode is written before any branch, so it becomes 4 even when no state is chosen below.
    c.set16(ar::mode, 4);
    const uint32_t own = c.low(c.self);
    const double d = double(c.opp_corner_dist());
    if (own & kLowRing) {
        if (d > c.k64(data::ai_class17_reach)) return c.to(39);
        const int16_t os = c.act_step(c.opp);
        // class_of gives 17 to action 9 at these same three steps, and to actions 98 to 102 at any
        // step. Within the reach, step 3 at distance 150 gives 41; at 200 or more, step 3 gives 42
        // and the other two give 40.
        if (c.opp_action() == kActionCorner && (os == 3 || os == 4 || os == 7) && c.chance_skill()) {
            if (d < 200.0) return c.to(41);
            return c.to(os == 3 ? 42 : 40);
        }
        // If the skill draw above failed, this is a second, independent one, so 40 is still
        // possible.
        return c.to(c.chance_skill() ? 40 : 39);
    }
    if (own & kLowApron) return c.to(40);
    // With none of the three place bits set, the method ends with only the mode changed.
    if (own & kLowFloor) return c.to(d < c.k64(data::ai_class17_floor_reach) ? 40 : 39);
}

} // namespace match
