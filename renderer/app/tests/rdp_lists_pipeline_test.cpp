// RDP lists through the pixel pipeline's units: the blender, the tile unit's clamp, mask and
// mirror, depth, coverage times alpha, texture LOD, the stepping of triangle attributes and the
// dithers, on both paths.
#include "rdp_lists.hpp"

#include <gtest/gtest.h>

namespace Prism::rdp_lists {
namespace {

constexpr uint16_t rgb5551(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << 11) | (g << 6) | (b << 1) | 1u);
}

// A 16-bit pixel as the blender reads it from memory: each channel's five bits at the top of a
// byte.
std::array<uint8_t, 4> memory5551(uint16_t p) {
    return {uint8_t((p >> 8) & 0xF8), uint8_t((p >> 3) & 0xF8), uint8_t((p << 2) & 0xF8), 255};
}

// The blender's weight of an alpha: its top five bits, in 32nds; 255 weighs whole.
uint32_t weight5(uint32_t alpha) { return alpha == 255 ? 32 : alpha >> 3; }

// The blender with B = 1 - A: P weighed by the alpha's weight a, M by 32 - a.
std::array<uint8_t, 4> blend5(const std::array<uint8_t, 4>& p, const std::array<uint8_t, 4>& m, uint32_t alpha) {
    const uint32_t a = weight5(alpha);
    std::array<uint8_t, 4> c{0, 0, 0, 255};
    for (int k = 0; k < 3; ++k) c[k] = uint8_t((p[k] * a + m[k] * (32 - a)) >> 5);
    return c;
}

// The alpha of column x of the blend pictures: 8x, and 0xFF from column 32 on.
uint32_t rampAlpha(uint32_t x) { return std::min(8 * x, 255u); }

// Combiner words from the eight selectors of each cycle (colour a, b, c, d; alpha a, b, c, d).
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
std::pair<uint32_t, uint32_t> combineCycles(const Cycle& c0, const Cycle& c1) {
    const uint32_t high = (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ac << 9) | (c1.a << 5) | c1.c;
    const uint32_t low = (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ac << 18) | (c0.d << 15) | (c0.ab << 12) |
                         (c0.ad << 9) | (c1.d << 6) | (c1.ab << 3) | c1.ad;
    return {high, low};
}

// A list whose memory holds four bands of 10 lines in the colours `bands`.
RdpList memoryBands(const uint16_t (&bands)[4]) {
    RdpList l = startList();
    for (uint32_t b = 0; b < 4; ++b) {
        l.fillColor(bands[b] * 0x10001u);
        l.fillRect(0, 10 * b * 4, (AreaW - 1) * 4, (10 * b + 9) * 4);
    }
    l.pipeSync();
    return l;
}

// A blend ramp over memory: the fog colour P at fog alphas 0 to 0xF8 in steps of 8, then 0xFF
// (columns 0-32), over four bands of memory colours M, B = 1 - A, dithers off. RDRAM takes the
// result's top five bits, the blender there reading memory as its top five bits; the screen
// path's target its 8-bit result over its own colours. At resolution scales 1 and 2.
TEST_F(RdpListTest, TheBlenderWeighsInThirtySecondsOfTheAlphasTopFiveBits) {
    const std::array<uint8_t, 4> fog{200, 96, 20, 255};
    const uint16_t bands[4] = {rgb5551(31, 0, 15), rgb5551(0, 31, 8), rgb5551(16, 8, 31), rgb5551(5, 20, 27)};
    constexpr uint32_t Columns = 33;
    RdpList l = memoryBands(bands);
    l.otherMode(OneCycle, blendWord(3, 1, 1, 0) | ForceBlend | ImageRead);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    for (uint32_t x = 0; x < Columns; ++x) {
        l.fogColor((uint32_t(fog[0]) << 24) | (uint32_t(fog[1]) << 16) | (uint32_t(fog[2]) << 8) | rampAlpha(x));
        l.fillRect(x * 4, 0, (x + 1) * 4, AreaH * 4);
    }
    l.fullSync();
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint16_t m = bands[y / 10];
            const uint32_t i = y * AreaW + x;
            model[i] = x < Columns ? blend5(fog, memory5551(m), rampAlpha(x)) : decode5551(m);
            model[AreaW * AreaH + i] = x < Columns ? blend5(fog, decode5551(m), rampAlpha(x)) : decode5551(m);
        }
    }
    const Picture want = referencePicture("rdp_blend_ramp.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        const Frame f = run(l);
        expectPicture(f, want, "blend ramp at scale " + std::to_string(int(scale)));
        // Alpha 0xFF (column 32) writes the fog colour unblended over every band (31/32 of P and
        // 1/32 of M would give (201, 93, 23) over the first on the screen, and RDRAM's five bits
        // (24, 12, 2) over the second).
        ASSERT_EQ(f.rdram.size(), size_t(AreaW * AreaH));
        for (uint32_t y = 0; y < AreaH; y += 10) {
            EXPECT_EQ(f.rdram[y * AreaW + 32], rgb5551(fog[0] >> 3, fog[1] >> 3, fog[2] >> 3)) << "line " << y;
            EXPECT_EQ(f.screen[y * AreaW + 32], fog) << "line " << y << " at scale " << scale;
        }
    }
}

// An additive blend, B = one with M = memory: the primitive colour weighed by its alpha's top five
// bits (alpha 8x in column x, 0xFF from column 32 on) adds to memory whole, (P a + 32 M) >> 5,
// held to 255, over four bands of memory colours; (200, 120, 60) at 0x80 over 96 gives
// (196, 156, 126). Exact on both paths, RDRAM's memory being its top five bits. At scales 1 and 2.
TEST_F(RdpListTest, AnAdditiveBlendAddsTheWeighedPixelToMemoryWhole) {
    const std::array<uint8_t, 4> prim{200, 120, 60, 255};
    const uint16_t bands[4] = {rgb5551(12, 12, 12), rgb5551(31, 0, 15), rgb5551(3, 28, 8), rgb5551(20, 9, 30)};
    RdpList l = memoryBands(bands);
    l.otherMode(OneCycle, blendWord(0, 0, 1, 2) | ForceBlend | ImageRead);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    for (uint32_t x = 0; x < AreaW; ++x) {
        l.primColor((uint32_t(prim[0]) << 24) | (uint32_t(prim[1]) << 16) | (uint32_t(prim[2]) << 8) | rampAlpha(x));
        l.fillRect(x * 4, 0, (x + 1) * 4, AreaH * 4);
    }
    l.fullSync();
    auto add = [&](const std::array<uint8_t, 4>& m, uint32_t x) {
        const uint32_t a = weight5(rampAlpha(x));
        std::array<uint8_t, 4> c{0, 0, 0, 255};
        for (int k = 0; k < 3; ++k) c[k] = uint8_t(std::min((prim[k] * a + 32 * m[k]) >> 5, 255u));
        return c;
    };
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            model[y * AreaW + x] = add(memory5551(bands[y / 10]), x);
            model[AreaW * AreaH + y * AreaW + x] = add(decode5551(bands[y / 10]), x);
        }
    }
    ASSERT_EQ(add({96, 96, 96, 255}, 16), (std::array<uint8_t, 4>{196, 156, 126, 255}));
    const Picture want = referencePicture("rdp_additive_blend.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        const Frame f = run(l);
        expectPicture(f, want, "additive blend at scale " + std::to_string(int(scale)));
        // Alpha 0x80 (column 16) over memory 96 (the first band) leaves (24, 19, 15) in RDRAM's
        // five bits, where M x (1 - A) would leave (18, 13, 9).
        ASSERT_EQ(f.rdram.size(), size_t(AreaW * AreaH));
        EXPECT_EQ(f.rdram[5 * AreaW + 16], rgb5551(24, 19, 15)) << "at scale " << scale;
    }
}

