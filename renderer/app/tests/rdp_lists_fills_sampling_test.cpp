// RDP lists of fills (16- and 8-bit images, odd widths, scissors and fields), triangle edges,
// texture rectangles and triangles sampling their tiles (filters, shifts, steps, colour-index
// pictures in strips), and the CPU's writes between frames, on both paths.
#include "rdp_lists.hpp"

#include <gtest/gtest.h>

namespace Prism::rdp_lists {
namespace {

// Fills: the two halves of a 16-bit fill colour on alternate columns, the scissor clipping the
// fill, and the field scissor keeping odd or even lines only.
TEST_F(RdpListTest, FillsTakeBothColourHalvesTheScissorAndTheField) {
    constexpr uint32_t Halves = (0xF801u << 16) | 0x07C1u; // red on even columns, green on odd
    constexpr uint32_t Blue = 0x003F003Fu;
    constexpr uint32_t Grey = 0x84218421u, White = 0xFFFFFFFFu;
    RdpList l = startList();
    Reference ref;
    l.fillColor(Halves);
    l.fillRect(8 * 4, 4 * 4, 23 * 4, 11 * 4);
    ref.fill(8 * 4, 4 * 4, 23 * 4, 11 * 4, Halves);
    // A scissor of (40, 4)-(50, 8) inside a fill of (32, 0)-(63, 15).
    l.scissor(40 * 4, 4 * 4, 50 * 4, 8 * 4);
    l.fillColor(Blue);
    l.fillRect(32 * 4, 0, 63 * 4, 15 * 4);
    ref.fill(32 * 4, 0, 63 * 4, 15 * 4, Blue, {40 * 4, 4 * 4, 50 * 4, 8 * 4, 0});
    // Odd lines of (0, 16)-(15, 31), even lines of (16, 16)-(31, 31), the second with both halves.
    l.scissor(0, 0, ImageWidth * 4, 240 * 4, 3);
    l.fillColor(Grey);
    l.fillRect(0, 16 * 4, 15 * 4, 31 * 4);
    ref.fill(0, 16 * 4, 15 * 4, 31 * 4, Grey, {0, 0, ImageWidth * 4, 240 * 4, 3});
    l.scissor(0, 0, ImageWidth * 4, 240 * 4, 2);
    l.fillColor((White & 0xFFFF0000u) | 0x0001u);
    l.fillRect(16 * 4, 16 * 4, 31 * 4, 31 * 4);
    ref.fill(16 * 4, 16 * 4, 31 * 4, 31 * 4, (White & 0xFFFF0000u) | 0x0001u, {0, 0, ImageWidth * 4, 240 * 4, 2});
    l.fullSync();
    expectExact(run(l), ref, "fills");
}
// A flat triangle whose top lies above the screen: YH 0x3FB0 is -20.0 in the signed 14-bit 11.2
// field. Top (8, -20), middle (40, 10), bottom (8, 30); pixels more than a pixel inside take the
// primitive colour, those more than a pixel outside keep the background. A second triangle under
// a field scissor keeps its even lines only.
TEST_F(RdpListTest, AnEdgeTriangleStartingAboveTheScreenIsDrawn) {
    // 5-bit 31, 8, 1 and full alpha; multiples of 8, so that the encode's dither keeps them.
    constexpr uint32_t Prim = 0xF84008FFu;
    constexpr uint16_t Prim5551 = (31u << 11) | (8u << 6) | (1u << 1) | 1u;
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(Prim);
    const std::vector<uint32_t> tri = edges(0x08, -20.0, 10.0, 30.0, 8.0, 0.0, 8.0, 32.0 / 30.0, 40.0, -1.6);
    ASSERT_EQ(tri[1] & 0xFFFFu, 0x3FB0u);
    l.append(tri);
    // The field scissor keeps the even lines of the triangle (48, 0), (64, 0), (48, 16).
    l.scissor(0, 0, ImageWidth * 4, 240 * 4, 2);
    l.append(edges(0x08, 0.0, 0.0, 16.0, 48.0, 0.0, 64.0, 0.0, 64.0, -1.0));
    l.fullSync();
    auto right = [](double y) { return y < 10.0 ? 8.0 + (y + 20.0) * 32.0 / 30.0 : 40.0 - 1.6 * (y - 10.0); };
    // 1 inside, 0 outside, -1 on an edge.
    auto inside = [&](uint32_t x, uint32_t y) {
        const double cx = x + 0.5, cy = y + 0.5;
        if (x >= 44) {
            if ((y & 1) != 0) return 0;
            const double d = (cx - 48.0) + cy;
            return cx > 49.0 && d < 14.5 ? 1 : (cx < 47.0 || d > 17.5 ? 0 : -1);
        }
        if (cy < 29.0 && cx > 9.0 && cx < right(cy) - 1.5) return 1;
        return cy > 31.0 || cx < 7.0 || cx > right(cy) + 1.5 ? 0 : -1;
    };
    expectPixels(
        run(l),
        [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
            const int in = inside(x, y);
            if (in < 0) return std::nullopt;
            return in == 1 ? Prim5551 : Background;
        },
        0, "triangles",
        [&](uint32_t x, uint32_t y) {
            return inside(x, y) == 1 ? std::array<uint8_t, 4>{0xF8, 0x40, 0x08, 0xFF} : decode5551(Background);
        });
}

// A shape picture's pixel: 1 the colour 0xF84008 the shapes are drawn in, 0 the background, -1
// open (an edge).
std::array<uint8_t, 4> shapePixel(int in) {
    return in < 0 ? std::array<uint8_t, 4>{0, 0, 0, 0}
                  : (in == 1 ? std::array<uint8_t, 4>{0xF8, 0x40, 0x08, 0xFF} : decode5551(Background));
}

// Edge commands that are no triangle: the RDP walks spans from the major edge H to the middle
// edge M down to YM and to the low edge L from there, each by its own x and slope. A flat-topped
// trapezoid (H from (10, 4) to (2, 30), M from (30, 4) to (34, 30), YM = YL) and an L-shaped
// pair of bands (H at x 40 from line 2 to 38, M at x 48 down to line 20, then L at x 60). Pixels
// more than a pixel inside are checked, those more than a pixel outside keep the background. At
// scales 1 and 2.
TEST_F(RdpListTest, AnEdgeCommandDrawsItsTwoSpansByTheirOwnEdges) {
    constexpr uint32_t Prim = 0xF84008FFu;
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(Prim);
    l.append(edges(0x08, 4.0, 30.0, 30.0, 10.0, -8.0 / 26.0, 30.0, 4.0 / 26.0, 34.0, 0.0));
    l.append(edges(0x08, 2.0, 20.0, 38.0, 40.0, 0.0, 48.0, 0.0, 60.0, 0.0));
    l.fullSync();
    // 1 inside, 0 outside, -1 within a pixel of an edge.
    auto band = [](double c, double lo, double hi) {
        return c > lo + 1.0 && c < hi - 1.0 ? 1 : (c < lo - 1.0 || c > hi + 1.0 ? 0 : -1);
    };
    auto both = [](int a, int b) { return a == 0 || b == 0 ? 0 : std::min(a, b); };
    auto inside = [&](uint32_t x, uint32_t y) {
        const double cx = x + 0.5, cy = y + 0.5;
        if (x < 37)
            return both(band(cy, 4.0, 30.0), band(cx, 10.0 - 8.0 / 26.0 * (cy - 4.0), 30.0 + 4.0 / 26.0 * (cy - 4.0)));
        const int upper = both(band(cy, 2.0, 20.0), band(cx, 40.0, 48.0));
        const int lower = both(band(cy, 20.0, 38.0), band(cx, 40.0, 60.0));
        return upper == 1 || lower == 1 ? 1 : (upper == 0 && lower == 0 ? 0 : -1);
    };
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            model[y * AreaW + x] = shapePixel(inside(x, y));
        }
    }
    const Picture want = referencePicture("rdp_trapezoids.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "trapezoids at scale " + std::to_string(int(scale)));
    }
}

