// Four wrestlers' hit searches of one frame, every one inside its motion's window with three
// striking parts against three candidates in the ring, none of them struck (the longest path).
// Each wrestler's strike moves search once a frame; four searches should be a tiny part of the
// 16.7 ms frame.
#include <benchmark/benchmark.h>

#include "match/match.hpp"
#include "match_rig.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

struct HitRig : MatchRig {
    HitRig() : MatchRig({zarn_test::match_data::overlay_data()}) {
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rdram_write_u8(rdram, w + wr::slot, uint8_t(s));
            rdram_write_u16(rdram, w + wr::character, uint16_t(s));
            rdram_write_u32(rdram, w + wr::flags_low, 0x4);
            rdram_write_u8(rdram, w + wr::target, uint8_t(s ^ 1));
            rdram_write_u16(rdram, w + wr::frame, 5);
            rdram_write_u8(rdram, w + 0x368, 2);
            rdram_write_u8(rdram, w + 0x369, 9);
            const uint8_t parts[3] = {6, 11, 3};
            for (uint32_t i = 0; i < 3; ++i) rdram_write_u8(rdram, w + 0x38B + i, parts[i]);
            // Within the 180 reach of each other, but every limb far short of the others.
            for (uint32_t p = 0x50; p < 0x300; p += 16) rdram_write_f32(rdram, w + p, 50.0f * float(s));
            for (uint32_t k = 1; k < 20; ++k)
                rdram_write_f32(rdram, data::hit_radius_table + kHitRadiusRowBytes * s + 4 * k, 5.0f);
        }
    }
    int32_t frame() {
        int32_t struck = 0;
        for (uint32_t s = 0; s < 4; ++s) {
            set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
            ::call(rdram, &ctx, act_find_hit_victim, {wrestler(s), 1});
            struck += gpr_s32(&ctx, reg::v0);
        }
        return struck;
    }
};

void BM_FourHitSearches(benchmark::State& state) {
    static HitRig rig;
    rig.install();
    for (auto _ : state) benchmark::DoNotOptimize(rig.frame());
    state.SetLabel("budget: one 16.7 ms frame");
}
BENCHMARK(BM_FourHitSearches)->Unit(benchmark::kMicrosecond);

} // namespace
