// The present thread and the workload thread on lavapipe, with the validation layer on: a small
// window's swap-chain image is read back from inside the UI draw hook, where the present step has
// just scanned the VI image out.
#include "prism/application.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/frame_handover.hpp"
#include "prism/immediate_render.hpp"
#include "prism/present_diagnostics.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_hooks.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/workload_queue.hpp"
#include "synthetic_frames.hpp"
#include "textures/texture_cache.hpp"
#include "zarn_test/test_video.hpp"

#include "target_readback.hpp"
#include "vulkan_fixture.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

using namespace Prism;

namespace {

constexpr uint32_t WindowWidth = 64;
constexpr uint32_t WindowHeight = 48;
constexpr uint32_t ImageAddress = 0x100000;

// The 320 x 240 16-bit mode with gamma off, showing the framebuffer at ImageAddress.
VI shownVI() {
    VI vi;
    vi.status = 0x3002;
    vi.origin = ImageAddress + 640;
    vi.width = 320;
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

struct Readback {
    PresentQueue* queue = nullptr;
    facet::RenderSwapChain* swapChain = nullptr;
    facet::RenderBuffer* buffer = nullptr;
    std::atomic<int> hookCalls{0};
};
Readback* readback = nullptr;

// The draw hook copies the swap-chain image, then hands the list back as it found it.
void copyImageHook(facet::RenderCommandList* list, facet::RenderFramebuffer* framebuffer) {
    Readback& r = *readback;
    uint32_t index = 0;
    while (index < r.queue->swapChainFramebuffers.size() &&
           r.queue->swapChainFramebuffers[index].get() != framebuffer) {
        index++;
    }
    ASSERT_LT(index, r.queue->swapChainFramebuffers.size());
    facet::RenderTexture* image = r.swapChain->getTexture(index);
    facet::RenderTextureBarrier toCopy{image, facet::RenderTextureLayout::COPY_SOURCE};
    list->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    facet::RenderTextureCopyLocation dst, src;
    dst.buffer = r.buffer;
    dst.type = facet::RenderTextureCopyType::PLACED_FOOTPRINT;
    const uint32_t w = r.swapChain->getWidth(), h = r.swapChain->getHeight();
    dst.placedFootprint = {facet::RenderFormat::B8G8R8A8_UNORM, w, h, 1, w, 0};
    src.texture = image;
    src.type = facet::RenderTextureCopyType::SUBRESOURCE;
    src.subresource = {0, 0};
    list->copyTextureRegion(dst, src);
    facet::RenderTextureBarrier back{image, facet::RenderTextureLayout::COLOR_WRITE};
    list->barriers(facet::RenderBarrierStage::GRAPHICS, nullptr, 0, &back, 1);
    list->setFramebuffer(framebuffer);
    r.hookCalls++;
}

class PresentationTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        const char* display = getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            GTEST_SKIP() << "no display";
        }
        ASSERT_EQ(zarn_test::initTestVideo(), 0) << SDL_GetError();
        window = SDL_CreateWindow("presentation", 0, 0, WindowWidth, WindowHeight, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();

        worker = std::make_unique<RenderWorker>(renderDevice, "Present Graphics", facet::RenderCommandListType::DIRECT);
        facet::RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = facet::RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 3;
        swapChain = worker->commandQueue->createSwapChain(desc);
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(facet::test::vulkanContext().renderInterface.get(), renderDevice);
        library->setupMultisamplingShaders(facet::test::vulkanContext().renderInterface.get(), renderDevice,
                                           facet::RenderMultisampling());
        shared = std::make_unique<SharedResources>();
        shared->userConfig.filtering = UserConfiguration::Filtering::Nearest;
        shared->renderTargetManager->setMultisampling(createMultisampling(1, false));
        readbackBuffer = makeBuffer(4 * WindowWidth * WindowHeight * 4, facet::RenderHeapType::READBACK);
        workloads = std::make_unique<WorkloadQueue>();
        presents = std::make_unique<PresentQueue>();
        readbackState.queue = presents.get();
        readbackState.swapChain = swapChain.get();
        readbackState.buffer = readbackBuffer.get();
        readback = &readbackState;
        set_render_hooks(nullptr, copyImageHook, nullptr);
    }

    void startPresenting() {
        PresentQueue::External ext;
        ext.device = renderDevice;
        ext.swapChain = swapChain.get();
        ext.presentGraphicsWorker = worker.get();
        ext.workloadQueue = workloads.get();
        ext.sharedResources = shared.get();
        ext.shaderLibrary = library.get();
        presents->setup(ext);
    }

    void TearDown() override {
        presents.reset();
        workloads.reset();
        set_render_hooks(nullptr, nullptr, nullptr);
        readback = nullptr;
        readbackBuffer.reset();
        shared.reset();
        library.reset();
        swapChain.reset();
        worker.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        VulkanTest::TearDown();
    }

    // A framebuffer at ImageAddress whose render target holds one colour.
    void makeShownImage(facet::RenderColor color) {
        Framebuffer* fb = shared->framebufferManager->get(ImageAddress, 2, 320, 240);
        (void)fb;
        RenderTarget* target = shared->renderTargetManager->get({ImageAddress, 320, 2, 1});
        target->resize(worker.get(), 320, 240);
        RenderWorkerScope scope(worker.get());
        target->clearColor(worker.get());
        worker->commandList->clearColor(0, color);
    }

    // Fills the entry at the write cursor, as the display-list side's screen update does.
    void queuePresent(const VI& vi, uint64_t workloadId) {
        Present& p = presents->presents[presents->writeCursor];
        p.vi = vi;
        p.rdramImage.clear();
        p.fbOperations.clear();
        p.presentId = ++lastPresentId;
        p.workloadId = workloadId;
        presents->advanceToNextPresent();
    }

