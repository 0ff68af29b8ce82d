// The CPU behaviours that walk, run or line the wrestler up: away from or around the opponent,
// into range, to a ring corner, along the ring side and to the tag partner.
#include "../cpu.hpp"

namespace match {

namespace {
using namespace cpu;

constexpr double kNearMiddle = 100.0;
// Two octant angles that differ by less than this are treated as pointing the same way.
constexpr int32_t kSameHalf = 768;

// The octant from the middle of the ring to the own body point when the wrestler stands beyond
// 100 from it, else -1. The middle is the point (0, 0, 0).
int32_t octant_from_middle(Cpu& c) {
    StackFrame frame = StackFrame::with_records(c.ctx, 16);
    const uint32_t middle = frame.at(0);
    // The point has to lie in emulated memory because the call takes an address, hence the frame.
    for (uint32_t o = 0; o < 12; o += 4) rdram_write_f32(c.rdram, middle + o, 0.0f);
    call(c.rdram, c.ctx, vec_polar_xy, {middle, c.self + wr::centre, 0});
    // Written as a negated comparison so that exactly 100, and also a NaN, gives -1.
    if (!(double(fpr_f32(c.ctx, 0)) > kNearMiddle)) return -1;
    return c.octant(middle, c.self + wr::centre);
}
// The index wraps to 0 to 7, so -1 would quietly read entry 7; callers test for a negative octant
// first.
int32_t octant_angle(const Cpu& c, int32_t o) {
    return rdram_read_s32(c.rdram, data::ai_octant_angles + 4u * uint32_t(o & 7));
}
// The shared last step of the runs: directions are pressed while action 3 lasts, action 4 is
// waited out, and the rest leave for 0.
bool runs_or_waits(Cpu& c) {
    const int16_t own = c.own_action();
    if (own == 3)
        c.press(kButtonDirs);
    else if (own != 4)
        c.to(0);
    return true;
}
// The corner action alone is not enough; the opponent must also be in its step 3, 4 or 7.
bool opp_at_corner_step(const Cpu& c) {
    const int16_t s = c.act_step(c.opp);
    return c.opp_action() == kActionCorner && (s == 3 || s == 4 || s == 7);
}
// The walking behaviours that use this hand over to state 21 instead of heading for the opponent.
bool other_side_of_floor(const Cpu& c) {
    return (c.low(c.self) & kLowFloor) && c.f16(ar::own_side) != c.f16(ar::opp_side);
}
} // namespace

// Has neither step nor timer: the buttons are worked out anew on each pass, so the walk follows an
// opponent who moves.
void ai_beh_follow_until_close::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.own_class() != 1) return c.to(0);
    if (other_side_of_floor(c)) return c.to(21);
    c.hold(c.pair_buttons());
    if (c.dist() < 160.0f) c.to(0);
    if (c.own_class() != 1 || c.opp_action() != c.seen_action()) c.to(0);
}

void ai_beh_circle_away::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        const int32_t o = c.octant(c.self + wr::centre, c.opp + wr::centre);
        const int32_t k = octant_from_middle(c);
        int32_t turn;
        // Applies when the opponent lies in the direction that leads outward from the middle. The
        // walk then turns two octants to one side or the other, so it heads neither at the
        // opponent nor straight back.
        if (k >= 0 && c.abs_delta(octant_angle(c, k), octant_angle(c, o)) < kSameHalf) {
            turn = c.chance(500) ? 2 : -2;
        } else {
            const int32_t r = c.draw();
            // Draws below 400 keep the direction toward the opponent. The others add 2 to 6
            // octants, from a right angle on one side through straight away at 4 to a right angle
            // on the other.
            turn = r < 400 ? 0 : 2 + c.draw() % 5;
        }
        c.set_aux(c.dir8(o + turn));
        // A wait of 5 to 36 with the direction fixed in aux.
        c.set_timer((c.draw() & 0x1F) + 5);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    c.hold(c.aux());
    if (c.tick() < 0) {
        if (c.opp_action() == c.seen_action()) {
            // An unchanged opponent leaves three ways out: state 7 when far enough, a fresh
            // direction through step 0, or state 0.
            if (c.chance(400) && double(c.dist()) > c.k64(data::ai_circle_away_reach)) return c.to(7);
            if (c.chance(150)) return c.set_step(0);
        }
        c.to(0);
    }
    // Also runs before the timer is out, so a change of class or of the opponent's action cuts the
    // walk short.
    if (c.own_class() != 1 || c.opp_action() != c.seen_action()) c.to(0);
}

