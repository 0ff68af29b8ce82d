// The CPU behaviours that open an exchange: the choosing state, the presses that start strikes,
// runs and other moves, and their follow-ups once the wrestler stands again.
#include "../cpu.hpp"

namespace match {

namespace {
using namespace cpu;

// The skeleton treats both of these actions as the end of a move.
bool back_to_neutral(int16_t action) { return action == 1 || action == 41; }

// The skeleton: the button for one pass at step 0, then watching the own action; `during` runs
// while it is one of the awaited ones, `after` once the wrestler is back in the neutral actions.
template <typename During, typename After>
void skeleton(Cpu& c, uint16_t button, std::initializer_list<int16_t> awaited, During during, After after) {
    if (c.step() == 0) {
        c.hold(button);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    // Awaited actions are tried first, then the neutral ones, and the rest leave for 0. Nothing
    // records whether an awaited action was seen, so a neutral action on the first pass of step 1
    // runs `after` as well.
    const int16_t own = c.own_action();
    for (int16_t w : awaited)
        if (own == w) return during();
    if (back_to_neutral(own)) return after();
    c.to(0);
}
} // namespace

// The attack choice on every pass
void ai_beh_choose::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, ai_attack_choice); }

// Nothing is pressed while action 63 lasts. Back in neutral, a follow-up needs the opponent within
// 160 and a passed skill draw: class 6 leads to state 31, class 10 to 11 or 29, and other classes
// to 0.
void ai_beh_a_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    skeleton(
        c, kButtonA, {63}, [] {},
        [&] {
            if (c.dist() < 160.0f && c.chance_skill()) {
                if (c.opp_class() == 6) return c.to(31);
                if (c.opp_class() == 10) return c.to(c.chance(750) ? 11 : 29);
            }
            c.to(0);
        });
}

// Unlike the plain A attack, the button stays held for as long as action 63 lasts.
void ai_beh_a_restart::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    skeleton(
        c, kButtonA, {63}, [&] { c.hold(kButtonA); },
        [&] {
            // The state is changed first and the step second, so that step 1 belongs to the state
            // being entered.
            c.to(1);
            c.set_step(1);
        });
}

void ai_beh_b_strike::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    case 0:
        c.hold(kButtonB);
        if (c.chance(500)) c.hold(kButtonB | kButtonDirs);
        return c.set_step(1);
    case 1:
        // The strike has to show on the first pass after the button; otherwise the behaviour ends
        // here.
        if (c.own_action() == kActionStrikeHold) return c.set_step(2);
        return c.to(0);
    case 2: {
        // Waits for the strike to finish, so the follow-up is chosen from where both wrestlers are
        // by then.
        if (c.own_action() != kActionStanding) return;
        if (c.dist() >= 160.0f) return c.to(0);
        // Going back to step 0 repeats the strike, and this is decided before the skill draw, so
        // it does not depend on skill.
        if (c.chance(250)) return c.set_step(0);
        if (!c.chance_skill()) return c.to(0);
        if (c.opp_action() == kActionStanding || c.opp_action() == kActionGuard) return c.to(1);
        // The button goes out on the same pass that leaves for state 0, so no later step watches
        // what comes of it.
        if (c.opp_class() == 6)
            c.hold(kButtonR);
        else if (c.opp_class() == 10)
            c.hold(c.chance(500) ? kButtonA : kButtonL);
        return c.to(0);
    }
    default: return;
    }
}

// R for the timer's passes and two more
void ai_beh_r_timed::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    c.hold(kButtonR);
    if (c.step() == 0) {
        // The mask leaves 0, 4, 8 or 12 as the timer.
        c.set_timer(c.draw() & 0x0C);
        return c.set_step(1);
    }
    if (c.step() == 1 && c.tick() < 0) c.to(0);
}

// Needs no step: the lying flag is read afresh on every pass, and C down stops as soon as it
// clears.
void ai_beh_c_down_opp_lying::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.low(c.opp) & kLowLying) return c.hold(kButtonCDown);
    c.to(0);
}

