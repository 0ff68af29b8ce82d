// The SDK's single-precision sine and cosine (double-precision polynomials whose coefficients
// live in the game's read-only data) and the projection, viewing and rotation builders.
#include <cmath>
#include <cstring>

#include "sdk.hpp"

using namespace sdk;

namespace {
// Read-only data of the game image.

// Where each routine keeps its polynomial, 1/pi, pi split high/low and its big-argument result.
struct TrigTable {
    uint32_t coeffs; // P1..P4, doubles
    uint32_t inv_pi;
    uint32_t pi_hi;
    uint32_t pi_lo;
    uint32_t huge_result; // float word
};
constexpr TrigTable kSinTable{data::sin_coefficients, data::sin_inv_pi, data::sin_pi_high, data::sin_pi_low,
                              data::sin_huge_result};
constexpr TrigTable kCosTable{data::cos_coefficients, data::cos_inv_pi, data::cos_pi_high, data::cos_pi_low,
                              data::cos_huge_result};

// Factor words in the zero-initialised data that each builder refreshes.

// k: exponent bits and the top fraction bit. Below 230: |x| < 2^-12; below 255: |x| < 1.5;
// below 310: |x| < 2^28.
unsigned magnitude_class(float x) { return (f32_bits(x) >> 22) & 0x1FFu; }

// A routine's constants, read from the game's data where the routine reads them. A builder that
// takes six sines and cosines reads them once: nothing it does in between writes RDRAM (the calls
// only leave f12 and f0 in the register context), so every read would give the same values.
struct TrigConstants {
    double p1, p2, p3, p4, inv_pi, pi_hi, pi_lo;
    uint32_t huge_result;
};
__attribute__((always_inline)) inline TrigConstants trig_constants(const uint8_t* rdram, const TrigTable& t) {
    return {read_f64(rdram, t.coeffs),      read_f64(rdram, t.coeffs + 8),
            read_f64(rdram, t.coeffs + 16), read_f64(rdram, t.coeffs + 24),
            read_f64(rdram, t.inv_pi),      read_f64(rdram, t.pi_hi),
            read_f64(rdram, t.pi_lo),       t.huge_result};
}

__attribute__((always_inline)) inline double poly(const TrigConstants& c, double f) {
    const double f2 = f * f;
    return f + (f2 * f) * (c.p1 + (c.p2 + (c.p3 + c.p4 * f2) * f2) * f2);
}

// f = (d - n*PH) - n*PL, with n (or n - 0.5 for the cosine) given as a double.
__attribute__((always_inline)) inline double reduce(const TrigConstants& c, double d, double n) {
    return (d - n * c.pi_hi) - n * c.pi_lo;
}

float out_of_range_result(const uint8_t* rdram, const TrigConstants& c, float x) {
    return rdram_read_f32(rdram, std::isnan(x) ? data::trig_nan_result : c.huge_result);
}

__attribute__((always_inline)) inline float sine(const uint8_t* rdram, const TrigConstants& c, float x) {
    const unsigned k = magnitude_class(x);
    if (k < 230) return x;
    if (k < 255) return float(poly(c, double(x)));
    if (k >= 310) [[unlikely]]
        return out_of_range_result(rdram, c, x);
    const double d = x;
    const double t = d * c.inv_pi;
    const int32_t n = t >= 0.0 ? mips_trunc_w(t + 0.5) : mips_trunc_w(t - 0.5);
    const float result = float(poly(c, reduce(c, d, double(n))));
    return (n & 1) ? -result : result;
}

// Works on |x| shifted by half a period, so tiny arguments take the polynomial too.
__attribute__((always_inline)) inline float cosine(const uint8_t* rdram, const TrigConstants& c, float x) {
    if (magnitude_class(x) >= 310) [[unlikely]]
        return out_of_range_result(rdram, c, x);
    const float a = x > 0.0f ? x : -x;
    const double d = a;
    const double t = d * c.inv_pi + 0.5;
    const int32_t n = mips_trunc_w(t + 0.5);
    const double e = double(n) - 0.5;
    const float result = float(poly(c, reduce(c, d, e)));
    return (n & 1) ? -result : result;
}

// A call of gu_sinf / gu_cosf: the argument in f12, the result in f0, as the routines leave them.
__attribute__((always_inline)) inline float sinf_game(uint8_t* rdram, RegisterContext* ctx, const TrigConstants& c,
                                                      float x) {
    set_fpr_f32(ctx, 12, x);
    const float r = sine(rdram, c, x);
    set_result_f32(ctx, r);
    return r;
}
__attribute__((always_inline)) inline float cosf_game(uint8_t* rdram, RegisterContext* ctx, const TrigConstants& c,
                                                      float x) {
    set_fpr_f32(ctx, 12, x);
    const float r = cosine(rdram, c, x);
    set_result_f32(ctx, r);
    return r;
}
float sinf_game(uint8_t* rdram, RegisterContext* ctx, float x) {
    return sinf_game(rdram, ctx, trig_constants(rdram, kSinTable), x);
}
float cosf_game(uint8_t* rdram, RegisterContext* ctx, float x) {
    return cosf_game(rdram, ctx, trig_constants(rdram, kCosTable), x);
}
float sqrtf_game(uint8_t* rdram, RegisterContext* ctx, float x) { return call_f32(rdram, ctx, gu_sqrtf, x); }

uint32_t elem(uint32_t mtx, unsigned i, unsigned j) { return mtx + 16u * i + 4u * j; }
float get(const uint8_t* rdram, uint32_t mtx, unsigned i, unsigned j) { return rdram_read_f32(rdram, elem(mtx, i, j)); }
void put(uint8_t* rdram, uint32_t mtx, unsigned i, unsigned j, float v) { rdram_write_f32(rdram, elem(mtx, i, j), v); }
// A whole float matrix, row by row: RDRAM keeps each word in host order, so where the 64 bytes do
// not wrap past the end of the address space the words go at fixed offsets from one pointer.
__attribute__((always_inline)) inline void put_matrix(uint8_t* rdram, uint32_t mtx, const float v[16]) {
    if (rdram_offset(mtx) <= 0xFFFFFFC0u) [[likely]] {
        uint8_t* host = rdram + rdram_offset(mtx);
#pragma GCC unroll 16
        for (unsigned k = 0; k < 16; ++k) std::memcpy(host + 4u * k, &v[k], 4);
        return;
    }
    for (unsigned k = 0; k < 16; ++k) rdram_write_f32(rdram, mtx + 4u * k, v[k]);
}
void ident(uint8_t* rdram, RegisterContext* ctx, uint32_t mtx) { call(rdram, ctx, gu_mtx_ident_f, {mtx}); }

void scale_all(uint8_t* rdram, uint32_t m, float scale) {
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) put(rdram, m, i, j, get(rdram, m, i, j) * scale);
}

