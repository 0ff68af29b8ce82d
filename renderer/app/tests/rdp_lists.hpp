// Raw RDP command lists of our own, run through the interpreter's RDP stream walk and the full
// sync with rendering to RDRAM on: the first frame's RDRAM bytes (drawn on the display-list
// thread by the pair renderer) and the screen path's render target (the handed-over workload
// drawn by the workload side) are compared with what the RDP's own rules give. The expected
// pixels are worked out here from those rules, never taken from the renderer. This header holds
// the fixture, the list builder and the models both test files of the suite use.
#pragma once

#include "prism/application.hpp"
#include "prism/dl/gbi.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/frame_handover.hpp"
#include "prism/immediate_render.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_configuration.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/user_configuration.hpp"
#include "prism/workload_queue.hpp"
#include "textures/cache_texture_requests.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"

#include "frame_renderer.hpp"

#include "target_readback.hpp"
#include "vulkan_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Prism::rdp_lists {

constexpr uint32_t ListAddress = 0x10000;
constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t TextureAddress = 0x200000;
constexpr uint32_t ImageWidth = 320;
// The part of the image every list draws (a background fill covers it first).
constexpr uint32_t AreaW = 64, AreaH = 40;
constexpr uint16_t Background = 0x0843; // a dark blue-green with its coverage bit

// Other-mode high words: cycle type in bits 20-21, both dithers off (bits 4-7), texture filter in
// bits 12-13 and texture perspective in bit 19.
constexpr uint32_t FillMode = 3u << 20;
constexpr uint32_t OneCycle = 0xF0u;
constexpr uint32_t Bilinear = 0x2000u;
constexpr uint32_t Perspective = 0x80000u;

// A 5-bit channel widened to 8 bits as the RDP reads a 16-bit pixel.
inline uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
inline std::array<uint8_t, 4> decode5551(uint16_t p) {
    return {widen5(p >> 11), widen5((p >> 6) & 31), widen5((p >> 1) & 31), uint8_t((p & 1) != 0 ? 255 : 0)};
}

