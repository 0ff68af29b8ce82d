// Random mod code through the translator into the live generator: generated, never run.
#include <sstream>
#include <vector>

#include "fuzz_mod.hpp"
#include "n64zarn/live_generator.hpp"
#include "n64zarn/translator.hpp"

namespace {
// fuzz_mod turns the input into a context, translate_function feeds its functions to the generator
// one by one, and finish collects the result. The callbacks below do nothing, and both address
// parameters point at this one table.
uint32_t section_addresses[4];
void stub_hook(uint8_t*, RegisterContext*, size_t) {}
void stub_event(uint8_t*, RegisterContext*, uint32_t) {}
N64Zarn::HostFunction stub_lookup(uint32_t) { return nullptr; }
void stub_break(uint32_t) {}
void stub_switch(const char*, uint32_t, uint32_t) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    N64Zarn::ModSymbolContext ctx;
    if (!fuzz_mod(data, size, ctx)) return 0;
    N64Zarn::LiveGeneratorParams params;
    params.local_section_addresses = section_addresses;
    params.reference_section_addresses = section_addresses;
    params.run_hook = stub_hook;
    params.trigger_event = stub_event;
    params.get_function = stub_lookup;
    params.do_break = stub_break;
    params.switch_error = stub_switch;
    // Byte 5 can be read because fuzz_mod has accepted the input, which takes at least eight
    // bytes; it does not use that byte itself.
    if (data[5] & 1) params.entry_hooks[0] = 1;
    if (data[5] & 2) params.return_hooks[1] = 2;
    N64Zarn::LiveGenerator gen(ctx.functions.size(), params);
    std::vector<std::vector<uint32_t>> statics(1);
    std::ostringstream text;
    for (size_t i = 0; i < ctx.functions.size(); ++i)
        if (!N64Zarn::translate_function(gen, ctx, i, text, N64Zarn::StaticFunctionLists(statics), true)) break;
    N64Zarn::LiveGeneratorResult result;
    // Reached even when a failed translation ended the loop early.
    gen.finish(result);
    return 0;
}
