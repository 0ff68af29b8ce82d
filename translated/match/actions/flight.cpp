// Flying moves: where the flight lands (toward the target's body point, bounded by the move's
// reach, a least distance per action and the ring side or corner the flyer stands at), and the
// frame's step that brings the striking point onto that spot at the end of the flight window.
#include <cmath>
#include <cstdlib>

#include "../edge_helpers.hpp"

namespace match {

namespace {

using namespace match::edge;

// The plan writes only x at +0 and z at +8 of a slot's entry, and the step later measures toward
// it. Nothing here bounds the slot, so both callers check it against 4 before using the address.
uint32_t target_point(uint32_t slot) { return data::flight_target_points + kFlightTargetBytes * slot; }

// The address of body point k of w; a point outside the record's 0..19 is refused and the body
// centre used.
uint32_t body_point(uint32_t w, int8_t k, const char* routine) {
    if (!index_ok(routine, "body point", k, 20)) return w + wr::centre;
    // Points are 16 bytes apart from +0x50, so point 3 lies at +0x80. The check above has ruled
    // out a negative k, which the unsigned cast would turn into a far address.
    return w + 0x50 + 16u * uint32_t(k);
}

struct Polar {
    float distance, dx, dz;
    int32_t heading;
};
Polar polar(uint8_t* rdram, RegisterContext* ctx, uint32_t from, uint32_t to) {
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t rec = frame.at(0);
    call(rdram, ctx, vec_polar_xz, {from, to, rec});
    // The initializer follows the order of Polar's fields, not of the record, which holds dx at
    // +0, distance at +4, dz at +8 and the heading at +0x0C. The values are copied out while the
    // stack frame is still held.
    return {rd_f(rdram, rec + 4), rd_f(rdram, rec + 0), rd_f(rdram, rec + 8), rdram_read_s32(rdram, rec + 0x0C)};
}
int32_t angle_sum(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, angle_add, {uint32_t(a), uint32_t(b)}));
}
int32_t angle_diff(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, angle_delta, {uint32_t(a), uint32_t(b)}));
}

// The heading kept within `bound` of the corner's base heading.
int32_t corner_clamp(uint8_t* rdram, RegisterContext* ctx, int32_t heading, int32_t base, int32_t bound) {
    // d is base minus heading, so a positive d means the heading lies below the base and the lower
    // limit applies. With base 1024, heading 0 and bound 455, d is 1024 and the result is 569.
    const int32_t d = angle_diff(rdram, ctx, base, heading);
    if ((d < 0 ? -d : d) <= bound) return heading;
    return angle_sum(rdram, ctx, base, d >= 0 ? -bound : bound);
}

// The distance to the target along the axis of ring side `side` (x for the odd sides, z for the
// even ones).
float side_distance(const Polar& p, int32_t side) { return std::fabs((side & 1) ? p.dx : p.dz); }

} // namespace

