// Swap chains on a real SDL window (Xvfb in the test runs): frames presented, a resize survived,
// a window with nothing to show refused.
#include <SDL.h>

#include <cstdlib>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "vulkan_fixture.hpp"
#include "zarn_test/test_video.hpp"

// SDL's video start-up keeps a D-Bus connection whose buffers outlive SDL_Quit; that is libdbus's
// memory, not ours, so the leak checker of sanitizer builds is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace facet::test {
namespace {

// Drives swap chains on a real window, from creation through resizing to acquiring, drawing and
// presenting images. A new swap chain holds no images until resize succeeds, and after each
// successful resize the framebuffers and per-image semaphores must be rebuilt before the next
// frame. Every frame shares one command list, one fence and one acquire semaphore, which works
// because each frame waits for its fence before returning. Without a display the tests are
// skipped.
class VulkanSwapChainTest : public VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal assertion in the base set-up only leaves that function, so it has to be asked
        // about here before the device is used.
        if (HasFatalFailure()) return;
        const char* display = getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            GTEST_SKIP() << "no display";
        }
        ASSERT_EQ(zarn_test::initTestVideo(), 0) << SDL_GetError();
        window = SDL_CreateWindow("facet swap chain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 160, 120, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = renderDevice->createCommandFence();
        acquired = renderDevice->createCommandSemaphore();
    }

    // A present's semaphore wait is not covered by any fence: before the semaphores and images go,
    // the device must be idle.
    void waitIdle() {
        // TearDown also runs after a skipped or failed set-up, when there may be no device to wait
        // for.
        if (device != nullptr && device->vk != VK_NULL_HANDLE) {
            vkfn::vkDeviceWaitIdle(device->vk);
        }
    }

    // Releases in order of dependence: framebuffers before the swap chain whose images they use,
    // the queue after the objects created from it, and the window only once the swap chain on it
    // is gone.
    void TearDown() override {
        waitIdle();
        framebuffers.clear();
        swapChain.reset();
        rendered.clear();
        acquired.reset();
        fence.reset();
        list.reset();
        queue.reset();
        // Still null when the set-up stopped before creating the window.
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            SDL_Quit();
        }
        VulkanTest::TearDown();
    }

    void makeSwapChain() {
        RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        // Three images are a request; Vulkan may supply more, so the other code asks
        // getTextureCount instead of counting on three.
        desc.textureCount = 3;
        swapChain = queue->createSwapChain(desc);
    }

    // Framebuffers and per-image semaphores over the current images; remade after every resize.
    void rebuildTargets() {
        waitIdle();
        framebuffers.clear();
        rendered.clear();
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const RenderTexture* attachment = swapChain->getTexture(i);
            RenderFramebufferDesc desc;
            desc.colorAttachments = &attachment;
            desc.colorAttachmentsCount = 1;
            framebuffers.push_back(renderDevice->createFramebuffer(desc));
            // One semaphore per image, not per frame: a present may still be waiting on it after
            // the frame's fence has signalled, and only getting the same image back shows that it
            // is free.
            rendered.push_back(renderDevice->createCommandSemaphore());
        }
    }

    // Acquire, clear, present; the fence wait keeps one frame in flight.
    void presentFrame(float shade) {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        // Fails if the targets were not rebuilt for the current set of images.
        ASSERT_LT(index, framebuffers.size());
        RenderTexture* image = swapChain->getTexture(index);
        // The first barrier on the acquired image waits where the acquire semaphore is waited for.
        EXPECT_EQ(static_cast<VulkanTexture*>(image)->acquiredStage,
                  VkPipelineStageFlags(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT));
        list->begin();
        RenderTextureBarrier toColor{image, RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        // The first barrier uses up the acquire stage, so later barriers on the image do not wait
        // for it again.
        EXPECT_EQ(static_cast<VulkanTexture*>(image)->acquiredStage, 0u);
        list->setFramebuffer(framebuffers[index].get());
        list->clearColor(0, RenderColor{shade, 0.25f, 1.0f - shade, 1.0f});
        RenderTextureBarrier toPresent{image, RenderTextureLayout::PRESENT};
        // Nothing later in this list touches the image, so no stage has to wait; the present is
        // ordered by the semaphore instead.
        list->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list->end();
        const RenderCommandList* lists[] = {list.get()};
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered[index].get()};
        // Rendering waits for the acquire, then signals the semaphore of this image, which the
        // present below waits on in turn.
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        ASSERT_TRUE(swapChain->present(index, signals, 1));
        queue->waitForCommandFence(fence.get());
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderCommandSemaphore> acquired;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> rendered;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

// Goes from an empty swap chain through ten frames at 160 by 120 to a resized window and three
// more frames.
TEST_F(VulkanSwapChainTest, PresentsTenFramesAndSurvivesResize) {
    makeSwapChain();
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWindow(), window);
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->getWidth(), 160u);
    EXPECT_EQ(swapChain->getHeight(), 120u);
    ASSERT_GE(swapChain->getTextureCount(), 1u);

    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    VkSurfaceCapabilitiesKHR capabilities{};
    vkfn::vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, vulkanSwapChain->surface, &capabilities);
    // Copying from swap chain images is optional for a surface, so the usage is demanded only
    // where the surface offers it.
    if (capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) {
        EXPECT_TRUE(vulkanSwapChain->createInfo.imageUsage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    }

    rebuildTargets();
    for (int frame = 0; frame < 10; frame++) {
        presentFrame(frame / 10.0f);
        if (HasFatalFailure()) return;
    }

    SDL_SetWindowSize(window, 200, 150);
    EXPECT_TRUE(swapChain->needsResize());
    waitIdle();
    // The framebuffers refer to the old images, which resize replaces, so they go first, once the
    // device is idle.
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 200u);
    EXPECT_EQ(swapChain->getHeight(), 150u);
    EXPECT_EQ(static_cast<VulkanTexture*>(swapChain->getTexture(0))->desc.width, 200u);
    rebuildTargets();
    for (int frame = 0; frame < 3; frame++) {
        presentFrame(1.0f - frame / 3.0f);
        if (HasFatalFailure()) return;
    }
}

