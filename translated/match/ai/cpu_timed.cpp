// The CPU behaviours that time a move's buttons and answer the opponent: runs with a strike at
// the right distance, a guard with its counter, a button held until the opponent's window opens.
#include "../cpu.hpp"

namespace match {

namespace {
using namespace cpu;

// Passes until the opponent's window opens, when the skill roll reads it; 0 otherwise.
int32_t window_delay(Cpu& c, bool watched, int32_t before, uint32_t factor_at) {
    if (!watched) return 0;
    // Frames left until the window's first frame, less the passes the caller says are already
    // spent. With the window at 5, frame 1 and before 1 this gives 3; at frame 7 it gives -3,
    // which ends as 0.
    int32_t n =
        int32_t(rdram_read_u8(c.rdram, c.opp + kWindowFirst)) - rdram_read_s16(c.rdram, c.opp + wr::frame) - before;
    // Rolled even when n is already zero or negative, so a watched opponent costs the roll
    // whatever the frame; moving the clamp ahead of it would change how many random draws are
    // used.
    if (!c.chance_scaled(c.k64(factor_at))) n = 0;
    // A 0 can mean an unwatched opponent, a failed roll or a window already reached, and callers
    // can't tell these apart.
    return n < 0 ? 0 : n;
}
int32_t delay(uint8_t* rdram, RegisterContext* ctx, uint32_t routine) {
    call(rdram, ctx, routine);
    return int16_t(result(ctx));
}
} // namespace

// Step 0 repeats the buttons on each pass while the own action is still 1, and action 89 moves on
// to step 1. There C-up is held again on passes whose roll succeeds, until 89 ends.
void ai_beh_c_up_move::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    if (c.step() == 0) {
        c.press(kButtonCUp);
        c.hold(c.pair_buttons());
        if (own == 1) return;
        if (own == 89) return c.set_step(1);
        return c.to(0);
    }
    if (c.step() != 1) return;
    if (c.chance(500)) c.hold(kButtonCUp);
    if (own != 89) c.to(0);
}

void ai_beh_a_move::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    if (c.step() == 0) {
        c.hold(c.pair_buttons());
        c.press(kButtonA);
        if (own == 93) return c.set_step(1);
        // Keeps retrying while the own class is 1, the wrestler has the ring flag and the opponent
        // the floor flag. Otherwise one pass without reaching action 93 ends the attempt.
        if (c.own_class() == 1 && (c.low(c.self) & kLowRing) && (c.low(c.opp) & kLowFloor)) return;
        return c.to(0);
    }
    if (c.step() == 1 && own != 93) c.to(0);
}

void ai_beh_stick_once::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    c.stick();
    c.to(0);
}

void ai_beh_run_strike::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: c.hold(kButtonCDown); return c.set_step(1);
    // There is no grace pass: the own action must already be 3 or 4 on the pass after C-down, or
    // the behaviour drops to state 0.
    case 1:
        if (own == 3) {
            if (double(c.dist()) < c.k64(data::ai_run_strike_reach)) {
                c.press(kButtonDirs);
                c.set_step(2);
            }
            return;
        }
        // Action 4 skips the distance test. Nothing is pressed on this pass; step 2 starts
        // pressing directions on the next.
        if (own == 4) return c.set_step(2);
        return c.to(0);
    case 2:
        if (own == 3 || own == 4) return c.press(kButtonDirs);
        return c.to(0);
    default: return;
    }
}

void ai_beh_wait_then_l::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    // Step 0 holds nothing, so even a delay of 0 puts L on the following pass, not this one.
    case 0: c.set_timer(delay(rdram, ctx, ai_delay_to_window)); return c.set_step(1);
    case 1:
        if (c.tick() < 1) {
            c.hold(kButtonL);
            c.set_step(2);
        }
        return;
    case 2:
        // L was held for a single pass. From here the behaviour waits for the resulting action to
        // end, and leaves on the next pass if that action did not start.
        if (c.own_action() != kActionStandL) c.to(0);
        return;
    default: return;
    }
}

// -> passes until the opponent's attack window, at least 0
void ai_delay_to_window::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    set_result_u32(ctx,
                   uint32_t(window_delay(c, c.opp_action() == kActionGrappleAttempt, 1, data::ai_window_delay_scale)));
}

void ai_beh_wait_then_a::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        c.set_timer(delay(rdram, ctx, ai_delay_to_window));
        return c.set_step(1);
    }
    if (c.step() == 1 && c.tick() < 1) {
        c.hold(kButtonA);
        // Hands over to state 1 at its step 1 rather than staying to watch the result, with A
        // already written for this pass.
        c.to(1);
        c.set_step(1);
    }
}

