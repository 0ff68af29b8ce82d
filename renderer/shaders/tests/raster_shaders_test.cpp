// The raster pipelines on lavapipe: the uber-shader set, the shader cache's threads and keys, and
// specialised pipelines drawing the same pixels as the uber ones for random render states.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <spirv/unified1/spirv.hpp>
#include <thread>

#include "facet/vulkan_render_interface.hpp"
#include "gpu_helpers.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/embedded_raster_shaders.hpp"
#include "prism/render_flags.hpp"
#include "prism/render_params.hpp"
#include "prism/shader_cache.hpp"
#include "spirv_test_helpers.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// Width and height of the targets and of the background depth: 64 pixels, or 256 bytes when an
// RGBA8 target is read back.
constexpr uint32_t Size = 8;

// Adds polling for the shader cache, whose worker threads build pipelines while the test goes on.
class RasterTest : public GpuTest {
protected:
    // Waits for every key to be built or to fail; false on a timeout.
    bool waitForKeys(ShaderCache& cache, uint32_t expected) {
        // A steady clock keeps the limit right if the system time is changed during the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        // A failed key counts as finished, so a failure ends the wait instead of running into the
        // timeout; callers check failedCount separately. `expected` is a number of distinct keys,
        // as a key submitted twice is built once.
        while (cache.shaderCount() + cache.failedCount() < expected) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST(ShaderCacheCountsTest, ThreadCountsFollowTheUsableProcessors) {
    // On two or three processors every one builds the uber set the first frame waits for, and two
    // compile threads take what the game leaves; from four on two stay for the game.
    struct Row {
        uint32_t processors, compile, uber;
    };
    // Zero is what hardware_concurrency may return when the count is unknown, and it must still
    // give one thread of each kind. With 16 processors half compile, 8, and all but two build the
    // uber set, 14; with 4 both rules give 2.
    for (const Row& r : {Row{0, 1, 1}, Row{1, 1, 1}, Row{2, 2, 2}, Row{3, 2, 3}, Row{4, 2, 2}, Row{16, 8, 14}}) {
        EXPECT_EQ(ShaderCache::compileThreadsFor(r.processors), r.compile) << r.processors;
        EXPECT_EQ(ShaderCache::uberShaderThreadsFor(r.processors), r.uber) << r.processors;
    }
}

TEST(ShaderCacheCountsTest, MultisamplingIsAlwaysOneSampleAndLoggedOnce) {
    // Capturing has to start before the first call, since that is the one expected to write the
    // message.
    testing::internal::CaptureStderr();
    const RenderMultisampling first = createMultisampling(4, true);
    const RenderMultisampling second = createMultisampling(8, false);
    const std::string log = testing::internal::GetCapturedStderr();
    // Names only the first call's 4. An exact match means the second call, which asked for 8,
    // added no line of its own.
    EXPECT_EQ(log, "[hsk][msaa] requested sampleCount=4 (forcing 1; see resolve workaround)\n");
    // Both results are checked: neither the sample count asked for nor the flag may change what
    // comes back.
    for (const RenderMultisampling& m : {first, second}) {
        EXPECT_EQ(m.sampleCount, 1u);
        EXPECT_FALSE(m.sampleLocationsEnabled);
        for (const auto& location : m.sampleLocations) {
            EXPECT_EQ(location.x, 0);
            EXPECT_EQ(location.y, 0);
        }
    }
}

TEST_F(RasterTest, UberSetPartitionsItsBuildAndPublishesEveryPipeline) {
    ShaderLibrary& library = sharedLibrary();
    using Slots = std::vector<std::vector<uint32_t>>;
    // Each case pairs a thread count with the jobs expected in each slot. Jobs 0 to 7 are dealt
    // out in turn, job i to slot i % threads, so three threads give 0, 3, 6 then 1, 4, 7 then 2,
    // 5. Twelve threads still give eight slots, none of them empty.
    const std::pair<uint32_t, Slots> cases[] = {
        {1, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {3, {{0, 3, 6}, {1, 4, 7}, {2, 5}}},
        {12, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
    };
    for (const auto& [threads, slots] : cases) {
        SCOPED_TRACE(threads);
        UberShaderSet set(renderDevice, RenderShaderFormat::SPIRV, RenderMultisampling(), library, threads);
        EXPECT_EQ(set.jobSlots(), slots);
        set.waitForBuild();
        // A second wait on a finished build must return instead of hanging.
        set.waitForBuild();
        EXPECT_TRUE(set.isBuilt());
        ASSERT_NE(set.pipelineLayout, nullptr);
        for (uint32_t i = 0; i < UberShaderSet::PipelineCount; i++) {
            EXPECT_NE(set.pipelines[i], nullptr) << i;
        }
        // The three flags act as bits of the index, with the middle one worth 2. True, false, true
        // is 1 + 4 = 5.
        EXPECT_EQ(set.getPipeline(true, false, true), set.pipelines[5].get());
        // The noise variants are plain pointers into the same array, following the first eight:
        // entry 2 is pipeline 8 + 2 = 10.
        EXPECT_EQ(set.postBlendNoisePipelines[2], set.pipelines[10].get());
    }
    // Multisampled: the other uber pixel shader, the same layout.
    RenderMultisampling four;
    four.sampleCount = 4;
    UberShaderSet multisampled(renderDevice, RenderShaderFormat::SPIRV, four, library, 2);
    multisampled.waitForBuild();
    EXPECT_NE(multisampled.pipelines[0], nullptr);
    // Any other format builds nothing.
    UberShaderSet none(renderDevice, RenderShaderFormat::UNKNOWN, RenderMultisampling(), library, 2);
    // There is no waitForBuild before this check, so the set must report itself built as soon as
    // its constructor returns.
    EXPECT_TRUE(none.isBuilt());
    EXPECT_EQ(none.pipelineLayout, nullptr);
    // This device compiles at first use whatever it is asked: nothing to warm.
    EXPECT_TRUE(multisampled.warmingFinished());
}

// On a device that compiles pipelines at creation (lavapipe without the validation layer), only
// slot 0 is compiled in the build, and the rest in the background once the game draws: the set is
// whole once built, warms nothing before it is asked to, and going away while those compiles run
// waits only for the one under way.
TEST(UberShaderSetWarming, TheSetIsWholeOnceBuiltAndGoesAwayWhileWarming) {
    // Has an interface and device of its own, because switching on compilation at creation would
    // otherwise change the device the other tests share. Locals are destroyed in reverse order:
    // the set goes first, then the library, the device and the interface.
    facet::VulkanInterface renderInterface{facet::VulkanInterfaceOptions{}};
    ASSERT_NE(renderInterface.instance, VK_NULL_HANDLE);
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice("");
    ASSERT_NE(device, nullptr);
    // The library's samplers, before compiling at creation: its own pipelines are not what is tested.
    ShaderLibrary library(false, false);
    library.setupCommonShaders(&renderInterface, device.get());
    // False means the mode could not be turned on, and the warming checks below would have nothing
    // to observe, so the test is skipped.
    if (!device->compilePipelinesAtCreation(true)) {
        GTEST_SKIP() << "this driver compiles pipelines at creation itself, or keeps no code on disk";
    }
    UberShaderSet set(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), library, 2);
    set.waitForBuild();
    // All pipelines must be usable already at this point, although most of them have not been
    // compiled ahead.
    for (uint32_t i = 0; i < UberShaderSet::PipelineCount; i++) {
        EXPECT_NE(set.pipelines[i], nullptr) << i;
    }
    // Unfinished with zero slots warmed shows that the build alone starts no background compiles.
    EXPECT_FALSE(set.warmingFinished());
    EXPECT_EQ(set.warmedSlotCount(), 0u);
    // The repeated call must be harmless. The test then ends without waiting, so the set's
    // destructor runs while compiles may still be under way; returning from it is the check.
    set.beginWarming();
    set.beginWarming();
}

// Follows one key through its life: submitted twice, built once, found again, destroyed, then
// built afresh. buildCount runs on across destroyShaders while shaderCount goes back to zero.
TEST_F(RasterTest, CacheBuildsEachKeyOnceAndAgainAfterDestroyingShaders) {
    ShaderCache cache(2, 2);
    cache.setup(renderDevice, RenderShaderFormat::SPIRV, &sharedLibrary(), RenderMultisampling());
    // Every slot holds a module: the early depth writers' took the two that were free.
    for (uint32_t slot = 0; slot < RasterShader::ModuleSlotCount; slot++) {
        EXPECT_NE(cache.moduleSlot(slot).wordCount, 0u) << slot;
        EXPECT_FALSE(cache.moduleSlot(slot).instructionOrder.empty()) << slot;
    }
    const RenderParams key{0xFFFFFFFFu, 0x00FFFFFFu, 0x00550030u, 0x00000000u, 0x8u};
    // Submitted twice in a row, most likely before the first build is done, so the duplicate has
    // to be caught while the key is still pending.
    cache.submit(key);
    cache.submit(key);
    ASSERT_TRUE(waitForKeys(cache, 1));
    // Lets the workers settle before the counters are read, so that a wrongly queued second build
    // would not be missed.
    cache.waitForIdle();
    EXPECT_EQ(cache.buildCount(), 1u);
    EXPECT_EQ(cache.failedCount(), 0u);
    RasterShader* shader = cache.getRasterShader(key);
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader->pipeline, nullptr);
    // This time the key is already built. The build count and the shader's address must both stay
    // as they were.
    cache.submit(key);
    cache.waitForIdle();
    EXPECT_EQ(cache.buildCount(), 1u);
    EXPECT_EQ(cache.getRasterShader(key), shader);

    // Ends the life of the shader fetched above, so that pointer must not be used from here on.
    // The key is forgotten too, which is why submitting it again starts a second build.
    cache.destroyShaders();
    EXPECT_EQ(cache.getRasterShader(key), nullptr);
    EXPECT_EQ(cache.shaderCount(), 0u);
    cache.submit(key);
    ASSERT_TRUE(waitForKeys(cache, 1));
    EXPECT_EQ(cache.buildCount(), 2u);
    EXPECT_NE(cache.getRasterShader(key), nullptr);

    // A second set-up parses the same modules into the same slots.
    const uint32_t words = cache.moduleSlot(8).wordCount;
    const size_t order = cache.moduleSlot(8).instructionOrder.size();
    // The workers must be idle before set-up runs again, as it replaces the modules they read.
    cache.waitForIdle();
    cache.setup(renderDevice, RenderShaderFormat::SPIRV, &sharedLibrary(), RenderMultisampling());
    cache.getUberShaderSet()->waitForBuild();
    // Equal sizes show that the second parse replaced the slot's contents. Had it appended to
    // them, the instruction order would have grown.
    EXPECT_EQ(cache.moduleSlot(8).wordCount, words);
    EXPECT_EQ(cache.moduleSlot(8).instructionOrder.size(), order);
}

// A key that waitForIdle drops from the queue still counts as submitted, so submitting it again
// does nothing until destroyShaders clears the record.
TEST_F(RasterTest, KeysDroppedByWaitForIdleAreBuiltOnlyAfterDestroyShaders) {
    // One worker makes it likely that some of the six keys are still queued when waitForIdle is
    // called.
    ShaderCache cache(1, 1);
    cache.setup(renderDevice, RenderShaderFormat::SPIRV, &sharedLibrary(), RenderMultisampling());
    std::vector<RenderParams> keys;
    // The keys differ in their first word alone, which is enough to make them six separate
    // entries.
    for (uint32_t i = 0; i < 6; i++) {
        keys.push_back({i, 0, 0, 0, 0});
    }
    for (const RenderParams& k : keys) {
        cache.submit(k);
    }
    cache.waitForIdle();
    // How many were built before the rest were dropped depends on timing, so this is checked
    // against an upper bound and then used as the base for later counts.
    const uint32_t built = cache.buildCount();
    EXPECT_LE(built, 6u);
    for (const RenderParams& k : keys) {
        cache.submit(k);
    }
    cache.waitForIdle();
    // Unchanged, because built keys and dropped keys are both ignored when they come back.
    EXPECT_EQ(cache.buildCount(), built);
    cache.destroyShaders();
    for (const RenderParams& k : keys) {
        cache.submit(k);
    }
    ASSERT_TRUE(waitForKeys(cache, 6));
    // All six are built after the reset, including those built before it: if 2 had been built at
    // first, the total is now 8.
    EXPECT_EQ(cache.buildCount(), built + 6);
    EXPECT_EQ(cache.shaderCount(), 6u);
}

TEST_F(RasterTest, FailedBuildLeavesTheKeyOnTheUberPipelines) {
    // A cache set up for a format it has no modules for: the build fails, the worker goes on.
    ShaderCache cache(1, 1);
    cache.setup(renderDevice, RenderShaderFormat::DXIL, &sharedLibrary(), RenderMultisampling());
    const RenderParams key{1, 2, 3, 4, 5};
    // Capture starts before the submit because a worker thread writes the message, possibly at
    // once.
    testing::internal::CaptureStderr();
    cache.submit(key);
    ASSERT_TRUE(waitForKeys(cache, 1));
    // The worker must be done before the capture is read, or its message could arrive too late to
    // be seen.
    cache.waitForIdle();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cache.failedCount(), 1u);
    // Null is how a caller learns that there is no specialised pipeline for this key.
    EXPECT_EQ(cache.getRasterShader(key), nullptr);
    // Looks for the message inside the log, so other lines written during the build do not matter.
    EXPECT_NE(log.find("Raster shaders could not be created."), std::string::npos) << log;
}

// Everything one raster draw reads, for one key.
struct Scene {
    // The scene owns the resources and the descriptor sets that refer to them. Members are
    // destroyed in reverse order, so the sets, declared last, go before the buffers and textures.
    std::unique_ptr<RenderBuffer> rdpParams, renderIndices, renderParams, rdpTiles, gpuTiles, frameParams, fbParams,
        rawTriangles;
    std::unique_ptr<RenderBuffer> positions, uvs, colors;
    std::unique_ptr<RenderTexture> textures[2], tmem, background;
    // Bound in `draw` at the index in each name: 0 for buffers, 1 for the colour textures, 2 for
    // the tmem and 3 for the framebuffer inputs.
    std::unique_ptr<RaytracingDescriptorSet> set0;
    std::unique_ptr<TextureArrayDescriptorSet> set1, set2;
    std::unique_ptr<FramebufferDescriptorSet> set3;
};

// Advances the caller's generator, so the number and order of calls decide all later random
// values. The distribution's algorithm is left to the standard library, so the same seed may give
// other values with another one.
std::vector<float> randomFloats(std::mt19937& rng, size_t n) {
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& f : v) {
        f = d(rng);
    }
    return v;
}

