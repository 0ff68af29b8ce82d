// The effect delay line: construction from the parameter tables, the low-pass coefficients, the
// chorus modulation, and the commands of a pull with its taps wrapping around the line.
#include <cmath>

#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kSrcPull = 0x80780000, kMarker = 0xEE000000;
void src_pull(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, emit(rdram, arg_u32(rdram, ctx, 4), {kMarker, arg_u32(rdram, ctx, 2)}));
}

class AudioFx : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kConfig = 0x80200100, kFx = 0x80200200,
                              kSrc = 0x80200300, kTable = 0x80200400, kList = 0x80230000;
    FakeAt filter_new_{sdk::aud_filter_new};
    FakeAt alloc_{sdk::aud_heap_alloc};
    FakeAt pull_{kSrcPull, src_pull};

    AudioFx() {
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x10000u});
        h.fill(kHeapMem, 0x1000, 0xAA);
        h.write_u32(kConfig + config::kHeap, kHeap);
        h.write_u32(kConfig + config::kOutputRate, 32000);
        h.write_u8(kConfig + config::kFxType, 6);
        h.write_u32(kConfig + config::kFxParams, kTable);
        h.write_f64(sdk::data::fx_chorus_depth_scale, 2.0);
        h.call(sdk::aud_filter_new, {kSrc, kSrcPull, 0u, 0u});
    }
    // A custom table: the line's length, then per section in, out, feedback, feed-forward,
    // gain, chorus rate, chorus depth, cutoff.
    void make(uint32_t length, const std::vector<std::array<uint32_t, 8>>& sections) {
        std::vector<uint32_t> words = {uint32_t(sections.size()), length};
        for (const auto& s : sections) words.insert(words.end(), s.begin(), s.end());
        h.write_words(kTable, words);
        h.call(sdk::aud_fx_new, {kFx, kConfig, kHeap});
        h.call(sdk::aud_fx_param, {kFx, uint32_t(kOpSetSource), kSrc});
    }
    uint32_t base() { return h.read_u32(kFx + effect::kBase); }
    uint32_t sec(uint32_t i) { return h.read_u32(kFx + effect::kSections) + section::kSize * i; }
    std::vector<Acmd> pull(uint32_t n) {
        h.call(sdk::aud_fx_pull, {kFx, 0u, n, 0u, kList});
        EXPECT_EQ(h.sp(), h.call_sp());
        std::vector<Acmd> out;
        for (uint32_t at = kList; at < h.v0(); at += 8) out.push_back({h.read_u32(at), h.read_u32(at + 4)});
        return out;
    }
};

TEST_F(AudioFx, LowpassCoefficients) {
    constexpr uint32_t kLp = 0x80200500;
    h.write_u16(kLp + lowpass::kCutoff, 0x4000);
    h.call(sdk::aud_lowpass_init, {kLp});
    EXPECT_EQ(h.read_u16(kLp + lowpass::kGain), 0x2000);
    EXPECT_EQ(h.read_u32(kLp + lowpass::kFirst), 1u);
    std::vector<uint16_t> want(8, 0);
    for (uint32_t c = 0x2000; c >= 0x40; c >>= 1) want.push_back(uint16_t(c)); // c, c x, c x^2 ... x = 1/2
    std::vector<uint16_t> got;
    for (uint32_t i = 0; i < 16; ++i) got.push_back(h.read_u16(kLp + lowpass::kCoefs + 2 * i));
    EXPECT_EQ(got, want);
    // An odd cutoff: c = 0x0FFF, the powers of 0x0FFF / 16384 truncated.
    h.write_u16(kLp + lowpass::kCutoff, 0x1FFF);
    h.call(sdk::aud_lowpass_init, {kLp});
    EXPECT_EQ(h.read_u16(kLp + lowpass::kGain), 16384 - 0x0FFF);
    const double x = 4095.0 / 16384.0;
    EXPECT_EQ(h.read_u16(kLp + lowpass::kCoefs + 18), uint16_t(int(x * x * 16384.0)));
}

