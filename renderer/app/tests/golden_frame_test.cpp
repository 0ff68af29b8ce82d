// A whole frame end to end: an F3DEX2 display list in RDRAM (depth and colour clears, a shaded
// triangle and a textured quad, both in perspective and crossing in depth) runs through the
// interpreter and the full sync, is handed over, rendered by the workload side and read back.
// The picture is compared with golden_frame.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference (then look at it before committing).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "dl_fixture.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "frame_renderer.hpp"
#include "prism/dl/gbi.hpp"
#include "prism/draw/framebuffer_renderer.hpp"
#include "textures/replacement_database.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"
#include "vulkan_fixture.hpp"
#include "zarn_test/child_process.hpp"

namespace Prism {
namespace {

constexpr uint32_t W = 64, H = 48;
constexpr uint32_t ColorAddress = 0x80000, DepthAddress = 0x90000;
constexpr uint32_t ListAddress = 0x1000, VertexAddress = 0x3000, ProjectionAddress = 0x3400, ModelAddress = 0x3480,
                   ViewportAddress = 0x3500, TextureAddress = 0x4000;

// Colour-combiner words of one cycle repeated in both: (A - B) * C + D for colour and alpha.
std::pair<uint32_t, uint32_t> combineBoth(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab,
                                          uint32_t ac, uint32_t ad) {
    const uint32_t w0 = 0xFC000000 | (a << 20) | (c << 15) | (aa << 12) | (ac << 9) | (a << 5) | c;
    const uint32_t w1 = (b << 28) | (b << 24) | (aa << 21) | (ac << 18) | (d << 15) | (ab << 12) | (ad << 9) |
                        (d << 6) | (ab << 3) | ad;
    return {w0, w1};
}

uint32_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return (r << 11) | (g << 6) | (b << 1) | 1; }

// Writes the scene into the rig's RDRAM.
void writeScene(dl_test::Rig& rig) {
    // An 8 x 8 texture of 2 x 2 squares, red and yellow.
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const bool odd = ((x / 2) + (y / 2)) % 2 != 0;
            rig.half(TextureAddress + (y * 8 + x) * 2, uint16_t(odd ? rgba5551(31, 31, 0) : rgba5551(31, 4, 2)));
        }
    }
    // Perspective: 60 degrees vertically, near 10, far 1000, for row vectors.
    const float f = 1.0f / std::tan(3.14159265f / 6.0f), aspect = float(W) / float(H), n = 10.0f, fa = 1000.0f;
    const float projection[4][4] = {
        {f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, (n + fa) / (n - fa), -1}, {0, 0, 2 * n * fa / (n - fa), 0}};
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    rig.fixedMatrix(ProjectionAddress, projection);
    rig.fixedMatrix(ModelAddress, identity);
    rig.viewport(ViewportAddress, int16_t(W * 2), int16_t(H * 2), 0x1FF, int16_t(W * 2), int16_t(H * 2), 0x1FF);
    // A shaded triangle leaning back, and a quad turned about the vertical axis that cuts it.
    rig.vertex(VertexAddress + 0 * 16, -140, 120, -180, 0, 0, 255, 40, 40, 255);
    rig.vertex(VertexAddress + 1 * 16, 150, 60, -260, 0, 0, 40, 255, 40, 255);
    rig.vertex(VertexAddress + 2 * 16, -30, -150, -420, 0, 0, 40, 80, 255, 255);
    rig.vertex(VertexAddress + 3 * 16, -110, 70, -200, 0, 0, 255, 255, 255, 255);
    rig.vertex(VertexAddress + 4 * 16, 70, 70, -330, 16 << 5, 0, 255, 255, 255, 255);
    rig.vertex(VertexAddress + 5 * 16, 70, -70, -330, 16 << 5, 16 << 5, 255, 255, 255, 255);
    rig.vertex(VertexAddress + 6 * 16, -110, -70, -200, 0, 16 << 5, 255, 255, 255, 255);

    const auto shade = combineBoth(15, 15, 31, 4, 7, 7, 7, 4);
    const auto texel = combineBoth(15, 15, 31, 1, 7, 7, 7, 1);
    auto tri = [](uint32_t a, uint32_t b, uint32_t c) {
        return std::pair<uint32_t, uint32_t>{0x05000000 | (a << 17) | (b << 9) | (c << 1), 0};
    };
    // Fill mode for the clears; one cycle, perspective texturing and no dither for the 3-D draws.
    const uint32_t fill = 3u << 20, oneCycle = (1u << 19) | 0xF0, depthModes = 0x30; // compare and update
    const std::pair<uint32_t, uint32_t> list[] = {
        // Depth clear, then colour clear.
        {0xFF100000 | (W - 1), DepthAddress},
        {0xE3000000 | 31, fill},
        {0xED000000, ((W * 4) << 12) | (H * 4)},
        {0xF7000000, 0xFFFCFFFC},
        {0xF6000000 | (((W - 1) * 4) << 12) | ((H - 1) * 4), 0},
        {0xFF100000 | (W - 1), ColorAddress},
        {0xF7000000, (rgba5551(4, 6, 12) << 16) | rgba5551(4, 6, 12)},
        {0xF6000000 | (((W - 1) * 4) << 12) | ((H - 1) * 4), 0},
        {0xFE000000, DepthAddress},
        // 3-D state.
        {0xE3000000 | 31, oneCycle},
        {0xE2000000 | 31, depthModes},
        {0xD9000000, 0x00200005}, // z-buffer, shade, smooth shading
        {0xDC080008, ViewportAddress},
        {0xDA380007, ProjectionAddress},
        {0xDA380003, ModelAddress},
        // The texture scale applies when vertices load.
        {0xD7000002, 0xFFFFFFFF},
        {0x01000000 | (7 << 12) | (7 << 1), VertexAddress},
        {shade.first, shade.second},
        tri(0, 1, 2),
        // The texture: one block load into TMEM, then tile 0 over it (8 x 8, wrapping).
        {0xFD100000 | 7, TextureAddress},
        {0xF5100000, 0x07000000},
        {0xF3000000, 0x07000000 | (63u << 12) | 1024},
        {0xF5100000 | (2 << 9), (3u << 14) | (3u << 4)},
        {0xF2000000, (7u * 4 << 12) | (7u * 4)},
        {texel.first, texel.second},
        tri(3, 4, 5),
        tri(3, 5, 6),
        {0xE9000000, 0},
        {0xDF000000, 0},
    };
    uint32_t at = ListAddress;
    for (auto [w0, w1] : list) {
        rig.cmd(at, w0, w1);
        at += 8;
    }
}

class GoldenFrameTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure() || renderDevice == nullptr) return;
        frames = std::make_unique<testing::FrameRenderer>(renderDevice);
    }

    void TearDown() override {
        frames.reset();
        VulkanTest::TearDown();
    }

    // Runs the scene's list and renders the handed-over workload; the colour image's RGBA rows.
    std::vector<uint8_t> renderScene(dl_test::Rig& rig) {
        testing::RenderRequest request;
        request.rdram = rig.ram.data();
        request.rdramSize = uint32_t(rig.ram.size());
        request.listAddress = ListAddress;
        request.colorAddress = ColorAddress;
        request.width = W;
        request.height = H;
        std::vector<uint8_t> pixels = frames->render(request);
        handed = frames->lastWorkload();
        return pixels;
    }

    std::unique_ptr<testing::FrameRenderer> frames;
    Workload handed;
};

} // namespace

TEST_F(GoldenFrameTest, ASyntheticSceneMatchesItsReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    dl_test::Rig rig;
    writeScene(rig);
    const std::vector<uint8_t> pixels = renderScene(rig);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);

    // The frame reached the GPU as the list built it: three pairs' worth of draws in one
    // workload, the 3-D calls with face indices, the quad's tile hashed from TMEM.
    uint32_t calls3D = 0, textured = 0;
    for (const FramebufferPair& pair : handed.framebufferPairs) {
        for (uint32_t p = 0; p < pair.projectionCount; ++p) {
            if (pair.projections[p].type != ProjectionPerspective) continue;
            for (const DrawCall& c : pair.projections[p].drawCalls) {
                ++calls3D;
                textured += c.tileCount;
            }
        }
    }
    EXPECT_EQ(calls3D, 2u);
    EXPECT_EQ(textured, 1u);
    ASSERT_EQ(handed.drawCallTiles.size(), 1u);
    EXPECT_NE(handed.drawCallTiles[0].hash, 0u);
    uint32_t slot = ~0u;
    EXPECT_TRUE(frames->textureCache().useTexture(handed.drawCallTiles[0].hash, 1, slot));

    EXPECT_TRUE(testing::matchesReference(pixels, W, H, testing::sourcePath("renderer/app/tests/golden_frame.png")));
}

} // namespace Prism

