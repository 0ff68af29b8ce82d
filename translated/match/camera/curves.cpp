// Ring geometry and pad directions of the action library: the ring's quarter a point lies in,
// where a ray leaves the square ring (edges at x, z = +-230), the ring corner in reach, three
// numberings of a held direction, and the curved path (a quadratic B-spline planned once, then
// stepped each frame) on which a wrestler circles another to reach a point.
#include <cmath>
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;
constexpr float kEdge = 230.0f;

float radians(uint8_t* rdram, RegisterContext* ctx, int32_t angle) {
    call(rdram, ctx, angle_to_radians, {uint32_t(angle)});
    return fpr_f32(ctx, 0);
}
float sin_a(uint8_t* rdram, RegisterContext* ctx, int32_t angle) {
    return call_f_f(rdram, ctx, sdk::gu_sinf, radians(rdram, ctx, angle));
}
float cos_a(uint8_t* rdram, RegisterContext* ctx, int32_t angle) {
    return call_f_f(rdram, ctx, sdk::gu_cosf, radians(rdram, ctx, angle));
}
// The distance and angle from a to b in the ground plane, through a record in the frame.
float polar_xz(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b, uint32_t rec, int32_t& angle) {
    call(rdram, ctx, vec_polar_xz, {a, b, rec});
    const float d = fpr_f32(ctx, 0);
    angle = rdram_read_s32(rdram, rec + 0x0C);
    return d;
}
// The slot acting now indexes the curve progress; another value names none.
bool acting_slot(const uint8_t* rdram, const char* what, uint32_t& slot) {
    const int8_t s = rdram_read_s8(rdram, data::act_input_current);
    if (s >= 0 && s <= 3) {
        slot = uint32_t(s);
        return true;
    }
    std::fprintf(stderr, "[krv][match] %s: acting slot %d has no curve\n", what, s);
    return false;
}
void put_xz(uint8_t* rdram, uint32_t p, float x, float z) {
    rdram_write_f32(rdram, p, x);
    rdram_write_f32(rdram, p + 8, z);
}

} // namespace

// (point) -> 0 toward +z, 1 toward +x, 2 toward -z, 3 toward -x
void vec_ring_side::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    call_ff(rdram, ctx, angle_of_vector, rd_f(rdram, p), rd_f(rdram, p + 8));
    const int32_t a = gpr_s32(ctx, reg::v0);
    set_result_u32(ctx, uint32_t(int32_t(int16_t(mips_div(int32_t(uint32_t(a) + 4608u), 1024).quot & 3))));
}

// (point, direction, out) -> ring side of the point reached
void vec_ray_to_ring_edge::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0), out = gpr_u32(ctx, reg::a2);
    const int32_t theta = gpr_s32(ctx, reg::a1);
    const float px = rd_f(rdram, p), pz = rd_f(rdram, p + 8);
    if (theta == 2048 || theta == -2048) {
        put_xz(rdram, out, px, -kEdge);
    } else if (theta == -1024) {
        put_xz(rdram, out, -kEdge, pz);
    } else if (theta == 1024) {
        put_xz(rdram, out, kEdge, pz);
    } else if (theta == 0) {
        put_xz(rdram, out, px, kEdge);
    } else {
        const float s = sin_a(rdram, ctx, theta), c = cos_a(rdram, ctx, theta);
        const float z_edge = (theta < -1023 || theta > 1023) ? -kEdge : kEdge;
        const float tz = std::fabs(std::fabs(z_edge - pz) / c);
        const float x = px + tz * s;
        if (double(x) >= read_f64(rdram, data::ring_edge_x_min) &&
            double(x) <= read_f64(rdram, data::ring_edge_x_max)) {
            put_xz(rdram, out, x, z_edge);
        } else {
            const float x_edge = theta < 0 ? -kEdge : kEdge;
            const float tx = std::fabs(std::fabs(x_edge - px) / s);
            put_xz(rdram, out, x_edge, pz + tx * c);
        }
    }
    call(rdram, ctx, vec_ring_side, {out});
}

