// One frame of the fight's wrestler update with four wrestlers, three of them on the CPU: the
// rotating order, each wrestler's input (a pad's mapped buttons or an AI pass with its perception
// and behaviour call) and its action dispatch, on the test data after a real set-up (every action
// is the neutral state until the states land; the behaviours are the attack choice's stand-in).
// The budget is the 60 Hz frame, 16.7 ms.
#include <benchmark/benchmark.h>

#include "match/flow.hpp"
#include "match_rig.hpp"

namespace {

using namespace match;

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

struct UpdateRig : MatchRig {
    UpdateRig()
        : MatchRig({zarn_test::match_data::overlay_data(), zarn_test::match_data::move_tables(),
                    zarn_test::match_setup_four(0)}) {
        // The core's motion playback and the archive are not what is measured.
        for (uint32_t at : {game::motion_start, game::motion_update, game::asset_info, game::asset_load})
            stand_in(at, nothing);
        // Every wrestler against every other; slots 1..3 on the CPU (their bits of the rule word).
        rdram_write_u16(rdram, game::data::rule_flags, kRuleEveryone | 0x2 | 0x4 | 0x8);
        call(match_setup_wrestlers);
        for (uint32_t s = 0; s < 4; ++s) {
            rdram_write_u16(rdram, wrestler(s) + wrestler_rec::action, uint16_t(kActionNeutral));
            rdram_write_f32(rdram, wrestler(s) + wrestler_rec::centre, 60.0f * float(s) - 90.0f);
            rdram_write_f32(rdram, wrestler(s) + wrestler_rec::centre + 8, 40.0f * float(s & 1));
        }
        call(random_init, {10});
    }
};

void BM_FourWrestlersUpdateWithAiPasses(benchmark::State& state) {
    static UpdateRig rig;
    rig.install();
    for (auto _ : state) {
        rig.call(wrestlers_update_all);
        benchmark::DoNotOptimize(rdram_read_u32(rig.rdram, ai_rec_of(1) + ai_rec::dist_seen));
    }
    state.SetLabel("budget: one 16.7 ms frame");
}
BENCHMARK(BM_FourWrestlersUpdateWithAiPasses)->Unit(benchmark::kMicrosecond);

} // namespace
