// The eight-lane sample loops of the audio microcode, in two forms: plain per-sample code
// (the reference) and SSE2. Both work on DMEM in place, one 8-sample block per call, so they
// agree even when buffers overlap.
#pragma once

#include <algorithm>
#include <cstdint>

#include "zarn/rsp.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rsp::detail {

using zarn::dmem_s16;
using zarn::set_dmem_u16;

inline int16_t sat16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// y[i] = sat(S_i >> shift) with S_i = d x[i] + c1[i] l1 + c2[i] l2 + sum_{k<i} q[k] x[i-1-k],
// taken modulo 2^32: the ADPCM predictor and the pole filter share this shape.
struct FilterCoefs {
    int16_t d;
    int16_t q[8];
    int16_t c1[8];
    int16_t c2[8];
    int shift;
};

struct ScalarKernels {
    struct Filter {
        FilterCoefs c;
    };
    static void prepare(Filter& f, const FilterCoefs& c) { f.c = c; }
    static void run8(const Filter& f, const int16_t x[8], int16_t l1, int16_t l2, int16_t y[8]) {
        const FilterCoefs& c = f.c;
        for (int i = 0; i < 8; ++i) {
            uint32_t s =
                uint32_t(int32_t(c.d) * x[i]) + uint32_t(int32_t(c.c1[i]) * l1) + uint32_t(int32_t(c.c2[i]) * l2);
            for (int k = 0; k < i; ++k) s += uint32_t(int32_t(c.q[k]) * x[i - 1 - k]);
            y[i] = sat16(int32_t(s) >> c.shift);
        }
    }
    static void load8(const uint8_t* dm, uint32_t a, int16_t x[8]) {
        for (int i = 0; i < 8; ++i) x[i] = dmem_s16(dm, a + 2 * i);
    }
    static void store8(uint8_t* dm, uint32_t a, const int16_t y[8]) {
        for (int i = 0; i < 8; ++i) set_dmem_u16(dm, a + 2 * i, uint16_t(y[i]));
    }
    // dst = sat((2 dst C + 0x8000 + 2 src g) >> 16), lane by lane.
    static void mix8(uint8_t* dm, uint32_t dst, uint32_t src, int16_t c, int16_t g) {
        int16_t s[8], d[8];
        load8(dm, src, s);
        load8(dm, dst, d);
        for (int i = 0; i < 8; ++i) d[i] = sat16((2 * int64_t(d[i]) * c + 0x8000 + 2 * int64_t(s[i]) * g) >> 16);
        store8(dm, dst, d);
    }
    // Four-tap interpolation: y[i] = sat(sat(p0 + p1) + sat(p2 + p3)), p_t = the rounded product
    // of sample tap[i] + 2t and coefficient entry[i] + 2t.
    static void resample8(const uint8_t* dm, const uint32_t tap[8], const uint32_t entry[8], int16_t y[8]) {
        for (int i = 0; i < 8; ++i) {
            int32_t p[4];
            for (int t = 0; t < 4; ++t) {
                int32_t s = dmem_s16(dm, tap[i] + 2 * t), c = dmem_s16(dm, entry[i] + 2 * t);
                p[t] = sat16((s * c + 0x4000) >> 15); // == (2 s c + 0x8000) >> 16
            }
            y[i] = sat16(int32_t(sat16(p[0] + p[1])) + sat16(p[2] + p[3]));
        }
    }
    static void interleave8(uint8_t* dm, uint32_t out, uint32_t left, uint32_t right) {
        int16_t l[8], r[8], o[16];
        load8(dm, left, l);
        load8(dm, right, r);
        for (int j = 0; j < 8; ++j) {
            o[2 * j] = l[j];
            o[2 * j + 1] = r[j];
        }
        store8(dm, out, o);
        store8(dm, out + 16, o + 8);
    }
};

