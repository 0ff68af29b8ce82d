// Random mod code through the translator into C++ source.
#include <sstream>
#include <vector>

#include "fuzz_mod.hpp"
#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/translator.hpp"

// Both functions from fuzz_mod go through one generator and one text stream, and a failed
// translation does not stop the next. The generator's source is fetched at the end and dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    N64Zarn::ModSymbolContext ctx;
    if (!fuzz_mod(data, size, ctx)) return 0;
    N64Zarn::CxxGenerator gen(ctx);
    std::vector<std::vector<uint32_t>> statics(1);
    std::ostringstream text;
    for (size_t i = 0; i < ctx.functions.size(); ++i)
        N64Zarn::translate_function(gen, ctx, i, text, N64Zarn::StaticFunctionLists(statics), true);
    (void)gen.source();
    return 0;
}