// A translucent primitive colour (200, 120, 60) of alpha 0xA0 (weight 20) over eight colour bars,
// whose lines 20-39 have memory coverage 0. Columns 0-31: IN x A + MEM x (1 - A) by two rectangles
// of one state overlapping in columns 8-23, where the second blends over the first's result (in
// RDRAM its top five bits). Columns 32-63: IN x A + MEM x MEMORY ALPHA, the memory's coverage
// weighing memory: over full coverage as 1 - A, over none not at all, (P a) >> 5. Exact on both
// paths at scales 1 and 2. Then in two cycles over the same bars, the first IN x A + MEM x (1 - A),
// the second the first's result x A + MEM x MEMORY ALPHA, at scales 1 and 2.
TEST_F(RdpListTest, BlendsOverMemoryAreExactOverColourBarsAndByTheMemorysCoverage) {
    const std::array<uint8_t, 4> prim{200, 120, 60, 255};
    constexpr uint32_t Alpha = 0xA0, Weight = Alpha >> 3;
    const uint16_t bars[8] = {rgb5551(30, 30, 29), rgb5551(31, 28, 2), rgb5551(3, 29, 30), rgb5551(1, 27, 4),
                              rgb5551(29, 2, 27),  rgb5551(28, 3, 1),  rgb5551(2, 1, 26),  rgb5551(4, 5, 3)};
    RdpList start = startList();
    for (uint32_t b = 0; b < 8; ++b) {
        for (uint32_t half = 0; half < 2; ++half) {
            const uint16_t c = half == 0 ? bars[b] : uint16_t(bars[b] & ~1u);
            start.fillColor(c * 0x10001u);
            start.fillRect(8 * b * 4, 20 * half * 4, (8 * b + 7) * 4, (20 * half + 19) * 4);
        }
    }
    start.pipeSync();
    const auto [c0, c1] = combineD(3);
    start.combine(c0, c1);
    start.primColor((uint32_t(prim[0]) << 24) | (uint32_t(prim[1]) << 16) | (uint32_t(prim[2]) << 8) | Alpha);
    RdpList two = start;
    RdpList l = start;
    l.otherMode(OneCycle, blendWord(0, 0, 1, 0) | ForceBlend | ImageRead);
    l.fillRect(0, 0, 24 * 4, AreaH * 4);
    l.fillRect(8 * 4, 0, 32 * 4, AreaH * 4);
    l.pipeSync();
    l.otherMode(OneCycle, blendWord(0, 0, 1, 1) | ForceBlend | ImageRead);
    l.fillRect(32 * 4, 0, AreaW * 4, AreaH * 4);
    l.fullSync();
    auto blendOver = [&](const std::array<uint8_t, 4>& p, const std::array<uint8_t, 4>& m, uint32_t b) {
        std::array<uint8_t, 4> c{0, 0, 0, 255};
        for (int k = 0; k < 3; ++k) c[k] = uint8_t((p[k] * Weight + m[k] * b) >> 5);
        return c;
    };
    auto blend = [&](const std::array<uint8_t, 4>& m, uint32_t b) { return blendOver(prim, m, b); };
    auto top5 = [](std::array<uint8_t, 4> c) {
        for (int k = 0; k < 3; ++k) c[k] = uint8_t(c[k] & 0xF8);
        return c;
    };
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint16_t bar = bars[x / 8];
            const bool covered = y < 20;
            const std::array<uint8_t, 4> ram = memory5551(bar), screen = decode5551(bar);
            std::array<uint8_t, 4>& r = model[y * AreaW + x];
            std::array<uint8_t, 4>& s = model[AreaW * AreaH + y * AreaW + x];
            if (x < 32) {
                const bool twice = x >= 8 && x < 24;
                r = blend(ram, 32 - Weight);
                s = blend(screen, 32 - Weight);
                if (twice) {
                    r = blend(top5(r), 32 - Weight);
                    s = blend(s, 32 - Weight);
                }
            } else {
                r = blend(ram, covered ? 32 - Weight : 0);
                s = blend(screen, covered ? 32 - Weight : 0);
            }
        }
    }
    ASSERT_EQ(blend({0, 0, 0, 255}, 0), (std::array<uint8_t, 4>{125, 75, 37, 255}));
    const Picture want = referencePicture("rdp_memory_blends.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "memory blends at scale " + std::to_string(int(scale)));
    }

    constexpr uint32_t TwoCycle = (1u << 20) | 0xF0u;
    two.otherMode(TwoCycle, (1u << 22) | (1u << 20) | (1u << 16) | ForceBlend | ImageRead);
    two.fillRect(0, 0, AreaW * 4, AreaH * 4);
    two.fullSync();
    Picture twoModel(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t b = y < 20 ? 32 - Weight : 0;
            const std::array<uint8_t, 4> ram = memory5551(bars[x / 8]), screen = decode5551(bars[x / 8]);
            twoModel[y * AreaW + x] = blendOver(blend(ram, 32 - Weight), ram, b);
            twoModel[AreaW * AreaH + y * AreaW + x] = blendOver(blend(screen, 32 - Weight), screen, b);
        }
    }
    const Picture twoWant = referencePicture("rdp_memory_blends_two_cycles.png", twoModel);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(two), twoWant, "two-cycle memory blends at scale " + std::to_string(int(scale)));
    }
}

// The tile unit clamps first, then masks: a tile mirrored and clamped in S with mask 8 and size
// 32, clamped in T with mask 16 and size 24, drawn by a rectangle from (S, T) = (-16, -8) a texel
// a pixel. S is held to 0-31 and mirrored every 8 texels (so past 31 it shows texel 0, 31's
// mirror); T is held to 0-23 and wraps at 16 (rows 16-23 show 0-7, and row 7 below). At
// resolution scales 1 and 2.
TEST_F(RdpListTest, TheTileUnitClampsToTheTilesSizeBeforeItsMaskWrapsOrMirrors) {
    plantTexture(samplingTexel);
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [c0, c1] = combineD(1);
    l.combine(c0, c1);
    l.texture16(TextureAddress);
    l.pipeSync();
    l.tileModes(0, 4, 0, 2, 4, 3, 3);
    l.tileSize(0, 0, 0, 31 * 4, 23 * 4);
    l.texRect(0, 0, AreaW * 4, AreaH * 4, -16 * 32, -8 * 32, 1024, 1024);
    l.fullSync();
    auto unit = [](int32_t v, int32_t last, int32_t mask, bool mirror) {
        v = std::clamp(v, 0, last);
        const int32_t i = v & (mask - 1);
        return mirror && (v & mask) != 0 ? mask - 1 - i : i;
    };
    Picture model(AreaW * AreaH);
    for (int32_t y = 0; y < int32_t(AreaH); ++y) {
        for (int32_t x = 0; x < int32_t(AreaW); ++x) {
            const int32_t s = unit(x - 16, 31, 8, true), t = unit(y - 8, 23, 16, false);
            model[y * AreaW + x] = decode5551(samplingTexel(uint32_t(s), uint32_t(t)));
        }
    }
    ASSERT_EQ(unit(40, 31, 8, true), 0);
    ASSERT_EQ(unit(30, 23, 16, false), 7);
    const Picture want = referencePicture("rdp_tile_clamp_mirror.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "clamp and mirror at scale " + std::to_string(int(scale)));
    }
}

// A depth image half drawn as a colour image: fills write the words of its left half (near above
// line 20, far below), its right half keeps what RDRAM holds (far above, near below). A rectangle
// at primitive depth 0x4000 compared with it draws where the image is far: the left half's lower
// part and the right half's upper part. At resolution scales 1 and 2.
TEST_F(RdpListTest, ADepthImagePartlyDrawnAsColourKeepsItsOtherPixels) {
    constexpr uint32_t DepthAddress = 0x180000, Far = 0xFFFC, Near = 0x0000;
    constexpr uint32_t Prim = 0xF84008FFu, DepthCompare = 0x10u, PrimitiveDepth = 0x4u;
    const std::array<uint8_t, 4> prim{0xF8, 0x40, 0x08, 255};
    RdpList l = startList();
    l.colorImage(DepthAddress);
    l.fillColor(Near * 0x10001u);
    l.fillRect(0, 0, 31 * 4, 19 * 4);
    l.fillColor(Far * 0x10001u);
    l.fillRect(0, 20 * 4, 31 * 4, (AreaH - 1) * 4);
    l.pipeSync();
    l.colorImage(ImageAddress);
    l.depthImage(DepthAddress);
    l.otherMode(OneCycle, DepthCompare | PrimitiveDepth);
    l.primDepth(0x4000);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(Prim);
    l.fillRect(0, 0, AreaW * 4, AreaH * 4);
    l.fullSync();
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const bool far = (x < 32) == (y >= 20);
            model[y * AreaW + x] = far ? prim : decode5551(Background);
        }
    }
    const Picture want = referencePicture("rdp_depth_half_colour.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < ImageWidth; ++x) {
                const uint16_t z = x < 32 ? 0x5555 : (y < 20 ? Far : Near);
                put16(DepthAddress + (y * ImageWidth + x) * 2, z);
            }
        }
        expectPicture(run(l), want, "depth at scale " + std::to_string(int(scale)), 2, false);
    }
}