// Antialiased, the RDP writes every pixel with a covered sub-sample (four sub-scanlines a line);
// without, a pixel only where its first sub-scanline's span covers it. A band from YH 10.25 to YL
// 20.5 between x 4 and 20 antialiased keeps its first line, 10, whose last three sub-scanlines
// it covers (and line 20, whose first two); beside it (x 24 to 40) the same band without
// antialiasing starts on line 11 (an upscaled target draws the lower half of lines 10 and 20,
// which the screen is not checked on). An antialiased triangle from (56, 4.5) to (48, 36) and
// (63, 36) is checked more than a pixel and a half from its edges. The blender writes the pixel's
// colour. At scales 1 and 2.
TEST_F(RdpListTest, AnAntialiasedEdgeKeepsThePixelsOfItsFirstSubScanlines) {
    constexpr uint32_t Prim = 0xF84008FFu, Antialiased = 0x8u;
    RdpList l = startList();
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(Prim);
    l.otherMode(OneCycle, Antialiased);
    l.append(edges(0x08, 10.25, 20.5, 20.5, 4.0, 0.0, 20.0, 0.0, 20.0, 0.0));
    l.append(edges(0x08, 4.5, 36.0, 36.0, 56.0, -8.0 / 31.5, 56.0, 7.0 / 31.5, 63.0, 0.0));
    l.pipeSync();
    l.otherMode(OneCycle, 0);
    l.append(edges(0x08, 10.25, 20.5, 20.5, 24.0, 0.0, 40.0, 0.0, 40.0, 0.0));
    l.fullSync();
    auto triangle = [](double cx, double cy) {
        if (cy < 4.5 - 1.5 || cy > 36.0 + 1.5) return 0;
        const double t = (cy - 4.5) / 31.5, left = 56.0 - 8.0 * t, right = 56.0 + 7.0 * t;
        // The edges' horizontal distance for a pixel and a half across them.
        const double margin = 1.5 * 1.04;
        if (cy > 4.5 + 1.5 && cy < 36.0 - 1.5 && cx > left + margin && cx < right - margin) return 1;
        return cx < left - margin || cx > right + margin ? 0 : -1;
    };
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            int in = 0;
            if (x >= 4 && x < 20) in = y >= 10 && y <= 20 ? 1 : 0;
            if (x >= 24 && x < 40) in = y >= 11 && y <= 20 ? 1 : 0;
            if (x >= 44) in = triangle(x + 0.5, y + 0.5);
            for (uint32_t screen = 0; screen < 2; ++screen) {
                const int here = screen == 1 && x >= 24 && x < 40 && (y == 10 || y == 20) ? -1 : in;
                model[screen * AreaW * AreaH + y * AreaW + x] = shapePixel(here);
            }
        }
    }
    const Picture want = referencePicture("rdp_antialiased_edges.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "antialiased edges at scale " + std::to_string(int(scale)));
    }
}

// An antialiased pixel's coverage is the number of its eight sub-samples (four sub-scanlines, two
// samples each, half a pixel apart, those of the odd sub-scanlines a quarter pixel on) inside the
// spans from YH to YL (`span` gives a sub-scanline's); with the coverage as the blender's alpha a
// forced blend of the colour 0xF84008 over the black blend colour weighs it by the coverage's
// 32nds, 4 a sample (the whole when all eight are in).
Picture coveragePicture(double yh, double yl, const std::function<std::pair<double, double>(double)>& span) {
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t covered = samples(x, y, yh, yl, span);
            const uint32_t a = covered == 8 ? 32 : 4 * covered;
            model[y * AreaW + x] = covered == 0
                                       ? decode5551(Background)
                                       : std::array<uint8_t, 4>{uint8_t((0xF8 * a) >> 5), uint8_t((0x40 * a) >> 5),
                                                                uint8_t((0x08 * a) >> 5), 255};
        }
    }
    return model;
}

// Antialiasing with the coverage as the blender's alpha (other mode L bit 13) and a forced blend
// over the black blend colour, in one cycle without dither.
constexpr uint32_t CoverageBlend = 0x8u | 0x2000u | 0x4000u | (2u << 22);

// The combiner's primitive colour 0xF84008 and the blend over black of `coveragePicture`.
void coverageState(RdpList& l) {
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(0xF84008FFu);
    l.blendColor(0);
    l.otherMode(OneCycle, CoverageBlend);
}

// An antialiased edge command's pixels weighed by their coverage (see `coveragePicture`): a
// triangle from (30.1, 3.3) to (8.35, 36.6) and (57.7, 28.9), its edges at no quarter of a pixel,
// checked on every pixel. At scales 1 and 2.
TEST_F(RdpListTest, AnAntialiasedPixelWeighsItsColourByItsCoveredSubSamples) {
    struct Point {
        double x, y;
    };
    const Point top{30.1, 3.3}, mid{57.7, 28.9}, bottom{8.35, 36.6};
    const double dxhdy = (bottom.x - top.x) / (bottom.y - top.y), dxmdy = (mid.x - top.x) / (mid.y - top.y);
    const double dxldy = (bottom.x - mid.x) / (bottom.y - mid.y);
    // The edge words hold Y in quarter pixels and H and M at the first whole line.
    const double yh = std::floor(top.y * 4.0) / 4.0, ym = std::floor(mid.y * 4.0) / 4.0;
    const double yl = std::floor(bottom.y * 4.0) / 4.0, line = std::floor(yh);
    const double xh = top.x - dxhdy * (top.y - line), xm = top.x - dxmdy * (top.y - line);
    RdpList l = startList();
    coverageState(l);
    l.append(edges(0x08, yh, ym, yl, xh, dxhdy, xm, dxmdy, mid.x, dxldy));
    l.fullSync();
    // The spans as the edge words give them.
    auto word = [](double v) { return double(int32_t(fx(v))) / 65536.0; };
    const Picture want = referencePicture("rdp_antialiased_coverage.png", coveragePicture(yh, yl, [&](double ys) {
                                              const double a = word(xh) + word(dxhdy) * (ys - line);
                                              const double b = ys < ym ? word(xm) + word(dxmdy) * (ys - line)
                                                                       : word(mid.x) + word(dxldy) * (ys - ym);
                                              return std::pair{std::min(a, b), std::max(a, b)};
                                          }));
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "antialiased coverage at scale " + std::to_string(int(scale)));
    }
}

