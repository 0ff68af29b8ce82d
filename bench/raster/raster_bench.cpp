// A frame of 200 overlapping primitive-colour rectangles of 96 x 72 over a 320 x 240 image,
// each a draw call of its own, through the whole renderer (interpretation, full sync, the
// workload side's draws on the device, the read-back of the image): opaque, and translucent
// with the blender reading memory (IN x A + MEM x (1 - A), alpha 0xA0), whose pixels read the
// target where they are drawn; and opaque with depth compared and written at the primitive depth,
// each rectangle behind the ones before it (so hidden where they overlap); and opaque texture
// rectangles in two cycles, whose combiner works in both (a 16 x 16 texture mixed with the
// environment colour by the primitive's alpha, then times the primitive colour). Then 200 Gouraud
// triangles of the RSP over the same places (an F3DEX2 list, each corner a colour of its own):
// opaque, and with depth compared and written, each triangle behind the ones before it and
// sloped in depth.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "facet/render_interface.hpp"
#include "frame_renderer.hpp"

namespace {

constexpr uint32_t kRdramSize = 0x400000, kList = 0x300000, kImage = 0x100000, kDepth = 0x200000;
constexpr uint32_t kTexture = 0x280000, kVertices = 0x2A0000, kMatrices = 0x2F0000;
constexpr uint32_t kW = 320, kH = 240, kRects = 200;

struct RasterRig {
    std::unique_ptr<facet::RenderInterface> renderInterface = createVulkanRenderInterface();
    std::unique_ptr<facet::RenderDevice> device = renderInterface ? renderInterface->createDevice("") : nullptr;
    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRdramSize);

    RasterRig() {
        if (device == nullptr) return;
        Prism::testing::FrameRendererOptions options;
        options.renderInterface = renderInterface.get();
        renderer = std::make_unique<Prism::testing::FrameRenderer>(device.get(), options);
    }

    void cmd(uint32_t& a, uint32_t w0, uint32_t w1) {
        std::memcpy(&ram[a], &w0, 4);
        std::memcpy(&ram[a + 4], &w1, 4);
        a += 8;
    }

    void put16(uint32_t address, uint16_t v) { std::memcpy(&ram[address ^ 2], &v, 2); }

    // RDP commands of the list (in display-list form, both microcodes alike): the scissor, the z
    // buffer cleared to the farthest z as a 16-bit colour image (`depth`), the colour image filled.
    void clearImages(uint32_t& a, bool depth) {
        cmd(a, 0xED000000u, (kW * 4) << 12 | (kH * 4));
        if (depth) {
            cmd(a, 0xFF000000u | (2u << 19) | (kW - 1), kDepth);
            cmd(a, 0xEF000000u | (3u << 20), 0);
            cmd(a, 0xF7000000u, 0xFFFCFFFCu);
            cmd(a, 0xF6000000u | ((kW - 1) * 4) << 12 | ((kH - 1) * 4), 0);
            cmd(a, 0xE7000000u, 0);
            cmd(a, 0xFE000000u, kDepth);
        }
        cmd(a, 0xFF000000u | (2u << 19) | (kW - 1), kImage);
        cmd(a, 0xEF000000u | (3u << 20), 0);
        cmd(a, 0xF7000000u, 0x18C718C7u);
        cmd(a, 0xF6000000u | ((kW - 1) * 4) << 12 | ((kH - 1) * 4), 0);
        cmd(a, 0xE7000000u, 0);
    }