// (wrestler, point or 0 for its body centre, kind 0..3) -> corner or -1
void wrestler_find_corner_in_range::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const int16_t kind = int16_t(gpr_u32(ctx, reg::a2));
    if (kind < 0 || kind > 3) {
        std::fprintf(stderr, "[krv][match] wrestler_find_corner_in_range: kind %d has no reach\n", kind);
        return set_result_u32(ctx, uint32_t(-1));
    }
    const uint32_t reach = rdram_read_u32(rdram, data::corner_reach_radii + 4 * uint32_t(kind));
    const uint32_t q = p != 0 ? p : w + wr::centre;
    StackFrame frame(ctx, 0x20);
    const uint32_t corner = frame.at(0x10); // as a point: x, y (unused), z
    for (uint32_t c = 0; c < 4; ++c) {
        rdram_write_u32(rdram, corner, rdram_read_u32(rdram, data::ring_corner_points + 8 * c));
        rdram_write_f32(rdram, corner + 4, 0.0f);
        rdram_write_u32(rdram, corner + 8, rdram_read_u32(rdram, data::ring_corner_points + 8 * c + 4));
        if (int32_t(call(rdram, ctx, vec_in_range_xz, {corner, q, reach, 0})) != 0) return set_result_u32(ctx, c);
    }
    set_result_u32(ctx, uint32_t(-1));
}

// (buttons) -> 0 up, 1 right, 2 down, 3 left, the first held; -1 for none
void input_dir4_index::body(uint8_t*, RegisterContext* ctx) {
    const uint32_t b = gpr_u32(ctx, reg::a0);
    int32_t r = -1;
    if (b & 0x0800)
        r = 0;
    else if (b & 0x0100)
        r = 1;
    else if (b & 0x0400)
        r = 2;
    else if (b & 0x0200)
        r = 3;
    set_result_u32(ctx, uint32_t(r));
}

// (buttons) -> 1..8 clockwise from up; 0 for none and for patterns that are no
// one direction (opposites, three or four held), which callers index tables with.
void input_dir8_index::body(uint8_t*, RegisterContext* ctx) {
    int32_t r = 0;
    switch (gpr_u32(ctx, reg::a0) & 0x0F00u) {
    case 0x0800: r = 1; break;
    case 0x0900: r = 2; break;
    case 0x0100: r = 3; break;
    case 0x0500: r = 4; break;
    case 0x0400: r = 5; break;
    case 0x0600: r = 6; break;
    case 0x0200: r = 7; break;
    case 0x0A00: r = 8; break;
    default: break;
    }
    set_result_u32(ctx, uint32_t(r));
}

// (buttons) -> 0 up-right, 1 down-right, 2 down-left, 3 up-left; -1 otherwise
void input_diag_index::body(uint8_t*, RegisterContext* ctx) {
    int32_t r = -1;
    switch (gpr_u32(ctx, reg::a0) & 0x0F00u) {
    case 0x0900: r = 0; break;
    case 0x0500: r = 1; break;
    case 0x0600: r = 2; break;
    case 0x0A00: r = 3; break;
    default: break;
    }
    set_result_u32(ctx, uint32_t(r));
}

// Two routines that return at once.
void nop_8009D1D0::body(uint8_t*, RegisterContext*) {}
void nop_8009D328::body(uint8_t*, RegisterContext*) {}

