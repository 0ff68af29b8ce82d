// Decoders of the RDP commands, shared by display lists (0xC0-0xFF) and raw RDP streams (0x00-0x3F).
#include "prism/dl/commands_rdp.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {
namespace GBIRDP {
namespace {

constexpr uint32_t bits(uint32_t w, uint32_t lo, uint32_t count) { return (w >> lo) & ((1u << count) - 1u); }

} // namespace

void setColorImage(State& s, const GBICommand*& dl) {
    s.rdp->setColorImage(uint8_t(bits(dl->w0, 21, 3)), uint8_t(bits(dl->w0, 19, 2)), uint16_t(bits(dl->w0, 0, 12) + 1),
                         dl->w1);
}

void setDepthImage(State& s, const GBICommand*& dl) { s.rdp->setDepthImage(dl->w1); }

void setTextureImage(State& s, const GBICommand*& dl) {
    s.rdp->setTextureImage(uint8_t(bits(dl->w0, 21, 3)), uint8_t(bits(dl->w0, 19, 2)),
                           uint16_t(bits(dl->w0, 0, 12) + 1), dl->w1);
}

void setCombine(State& s, const GBICommand*& dl) { s.rdp->setCombine(uint64_t(dl->w0) | (uint64_t(dl->w1) << 32)); }

void setTile(State& s, const GBICommand*& dl) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->setTile(uint8_t(bits(w1, 24, 3)), uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)),
                   uint16_t(bits(w0, 9, 9)), uint16_t(bits(w0, 0, 9)), uint8_t(bits(w1, 20, 4)),
                   uint8_t(bits(w1, 18, 2)), uint8_t(bits(w1, 8, 2)), uint8_t(bits(w1, 14, 4)), uint8_t(bits(w1, 4, 4)),
                   uint8_t(bits(w1, 10, 4)), uint8_t(bits(w1, 0, 4)));
}

// Tile number and the four 12-bit corners shared by set tile size and the loads.
#define TILE_FIELDS(dl)                                                                                                \
    uint8_t(bits(dl->w1, 24, 3)), uint16_t(bits(dl->w0, 12, 12)), uint16_t(bits(dl->w0, 0, 12)),                       \
        uint16_t(bits(dl->w1, 12, 12)), uint16_t(bits(dl->w1, 0, 12))

void setTileSize(State& s, const GBICommand*& dl) { s.rdp->setTileSize(TILE_FIELDS(dl)); }
void loadTile(State& s, const GBICommand*& dl) { s.rdp->loadTile(TILE_FIELDS(dl)); }
void loadBlock(State& s, const GBICommand*& dl) { s.rdp->loadBlock(TILE_FIELDS(dl)); }
void loadTLUT(State& s, const GBICommand*& dl) { s.rdp->loadTLUT(TILE_FIELDS(dl)); }
#undef TILE_FIELDS

void setEnvColor(State& s, const GBICommand*& dl) { s.rdp->setEnvColor(dl->w1); }
void setPrimColor(State& s, const GBICommand*& dl) {
    s.rdp->setPrimColor(uint8_t(bits(dl->w0, 0, 8)), uint8_t(bits(dl->w0, 8, 5)), dl->w1);
}
void setBlendColor(State& s, const GBICommand*& dl) { s.rdp->setBlendColor(dl->w1); }
void setFogColor(State& s, const GBICommand*& dl) { s.rdp->setFogColor(dl->w1); }
void setFillColor(State& s, const GBICommand*& dl) { s.rdp->setFillColor(dl->w1); }
void setOtherMode(State& s, const GBICommand*& dl) { s.rdp->setOtherMode(bits(dl->w0, 0, 24), dl->w1); }
void setPrimDepth(State& s, const GBICommand*& dl) {
    s.rdp->setPrimDepth(uint16_t(dl->w1 >> 16), uint16_t(dl->w1 & 0xFFFF));
}

