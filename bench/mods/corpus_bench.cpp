// Ordinary C loaded as a mod, run through both generators against its native build: the corpus
// of the mod tests, built by the cross compiler, loaded and linked the way a game start does it
// (sections placed apart), once live and once as an offline mod of translated C++ built with -O2.
// Each routine is timed natively, live and as C++; the ratios are the translation's cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/mod_file_handle.hpp"
#include "zarn/mods/mod_loading.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/memory_mod_files.hpp"
#include "zarn_test/mips_corpus.hpp"
#include "zarn_test/mips_mod_builder.hpp"
#include "zarn_test/rdram_harness.hpp"

extern "C" {
int cm_fib(int n);
int cm_calls(int n);
int cm_fold(int n, int seed);
int cm_strings(int which, int shift);
int cm_double(int a, int b);
int cm_parse(int which);
}

namespace {

using namespace zarn::mods;

constexpr uint32_t kLoadAt = 0x81000000;

using MemoryFiles = zarn_test::MemoryModFiles;

// The corpus loaded twice: mod 0 live, mod 1 offline from translated C++.
struct Loaded {
    // Empty when set-up succeeded. Otherwise the constructor stopped early and functions may be
    // incomplete, so check this before using them.
    std::string error;
    zarn_test::RdramHarness harness;
    ModContext context{std::chrono::milliseconds(5)};
    zarn_test::BuiltMod built;
    std::filesystem::path folder;
    // Index 0 holds the live routines and 1 the offline ones, each keyed by the C name.
    std::map<std::string, TranslatedFunc> functions[2];

    Loaded() {
        zarn::reset_function_registry();
        try {
            zarn_test::MipsModSpec spec;
            spec.source = zarn_test::mips_corpus_source();
            built = zarn_test::build_mips_mod(spec);
        } catch (const std::exception& e) {
            error = std::string("the corpus does not build (is mips-linux-gnu-gcc installed?): ") + e.what();
            return;
        }
        // The process id keeps two runs at the same time out of each other's folder, which the
        // destructor deletes.
        folder = std::filesystem::temp_directory_path() / ("zarn_corpus_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::filesystem::path zmod = folder / "corpus.offline.zmod";
        std::filesystem::path library = zmod;
        // Only the last extension is replaced: corpus.offline.zmod becomes corpus.offline plus the
        // library extension, beside the offline mod's root path.
        library.replace_extension(kNativeLibraryExtension);
        std::string log;
        if (!zarn_test::build_offline_mod_library(built, library, std::string(ZARN_HOST_CXX) + " -O2", ZARN_ABI_INCLUDE,
                                                  log)) {
            error = "the translated C++ does not build: " + log;
            return;
        }
        // Both mods get the same symbols and binary from memory; only id and root path differ. The
        // push order must match k, because loaded_mods_by_id, code_mods and the linking loop all
        // use it as the index into opened_mods.
        for (int k = 0; k < 2; ++k) {
            OpenedMod mod;
            mod.manifest.mod_id = k == 0 ? "live" : "offline";
            mod.manifest.mod_root_path = k == 0 ? folder / "corpus.zmod" : zmod;
            auto files = std::make_unique<MemoryFiles>();
            files->files["mod_syms.bin"].assign(built.syms.begin(), built.syms.end());
            files->files["mod_binary.bin"].assign(built.binary.begin(), built.binary.end());
            mod.manifest.file_handle = std::move(files);
            context.opened_mods.push_back(std::move(mod));
            context.loaded_mods_by_id[k == 0 ? "live" : "offline"] = size_t(k);
        }
        std::vector<size_t> code_mods{0, 1};
        uint32_t used = 0;
        // Both mods are loaded before either is linked. Only the first failure is reported.
        auto failures =
            load_code_mods(context, harness.rdram(), zarn::get_sections_by_rom(), code_mods, kLoadAt, false, used);
        if (!failures.empty()) {
            error = "loading failed: " + failures[0].detail;
            return;
        }
        for (size_t k : code_mods) {
            std::string detail;
            if (link_mod(context, context.opened_mods[k], k, {}, detail) != CodeModLoadError::Good) {
                error = "linking failed: " + detail;
                return;
            }
            for (const auto& [name, index] : built.function_index)
                functions[k][name] =
                    std::get<TranslatedFunc>(context.opened_mods[k].code_handle->get_function_handle(index));
        }
    }
    ~Loaded() {
        // The folder is still empty if the corpus did not build, and then there is nothing to
        // remove.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

Loaded& loaded() {
    // Built once, on the first live or C++ run, so native runs alone never need the cross
    // compiler. A failed set-up is not retried: every later call sees the same error.
    static Loaded l;
    return l;
}

struct Routine {
    const char* name;
    int32_t a0, a1;
    // One signature for all routines; the lambdas below drop the second argument where the C
    // function takes one.
    int (*native)(int, int);
};

// range(0) indexes this table, so its order and size must agree with the 0 to 5 in the
// registration below; a new row needs a new index there.
const Routine kRoutines[] = {
    {"cm_fib", 20, 0, [](int a, int) { return cm_fib(a); }},
    {"cm_calls", 400, 0, [](int a, int) { return cm_calls(a); }},
    {"cm_fold", 2000, 7, [](int a, int b) { return cm_fold(a, b); }},
    {"cm_strings", 2, 3, [](int a, int b) { return cm_strings(a, b); }},
    {"cm_double", 98765, 3, [](int a, int b) { return cm_double(a, b); }},
    {"cm_parse", 2, 0, [](int a, int) { return cm_parse(a); }},
};

// range(0): routine; range(1): 0 native, 1 live, 2 translated C++.
void BM_Corpus(benchmark::State& state) {
    const Routine& r = kRoutines[state.range(0)];
    const int form = int(state.range(1));
    state.SetLabel(std::string(r.name) + (form == 0 ? " native" : form == 1 ? " live" : " C++"));
    if (form == 0) {
        for (auto _ : state) {
            int a = r.a0, b = r.a1;
            // Makes the compiler treat a and b as unknown values; otherwise it could fold the
            // native call for constant arguments and time nothing.
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
            benchmark::DoNotOptimize(r.native(a, b));
        }
        return;
    }
    Loaded& l = loaded();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    // Form 1 (live) maps to index 0 and form 2 (C++) to index 1. The lookup stays outside the
    // timed loop.
    TranslatedFunc f = l.functions[form - 1].at(r.name);
    RegisterContext* ctx = l.harness.ctx();
    // The native build supplies the reference result, so the table needs no expected values.
    const int expected = r.native(r.a0, r.a1);
    for (auto _ : state) {
        // Set again for each call, since the routine works on this same context and may change
        // these registers. In the MIPS calling convention r29 is the stack pointer, r4 and r5 the
        // first two arguments and r2 the result. The casts sign-extend: a 32-bit address of
        // 0x80000000 or above fills the upper half with ones.
        ctx->r[29] = int64_t(int32_t(zarn_test::RdramHarness::kDefaultStackTop));
        ctx->r[4] = int64_t(r.a0);
        ctx->r[5] = int64_t(r.a1);
        f(l.harness.rdram(), ctx);
    }
    // Compares the low 32 bits left by the last call only; a mismatch marks the run as an error
    // instead of giving a time.
    if (int32_t(ctx->r[2]) != expected) state.SkipWithError("the translated routine gave another result");
}
// On a shared machine the fastest of several repetitions (--benchmark_repetitions) is the figure.
BENCHMARK(BM_Corpus)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

} // namespace
