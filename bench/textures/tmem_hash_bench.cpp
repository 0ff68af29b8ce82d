// The TMEM hash walks spans, wraps and palettes on top of XXH3; target: within 2x of one bare
// XXH3 call over the bytes it hashes.
#include "textures/tmem_hash.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <xxhash.h>
#if defined(__x86_64__)
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#endif

namespace {

std::array<uint8_t, 4096> tmemImage() {
    std::array<uint8_t, 4096> t{};
    uint32_t x = 1;
    for (auto& b : t) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return t;
}

// 16-bit 64x32: 4096 bytes of packed rows, the common full-TMEM case.
void TMEMHash16Bit64x32(benchmark::State& state) {
    const auto tmem = tmemImage();
    Prism::TileDescriptor tile;
    tile.siz = 2;
    tile.line = 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), tile, 64, 32, 0, 5));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(TMEMHash16Bit64x32);

// Padded rows (stride 136 for 128 row bytes): 30 spans of 128 bytes.
void TMEMHashPaddedRows(benchmark::State& state) {
    const auto tmem = tmemImage();
    Prism::TileDescriptor tile;
    tile.siz = 2;
    tile.line = 17;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), tile, 64, 30, 0, 5));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 128 * 30);
}
BENCHMARK(TMEMHashPaddedRows);

// 8-bit colour-indexed 64x32 (2048 texel bytes) with its palette: the used-index set is collected.
void TMEMHash8BitPalette(benchmark::State& state) {
    const auto tmem = tmemImage();
    Prism::TileDescriptor tile;
    tile.fmt = 2;
    tile.siz = 1;
    tile.line = 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), tile, 64, 32, 0x8000, 5));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(TMEMHash8BitPalette);

void BareXXH3Over4096(benchmark::State& state) {
    const auto tmem = tmemImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(tmem.data(), tmem.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BareXXH3Over4096);

void BareXXH3Over3840(benchmark::State& state) {
    const auto tmem = tmemImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(tmem.data(), 128 * 30));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 128 * 30);
}
BENCHMARK(BareXXH3Over3840);

#if defined(__x86_64__)
// The library's run-time dispatched entry (AVX2 where the CPU has it), which the hash itself calls.
void BareXXH3DispatchOver4096(benchmark::State& state) {
    const auto tmem = tmemImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits_dispatch(tmem.data(), tmem.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BareXXH3DispatchOver4096);
#endif

} // namespace

BENCHMARK_MAIN();
