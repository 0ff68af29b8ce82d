// RDP lists of antialiased draws over memory's coverage: the coverage destinations, colour on
// coverage, the blend gated by the coverage's overflow and memory alpha at in-between coverages, on both
// paths. Memory's coverage shows in the pictures through a last rectangle whose blender weighs
// memory by it.
#include "rdp_lists.hpp"

#include <gtest/gtest.h>

namespace Prism::rdp_lists {
namespace {

constexpr uint32_t AntialiasOn = 0x8u, ColorOnCoverage = 0x80u, CoverageAlpha = 0x2000u;
constexpr uint32_t Clamp = 0, Wrap = 1, Full = 2, Save = 3;

using Color = std::array<uint8_t, 4>;

// Memory as each path's blender reads it: a pixel in the picture's model, its colour for RDRAM
// (16-bit memory's top five bits) and for the screen (its own 8-bit colour), and its coverage 0-7.
struct Pixel {
    Color ram{0, 0, 0, 255}, screen{0, 0, 0, 255};
    uint32_t coverage = 0;
};

// Memory filled with `color` over the test area: its coverage none, or full where the colour's
// coverage bit is set.
std::vector<Pixel> fillMemory(RdpList& l, uint16_t color) {
    l.otherMode(FillMode, 0);
    l.fillColor(uint32_t(color) * 0x10001u);
    l.fillRect(0, 0, (AreaW - 1) * 4, (AreaH - 1) * 4);
    l.pipeSync();
    const Color screen = decode5551(color);
    const Color top{uint8_t(screen[0] & 0xF8), uint8_t(screen[1] & 0xF8), uint8_t(screen[2] & 0xF8), 255};
    return std::vector<Pixel>(AreaW * AreaH,
                              Pixel{top, {screen[0], screen[1], screen[2], 255}, (color & 1u) != 0 ? 7u : 0u});
}

// The blender's weight of memory alpha: memory's coverage in the top three of five bits, at most
// what the pixel's weight `a` leaves; full coverage weighs the rest.
uint32_t memoryAlphaWeight(uint32_t coverage, uint32_t a) {
    return coverage == 7 ? 32 - a : std::min(4 * coverage, 32 - a);
}

Color weigh(const Color& p, uint32_t a, const Color& m, uint32_t b) {
    Color c{0, 0, 0, 255};
    for (int k = 0; k < 3; ++k) c[k] = uint8_t(std::min((p[k] * a + m[k] * b) >> 5, 255u));
    return c;
}

// An antialiased draw of colour `color` over the model where `cover` gives each pixel's sub-samples:
// a pixel with any is written. Its coverage and memory's overflow where they reach 8 (a surface
// over another); with colour on coverage only those pixels take a colour, the others only the
// coverage. Without force blend the blender (`blend`, of the pixel colour, its coverage 0-8, and
// memory) runs only where they do not overflow (the same surface's next edge), else the colour is
// written as it is. The coverage destination leaves the sum held to 7, the sum's low three bits,
// 7, or memory's.
void drawOver(std::vector<Pixel>& model, uint32_t mode, const Color& color,
              const std::function<uint32_t(uint32_t)>& cover,
              const std::function<Color(const Color&, uint32_t, const Color&, uint32_t)>& blend = nullptr) {
    const uint32_t destination = (mode >> 8) & 3u;
    for (uint32_t i = 0; i < model.size(); ++i) {
        Pixel& px = model[i];
        const uint32_t c = cover(i);
        if (c == 0) continue;
        const uint32_t sum = c + px.coverage;
        const bool overflow = sum >= 8;
        if ((mode & ColorOnCoverage) == 0 || overflow) {
            const bool blends = blend != nullptr && ((mode & ForceBlend) != 0 || !overflow);
            px.ram = blends ? blend(color, c, px.ram, px.coverage) : color;
            px.screen = blends ? blend(color, c, px.screen, px.coverage) : color;
            // A 16-bit image keeps the top five bits.
            for (int k = 0; k < 3; ++k) px.ram[k] &= 0xF8;
        }
        px.coverage = destination == Clamp
                          ? std::min(sum, 7u)
                          : (destination == Wrap ? sum & 7u : (destination == Full ? 7u : px.coverage));
    }
}

// The last rectangle over the whole area: the fog colour P of alpha 0x20 (weight 4) and memory by
// memory alpha, forced, coverage left full: (P 4 + M w) >> 5, w memory's coverage x 4 (28 at
// full), so that each coverage gives its own shade. Columns from `from` on (the others keep
// memory's colour, by P = M = memory, A = 0, B = one).
constexpr Color ProbeFog{248, 248, 248, 0x20};
void coverageProbe(RdpList& l, uint32_t from = 0) {
    l.pipeSync();
    if (from > 0) {
        l.otherMode(OneCycle, blendWord(1, 3, 1, 2) | ForceBlend | ImageRead | (Full << 8));
        l.fillRect(0, 0, from * 4, AreaH * 4);
        l.pipeSync();
    }
    l.fogColor((uint32_t(ProbeFog[0]) << 24) | (uint32_t(ProbeFog[1]) << 16) | (uint32_t(ProbeFog[2]) << 8) |
               ProbeFog[3]);
    l.otherMode(OneCycle, blendWord(3, 1, 1, 1) | ForceBlend | ImageRead | (Full << 8));
    l.fillRect(from * 4, 0, AreaW * 4, AreaH * 4);
    l.fullSync();
}

// The pictures of the model after `coverageProbe` (RDRAM's first, the screen's under it).
Picture probedPicture(const std::vector<Pixel>& model, uint32_t from = 0) {
    Picture picture(2 * AreaW * AreaH);
    for (uint32_t i = 0; i < AreaW * AreaH; ++i) {
        const Pixel& px = model[i];
        const bool shown = i % AreaW >= from;
        const uint32_t w = memoryAlphaWeight(px.coverage, 4);
        picture[i] = shown ? weigh(ProbeFog, 4, px.ram, w) : px.ram;
        picture[AreaW * AreaH + i] = shown ? weigh(ProbeFog, 4, px.screen, w) : px.screen;
    }
    return picture;
}

void setPrim(RdpList& l, const Color& c) {
    l.primColor((uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) | 255u);
}

// Two antialiased bands in each of five groups of 12 columns over memory of no coverage, the
// blender passing the pixel's colour: the first from YH 10.25 to YL 20.5 (coverage 6 on line 10, 4
// on line 20, whole between), the second from 20.5 to 30.25 (4 on line 20, 2 on line 30), each
// between x 12g + 1 and 12g + 11. The groups take the coverage destinations clamp, wrap, full and
// save, and colour on coverage with wrap. Line 20 sums to 8, which clamp holds at 7 and wrap takes
// to 0; colour on coverage writes the colour only where the sum overflows (the whole lines and line
// 20 of the second band). The probe (`coverageProbe`) shows every coverage 0-7. At scales 1 and 2.
TEST_F(RdpListTest, TheCoverageDestinationsAndColourOnCoverageKeepTheSumsOfCoverage) {
    const Color first{240, 128, 16, 255}, second{16, 200, 96, 255};
    const uint32_t modes[5] = {Clamp << 8, Wrap << 8, Full << 8, Save << 8, (Wrap << 8) | ColorOnCoverage};
    RdpList l = startList();
    std::vector<Pixel> model = fillMemory(l, uint16_t((6u << 11) | (10u << 6) | (20u << 1)));
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    struct Band {
        double yh, yl;
        Color color;
    };
    for (const Band& band : {Band{10.25, 20.5, first}, Band{20.5, 30.25, second}}) {
        setPrim(l, band.color);
        for (uint32_t g = 0; g < 5; ++g) {
            const uint32_t mode = AntialiasOn | ImageRead | modes[g] | blendWord(0, 3, 0, 2);
            l.otherMode(OneCycle, mode);
            const double left = 12.0 * g + 1.0, right = left + 10.0;
            l.append(edges(0x08, band.yh, band.yl, band.yl, left, 0.0, right, 0.0, right, 0.0));
            l.pipeSync();
            drawOver(model, mode, band.color, [&](uint32_t i) {
                const uint32_t x = i % AreaW, y = i / AreaW;
                return samples(x, y, band.yh, band.yl, [&](double) { return std::pair{left, right}; });
            });
        }
    }
    coverageProbe(l);
    const Picture want = referencePicture("rdp_coverage_destinations.png", probedPicture(model));
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "coverage destinations at scale " + std::to_string(int(scale)));
    }
}

