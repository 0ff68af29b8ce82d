// Placement of the moves done on or with another wrestler: the attackers of a double team glide
// over ten frames to their spots around the victim by the formation bits, kept inside the ring
// with the others and snapped onto the spot at the end; the two wrestlers of the side-placed pair
// glide over six frames to spots and facings by the ring sides they stand on.
#include "../grapple.hpp"

namespace match {

namespace {

using namespace grapple;

constexpr uint32_t kFormNone = 0x100, kFormBoth = 0x200, kFormOne = 0x400, kSideBit = 0x800, kFront = 0x8;
constexpr uint32_t kOptFloorApron = 0x4000, kOptFurther = 0x800000;
constexpr int32_t kFormationFrames = 10, kSideFrames = 6;
constexpr float kOffsetSide = 50.0f, kOffsetDepth = 80.0f, kApronDepth = -77.0f, kEdgeLine = 190.0f;

void write_point(uint8_t* rdram, uint32_t at, float x, float z) {
    rdram_write_f32(rdram, at, x);
    rdram_write_f32(rdram, at + 8, z);
}

} // namespace

// (mover, victim, mover's placement record): the spot by the
// formation bits, a glide of 10 frames toward it
void move_pair_place_by_formation::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0), r = gpr_u32(ctx, reg::a1), rec = gpr_u32(ctx, reg::a2);
    const uint32_t opts = options(rdram, m);
    // Without a formation bit the record keeps its offset and the relative angle is 0.
    float x = rd_f(rdram, rec), z = rd_f(rdram, rec + 8);
    int32_t angle = 0;
    if (opts & kFormNone) {
        z = kOffsetDepth;
        if (opts & kSideBit)
            x = -kOffsetSide, angle = 1707;
        else
            x = kOffsetSide, angle = 2389;
    }
    if (opts & kFormBoth) {
        z = -kOffsetDepth;
        if (opts & kSideBit)
            x = kOffsetSide, angle = -341;
        else
            x = -kOffsetSide, angle = 341;
    }
    if (opts & kFormOne) {
        x = 0.0f;
        if (opts & kFront)
            z = -kOffsetDepth, angle = 0;
        else
            z = kOffsetDepth, angle = 2048;
    }
    write_point(rdram, rec, x, z);
    const int32_t target = angle_sum(rdram, ctx, facing(rdram, r), angle);
    wr32(rdram, rec + kPlacePointAngle, uint32_t(target));
    StackFrame local = StackFrame::with_records(ctx, 16);
    const uint32_t spot = local.at(0);
    call(rdram, ctx, vec_rotate_offset, {r + wr::centre, rec, uint32_t(facing(rdram, r)), spot});
    call(rdram, ctx, wrestler_plan_step_to, {m, spot, uint32_t(kFormationFrames)});
    recentre(rdram, ctx, m);
    plan_turn(rdram, ctx, m, target, kFormationFrames);
    set_counter(rdram, m, 0);
}

// (mover, victim, other attacker, mover's record, victim's record on the
// stack) -> 1 once the glide has ended and the mover stands on its spot
void move_pair_follow_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0), r = gpr_u32(ctx, reg::a1), third = gpr_u32(ctx, reg::a2);
    const uint32_t rec = gpr_u32(ctx, reg::a3), r_rec = arg_u32(rdram, ctx, 4);
    if (counter(rdram, m) > kFormationFrames - 1) {
        set_facing(rdram, m, rdram_read_s32(rdram, rec + kPlacePointAngle));
        StackFrame local = StackFrame::with_records(ctx, 16);
        const uint32_t spot = local.at(0);
        call(rdram, ctx, vec_rotate_offset, {r_rec, rec, uint32_t(facing(rdram, r)), spot});
        wr32(rdram, m + wr::position, rd32(rdram, spot));
        wr32(rdram, m + wr::position + 8, rd32(rdram, spot + 8));
        return set_result_u32(ctx, 1);
    }
    glide_frame(rdram, ctx, m);
    call_stacked(rdram, ctx, wrestler_clamp_to_area_with_point, {m, r, third, fbits(4.0f), r_rec, kPartMask});
    set_counter(rdram, m, counter(rdram, m) + 1);
    set_result_u32(ctx, 0);
}

