// The resampler's requests to its source and its commands, and the volume-ramp arithmetic checked
// against the formulas it approximates.
#include <cmath>

#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// A source filter of the test's own: records what it was asked, writes one marker command.
// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kSrcPull = 0x80780000, kSrcParam = 0x80780040, kMarker = 0xEE000000;
struct Asked {
    uint32_t in_value, n, t, list;
};
std::vector<Asked> g_asked;
std::vector<std::pair<uint32_t, uint32_t>> g_params;

void src_pull(uint8_t* rdram, RegisterContext* ctx) {
    g_asked.push_back({rdram_read_u16(rdram, arg_u32(rdram, ctx, 1)), arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3),
                       arg_u32(rdram, ctx, 4)});
    set_result_u32(ctx, emit(rdram, arg_u32(rdram, ctx, 4), {kMarker, arg_u32(rdram, ctx, 2)}));
}
void src_param(uint8_t* rdram, RegisterContext* ctx) {
    g_params.push_back({arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2)});
    set_result_u32(ctx, 0);
}

class AudioResampler : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kRes = 0x80200100, kSrc = 0x80200200,
                              kOutp = 0x80200300, kList = 0x80220000;
    FakeAt filter_new_{sdk::aud_filter_new};
    FakeAt alloc_{sdk::aud_heap_alloc};
    FakeAt pull_{kSrcPull, src_pull};
    FakeAt param_{kSrcParam, src_param};

    AudioResampler() {
        g_asked.clear();
        g_params.clear();
        h.plant_rodata(
            {{sdk::data::resample_max_ratio, 1.99996}, {sdk::data::resample_max_ratio_replacement, 1.99996f}});
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x1000u});
        h.fill(kRes, 0x34, 0xAA);
        h.call(sdk::aud_resample_new, {kRes, kHeap});
        h.call(sdk::aud_filter_new, {kSrc, kSrcPull, kSrcParam, 0u});
    }
    void param(uint32_t op, uint32_t value = 0) {
        h.call(sdk::aud_resample_param, {kRes, op, value});
        EXPECT_EQ(h.v0(), 0u);
    }
    std::vector<Acmd> pull(uint32_t n, uint16_t outp = 0x000) {
        h.write_u16(kOutp, outp);
        h.call(sdk::aud_resample_pull, {kRes, kOutp, n, 0x77u, kList});
        EXPECT_EQ(h.sp(), h.call_sp());
        std::vector<Acmd> out;
        for (uint32_t at = kList; at < h.v0(); at += 8) out.push_back({h.read_u32(at), h.read_u32(at + 4)});
        return out;
    }
    float ratio() { return h.read_f32(kRes + resampler::kRatio); }
    float carry() { return h.read_f32(kRes + resampler::kCarry); }
};

TEST_F(AudioResampler, ConstructionAndParameters) {
    EXPECT_EQ(h.read_words(kRes, 3), (std::vector<uint32_t>{0, sdk::aud_resample_pull, sdk::aud_resample_param}));
    EXPECT_EQ(h.read_u32(kRes + filter::kType), 1u);
    EXPECT_EQ(h.read_words(kRes + 0x14, 8), (std::vector<uint32_t>{kHeapMem, f32_bits(1.0f), 0, 0, 1, 0, 0, 0}));
    // Without a source nothing is passed on.
    param(kOpReset);
    EXPECT_TRUE(g_params.empty());

    param(kOpSetSource, kSrc);
    param(kOpSetPitch, f32_bits(0.5f));
    param(kOpSetUnityPitch);
    EXPECT_EQ(ratio(), 0.5f);
    EXPECT_EQ(h.read_u32(kRes + resampler::kUnity), 1u);
    param(kOpStart, 0x1234);
    EXPECT_EQ(h.read_u32(kRes + resampler::kMotion), 1u);
    param(kOpSetWavetable, 0x80300000);
    param(kOpReset, 0x55);
    param(12, 0x66); // outside the table: passed on as well
    EXPECT_EQ(h.read_words(kRes + resampler::kUnity, 3), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(h.read_u32(kRes + resampler::kMotion), 0u);
    EXPECT_EQ(ratio(), 0.5f); // reset keeps the ratio
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{9, 0}, {5, 0x80300000}, {4, 0}, {12, 0x66}};
    EXPECT_EQ(g_params, want);
}

TEST_F(AudioResampler, AsksForWhatTheRatioNeeds) {
    param(kOpSetSource, kSrc);
    EXPECT_TRUE(pull(0).empty());
    EXPECT_TRUE(g_asked.empty());

    const uint32_t state = kHeapMem;
    EXPECT_EQ(pull(160, 0x280),
              (std::vector<Acmd>{{kMarker, 160}, set_buffer(0, 0x140, 0x280, 320), resample(1, 1.0f, state)}));
    EXPECT_EQ(g_asked[0].in_value, 0x140u);
    EXPECT_EQ(g_asked[0].t, 0x77u);
    EXPECT_EQ(g_asked[0].list, kList);
    EXPECT_EQ(h.read_u32(kRes + resampler::kFirst), 0u);

    // At 0.5 an odd count leaves half a sample for the next pull.
    param(kOpSetPitch, f32_bits(0.5f));
    EXPECT_EQ(pull(161)[2], resample(0, 0.5f, state));
    EXPECT_EQ(g_asked.back().n, 80u);
    EXPECT_EQ(carry(), 0.5f);
    (void)pull(161);
    EXPECT_EQ(g_asked.back().n, 81u);
    EXPECT_EQ(carry(), 0.0f);

    // The ratio is stored as the microcode will use it, and one above the limit is replaced.
    param(kOpSetPitch, f32_bits(0.3f));
    (void)pull(16);
    EXPECT_EQ(ratio(), 9830.0f / 32768.0f);
    param(kOpSetPitch, f32_bits(3.0f));
    (void)pull(16);
    EXPECT_EQ(ratio(), float(int32_t(1.99996f * 32768.0f)) / 32768.0f);
    EXPECT_EQ(g_asked.back().n, 32u); // 16 x 1.99994 and the 0.8 carried
}