// A triangle of the RSP (an F3DEX2 display list) antialiased the same way: drawn on every pixel
// with a covered sub-sample, its first line too, each weighed by its coverage. Its corners (30.25,
// 3.25), (57.5, 28.5) and (8.25, 36.5), on quarter pixels as the RSP gives them, are joined by
// edges through no other quarter-pixel point; the RSP's major edge runs from the top corner to the
// bottom one. An orthographic projection and viewport put the vertex at x, y on screen at (x / 4,
// y / 4). Every pixel is checked, at scales 1 and 2.
TEST_F(RdpListTest, AnAntialiasedRspTriangleKeepsItsFirstLineAndWeighsItsEdgesByCoverage) {
    constexpr uint32_t Vertices = 0x30000, Projection = 0x30100, Model = 0x30180, Viewport = 0x30200;
    const int16_t corners[3][2] = {{121, 13}, {230, 114}, {33, 146}};
    for (uint32_t v = 0; v < 3; ++v) {
        put16(Vertices + 16 * v, uint16_t(corners[v][0]));
        put16(Vertices + 16 * v + 2, uint16_t(corners[v][1]));
        rdram[(Vertices + 16 * v + 15) ^ 3] = 255;
    }
    useQuarterPixelView(Projection, Model, Viewport);
    RdpList stream = startList();
    coverageState(stream);
    RdpList l = displayListForm(stream);
    l.rspView(0, Viewport, Projection, Model);
    l.cmd(0x01000000u | (3u << 12) | (3u << 1), Vertices);
    l.cmd(0x05000000u | (0u << 17) | (1u << 9) | (2u << 1), 0);
    l.cmd(0xE9000000u, 0);
    l.cmd(0xDF000000u, 0);
    struct Point {
        double x, y;
    };
    const Point top{30.25, 3.25}, mid{57.5, 28.5}, bottom{8.25, 36.5};
    auto along = [](const Point& a, const Point& b, double ys) { return a.x + (b.x - a.x) * (ys - a.y) / (b.y - a.y); };
    const Picture want =
        referencePicture("rdp_antialiased_rsp_triangle.png", coveragePicture(top.y, bottom.y, [&](double ys) {
                             const double a = along(top, bottom, ys);
                             const double b = ys < mid.y ? along(top, mid, ys) : along(mid, bottom, ys);
                             return std::pair{std::min(a, b), std::max(a, b)};
                         }));
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "antialiased RSP triangle at scale " + std::to_string(int(scale)));
    }
}

// Texture coordinates of raw triangles: S and T are 10.5 texels in the integer halves of their
// 16.16 words, so DsDx 32.0 and DtDe 32.0 step one texel per pixel and per line; with texture
// perspective and a constant W of 0x7FFF (1.0) the divide gives the same texels. The triangle
// (0, 0), (16, 0), (0, 16) point-samples a 16 x 16 texture whose texels tell s and t apart modulo
// 8 (channels below 4, which the encode's dither keeps). The first frame is right in RDRAM; so is
// the next one after the CPU drew into the image and a new texture took the place of the first.
TEST_F(RdpListTest, RawTriangleTextureCoordinatesStepOneTexelPerPixel) {
    auto texel = [](uint32_t s, uint32_t t, uint32_t salt) {
        const uint32_t b = ((s >> 2) & 1) | (((t >> 2) & 1) << 1);
        return uint16_t((((s + salt) & 3) << 11) | ((t & 3) << 6) | (b << 1) | 1u);
    };
    struct Row {
        const char* name;
        uint32_t mode;
        double w;
    };
    uint32_t salt = 0;
    for (const Row& row : {Row{"plain", 0u, 0.0}, Row{"perspective", Perspective, 32767.0}}) {
        RdpList l = startList();
        l.otherMode(OneCycle | row.mode, 0);
        const auto [c0, c1] = combineD(1);
        l.combine(c0, c1);
        l.texture16(TextureAddress);
        l.append(edges(0x0A, 0.0, 0.0, 16.0, 0.0, 0.0, 16.0, 0.0, 16.0, -1.0));
        l.append(textureBlock(0.0, 0.0, row.w, 32.0, 0.0, 0.0, 32.0));
        l.fullSync();
        auto want = [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
            const double c = x + y + 1.0;
            if (c < 14.5) return texel(x, y, salt);
            if (c > 17.5) return Background;
            return std::nullopt;
        };
        for (const char* frame : {"first frame", "after the CPU drew"}) {
            plantTexture([&](uint32_t s, uint32_t t) { return texel(s, t, salt); });
            expectPixels(run(l), want, 0, std::string(row.name) + ", " + frame);
            // The CPU draws into the image, so the renderer's copy of it is stale, and the
            // texture changes.
            for (uint32_t y = 0; y < AreaH; ++y) {
                for (uint32_t x = 0; x < AreaW; ++x) put16(ImageAddress + (y * ImageWidth + x) * 2, 0xFFFF);
            }
            ++salt;
        }
    }
}

// A bilinear tile in one-cycle mode: with three-point filtering (the default) the RDP's
// three-point filter, without it the GPU's bilinear one. A checkerboard (white and black texels)
// drawn by a texture rectangle at s = 0.25, t = 0.5 and one texel per pixel puts every sample at
// the fractions (8/32, 16/32) past its texel: three-point gives T00 + 0.25 (T10 - T00) + 0.5 (T01
// - T00) (sf + tf < 1), so 64 where T00 is white and 191 where it is black (the RDP's
// (8 d10 + 16 d01 + 16) >> 5); bilinear gives the average, 127.5. Within one level.
TEST_F(RdpListTest, BilinearTilesTakeTheThreePointOrTheBilinearFilter) {
    plantTexture([](uint32_t s, uint32_t t) { return uint16_t(((s + t) & 1) == 0 ? 0xFFFF : 0x0001); });
    for (bool threePoint : {true, false}) {
        user.threePointFiltering = threePoint;
        RdpList l = startList();
        l.otherMode(OneCycle | Bilinear, 0);
        const auto [c0, c1] = combineD(1);
        l.combine(c0, c1);
        l.texture16(TextureAddress);
        l.texRect(0, 0, 16 * 4, 16 * 4, 8, 16, 1024, 1024);
        l.fullSync();
        auto level = [&](uint32_t x, uint32_t y) {
            const bool white = ((x + y) & 1) == 0;
            if (!threePoint) return 127.5;
            return white ? 255.0 + std::floor((8.0 * -255.0 + 16.0 * -255.0 + 16.0) / 32.0)
                         : std::floor((8.0 * 255.0 + 16.0 * 255.0 + 16.0) / 32.0);
        };
        const Frame f = run(l);
        expectPixels(
            f,
            [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
                if (x >= 16 || y >= 16) return Background;
                const uint32_t c = uint32_t(level(x, y)) >> 3;
                return uint16_t((c << 11) | (c << 6) | (c << 1) | 1u);
            },
            1, threePoint ? "three-point" : "bilinear",
            [&](uint32_t x, uint32_t y) {
                if (x >= 16 || y >= 16) return decode5551(Background);
                const uint8_t v = uint8_t(std::lround(level(x, y)));
                return std::array<uint8_t, 4>{v, v, v, 255};
            });
    }
}