// Coverage times alpha (other mode L bit 12) as the blender's alpha (bit 13): full coverage
// times the primitive's alpha keeps all its eight bits, so the alpha compare against the blend
// colour's 0x80 (lines 0-19) passes from alpha 0x80 on, and the blender weighs the primitive by
// that alpha's top five bits over memory. Without the compare (lines 20-39), and without
// antialiasing, a pixel of alpha under 32 is written too, though its coverage is none (alpha 8-24,
// under an eighth of a sample, included). Column x has alpha 4x. Then the same with texels: texture
// rectangles whose alpha is TEXEL0_ALPHA x PRIMITIVE_ALPHA, the texels' alpha 255, so the
// combiner's (255 a + 0x80) >> 8, one under a from 128 on. At scales 1 and 2.
TEST_F(RdpListTest, CoverageTimesAlphaKeepsTheAlphasEightBits) {
    constexpr uint32_t AlphaCompare = 1u;
    const std::array<uint8_t, 4> prim{224, 96, 48, 255};
    plantTexture(samplingTexel);
    auto list = [&](bool textured) {
        RdpList l = startList();
        // Colour PRIMITIVE, alpha PRIMITIVE_ALPHA or TEXEL0_ALPHA x PRIMITIVE_ALPHA.
        const Cycle cycle{15, 15, 31, 3, 7, 7, 7, 3}, texelCycle{15, 15, 31, 3, 1, 7, 3, 7};
        const auto [c0, c1] = combineCycles(textured ? texelCycle : cycle, textured ? texelCycle : cycle);
        l.combine(c0, c1);
        if (textured) l.texture16(TextureAddress);
        l.blendColor(0x80);
        const uint32_t blend = blendWord(0, 0, 1, 0) | ForceBlend | ImageRead | CoverageTimesAlpha | CoverageAsAlpha;
        for (uint32_t half = 0; half < 2; ++half) {
            l.pipeSync();
            l.otherMode(OneCycle, blend | (half == 0 ? AlphaCompare : 0u));
            for (uint32_t x = 0; x < AreaW; ++x) {
                l.primColor(0xE0603000u | (4 * x));
                const uint32_t top = 20 * half;
                if (textured) {
                    l.texRect(x * 4, top * 4, (x + 1) * 4, (top + 20) * 4, 0, 0, 1024, 1024);
                } else {
                    l.fillRect(x * 4, top * 4, (x + 1) * 4, (top + 20) * 4);
                }
            }
        }
        l.fullSync();
        return l;
    };
    for (bool textured : {false, true}) {
        Picture model(2 * AreaW * AreaH);
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) {
                const uint32_t i = y * AreaW + x, alpha = textured ? (255 * 4 * x + 0x80) >> 8 : 4 * x;
                const bool drawn = y >= 20 || alpha >= 0x80;
                model[i] = drawn ? blend5(prim, memory5551(Background), alpha) : decode5551(Background);
                model[AreaW * AreaH + i] = drawn ? blend5(prim, decode5551(Background), alpha) : decode5551(Background);
            }
        }
        const Picture want =
            referencePicture(textured ? "rdp_coverage_times_texel_alpha.png" : "rdp_coverage_times_alpha.png", model);
        for (float scale : {1.0f, 2.0f}) {
            params.resolutionScale[0] = params.resolutionScale[1] = scale;
            const std::string what =
                std::string(textured ? "texels' " : "") + "coverage times alpha at scale " + std::to_string(int(scale));
            const Frame f = run(list(textured));
            expectPicture(f, want, what);
            // Alpha 8-24 (columns 2-6) without the compare: written, a little of the colour over
            // the background.
            ASSERT_EQ(f.screen.size(), size_t(AreaW * AreaH));
            for (uint32_t x = 2; x <= 6; ++x) EXPECT_NE(f.screen[30 * AreaW + x], decode5551(Background)) << what;
        }
    }
}

// The alpha dither reaches the alpha compare: its value (the colour dither's square, the magic
// one or Bayer's, its complement 7 - m, or none) is added to the alpha before it is compared with
// the blend colour's 0x80. Columns 8j to 8j + 7 have alpha 0x78 + j, so a pixel is written where
// the value is at least 8 - j: five bands of 8 lines, magic square, its complement, Bayer, its
// complement, none (a hard edge at 0x80, which no column reaches). The primitive's channels are
// multiples of 8, which the colour dither keeps. At scales 1 and 2: the squares lie on the RDP's
// pixels whatever the target's resolution. Then the noise, whose values are random.
TEST_F(RdpListTest, TheAlphaDitherIsAddedBeforeTheAlphaCompare) {
    constexpr uint32_t AlphaCompare = 1u;
    struct Band {
        uint32_t colorDither, alphaDither;
    };
    const Band bands[5] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 3}};
    const uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    RdpList l = startList();
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.blendColor(0x80);
    for (uint32_t b = 0; b < 5; ++b) {
        l.pipeSync();
        l.otherMode((bands[b].colorDither << 6) | (bands[b].alphaDither << 4), AlphaCompare);
        for (uint32_t j = 0; j < 8; ++j) {
            l.primColor(0xF8400800u | (0x78 + j));
            l.fillRect(8 * j * 4, 8 * b * 4, 8 * (j + 1) * 4, 8 * (b + 1) * 4);
        }
    }
    l.fullSync();
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const Band& band = bands[y / 8];
            const uint32_t m = (band.colorDither == 0 ? magic : bayer)[(y & 3) * 4 + (x & 3)];
            const uint32_t add = band.alphaDither == 3 ? 0 : (band.alphaDither == 0 ? m : 7 - m);
            const bool drawn = 0x78 + x / 8 + add >= 0x80;
            model[y * AreaW + x] = drawn ? std::array<uint8_t, 4>{0xF8, 0x40, 0x08, 255} : decode5551(Background);
        }
    }
    const Picture want = referencePicture("rdp_alpha_dither_compare.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "alpha dither at scale " + std::to_string(int(scale)));
    }
    params.resolutionScale[0] = params.resolutionScale[1] = 1.0f;
    // Noise (alpha dither 2) adds a random 0-7: nothing of alpha 0x78 passes, of 0x79 to 0x7F
    // some pixels and not all, everything of 0x80.
    RdpList noise = startList();
    noise.combine(c0, c1);
    noise.blendColor(0x80);
    noise.otherMode((3u << 6) | (2u << 4), AlphaCompare);
    for (uint32_t j = 0; j < 8; ++j) {
        noise.primColor(0xF8400800u | (0x78 + j + (j == 7 ? 1 : 0)));
        noise.fillRect(8 * j * 4, 0, 8 * (j + 1) * 4, AreaH * 4);
    }
    noise.fullSync();
    const Frame f = run(noise);
    ASSERT_EQ(f.rdram.size(), size_t(AreaW * AreaH));
    ASSERT_EQ(f.screen.size(), size_t(AreaW * AreaH));
    for (uint32_t j = 0; j < 8; ++j) {
        uint32_t ram = 0, screen = 0;
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 8 * j; x < 8 * (j + 1); ++x) {
                ram += f.rdram[y * AreaW + x] != Background ? 1 : 0;
                screen += f.screen[y * AreaW + x] != decode5551(Background) ? 1 : 0;
            }
        }
        const uint32_t all = 8 * AreaH;
        for (uint32_t drawn : {ram, screen}) {
            if (j == 0) {
                EXPECT_EQ(drawn, 0u) << "noise at alpha 0x78";
            } else if (j == 7) {
                EXPECT_EQ(drawn, all) << "noise at alpha 0x80";
            } else {
                EXPECT_GT(drawn, 0u) << "noise at alpha 0x" << std::hex << 0x78 + j;
                EXPECT_LT(drawn, all) << "noise at alpha 0x" << std::hex << 0x78 + j;
            }
        }
    }
}

