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

uint32_t channelsOf(uint8_t colourType) {
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// The filtered rows the header describes, each with its filter byte: the exact size of the
// inflated data (for an interlaced picture, the rows of its seven passes).
uint64_t filteredBytes(uint32_t w, uint32_t h, uint32_t bitsPerPixel, bool interlaced) {
    auto rows = [bitsPerPixel](uint64_t pw, uint64_t ph) {
        return pw == 0 || ph == 0 ? 0 : ph * ((pw * bitsPerPixel + 7) / 8 + 1);
    };
    if (!interlaced) return rows(w, h);
    static constexpr uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint64_t pw = w > x0[pass] ? (w - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
        const uint64_t ph = h > y0[pass] ? (h - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
        total += rows(pw, ph);
    }
    return total;
}

// Inflates the IDAT chunks' zlib stream into exactly `out.size()` bytes (stb_image's inflater,
// with an output that cannot grow). False for a stream that is damaged, ends short, or runs on
// past them: nothing beyond the picture is ever inflated, so a few kilobytes of zeros that would
// inflate to gigabytes cost no more than the picture itself.
bool inflateImageData(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out, const char*& why) {
    std::vector<uint8_t> stream;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t length = read32be(bytes + pos);
        if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0) break;
        if (std::memcmp(bytes + pos + 4, "IDAT", 4) == 0)
            stream.insert(stream.end(), bytes + pos + 8, bytes + pos + 8 + length);
        pos += 12 + size_t(length);
    }
    const int inflated = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out.data()), int(out.size()),
                                                 reinterpret_cast<const char*>(stream.data()), int(stream.size()));
    why = nullptr;
    if (inflated < 0) {
        const char* reason = stbi_failure_reason();
        why = reason != nullptr && std::strcmp(reason, "output buffer limit") == 0 ? "holds more data than its pixels"
                                                                                   : "holds damaged image data";
    } else if (size_t(inflated) != out.size()) {
        why = "holds less image data than its pixels";
    }
    return why == nullptr;
}

// The same picture with its rows in one IDAT chunk of stored (uncompressed) blocks: the decoder
// then copies them instead of inflating a stream of unknown output a second time. The other chunks
// are copied as they are. The copy is the decoder's alone, and stb_image checks neither chunk CRCs
// nor the zlib checksum: the new chunk's are left 0 rather than computed over every row.
std::vector<uint8_t> withStoredData(const uint8_t* bytes, size_t size, const std::vector<uint8_t>& rows) {
    constexpr size_t BlockBytes = 65535;
    const size_t blocks = rows.empty() ? 1 : (rows.size() + BlockBytes - 1) / BlockBytes;
    const size_t streamBytes = 2 + blocks * 5 + rows.size() + 4;
    std::vector<uint8_t> png;
    png.reserve(size + streamBytes + 12);
    png.insert(png.end(), bytes, bytes + 8);
    const auto putBE = [&png](uint32_t v) {
        for (int i = 0; i < 4; ++i) png.push_back(uint8_t(v >> (24 - 8 * i)));
    };
    bool written = false;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t length = read32be(bytes + pos);
        const uint8_t* type = bytes + pos + 4;
        if (std::memcmp(type, "IDAT", 4) != 0) {
            png.insert(png.end(), bytes + pos, bytes + pos + 12 + length);
        } else if (!written) {
            written = true;
            putBE(uint32_t(streamBytes));
            png.insert(png.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
            for (size_t at = 0, n = 0; at < rows.size() || n == 0; at += n) {
                n = rows.size() - at < BlockBytes ? rows.size() - at : BlockBytes;
                const bool last = at + n == rows.size();
                png.insert(png.end(),
                           {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
                png.insert(png.end(), rows.begin() + ptrdiff_t(at), rows.begin() + ptrdiff_t(at + n));
                if (last) break;
            }
            putBE(0); // the zlib checksum
            putBE(0); // the chunk's CRC
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        pos += 12 + size_t(length);
    }
    return png;
}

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
    const uint8_t* ihdr = bytes + 16;
    const uint32_t bitsPerPixel = channelsOf(ihdr[9]) * ihdr[8];
    std::vector<uint8_t> rows(size_t(filteredBytes(width, height, bitsPerPixel, ihdr[12] == 1)));
    const char* why = nullptr;
    if (!inflateImageData(bytes, size, rows, why)) {
        std::fprintf(stderr, "[prism][png] a %u x %u picture %s; not decoded\n", width, height, why);
        return false;
    }
    const std::vector<uint8_t> stored = withStoredData(bytes, size, rows);
    rows = {};
    bytes = stored.data();
    size = stored.size();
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
