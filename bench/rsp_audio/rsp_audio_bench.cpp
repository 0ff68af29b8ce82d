// One game audio frame (368 sample pairs at 22047 Hz, 40 active voices: ADPCM decoding,
// resampling, envelope mixing into dry and wet buses, mixing, interleaving) through the task
// runner, against the 16.7 ms of a frame; the vector microcode (labelled with the loops it picked
// on this processor) beside the scalar reference, and the vector microcode held to SSE2.
#include <benchmark/benchmark.h>

#include <chrono>

#include "synthetic_frame.hpp"

namespace {

using rsp_test::Rig;
using rsp_test::SyntheticFrame;

constexpr int kVoices = 40;
constexpr int kPairs = 368;

struct Setup {
    Rig rig;
    SyntheticFrame frame{rig, kVoices, kPairs};
    Setup() {
        rig.write_list(frame.list());
        rig.write_task(0x80000000u | rsp_test::kListAddr, int32_t(8 * frame.list().size()));
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_AudioFrame(benchmark::State& state) {
    bool scalar = state.range(0) != 0;
    Setup& s = setup();
    zarn::set_rsp_ucode_selector({scalar ? Rig::select_scalar : Rig::select_vector});
    for (auto _ : state) {
        bool ok = zarn::run_rsp_task(s.rig.rdram, s.rig.task());
        benchmark::DoNotOptimize(ok);
    }
    state.SetLabel(scalar ? "scalar" : rsp::krv64_audio_ucode_wide() ? "avx2" : "sse2");
    state.counters["commands"] = double(s.frame.list().size());
}
BENCHMARK(BM_AudioFrame)->Arg(0)->Arg(1)->ArgName("scalar")->Unit(benchmark::kMicrosecond);

zarn::RspMicrocode select_sse2(const n64os::OSTask*) { return rsp::krv64_audio_ucode_sse2; }

void BM_AudioFrameSse2(benchmark::State& state) {
    Setup& s = setup();
    zarn::set_rsp_ucode_selector({select_sse2});
    for (auto _ : state) {
        bool ok = zarn::run_rsp_task(s.rig.rdram, s.rig.task());
        benchmark::DoNotOptimize(ok);
    }
    state.SetLabel("sse2");
    state.counters["commands"] = double(s.frame.list().size());
}
BENCHMARK(BM_AudioFrameSse2)->Unit(benchmark::kMicrosecond);

// Both microcodes timed in turn on the same frame; reports their ratio.
void BM_AudioFrameScalarOverVector(benchmark::State& state) {
    Setup& s = setup();
    double scalar_s = 0, vector_s = 0;
    for (auto _ : state) {
        for (bool scalar : {true, false}) {
            zarn::set_rsp_ucode_selector({scalar ? Rig::select_scalar : Rig::select_vector});
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(zarn::run_rsp_task(s.rig.rdram, s.rig.task()));
            double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 20;
            (scalar ? scalar_s : vector_s) += dt;
        }
    }
    double n = double(state.iterations());
    state.counters["scalar_us"] = scalar_s / n * 1e6;
    state.counters["sse2_us"] = vector_s / n * 1e6;
    state.counters["ratio"] = scalar_s / vector_s;
}
BENCHMARK(BM_AudioFrameScalarOverVector)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
