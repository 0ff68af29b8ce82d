// The game's own numeric routines: arctangents by continued fraction, angle wrapping, rotation
// and special-purpose matrices, point transforms and the bounds of a node's vertices. Every
// operation is rounded at the width the game uses, in its order.
#include <cmath>
#include <cstdint>

#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;

namespace {

float deg_factor(const uint8_t* rdram) { return rdram_read_f32(rdram, data::deg_to_rad); }

// Matrices are four rows of four floats in RDRAM, 16 bytes a row. Element (3, 0) therefore lies at
// m + 48, which is where math_mtx_set_translation writes.
void put(uint8_t* rdram, uint32_t m, unsigned r, unsigned c, float v) { rdram_write_f32(rdram, m + 16 * r + 4 * c, v); }
float get(const uint8_t* rdram, uint32_t m, unsigned r, unsigned c) {
    return rdram_read_f32(rdram, m + 16 * r + 4 * c);
}

float sinf_game(uint8_t* rdram, RegisterContext* ctx, float x) { return call_f32(rdram, ctx, sdk::gu_sinf, x); }
float cosf_game(uint8_t* rdram, RegisterContext* ctx, float x) { return call_f32(rdram, ctx, sdk::gu_cosf, x); }
float sqrtf_game(uint8_t* rdram, RegisterContext* ctx, float x) { return call_f32(rdram, ctx, sdk::gu_sqrtf, x); }
// The root comes back as a float, the division is done in double and the quotient is rounded once.
// A root of zero gives infinity, so the argument has to be above zero for a finite result.
float recip_sqrt(uint8_t* rdram, RegisterContext* ctx, float x) {
    return float(1.0 / double(sqrtf_game(rdram, ctx, x)));
}

// The fraction is worked out for an argument within -1..1. Beyond that the reciprocal goes in and
// the result is taken from a quarter turn, since atan(x) = ±pi/2 - atan(1/x). For x = 2 the
// fraction sees 0.5 and yields about 0.4636, leaving about 1.1071. NaN fails both comparisons and
// takes the middle path.
float atan_of(const uint8_t* rdram, float x) {
    enum { Middle, Above, Below } mode = Middle;
    float t = x;
    if (x > 1.0f) {
        t = 1.0f / x;
        mode = Above;
    } else if (x < -1.0f) {
        t = 1.0f / x;
        mode = Below;
    }
    // Evaluated from the innermost term outward. For t = 1, q runs 18.76, 15.61, 13.31, 10.88,
    // 8.47, 6.06, 3.66, then d = 1.2732 and t / d = 0.7854, an eighth of a turn. Keep the grouping
    // (64 * t) * t, because another one can round differently.
    float q = ((64.0f * t) * t) / 17.0f + 15.0f;
    q = ((49.0f * t) * t) / q + 13.0f;
    q = ((36.0f * t) * t) / q + 11.0f;
    q = ((25.0f * t) * t) / q + 9.0f;
    q = ((16.0f * t) * t) / q + 7.0f;
    q = ((9.0f * t) * t) / q + 5.0f;
    q = ((4.0f * t) * t) / q + 3.0f;
    const float d = (t * t) / q + 1.0f;
    const float r = t / d;
    if (mode == Above) return float(read_f64(rdram, data::atan_quarter_turn) - double(r));
    // r carries the sign of x, so this side subtracts as well: x = -2 gives r = -0.4636 and
    // -1.5708 + 0.4636 = -1.1071.
    if (mode == Below) return float(read_f64(rdram, data::atan_minus_quarter_turn) - double(r));
    return r;
}

// Steps toward the range; an angle the step can no longer move (infinite, or so large that the
// step is lost in rounding) would loop for ever, so it is reduced by the remainder first.
float wrap(const uint8_t* rdram, float a) {
    const double upper = read_f64(rdram, data::wrap_angle_upper), lower = read_f64(rdram, data::wrap_angle_lower);
    // The sign picks which bound is tested: the upper one for zero and above, the lower one for
    // negative angles. NaN fails this test and takes the second path.
    if (double(a) >= 0.0) {
        const double step = read_f64(rdram, data::wrap_angle_down_step);
        // An angle equal to the upper bound stays as it is, whereas one equal to the lower bound
        // is stepped up once in the loop further down.
        while (!(double(a) <= upper)) {
            const float next = float(double(a) - step);
            if (next == a) {
                if (std::isinf(a)) return std::nanf("");
                // The remainder is no larger in size than the step and keeps the angle's sign, so
                // the loop can finish from here with ordinary steps.
                a = float(std::fmod(double(a), step));
                continue;
            }
            a = next;
        }
        return a;
    }
    const double step = read_f64(rdram, data::wrap_angle_up_step);
    while (!(double(a) > lower)) {
        const float next = float(double(a) + step);
        if (next == a) {
            if (std::isinf(a)) return std::nanf("");
            a = float(std::fmod(double(a), step));
            continue;
        }
        a = next;
        // NaN compares false with everything, so without this exit the loop condition would hold
        // for ever.
        if (std::isnan(a)) break;
    }
    return a;
}

} // namespace

