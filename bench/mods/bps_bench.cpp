// Applying a BPS patch to a 64 MiB image, against plain copies of the same size.
#include "zarn/mods/bps.hpp"
#include "zarn_test/bps_builder.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kImageSize = 64u << 20;

const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> img = [] {
        std::vector<uint8_t> v(kImageSize);
        std::mt19937_64 rng(1);
        for (size_t i = 0; i < v.size(); i += 8) {
            uint64_t r = rng();
            std::memcpy(v.data() + i, &r, 8);
        }
        return v;
    }();
    return img;
}

// A typical ROM hack: every 64 KiB block keeps most bytes, replaces 32 of them, and every
// 16th block is moved from elsewhere in the image; a few runs are filled with one byte.
const std::vector<uint8_t>& patch() {
    static const std::vector<uint8_t> p = [] {
        zarn_test::BpsPatchBuilder out(kImageSize, kImageSize);
        constexpr size_t block = 64u << 10;
        int64_t source_offset = 0;
        int64_t target_offset = 0;
        for (size_t b = 0; b < kImageSize / block; ++b) {
            size_t at = b * block;
            if (b % 16 == 15) {
                int64_t from = int64_t((b * 7919 % (kImageSize / block)) * block);
                out.source_copy(block, from - source_offset);
                source_offset = from + int64_t(block);
            } else if (b % 64 == 7) {
                const uint8_t fill[] = {0xFF};
                out.target_read(fill);
                out.target_copy(block - 1, int64_t(at) - target_offset);
                target_offset = int64_t(at + block - 1);
            } else {
                uint8_t data[32];
                for (int i = 0; i < 32; ++i) data[i] = uint8_t(b + i);
                out.source_read(block - 32);
                out.target_read(data);
            }
        }
        return out.done();
    }();
    return p;
}

void BM_ApplyBpsPatch64MiB(benchmark::State& state) {
    const auto& src = image();
    const auto& p = patch();
    for (auto _ : state) {
        std::vector<uint8_t> target;
        if (zarn::mods::apply_bps_patch(src, p, target) != 0) state.SkipWithError("patch refused");
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}
BENCHMARK(BM_ApplyBpsPatch64MiB)->Unit(benchmark::kMillisecond);

// Bandwidth alone: into a buffer that already exists.
void BM_Memcpy64MiB(benchmark::State& state) {
    const auto& src = image();
    std::vector<uint8_t> dst(kImageSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kImageSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond);

// What the patcher has to do at least: a fresh 64 MiB vector filled by memcpy.
void BM_MemcpyIntoNewVector64MiB(benchmark::State& state) {
    const auto& src = image();
    for (auto _ : state) {
        std::vector<uint8_t> dst;
        dst.reserve(kImageSize);
        dst.insert(dst.end(), src.begin(), src.end());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}
BENCHMARK(BM_MemcpyIntoNewVector64MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
