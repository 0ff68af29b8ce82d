// Raw RDP command lists of our own, run through the interpreter's RDP stream walk and the full
// sync with rendering to RDRAM on: the first frame's RDRAM bytes (drawn on the display-list
// thread by the pair renderer) and the screen path's render target (the handed-over workload
// drawn by the workload side) are compared with what the RDP's own rules give. The expected
// pixels are worked out here from those rules, never taken from the renderer.
#include "prism/application.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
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

using namespace Prism;

namespace {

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
uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
std::array<uint8_t, 4> decode5551(uint16_t p) {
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
    void blendColor(uint32_t c) { cmd(0x39u << 24, c); }
    void depthImage(uint32_t address) { cmd(0x3Eu << 24, address); }
    void primDepth(uint32_t z) { cmd(0x2Eu << 24, z << 16); }
};

// Combiner words whose both cycles give (0 - 0) x 0 + D for colour and alpha, D = `d` (1 texel 0,
// 3 primitive).
std::pair<uint32_t, uint32_t> combineD(uint32_t d) {
    const uint32_t w0 = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const uint32_t w1 = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (d << 15) | (7u << 12) | (d << 9) |
                        (d << 6) | (7u << 3) | d;
    return {w0, w1};
}

// A 16.16 value as the edge and attribute words hold it.
uint32_t fx(double v) { return uint32_t(int32_t(std::lround(v * 65536.0))); }
// A Y value as its signed 14-bit 11.2 field.
uint32_t y14(double v) { return uint32_t(int32_t(std::lround(v * 4.0))) & 0x3FFFu; }

// An edge-coefficient triangle: the major edge from (xh, yh) with slope dxhdy, the minor edge from
// (xm, yh) with dxmdy to ym, then from (xl, ym) with dxldy to yl.
std::vector<uint32_t> edges(uint32_t opcode, double yh, double ym, double yl, double xh, double dxhdy, double xm,
                            double dxmdy, double xl, double dxldy) {
    return {
        (opcode << 24) | y14(yl), (y14(ym) << 16) | y14(yh), fx(xl), fx(dxldy), fx(xh), fx(dxhdy), fx(xm), fx(dxmdy)};
}

// Two 16.16 values' integer halves, and their fraction halves, in one word.
uint32_t hi(double a, double b) { return (fx(a) & 0xFFFF0000u) | (fx(b) >> 16); }
uint32_t lo(double a, double b) { return (fx(a) << 16) | (fx(b) & 0xFFFFu); }

// A texture block: S, T, W with their x and edge slopes (the y slopes stay 0).
std::vector<uint32_t> textureBlock(double s, double t, double w, double dsdx, double dtdx, double dsde, double dtde) {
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

// A list beginning with the colour image and the background fill over the test area.
RdpList startList() {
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

    // Interprets a list whose last command is the full sync.
    void interpret(const RdpList& list) {
        std::memcpy(rdram.data() + ListAddress, list.words.data(), list.words.size() * 4);
        ::testing::internal::CaptureStderr();
        interp->processRDPLists(ListAddress, rdram.data() + ListAddress,
                                rdram.data() + ListAddress + list.words.size() * 4);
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
    WorkloadParams params;
    EmulatorConfiguration emulator;
    UserConfiguration user;
};

// Counts the pixels of both paths that differ from the reference (RDRAM exact; screen exact on
// the decoded colour), printing the first few.
void expectExact(const Frame& f, const Reference& ref, const std::string& what) {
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

// Pixels of both paths against a reference that may leave some pixels open (edges, where the
// RDP's coverage decides): `want` gives the expected pixel or nothing; `levels` is the tolerance
// in RDRAM's 5-bit levels and in the screen's 8-bit levels alike.
void expectPixels(const Frame& f, const std::function<std::optional<uint16_t>(uint32_t, uint32_t)>& want, int levels,
                  const std::string& what,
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

// Combiner words whose both cycles give colour D = `rgb` and alpha D = `alpha` (1 texel 0, 3
// primitive, 6 one).
std::pair<uint32_t, uint32_t> combineD(uint32_t rgb, uint32_t alpha) {
    const auto [w0, w1] = combineD(rgb);
    const uint32_t alphaD = (7u << 9) | 7u;
    return {w0, (w1 & ~alphaD) | (alpha << 9) | alpha};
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

// Reference pictures. A picture of the test area holds, for each pixel, the colour the RDP's
// combiner gives it (the screen path's target holds it, RDRAM its 5-bit form, or an 8-bit image
// its byte in red), or alpha 0 where the pixel is left open (an edge, whose coverage decides).
// Where the paths differ (the blender reads 16-bit memory as its top five bits, the screen's
// target its own colours), the RDRAM picture comes first and the screen's under it.
using Picture = std::vector<std::array<uint8_t, 4>>;

// The model's picture against its PNG beside this test. ZARN_UPDATE_REFERENCE=1 writes the
// model's picture as the PNG (look at it before committing); otherwise the model must give the
// PNG's pixels, so that neither changes unseen. The frames are compared with the PNG.
Picture referencePicture(const std::string& name, const Picture& model) {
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
void expectPicture(const Frame& f, const Picture& want, const std::string& what, uint8_t siz = 2, bool screen = true,
                   int levels = 0) {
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

Picture backgroundPicture() { return Picture(AreaW * AreaH, decode5551(Background)); }

// The 16 x 16 texture of the sampling pictures: each channel a 5-bit value of {0..3, 16..19}, red
// from s, green from t and blue from the halves of both, so every texel differs. Their 8-bit forms
// are all multiples of 4, which keeps the three-point filter exact at fractions that are
// multiples of 8/32.
uint16_t samplingTexel(uint32_t s, uint32_t t) {
    auto level = [](uint32_t k) { return (k & 3u) | ((k & 4u) << 2); };
    const uint32_t halves = ((s >> 3) & 1) | (((t >> 3) & 1) << 1);
    return uint16_t((level(s & 7) << 11) | (level(t & 7) << 6) | (halves << 1) | 1u);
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

// The blender's selectors for both cycles: P, A, M and B (other mode L bits 16-31), with force
// blend (bit 14) and the image read (bit 6).
constexpr uint32_t ForceBlend = 0x4000u, ImageRead = 0x40u;
uint32_t blendWord(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 30) | (p << 28) | (a << 26) | (a << 24) | (m << 22) | (m << 20) | (b << 18) | (b << 16);
}

constexpr uint16_t rgb5551(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << 11) | (g << 6) | (b << 1) | 1u);
}

// A 16-bit pixel as the blender reads it from memory: each channel's five bits at the top of a
// byte.
std::array<uint8_t, 4> memory5551(uint16_t p) {
    return {uint8_t((p >> 8) & 0xF8), uint8_t((p >> 3) & 0xF8), uint8_t((p << 2) & 0xF8), 255};
}

// The blender with B = 1 - A: P weighed by the alpha's top five bits a, M by 32 - a, in 32nds.
std::array<uint8_t, 4> blend5(const std::array<uint8_t, 4>& p, const std::array<uint8_t, 4>& m, uint32_t alpha) {
    const uint32_t a = alpha >> 3;
    std::array<uint8_t, 4> c{0, 0, 0, 255};
    for (int k = 0; k < 3; ++k) c[k] = uint8_t((p[k] * a + m[k] * (32 - a)) >> 5);
    return c;
}

// A blend ramp over memory: the fog colour P at fog alphas 0 to 0xF8 in steps of 8, then 0xFF
// (columns 0-32), over four bands of memory colours M, B = 1 - A, dithers off. RDRAM takes the
// result's top five bits, the blender there reading memory as its top five bits; the screen
// path's target its 8-bit result over its own colours. At resolution scales 1 and 2.
TEST_F(RdpListTest, TheBlenderWeighsInThirtySecondsOfTheAlphasTopFiveBits) {
    const std::array<uint8_t, 4> fog{200, 96, 20, 255};
    const uint16_t bands[4] = {rgb5551(31, 0, 15), rgb5551(0, 31, 8), rgb5551(16, 8, 31), rgb5551(5, 20, 27)};
    constexpr uint32_t Columns = 33;
    auto alpha = [](uint32_t x) { return std::min(8 * x, 255u); };
    RdpList l = startList();
    l.otherMode(FillMode, 0);
    for (uint32_t b = 0; b < 4; ++b) {
        l.fillColor(bands[b] * 0x10001u);
        l.fillRect(0, 10 * b * 4, (AreaW - 1) * 4, (10 * b + 9) * 4);
    }
    l.pipeSync();
    l.otherMode(OneCycle, blendWord(3, 1, 1, 0) | ForceBlend | ImageRead);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    for (uint32_t x = 0; x < Columns; ++x) {
        l.fogColor((uint32_t(fog[0]) << 24) | (uint32_t(fog[1]) << 16) | (uint32_t(fog[2]) << 8) | alpha(x));
        l.fillRect(x * 4, 0, (x + 1) * 4, AreaH * 4);
    }
    l.fullSync();
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint16_t m = bands[y / 10];
            const uint32_t i = y * AreaW + x;
            model[i] = x < Columns ? blend5(fog, memory5551(m), alpha(x)) : decode5551(m);
            model[AreaW * AreaH + i] = x < Columns ? blend5(fog, decode5551(m), alpha(x)) : decode5551(m);
        }
    }
    const Picture want = referencePicture("rdp_blend_ramp.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "blend ramp at scale " + std::to_string(int(scale)), 2, true, 1);
    }
}

// The tile unit clamps first, then masks: a tile mirrored and clamped in S with mask 8 and size
// 32, clamped in T with mask 16 and size 24, drawn by a rectangle from (S, T) = (-16, -8) a texel
// a pixel. S is held to 0-31 and mirrored every 8 texels (so past 31 it shows texel 0, 31's
// mirror); T is held to 0-23 and wraps at 16 (rows 16-23 show 0-7, and row 7 below). At
// resolution scales 1 and 2.
TEST_F(RdpListTest, TheTileUnitClampsToTheTilesSizeBeforeItsMaskWrapsOrMirrors) {
    plantTexture(samplingTexel);
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [c0, c1] = combineD(1);
    l.combine(c0, c1);
    l.texture16(TextureAddress);
    l.pipeSync();
    l.tileModes(0, 4, 0, 2, 4, 3, 3);
    l.tileSize(0, 0, 0, 31 * 4, 23 * 4);
    l.texRect(0, 0, AreaW * 4, AreaH * 4, -16 * 32, -8 * 32, 1024, 1024);
    l.fullSync();
    auto unit = [](int32_t v, int32_t last, int32_t mask, bool mirror) {
        v = std::clamp(v, 0, last);
        const int32_t i = v & (mask - 1);
        return mirror && (v & mask) != 0 ? mask - 1 - i : i;
    };
    Picture model(AreaW * AreaH);
    for (int32_t y = 0; y < int32_t(AreaH); ++y) {
        for (int32_t x = 0; x < int32_t(AreaW); ++x) {
            const int32_t s = unit(x - 16, 31, 8, true), t = unit(y - 8, 23, 16, false);
            model[y * AreaW + x] = decode5551(samplingTexel(uint32_t(s), uint32_t(t)));
        }
    }
    ASSERT_EQ(unit(40, 31, 8, true), 0);
    ASSERT_EQ(unit(30, 23, 16, false), 7);
    const Picture want = referencePicture("rdp_tile_clamp_mirror.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "clamp and mirror at scale " + std::to_string(int(scale)));
    }
}

// A depth image half drawn as a colour image: fills write the words of its left half (near above
// line 20, far below), its right half keeps what RDRAM holds (far above, near below). A rectangle
// at primitive depth 0x4000 compared with it draws where the image is far: the left half's lower
// part and the right half's upper part. At resolution scales 1 and 2.
TEST_F(RdpListTest, ADepthImagePartlyDrawnAsColourKeepsItsOtherPixels) {
    constexpr uint32_t DepthAddress = 0x180000, Far = 0xFFFC, Near = 0x0000;
    constexpr uint32_t Prim = 0xF84008FFu, DepthCompare = 0x10u, PrimitiveDepth = 0x4u;
    const std::array<uint8_t, 4> prim{0xF8, 0x40, 0x08, 255};
    RdpList l = startList();
    l.colorImage(DepthAddress);
    l.fillColor(Near * 0x10001u);
    l.fillRect(0, 0, 31 * 4, 19 * 4);
    l.fillColor(Far * 0x10001u);
    l.fillRect(0, 20 * 4, 31 * 4, (AreaH - 1) * 4);
    l.pipeSync();
    l.colorImage(ImageAddress);
    l.depthImage(DepthAddress);
    l.otherMode(OneCycle, DepthCompare | PrimitiveDepth);
    l.primDepth(0x4000);
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.primColor(Prim);
    l.fillRect(0, 0, AreaW * 4, AreaH * 4);
    l.fullSync();
    Picture model(AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const bool far = (x < 32) == (y >= 20);
            model[y * AreaW + x] = far ? prim : decode5551(Background);
        }
    }
    const Picture want = referencePicture("rdp_depth_half_colour.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        for (uint32_t y = 0; y < AreaH; ++y) {
            for (uint32_t x = 0; x < ImageWidth; ++x) {
                const uint16_t z = x < 32 ? 0x5555 : (y < 20 ? Far : Near);
                put16(DepthAddress + (y * ImageWidth + x) * 2, z);
            }
        }
        expectPicture(run(l), want, "depth at scale " + std::to_string(int(scale)), 2, false);
    }
}

// Coverage times alpha (other mode L bit 12) as the blender's alpha (bit 13): full coverage
// times the primitive's alpha keeps all its eight bits, so the alpha compare against the blend
// colour's 0x80 (lines 0-19) passes from alpha 0x80 on, and the blender weighs the primitive by
// that alpha's top five bits over memory. Without the compare (lines 20-39) a pixel of alpha
// under 32 keeps no coverage and is not drawn. Column x has alpha 4x. At scales 1 and 2.
TEST_F(RdpListTest, CoverageTimesAlphaKeepsTheAlphasEightBits) {
    constexpr uint32_t CoverageTimesAlpha = 0x1000u, AlphaAsCoverage = 0x2000u, AlphaCompare = 1u;
    const std::array<uint8_t, 4> prim{224, 96, 48, 255};
    RdpList l = startList();
    const auto [c0, c1] = combineD(3);
    l.combine(c0, c1);
    l.blendColor(0x80);
    const uint32_t blend = blendWord(0, 0, 1, 0) | ForceBlend | ImageRead | CoverageTimesAlpha | AlphaAsCoverage;
    for (uint32_t half = 0; half < 2; ++half) {
        l.pipeSync();
        l.otherMode(OneCycle, blend | (half == 0 ? AlphaCompare : 0u));
        for (uint32_t x = 0; x < AreaW; ++x) {
            l.primColor(0xE0603000u | (4 * x));
            l.fillRect(x * 4, 20 * half * 4, (x + 1) * 4, 20 * (half + 1) * 4);
        }
    }
    l.fullSync();
    Picture model(2 * AreaW * AreaH);
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t i = y * AreaW + x, alpha = 4 * x;
            const bool drawn = y < 20 ? alpha >= 0x80 : alpha >= 32;
            model[i] = drawn ? blend5(prim, memory5551(Background), alpha) : decode5551(Background);
            model[AreaW * AreaH + i] = drawn ? blend5(prim, decode5551(Background), alpha) : decode5551(Background);
        }
    }
    const Picture want = referencePicture("rdp_coverage_times_alpha.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "coverage times alpha at scale " + std::to_string(int(scale)), 2, true, 1);
    }
}