// (f12 x) -> f0 radians
void game::math_atan::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, atan_of(rdram, fpr_f32(ctx, 12)));
}

// (f12 y, f14 x) -> f0 radians
void game::math_atan2::body(uint8_t* rdram, RegisterContext* ctx) {
    const float y = fpr_f32(ctx, 12), x = fpr_f32(ctx, 14);
    // Settled first because the quotient below divides by y. The point (0, 0) counts as x >= 0 and
    // yields 0.
    if (y == 0.0f) {
        set_result_f32(ctx, x >= 0.0f ? 0.0f : rdram_read_f32(rdram, data::atan2_half_turn));
        return;
    }
    // The quotient is x / y, so its angle is taken from a quarter turn. For y = 1, x = 1 that is
    // 1.5708 - 0.7854 = 0.7854; for y = -1, x = 1 the arctangent is -0.7854 and the result
    // -(1.5708 - 0.7854) = -0.7854.
    const float a = atan_of(rdram, x / y);
    if (y >= 0.0f)
        set_result_f32(ctx, float(read_f64(rdram, data::atan2_quarter_turn_up) - double(a)));
    else
        set_result_f32(ctx, float(-(read_f64(rdram, data::atan2_quarter_turn_down) + double(a))));
}

// (vector, x, y, z)
void game::math_vec3_set::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0);
    // The components travel as raw words from a1, a2 and a3, so no float conversion touches their
    // bits.
    for (unsigned i = 0; i < 3; ++i) rdram_write_u32(rdram, v + 4 * i, gpr_u32(ctx, reg::a1 + i));
}

// The matrices it builds never leave its frame.
void game::math_gu_discard::body(uint8_t*, RegisterContext*) {}

// (matrix, degrees about x, y, z)
void game::math_mtx_rotate_xyz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0);
    const float k = deg_factor(rdram);
    // The angles arrive as float bits in integer registers. They are read and scaled before the
    // first sine call, which may reuse the argument registers.
    const float X = bits_f32(gpr_u32(ctx, reg::a1)) * k, Y = bits_f32(gpr_u32(ctx, reg::a2)) * k,
                Z = bits_f32(gpr_u32(ctx, reg::a3)) * k;
    const float sx = sinf_game(rdram, ctx, X), cx = cosf_game(rdram, ctx, X);
    const float sy = sinf_game(rdram, ctx, Y), cy = cosf_game(rdram, ctx, Y);
    const float sz = sinf_game(rdram, ctx, Z), cz = cosf_game(rdram, ctx, Z);
    // For row vectors this is the product Rz * Ry * Rx: the z turn applies first, then y, then x.
    // With y and z zero, row 1 becomes (0, cx, sx) and row 2 (0, -sx, cx). The grouping of the
    // triple products decides how they round.
    put(rdram, m, 0, 0, cy * cz);
    put(rdram, m, 0, 1, (cz * sy) * sx + sz * cx);
    put(rdram, m, 0, 2, sz * sx - (cz * sy) * cx);
    put(rdram, m, 0, 3, 0.0f);
    put(rdram, m, 1, 0, (-sz) * cy);
    put(rdram, m, 1, 1, cz * cx - (sz * sy) * sx);
    put(rdram, m, 1, 2, cz * sx + (sz * sy) * cx);
    put(rdram, m, 1, 3, 0.0f);
    put(rdram, m, 2, 0, sy);
    put(rdram, m, 2, 1, (-cy) * sx);
    put(rdram, m, 2, 2, cy * cx);
    put(rdram, m, 2, 3, 0.0f);
    for (unsigned c = 0; c < 3; ++c) put(rdram, m, 3, c, 0.0f);
    put(rdram, m, 3, 3, 1.0f);
}