// An RDP command stream as the RSP leaves it in RDRAM: 64-bit commands as two host-order words.
struct RdpList {
    std::vector<uint32_t> words;
    void cmd(uint32_t w0, uint32_t w1) {
        words.push_back(w0);
        words.push_back(w1);
    }
    void colorImage(uint32_t address, uint32_t width = ImageWidth) {
        cmd((0x3Fu << 24) | (2u << 19) | (width - 1), address);
    }
    void otherMode(uint32_t high, uint32_t low) { cmd((0x2Fu << 24) | high, low); }
    // Corners in quarter pixels; `mode` is the field mode (2 even lines, 3 odd lines).
    void scissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t mode = 0) {
        cmd((0x2Du << 24) | (ulx << 12) | uly, (mode << 24) | (lrx << 12) | lry);
    }
    void fillColor(uint32_t c) { cmd(0x37u << 24, c); }
    void fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        cmd((0x36u << 24) | (lrx << 12) | lry, (ulx << 12) | uly);
    }
    void primColor(uint32_t c) { cmd(0x3Au << 24, c); }
    void combine(uint32_t w0, uint32_t w1) { cmd((0x3Cu << 24) | w0, w1); }
    void pipeSync() { cmd(0x27u << 24, 0); }
    void fullSync() { cmd(0x29u << 24, 0); }
    // A 16 x 16 RGBA16 texture loaded into TMEM word 0 and described by tile 0, wrapping at 16.
    void texture16(uint32_t address) {
        cmd((0x3Du << 24) | (2u << 19) | 15u, address);
        cmd((0x35u << 24) | (2u << 19) | (4u << 9), 7u << 24);
        cmd(0x26u << 24, 0);
        cmd(0x34u << 24, (7u << 24) | (60u << 12) | 60u);
        pipeSync();
        cmd((0x35u << 24) | (2u << 19) | (4u << 9), (4u << 14) | (4u << 4));
        cmd(0x32u << 24, (60u << 12) | 60u);
    }
    // A stream texture rectangle: corners in quarter pixels, s and t in 10.5, steps in 5.10.
    void texRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy) {
        cmd((0x24u << 24) | (lrx << 12) | lry, (ulx << 12) | uly);
        cmd((uint32_t(uint16_t(s)) << 16) | uint16_t(t), (uint32_t(uint16_t(dsdx)) << 16) | uint16_t(dtdy));
    }
    void append(const std::vector<uint32_t>& more) { words.insert(words.end(), more.begin(), more.end()); }
    // The colour image as 8-bit intensity pixels.
    void colorImage8(uint32_t address, uint32_t width = ImageWidth) {
        cmd((0x3Fu << 24) | (4u << 21) | (1u << 19) | (width - 1), address);
    }
    void textureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
        cmd((0x3Du << 24) | (fmt << 21) | (siz << 19) | (width - 1), address);
    }
    // A tile without mask, shift or mirror (so clamped to its size).
    void tile(uint32_t index, uint32_t fmt, uint32_t siz, uint32_t line, uint32_t tmem, uint32_t palette = 0) {
        cmd((0x35u << 24) | (fmt << 21) | (siz << 19) | (line << 9) | tmem, (index << 24) | (palette << 20));
    }
    // Tile 0 over the 16 x 16 RGBA16 texture at TMEM word 0, wrapping at 16 both ways, with shifts.
    void shiftedTile(uint32_t shiftS, uint32_t shiftT) {
        cmd((0x35u << 24) | (2u << 19) | (4u << 9), (4u << 14) | (shiftT << 10) | (4u << 4) | shiftS);
    }
    // Corners in 10.2 texels.
    void loadTile(uint32_t index, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        cmd((0x34u << 24) | (uls << 12) | ult, (index << 24) | (lrs << 12) | lrt);
    }
    void tileSize(uint32_t index, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        cmd((0x32u << 24) | (uls << 12) | ult, (index << 24) | (lrs << 12) | lrt);
    }
    void loadTLUT(uint32_t index, uint32_t entries) { cmd(0x30u << 24, (index << 24) | (((entries - 1) * 4) << 12)); }
    void loadSync() { cmd(0x26u << 24, 0); }
    // A tile with its clamp and mirror bits (bit 1 clamp, bit 0 mirror) and masks, unshifted.
    void tileModes(uint32_t index, uint32_t line, uint32_t tmem, uint32_t cmt, uint32_t maskt, uint32_t cms,
                   uint32_t masks) {
        cmd((0x35u << 24) | (2u << 19) | (line << 9) | tmem,
            (index << 24) | (cmt << 18) | (maskt << 14) | (cms << 8) | (masks << 4));
    }
    void fogColor(uint32_t c) { cmd(0x38u << 24, c); }
    // The RSP's state for the tests' 3-D triangles (display-list form): the geometry mode
    // (0x200004 shade, smooth), then the viewport, projection and model matrices at their addresses.
    void rspView(uint32_t geometry, uint32_t viewport, uint32_t projection, uint32_t model) {
        cmd(0xD9000000u, geometry);
        cmd(0xDC080008u, viewport);
        cmd(0xDA380007u, projection);
        cmd(0xDA380003u, model);
    }
    void blendColor(uint32_t c) { cmd(0x39u << 24, c); }
    void depthImage(uint32_t address) { cmd(0x3Eu << 24, address); }
    void primDepth(uint32_t z) { cmd(0x2Eu << 24, z << 16); }
};

// The RDP's sub-samples of pixel (x, y) inside spans from `yh` to `yl` (`span` gives a
// sub-scanline's [from, to)): four sub-scanlines a line, two samples each half a pixel apart,
// those of the odd sub-scanlines a quarter pixel on.
inline uint32_t samples(uint32_t x, uint32_t y, double yh, double yl,
                        const std::function<std::pair<double, double>(double)>& span) {
    uint32_t covered = 0;
    for (uint32_t sub = 0; sub < 4; ++sub) {
        const double ys = y + 0.25 * sub;
        if (ys < yh || ys >= yl) continue;
        const auto [from, to] = span(ys);
        for (double sx : {x + 0.25 * (sub & 1), x + 0.5 + 0.25 * (sub & 1)}) covered += sx >= from && sx < to;
    }
    return covered;
}

// The blender's selectors for both cycles: P, A, M and B (other mode L bits 16-31), with force
// blend (bit 14) and the image read (bit 6).
constexpr uint32_t ForceBlend = 0x4000u, ImageRead = 0x40u;
// Other mode L's antialiasing and coverage bits.
constexpr uint32_t Antialias = 0x8u, CoverageTimesAlpha = 0x1000u, CoverageAsAlpha = 0x2000u;
inline uint32_t blendWord(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 30) | (p << 28) | (a << 26) | (a << 24) | (m << 22) | (m << 20) | (b << 18) | (b << 16);
}

