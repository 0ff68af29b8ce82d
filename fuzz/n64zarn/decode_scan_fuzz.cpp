// The input is both a function's big-endian code and the code image its jump tables are read from.
#include "n64zarn/scan.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    N64Zarn::ModSymbolContext ctx;
    N64Zarn::Section section;
    section.vram = 0x80000000;
    ctx.sections.push_back(section);
    ctx.binary.assign(data, data + size);
    N64Zarn::FunctionRecord f;
    f.vram = 0x80000000;
    std::vector<N64Zarn::mips::Instruction> code;
    for (size_t i = 0; i + 4 <= size && i < 4096; i += 4) {
        uint32_t w = uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 | data[i + 3];
        f.words.push_back(w);
        code.emplace_back(w, f.vram + static_cast<uint32_t>(i), N64Zarn::mips::mod_decoder_config());
        (void)code.back().disassemble();
    }
    N64Zarn::FunctionFacts facts;
    N64Zarn::scan_function(ctx, f, code, facts);
    return 0;
}
