// The draw execution on the test device: the vertex pass against the CPU transform, and a small
// workload drawn into a render target against pixels computed from the same formulas.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "fb_fixture.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/workload.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/draw/framebuffer_renderer.hpp"
#include "prism/draw/rsp_processor.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/math.hpp"
#include "prism/shader_cache.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"

namespace Prism::test {
namespace {

using namespace facet;

class DrawGpuTest : public FbTest {
protected:
    // A 16-bit colour image's target and a depth target, and their framebuffer storage.
    struct Targets {
        explicit Targets(RenderDevice* device) : storages(device) {}
        RenderTarget color{0x100000, RenderTarget::UsageColor, RenderMultisampling(), false};
        RenderTarget depth{0x200000, RenderTarget::UsageDepth, RenderMultisampling(), false};
        FramebufferStorageCache storages;
    };
    // Targets of width x height pixels for an image `imageWidth` pixels wide.
    FramebufferStorage& setupTargets(Targets& t, uint32_t imageWidth, uint32_t width, uint32_t height) {
        record([&] {
            t.color.setupColor(worker.get(), width, height);
            t.depth.setupDepth(worker.get(), width, height);
        });
        FramebufferStorageDescription description;
        description.colorKey = RenderTargetKey{0x100000, imageWidth, 2, 1};
        description.depthKey = RenderTargetKey{0x200000, imageWidth, 2, 2};
        return t.storages.get(description, &t.color, &t.depth);
    }
    // What addFramebuffer takes for pair 0 of `w`, drawn with the uber pipelines at `scale`.
    FramebufferDrawInput drawInput(FramebufferStorage& storage, const Workload& w, const DrawBuffers& buffers,
                                   const ProcessOutputs& outputs, ShaderCache& shaders, uint32_t width, uint32_t height,
                                   uint32_t scale = 1) {
        FramebufferDrawInput in;
        in.worker = worker.get();
        in.storage = &storage;
        in.workload = &w;
        in.drawBuffers = &buffers;
        in.outputs = &outputs;
        in.width = width;
        in.height = height;
        in.scaledWidth = width * scale;
        in.scaledHeight = height * scale;
        in.resolutionScale = {float(scale), float(scale)};
        in.shaderCache = &shaders;
        in.ubershadersOnly = true;
        return in;
    }
    template <typename T>
    std::vector<T> readBuffer(RenderBuffer* buffer, size_t count) {
        auto readback = makeBuffer(count * sizeof(T), RenderHeapType::READBACK);
        record([&] {
            RenderBufferBarrier b{buffer, RenderBufferAccess::READ};
            worker->commandList->barriers(RenderBarrierStage::COPY, &b, 1, nullptr, 0);
            worker->commandList->copyBufferRegion({readback.get(), 0}, {buffer, 0}, count * sizeof(T));
        });
        std::vector<T> out(count);
        std::memcpy(out.data(), readback->map(), count * sizeof(T));
        readback->unmap();
        return out;
    }
};

// (W . d): a world-space direction in model space (the column product of the upper 3 x 3).
std::array<double, 3> columnProduct(const float4x4& w, const float* d) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i) r[i] = double(w[i][0]) * d[0] + double(w[i][1]) * d[1] + double(w[i][2]) * d[2];
    return r;
}
std::array<double, 3> normalized(std::array<double, 3> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (double& c : v) c /= l;
    return v;
}
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST_F(DrawGpuTest, VertexPassMatchesTheCpuTransformWithLights) {
    if (renderDevice == nullptr) GTEST_SKIP();
    std::mt19937 rng(77);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    Workload w;
    DrawData& d = w.drawData;
    // Two projections, three model transforms: rotations about y, pushed in front of the camera.
    for (int k = 0; k < 2; ++k) {
        float4x4 p;
        p[0][0] = 1.5f + k;
        p[1][1] = 2.0f;
        p[2][2] = 1.01f;
        p[2][3] = 1.0f;
        p[3][2] = -10.0f;
        d.viewProjTransforms.push_back(p);
        d.rspViewports.push_back({{160.0f, 120.0f, 0.5f}, {160.0f + 10 * k, 120.0f, 0.5f}});
    }
    for (int k = 0; k < 3; ++k) {
        const float a = uniform(0.0f, 6.28f), s = uniform(0.5f, 2.0f);
        float4x4 m;
        m[0][0] = std::cos(a) * s;
        m[0][2] = -std::sin(a) * s;
        m[1][1] = s;
        m[2][0] = std::sin(a) * s;
        m[2][2] = std::cos(a) * s;
        m[3][0] = uniform(-50, 50);
        m[3][1] = uniform(-50, 50);
        m[3][2] = uniform(400, 600);
        m[3][3] = 1.0f;
        d.worldTransforms.push_back(m);
    }
    // Lights 0-3: two directional, one point, ambient; lights 4-5: one directional, ambient.
    auto light = [&](bool point) {
        RSPLight l{};
        for (float& c : l.col) c = uniform(0.0f, 0.6f);
        if (point) {
            l.posDir[0] = uniform(-100, 100);
            l.posDir[1] = uniform(-100, 100);
            l.posDir[2] = uniform(300, 600);
            l.kc = 8;
            l.kl = 20;
            l.kq = 3;
        } else {
            for (float& c : l.posDir) c = uniform(-127, 127);
        }
        d.rspLights.push_back(l);
    };
    light(false), light(false), light(true), light(false);
    light(false), light(false);
    d.rspFogs.push_back({uniform(100, 400), uniform(-200, 0)});

    constexpr uint32_t Count = 5000;
    for (uint32_t i = 0; i < Count; ++i) {
        d.pos.push_back({uniform(-100, 100), uniform(-100, 100), uniform(-100, 100)});
        d.vel.push_back({0, 0, 0});
        d.tc.push_back({uniform(-64, 64), uniform(-64, 64)});
        d.tcVel.push_back({0, 0});
        d.normCol.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
        d.viewProjIndices.push_back(uint16_t(rng() % 2));
        d.worldIndices.push_back(uint16_t(rng() % 3));
        d.fogIndices.push_back(uint16_t(rng() % 4 == 0 ? 1 : 0));
        const uint32_t set = rng() % 3; // unlit, four lights, two lights
        d.lightIndices.push_back(uint16_t(set == 2 ? 4 : 0));
        d.lightCounts.push_back(uint8_t(set == 0 ? 0 : set == 1 ? 4 : 2));
        d.lookAtIndices.push_back(0);
    }

    DrawBuffers buffers;
    buffers.gather(w);
    ProcessOutputs outputs;
    outputs.prepare(renderDevice, Count, 1);
    BufferUploader uploader(renderDevice);
    FramebufferRenderer renderer(worker.get(), library);
    RSPProcessor processor(renderDevice);
    buffers.submit(worker.get(), uploader, w);
    processor.setup({&buffers, &outputs, 0.0f, 1.0f});
    EXPECT_EQ(processor.processCB.vertexCount, Count);
    EXPECT_EQ(outputs.screenPos.written, uint64_t(Count) * 16);
    record([&] { renderer.recordSetup(worker.get(), {&uploader}, &processor, outputs); });
    const std::vector<float4> pos = readBuffer<float4>(outputs.screenPos.buffer.get(), Count);
    const std::vector<float4> col = readBuffer<float4>(outputs.colors.buffer.get(), Count);
    const std::vector<float2> tc = readBuffer<float2>(outputs.texcoords.buffer.get(), Count);

    double worstPos = 0, worstCol = 0;
    for (uint32_t i = 0; i < Count; ++i) {
        const float4x4& W = d.worldTransforms[d.worldIndices[i]];
        const float4x4& V = d.viewProjTransforms[d.viewProjIndices[i]];
        const RSPViewport& vp = d.rspViewports[d.viewProjIndices[i]];
        // The display-list side's transform: p x (model x view-projection), then the viewport.
        const float4 c = float4{d.pos[i][0], d.pos[i][1], d.pos[i][2], 1.0f} * (W * V);
        const float expected[4] = {vp.scale[0] * c.x / c.w + vp.translate[0],
                                   -vp.scale[1] * c.y / c.w + vp.translate[1],
                                   vp.scale[2] * c.z / c.w + vp.translate[2], c.w};
        for (int k = 0; k < 4; ++k) {
            worstPos = std::max(worstPos, std::fabs(double(pos[i][k]) - expected[k]) /
                                              std::max(1.0, double(std::fabs(expected[k]))));
        }
        EXPECT_FLOAT_EQ(tc[i].x, d.tc[i][0]);

        // Colour from the lighting formulas.
        const std::array<double, 3> n = {int8_t(d.normCol[i][0]) / 127.0, int8_t(d.normCol[i][1]) / 127.0,
                                         int8_t(d.normCol[i][2]) / 127.0};
        std::array<double, 3> rgb;
        const uint32_t count = d.lightCounts[i], first = d.lightIndices[i];
        if (count == 0) {
            for (int k = 0; k < 3; ++k) rgb[k] = d.normCol[i][k] / 255.0;
        } else {
            for (int k = 0; k < 3; ++k) rgb[k] = d.rspLights[first + count - 1].col[k];
            for (uint32_t r = first; r + 1 < first + count; ++r) {
                const RSPLight& l = d.rspLights[r];
                double factor;
                if (l.kc == 0) {
                    factor = std::max(dot(n, normalized(columnProduct(W, l.posDir))), 0.0);
                } else {
                    const float4 q = float4{d.pos[i][0], d.pos[i][1], d.pos[i][2], 1.0f} * W;
                    const double delta[3] = {l.posDir[0] - q.x, l.posDir[1] - q.y, l.posDir[2] - q.z};
                    const double dist = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + 2 * delta[2] * delta[2]);
                    float u[3];
                    for (int k = 0; k < 3; ++k) u[k] = float(dist > 0 ? delta[k] / dist : delta[k]);
                    const double a = 1.0 / (0.5 + l.kc / 16.0 + l.kl * dist / 32768.0 + l.kq * dist * dist / 524288.0);
                    factor = std::clamp(4.0 * dot(n, columnProduct(W, u)), 0.0, 1.0) * std::fmod(a, 1.000001);
                }
                for (int k = 0; k < 3; ++k) rgb[k] += l.col[k] * factor;
            }
            for (double& v : rgb) v = std::min(v, 1.0);
        }
        double alpha = d.normCol[i][3] / 255.0;
        if (d.fogIndices[i] > 0) {
            const RSPFog& f = d.rspFogs[0];
            alpha = std::clamp((std::max(double(c.z), 0.0) / c.w * f.mul + f.offset) / 255.0, 0.0, 1.0);
        }
        for (int k = 0; k < 3; ++k) worstCol = std::max(worstCol, std::fabs(col[i][k] - rgb[k]));
        worstCol = std::max(worstCol, std::fabs(col[i][3] - alpha));
    }
    printf("worst relative position error %.3g, worst colour error %.3g\n", worstPos, worstCol);
    EXPECT_LT(worstPos, 1e-4);
    EXPECT_LT(worstCol, 1e-4);

    // A second processor of the same frame appends after these vertices.
    processor.setup({&buffers, &outputs, 0.0f, 1.0f});
    EXPECT_EQ(processor.processCB.vertexStart, Count);
    EXPECT_EQ(processor.processCB.vertexCount, 0u);
}