// (x, y, z) scaled by k = num / len, the division in double precision rounded to single.
void normalize_by(uint8_t* rdram, RegisterContext* ctx, float v[3], double num) {
    const float len = sqrtf_game(rdram, ctx, (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    const float k = float(num / double(len));
    for (int i = 0; i < 3; ++i) v[i] = v[i] * k;
}

struct Angles {
    float sin_r, cos_r, sin_p, cos_p, sin_h, cos_h;
};
// The sine and cosine are functions of the argument's bits and the constants alone, so an angle
// equal to one before it (mostly 0: an axis that does not turn) takes that one's pair; the
// registers end as the last calls leave them (f12 the heading, f0 its cosine).
__attribute__((always_inline)) inline Angles angle_terms(uint8_t* rdram, RegisterContext* ctx, float r, float p,
                                                         float h) {
    Angles a;
    const TrigConstants sc = trig_constants(rdram, kSinTable), cc = trig_constants(rdram, kCosTable);
    const uint32_t rb = f32_bits(r), pb = f32_bits(p), hb = f32_bits(h);
    a.sin_r = sine(rdram, sc, r);
    a.cos_r = cosine(rdram, cc, r);
    if (pb == rb) {
        a.sin_p = a.sin_r, a.cos_p = a.cos_r;
    } else {
        a.sin_p = sine(rdram, sc, p);
        a.cos_p = cosine(rdram, cc, p);
    }
    if (hb == pb) {
        a.sin_h = a.sin_p, a.cos_h = a.cos_p;
    } else if (hb == rb) {
        a.sin_h = a.sin_r, a.cos_h = a.cos_r;
    } else {
        a.sin_h = sine(rdram, sc, h);
        a.cos_h = cosine(rdram, cc, h);
    }
    set_fpr_f32(ctx, 12, h);
    set_result_f32(ctx, a.cos_h);
    return a;
}

// The upper 3x3 block shared by the rotation and position builders.
__attribute__((always_inline)) inline void rotation_block(const Angles& a, float out[3][3]) {
    out[0][0] = a.cos_h * a.cos_p;
    out[0][1] = a.sin_h * a.cos_p;
    out[0][2] = -a.sin_p;
    out[1][0] = (a.sin_r * a.sin_p) * a.cos_h - a.cos_r * a.sin_h;
    out[1][1] = (a.sin_r * a.sin_p) * a.sin_h + a.cos_h * a.cos_r;
    out[1][2] = a.sin_r * a.cos_p;
    out[2][0] = a.sin_r * a.sin_h + (a.cos_r * a.sin_p) * a.cos_h;
    out[2][1] = (a.cos_r * a.sin_p) * a.sin_h - a.cos_h * a.sin_r;
    out[2][2] = a.cos_r * a.cos_p;
}

// A fixed-point entry: the float builder fills a 64-byte matrix in this routine's stack frame
// (its own arguments 2 onward passed on), then the result is converted into argument 1.
void build_fixed(uint8_t* rdram, RegisterContext* ctx, const Routine& builder, unsigned arg_count) {
    const uint32_t out = arg_u32(rdram, ctx, 0);
    uint32_t args[10];
    for (unsigned i = 1; i < arg_count; ++i) args[i] = arg_u32(rdram, ctx, i);

    const uint32_t stack_args = arg_count > 4 ? arg_count - 4 : 0;
    const uint32_t args_area = (0x10u + 4u * stack_args + 7u) & ~7u;
    const StackFrame frame(ctx, args_area + 64u);
    const uint32_t tmp = frame.at(args_area);

    args[0] = tmp;
    for (unsigned i = 0; i < arg_count; ++i) {
        if (i < 4)
            set_gpr_u32(ctx, reg::a0 + i, args[i]);
        else
            rdram_write_u32(rdram, frame.at(0x10u + 4u * (i - 4u)), args[i]);
    }
    call(rdram, ctx, builder);
    call(rdram, ctx, gu_mtx_f2l, {tmp, out});
}
} // namespace

void sdk::gu_sinf::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, sine(rdram, trig_constants(rdram, kSinTable), fpr_f32(ctx, 12)));
}

