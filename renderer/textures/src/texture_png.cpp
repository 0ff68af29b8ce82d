// PNG files: the header and chunk check made before decoding, and decoding to RGBA8 with
// stb_image, built here as a private copy limited to PNG and to our largest side.
#include "textures/texture.hpp"

#include <cstdio>
#include <cstring>

#include <zlib.h>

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

// Inflates the IDAT chunks' zlib stream into exactly `out.size()` bytes. False for a stream that
// is damaged, ends short, or runs on past them: nothing beyond the picture is ever inflated, so a
// few kilobytes of zeros that would inflate to gigabytes cost no more than the picture itself.
bool inflateImageData(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out, const char*& why) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        why = "cannot be inflated";
        return false;
    }
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    uint8_t spare = 0;
    int rc = Z_OK;
    why = nullptr;
    for (size_t pos = 8; pos + 12 <= size && rc != Z_STREAM_END && why == nullptr;) {
        const uint32_t length = read32be(bytes + pos);
        const bool data = std::memcmp(bytes + pos + 4, "IDAT", 4) == 0;
        if (std::memcmp(bytes + pos + 4, "IEND", 4) == 0) break;
        z.next_in = const_cast<Bytef*>(bytes + pos + 8);
        z.avail_in = data ? uInt(length) : 0;
        pos += 12 + size_t(length);
        while (z.avail_in > 0 && rc != Z_STREAM_END) {
            const bool full = z.avail_out == 0;
            // The rows are all there: one more byte of output would be the stream running on.
            if (full) {
                z.next_out = &spare;
                z.avail_out = 1;
            }
            rc = inflate(&z, Z_NO_FLUSH);
            if (full && z.avail_out == 0) {
                why = "holds more data than its pixels";
                break;
            }
            if (full) z.avail_out = 0;
            if (rc != Z_OK && rc != Z_STREAM_END) {
                why = "holds damaged image data";
                break;
            }
        }
    }
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (why == nullptr && rc != Z_STREAM_END) why = "ends before its image data does";
    if (why == nullptr && produced != out.size()) why = "holds less image data than its pixels";
    return why == nullptr;
}

void appendChunk(std::vector<uint8_t>& png, const char* type, const uint8_t* body, size_t length) {
    const size_t start = png.size();
    png.resize(start + 12 + length);
    uint8_t* p = png.data() + start;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(length) >> (24 - 8 * i));
    std::memcpy(p + 4, type, 4);
    if (length != 0) std::memcpy(p + 8, body, length);
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), p + 4, uInt(4 + length)));
    for (int i = 0; i < 4; ++i) p[8 + length + i] = uint8_t(crc >> (24 - 8 * i));
}

// The same picture with its rows stored uncompressed: the decoder then copies them instead of
// inflating a stream of unknown output a second time. The other chunks stay as they were.
std::vector<uint8_t> withStoredData(const uint8_t* bytes, size_t size, const std::vector<uint8_t>& rows) {
    constexpr size_t BlockBytes = 65535;
    std::vector<uint8_t> stream = {0x78, 0x01};
    stream.reserve(rows.size() + rows.size() / BlockBytes * 5 + 16);
    for (size_t at = 0;;) {
        const size_t n = rows.size() - at < BlockBytes ? rows.size() - at : BlockBytes;
        const bool last = at + n == rows.size();
        stream.insert(stream.end(),
                      {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        stream.insert(stream.end(), rows.begin() + ptrdiff_t(at), rows.begin() + ptrdiff_t(at + n));
        at += n;
        if (last) break;
    }
    const uint32_t adler = uint32_t(adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size())));
    for (int i = 0; i < 4; ++i) stream.push_back(uint8_t(adler >> (24 - 8 * i)));

    constexpr size_t ChunkBytes = 1u << 24;
    std::vector<uint8_t> png(bytes, bytes + 8);
    png.reserve(size_t(stream.size() + 4096));
    bool written = false;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t length = read32be(bytes + pos);
        const uint8_t* type = bytes + pos + 4;
        if (std::memcmp(type, "IDAT", 4) != 0) {
            appendChunk(png, reinterpret_cast<const char*>(type), bytes + pos + 8, length);
        } else if (!written) {
            written = true;
            for (size_t at = 0; at < stream.size(); at += ChunkBytes)
                appendChunk(png, "IDAT", stream.data() + at,
                            stream.size() - at < ChunkBytes ? stream.size() - at : ChunkBytes);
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