// (flyer, target) -> the planned heading
void flight_plan::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint32_t slot = slot_byte(rdram, w);
    // Cleared before the slot check, so even a refused slot carries no bits over from an earlier
    // flight.
    rdram_write_u8(rdram, w + kFlightBits, 0);
    // Both ends of the window count: first 10 and last 14 give 5 frames. A window that ends before
    // it starts becomes 1, because the count is a divisor below.
    int32_t frames = int32_t(u8_at(rdram, w + kFlightLast)) - int32_t(u8_at(rdram, w + kFlightFirst)) + 1;
    if (frames <= 0) frames = 1;
    // The slot indexes the frame counters and the target points, so it is checked before either is
    // written. A refused slot plans nothing and gets its present facing back as the heading.
    if (!index_ok("flight_plan", "wrestler slot", int32_t(slot), 4))
        return set_result_u32(ctx, rd32(rdram, w + wr::facing));
    rdram_write_u16(rdram, data::flight_frames_left + 2 * slot, uint16_t(frames));

    double least = 0.0;
    const int16_t a = action_of(rdram, w);
    switch (a) {
    case 94:
    case 95:
        least = a == 94 ? 50.0 : 90.0;
        clear_low(rdram, w, kLowApron);
        set_low(rdram, w, kLowFloor);
        break;
    case 96:
    case 98:
    case 100:
    case 101:
        least = a == 96 ? 100.0 : 0.0;
        clear_low(rdram, w, kLowApron);
        set_low(rdram, w, kLowRing);
        break;
    case 97: least = 50.0; break;
    case 99:
    case 102:
        clear_low(rdram, w, kLowRing);
        set_low(rdram, w, kLowApron | kLowFloor);
        // The total height is spread evenly over the window; flight_step adds one share in each
        // frame it moves the flyer.
        rdram_write_f32(rdram, w + kHeightStep, float(read_f64(rdram, data::dive_height_total) / double(frames)));
        break;
    default: break;
    }

    // The plan measures from the body centre, whereas flight_step measures from the striking
    // point. The moves below may bend this heading or replace the distance; other moves keep both.
    Polar to = polar(rdram, ctx, w + wr::centre, body_point(p, rdram_read_s8(rdram, w + kTargetPart), "flight_plan"));
    float distance = to.distance;
    int32_t heading = to.heading;
    const int16_t move = s16(rdram, w + wr::move_number);
    const int32_t side = side_index(rdram, w), q = quarter(rdram, w);
    switch (move) {
    case 167:
    case 168:
    case 169: set_flight_bits(rdram, w, kCatchable); [[fallthrough]];
    case 166:
    case 181:
        heading = corner_clamp(rdram, ctx, heading,
                               side_word(rdram, data::diag_alt_headings, side, "flight_plan", heading), 455);
        break;
    case 171: set_flight_bits(rdram, w, kCatchable); [[fallthrough]];
    case 170:
    case 182:
        heading = corner_clamp(rdram, ctx, heading,
                               side_word(rdram, data::diag_run_headings, side, "flight_plan", heading), 1479);
        break;
    case 176:
    case 178:
    case 179: {
        // The target's heading decides only how the distance is chosen here. Move 176 compares it
        // with the run headings, 178 and 179 with the facing angles.
        const bool far_side =
            move == 176
                ? std::abs(heading - side_word(rdram, data::side_run_headings, q, "flight_plan", heading)) >= 1024
                : std::abs(heading - side_word(rdram, data::side_facing_angles, q, "flight_plan", heading)) >= 1024;
        distance = far_side ? (move == 176 ? 50.0f : 100.0f) : side_distance(to, q);
        // Move 176 travels opposite to its facing and the other two straight along it, whatever
        // the heading to the target.
        heading = move == 176 ? facing_of(rdram, w) + 2048 : facing_of(rdram, w);
        break;
    }
    case 180: {
        const bool far_side =
            std::abs(heading - side_word(rdram, data::side_run_headings, side, "flight_plan", heading)) > 1024;
        // Here the wide angle takes the measured distance and the narrow one the fixed 50; a
        // difference of exactly 1024 counts as narrow.
        distance = far_side ? side_distance(to, side) : 50.0f;
        heading = side_word(rdram, data::side_facing_angles, side, "flight_plan", heading);
        break;
    }
    case 177: {
        const bool lower = (high(rdram, w) & kHighMirror) != 0;
        if (!index_ok("flight_plan", "ring quarter", q, 4)) break;
        StackFrame frame = StackFrame::with_records(ctx, 16);
        // Entries 0..3 serve the mirrored flyer and 4..7 the other, so quarter 2 without the
        // mirror bit reads entry 6. Each is an x, z pair, widened below to x, 0, z for the
        // measurement.
        const uint32_t spot = frame.at(0), from = data::corner_approach_points + 8u * uint32_t(lower ? q : q + 4);
        wr32(rdram, spot, rd32(rdram, from));
        rdram_write_f32(rdram, spot + 4, 0.0f);
        wr32(rdram, spot + 8, rd32(rdram, from + 4));
        const int32_t h2 = polar(rdram, ctx, w + wr::centre, spot).heading;
        const int32_t d = angle_diff(rdram, ctx, h2, heading);
        // Unmirrored, the heading is kept from h2 - 512 up to h2; mirrored, from h2 up to h2 +
        // 512. With h2 at 1000 and a heading of 300, d is 700 and the unmirrored result is 488.
        if (!lower) {
            if (d < 0)
                heading = h2;
            else if (d > 512)
                heading = h2 - 512;
        } else {
            if (d > 0)
                heading = h2;
            else if (d < -512)
                heading = h2 + 512;
        }
        break;
    }
    default: break;
    }

    const int8_t factor = rdram_read_s8(rdram, rd32(rdram, w + wr::params) + kParamReach);
    // The factor counts tenths and the move's reach byte counts double: factor 10 with byte 60
    // gives 120.
    const float reach = float((double(factor) / 10.0) * (double(u8_at(rdram, w + kMoveReach)) * 2.0));
    if (distance >= reach) {
        distance = reach;
        set_flight_bits(rdram, w, kCutToReach);
    }
    // The least distance is applied last and so beats the reach: action 96 with a reach of 80
    // still flies 100, with kCutToReach left set. It also lifts a negative distance, from a
    // negative factor, to at least 0.
    if (double(distance) <= least) distance = float(least);

    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t v = frame.at(0);
    call(rdram, ctx, vec_from_angle, {uint32_t(heading), fbits(distance), v});
    rdram_write_f32(rdram, target_point(slot), rd_f(rdram, w + wr::centre) + rd_f(rdram, v));
    rdram_write_f32(rdram, target_point(slot) + 8, rd_f(rdram, w + wr::centre + 8) + rd_f(rdram, v + 8));
    set_result_u32(ctx, uint32_t(heading));
}

