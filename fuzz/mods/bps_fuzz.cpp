// The first byte picks the source size (a multiple of 16 bytes); the rest is the patch.
#include "zarn/mods/bps.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> source(size_t(data[0]) * 16);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> target;
    zarn::mods::apply_bps_patch(source, std::span<const uint8_t>(data + 1, size - 1), target);
    return 0;
}