// Combiner words from the eight selectors of each cycle (colour a, b, c, d; alpha a, b, c, d).
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
std::pair<uint32_t, uint32_t> combineCycles(const Cycle& c0, const Cycle& c1) {
    const uint32_t high = (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ac << 9) | (c1.a << 5) | c1.c;
    const uint32_t low = (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ac << 18) | (c0.d << 15) | (c0.ab << 12) |
                         (c0.ad << 9) | (c1.d << 6) | (c1.ab << 3) | c1.ad;
    return {high, low};
}

// Texture LOD (other mode H bit 16) in two cycles, TEXEL0 and TEXEL1 mixed by the LOD fraction,
// over four levels in tiles 0-3 of one colour each (their channels of 0-3 and 16-19, so the mix
// is exact). A triangle of level field 3 whose S and T step d texels a pixel and a line has the
// LOD 32 d: level l is its power of two above 32, the fraction ((32 d << 3) >> l) & 0xFF, the
// tiles l and l + 1; from the last level on, that level. Densities 1-12 in cells of 16 x 10, each
// the triangle of its upper-left corner, right side and left side; pixels more than a pixel
// inside are checked, those more than a pixel outside keep the background. At scales 1 and 2.
TEST_F(RdpListTest, TextureLodMixesTheLevelsOfTheTexelDensity) {
    constexpr uint32_t TwoCycle = 1u << 20, TextureLod = 1u << 16;
    const uint32_t levelR[4] = {0, 16, 3, 19}, levelG[4] = {19, 3, 16, 0}, levelB[4] = {1, 17, 2, 18};
    RdpList l = startList();
    for (uint32_t k = 0; k < 4; ++k) {
        const uint16_t c = rgb5551(levelR[k], levelG[k], levelB[k]);
        for (uint32_t i = 0; i < 16; ++i) put16(TextureAddress + 0x1000 * k + 2 * i, c);
        l.textureImage(0, 2, 4, TextureAddress + 0x1000 * k);
        l.tile(7, 0, 2, 1, 16 * k);
        l.loadSync();
        l.loadTile(7, 0, 0, 3 * 4, 3 * 4);
        l.pipeSync();
        l.tile(k, 0, 2, 1, 16 * k);
        l.tileSize(k, 0, 0, 3 * 4, 3 * 4);
    }
    l.otherMode(TwoCycle | TextureLod | 0xF0u, 0);
    // (TEXEL1 - TEXEL0) x LOD fraction + TEXEL0, alpha 1; then the combined colour.
    const auto [c0, c1] = combineCycles({2, 1, 13, 1, 7, 7, 7, 6}, {15, 15, 31, 0, 7, 7, 7, 0});
    l.combine(c0, c1);
    for (uint32_t k = 0; k < 12; ++k) {
        const double x0 = 16.0 * (k % 4), y0 = 10.0 * (k / 4), d = 32.0 * (k + 1);
        std::vector<uint32_t> tri = edges(0x0A, y0, y0, y0 + 10.0, x0, 0.0, x0 + 16.0, 0.0, x0 + 16.0, -1.6);
        tri[0] |= 3u << 19;
        l.append(tri);
        l.append(textureBlock(0.0, 0.0, 0.0, d, 0.0, 0.0, d));
    }
    l.fullSync();
    auto mixed = [&](uint32_t d) {
        const uint32_t lod = 32 * d;
        uint32_t level = 0;
        while ((lod >> (level + 6)) != 0) ++level;
        const uint32_t t0 = std::min(level, 3u), t1 = std::min(level + 1, 3u);
        const uint32_t fraction = level >= 3 ? 255 : ((lod << 3) >> level) & 0xFF;
        const auto a = decode5551(rgb5551(levelR[t0], levelG[t0], levelB[t0]));
        const auto b = decode5551(rgb5551(levelR[t1], levelG[t1], levelB[t1]));
        std::array<uint8_t, 4> c{0, 0, 0, 255};
        for (int k = 0; k < 3; ++k)
            c[k] = uint8_t(((int32_t(b[k]) - a[k]) * int32_t(fraction) + 0x80 + (a[k] << 8)) >> 8);
        return c;
    };
    auto right = [](double y) { return 16.0 - 1.6 * y; };
    Picture model(AreaW * AreaH, decode5551(Background));
    for (uint32_t k = 0; k < 12; ++k) {
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                std::array<uint8_t, 4>& p = model[(10 * (k / 4) + y) * AreaW + 16 * (k % 4) + x];
                if (x + 2.0 <= right(y + 1.0))
                    p = mixed(k + 1);
                else if (x < right(y) + 1.0)
                    p = {0, 0, 0, 0};
            }
        }
    }
    const Picture want = referencePicture("rdp_texture_lod.png", model);
    for (float scale : {1.0f, 2.0f}) {
        params.resolutionScale[0] = params.resolutionScale[1] = scale;
        expectPicture(run(l), want, "texture LOD at scale " + std::to_string(int(scale)));
    }
}