TEST_F(AudioFx, ChorusModulationIsATriangle) {
    constexpr uint32_t kSec = 0x80200500;
    struct Case {
        float saw, increment;
        int32_t n;
        float saw_after, result;
    };
    const Case cases[] = {
        {1.9f, 0.1f, 2, -1.9f, 0.9f * 10.0f}, // past 2.0 it jumps down by 4
        {0.5f, 0.25f, 2, 1.0f, 0.0f},
        {-1.5f, 0.0f, 160, -1.5f, 0.5f * 10.0f},
        {-2.0f, 0.0f, 1, -2.0f, 10.0f},
    };
    for (const Case& c : cases) {
        h.write_f32(kSec + section::kSaw, c.saw);
        h.write_f32(kSec + section::kIncrement, c.increment);
        h.write_f32(kSec + section::kDepth, 10.0f);
        h.call(sdk::aud_fx_mod_func, {kSec, c.n});
        EXPECT_NEAR(h.read_f32(kSec + section::kSaw), c.saw_after, 1e-6) << c.saw;
        EXPECT_NEAR(h.f0(), c.result, 1e-5) << c.saw;
    }
}

TEST_F(AudioFx, ConstructionFromTheTables) {
    make(100, {{8, 48, 0x11000, 0x2000, 0x3000, 0, 0, 0}, {16, 80, 0, 0, 0x7000, 500, 30, 0x4000}});
    EXPECT_EQ(h.read_words(kFx, 3), (std::vector<uint32_t>{kSrc, sdk::aud_fx_pull, sdk::aud_fx_param}));
    EXPECT_EQ(h.read_u32(kFx + filter::kType), 5u);
    EXPECT_EQ(h.read_u32(kFx + effect::kSectionParam), sdk::aud_fx_param_hdl);
    EXPECT_EQ(h.read_u8(kFx + effect::kSectionCount), 2);
    EXPECT_EQ(h.read_u32(kFx + effect::kLength), 100u);
    // Sections (80 bytes), then the line (200), each rounded to 16.
    EXPECT_EQ(h.read_u32(kFx + effect::kSections), kHeapMem);
    EXPECT_EQ(base(), kHeapMem + 80);
    EXPECT_EQ(h.read_u32(kFx + effect::kWrite), base());
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(h.read_u16(base() + 2 * i), 0) << i;
    EXPECT_EQ(h.read_u16(base() + 200), 0xAAAA);

    EXPECT_EQ(h.read_u32(sec(0) + section::kInput), 8u);
    EXPECT_EQ(h.read_u32(sec(0) + section::kOutput), 48u);
    EXPECT_EQ(h.read_u16(sec(0) + section::kFeedback), 0x1000); // low 16 bits
    EXPECT_EQ(h.read_u16(sec(0) + section::kFeedForward), 0x2000);
    EXPECT_EQ(h.read_u16(sec(0) + section::kGain), 0x3000);
    EXPECT_EQ(h.read_u32(sec(0) + section::kResampler), 0u);
    EXPECT_EQ(h.read_u32(sec(0) + section::kLowpass), 0u);

    // The chorus: 0.5 cycles a second over 32000 samples, depth 30 / 2.0 x (80 - 16).
    EXPECT_FLOAT_EQ(h.read_f32(sec(1) + section::kIncrement), float(0.5 * 2 / 32000.0));
    EXPECT_EQ(h.read_f32(sec(1) + section::kSaw), 1.0f);
    EXPECT_EQ(h.read_s32(sec(1) + section::kDrift), 0);
    EXPECT_EQ(h.read_f32(sec(1) + section::kDepth), 960.0f);
    const uint32_t r = h.read_u32(sec(1) + section::kResampler);
    EXPECT_EQ(r, base() + 208);
    EXPECT_EQ(h.read_u32(r + resampler::kState), r + 64);
    EXPECT_EQ(h.read_f32(r + resampler::kCarry), 0.0f);
    EXPECT_EQ(h.read_u32(r + resampler::kFirst), 1u);
    const uint32_t lp = h.read_u32(sec(1) + section::kLowpass);
    EXPECT_EQ(lp, r + 96);
    EXPECT_EQ(h.read_u32(lp + lowpass::kState), lp + 48);
    EXPECT_EQ(h.read_u16(lp + lowpass::kGain), 0x2000);

    // The table each effect type names (section counts tell them apart).
    const std::pair<uint8_t, uint32_t> types[] = {{1, sdk::data::fx_params_type1},  {2, sdk::data::fx_params_type2},
                                                  {3, sdk::data::fx_params_type3},  {4, sdk::data::fx_params_type4},
                                                  {5, sdk::data::fx_params_type5},  {0, sdk::data::fx_params_default},
                                                  {7, sdk::data::fx_params_default}};
    for (const auto& [type, table] : types) {
        h.write_u32(table, 0);
        h.write_u32(table + 4, 8);
    }
    for (const auto& [type, table] : types) {
        h.write_u32(table, 0x100u | type); // only the low 8 bits count
        h.write_u8(kConfig + config::kFxType, type);
        h.call(sdk::aud_fx_new, {kFx, kConfig, kHeap});
        EXPECT_EQ(h.read_u8(kFx + effect::kSectionCount), type) << int(type);
        h.write_u32(table, 0);
    }
}

