// The test mod of ordinary C (mips_corpus/mod_corpus.c): its source text for the MIPS build and
// the same functions built natively, with argument rows that reach every case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zarn_test {

struct BuiltMod;

struct CorpusCall {
    const char* function;
    std::vector<int32_t> args; // a0..a3
    uint32_t (*native)(const int32_t* args);
};

// The C source as the cross compiler builds it into a mod.
std::string mips_corpus_source();
// Every function of the corpus with the rows the tests run; the native results are the reference.
const std::vector<CorpusCall>& mips_corpus_calls();

// Translates a built mod to C++ and compiles the generator's source as it is (it is the whole
// offline mod library, nothing added) into `library`. `compiler` is the host compiler command with its optimisation flag; `abi_include`
// the folder of zarn/abi.hpp. False with the translator's or compiler's words in `log`.
bool build_offline_mod_library(const BuiltMod& built, const std::filesystem::path& library, const std::string& compiler,
                               const std::string& abi_include, std::string& log);

} // namespace zarn_test
