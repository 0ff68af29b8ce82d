// The match's shared geometry: 12-bit angles (4096 a turn, 0 along +z, 1024 along +x), their
// wrapping and differences, radians, octants, differences and polar forms of points in the
// ground plane and the two vertical planes, relative facing of two wrestlers, offsets turned into
// a facing, the contact ellipse's radius and the quadratic spline's weights. No state.
#include <cmath>

#include "../match.hpp"

namespace match {

namespace {

float sin_game(uint8_t* rdram, RegisterContext* ctx, float r) { return call_f_f(rdram, ctx, sdk::gu_sinf, r); }
float cos_game(uint8_t* rdram, RegisterContext* ctx, float r) { return call_f_f(rdram, ctx, sdk::gu_cosf, r); }
float sqrt_game(uint8_t* rdram, RegisterContext* ctx, float x) { return call_f_f(rdram, ctx, sdk::gu_sqrtf, x); }

int32_t wrap12(int32_t a) {
    const uint32_t low = uint32_t(a) & 0xFFFu;
    return (low & 0x800u) ? int32_t(low | 0xFFFFF000u) : int32_t(low);
}
int32_t delta12(int32_t a, int32_t b) {
    int32_t d = int32_t(uint32_t(a) - uint32_t(b));
    if (d > 2048 || d < -2048) d = d < 0 ? int32_t(uint32_t(d) + 4096u) : int32_t(uint32_t(d) - 4096u);
    return d;
}
float to_radians(const uint8_t* rdram, int32_t a) {
    return float((double(a) / 2048.0) * read_f64(rdram, data::radians_per_half_turn));
}
int32_t to_angle(const uint8_t* rdram, float r) {
    return trunc_to_int((double(r) / read_f64(rdram, data::radians_per_half_turn_back)) * 2048.0);
}

// The length and angle of (u, v); the first value plays x, the second z.
void polar_2d(uint8_t* rdram, RegisterContext* ctx, float u, float v, float& length, int32_t& angle) {
    length = std::sqrt(u * u + v * v);
    call_ff(rdram, ctx, game::math_atan2, u, v);
    angle = to_angle(rdram, fpr_f32(ctx, 0));
}

// One of the three polar forms: differences of b - a along axes i and j, the distance in the
// record's slot of the unused axis.
float polar(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b, uint32_t rec, uint32_t i, uint32_t j) {
    const float di = rd_f(rdram, b + 4 * i) - rd_f(rdram, a + 4 * i);
    const float dj = rd_f(rdram, b + 4 * j) - rd_f(rdram, a + 4 * j);
    float length;
    int32_t angle;
    polar_2d(rdram, ctx, di, dj, length, angle);
    if (rec != 0) {
        const uint32_t unused = 3 - i - j;
        rdram_write_f32(rdram, rec + 4 * i, di);
        rdram_write_f32(rdram, rec + 4 * j, dj);
        rdram_write_f32(rdram, rec + 4 * unused, length);
        rdram_write_u32(rdram, rec + 0x0C, uint32_t(angle));
    }
    return length;
}

// The offset (x to the side, z forward) turned into the direction `angle` and added to base.
void rotate_offset(uint8_t* rdram, RegisterContext* ctx, float bx, float bz, float ox, float oz, int32_t angle,
                   float& x, float& z) {
    const float c = cos_game(rdram, ctx, to_radians(rdram, angle));
    const float s = sin_game(rdram, ctx, to_radians(rdram, angle));
    x = bx + (c * ox + s * oz);
    z = bz + (c * oz - s * ox);
}

} // namespace

int32_t trunc_to_int(double v) { return std::isnan(v) ? 0 : mips_trunc_w(v); }

// (int)
void math_abs::body(uint8_t*, RegisterContext* ctx) {
    const int32_t v = gpr_s32(ctx, reg::a0);
    set_result_u32(ctx, v < 0 ? 0u - uint32_t(v) : uint32_t(v));
}

// (f12)
void math_fabsf::body(uint8_t*, RegisterContext* ctx) {
    const float x = fpr_f32(ctx, 12);
    set_result_f32(ctx, x >= 0.0f ? x : -x);
}

// (angle)
void angle_wrap::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(wrap12(gpr_s32(ctx, reg::a0)))); }