    // An F3DEX2 list of Gouraud triangles, 96 x 72 pixels each, with depth compared and written
    // (`depth`) at a z that grows with each triangle and across it.
    void writeTriangles(bool depth) {
        // Row-vector s15.16 matrices, integer halves then fraction halves: a model x, y in quarter
        // pixels lands on the screen at x / 4, y / 4 through a viewport of 256 pixels, z / 1024 in
        // clip space.
        auto matrix = [&](uint32_t at, const int32_t(&m)[16]) {
            for (uint32_t k = 0; k < 16; ++k) {
                put16(at + 2 * k, uint16_t(uint32_t(m[k]) >> 16));
                put16(at + 32 + 2 * k, uint16_t(uint32_t(m[k]) & 0xFFFF));
            }
        };
        const uint32_t projection = kMatrices, model = kMatrices + 0x80, viewport = kMatrices + 0x100;
        matrix(projection, {64, 0, 0, 0, 0, -64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 65536});
        matrix(model, {65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536});
        for (uint32_t k = 0; k < 8; ++k) put16(viewport + 2 * k, k < 2 ? 1024 : (k == 2 || k == 6 ? 0x1FF : 0));
        for (uint32_t i = 0; i < kRects; ++i) {
            const int32_t x = int32_t((i * 37) % (kW - 96)), y = int32_t((i * 23) % (kH - 72));
            const int32_t corners[3][3] = {{x, y, 0}, {x + 96, y + 36, 40}, {x, y + 72, 20}};
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t v = kVertices + (3 * i + c) * 16;
                put16(v, uint16_t(int16_t(4 * corners[c][0])));
                put16(v + 2, uint16_t(int16_t(4 * corners[c][1])));
                put16(v + 4, uint16_t(int16_t(-900 + 8 * int32_t(i) + corners[c][2])));
                ram[(v + 12) ^ 3] = uint8_t(40 + i + 60 * c);
                ram[(v + 13) ^ 3] = uint8_t(200 - i / 2 - 50 * c);
                ram[(v + 14) ^ 3] = uint8_t(i * 7 + 90 * c);
                ram[(v + 15) ^ 3] = 0xFF;
            }
        }
        uint32_t a = kList;
        clearImages(a, depth);
        // Colour and alpha: the shade's, in both cycles.
        cmd(a, 0xFC000000u | (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u,
            (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (4u << 15) | (7u << 12) | (4u << 9) | (4u << 6) |
                (7u << 3) | 4u);
        cmd(a, 0xEF000000u | 0xF0u, depth ? 0x30u : 0u);
        // Shade, smooth (and the z buffer); the viewport and both matrices.
        cmd(a, 0xD9000000u, 0x200004u | (depth ? 1u : 0u));
        cmd(a, 0xDC080008u, viewport);
        cmd(a, 0xDA380007u, projection);
        cmd(a, 0xDA380003u, model);
        // Ten triangles a vertex load of 30.
        for (uint32_t i = 0; i < kRects; i += 10) {
            cmd(a, 0x01000000u | (30u << 12) | (30u << 1), kVertices + i * 3 * 16);
            for (uint32_t t = 0; t < 10; ++t) {
                const uint32_t v = 3 * t;
                cmd(a, 0x05000000u | (v << 17) | ((v + 1) << 9) | ((v + 2) << 1), 0);
            }
        }
        cmd(a, 0xE9000000u, 0);
        cmd(a, 0xDF000000u, 0);
    }

    void writeList(bool memoryBlend, bool depth, bool twoCycles) {
        uint32_t a = kList;
        clearImages(a, depth);
        if (twoCycles) {
            // A 16 x 16 RGBA16 texture in tile 0, wrapping at 16.
            for (uint32_t i = 0; i < 16 * 16 * 2; ++i) ram[kTexture + i] = uint8_t(i * 37 + 11);
            cmd(a, 0xFD000000u | (2u << 19) | 15u, kTexture);
            cmd(a, 0xF5000000u | (2u << 19) | (4u << 9), 7u << 24);
            cmd(a, 0xE6000000u, 0);
            cmd(a, 0xF4000000u, (7u << 24) | (60u << 12) | 60u);
            cmd(a, 0xE7000000u, 0);
            cmd(a, 0xF5000000u | (2u << 19) | (4u << 9), (4u << 14) | (4u << 4));
            cmd(a, 0xF2000000u, (60u << 12) | 60u);
            // (TEXEL0 - ENVIRONMENT) x PRIMITIVE_ALPHA + ENVIRONMENT, then COMBINED x PRIMITIVE;
            // alpha the primitive's, then the combined.
            cmd(a, 0xFC000000u | (1u << 20) | (10u << 15) | (7u << 12) | (7u << 9) | (0u << 5) | 3u,
                (5u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (5u << 15) | (7u << 12) | (3u << 9) | (7u << 6) |
                    (7u << 3) | 0u);
            cmd(a, 0xFB000000u, 0xC0A06080u);
        } else {
            // Colour and alpha: the primitive's, in both cycles.
            cmd(a, 0xFC000000u | (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u,
                (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (3u << 15) | (7u << 12) | (3u << 9) | (3u << 6) |
                    (7u << 3) | 3u);
        }
        // One cycle (or two), dithers off; translucent: force blend, image read, M = memory, B = 1 -
        // A; with depth: Z compare, Z update, the primitive's z.
        cmd(a, 0xEF000000u | 0xF0u | (twoCycles ? 1u << 20 : 0u),
            (memoryBlend ? (1u << 22) | (1u << 20) | 0x4000u | 0x40u : 0u) | (depth ? 0x34u : 0u));
        for (uint32_t i = 0; i < kRects; ++i) {
            const uint32_t x = (i * 37) % (kW - 96), y = (i * 23) % (kH - 72);
            if (depth) cmd(a, 0xEE000000u, ((0x1000u + 64u * i) << 16) | 0x10u);
            cmd(a, 0xFA000000u, ((40u + i) << 24) | ((200u - i / 2) << 16) | ((i * 7) & 0xFFu) << 8 | 0xA0u);
            if (twoCycles) {
                // A texture rectangle: S and T from 0, a texel a pixel.
                cmd(a, 0xE4000000u | ((x + 96) * 4) << 12 | ((y + 72) * 4), (x * 4) << 12 | (y * 4));
                cmd(a, 0xB4000000u, 0);
                cmd(a, 0xB3000000u, (1024u << 16) | 1024u);
            } else {
                cmd(a, 0xF6000000u | ((x + 96) * 4) << 12 | ((y + 72) * 4), (x * 4) << 12 | (y * 4));
            }
        }
        cmd(a, 0xE9000000u, 0);
        cmd(a, 0xB8000000u, 0);
    }
};

void BM_RasterFrameOf200Rectangles(benchmark::State& state) {
    static RasterRig rig;
    if (rig.renderer == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const bool triangles = state.range(0) >= 4;
    if (triangles) {
        rig.writeTriangles(state.range(0) == 5);
    } else {
        rig.writeList(state.range(0) == 1, state.range(0) == 2, state.range(0) == 3);
    }
    Prism::testing::RenderRequest request{rig.ram.data(),
                                          kRdramSize,
                                          kList,
                                          kImage,
                                          kW,
                                          kH,
                                          triangles ? Prism::GBIUCode::F3DEX2 : Prism::GBIUCode::F3DEX};
    // The first frame asks for the pipelines; the timed ones start when they (and any an earlier
    // case asked for) are built, so that no compile runs beside them.
    rig.renderer->settle();
    size_t bytes = rig.renderer->render(request).size();
    rig.renderer->settle();
    for (auto _ : state) bytes = rig.renderer->render(request).size();
    state.counters["bytes"] = double(bytes);
}

} // namespace

// The CPU time is the whole process's: the device's rasterising threads do the work.
// Arguments: 0 opaque, 1 blended with memory, 2 opaque with depth, 3 textured in two cycles; 4
// triangles of the RSP, 5 with depth.
BENCHMARK(BM_RasterFrameOf200Rectangles)
    ->ArgName("kind")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