#if defined(__SSE2__)
struct SseKernels {
    // A 16-byte block can be used as host memory when it is word-aligned and does not wrap: its
    // eight samples then sit in the lanes 1, 0, 3, 2, 5, 4, 7, 6, the same for every such block.
    static bool direct(uint32_t a, uint32_t bytes = 16) {
        a &= zarn::kDmemMask;
        return (a & 3u) == 0 && a + bytes <= zarn::kDmemSize;
    }
    static __m128i swap_pairs(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1); }

    struct Filter {
        __m128i lo[5], hi[5]; // pairs of matrix columns for lanes 0-3 and 4-7; [4] = (c1, c2)
        __m128i shift;
    };
    static void prepare(Filter& f, const FilterCoefs& c) {
        // Column j of the matrix is (d, q0, q1, ...) moved down by j lanes.
        alignas(16) int16_t base[8] = {c.d, c.q[0], c.q[1], c.q[2], c.q[3], c.q[4], c.q[5], c.q[6]};
        __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(base));
        __m128i col[8] = {b,
                          _mm_slli_si128(b, 2),
                          _mm_slli_si128(b, 4),
                          _mm_slli_si128(b, 6),
                          _mm_slli_si128(b, 8),
                          _mm_slli_si128(b, 10),
                          _mm_slli_si128(b, 12),
                          _mm_slli_si128(b, 14)};
        for (int p = 0; p < 4; ++p) {
            f.lo[p] = _mm_unpacklo_epi16(col[2 * p], col[2 * p + 1]);
            f.hi[p] = _mm_unpackhi_epi16(col[2 * p], col[2 * p + 1]);
        }
        __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.c1));
        __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.c2));
        f.lo[4] = _mm_unpacklo_epi16(c1, c2);
        f.hi[4] = _mm_unpackhi_epi16(c1, c2);
        f.shift = _mm_cvtsi32_si128(c.shift);
    }
    static __m128i pair(int16_t a, int16_t b) {
        return _mm_set1_epi32(int32_t(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
    }
    // Every term is a 16 x 16-bit product and pmaddwd wraps like the 32-bit sum it stands for.
    static void run8(const Filter& f, const int16_t x[8], int16_t l1, int16_t l2, int16_t y[8]) {
        __m128i lo = _mm_madd_epi16(f.lo[4], pair(l1, l2));
        __m128i hi = _mm_madd_epi16(f.hi[4], pair(l1, l2));
        for (int p = 0; p < 4; ++p) {
            __m128i xp = pair(x[2 * p], x[2 * p + 1]);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(f.lo[p], xp));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(f.hi[p], xp));
        }
        lo = _mm_sra_epi32(lo, f.shift);
        hi = _mm_sra_epi32(hi, f.shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packs_epi32(lo, hi));
    }
    static void load8(const uint8_t* dm, uint32_t a, int16_t x[8]) {
        if (!direct(a)) return ScalarKernels::load8(dm, a, x);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dm + (a & zarn::kDmemMask)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x), swap_pairs(v));
    }
    static void store8(uint8_t* dm, uint32_t a, const int16_t y[8]) {
        if (!direct(a)) return ScalarKernels::store8(dm, a, y);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dm + (a & zarn::kDmemMask)), swap_pairs(v));
    }
    static void mix8(uint8_t* dm, uint32_t dst, uint32_t src, int16_t c, int16_t g) {
        // (2x + 0x8000) >> 16 == (x + 0x4000) >> 15; the 32-bit sum only overflows when both
        // factors are -32768.
        if (!direct(dst) || !direct(src) || (c == -32768 && g == -32768))
            return ScalarKernels::mix8(dm, dst, src, c, g);
        __m128i* dp = reinterpret_cast<__m128i*>(dm + (dst & zarn::kDmemMask));
        __m128i d = _mm_loadu_si128(dp);
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dm + (src & zarn::kDmemMask)));
        __m128i cg = pair(c, g);
        __m128i round = _mm_set1_epi32(0x4000);
        __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, s), cg), round), 15);
        __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, s), cg), round), 15);
        _mm_storeu_si128(dp, _mm_packs_epi32(lo, hi));
    }
    // Lanes 0-3 = the four samples from DMEM address a; lanes 4-7 are not used.
    static __m128i load4(const uint8_t* dm, uint32_t a) {
        a &= zarn::kDmemMask;
        uint32_t word = a & ~3u;
        if ((a & 1u) == 0 && word + 16 <= zarn::kDmemSize) {
            __m128i v = swap_pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dm + word)));
            return (a & 2u) ? _mm_srli_si128(v, 2) : v;
        }
        return _mm_setr_epi16(dmem_s16(dm, a), dmem_s16(dm, a + 2), dmem_s16(dm, a + 4), dmem_s16(dm, a + 6), 0, 0, 0,
                              0);
    }
    static void resample8(const uint8_t* dm, const uint32_t tap[8], const uint32_t entry[8], int16_t y[8]) {
        const __m128i round = _mm_set1_epi32(0x4000);
        for (int i = 0; i < 8; i += 2) {
            // Two outputs per vector: lanes 0-3 for output i, 4-7 for output i + 1.
            __m128i s = _mm_unpacklo_epi64(load4(dm, tap[i]), load4(dm, tap[i + 1]));
            __m128i c = _mm_unpacklo_epi64(load4(dm, entry[i]), load4(dm, entry[i + 1]));
            __m128i lo = _mm_mullo_epi16(s, c), hi = _mm_mulhi_epi16(s, c);
            __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 15);
            __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 15);
            __m128i p = _mm_packs_epi32(p0, p1);
            __m128i q = _mm_adds_epi16(p, _mm_srli_si128(p, 2));
            __m128i r = _mm_adds_epi16(q, _mm_srli_si128(q, 4));
            y[i] = int16_t(_mm_extract_epi16(r, 0));
            y[i + 1] = int16_t(_mm_extract_epi16(r, 4));
        }
    }
    static void interleave8(uint8_t* dm, uint32_t out, uint32_t left, uint32_t right) {
        if (!direct(out, 32) || !direct(left) || !direct(right))
            return ScalarKernels::interleave8(dm, out, left, right);
        __m128i l = swap_pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dm + (left & zarn::kDmemMask))));
        __m128i r = swap_pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dm + (right & zarn::kDmemMask))));
        // A word of the output holds (left << 16 | right): host lanes right, left.
        __m128i* op = reinterpret_cast<__m128i*>(dm + (out & zarn::kDmemMask));
        _mm_storeu_si128(op, _mm_unpacklo_epi16(r, l));
        _mm_storeu_si128(op + 1, _mm_unpackhi_epi16(r, l));
    }
};
#else
using SseKernels = ScalarKernels;
#endif

} // namespace rsp::detail