// The usual antialiased opaque surface (coverage as alpha, B = memory alpha, coverage held at
// full, no force blend) of two edge triangles sharing the diagonal of a quad from (2, 4) to (29,
// 36), over memory of no coverage: the first's edge pixels do not overflow memory's and are
// weighed by their coverage, P by its coverage x 4 and memory by its own (none); where the
// second's coverage overflows memory's (the shared edge, the two coverages adding to 8) its colour
// is written as it is, so no seam of the memory's colour shows and the coverage is full. The quad
// is drawn again 32 columns on, where the probe shows the coverage. At scales 1 and 2.
TEST_F(RdpListTest, TwoAntialiasedTrianglesSharingAnEdgeLeaveNoSeamAndFullCoverage) {
    const Color upper{240, 64, 32, 255}, lower{32, 96, 232, 255};
    const uint32_t mode = AntialiasOn | ImageRead | CoverageAlpha | (Clamp << 8) | blendWord(0, 0, 1, 1);
    RdpList l = startList();
    std::vector<Pixel> model = fillMemory(l, uint16_t((3u << 11) | (25u << 6) | (6u << 1)));
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.otherMode(OneCycle, mode);
    // The blender over memory: P by its coverage's alpha, memory by its coverage.
    auto blend = [](const Color& p, uint32_t c, const Color& m, uint32_t coverage) {
        const uint32_t a = c == 8 ? 32 : 4 * c;
        return weigh(p, a, m, memoryAlphaWeight(coverage, a));
    };
    constexpr double Top = 4.0, Bottom = 36.0, Slope = -27.0 / 32.0;
    for (double at : {2.0, 34.0}) {
        const double left = at, right = at + 27.0;
        auto diagonal = [&](double ys) { return right + Slope * (ys - Top); };
        struct Triangle {
            std::vector<uint32_t> words;
            Color color;
            std::function<std::pair<double, double>(double)> span;
        };
        const Triangle triangles[2] = {
            {edges(0x08, Top, Top, Bottom, left, 0.0, right, 0.0, right, Slope), upper,
             [&](double ys) {
                 return std::pair{left, diagonal(ys)};
             }},
            {edges(0x08, Top, Bottom, Bottom, right, 0.0, right, Slope, left, 0.0), lower,
             [&](double ys) {
                 return std::pair{diagonal(ys), right};
             }},
        };
        for (const Triangle& t : triangles) {
            setPrim(l, t.color);
            l.append(t.words);
            l.pipeSync();
            drawOver(
                model, mode, t.color, [&](uint32_t i) { return samples(i % AreaW, i / AreaW, Top, Bottom, t.span); },
                blend);
        }
    }
    coverageProbe(l, 32);
    const Picture want = referencePicture("rdp_antialiased_shared_edge.png", probedPicture(model, 32));
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "antialiased shared edge at scale " + std::to_string(int(scale)));
    }
}

