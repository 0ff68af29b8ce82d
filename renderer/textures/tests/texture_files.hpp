// Texture files made by the tests: DDS files from their header fields and level bytes, PNG
// files from scanlines (zlib-compressed, with real CRCs), and little readers of their layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

namespace Prism::test {

// Stores v low byte first over four bytes that b must already have; the vector does not grow.
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The first character lands in the lowest byte, so put32 writes the code in reading order. The
// uint8_t casts stop a negative char from spreading its sign bits over the other bytes.
inline uint32_t fourCCOf(const char* c) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// The pixel-format part of a legacy header.
struct DDSPixelFormat {
    uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};

struct DDSHeader {
    uint32_t width = 1, height = 1, depth = 0, mipLevels = 1, headerFlags = 0, caps2 = 0;
    DDSPixelFormat pf;
    bool dx10 = false;
    // makeDDS writes these four fields only when dx10 is set.
    uint32_t dxgi = 0, dimension = 3, misc = 0, arraySize = 1;
};

inline DDSPixelFormat fourCCFormat(const char* code) { return {0x4, fourCCOf(code)}; }
inline DDSPixelFormat numericFormat(uint32_t code) { return {0x4, code}; }
inline DDSPixelFormat maskFormat(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return {flags, 0, bits, r, g, b, a};
}

inline std::vector<uint8_t> makeDDS(const DDSHeader& h, const std::vector<uint8_t>& data) {
    // 4 magic bytes and a 124-byte header make 128; the DX10 extension adds 20, giving 148. Fields
    // not written below stay zero.
    std::vector<uint8_t> b(h.dx10 ? 148 : 128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    put32(b, 8, h.headerFlags);
    put32(b, 12, h.height);
    put32(b, 16, h.width);
    put32(b, 24, h.depth);
    put32(b, 28, h.mipLevels);
    put32(b, 76, 32);
    DDSPixelFormat pf = h.pf;
    // A DX10 file names its format in the extension, so h.pf is ignored here.
    if (h.dx10) pf = fourCCFormat("DX10");
    put32(b, 80, pf.flags);
    put32(b, 84, pf.fourCC);
    put32(b, 88, pf.bits);
    put32(b, 92, pf.r);
    put32(b, 96, pf.g);
    put32(b, 100, pf.b);
    put32(b, 104, pf.a);
    put32(b, 112, h.caps2);
    if (h.dx10) {
        put32(b, 128, h.dxgi);
        put32(b, 132, h.dimension);
        put32(b, 136, h.misc);
        put32(b, 140, h.arraySize);
    }
    // The level bytes are not checked against the sizes in the header.
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline void putBE(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

inline void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    putBE(out, uint32_t(body.size()));
    // Taken after the length field, because a chunk's CRC covers its type and body but not its
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBE(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// rows: the unfiltered scanlines, each (width x bits per pixel + 7) / 8 bytes.
inline std::vector<uint8_t> makePNG(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                                    const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette = {}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    putBE(ihdr, width);
    putBE(ihdr, height);
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    if (!palette.empty()) pngChunk(out, "PLTE", palette);
    // height must not be zero. A 4 x 4 picture with 64 bytes has 16-byte rows, and filtered grows
    // to 4 x 17 = 68 bytes.
    const size_t rowBytes = rows.size() / height;
    std::vector<uint8_t> filtered;
    for (uint32_t y = 0; y < height; ++y) {
        // Each PNG scanline begins with its filter type; 0 means the bytes follow unchanged.
        filtered.push_back(0);
        filtered.insert(filtered.end(), rows.begin() + y * rowBytes, rows.begin() + (y + 1) * rowBytes);
    }
    // compressBound gives the worst case; compress then overwrites packedSize with the real
    // length, to which packed is cut.
    uLongf packedSize = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()));
    packed.resize(packedSize);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

inline std::vector<uint8_t> patternBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    // The same seed gives the same bytes on each run. The + 1 keeps seed 0 from starting the
    // xorshift at zero, a state it would never leave.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return v;
}

} // namespace Prism::test
