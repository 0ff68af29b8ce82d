#include <cstdlib>

#include "zarn_test/match_data.hpp"
#include "zarn_test/model_assets.hpp"

namespace zarn_test {

namespace {

using Files = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

uint8_t log2_of(uint32_t n) {
    uint8_t l = 0;
    while ((1u << l) < n) ++l;
    return l;
}
// A 4-bit picture of w x h texels, each texel's index from the rule. Its header serves both
// readers: the image loader's (w - 1, h - 1, format 0) and, for the pictures the HUD's quads also
// load as textures, the texture loader's (format at 2, log2 of the sizes at 6 and 7).
template <class F>
std::vector<uint8_t> picture(uint32_t w, uint32_t h, F index) {
    std::vector<uint8_t> out = {uint8_t(w - 1), uint8_t(h - 1), 0, 0, 0, 0, log2_of(w), log2_of(h)};
    std::vector<uint8_t> texels((w * h + 1) / 2, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t i = y * w + x;
            texels[i / 2] = uint8_t(texels[i / 2] | (i % 2 ? index(x, y) & 15 : (index(x, y) & 15) << 4));
        }
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}
// A palette: clear, a dark outline, then a ramp from dark to the colour.
std::vector<uint8_t> ramp(uint32_t r, uint32_t g, uint32_t b) {
    std::vector<uint16_t> p(16, 0);
    p[1] = rgba5551(2, 2, 4, 1);
    for (uint32_t i = 2; i < 16; ++i) p[i] = rgba5551(r * i / 15, g * i / 15, b * i / 15, 1);
    return palette_asset(p);
}

// Seven segments of a digit in 12 x 16: a, b, c, d, e, f, g.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
uint8_t digit_texel(uint32_t d, uint32_t x, uint32_t y) {
    const uint8_t s = kSegments[d];
    const bool top = y <= 2, mid = y >= 7 && y <= 8, bottom = y >= 13;
    const bool left = x >= 1 && x <= 2, right = x >= 9 && x <= 10, across = x >= 1 && x <= 10;
    const bool upper = y <= 8, lower = y >= 7;
    const bool ink = ((s & 0x01) && top && across) || ((s & 0x02) && right && upper) ||
                     ((s & 0x04) && right && lower) || ((s & 0x08) && bottom && across) ||
                     ((s & 0x10) && left && lower) || ((s & 0x20) && left && upper) || ((s & 0x40) && mid && across);
    return ink ? 15 : 0;
}

} // namespace

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> hud_archive_files() {
    Files f;
    // The clock: digits 0..9, then the colon; white.
    for (uint32_t d = 0; d < 10; ++d)
        f.push_back({533 + d, picture(12, 16, [d](uint32_t x, uint32_t y) { return digit_texel(d, x, y); })});
    f.push_back({543, picture(12, 16, [](uint32_t x, uint32_t y) {
                     return uint8_t(x >= 5 && x <= 6 && (y == 4 || y == 5 || y == 10 || y == 11) ? 15 : 0);
                 })});
    f.push_back({532, ramp(31, 31, 31)});
    // The banner: 23 pictures of 64 x 16, picture i a framed bar of i + 1 stripes.
    for (uint32_t i = 0; i < 23; ++i)
        f.push_back({583 + i, picture(64, 16, [i](uint32_t x, uint32_t y) {
                         if (x == 0 || y == 0 || x == 63 || y == 15) return uint8_t(1);
                         return uint8_t((x / 3) % (i + 2) == 0 ? 15 : 6 + i % 8);
                     })});
    f.push_back({606, ramp(31, 24, 6)});
    // The panel counters: value v as v dots in two rows.
    for (uint32_t v = 1; v <= 10; ++v)
        f.push_back({571 + v, picture(16, 16, [v](uint32_t x, uint32_t y) {
                         const uint32_t col = x / 3, row = y / 8;
                         const bool dot = x % 3 != 2 && y % 8 >= 2 && y % 8 <= 4 && col < 5 && row * 5 + col < v;
                         return uint8_t(dot ? 15 : x == 0 || y == 0 || x == 15 || y == 15 ? 1 : 0);
                     })});
    f.push_back({582, ramp(8, 31, 12)});
    // The name plates: 64 x 16, plate k a frame with k + 1 marks; their palettes by side.
    for (uint32_t k = 0; k < 7; ++k)
        f.push_back({4886 + k, picture(64, 16, [k](uint32_t x, uint32_t y) {
                         if (x == 0 || y == 0 || x == 63 || y == 15) return uint8_t(1);
                         return uint8_t(x >= 4 && x < 4 + 6 * (k + 1) && x % 6 < 4 && y >= 5 && y <= 10 ? 15 : 5);
                     })});
    const uint32_t plate_colours[6][3] = {{31, 8, 8}, {8, 12, 31}, {31, 28, 6}, {8, 28, 10}, {24, 8, 28}, {20, 20, 20}};
    for (uint32_t i = 0; i < 6; ++i)
        f.push_back({4880 + i, ramp(plate_colours[i][0], plate_colours[i][1], plate_colours[i][2])});
    // The end pictures: a full disc and an empty ring.
    f.push_back({4896, picture(16, 16, [](uint32_t x, uint32_t y) {
                     const int dx = 2 * int(x) - 15, dy = 2 * int(y) - 15;
                     return uint8_t(dx * dx + dy * dy < 200 ? 15 : 0);
                 })});
    f.push_back({4895, ramp(31, 10, 6)});
    f.push_back({4898, picture(16, 16, [](uint32_t x, uint32_t y) {
                     const int dx = 2 * int(x) - 15, dy = 2 * int(y) - 15, d = dx * dx + dy * dy;
                     return uint8_t(d < 200 && d > 100 ? 15 : 0);
                 })});
    f.push_back({4897, ramp(6, 14, 31)});
    // The quads' textures: 32 x 16 each, and the palettes they are drawn with; the captions' a
    // framed band of diagonal stripes (front) over its shadow (back).
    const auto texture = [&](uint32_t id) { f.push_back({id, texture_asset(0, 0, 0, 5, 4)}); };
    for (uint32_t id = 545; id <= 571; ++id)
        if (id != 548) texture(id);
    for (uint32_t t : {520u, 524u})
        for (uint32_t front = 0; front < 2; ++front) {
            std::vector<uint8_t> texels(32 * 16 / 2, 0);
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 32; ++x) {
                    const bool edge = x == 0 || y == 0 || x == 31 || y == 15;
                    const uint8_t i = front ? uint8_t(edge ? 1 : (x + y + t) % 8 < 4 ? 15 : 9) : uint8_t(edge ? 0 : 4);
                    texels[(y * 32 + x) / 2] = uint8_t(texels[(y * 32 + x) / 2] | (x % 2 ? i : i << 4));
                }
            f.push_back({t + front, texture_asset(0, 0, 0, 5, 4, texels)});
        }
    for (uint32_t id = 610; id <= 645; ++id) texture(id);
    f.push_back({544, ramp(12, 12, 31)});
    f.push_back({548, ramp(31, 31, 31)});
    f.push_back({530, ramp(31, 20, 4)});
    f.push_back({531, ramp(31, 31, 31)});
    return f;
}

} // namespace zarn_test