class RasterCompareTest : public RasterTest {
protected:
    // Fills the buffers and textures once for all keys; `draw` later changes the render parameters
    // and the three target bindings. Buffer sizes here must agree with the structured views
    // further down and the vertex views in `draw`.
    void makeScene(Scene& s, std::mt19937& rng) {
        ShaderLibrary& library = sharedLibrary();
        const uint32_t structured = RenderBufferFlag::STORAGE;
        // RDPParams: colours, LOD and depth in 0..1, key values, convert K, key widths.
        std::vector<float> rdp = randomFloats(rng, 36);
        // Below the 0.5 that `draw` clears depth to, instead of whatever random value was there.
        rdp[6] = 0.4f; // primDepth
        // These nine entries hold integers from 0 to 255 in an array of floats. Copying the bits
        // keeps them intact, where an assignment would convert the number to its float form.
        for (int i = 26; i < 35; i++) {
            const int32_t k = static_cast<int32_t>(rng() % 256);
            memcpy(&rdp[i], &k, 4);
        }
        s.rdpParams = makeFilledBuffer(rdp.data(), rdp.size() * 4, structured);
        const uint32_t indices[5] = {0, 0, 0, 2, 0};
        s.renderIndices = makeFilledBuffer(indices, sizeof(indices), structured);
        // Starts as 20 zero bytes, the size of one key; `draw` writes the real key before each
        // submission.
        s.renderParams = makeFilledBuffer(nullptr, 20, structured);
        // Two RDP tiles (64 bytes) and two GPU tiles (52 bytes).
        uint32_t rdpTiles[32] = {};
        // Sixteen words a tile. The second tile differs from the first in its address and its
        // upper-left offset, so mixing the two up can change the picture.
        for (int t = 0; t < 2; t++) {
            uint32_t* tile = rdpTiles + 16 * t;
            tile[2] = 8;      // stride
            tile[3] = 64 * t; // address
            const float uls = 0.5f * t;
            memcpy(&tile[9], &uls, 4);
        }
        s.rdpTiles = makeFilledBuffer(rdpTiles, sizeof(rdpTiles), structured);
        float gpuTiles[26] = {};
        // Thirteen floats a tile, which is the 52-byte stride of the view.
        for (int t = 0; t < 2; t++) {
            float* tile = gpuTiles + 13 * t;
            tile[0] = tile[1] = 1.0f; // ulScale
            // With texture coordinates from 0 to 1, this reaches 5 or 6 across and 4.5 down on a
            // texture of 4 by 4, which brings the wrap, mirror and clamp handling into play.
            tile[2] = 5.0f + t;       // tcScale: coordinates run past the texture
            tile[3] = 4.5f;
            const uint32_t index = t;
            // An integer stored by its bits. Tile 0 uses the first entry of the texture array and
            // tile 1 the second.
            memcpy(&tile[8], &index, 4); // textureIndex
            tile[9] = tile[10] = 4.0f;   // textureDimensions
            tile[11] = 1.0f;
        }
        s.gpuTiles = makeFilledBuffer(gpuTiles, sizeof(gpuTiles), structured);
        const int32_t rawTriangle[24] = {};
        s.rawTriangles = makeFilledBuffer(rawTriangle, sizeof(rawTriangle), structured);
        const uint32_t frame[4] = {7, 0, 0, 0};
        s.frameParams = makeFilledBuffer(frame, sizeof(frame), RenderBufferFlag::CONSTANT);
        // Blends that read memory read the target (the pixel stage's own blend).
        float fb[12] = {float(Size), float(Size), 1.0f, 1.0f, 0.0f, 0, 0, 0};
        const uint32_t targetRead = 1;
        // Entry 8 is read as an integer, so the bits are copied in; writing 1.0f there would store
        // 0x3F800000.
        memcpy(&fb[8], &targetRead, 4);
        s.fbParams = makeFilledBuffer(fb, sizeof(fb), RenderBufferFlag::CONSTANT);

        // A triangle over most of the target, drawn back-facing so that front-face culling keeps it.
        const float positions[12] = {-0.9f, -0.9f, 0.3f, 1.0f, -0.9f, 0.95f, 0.6f, 1.0f, 0.95f, -0.9f, 0.45f, 1.0f};
        // Two floats for each of the three vertices, 24 bytes in all, which `draw` repeats as the
        // size of the view.
        const float uvs[6] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
        // A random colour of four channels for each vertex, so shading varies across the triangle.
        const std::vector<float> colors = randomFloats(rng, 12);
        s.positions = makeFilledBuffer(positions, sizeof(positions), RenderBufferFlag::VERTEX);
        s.uvs = makeFilledBuffer(uvs, sizeof(uvs), RenderBufferFlag::VERTEX);
        s.colors = makeFilledBuffer(colors.data(), colors.size() * 4, RenderBufferFlag::VERTEX);

        // Random texels make sampling the wrong texture or the wrong texel likely to show up as a
        // different pixel.
        for (auto& texture : s.textures) {
            texture = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
            std::vector<uint8_t> texels(64);
            for (uint8_t& b : texels) {
                b = static_cast<uint8_t>(rng());
            }
            upload(texture.get(), texels.data(), 4, 4, 4, RenderFormat::R8G8B8A8_UNORM);
        }
        // The 4096 bytes are laid out as a single row, hence the height of 1 in the upload below.
        s.tmem = makeTexture1D(4096, RenderFormat::R8_UINT);
        std::vector<uint8_t> tmem(4096);
        for (uint8_t& b : tmem) {
            b = static_cast<uint8_t>(rng());
        }
        upload(s.tmem.get(), tmem.data(), 4096, 1, 1, RenderFormat::R8_UINT);
        s.background = makeTexture(Size, Size, RenderFormat::R32_FLOAT, RenderTextureFlag::NONE);
        std::vector<float> depth(Size * Size);
        for (uint32_t i = 0; i < depth.size(); i++) {
            // Every third pixel is nearer. As 8 is not a multiple of 3 the pattern shifts from row
            // to row: columns 0, 3, 6 in the first, then 1, 4, 7 in the second. A shader that
            // reads the wrong pixel can therefore get a different depth.
            depth[i] = (i % 3 == 0) ? 0.45f : 0.9f;
        }
        upload(s.background.get(), depth.data(), Size, Size, 4, RenderFormat::R32_FLOAT);

        s.set0 = std::make_unique<RaytracingDescriptorSet>(renderDevice, library.linear, library.nearest,
                                                           renderDevice->getCapabilities().raytracing);
        RenderDescriptorSet* d = s.set0->get();
        d->setBuffer(s.set0->FrParams, s.frameParams.get());
        // The first number is the stride in bytes and must equal the size of one element filled
        // above: 36 floats make 144, five words 20, sixteen words 64 and thirteen floats 52.
        const RenderBufferStructuredView rdpView{144, 0}, indexView{20, 0}, paramsView{20, 0}, rdpTileView{64, 0},
            gpuTileView{52, 0};
        d->setBuffer(s.set0->instanceRDPParams, s.rdpParams.get(), 0, &rdpView);
        d->setBuffer(s.set0->RDPTiles, s.rdpTiles.get(), 0, &rdpTileView);
        d->setBuffer(s.set0->GPUTiles, s.gpuTiles.get(), 0, &gpuTileView);
        d->setBuffer(s.set0->instanceRenderIndices, s.renderIndices.get(), 0, &indexView);
        d->setBuffer(s.set0->DynamicRenderParams, s.renderParams.get(), 0, &paramsView);
        d->setBuffer(s.set0->rawTriangles, s.rawTriangles.get());
        // The zeroed triangle buffer also fills these three bindings, so they refer to a real
        // buffer; the draw takes its vertices from the vertex buffers instead.
        for (uint32_t b : {s.set0->vertexScreenPositions, s.set0->vertexTexcoords, s.set0->vertexColors}) {
            d->setBuffer(b, s.rawTriangles.get());
        }
        s.set1 = std::make_unique<TextureArrayDescriptorSet>(renderDevice, 2);
        s.set1->get()->setTexture(s.set1->gTextures, s.textures[0].get(), RenderTextureLayout::SHADER_READ);
        s.set1->get()->setTexture(s.set1->gTextures + 1, s.textures[1].get(), RenderTextureLayout::SHADER_READ);
        // Both entries are the same tmem texture, so either tile index reads the same bytes.
        s.set2 = std::make_unique<TextureArrayDescriptorSet>(renderDevice, 2);
        s.set2->get()->setTexture(s.set2->gTextures, s.tmem.get(), RenderTextureLayout::SHADER_READ);
        s.set2->get()->setTexture(s.set2->gTextures + 1, s.tmem.get(), RenderTextureLayout::SHADER_READ);
        s.set3 = std::make_unique<FramebufferDescriptorSet>(renderDevice);
        // The target, its depth and the depth memory are missing here because `draw` makes new
        // ones each time and binds them then.
        s.set3->get()->setBuffer(s.set3->FbParams, s.fbParams.get());
        s.set3->get()->setTexture(s.set3->gBackgroundDepth, s.background.get(), RenderTextureLayout::SHADER_READ);
    }