// Combiner words whose both cycles give (0 - 0) x 0 + D for colour and alpha, D = `d` (1 texel 0,
// 3 primitive).
inline std::pair<uint32_t, uint32_t> combineD(uint32_t d) {
    const uint32_t w0 = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const uint32_t w1 = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (d << 15) | (7u << 12) | (d << 9) |
                        (d << 6) | (7u << 3) | d;
    return {w0, w1};
}

// A 16.16 value as the edge and attribute words hold it.
inline uint32_t fx(double v) { return uint32_t(int32_t(std::lround(v * 65536.0))); }
// A Y value as its signed 14-bit 11.2 field.
inline uint32_t y14(double v) { return uint32_t(int32_t(std::lround(v * 4.0))) & 0x3FFFu; }

// An edge-coefficient triangle: the major edge from (xh, yh) with slope dxhdy, the minor edge from
// (xm, yh) with dxmdy to ym, then from (xl, ym) with dxldy to yl.
inline std::vector<uint32_t> edges(uint32_t opcode, double yh, double ym, double yl, double xh, double dxhdy, double xm,
                                   double dxmdy, double xl, double dxldy) {
    return {
        (opcode << 24) | y14(yl), (y14(ym) << 16) | y14(yh), fx(xl), fx(dxldy), fx(xh), fx(dxhdy), fx(xm), fx(dxmdy)};
}

// Two 16.16 values' integer halves, and their fraction halves, in one word.
inline uint32_t hi(double a, double b) { return (fx(a) & 0xFFFF0000u) | (fx(b) >> 16); }
inline uint32_t lo(double a, double b) { return (fx(a) << 16) | (fx(b) & 0xFFFFu); }

// A texture block: S, T, W with their x and edge slopes (the y slopes stay 0).
inline std::vector<uint32_t> textureBlock(double s, double t, double w, double dsdx, double dtdx, double dsde,
                                          double dtde) {
    std::vector<uint32_t> b(16, 0);
    b[0] = hi(s, t);
    b[1] = hi(w, 0);
    b[2] = hi(dsdx, dtdx);
    b[4] = lo(s, t);
    b[5] = lo(w, 0);
    b[6] = lo(dsdx, dtdx);
    b[8] = hi(dsde, dtde);
    b[12] = lo(dsde, dtde);
    return b;
}

// The RDP's fill rule: whole pixels from the upper-left to the lower-right corner inclusive,
// inside the scissor (lower-right exclusive) and, with a field scissor, on lines of its parity; a
// 16-bit image takes the fill colour's high half on even columns and its low half on odd ones.
struct Reference {
    std::array<uint16_t, AreaW * AreaH> px;
    Reference() { px.fill(Background); }
    void fill(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t color,
              std::array<uint32_t, 5> sc = {0, 0, ImageWidth * 4, 240 * 4, 0}) {
        for (uint32_t y = uly >> 2; y <= (lry >> 2) && y < AreaH; ++y) {
            for (uint32_t x = ulx >> 2; x <= (lrx >> 2) && x < AreaW; ++x) {
                if (x < (sc[0] >> 2) || x >= (sc[2] >> 2) || y < (sc[1] >> 2) || y >= (sc[3] >> 2)) continue;
                if ((sc[4] & 2) != 0 && (y & 1) != (sc[4] & 1)) continue;
                px[y * AreaW + x] = uint16_t((x & 1) == 0 ? color >> 16 : color & 0xFFFF);
            }
        }
    }
};

// A stream list's RDP commands in display-list form: their opcodes 0xC0 on.
inline RdpList displayListForm(const RdpList& stream) {
    RdpList l = stream;
    for (size_t i = 0; i < l.words.size(); i += 2) l.words[i] |= 0xC0000000u;
    return l;
}

// A list beginning with the colour image and the background fill over the test area.
inline RdpList startList() {
    RdpList l;
    l.colorImage(ImageAddress);
    l.otherMode(FillMode, 0);
    l.scissor(0, 0, ImageWidth * 4, 240 * 4);
    l.fillColor((uint32_t(Background) << 16) | Background);
    l.fillRect(0, 0, (AreaW - 1) * 4, (AreaH - 1) * 4);
    l.pipeSync();
    return l;
}