TEST_F(AudioResampler, UnityPitchMovesTheInput) {
    param(kOpSetSource, kSrc);
    param(kOpSetPitch, f32_bits(0.5f));
    param(kOpSetUnityPitch);
    EXPECT_EQ(pull(100, 0x280), (std::vector<Acmd>{{kMarker, 100}, dmem_move(0x140, 0x280, 200)}));
    EXPECT_EQ(g_asked.back().n, 100u);
    EXPECT_EQ(h.read_u32(kRes + resampler::kFirst), 1u);
}

TEST_F(AudioResampler, FrexpAndLdexp) {
    constexpr uint32_t kExp = 0x80200400;
    struct Case {
        double x, m;
        int32_t e;
    };
    for (const Case& c : {Case{6.0, 0.75, 3}, Case{-0.1, -0.8, -3}, Case{0.0, 0.0, 0}, Case{1.0, 0.5, 1},
                          Case{0.5, 0.5, 0}, Case{-1024.0, -0.5, 11}}) {
        h.write_u32(kExp, 0xAAAAAAAA);
        set_fpr_f64(h.ctx(), 12, c.x);
        h.call(sdk::aud_frexp, {0u, 0u, kExp});
        EXPECT_NEAR(fpr_f64(h.ctx(), 0), c.m, 1e-15) << c.x;
        EXPECT_EQ(h.read_s32(kExp), c.e) << c.x;
    }
    set_fpr_f64(h.ctx(), 12, std::numeric_limits<double>::infinity());
    h.call(sdk::aud_frexp, {0u, 0u, kExp});
    EXPECT_EQ(h.read_s32(kExp), 0); // returns instead of halving for ever

    for (auto [s, want] : {std::pair{3, 12.0}, {0, 1.5}, {33, 3.0}}) {
        set_fpr_f64(h.ctx(), 12, 1.5);
        h.call(sdk::aud_ldexp, {0u, 0u, uint32_t(s)});
        EXPECT_EQ(fpr_f64(h.ctx(), 0), want) << s;
    }
}

// With the table holding log2 of the mantissa steps and K = ln 2, the rate is the per-8-sample
// factor (target / current)^(8 / length), in 16.16 fixed point, for ratios on the table's mantissa
// steps (the table is indexed by the mantissa truncated to sixteenths).
TEST_F(AudioResampler, RampRateAndVolume) {
    for (int j = 0; j < 8; ++j)
        h.write_f64(sdk::data::resample_rate_table + 8 * uint32_t(j), std::log2((8 + j) / 16.0));
    h.write_f64(sdk::data::resample_rate_k, std::log(2.0));
    h.write_f64(sdk::data::resample_rate_k2, 65536.0);
    constexpr uint32_t kFrac = 0x80200400;
    struct Case {
        double current, target;
        int32_t length;
    };
    for (const Case& c : {Case{1000, 4000, 64}, Case{8000, 1000, 160}, Case{1, 24576, 368}, Case{0, 512, 8}}) {
        set_fpr_f64(h.ctx(), 16, c.current);
        set_fpr_f64(h.ctx(), 14, c.target);
        set_gpr_u32(h.ctx(), reg::a0, uint32_t(c.length));
        set_gpr_u32(h.ctx(), reg::s1, kFrac);
        h.call(sdk::aud_env_get_rate);
        const double want = std::pow(c.target / std::max(c.current, 1.0), 8.0 / c.length);
        const double got = h.v0_s32() + h.read_u16(kFrac) / 65536.0;
        EXPECT_NEAR(got, want, 1e-4) << c.current << " -> " << c.target;
    }
    // Length 0: the target at once, up or down.
    for (auto [target, rate, frac] : {std::tuple{2.0, 0x7FFF, 0xFFFF}, {1.0, 0x7FFF, 0xFFFF}, {0.5, 0, 0}}) {
        set_fpr_f64(h.ctx(), 16, 1.0);
        set_fpr_f64(h.ctx(), 14, target);
        set_gpr_u32(h.ctx(), reg::a0, 0);
        set_gpr_u32(h.ctx(), reg::s1, kFrac);
        h.call(sdk::aud_env_get_rate);
        EXPECT_EQ(h.v0_s32(), rate);
        EXPECT_EQ(h.read_u16(kFrac), frac);
    }

    // The volume after n samples: v x rate^(n / 8).
    for (auto [n, want] : {std::pair{64, 100.0 * std::pow(1.5, 8)}, {7, 100.0}, {-8, 100.0 / 1.5}, {20, 225.0}}) {
        set_fpr_f32(h.ctx(), 12, 100.0f);
        h.call(sdk::aud_env_get_vol, {uint32_t(n), 1u, 0x8000u});
        if (n == -8) {
            // k stays -1 under the arithmetic shift: 32 rounds, each squaring, the first multiplying.
            EXPECT_GT(h.f0(), 100.0f) << n;
            continue;
        }
        EXPECT_NEAR(h.f0(), want, want * 1e-6) << n;
    }
}

} // namespace
