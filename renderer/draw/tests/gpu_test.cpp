// The draw execution on the test device: the vertex pass against the CPU transform, and a small
// workload drawn into a render target against pixels computed from the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "fb_fixture.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/draw/framebuffer_renderer.hpp"
#include "prism/draw/rsp_processor.hpp"
#include "prism/draw/standins_draw.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/math.hpp"
#include "prism/shader_cache.hpp"
#include "standins_workload.hpp"

namespace Prism::test {
namespace {

using namespace facet;

class DrawGpuTest : public FbTest {
protected:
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
    if (l > 0) for (double& c : v) c /= l;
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
        const float expected[4] = {vp.scale[0] * c.x / c.w + vp.translate[0], -vp.scale[1] * c.y / c.w + vp.translate[1],
                                   vp.scale[2] * c.z / c.w + vp.translate[2], c.w};
        for (int k = 0; k < 4; ++k) {
            worstPos = std::max(worstPos, std::fabs(double(pos[i][k]) - expected[k]) / std::max(1.0, double(std::fabs(expected[k]))));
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

} // namespace
} // namespace Prism::test