// What one run gives: the first frame's RDRAM pixels and the screen path's target colours (at the
// centre of each N64 pixel when the resolution is scaled).
struct Frame {
    std::vector<uint16_t> rdram;                // AreaW x AreaH
    std::vector<uint8_t> rdram8;                // AreaW x AreaH, for an 8-bit image
    std::vector<std::array<uint8_t, 4>> screen; // AreaW x AreaH
};

class RdpListTest : public facet::test::VulkanTest {
protected:
    // The workers, shader library, shader cache and texture cache cost most of the set-up: one set
    // serves every test of the suite.
    struct Common {
        std::unique_ptr<RenderWorker> worker, textureWorker, copyWorker;
        std::unique_ptr<ShaderLibrary> library;
        std::unique_ptr<TextureCache> textures;
        std::unique_ptr<CacheTextureRequests> requests;
        std::unique_ptr<ShaderCache> shaders;
        ~Common() {
            shaders.reset();
            requests.reset();
            textures.reset();
            library.reset();
            copyWorker.reset();
            textureWorker.reset();
            worker.reset();
        }
    };
    static inline std::unique_ptr<Common> common;

    static void SetUpTestSuite() {
        facet::RenderDevice* device = facet::test::vulkanContext().device.get();
        if (device == nullptr) return;
        facet::RenderInterface* ri = facet::test::vulkanContext().renderInterface.get();
        common = std::make_unique<Common>();
        Common& c = *common;
        c.worker = std::make_unique<RenderWorker>(device, "Workload Graphics", facet::RenderCommandListType::DIRECT);
        c.textureWorker =
            std::make_unique<RenderWorker>(device, "Texture Direct", facet::RenderCommandListType::DIRECT);
        c.copyWorker = std::make_unique<RenderWorker>(device, "Texture Copy", facet::RenderCommandListType::COPY);
        c.library = std::make_unique<ShaderLibrary>(false, false);
        c.library->setupCommonShaders(ri, device);
        c.library->setupMultisamplingShaders(ri, device, createMultisampling(1, false));
        c.textures = std::make_unique<TextureCache>(c.textureWorker.get(), c.copyWorker.get(), 1, c.library.get());
        c.requests = std::make_unique<CacheTextureRequests>(*c.textures);
        c.shaders = std::make_unique<ShaderCache>(1, 1);
        c.shaders->setup(device, facet::RenderShaderFormat::SPIRV, c.library.get(), facet::RenderMultisampling());
        c.shaders->getUberShaderSet()->waitForBuild();
    }
    static void TearDownTestSuite() { common.reset(); }

    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(common, nullptr);
        worker = common->worker.get();
        library = common->library.get();
        textures = common->textures.get();
        requests = common->requests.get();
        shaders = common->shaders.get();
        shared = std::make_unique<SharedResources>();
        shared->userConfig.idleWorkActive = false;
        shared->renderTargetManager->setMultisampling(createMultisampling(1, false));
        queue = std::make_unique<WorkloadQueue>();
        WorkloadQueue::External ext;
        ext.device = renderDevice;
        ext.workloadGraphicsWorker = worker;
        ext.presentQueue = &presents;
        ext.sharedResources = shared.get();
        ext.textureCache = textures;
        ext.shaderCache = shaders;
        ext.shaderLibrary = library;
        ext.rdram = rdram.data();
        ext.rdramSize = uint32_t(rdram.size());
        queue->setup(ext);
        params.resolutionScale[0] = params.resolutionScale[1] = 1.0f;
        pairs = std::make_unique<ImmediatePairRenderer>(renderDevice, library, worker);
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < ImageWidth; ++x) put16(ImageAddress + (y * ImageWidth + x) * 2, Background);
        }
    }

    void TearDown() override {
        interp.reset();
        state.reset();
        gbi.reset();
        pairs.reset();
        queue.reset();
        shared.reset();
        VulkanTest::TearDown();
    }

    // RDRAM halfwords sit at their address XOR 2 in the host-order words.
    void put16(uint32_t address, uint16_t v) {
        rdram[(address ^ 2)] = uint8_t(v);
        rdram[(address ^ 2) + 1] = uint8_t(v >> 8);
    }
    uint16_t get16(uint32_t address) const { return uint16_t(rdram[address ^ 2] | (rdram[(address ^ 2) + 1] << 8)); }
    // An RSP matrix of s15.16 entries: their integer halves, then their fraction halves.
    void putMatrix(uint32_t at, const std::array<int32_t, 16>& m) {
        for (uint32_t k = 0; k < 16; ++k) {
            put16(at + 2 * k, uint16_t(uint32_t(m[k]) >> 16));
            put16(at + 32 + 2 * k, uint16_t(uint32_t(m[k]) & 0xFFFF));
        }
    }

    // The display-list side lives from the first frame of a test to its end, as the game's does.
    void makeState() {
        if (state != nullptr) return;
        state = std::make_unique<State>(rdram.data(), &mi, nullptr, uint32_t(rdram.size()));
        DeviceContext context;
        context.device = renderDevice;
        context.worker = worker;
        context.shaderLibrary = library;
        context.shaderCache = shaders;
        context.textureCache = textures;
        context.emulatorConfig = &emulator;
        context.userConfig = &user;
        state->setupDevice(context);
        state->extRenderToRAM = 1;
        interp = std::make_unique<Interpreter>();
        interp->setState(state.get());
    }

    // The RSP's view of the tests' 3-D triangles, then their display lists: row-vector matrices
    // that take model x and -y to clip x / 1024 and y / 1024 (w 1, or the model's z with
    // `perspective`), and a viewport of 256 pixels (1024 quarters) with no translation, so that a
    // vertex lands on the screen at x / 4 and y / 4 (over w).
    void useQuarterPixelView(uint32_t projection, uint32_t model, uint32_t viewport, bool perspective = false) {
        if (perspective) {
            putMatrix(projection, {64, 0, 0, 0, 0, -64, 0, 0, 0, 0, 0, 65536, 0, 0, 0, 0});
        } else {
            putMatrix(projection, {64, 0, 0, 0, 0, -64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 65536});
        }
        putMatrix(model, {65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536});
        for (uint32_t k : {0u, 2u, 4u}) put16(viewport + k, k == 4 ? 0x1FF : 1024);
        put16(viewport + 12, 0x1FF);
        useDisplayLists();
    }

    // The lists of the test's runs are F3DEX2 display lists, their RDP commands in display-list
    // form (`displayListForm`), not raw RDP streams.
    void useDisplayLists() {
        makeState();
        gbi = std::make_unique<GBI>();
        setupRDPCommands(*gbi, false);
        setupGBIFamily(*gbi, GBIUCode::F3DEX2);
        gbi->ucode = GBIUCode::F3DEX2;
        interp->hleGBI = gbi.get();
        state->rsp->setGBI(gbi.get());
    }

    // Interprets a list whose last command is the full sync (and, a display list, the end).
    void interpret(const RdpList& list) {
        std::memcpy(rdram.data() + ListAddress, list.words.data(), list.words.size() * 4);
        ::testing::internal::CaptureStderr();
        if (gbi != nullptr) {
            interp->processDisplayLists(ListAddress, reinterpret_cast<const GBICommand*>(rdram.data() + ListAddress));
        } else {
            interp->processRDPLists(ListAddress, rdram.data() + ListAddress,
                                    rdram.data() + ListAddress + list.words.size() * 4);
        }
        ::testing::internal::GetCapturedStderr();
    }

    // The list (which starts with the background fill) run through the full sync, then the
    // handed-over workload drawn by the screen path.
    // `siz` and `width` are those of the image at ImageAddress the list draws into.
    Frame run(const RdpList& list, uint8_t siz = 2, uint32_t width = ImageWidth) {
        Frame f;
        makeState();
        state->immediateRendering = pairs.get();
        state->textureRequests = requests;
        WorkloadQueue ring;
        FrameHandOver handOver;
        handOver.workloadQueue = &ring;
        state->handOver = [&](State& s) { handOver.submit(s); };
        const uint32_t syncs = state->fullSyncCount;
        interpret(list);
        state->handOver = nullptr;
        state->textureRequests = nullptr;
        state->immediateRendering = nullptr;
        EXPECT_EQ(state->fullSyncCount, syncs + 1);
        if (state->fullSyncCount != syncs + 1) return f;
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) {
                if (siz == 1)
                    f.rdram8.push_back(rdram[(ImageAddress + y * width + x) ^ 3]);
                else
                    f.rdram.push_back(get16(ImageAddress + (y * width + x) * 2));
            }
        }

        queue->workloads[0] = std::move(ring.workloads[0]);
        GameFrame& current = queue->gameFrames[0];
        current.reset(queue.get(), {0});
        WorkloadQueue::FrameRequest request;
        request.current = &current;
        request.previous = &queue->gameFrames[1];
        request.params = &params;
        ::testing::internal::CaptureStderr();
        queue->renderFrame(request);
        ::testing::internal::GetCapturedStderr();
        RenderTarget* target = shared->renderTargetManager->get({ImageAddress, width, siz, 1}, false);
        EXPECT_NE(target, nullptr);
        const float sx = params.resolutionScale[0], sy = params.resolutionScale[1];
        if (target == nullptr || target->width < int32_t(AreaW * sx) || target->height < int32_t(AreaH * sy)) {
            ADD_FAILURE() << "no screen target of the image";
            return f;
        }
        auto buffer = makeBuffer(uint64_t(target->width) * target->height * 4, facet::RenderHeapType::READBACK);
        const std::vector<uint8_t> bytes = test::readColorTarget(*worker, *buffer, *target);
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < AreaW; ++x) {
                const uint64_t tx = uint64_t((x + 0.5f) * sx), ty = uint64_t((y + 0.5f) * sy);
                std::array<uint8_t, 4> p;
                std::memcpy(p.data(), bytes.data() + (ty * uint32_t(target->width) + tx) * 4, 4);
                f.screen.push_back(p);
            }
        }
        return f;
    }

    // The 16 x 16 texture at TextureAddress, texel (s, t) from `texel`.
    void plantTexture(const std::function<uint16_t(uint32_t, uint32_t)>& texel) {
        for (uint32_t t = 0; t < 16; ++t) {
            for (uint32_t s = 0; s < 16; ++s) put16(TextureAddress + (t * 16 + s) * 2, texel(s, t));
        }
    }

    RenderWorker* worker = nullptr;
    ShaderLibrary* library = nullptr;
    TextureCache* textures = nullptr;
    CacheTextureRequests* requests = nullptr;
    ShaderCache* shaders = nullptr;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x400000, 0);
    std::unique_ptr<SharedResources> shared;
    PresentQueue presents;
    std::unique_ptr<WorkloadQueue> queue;
    std::unique_ptr<ImmediatePairRenderer> pairs;
    uint32_t mi = 0;
    std::unique_ptr<State> state;
    std::unique_ptr<Interpreter> interp;
    std::unique_ptr<GBI> gbi;
    WorkloadParams params;
    EmulatorConfiguration emulator;
    UserConfiguration user;
};