// Hiding the window must make resize fail and leave the swap chain empty; showing it again must
// make the same object usable once more.
TEST_F(VulkanSwapChainTest, WindowWithNothingToShowRefusesResize) {
    makeSwapChain();
    ASSERT_TRUE(swapChain->resize());
    rebuildTargets();
    presentFrame(0.5f);
    if (HasFatalFailure()) return;

    SDL_HideWindow(window);
    EXPECT_TRUE(swapChain->needsResize());
    // Refusal is an ordinary false result here, and the width of 0 below confirms that the old
    // size is not kept.
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 0u);

    SDL_ShowWindow(window);
    EXPECT_TRUE(swapChain->needsResize());
    waitIdle();
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    rebuildTargets();
    presentFrame(0.25f);
}

TEST_F(VulkanSwapChainTest, VsyncOffNeedsResizeOnlyWhenImmediateIsOffered) {
    makeSwapChain();
    ASSERT_TRUE(swapChain->resize());
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    swapChain->setVsyncEnabled(false);
    // Switching vsync off needs a rebuild only if the surface can present immediately. Otherwise
    // the present mode stays as it is and there is nothing to rebuild.
    EXPECT_EQ(swapChain->needsResize(), vulkanSwapChain->immediatePresentModeSupported);
    ASSERT_TRUE(swapChain->resize());
    // Without immediate presentation the swap chain goes on reporting vsync as enabled, despite
    // the request.
    EXPECT_EQ(swapChain->isVsyncEnabled(), !vulkanSwapChain->immediatePresentModeSupported);
    EXPECT_FALSE(swapChain->needsResize());
}

// The UI asks for the rate on every screen update: a device without display timing answers 0
// ("cannot tell") without a line on standard error each time.
TEST_F(VulkanSwapChainTest, RefreshRateWithoutDisplayTimingIsZeroAndQuiet) {
    makeSwapChain();
    ASSERT_TRUE(swapChain->resize());
    if (renderDevice->getCapabilities().displayTiming) GTEST_SKIP() << "the device has display timing";
    testing::internal::CaptureStderr();
    // Asking several times would also expose a message that is printed on every call.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(swapChain->getRefreshRate(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace facet::test