// A shade block: R, G, B, A with their x and edge slopes (the y slopes stay 0).
std::vector<uint32_t> shadeBlock(const std::array<double, 4>& c, const std::array<double, 4>& dx,
                                 const std::array<double, 4>& de) {
    std::vector<uint32_t> b(16, 0);
    b[0] = hi(c[0], c[1]);
    b[1] = hi(c[2], c[3]);
    b[2] = hi(dx[0], dx[1]);
    b[3] = hi(dx[2], dx[3]);
    b[4] = lo(c[0], c[1]);
    b[5] = lo(c[2], c[3]);
    b[6] = lo(dx[0], dx[1]);
    b[7] = lo(dx[2], dx[3]);
    b[8] = hi(de[0], de[1]);
    b[9] = hi(de[2], de[3]);
    b[12] = lo(de[0], de[1]);
    b[13] = lo(de[2], de[3]);
    return b;
}

// Triangle attributes in the RDP's 16.16 steps: from their value at the major edge (here
// vertical, at a whole pixel) on the first line, by the edge slope a line and the x slope a
// pixel, cut to their integer part. A Gouraud triangle (0, 0), (30, 20), (0, 40) of slopes that
// no binary fraction holds; and, from x 32, a textured one whose T steps 699050 / 65536 (a third
// of a texel, less 2 / 65536) a line, so that lines 3, 6, 9 ... stay a 65536th short of the next
// texel row. Pixels more than a pixel inside are checked, those more than a pixel outside keep
// the background. At scale 1, where the target's pixels are the RDP's.
TEST_F(RdpListTest, TriangleAttributesStepInTheRdpsFixedPoint) {
    plantTexture(samplingTexel);
    const std::array<double, 4> base{10.0, 200.0, 40.0, 255.0}, dx{2.333333, -1.7, 4.05, 0.0}, de{3.1, -2.9, 0.55, 0.0};
    constexpr uint32_t DtDe = 699050;
    RdpList l = startList();
    l.otherMode(OneCycle, 0);
    const auto [s0, s1] = combineD(4);
    l.combine(s0, s1);
    l.append(edges(0x0C, 0.0, 20.0, 40.0, 0.0, 0.0, 0.0, 1.5, 30.0, -1.5));
    l.append(shadeBlock(base, dx, de));
    l.pipeSync();
    const auto [t0, t1] = combineD(1);
    l.combine(t0, t1);
    l.texture16(TextureAddress);
    l.append(edges(0x0A, 0.0, 20.0, 40.0, 32.0, 0.0, 32.0, 1.5, 62.0, -1.5));
    l.append(textureBlock(0.0, 0.0, 0.0, 32.0, 0.0, 0.0, DtDe / 65536.0));
    l.fullSync();
    auto right = [](double y) { return y < 20.0 ? 1.5 * y : 30.0 - 1.5 * (y - 20.0); };
    auto cover = [&](uint32_t x, uint32_t y) {
        const double lo = std::min(right(y), right(y + 1.0)), hi = std::max(right(y), right(y + 1.0));
        return x + 2.0 <= lo ? 1 : (x >= hi + 1.0 ? 0 : -1);
    };
    Picture model(AreaW * AreaH, decode5551(Background));
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            std::array<uint8_t, 4>& g = model[y * AreaW + x];
            std::array<uint8_t, 4>& t = model[y * AreaW + 32 + x];
            const int c = cover(x, y);
            if (c < 0) g = t = {0, 0, 0, 0};
            if (c != 1) continue;
            for (int k = 0; k < 4; ++k) {
                const int64_t v =
                    int64_t(int32_t(fx(base[k]))) + int64_t(int32_t(fx(de[k]))) * y + int64_t(int32_t(fx(dx[k]))) * x;
                g[k] = uint8_t(v >> 16);
            }
            const uint32_t row = ((uint64_t(DtDe) * y) >> 16) >> 5;
            t = decode5551(samplingTexel(x, row));
        }
    }
    ASSERT_EQ(((uint64_t(DtDe) * 3) >> 16) >> 5, 0u);
    expectPicture(run(l), referencePicture("rdp_triangle_attributes.png", model), "triangle attributes");
}