void sdk::gu_cosf::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_f32(ctx, cosine(rdram, trig_constants(rdram, kCosTable), fpr_f32(ctx, 12)));
}

void sdk::gu_perspective_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const uint32_t norm_addr = arg_u32(rdram, ctx, 1);
    const float fovy = arg_f32(rdram, ctx, 2), aspect = arg_f32(rdram, ctx, 3);
    const float near_z = arg_f32(rdram, ctx, 4), far_z = arg_f32(rdram, ctx, 5), scale = arg_f32(rdram, ctx, 6);

    ident(rdram, ctx, m);
    const float h = float(double(fovy) * read_f64(rdram, data::perspective_deg_to_rad)) / 2.0f;
    const float cot = cosf_game(rdram, ctx, h) / sinf_game(rdram, ctx, h);
    put(rdram, m, 0, 0, cot / aspect);
    put(rdram, m, 1, 1, cot);
    put(rdram, m, 2, 2, (near_z + far_z) / (near_z - far_z));
    put(rdram, m, 2, 3, -1.0f);
    put(rdram, m, 3, 2, ((2.0f * near_z) * far_z) / (near_z - far_z));
    put(rdram, m, 3, 3, 0.0f);
    scale_all(rdram, m, scale);

    if (norm_addr != 0) {
        const float s = near_z + far_z;
        uint16_t norm = 0xFFFF;
        if (!std::isnan(s) && double(s) > 2.0) {
            // s > 2 keeps the quotient below 65536; a huge s truncates to 0, stored as 1.
            const uint16_t low = uint16_t(uint32_t(mips_trunc_w(131072.0 / double(s))));
            norm = low != 0 ? low : 1;
        }
        rdram_write_u16(rdram, norm_addr, norm);
    }
}

