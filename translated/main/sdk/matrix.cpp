// The float matrix (16 big-endian floats, row-major) and the microcode's fixed-point matrix
// (integer halves, then fraction halves), their conversions and the basic float operations.
#include <cmath>

#include "sdk.hpp"

using namespace sdk;

namespace {
// The fixed-point format has 16 fraction bits, so values are scaled by 2^16: 1.5 becomes
// 0x00018000, integer half 0x0001 and fraction half 0x8000.
constexpr float kFixedScale = 65536.0f;

// Row i starts 16 bytes after the one before, so [3][1] is at mtx + 52. Both indices must be 0..3;
// nothing checks them.
uint32_t elem(uint32_t mtx, unsigned i, unsigned j) { return mtx + 16u * i + 4u * j; }
float get(const uint8_t* rdram, uint32_t mtx, unsigned i, unsigned j) { return rdram_read_f32(rdram, elem(mtx, i, j)); }
void put(uint8_t* rdram, uint32_t mtx, unsigned i, unsigned j, float v) { rdram_write_f32(rdram, elem(mtx, i, j), v); }

// gu_mtx_ident_f takes its matrix from a0, so callers fetch their own arguments before they come
// here.
void ident(uint8_t* rdram, RegisterContext* ctx, uint32_t mtx) { call(rdram, ctx, gu_mtx_ident_f, {mtx}); }
} // namespace

// A product outside s32 (or NaN) becomes 0x80000000.
void sdk::gu_mtx_f2l::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = gpr_u32(ctx, reg::a0);
    const uint32_t dst = gpr_u32(ctx, reg::a1);
    for (unsigned i = 0; i < 4; ++i) {
        // Two neighbours per pass, since each output word packs two 16-bit halves. The matrices
        // must not overlap: the first fraction word goes to dst + 32, where an in-place source
        // would still hold its unread third row.
        for (unsigned j = 0; j < 4; j += 2) {
            const uint32_t e1 = uint32_t(mips_trunc_w(get(rdram, src, i, j) * kFixedScale));
            const uint32_t e2 = uint32_t(mips_trunc_w(get(rdram, src, i, j + 1) * kFixedScale));
            // For the pair 1.0 and 0.5, e1 is 0x00010000 and e2 is 0x00008000, which gives the
            // integer word 0x00010000 and the fraction word 0x00008000.
            rdram_write_u32(rdram, dst + 8u * i + 2u * j, (e1 & 0xFFFF0000u) | (e2 >> 16));
            rdram_write_u32(rdram, dst + 32u + 8u * i + 2u * j, (e1 << 16) | (e2 & 0xFFFFu));
        }
    }
}

void sdk::gu_mtx_l2f::body(uint8_t* rdram, RegisterContext* ctx) {
    // The destination comes first here, the reverse of gu_mtx_f2l.
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    const uint32_t src = gpr_u32(ctx, reg::a1);
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            // Byte offset of the element's halfword in either half: [2][1] gives 18, so its
            // integer part is at src + 18 and its fraction at src + 50.
            const uint32_t k = 2u * (4u * i + j);
            // The halves are joined unsigned and only then read as signed: 0xFFFF and 0x8000 make
            // 0xFFFF8000, which is -32768 and so -0.5.
            const int32_t v =
                int32_t((uint32_t(rdram_read_u16(rdram, src + k)) << 16) | rdram_read_u16(rdram, src + 32u + k));
            put(rdram, dst, i, j, float(v) / kFixedScale); // int to float in the current rounding mode
        }
    }
}

void sdk::gu_mtx_ident_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) put(rdram, m, i, j, i == j ? 1.0f : 0.0f);
}

void sdk::gu_translate_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float x = arg_f32(rdram, ctx, 1), y = arg_f32(rdram, ctx, 2), z = arg_f32(rdram, ctx, 3);
    ident(rdram, ctx, m);
    // The offsets go in the fourth row, which gu_mtx_xfm_f adds to its result unscaled.
    put(rdram, m, 3, 0, x);
    put(rdram, m, 3, 1, y);
    put(rdram, m, 3, 2, z);
}

void sdk::gu_scale_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float x = arg_f32(rdram, ctx, 1), y = arg_f32(rdram, ctx, 2), z = arg_f32(rdram, ctx, 3);
    ident(rdram, ctx, m);
    put(rdram, m, 0, 0, x);
    put(rdram, m, 1, 1, y);
    put(rdram, m, 2, 2, z);
    put(rdram, m, 3, 3, 1.0f);
}

// The fourth column is never read.
void sdk::gu_mtx_xfm_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = arg_u32(rdram, ctx, 0);
    const float x = arg_f32(rdram, ctx, 1), y = arg_f32(rdram, ctx, 2), z = arg_f32(rdram, ctx, 3);
    const uint32_t out[3] = {arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5), arg_u32(rdram, ctx, 6)};
    for (unsigned j = 0; j < 3; ++j) {
        // A row vector times column j. The grouping of the additions fixes the rounding, so
        // regrouping them can change the last bit.
        const float v =
            ((x * get(rdram, m, 0, j) + y * get(rdram, m, 1, j)) + z * get(rdram, m, 2, j)) + get(rdram, m, 3, j);
        rdram_write_f32(rdram, out[j], v);
    }
}

// The result may be a or b, so all sixteen sums are formed before any is stored.
void sdk::gu_mtx_cat_f::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    const uint32_t b = gpr_u32(ctx, reg::a1);
    const uint32_t r = gpr_u32(ctx, reg::a2);
    float tmp[4][4];
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            float sum = 0.0f;
            // Row i of a by column j of b: transforming by the result applies a first, then b.
            for (unsigned k = 0; k < 4; ++k) sum += get(rdram, a, i, k) * get(rdram, b, k, j);
            tmp[i][j] = sum;
        }
    }
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) put(rdram, r, i, j, tmp[i][j]);
}

// A zero vector becomes three NaNs.
void sdk::gu_normalize::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t px = gpr_u32(ctx, reg::a0);
    const uint32_t py = gpr_u32(ctx, reg::a1);
    const uint32_t pz = gpr_u32(ctx, reg::a2);
    const float x = rdram_read_f32(rdram, px), y = rdram_read_f32(rdram, py), z = rdram_read_f32(rdram, pz);
    const float len = call_f32(rdram, ctx, gu_sqrtf, (x * x + y * y) + z * z);
    // Multiplying by a reciprocal can differ in the last bit from dividing each component. For a
    // zero vector inv is infinite, and zero times infinity is NaN.
    const float inv = 1.0f / len;
    rdram_write_f32(rdram, px, x * inv);
    rdram_write_f32(rdram, py, y * inv);
    rdram_write_f32(rdram, pz, z * inv);
}

// Correctly rounded; negative or NaN gives NaN.
void sdk::gu_sqrtf::body(uint8_t*, RegisterContext* ctx) { set_result_f32(ctx, std::sqrt(fpr_f32(ctx, 12))); }