// Combine words from the eight selectors of each cycle (colour a, b, c, d; alpha a, b, c, d).
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
std::array<uint32_t, 2> combineWords(const Cycle& c0, const Cycle& c1) {
    const uint32_t high = (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ac << 9) | (c1.a << 5) | c1.c;
    const uint32_t low = (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ac << 18) | (c0.d << 15) | (c0.ab << 12) |
                         (c0.ad << 9) | (c1.d << 6) | (c1.ab << 3) | c1.ad;
    return {low, high};
}

TEST_F(DrawGpuTest, SyntheticWorkloadMatchesItsFormulas) {
    if (renderDevice == nullptr) GTEST_SKIP();
    constexpr uint32_t W = 32, H = 24, TexW = 16, TexH = 8;
    constexpr uint32_t NoDither = 0xF0; // RGB and alpha dither off
    constexpr uint32_t TwoCycle = 1u << 20, Fill = 3u << 20;
    constexpr uint32_t UsesTexel0 = 0x20000, SmoothShade = 8;
    std::mt19937 rng(5);

    // A 16 x 8 texture of random texels, served by the texture cache by its digest.
    std::vector<uint8_t> texels(TexW * TexH * 4);
    for (uint8_t& t : texels) t = uint8_t(rng());
    auto texture = makeTexture(TexW, TexH, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    uploadTexture(texture.get(), texels.data(), TexW, TexH, 4, RenderFormat::R8G8B8A8_UNORM);
    TextureCache cache(worker.get(), worker.get(), 0, nullptr);
    {
        auto* filed = new Texture;
        filed->texture = std::move(texture);
        filed->width = TexW;
        filed->height = TexH;
        std::lock_guard lock(cache.textureMapMutex);
        cache.textureMap.add(0xABCDEF, 0, filed);
    }

    Workload w;
    FramebufferPair& pair = w.framebufferPairs[0];
    pair.colorImage = ColorImage{0x100000, 0, 2, uint16_t(W)};
    pair.drawColorRect = FixedRect(0, 0, W * 4, H * 4);
    const FixedRect all(0, 0, W * 4, H * 4);
    for (int t = 0; t < 2; ++t) {
        DrawCallTile tile;
        tile.hash = 0xABCDEF;
        tile.valid = 1;
        w.drawCallTiles.push_back(tile);
        // The tile's record as the full sync makes it: unshifted, so both shift scales 1, and
        // masked at the texture's size, so it wraps.
        GPUTileParams params{};
        params[5] = TexW;
        params[6] = TexH;
        params[7] = params[8] = std::bit_cast<uint32_t>(1.0f);
        w.tileParams.push_back(params);
    }
    auto addCall = [&](uint32_t type, DrawCall c) {
        uint32_t index;
        if (!pair.findLastProjection(0, type, index)) index = pair.addProjection(0, type);
        c.scissor = all;
        pair.projections[index].drawCalls.push_back(c);
        ++pair.projections[index].drawCallCount;
        pair.projections[index].scissor.merge(all);
    };
    // 1. A fill of the whole image with an RGBA5551 colour.
    DrawCall fill;
    fill.uid = 0;
    fill.otherModeH = fill.shaderKey.omH = Fill;
    fill.rect = all;
    // Both halves: the RDP writes the high one to even columns, the low one to odd ones.
    fill.fillColor = ((20u << 11) | (10u << 6) | (5u << 1) | 1u) * 0x10001u;
    addCall(ProjectionRectangle, fill);
    // 2. A texture rectangle of 16 x 4 pixels at (4, 1): one cycle, TEXEL0.
    const Cycle texel0 = {15, 15, 31, 1, 7, 7, 7, 1};
    DrawCall rect;
    rect.uid = 1;
    rect.rect = FixedRect(16, 4, 80, 20);
    rect.triangleCount = 2;
    rect.otherModeH = rect.shaderKey.omH = NoDither;
    const auto rectCombine = combineWords(texel0, texel0);
    rect.shaderKey.ccL = rectCombine[0];
    rect.shaderKey.ccH = rectCombine[1];
    rect.shaderKey.flags = UsesTexel0;
    rect.tileIndex = 0;
    rect.tileCount = 1;
    rect.rectIndexStart = 0;
    addCall(ProjectionRectangle, rect);
    const std::array<float, 4> quad[6] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1},
                                          {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}};
    // Draws sit half a pixel right and down (the N64's pixel centres), so texel centres get half a
    // texel here: each pixel centre then samples one texel, away from texel edges.
    const std::array<float, 2> st[6] = {{0.5f, 0.5f},  {16.5f, 0.5f}, {0.5f, 4.5f},
                                        {16.5f, 4.5f}, {16.5f, 0.5f}, {0.5f, 4.5f}};
    for (int i = 0; i < 6; ++i) {
        w.rectPositions.push_back(quad[i]);
        w.rectTexcoords.push_back(st[i]);
        w.rectColors.push_back({0, 0, 0, 0});
    }
    // 3. A shaded, textured triangle in two cycles: (TEXEL0 x SHADE), then (COMBINED x PRIM).
    const Cycle first = {1, 15, 4, 7, 7, 7, 7, 4}, second = {0, 15, 3, 7, 7, 7, 7, 0};
    DrawCall tri;
    tri.uid = 2;
    tri.triangleCount = 1;
    tri.otherModeH = tri.shaderKey.omH = TwoCycle | NoDither;
    const auto triCombine = combineWords(first, second);
    tri.shaderKey.ccL = triCombine[0];
    tri.shaderKey.ccH = triCombine[1];
    tri.shaderKey.flags = UsesTexel0 | SmoothShade;
    tri.primColor = {1.0f, 0.5f, 0.75f, 1.0f};
    tri.tileIndex = 1;
    tri.tileCount = 1;
    tri.rectIndexStart = 6;
    addCall(ProjectionTriangle, tri);
    const float vx[3][2] = {{2.3f, 7.1f}, {29.7f, 9.2f}, {12.1f, 23.6f}};
    const std::array<float, 4> shade[3] = {{1, 0, 0, 1}, {0, 1, 0.5f, 1}, {0.2f, 0.3f, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        w.rectPositions.push_back({vx[i][0], vx[i][1], 0.0f, 1.0f});
        // Texture coordinates half a texel past the pixel position, as for the rectangle.
        w.rectTexcoords.push_back({vx[i][0] + 0.5f, vx[i][1] + 0.5f});
        w.rectColors.push_back(shade[i]);
    }

    // Targets and the framebuffer storage.
    Targets targets(renderDevice);
    FramebufferStorage& storage = setupTargets(targets, W, W, H);
    RenderTarget& color = targets.color;

    ShaderCache shaders(1, 2);
    shaders.setup(renderDevice, RenderShaderFormat::SPIRV, library, RenderMultisampling());
    shaders.getUberShaderSet()->waitForBuild();

    DrawBuffers buffers;
    buffers.gather(w);
    ProcessOutputs outputs;
    outputs.prepare(renderDevice, buffers.vertexCount, 1);
    BufferUploader uploader(renderDevice), tileUploader(renderDevice);
    buffers.submit(worker.get(), uploader, w);
    FramebufferRenderer renderer(worker.get(), library);
    renderer.updateTextureCache(cache);
    renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
    const FramebufferDrawInput in = drawInput(storage, w, buffers, outputs, shaders, W, H);
    renderer.addFramebuffer(in);
    ASSERT_EQ(renderer.getInstances().size(), 3u);
    renderer.resolveDrawTextures(w.drawCallTiles.data(), w.drawCallTiles.size(), buffers.gpuTiles.data(), nullptr,
                                 cache, 0);
    EXPECT_EQ(buffers.gpuTiles[1].textureIndex, 0u);
    EXPECT_EQ(buffers.gpuTiles[1].textureDimensions[0], float(TexW));
    buffers.submitTiles(worker.get(), tileUploader);
    renderer.endFramebuffers(worker.get(), buffers, outputs);
    EXPECT_EQ(renderer.textureDescriptorCapacity(), 3u);
    record([&] {
        renderer.recordSetup(worker.get(), {&uploader, &tileUploader}, nullptr, outputs);
        renderer.recordFramebuffer(worker.get(), 0);
        worker->commandList->setFramebuffer(nullptr);
    });
    renderer.waitForUploaders();
    renderer.advanceFrame();
    EXPECT_EQ(renderer.getFrameParams().frameCount, 1u);
    EXPECT_TRUE(color.needsResolve);
    const std::vector<uint8_t> pixels = readTexture(color.texture.get(), W, H, 4, RenderFormat::R8G8B8A8_UNORM);

    auto widen = [](uint32_t v) { return uint8_t((v << 3) | (v >> 2)); };
    const uint8_t fillRGBA[4] = {widen(20), widen(10), widen(5), 255};
    auto texel = [&](uint32_t x, uint32_t y, int ch) { return texels[((y % TexH) * TexW + (x % TexW)) * 4 + ch]; };
    auto edge = [](const float* a, const float* b, float x, float y) {
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    };
    const float area = edge(vx[0], vx[1], vx[2][0], vx[2][1]);
    uint32_t flat = 0, shaded = 0, worst = 0;
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = &pixels[(y * W + x) * 4];
            // Pixel centres, less the half-pixel shift of the draws.
            const float cx = float(x), cy = float(y);
            const float b0 = edge(vx[1], vx[2], cx, cy) / area, b1 = edge(vx[2], vx[0], cx, cy) / area,
                        b2 = edge(vx[0], vx[1], cx, cy) / area;
            const float margin = std::min({b0, b1, b2});
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            if (x >= 4 && x < 20 && y >= 1 && y < 5) {
                // The rectangle: texel (x - 4, y - 1), exactly.
                for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(p[ch], texel(x - 4, y - 1, ch));
                ++flat;
            } else if (margin > 0.02f) {
                // The triangle: texel x shade, then x prim, each product in the combiner's
                // integers, (a b + 0x80) >> 8, the shade interpolated at the pixel centre (whose
                // rounding the one level allowed covers).
                for (int ch = 0; ch < 3; ++ch) {
                    const float s = b0 * shade[0][ch] + b1 * shade[1][ch] + b2 * shade[2][ch];
                    const uint32_t shade8 = uint32_t(std::lround(s * 255.0f));
                    const uint32_t prim8 = uint32_t(std::lround(tri.primColor[ch] * 255.0f));
                    const uint32_t expected = (((texel(x, y, ch) * shade8 + 0x80) >> 8) * prim8 + 0x80) >> 8;
                    const uint32_t difference = uint32_t(std::abs(int32_t(expected) - int32_t(p[ch])));
                    worst = std::max(worst, difference);
                    ASSERT_LE(difference, 1u);
                }
                ++shaded;
            } else if (margin < -0.02f) {
                // The fill, exactly.
                for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(p[ch], fillRGBA[ch]);
                ++flat;
            }
        }
    }
    printf("flat pixels %u, shaded pixels %u, worst shaded step %u\n", flat, shaded, worst);
    EXPECT_GT(shaded, 150u);
    EXPECT_GT(flat, 300u);

    // The texture's slot names it; once the texture is evicted and deleted, the next frame points
    // the slot at the dummy (an unknown hash samples slot 0).
    EXPECT_NE(renderer.boundTexture(0), nullptr);
    EXPECT_NE(renderer.boundTexture(0), renderer.dummyTexture());
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evictTextures(1000, evicted));
    cache.holdDeletions();
    cache.releaseDeletions();

    // The same frame again with the uber slot both draws take left empty (as a failed pipeline
    // build leaves it): the draws without a pipeline are left out, whatever the command list had
    // bound, and the image is the fill's alone.
    shaders.getUberShaderSet()->pipelines[0].reset();
    renderer.updateTextureCache(cache);
    renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
    renderer.addFramebuffer(in);
    ASSERT_EQ(renderer.getInstances().size(), 3u);
    EXPECT_EQ(renderer.getInstances()[1].pipeline, nullptr);
    EXPECT_EQ(renderer.getInstances()[2].pipeline, nullptr);
    renderer.resolveDrawTextures(w.drawCallTiles.data(), w.drawCallTiles.size(), buffers.gpuTiles.data(), nullptr,
                                 cache, 1);
    buffers.submitTiles(worker.get(), tileUploader);
    renderer.endFramebuffers(worker.get(), buffers, outputs);
    EXPECT_EQ(renderer.boundTexture(0), renderer.dummyTexture());
    record([&] {
        // A fixed pipeline of another layout bound first, as the frame's framebuffer operations may.
        worker->commandList->setPipeline(library->targetCopyColorToDepth.pipeline.get());
        renderer.recordSetup(worker.get(), {&tileUploader}, nullptr, outputs);
        renderer.recordFramebuffer(worker.get(), 0);
        worker->commandList->setFramebuffer(nullptr);
    });
    renderer.waitForUploaders();
    renderer.advanceFrame();
    const std::vector<uint8_t> fillOnly = readTexture(color.texture.get(), W, H, 4, RenderFormat::R8G8B8A8_UNORM);
    uint32_t notFill = 0;
    for (size_t i = 0; i < fillOnly.size(); i += 4) notFill += std::memcmp(&fillOnly[i], fillRGBA, 4) != 0 ? 1 : 0;
    EXPECT_EQ(notFill, 0u);
}