// Frames handed to the workload thread through the ring, as the program runs them: between
// frames the CPU writes a pixel beside the small fill each frame draws. The write is uploaded
// before the next list, and both the pair renderer (whose write-back must keep it in RDRAM) and
// the workload side's target draw it. The upload's texture belongs to the frame's record: the
// frames that may still be in flight after it never get it, and it is handed out again when
// the record comes back, once the workload thread has drawn its frame.
TEST_F(RdpListTest, CpuWritesReachBothPathsAndTheirUploadTexturesComeBackWithTheirFrame) {
    makeState();
    FrameHandOver handOver;
    handOver.workloadQueue = queue.get();
    state->handOver = [&](State& s) { handOver.submit(s); };
    state->immediateRendering = pairs.get();
    state->textureRequests = requests;
    constexpr uint32_t ProbeX = 40, ProbeY = 4;
    const uint32_t probe = ImageAddress + (ProbeY * ImageWidth + ProbeX) * 2;

    // Every frame draws the same rows, so the image's framebuffer keeps its size and each upload
    // asks its record for a texture of the same size.
    RdpList l;
    l.colorImage(ImageAddress);
    l.otherMode(FillMode, 0);
    l.scissor(0, 0, ImageWidth * 4, 240 * 4);
    l.fillColor(0x07C107C1);
    l.fillRect(0, 0, 7 * 4, 7 * 4);
    l.pipeSync();
    l.fullSync();
    interpret(l);
    queue->waitForWorkloadId(handOver.workloadCounter);

    std::vector<const facet::RenderTexture*> uploads;
    for (uint16_t k = 1; k <= 11; ++k) {
        const uint16_t written = uint16_t(0xF801 + (k << 6)); // red with a little green
        put16(probe, written);
        interpret(l);
        queue->waitForWorkloadId(handOver.workloadCounter);
        EXPECT_EQ(get16(probe), written) << "frame " << k << ": the write-back kept the CPU's pixel";

        const Workload& w = queue->workloads[state->currentWorkloadIndex];
        const facet::RenderTexture* texture = nullptr;
        for (const FramebufferPair& pair : w.framebufferPairs) {
            for (const FramebufferOperation& op : pair.framebufferOperations) {
                const PooledTexture* pooled =
                    op.type == FramebufferOperation::WriteChanges ? w.texturePool.get(op.pooledTextureId) : nullptr;
                if (pooled != nullptr) texture = pooled->colorTexture.get();
            }
        }
        EXPECT_NE(texture, nullptr) << "frame " << k << " uploads the CPU's write";
        EXPECT_LE(w.texturePool.size(), 1u) << "frame " << k;
        // Five records take turns: the ring's four and the one the display-list side fills.
        for (size_t back = 1; back <= 4 && back <= uploads.size(); ++back) {
            EXPECT_NE(texture, uploads[uploads.size() - back])
                << "frame " << k << " took the texture of frame " << k - back;
        }
        if (uploads.size() >= 5) {
            EXPECT_EQ(texture, uploads[uploads.size() - 5]) << "frame " << k << ": its record's texture again";
        }
        uploads.push_back(texture);

        std::lock_guard lock(shared->renderTargetMutex);
        RenderTarget* target = shared->renderTargetManager->get({ImageAddress, ImageWidth, 2, 1}, false);
        ASSERT_NE(target, nullptr);
        auto buffer = makeBuffer(uint64_t(target->width) * target->height * 4, facet::RenderHeapType::READBACK);
        const std::vector<uint8_t> bytes = test::readColorTarget(*worker, *buffer, *target);
        std::array<uint8_t, 4> shown;
        std::memcpy(shown.data(), bytes.data() + (uint64_t(ProbeY) * uint32_t(target->width) + ProbeX) * 4, 4);
        EXPECT_EQ(shown, decode5551(written)) << "frame " << k << ": the screen path drew the CPU's pixel";
    }
    state->handOver = nullptr;
    state->textureRequests = nullptr;
    state->immediateRendering = nullptr;
}
// A 5551 pixel of an intensity: each channel's top 5 bits, the coverage bit set.
uint16_t grey5551(uint32_t i) { return uint16_t(((i >> 3) << 11) | ((i >> 3) << 6) | ((i >> 3) << 1) | 1u); }

constexpr uint32_t PictureW = 160, PictureH = 8;
constexpr uint32_t TLUTEnable = 0x8000u; // other-mode H: palette of RGBA16 entries

// A 4-bit picture PictureW x PictureH at TextureAddress: texel (s, t) from `texel`, high nibble first.
void plantPicture4(std::vector<uint8_t>& rdram, const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
    for (uint32_t t = 0; t < PictureH; ++t) {
        for (uint32_t s = 0; s < PictureW; s += 2) {
            rdram[(TextureAddress + t * (PictureW / 2) + s / 2) ^ 3] = uint8_t((texel(s, t) << 4) | texel(s + 1, t));
        }
    }
}

// Texels that tell every column of a row from its neighbours (no period of 16).
uint32_t pictureTexel(uint32_t s, uint32_t t) { return ((s * 7u) ^ (s >> 4) ^ (t * 5u)) & 15u; }

// The picture loaded a strip at a time as the menus load their text pictures: the 8-bit load of
// columns c - 1 .. c + 64 (a margin of a texel each side), which for c > 0 starts at an odd 4-bit
// texel, half an 8-bit texel; drawn as a 4-bit tile whose size starts at c - 1. The load takes
// whole 8-bit texels, so TMEM's row starts at texel c - 2, and texel index s - (c - 1) of the
// tile is picture texel s - 1: every strip after the first shows its texels one column to the
// right and nothing else changes. Strip k is drawn at line 8k from s = c, one texel a pixel (the
// last one 31 pixels wide, inside its 32-texel line).
TEST_F(RdpListTest, AFourBitPictureDrawnInStripsShowsEachStripsTexels) {
    plantPicture4(rdram, pictureTexel);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        RdpList l = startList();
        l.otherMode(OneCycle, 0);
        const auto [c0, c1] = combineD(1, 6);
        l.combine(c0, c1);
        const uint32_t starts[3] = {0, 64, 128}, widths[3] = {64, 64, 31};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t c = starts[k], ca = c > 0 ? c - 1 : 0, cb = std::min(c + 64, PictureW - 1);
            const uint32_t line = (((cb - ca + 1) >> 1) + 7) >> 3;
            l.textureImage(4, 1, PictureW / 2, TextureAddress);
            l.tile(7, 4, 1, line, 0);
            l.loadSync();
            l.loadTile(7, 2 * ca, 0, 2 * cb, (PictureH - 1) * 4);
            l.pipeSync();
            l.tile(0, 4, 0, line, 0);
            l.tileSize(0, 4 * ca, 0, 4 * cb, (PictureH - 1) * 4);
            l.texRect(0, 8 * k * 4, widths[k] * 4, (8 * k + PictureH) * 4, int16_t(c * 32), 0, 1024, 1024);
        }
        l.fullSync();
        // The intensity of the texel the console shows at (x, y), or nothing on the background.
        auto shown = [&](uint32_t x, uint32_t y) -> std::optional<uint32_t> {
            const uint32_t k = y / 8;
            if (k >= 3 || x >= widths[k]) return std::nullopt;
            return pictureTexel(starts[k] + x - (k > 0 ? 1 : 0), y % 8) * 17;
        };
        expectPixels(
            run(l),
            [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
                const std::optional<uint32_t> i = shown(x, y);
                return i ? grey5551(*i) : Background;
            },
            0, "strips at scale " + std::to_string(int(scale)),
            [&](uint32_t x, uint32_t y) {
                const std::optional<uint32_t> i = shown(x, y);
                if (!i) return decode5551(Background);
                return std::array<uint8_t, 4>{uint8_t(*i), uint8_t(*i), uint8_t(*i), 255};
            });
    }
}

