// Two-dimensional RDP primitives: fill and texture rectangles, raw triangles from RDP streams, and
// the scissor. Each becomes geometry of the open draw call and keeps the pair's rectangles.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/render_configuration.hpp"

namespace Prism {
namespace {

// Turns rectangles and raw triangles into vertices in the workload's shared arrays and adds them
// to the open draw call. The plain scissor, fill and texture commands pass the stored alignment to
// their Aligned forms, and both kinds of rectangle meet in drawRect. Before adding geometry,
// drawRect and drawRawTriangles start a new framebuffer pair if an image changed, make sure of a
// projection of the right kind, and flush if attributes are pending. The reference to the draw
// call is taken after the last of those flushes. Screen coordinates of rectangles and scissor are
// in quarter pixels.
uint32_t scissorCalls = 0, fillRectCalls = 0, texRectCalls = 0;

// Counts a call; true for the first and then every nth.
bool sampled(uint32_t& counter, uint32_t every) { return counter++ % every == 0; }

int32_t clampInt(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Unlike std::clamp this is defined even when lo lies above hi: the upper bound is tested first
// and wins for a value above it.
int32_t clampBound(int64_t v, int32_t lo, int32_t hi) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return int32_t(v);
}

// 0 is one-cycle, 1 two-cycle, 2 copy and 3 fill mode.
uint32_t cycleType(const RDP& rdp) { return (rdp.otherMode.H >> 20) & 3u; }

// Two triangles over the unit square, with y = 1 at the top: top left, top right, bottom left,
// then bottom right, top right, bottom left. The real position is in call.rect, and the texture
// coordinates must follow this corner order.
constexpr std::array<float, 4> kRectTemplate[6] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1},
                                                   {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}};

} // namespace

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    setScissorAligned(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                            const ExtendedAlignment& align) {
    const uint32_t n = scissorCalls + 1;
    if (sampled(scissorCalls, 200)) {
        std::fprintf(stderr, "[hsk][scissor#%d] mode=%d (%d,%d)-(%d,%d)\n", int(n), int(mode & 0xFF), ulx >> 2,
                     uly >> 2, lrx >> 2, lry >> 2);
    }
    // The offset is added first, then the edge is anchored, and the bounds are applied last. Sums
    // are made in 64 bits, so a large offset saturates instead of overflowing.
    const int64_t x0 = anchorX(clampInt(int64_t(ulx) + align.ulxOffset), align.leftAnchor);
    const int64_t x1 = anchorX(clampInt(int64_t(lrx) + align.lrxOffset), align.rightAnchor);
    const int64_t y0 = int64_t(uly) + align.ulyOffset, y1 = int64_t(lry) + align.lryOffset;
    ScissorEntry& e = scissor.current();
    e.rect = FixedRect(clampBound(x0, align.ulxBound, align.lrxBound), clampBound(y0, align.ulyBound, align.lryBound),
                       clampBound(x1, align.ulxBound, align.lrxBound), clampBound(y1, align.ulyBound, align.lryBound));
    e.mode = uint8_t(mode & 0xFF);
    e.leftAnchor = align.leftAnchor;
    e.rightAnchor = align.rightAnchor;
    state->markAttribute(DrawAttribute::Scissor);
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    fillRectAligned(ulx, uly, lrx, lry, rectAlign);
}

void RDP::fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& align) {
    const uint32_t n = fillRectCalls + 1;
    if (sampled(fillRectCalls, 120)) {
        std::fprintf(stderr, "[hsk][fillrect#%d] (%d,%d)-(%d,%d) fillColor=0x%08X\n", int(n), ulx >> 2, uly >> 2,
                     lrx >> 2, lry >> 2, fillColor.current());
    }
    if (lrx < ulx || lry < uly) return;
    // In copy and fill mode the right and bottom edges include their pixel. An lrx of 1276, pixel
    // 319, becomes 1279 and so takes that pixel in.
    if (cycleType(*this) >= 2) {
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, align);
}

