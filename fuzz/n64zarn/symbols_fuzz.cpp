// The first byte picks the binary file's size (a multiple of 16 bytes); the rest is the symbol file.
#include "n64zarn/symbol_file.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> binary(size_t(data[0]) * 16, 0x5A);
    static const N64Zarn::BaseSectionLookup base = {{0x1000, 0}, {0x20000, 1}};
    N64Zarn::ModSymbolContext ctx;
    N64Zarn::parse_mod_symbols(data + 1, size - 1, binary.data(), binary.size(), base, ctx);
    return 0;
}