void sdk::gu_look_at_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float eye[3] = {arg_f32(rdram, ctx, 1), arg_f32(rdram, ctx, 2), arg_f32(rdram, ctx, 3)};
    const float at[3] = {arg_f32(rdram, ctx, 4), arg_f32(rdram, ctx, 5), arg_f32(rdram, ctx, 6)};
    const float up[3] = {arg_f32(rdram, ctx, 7), arg_f32(rdram, ctx, 8), arg_f32(rdram, ctx, 9)};

    ident(rdram, ctx, m);
    float l[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    normalize_by(rdram, ctx, l, -1.0); // now points from the target toward the eye
    float r[3] = {up[1] * l[2] - up[2] * l[1], up[2] * l[0] - up[0] * l[2], up[0] * l[1] - up[1] * l[0]};
    normalize_by(rdram, ctx, r, 1.0);
    float u[3] = {l[1] * r[2] - l[2] * r[1], l[2] * r[0] - l[0] * r[2], l[0] * r[1] - l[1] * r[0]};
    normalize_by(rdram, ctx, u, 1.0);

    const float* cols[3] = {r, u, l};
    for (unsigned j = 0; j < 3; ++j) {
        const float* c = cols[j];
        for (unsigned i = 0; i < 3; ++i) put(rdram, m, i, j, c[i]);
        put(rdram, m, 3, j, -((eye[0] * c[0] + eye[1] * c[1]) + eye[2] * c[2]));
    }
    for (unsigned i = 0; i < 3; ++i) put(rdram, m, i, 3, 0.0f);
    put(rdram, m, 3, 3, 1.0f);
}

void sdk::gu_ortho_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float left = arg_f32(rdram, ctx, 1), right = arg_f32(rdram, ctx, 2);
    const float bottom = arg_f32(rdram, ctx, 3), top = arg_f32(rdram, ctx, 4);
    const float near_z = arg_f32(rdram, ctx, 5), far_z = arg_f32(rdram, ctx, 6), scale = arg_f32(rdram, ctx, 7);

    ident(rdram, ctx, m);
    put(rdram, m, 0, 0, 2.0f / (right - left));
    put(rdram, m, 1, 1, 2.0f / (top - bottom));
    put(rdram, m, 2, 2, -2.0f / (far_z - near_z));
    put(rdram, m, 3, 0, -(left + right) / (right - left));
    put(rdram, m, 3, 1, -(top + bottom) / (top - bottom));
    put(rdram, m, 3, 2, -(far_z + near_z) / (far_z - near_z));
    put(rdram, m, 3, 3, 1.0f);
    scale_all(rdram, m, scale);
}