void ai_beh_run_at_opponent::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    case 0: {
        // The octant is taken from the opponent to the own body point, so the run leads away from
        // the opponent.
        int32_t o = c.octant(c.opp + wr::centre, c.self + wr::centre);
        const int32_t k = octant_from_middle(c);
        // If that direction also leads outward from the middle, the run would go straight to the
        // near edge, so it is turned two octants aside.
        if (k >= 0 && c.abs_delta(octant_angle(c, k), octant_angle(c, o)) < kSameHalf)
            o = c.chance(500) ? o + 2 : o - 2;
        c.hold(c.dir8(o) | kButtonCDown);
        // The run gets 8 to 15 before the directions are pressed.
        c.set_timer((c.draw() & 7) + 8);
        return c.set_step(1);
    }
    case 1:
        if (c.tick() < 0) {
            c.press(kButtonDirs);
            c.set_step(2);
        }
        return;
    case 2: runs_or_waits(c); return;
    default: return;
    }
}

void ai_beh_walk_into_range::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        if (other_side_of_floor(c)) return c.to(21);
        // Read once and kept, so the walk holds its first direction even if the opponent moves;
        // the checks below decide when it ends.
        c.set_aux(c.pair_buttons());
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    c.hold(c.aux());
    double reach = 125.0;
    // For an opponent of class 8 the fixed 125 gives way to the radius of an ellipse that depends
    // on the opponent's facing, plus a margin, so the reach differs with the side approached from.
    if (c.opp_class() == 8) {
        call(rdram, ctx, vec_ellipse_radius, {c.opp + wr::position, c.self + wr::centre, uint32_t(c.facing(c.opp))});
        reach = double(fpr_f32(ctx, 0)) + c.k64(data::ai_walk_into_range_margin);
    }
    if (reach > double(c.rel_dist())) c.to(0);
    if (c.opp_action() != c.seen_action()) c.to(0);
    if (c.own_class() != 1) c.to(0);
}

void ai_beh_wander::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        c.set_aux(c.dir8(c.draw() & 7));
        c.hold(c.aux());
        c.set_timer((c.draw() & 7) + 8);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    c.hold(c.aux());
    // Step 0 then picks a new direction, so the wandering goes on until the class or the
    // opponent's action changes. This pass returns before that check.
    if (c.tick() < 0) return c.set_step(0);
    if (c.own_class() != 1 || c.opp_action() != c.seen_action()) c.to(0);
}

void ai_beh_run_chase::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    // These are the reversed buttons of the pair, not the ones the walks toward the opponent hold.
    case 0: c.hold(c.reverse_pair_buttons() | kButtonCDown); return c.set_step(1);
    case 1:
        if (c.mode() != 4) return;
        // In mode 4 the directions are held back only while the opponent is both within reach of
        // the corner and of class 17; failing either one moves on to step 2.
        if (!(double(c.opp_corner_dist()) <= c.k64(data::ai_run_chase_corner_reach) && c.opp_class() == 17)) {
            c.press(kButtonDirs);
            c.set_step(2);
        }
        return;
    case 2: runs_or_waits(c); return;
    default: return;
    }
}

void ai_beh_walk_to_target_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        if (c.mode() == 4) c.set_aux(c.opp_corner_buttons());
        c.hold(c.aux());
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    c.hold(c.aux());
    if (c.own_action() != kActionStanding) return c.to(0);
    if (c.mode() != 4) return;
    // The corner is worth reaching only while the opponent is in one of the accepted corner steps,
    // so this is tested on every pass before the distance.
    if (!opp_at_corner_step(c)) return c.to(0);
    if (c.opp_corner_dist() < 160.0f) c.to(1);
}

void ai_beh_run_to_target_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        if (c.mode() == 4) c.hold(c.opp_corner_buttons() | kButtonCDown);
        return c.set_step(1);
    }
    if (c.step() == 1) {
        const int16_t own = c.own_action();
        if (own == 3 && c.mode() == 4) {
            // The run goes on while the opponent is at the corner and still 160 or more from it by
            // this measure; when either fails, the directions are pressed and step 2 takes over.
            if (!(opp_at_corner_step(c) && c.opp_corner_dist() >= 160.0f)) {
                c.press(kButtonDirs);
                c.set_step(2);
            }
        } else if (own != 3 && own != 4) {
            return c.to(0);
        }
    }
    // The step is read again because the block above may just have moved it to 2, which is then
    // handled on the same pass.
    if (c.step() == 1 || c.step() == 2) runs_or_waits(c);
}

void ai_beh_walk_along_side::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    if (c.step() == 0) {
        const int16_t side = c.f16(ar::own_side);
        // Bit 1 of the slot separates slots 0 and 1 from 2 and 3, so the two pairs walk opposite
        // ways: on side 0, slot 0 goes left and slot 2 goes right.
        const bool second = (c.slot(c.self) & 2) != 0;
        c.set_aux(side == 0 || side == 2 ? (second ? kButtonRight : kButtonLeft) : (second ? kButtonUp : kButtonDown));
        c.set_timer((c.draw() & 0xF) + 5);
        return c.set_step(1);
    }
    if (c.step() != 1) return;
    c.hold(c.aux());
    if (c.tick() < 0) c.to(0);
    if (c.own_class() != 1) c.to(0);
}