// The combiner in the RDP's integers: each channel ((A - B) C + 256 D + 0x80) >> 8, so a product
// of 255 and c gives c - 1 from c = 128 on. A 16 x 16 texture (every 5-bit level in red) times a
// primitive colour of its own for each column (lines 0-19); below (lines 20-39) the same colour
// with the alpha texel alpha x primitive alpha, alpha 4x in column x, blended over the fog colour
// by that alpha's top five bits (B = 1 - A), where A - 1 crosses a multiple of 8 from alpha 136 on.
// RDRAM takes each result's top five bits, the screen its eight. At scales 1 and 2.
TEST_F(RdpListTest, TheCombinerMultipliesInTheRdpsIntegers) {
    auto texel = [](uint32_t s, uint32_t t) {
        return rgb5551((s + 16 * (t & 1)) & 31, (31 - s + 3 * t) & 31, (3 * s + 5 * t) & 31);
    };
    auto prim = [](uint32_t x) { return std::array<uint32_t, 4>{255 - x, 160 + x, 4 * x + 3, 4 * x}; };
    const std::array<uint8_t, 4> fog{40, 200, 120, 255};
    plantTexture(texel);
    RdpList l = startList();
    l.texture16(TextureAddress);
    // Colour TEXEL0 x PRIMITIVE, alpha TEXEL0_ALPHA x PRIMITIVE_ALPHA, in both cycles.
    const auto [c0, c1] = combineCycles({1, 15, 3, 7, 1, 7, 3, 7}, {1, 15, 3, 7, 1, 7, 3, 7});
    l.combine(c0, c1);
    l.fogColor((uint32_t(fog[0]) << 24) | (uint32_t(fog[1]) << 16) | (uint32_t(fog[2]) << 8) | 0xFF);
    for (uint32_t half = 0; half < 2; ++half) {
        l.pipeSync();
        l.otherMode(OneCycle, half == 0 ? 0u : blendWord(0, 0, 3, 0) | ForceBlend);
        for (uint32_t x = 0; x < AreaW; ++x) {
            const std::array<uint32_t, 4> p = prim(x);
            l.primColor((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
            const uint32_t top = 20 * half;
            l.texRect(x * 4, top * 4, (x + 1) * 4, (top + 20) * 4, int16_t(x * 32), int16_t(top * 32), 1024, 1024);
        }
    }
    l.fullSync();
    auto times = [](uint32_t a, uint32_t c) { return (a * c + 0x80) >> 8; };
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const std::array<uint8_t, 4> t = decode5551(texel(x & 15, y & 15));
            const std::array<uint32_t, 4> p = prim(x);
            std::array<uint8_t, 4> c{0, 0, 0, 255};
            for (int k = 0; k < 3; ++k) c[k] = uint8_t(times(t[k], p[k]));
            if (y >= 20) {
                const uint32_t a = times(t[3], p[3]) >> 3;
                for (int k = 0; k < 3; ++k) c[k] = uint8_t((c[k] * a + fog[k] * (32 - a)) >> 5);
            }
            model[y * AreaW + x] = c;
        }
    }
    ASSERT_EQ(times(255, 255), 254u);
    ASSERT_EQ(times(255, 160), 159u);
    ASSERT_EQ(times(255, 136) >> 3, 16u);
    const Picture want = referencePicture("rdp_combiner_products.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "combiner products at scale " + std::to_string(int(scale)));
    }
}

// The combiner's 9-bit values as the console reads them: A, B and D take 384-511 as -128 to -1, C
// takes them as signed 9 bits; a cycle's sum keeps its low 9 bits, and the output holds 256-383 at
// 255 and the negatives at 0.
int extended9(int v) {
    v &= 0x1FF;
    return v >= 384 ? v - 512 : v;
}
int signed9(int v) {
    v &= 0x1FF;
    return v >= 256 ? v - 512 : v;
}
// A cycle's sum before its 9 bits are kept.
int combinerSum(int a, int b, int c, int d) {
    return ((extended9(a) - extended9(b)) * signed9(c) + extended9(d) * 256 + 0x80) >> 8;
}
uint8_t output9(int v) { return uint8_t(std::clamp(extended9(v), 0, 255)); }

// Sums past the combiner's range wrap in its 9 bits, in colour and alpha, one cycle and two.
// Column x has the environment colour (4x + 3, 255 - 4x, 2x + 64) of alpha 4x + 3; five bands of
// 8 lines, each with a primitive colour of its own: PRIM x ENV + PRIM, up to 509 (alpha the same);
// (0 - PRIM) x ENV, down to -254 (alpha (ENV - ONE) x PRIM); (PRIM - K4) x K5 + ENV with K4 -100
// and K5 -150 (alpha (ONE - PRIM) x ENV + ONE); then in two cycles PRIM x ENV + ENV, whose
// combined value the second cycle reads whole, as (COMBINED - ENV) x PRIM and as the C input of
// (PRIM - ENV) x COMBINED + ENV (alpha (COMBINED - ENV) x PRIM and (ONE - COMBINED) x PRIM +
// COMBINED). Each pixel is blended over the fog colour by its alpha's top five bits, so that the
// alpha shows. At scales 1 and 2.
TEST_F(RdpListTest, CombinerSumsWrapInTheirNineBits) {
    constexpr uint32_t TwoCycle = (1u << 20) | 0xF0u;
    constexpr int K4 = -100, K5 = -150;
    struct Band {
        Cycle first, second;
        std::array<int, 4> prim;
    };
    const Cycle overTheTop{3, 15, 5, 3, 3, 7, 5, 3}, doubled{3, 15, 5, 5, 3, 7, 5, 5};
    const Band bands[5] = {
        {overTheTop, overTheTop, {255, 230, 200, 255}},
        {{15, 3, 5, 7, 5, 6, 3, 7}, {15, 3, 5, 7, 5, 6, 3, 7}, {255, 160, 96, 255}},
        {{3, 7, 15, 5, 6, 3, 5, 6}, {3, 7, 15, 5, 6, 3, 5, 6}, {255, 230, 200, 64}},
        {doubled, {0, 5, 3, 7, 0, 5, 3, 7}, {255, 230, 200, 255}},
        {doubled, {3, 5, 0, 5, 6, 0, 3, 0}, {200, 100, 255, 160}},
    };
    // The environment colour of column x: 5-bit levels widened, as the texture's texels, and alpha
    // 4x + 3.
    auto texel = [](uint32_t x) { return rgb5551(x / 2, 31 - x / 2, 8 + x / 3); };
    auto env = [&](uint32_t x) {
        const std::array<uint8_t, 4> t = decode5551(texel(x));
        return std::array<int, 4>{t[0], t[1], t[2], int(4 * x + 3)};
    };
    for (uint32_t x = 0; x < AreaW; ++x) put16(TextureAddress + 2 * x, texel(x));
    const std::array<uint8_t, 4> fog{40, 200, 120, 255};
    // The bands drawn by fill rectangles, a column each, or by texture rectangles whose first cycle
    // takes the colour from texel 0 where the others take the environment's (the same values), so
    // that the combiner runs in the pixel stage rather than once for the rectangle.
    auto list = [&](bool textured) {
        RdpList l = startList();
        l.cmd(0x2Cu << 24, (uint32_t(K4 & 0x1FF) << 9) | uint32_t(K5 & 0x1FF));
        l.fogColor((uint32_t(fog[0]) << 24) | (uint32_t(fog[1]) << 16) | (uint32_t(fog[2]) << 8) | 0xFF);
        // A 64 x 1 texture of the columns' texels in tile 0.
        l.textureImage(0, 2, AreaW, TextureAddress);
        l.tile(7, 0, 2, AreaW / 4, 0);
        l.loadSync();
        l.loadTile(7, 0, 0, (AreaW - 1) * 4, 0);
        l.pipeSync();
        l.tile(0, 0, 2, AreaW / 4, 0);
        l.tileSize(0, 0, 0, (AreaW - 1) * 4, 0);
        for (uint32_t b = 0; b < 5; ++b) {
            const bool two = b >= 3;
            l.pipeSync();
            // One cycle: IN x A + FOG x (1 - A). Two: the first cycle passes the pixel (weighed by
            // the fog's full alpha, fog by zero), the second blends it so.
            l.otherMode(two ? TwoCycle : OneCycle,
                        (two ? (1u << 26) | (3u << 22) | (3u << 20) | (3u << 18) : blendWord(0, 0, 3, 0)) | ForceBlend);
            Cycle first = bands[b].first, second = bands[b].second;
            for (uint32_t* s : {&first.a, &first.b, &first.c, &first.d}) *s = textured && *s == 5 ? 1 : *s;
            const auto [c0, c1] = combineCycles(first, two ? second : first);
            l.combine(c0, c1);
            const std::array<int, 4>& p = bands[b].prim;
            l.primColor((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
            for (uint32_t x = 0; x < AreaW; ++x) {
                const std::array<int, 4> e = env(x);
                l.cmd(0x3Bu << 24,
                      (uint32_t(e[0]) << 24) | (uint32_t(e[1]) << 16) | (uint32_t(e[2]) << 8) | uint32_t(e[3]));
                if (textured) {
                    l.texRect(x * 4, 8 * b * 4, (x + 1) * 4, 8 * (b + 1) * 4, int16_t(x * 32), 0, 1024, 0);
                } else {
                    l.fillRect(x * 4, 8 * b * 4, (x + 1) * 4, 8 * (b + 1) * 4);
                }
            }
        }
        l.fullSync();
        return l;
    };
    // The values of the selectors the bands use: 0 combined, 3 primitive, 5 environment, 6 one
    // (where it is no C input), colour B 7 K4, colour C 15 K5; the rest zero. `wrapped` counts the
    // channels' sums that leave -128 to 383, where a clamp would differ.
    uint32_t wrapped = 0;
    auto cycle = [&](const Cycle& c, const std::array<int, 4>& p, const std::array<int, 4>& e,
                     const std::array<int, 4>& combined) {
        auto in = [&](uint32_t s, int k, char slot) {
            switch (s) {
            case 0: return combined[k];
            case 3: return p[k];
            case 5: return e[k];
            case 6: return slot == 'c' ? 0 : 256;
            case 7: return slot == 'b' ? K4 & 0x1FF : 0;
            case 15: return slot == 'c' ? K5 & 0x1FF : 0;
            default: return 0;
            }
        };
        std::array<int, 4> r{};
        for (int k = 0; k < 4; ++k) {
            const int sum = k < 3 ? combinerSum(in(c.a, k, 'a'), in(c.b, k, 'b'), in(c.c, k, 'c'), in(c.d, k, 'd'))
                                  : combinerSum(in(c.aa, k, 'a'), in(c.ab, k, 'a'), in(c.ac, k, 'c'), in(c.ad, k, 'a'));
            wrapped += sum < -128 || sum > 383 ? 1 : 0;
            r[k] = sum & 0x1FF;
        }
        return r;
    };
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const Band& band = bands[y / 8];
            std::array<int, 4> r = cycle(band.first, band.prim, env(x), {0, 0, 0, 0});
            r = y / 8 >= 3 ? cycle(band.second, band.prim, env(x), r) : r;
            const std::array<uint8_t, 4> c{output9(r[0]), output9(r[1]), output9(r[2]), 255};
            model[y * AreaW + x] = blend5(c, fog, output9(r[3]));
        }
    }
    ASSERT_EQ(output9(combinerSum(255, 0, 255, 255)), 0);   // 509: past 383, under zero
    ASSERT_EQ(output9(combinerSum(0, 255, 255, 0)), 255);   // -254: under -128, over the top
    ASSERT_EQ(output9(combinerSum(255, 0, 128, 255)), 255); // 383: over the top
    ASSERT_EQ(signed9(combinerSum(255, 0, 255, 255)), -3);  // 509 as the combined C input
    ASSERT_GT(wrapped, AreaW * AreaH / 2);
    const Picture want = referencePicture("rdp_combiner_wrap.png", model);
    for (bool textured : {false, true}) {
        for (float scale : {1.0f, 2.0f}) {
            params.resolutionScale[0] = params.resolutionScale[1] = scale;
            expectPicture(run(list(textured)), want,
                          std::string(textured ? "textured " : "") + "combiner wrap at scale " +
                              std::to_string(int(scale)));
        }
    }
}