// Turns local z into the reversed direction, combined with a turn by the angle.
void sdk::gu_align_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float angle = arg_f32(rdram, ctx, 1);
    const uint32_t dir_bits[3] = {arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3), arg_u32(rdram, ctx, 4)};

    rdram_write_u32(rdram, data::align_factor, rdram_read_u32(rdram, data::align_deg_to_rad));

    // gu_normalize works through addresses, so the copies live in this routine's stack frame.
    float x, y, z;
    {
        const StackFrame frame(ctx, 0x20u);
        const uint32_t local = frame.at(0x10u);
        for (unsigned i = 0; i < 3; ++i) rdram_write_u32(rdram, local + 4u * i, dir_bits[i]);
        call(rdram, ctx, gu_normalize, {local, local + 4u, local + 8u});
        x = rdram_read_f32(rdram, local), y = rdram_read_f32(rdram, local + 4u), z = rdram_read_f32(rdram, local + 8u);
    }

    const float a = angle * rdram_read_f32(rdram, data::align_factor);
    const float sa = sinf_game(rdram, ctx, a);
    const float ca = cosf_game(rdram, ctx, a);
    const float h = sqrtf_game(rdram, ctx, z * z + x * x);
    ident(rdram, ctx, m);
    if (h == 0.0f) return; // a direction along y keeps the identity

    const float hi = 1.0f / h;
    const float rows[4][4] = {
        {((-z) * ca - x * (sa * y)) * hi, sa * h, (ca * x - z * (y * sa)) * hi, 0.0f},
        {(sa * z - x * (y * ca)) * hi, ca * h, (x * (-sa) - (y * ca) * z) * hi, 0.0f},
        {-x, -y, -z, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) put(rdram, m, i, j, rows[i][j]);
}

// Roll, pitch and heading in degrees.
void sdk::gu_rotate_rpy_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float roll = arg_f32(rdram, ctx, 1), pitch = arg_f32(rdram, ctx, 2), heading = arg_f32(rdram, ctx, 3);
    const float k = rdram_read_f32(rdram, data::rpy_deg_to_rad);
    rdram_write_f32(rdram, data::rpy_factor, k);
    const Angles a = angle_terms(rdram, ctx, k * roll, pitch * k, heading * k);

    ident(rdram, ctx, m);
    float block[3][3];
    rotation_block(a, block);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) put(rdram, m, i, j, block[i][j]);
}

// The rotation times a uniform scale, then the translation; every element written.
void sdk::gu_position_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float roll = arg_f32(rdram, ctx, 1), pitch = arg_f32(rdram, ctx, 2), heading = arg_f32(rdram, ctx, 3);
    const float s = arg_f32(rdram, ctx, 4);
    const float x = arg_f32(rdram, ctx, 5), y = arg_f32(rdram, ctx, 6), z = arg_f32(rdram, ctx, 7);
    const float k = rdram_read_f32(rdram, data::position_deg_to_rad);
    rdram_write_f32(rdram, data::position_factor, k);
    const Angles a = angle_terms(rdram, ctx, k * roll, pitch * k, heading * k);

    float b[3][3];
    rotation_block(a, b);
    const float out[16] = {b[0][0] * s, b[0][1] * s, b[0][2] * s, 0.0f, b[1][0] * s, b[1][1] * s, b[1][2] * s, 0.0f,
                           b[2][0] * s, b[2][1] * s, b[2][2] * s, 0.0f, x,           y,           z,           1.0f};
    put_matrix(rdram, m, out);
}

void sdk::gu_mtx_ident::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_mtx_ident_f, 1); }

// Identity, then the translation row, then the conversion.
void sdk::gu_translate::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_translate_f, 4); }

void sdk::gu_scale::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_scale_f, 4); }

void sdk::gu_perspective::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_perspective_f, 7); }

void sdk::gu_look_at::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_look_at_f, 10); }

void sdk::gu_ortho::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_ortho_f, 8); }

void sdk::gu_align::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_align_f, 5); }

void sdk::gu_rotate_rpy::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_rotate_rpy_f, 4); }

void sdk::gu_position::body(uint8_t* rdram, RegisterContext* ctx) { build_fixed(rdram, ctx, gu_position_f, 8); }