// (a, b)
void angle_add::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(wrap12(int32_t(gpr_u32(ctx, reg::a0) + gpr_u32(ctx, reg::a1)))));
}

// (angle) -> f0
void angle_to_radians::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, to_radians(rdram, gpr_s32(ctx, reg::a0)));
}

// (f12 radians) -> angle, not wrapped
void radians_to_angle::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(to_angle(rdram, fpr_f32(ctx, 12))));
}

// (angle)
void angle_to_octant::body(uint8_t*, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0);
    set_result_u32(ctx, uint32_t(mips_div(int32_t(uint32_t(a) + 6400u), 512).quot) & 7u);
}

// Three routines that return at once.
void nop_8009879C::body(uint8_t*, RegisterContext*) {}
void nop_80098820::body(uint8_t*, RegisterContext*) {}
void nop_800988C8::body(uint8_t*, RegisterContext*) {}

// (from, to)
void vec_direction_octant::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = gpr_u32(ctx, reg::a0), to = gpr_u32(ctx, reg::a1);
    StackFrame frame(ctx, 0x20);
    const uint32_t rec = frame.at(0x10);
    polar(rdram, ctx, from, to, rec, 0, 2);
    const int32_t a = rdram_read_s32(rdram, rec + 0x0C);
    set_result_u32(ctx, uint32_t(mips_div(int32_t(uint32_t(a) + 4352u), 512).quot) & 7u);
}

// (a, b) -> a - b corrected once by a turn
void angle_delta::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(delta12(gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1))));
}

// (a, b, out) out = b - a
void vec_delta::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), out = gpr_u32(ctx, reg::a2);
    for (uint32_t i = 0; i < 3; ++i)
        rdram_write_f32(rdram, out + 4 * i, rd_f(rdram, b + 4 * i) - rd_f(rdram, a + 4 * i));
}

// (f12 s, f14 c)
void angle_of_vector::body(uint8_t* rdram, RegisterContext* ctx) {
    call_ff(rdram, ctx, game::math_atan2, fpr_f32(ctx, 12), fpr_f32(ctx, 14));
    set_result_u32(ctx, uint32_t(to_angle(rdram, fpr_f32(ctx, 0))));
}

// (f12 u, f14 v)
void vec_length_2d::body(uint8_t*, RegisterContext* ctx) {
    const float u = fpr_f32(ctx, 12), v = fpr_f32(ctx, 14);
    set_result_f32(ctx, std::sqrt(u * u + v * v));
}

// (f12 u, f14 v, length out, angle out)
void vec_polar_2d::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t length_at = gpr_u32(ctx, reg::a2), angle_at = gpr_u32(ctx, reg::a3);
    float length;
    int32_t angle;
    polar_2d(rdram, ctx, fpr_f32(ctx, 12), fpr_f32(ctx, 14), length, angle);
    rdram_write_f32(rdram, length_at, length);
    rdram_write_u32(rdram, angle_at, uint32_t(angle));
}

// (angle, length, out)
void vec_from_angle::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0);
    const float length = bits_f32(gpr_u32(ctx, reg::a1));
    const uint32_t out = gpr_u32(ctx, reg::a2);
    const float r = to_radians(rdram, a);
    rdram_write_f32(rdram, out, length * sin_game(rdram, ctx, r));
    rdram_write_f32(rdram, out + 8, length * cos_game(rdram, ctx, r));
}

// (from, to, frames, out)
void vec_step_xz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = gpr_u32(ctx, reg::a0), to = gpr_u32(ctx, reg::a1), out = gpr_u32(ctx, reg::a3);
    const int16_t frames = int16_t(gpr_u32(ctx, reg::a2));
    float x = rd_f(rdram, to) - rd_f(rdram, from), z = rd_f(rdram, to + 8) - rd_f(rdram, from + 8);
    if (frames != 0) {
        x /= float(frames);
        z /= float(frames);
    }
    rdram_write_f32(rdram, out, x);
    rdram_write_f32(rdram, out + 8, z);
}

// (a, b, record or 0) -> horizontal distance
void vec_polar_xz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), rec = gpr_u32(ctx, reg::a2);
    set_result_f32(ctx, polar(rdram, ctx, a, b, rec, 0, 2));
}