// One plain section (feed-forward and feedback, no chorus, no low-pass) on a 200-sample line, a
// pull of 32 from the line's start: the input tap lies before the base and wraps across the end.
TEST_F(AudioFx, PullCommandsWithWrappingTaps) {
    make(200, {{16, 48, 0x1000, 0x2000, 0x3000, 0, 0, 0}});
    const uint32_t b = base();
    auto ph = [](uint32_t a) { return a & 0x1FFFFFFFu; };
    const uint32_t in = b + 400 - 32, out = b + 400 - 96;
    auto load = [&](uint32_t buf, uint32_t p, uint32_t bytes) {
        return std::vector<Acmd>{set_buffer(0, buf, 0, bytes), load_buffer(ph(p))};
    };
    auto save = [&](uint32_t buf, uint32_t p, uint32_t bytes) {
        return std::vector<Acmd>{set_buffer(0, 0, buf, bytes), save_buffer(ph(p))};
    };
    std::vector<Acmd> want = {
        {kMarker, 32}, set_buffer(0, 0, 0, 64), mixer(int16_t(0xDA83), 0x6C0, 0x6C0), mixer(0x5A82, 0x800, 0x6C0)};
    auto add = [&](const std::vector<Acmd>& cmds) { want.insert(want.end(), cmds.begin(), cmds.end()); };
    add(save(0x6C0, b, 64));
    add({clear_buffer(0x800, 64)});
    add(load(0x000, in, 32));
    add(load(0x020, b, 32));
    add({set_buffer(0, 0, 0, 64)});
    add(load(0x140, out, 64));
    add({set_buffer(0, 0, 0, 64), mixer(0x2000, 0x000, 0x140)});
    add(save(0x140, out, 64)); // feed-forward without chorus or low-pass saves here...
    add({mixer(0x1000, 0x140, 0x000)});
    add(save(0x000, in, 32));
    add(save(0x020, b, 32));
    add({set_buffer(0, 0, 0, 64)}); // a save that wrapped restores the pull's count
    add(save(0x140, out, 64));      // ...and again
    add({mixer(0x3000, 0x140, 0x800), dmem_move(0x800, 0x6C0, 64)});
    EXPECT_EQ(pull(32), want);
    EXPECT_EQ(h.read_u32(kFx + effect::kWrite), b + 64);

    // Landing exactly on the end is not wrapped; the next save writes 0 bytes there and the rest
    // from the base.
    h.write_u32(kFx + effect::kWrite, b + 400 - 64);
    pull(32);
    EXPECT_EQ(h.read_u32(kFx + effect::kWrite), b + 400);
    const std::vector<Acmd> next = pull(32);
    ASSERT_GE(next.size(), 8u);
    EXPECT_EQ(std::vector<Acmd>(next.begin() + 4, next.begin() + 8),
              (std::vector<Acmd>{set_buffer(0, 0, 0x6C0, 0), save_buffer(ph(b + 400)), set_buffer(0, 0, 0x6C0, 64),
                                 save_buffer(ph(b))}));
    EXPECT_EQ(next[8], set_buffer(0, 0, 0, 64));
    EXPECT_EQ(h.read_u32(kFx + effect::kWrite), b + 64);
}