// (centre wrestler A, moving wrestler B, target point T, point set S) -> frames
void wrestler_curve_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0) + wr::position, b = gpr_u32(ctx, reg::a1) + wr::position;
    const uint32_t t = gpr_u32(ctx, reg::a2), s = gpr_u32(ctx, reg::a3);
    const uint32_t p0 = s, p1 = s + 16, p2 = s + 32;
    uint32_t slot;
    if (!acting_slot(rdram, "wrestler_curve_setup", slot)) return set_result_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const uint32_t rec = frame.at(0x10), off = frame.at(0x20);
    int32_t a1, a2, bb, c;
    const float d1 = polar_xz(rdram, ctx, a, b, rec, a1);
    const float d2 = polar_xz(rdram, ctx, a, t, rec, a2);

    // The middle control point on the bisector, at the mean distance from A.
    const int32_t h = int32_t(call(rdram, ctx, angle_delta, {uint32_t(a1), uint32_t(a2)})) / 2;
    const int32_t mid = int32_t(call(rdram, ctx, angle_add, {uint32_t(a2), uint32_t(h)}));
    rdram_write_f32(rdram, off, 0.0f);
    rdram_write_f32(rdram, off + 4, 0.0f);
    rdram_write_f32(rdram, off + 8, float(double(d1 + d2) / 2.0));
    call(rdram, ctx, vec_rotate_offset, {a, off, uint32_t(mid), p1});

    // End points reflected through B and T, so that the curve starts at B and ends at T.
    const float d3 = polar_xz(rdram, ctx, p1, b, rec, bb);
    put_xz(rdram, p0, rd_f(rdram, b) + d3 * sin_a(rdram, ctx, bb), rd_f(rdram, b + 8) + d3 * cos_a(rdram, ctx, bb));
    const int32_t back = int32_t(call(rdram, ctx, angle_add, {uint32_t(bb), 2048}));
    float length = d3;
    const float d4 = polar_xz(rdram, ctx, p1, t, rec, c);
    length += d4;
    put_xz(rdram, p2, rd_f(rdram, t) + d4 * sin_a(rdram, ctx, c), rd_f(rdram, t + 8) + d4 * cos_a(rdram, ctx, c));

    int32_t turn = int32_t(call(rdram, ctx, angle_delta, {uint32_t(back), uint32_t(c)}));
    if (turn < 0) turn = -turn;
    uint32_t idx = uint32_t(turn) / 113u;
    if (idx >= kCurveFactorCount) {
        std::fprintf(stderr, "[krv][match] wrestler_curve_setup: turn %d is past the factor table; its last used\n",
                     turn);
        idx = kCurveFactorCount - 1;
    }
    const float f = float(double(length * rd_f(rdram, data::curve_length_factors + 4 * idx)) / 6.0);
    rdram_write_f32(rdram, data::curve_step + 4 * slot, 1.0f / f);
    rdram_write_f32(rdram, data::curve_t + 4 * slot, 0.0f);
    set_result_u32(ctx, uint32_t(int32_t(int16_t(trunc_to_int(double(f + 1.0f))))));
}

// (moving wrestler, point set) -> 1 once the end is reached
void wrestler_curve_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), s = gpr_u32(ctx, reg::a1);
    uint32_t slot;
    if (!acting_slot(rdram, "wrestler_curve_step", slot)) return set_result_u32(ctx, 1);
    const uint32_t t_at = data::curve_t + 4 * slot;
    float t = rd_f(rdram, t_at);
    if (t >= 1.0f) {
        t = 1.0f;
        rdram_write_f32(rdram, t_at, t);
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t weights = frame.at(0x10);
    set_fpr_f32(ctx, 12, t);
    call(rdram, ctx, quad_spline_weights, {0, weights});
    const float w0 = rd_f(rdram, weights), w1 = rd_f(rdram, weights + 4), w2 = rd_f(rdram, weights + 8);
    for (uint32_t axis : {0u, 8u})
        rdram_write_f32(rdram, w + wr::position + axis,
                        w0 * rd_f(rdram, s + axis) + w1 * rd_f(rdram, s + 16 + axis) + w2 * rd_f(rdram, s + 32 + axis));
    if (t >= 1.0f) return set_result_u32(ctx, 1);
    rdram_write_f32(rdram, t_at, t + rd_f(rdram, data::curve_step + 4 * slot));
    set_result_u32(ctx, 0);
}

} // namespace match