// (a, b, record or 0)
void vec_polar_xy::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), rec = gpr_u32(ctx, reg::a2);
    set_result_f32(ctx, polar(rdram, ctx, a, b, rec, 0, 1));
}

// (a, b, record or 0)
void vec_polar_yz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), rec = gpr_u32(ctx, reg::a2);
    set_result_f32(ctx, polar(rdram, ctx, a, b, rec, 1, 2));
}

// (a, b, range, record or 0)
void vec_in_range_xz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), rec = gpr_u32(ctx, reg::a3);
    const float range = bits_f32(gpr_u32(ctx, reg::a2));
    set_result_u32(ctx, range >= polar(rdram, ctx, a, b, rec, 0, 2) ? 1 : 0);
}

// (a, b, range, record or 0)
void vec_in_range_xy::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1), rec = gpr_u32(ctx, reg::a3);
    const float range = bits_f32(gpr_u32(ctx, reg::a2));
    set_result_u32(ctx, range >= polar(rdram, ctx, a, b, rec, 0, 1) ? 1 : 0);
}

// (a, b) -> 1 or 2 (b in front of a or not) + 4 or 8 (a in front of b or not)
void wrestler_relative_facing::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    StackFrame frame(ctx, 0x20);
    const uint32_t rec = frame.at(0x10);
    polar(rdram, ctx, a + wrestler_rec::centre, b + wrestler_rec::centre, rec, 0, 2);
    const int32_t g = rdram_read_s32(rdram, rec + 0x0C);
    const int32_t da = delta12(rdram_read_s32(rdram, a + wrestler_rec::facing), g);
    const int32_t db = delta12(rdram_read_s32(rdram, b + wrestler_rec::facing), wrap12(int32_t(uint32_t(g) + 2048u)));
    const auto within = [](int32_t d) { return d >= -1024 && d <= 1024; };
    set_result_u32(ctx, (within(da) ? 1u : 2u) + (within(db) ? 4u : 8u));
}

// (base, offset, angle, out)
void vec_rotate_offset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t base = gpr_u32(ctx, reg::a0), off = gpr_u32(ctx, reg::a1), out = gpr_u32(ctx, reg::a3);
    const int32_t angle = gpr_s32(ctx, reg::a2);
    float x, z;
    rotate_offset(rdram, ctx, rd_f(rdram, base), rd_f(rdram, base + 8), rd_f(rdram, off), rd_f(rdram, off + 8), angle,
                  x, z);
    rdram_write_f32(rdram, out, x);
    rdram_write_f32(rdram, out + 8, z);
}

// (a, b, facing) -> the contact ellipse's radius toward b
void vec_ellipse_radius::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    const int32_t facing = gpr_s32(ctx, reg::a2);
    const float dx = rd_f(rdram, b) - rd_f(rdram, a), dz = rd_f(rdram, b + 8) - rd_f(rdram, a + 8);
    float rx, rz;
    rotate_offset(rdram, ctx, 0.0f, 0.0f, dx, dz, delta12(0, facing), rx, rz);
    const double d40 = read_f64(rdram, data::contact_ellipse + 0x00),
                 d48 = read_f64(rdram, data::contact_ellipse + 0x08);
    const double d50 = read_f64(rdram, data::contact_ellipse + 0x10),
                 d58 = read_f64(rdram, data::contact_ellipse + 0x18);
    // Two points at one place have no direction (0 / 0): taken as straight across the facing.
    const float m = (rx == 0.0f && rz == 0.0f) ? 0.0f : rz / rx;
    const float x2 = float(d48 / (double(m * m) + d40));
    const float z2 = float((1.0 - double(x2) / d50) * d58);
    set_result_f32(ctx, sqrt_game(rdram, ctx, x2 + z2));
}

// (f12 t, three floats out)
void quad_spline_weights::body(uint8_t* rdram, RegisterContext* ctx) {
    const float t = fpr_f32(ctx, 12);
    const uint32_t w = gpr_u32(ctx, reg::a1);
    const double u = 1.0 - double(t);
    rdram_write_f32(rdram, w, float(0.5 * u * u));
    rdram_write_f32(rdram, w + 4, float(u * double(t) + 0.5));
    rdram_write_f32(rdram, w + 8, float(0.5 * double(t * t)));
}

} // namespace match