void setConvert(State& s, const GBICommand*& dl) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->setConvert(int32_t(bits(w0, 13, 9)), int32_t(bits(w0, 4, 9)),
                      int32_t((bits(w0, 0, 4) << 5) | bits(w1, 27, 5)), int32_t(bits(w1, 18, 9)),
                      int32_t(bits(w1, 9, 9)), int32_t(bits(w1, 0, 9)));
}

void setKeyR(State& s, const GBICommand*& dl) {
    s.rdp->setKeyR(bits(dl->w1, 8, 8), bits(dl->w1, 0, 8), bits(dl->w1, 16, 12));
}

void setKeyGB(State& s, const GBICommand*& dl) {
    s.rdp->setKeyGB(bits(dl->w1, 24, 8), bits(dl->w1, 16, 8), bits(dl->w0, 12, 12), bits(dl->w1, 8, 8),
                    bits(dl->w1, 0, 8), bits(dl->w0, 0, 12));
}

void sync(State&, const GBICommand*&) {}

void fullSync(State& s, const GBICommand*&) {
    s.fullSync();
    s.raiseDPInterrupt();
}

void setScissor(State& s, const GBICommand*& dl) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->setScissor(uint8_t(bits(w1, 24, 2)), int32_t(bits(w0, 12, 12)), int32_t(bits(w0, 0, 12)),
                      int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)));
}

void fillRect(State& s, const GBICommand*& dl) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->fillRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 12)),
                    int32_t(bits(w0, 0, 12)));
}

namespace {
void texRectFrom(State& s, const GBICommand* dl, uint32_t st, uint32_t steps, bool flip) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->texRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 12)),
                   int32_t(bits(w0, 0, 12)), uint8_t(bits(w1, 24, 3)), int16_t(st >> 16), int16_t(st & 0xFFFF),
                   int16_t(steps >> 16), int16_t(steps & 0xFFFF), flip);
}

// Display-list form: the coordinates ride in the w1 of the next two commands, whatever they are.
void texRectList(State& s, const GBICommand*& dl, bool flip) {
    if (!s.commandInRDRAM(dl, 3)) return; // a list cut short by the end of RDRAM
    texRectFrom(s, dl, dl[1].w1, dl[2].w1, flip);
    dl += 2;
}

// Stream form: words 2 and 3 of the command.
void texRectStream(State& s, const GBICommand*& dl, bool flip) { texRectFrom(s, dl, dl[1].w0, dl[1].w1, flip); }
} // namespace

void texRect(State& s, const GBICommand*& dl) { texRectList(s, dl, false); }
void texRectFlip(State& s, const GBICommand*& dl) { texRectList(s, dl, true); }
void texRectStream(State& s, const GBICommand*& dl) { texRectStream(s, dl, false); }
void texRectFlipStream(State& s, const GBICommand*& dl) { texRectStream(s, dl, true); }

namespace {
constexpr double kFrac16 = 1.0 / 65536.0;

// A 16.16 word from an integer half and a fraction half.
int32_t fixed1616(uint32_t integerWord, uint32_t fractionWord, bool high) {
    const uint32_t i = high ? integerWord >> 16 : integerWord & 0xFFFF;
    const uint32_t f = high ? fractionWord >> 16 : fractionWord & 0xFFFF;
    return int32_t((i << 16) | f);
}

// One block of four attributes (shade R, G, B, A or texture S, T, W): base, x slope and edge slope,
// as the command's 16.16 words and as values.
struct Coefficients {
    int32_t words[3][4];
    double base[4], dx[4], de[4];
};
Coefficients readBlock(const uint32_t* w) {
    Coefficients c{};
    for (int k = 0; k < 4; ++k) {
        const int word = k / 2;
        const bool high = (k & 1) == 0;
        c.words[0][k] = fixed1616(w[word], w[4 + word], high);
        c.words[1][k] = fixed1616(w[2 + word], w[6 + word], high);
        c.words[2][k] = fixed1616(w[8 + word], w[12 + word], high);
        c.base[k] = double(c.words[0][k]) * kFrac16;
        c.dx[k] = double(c.words[1][k]) * kFrac16;
        c.de[k] = double(c.words[2][k]) * kFrac16;
    }
    return c;
}
// The corners of an edge command's triangles: the hull of an antialiased shape's 28 points makes
// at most 26.
constexpr size_t kMaxRawCorners = 78;

// The convex hull of the points (monotone chain), counter-clockwise in y-up terms; `size` is set to
// its number of corners.
std::array<std::array<double, 2>, 28> convexHull(std::array<std::array<double, 2>, 28> p, size_t& size) {
    std::sort(p.begin(), p.end());
    auto cross = [](const std::array<double, 2>& o, const std::array<double, 2>& a, const std::array<double, 2>& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::array<std::array<double, 2>, 56> h;
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0.0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0.0) --k;
        h[k++] = p[i - 1];
    }
    size = k > 1 ? k - 1 : k;
    std::array<std::array<double, 2>, 28> out{};
    for (size_t i = 0; i < size && i < out.size(); ++i) out[i] = h[i];
    size = std::min(size, out.size());
    return out;
}
} // namespace