// A chorus section with a low-pass: the output tap drifts by the modulation and is resampled
// back; the low-pass and the resampler start with their first flags once.
TEST_F(AudioFx, ChorusAndLowpassCommands) {
    make(1000, {{0, 100, 0, 0, 0x4000, 4000, 1, 0x4000}});
    const uint32_t d = sec(0), r = h.read_u32(d + section::kResampler), lp = h.read_u32(d + section::kLowpass);
    const uint32_t b = base();
    auto ph = [](uint32_t a) { return a & 0x1FFFFFFFu; };
    int32_t drift = 0;
    float carry = 0.0f, saw = 1.0f;
    const float inc = h.read_f32(d + section::kIncrement), depth = h.read_f32(d + section::kDepth);
    EXPECT_EQ(depth, 1.0f / 2.0f * 100.0f);
    for (int round = 0; round < 3; ++round) {
        const uint32_t w = h.read_u32(kFx + effect::kWrite);
        // The reference from the formula: the modulation, the ratio it gives, and the samples read.
        saw += inc * 160.0f;
        if (saw > 2.0f) saw -= 4.0f;
        const float m = depth * (std::fabs(saw) - 1.0f);
        const int32_t q = int32_t(m / 100.0f * 32768.0f);
        const float ratio = 1.0f - float(q) / 32768.0f;
        const float x = 160.0f * ratio + carry;
        const int32_t count = int32_t(x);
        carry = x - float(count);
        uint32_t p = w + 2u * uint32_t(drift - 100);
        const uint32_t a = (p & 7u) >> 1;
        p -= 2 * a;
        if (p < b) p += 2000;
        const std::vector<Acmd> cmds = pull(160);
        // marker, 3 fold, 2 save, clear, 3 input load, then the tap.
        ASSERT_GE(cmds.size(), 10u + 3u + 2u);
        size_t at = 10;
        const uint32_t bytes = 2u * uint32_t(count) + 2u * a;
        if (p + bytes > b + 2000) {
            EXPECT_EQ(cmds[at], set_buffer(0, 0x280, 0, (b + 2000 - p) & 0xFFFE));
            EXPECT_EQ(cmds[at + 1], load_buffer(ph(p)));
            at += 4;
        } else {
            EXPECT_EQ(cmds[at], set_buffer(0, 0x280, 0, bytes & 0xFFFE)) << round;
            EXPECT_EQ(cmds[at + 1], load_buffer(ph(p))) << round;
            at += 2;
        }
        EXPECT_EQ(cmds[at], set_buffer(0, 0, 0, bytes));
        EXPECT_EQ(cmds[at + 1], set_buffer(0, 0x280 + 2 * a, 0x140, 320));
        EXPECT_EQ(cmds[at + 2], resample(round == 0 ? 1 : 0, ratio, h.read_u32(r + resampler::kState)));
        EXPECT_EQ(cmds[at + 3], set_buffer(0, 0x140, 0x140, 320));
        EXPECT_EQ(cmds[at + 4], load_adpcm_book(32, ph(lp + lowpass::kCoefs)));
        EXPECT_EQ(cmds[at + 5], pole_filter(round == 0 ? 1 : 0, 0x2000, h.read_u32(lp + lowpass::kState)));
        EXPECT_EQ(cmds[at + 6], mixer(0x4000, 0x140, 0x800)); // no save of a chorus tap
        drift += count - 160;
        EXPECT_EQ(h.read_s32(d + section::kDrift), drift);
        EXPECT_FLOAT_EQ(h.read_f32(d + section::kSaw), saw);
    }
}

} // namespace