// The palette of the colour-index pictures: 16 RGBA16 entries, entry 0 transparent red.
uint16_t paletteEntry(uint32_t i) {
    if (i == 0) return 0xF800;
    return uint16_t((((i * 2 + 1) & 31) << 11) | (((31 - i * 2) & 31) << 6) | (((i * 5) & 31) << 1) | 1u);
}

// Loads the 16-entry palette through tile 7 into the upper half of TMEM, as the menus do.
void loadPalette(RdpList& l) {
    l.textureImage(0, 2, 1, TextureAddress + 0x8000);
    l.tile(7, 0, 0, 0, 256);
    l.loadSync();
    l.loadTLUT(7, 16);
    l.pipeSync();
}

// A wide name as the menus draw it: a 160-texel colour-index picture in tiles of 128 columns, the
// second one an 8-bit load from half a texel (columns 127 to 159: the 8-bit load starts at 63.5)
// drawn as a 4-bit tile from texel 127. Its texels land one column right of the picture's (texel
// s - 1 at s), each through the palette; the first tile (from texel 0) shows s at s. The second
// tile is drawn at line 8 from s = 128, the first at line 0 from s = 64.
TEST_F(RdpListTest, AWideNamesSecondTileShowsItsTexels) {
    plantPicture4(rdram, pictureTexel);
    for (uint32_t i = 0; i < 16; ++i) put16(TextureAddress + 0x8000 + i * 2, paletteEntry(i) | 1u);
    RdpList l = startList();
    l.otherMode(OneCycle | TLUTEnable, 0);
    const auto [c0, c1] = combineD(1, 6);
    l.combine(c0, c1);
    loadPalette(l);
    struct Part {
        uint32_t c0, c1, s, y, width;
    };
    const Part parts[2] = {{0, 129, 64, 0, 64}, {127, 159, 128, 8, 31}};
    for (const Part& p : parts) {
        const uint32_t line = (((p.c1 - p.c0 + 1) >> 1) + 7) >> 3;
        l.textureImage(2, 1, PictureW / 2, TextureAddress);
        l.tile(7, 2, 1, line, 0);
        l.loadSync();
        l.loadTile(7, 2 * p.c0, 0, 2 * p.c1, (PictureH - 1) * 4);
        l.pipeSync();
        l.tile(0, 2, 0, line, 0);
        l.tileSize(0, 4 * p.c0, 0, 4 * p.c1, (PictureH - 1) * 4);
        l.texRect(0, p.y * 4, p.width * 4, (p.y + PictureH) * 4, int16_t(p.s * 32), 0, 1024, 1024);
    }
    l.fullSync();
    Reference ref;
    for (const Part& p : parts) {
        for (uint32_t t = 0; t < PictureH; ++t) {
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t s = p.s + x - (p.c0 & 1);
                ref.px[(p.y + t) * AreaW + x] = uint16_t(paletteEntry(pictureTexel(s, t)) | 1u);
            }
        }
    }
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectExact(run(l), ref, "wide name at scale " + std::to_string(int(scale)));
    }
}

// Texels of zero alpha under the menus' two surface modes. 0x00552048 (anti-aliased opaque
// surface: coverage taken as alpha, not multiplied by it) keeps full coverage, so a fully covered
// pixel is written in the texel's own colour whatever its alpha; 0x00553048 (texture edge: coverage
// times alpha) leaves a zero-alpha texel no coverage, so the background stays. A 16 x 8 piece of
// the colour-index picture (entry 0 is red with alpha 0) is drawn under each, at x 0 and x 32.
TEST_F(RdpListTest, ZeroAlphaTexelsUnderTheOpaqueAndTheTextureEdgeModes) {
    plantPicture4(rdram, pictureTexel);
    for (uint32_t i = 0; i < 16; ++i) put16(TextureAddress + 0x8000 + i * 2, paletteEntry(i));
    RdpList l = startList();
    const auto [c0, c1] = combineD(1);
    l.combine(c0, c1);
    l.otherMode(OneCycle | TLUTEnable, 0);
    loadPalette(l);
    const uint32_t line = (16 / 2 + 7) / 8;
    l.textureImage(2, 1, PictureW / 2, TextureAddress);
    l.tile(7, 2, 1, line, 0);
    l.loadSync();
    l.loadTile(7, 0, 0, 2 * 15, (PictureH - 1) * 4);
    l.pipeSync();
    l.tile(0, 2, 0, line, 0);
    l.tileSize(0, 0, 0, 15 * 4, (PictureH - 1) * 4);
    const uint32_t modes[2] = {0x00552048u, 0x00553048u};
    for (uint32_t m = 0; m < 2; ++m) {
        l.otherMode(OneCycle | TLUTEnable, modes[m]);
        l.texRect(32 * m * 4, 0, (32 * m + 16) * 4, PictureH * 4, 0, 0, 1024, 1024);
    }
    l.fullSync();
    Reference ref;
    uint32_t clear = 0;
    for (uint32_t m = 0; m < 2; ++m) {
        for (uint32_t t = 0; t < PictureH; ++t) {
            for (uint32_t x = 0; x < 16; ++x) {
                const uint32_t n = pictureTexel(x, t);
                if (n == 0) ++clear;
                if (n == 0 && m == 1) continue;
                ref.px[t * AreaW + 32 * m + x] = uint16_t(paletteEntry(n) | 1u);
            }
        }
    }
    ASSERT_GT(clear, 0u);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectExact(run(l), ref, "zero alpha at scale " + std::to_string(int(scale)));
    }
}

