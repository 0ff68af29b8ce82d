// Four wrestlers' action dispatches of one frame, each with its table lookup and the context,
// measure, ring side and per-frame counters around it, on the test data (every action is the
// neutral state's stand-in until the states land). The budget is the 60 Hz frame, 16.7 ms; four
// dispatches should be a tiny part of it.
#include <benchmark/benchmark.h>

#include "match/match.hpp"
#include "match_rig.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

struct DispatchRig : MatchRig {
    DispatchRig() : MatchRig({zarn_test::match_data::overlay_data(), zarn_test::match_setup_four(0)}) {
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rdram_write_u8(rdram, w + wr::slot, uint8_t(s));
            rdram_write_u16(rdram, w + wr::character, uint16_t(s));
            rdram_write_u16(rdram, w + wr::action, uint16_t(kActionNeutral));
            rdram_write_u8(rdram, w + wr::target, uint8_t(s ^ 1));
            rdram_write_u8(rdram, w + wr::watched, uint8_t(s ^ 1));
            rdram_write_u8(rdram, w + wr::link1, 0xFF);
            rdram_write_u8(rdram, w + wr::link2, 0xFF);
            for (uint32_t at : {wr::position, wr::centre}) {
                rdram_write_f32(rdram, w + at, 60.0f * float(s) - 90.0f);
                rdram_write_f32(rdram, w + at + 8, 40.0f * float(s & 1));
            }
        }
    }
    void frame() {
        for (uint32_t s = 0; s < 4; ++s) {
            rdram_write_u8(rdram, data::act_input_current, uint8_t(s));
            rdram_write_u8(rdram, data::act_input_opponent, uint8_t(s ^ 1));
            do {
                set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
                ::call(rdram, &ctx, wrestler_action_dispatch);
            } while (rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & kLowActionChanged);
        }
    }
};

void BM_FourActionDispatches(benchmark::State& state) {
    static DispatchRig rig;
    rig.install();
    for (auto _ : state) {
        rig.frame();
        benchmark::DoNotOptimize(rdram_read_u32(rig.rdram, data::opp_measure + polar_rec::distance));
    }
    state.SetLabel("budget: one 16.7 ms frame");
}
BENCHMARK(BM_FourActionDispatches)->Unit(benchmark::kMicrosecond);

} // namespace