// Two triangles of the RSP (an F3DEX2 display list, one draw) sharing the diagonal of a quad from
// (2.5, 4.25) to (29.5, 36.25), each of its own colour, in the modes whose colour hangs on memory's
// coverage; the quad again 32 columns on, where the probe shows the coverage they leave. Corners on
// quarter pixels (an orthographic projection and viewport put vertex x, y at x / 4, y / 4), so the
// outer edges cover 4, 6 or 2 of a pixel's samples and the two triangles' samples along the
// diagonal are each other's complement, summing to 8 inside the quad (less at its corners):
// - the usual antialiased opaque surface (coverage as alpha, B = memory alpha, coverage held at
//   full, no force blend) over memory of full coverage (the game's fill with the coverage bit):
//   every pixel overflows and is written as it is, so the second's shared edge takes its colour
//   over the first's, no seam;
// - the usual antialiased translucent surface (colour on coverage, coverage wrapped, force blend,
//   alpha 0x80) over memory of full coverage: the first's pixels overflow and blend, the coverage
//   wrapping to one under its own; the second's shared edge then sums to 7, no overflow, so it
//   writes only the coverage (full): the shared edge is blended once, like the inside.
// Each in one cycle and in two (the first passing the combined colour, the second blending: the
// same pictures), at scales 1 and 2, each pixel against the model of the RDP's rules.
TEST_F(RdpListTest, TwoAntialiasedRspTrianglesSharingAnEdgeShowNoSeamByTheCoverageRules) {
    constexpr uint32_t Vertices = 0x30000, Projection = 0x30100, Model = 0x30180, Viewport = 0x30200;
    constexpr uint32_t Alpha = 0x80;
    const Color upper{240, 64, 32, 255}, lower{32, 96, 232, 255};
    struct Case {
        const char* picture;
        uint32_t cycles, mode;
        uint16_t memory;
        std::function<Color(const Color&, uint32_t, const Color&, uint32_t)> blend;
    };
    const uint32_t opaque = AntialiasOn | ImageRead | CoverageAlpha | (Clamp << 8);
    const uint32_t translucent = AntialiasOn | ImageRead | ColorOnCoverage | ForceBlend | (Wrap << 8);
    // In two cycles the first passes the combined colour (P x 0 + P x one) and the second blends.
    auto secondCycle = [](uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
        return (p << 28) | (3u << 26) | (a << 24) | (m << 20) | (2u << 18) | (b << 16);
    };
    auto opaqueBlend = [](const Color& p, uint32_t c, const Color& m, uint32_t coverage) {
        const uint32_t a = c == 8 ? 32 : 4 * c;
        return weigh(p, a, m, memoryAlphaWeight(coverage, a));
    };
    auto translucentBlend = [](const Color& p, uint32_t, const Color& m, uint32_t) {
        return weigh(p, Alpha >> 3, m, 32 - (Alpha >> 3));
    };
    const uint16_t full = uint16_t((3u << 11) | (25u << 6) | (6u << 1) | 1u);
    const Case cases[] = {
        {"rdp_antialiased_rsp_shared_edge_opaque.png", OneCycle, opaque | blendWord(0, 0, 1, 1), full, opaqueBlend},
        {"rdp_antialiased_rsp_shared_edge_translucent.png", OneCycle, translucent | blendWord(0, 0, 1, 0), full,
         translucentBlend},
        {"rdp_antialiased_rsp_shared_edge_opaque.png", OneCycle | (1u << 20), opaque | secondCycle(0, 0, 1, 1), full,
         opaqueBlend},
        {"rdp_antialiased_rsp_shared_edge_translucent.png", OneCycle | (1u << 20),
         translucent | secondCycle(0, 0, 1, 0), full, translucentBlend},
    };
    // Each triangle has corners of its own, all of its colour: vertices 6q + 3t + k of quad q.
    constexpr double Top = 4.25, Bottom = 36.25, Slope = -27.0 / 32.0;
    for (uint32_t q = 0; q < 2; ++q) {
        const int16_t left = int16_t(10 + 128 * q), right = int16_t(left + 108);
        const int16_t corners[6][2] = {{left, 17}, {right, 17}, {left, 145}, {right, 17}, {right, 145}, {left, 145}};
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t v = Vertices + 16 * (6 * q + k);
            put16(v, uint16_t(corners[k][0]));
            put16(v + 2, uint16_t(corners[k][1]));
            const Color& c = k < 3 ? upper : lower;
            for (uint32_t b = 0; b < 3; ++b) rdram[(v + 12 + b) ^ 3] = c[b];
            rdram[(v + 15) ^ 3] = 255;
        }
    }
    useQuarterPixelView(Projection, Model, Viewport);
    for (const Case& c : cases) {
        RdpList stream = startList();
        std::vector<Pixel> model = fillMemory(stream, c.memory);
        const auto [c0, c1] = combineD(4, 3);
        stream.combine(c0, c1);
        stream.primColor(Alpha);
        stream.otherMode(c.cycles, c.mode);
        RdpList l = displayListForm(stream);
        l.rspView(0x200004u, Viewport, Projection, Model); // shade, smooth
        l.cmd(0x01000000u | (12u << 12) | (12u << 1), Vertices);
        l.cmd(0x06000000u | (0u << 16) | (1u << 9) | (2u << 1), (3u << 17) | (4u << 9) | (5u << 1));
        l.cmd(0x06000000u | (6u << 17) | (7u << 9) | (8u << 1), (9u << 17) | (10u << 9) | (11u << 1));
        for (uint32_t q = 0; q < 2; ++q) {
            const double left = 2.5 + 32.0 * q, right = left + 27.0;
            auto diagonal = [&](double ys) { return right + Slope * (ys - Top); };
            auto upperSpan = [&](double ys) { return std::pair{left, diagonal(ys)}; };
            auto lowerSpan = [&](double ys) { return std::pair{diagonal(ys), right}; };
            drawOver(
                model, c.mode, upper, [&](uint32_t i) { return samples(i % AreaW, i / AreaW, Top, Bottom, upperSpan); },
                c.blend);
            drawOver(
                model, c.mode, lower, [&](uint32_t i) { return samples(i % AreaW, i / AreaW, Top, Bottom, lowerSpan); },
                c.blend);
        }
        RdpList probe;
        coverageProbe(probe, 32);
        l.append(displayListForm(probe).words);
        l.cmd(0xDF000000u, 0);
        const Picture want = referencePicture(c.picture, probedPicture(model, 32));
        for (float scale : {1.0f, 2.0f}) {
            params.resolutionScale[0] = params.resolutionScale[1] = scale;
            expectPicture(run(l), want,
                          std::string(c.picture) + (c.cycles == OneCycle ? "" : " in two cycles") + " at scale " +
                              std::to_string(int(scale)));
        }
    }
}

