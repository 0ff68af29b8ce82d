// PNG files: the header and chunk check made before decoding, and decoding to RGBA8 with
// stb_image, built here as a private copy limited to PNG and to our largest side.
#include "textures/texture.hpp"

#include <cstdio>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace Prism {

namespace {

uint32_t read32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Deflate cannot expand a stored byte into more than 1032 output bytes.
constexpr uint64_t DeflateMaxRatio = 1032;

} // namespace

bool checkPNGHeader(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    width = height = 0;
    if (size < 8 + 25 || size > size_t(INT32_MAX) || std::memcmp(bytes, signature, 8) != 0) return false;
    const uint8_t* ihdr = bytes + 8;
    if (read32be(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
    const uint32_t w = read32be(ihdr + 8), h = read32be(ihdr + 12);
    const uint8_t depth = ihdr[16], colourType = ihdr[17];
    if (w == 0 || h == 0 || w > TextureFileMaxSide || h > TextureFileMaxSide) return false;
    if (uint64_t(w) * h > PNGMaxPixels) return false;
    if (ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1) return false;
    uint32_t channels = 0;
    bool depthValid = false;
    switch (colourType) {
    case 0:
        channels = 1;
        depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 3:
        channels = 1;
        depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2:
        channels = 3;
        depthValid = depth == 8 || depth == 16;
        break;
    case 4:
        channels = 2;
        depthValid = depth == 8 || depth == 16;
        break;
    case 6:
        channels = 4;
        depthValid = depth == 8 || depth == 16;
        break;
    default: break;
    }
    if (!depthValid) return false;

    // Every chunk must lie inside the file, up to the end chunk.
    uint64_t imageData = 0;
    size_t pos = 8;
    bool ended = false;
    while (pos + 12 <= size) {
        const uint32_t length = read32be(bytes + pos);
        if (length > size - pos - 12) return false;
        const uint8_t* type = bytes + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) imageData += length;
        pos += 12 + size_t(length);
        if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
    }
    if (!ended || imageData == 0) return false;

    // The filtered rows (interlaced images add at most one filter byte per pass row and some
    // padding) cannot be more than the compressed data can hold.
    const uint64_t rowBytes = (uint64_t(w) * channels * depth + 7) / 8 + 1;
    const uint64_t rawBytes = rowBytes * h;
    if (rawBytes > imageData * DeflateMaxRatio + 64) return false;
    width = w;
    height = h;
    return true;
}

bool decodePNG(const uint8_t* bytes, size_t size, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
    rgba.clear();
    if (!checkPNGHeader(bytes, size, width, height)) {
        if (size >= 8 + 25 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
            const uint64_t w = read32be(bytes + 16), h = read32be(bytes + 20);
            if (w > TextureFileMaxSide || h > TextureFileMaxSide) {
                std::fprintf(
                    stderr, "[prism][png] a %llu x %llu picture is wider or taller than %u pixels; not decoded\n",
                    static_cast<unsigned long long>(w), static_cast<unsigned long long>(h), TextureFileMaxSide);
            } else if (w * h > PNGMaxPixels) {
                std::fprintf(stderr, "[prism][png] a %llu x %llu picture is larger than %llu pixels; not decoded\n",
                             static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                             static_cast<unsigned long long>(PNGMaxPixels));
            }
        }
        return false;
    }
    // An empty IDAT is allowed but makes the decoder copy zero bytes to a null buffer: such chunks
    // are left out of a copy given to it (the chunks were checked to lie inside the file above).
    std::vector<uint8_t> withoutEmpty;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t length = read32be(bytes + pos);
        const bool emptyData = length == 0 && std::memcmp(bytes + pos + 4, "IDAT", 4) == 0;
        if (emptyData && withoutEmpty.empty())
            withoutEmpty.assign(bytes, bytes + pos);
        else if (!emptyData && !withoutEmpty.empty())
            withoutEmpty.insert(withoutEmpty.end(), bytes + pos, bytes + pos + 12 + length);
        if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0) break;
        pos += 12 + size_t(length);
    }
    if (!withoutEmpty.empty()) {
        bytes = withoutEmpty.data();
        size = withoutEmpty.size();
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
    if (pixels == nullptr) return false;
    if (uint32_t(w) != width || uint32_t(h) != height) {
        stbi_image_free(pixels);
        return false;
    }
    rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

} // namespace Prism
