// The CPU behaviours that open no exchange: working a grapple hold, mashing the buttons while
// held or caught, watching the opponent, walking up to it and moving along the ring.
#include "../cpu.hpp"

namespace match {

namespace {
using namespace cpu;

// The mash's factor by the own perceived health.
float health_factor(const Cpu& c, float high, float low) {
    // Health of 129 and up takes `high`, 65 to 128 takes the plain 1.0 and 64 or less takes `low`,
    // so 128 still counts as the middle band.
    const int16_t h = c.f16(ar::own_health);
    return h >= 129 ? high : h >= 65 ? 1.0f : low;
}
// Class does two jobs: it picks the button set, four buttons together for 3 and a single A or B
// otherwise, and it names the own class that keeps the behaviour alive. The K and D arguments tell
// where the factors are read from.
template <int16_t Class, uint32_t K1, uint32_t K2, uint32_t D1, uint32_t D2>
void mash(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    float f = health_factor(c, c.k32(K1), c.k32(K2));
    // The product is taken in double and rounded back to float before the next factor; merging the
    // factors could shift the truncated chance.
    f = float(double(f) * c.k64(D1));
    if (c.skill() < 700) f = float(double(f) * c.k64(D2));
    if (c.chance(trunc_to_int(double(f * float(c.skill()))))) {
        if (Class == 3)
            c.press(kButtonA | kButtonB | kButtonL | kButtonR);
        else
            c.press(c.chance(500) ? kButtonB : kButtonA);
    }
    // Tested after the press, so the pass on which the class changes can still send buttons before
    // the behaviour leaves for state 0.
    if (c.own_class() != Class) c.to(0);
}
} // namespace

// The grappling side's directions and presses
void ai_beh_grapple_hold::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const uint32_t own = rd32(rdram, c.self + kVariantFlags);
    switch (c.step()) {
    case 0: {
        const int32_t r = c.draw();
        // A draw of 7 gives 7 + 5 + 25 = 37, a draw of 20 gives 4 + 5 = 9: draws below 10 make a
        // long wait, the others stay between 5 and 20.
        c.set_timer((r & 15) + 5 + (r < 10 ? 25 : 0));
        return c.set_step(1);
    }
    case 1: {
        // The grapple is checked before the timer, so losing it ends the wait at once.
        if (c.own_action() != kActionGrappling) return c.to(0);
        if (c.tick() >= 0) return;
        if (own & 0x2) {
            c.hold(uint16_t(c.pick_value(data::ai_hold_directions)));
            if (c.params(c.self) & 0x1)
                c.press(c.chance(100) ? kButtonA : kButtonB);
            else if (own & 0x1) {
                if (c.chance(250))
                    c.press(c.chance(500) ? kButtonA : kButtonB);
                else if (c.chance(900))
                    c.stick();
                else
                    c.press(kButtonA | kButtonB);
            } else {
                c.press(c.chance(500) ? kButtonA : kButtonB);
            }
        } else {
            // Bit 0x2 is already clear in this branch, so the mask in effect asks about 0x8; with
            // that bit set the way to state 8 is skipped.
            if (!(own & 0xA)) {
                // n stays 0 unless one of the two cases below holds. `watched` is compared with 0
                // before its flags are read, and the skill draw is made only when the own 0x80 bit
                // is clear and the opponent's is set.
                int32_t n = 0;
                const uint32_t watched = rd32(rdram, data::act_ctx_opponent2);
                if ((own & 0x1) && !(watched != 0 && (c.low(watched) & kLowSpecial)))
                    n = 250;
                else if (!(c.params(c.self) & 0x80) && (!(c.params(c.opp) & 0x80) || !c.chance_skill()))
                    n = 100;
                if (c.chance(n)) return c.to(8);
            }
            c.hold(uint16_t(c.pick_value(data::ai_hold_directions)));
            c.press(c.chance(500) ? kButtonA : kButtonB);
        }
        // Has to follow the presses above, as it adds what was pressed to the held direction.
        c.or_held(c.pressed());
        return c.set_step(2);
    }
    case 2: {
        const int16_t a = c.own_action();
        // Action 64 is waited out without input, 70 is the one in which buttons go out, and
        // anything else ends the behaviour.
        if (a == 64) return;
        if (a != 70) return c.to(0);
        if (c.chance(100)) {
            if (own & 0x1) {
                if (c.chance(250))
                    c.press(kButtonA);
                else if (c.chance(500))
                    c.stick();
                else
                    c.press(kButtonA | kButtonB);
            } else {
                c.press(kButtonA);
            }
            c.hold(uint16_t(c.pick_value(data::ai_hold_directions)) | c.pressed());
        } else {
            // Entry 0 is B itself, so one remainder in five holds no direction; a draw of 7 gives
            // remainder 2 and holds right.
            static constexpr uint16_t kPick[5] = {kButtonB, kButtonUp, kButtonRight, kButtonDown, kButtonLeft};
            c.press(kButtonB);
            c.hold(kPick[c.draw() % 5]);
        }
        return;
    }
    default: return;
    }
}