// One pair drawn twice, with rectangles of one constant colour recorded as clears (and what they
// cover left out) and with every draw kept: the pictures must be the same bytes.
struct FlatRun {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> types;
};

class FlatRectangleTest : public DrawGpuTest {
protected:
    static constexpr uint32_t W = 40, H = 24;
    static constexpr uint32_t NoDither = 0xF0, TwoCycle = 1u << 20, Fill = 3u << 20;
    // The intro's strips: force blend, pixel over memory by the pixel's alpha.
    static constexpr uint32_t Translucent = 0x00504240;

    Workload w;
    FramebufferPair* pair = nullptr;

    void SetUp() override {
        DrawGpuTest::SetUp();
        pair = &w.framebufferPairs[0];
        pair->colorImage = ColorImage{0x100000, 0, 2, uint16_t(W)};
        pair->drawColorRect = FixedRect(0, 0, W * 4, H * 4);
    }
    void add(uint32_t type, DrawCall c) {
        uint32_t index;
        if (!pair->findLastProjection(0, type, index)) index = pair->addProjection(0, type);
        if (c.scissor.isNull()) c.scissor = FixedRect(0, 0, W * 4, H * 4);
        c.uid = uint32_t(pair->drawCallTotal());
        pair->projections[index].drawCalls.push_back(c);
        ++pair->projections[index].drawCallCount;
        pair->projections[index].scissor.merge(c.scissor);
    }
    // A rectangle of pixels [x0, x1) x [y0, y1) whose colour comes from the combine cycles.
    void rect(int x0, int y0, int x1, int y1, uint32_t omH, uint32_t omL, const Cycle& c0, const Cycle& c1,
              std::array<float, 4> prim, std::array<float, 4> env = {}) {
        DrawCall c;
        c.rect = FixedRect(x0 * 4, y0 * 4, x1 * 4, y1 * 4);
        c.triangleCount = 2;
        c.otherModeH = c.shaderKey.omH = omH;
        c.otherModeL = c.shaderKey.omL = omL;
        const auto words = combineWords(c0, c1);
        c.shaderKey.ccL = words[0];
        c.shaderKey.ccH = words[1];
        c.primColor = prim;
        c.envColor = env;
        c.rectIndexStart = uint32_t(w.rectPositions.size());
        const std::array<float, 4> quad[6] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1},
                                              {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}};
        for (const auto& q : quad) {
            w.rectPositions.push_back(q);
            w.rectTexcoords.push_back({0, 0});
            w.rectColors.push_back({0, 0, 0, 0});
        }
        add(ProjectionRectangle, c);
    }
    // A shaded triangle (one cycle, SHADE) inside the scissor.
    void triangle(const float (&v)[3][2], FixedRect scissor) {
        DrawCall c;
        c.triangleCount = 1;
        c.otherModeH = c.shaderKey.omH = NoDither;
        const Cycle shade = {15, 15, 31, 4, 7, 7, 7, 4};
        const auto words = combineWords(shade, shade);
        c.shaderKey.ccL = words[0];
        c.shaderKey.ccH = words[1];
        c.shaderKey.flags = 8; // smooth shade
        c.scissor = scissor;
        c.rectIndexStart = uint32_t(w.rectPositions.size());
        const std::array<float, 4> colors[3] = {{1, 0, 0, 1}, {0, 1, 0.5f, 1}, {0.2f, 0.3f, 1, 1}};
        for (int i = 0; i < 3; ++i) {
            w.rectPositions.push_back({v[i][0], v[i][1], 0.0f, 1.0f});
            w.rectTexcoords.push_back({0, 0});
            w.rectColors.push_back(colors[i]);
        }
        add(ProjectionTriangle, c);
    }

    FlatRun draw(ShaderCache& shaders, uint32_t scale, bool imagePixels, bool asClears) {
        const uint32_t sw = W * scale, sh = H * scale;
        Targets targets(renderDevice);
        FramebufferStorage& storage = setupTargets(targets, W, sw, sh);
        TextureCache cache(worker.get(), worker.get(), 0, nullptr);
        DrawBuffers buffers;
        buffers.gather(w);
        ProcessOutputs outputs;
        outputs.prepare(renderDevice, std::max<uint32_t>(buffers.vertexCount, 1), 1);
        BufferUploader uploader(renderDevice), tileUploader(renderDevice);
        buffers.submit(worker.get(), uploader, w);
        FramebufferRenderer renderer(worker.get(), library);
        renderer.updateTextureCache(cache);
        renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
        FramebufferDrawInput in = drawInput(storage, w, buffers, outputs, shaders, W, H, scale);
        in.imagePixels = imagePixels;
        in.flatRectanglesAsClears = asClears;
        renderer.addFramebuffer(in);
        buffers.submitTiles(worker.get(), tileUploader);
        renderer.endFramebuffers(worker.get(), buffers, outputs);
        record([&] {
            renderer.recordSetup(worker.get(), {&uploader, &tileUploader}, nullptr, outputs);
            renderer.recordFramebuffer(worker.get(), 0);
            worker->commandList->setFramebuffer(nullptr);
        });
        renderer.waitForUploaders();
        FlatRun run;
        for (const RenderInstance& n : renderer.getInstances()) run.types.push_back(n.type);
        run.pixels = readTexture(targets.color.texture.get(), sw, sh, 4, RenderFormat::R8G8B8A8_UNORM);
        return run;
    }
};