void ai_beh_hold_r::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    case 0: c.hold(kButtonR); return c.set_step(1);
    // R is written before the tests because the pad is cleared ahead of each pass. Against class 6
    // no release roll is made up to and including the window's last frame; after that, or against
    // other classes, each pass rolls. The pass that succeeds still holds R, and step 2 lets it go.
    case 1:
        c.hold(kButtonR);
        if (c.opp_class() == 6 &&
            rdram_read_s16(rdram, c.opp + wr::frame) <= int16_t(rdram_read_u8(rdram, c.opp + kWindowLast)))
            return;
        if (c.chance_skill()) c.set_step(2);
        return;
    case 2:
        if (c.own_action() != kActionGuard) c.to(0);
        return;
    default: return;
    }
}

void ai_beh_wait_then_r::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    case 0: {
        const int32_t n = delay(rdram, ctx, ai_delay_to_window_class6);
        c.set_timer(n);
        // With nothing to wait for, state 31 takes over in the same pass. That covers an opponent
        // outside class 6, a failed roll and a window already open.
        if (n == 0) return c.to(31);
        return c.set_step(1);
    }
    case 1:
        if (c.tick() > 0) return;
        c.hold(kButtonR);
        return c.set_step(2);
    case 2:
        if (c.own_action() != kActionGuard) c.to(0);
        return;
    default: return;
    }
}

// -> passes until the window of a class-6 opponent, at least 0
void ai_delay_to_window_class6::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    // Nothing is subtracted for spent passes here: a window at 5 and frame 1 give 4, where
    // ai_delay_to_window gives 3.
    set_result_u32(ctx, uint32_t(window_delay(c, c.opp_class() == 6, 0, data::ai_window_delay_class6_scale)));
}

void ai_beh_stick_hold::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        c.stick();
        return c.set_step(1);
    }
    // The stick is set in step 0; this step just watches, and leaves once the opponent's action
    // differs from the recorded one or the own walk has ended.
    if (c.step() != 1) return;
    if (c.opp_action() != c.seen_action()) c.to(0);
    if (c.own_action() != kActionWalk) c.to(0);
}

void ai_beh_run_choice::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: c.hold(kButtonCDown); return c.set_step(1);
    case 1:
        if (own == 3) {
            if (c.act_step(c.self) != 2) return;
            // The skill roll comes before the distance test, so it is made even when the opponent
            // is near, but not against class 14. If this branch fails, B is tried instead; if that
            // is out of reach too, step 1 stays and the choice is rolled again on the next pass.
            if (c.opp_class() != 14 && c.chance_skill() && c.dist() > 160.0f) {
                if (c.chance(500))
                    c.press(kButtonDirs);
                else
                    c.hold(kButtonL | kButtonR);
                return c.set_step(2);
            }
            if (c.memory_value(4) > c.rel_dist()) {
                c.hold(kButtonB);
                c.set_step(2);
            }
            return;
        }
        if (own == 4) return c.set_step(2);
        return c.to(0);
    case 2:
        if (own == 3) return c.press(kButtonDirs);
        if (own == 4 || own == 6 || own == 7) return;
        return c.to(0);
    default: return;
    }
}

void ai_beh_hold_l::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    c.hold_until_action_changes(kButtonL, 45);
}

// The answer of a caught wrestler, pressed and held
void ai_beh_class9_answer::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t h = c.f16(ar::own_health);
    // Health above 128 takes the high factor, 65 to 128 takes 1.0, and 64 or less takes the low
    // one.
    const float factor = h > 128  ? c.k32(data::ai_class9_health_high)
                         : h > 64 ? 1.0f
                                  : c.k32(data::ai_class9_health_low);
    // Half the factor times the skill: at middle health a skill of 500 gives a chance of 250. The
    // casts fix where rounding happens before the truncation, so simplifying them can shift the
    // chance by one.
    if (c.chance(trunc_to_int(double(float(double(factor) * 0.5) * float(c.skill()))))) {
        uint16_t button = kButtonB;
        if (c.chance(trunc_to_int(double(c.skill()) * 1.5))) {
            if (c.opp_class() == 10)
                button = c.chance(800) ? kButtonA : kButtonL;
            else if (c.opp_class() == 6)
                button = kButtonR;
        }
        // Kept in the record so that passes whose roll fails go on holding the last answer; a
        // fresh press needs a successful roll.
        c.set_aux(button);
        c.press(button);
    }
    c.hold(c.aux());
    if (c.own_class() != 9) c.now(0);
}