// (mover, other wrestler, mover's target-facing word): the spot, facing
// and motion by the ring sides of the two, a glide of 6 frames
void move_pair_place_by_side::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::move_pair_place_by_side.name;
    const uint32_t m = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), facing_out = gpr_u32(ctx, reg::a2);
    const int32_t a = s16(rdram, m + wr::ring_side), b = s16(rdram, o + wr::ring_side);
    if (!index_ok(kName, "mover's ring side", a, 4) || !index_ok(kName, "other's ring side", b, 4)) {
        // No spot to go to: the mover stays and keeps its facing.
        write_point(rdram, m + wr::displacement, 0.0f, 0.0f);
        wr32(rdram, m + kTurnStep, 0);
        wr32(rdram, facing_out, uint32_t(facing(rdram, m)));
        return set_counter(rdram, m, 0);
    }
    const auto side_facing = [&](int32_t side) {
        return rdram_read_s32(rdram, data::side_facing_angles + 4u * uint32_t(side));
    };
    StackFrame local = StackFrame::with_records(ctx, 16);
    const uint32_t spot = local.at(0);
    int32_t target, motion;
    uint32_t value = 3;
    bool glide = true;
    if (action_of(rdram, m) == kActionPlacedAttack) {
        const uint32_t opts = options(rdram, m);
        if (opts & kOptFloorApron) {
            write_point(rdram, spot, 0.0f, kApronDepth);
            rdram_write_f32(rdram, spot + 4, 0.0f);
            call(rdram, ctx, vec_rotate_offset, {o + wr::position, spot, uint32_t(side_facing(b)), spot});
            target = side_facing(b);
            motion = (opts & kOptFurther) ? 5427 : 5417;
        } else {
            for (uint32_t off = 0; off < 12; off += 4) wr32(rdram, spot + off, rd32(rdram, o + wr::centre + off));
            wr32(rdram, spot + ((a & 1) ? 0u : 8u), rd32(rdram, data::side_edge_coords + 4u * uint32_t(a)));
            target = side_facing(a);
            motion = (opts & kFront) ? 5425 : 5419;
        }
    } else {
        const uint32_t opts = options(rdram, o);
        if (opts & kOptFloorApron) {
            write_point(rdram, m + wr::displacement, 0.0f, 0.0f);
            glide = false;
            target = side_facing(a);
            motion = (opts & kOptFurther) ? 5428 : 5418;
            value = 2;
        } else {
            for (uint32_t off = 0; off < 12; off += 4) wr32(rdram, spot + off, rd32(rdram, m + wr::centre + off));
            const float line = b < 2 ? kEdgeLine : -kEdgeLine;
            rdram_write_f32(rdram, spot + ((b & 1) ? 0u : 8u), line);
            if (opts & kFront)
                target = side_facing(b), motion = 5426;
            else
                target = angle_sum(rdram, ctx, side_facing(b), 2048), motion = 5420;
        }
    }
    if (glide) call(rdram, ctx, wrestler_plan_step_to, {m, spot, uint32_t(kSideFrames)});
    set_motion(rdram, ctx, m, motion, value);
    plan_turn(rdram, ctx, m, target, kSideFrames);
    set_counter(rdram, m, 0);
    wr32(rdram, facing_out, uint32_t(target));
}

// (mover, target facing) -> 1 once the glide has ended
void move_pair_turn_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0);
    if (counter(rdram, m) > kSideFrames - 1) {
        set_facing(rdram, m, gpr_s32(ctx, reg::a1));
        return set_result_u32(ctx, 1);
    }
    glide_frame(rdram, ctx, m);
    set_counter(rdram, m, counter(rdram, m) + 1);
    set_result_u32(ctx, 0);
}

} // namespace match