void ai_beh_b_combo::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        c.hold(kButtonB);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    const int16_t own = c.own_action();
    // Action 30 is waited out, 29 takes the next B, and other actions end the combo.
    if (own == 30) return;
    if (own != 29) return c.to(0);
    c.hold(kButtonB);
    if (!(c.flags() & 0x2)) {
        if (c.chance(500)) c.hold(kButtonB | kButtonDirs);
        return;
    }
    // With flag 0x2 set the remembered values decide instead of a plain draw: the lower entry wins
    // and a tie is drawn. Entries of 12 for 0 and 9 for 1 add the directions.
    const int16_t second = c.memory_second(1), first = c.memory_second(0);
    if (second < first || (second == first && c.chance(500))) c.hold(kButtonB | kButtonDirs);
}

void ai_beh_run_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: {
        c.hold(kButtonCDown);
        // Yields 0 to 7, or -1 when no side or corner lies on the line; with -1 the run starts on
        // C down alone.
        call(rdram, ctx, ai_run_direction);
        const int32_t k = result_s32(ctx);
        if (c.flags() & 0x2) {
            // A strict comparison, so equal entries add no direction.
            if (k != -1 && c.memory_second(3) < c.memory_second(2)) c.or_held(c.dir8(k));
        } else if (k != -1 && c.chance(500)) {
            c.or_held(c.dir8(k));
        }
        return c.set_step(1);
    }
    case 1:
        if (own == 3 && c.act_step(c.self) == 2) {
            // The chance is drawn before the opponent's class is looked at, so a draw is used up
            // within reach even when the class does not fit.
            if (double(c.dist()) < c.k64(data::ai_run_attack_reach) &&
                c.chance_scaled(c.k64(data::ai_run_attack_chance_scale)) &&
                (c.opp_class() == 6 || c.opp_class() == 10)) {
                c.hold(kButtonL | kButtonR);
                return c.set_step(2);
            }
            // Bit 0 of the run flags selects entry 2 or 3, and B is held once the opponent is
            // nearer than the value stored there. Until then step 1 goes on testing.
            const uint32_t e = rdram_read_u16(rdram, c.self + kRunFlags) & 1u;
            if (c.memory_value(2 + e) > c.dist()) {
                c.hold(kButtonB);
                c.set_step(2);
            }
            return;
        }
        if (own == 3) return;
        if (own == 4) return c.set_step(2);
        return c.to(0);
    case 2:
        // Reached while the run still goes on after the attack buttons were sent or the run was
        // given up to step 2; actions 4, 6 and 7 are then waited out.
        if (own == 3) return c.press(kButtonDirs);
        if (own == 4 || own == 6 || own == 7) return;
        return c.to(0);
    default: return;
    }
}

// -> the side (even) or corner (odd) index along the CPU's line to the opponent, or -1
void ai_run_direction::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int32_t line = c.rel_angle();
    // Sides are tried before corners, so a side wins when both lie within 170 of the line. Index 3
    // returns 6.
    for (uint32_t i = 0; i < 4; ++i)
        if (c.abs_delta(rdram_read_s32(rdram, data::side_run_headings + 4 * i), line) < 170)
            return set_result_u32(ctx, 2 * i);
    // The frame holds two records: the corner point at 0 and the polar result at 16, whose angle
    // is read at offset 12.
    StackFrame frame = StackFrame::with_records(ctx, 32);
    const uint32_t corner = frame.at(0), polar = frame.at(16);
    for (uint32_t j = 0; j < 4; ++j) {
        // The table holds pairs of floats, 8 bytes per corner, for x and z; y is set to 0. Corner
        // 2 is read at offsets 16 and 20 and returns 5.
        rdram_write_f32(rdram, corner, rdram_read_f32(rdram, data::ring_corner_points + 8 * j));
        rdram_write_f32(rdram, corner + 4, 0.0f);
        rdram_write_f32(rdram, corner + 8, rdram_read_f32(rdram, data::ring_corner_points + 8 * j + 4));
        call(rdram, ctx, vec_polar_xz, {c.self + wr::centre, corner, polar});
        if (c.abs_delta(rdram_read_s32(rdram, polar + 12), line) < 170) return set_result_u32(ctx, 2 * j + 1);
    }
    // Callers read the result as signed and compare it with -1.
    set_result_u32(ctx, uint32_t(-1));
}

