// A pack's picture decoded from its PNG bytes, as the texture streams do: a 1024 x 1024 RGBA
// picture of smooth gradients with noise (compressed about 2:1), and a flat one (about 1000:1).
#include "texture_files.hpp"
#include "textures/texture.hpp"

#include <benchmark/benchmark.h>

namespace {

std::vector<uint8_t> picture(bool flat) {
    constexpr uint32_t side = 1024;
    std::vector<uint8_t> rows(size_t(side) * side * 4);
    uint32_t x = 7;
    for (size_t i = 0; i < rows.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        const size_t pixel = i / 4;
        rows[i] = flat ? uint8_t(0x40) : uint8_t((pixel % side) / 4 + (pixel / side) / 8 + (x >> 29));
    }
    return Prism::test::makePNG(side, side, 8, 6, rows);
}

void PNGDecode1024(benchmark::State& state) {
    const std::vector<uint8_t> png = picture(state.range(0) != 0);
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    for (auto _ : state) {
        if (!Prism::decodePNG(png.data(), png.size(), rgba, w, h)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
}
BENCHMARK(PNGDecode1024)->Arg(0)->Arg(1)->ArgName("flat")->Unit(benchmark::kMillisecond);

} // namespace