// Step 1 waits for as long as the own class is 2 and does not look at the opponent. Step 2 does:
// it leaves for 0 once the slump is over, and goes on to state 2 when the own class is 1 while the
// slump still lasts.
void ai_beh_c_down_on_19::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const bool opp19 = c.opp_action() == kActionCornerSlumped;
    switch (c.step()) {
    case 0:
        if (opp19)
            c.hold(kButtonCDown);
        else
            c.to(0);
        return c.set_step(c.step() + 1);
    case 1:
        if (c.own_class() != 2) c.set_step(2);
        return;
    case 2:
        if (!opp19) return c.to(0);
        if (c.own_class() == 1) c.to(2);
        return;
    default: return;
    }
}

void ai_beh_mash_class3::body(uint8_t* rdram, RegisterContext* ctx) {
    mash<3, data::ai_mash3_health_high, data::ai_mash3_health_low, data::ai_mash3_scale, data::ai_mash3_base>(rdram,
                                                                                                              ctx);
}
void ai_beh_mash_class5::body(uint8_t* rdram, RegisterContext* ctx) {
    mash<5, data::ai_mash5_health_high, data::ai_mash5_health_low, data::ai_mash5_scale, data::ai_mash5_base>(rdram,
                                                                                                              ctx);
}

// The mash of the held, helped by the slot's tally at low skill
void ai_beh_mash_class4::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    float f = health_factor(c, c.k32(data::ai_mash4_health_high), c.k32(data::ai_mash4_health_low)) * 0.5f;
    uint32_t s;
    // The lookup fills `s`, so it must succeed before the tally is read. At skill 700 and up it is
    // skipped and the halved health factor stands alone.
    if (c.skill() < 700 && c.slot_index(c.self, "ai_beh_mash_class4", s)) {
        // A tally of 3 adds 0.3, and 5 or more adds the full 0.5. With a middle-band factor of 0.5
        // and skill 600, a tally of 3 gives 0.8 * 600, a chance of 480.
        double e = double(rdram_read_s16(rdram, data::slot_tally_a + 2u * s)) / 10.0;
        if (e > 0.5) e = 0.5;
        f = float(double(f) + e);
    }
    if (c.chance(trunc_to_int(double(f * float(c.skill()))))) c.press(kButtonA | kButtonB | kButtonL | kButtonR);
    const int16_t k = c.own_class();
    // Classes 8 and 14 keep the mash going just as 4 does.
    if (k != 4 && k != 8 && k != 14) c.now(0);
}

// No buttons while the opponent does as it did
void ai_beh_watch::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        // Gives a wait of 8 to 39.
        c.set_timer((c.draw() & 0x1F) + 8);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    if (c.tick() < 0) {
        call(rdram, ctx, team_partner_check, {c.self});
        // The chance stands last, so it is drawn only when the partner check, the unchanged action
        // and the distance have all passed.
        if (result(ctx) != 0 && c.opp_action() == c.seen_action() && double(c.dist()) > c.k64(data::ai_watch_far) &&
            c.chance(200))
            return c.to(7);
        c.to(0);
    }
    // These tests also run after the to(0) above; they can ask for nothing but state 0, so falling
    // through does no harm.
    if (double(c.dist()) < c.k64(data::ai_watch_near)) c.to(0);
    if (c.own_class() != 1 || c.seen_action() != c.opp_action()) c.to(0);
}

// Toward the opponent until within reach
void ai_beh_approach::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        if (c.own_class() != 1) return c.to(0);
        c.hold(0);
        c.set_timer(c.draw() & 0xF);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    if (c.own_class() != 1) return c.to(0);
    // The range of 100 goes through an integer argument, so it is passed as the raw bits of the
    // float.
    call(rdram, ctx, vec_in_range_xz, {c.self + wr::centre, c.opp + wr::centre, fbits(100.0f), 0});
    // Being in range does not end the pass: the floor test below can still choose 21, and
    // otherwise the direction is held once more.
    if (result(ctx) != 0) c.to(0);
    if ((c.low(c.self) & kLowFloor) && c.f16(ar::own_side) != c.f16(ar::opp_side)) return c.to(21);
    c.hold(c.pair_buttons());
    if (c.tick() < 0) c.to(0);
}

// Along the ring from the own position
void ai_beh_side_move::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        c.press(kButtonCUp);
        // The own position is taken as a vector from the origin, x at 0 and z at 8. Its angle
        // becomes an octant and the octant the direction buttons, and each call uses the result of
        // the one before.
        call_ff(rdram, ctx, angle_of_vector, rd_f(rdram, c.self + wr::position),
                rd_f(rdram, c.self + wr::position + 8));
        call(rdram, ctx, angle_to_octant, {result(ctx)});
        c.hold(c.dir8(result_s32(ctx)));
        const int16_t own = c.own_action();
        // Action 1 stays at step 0, so the press and the direction are repeated on the next pass.
        // Action 90 moves on to step 1.
        if (own == 1) {
            if (c.waiting_member() && (c.low(c.self) & kLowApron)) c.to(0);
        } else if (own == 90) {
            c.set_step(1);
        } else {
            c.to(0);
        }
        // Comes after the action checks, so it also ends a pass that has just moved on to step 1.
        if (c.low(c.self) & kLowOut) c.to(0);
        return;
    }
    if (c.step() != 1) return;
    if (c.chance(500)) c.hold(kButtonCUp);
    if (c.own_action() != kActionFromApron) c.to(0);
}

} // namespace match