void ai_beh_c_down_random_dir::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    case 0: {
        const uint16_t v = c.dir8(c.draw() & 7) | kButtonCDown;
        c.hold(v);
        c.press(v);
        return c.set_step(1);
    }
    case 1: {
        const int16_t own = c.own_action();
        // Back in action 1 the opponent decides: a throw still under way is waited for, class 5
        // goes on to step 2, and anything else ends the behaviour.
        if (own == 1) {
            if (c.opp_action() == kActionThrown) return;
            if (c.opp_class() == 5) return c.set_step(2);
            return c.to(0);
        }
        if (own == 10 || own == 41 || own == 64) return;
        return c.to(0);
    }
    case 2: return c.to(c.draw() < 300 ? 43 : 9);
    default: return;
    }
}

// A from behind the opponent
void ai_beh_facing_a::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    // Shared by the facing test and both reach tests: the behaviour stays in its step for as long
    // as the opponent's class is 5.
    const auto wait_for_class5 = [&] {
        if (c.opp_class() != 5) c.to(0);
    };
    // Too far away means waiting in the same step, so the reach is tested again on the next pass.
    // Within reach, the directions are drawn once and kept in aux, which gives step 3 the same
    // buttons throughout.
    const auto start = [&](double reach, int16_t frames) {
        if (double(c.dist()) >= reach) return wait_for_class5();
        c.set_timer(frames);
        c.set_step(3);
        c.set_aux(c.chance(500) ? kButtonDirs : 0);
    };
    switch (c.step()) {
    case 0:
        // The draw settles which of the two reach and timer pairs applies, and the choice stands
        // for the rest of the attempt.
        if (c.abs_delta(c.facing(c.self), c.facing(c.opp)) > 1792) return c.set_step(c.chance(700) ? 1 : 2);
        return wait_for_class5();
    case 1: return start(c.k64(data::ai_facing_a_start), 15);
    case 2: return start(100.0, 10);
    case 3: {
        if (c.tick() > 0) c.hold(c.aux() | kButtonA);
        const int16_t own = c.own_action();
        if (own == 1) return;
        if (own == 63) return c.set_step(4);
        return c.to(0);
    }
    case 4:
        if (c.own_action() != kActionGrappleAttempt && c.own_action() != kActionGrappleVariant) c.to(0);
        return;
    default: return;
    }
}

void ai_beh_r_hold::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    c.hold_until_action_changes(kButtonR, 47);
}

void ai_beh_l_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    skeleton(
        c, kButtonL, {88}, [] {},
        [&] {
            if (double(c.dist()) < c.k64(data::ai_l_attack_reach) && c.chance_skill() && c.opp_class() == 10) {
                // One draw is split three ways: 600, for example, is not below 500 but below 750
                // and gives state 28.
                const int32_t r = c.draw();
                return c.to(r < 500 ? 11 : r < 750 ? 28 : 29);
            }
            c.to(0);
        });
}

void ai_beh_b_unless_opp_down::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        if (c.chance_skill()) {
            // The entry depends on bit 0x8000 of the opponent's flags, with 25 added as a margin.
            // An entry of 20 gives 45, so a countdown of 60 leads to state 10 while one of 45 does
            // not.
            const int32_t v = c.memory_second((c.low(c.opp) & 0x8000) ? 6 : 5) + 25;
            if (v < c.f16(ar::opp_countdown)) return c.to(10);
        }
        c.hold(kButtonB);
        return c.set_step(1);
    }
    if (c.step() == 1 && c.own_action() != kActionLyingAttack) c.to(0);
}

void ai_beh_a_then_r::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    skeleton(
        c, kButtonA, {53, 55},
        [&] {
            // R is pressed on each pass of the awaited actions, but only on the floor and while
            // the count is below 4.
            if ((c.low(c.self) & kLowFloor) && rdram_read_s8(rdram, data::countout_count) < 4) c.press(kButtonR);
        },
        [&] { c.to(0); });
}

} // namespace match