// Texture LOD (other mode H bit 16) in two cycles, TEXEL0 and TEXEL1 mixed by the LOD fraction,
// over four levels in tiles 0-3 of one colour each (their channels of 0-3 and 16-19, so the mix
// is exact). A triangle of level field 3 whose S and T step d texels a pixel and a line has the
// LOD 32 d: level l is its power of two above 32, the fraction ((32 d << 3) >> l) & 0xFF, the
// tiles l and l + 1; from the last level on, that level. Densities 1-12 in cells of 16 x 10, each
// the triangle of its upper-left corner, right side and left side; pixels more than a pixel
// inside are checked, those more than a pixel outside keep the background. At scales 1 and 2.
TEST_F(RdpListTest, TextureLodMixesTheLevelsOfTheTexelDensity) {
    constexpr uint32_t TwoCycle = 1u << 20, TextureLod = 1u << 16;
    const uint32_t levelR[4] = {0, 16, 3, 19}, levelG[4] = {19, 3, 16, 0}, levelB[4] = {1, 17, 2, 18};
    RdpList l = startList();
    for (uint32_t k = 0; k < 4; ++k) {
        const uint16_t c = rgb5551(levelR[k], levelG[k], levelB[k]);
        for (uint32_t i = 0; i < 16; ++i) put16(TextureAddress + 0x1000 * k + 2 * i, c);
        l.textureImage(0, 2, 4, TextureAddress + 0x1000 * k);
        l.tile(7, 0, 2, 1, 16 * k);
        l.loadSync();
        l.loadTile(7, 0, 0, 3 * 4, 3 * 4);
        l.pipeSync();
        l.tile(k, 0, 2, 1, 16 * k);
        l.tileSize(k, 0, 0, 3 * 4, 3 * 4);
    }
    l.otherMode(TwoCycle | TextureLod | 0xF0u, 0);
    // (TEXEL1 - TEXEL0) x LOD fraction + TEXEL0, alpha 1; then the combined colour.
    const auto [c0, c1] = combineCycles({2, 1, 13, 1, 7, 7, 7, 6}, {15, 15, 31, 0, 7, 7, 7, 0});
    l.combine(c0, c1);
    for (uint32_t k = 0; k < 12; ++k) {
        const double x0 = 16.0 * (k % 4), y0 = 10.0 * (k / 4), d = 32.0 * (k + 1);
        std::vector<uint32_t> tri = edges(0x0A, y0, y0, y0 + 10.0, x0, 0.0, x0 + 16.0, 0.0, x0 + 16.0, -1.6);
        tri[0] |= 3u << 19;
        l.append(tri);
        l.append(textureBlock(0.0, 0.0, 0.0, d, 0.0, 0.0, d));
    }
    l.fullSync();
    auto mixed = [&](uint32_t d) {
        const uint32_t lod = 32 * d;
        uint32_t level = 0;
        while ((lod >> (level + 6)) != 0) ++level;
        const uint32_t t0 = std::min(level, 3u), t1 = std::min(level + 1, 3u);
        const uint32_t fraction = level >= 3 ? 255 : ((lod << 3) >> level) & 0xFF;
        const auto a = decode5551(rgb5551(levelR[t0], levelG[t0], levelB[t0]));
        const auto b = decode5551(rgb5551(levelR[t1], levelG[t1], levelB[t1]));
        std::array<uint8_t, 4> c{0, 0, 0, 255};
        for (int k = 0; k < 3; ++k)
            c[k] = uint8_t(((int32_t(b[k]) - a[k]) * int32_t(fraction) + 0x80 + (a[k] << 8)) >> 8);
        return c;
    };
    auto right = [](double y) { return 16.0 - 1.6 * y; };
    Picture model(AreaW * AreaH, decode5551(Background));
    for (uint32_t k = 0; k < 12; ++k) {
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                std::array<uint8_t, 4>& p = model[(10 * (k / 4) + y) * AreaW + 16 * (k % 4) + x];
                if (x + 2.0 <= right(y + 1.0))
                    p = mixed(k + 1);
                else if (x < right(y) + 1.0)
                    p = {0, 0, 0, 0};
            }
        }
    }
    const Picture want = referencePicture("rdp_texture_lod.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "texture LOD at scale " + std::to_string(int(scale)));
    }
}

// How far right and down of an N64 pixel's corner, in N64 pixels, the screen's sample of it lies
// at resolution scale `scale`: the corner of the target pixel under the N64 pixel's centre (as at
// scale 1 the RDP's pixel is sampled at its corner), 0 at scale 1, a half at 2. Between the RDP's
// pixels an attribute goes on along its plane.
double sampleOffset(float scale) { return std::floor(0.5 * scale) / scale; }

// A shade block: R, G, B, A with their x and edge slopes (the y slopes stay 0).
std::vector<uint32_t> shadeBlock(const std::array<double, 4>& c, const std::array<double, 4>& dx,
                                 const std::array<double, 4>& de) {
    std::vector<uint32_t> b(16, 0);
    b[0] = hi(c[0], c[1]);
    b[1] = hi(c[2], c[3]);
    b[2] = hi(dx[0], dx[1]);
    b[3] = hi(dx[2], dx[3]);
    b[4] = lo(c[0], c[1]);
    b[5] = lo(c[2], c[3]);
    b[6] = lo(dx[0], dx[1]);
    b[7] = lo(dx[2], dx[3]);
    b[8] = hi(de[0], de[1]);
    b[9] = hi(de[2], de[3]);
    b[12] = lo(de[0], de[1]);
    b[13] = lo(de[2], de[3]);
    return b;
}