// Filter mode 3 (average: bilinear with the mid-texel bit) takes the mean of the four texels
// where both fractions are exactly one half, (t00 + t10 + t01 + t11 + 2) >> 2 on the RDP: 128 on
// the white and black checkerboard, where the three-point filter (mode 2) gives the texel
// diagonal from t00 (black where t00 is white, white where it is black). Anywhere else the
// average filter is the three-point one: at fractions (8/32, 16/32) both give 64 and 191.
TEST_F(RdpListTest, TheAverageFilterTakesTheMeanOfFourTexelsAtTheirCentre) {
    plantTexture([](uint32_t s, uint32_t t) { return uint16_t(((s + t) & 1) == 0 ? 0xFFFF : 0x0001); });
    struct Row {
        const char* name;
        uint32_t filter;
        int16_t s, t;
    };
    for (const Row& row :
         {Row{"average at the centre", 0x3000u, 16, 16}, Row{"three-point at the centre", 0x2000u, 16, 16},
          Row{"average off the centre", 0x3000u, 8, 16}}) {
        RdpList l = startList();
        l.otherMode(OneCycle | row.filter, 0);
        const auto [c0, c1] = combineD(1);
        l.combine(c0, c1);
        l.texture16(TextureAddress);
        l.texRect(0, 0, 16 * 4, 16 * 4, row.s, row.t, 1024, 1024);
        l.fullSync();
        auto level = [&](uint32_t x, uint32_t y) {
            const bool white = ((x + y) & 1) == 0;
            if (row.s == 8) return white ? 64.0 : 191.0;
            if (row.filter == 0x3000u) return std::floor((2.0 * 255.0 + 2.0) / 4.0);
            return white ? 0.0 : 255.0;
        };
        expectPixels(
            run(l),
            [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
                if (x >= 16 || y >= 16) return Background;
                return grey5551(uint32_t(level(x, y)));
            },
            1, row.name,
            [&](uint32_t x, uint32_t y) {
                if (x >= 16 || y >= 16) return decode5551(Background);
                const uint8_t v = uint8_t(level(x, y));
                return std::array<uint8_t, 4>{v, v, v, 255};
            });
    }
}

// Fills of an 8-bit image: the RDP writes the fill colour word over each group of four pixels, so
// its bytes go to the four columns in turn (0x11 on x = 4k, 0x22, 0x33, 0x44 on x = 4k + 3), and
// a colour whose halves repeat gives two bytes in turn. Both the RDRAM bytes and the screen path's
// target (the byte in every channel) are checked.
TEST_F(RdpListTest, FillsOfAnEightBitImagePutTheFourBytesOnFourColumns) {
    RdpList l;
    l.colorImage8(ImageAddress);
    l.otherMode(FillMode, 0);
    l.scissor(0, 0, ImageWidth * 4, 240 * 4);
    struct Fill {
        uint32_t x0, y0, x1, y1, color;
    };
    const Fill fills[3] = {
        {0, 0, AreaW - 1, AreaH - 1, 0x5A5A5A5Au}, {3, 2, 20, 9, 0x11223344u}, {30, 4, 41, 12, 0xA0B0A0B0u}};
    for (const Fill& f : fills) {
        l.fillColor(f.color);
        l.fillRect(f.x0 * 4, f.y0 * 4, f.x1 * 4, f.y1 * 4);
    }
    l.fullSync();
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        // The image's bytes are other than any fill's before each run, so each run writes them.
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) rdram[(ImageAddress + y * ImageWidth + x) ^ 3] = 0xEE;
        }
        const Frame f = run(l, 1);
        ASSERT_EQ(f.rdram8.size(), size_t(AreaW * AreaH));
        ASSERT_EQ(f.screen.size(), size_t(AreaW * AreaH));
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) {
                uint32_t color = 0;
                for (const Fill& r : fills) {
                    if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) color = r.color;
                }
                const uint8_t want = uint8_t(color >> (24 - 8 * (x & 3)));
                const uint8_t ram = f.rdram8[y * AreaW + x];
                const std::array<uint8_t, 4>& screen = f.screen[y * AreaW + x];
                if ((ram != want || screen != std::array<uint8_t, 4>{want, want, want, want}) && wrong++ < 4) {
                    ADD_FAILURE() << "scale " << scale << ", pixel (" << x << ", " << y << "): RDRAM 0x" << std::hex
                                  << int(ram) << ", screen 0x" << int(screen[0]) << " 0x" << int(screen[1])
                                  << ", the RDP gives 0x" << int(want);
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "scale " << scale;
    }
}

// Fills beside dithered triangles: the RDP writes fills undithered, so their dither bits (here
// the magic square, the value fill lists leave in place) choose nothing for the triangles'
// encode. Six fills and one triangle: a triangle without dither keeps every channel at 16 (its 8-bit
// value >> 3);
// one with the Bayer pattern gives the same pixels whether the fills beside it carry the magic
// square's bits or the Bayer's own.
TEST_F(RdpListTest, FillsBesideDitheredTrianglesLeaveTheTrianglesPixelsUnchanged) {
    // 130, 132 and 134: low bits that the magic square and the Bayer pattern round up on different pixels.
    constexpr uint32_t Prim = 0x828486FFu;
    constexpr uint32_t MagicSquare = 0u << 6, Bayer = 1u << 6, NoDither = 3u << 6, NoAlphaDither = 3u << 4;
    auto list = [&](uint32_t triangleDither, uint32_t fillDither) {
        RdpList l;
        l.colorImage(ImageAddress);
        l.otherMode(FillMode | fillDither, 0);
        l.scissor(0, 0, ImageWidth * 4, 240 * 4);
        l.fillColor((uint32_t(Background) << 16) | Background);
        l.fillRect(0, 0, (AreaW - 1) * 4, (AreaH - 1) * 4);
        for (uint32_t k = 0; k < 5; ++k) {
            l.fillColor(0x07C107C1u);
            l.fillRect((40 + 4 * k) * 4, 0, (42 + 4 * k) * 4, 8 * 4);
        }
        l.pipeSync();
        l.otherMode(triangleDither | NoAlphaDither, 0);
        const auto [c0, c1] = combineD(3);
        l.combine(c0, c1);
        l.primColor(Prim);
        l.append(edges(0x08, 0.0, 0.0, 24.0, 0.0, 0.0, 24.0, 0.0, 24.0, -1.0));
        l.fullSync();
        return l;
    };
    auto interior = [](uint32_t x, uint32_t y) { return x + y + 1.0 < 22.5; };
    const Frame plain = run(list(NoDither, MagicSquare));
    expectPixels(
        plain,
        [&](uint32_t x, uint32_t y) -> std::optional<uint16_t> {
            if (!interior(x, y)) return std::nullopt;
            return grey5551(128);
        },
        0, "undithered triangle",
        [](uint32_t, uint32_t) {
            return std::array<uint8_t, 4>{130, 132, 134, 255};
        });

    const Frame alone = run(list(Bayer, Bayer)), beside = run(list(Bayer, MagicSquare));
    ASSERT_EQ(alone.rdram.size(), size_t(AreaW * AreaH));
    ASSERT_EQ(beside.rdram.size(), size_t(AreaW * AreaH));
    uint32_t dithered = 0, wrong = 0;
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            if (!interior(x, y)) continue;
            const uint32_t i = y * AreaW + x;
            if (alone.rdram[i] != grey5551(128)) ++dithered;
            if (beside.rdram[i] != alone.rdram[i] && wrong++ < 4) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << beside.rdram[i]
                              << " beside the fills, 0x" << alone.rdram[i] << " without their bits";
            }
        }
    }
    EXPECT_GT(dithered, 0u) << "the Bayer pattern changes some of the triangle's pixels";
    EXPECT_EQ(wrong, 0u);
}
// How the RDP samples that texture through a tile wrapping at 16 both ways. S and T arrive in its
// 10.5 fixed point (already truncated to its steps); each is shifted by the tile's shift (right by
// 1-10, dropping the bits below; left by 16 - n for 11-15), less the tile's corner (10.2, so eight
// steps a quarter texel). Point sampling takes the texel the coordinate lies in; the three-point
// filter the triangle of the three texels nearest, weighted by the coordinate's 5-bit fractions, in
// the RDP's 8-bit arithmetic.
struct TileSampler {
    uint32_t shiftS, shiftT;
    int32_t uls, ult; // 10.2
    bool bilinear;

