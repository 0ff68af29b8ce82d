// Recording one framebuffer pair's draws as render instances.
#include "prism/draw/pair_recording.hpp"

#include <algorithm>
#include <cmath>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/shader_cache.hpp"

namespace Prism {

DrawCounters& drawCounters() {
    static DrawCounters counters;
    return counters;
}

namespace {

constexpr uint32_t CycleFill = 3, CycleCopy = 2;
constexpr uint32_t ZModeDecal = 3;

uint32_t cycleType(uint32_t otherModeH) { return (otherModeH >> 20) & 3u; }

void setScissor(RenderInstance& n, const std::array<int32_t, 4>& r) { std::copy(r.begin(), r.end(), n.scissor); }

// The field scissor of a draw for the raster stage: bit 1 on, bit 0 keep odd lines.
uint8_t scissorField(uint8_t mode) { return (mode & 2u) != 0 ? uint8_t(mode & 3u) : 0; }

// Where a pixel's fill value comes from: the RDP writes the fill colour word over each 32-bit
// group of the image's bytes, so a pixel takes the byte (8-bit image) or halfword (16-bit image)
// of the word that its byte address selects. Counted in pixels, pixel (x, y) takes value
// (base + y x width + x) mod period, `base` being the image address's own place in its word and
// `period` the number of different values (1 when all are the same).
struct FillColumns {
    int32_t period = 1;
    int64_t base = 0, width = 0;
    int32_t rowPhase(int32_t y) const { return int32_t((base + int64_t(y) * width) % period); }
    // The first column from x0 on whose pixels in a row of phase `row` take value `k`.
    int32_t first(int32_t x0, int32_t row, int32_t k) const {
        return x0 + (((k - row - x0) % period) + period) % period;
    }
};

// What a fill writes: its rectangle inside the scissor (a null scissor does not clip), each pixel
// with the value its phase selects, and with a field scissor only the lines of its parity. Such
// fills become one output rectangle per N64 run of pixels, `convert` placing each: a column over
// all the rows when the rows' phases agree (a width of whole words), else one per pixel of a row.
template <typename Convert>
void recordFill(RenderInstance& n, const DrawCall& call, const FillColumns& columns, Convert&& convert,
                PairRecording& out) {
    const FixedRect area = call.scissor.isNull() ? call.rect : call.rect.intersection(call.scissor);
    const uint8_t field = scissorField(call.scissorMode);
    const int32_t period = columns.period;
    const bool alternate = period > 1;
    if (!alternate && field == 0) {
        const auto r = area.isNull() || area.isEmpty() ? std::array<int32_t, 4>{} : convert(area);
        std::copy(r.begin(), r.end(), n.clearRect);
        return;
    }
    n.clearPattern = true;
    n.clearRectStart = uint32_t(out.clearRects.size());
    if (area.isNull() || area.isEmpty()) return;
    const int32_t x0 = area.left(true), x1 = area.right(true), y0 = area.top(true), y1 = area.bottom(true);
    const auto whole = convert(area);
    std::copy(whole.begin(), whole.end(), n.clearRect);
    const bool rowsAgree = columns.width % period == 0;
    // Columns of one phase, or the whole width at once.
    const int32_t step = alternate ? period : x1 - x0;
    auto row = [&](int32_t k, int32_t top, int32_t bottom) {
        for (int32_t x = columns.first(x0, columns.rowPhase(top), k); x < x1; x += step) {
            out.clearRects.push_back(convert(FixedRect(x * 4, top * 4, (alternate ? x + 1 : x1) * 4, bottom * 4)));
        }
    };
    for (int32_t k = 0; k < period; ++k) {
        const uint32_t before = uint32_t(out.clearRects.size());
        if (field == 0 && rowsAgree) {
            row(k, y0, y1);
        } else {
            const int32_t keep = field & 1;
            const bool odd = field != 0;
            for (int32_t y = y0 + (odd && (y0 & 1) != keep ? 1 : 0); y < y1; y += odd ? 2 : 1) row(k, y, y + 1);
        }
        n.clearRectCounts[k] = uint32_t(out.clearRects.size()) - before;
    }
}

facet::RenderPipeline* choosePipeline(const FramebufferDrawInput& in, const RenderParams& desc, bool fieldScissor) {
    DrawCounters& c = drawCounters();
    facet::RenderPipeline* pipeline = nullptr;
    if (in.shaderCache != nullptr) {
        RasterShader* shader = in.ubershadersOnly ? nullptr : in.shaderCache->getRasterShader(desc);
        // A pipeline that tests depth first takes only draws whose pixels memory's z alone drops.
        if (shader != nullptr && shader->earlyDepth && fieldScissor) shader = nullptr;
        if (shader != nullptr && shader->pipeline != nullptr) {
            pipeline = shader->pipeline.get();
        } else if (UberShaderSet* uber = in.shaderCache->getUberShaderSet(); uber != nullptr) {
            // A key not built yet, or an entry left without a pipeline, draws with the uber set.
            // Its slots are stored by its build threads: read them only once the build is done (a
            // frame drawn sooner found them empty and drew with whatever pipeline was bound).
            uber->waitForBuild();
            const bool copy = cycleType(desc.omH) == CycleCopy;
            const bool depthTest = !copy && (desc.omL & 0x10u) != 0 && ((desc.omL >> 10) & 3u) != ZModeDecal;
            const bool depthWrite = !copy && (desc.omL & 0x20u) != 0;
            pipeline = uber->getPipeline(depthTest, depthWrite, (desc.omL & 0x100u) != 0);
            ++c.uberFallbacks;
        }
    }
    if (pipeline == nullptr) ++c.nullPipelines;
    ++c.drawCalls;
    return pipeline;
}

// ---- rectangles of one constant, opaque colour ----
// A rectangle whose combiner reads only constants, whose blender weighs nothing from memory and
// that touches no depth writes one value over every pixel it covers: it is recorded as a clear of
// that area, which costs the device next to nothing where the draw shades every pixel.

// The shader's 8-bit value of a colour channel.
int to8(float v) { return int(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The combiner's sources that are constant over a draw, in the shader's numbering (0 combined,
// 3 primitive, 5 environment, 6 one, 8 zero, 11 combined alpha, 14 primitive alpha, 16
// environment alpha); anything else varies over the draw.
struct ConstantInputs {
    std::array<int, 4> combined{}, prim{}, env{};
};

bool constantSource(const ConstantInputs& ci, uint32_t s, std::array<int, 4>& v) {
    switch (s) {
    case 0: v = ci.combined; return true;
    case 3: v = ci.prim; return true;
    case 5: v = ci.env; return true;
    case 6: v = {256, 256, 256, 256}; return true;
    case 8: v = {0, 0, 0, 0}; return true;
    case 11: v.fill(ci.combined[3]); return true;
    case 14: v.fill(ci.prim[3]); return true;
    case 16: v.fill(ci.env[3]); return true;
    default: return false;
    }
}

uint32_t rgbA(uint32_t s) { return s <= 7u ? s : 8u; }
uint32_t rgbB(uint32_t s) { return s <= 5u ? s : (s == 6u ? 9u : (s == 7u ? 19u : 8u)); }
uint32_t rgbC(uint32_t s) {
    if (s <= 5u) return s;
    if (s == 6u) return 10u;
    if (s <= 12u) return s + 4u;
    return s == 13u ? 17u : (s == 14u ? 18u : (s == 15u ? 20u : 8u));
}
uint32_t rgbD(uint32_t s) { return s <= 6u ? s : 8u; }
uint32_t alphaABD(uint32_t s) { return s <= 6u ? s : 8u; }
uint32_t alphaC(uint32_t s) { return s == 0u ? 17u : (s <= 5u ? s : (s == 6u ? 18u : 8u)); }

// A 9-bit combiner value as the A, B and D inputs read it (384-511 the negatives -128 to -1) and
// as the C input does, signed.
int extended9(int v) {
    v &= 0x1FF;
    return v >= 384 ? v - 512 : v;
}
int signed9(int v) {
    v &= 0x1FF;
    return v >= 256 ? v - 512 : v;
}
int sum9(int a, int b, int c, int d) {
    return (((extended9(a) - extended9(b)) * signed9(c) + extended9(d) * 256 + 0x80) >> 8) & 0x1FF;
}

// One combiner cycle over constant inputs, ((A - B) C + 256 D + 0x80) >> 8 kept to its 9 bits, as
// the second cycle reads it; false where a selector reads a varying source.
bool combineConstant(const RenderParams& rp, const ConstantInputs& ci, uint32_t c, std::array<int, 4>& out) {
    const uint32_t a = c == 0 ? (rp.ccH >> 20) & 15u : (rp.ccH >> 5) & 15u;
    const uint32_t cc = c == 0 ? (rp.ccH >> 15) & 31u : rp.ccH & 31u;
    const uint32_t b = c == 0 ? (rp.ccL >> 28) & 15u : (rp.ccL >> 24) & 15u;
    const uint32_t d = c == 0 ? (rp.ccL >> 15) & 7u : (rp.ccL >> 6) & 7u;
    const uint32_t aa = c == 0 ? (rp.ccH >> 12) & 7u : (rp.ccL >> 21) & 7u;
    const uint32_t ac = c == 0 ? (rp.ccH >> 9) & 7u : (rp.ccL >> 18) & 7u;
    const uint32_t ab = c == 0 ? (rp.ccL >> 12) & 7u : (rp.ccL >> 3) & 7u;
    const uint32_t ad = c == 0 ? (rp.ccL >> 9) & 7u : rp.ccL & 7u;
    std::array<int, 4> A, B, C, D, AA, AB, AC, AD;
    if (!constantSource(ci, rgbA(a), A) || !constantSource(ci, rgbB(b), B) || !constantSource(ci, rgbC(cc), C) ||
        !constantSource(ci, rgbD(d), D) || !constantSource(ci, alphaABD(aa), AA) ||
        !constantSource(ci, alphaABD(ab), AB) || !constantSource(ci, alphaC(ac), AC) ||
        !constantSource(ci, alphaABD(ad), AD))
        return false;
    for (int k = 0; k < 3; ++k) out[k] = sum9(A[k], B[k], C[k], D[k]);
    out[3] = sum9(AA[3], AB[3], AC[3], AD[3]);
    return true;
}

// One blender cycle with constant inputs (pixel 0, memory 1, blend colour 2, fog colour 3; factor
// A pixel alpha 0, fog alpha 1, shade alpha 2, zero 3; B one minus A 0, memory alpha 1, one 2,
// zero 3). `memoryFactor` is memory's weight in 32nds; false where the result is not constant.
struct ConstantBlend {
    std::array<int, 3> color{};
    uint32_t factor = 32, memoryFactor = 0;
    bool memory = false;
};

bool blendConstant(uint32_t p, uint32_t a, uint32_t m, uint32_t b, const std::array<int, 3>& pixel, int pixelAlpha,
                   const DrawCall& call, ConstantBlend& r) {
    if (a == 2u) return false;
    const int alpha = a == 0u ? pixelAlpha : (a == 1u ? to8(call.fogColor[3]) : 0);
    const uint32_t fa = alpha == 255 ? 32u : uint32_t(alpha) >> 3;
    const uint32_t fb = b == 0u ? 32u - fa : (b == 3u ? 0u : 32u);
    auto input = [&](uint32_t s) {
        const std::array<float, 4>& c = s == 2u ? call.blendColor : call.fogColor;
        return s <= 1u ? pixel : std::array<int, 3>{to8(c[0]), to8(c[1]), to8(c[2])};
    };
    r.memory = p == 1u || m == 1u;
    // Memory alpha weighs by the memory's coverage where the pixel stage blends whole.
    if ((p == 1u && m == 1u) || (r.memory && b == 1u)) return false;
    if (p == 1u) {
        r.color = input(m);
        r.factor = fb;
        r.memoryFactor = fa;
    } else if (m == 1u) {
        r.color = input(p);
        r.factor = fa;
        r.memoryFactor = b == 1u ? 32u - fa : fb;
    } else {
        const std::array<int, 3> pc = input(p), mc = input(m);
        for (int k = 0; k < 3; ++k) r.color[k] = std::min(int(uint32_t(pc[k]) * fa + uint32_t(mc[k]) * fb) >> 5, 255);
        r.factor = 32;
        r.memoryFactor = 0;
    }
    return true;
}

// The colour a one- or two-cycle draw writes at every pixel it covers, when it is one constant
// that replaces what was there (as the target's floats, its alpha the coverage a draw leaves).
bool flatDrawColor(const FramebufferDrawInput& in, const DrawCall& call, uint8_t siz, std::array<float, 4>& out) {
    const RenderParams& rp = call.shaderKey;
    const uint32_t cycle = cycleType(rp.omH);
    // No depth, no kept coverage, no colour key, no alpha compare against noise, no field scissor.
    if (cycle > 1u || (rp.omL & 0x130u) != 0 || (rp.omH & 0x100u) != 0 || (rp.omL & 3u) >= 2u ||
        (call.scissorMode & 2u) != 0 || call.highlightColor != 0)
        return false;
    ConstantInputs ci;
    for (int k = 0; k < 4; ++k) {
        if (std::isnan(call.primColor[k]) || std::isnan(call.envColor[k])) return false;
        ci.prim[k] = to8(call.primColor[k]);
        ci.env[k] = to8(call.envColor[k]);
    }
    std::array<int, 4> color{};
    if (cycle == 1u) {
        if (!combineConstant(rp, ci, 0, ci.combined)) return false;
    }
    if (!combineConstant(rp, ci, 1, color)) return false;
    // The output holds 256-383 (over the top) at 255 and the negatives at 0.
    for (int& c : color) c = std::clamp(extended9(c), 0, 255);
    // Times alpha with antialiasing leaves no coverage under an alpha of 32: nothing is written.
    // Above it the coverage stays short of whole, and what the draw leaves (the sum with memory's,
    // colour on coverage, a blend on the sum's overflow) depends on memory's but for the top alphas
    // of a plain draw.
    const bool timesAlpha = (rp.omL & 0x1000u) != 0;
    if (timesAlpha && (rp.omL & 0x8u) != 0 && color[3] < 32) return false;
    if (timesAlpha && (color[3] < 224 || (rp.omL & 0x80u) != 0 || (rp.omL & 0x4008u) == 0x8u)) return false;
    const int alpha = (rp.omL & 0x2000u) != 0 ? (timesAlpha ? color[3] : 255) : color[3];
    // The compare against the blend alpha passes everywhere when the alpha alone passes it (the
    // dither only adds).
    if ((rp.omL & 3u) == 1u && alpha < to8(call.blendColor[3])) return false;
    ConstantBlend r;
    const std::array<int, 3> pixel{color[0], color[1], color[2]};
    if (!blendConstant((rp.omL >> 30) & 3u, (rp.omL >> 26) & 3u, (rp.omL >> 22) & 3u, (rp.omL >> 18) & 3u, pixel, alpha,
                       call, r))
        return false;
    // Two cycles over memory: a blend done whole in the pixel stage runs the second cycle too.
    if (cycle == 1u && r.memory) return false;
    if (cycle == 1u) {
        const std::array<int, 3> first = r.color;
        if (!blendConstant((rp.omL >> 28) & 3u, (rp.omL >> 24) & 3u, (rp.omL >> 20) & 3u, (rp.omL >> 16) & 3u, first,
                           alpha, call, r))
            return false;
    }
    // Whether the blender reads memory at all, as the pipelines' blend state is chosen; with
    // antialiasing and no force blend the pixel stage's blend hangs on memory's coverage (a whole
    // pixel takes P as it is), so such a draw is left to it unless its blend is P alone.
    const bool gated = (rp.omL & 0x4008u) == 0x8u;
    const bool readsMemory = (RasterShader::deriveSwitches(rp).alphaBlend || gated) && r.memory;
    // Memory must weigh nothing, the pixel the whole.
    if (readsMemory && (r.memoryFactor != 0 || r.factor != 32)) return false;
    std::array<int, 3> rgb = r.color;
    // The image's own 16-bit pixels: cut to five bits, dithered unless the pattern is none (a
    // blend with memory too where the pixel stage blends whole, else the encode does it); a cut
    // or a dither changes nothing only on a channel whose low three bits are clear.
    if (in.imagePixels && siz == 2) {
        const bool exact = readsMemory || ((rp.omH >> 6) & 3u) != 3u;
        for (int& c : rgb) {
            if (exact && (c & 7) != 0) return false;
            c = (c >> 3) << 3;
        }
    }
    for (int k = 0; k < 3; ++k) out[k] = float(rgb[k]) / 255.0f;
    out[3] = in.imagePixels ? 224.0f / 255.0f : 1.0f;
    return true;
}

// The pixels a rectangle draw's quad covers: [left, right) x [top, bottom) of the target, by the
// vertex stage's mapping and the rasterizer's rule (a pixel whose centre is on a left or top edge
// is in). An edge whose place is not clearly on or off a pixel centre, as a device's sub-pixel
// snapping could decide either way, gives no rectangle.
bool quadPixels(const FramebufferDrawInput& in, const PairLayout& l, const RenderInstance& n, const Workload& w,
                uint32_t first, std::array<int32_t, 4>& out) {
    static constexpr float Quad[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, -1}};
    if (n.triangleCount != 2 || size_t(first) + 6 > w.rectPositions.size()) return false;
    for (int i = 0; i < 6; ++i) {
        const std::array<float, 4>& p = w.rectPositions[first + i];
        if (p[0] != Quad[i][0] || p[1] != Quad[i][1] || p[3] != 1.0f) return false;
    }
    const double resX = std::max(double(float(in.scaledWidth) / in.resolutionScale[0]), 1.0);
    const double shift = 2.0 * double(in.horizontalMisalignment) / resX;
    const double vw = l.viewportWidth, vh = l.viewportHeight;
    auto place = [&](double ndc, double size, int32_t& pixel) {
        const double e = std::clamp((ndc + 1.0) * 0.5 * size, 0.0, size) - 0.5;
        const double off = std::abs(e - std::round(e));
        if (off < 1.0 / 128.0) {
            pixel = int32_t(std::lround(e));
            return true;
        }
        pixel = int32_t(std::ceil(e));
        return off > 1.0 / 16.0;
    };
    const double sx = n.screenScale[0], ox = n.screenOffset[0], sy = -double(n.screenScale[1]),
                 oy = -double(n.screenOffset[1]);
    int32_t x0, x1, y0, y1;
    if (!place(std::min(-sx, sx) + ox + shift, vw, x0) || !place(std::max(-sx, sx) + ox + shift, vw, x1) ||
        !place(std::min(-sy, sy) + oy, vh, y0) || !place(std::max(-sy, sy) + oy, vh, y1))
        return false;
    // The viewport's far edges clip the quad: where they are not whole pixels, the last column or
    // row is the device's to decide.
    if ((x1 >= int32_t(std::floor(vw)) && vw != std::floor(vw)) ||
        (y1 >= int32_t(std::floor(vh)) && vh != std::floor(vh)))
        return false;
    out = {std::max(x0, n.scissor[0]), std::max(y0, n.scissor[1]), std::min(x1, n.scissor[2]),
           std::min(y1, n.scissor[3])};
    return true;
}

// Turns a rectangle draw into a clear of the pixels it covers where it writes one constant.
void recordFlatRectangle(const FramebufferDrawInput& in, const PairLayout& l, const Workload& w, const DrawCall& call,
                         uint8_t siz, RenderInstance& n) {
    std::array<float, 4> color;
    std::array<int32_t, 4> area;
    // Samples off the pixel centres see a rectangle's edges, which lie on the centres, cut pixels.
    const RenderTarget* target = in.storage != nullptr ? in.storage->colorTarget : nullptr;
    if (target != nullptr && target->multisampling.sampleCount > 1) return;
    if ((n.flags & RenderInstance::PostBlendNoise) != 0 || !flatDrawColor(in, call, siz, color) ||
        !quadPixels(in, l, n, w, call.rectIndexStart, area))
        return;
    n.type = RenderInstance::Clear;
    n.pipeline = nullptr;
    std::copy(area.begin(), area.end(), n.clearRect);
    std::copy(color.begin(), color.end(), n.clearValue);
}

using PixelRect = std::array<int32_t, 4>;

// Whether the union of rects[from..] covers r: what is left of r outside each rectangle, in up to
// four pieces, must be covered by the rest.
bool coveredBy(const PixelRect& r, const std::vector<PixelRect>& rects, size_t from) {
    if (r[0] >= r[2] || r[1] >= r[3]) return true;
    for (size_t i = from; i < rects.size(); ++i) {
        const PixelRect& c = rects[i];
        if (c[0] >= r[2] || c[2] <= r[0] || c[1] >= r[3] || c[3] <= r[1]) continue;
        const int32_t top = std::max(r[1], c[1]), bottom = std::min(r[3], c[3]);
        const PixelRect pieces[4] = {{r[0], r[1], r[2], top},
                                     {r[0], bottom, r[2], r[3]},
                                     {r[0], top, std::max(r[0], c[0]), bottom},
                                     {std::min(r[2], c[2]), top, r[2], bottom}};
        for (const PixelRect& piece : pieces)
            if (!coveredBy(piece, rects, i + 1)) return false;
        return true;
    }
    return false;
}

// Drops the draws and clears of a colour pair whose every pixel a later plain clear replaces: they
// write no depth, so nothing after them can tell they were left out (a blend over them lands
// under the same clear). A draw's pixels lie inside its scissor.
void dropCoveredInstances(std::vector<RenderInstance>& instances) {
    // Enough later clears for a frame's strips; the search stays small.
    constexpr size_t MaxClears = 64;
    std::vector<PixelRect> later;
    for (size_t i = instances.size(); i-- > 0;) {
        RenderInstance& n = instances[i];
        const bool clear = n.type == RenderInstance::Clear && !n.clearPattern;
        const bool raster = n.type == RenderInstance::Triangles3D || n.type == RenderInstance::Triangles2D ||
                            n.type == RenderInstance::Rectangle;
        if (!later.empty() && (clear || (raster && (n.shaderDesc.omL & 0x20u) == 0))) {
            const int32_t* b = clear ? n.clearRect : n.scissor;
            if (coveredBy({b[0], b[1], b[2], b[3]}, later, 0)) {
                n.type = RenderInstance::Nothing;
                continue;
            }
        }
        if (clear && later.size() < MaxClears)
            later.push_back({n.clearRect[0], n.clearRect[1], n.clearRect[2], n.clearRect[3]});
    }
}

} // namespace

void recordPairInstances(const FramebufferDrawInput& in, const PairLayout& l, bool hasColorTarget, PairRecording& out) {
    out.instances.clear();
    out.renderIndices.clear();
    out.clearRects.clear();
    if (in.workload == nullptr || in.pairIndex >= in.workload->framebufferPairs.size()) return;
    const Workload& w = *in.workload;
    const DrawData& d = w.drawData;
    const FramebufferPair& pair = w.framebufferPairs[in.pairIndex];
    const FixedRect& drawn = pair.drawColorRect;
    const std::array<float, 2>& scale = in.resolutionScale;
    const float E = in.extensionFactor;

    uint32_t recorded = 0;
    size_t openTest = SIZE_MAX;
    uint32_t testOutput = 0;
    const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
    for (uint32_t p = 0; p < projections && recorded < in.maxDrawCalls; ++p) {
        const Projection& proj = pair.projections[p];
        if (proj.scissor.isNull()) continue;
        const bool is3D = proj.type == ProjectionPerspective || proj.type == ProjectionOrthographic;
        const uint32_t t = proj.transformIndex;
        const bool known = is3D && t < d.rspViewports.size() && t < d.rspClipRatios.size();
        const uint16_t origin = known && t < d.viewportOrigins.size() ? d.viewportOrigins[t] : NoAnchor;
        const ProjectionTransform pt = projectionTransform(l, known, proj.scissor, known ? &d.rspViewports[t] : nullptr,
                                                           known ? d.rspClipRatios[t].data() : nullptr, origin, drawn);

        const uint32_t calls = std::min<uint32_t>(proj.drawCallCount, uint32_t(proj.drawCalls.size()));
        for (uint32_t k = 0; k < calls && recorded < in.maxDrawCalls; ++k, ++recorded) {
            const DrawCall& call = proj.drawCalls[k];
            out.renderIndices.push_back(
                {call.uid, call.faceIndexStart, call.tileIndex, call.tileCount, call.highlightColor});
            RenderInstance n;
            n.triangleCount = call.triangleCount;
            if (cycleType(call.otherModeH) == CycleFill) {
                n.type = RenderInstance::Clear;
                // A 16-bit image takes the fill colour's high half where its halfword address is
                // even and its low half where it is odd; an 8-bit image takes the word's four bytes
                // by its byte address.
                std::array<std::array<float, 4>, 4> values{};
                FillColumns columns;
                columns.width = pair.colorImage.width;
                const uint16_t high = uint16_t(call.fillColor >> 16), low = uint16_t(call.fillColor & 0xFFFF);
                const uint8_t siz = hasColorTarget ? pair.colorImage.siz : 2;
                if (call.highlightColor != 0) {
                    values[0] = values[1] = unpackRGBA8(call.highlightColor);
                } else if (!hasColorTarget) {
                    values[0] = {decodeN64Depth(high), 0.0f, 0.0f, 0.0f};
                    values[1] = {decodeN64Depth(low), 0.0f, 0.0f, 0.0f};
                    columns.period = high != low ? 2 : 1;
                } else if (siz == 2) {
                    values[0] = fillClearColor(high, 2, in.imagePixels);
                    values[1] = fillClearColor(low, 2, in.imagePixels);
                    columns.period = high != low ? 2 : 1;
                } else if (siz == 1) {
                    for (uint32_t k = 0; k < 4; ++k) {
                        const float b = float((call.fillColor >> (24 - 8 * k)) & 0xFFu) / 255.0f;
                        values[k] = {b, b, b, b};
                    }
                    if (values[0] != values[2] || values[1] != values[3])
                        columns.period = 4;
                    else if (values[0] != values[1])
                        columns.period = 2;
                } else {
                    values[0] = values[1] = fillClearColor(call.fillColor, pair.colorImage.siz, in.imagePixels);
                }
                // The image address's place in its word, in pixels.
                columns.base = siz == 1 ? (pair.colorImage.address & 3u) : ((pair.colorImage.address >> 1) & 1u);
                std::copy(values[0].begin(), values[0].end(), n.clearValue);
                std::copy(values[1].begin(), values[1].end(), n.clearValueOdd);
                std::copy(values[2].begin(), values[2].end(), n.clearValueMore[0]);
                std::copy(values[3].begin(), values[3].end(), n.clearValueMore[1]);
                const bool inside = call.rect.ulx > drawn.ulx || call.rect.lrx < drawn.lrx;
                recordFill(
                    n, call, columns,
                    [&](const FixedRect& rect) {
                        return convertFixedRect(rect, scale, in.width, inside ? l.aspectFactor : 1.0f, E,
                                                inside ? int32_t(in.horizontalMisalignment) : 0, call.rectAnchors[0],
                                                call.rectAnchors[1]);
                    },
                    out);
            } else if (call.vertexTestZ == 2) {
                openTest = SIZE_MAX;
                n.type = RenderInstance::Nothing;
            } else if (call.vertexTestZ == 1) {
                n.type = RenderInstance::VertexTestZ;
                n.testZ.resolutionScale[0] = scale[0];
                n.testZ.resolutionScale[1] = scale[1];
                n.testZ.vertexIndex = call.vertexTestZIndex;
                n.testZ.srcIndexStart = call.faceIndexStart + 3;
                n.testZ.dstIndexStart = testOutput;
                n.testZ.indexCount = 0;
                openTest = out.instances.size();
            } else {
                const RenderParams& desc = n.shaderDesc = call.shaderKey;
                const bool inTest = openTest != SIZE_MAX;
                if (inTest) n.flags |= RenderInstance::UseTestZIndices;
                float factor = l.aspectFactor;
                float misalignment = 0.0f;
                n.screenScale[0] = pt.scale;
                n.screenScale[1] = 1.0f;
                n.screenOffset[0] = pt.offsetX;
                n.screenOffset[1] = -1.0f / l.viewportHeight;
                if (is3D) {
                    n.type = RenderInstance::Triangles3D;
                    n.vertexStart = inTest ? testOutput : call.faceIndexStart;
                    factor = pt.factor;
                } else if (proj.type == ProjectionRectangle) {
                    n.type = RenderInstance::Rectangle;
                    n.vertexStart = call.rectIndexStart;
                    bool tileCopy = false;
                    for (uint32_t i = 0; i < call.tileCount && !tileCopy; ++i) {
                        const size_t at = size_t(call.tileIndex) + i;
                        tileCopy = at < w.drawCallTiles.size() && w.drawCallTiles[at].usesTileCopy != 0;
                    }
                    const bool fullRect = call.rectAnchors[0] == NoAnchor && call.rectAnchors[1] == NoAnchor &&
                                          call.rect.ulx <= drawn.ulx && call.rect.lrx >= drawn.lrx;
                    const bool special = tileCopy || fullRect;
                    const bool scaled = (!special && call.rectFlag != 1) || (special && call.rectFlag == 2);
                    factor = scaled ? l.aspectFactor : 1.0f;
                    misalignment = scaled ? in.horizontalMisalignment : 0.0f;
                    const RectangleTransform rt =
                        rectangleTransform(l, call.rect, call.rectAnchors, factor, misalignment);
                    std::copy(rt.screenScale, rt.screenScale + 2, n.screenScale);
                    std::copy(rt.screenOffset, rt.screenOffset + 2, n.screenOffset);
                    if (in.postBlendNoise && (desc.omH & 0xC0u) == 0x80u && (desc.omL & 0x30u) == 0) {
                        n.flags |= RenderInstance::PostBlendNoise;
                        if (in.postBlendNoiseNegative) n.flags |= RenderInstance::NoiseNegative;
                    }
                } else if (proj.type == ProjectionTriangle) {
                    n.type = RenderInstance::Triangles2D;
                    n.vertexStart = call.rectIndexStart;
                    if (call.rawTriangleStart != NoRawTriangles) {
                        n.flags |= RenderInstance::RawTriangles;
                        n.rawTriangleOffset = call.rawTriangleStart - call.rectIndexStart / 3;
                    }
                } else {
                    // Projections of unknown type carry no draws worth drawing.
                    n.type = RenderInstance::Nothing;
                }
                auto r = convertFixedRect(call.scissor, scale, in.width, factor, E, int32_t(misalignment),
                                          call.scissorAnchors[0], call.scissorAnchors[1]);
                if (n.type == RenderInstance::Triangles3D && pt.clamps) {
                    r[0] = std::max(r[0], pt.lo[0]);
                    r[1] = std::max(r[1], pt.lo[1]);
                    r[2] = std::min(r[2], pt.hi[0]);
                    r[3] = std::min(r[3], pt.hi[1]);
                }
                setScissor(n, r);
                n.scissorField = scissorField(call.scissorMode);
                if (n.type == RenderInstance::Triangles3D && inTest) {
                    out.instances[openTest].testZ.indexCount += 3 * call.triangleCount;
                    testOutput += 3 * call.triangleCount;
                }
                if (n.type == RenderInstance::Rectangle && hasColorTarget && in.flatRectanglesAsClears)
                    recordFlatRectangle(in, l, w, call, pair.colorImage.siz, n);
                if (n.type != RenderInstance::Clear) n.pipeline = choosePipeline(in, desc, n.scissorField != 0);
            }
            out.instances.push_back(n);
        }
    }
    if (hasColorTarget && in.flatRectanglesAsClears) dropCoveredInstances(out.instances);
}

} // namespace Prism