// Triangle attributes in the RDP's 16.16 steps: from their value at the major edge (here
// vertical, at a whole pixel) on the first line, by the edge slope a line and the x slope a
// pixel, cut to their integer part. A Gouraud triangle (0, 0), (30, 20), (0, 40) of slopes that
// no binary fraction holds; and, from x 32, a textured one whose T steps 699050 / 65536 (a third
// of a texel, less 2 / 65536) a line, so that lines 3, 6, 9 ... stay a 65536th short of the next
// texel row. Pixels more than a pixel inside are checked, those more than a pixel outside keep
// the background. At scale 1, where the target's pixels are the RDP's.
TEST_F(RdpListTest, TriangleAttributesStepInTheRdpsFixedPoint) {
    plantTexture(samplingTexel);
    const std::array<double, 4> base{10.0, 200.0, 40.0, 255.0}, dx{2.333333, -1.7, 4.05, 0.0}, de{3.1, -2.9, 0.55, 0.0};
    constexpr uint32_t DtDe = 699050;
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [s0, s1] = combineD(4);
    l.combine(s0, s1);
    l.append(edges(0x0C, 0.0, 20.0, 40.0, 0.0, 0.0, 0.0, 1.5, 30.0, -1.5));
    l.append(shadeBlock(base, dx, de));
    l.pipeSync();
    const auto [t0, t1] = combineD(1);
    l.combine(t0, t1);
    l.texture16(TextureAddress);
    l.append(edges(0x0A, 0.0, 20.0, 40.0, 32.0, 0.0, 32.0, 1.5, 62.0, -1.5));
    l.append(textureBlock(0.0, 0.0, 0.0, 32.0, 0.0, 0.0, DtDe / 65536.0));
    l.fullSync();
    auto right = [](double y) { return y < 20.0 ? 1.5 * y : 30.0 - 1.5 * (y - 20.0); };
    auto cover = [&](uint32_t x, uint32_t y) {
        const double lo = std::min(right(y), right(y + 1.0)), hi = std::max(right(y), right(y + 1.0));
        return x + 2.0 <= lo ? 1 : (x >= hi + 1.0 ? 0 : -1);
    };
    Picture model(AreaW * AreaH, decode5551(Background));
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            std::array<uint8_t, 4>& g = model[y * AreaW + x];
            std::array<uint8_t, 4>& t = model[y * AreaW + 32 + x];
            const int c = cover(x, y);
            if (c < 0) g = t = {0, 0, 0, 0};
            if (c != 1) continue;
            for (int k = 0; k < 4; ++k) {
                const int64_t v =
                    int64_t(int32_t(fx(base[k]))) + int64_t(int32_t(fx(de[k]))) * y + int64_t(int32_t(fx(dx[k]))) * x;
                g[k] = uint8_t(v >> 16);
            }
            const uint32_t row = ((uint64_t(DtDe) * y) >> 16) >> 5;
            t = decode5551(samplingTexel(x, row));
        }
    }
    ASSERT_EQ(((uint64_t(DtDe) * 3) >> 16) >> 5, 0u);
    expectPicture(run(l), referencePicture("rdp_triangle_attributes.png", model), "triangle attributes");
}

// The RDP's span walk of a shade plane: on each line the major edge's x cut to its pixel and the
// shade there, from the first line's value by the edge slope, less the x slope over the 8 top
// fraction bits of x; from there each pixel right adds the x slope, each pixel left (a right-major
// triangle's spans) its complement, ~dx. A Gouraud triangle with its major edge on the left, (0.5,
// 0), (30.5, 20), (0.5, 40), and its mirror with the major edge on the right, (62.5, 0), (32.5,
// 20), (62.5, 40), share one set of coefficients in binary fractions, so that many pixels land on
// whole levels, where the complement's unit shows. Pixels more than a pixel inside are checked,
// those more than a pixel outside keep the background. At scale 1 on both paths, where the
// target's pixels are the RDP's. At scale 2 the screen's sample lies half a pixel right of and
// below the RDP's (`sampleOffset`), where the shade has gone on by half of both slopes (the
// picture's lower half), within a level: most samples land on a whole level there, where the
// fragment's position, a float a hair either side of the half, decides (and the complement's unit
// cannot show).
TEST_F(RdpListTest, ARightMajorSpanStepsItsShadeLeftByTheComplementOfItsSlope) {
    const std::array<double, 4> base{200.0, 10.0, 100.0, 255.0}, dx{2.0, -1.5, 0.25, 0.0}, de{-1.0, 2.0, 0.5, 0.0};
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [c0, c1] = combineD(4);
    l.combine(c0, c1);
    l.append(edges(0x0C, 0.0, 20.0, 40.0, 0.5, 0.0, 0.5, 1.5, 30.5, -1.5));
    l.append(shadeBlock(base, dx, de));
    l.append(edges(0x0C, 0.0, 20.0, 40.0, 62.5, 0.0, 62.5, -1.5, 32.5, 1.5));
    l.append(shadeBlock(base, dx, de));
    l.fullSync();
    // How far the minor edge lies from the major one on line y.
    auto width = [](double y) { return y < 20.0 ? 1.5 * y : 30.0 - 1.5 * (y - 20.0); };
    Picture model(2 * AreaW * AreaH, decode5551(Background));
    for (uint32_t i = 0; i < 2 * AreaH; ++i) {
        const uint32_t y = i % AreaH;
        const double on = sampleOffset(i < AreaH ? 1.0f : 2.0f);
        const double lo = std::min(width(y), width(y + 1.0)), hi = std::max(width(y), width(y + 1.0));
        for (const bool right : {false, true}) {
            const int64_t xh = int32_t(fx(right ? 62.5 : 0.5));
            const int64_t start = xh >> 16, fraction = (xh >> 8) & 0xFF;
            std::array<int64_t, 4> v;
            for (int k = 0; k < 4; ++k) {
                const int64_t d = int32_t(fx(dx[k]));
                v[k] = int32_t(fx(base[k])) + int64_t(int32_t(fx(de[k]))) * y - (d >> 8) * fraction;
            }
            for (int64_t x = start; x >= 0 && x < AreaW; x += right ? -1 : 1) {
                const double inside = right ? 62.5 - double(x + 1) : double(x) - 0.5;
                std::array<uint8_t, 4>& p = model[i * AreaW + uint32_t(x)];
                if (inside >= 1.0 && inside + 2.0 <= lo) {
                    for (int k = 0; k < 3; ++k) {
                        const double slopes = double(int32_t(fx(dx[k]))) + double(int32_t(fx(de[k])));
                        const int64_t there = v[k] + int64_t(std::floor(slopes * on));
                        p[k] = uint8_t(std::clamp<int64_t>(there >> 16, 0, 255));
                    }
                    // The written alpha is the pixel's full coverage.
                    p[3] = 255;
                } else if (inside < hi + 1.0 && inside > -2.0) {
                    p = {0, 0, 0, 0};
                } else if (inside >= hi + 1.0) {
                    break;
                }
                for (int k = 0; k < 4; ++k) {
                    const int32_t d = int32_t(fx(dx[k]));
                    v[k] += right ? ~d : d;
                }
            }
        }
    }
    const Picture want = referencePicture("rdp_right_major_shade.png", model);
    const Picture atOne(want.begin(), want.begin() + AreaW * AreaH);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), scale == 1.0f ? atOne : want, "right-major shade at scale " + std::to_string(int(scale)),
                      2, true, scale == 1.0f ? 0 : 1);
    }
}