    void markProcessed(uint64_t id) {
        {
            std::lock_guard lock(workloads->processedMutex);
            workloads->processedWorkloadId = id;
        }
        workloads->processedCondition.notify_all();
    }

    // B, G, R, A of a window pixel as last copied.
    std::array<uint8_t, 4> pixel(uint32_t x, uint32_t y) {
        const uint8_t* data = static_cast<const uint8_t*>(readbackBuffer->map());
        std::array<uint8_t, 4> p;
        std::memcpy(p.data(), data + (y * swapChain->getWidth() + x) * 4, 4);
        readbackBuffer->unmap();
        return p;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<facet::RenderSwapChain> swapChain;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<SharedResources> shared;
    std::unique_ptr<facet::RenderBuffer> readbackBuffer;
    std::unique_ptr<WorkloadQueue> workloads;
    std::unique_ptr<PresentQueue> presents;
    Readback readbackState;
    uint64_t lastPresentId = 0;
};

} // namespace

TEST_F(PresentationTest, AShownRenderTargetReachesTheWindowAndAnInvisibleViIsBlack) {
    makeShownImage({0.25f, 0.5f, 0.75f, 1.0f});
    startPresenting();
    queuePresent(shownVI(), 0);
    presents->waitForPresentId(1);
    ASSERT_EQ(readbackState.hookCalls.load(), 1);
    EXPECT_EQ(presents->drawnCount[static_cast<uint32_t>(PresentQueue::Kind::Ok)].load(), 1u);
    // The 4:3 window holds the whole video area; the crop leaves its edge black.
    const std::array<uint8_t, 4> centre = pixel(WindowWidth / 2, WindowHeight / 2);
    EXPECT_NEAR(centre[0], 191, 2);
    EXPECT_NEAR(centre[1], 128, 2);
    EXPECT_NEAR(centre[2], 64, 2);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(pixel(0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(presents->viHistory.latest().vi, shownVI());
    EXPECT_EQ(presents->viHistory.latest().width, 320u);
    {
        std::lock_guard lock(shared->configurationMutex);
        EXPECT_EQ(shared->swapChainWidth, WindowWidth);
        EXPECT_EQ(shared->swapChainHeight, WindowHeight);
    }

    VI blank = shownVI();
    blank.status = 0x3000;
    queuePresent(blank, 0);
    presents->waitForPresentId(2);
    ASSERT_EQ(readbackState.hookCalls.load(), 2);
    EXPECT_EQ(presents->drawnCount[static_cast<uint32_t>(PresentQueue::Kind::NotVisible)].load(), 1u);
    EXPECT_EQ(pixel(WindowWidth / 2, WindowHeight / 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));

    // A resized window: the next present resizes the swap chain, publishes the size and draws
    // the picture at the new size.
    {
        std::lock_guard lock(shared->configurationMutex);
        shared->swapChainSizeChanged = false;
    }
    SDL_SetWindowSize(window, 2 * WindowWidth, 2 * WindowHeight);
    queuePresent(shownVI(), 0);
    presents->waitForPresentId(3);
    ASSERT_EQ(readbackState.hookCalls.load(), 3);
    {
        std::lock_guard lock(shared->configurationMutex);
        EXPECT_EQ(shared->swapChainWidth, 2 * WindowWidth);
        EXPECT_EQ(shared->swapChainHeight, 2 * WindowHeight);
        EXPECT_TRUE(shared->swapChainSizeChanged);
    }
    EXPECT_EQ(pixel(WindowWidth, WindowHeight)[2], 64);
}

// No framebuffer at the VI's address: the RDRAM copy of the entry is shown at the VI's size.
TEST_F(PresentationTest, WithoutAFramebufferTheRdramCopyIsShown) {
    startPresenting();
    Present& p = presents->presents[presents->writeCursor];
    p.vi = shownVI();
    // 320 x 240 pixels of RGBA 5551 green (0x07C1), big-endian halfwords in host-order words.
    p.rdramImage.assign(320 * 240 * 2, 0);
    for (size_t k = 0; k < 320 * 240; k++) {
        p.rdramImage[(2 * k) ^ 3] = 0x07;
        p.rdramImage[(2 * k + 1) ^ 3] = 0xC1;
    }
    p.presentId = ++lastPresentId;
    p.workloadId = 0;
    presents->advanceToNextPresent();
    presents->waitForPresentId(1);
    ASSERT_EQ(readbackState.hookCalls.load(), 1);
    EXPECT_EQ(presents->drawnCount[static_cast<uint32_t>(PresentQueue::Kind::Scratch)].load(), 1u);
    EXPECT_EQ(pixel(WindowWidth / 2, WindowHeight / 2), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(PresentationTest, OfFourQueuedPresentsOnlyTheNewestIsDrawnAndAllAreReleased) {
    makeShownImage({1.0f, 0.0f, 0.0f, 1.0f});
    workloads->running = true; // the presents wait for workload ids the test hands out
    VI blank = shownVI();
    blank.status = 0x3000;
    // Three entries appear at once: the thread takes the first with two more behind it.
    {
        std::lock_guard lock(presents->cursorMutex);
        for (uint32_t i = 0; i < 3; i++) {
            Present& p = presents->presents[i];
            p.vi = blank;
            p.presentId = ++lastPresentId;
            p.workloadId = i == 0 ? 1 : 2;
        }
        presents->writeCursor = 3;
    }
    startPresenting();
    // The fourth waits for a free entry until the first is handled.
    std::atomic<bool> fourthQueued{false};
    std::thread producer([&] {
        queuePresent(shownVI(), 2);
        fourthQueued = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fourthQueued.load());
    markProcessed(1);
    producer.join();
    markProcessed(2);
    presents->waitForPresentId(4);
    presents->waitForIdle();
    EXPECT_EQ(presents->skippedCount.load(), 3u);
    EXPECT_EQ(readbackState.hookCalls.load(), 1);
    EXPECT_EQ(presents->drawnCount[static_cast<uint32_t>(PresentQueue::Kind::Ok)].load(), 1u);
    const std::array<uint8_t, 4> centre = pixel(WindowWidth / 2, WindowHeight / 2);
    EXPECT_EQ(centre, (std::array<uint8_t, 4>{0, 0, 255, 255}));
    std::lock_guard lock(presents->cursorMutex);
    EXPECT_EQ(presents->releaseCursor, 0u); // four releases from 0
    EXPECT_EQ(presents->readCursor, 0u);
}

namespace {

struct OutputFrame {
    uint64_t workloadId;
    float previousWeight, currentWeight;
    uint32_t targetNumber;
    int32_t lastDrawCall;
    FrameSettings settings;
};
std::mutex framesMutex;
std::vector<OutputFrame> frames;

void recordFrame(WorkloadQueue& queue, const WorkloadQueue::FrameRequest& request) {
    std::lock_guard lock(framesMutex);
    const uint32_t index = request.current->workloads.front();
    frames.push_back({queue.workloads[index].workloadId, request.previousWeight, request.currentWeight,
                      request.interpolationTargetNumber, request.renderLimit.lastDrawCall, queue.frameSettings[index]});
}

} // namespace

class WorkloadPacingTest : public facet::test::VulkanTest {
protected:
    // Runs `count` game frames at 30 per second through the workload thread, one after another,
    // with the output frames aimed at `rate` per second.
    void run(uint32_t rate, uint32_t count, void (*prepare)(Workload&) = nullptr) {
        {
            std::lock_guard lock(framesMutex);
            frames.clear();
        }
        RenderWorker worker(renderDevice, "Workload Graphics", facet::RenderCommandListType::DIRECT);
        SharedResources shared;
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = static_cast<int32_t>(rate);
        shared.userConfig.idleWorkActive = false;
        shared.renderTargetManager->setMultisampling(createMultisampling(1, false));
        // The shown framebuffer, as the present step marks it.
        shared.framebufferManager->get(ImageAddress, 2, 320, 240);
        shared.interpolatedAddresses.insert(ImageAddress);
        PresentQueue presents; // not started: its waits return at once
        WorkloadQueue queue;
        queue.renderFrameOverride = recordFrame;
        // The counts are the pacing's, not the machine's: a busy machine would skip frames.
        queue.pacingClockOverride = [] { return int64_t(0); };
        WorkloadQueue::External ext;
        ext.device = renderDevice;
        ext.workloadGraphicsWorker = &worker;
        ext.presentQueue = &presents;
        ext.sharedResources = &shared;
        queue.setup(ext);
        for (uint32_t n = 1; n <= count; n++) {
            Workload& w = queue.workloads[queue.writeCursor];
            w.addFramebufferPair(ImageAddress, 0, 2, 320, 0);
            FramebufferPair& pair = w.framebufferPairs.back();
            pair.addProjection(0, ProjectionRectangle);
            DrawCall fill;
            fill.rect = FixedRect(0, 0, 1280, 960);
            fill.scissor = fill.rect;
            fill.otherModeH = fill.shaderKey.omH = 3u << 20;
            pair.addDrawCall(fill);
            pair.drawColorRect = fill.rect;
            w.gameFrameRate = 30;
            w.workloadId = n;
            if (prepare != nullptr) prepare(w);
            queue.advanceToNextWorkload();
            queue.workloads[queue.writeCursor].reset();
            queue.waitForWorkloadId(n);
            queue.waitForIdle();
        }
    }
};

TEST_F(WorkloadPacingTest, ThirtyGameFramesAtSixtyHertzGiveTwoOutputFramesEach) {
    run(60, 30);
    std::lock_guard lock(framesMutex);
    ASSERT_EQ(frames.size(), 60u);
    for (uint32_t n = 0; n < 30; n++) {
        const OutputFrame& a = frames[2 * n];
        const OutputFrame& b = frames[2 * n + 1];
        EXPECT_EQ(a.workloadId, n + 1);
        EXPECT_EQ(b.workloadId, n + 1);
        EXPECT_FLOAT_EQ(a.previousWeight, 0.0f) << n;
        EXPECT_FLOAT_EQ(a.currentWeight, 0.5f) << n;
        EXPECT_FLOAT_EQ(b.previousWeight, 0.5f) << n;
        EXPECT_FLOAT_EQ(b.currentWeight, 1.0f) << n;
        // One sample: the first frame is the framebuffer's own target, the second an interpolation target.
        EXPECT_EQ(a.targetNumber, 0u);
        EXPECT_EQ(b.targetNumber, 1u);
    }
}

TEST_F(WorkloadPacingTest, AReplayIsDrawnWithTheInspectorSettingsItsWorkloadCarries) {
    run(60, 1, [](Workload& w) {
        w.repeat = 1;
        w.inspectorView.viewDrawCall = 4;
        w.inspectorView.interpolationWeight = 0.25f;
        w.freeCamera.enabled = true;
        w.freeCamera.targetIndex = 2;
        w.freeCamera.view.m[3][0] = 7.0f;
        w.freeCamera.proj.m[2][3] = -1.0f;
    });
    std::lock_guard lock(framesMutex);
    // A replay is one output frame, weighted as the inspector says, not interpolated.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].lastDrawCall, 4);
    EXPECT_FLOAT_EQ(frames[0].previousWeight, 0.75f);
    EXPECT_FLOAT_EQ(frames[0].currentWeight, 0.25f);
    EXPECT_TRUE(frames[0].settings.freeCamera);
    EXPECT_EQ(frames[0].settings.freeCameraGroup, 2u);
    EXPECT_EQ(frames[0].settings.freeCameraView.m[3][0], 7.0f);
    EXPECT_EQ(frames[0].settings.freeCameraProjection.m[2][3], -1.0f);
}

TEST_F(WorkloadPacingTest, ThirtyGameFramesAt144HertzGive144OutputFrames) {
    run(144, 30);
    std::lock_guard lock(framesMutex);
    ASSERT_EQ(frames.size(), 144u);
    // 4.8 frames per game frame: the counts alternate between 4 and 5. Within a game frame the
    // frames step forward by at most 30/144 (less where a weight is clamped at 0).
    uint32_t perWorkload[31] = {};
    for (size_t i = 0; i < frames.size(); i++) {
        const OutputFrame& f = frames[i];
        ASSERT_LE(f.workloadId, 30u);
        perWorkload[f.workloadId]++;
        EXPECT_GE(f.previousWeight, 0.0f);
        EXPECT_LE(f.currentWeight, 1.0f);
        EXPECT_LE(f.currentWeight - f.previousWeight, 30.0f / 144.0f + 1e-5f);
        if (i > 0 && frames[i - 1].workloadId == f.workloadId) {
            EXPECT_NEAR(f.currentWeight - frames[i - 1].currentWeight, 30.0f / 144.0f, 1e-5f);
        }
    }
    for (uint32_t n = 1; n <= 30; n++) {
        EXPECT_TRUE(perWorkload[n] == 4 || perWorkload[n] == 5) << n;
    }
    EXPECT_FLOAT_EQ(frames.back().currentWeight, 1.0f);
}

namespace {

constexpr uint32_t SecondAddress = 0x180000;

// One fill rectangle over a 32 x 24 image of a 16-bit framebuffer, in one RGBA 5551 colour (both
// halves of the fill colour).
void addFilledPair(Workload& w, uint32_t address, uint16_t color) {
    const uint32_t fillColor = (uint32_t(color) << 16) | color;
    w.addFramebufferPair(address, 0, 2, 32, 0);
    FramebufferPair& pair = w.framebufferPairs.back();
    pair.addProjection(0, ProjectionRectangle);
    DrawCall fill;
    fill.uid = w.drawCallCounter++;
    fill.rect = FixedRect(0, 0, 32 * 4, 24 * 4);
    fill.scissor = fill.rect;
    fill.otherModeH = fill.shaderKey.omH = 3u << 20;
    fill.fillColor = fillColor;
    pair.addDrawCall(fill);
    pair.drawColorRect = fill.rect;
}

} // namespace

class OutputFrameTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        worker =
            std::make_unique<RenderWorker>(renderDevice, "Workload Graphics", facet::RenderCommandListType::DIRECT);
        textures = std::make_unique<TextureCache>(worker.get(), worker.get(), 0, nullptr);
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(facet::test::vulkanContext().renderInterface.get(), renderDevice);
        shaders = std::make_unique<ShaderCache>(1, 1);
        shaders->setup(renderDevice, facet::RenderShaderFormat::SPIRV, library.get(), facet::RenderMultisampling());
        shaders->getUberShaderSet()->waitForBuild();
        shared = std::make_unique<SharedResources>();
        shared->userConfig.idleWorkActive = false;
        shared->renderTargetManager->setMultisampling(createMultisampling(1, false));
        queue = std::make_unique<WorkloadQueue>();
        WorkloadQueue::External ext;
        ext.device = renderDevice;
        ext.workloadGraphicsWorker = worker.get();
        ext.presentQueue = &presents;
        ext.sharedResources = shared.get();
        ext.textureCache = textures.get();
        ext.shaderCache = shaders.get();
        ext.shaderLibrary = library.get();
        ext.rdram = rdram.data();
        ext.rdramSize = uint32_t(rdram.size());
        queue->setup(ext);
        params.resolutionScale[0] = params.resolutionScale[1] = 2.0f;
    }

    void TearDown() override {
        queue.reset();
        shared.reset();
        shaders.reset();
        library.reset();
        textures.reset();
        worker.reset();
        VulkanTest::TearDown();
    }

    void render(int32_t lastPair) {
        GameFrame& current = queue->gameFrames[0];
        current.reset(queue.get(), {0});
        WorkloadQueue::FrameRequest request;
        request.current = &current;
        request.previous = &queue->gameFrames[1];
        request.params = &params;
        request.renderLimit.lastPair = lastPair;
        queue->renderFrame(request);
    }

    // The RGBA bytes of a colour target, row after row.
    std::vector<uint8_t> readTarget(RenderTarget* target) {
        auto buffer = makeBuffer(uint64_t(target->width) * target->height * 4, facet::RenderHeapType::READBACK);
        return test::readColorTarget(*worker, *buffer, *target);
    }

    // The colour at the centre of a framebuffer's render target, as RGBA bytes.
    std::array<uint8_t, 4> centreOf(uint32_t address) {
        RenderTarget* target = shared->renderTargetManager->get({address, 32, 2, 1}, false);
        EXPECT_NE(target, nullptr);
        if (target == nullptr || target->isEmpty()) return {};
        const std::vector<uint8_t> bytes = readTarget(target);
        std::array<uint8_t, 4> p;
        std::memcpy(p.data(), bytes.data() + ((target->height / 2) * target->width + target->width / 2) * 4, 4);
        return p;
    }

    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> shaders;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0);
    std::unique_ptr<SharedResources> shared;
    PresentQueue presents;
    std::unique_ptr<WorkloadQueue> queue;
    WorkloadParams params;
};

TEST_F(OutputFrameTest, EveryPairIsDrawnIntoItsTargetAndTheRenderLimitStopsAfterThePairItNames) {
    Workload& w = queue->workloads[0];
    addFilledPair(w, ImageAddress, 0xF801);  // RGBA 5551 red
    addFilledPair(w, SecondAddress, 0x07C1); // green
    render(-1);

    RenderTarget* first = shared->renderTargetManager->get({ImageAddress, 32, 2, 1}, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 64); // 32 x 24 at scale 2
    EXPECT_EQ(first->height, 48);
    EXPECT_EQ(centreOf(ImageAddress), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(centreOf(SecondAddress), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // Pairs that neither read nor write depth draw with the queue's own depth target.
    ASSERT_NE(queue->depthTarget, nullptr);
    EXPECT_EQ(queue->depthTarget->width, 64);
    EXPECT_EQ(queue->depthTarget->height, 48);
    // The framebuffer records what was drawn, in target pixels.
    const Framebuffer* fb = shared->framebufferManager->find(ImageAddress);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->drawUsage, 1u);
    EXPECT_EQ(fb->drawnRect, FixedRect(0, 0, 64 * 4, 48 * 4));
    EXPECT_EQ(queue->framebufferRenderer->getFramebufferCount(), 2u);

    // Only the first pair: the second keeps what it had.
    w.framebufferPairs[0].projections[0].drawCalls[0].fillColor = 0x003F003F; // blue
    w.framebufferPairs[1].projections[0].drawCalls[0].fillColor = 0x003F003F;
    render(0);
    EXPECT_EQ(queue->framebufferRenderer->getFramebufferCount(), 1u);
    EXPECT_EQ(centreOf(ImageAddress), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(centreOf(SecondAddress), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

// With the luminance read-back on, the 240th present is measured: its BMP holds the image the
// window showed and the CSV has a line per measured present; the ring trace has one per entry.
TEST_F(PresentationTest, TheLuminanceReadbackWritesTheCsvAndTheBmpOfThePresentedImage) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("present_diag_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    PresentDiagnosticsSettings settings;
    settings.lum = true;
    settings.bmpStart = 240;
    settings.bmpCount = 1;
    settings.lumEnd = 241;
    resetPresentDiagnostics(settings);

    makeShownImage({0.25f, 0.5f, 0.75f, 1.0f});
    startPresenting();
    for (uint32_t i = 0; i < 241; i++) {
        queuePresent(shownVI(), 0);
        presents->waitForPresentId(lastPresentId);
    }
    presents->waitForIdle();
    ASSERT_EQ(readbackState.hookCalls.load(), 241);
    EXPECT_EQ(presentDiagnostics().lumIndex(), 241u);
    presents.reset();
    resetPresentDiagnostics(PresentDiagnosticsSettings{}); // closes the CSV files

    auto lines = [&](const char* name) {
        std::ifstream in(dir / name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    const std::vector<std::string> lum = lines("hsk_present_lum.csv");
    ASSERT_EQ(lum.size(), 2u);
    EXPECT_EQ(lum[0].rfind("240,", 0), 0u) << lum[0];
    EXPECT_EQ(lum[1].rfind("241,", 0), 0u) << lum[1];
    char tail[64];
    std::snprintf(tail, sizeof(tail), ",0x%X,0x%X,", ImageAddress, ImageAddress);
    EXPECT_NE(lum[0].find(tail), std::string::npos) << lum[0];
    EXPECT_EQ(lines("hsk_pring_log.csv").size(), 241u);
    EXPECT_FALSE(fs::exists(dir / "hsk_present_0241.bmp"));

    std::ifstream in(dir / "hsk_present_0240.bmp", std::ios::binary);
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t w = swapChain->getWidth(), h = swapChain->getHeight();
    ASSERT_EQ(bmp.size(), 54u + w * h * 4);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[10], 54);
    int32_t height = 0;
    std::memcpy(&height, &bmp[22], 4);
    EXPECT_EQ(height, -static_cast<int32_t>(h));
    // The draw hook's copy of the last present is the same picture, row for row.
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const std::array<uint8_t, 4> p = pixel(x, y);
            ASSERT_EQ(std::memcmp(&bmp[54 + (y * w + x) * 4], p.data(), 4), 0) << x << "," << y;
        }
    }
    fs::current_path(previous);
    fs::remove_all(dir);
}

// The inspector's GUI drawn over a present, opened and closed twice: the first present after an
// opening has no GUI frame yet and shows the picture alone; after a frame the GUI's window covers
// its corner. The validation layer stays silent throughout (the fixture checks).
TEST_F(PresentationTest, TheInspectorDrawsItsFrameOverThePresentAndReopensCleanly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("inspector_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    makeShownImage({0.0f, 0.0f, 1.0f, 1.0f});
    startPresenting();
    PresentDiagnosticsSettings settings;
    settings.lum = true;
    settings.bmpStart = 0;
    settings.bmpCount = 1000;

    auto measuredPixel = [&](uint32_t x, uint32_t y) {
        std::ifstream in(dir / "hsk_present_0240.bmp", std::ios::binary);
        const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::array<uint8_t, 4> p{};
        const size_t at = 54 + (static_cast<size_t>(y) * swapChain->getWidth() + x) * 4;
        if (bmp.size() >= at + 4) std::memcpy(p.data(), &bmp[at], 4);
        return p;
    };
    auto presentMeasured = [&] {
        resetPresentDiagnostics(settings, 239);
        queuePresent(shownVI(), 0);
        presents->waitForPresentId(lastPresentId);
        presents->waitForIdle();
    };
    const std::array<uint8_t, 4> blue{255, 0, 0, 255}, red{0, 0, 255, 255};

    for (int round = 0; round < 2; round++) {
        Inspector* inspector = nullptr;
        {
            std::lock_guard lock(presents->inspectorMutex);
            presents->inspector = std::make_unique<Inspector>(
                renderDevice, swapChain.get(), static_cast<uint32_t>(UserConfiguration::GraphicsAPI::Vulkan), window);
            presents->inspector->setIniPath(dir / "prism-imgui.ini");
            inspector = presents->inspector.get();
        }
        presentMeasured();
        EXPECT_EQ(measuredPixel(4, 4), blue) << "round " << round;

        inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(24, 16));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 0, 0, 1));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("corner", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        inspector->endFrame();
        presentMeasured();
        EXPECT_EQ(measuredPixel(4, 4), red) << "round " << round;
        EXPECT_EQ(measuredPixel(WindowWidth / 2, WindowHeight / 2), blue) << "round " << round;

        std::lock_guard lock(presents->inspectorMutex);
        presents->inspector.reset();
    }
    presents.reset();
    resetPresentDiagnostics(PresentDiagnosticsSettings{});
    fs::current_path(previous);
    fs::remove_all(dir);
}

// The runtime's placeholder frame as the renderer context sends it, through the display-list
// side, the full sync's hand-over and an output frame: every pixel of the 320 x 240 target is the
// RGBA 5551 decode of a half of the fill colour (the high half on even columns, the low half on
// odd ones, as the RDP fills a 16-bit image), and with rendering to RDRAM on, RDRAM holds the
// encoded pixels (host-order words, so each halfword sits at its address XOR 2).
TEST_F(OutputFrameTest, ThePlaceholderFillReachesTheTargetAndWithRenderToRamTheRdram) {
    constexpr uint32_t Fill = 0x382C30;
    uint32_t mi = 0;
    State state(rdram.data(), &mi, nullptr, uint32_t(rdram.size()));
    // A ring of its own without threads takes the hand-over; the fixture's queue renders it.
    WorkloadQueue ring;
    FrameHandOver handOver;
    handOver.workloadQueue = &ring;
    state.handOver = [&](State& s) { handOver.submit(s); };
    state.extRenderToRAM = 1;
    state.rdp->setColorImage(0, 2, 320, ImageAddress);
    state.rdp->setOtherMode(3u << 20, 0);
    state.rdp->setScissor(0, 0, 0, 1280, 960);
    state.rdp->setFillColor(Fill);
    state.rdp->fillRect(0, 0, 1280, 960);
    state.fullSync();
    queue->workloads[0] = std::move(ring.workloads[0]);
    ASSERT_EQ(queue->workloads[0].workloadId, 1u);
    ASSERT_TRUE(queue->workloads[0].renderToRAM);
    params.resolutionScale[0] = params.resolutionScale[1] = 1.0f;
    render(-1);

    RenderTarget* target = shared->renderTargetManager->get({ImageAddress, 320, 2, 1}, false);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->width, 320);
    ASSERT_EQ(target->height, 240);
    const std::vector<uint8_t> data = readTarget(target);
    // The decode from the format: 5 bits widened to 8 by repeating the top bits, alpha 0 or 255.
    auto pixel = [](uint32_t k) { return uint16_t((k % 320) % 2 == 0 ? Fill >> 16 : Fill & 0xFFFF); };
    auto widen = [](uint32_t v) { return uint8_t((v << 3) | (v >> 2)); };
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < 320 * 240; i++) {
        const uint16_t p = pixel(i);
        const std::array<uint8_t, 4> expected = {widen(p >> 11), widen((p >> 6) & 31), widen((p >> 1) & 31),
                                                 uint8_t(p & 1 ? 255 : 0)};
        wrong += std::memcmp(data.data() + 4 * i, expected.data(), 4) != 0 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);

    uint32_t wrongInRam = 0;
    for (uint32_t k = 0; k < 320 * 240; k++) {
        const uint32_t at = (ImageAddress + 2 * k) ^ 2;
        wrongInRam += (uint16_t(rdram[at] | (rdram[at + 1] << 8)) != pixel(k)) ? 1 : 0;
    }
    EXPECT_EQ(wrongInRam, 0u);
}

// An output frame half way between two matched game frames: the draw buffers the vertex pass
// reads hold the blended world and view-projection matrices, not the game frame's, and the world
// pass puts a moved vertex at the midpoint of its two world positions.
TEST_F(OutputFrameTest, TheHalfWayFrameUploadsTheBlendedTransformsAndWorldPositions) {
    using Prism::test::addCamera;
    using Prism::test::addWorld;
    TransformGroup object = Prism::test::groupWithId(7);
    object.ordering = 0;
    object.position = object.rotation = 1;
    object.vertex = 1;
    object.groupFlag = 0;
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = queue->workloads[k];
        const float step = float(k);
        addCamera(w, translationMatrix({0, 0, -10 + 2 * step, 1}));
        addWorld(w, translationMatrix({10 * step, 0, 0, 1}), object, {{2 * step, 0, 0}, {1 + 2 * step, 1, 0}});
    }
    GameFrame none;
    GameFrame& previous = queue->gameFrames[0];
    GameFrame& current = queue->gameFrames[1];
    previous.reset(queue.get(), {0});
    previous.matchPrevious(worker.get(), queue.get(), &none, nullptr);
    current.reset(queue.get(), {1});
    WorkloadQueue::FrameRequest request;
    request.matching = current.matchPrevious(worker.get(), queue.get(), &previous, nullptr);
    request.current = &current;
    request.previous = &previous;
    request.params = &params;
    request.previousWeight = 0.0f;
    request.currentWeight = 0.5f;
    queue->renderFrame(request);

    auto read = [&](facet::RenderBuffer* buffer, size_t floats) {
        return Prism::test::readBackFloats(worker.get(), buffer, floats);
    };
    const std::vector<float> world = read(queue->drawBuffers->gpu(DrawBuffers::WorldTransforms), 16);
    EXPECT_NEAR(world[12], 5.0f, 1e-5f) << "world translation half way from 0 to 10";
    const std::vector<float> viewProjection = read(queue->drawBuffers->gpu(DrawBuffers::ViewProjTransforms), 16);
    EXPECT_NEAR(viewProjection[14], -9.0f, 1e-5f) << "camera half way from -10 to -8";
    const std::vector<float> positions = read(queue->worldOutputs.positions.buffer.get(), 8);
    EXPECT_NEAR(positions[0], 6.0f, 1e-5f) << "vertex 0: world x 0 before, 12 now";
    EXPECT_NEAR(positions[4], 7.0f, 1e-5f) << "vertex 1: world x 1 before, 13 now";
    EXPECT_NEAR(positions[5], 1.0f, 1e-5f);
    EXPECT_NEAR(positions[3], 1.0f, 1e-6f);
}

// The display-list side with its own worker and first uploader, as the application gives them:
// its full syncs upload the workloads they hand over.
struct Producer {
    Producer(facet::RenderDevice* device, std::vector<uint8_t>& rdram)
        : worker(device, "Framebuffer Graphics", facet::RenderCommandListType::DIRECT), uploader(device),
          state(rdram.data(), &mi, nullptr, uint32_t(rdram.size())) {
        state.deviceContext.worker = &worker;
        state.deviceContext.bufferUploaders[0] = &uploader;
    }
    RenderWorker worker;
    BufferUploader uploader;
    uint32_t mi = 0;
    State state;
};

// The workload path: what the full sync uploaded is what the workload thread draws with; its own
// upload of that record copies nothing, while a record the sync did not upload goes up whole.
TEST_F(OutputFrameTest, TheThreadDrawsFromTheBuffersTheFullSyncFilledAndUploadsThemNotAgain) {
    auto fill = [](Workload& w, float x) {
        const uint32_t j = Prism::test::addCamera(w, identityMatrix());
        Prism::test::addWorld(w, identityMatrix(), TransformGroup(), {{x, 0, 0}, {x, 1, 0}, {x, 2, 0}});
        Prism::test::addCall(w, j, 0, 0).triangleCount = 0;
        w.framebufferPairs[0].drawColorRect = FixedRect(0, 0, 32 * 4, 24 * 4);
    };
    auto renderWorkload = [&](uint32_t index) {
        GameFrame& current = queue->gameFrames[0];
        current.reset(queue.get(), {index});
        WorkloadQueue::FrameRequest request;
        request.current = &current;
        request.previous = &queue->gameFrames[1];
        request.params = &params;
        queue->renderFrame(request);
    };
    auto positions = [&](facet::RenderBuffer* buffer) { return Prism::test::readBackFloats(worker.get(), buffer, 3); };
    auto uploadedPositions = [&]() -> const BufferUploader::Upload* {
        for (const BufferUploader::Upload& u : queue->drawUploader->currentUploads()) {
            if (u.target == &queue->drawBuffers->buffers[DrawBuffers::Pos]) return &u;
        }
        return nullptr;
    };

    Producer producer(renderDevice, rdram);
    State& state = producer.state;
    Workload synced;
    fill(synced, 3.0f);
    uploadDrawData(state, synced);
    ASSERT_NE(synced.drawBuffers, nullptr);
    facet::RenderBuffer* syncedPositions = synced.drawBuffers->gpu(DrawBuffers::Pos);
    queue->workloads[0] = std::move(synced);
    renderWorkload(0);
    EXPECT_EQ(queue->drawBuffers->gpu(DrawBuffers::Pos), syncedPositions) << "drawn from the sync's buffers";
    for (const BufferUploader::Upload& u : queue->drawUploader->currentUploads()) {
        EXPECT_GE(u.begin, u.end) << "nothing uploaded again, stride " << u.stride;
    }
    renderWorkload(0);
    EXPECT_EQ(positions(queue->drawBuffers->gpu(DrawBuffers::Pos)), (std::vector<float>{3, 0, 0}));

    fill(queue->workloads[1], 8.0f);
    renderWorkload(1);
    ASSERT_NE(uploadedPositions(), nullptr);
    EXPECT_EQ(uploadedPositions()->begin, 0u);
    EXPECT_EQ(uploadedPositions()->end, 3u);
    EXPECT_EQ(positions(queue->drawBuffers->gpu(DrawBuffers::Pos)), (std::vector<float>{8, 0, 0}));
    // The first record's buffers went back to it, as the sync left them.
    ASSERT_NE(queue->workloads[0].drawBuffers, nullptr);
    EXPECT_EQ(queue->workloads[0].drawBuffers->gpu(DrawBuffers::Pos), syncedPositions);
    EXPECT_EQ(positions(syncedPositions), (std::vector<float>{3, 0, 0}));
}

// Two game frames handed over by the full sync, which uploads each record's draw data, and
// matched by the workload thread afterwards: the velocities the matching writes into the second
// record reach its GPU buffer, though the sync had uploaded that row already.
TEST_F(OutputFrameTest, VelocitiesMatchedAfterTheFullSyncReachTheRecordsDrawBuffers) {
    {
        std::lock_guard lock(shared->configurationMutex);
        shared->userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared->userConfig.refreshRateTarget = 60;
    }
    Producer producer(renderDevice, rdram);
    State& state = producer.state;
    FrameHandOver handOver;
    handOver.workloadQueue = queue.get();
    TransformGroup object = Prism::test::groupWithId(7);
    object.ordering = 0;
    object.position = object.rotation = 1;
    object.vertex = 1;
    object.groupFlag = 0;
    for (uint32_t k = 0; k < 2; k++) {
        Workload& w = state.workload();
        const float step = float(k);
        Prism::test::addCamera(w, translationMatrix({0, 0, -10, 1}));
        Prism::test::addWorld(w, identityMatrix(), object, {{2 * step, 0, 0}, {1 + 2 * step, 1, 0}});
        w.gameFrameRate = 30;
        handOver.submit(state);
        state.workload().reset();
    }
    queue->waitForWorkloadId(2);
    queue->waitForIdle();
    const Workload& second = queue->workloads[1];
    ASSERT_EQ(second.workloadId, 2u);
    ASSERT_NE(second.drawBuffers, nullptr);
    EXPECT_EQ(second.drawData.vel[0][0], 2.0f) << "matched on the CPU";
    EXPECT_EQ(Prism::test::readBackFloats(worker.get(), second.drawBuffers->gpu(DrawBuffers::Vel), 6),
              (std::vector<float>{2, 0, 0, 2, 0, 0}));
}

// With rendering to RDRAM and a pair renderer, the full sync renders the pairs itself: RDRAM holds
// both fills when it returns, without any workload thread. Each pair after the first is rendered
// on its own (copies go through RDRAM), and the workload thread is left nothing to write back.
TEST_F(OutputFrameTest, RenderingToRamOnTheDisplayListThreadFillsRdramBeforeTheFullSyncReturns) {
    constexpr uint32_t SecondAddress = 0x200000;
    uint32_t mi = 0;
    State state(rdram.data(), &mi, nullptr, uint32_t(rdram.size()));
    EmulatorConfiguration emulator;
    emulator.copyWithGPU = false;
    DeviceContext context;
    context.device = renderDevice;
    context.worker = worker.get();
    context.shaderLibrary = library.get();
    context.shaderCache = shaders.get();
    context.textureCache = textures.get();
    context.emulatorConfig = &emulator;
    state.setupDevice(context);
    ImmediatePairRenderer pairs(renderDevice, library.get(), worker.get());
    state.immediateRendering = &pairs;
    bool handedWriteBack = true;
    size_t handedPairs = 0;
    state.handOver = [&](State& s) {
        handedWriteBack = s.workload().renderToRAM;
        handedPairs = s.workload().framebufferPairs.size();
    };
    std::fill(rdram.begin(), rdram.end(), uint8_t(0x5A));
    const uint32_t fills[2] = {0x382C30, 0x0000F801};
    const uint32_t addresses[2] = {ImageAddress, SecondAddress};
    state.rdp->setOtherMode(3u << 20, 0);
    state.rdp->setScissor(0, 0, 0, 1280, 960);
    for (int i = 0; i < 2; i++) {
        state.rdp->setColorImage(0, 2, 320, addresses[i]);
        state.rdp->setFillColor(fills[i]);
        state.rdp->fillRect(0, 0, 1280, 960);
    }
    state.fullSync();
    EXPECT_EQ(handedPairs, 2u);
    EXPECT_FALSE(handedWriteBack);
    EXPECT_EQ(pairs.renderedPairs(), 2u);
    for (int i = 0; i < 2; i++) {
        uint32_t wrongInRam = 0;
        for (uint32_t k = 0; k < 320 * 240; k++) {
            // Even columns take the fill colour's high half, odd ones its low half.
            const uint16_t pixel = uint16_t(k % 2 == 0 ? fills[i] >> 16 : fills[i] & 0xFFFF);
            const uint32_t at = (addresses[i] + 2 * k) ^ 2;
            wrongInRam += (uint16_t(rdram[at] | (rdram[at + 1] << 8)) != pixel) ? 1 : 0;
        }
        EXPECT_EQ(wrongInRam, 0u) << "pair " << i;
        RenderTarget* target = pairs.renderTargets().get({addresses[i], 320, 2, 1});
        EXPECT_EQ(target->width, 320);
        EXPECT_EQ(target->height, 240);
    }
    // The rows after the image are left as they were.
    EXPECT_EQ(rdram[ImageAddress + 320 * 240 * 2], 0x5A);
    state.immediateRendering = nullptr;
}

// What the CPU drew into the shown framebuffer goes up with the present entry as one write of
// changes; the same bytes again are not uploaded twice, and a framebuffer of another width is not
// uploaded at all (its image is still compared and presented when it changes).
TEST_F(OutputFrameTest, TheScreenUpdateUploadsACpuChangedFramebufferOnce) {
    uint32_t mi = 0;
    State state(rdram.data(), &mi, nullptr, uint32_t(rdram.size()));
    DeviceContext context;
    context.worker = worker.get();
    context.shaderLibrary = library.get();
    state.setupDevice(context);
    Framebuffer* fb = state.framebufferManager->get(ImageAddress, 2, 320, 240);
    fb->ramBytes = 320 * 240 * 2;
    FrameHandOver handOver;
    handOver.presentQueue = &presents;
    handOver.state = &state;
    auto update = [&](const VI& vi) {
        const uint32_t slot = presents.writeCursor;
        const bool pushed = handOver.updateScreen(vi, rdram.data(), uint32_t(rdram.size()), false);
        {
            std::lock_guard lock(presents.cursorMutex);
            presents.releaseCursor = presents.writeCursor;
        }
        return std::pair<bool, size_t>(pushed, presents.presents[slot].fbOperations.size());
    };
    rdram[ImageAddress + 100] = 0x77;
    auto [pushed, operations] = update(shownVI());
    EXPECT_TRUE(pushed);
    ASSERT_EQ(operations, 1u);
    EXPECT_EQ(presents.presents[0].fbOperations[0].type, 1u);
    EXPECT_EQ(presents.presents[0].fbOperations[0].address, ImageAddress);
    EXPECT_EQ(update(shownVI()), std::make_pair(false, size_t(0)));
    rdram[ImageAddress + 200] = 0x66;
    EXPECT_EQ(update(shownVI()), std::make_pair(true, size_t(1)));

    VI wide = shownVI();
    wide.width = 640;
    wide.origin = ImageAddress + 1280;
    rdram[ImageAddress + 300] = 0x55;
    EXPECT_EQ(update(wide), std::make_pair(true, size_t(0)));
}