// (flyer, target)
void flight_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint32_t slot = slot_byte(rdram, w);
    if (!index_ok("flight_step", "wrestler slot", int32_t(slot), 4)) return;
    set_high(rdram, w, kHighOutOfLists);
    const int16_t f = motion_frame(rdram, w);
    const uint32_t left_at = data::flight_frames_left + 2 * slot;
    const int16_t left = s16(rdram, left_at);
    // The test on left keeps the division below from meeting 0, even if the motion stays on a
    // window frame after the count is used up.
    if (f >= u8_at(rdram, w + kFlightFirst) && f <= u8_at(rdram, w + kFlightLast) && left > 0) {
        const Polar to =
            polar(rdram, ctx, body_point(w, rdram_read_s8(rdram, w + kStrikePart), "flight_step"), target_point(slot));
        // Distance and heading are measured anew each frame, so movement of the striking point
        // within the animation is made up for. At 60 away with 3 frames left the step is 20; if
        // the point is then 50 away with 2 left, it is 25. The last frame takes the whole
        // remainder.
        const float step = to.distance / float(left);
        call(rdram, ctx, vec_from_angle, {uint32_t(to.heading), fbits(step), w + wr::displacement});
        call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
        const int16_t a = action_of(rdram, w);
        if (a == 99 || a == 102)
            rdram_write_f32(rdram, w + wr::height, rd_f(rdram, w + wr::height) + rd_f(rdram, w + kHeightStep));
        w16(rdram, left_at, left - 1);
    }
    // On a catchable flight kCaught survives only while the target is lying in phase 3. This is
    // tested on every call, outside the flight window too.
    if ((flight_bits(rdram, w) & kCatchable) &&
        !(action_of(rdram, p) == kActionLying && s16(rdram, p + wr::phase) == 3))
        clear_flight_bits(rdram, w, kCaught);
    // This end mark is separate from the flight window's. From that frame on, each call undoes the
    // kHighOutOfLists set above and drops the apron flag before keeping the flyer in its area.
    if (f >= u8_at(rdram, w + kWindowLast)) {
        clear_high(rdram, w, kHighOutOfLists);
        clear_low(rdram, w, kLowApron);
        keep_in_area(rdram, ctx, w);
    }
}

} // namespace match
