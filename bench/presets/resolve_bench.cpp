// The draw-call library answers once per draw call per frame. After a key's first frame the
// answer is the cached one: one 88-byte hash and two hash-map look-ups, whatever the presets.
#include "prism/presets/draw_call_library.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// 64 presets matching by texture hash, each naming one of 8 materials; 300 distinct draw calls.
struct Scene {
    Prism::DrawCallLibrary library;
    Prism::MaterialLibrary materials;
    std::vector<Prism::DrawCallKey> keys;
    Scene() {
        for (int m = 0; m < 8; ++m) materials["m" + std::to_string(m)].attributes.enabledAttributes = 1u << m;
        for (int p = 0; p < 64; ++p) {
            Prism::PresetDrawCall& preset = library.drawCalls["p" + std::to_string(p)];
            preset.enabled = true;
            preset.key.tmemHashes[0] = 0x1000 + uint64_t(p);
            preset.mask.attribute = 1u << 8;
            preset.materialPresetName = "m" + std::to_string(p % 8);
        }
        for (int k = 0; k < 300; ++k) {
            Prism::DrawCallKey key;
            key.tmemHashes[0] = 0x1000 + uint64_t(k % 96);
            key.combineL = uint32_t(k);
            keys.push_back(key);
        }
    }
};

void ResolveCachedFrame(benchmark::State& state) {
    Scene scene;
    for (const auto& key : scene.keys) scene.library.resolveMaterials(key, scene.materials);
    for (auto _ : state) {
        for (const auto& key : scene.keys)
            benchmark::DoNotOptimize(scene.library.resolveMaterials(key, scene.materials));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.keys.size()));
}
BENCHMARK(ResolveCachedFrame);

// The first frame: every key runs the matching test over all presets.
void ResolveFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        state.ResumeTiming();
        for (const auto& key : scene.keys)
            benchmark::DoNotOptimize(scene.library.resolveMaterials(key, scene.materials));
    }
}
BENCHMARK(ResolveFirstFrame);

} // namespace

BENCHMARK_MAIN();
