// One 368-sample audio frame of the translated synthesizer with 16 voices sounding and the effect
// on (a delay section with chorus and low-pass): the command list built by the SDK routines, then
// rendered by the host microcode, against the 11.5 ms the frame lasts at 32000 samples a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "../../translated/tests/synth_rig.hpp"

namespace {

using namespace synth_rig;

constexpr int32_t kFrame = 368;
constexpr double kBudgetUs = 1e6 * kFrame / kRate;

struct Setup {
    zarn_test::RdramHarness h;
    std::unique_ptr<Rig> rig;
    Setup() {
        std::vector<Note> notes;
        for (int i = 0; i < 16; ++i)
            notes.push_back(
                {.period = 16 + 4 * i, .amplitude = 3000, .volume = 0x6000, .pan = uint8_t(8 * i), .fx_mix = 40});
        rig = std::make_unique<Rig>(
            h, notes,
            Effect{
                .delay = 1000, .length = 2048, .gain = 0x4000, .chorus_rate = 500, .chorus_depth = 4, .cutoff = 0x3000},
            16);
        for (int i = 0; i < 4; ++i) rig->render(rig->build(kFrame)); // every voice started
        int peak = 0;
        for (uint32_t i = 0; i < 2 * kFrame; ++i) peak = std::max(peak, std::abs(int(h.read_s16(Rig::kOut + 2 * i))));
        if (peak < 1000) std::abort(); // the voices must be sounding
        zarn::set_frame_checks(false); // measured as the program runs
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Times the loop by hand so the share of the frame's real time can be reported beside it.
template <class Body>
void timed(benchmark::State& state, Body body) {
    uint32_t commands = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        commands = body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["commands"] = double(commands);
    state.counters["budget_share_pct"] = 100.0 * seconds * 1e6 / double(state.iterations()) / kBudgetUs;
}

void BM_SynthFrameBuildAndRender(benchmark::State& state) {
    Setup& s = setup();
    timed(state, [&] {
        const uint32_t commands = s.rig->build(kFrame);
        if (!s.rig->render(commands)) state.SkipWithError("the microcode refused the list");
        return commands;
    });
}
BENCHMARK(BM_SynthFrameBuildAndRender)->Unit(benchmark::kMicrosecond);

void BM_SynthFrameBuildOnly(benchmark::State& state) {
    Setup& s = setup();
    timed(state, [&] { return s.rig->build(kFrame); });
}
BENCHMARK(BM_SynthFrameBuildOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