// Counts the pixels of both paths that differ from the reference (RDRAM exact; screen exact on
// the decoded colour), printing the first few.
inline void expectExact(const Frame& f, const Reference& ref, const std::string& what) {
    ASSERT_EQ(f.rdram.size(), size_t(AreaW * AreaH)) << what;
    ASSERT_EQ(f.screen.size(), size_t(AreaW * AreaH)) << what;
    uint32_t wrongRam = 0, wrongScreen = 0;
    for (uint32_t i = 0; i < AreaW * AreaH; ++i) {
        if (f.rdram[i] != ref.px[i] && wrongRam++ < 4) {
            ADD_FAILURE() << what << ": RDRAM pixel (" << i % AreaW << ", " << i / AreaW << ") is 0x" << std::hex
                          << f.rdram[i] << ", the RDP gives 0x" << ref.px[i];
        }
        if (f.screen[i] != decode5551(ref.px[i]) && wrongScreen++ < 4) {
            ADD_FAILURE() << what << ": screen pixel (" << i % AreaW << ", " << i / AreaW << ") is "
                          << int(f.screen[i][0]) << "," << int(f.screen[i][1]) << "," << int(f.screen[i][2]) << ","
                          << int(f.screen[i][3]);
        }
    }
    EXPECT_EQ(wrongRam, 0u) << what;
    EXPECT_EQ(wrongScreen, 0u) << what;
}