// Dithers: the RDP's colour dither rounds a channel up to the next 5-bit level where its low
// three bits exceed the pattern's value m (magic square or Bayer), (c + 7 - m) >> 3; fills and
// copies write their words as they are whatever the dither bits say. Lines 0-19 under the magic
// square, 20-39 under the Bayer pattern: fills (columns 0-15), a copy of the 16 x 16 texture
// (16-31, 16 lines) and a primitive colour of low bits 3, 5 and 7 (32-63), which the screen path
// keeps at its 8 bits.
TEST_F(RdpListTest, FillsAndCopiesAreNotDithered) {
    constexpr uint32_t CopyMode = 2u << 20, NoAlphaDither = 3u << 4;
    constexpr uint32_t Fill = (uint32_t(rgb5551(17, 3, 24)) << 16) | rgb5551(5, 29, 7);
    constexpr uint32_t Prim = 0x838587FFu;
    const uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    plantTexture(samplingTexel);
    RdpList l = startList();
    l.texture16(TextureAddress);
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t dither = (half << 6) | NoAlphaDither, top = 20 * half;
        l.pipeSync();
        l.otherMode(FillMode | dither, 0);
        l.fillColor(Fill);
        l.fillRect(0, top * 4, 15 * 4, (top + 19) * 4);
        l.pipeSync();
        l.otherMode(CopyMode | dither, 0);
        l.texRect(16 * 4, top * 4, 31 * 4, (top + 15) * 4, 0, 0, 4096, 1024);
        l.pipeSync();
        l.otherMode(dither, 0);
        const auto [c0, c1] = combineD(3);
        l.combine(c0, c1);
        l.primColor(Prim);
        l.fillRect(32 * 4, top * 4, AreaW * 4, (top + 20) * 4);
    }
    l.fullSync();
    Picture model(2 * AreaW * AreaH, decode5551(Background));
    const std::array<uint8_t, 4> prim{0x83, 0x85, 0x87, 255};
    for (uint32_t y = 0; y < AreaH; ++y) {
        for (uint32_t x = 0; x < AreaW; ++x) {
            const uint32_t i = y * AreaW + x, line = y % 20;
            std::array<uint8_t, 4> ram = decode5551(Background), screen = ram;
            if (x < 16) {
                ram = screen = decode5551(uint16_t((x & 1) == 0 ? Fill >> 16 : Fill));
            } else if (x < 32 && line < 16) {
                ram = screen = decode5551(samplingTexel(x - 16, line));
            } else if (x >= 32) {
                const uint32_t m = (y < 20 ? magic : bayer)[(y & 3) * 4 + (x & 3)];
                for (int k = 0; k < 3; ++k) ram[k] = uint8_t(std::min((prim[k] + 7 - m) >> 3, 31u) << 3);
                screen = prim;
            }
            model[i] = ram;
            model[AreaW * AreaH + i] = screen;
        }
    }
    expectPicture(run(l), referencePicture("rdp_dither_fills_copies.png", model), "dithers");
}
} // namespace