void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip) {
    texRectAligned(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                         int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& align) {
    tile &= 7;
    const uint32_t n = texRectCalls + 1;
    if (sampled(texRectCalls, 200)) {
        const Color4& p = primColor();
        const uint64_t cc = combine.current();
        std::fprintf(stderr,
                     "[hsk][texrect#%d] (%d,%d)-(%d,%d) tilefmt=%d tilesiz=%d tlut=0x%X prim=(%.2f,%.2f,%.2f,%.2f) "
                     "cc=0x%08X%08X\n",
                     int(n), ulx >> 2, uly >> 2, lrx >> 2, lry >> 2, tiles[tile].fmt, tiles[tile].siz,
                     otherMode.H & 0xC000u, double(p[0]), double(p[1]), double(p[2]), double(p[3]), uint32_t(cc >> 32),
                     uint32_t(cc));
    }
    // Selects the tile with a single level before drawRect, so that the draw call and its texture
    // bounds refer to this tile.
    state->setTextureState(1, tile, 1);
    if (cycleType(*this) == 2) {
        lrx |= 3;
        lry |= 3;
        // Copy mode moves four pixels per step, so games give four times the pixel step: 4096
        // becomes 1024, one texel per pixel.
        dsdx = int16_t(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                   bool flip, const ExtendedAlignment& align) {
    // This bit is set in copy and fill mode, where the upper left corner falls back to a whole
    // pixel: 7 becomes 4.
    if ((otherMode.H & 0x200000u) != 0) {
        ulx &= ~3;
        uly &= ~3;
    }
    ulx = clampInt(int64_t(ulx) + align.ulxOffset);
    uly = clampInt(int64_t(uly) + align.ulyOffset);
    lrx = clampInt(int64_t(lrx) + align.lrxOffset);
    lry = clampInt(int64_t(lry) + align.lryOffset);

    const FixedRect& sc = scissor.current().rect;
    const EnhancementConfiguration* enhancements = state->deviceContext.enhancementConfig;
    if (enhancements != nullptr && enhancements->fixRectLR && !sc.isNull()) {
        // An edge up to 4 quarter pixels from the scissor's is moved onto it. With the scissor at
        // 1280, an lrx of 1276 becomes 1280 and 1275 stays. The second test leaves alone a
        // rectangle that starts at or beyond the scissor edge.
        if (std::llabs(int64_t(lrx) - sc.lrx) < 5 && ulx < sc.lrx) lrx = sc.lrx;
        if (std::llabs(int64_t(lry) - sc.lry) < 5 && uly < sc.lry) lry = sc.lry;
    }
    const FixedRect r(anchorX(ulx, align.leftAnchor), uly, anchorX(lrx, align.rightAnchor), lry);
    // Leaves before any flush, so an empty rectangle neither splits the draw call nor opens a
    // framebuffer pair.
    if (r.isEmpty()) return;

    checkFramebufferPair();
    // A call has room for one rect, so a rectangle cannot join the geometry already in the open
    // call.
    state->flushDrawCall();
    Workload& w = state->workload();
    FramebufferPair& pair = w.currentFramebufferPair();
    uint32_t index;
    if (!pair.findLastProjection(0, ProjectionRectangle, index)) pair.addProjection(0, ProjectionRectangle);

    // Bit 0x20 is the RDP's depth update flag. The visible part returned here limits the texture
    // bounds at the end.
    const FixedRect visible = state->markDrawnArea(r, (otherMode.L & 0x20u) != 0);

    const bool pending = state->drawAttributes.any();
    if (pending) state->flushDrawCall();
    DrawCall& call = *state->drawCall;
    call.minModelMatrix = call.maxModelMatrix = 0;
    call.rect = r;
    call.dsdx = dsdx;
    call.dtdy = dtdy;
    call.rectAnchors[0] = align.leftAnchor;
    call.rectAnchors[1] = align.rightAnchor;
    call.rectFlag = rectFlag;
    if (pending) state->copyAttributes();

    // Texture coordinates at the corners, in texels.
    const int64_t width = r.width(true, true), height = r.height(true, true);
    // A flipped rectangle runs S down the screen and T across it, so the spans change places.
    const int64_t spanS = flip ? height : width, spanT = flip ? width : height;
    // If the top edge lies inside a pixel, T moves on by one vertical step: a dtdy of 1024 gives
    // 32 / 32 = 1 texel.
    const float adj = (uly & 3) != 0 ? float(dtdy >> 5) / 32.0f : 0.0f;
    // Cuts to 1/32 texel and serves the tile bounds, not the vertices. For s = 16, dsdx = 1000 and
    // offset 3 it gives 14048 >> 7 = 109, or 3.40625, where farS gives about 3.43.
    auto coordS = [&](int64_t offset) { return float((int64_t(s) * 128 + offset * dsdx * 4) >> 7) / 32.0f; };
    auto coordT = [&](int64_t offset) { return float((int64_t(t) * 128 + offset * dtdy * 4) >> 7) / 32.0f + adj; };
    // The far corners take the RDP's sums whole: the sampler interpolates towards them and
    // truncates each pixel's coordinate to the 10.5 steps itself, as the RDP does row by row (a
    // corner cut to a step left the rows before it up to a step short).
    auto farS = [&](int64_t span) { return float(double(int64_t(s) * 32 + span * dsdx) / 1024.0); };
    auto farT = [&](int64_t span) { return float(double(int64_t(t) * 32 + span * dtdy) / 1024.0) + adj; };
    const float s0 = float(s) / 32.0f, t0 = float(t) / 32.0f + adj, s1 = farS(spanS), t1 = farT(spanT);
    for (const auto& p : kRectTemplate) w.rectPositions.push_back(p);
    for (int i = 0; i < 6; ++i) w.rectColors.push_back({0, 0, 0, 0});
    const std::array<float, 2> a{s0, t0}, b{s1, t0}, c{s0, t1}, d{s1, t1};
    // Flipping exchanges corners b and c, so the top right vertex gets the far T instead of the
    // far S.
    if (flip)
        w.rectTexcoords.insert(w.rectTexcoords.end(), {a, c, b, d, c, b});
    else
        w.rectTexcoords.insert(w.rectTexcoords.end(), {a, b, c, d, b, c});
    call.triangleCount += 2;

    if (call.tileCount == 0) return;
    // A rectangle wholly inside the scissor uses its full span.
    if (sc.isNull() || sc.contains(r)) {
        extendTexcoordBounds(s0, t0);
        extendTexcoordBounds(coordS(spanS), coordT(spanT));
        return;
    }
    if (visible.isNull()) return;
    // Otherwise the bounds cover just the visible part, measured from the rectangle's own corner.
    // For a rectangle from pixel -8 to 24 cut at 0, dl is 8 and dr is 32; with s = 0 and one texel
    // per pixel, S spans 8 to 32.
    const int64_t dl = visible.left(true) - r.left(true), dt = visible.top(true) - r.top(true);
    const int64_t dr = visible.right(true) - r.left(true), db = visible.bottom(true) - r.top(true);
    extendTexcoordBounds(coordS(flip ? dt : dl), coordT(flip ? dl : dt));
    extendTexcoordBounds(coordS(flip ? db : dr), coordT(flip ? dr : db));
}

void RDP::drawRawTriangles(uint32_t count, const std::array<float, 4>* positions, const std::array<float, 2>* texcoords,
                           const std::array<float, 4>* colors, uint8_t tile, uint8_t levelField,
                           const RawTriangleRecord* records) {
    // The level field is stored one less than the count: 0 means one level and 7 means eight.
    state->setTextureState(1, uint8_t(tile & 7), uint8_t((levelField & 7) + 1));
    checkFramebufferPair();
    Workload& w = state->workload();
    uint32_t index;
    // Unlike rectangles, triangles can join the open call when a triangle projection is found and
    // no attribute is pending.
    if (!w.currentFramebufferPair().findLastProjection(0, ProjectionTriangle, index)) {
        state->flushDrawCall();
        w.currentFramebufferPair().addProjection(0, ProjectionTriangle);
    }
    const bool pending = state->drawAttributes.any();
    if (pending) state->flushDrawCall();
    DrawCall& call = *state->drawCall;
    call.minModelMatrix = call.maxModelMatrix = 0;
    if (pending) state->copyAttributes();

    const uint32_t vertices = 3 * count;
    // Every raw triangle of a call has its record, so the shader finds each from the call's first.
    if (call.triangleCount == 0) call.rawTriangleStart = uint32_t(w.rawTriangles.size());
    // Without records, default ones fill the gap, because the shader's lookup needs one per
    // triangle.
    if (records != nullptr)
        w.rawTriangles.insert(w.rawTriangles.end(), records, records + count);
    else
        w.rawTriangles.resize(w.rawTriangles.size() + count, RawTriangleRecord{});
    // These three arrays are shared with the rectangles and must grow by the same number of
    // vertices, or later draws would read the wrong entries.
    w.rectPositions.insert(w.rectPositions.end(), positions, positions + vertices);
    w.rectTexcoords.insert(w.rectTexcoords.end(), texcoords, texcoords + vertices);
    w.rectColors.insert(w.rectColors.end(), colors, colors + vertices);
    call.triangleCount += count;

    FixedRect r;
    // Raw triangles carry no rectangle, so the drawn area is gathered from their vertices.
    for (uint32_t i = 0; i < vertices; ++i) extendScreenBounds(r, positions[i][0], positions[i][1]);
    state->markDrawnArea(r, (otherMode.L & 0x20u) != 0);
}

} // namespace Prism
