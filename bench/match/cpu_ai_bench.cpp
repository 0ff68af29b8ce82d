// Four CPU wrestlers' AI passes of one frame: each pass measures and perceives both wrestlers,
// forces the reaction states and runs its behaviour (the attack choice or what it chose), on
// the synthetic cartridge's AI data with the real random stream. The AI runs once a frame per
// CPU wrestler; four passes should be a tiny part of the 16.7 ms frame.
#include <benchmark/benchmark.h>

#include "match/cpu.hpp"
#include "match_rig.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

struct CpuRig : MatchRig {
    CpuRig() : MatchRig({zarn_test::match_data::overlay_data(), zarn_test::match_setup_four(0)}) {
        set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
        ::call(rdram, &ctx, random_init);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rdram_write_u8(rdram, w + wr::slot, uint8_t(s));
            rdram_write_u16(rdram, w + wr::action, uint16_t(kActionNeutral));
            rdram_write_u32(rdram, w + wr::flags_low, 0x6);
            rdram_write_u16(rdram, w + wr::health, 150);
            rdram_write_u8(rdram, w + wr::target, uint8_t(s ^ 1));
            for (uint32_t at : {wr::position, wr::centre}) {
                rdram_write_f32(rdram, w + at, 60.0f * float(s) - 90.0f);
                rdram_write_f32(rdram, w + at + 8, 40.0f * float(s & 1));
            }
            set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
            ::call(rdram, &ctx, ai_init_slot, {s});
        }
    }
    void frame() {
        for (uint32_t s = 0; s < 4; ++s) {
            rdram_write_u8(rdram, data::act_input_current, uint8_t(s));
            rdram_write_u8(rdram, data::act_input_opponent, uint8_t(s ^ 1));
            uint32_t passes = 0;
            do {
                set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
                ::call(rdram, &ctx, ai_dispatch);
            } while ((rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & kLowActionChanged) &&
                     ++passes < ai::kPassCap);
        }
    }
};

void BM_FourCpuAiPasses(benchmark::State& state) {
    static CpuRig rig;
    rig.install();
    for (auto _ : state) {
        rig.frame();
        benchmark::DoNotOptimize(rdram_read_u16(rig.rdram, ai_rec_of(0) + ai_rec::held));
    }
    state.SetLabel("budget: one 16.7 ms frame");
}
BENCHMARK(BM_FourCpuAiPasses)->Unit(benchmark::kMicrosecond);

} // namespace