// Pixels of both paths against a reference that may leave some pixels open (edges, where the
// RDP's coverage decides): `want` gives the expected pixel or nothing; `levels` is the tolerance
// in RDRAM's 5-bit levels and in the screen's 8-bit levels alike.
inline void expectPixels(const Frame& f, const std::function<std::optional<uint16_t>(uint32_t, uint32_t)>& want,
                         int levels, const std::string& what,
                         const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& wantScreen = nullptr) {
    ASSERT_EQ(f.rdram.size(), size_t(AreaW * AreaH)) << what;
    ASSERT_EQ(f.screen.size(), size_t(AreaW * AreaH)) << what;
    uint32_t wrongRam = 0, wrongScreen = 0, checked = 0;
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const std::optional<uint16_t> p = want(x, y);
            if (!p) continue;
            ++checked;
            const uint16_t got = f.rdram[y * AreaW + x];
            int d = 0;
            for (int shift : {11, 6, 1}) d = std::max(d, std::abs(int((got >> shift) & 31) - int((*p >> shift) & 31)));
            if (((got ^ *p) & 1) != 0) d = 99;
            if (d > levels && wrongRam++ < 4) {
                ADD_FAILURE() << what << ": RDRAM pixel (" << x << ", " << y << ") is 0x" << std::hex << got
                              << ", the RDP gives 0x" << *p;
            }
            const std::array<uint8_t, 4> s = wantScreen ? wantScreen(x, y) : decode5551(*p);
            const std::array<uint8_t, 4>& g = f.screen[y * AreaW + x];
            int ds = 0;
            for (int c = 0; c < 4; ++c) ds = std::max(ds, std::abs(int(g[c]) - int(s[c])));
            if (ds > levels && wrongScreen++ < 4) {
                ADD_FAILURE() << what << ": screen pixel (" << x << ", " << y << ") is " << int(g[0]) << ","
                              << int(g[1]) << "," << int(g[2]) << "," << int(g[3]) << ", the RDP gives " << int(s[0])
                              << "," << int(s[1]) << "," << int(s[2]) << "," << int(s[3]);
            }
        }
    }
    EXPECT_GT(checked, 0u) << what;
    EXPECT_EQ(wrongRam, 0u) << what;
    EXPECT_EQ(wrongScreen, 0u) << what;
}