TEST_F(FlatRectangleTest, ClearsGiveTheDrawsPicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    const Cycle prim = {15, 15, 31, 3, 7, 7, 7, 3}, env = {15, 15, 31, 5, 7, 7, 7, 5};
    const Cycle combined = {15, 15, 31, 0, 7, 7, 7, 0};
    DrawCall fill;
    fill.otherModeH = fill.shaderKey.omH = Fill;
    fill.rect = FixedRect(0, 0, W * 4, H * 4);
    fill.fillColor = ((3u << 11) | (9u << 6) | (27u << 1) | 1u) * 0x10001u;
    add(ProjectionRectangle, fill);
    // 1: a triangle inside the area the black rectangle (3) clears later: left out.
    const float small[3][2] = {{3.2f, 2.4f}, {13.5f, 3.1f}, {6.1f, 9.7f}};
    triangle(small, FixedRect(8, 8, 60, 44));
    // 2: one that reaches past every later clear: kept.
    const float large[3][2] = {{1.3f, 1.1f}, {38.7f, 6.2f}, {12.1f, 23.6f}};
    triangle(large, FixedRect());
    // 3: opaque black by a blend that reads memory, as the intro's strips are: a clear.
    rect(0, 0, 20, 12, NoDither, Translucent, prim, prim, {0, 0, 0, 1});
    // 4: the same blend, half transparent: a draw.
    rect(4, 6, 30, 16, NoDither, Translucent, prim, prim, {0.9f, 0.2f, 0.4f, 0.5f});
    // 5: two cycles, the environment colour passed on, no blend: a clear.
    rect(22, 14, 39, 24, TwoCycle | NoDither, 0, env, combined, {}, {0.25f, 0.5f, 0.75f, 1});
    // 6: with the colour dither on (bits 6-7 zero): a clear on the screen's target, a draw on the
    // image's own 16-bit pixels, where the dither changes a colour whose low bits are not clear.
    rect(1, 1, 16, 12, 0x30, 0, env, env, {}, {0.3f, 0.6f, 0.9f, 1});
    // 7: a colour with its low three bits clear is not changed by the dither there: a clear.
    rect(30, 2, 38, 8, 0x30, 0, prim, prim, {64 / 255.0f, 128 / 255.0f, 200 / 255.0f, 1});

    ShaderCache shaders(1, 2);
    shaders.setup(renderDevice, RenderShaderFormat::SPIRV, library, RenderMultisampling());
    shaders.getUberShaderSet()->waitForBuild();
    constexpr uint32_t C = RenderInstance::Clear, R = RenderInstance::Rectangle, T = RenderInstance::Triangles2D,
                       N = RenderInstance::Nothing;
    struct Case {
        uint32_t scale;
        bool imagePixels;
        std::vector<uint32_t> types;
    };
    for (const Case& c : {Case{1, false, {C, N, T, C, R, C, C, C}}, Case{4, false, {C, N, T, C, R, C, C, C}},
                          Case{1, true, {C, N, T, C, R, C, R, C}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.imagePixels ? ", image pixels" : ""));
        const FlatRun mended = draw(shaders, c.scale, c.imagePixels, true);
        const FlatRun drawn = draw(shaders, c.scale, c.imagePixels, false);
        EXPECT_EQ(mended.types, c.types);
        EXPECT_EQ(drawn.types, (std::vector<uint32_t>{C, T, T, R, R, R, R, R}));
        ASSERT_EQ(mended.pixels.size(), drawn.pixels.size());
        size_t differ = 0, first = SIZE_MAX;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) {
            if (mended.pixels[i] == drawn.pixels[i]) continue;
            ++differ;
            first = std::min(first, i);
        }
        EXPECT_EQ(differ, 0u) << "first at pixel " << (first / 4) % (W * c.scale) << "," << (first / 4) / (W * c.scale);
    }
}

} // namespace
} // namespace Prism::test
