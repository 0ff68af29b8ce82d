// One 10,000-instruction mod function: live generation into machine code against translation to
// C++ source (the source is not compiled).
#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/live_generator.hpp"
#include "n64zarn/mips_decoder.hpp"
#include "n64zarn/translator.hpp"

namespace {

N64Zarn::ModSymbolContext big_function() {
    // A block of ten: integer arithmetic, a load and a store, a shift, a branch over one
    // instruction, float arithmetic and a likely branch.
    const uint32_t block[] = {
        0x24840001, // addiu a0,a0,1
        0x00A43021, // addu a2,a1,a0
        0x8FA80010, // lw t0,16(sp)
        0xAFA60014, // sw a2,20(sp)
        0x00084080, // sll t0,t0,2
        0x11050001, // beq t0,a1,+1
        0x00000000, // nop
        0x46062002, // mul.s f0,f4,f6
        0x50A00001, // beql a1,zero,+1
        0x24A5FFFF, // addiu a1,a1,-1
    };
    std::vector<uint32_t> words;
    for (int i = 0; i < 999; ++i) words.insert(words.end(), std::begin(block), std::end(block));
    words.push_back(0x03E00008); // jr ra
    for (int i = 0; i < 9; ++i) words.push_back(0);
    N64Zarn::ModSymbolContext ctx;
    N64Zarn::Section s;
    s.vram = 0x80000000;
    s.size = uint32_t(4 * words.size());
    ctx.sections.push_back(s);
    N64Zarn::FunctionRecord f;
    f.vram = s.vram;
    f.name = "big";
    for (uint32_t w : words) {
        f.words.push_back(__builtin_bswap32(w));
        for (int b = 3; b >= 0; --b) ctx.binary.push_back(uint8_t(w >> (8 * b)));
    }
    ctx.functions_by_vram[f.vram].push_back(0);
    ctx.functions.push_back(std::move(f));
    return ctx;
}

void BM_LiveGenerate10k(benchmark::State& state) {
    N64Zarn::mips::configure_decoder(N64Zarn::mips::mod_decoder_config());
    const N64Zarn::ModSymbolContext ctx = big_function();
    for (auto _ : state) {
        N64Zarn::LiveGenerator gen(1, N64Zarn::LiveGeneratorParams{});
        std::ostringstream text;
        std::vector<std::vector<uint32_t>> statics(1);
        bool ok = N64Zarn::translate_function(gen, ctx, 0, text, N64Zarn::StaticFunctionLists(statics), true);
        N64Zarn::LiveGeneratorResult result;
        gen.finish(result);
        if (!ok || !result.good) state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(result.code_start);
    }
}
BENCHMARK(BM_LiveGenerate10k)->Unit(benchmark::kMillisecond);

void BM_CxxSource10k(benchmark::State& state) {
    N64Zarn::mips::configure_decoder(N64Zarn::mips::mod_decoder_config());
    const N64Zarn::ModSymbolContext ctx = big_function();
    for (auto _ : state) {
        N64Zarn::CxxGenerator gen(ctx);
        std::ostringstream text;
        std::vector<std::vector<uint32_t>> statics(1);
        bool ok = N64Zarn::translate_function(gen, ctx, 0, text, N64Zarn::StaticFunctionLists(statics), true);
        std::string source = gen.source();
        if (!ok || gen.failed()) state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(source.data());
    }
}
BENCHMARK(BM_CxxSource10k)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