void edgeTriangle(State& s, const GBICommand*& dl) {
    RDP& rdp = *s.rdp;
    const uint32_t* w = reinterpret_cast<const uint32_t*>(dl);
    const uint32_t opcode = (w[0] >> 24) & 0x3F;
    const uint32_t words = uint32_t(rdp.commandWordLengths[opcode]) * 2;
    rdp.rawTriangleCommands.assign(w, w + words);

    const bool shade = (w[0] >> 26) & 1, texture = (w[0] >> 25) & 1, depth = (w[0] >> 24) & 1;
    const uint8_t levels = uint8_t(bits(w[0], 19, 3)), tile = uint8_t(bits(w[0], 16, 3));
    // YL, YM and YH are signed 14-bit fields in 11.2 (the two bits above them are not part of them).
    auto y112 = [](uint32_t v) { return double(int32_t(v << 18) >> 18) * 0.25; };
    const double yl = y112(w[0] & 0x3FFF);
    const double ym = y112((w[1] >> 16) & 0x3FFF), yh = y112(w[1] & 0x3FFF);
    const double xl = double(int32_t(w[2])) * kFrac16, dxldy = double(int32_t(w[3])) * kFrac16;
    const double xh = double(int32_t(w[4])) * kFrac16, dxhdy = double(int32_t(w[5])) * kFrac16;
    const double xm = double(int32_t(w[6])) * kFrac16, dxmdy = double(int32_t(w[7])) * kFrac16;
    const double top = std::floor(yh);
    // The RDP walks spans from the major edge H to the middle edge M above YM and to the low edge
    // L below it: H and M start at the first scanline, L at YM.
    auto major = [&](double y) { return xh + dxhdy * (y - top); };
    auto middle = [&](double y) { return xm + dxmdy * (y - top); };
    auto low = [&](double y) { return xl + dxldy * (y - ym); };
    // The corners of the upper and the lower trapezoid. Where M starts on H and L goes on from
    // M's end (every triangle an RSP makes) they are the triangle's three vertices; otherwise
    // (a flat top, or a low edge starting elsewhere) each trapezoid is two triangles.
    constexpr double kSame = 1.0 / 256.0;
    using Corner = std::array<double, 2>;
    std::array<Corner, kMaxRawCorners> corners;
    size_t n = 0;
    // Antialiased, the RDP writes every pixel with a covered sub-sample: the shape is drawn over
    // every pixel it may touch, the convex hull of its corners moved by up to a pixel each way (an
    // upscaled target's pixels lie anywhere in their N64 pixel), and the shader keeps the pixels
    // its sub-samples cover.
    const bool antialiased = (rdp.otherMode.L & 0x8u) != 0 && bits(rdp.otherMode.H, 20, 2) <= 1;
    if (antialiased) {
        const Corner shape[7] = {{major(yh), yh}, {middle(yh), yh}, {middle(ym), ym}, {low(ym), ym},
                                 {low(yl), yl},   {major(yl), yl},  {major(ym), ym}};
        constexpr double kOut = 1.0 / 64.0;
        std::array<Corner, 28> points;
        for (size_t i = 0; i < 7; ++i) {
            for (size_t k = 0; k < 4; ++k) {
                points[4 * i + k] = {shape[i][0] + ((k & 1) != 0 ? 1.0 + kOut : -1.0 - kOut),
                                     shape[i][1] + ((k & 2) != 0 ? 1.0 + kOut : -1.0 - kOut)};
            }
        }
        const std::array<Corner, 28> hull = convexHull(points, n);
        for (size_t i = 1; i + 1 < n; ++i) {
            corners[3 * (i - 1)] = hull[0];
            corners[3 * (i - 1) + 1] = hull[i];
            corners[3 * (i - 1) + 2] = hull[i + 1];
        }
        n = n >= 3 ? 3 * (n - 2) : 0;
    } else if (std::abs(middle(yh) - major(yh)) < kSame && std::abs(low(ym) - middle(ym)) < kSame) {
        corners[0] = {major(yh), yh};
        corners[1] = {major(yl), yl};
        corners[2] = {xl, ym};
        n = 3;
    } else {
        // A trapezoid's two triangles, those of no area (a corner where two meet) left out.
        auto quad = [&](double y0, double y1, double a0, double a1) {
            if (y1 <= y0) return;
            const Corner h0{major(y0), y0}, h1{major(y1), y1}, m0{a0, y0}, m1{a1, y1};
            for (const auto& t : {std::array{h0, h1, m0}, std::array{m0, h1, m1}}) {
                const double area =
                    (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]);
                if (std::abs(area) <= kSame * kSame) continue;
                for (const Corner& c : t) corners[n++] = c;
            }
        };
        quad(yh, ym, middle(yh), middle(ym));
        quad(ym, yl, low(ym), low(yl));
    }
    const uint32_t count = uint32_t(n / 3);
    if (count == 0) return;
    // An attribute at a corner: from its value at the major edge on the first scanline by the edge
    // slope each scanline and the x slope across.
    auto at = [&](double base, double slopeX, double slopeE, const Corner& c) {
        return base + slopeE * (c[1] - top) + slopeX * (c[0] - major(c[1]));
    };

    std::array<std::array<float, 4>, kMaxRawCorners> pos{}, col{};
    std::array<std::array<float, 2>, kMaxRawCorners> tc{};
    // The words the raster shader steps the attributes by, as the RDP does.
    RawTriangleRecord record{};
    record[1] = int32_t(w[4]);
    record[2] = int32_t(w[5]);
    record[3] = int32_t(top);
    if (antialiased) record[0] |= 4;
    // The side the spans run to from the major edge: the sign of the shape's area between H and
    // its minor edges.
    const double upper = ym > yh ? (middle(yh) + middle(ym) - major(yh) - major(ym)) * (ym - yh) : 0.0;
    const double lower = yl > ym ? (low(ym) + low(yl) - major(ym) - major(yl)) * (yl - ym) : 0.0;
    if (upper + lower < 0.0) record[0] |= 8;
    record[24] = int32_t(w[1] << 18) >> 18;
    record[25] = int32_t(w[1] << 2) >> 18;
    record[26] = int32_t(w[0] << 18) >> 18;
    record[28] = int32_t(w[6]);
    record[29] = int32_t(w[7]);
    record[30] = int32_t(w[2]);
    record[31] = int32_t(w[3]);
    const uint32_t* block = w + 8;
    if (shade) {
        const Coefficients c = readBlock(block);
        record[0] |= 1;
        for (int i = 0; i < 4; ++i) {
            record[4 + i] = c.words[0][i];
            record[8 + i] = c.words[1][i];
            record[12 + i] = c.words[2][i];
        }
        for (size_t k = 0; k < n; ++k) {
            for (int i = 0; i < 4; ++i) col[k][i] = float(at(c.base[i], c.dx[i], c.de[i], corners[k])) * 0.003921569f;
        }
        block += 16;
    }
    std::array<float, kMaxRawCorners> posW;
    posW.fill(1.0f);
    if (texture) {
        const Coefficients c = readBlock(block);
        const bool perspective = (rdp.otherMode.H & 0x80000u) != 0;
        if (!perspective) {
            record[0] |= 2;
            record[16] = c.words[0][0];
            record[17] = c.words[0][1];
            record[18] = c.words[1][0];
            record[19] = c.words[1][1];
            record[20] = c.words[2][0];
            record[21] = c.words[2][1];
        }
        for (size_t k = 0; k < n; ++k) {
            const double ss = at(c.base[0], c.dx[0], c.de[0], corners[k]);
            const double tt = at(c.base[1], c.dx[1], c.de[1], corners[k]);
            const double ww = at(c.base[2], c.dx[2], c.de[2], corners[k]);
            if (perspective) {
                posW[k] = float(65536000.0 / ww);
                tc[k] = {float(ss / ww * 1024.0), float(tt / ww * 1024.0)};
            } else {
                // S and T hold 10.5 texels in their integer halves: texels are S / 32, the scale the
                // perspective divide (W of 1.0 as 0x7FFF) gives too.
                tc[k] = {float(ss / 32.0), float(tt / 32.0)};
            }
        }
        block += 16;
    }
    std::array<float, kMaxRawCorners> z{};
    if (depth) {
        constexpr double kFrac31 = 1.0 / 2147483648.0;
        const double base = double(int32_t(block[0])) * kFrac31, dzdx = double(int32_t(block[1])) * kFrac31;
        const double dzde = double(int32_t(block[2])) * kFrac31;
        for (size_t k = 0; k < n; ++k) z[k] = float(at(base, dzdx, dzde, corners[k]));
    }
    for (size_t k = 0; k < n; ++k) pos[k] = {float(corners[k][0]), float(corners[k][1]), z[k], posW[k]};
    std::array<RawTriangleRecord, kMaxRawCorners / 3> records;
    std::fill(records.begin(), records.begin() + count, record);
    rdp.drawRawTriangles(count, pos.data(), tc.data(), col.data(), tile, levels, records.data());
}

} // namespace GBIRDP