// Memory alpha at coverages between none and full: in each of three bands of rows, six
// antialiased rectangles (edge commands, the blender passing their colour, coverage held at
// full) over memory of no coverage leave their coverage in memory, their upper left corners at
// a quarter-pixel offset each, so that the corner pixels hold 1 to 6 and their edges other
// coverages; then a forced blend over the band of a primitive colour of alpha 0x40, 0x80 or 0xE0
// (weights 8, 16 and 28) with memory by memory alpha: (P a + M w) >> 5, w memory's coverage x 4,
// at most 32 - a (the weights never more than the whole): weight 8 over coverage 6 takes all of
// memory's 24, weight 16 over 5 only 16 of its 20, weight 28 over 1 all of its 4 but over 3 only 4
// of its 12. Both paths, scales 1 and 2.
TEST_F(RdpListTest, MemoryAlphaWeighsMemoryByItsCoverageBetweenNoneAndFull) {
    const Color over{248, 200, 16, 255};
    const uint32_t alphas[3] = {0x40, 0x80, 0xE0};
    // Upper left corners' offsets in quarter pixels (x, y): 2 + 1 + 2 = 5 samples, 1 + 1 + 1 = 3, 2,
    // 6, 4 and 1 at the corner pixel.
    const uint32_t offsets[6][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 0}, {2, 0}, {3, 3}};
    const Color colors[6] = {{240, 64, 32, 255},  {32, 96, 232, 255},  {64, 224, 64, 255},
                             {200, 40, 200, 255}, {40, 200, 200, 255}, {232, 232, 232, 255}};
    RdpList l = startList();
    std::vector<Pixel> model = fillMemory(l, uint16_t((3u << 11) | (6u << 6) | (12u << 1)));
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    const uint32_t memoryMode = AntialiasOn | ImageRead | (Clamp << 8) | blendWord(0, 3, 0, 2);
    l.otherMode(OneCycle, memoryMode);
    for (uint32_t band = 0; band < 3; ++band) {
        for (uint32_t k = 0; k < 6; ++k) {
            const double left = 2.0 + 10.0 * k + 0.25 * offsets[k][0], right = left + 6.0;
            const double top = 2.0 + 13.0 * band + 0.25 * offsets[k][1], bottom = top + 6.5;
            setPrim(l, colors[k]);
            l.append(edges(0x08, top, bottom, bottom, left, 0.0, right, 0.0, right, 0.0));
            l.pipeSync();
            drawOver(model, memoryMode, colors[k], [&](uint32_t i) {
                return samples(i % AreaW, i / AreaW, top, bottom, [&](double) { return std::pair{left, right}; });
            });
        }
    }
    const auto [o0, o1] = combineD(3, 3);
    l.combine(o0, o1);
    const uint32_t blendMode = ForceBlend | ImageRead | (Full << 8) | blendWord(0, 0, 1, 1);
    l.otherMode(OneCycle, blendMode);
    for (uint32_t band = 0; band < 3; ++band) {
        const uint32_t a = alphas[band] >> 3;
        l.primColor((uint32_t(over[0]) << 24) | (uint32_t(over[1]) << 16) | (uint32_t(over[2]) << 8) | alphas[band]);
        // The last band reaches the area's last line, so that every pixel ends whole.
        const uint32_t from = 13 * band, to = band == 2 ? AreaH : from + 13;
        l.fillRect(0, from * 4, AreaW * 4, to * 4);
        l.pipeSync();
        drawOver(
            model, blendMode, over, [&](uint32_t i) { return i / AreaW >= from && i / AreaW < to ? 8u : 0u; },
            [&](const Color& p, uint32_t, const Color& m, uint32_t coverage) {
                return weigh(p, a, m, memoryAlphaWeight(coverage, a));
            });
    }
    l.fullSync();
    Picture picture(2 * AreaW * AreaH);
    for (uint32_t i = 0; i < AreaW * AreaH; ++i) {
        picture[i] = model[i].ram;
        picture[AreaW * AreaH + i] = model[i].screen;
    }
    const Picture want = referencePicture("rdp_memory_alpha_coverages.png", picture);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "memory alpha between coverages at scale " + std::to_string(int(scale)));
    }
}

