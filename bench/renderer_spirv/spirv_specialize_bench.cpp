// One key's specialisation of the flat-colour raster pixel module. Target: our specialiser more than
// 10x faster than SPIRV-Tools with spec-constant defaults, constant propagation and dead-branch
// elimination on the same module.
#include <benchmark/benchmark.h>
#include <spirv-tools/optimizer.hpp>

#include <cstring>
#include <string>
#include <unordered_map>

#include "prism/embedded_raster_shaders.hpp"
#include "prism/render_params.hpp"
#include "prism/spirv_module.hpp"

namespace {

// Compares two ways of fixing one set of key words as the specialisation constants of the same
// SPIR-V pixel module. OurSpecializer works on a module parsed before its loop, and IndexOnce
// times that parse by itself. SpirvToolsOptimizer starts from the plain words and builds its pass
// chain in every iteration. Both specialisers report their output size in bytes.
const Prism::RenderParams Key{0xFC121824u, 0x00FF5FFEu, 0x0F0A4000u, 0x00000000u, 0x00020010u};

std::vector<uint32_t> moduleWords() {
    const Prism::EmbeddedShader& s = Prism::EmbeddedShaders::rasterSpecFlatPS;
    // spirvSize is in bytes, hence the division by four. Copying into a vector also gives the
    // words proper alignment.
    std::vector<uint32_t> words(s.spirvSize / 4);
    memcpy(words.data(), s.spirv, words.size() * 4);
    return words;
}

void OurSpecializer(benchmark::State& state) {
    const std::vector<uint32_t> words = moduleWords();
    Prism::SpirvModule module;
    module.parse(words.data(), words.size() * 4);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::RasterShader::specialize(module, Key, out));
    }
    state.counters["out_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(OurSpecializer)->Unit(benchmark::kMicrosecond);

void IndexOnce(benchmark::State& state) {
    const std::vector<uint32_t> words = moduleWords();
    Prism::SpirvModule module;
    for (auto _ : state) {
        benchmark::DoNotOptimize(module.parse(words.data(), words.size() * 4));
    }
}
BENCHMARK(IndexOnce)->Unit(benchmark::kMicrosecond);

void SpirvToolsOptimizer(benchmark::State& state) {
    const std::vector<uint32_t> words = moduleWords();
    std::unordered_map<uint32_t, std::string> defaults;
    for (const Prism::RenderKeyWord& w : Prism::RenderKeyWords) {
        // w.word is a pointer to member that selects one field of Key. The pass takes its defaults
        // as text, so the value becomes a decimal string.
        defaults[w.constantId] = std::to_string(Key.*w.word);
    }
    std::vector<uint32_t> out;
    for (auto _ : state) {
        spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_0);
        // The order matters: defaults are set first, then frozen into ordinary constants, which
        // lets propagation settle conditions and the last pass remove the branches they rule out.
        optimizer.RegisterPass(spvtools::CreateSetSpecConstantDefaultValuePass(defaults));
        optimizer.RegisterPass(spvtools::CreateFreezeSpecConstantValuePass());
        optimizer.RegisterPass(spvtools::CreateCCPPass());
        optimizer.RegisterPass(spvtools::CreateDeadBranchElimPass());
        benchmark::DoNotOptimize(optimizer.Run(words.data(), words.size(), &out));
    }
    state.counters["out_bytes"] = static_cast<double>(out.size() * 4);
}
BENCHMARK(SpirvToolsOptimizer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