    static int32_t shifted(int32_t v, uint32_t shift) {
        if (shift == 0) return v;
        if (shift <= 10) return v >> shift;
        return v * (1 << (16 - shift));
    }
    static std::array<uint8_t, 4> texel(int32_t s, int32_t t) {
        return decode5551(samplingTexel(uint32_t(s) & 15u, uint32_t(t) & 15u));
    }

    std::array<uint8_t, 4> sample(int32_t s, int32_t t) const {
        const int32_t cs = shifted(s, shiftS) - uls * 8, ct = shifted(t, shiftT) - ult * 8;
        const int32_t i = cs >> 5, j = ct >> 5, fs = cs & 31, ft = ct & 31;
        if (!bilinear) return texel(i, j);
        const auto t00 = texel(i, j), t10 = texel(i + 1, j), t01 = texel(i, j + 1), t11 = texel(i + 1, j + 1);
        std::array<uint8_t, 4> c;
        for (int k = 0; k < 4; ++k) {
            const int32_t v =
                fs + ft < 32 ? t00[k] + ((fs * (t10[k] - t00[k]) + ft * (t01[k] - t00[k]) + 16) >> 5)
                             : t11[k] + (((32 - fs) * (t01[k] - t11[k]) + (32 - ft) * (t10[k] - t11[k]) + 16) >> 5);
            c[k] = uint8_t(v);
        }
        return c;
    }
};

// The RDP's 10.5 coordinate `n` pixels from a primitive's start: its sums keep ten fraction bits
// (steps are 5.10) and the sampler reads them truncated to five.
int32_t stepped(int32_t start, int32_t step, int32_t n) {
    const int32_t sum = start * 32 + step * n;
    return sum >= 0 ? sum / 32 : -((31 - sum) / 32);
}

// One primitive of a sampling picture: its tile's shifts and corner, S and T (10.5) and their steps
// per pixel and per line (5.10).
struct Sampled {
    uint32_t shiftS, shiftT;
    int16_t s, t, dsdx, dtdy;
    uint16_t uls, ult;
};

// Shifts 1, 2, 11 and 15 mixed on S and T, a tile corner off 0 in each; the upper row point
// sampled, the lower one through the three-point filter. Steps that a right shift halves or
// quarters, and ones of a few 32nds of a texel that the left shifts (x 32, x 2) make whole texels
// or three quarters of one; with a left shift the fraction is the tile corner's alone.
const Sampled PointRow[4] = {
    {1, 2, 0, 0, 1024, 1024, 4, 0},
    {2, 1, 0, 0, 1024, 1024, 0, 8},
    {11, 15, 0, 0, 40, 384, 8, 0},
    {15, 11, 0, 0, 384, 40, 0, 4},
};
const Sampled FilteredRow[4] = {
    {1, 2, 16, 0, 1024, 1024, 6, 0},
    {2, 1, 0, 16, 1024, 1024, 0, 2},
    {11, 15, 0, 0, 40, 384, 1, 0},
    {15, 11, 0, 0, 384, 40, 0, 3},
};

// The lists of the sampling pictures: the texture and the combiner (texel 0 as it is), then each
// primitive's tile (wrapping at 16) before it; `draw` appends the primitive of case k of row r.
RdpList samplingList(const std::function<void(RdpList&, const Sampled&, uint32_t k, uint32_t r)>& draw) {
    RdpList l = startList();
    const auto [c0, c1] = combineD(1);
    l.combine(c0, c1);
    l.texture16(TextureAddress);
    for (uint32_t r = 0; r < 2; ++r) {
        l.pipeSync();
        l.otherMode(OneCycle | (r == 1 ? Bilinear : 0u), 0);
        for (uint32_t k = 0; k < 4; ++k) {
            const Sampled& c = (r == 0 ? PointRow : FilteredRow)[k];
            l.pipeSync();
            l.shiftedTile(c.shiftS, c.shiftT);
            l.tileSize(0, c.uls, c.ult, c.uls + 60, c.ult + 60);
            draw(l, c, k, r);
        }
    }
    l.fullSync();
    return l;
}

// The picture of a sampling list: pixel (x, y) of each cell, counted from its corner, samples
// S + x dsdx and T + y dtdy as the RDP steps them where `covers` gives 1; it keeps the background
// where it gives 0 and is left open where it gives -1.
Picture samplingPicture(const std::function<int(int32_t, int32_t)>& covers) {
    Picture model = backgroundPicture();
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t k = 0; k < 4; ++k) {
            const Sampled& c = (r == 0 ? PointRow : FilteredRow)[k];
            const TileSampler tile{c.shiftS, c.shiftT, c.uls, c.ult, r == 1};
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    std::array<uint8_t, 4>& p = model[(16 * r + y) * AreaW + 16 * k + x];
                    const int cover = covers(x, y);
                    if (cover == 1)
                        p = tile.sample(stepped(c.s, c.dsdx, x), stepped(c.t, c.dtdy, y));
                    else if (cover < 0)
                        p = {0, 0, 0, 0};
                }
            }
        }
    }
    return model;
}

// Shifted tiles in texture rectangles: each 16 x 16 rectangle samples, at pixel (x, y) from its
// corner, S + x dsdx and T + y dtdy as the RDP steps them, through the tile's shifts.
TEST_F(RdpListTest, TextureRectanglesSampleThroughTheTilesShifts) {
    plantTexture(samplingTexel);
    user.threePointFiltering = true;
    const RdpList l = samplingList([](RdpList& l, const Sampled& c, uint32_t k, uint32_t r) {
        l.texRect(16 * k * 4, 16 * r * 4, 16 * (k + 1) * 4, 16 * (r + 1) * 4, c.s, c.t, c.dsdx, c.dtdy);
    });
    const Picture model = samplingPicture([](int32_t, int32_t) { return 1; });
    expectPicture(run(l), referencePicture("rdp_shifted_rectangles.png", model), "shifted rectangles");
}