// Four quads of two RSP triangles of one colour, from y 4.75 to 28.75, each sharing a diagonal
// whose slope no binary fraction holds (-10, -14, -11 and -13 pixels over 24), in the translucent
// mode over memory of no coverage: the first's pixels on the diagonal do not overflow and take no
// colour, the second's do where the two coverages sum to 8. Every sample on the diagonal must fall
// in exactly one triangle (some lie on it exactly, every few lines): a sample in neither leaves a
// pixel of memory's colour and coverage 7, one in both wraps the coverage to 1. So the two
// triangles leave what the quad's samples give: inside, the one blend over memory with coverage 0;
// on the first and last lines (2 and 6 samples) memory's colour with their coverage. Both paths,
// scales 1 and 2.
TEST_F(RdpListTest, SamplesOnAnEdgeTwoRspTrianglesShareFallInExactlyOne) {
    constexpr uint32_t Vertices = 0x31000, Projection = 0x30100, Model = 0x30180, Viewport = 0x30200;
    const Color color{240, 160, 32, 255};
    const int32_t widths[4] = {10, 14, 11, 13};
    for (uint32_t q = 0; q < 4; ++q) {
        // Corners in quarter pixels: x from 2 + 16q, y from 4.75 to 28.75.
        const int16_t left = int16_t(4 * (2 + 16 * int32_t(q))), right = int16_t(left + 4 * widths[q]);
        const int16_t corners[6][2] = {{left, 19}, {right, 19}, {left, 115}, {right, 19}, {right, 115}, {left, 115}};
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t v = Vertices + 16 * (6 * q + k);
            put16(v, uint16_t(corners[k][0]));
            put16(v + 2, uint16_t(corners[k][1]));
            for (uint32_t b = 0; b < 3; ++b) rdram[(v + 12 + b) ^ 3] = color[b];
            rdram[(v + 15) ^ 3] = 255;
        }
    }
    useQuarterPixelView(Projection, Model, Viewport);
    RdpList stream = startList();
    const uint16_t memory = uint16_t((3u << 11) | (25u << 6) | (6u << 1));
    std::vector<Pixel> model = fillMemory(stream, memory);
    const auto [c0, c1] = combineD(4, 3);
    stream.combine(c0, c1);
    stream.primColor(0x80);
    const uint32_t mode = AntialiasOn | ImageRead | ColorOnCoverage | ForceBlend | (Wrap << 8) | blendWord(0, 0, 1, 0);
    stream.otherMode(OneCycle, mode);
    RdpList l = displayListForm(stream);
    l.rspView(0x200004u, Viewport, Projection, Model); // shade, smooth
    l.cmd(0x01000000u | (24u << 12) | (24u << 1), Vertices);
    for (uint32_t q = 0; q < 4; ++q) {
        const uint32_t v = 6 * q;
        l.cmd(0x06000000u | (v << 17) | ((v + 1) << 9) | ((v + 2) << 1),
              ((v + 3) << 17) | ((v + 4) << 9) | ((v + 5) << 1));
    }
    // The two triangles' samples together are the quad's: inside, the colour blended once over
    // memory, coverage 8 wrapped to 0; on the first and last lines (2 and 6 samples) no colour. The list is run with a
    // last rectangle that keeps memory's colour and makes its coverage full (P = M = memory, A = 0,
    // B = one), for the colours, and with the probe after it, for the coverage.
    drawOver(
        model, mode, color,
        [&](uint32_t i) {
            uint32_t covered = 0;
            for (uint32_t q = 0; q < 4; ++q) {
                const double left = 2.0 + 16.0 * q, right = left + widths[q];
                covered += samples(i % AreaW, i / AreaW, 4.75, 28.75, [&](double) { return std::pair{left, right}; });
            }
            return covered;
        },
        [](const Color& p, uint32_t, const Color& m, uint32_t) { return weigh(p, 0x80 >> 3, m, 32 - (0x80 >> 3)); });
    Picture colours(2 * AreaW * AreaH);
    for (uint32_t i = 0; i < AreaW * AreaH; ++i) {
        colours[i] = model[i].ram;
        colours[AreaW * AreaH + i] = model[i].screen;
    }
    RdpList probed = l, probe, keep;
    coverageProbe(probe);
    probed.append(displayListForm(probe).words);
    probed.cmd(0xDF000000u, 0);
    keep.pipeSync();
    keep.otherMode(OneCycle, blendWord(1, 3, 1, 2) | ForceBlend | ImageRead | (Full << 8));
    keep.fillRect(0, 0, AreaW * 4, AreaH * 4);
    keep.fullSync();
    l.append(displayListForm(keep).words);
    l.cmd(0xDF000000u, 0);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        const std::string at = " at scale " + std::to_string(int(scale));
        expectPicture(run(l), colours, "shared edges' colours" + at);
        expectPicture(run(probed), probedPicture(model), "shared edges' coverage" + at);
    }
}

} // namespace
} // namespace Prism::rdp_lists
