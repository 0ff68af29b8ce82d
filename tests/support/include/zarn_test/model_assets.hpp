// Model, texture, palette and picture files of the game's archive formats, of a test's own
// making: 8-byte header, 8-byte vertices and 3-byte triangles for models; colour-index texels
// after an 8-byte header for textures and pictures; 16-bit RGBA 5-5-5-1 entries for palettes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn_test {

struct AssetVertex {
    int8_t x = 0, y = 0, z = 0;
    uint8_t s = 0, t = 0;
    std::array<uint8_t, 3> colour{};
};

struct ModelAsset {
    uint8_t scale_minus_one = 0;
    bool lit = false;
    uint8_t skin = 0; // lead count << 4 | middle count
    int8_t ox = 0, oy = 0, oz = 0;
    uint8_t st_offsets = 0; // high nibble s, low nibble t, in units of 16
    std::vector<AssetVertex> vertices;
    std::vector<std::array<uint8_t, 3>> triangles;
    // Header byte 2 as stored; -1 takes the triangle count.
    int triangle_byte = -1;

    std::vector<uint8_t> bytes() const;
};

// A colour-index texture: format byte (1 = 8-bit), s and t clamp/mirror bits, log2 width and
// height; texels by index (two a byte for 4-bit, high nibble first), or a pattern when empty.
std::vector<uint8_t> texture_asset(uint8_t format, uint8_t s_mode, uint8_t t_mode, uint8_t log2_w, uint8_t log2_h,
                                   std::vector<uint8_t> texels = {});
// A colour-index picture of w x h texels (w, h from 1 to 256).
std::vector<uint8_t> image_asset(uint8_t format, uint32_t w, uint32_t h);
// A 16-bit picture of w x h texels.
std::vector<uint8_t> image16_asset(uint32_t w, uint32_t h);
// Palette entries, big-endian.
std::vector<uint8_t> palette_asset(const std::vector<uint16_t>& entries);
// An RGBA 5-5-5-1 entry.
constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return uint16_t((r & 31) << 11 | (g & 31) << 6 | (b & 31) << 1 | (a & 1));
}

} // namespace zarn_test
