// Recording one framebuffer pair's draws as render instances.
#include "prism/draw/pair_recording.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

facet::RenderPipeline* choosePipeline(const FramebufferDrawInput& in, const RenderParams& desc) {
    DrawCounters& c = drawCounters();
    facet::RenderPipeline* pipeline = nullptr;
    if (in.shaderCache != nullptr) {
        RasterShader* shader = in.ubershadersOnly ? nullptr : in.shaderCache->getRasterShader(desc);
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
    if (c.drawCalls++ % 500 == 0) {
        fprintf(stderr, "[hsk][drawcall#%d] nullPipelines=%d uberFallbacks=%d\n", int(c.drawCalls),
                int(c.nullPipelines), int(c.uberFallbacks));
    }
    return pipeline;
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
                n.pipeline = choosePipeline(in, desc);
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
            }
            out.instances.push_back(n);
        }
    }
}

} // namespace Prism