// The RDP steps a 3-D triangle's shade linearly across the screen, whatever its corners' depths:
// the RSP gives it the plane of its corners' screen positions and colours. F3DEX2 triangles in
// perspective (w = z): a triangle with corners (4, 4) and (4, 36) at w 1 and (60, 4) at w 4, red
// 255 (x - 4) / 56 and green 255 (y - 4) / 32, where a perspective-correct shade would give red 51
// halfway across; and a floor quad whose far corners (4, 4) and (60, 4) lie at w 4 and whose near
// ones at w 1 lie off the image in x and in y, at (-266, 290.75) and (586, 290.75), each of its two
// triangles of a plane of its own. Each pixel's shade is its triangle's plane at the RDP's pixel
// (its corner), within a level for the RDP's truncation; pixels more than a pixel and a half inside
// a triangle are checked. At scales 1 and 2, the screen's sample at 2 being half a pixel right of
// and below the RDP's pixel's corner (`sampleOffset`).
TEST_F(RdpListTest, ThreeDShadeRunsLinearlyAcrossTheScreenInPerspective) {
    constexpr uint32_t Vertices = 0x30000, Projection = 0x30100, Model = 0x30180, Viewport = 0x30200;
    struct Corner {
        double x, y, w;
        uint8_t red, green;
    };
    struct Scene {
        const char* name;
        std::vector<Corner> corners;
        std::vector<std::array<uint32_t, 3>> triangles;
    };
    const Scene scenes[2] = {
        {"a triangle", {{4, 4, 1, 0, 0}, {60, 4, 4, 255, 0}, {4, 36, 1, 0, 255}}, {{0, 1, 2}}},
        {"a floor off the image",
         {{4, 4, 4, 20, 40}, {60, 4, 4, 230, 40}, {-266, 290.75, 1, 20, 250}, {586, 290.75, 1, 230, 250}},
         {{0, 1, 2}, {1, 3, 2}}},
    };
    // Row vectors: clip x = x / 1024, y = -y / 1024, z = 0, w = z; a viewport of 256 pixels takes
    // model x and y to the screen at x / 4w and y / 4w.
    useQuarterPixelView(Projection, Model, Viewport, true);
    for (const Scene& scene : scenes) {
        for (uint32_t v = 0; v < scene.corners.size(); ++v) {
            const Corner& c = scene.corners[v];
            const double model[3] = {4.0 * c.w * c.x, 4.0 * c.w * c.y, c.w};
            for (uint32_t k = 0; k < 3; ++k) put16(Vertices + 16 * v + 2 * k, uint16_t(int16_t(model[k])));
            rdram[(Vertices + 16 * v + 12) ^ 3] = c.red;
            rdram[(Vertices + 16 * v + 13) ^ 3] = c.green;
            rdram[(Vertices + 16 * v + 14) ^ 3] = 0;
            rdram[(Vertices + 16 * v + 15) ^ 3] = 255;
        }
        RdpList stream = startList();
        stream.otherMode(OneCycle, 0);
        const auto [c0, c1] = combineD(4);
        stream.combine(c0, c1);
        RdpList l = displayListForm(stream);
        l.rspView(0x200004u, Viewport, Projection, Model); // shade, smooth
        const uint32_t n = uint32_t(scene.corners.size());
        l.cmd(0x01000000u | (n << 12) | (n << 1), Vertices);
        for (const std::array<uint32_t, 3>& t : scene.triangles)
            l.cmd(0x05000000u | (t[0] << 17) | (t[1] << 9) | (t[2] << 1), 0);
        l.cmd(0xE9000000u, 0);
        l.cmd(0xDF000000u, 0);
        // The pixel's triangle and its screen-space weights there, if it lies well inside one.
        auto shade = [&](uint32_t x, uint32_t y, double on) -> std::optional<std::array<uint8_t, 4>> {
            for (const std::array<uint32_t, 3>& t : scene.triangles) {
                const Corner &a = scene.corners[t[0]], &b = scene.corners[t[1]], &c = scene.corners[t[2]];
                auto cross = [](const Corner& p, const Corner& q, double px, double py) {
                    return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
                };
                const double area = cross(a, b, c.x, c.y);
                // How far the pixel's centre lies inside edge p q.
                auto inside = [&](const Corner& p, const Corner& q) {
                    const double d = cross(p, q, x + 0.5, y + 0.5) / std::hypot(q.x - p.x, q.y - p.y);
                    return area > 0 ? d : -d;
                };
                if (std::min({inside(b, c), inside(c, a), inside(a, b)}) < 1.5) continue;
                const double sx = x + on, sy = y + on;
                const double la = cross(b, c, sx, sy) / area, lb = cross(c, a, sx, sy) / area, lc = 1.0 - la - lb;
                return std::array<uint8_t, 4>{uint8_t(la * a.red + lb * b.red + lc * c.red),
                                              uint8_t(la * a.green + lb * b.green + lc * c.green), 0, 255};
            }
            return std::nullopt;
        };
        for (float scale : {1.0f, 2.0f}) {
            params.resolutionScale[0] = params.resolutionScale[1] = scale;
            expectPixels(
                run(l),
                [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
                    const std::optional<std::array<uint8_t, 4>> c = shade(x, y, 0.0);
                    if (!c) return std::nullopt;
                    return rgb5551((*c)[0] >> 3, (*c)[1] >> 3, 0);
                },
                1, std::string("3-D shade in perspective, ") + scene.name + " at scale " + std::to_string(int(scale)),
                [&](uint32_t x, uint32_t y) {
                    return shade(x, y, sampleOffset(scale)).value_or(std::array<uint8_t, 4>{});
                });
        }
        params.resolutionScale[0] = params.resolutionScale[1] = 1.0f;
    }
}

// A floor of two edge triangles whose bottom vertices lie off the image in x and in y, at
// (-266, 290.75) and (586, 290.75), under its top edge from (4, 4) to (60, 4): both carry one
// shade plane of x slope 0, so each line has one alpha, base + edge slope x line, whatever the
// triangle and the column. The colour shows the shade alpha. Pixels more than a pixel from the
// quad's edges and from the triangles' shared edge are checked. At scale 1 on both paths; at
// scale 2 the screen's sample of a pixel lies half a pixel below the RDP's (`sampleOffset`),
// where the plane has gone on by half its edge slope (the picture's lower half).
TEST_F(RdpListTest, AShadePlaneOffTheImageInXAndYKeepsItsOwnSlopes) {
    const double top = 4.0, bottom = 290.75, h = bottom - top;
    const std::array<double, 4> base{100.0, 150.0, 200.0, 60.0}, none{0.0, 0.0, 0.0, 0.0}, de{0.5, -0.3, 0.2, 4.3};
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    // Colour (1 - 0) x SHADE_ALPHA + 0, alpha 1.
    const auto [c0, c1] = combineCycles({6, 15, 11, 7, 7, 7, 7, 6}, {6, 15, 11, 7, 7, 7, 7, 6});
    l.combine(c0, c1);
    // (4, 4), (60, 4), (-266, 290.75): the major edge on the left, the minor from the top's right end.
    l.append(edges(0x0C, top, top, bottom, 4.0, -270.0 / h, 60.0, -326.0 / h, 60.0, -326.0 / h));
    l.append(shadeBlock(base, none, de));
    // (60, 4), (-266, 290.75), (586, 290.75): the same plane from the same first line.
    l.append(edges(0x0C, top, bottom, bottom, 60.0, -326.0 / h, 60.0, 526.0 / h, 586.0, 0.0));
    l.append(shadeBlock(base, none, de));
    l.fullSync();
    auto leftEdge = [&](double y) { return 4.0 - 270.0 / h * (y - top); };
    auto shared = [&](double y) { return 60.0 - 326.0 / h * (y - top); };
    auto rightEdge = [&](double y) { return 60.0 + 526.0 / h * (y - top); };
    Picture model(2 * AreaW * AreaH, decode5551(Background));
    for (uint32_t half = 0; half < 2; ++half) {
        const double below = sampleOffset(half == 0 ? 1.0f : 2.0f);
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) {
                std::array<uint8_t, 4>& p = model[(half * AreaH + y) * AreaW + x];
                const double cx = x + 0.5, cy = y + 0.5;
                if (cy < top - 1.0) continue;
                const bool clear = cy > top + 1.0 && cx > leftEdge(cy) + 1.5 && cx < rightEdge(cy) - 1.5 &&
                                   std::abs(cx - shared(cy)) > 1.5;
                if (!clear) {
                    p = {0, 0, 0, 0};
                    continue;
                }
                const int64_t step = int32_t(fx(de[3]));
                const int64_t v =
                    int64_t(int32_t(fx(base[3]))) + step * int64_t(y - 4) + int64_t(std::floor(double(step) * below));
                const uint8_t a = uint8_t(v >> 16);
                p = {a, a, a, 255};
            }
        }
    }
    const Picture want = referencePicture("rdp_offscreen_plane.png", model);
    const Picture atOne(want.begin(), want.begin() + AreaW * AreaH);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), scale == 1.0f ? atOne : want, "off-screen plane at scale " + std::to_string(int(scale)));
    }
}