void setupRDPCommands(GBI& gbi, bool streamForm) {
    const uint32_t base = streamForm ? 0x00 : 0xC0;
    auto put = [&](uint32_t op, GBIFunction f) { gbi.map[base + op] = f; };
    if (streamForm) put(0x00, GBIFlow::noOp);
    if (streamForm) {
        for (uint32_t op = 0x08; op <= 0x0F; ++op) put(op, GBIRDP::edgeTriangle);
        put(0x24, GBIRDP::texRectStream);
        put(0x25, GBIRDP::texRectFlipStream);
    } else {
        put(0x24, GBIRDP::texRect);
        put(0x25, GBIRDP::texRectFlip);
    }
    put(0x26, GBIRDP::sync);
    put(0x27, GBIRDP::sync);
    put(0x28, GBIRDP::sync);
    put(0x29, GBIRDP::fullSync);
    put(0x2A, GBIRDP::setKeyGB);
    put(0x2B, GBIRDP::setKeyR);
    put(0x2C, GBIRDP::setConvert);
    put(0x2D, GBIRDP::setScissor);
    put(0x2E, GBIRDP::setPrimDepth);
    put(0x2F, GBIRDP::setOtherMode);
    put(0x30, GBIRDP::loadTLUT);
    put(0x32, GBIRDP::setTileSize);
    put(0x33, GBIRDP::loadBlock);
    put(0x34, GBIRDP::loadTile);
    put(0x35, GBIRDP::setTile);
    put(0x36, GBIRDP::fillRect);
    put(0x37, GBIRDP::setFillColor);
    put(0x38, GBIRDP::setFogColor);
    put(0x39, GBIRDP::setBlendColor);
    put(0x3A, GBIRDP::setPrimColor);
    put(0x3B, GBIRDP::setEnvColor);
    put(0x3C, GBIRDP::setCombine);
    put(0x3D, GBIRDP::setTextureImage);
    put(0x3E, GBIRDP::setDepthImage);
    put(0x3F, GBIRDP::setColorImage);
}

} // namespace Prism
