// RDP record JSON, colour and depth conversions, and combiner formula text.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "prism/dl/rdp.hpp"
#include "prism/presets/combiner_text.hpp"
#include "prism/presets/rdp_json.hpp"

namespace Prism {
namespace {

using nlohmann::json;

// Keys come out in alphabetical order because nlohmann::json keeps an object's members sorted, so
// the expected text does not follow the order of the assignments.
TEST(RdpJson, TileAndTextureImageForms) {
    TileDescriptor tile;
    tile.fmt = 2;
    tile.siz = 3;
    tile.line = 0x1FF;
    tile.tmem = 0x100;
    tile.palette = 15;
    tile.cms = 1;
    tile.cmt = 2;
    tile.masks = 5;
    tile.maskt = 6;
    tile.shifts = 10;
    tile.shiftt = 11;
    tile.uls = 4;
    tile.ult = 8;
    // The largest 16-bit value must print as 65535; read as a signed 16-bit number it would come
    // out as -1.
    tile.lrs = 0xFFFF;
    tile.lrt = 124;
    const json j = tile;
    EXPECT_EQ(j.dump(), R"({"cms":1,"cmt":2,"fmt":2,"line":511,"lrs":65535,"lrt":124,"masks":5,"maskt":6,)"
                        R"("palette":15,"shifts":10,"shiftt":11,"siz":3,"tmem":256,"uls":4,"ult":8})");
    // The dumped text is the same for a signed and an unsigned 65535, so the stored number type
    // needs its own check.
    EXPECT_TRUE(j["lrs"].is_number_unsigned());

    // Each inner pair starts with a string, so the list becomes an object and not an array. The
    // address has its top bit set and must print as 2148676694, where a signed 32-bit reading
    // would be negative.
    json side = {{"tile", tile}, {"texture", TextureImage{0x80123456u, 4, 1, 320}}};
    EXPECT_EQ(side["texture"].dump(), R"({"address":2148676694,"fmt":4,"siz":1,"width":320})");
}

TEST(ColourConversions, EdgeValues) {
    using F4 = std::array<float, 4>;
    EXPECT_EQ(rgba5551ToFloat4(0xFFFF), (F4{1, 1, 1, 1}));
    // Bit 0 alone carries alpha: clearing it leaves the three colours at 1, and the next check
    // sets nothing else.
    EXPECT_EQ(rgba5551ToFloat4(0xFFFE), (F4{1, 1, 1, 0}));
    EXPECT_EQ(rgba5551ToFloat4(0x0001), (F4{0, 0, 0, 1}));
    // r5 = 1 widens to 8 (bit replication), g5 = 16 to 132, b5 = 31 to 255.
    EXPECT_EQ(rgba5551ToFloat4(uint16_t((1 << 11) | (16 << 6) | (31 << 1))), (F4{8 / 255.0f, 132 / 255.0f, 1, 0}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        F4 in;
        uint32_t out;
    };
    const Row rows[] = {
        {{1, 0, 0, 1}, 0xFF0000FFu},
        {{2.0f, nan, -1.0f, -inf}, 0xFFFF0000u}, // above 1 and NaN give 255, below 0 gives 0
        {{inf, 0, 0, 0}, 0xFF000000u},
        // 127.5 exactly rounds down; the next float above 0.5 gives 127.500015 and rounds up.
        {{0.5f, std::nextafter(0.5f, 1.0f), 0, 0}, 0x7F800000u},
        {{100.6f / 255.0f, 0, 0, 0}, 0x65000000u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.out);
        EXPECT_EQ(float4ToRGBA8(row.in), row.out);
    }
    // Multiples of 1/255 survive packing and unpacking.
    for (uint32_t v = 0; v < 256; ++v) {
        // The channels run through the byte values in different orders, so a swapped pair shows
        // up: v = 1 gives 1, 254 and 7. As 7 is odd, v * 7 % 256 still reaches every byte value
        // once.
        const F4 c{v / 255.0f, (255 - v) / 255.0f, (v * 7 % 256) / 255.0f, 1.0f};
        // The comparison is exact, so unpacking has to give the same float as dividing the byte by
        // 255.0f.
        EXPECT_EQ(rgba8ToFloat4(float4ToRGBA8(c)), c) << v;
    }
    // Four different bytes pin the order: red in the top byte, alpha in the lowest.
    EXPECT_EQ(rgba8ToFloat4(0x11223344u), (F4{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f}));
}

// The exponent e is the top three bits and the mantissa m the eleven below. For e 6, m 0x7FF the
// sum is 2047 - 4096 + 262144 = 260095, and 0xE000 (e 7, m 0) gives 260096, so the steps join
// without a gap.
TEST(DepthConversion, Table) {
    struct Row {
        uint16_t z;
        float value;
    };
    // v = (m << shift) - (0x40000 >> e) + 0x40000 over 2^18 - 1, shift 6 - e (0 for e = 7).
    const Row rows[] = {
        {0x0000, 0.0f},
        {0xFFFC, 1.0f},
        {0xE000, float(0x3F800) / 262143.0f},
        {0x0004, float(1 << 6) / 262143.0f},                                    // e 0, m 1
        {0x2000, float(0x40000 - 0x20000) / 262143.0f},                         // e 1, m 0
        {0xC000 | (0x7FF << 2), float((0x7FF) - 0x1000 + 0x40000) / 262143.0f}, // e 6, shift 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.z);
        EXPECT_EQ(depth16ToFloat(row.z), row.value);
        // Every z in the table has its two lowest bits clear; setting them to 1, 2 or 3 must not
        // change the result.
        for (uint16_t low = 1; low < 4; ++low) EXPECT_EQ(depth16ToFloat(uint16_t(row.z | low)), row.value);
    }
}

// Builds the two words from per-cycle fields at the set-combine positions.
std::array<uint32_t, 2> combineWords(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t d0, uint32_t aa0, uint32_t ab0,
                                     uint32_t ac0, uint32_t ad0, uint32_t a1, uint32_t b1, uint32_t c1, uint32_t d1,
                                     uint32_t aa1, uint32_t ab1, uint32_t ac1, uint32_t ad1) {
    // Nothing is masked, so an argument wider than its field would spill into the next one: a
    // takes 4 bits, c 5, and the alpha fields 3 each. The first table row gives 0x127E00 here.
    const uint32_t first = (a0 << 20) | (c0 << 15) | (aa0 << 12) | (ac0 << 9) | (a1 << 5) | c1;
    // The b and d inputs of both cycles and the a and c alpha inputs of cycle 1 share this word.
    // The first table row gives 0xF003F800.
    const uint32_t second = (b0 << 28) | (b1 << 24) | (aa1 << 21) | (ac1 << 18) | (d0 << 15) | (ab0 << 12) |
                            (ad0 << 9) | (d1 << 6) | (ab1 << 3) | ad1;
    return {first, second};
}

// Each input prints as its name and raw field value, and the name depends on the slot: colour 7 is
// C_NOISE as a, C_K4 as b and C_ZERO as d. Keeping the number tells apart the several codes that
// mean zero, such as 8, 15, 16 and 31.
TEST(CombinerText, FormulaTable) {
    struct Row {
        std::array<uint32_t, 2> words;
        uint32_t cycle;
        const char* color;
        const char* alpha;
    };
    const Row rows[] = {
        {combineWords(1, 15, 4, 7, 7, 7, 7, 4, 0, 0, 0, 0, 0, 0, 0, 0), 0,
         "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)", "(A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_SHADE(4)"},
        // Cycle 1 of the same words: every field 0.
        {combineWords(1, 15, 4, 7, 7, 7, 7, 4, 0, 0, 0, 0, 0, 0, 0, 0), 1,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        // Any cycle other than 0 is cycle 1.
        {combineWords(0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 15, 6, 6, 5, 6, 3), 5,
         "(C_NOISE(7) - C_K4(7)) * C_K5(15) + C_ONE(6)",
         "(A_ONE(6) - A_ENVIRONMENT(5)) * A_PRIM_LOD_FRAC(6) + A_PRIMITIVE(3)"},
        {combineWords(6, 6, 16, 5, 1, 2, 3, 4, 8, 8, 31, 7, 5, 4, 2, 1), 0,
         "(C_ONE(6) - C_KEY_CENTER(6)) * C_ZERO(16) + C_ENVIRONMENT(5)",
         "(A_TEXEL0(1) - A_TEXEL1(2)) * A_PRIMITIVE(3) + A_SHADE(4)"},
        {combineWords(6, 6, 16, 5, 1, 2, 3, 4, 8, 8, 31, 7, 5, 4, 2, 1), 1,
         "(C_ZERO(8) - C_ZERO(8)) * C_ZERO(31) + C_ZERO(7)",
         "(A_ENVIRONMENT(5) - A_SHADE(4)) * A_TEXEL1(2) + A_TEXEL0(1)"},
        {combineWords(15, 15, 6, 3, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0), 0,
         "(C_ZERO(15) - C_ZERO(15)) * C_KEY_SCALE(6) + C_PRIMITIVE(3)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {combineWords(0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0), 0,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_TEXEL0_ALPHA(8) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {combineWords(0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0), 1,
         "(C_COMBINED(0) - C_COMBINED(0)) * C_PRIM_LOD_FRAC(14) + C_COMBINED(0)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.color);
        EXPECT_EQ(colorCombinerText(row.words, row.cycle), row.color);
        EXPECT_EQ(alphaCombinerText(row.words, row.cycle), row.alpha);
    }
    // This index is not the raw value of a slot: C_KEY_SCALE is 7 here but 6 in the c field above.
    // An index without an input, such as 21, still yields a printable name.
    EXPECT_STREQ(colorCombinerInputName(7), "C_KEY_SCALE");
    EXPECT_STREQ(colorCombinerInputName(20), "C_ZERO");
    EXPECT_STREQ(colorCombinerInputName(21), "C_UNKNOWN");
}

} // namespace
} // namespace Prism