    // Draws the scene's triangle with one pipeline over a fixed clear; the target's bytes.
    std::vector<uint8_t> draw(Scene& s, const RenderParams& key, RenderPipeline* pipeline,
                              RenderPipelineLayout* layout) {
        // The uber shaders read the render state from this buffer, while a specialised pipeline
        // had the key applied when it was built. Rewriting it is possible because `run` has waited
        // for the previous draw to finish.
        void* mapped = s.renderParams->map();
        memcpy(mapped, &key, 20);
        s.renderParams->unmap();
        // New attachments for each draw, so no pixel of an earlier key can reach the comparison.
        auto target = makeTexture(Size, Size, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto depth = makeTexture(Size, Size, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
        // The z memory beside the target, where the raster passes keep one.
        const bool memory = RasterShader::keepsDepthMemory(renderDevice, RenderMultisampling());
        // Created and bound in either case, so the descriptor is filled even when the framebuffer
        // leaves it out.
        auto depthMemory = makeTexture(Size, Size, RenderFormat::R32_FLOAT, RenderTextureFlag::RENDER_TARGET);
        const RenderTexture* attachments[] = {target.get(), depthMemory.get()};
        RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        // The attachment count has to match what the pipelines were built for, so it follows the
        // same keepsDepthMemory test.
        framebufferDesc.colorAttachmentsCount = memory ? 2 : 1;
        framebufferDesc.depthAttachment = depth.get();
        // The target is also bound as gTarget below, because blends that read memory fetch the
        // pixel from it while it is being drawn to.
        framebufferDesc.colorAttachmentRead = true;
        auto framebuffer = renderDevice->createFramebuffer(framebufferDesc);
        s.set3->get()->setTexture(s.set3->gTarget, target.get(), RenderTextureLayout::GENERAL);
        s.set3->get()->setTexture(s.set3->gTargetDepth, depth.get(), RenderTextureLayout::GENERAL);
        s.set3->get()->setTexture(s.set3->gDepthMemory, depthMemory.get(), RenderTextureLayout::GENERAL);
        run([&] {
            RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                               {depth.get(), RenderTextureLayout::DEPTH_WRITE},
                                               {depthMemory.get(), RenderTextureLayout::COLOR_WRITE}};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 3);
            list->setFramebuffer(framebuffer.get());
            const RenderViewport viewport = {0.0f, 0.0f, float(Size), float(Size), 0.0f, 1.0f};
            const RenderRect scissor = {0, 0, int32_t(Size), int32_t(Size)};
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            // In eight bits this is 51, 102, 153, 204, the values the comparison test uses to
            // recognise untouched pixels. Change both together.
            list->clearColor(0, RenderColor{0.2f, 0.4f, 0.6f, 0.8f});
            // The triangle's vertices have depths 0.3, 0.6 and 0.45, on both sides of this value,
            // so a depth test can go either way within one draw.
            list->clearDepth(true, false, 0.5f, 0);
            list->setPipeline(pipeline);
            list->setGraphicsPipelineLayout(layout);
            const float push[8] = {0, 0, 0, 0, 1.0f, 1.0f, 0.0f, 0.0f};
            list->setGraphicsPushConstants(0, push);
            // The four indices must follow the order of the sets in the pipeline layout, which
            // both kinds of pipeline share.
            list->setGraphicsDescriptorSet(s.set0->get(), 0);
            list->setGraphicsDescriptorSet(s.set1->get(), 1);
            list->setGraphicsDescriptorSet(s.set2->get(), 2);
            list->setGraphicsDescriptorSet(s.set3->get(), 3);
            // Each view gives a buffer and its size in bytes: three vertices with four, two and
            // four floats make 48, 24 and 48.
            const RenderVertexBufferView views[] = {
                {{s.positions.get(), 0}, 48}, {{s.uvs.get(), 0}, 24}, {{s.colors.get(), 0}, 48}};
            // Uses the uber set's own slot description, so strides agree with the vertex input the
            // pipelines declare.
            list->setVertexBuffers(0, views, 3, UberShaderSet::inputSlots);
            list->drawInstanced(3, 1, 0, 0);
            list->setFramebuffer(nullptr);
        });
        return readBack(target.get(), Size, Size, 4, RenderFormat::R8G8B8A8_UNORM);
    }
};