// (matrix, x, y, z)
void game::math_mtx_set_translation::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0);
    // These are columns 0 to 2 of row 3. The rest of the matrix keeps its values, so it must have
    // been set up beforehand.
    for (unsigned c = 0; c < 3; ++c) rdram_write_u32(rdram, m + 48 + 4 * c, gpr_u32(ctx, reg::a1 + c));
}

// (matrix, degrees)
void game::math_mtx_rotate_y::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0);
    const float a = bits_f32(gpr_u32(ctx, reg::a1)) * deg_factor(rdram);
    const float s = sinf_game(rdram, ctx, a), co = cosf_game(rdram, ctx, a);
    // Zeros go in first, then the six elements that matter. At 90 degrees the x axis maps to -z
    // and the z axis to +x, the same sense as the y turn in math_mtx_rotate_xyz.
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) put(rdram, m, r, c, 0.0f);
    put(rdram, m, 0, 0, co);
    put(rdram, m, 0, 2, -s);
    put(rdram, m, 2, 0, s);
    put(rdram, m, 2, 2, co);
    put(rdram, m, 1, 1, 1.0f);
    put(rdram, m, 3, 3, 1.0f);
}

// (matrix, point x0, y0, z0, target x1, unused, target z1)
void game::math_mtx_face_xz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float x0 = arg_f32_bits(rdram, ctx, 1), y0 = arg_f32_bits(rdram, ctx, 2), z0 = arg_f32_bits(rdram, ctx, 3);
    const float x1 = arg_f32_bits(rdram, ctx, 4), z1 = arg_f32_bits(rdram, ctx, 6);
    const float dx = x1 - x0, dz = z1 - z0;
    // The points must differ in x or z. With no distance between them the reciprocal root is
    // infinite and the products below turn into NaN.
    const float r1 = recip_sqrt(rdram, ctx, dx * dx + dz * dz);
    // From (0, 0) to (3, 4) in x and z, r1 is 0.2, a = 0.6 and b = -0.8, which leads to p = -0.8
    // and q = -0.6. Row 2 is then (-0.6, 0, -0.8), so the matrix's -z axis points at the target.
    const float a = dx * r1, b = r1 * (-dz), mm = -a;
    const float r2 = recip_sqrt(rdram, ctx, mm * mm + b * b);
    const float p = r2 * b, q = mm * r2;
    const float e = p * b - a * q;
    // e is close to 1, being b² + a² after the earlier scaling. Multiplying it by its own
    // reciprocal size leaves 1 for the upright axis, up to rounding.
    const float r3 = recip_sqrt(rdram, ctx, e * e);
    const float rows[4][4] = {{p, 0, a, 0}, {0, r3 * e, 0, 0}, {q, 0, b, 0}, {x0, y0, z0, 1}};
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) put(rdram, m, r, c, rows[r][c]);
}

// (matrix, fovy degrees, aspect, near, far)
void game::math_mtx_perspective_inverse::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float fovy = arg_f32_bits(rdram, ctx, 1), aspect = arg_f32_bits(rdram, ctx, 2);
    const float near_z = arg_f32_bits(rdram, ctx, 3), far_z = arg_f32_bits(rdram, ctx, 4);
    // The identity supplies the zeros in the elements that the writes below leave alone.
    call(rdram, ctx, sdk::gu_mtx_ident_f, {m});
    const float h = (fovy * deg_factor(rdram)) * 0.5f;
    const float t = sinf_game(rdram, ctx, h) / cosf_game(rdram, ctx, h);
    // With near 10 and far 1000, twice is 20000, so element (2, 3) is -990 / 20000 = -0.0495 and
    // (3, 3) is 1010 / 20000 = 0.0505. Near and far must both be nonzero, since their product is a
    // divisor.
    const float twice = (2.0f * near_z) * far_z;
    put(rdram, m, 0, 0, aspect * t);
    put(rdram, m, 1, 1, t);
    put(rdram, m, 2, 2, 0.0f);
    put(rdram, m, 2, 3, (near_z - far_z) / twice);
    put(rdram, m, 3, 2, -1.0f);
    put(rdram, m, 3, 3, (near_z + far_z) / twice);
}

