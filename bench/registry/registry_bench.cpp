// Cost of reaching a translated function through the registry compared with a direct host
// call and a plain indirect call through a function pointer.
#include <benchmark/benchmark.h>

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn/abi.hpp"
#include "zarn/registry.hpp"

namespace {

// Times a call to a small function reached directly, through a stored pointer, through
// get_function and through a std::unordered_map. The callee only adds a compile-time constant to
// one register of the shared g_ctx, so the differences come from how the target is found. Sixteen
// instances of it stand behind 1274 guest addresses, which Program registers when it is built on
// first use. A benchmark that looks up addresses must therefore call program() before its loop.
template <uint32_t Id>
__attribute__((noinline)) void fn(uint8_t*, RegisterContext* ctx) {
    ctx->r[reg::v0] += Id;
}

template <size_t... I>
constexpr std::array<TranslatedFunc, sizeof...(I)> make_funcs(std::index_sequence<I...>) {
    // Ids run from 1 to 16, so no instance adds zero and no two bodies are the same.
    return {fn<uint32_t(I + 1)>...};
}
constexpr auto kFuncs = make_funcs(std::make_index_sequence<16>{});

// The program's shape: the main segment's 662 functions and one overlay's 612 registered.
struct Program {
    std::vector<FuncEntry> main_funcs, overlay_funcs;
    std::vector<SectionTableEntry> table;
    std::vector<uint32_t> addresses;

    Program() {
        for (uint32_t i = 0; i < 662; ++i) main_funcs.push_back({kFuncs[i % 16], 0x40 * i, 0x40});
        for (uint32_t i = 0; i < 612; ++i) overlay_funcs.push_back({kFuncs[(i + 5) % 16], 0x90 * i, 0x90});
        // The entries hold raw pointers into both vectors, so the vectors must be complete here
        // and must not grow afterwards.
        table = {
            {0x1050, 0x80000450, 0x2A2F0, main_funcs.data(), main_funcs.size(), nullptr, 0, 0},
            {0xF6D170, 0x80088000, 0x60360, overlay_funcs.data(), overlay_funcs.size(), nullptr, 0, 1},
        };
        zarn::register_overlays(table, table.size());
        zarn::reset_function_registry();
        // The range starts at the main segment's 0x1050 and its 0x100000 ends far below 0xF6D170,
        // so the overlay needs the separate switch call that follows.
        zarn::register_sections_in_range(0x1050, 0x80000450, 0x100000);
        zarn::switch_overlay_on_dma(0xF6D170, 0x80088000);
        for (const FuncEntry& f : main_funcs) addresses.push_back(0x80000450 + f.offset);
        for (const FuncEntry& f : overlay_funcs) addresses.push_back(0x80088000 + f.offset);
        // A call pattern that jumps around, as indirect calls of the game do.
        for (size_t i = 0; i < addresses.size(); ++i) std::swap(addresses[i], addresses[(i * 7919) % addresses.size()]);
    }
};

Program& program() {
    static Program p;
    return p;
}

RegisterContext g_ctx{};

void BM_DirectCall(benchmark::State& state) {
    for (auto _ : state) {
        fn<1>(nullptr, &g_ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectCall);

void BM_IndirectCall(benchmark::State& state) {
    const Program& p = program();
    std::vector<TranslatedFunc> targets;
    // All lookups happen before the loop, which leaves only a pointer load and the call to be
    // timed.
    for (uint32_t a : p.addresses) targets.push_back(get_function(a));
    size_t i = 0;
    for (auto _ : state) {
        TranslatedFunc f = targets[i];
        // Hides the pointer's value from the optimiser, so the call stays indirect.
        benchmark::DoNotOptimize(f);
        f(nullptr, &g_ctx);
        if (++i == targets.size()) i = 0;
    }
}
BENCHMARK(BM_IndirectCall);

void BM_GetFunctionSameAddress(benchmark::State& state) {
    // Called only for its side effect of filling the registry.
    program();
    // Entry 17 of the overlay, at 0x80088990.
    uint32_t vram = 0x80088000 + 0x90 * 17;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vram);
        get_function(vram)(nullptr, &g_ctx);
    }
}
BENCHMARK(BM_GetFunctionSameAddress);

void BM_GetFunctionCall(benchmark::State& state) {
    const Program& p = program();
    size_t i = 0;
    for (auto _ : state) {
        get_function(p.addresses[i])(nullptr, &g_ctx);
        if (++i == p.addresses.size()) i = 0;
    }
}
BENCHMARK(BM_GetFunctionCall);

void BM_GetFunctionLookupOnly(benchmark::State& state) {
    const Program& p = program();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_function(p.addresses[i]));
        if (++i == p.addresses.size()) i = 0;
    }
}
BENCHMARK(BM_GetFunctionLookupOnly);

// Reference point for the container choice: the same calls through std::unordered_map.
void BM_UnorderedMapCall(benchmark::State& state) {
    const Program& p = program();
    std::unordered_map<uint32_t, TranslatedFunc> map;
    for (uint32_t a : p.addresses) map.emplace(a, get_function(a));
    size_t i = 0;
    for (auto _ : state) {
        // The map was filled from these same addresses, so find always hits.
        map.find(p.addresses[i])->second(nullptr, &g_ctx);
        if (++i == p.addresses.size()) i = 0;
    }
}
BENCHMARK(BM_UnorderedMapCall);

} // namespace

BENCHMARK_MAIN();