// Dithers: the RDP's colour dither rounds a channel up to the next 5-bit level where its low
// three bits exceed the pattern's value m (magic square or Bayer), (c + 7 - m) >> 3; fills and
// copies write their words as they are whatever the dither bits say. Lines 0-19 under the magic
// square, 20-39 under the Bayer pattern: fills (columns 0-15), a copy of the 16 x 16 texture
// (16-31, 16 lines) and a primitive colour of low bits 3, 5 and 7 (32-63), which the screen path
// keeps at its 8 bits.
TEST_F(RdpListTest, FillsAndCopiesAreNotDithered) {
    constexpr uint32_t CopyMode = 2u << 20, NoAlphaDither = 3u << 4;
    constexpr uint32_t Fill = (uint32_t(rgb5551(17, 3, 24)) << 16) | rgb5551(5, 29, 7);
    constexpr uint32_t Prim = 0x838587FFu;
    const uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    plantTexture(samplingTexel);
    RdpList l = startList();
    l.texture16(TextureAddress);
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t dither = (half << 6) | NoAlphaDither, top = 20 * half;
        l.pipeSync();
        l.otherMode(FillMode | dither, 0);
        l.fillColor(Fill);
        l.fillRect(0, top * 4, 15 * 4, (top + 19) * 4);
        l.pipeSync();
        l.otherMode(CopyMode | dither, 0);
        l.texRect(16 * 4, top * 4, 31 * 4, (top + 15) * 4, 0, 0, 4096, 1024);
        l.pipeSync();
        l.otherMode(dither, 0);
        const auto [c0, c1] = combineD(3);
        l.combine(c0, c1);
        l.primColor(Prim);
        l.fillRect(32 * 4, top * 4, AreaW * 4, (top + 20) * 4);
    }
    l.fullSync();
    Picture model(2 * AreaW * AreaH, decode5551(Background));
    const std::array<uint8_t, 4> prim{0x83, 0x85, 0x87, 255};
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t i = y * AreaW + x, line = y % 20;
            std::array<uint8_t, 4> ram = decode5551(Background), screen = ram;
            if (x < 16) {
                ram = screen = decode5551(uint16_t((x & 1) == 0 ? Fill >> 16 : Fill));
            } else if (x < 32 && line < 16) {
                ram = screen = decode5551(samplingTexel(x - 16, line));
            } else if (x >= 32) {
                const uint32_t m = (y < 20 ? magic : bayer)[(y & 3) * 4 + (x & 3)];
                for (int k = 0; k < 3; ++k) ram[k] = uint8_t(std::min((prim[k] + 7 - m) >> 3, 31u) << 3);
                screen = prim;
            }
            model[i] = ram;
            model[AreaW * AreaH + i] = screen;
        }
    }
    expectPicture(run(l), referencePicture("rdp_dither_fills_copies.png", model), "dithers");
}
// A YUV texture through the texture unit's conversion and the combiner's K4 and K5: a 16 x 16
// texture whose texel pairs are U Y0 V Y1 in RDRAM, the convert registers of the usual YUV to RGB
// set (K0-K5 175, -43, -89, 222, 114, 42), drawn a texel a pixel with the combiner
// (TEXEL0 - K4) x K5 + TEXEL0 and alpha one. The texture unit gives R = Y + ((2 K0 + 1) v + 0x80)
// >> 8, G = Y + ((2 K1 + 1) u + (2 K2 + 1) v + 0x80) >> 8, B = Y + ((2 K3 + 1) u + 0x80) >> 8 on
// u = U - 128 and v = V - 128; the combiner its integer sum, held to 0-255. At scales 1 and 2.
TEST_F(RdpListTest, YuvTexelsAreConvertedByTheConvertRegisters) {
    const int32_t k[6] = {175, -43, -89, 222, 114, 42};
    auto yOf = [](uint32_t s, uint32_t t) { return 40 + 9 * s + (t * 7) % 29; };
    auto uOf = [](uint32_t s, uint32_t t) { return 90 + (s / 2 * 11 + t * 5) % 77; };
    auto vOf = [](uint32_t s, uint32_t t) { return 166 - (s / 2 * 13 + t * 3) % 77; };
    for (uint32_t t = 0; t < 16; ++t) {
        for (uint32_t s = 0; s < 16; s += 2) {
            const uint32_t a = TextureAddress + (t * 16 + s) * 2;
            const uint32_t bytes[4] = {uOf(s, t), yOf(s, t), vOf(s, t), yOf(s + 1, t)};
            for (uint32_t i = 0; i < 4; ++i) rdram[(a + i) ^ 3] = uint8_t(bytes[i]);
        }
    }
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    l.cmd((0x2Cu << 24) | (uint32_t(k[0] & 0x1FF) << 13) | (uint32_t(k[1] & 0x1FF) << 4) |
              (uint32_t(k[2] & 0x1FF) >> 5),
          (uint32_t(k[2] & 31) << 27) | (uint32_t(k[3] & 0x1FF) << 18) | (uint32_t(k[4] & 0x1FF) << 9) |
              uint32_t(k[5] & 0x1FF));
    // Colour (TEXEL0 - K4) x K5 + TEXEL0, alpha one.
    const auto [c0, c1] = combineCycles({1, 7, 15, 1, 7, 7, 7, 6}, {1, 7, 15, 1, 7, 7, 7, 6});
    l.combine(c0, c1);
    l.textureImage(1, 2, 16, TextureAddress);
    l.tile(7, 1, 2, 4, 0);
    l.loadSync();
    l.loadTile(7, 0, 0, 60, 60);
    l.pipeSync();
    // Tile 0: YUV, wrapping at 16 both ways.
    l.cmd((0x35u << 24) | (1u << 21) | (2u << 19) | (4u << 9), (4u << 14) | (4u << 4));
    l.tileSize(0, 0, 0, 60, 60);
    l.texRect(0, 0, AreaW * 4, AreaH * 4, 0, 0, 1024, 1024);
    l.fullSync();
    auto combine = [&](int c) { return uint8_t(std::clamp(((c - k[4]) * k[5] + c * 256 + 0x80) >> 8, 0, 255)); };
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t s = x & 15, t = y & 15;
            const int luma = int(yOf(s, t)), u = int(uOf(s & ~1u, t)) - 128, v = int(vOf(s & ~1u, t)) - 128;
            const int r = luma + (((2 * k[0] + 1) * v + 0x80) >> 8);
            const int g = luma + (((2 * k[1] + 1) * u + (2 * k[2] + 1) * v + 0x80) >> 8);
            const int b = luma + (((2 * k[3] + 1) * u + 0x80) >> 8);
            model[y * AreaW + x] = {combine(r), combine(g), combine(b), 255};
        }
    }
    const Picture want = referencePicture("rdp_yuv_texture.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "YUV texture at scale " + std::to_string(int(scale)));
    }
    // Two cycles with the filter's texel in the first and its conversion in the second (other
    // mode H bits 9 and 11): TEXEL1 of the second cycle is texel 0 converted, the same picture.
    constexpr uint32_t TwoCycle = (1u << 20) | 0xF0u;
    RdpList two = l;
    for (size_t i = 0; i < two.words.size(); i += 2) {
        const uint32_t op = two.words[i] >> 24;
        if (op == 0x2F && (two.words[i] & (3u << 20)) != FillMode) two.words[i] = (0x2Fu << 24) | TwoCycle | 0xA00u;
        if (op == 0x3C) {
            const auto [t0, t1] = combineCycles({1, 7, 15, 1, 7, 7, 7, 6}, {2, 7, 15, 2, 7, 7, 7, 6});
            two.words[i] = (0x3Cu << 24) | t0;
            two.words[i + 1] = t1;
        }
    }
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(two), want,
                      "YUV texture converted in the second cycle at scale " + std::to_string(int(scale)));
    }
}
// The colour key (other mode H bit 8): the combiner's colour is its A input, a texel of the 16 x 16
// texture, and its alpha the least over the channels of width - |(A - B) C| with B the key centre
// and C the key scale, the width in 4.8 (256 a full alpha), cut to eight bits and held to 0-255.
// The keyed pixel is blended over the fog colour by that alpha's top five bits (B = 1 - A), so
// both the colour and the alpha show. At scales 1 and 2.
TEST_F(RdpListTest, TheColourKeyGivesTheAInputAndTheKeysAlpha) {
    auto texel = [](uint32_t s, uint32_t t) { return rgb5551(2 * s, 2 * t, (s * t + 3 * s) & 31); };
    const int32_t centre[3] = {128, 60, 200}, scale[3] = {255, 200, 128}, width[3] = {300, 200, 256};
    const std::array<uint8_t, 4> fog{30, 220, 90, 255};
    plantTexture(texel);
    RdpList l = startList();
    l.texture16(TextureAddress);
    l.otherMode(OneCycle | 0x100u, blendWord(0, 0, 3, 0) | ForceBlend);
    l.cmd(0x2Bu << 24, (uint32_t(width[0]) << 16) | (uint32_t(centre[0]) << 8) | uint32_t(scale[0]));
    l.cmd((0x2Au << 24) | (uint32_t(width[1]) << 12) | uint32_t(width[2]),
          (uint32_t(centre[1]) << 24) | (uint32_t(scale[1]) << 16) | (uint32_t(centre[2]) << 8) | uint32_t(scale[2]));
    l.fogColor((uint32_t(fog[0]) << 24) | (uint32_t(fog[1]) << 16) | (uint32_t(fog[2]) << 8) | 0xFF);
    // Colour (TEXEL0 - KEY_CENTER) x KEY_SCALE + 0, alpha one.
    const auto [c0, c1] = combineCycles({1, 6, 6, 7, 7, 7, 7, 6}, {1, 6, 6, 7, 7, 7, 7, 6});
    l.combine(c0, c1);
    l.texRect(0, 0, AreaW * 4, AreaH * 4, 0, 0, 1024, 1024);
    l.fullSync();
    auto keyAlpha = [&](const std::array<uint8_t, 4>& t) {
        int32_t a = 255;
        for (int k = 0; k < 3; ++k) {
            const int32_t product = (int32_t(t[k]) - centre[k]) * scale[k];
            a = std::min(a, std::clamp((width[k] * 256 - std::abs(product)) >> 8, 0, 255));
        }
        return uint32_t(a);
    };
    Picture model(AreaW * AreaH);
    uint32_t partial = 0;
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const std::array<uint8_t, 4> t = decode5551(texel(x & 15, y & 15));
            const uint32_t alpha = keyAlpha(t);
            partial += alpha > 0 && alpha < 255 ? 1 : 0;
            model[y * AreaW + x] = blend5(t, fog, alpha);
        }
    }
    ASSERT_EQ(keyAlpha({128, 60, 200, 255}), 200u); // at the centre, the least width
    ASSERT_GT(partial, AreaW * AreaH / 2);
    const Picture want = referencePicture("rdp_colour_key.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "colour key at scale " + std::to_string(int(scale)));
    }
}
} // namespace
} // namespace Prism::rdp_lists