// Guarding with R, then a counter
void ai_beh_guard_counter::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: {
        // The step of the guard action picks the phase: below 2, R is held on a skill roll when
        // near; at 2, a counter may be chosen; beyond 2, step 1 waits for the guard to end.
        const int16_t guard_step = c.act_step(c.self);
        if (guard_step == 2) {
            if (c.dist() < 160.0f && (c.flags() & kSamePlace)) {
                c.hold(kButtonR);
                if (c.abs_delta(c.facing(c.self), c.rel_angle()) < 170) {
                    // While the opponent's action is unchanged, a counter is a rare gamble: after
                    // a chance of 50, a draw below 450 adds L to R, 450 to 899 adds B, and the
                    // rest keeps R alone. B leads to step 2, the others to step 1.
                    if (c.opp_action() == c.seen_action()) {
                        if (c.chance(50)) {
                            const int32_t r = c.draw();
                            if (r < 450)
                                c.or_held(kButtonL), c.set_step(1);
                            else if (r < 900)
                                c.or_held(kButtonB), c.set_step(2);
                            else
                                c.set_step(1);
                        }
                    } else if (c.chance(800)) {
                        // A skilled reaction answers by class. For classes without an answer the
                        // new action is recorded, so later passes treat it as unchanged. A failed
                        // skill roll picks at random instead, and from 900 up lets go of R too.
                        if (c.chance_skill()) {
                            const int16_t k = c.opp_class();
                            if (k == 1 || k == 10)
                                c.or_held(kButtonB), c.set_step(2);
                            else if (k == 6)
                                c.or_held(kButtonL), c.set_step(1);
                            else
                                c.set16(ar::seen_action, c.opp_action());
                        } else {
                            const int32_t r = c.draw();
                            if (r < 450)
                                c.or_held(kButtonB), c.set_step(2);
                            else if (r < 900)
                                c.or_held(kButtonL), c.set_step(1);
                            else
                                c.hold(0), c.set_step(1);
                        }
                    }
                }
            } else {
                c.set_step(1);
            }
        } else if (guard_step < 2) {
            if (c.chance_skill() && c.dist() < 160.0f) c.hold(kButtonR);
        } else {
            c.set_step(1);
        }
        // Tested after the choices above, so losing action 62 ends the behaviour whatever step
        // they set.
        if (own != 62) c.to(0);
        return;
    }
    case 1:
        if (own == 1 || own == 41) {
            if (!c.chance_skill()) return c.to(0);
            // Step 1 stays in force here, so against class 6 the skill is rolled again on each
            // pass, and a failure ends the guard.
            if (c.opp_class() == 6) return c.hold(kButtonR);
            if (c.opp_class() == 10) return c.to(c.chance(500) ? 29 : 28);
            return c.to(0);
        }
        if (own == 62) return;
        return c.to(0);
    case 2:
        if (own != 32) c.to(0);
        return;
    default: return;
    }
}

// B at the back of an opponent turned away, within the strike's reach
void ai_beh_turned_b::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        if (c.own_action() != kActionStanding) return c.to(0);
        // Until both tests pass, step 0 repeats without a button as long as the wrestler stands.
        // For the reach, values of 100 and 5 in entry 7 give 150, so a distance of 149 strikes and
        // 150 does not.
        if (c.abs_delta(c.facing(c.self), c.facing(c.opp)) > 1024 &&
            double(c.memory_value(7)) + 10.0 * double(c.memory_second(7)) > double(c.dist())) {
            c.hold(kButtonB);
            c.set_step(1);
        }
        return;
    }
    if (c.step() == 1 && c.own_action() != kActionStrikeRunner) c.to(0);
}

void ai_beh_watch_action10::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    // Writes no buttons: action 10 hands over to state 8 at its step 1, action 11 waits, and
    // anything else gives state 0.
    if (own == 10) {
        c.to(8);
        return c.set_step(1);
    }
    if (own != 11) c.to(0);
}

void ai_beh_run_a_combo::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: c.hold(kButtonCDown); return c.set_step(1);
    // The steps fork here rather than run in order: action 92 goes to step 2, which just waits for
    // it to end, while action 4 goes to step 3 for the follow-up.
    case 1:
        if (own == 3) return c.hold(kButtonA);
        if (own == 4) return c.set_step(3);
        if (own == 92) return c.set_step(2);
        return c.to(0);
    case 2:
        if (own != 92) c.to(0);
        return;
    case 3:
        if (own == 3) {
            // Held and pressed are separate fields of the record, so both are written for L and R
            // to count as down and newly pressed on one pass.
            c.hold(kButtonL | kButtonR);
            return c.press(kButtonL | kButtonR);
        }
        if (own == 4 || own == 22) return;
        if (own == 6 || own == 41) return c.stick();
        return c.to(0);
    default: return;
    }
}

void ai_beh_run_b::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: c.hold(kButtonCDown); return c.set_step(1);
    case 1:
        if (own == 3) {
            // B needs the run at its step 2 and the distance below the reach on the same pass;
            // until then the run goes on with no button.
            if (c.act_step(c.self) == 2 && double(c.dist()) < c.k64(data::ai_run_b_reach)) {
                c.hold(kButtonB);
                c.set_step(2);
            }
            return;
        }
        if (own == 4) return c.set_step(2);
        return c.to(0);
    case 2:
        if (own == 3) return c.press(kButtonDirs);
        // Waits out these actions without input; any action not listed in this step returns to
        // state 0.
        if (own == 4 || own == 6 || own == 7 || own == 37) return;
        return c.to(0);
    default: return;
    }
}

} // namespace match
