/*
 * Builds a sparse image of main data, byte by byte, and hands it either to a synthetic cartridge
 * as words or to a memory harness as single bytes. The wide writers split their value down to u8
 * in big-endian order, and the add_ functions use them to put constants at fixed addresses. Calls
 * that add data must come before apply or plant, since those two just read what has been gathered
 * so far.
 */
#include "zarn_test/main_data.hpp"

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <vector>

#include "zarn_test/audio_ucode_image.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace zarn_test {

namespace {
constexpr uint32_t kUcodeData = 0x80048DA0;

// The equal-power gain of pan or effect mix p: 32767 cos(p / 127 x pi / 2).
int16_t eq_power(int p) { return int16_t(std::lround(32767.0 * std::cos(double(p) / 127.0 * std::numbers::pi / 2))); }
} // namespace

void MainData::u16(uint32_t a, uint16_t v) {
    u8(a, uint8_t(v >> 8));
    u8(a + 1, uint8_t(v));
}
void MainData::u32(uint32_t a, uint32_t v) {
    u16(a, uint16_t(v >> 16));
    u16(a + 2, uint16_t(v));
}
void MainData::f32(uint32_t a, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    u32(a, u);
}
// The bits are copied unconverted, high word first: 1.0 becomes 0x3FF00000 at a and 0 at a + 4.
void MainData::f64(uint32_t a, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    u32(a, uint32_t(u >> 32));
    u32(a + 4, uint32_t(u));
}

// Merges bytes into aligned words before handing them over; the byte at offset 1 of a word is
// shifted by 16. Bytes of a touched word that were never set go out as zero.
void MainData::apply(SyntheticCart& cart) const {
    std::map<uint32_t, uint32_t> words;
    for (const auto& [a, v] : bytes_) words[a & ~3u] |= uint32_t(v) << (8 * (3 - (a & 3)));
    for (const auto& [a, w] : words) cart.main_word(a, w);
}

void MainData::plant(RdramHarness& h) const {
    for (const auto& [a, v] : bytes_) h.write_u8(a, v);
}

void add_audio_library_constants(MainData& d) {
    d.f64(0x800406E0, 1e6); // microseconds per second
    d.f64(0x800406E8, 1e6);
    d.f64(0x80040AD8, 1.99996); // resampler ratio limits
    d.f32(0x80040AE0, 1.99996f);
    // The logarithms run from -1 at j = 0 to about -0.093 at j = 7.
    for (int j = 0; j < 8; ++j) d.f64(0x800400E0 + 8 * uint32_t(j), std::log2((8 + j) / 16.0));
    d.f64(0x80040AF0, std::log(2.0));
    d.f64(0x80040AF8, 65536.0);
    for (int p = 0; p < 128; ++p) d.u16(0x8003FFE0 + 2 * uint32_t(p), uint16_t(eq_power(p)));
    d.f32(0x80040684, 500000.0f);                    // default tempo
    d.f32(0x80040A80, float(std::exp2(1.0 / 1200))); // one cent up and down
    d.f32(0x80040A84, float(std::exp2(-1.0 / 1200)));
    d.f64(0x800406A0, 2147483647.0);
    d.f64(0x800406D0, 0.0001);
    d.f32(0x800406D8, 1e-7f);
    d.f64(0x80040AA8, 1000.0);
    // The effect of type 1: one section whose output is not added back (gain 0).
    const uint32_t fx[] = {1, 2048, 0, 1000, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < std::size(fx); ++i) d.u32(0x8003FE50 + 4 * i, fx[i]);
}

void add_audio_ucode_data(MainData& d) {
    const std::vector<uint8_t> image = audio_ucode::data_image();
    for (uint32_t i = 0; i < image.size(); ++i) d.u8(kUcodeData + i, image[i]);
}

void add_math_constants(MainData& d) {
    constexpr double kPi = 3.141592653589793, kQuarter = kPi / 2, kDeg = kPi / 180.0;
    d.f64(0x80040250, kQuarter);
    d.f64(0x80040258, -kQuarter);
    d.f32(0x80040260, float(kPi));
    d.f64(0x80040268, kQuarter);
    d.f64(0x80040270, kQuarter);
    d.f32(0x8002DF60, float(kDeg));
    d.f64(0x800406F0, kDeg);
    for (uint32_t a : {0x80040700u, 0x80040710u, 0x80040720u}) d.f32(a, float(kDeg));
    const double terms[4] = {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
    // Pi is split into its float rounding and the remainder, about -8.74e-8, so a multiple of pi
    // can be subtracted in two steps with little loss.
    const double pi_hi = double(float(kPi));
    for (uint32_t base : {0x80040738u, 0x80040788u}) {
        for (uint32_t i = 0; i < 4; ++i) d.f64(base + 8 * i, terms[i]);
        d.f64(base + 0x20, 1.0 / kPi);
        d.f64(base + 0x28, pi_hi);
        d.f64(base + 0x30, kPi - pi_hi);
    }
}

void add_motion_constants(MainData& d) {
    d.f64(0x800402C0, 180.0);
    d.f64(0x800402C8, 360.0);
    d.f64(0x800402D0, -180.0);
    d.f64(0x800402D8, 360.0);
    d.f64(0x80040300, 360.0 / 1024);
    d.f64(0x800402E8, 360.0 / 4096);
    d.f64(0x800402E0, 4096.0 / 1024);
}

} // namespace zarn_test