// Random render states: any combiner, other modes in one-cycle, two-cycle or copy mode, render flags
// without high-precision colour or a sample count (the target here is 8-bit, one sample).
RenderParams randomKey(std::mt19937& rng) {
    RenderParams k;
    k.ccL = rng();
    // Keeps the low 24 bits and clears the top byte.
    k.ccH = rng() & 0x00FFFFFFu;
    k.omL = rng();
    // Clears bits 20 and 21, then puts 0, 1 or 2 there: a remainder of 2 sets 0x200000. The value
    // 3 is left out, so the mode is one of the three named above.
    k.omH = (rng() & ~0x300000u) | ((rng() % 3) << 20);
    k.flags = rng() & ~(RenderFlag::HighPrecisionColor | RenderFlag::SampleCountMask);
    return k;
}

// Draws each random key twice over the same scene, first with the matching uber pipeline and then
// with the specialised one, and requires equal bytes.
TEST_F(RasterCompareTest, SpecialisedPipelinesDrawWhatTheUberPipelinesDraw) {
    // The fixed seed makes a failing key come back on the next run. Since makeScene draws from the
    // generator first, a change to the scene's random data changes the keys as well.
    std::mt19937 rng(2024);
    Scene scene;
    makeScene(scene, rng);
    ShaderCache cache(2, 2);
    cache.setup(renderDevice, RenderShaderFormat::SPIRV, &sharedLibrary(), RenderMultisampling());
    // The set belongs to the cache, so the cache must outlive its use here. Its pipelines may be
    // read only after the wait.
    UberShaderSet* uber = cache.getUberShaderSet();
    uber->waitForBuild();

    // waitForKeys needs this many distinct keys. Two equal ones would be built once and leave the
    // wait to time out, which is very unlikely with this many random bits.
    constexpr uint32_t KeyCount = 50;
    std::vector<RenderParams> keys;
    for (uint32_t i = 0; i < KeyCount; i++) {
        keys.push_back(randomKey(rng));
        // All keys are queued before waiting, so the workers can build while the rest are being
        // made.
        cache.submit(keys.back());
    }
    ASSERT_TRUE(waitForKeys(cache, KeyCount));
    EXPECT_EQ(cache.failedCount(), 0u);

    printf("%-3s %-10s %-10s %-10s %-10s %-10s %7s %7s %6s %5s\n", "#", "ccL", "ccH", "omL", "omH", "flags", "vs", "ps",
           "drawn", "same");
    uint32_t drawnKeys = 0;
    for (uint32_t i = 0; i < KeyCount; i++) {
        const RenderParams& key = keys[i];
        SCOPED_TRACE(i);
        RasterShader* shader = cache.getRasterShader(key);
        ASSERT_NE(shader, nullptr);
        // The specialised modules this key was built from pass the validator.
        std::vector<uint8_t> vertex, pixel;
        // Repeats the specialisation from the same module slots and key, because the validator
        // needs the SPIR-V words and not the finished pipeline.
        ASSERT_TRUE(RasterShader::specialize(cache.moduleSlot(RasterShader::vertexSlot(key)), key, vertex));
        ASSERT_TRUE(RasterShader::specialize(cache.moduleSlot(RasterShader::pixelSlot(key, RenderMultisampling())), key,
                                             pixel));
        // An empty string means the module is valid; otherwise a failure prints the validator's
        // message.
        EXPECT_EQ(validate(vertex), "");
        EXPECT_EQ(validate(pixel), "");

        // Depth test, depth write and alpha accumulation are fixed in a pipeline, so the uber
        // variant has to be picked from the same switches the key implies.
        const RasterShader::Switches sw = RasterShader::deriveSwitches(key);
        const std::vector<uint8_t> expected =
            draw(scene, key, uber->getPipeline(sw.depthTest, sw.depthWrite, sw.alphaAccumulation),
                 uber->pipelineLayout.get());
        // Uses the uber set's layout too, which lets the same descriptor sets and push constants
        // serve both draws.
        const std::vector<uint8_t> actual = draw(scene, key, shader->pipeline.get(), uber->pipelineLayout.get());
        uint32_t drawn = 0;
        uint32_t maxDifference = 0;
        for (uint32_t p = 0; p < Size * Size; p++) {
            const uint8_t clear[4] = {51, 102, 153, 204};
            // Counts pixels of the uber image that differ from the clear colour. A pixel drawn in
            // exactly that colour is not counted, so this is a lower bound.
            drawn += memcmp(&expected[p * 4], clear, 4) != 0 ? 1 : 0;
            for (int c = 0; c < 4; c++) {
                // The bytes are promoted to int before the subtraction, so 10 - 12 is -2 and abs
                // gives 2 instead of wrapping round.
                maxDifference = std::max<uint32_t>(maxDifference, std::abs(expected[p * 4 + c] - actual[p * 4 + c]));
            }
        }
        drawnKeys += drawn > 0 ? 1 : 0;
        // Prints the key's five words in hex for every state, so a row that ends in NO can be
        // turned back into a single key to study.
        printf("%-3u 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X %7zu %7zu %6u %5s\n", i, key.ccL, key.ccH, key.omL, key.omH,
               key.flags, vertex.size(), pixel.size(), drawn, maxDifference == 0 ? "yes" : "NO");
        // No tolerance: a difference of 1 in one channel of one pixel fails the key.
        EXPECT_EQ(maxDifference, 0u);
    }
    // Most states draw something, so the comparison is not between two empty targets.
    EXPECT_GE(drawnKeys, KeyCount / 2);
}

} // namespace
} // namespace Prism::test