// Combiner words whose both cycles give colour D = `rgb` and alpha D = `alpha` (1 texel 0, 3
// primitive, 6 one).
inline std::pair<uint32_t, uint32_t> combineD(uint32_t rgb, uint32_t alpha) {
    const auto [w0, w1] = combineD(rgb);
    const uint32_t alphaD = (7u << 9) | 7u;
    return {w0, (w1 & ~alphaD) | (alpha << 9) | alpha};
}

// Reference pictures. A picture of the test area holds, for each pixel, the colour the RDP's
// combiner gives it (the screen path's target holds it, RDRAM its 5-bit form, or an 8-bit image
// its byte in red), or alpha 0 where the pixel is left open (an edge, whose coverage decides).
// Where the paths differ (the blender reads 16-bit memory as its top five bits, the screen's
// target its own colours), the RDRAM picture comes first and the screen's under it.
using Picture = std::vector<std::array<uint8_t, 4>>;

// The model's picture against its PNG beside this test. ZARN_UPDATE_REFERENCE=1 writes the
// model's picture as the PNG (look at it before committing); otherwise the model must give the
// PNG's pixels, so that neither changes unseen. The frames are compared with the PNG.
inline Picture referencePicture(const std::string& name, const Picture& model) {
    const std::string path = std::string(ZARN_INSPECTOR_TEST_DIR) + "/" + name;
    const uint32_t height = uint32_t(model.size() / AreaW);
    std::vector<uint8_t> rgba;
    for (const std::array<uint8_t, 4>& p : model) rgba.insert(rgba.end(), p.begin(), p.end());
    if (Prism::testing::updatingReferences()) {
        EXPECT_TRUE(Prism::testing::writePng(path, rgba, AreaW, height)) << path;
        return model;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<uint8_t> png;
    uint32_t w = 0, h = 0;
    if (!decodePNG(bytes.data(), bytes.size(), png, w, h) || w != AreaW || h != height) {
        ADD_FAILURE() << "no " << AreaW << " x " << height << " picture " << path
                      << "; ZARN_UPDATE_REFERENCE=1 writes it";
        return model;
    }
    Picture picture(model.size());
    for (size_t i = 0; i < picture.size(); ++i) std::memcpy(picture[i].data(), png.data() + i * 4, 4);
    uint32_t differ = 0;
    for (size_t i = 0; i < picture.size(); ++i) differ += picture[i] != model[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "pixels of the model differ from " << path;
    return picture;
}

// Both paths against a picture (or the two pictures of the paths), exactly: RDRAM holds each
// pixel's 5-bit channels with the coverage bit (or, in an 8-bit image, its byte), the screen
// path's target its colour (an 8-bit image's byte in every channel); pixels of alpha 0 are not
// checked, and the screen only with `screen`. `levels` allows that many levels of difference per
// channel (RDRAM's 5-bit ones, the screen's 8-bit ones), for pixels the GPU's blend unit weighs.
inline void expectPicture(const Frame& f, const Picture& want, const std::string& what, uint8_t siz = 2,
                          bool screen = true, int levels = 0) {
    constexpr uint32_t N = AreaW * AreaH;
    ASSERT_EQ(f.screen.size(), size_t(N)) << what;
    ASSERT_EQ(siz == 1 ? f.rdram8.size() : f.rdram.size(), size_t(N)) << what;
    ASSERT_TRUE(want.size() == N || want.size() == 2 * N) << what;
    const uint32_t screenAt = want.size() == 2 * N ? N : 0;
    uint32_t wrongRam = 0, wrongScreen = 0, checked = 0;
    for (uint32_t i = 0; i < N; ++i) {
        const std::array<uint8_t, 4>& p = want[i];
        const std::array<uint8_t, 4>& q = want[screenAt + i];
        const uint32_t ram = siz == 1 ? f.rdram8[i] : f.rdram[i];
        const uint32_t ramWant = siz == 1 ? p[0] : ((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | 1u;
        const std::array<uint8_t, 4> screenWant = siz == 1 ? std::array<uint8_t, 4>{q[0], q[0], q[0], q[0]} : q;
        checked += (p[3] != 0 ? 1 : 0) + (screen && q[3] != 0 ? 1 : 0);
        auto differs = [&](uint32_t got, uint32_t wanted, std::initializer_list<int> shifts, uint32_t mask) {
            int d = 0;
            for (int shift : shifts)
                d = std::max(d, std::abs(int((got >> shift) & mask) - int((wanted >> shift) & mask)));
            return d > levels;
        };
        const bool ramDiffers = siz == 1 ? differs(ram, ramWant, {0}, 0xFF)
                                         : ((ram ^ ramWant) & 1) != 0 || differs(ram, ramWant, {11, 6, 1}, 31);
        if (p[3] != 0 && ramDiffers && wrongRam++ < 4) {
            ADD_FAILURE() << what << ": RDRAM pixel (" << i % AreaW << ", " << i / AreaW << ") is 0x" << std::hex << ram
                          << ", the RDP gives 0x" << ramWant;
        }
        const std::array<uint8_t, 4>& g = f.screen[i];
        bool screenDiffers = false;
        for (int c = 0; c < 4; ++c) screenDiffers = screenDiffers || std::abs(int(g[c]) - int(screenWant[c])) > levels;
        if (screen && q[3] != 0 && screenDiffers && wrongScreen++ < 4) {
            ADD_FAILURE() << what << ": screen pixel (" << i % AreaW << ", " << i / AreaW << ") is " << int(g[0]) << ","
                          << int(g[1]) << "," << int(g[2]) << "," << int(g[3]) << ", the RDP gives "
                          << int(screenWant[0]) << "," << int(screenWant[1]) << "," << int(screenWant[2]) << ","
                          << int(screenWant[3]);
        }
    }
    EXPECT_GT(checked, 0u) << what;
    EXPECT_EQ(wrongRam, 0u) << what;
    EXPECT_EQ(wrongScreen, 0u) << what;
}

inline Picture backgroundPicture() { return Picture(AreaW * AreaH, decode5551(Background)); }

// The 16 x 16 texture of the sampling pictures: each channel a 5-bit value of {0..3, 16..19}, red
// from s, green from t and blue from the halves of both, so every texel differs. Their 8-bit forms
// are all multiples of 4, which keeps the three-point filter exact at fractions that are
// multiples of 8/32.
inline uint16_t samplingTexel(uint32_t s, uint32_t t) {
    auto level = [](uint32_t k) { return (k & 3u) | ((k & 4u) << 2); };
    const uint32_t halves = ((s >> 3) & 1) | (((t >> 3) & 1) << 1);
    return uint16_t((level(s & 7) << 11) | (level(t & 7) << 6) | (halves << 1) | 1u);
}

} // namespace Prism::rdp_lists