void ai_beh_go_to_partner::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    uint32_t s;
    if (!c.slot_index(c.self, "ai_beh_go_to_partner", s)) return c.to(0);
    // Flipping the lowest bit pairs slot 0 with 1 and 2 with 3.
    const uint32_t partner = wrestler(s ^ 1u);
    c.hold(c.dir8(c.octant(c.self + wr::centre, partner + wr::centre)));
    const int16_t pa = c.action(partner);
    // The partner must be on the apron in action 1 or 120; otherwise the behaviour ends after this
    // one pass of walking.
    if ((c.low(partner) & kLowApron) && (pa == 1 || pa == 120)) {
        call(rdram, ctx, vec_polar_xz, {c.self + wr::centre, partner + wr::centre, 0});
        // C up goes out within 80 of the partner, and the walk continues alongside until the own
        // action is no longer standing.
        if (fpr_f32(ctx, 0) < 80.0f) c.press(kButtonCUp);
        if (c.own_action() != kActionStanding) c.to(0);
        return;
    }
    c.to(0);
}

void ai_beh_run_to_quadrant_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    const int16_t own = c.own_action();
    switch (c.step()) {
    case 0: {
        const int16_t q = c.f16(ar::opp_quadrant);
        // The range check guards the table read; a quadrant outside 0 to 3 gives no direction.
        const uint16_t t = q >= 0 && q <= 3 ? rdram_read_u16(rdram, data::ai_quadrant_buttons + 2u * uint32_t(q)) : 0;
        // Ends here when the corner's direction is the same as the one toward the opponent.
        if (c.pair_buttons() == t) return c.to(0);
        c.hold(t | kButtonCDown);
        return c.set_step(1);
    }
    case 1:
        // Action 3 keeps C down held, 4 goes to the shared waiting step, and 9 starts the corner
        // steps 2 and 3.
        if (own == 3) return c.hold(kButtonCDown);
        if (own == 4) return c.set_step(4);
        if (own == 9) return c.set_step(2);
        return c.to(0);
    case 2:
        if (own != 9) return c.to(0);
        c.hold(kButtonCDown);
        // Step 3 has to wait for the fourth step of action 9; until then C down is kept held.
        if (c.act_step(c.self) == 4) c.set_step(3);
        return;
    case 3: {
        if (own != 9) return c.to(0);
        const int16_t oa = c.opp_action(), countdown = c.f16(ar::opp_countdown);
        // For an opponent in 42 or 43 the countdown sets the timing. At 40 there is a chance of
        // the stick move; at 20 and within reach the pass just waits; at 8 R goes out unless the
        // draw of 200 delays it. For other opponent actions R is pressed at once.
        if (oa == 42 || oa == 43) {
            if (countdown > 30 && c.chance(200)) {
                c.hold(kButtonCDown);
                return c.stick();
            }
            if (countdown > 10 && double(c.dist()) < c.k64(data::ai_quadrant_corner_reach)) return;
            if (c.chance(200)) return;
        }
        c.hold(kButtonCDown);
        return c.press(kButtonR);
    }
    case 4: runs_or_waits(c); return;
    default: return;
    }
}

// Along the apron to the opponent's line, then A
void ai_beh_line_up_and_a::body(uint8_t* rdram, RegisterContext* ctx) {
    Cpu c(rdram, ctx);
    switch (c.step()) {
    case 0: {
        const int16_t side = c.f16(ar::own_side);
        const bool along_x = side == 0 || side == 2;
        const uint32_t axis = along_x ? 0 : 8;
        // The gap is measured along the side walked on, x for sides 0 and 2 and z for the others.
        // An opponent at x 40 and the own body at 10 give 30: right is held, and step 1 waits
        // until the gap is under 15.
        const float g = rd_f(rdram, c.opp + wr::centre + axis) - rd_f(rdram, c.self + wr::centre + axis);
        c.hold(g >= 0.0f ? (along_x ? kButtonRight : kButtonUp) : (along_x ? kButtonLeft : kButtonDown));
        if (call_f_f(rdram, ctx, math_fabsf, g) < 15.0f) c.set_step(1);
        // Checked after the step has moved on, so a distance over 200 or a wrong place for either
        // wrestler ends the behaviour even when the two are lined up.
        if (c.dist() > 200.0f) c.to(0);
        if (!((c.low(c.self) & kLowApron) && (c.low(c.opp) & kLowRing))) c.to(0);
        return;
    }
    case 1: {
        const int16_t side = c.f16(ar::own_side);
        // The side is checked before the table is read; outside 0 to 3, A goes out without a
        // direction.
        c.hold(side >= 0 && side <= 3 ? rdram_read_u16(rdram, data::quarter_inward_dirs + 2u * uint32_t(side)) : 0);
        c.press(kButtonA);
        return c.set_step(2);
    }
    case 2:
        if (c.own_action() != kActionApronIntoRing) c.to(0);
        return;
    default: return;
    }
}

} // namespace match