// Shifted tiles in edge-coefficient triangles: the triangles (0, 0), (16, 0), (0, 16) of each
// 16 x 16 cell, with S and T stepping per pixel and per line as the rectangles' do (their 16.16
// steps being the 5.10 ones over 32); pixels more than a pixel inside are checked, those more than
// a pixel outside keep the background.
TEST_F(RdpListTest, TrianglesSampleThroughTheTilesShifts) {
    plantTexture(samplingTexel);
    user.threePointFiltering = true;
    const RdpList l = samplingList([](RdpList& l, const Sampled& c, uint32_t k, uint32_t r) {
        const double x0 = 16.0 * k, y0 = 16.0 * r;
        l.append(edges(0x0A, y0, y0, y0 + 16.0, x0, 0.0, x0 + 16.0, 0.0, x0 + 16.0, -1.0));
        l.append(textureBlock(c.s, c.t, 0.0, c.dsdx / 32.0, 0.0, 0.0, c.dtdy / 32.0));
    });
    const Picture model = samplingPicture([](int32_t x, int32_t y) {
        const double edge = x + y + 1.0;
        return edge < 14.5 ? 1 : (edge <= 17.5 ? -1 : 0);
    });
    expectPicture(run(l), referencePicture("rdp_shifted_triangles.png", model), "shifted triangles");
}

// DtDy 341/1024 (a third of a texel a line) over 40 lines: the RDP steps T by it and samples T
// truncated to its 10.5 steps, so at line 12 (12 x 341 / 32 = 127.875) it still samples texel row
// 3; from T = 11 it lands exactly on a texel row at lines 23, 26, 29 and 32 (11 + 245 = 256 ...),
// which a sum cut to a step at the rectangle's far edge would reach a step short. Two
// point-sampled rectangles, T = 0 at x 0-15 and T = 11 at x 24-39.
TEST_F(RdpListTest, ATextureRectangleSteppingAThirdOfATexelALineTruncatesT) {
    plantTexture(samplingTexel);
    constexpr int16_t Step = 341;
    const int16_t starts[2] = {0, 11};
    const uint32_t lefts[2] = {0, 24};
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [c0, c1] = combineD(1);
    l.combine(c0, c1);
    l.texture16(TextureAddress);
    for (uint32_t k = 0; k < 2; ++k)
        l.texRect(lefts[k] * 4, 0, (lefts[k] + 16) * 4, AreaH * 4, 0, starts[k], 1024, Step);
    l.fullSync();
    Picture model = backgroundPicture();
    const TileSampler tile{0, 0, 0, 0, false};
    for (uint32_t k = 0; k < 2; ++k) {
        for (int32_t y = 0; y < int32_t(AreaH); ++y) {
            for (int32_t x = 0; x < 16; ++x)
                model[y * AreaW + lefts[k] + x] = tile.sample(x * 32, stepped(starts[k], Step, y));
        }
    }
    ASSERT_EQ(stepped(0, Step, 12) >> 5, 3);
    ASSERT_EQ(stepped(11, Step, 23), 8 * 32);
    expectPicture(run(l), referencePicture("rdp_dtdy_341.png", model), "DtDy 341");
}

// Fills of images whose width is not a whole number of words: the RDP writes the fill word over
// each 32-bit group of the image's bytes, so a pixel takes the byte (8-bit) or halfword (16-bit)
// its byte address selects and every row starts at another place in the word. In an 8-bit image
// 321 wide, row 11 begins at byte 3531 (3 into its word), so 0x20406080 puts 80 20 40 60 on x 8-11;
// in a 16-bit one a fill of two colours makes a checkerboard. RDRAM is checked at resolution
// scales 1 and 2, the screen path at scale 2 only: render targets keep an even width, so at scale
// 1 the 321 columns are spread over 322 and one pixel in 321 is doubled.
TEST_F(RdpListTest, FillsOfImagesOfOddWidthTakeTheBytesTheirAddressesSelect) {
    constexpr uint32_t Width = 321;
    struct Fill {
        uint32_t x0, y0, x1, y1, color; // inclusive corners
    };
    struct Image {
        const char* name;
        uint8_t siz;
        std::vector<Fill> fills;
    };
    const Image images[2] = {
        {"rdp_fills_8bit_321.png",
         1,
         {{0, 0, AreaW - 1, AreaH - 1, 0x5A5A5A5Au},
          {3, 2, 20, 9, 0x11223344u},
          {30, 4, 41, 12, 0xA0B0A0B0u},
          {8, 11, 11, 11, 0x20406080u},
          {44, 16, 62, 37, 0x20406080u}}},
        {"rdp_fills_16bit_321.png",
         2,
         {{0, 0, AreaW - 1, AreaH - 1, (uint32_t(Background) << 16) | Background},
          {8, 4, 23, 11, 0xF80107C1u},
          {30, 0, 63, 19, (0x003Fu << 16) | Background},
          {0, 20, 40, 39, 0xFFFF0001u}}},
    };
    for (const Image& image : images) {
        RdpList l;
        if (image.siz == 1)
            l.colorImage8(ImageAddress, Width);
        else
            l.colorImage(ImageAddress, Width);
        l.otherMode(FillMode, 0);
        l.scissor(0, 0, Width * 4, 240 * 4);
        for (const Fill& f : image.fills) {
            l.fillColor(f.color);
            l.fillRect(f.x0 * 4, f.y0 * 4, f.x1 * 4, f.y1 * 4);
        }
        l.fullSync();
        Picture model(AreaW * AreaH);
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) {
                uint32_t color = 0;
                for (const Fill& f : image.fills) {
                    if (x >= f.x0 && x <= f.x1 && y >= f.y0 && y <= f.y1) color = f.color;
                }
                const uint32_t address = ImageAddress + ((y * Width + x) << image.siz >> 1);
                if (image.siz == 1) {
                    const uint8_t b = uint8_t(color >> (24 - 8 * (address & 3)));
                    model[y * AreaW + x] = {b, b, b, 255};
                } else {
                    model[y * AreaW + x] = decode5551(uint16_t((address & 2) == 0 ? color >> 16 : color));
                }
            }
        }
        if (image.siz == 1) {
            for (uint32_t x = 8; x < 12; ++x) {
                EXPECT_EQ(model[11 * AreaW + x][0], (std::array<uint8_t, 4>{0x80, 0x20, 0x40, 0x60})[x - 8]);
            }
        }
        const Picture want = referencePicture(image.name, model);
        for (float scale : {1.0f, 2.0f}) {
            params.resolutionScale[0] = params.resolutionScale[1] = scale;
            // Bytes other than any fill's before each run, so each run writes them.
            for (uint32_t i = 0; i < AreaH * Width * 2; ++i) rdram[(ImageAddress + i) ^ 3] = 0xEE;
            expectPicture(run(l, image.siz, Width), want,
                          std::string(image.name) + " at scale " + std::to_string(int(scale)), image.siz,
                          scale == 2.0f);
        }
    }
}
} // namespace
} // namespace Prism::rdp_lists