// (matrix, x, y, z, out x, out y, out z): the translation in column 3.
void game::math_mtx_xform_column::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float x = arg_f32_bits(rdram, ctx, 1), y = arg_f32_bits(rdram, ctx, 2), z = arg_f32_bits(rdram, ctx, 3);
    for (unsigned r = 0; r < 3; ++r) {
        // Row r is multiplied with the column (x, y, z, 1). The x and y terms are summed first,
        // then z, then the translation; that order settles the rounding.
        const float v =
            get(rdram, m, r, 3) + ((y * get(rdram, m, r, 1) + x * get(rdram, m, r, 0)) + z * get(rdram, m, r, 2));
        rdram_write_f32(rdram, arg_u32(rdram, ctx, 4 + r), v);
    }
}

// (matrix, x, y, z, out x, out z): the row-vector transform, x and z only.
void game::math_mtx_xform_xz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float x = arg_f32_bits(rdram, ctx, 1), y = arg_f32_bits(rdram, ctx, 2), z = arg_f32_bits(rdram, ctx, 3);
    for (unsigned i = 0; i < 2; ++i) {
        // Columns 0 and 2 are produced. The input y still contributes to both, but no y result is
        // computed.
        const unsigned c = 2 * i;
        const float v =
            get(rdram, m, 3, c) + ((y * get(rdram, m, 1, c) + x * get(rdram, m, 0, c)) + z * get(rdram, m, 2, c));
        rdram_write_f32(rdram, arg_u32(rdram, ctx, 4 + i), v);
    }
}

void game::math_nop::body(uint8_t*, RegisterContext*) {}

// (f12 degrees) -> f0
void game::math_wrap_angle::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, wrap(rdram, fpr_f32(ctx, 12)));
}

// (f12 a, f14 b) -> f0 = wrapped b - a
void game::math_angle_diff::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, wrap(rdram, fpr_f32(ctx, 14) - fpr_f32(ctx, 12)));
}

// (node, centre, maximum, minimum)
void game::node_vertex_bounds::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    const uint32_t out[3] = {gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2), gpr_u32(ctx, reg::a3)};
    const uint32_t n = rdram_read_u8(rdram, node + scene_node::centre_count);
    const uint32_t vertices = rdram_read_u32(rdram, node + scene_node::vertices);
    // A node without vertices leaves the three output vectors unwritten, and the mean below is
    // spared a division by zero.
    if (n == 0) return;
    int64_t sum[3] = {0, 0, 0}, hi[3], lo[3];
    // The bounds start from the first vertex and not from zero, so a shape lying wholly on one
    // side of an axis still gets its true extent.
    for (unsigned c = 0; c < 3; ++c) hi[c] = lo[c] = rdram_read_s16(rdram, vertices + 2 * c);
    for (uint32_t i = 0; i < n; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            const int64_t v = rdram_read_s16(rdram, vertices + 16 * i + 2 * c);
            sum[c] += v;
            if (v > hi[c]) hi[c] = v;
            if (v < lo[c]) lo[c] = v;
        }
    }
    for (unsigned c = 0; c < 3; ++c) {
        // The centre is the mean of the vertices, not the middle of the bounds, and the integer
        // division drops the fraction toward zero. Values 0, 0 and 10 give 3, where the middle
        // would be 5; a sum of -7 over two vertices gives -3.
        rdram_write_f32(rdram, out[0] + 4 * c, float(sum[c] / int64_t(n)));
        rdram_write_f32(rdram, out[1] + 4 * c, float(hi[c]));
        rdram_write_f32(rdram, out[2] + 4 * c, float(lo[c]));
    }
}
