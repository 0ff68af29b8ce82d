// Bytes indexed as a SPIR-V module and, when that succeeds, specialised with constants taken from
// the input's first words, with and without optimisation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "prism/spirv_optimizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words((size + 3) / 4);
    if (size > 0) {
        memcpy(words.data(), data, size);
    }
    Prism::SpirvModule module;
    if (!module.parse(words.data(), size)) {
        return 0;
    }
    std::vector<Prism::SpirvSpecialization> specs(5);
    for (uint32_t i = 0; i < 5; i++) {
        specs[i].constantId = i;
        specs[i].values = {words.size() > i ? words[words.size() - 1 - i] : i};
    }
    std::vector<uint8_t> out;
    for (bool optimize : {true, false}) {
        if (Prism::SpirvOptimizer::run(module, specs.data(), 5, out, optimize) && out.size() > words.size() * 4) {
            __builtin_trap();
        }
    }
    return 0;
}