namespace Prism {

// A pack of our own making names the quad's texture by its hash: the frame then shows the pack's
// picture where the texture was, and the original again once the pack is cleared.
TEST_F(GoldenFrameTest, APackReplacesTheTextureInTheFrameAndClearingItBringsTheOriginalBack) {
    if (renderDevice == nullptr) GTEST_SKIP();
    auto frame = [&] {
        dl_test::Rig rig;
        writeScene(rig);
        return renderScene(rig);
    };
    const std::vector<uint8_t> original = frame();
    ASSERT_EQ(original.size(), size_t(W) * H * 4);
    ASSERT_EQ(handed.drawCallTiles.size(), 1u);
    const uint64_t hash = handed.drawCallTiles[0].hash;

    // A 16 x 16 cyan picture, twice the texture's size.
    namespace fs = std::filesystem;
    const fs::path pack = fs::temp_directory_path() / ("golden_pack_" + std::to_string(::getpid()));
    fs::create_directories(pack / "quad");
    const std::vector<uint8_t> cyan = [] {
        std::vector<uint8_t> v;
        for (int i = 0; i < 16 * 16; ++i) v.insert(v.end(), {0, 255, 255, 255});
        return v;
    }();
    ASSERT_TRUE(Prism::testing::writePng((pack / "quad" / "checker.png").string(), cyan, 16, 16));
    ReplacementDatabase database;
    ReplacementTexture entry;
    entry.path = "quad/checker";
    entry.hashes.prism = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Stall;
    database.addReplacement(entry);
    std::ofstream(pack / ReplacementDatabaseFilename) << writeReplacementDatabase(database);
    ASSERT_TRUE(frames->textureCache().loadReplacements({{pack, ""}}));
    ASSERT_TRUE(frames->textureCache().hasReplacement(hash));
    // The texture is already cached: its picture is checked and loaded by the upload thread while
    // frames go on, so wait (bounded) until the slot shows it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        uint32_t slot = 0;
        float2 scale;
        std::array<float, 3> dimensions;
        bool shown = false, mipmaps = false, halfShift = false;
        frames->textureCache().useTexture(hash, 1, slot, scale, dimensions, shown, mipmaps, halfShift);
        if (shown) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pack's picture never reached the slot";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<uint8_t> replaced = frame();
    ASSERT_EQ(replaced.size(), original.size());

    // Texel colours of the checker as the target holds them (5 bits widened to 8).
    auto widen = [](uint32_t v) { return int((v << 3) | (v >> 2)); };
    auto near = [](const uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    };
    uint32_t texturePixels = 0, shownAsPicture = 0, otherChanged = 0;
    for (size_t i = 0; i < original.size(); i += 4) {
        const uint8_t* o = original.data() + i;
        const bool texel = near(o, widen(31), widen(4), widen(2)) || near(o, widen(31), widen(31), 0);
        if (texel) {
            ++texturePixels;
            shownAsPicture += near(replaced.data() + i, 0, 255, 255) ? 1 : 0;
        } else {
            otherChanged += std::memcmp(o, replaced.data() + i, 4) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(texturePixels, 300u);
    EXPECT_EQ(shownAsPicture, texturePixels);
    EXPECT_EQ(otherChanged, 0u);

    frames->textureCache().clearReplacements();
    EXPECT_EQ(frame(), original);
    fs::remove_all(pack);
}

} // namespace Prism

namespace Prism {

namespace {

std::atomic<uint32_t> layerMessages{0};

VKAPI_ATTR VkBool32 VKAPI_CALL printMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    if ((severity &
         (VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)) != 0) {
        ++layerMessages;
        std::fprintf(stderr, "[layer] %s\n",
                     data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no message)");
    }
    return VK_FALSE;
}

} // namespace

// The program's first frames: drawn as soon as the renderer is set up, while the uber pipelines
// are still building on several threads and the shader cache's threads compile the frame's keys,
// the driver rasterising on several threads, under the validation layer with its synchronization
// validation. Every frame must match the reference, with no draw left without a pipeline and no
// message from the layer. Its own process: the driver's thread count and the layer's settings
// are read from the environment when the instance is made.
TEST(GoldenFrameFirstFrames, DrawnWhileTheShaderThreadsBuildTheyMatchTheReferenceUnderSyncValidation) {
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([] {
        setenv("LP_NUM_THREADS", "4", 0); // a count given outside stands
        // Within command buffers and between submissions (the list's separator is ':' here).
        setenv("VK_LAYER_ENABLES",
               "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT:"
               "VALIDATION_CHECK_ENABLE_SYNCHRONIZATION_VALIDATION_QUEUE_SUBMIT",
               1);
        facet::VulkanInterfaceOptions options;
        options.layers.push_back("VK_LAYER_KHRONOS_validation");
        options.extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        options.debugCallback = printMessage;
        auto renderInterface = std::make_unique<facet::VulkanInterface>(options);
        std::unique_ptr<facet::RenderDevice> device =
            renderInterface->instance != VK_NULL_HANDLE ? renderInterface->createDevice("") : nullptr;
        if (device == nullptr) _exit(77);
        uint32_t wrongFrames = 0;
        // First as the program starts (the frame submission waits for the uber set), then with
        // the uber set built beforehand, so that the first frames take it while the frame's keys
        // compile and the specialised pipelines come in between frames.
        for (const bool uberBuiltFirst : {false, true}) {
            testing::FrameRendererOptions rig;
            rig.renderInterface = renderInterface.get();
            rig.compileThreads = 3;
            rig.uberShaderThreads = 6;
            rig.waitForUberShaders = uberBuiltFirst;
            testing::FrameRenderer frames(device.get(), rig);
            for (int frame = 0; frame < 4; ++frame) {
                dl_test::Rig scene;
                writeScene(scene);
                testing::RenderRequest request;
                request.rdram = scene.ram.data();
                request.rdramSize = uint32_t(scene.ram.size());
                request.listAddress = ListAddress;
                request.colorAddress = ColorAddress;
                request.width = W;
                request.height = H;
                const ::testing::AssertionResult same = testing::matchesReference(
                    frames.render(request), W, H, testing::sourcePath("renderer/app/tests/golden_frame.png"));
                if (!same) {
                    ++wrongFrames;
                    std::fprintf(stderr, "frame %d (uber set built first: %d): %s\n", frame, int(uberBuiltFirst),
                                 same.message());
                }
            }
        }
        device.reset();
        renderInterface.reset();
        const DrawCounters& c = drawCounters();
        std::fprintf(stderr, "draws %u, uber fall-backs %u, without a pipeline %u\n", c.drawCalls.load(),
                     c.uberFallbacks.load(), c.nullPipelines.load());
        std::fflush(stderr);
        _exit(wrongFrames == 0 && c.nullPipelines == 0 && layerMessages == 0 ? 0 : 1);
    });
    if (outcome.exited && outcome.exit_code == 77) GTEST_SKIP() << "no Vulkan device with the validation layer";
    const size_t counts = outcome.err.rfind("draws ");
    if (counts != std::string::npos) std::printf("%s", outcome.err.substr(counts).c_str());
    EXPECT_TRUE(outcome.exited) << "the renderer died by signal " << outcome.term_signal << "\n" << outcome.err;
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

} // namespace Prism
