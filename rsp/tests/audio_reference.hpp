// Straight transcriptions of the synthesis formulas on host arrays, used as golden models for
// the microcode (which works on DMEM, eight lanes at a time).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace rsp_ref {

// Computes with plain integer arithmetic what ADPCM decoding, resampling, envelope mixing and pole
// filtering must yield, sample by sample. History, phase and ramps come in as arguments and
// nothing is kept between calls, though envmix mixes into the caller's buses. The ADPCM and pole
// filters work in rows of eight, and the last two outputs of a row drive the next. Their sums are
// built in 64 bits, cut to 32 by wrap32 and only then shifted and saturated, so an overflow flips
// the sign as it would in a 32-bit accumulator.
inline int16_t sat(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

using Book = std::array<int16_t, 16>; // book1 = [0..7], book2 = [8..15]

// 16 history samples followed by 16 per frame (9 bytes each).
inline std::vector<int16_t> adpcm(const std::array<int16_t, 16>& history, const std::vector<uint8_t>& frames,
                                  const std::vector<Book>& books, size_t nframes) {
    std::vector<int16_t> out(history.begin(), history.end());
    for (size_t f = 0; f < nframes; ++f) {
        const uint8_t* fr = &frames[9 * f];
        int s = fr[0] >> 4;
        const Book& book = books[fr[0] & 0xF];
        int r[16];
        for (int j = 0; j < 16; ++j) {
            int nib = (j & 1) ? (fr[1 + j / 2] & 0xF) : (fr[1 + j / 2] >> 4);
            if (nib >= 8) nib -= 16;
            // Shifts above 12 act as 12, which keeps a residual within 16 bits: nibble 7 gives
            // 28672 and -8 gives -32768.
            r[j] = nib * (1 << std::min(s, 12));
        }
        for (int h = 0; h < 2; ++h) {
            int64_t l1 = out[out.size() - 2], l2 = out[out.size() - 1];
            int16_t y[8];
            for (int i = 0; i < 8; ++i) {
                int64_t sum = 2048LL * r[8 * h + i] + book[i] * l1 + book[8 + i] * l2;
                // Earlier residuals of the row, not earlier outputs, carry the recursion: in the
                // first row, i = 2 adds book[8] * r[1] + book[9] * r[0].
                for (int k = 0; k < i; ++k) sum += int64_t(book[8 + k]) * r[8 * h + i - 1 - k];
                y[i] = sat(wrap32(sum) >> 11);
            }
            out.insert(out.end(), y, y + 8);
        }
    }
    return out;
}

struct ResampleResult {
    std::vector<int16_t> out;
    size_t pos;
    uint32_t acc;
};
inline ResampleResult resample(const std::vector<int16_t>& stream, uint32_t acc, uint32_t pitch, size_t nout,
                               const std::vector<std::array<int16_t, 4>>& table) {
    ResampleResult r{{}, 0, acc};
    for (size_t j = 0; j < nout; ++j) {
        // acc must stay below 0x10000, so that its top six bits pick one of 64 table rows.
        const auto& c = table[r.acc >> 10];
        int16_t p[4];
        for (int t = 0; t < 4; ++t) p[t] = sat((2LL * stream[r.pos + t] * c[t] + 0x8000) >> 16);
        // Each pair saturates before the final sum, so the grouping matters: 30000, 10000, -20000,
        // 0 gives 32767 - 20000 = 12767, not 20000.
        r.out.push_back(sat(int64_t(sat(p[0] + p[1])) + sat(p[2] + p[3])));
        // Pitch 0x8000 adds 0x10000, which is exactly one input sample per output.
        r.acc += 2 * pitch;
        r.pos += r.acc >> 16;
        r.acc &= 0xFFFF;
    }
    return r;
}

struct Ramp {
    int32_t value;
    int16_t target;
    int32_t rate;
};
// Limits only the high half and keeps the low half. A rate of 1.0 (0x10000) or more compares
// unsigned, so a negative value counts as above a positive target and drops to it at once; smaller
// and negative rates compare signed.
inline void clamp_towards(Ramp& r) {
    uint16_t hi = uint16_t(uint32_t(r.value) >> 16);
    if (r.rate >= 0x10000)
        hi = uint16_t(std::min<uint32_t>(hi, uint16_t(r.target)));
    else
        hi = uint16_t(std::max<int32_t>(int16_t(hi), r.target));
    r.value = int32_t((uint32_t(hi) << 16) | (uint32_t(r.value) & 0xFFFF));
}
struct EnvMix {
    Ramp side[2];
    int16_t dry, wet;
};
// buses: left dry, right dry, left wet, right wet; returns the state after the call.
inline EnvMix envmix(EnvMix st, bool init, bool aux, uint32_t count, int16_t weight, const std::vector<int16_t>& in,
                     std::vector<int16_t> (&buses)[4]) {
    if (init)
        for (Ramp& r : st.side) clamp_towards(r);
    size_t blocks = std::max<size_t>(init ? 2 : 1, (count + 15) / 16);
    for (size_t b = 0; b < blocks; ++b) {
        // With init the first block plays at the starting volume; the rate applies from the second
        // block on.
        if (!(init && b == 0)) {
            for (Ramp& r : st.side) {
                int64_t v = (int64_t(r.value) * r.rate) >> 16;
                if (v > INT32_MAX) v = INT32_MAX;
                if (v < INT32_MIN) v = INT32_MIN;
                r.value = int32_t(v);
                clamp_towards(r);
            }
        }
        for (int s = 0; s < 2; ++s) {
            int64_t v = int16_t(uint32_t(st.side[s].value) >> 16);
            int16_t g[2] = {sat((2 * v * st.dry + 0x8000) >> 16), sat((2 * v * st.wet + 0x8000) >> 16)};
            for (int w = 0; w < (aux ? 2 : 1); ++w) {
                std::vector<int16_t>& bus = buses[s + 2 * w];
                for (size_t k = 8 * b; k < 8 * b + 8; ++k)
                    bus[k] = sat((2LL * bus[k] * weight + 0x8000 + 2LL * in[k] * g[w]) >> 16);
            }
        }
    }
    return st;
}

// Returns the filtered samples; l1, l2 carry the filter state.
inline std::vector<int16_t> pole(int16_t gain, const std::array<int16_t, 8>& h1, const std::array<int16_t, 8>& h2,
                                 int16_t l1, int16_t l2, const std::vector<int16_t>& x, uint32_t count) {
    std::vector<int16_t> y;
    // Keeps the fraction of gain / 0x4000 as 16 bits: 0x7000 gives 0xC000, or three quarters,
    // while 0x4000 gives 0 and removes the in-row term.
    uint32_t u = uint32_t(4 * int32_t(gain)) & 0xFFFF;
    int64_t h2s[8];
    for (int k = 0; k < 8; ++k) h2s[k] = (int64_t(h2[k]) * u) >> 16;
    for (size_t b = 0; b < (count + 15) / 16; ++b) {
        const int16_t* xb = &x[8 * b];
        for (int i = 0; i < 8; ++i) {
            int64_t sum = int64_t(gain) * xb[i] + int64_t(h1[i]) * l1 + int64_t(h2[i]) * l2;
            for (int k = 0; k < i; ++k) sum += h2s[k] * xb[i - 1 - k];
            y.push_back(sat(wrap32(sum) >> 14));
        }
        l1 = y[y.size() - 2];
        l2 = y[y.size() - 1];
    }
    return y;
}

} // namespace rsp_ref
