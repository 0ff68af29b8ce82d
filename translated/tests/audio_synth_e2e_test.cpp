// A sine-wave instrument played on one voice through the translated synthesizer and the host audio
// microcode: the spectrum peaks at the note's frequency with the volume the voice was given, and
// with the effect on the output carries the copy the delay line adds, its delay behind.
#include <gtest/gtest.h>

#include "spectrum.hpp"
#include "synth_rig.hpp"

namespace {

using namespace synth_rig;
using spectrum::fft;

// The amplitude the voice's samples come out with on one side: the volume squared into the
// envelope, the side's pan gain and the dry (or wet) gain, each a Q15 factor.
double side_gain(int16_t volume, int pan, int mix) {
    const int32_t v = (int32_t(volume) * volume) >> 15;
    const int32_t target = (v * eq_power(pan)) >> 15;
    return double(target) / 32768.0 * double(eq_power(mix)) / 32768.0;
}

struct Peak {
    size_t bin;
    double amplitude, rest; // rest: the largest other bin's amplitude
};
Peak spectrum_peak(const std::vector<int16_t>& s, size_t from, size_t n) {
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = s[from + i];
    const auto X = fft(x);
    Peak p{0, 0, 0};
    for (size_t k = 1; k < n / 2; ++k) {
        const double a = 2 * std::abs(X[k]) / double(n);
        if (a > p.amplitude) {
            p.rest = std::max(p.rest, p.amplitude);
            p = {k, a, p.rest};
        } else {
            p.rest = std::max(p.rest, a);
        }
    }
    return p;
}

constexpr size_t kN = 4096;

TEST(AudioSynthEndToEnd, OneVoiceSpectrumPeaksAtTheNoteWithItsVolume) {
    zarn_test::RdramHarness h;
    const Note note{.period = 32, .amplitude = 12000, .volume = 0x6000, .pan = 40, .fx_mix = 0};
    Rig rig(h, {note}, {}, 2);
    std::vector<int16_t> left, right;
    ASSERT_TRUE(rig.play(kN + 368, 368, left, right));
    // 32000 / 32 = 1000 Hz: bin 1000 x 4096 / 32000 = 128.
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const Peak p = spectrum_peak(side == 0 ? left : right, 368, kN);
        EXPECT_EQ(p.bin, 128u);
        const double want = note.amplitude * side_gain(note.volume, side == 0 ? note.pan : 127 - note.pan, note.fx_mix);
        EXPECT_NEAR(p.amplitude, want, want * 0.01 + 4);
        EXPECT_LT(p.rest, want * 0.01);
    }
    // The note starts with the first sample.
    EXPECT_EQ(left[0], 0);
    EXPECT_NEAR(left[8], note.amplitude * side_gain(note.volume, note.pan, 0), 60);
}

// With part of the voice sent to the effect, the output is the dry sine from the start plus the
// section's copy of the mono send, its output delay behind.
TEST(AudioSynthEndToEnd, TheEffectAddsTheDelayedCopy) {
    zarn_test::RdramHarness h;
    const Note note{.period = 32, .amplitude = 10000, .volume = 0x7000, .pan = 64, .fx_mix = 40};
    const Effect fx{.delay = 1000, .length = 2048, .gain = 0x4000};
    Rig rig(h, {note}, fx, 1);
    std::vector<int16_t> left, right;
    ASSERT_TRUE(rig.play(fx.delay + 2000, 160, left, right));
    const double w = 2 * std::numbers::pi / note.period;
    const double dry_l = note.amplitude * side_gain(note.volume, note.pan, note.fx_mix);
    const double dry_r = note.amplitude * side_gain(note.volume, 127 - note.pan, note.fx_mix);
    // The send folded to mono (x 0.7071 each side), delayed, times the section's gain.
    const double wet = note.amplitude *
                       (side_gain(note.volume, note.pan, 127 - note.fx_mix) +
                        side_gain(note.volume, 127 - note.pan, 127 - note.fx_mix)) *
                       (23170.0 / 32768.0) * (fx.gain / 32768.0);
    ASSERT_GT(wet, 500);
    double worst = 0;
    for (size_t t = 0; t < left.size(); ++t) {
        const double copy = t >= fx.delay ? wet * std::sin(w * double(t - fx.delay)) : 0.0;
        const double want_l = dry_l * std::sin(w * double(t)) + copy, want_r = dry_r * std::sin(w * double(t)) + copy;
        worst = std::max({worst, std::abs(left[t] - want_l), std::abs(right[t] - want_r)});
        if (worst > 0.02 * (dry_l + wet) + 8) FAIL() << "sample " << t << ": " << left[t] << " / " << want_l;
    }
    // Taking out the copy's spectrum: the difference from the dry-only formula peaks at the note.
    std::vector<int16_t> copy(left.size());
    for (size_t t = 0; t < left.size(); ++t) copy[t] = int16_t(std::lround(left[t] - dry_l * std::sin(w * double(t))));
    for (size_t t = 0; t + 8 < fx.delay; ++t) ASSERT_LE(std::abs(copy[t]), 8) << t; // nothing before the delay
    const Peak p = spectrum_peak(copy, fx.delay, 1024);
    EXPECT_EQ(p.bin, 1024u / 32u);
    EXPECT_NEAR(p.amplitude, wet, wet * 0.02 + 4);
}

} // namespace
