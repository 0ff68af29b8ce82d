/*
 * Supplies a set of C routines, both as source text and as host-callable functions with ready
 * argument lists, and turns a built mod into a shared library. Each call row carries a wrapper
 * that runs the host-compiled routine on its arguments, giving a native result for that row. The
 * library path runs separately: it parses the mod's symbols, translates every function into C++,
 * writes that out and hands it to a compiler. Each stage needs the one before it, and a failure
 * ends the build with false.
 */
#include "zarn_test/mips_corpus.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/symbol_file.hpp"
#include "n64zarn/translator.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/mips_mod_builder.hpp"

extern const unsigned char mips_corpus_c[];
extern const unsigned long long mips_corpus_c_size;

extern "C" {
int cm_dense(int op, int a, int b);
int cm_nested(int kind, int sub, int v);
int cm_sparse(int x);
int cm_parse(int which);
int cm_strings(int which, int shift);
int cm_apply(int k, int a, int b);
int cm_fold(int n, int seed);
int cm_fib(int n);
int cm_ackermann(int m, int n);
unsigned cm_wide(unsigned a, unsigned b, int n);
int cm_float(int a, int b);
int cm_double(int a, int b);
int cm_calls(int n);
}

namespace zarn_test {

std::string mips_corpus_source() {
    // The length is passed explicitly, so the text does not depend on a terminating zero in the
    // array.
    return std::string(reinterpret_cast<const char*>(mips_corpus_c), mips_corpus_c_size);
}

const std::vector<CorpusCall>& mips_corpus_calls() {
    using A = const int32_t*;
    // Built once on the first call; later calls return the same vector, so references to it stay
    // valid until the program exits.
    static const std::vector<CorpusCall> calls = [] {
        std::vector<CorpusCall> c;
        // The wrappers capture nothing, which lets them convert to a plain function pointer. The
        // sets arrive by value, so each one can be moved into its row.
        auto rows = [&c](const char* fn, uint32_t (*native)(A), std::vector<std::vector<int32_t>> sets) {
            for (auto& s : sets) c.push_back({fn, std::move(s), native});
        };
        std::vector<std::vector<int32_t>> dense;
        for (int op = -1; op <= 12; ++op) dense.push_back({op, 0x12345, -77});
        rows(
            "cm_dense", [](A a) { return uint32_t(cm_dense(a[0], a[1], a[2])); }, dense);
        std::vector<std::vector<int32_t>> nested;
        // Eight kinds by nine subs give 72 rows, with -1 included on both axes.
        for (int kind = -1; kind <= 6; ++kind)
            for (int sub : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) nested.push_back({kind, sub, 1234567});
        rows(
            "cm_nested", [](A a) { return uint32_t(cm_nested(a[0], a[1], a[2])); }, nested);
        rows("cm_sparse", [](A a) { return uint32_t(cm_sparse(a[0])); }, {{3}, {100}, {1000}, {-5}, {77777}, {4}});
        rows("cm_parse", [](A a) { return uint32_t(cm_parse(a[0])); }, {{0}, {1}, {2}, {3}});
        rows("cm_strings", [](A a) { return uint32_t(cm_strings(a[0], a[1])); }, {{0, 0}, {1, 3}, {2, -1}, {3, 100}});
        rows("cm_apply", [](A a) { return uint32_t(cm_apply(a[0], a[1], a[2])); },
             {{0, 5, 7}, {1, 5, 7}, {2, -5, 70000}, {3, 123, 456}, {4, 84, 36}, {9, 1, 1}});
        rows("cm_fold", [](A a) { return uint32_t(cm_fold(a[0], a[1])); }, {{0, 3}, {7, 11}, {40, -9}});
        rows("cm_fib", [](A a) { return uint32_t(cm_fib(a[0])); }, {{0}, {1}, {12}});
        rows("cm_ackermann", [](A a) { return uint32_t(cm_ackermann(a[0], a[1])); }, {{0, 0}, {2, 3}, {3, 3}});
        // Arguments are stored as int32_t, so 0xDEADBEEF is held as a negative number and the cast
        // back to uint32_t restores the same bits.
        rows("cm_wide", [](A a) { return cm_wide(uint32_t(a[0]), uint32_t(a[1]), a[2]); },
             {{1, 2, 0}, {int32_t(0xDEADBEEF), 0x12345678, 13}, {-1, -1, 63}, {0x7FFFFFFF, int32_t(0x80000000), 40}});
        rows("cm_float", [](A a) { return uint32_t(cm_float(a[0], a[1])); }, {{7, 4}, {-100, 0}, {12345, -8}});
        rows("cm_double", [](A a) { return uint32_t(cm_double(a[0], a[1])); }, {{7, 4}, {-100, 0}, {0, 0}, {98765, 3}});
        rows("cm_calls", [](A a) { return uint32_t(cm_calls(a[0])); }, {{0}, {25}});
        return c;
    }();
    return calls;
}

bool build_offline_mod_library(const BuiltMod& built, const std::filesystem::path& library, const std::string& compiler,
                               const std::string& abi_include, std::string& log) {
    N64Zarn::ModSymbolContext ctx;
    if (N64Zarn::parse_mod_symbols(built.syms.data(), built.syms.size(), built.binary.data(), built.binary.size(),
                                   zarn::get_sections_by_rom(), ctx) != N64Zarn::SymbolFileResult::ok) {
        log = "the symbol file does not parse";
        return false;
    }
    // As the loader completes the context.
    ctx.all_base_sections_relocatable = true;
    ctx.binary = built.binary;
    N64Zarn::CxxGenerator gen(ctx);
    std::vector<std::vector<uint32_t>> statics(ctx.sections.size());
    std::ostringstream listing;
    // Stops at the first function that fails and names its index; the listing text is collected
    // but not used.
    for (size_t i = 0; i < ctx.functions.size(); ++i)
        if (!N64Zarn::translate_function(gen, ctx, i, listing, N64Zarn::StaticFunctionLists(statics), true)) {
            log = "function " + std::to_string(i) + " does not translate";
            return false;
        }
    // The generator keeps its own failure state, checked in addition to each function's result
    // before its source is used.
    if (gen.failed()) {
        log = "the C++ generator failed";
        return false;
    }
    std::filesystem::path source = library;
    source.replace_extension(".cpp");
    // The temporary stream closes at the end of this statement, so the source is on disk before
    // the compiler starts.
    std::ofstream(source) << gen.source();
    // Contraction is off because a fused multiply-add rounds once instead of twice and could
    // change float results. With -z defs an unresolved symbol fails the link rather than a later
    // load, and 2>&1 brings the compiler's errors into the log.
    const std::string command = compiler + " -std=c++20 -fPIC -shared -ffp-contract=off -Wl,-z,defs -I" + abi_include +
                                " " + source.string() + " -o " + library.string() + " 2>&1";
    log.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    // Reads to end of file before pclose, so the log holds the whole output whether or not the
    // compile succeeds.
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) log.append(buffer, n);
    return pclose(pipe) == 0;
}

} // namespace zarn_test
