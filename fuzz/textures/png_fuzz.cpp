// Bytes read as a PNG file: the header and chunk check, then decoding through stb_image, which
// may only run on what the check let through.
#include "textures/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0, height = 0;
    if (!Prism::checkPNGHeader(data, size, width, height)) {
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        if (Prism::decodePNG(data, size, rgba, w, h)) __builtin_trap();
        return 0;
    }
    // The header check bounds the picture, so whatever it lets through is decoded.
    if (uint64_t(width) * height > Prism::PNGMaxPixels) __builtin_trap();
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    if (Prism::decodePNG(data, size, rgba, w, h) && (w != width || h != height || rgba.size() != size_t(w) * h * 4)) {
        __builtin_trap();
    }
    return 0;
}
