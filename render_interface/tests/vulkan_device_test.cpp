// The interface and device on the machine's real Vulkan driver, and queues, fences and semaphores.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "facet/vulkan_functions.hpp"
#include "vulkan_fixture.hpp"

namespace facet::test {
namespace {

using namespace vkfn;

using VulkanDeviceTest = VulkanTest;

// The interface and device come from the context shared by the fixture, where the device was made
// with an empty preferred name. Apart from a few fixed expectations, the checks compare what the
// device reports about itself with the Vulkan properties, features and extensions it kept at
// creation.
TEST_F(VulkanDeviceTest, CreatedWithItsCapabilities) {
    VulkanInterface* renderInterface = vulkanContext().renderInterface.get();
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    EXPECT_EQ(renderInterface->appInfo.apiVersion, VK_API_VERSION_1_2);
    const RenderDeviceDescription& description = renderDevice->getDescription();
    EXPECT_NE(description.name, "Unknown");
    // The name in the description has to be one the interface lists, because createDevice takes
    // such a name to choose an adapter.
    const std::vector<std::string>& names = renderInterface->getDeviceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), description.name), names.end());
    EXPECT_NE(description.type, RenderDeviceType::UNKNOWN);
    EXPECT_NE(description.driverVersion, 0u);
    EXPECT_GT(description.dedicatedVideoMemory, 0u);

    const RenderDeviceCapabilities& caps = renderDevice->getCapabilities();
    EXPECT_TRUE(caps.triangleFan);
    EXPECT_TRUE(caps.dynamicDepthBias);
    EXPECT_FALSE(caps.raytracingStateUpdate);
    EXPECT_EQ(caps.maxTextureSize, device->physicalDeviceProperties.limits.maxImageDimension2D);
    EXPECT_GE(caps.maxTextureSize, 4096u);
    // The bound is strict: a device with exactly 0x20000000 of dedicated memory does not prefer
    // HDR.
    EXPECT_EQ(caps.preferHDR, description.dedicatedVideoMemory > 0x20000000ull);
    EXPECT_EQ(caps.gpuUploadHeap, caps.uma);
    // This holds in one direction only: a device that is not integrated must not claim unified
    // memory, while an integrated one may report either value.
    if (description.type != RenderDeviceType::INTEGRATED) {
        EXPECT_FALSE(caps.uma);
    }
    // What the renderer needs of this machine's software driver.
    EXPECT_TRUE(caps.descriptorIndexing);
    EXPECT_TRUE(caps.bufferDeviceAddress);
    EXPECT_TRUE(caps.scalarBlockLayout);
    EXPECT_TRUE(device->physicalDeviceFeatures.dualSrcBlend);
    EXPECT_TRUE(caps.raytracing);
    // EXPECT_TRUE does not end the test, so this guard keeps a device without ray tracing to the
    // one failure above instead of adding others that follow from it.
    if (caps.raytracing) {
        EXPECT_NE(device->rtPipelineProperties.shaderGroupHandleSize, 0u);
        EXPECT_TRUE(device->isExtensionEnabled(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME));
    }
    EXPECT_TRUE(device->isExtensionEnabled(VK_KHR_SWAPCHAIN_EXTENSION_NAME));
    // An equality rather than a fixed value: the capability must follow the extension, whether or
    // not the driver has it.
    EXPECT_EQ(caps.samplerMirrorClampToEdge,
              device->isExtensionEnabled(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME));
    EXPECT_EQ(device->loadStoreOpNone, device->isExtensionEnabled(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME));
    // The placeholder vertex buffer exists exactly when null vertex buffers cannot be bound.
    EXPECT_EQ(device->nullBuffer == nullptr, device->nullDescriptor);

    // Entries 0, 1 and 2 serve direct, compute and copy queues. Several may name the same family,
    // which is then simply checked again.
    for (uint32_t family : device->queueFamilyIndices) {
        // Asserted, not expected, because the index subscripts queueFamilies in the next lines and
        // an index out of range would be undefined behaviour.
        ASSERT_LT(family, device->queueFamilies.size());
        EXPECT_FALSE(device->queueFamilies[family].queues.empty());
        EXPECT_LE(device->queueFamilies[family].queues.size(), 4u);
        for (const VulkanQueue& slot : device->queueFamilies[family].queues) {
            EXPECT_NE(slot.vk, VK_NULL_HANDLE);
        }
    }
}

// A depth format must answer from the depth limit and a colour format from the colour limit. The
// masks are compared without conversion, so the RenderSampleCount bits have to match Vulkan's
// sample count bits.
TEST_F(VulkanDeviceTest, SampleCountsByFormatKind) {
    const VkPhysicalDeviceLimits& limits = device->physicalDeviceProperties.limits;
    EXPECT_EQ(renderDevice->getSampleCountsSupported(RenderFormat::D16_UNORM), limits.framebufferDepthSampleCounts);
    EXPECT_EQ(renderDevice->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM),
              limits.framebufferColorSampleCounts);
    EXPECT_TRUE(renderDevice->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_1);
}

// A preferred name is a wish, not a condition. The known name gives that device, and an unknown
// one still gives a device, the same that the empty name chose for the fixture. Both are created
// while the fixture's own device is alive.
TEST_F(VulkanDeviceTest, PreferredNamesChooseTheDevice) {
    VulkanInterface* renderInterface = vulkanContext().renderInterface.get();
    const std::string& name = renderDevice->getDescription().name;
    std::unique_ptr<RenderDevice> named = renderInterface->createDevice(name);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDescription().name, name);
    std::unique_ptr<RenderDevice> unknown = renderInterface->createDevice("No Such Adapter 9000");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getDescription().name, name);
}

// A loader that cannot be opened does not make the constructor throw. The object stays usable: its
// instance is null, its shader format is UNKNOWN and createDevice returns null, so callers have to
// check for these.
TEST(VulkanInterfaceFailure, MissingLoaderIsReportedAndGivesNoInstance) {
    VulkanInterfaceOptions options;
    options.loaderLibrary = "libfacet-no-such-vulkan-loader.so.1";
    ::testing::internal::CaptureStderr();
    VulkanInterface renderInterface(options);
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderInterface.instance, VK_NULL_HANDLE);
    EXPECT_EQ(renderInterface.getCapabilities().shaderFormat, RenderShaderFormat::UNKNOWN);
    // The code is the VkResult printed as 32 unsigned bits: VK_ERROR_INITIALIZATION_FAILED is -3,
    // and 2^32 - 3 is 0xFFFFFFFD. The whole output is compared, so one more message from the
    // constructor would fail here.
    EXPECT_EQ(output, "volkInitialize failed with error code 0xFFFFFFFD.\n");
    EXPECT_EQ(renderInterface.createDevice(""), nullptr);
}

TEST(VulkanInterfaceFactory, CreatesAnInterfaceWithDevices) {
    std::unique_ptr<RenderInterface> renderInterface = createVulkanRenderInterface();
    ASSERT_NE(renderInterface, nullptr);
    EXPECT_FALSE(renderInterface->getDeviceNames().empty());
}

using VulkanQueueTest = VulkanTest;

TEST_F(VulkanQueueTest, EmptySubmitSignalsTheFenceAndTheWaitResetsIt) {
    std::unique_ptr<RenderCommandQueue> queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    std::unique_ptr<RenderCommandFence> fence = renderDevice->createCommandFence();
    std::unique_ptr<RenderCommandSemaphore> semaphore = renderDevice->createCommandSemaphore();
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence.get());
    ASSERT_NE(vulkanFence->vk, VK_NULL_HANDLE);
    // VK_NOT_READY means unsignalled. Vulkan accepts only an unsignalled fence in a submission, so
    // a fence created signalled could not be used for the first one.
    EXPECT_EQ(vkGetFenceStatus(device->vk, vulkanFence->vk), VK_NOT_READY);

    RenderCommandSemaphore* signal[] = {semaphore.get()};
    // A submission without command lists still carries out its semaphore and fence operations, so
    // no recording is needed to test them.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, signal, 1, fence.get());
    queue->waitForCommandFence(fence.get());
    // The submission signalled the fence, which would now read VK_SUCCESS had the wait not reset
    // it. That reset is what lets the same fence go into the next submission.
    EXPECT_EQ(vkGetFenceStatus(device->vk, vulkanFence->vk), VK_NOT_READY);

    // The signalled semaphore is waited for by the next submission; the fence is reused.
    queue->executeCommandLists(nullptr, 0, signal, 1, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(vkGetFenceStatus(device->vk, vulkanFence->vk), VK_NOT_READY);
}

// Takes the place of vkQueueSubmit for one call. It leaves the fence untouched, as a rejected
// submission does, and only the return code speaks of a lost device: the real one keeps working.
// The signature and calling convention must match PFN_vkQueueSubmit.
VKAPI_ATTR VkResult VKAPI_CALL refuseSubmit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence) {
    return VK_ERROR_DEVICE_LOST;
}

TEST_F(VulkanQueueTest, FailedSubmitLeavesNoFenceWaitHanging) {
    std::unique_ptr<RenderCommandQueue> queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    std::unique_ptr<RenderCommandFence> fence = renderDevice->createCommandFence();
    // The Vulkan entry points are global function pointers. The real one is put back right after
    // the single refused call and before the waiting thread starts, so no other thread sees the
    // change.
    PFN_vkQueueSubmit realSubmit = vkfn::vkQueueSubmit;
    vkfn::vkQueueSubmit = refuseSubmit;
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    vkfn::vkQueueSubmit = realSubmit;

    // Waiting runs on its own thread so that a fault shows as a failure, not a stuck test; a real
    // submission then releases a waiter that did get stuck.
    auto waited = std::async(std::launch::async, [&] { queue->waitForCommandFence(fence.get()); });
    const bool returned = waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the wait for a fence no submission will signal did not return";
    // The accepted submission signals the fence and so frees the stuck thread. Without it get()
    // would block for ever, and so would the destructor of a future made by std::async.
    if (!returned) {
        queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    }
    // Ends the other thread's use of the fence before it is submitted again below.
    waited.get();

    // The fence still works for the next accepted submission.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(vkGetFenceStatus(device->vk, static_cast<VulkanCommandFence*>(fence.get())->vk), VK_NOT_READY);
}

TEST_F(VulkanQueueTest, RecordedListsAndSeveralSemaphoresInOneSubmission) {
    std::unique_ptr<RenderCommandQueue> queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    std::unique_ptr<RenderCommandList> listA = queue->createCommandList();
    std::unique_ptr<RenderCommandList> listB = queue->createCommandList();
    std::unique_ptr<RenderCommandFence> fence = renderDevice->createCommandFence();
    std::unique_ptr<RenderCommandSemaphore> first = renderDevice->createCommandSemaphore();
    std::unique_ptr<RenderCommandSemaphore> second = renderDevice->createCommandSemaphore();

    // What reaches vkQueueSubmit, noted on its way to the real call.
    struct Submission {
        // Copies, because the arrays VkSubmitInfo points to belong to the caller and need not
        // outlive the call.
        std::vector<VkCommandBuffer> commandBuffers;
        std::vector<VkSemaphore> waits, signals;
        // The number of wait stage masks, or 0 when the array is null. Vulkan wants one mask for
        // each semaphore waited for.
        size_t waitStages = 0;
        VkFence fence = VK_NULL_HANDLE;
    };
    // Static because the lambda below must convert to a plain function pointer and so cannot
    // capture locals.
    static PFN_vkQueueSubmit realSubmit;
    static std::vector<Submission> submitted;
    // Statics outlive the test body, so entries from an earlier run in the same process would
    // upset the count of four.
    submitted.clear();
    realSubmit = vkQueueSubmit;
    vkQueueSubmit = [](VkQueue q, uint32_t count, const VkSubmitInfo* infos, VkFence f) {
        for (uint32_t i = 0; i < count; i++) {
            const VkSubmitInfo& info = infos[i];
            Submission s;
            s.commandBuffers.assign(info.pCommandBuffers, info.pCommandBuffers + info.commandBufferCount);
            s.waits.assign(info.pWaitSemaphores, info.pWaitSemaphores + info.waitSemaphoreCount);
            s.signals.assign(info.pSignalSemaphores, info.pSignalSemaphores + info.signalSemaphoreCount);
            s.waitStages = info.pWaitDstStageMask != nullptr ? info.waitSemaphoreCount : 0;
            // A fence belongs to the whole call, not to one VkSubmitInfo, so each batch of a call
            // would note the same one.
            s.fence = f;
            submitted.push_back(std::move(s));
        }
        // The work must really be submitted, or the semaphores and the fence would never be
        // signalled and the waits would not end.
        return realSubmit(q, count, infos, f);
    };
    struct Restore {
        // Done in a destructor because a failing ASSERT returns from the test early. Later tests
        // would otherwise keep submitting through the lambda.
        ~Restore() { vkQueueSubmit = realSubmit; }
    } restore;
    // Vectors compare in order, so the semaphores must reach Vulkan in the order they were passed.
    const std::vector<VkSemaphore> both = {static_cast<VulkanCommandSemaphore*>(first.get())->vk,
                                           static_cast<VulkanCommandSemaphore*>(second.get())->vk};
    // Twice over the same objects: the second round fails validation if the first left a semaphore
    // signalled or the fence unwaited.
    for (int round = 0; round < 2; round++) {
        // Recording again in the second round needs the GPU to be done with the lists. The fence
        // wait that ends each round ensures this, since the fenced submission itself waits for the
        // one that ran them.
        listA->begin();
        listA->end();
        listB->begin();
        listB->end();
        RenderCommandSemaphore* signals[] = {first.get(), second.get()};
        const RenderCommandList* lists[] = {listA.get(), listB.get()};
        queue->executeCommandLists(lists, 2, nullptr, 0, signals, 2, nullptr);
        // A semaphore left out of the signals would make the wait below last for ever.
        ASSERT_FALSE(submitted.empty());
        ASSERT_EQ(submitted.back().signals, both);
        // Waiting consumes both signals, which leaves the semaphores unsignalled for the next
        // round.
        queue->executeCommandLists(nullptr, 0, signals, 2, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }

    const std::vector<VkCommandBuffer> lists = {static_cast<VulkanCommandList*>(listA.get())->commandBuffer,
                                                static_cast<VulkanCommandList*>(listB.get())->commandBuffer};
    const VkFence vkFence = static_cast<VulkanCommandFence*>(fence.get())->vk;
    ASSERT_EQ(submitted.size(), 4u);
    // Each round adds two entries: i = 0 and 2 are the submissions with lists and signals, i + 1 =
    // 1 and 3 those with waits and the fence.
    for (size_t i = 0; i < submitted.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(submitted[i].commandBuffers, lists);
        EXPECT_TRUE(submitted[i].waits.empty());
        EXPECT_EQ(submitted[i].signals, both);
        EXPECT_EQ(submitted[i].fence, VkFence(VK_NULL_HANDLE));
        EXPECT_TRUE(submitted[i + 1].commandBuffers.empty());
        EXPECT_EQ(submitted[i + 1].waits, both);
        EXPECT_EQ(submitted[i + 1].waitStages, 2u);
        EXPECT_TRUE(submitted[i + 1].signals.empty());
        EXPECT_EQ(submitted[i + 1].fence, vkFence);
    }
}

// A new queue takes the slot with the fewest users, the lowest index on a tie. With 4 slots the
// five queues get 0, 1, 2, 3, 0. This counts on the family having no other live command queues
// when the test starts.
TEST_F(VulkanQueueTest, CommandQueuesShareTheFewestUsedSlot) {
    const uint32_t family = device->queueFamilyIndices[0];
    const size_t slotCount = device->queueFamilies[family].queues.size();
    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    for (int i = 0; i < 5; i++) {
        queues.push_back(renderDevice->createCommandQueue(RenderCommandListType::DIRECT));
    }
    for (size_t i = 0; i < queues.size(); i++) {
        auto* queue = static_cast<VulkanCommandQueue*>(queues[i].get());
        EXPECT_EQ(queue->familyIndex, family);
        EXPECT_EQ(queue->queueIndex, i % slotCount);
        EXPECT_EQ(queue->queue, &device->queueFamilies[family].queues[i % slotCount]);
        EXPECT_NE(queue->queue->mutex, nullptr);
    }
    // Destroying a queue gives its place back. With 4 slots the users go from 2, 1, 1, 1 to 2, 0,
    // 1, 1, so the sixth queue gets slot 1. With 3 slots they go from 2, 2, 1 to 2, 1, 1, and the
    // tie again gives slot 1.
    queues[1].reset();
    auto sixth = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    EXPECT_EQ(static_cast<VulkanCommandQueue*>(sixth.get())->queueIndex, slotCount > 1 ? 1u : 0u);
    // Only the family is checked for copy and compute: they may share the direct family, and their
    // slot then depends on the queues above.
    auto copy = renderDevice->createCommandQueue(RenderCommandListType::COPY);
    EXPECT_EQ(static_cast<VulkanCommandQueue*>(copy.get())->familyIndex, device->queueFamilyIndices[2]);
    auto compute = renderDevice->createCommandQueue(RenderCommandListType::COMPUTE);
    EXPECT_EQ(static_cast<VulkanCommandQueue*>(compute.get())->familyIndex, device->queueFamilyIndices[1]);
}

// Reports reach the fixture's debug callback, which stores them under a lock, and TearDown turns
// them into failures of this test.
TEST_F(VulkanQueueTest, SubmissionsFromTwoThreadsOnOneSlotAreSerialised) {
    // The validation layer's thread checks report any unguarded concurrent use of the queue.
    const uint32_t family = device->queueFamilyIndices[0];
    const size_t slotCount = device->queueFamilies[family].queues.size();
    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    // One queue more than there are slots, so the last wraps round to slot 0 and shares it with
    // the first.
    for (size_t i = 0; i < slotCount + 1; i++) {
        queues.push_back(renderDevice->createCommandQueue(RenderCommandListType::DIRECT));
    }
    RenderCommandQueue* sharedA = queues.front().get();
    RenderCommandQueue* sharedB = queues.back().get();
    // On different slots the threads would not compete and the test would pass without showing
    // anything.
    ASSERT_EQ(static_cast<VulkanCommandQueue*>(sharedA)->queue, static_cast<VulkanCommandQueue*>(sharedB)->queue);
    auto work = [this](RenderCommandQueue* queue) {
        // Each thread has a fence of its own, which leaves the queue slot as the object they
        // contend for.
        std::unique_ptr<RenderCommandFence> fence = renderDevice->createCommandFence();
        for (int i = 0; i < 200; i++) {
            queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
            queue->waitForCommandFence(fence.get());
        }
    };
    std::thread a(work, sharedA);
    std::thread b(work, sharedB);
    // Both threads must end before the queues they use are destroyed, and destroying a std::thread
    // that was not joined ends the program.
    a.join();
    b.join();
}

TEST_F(VulkanQueueTest, ObjectsWithoutHandlesAreLeftOut) {
    std::unique_ptr<RenderCommandQueue> queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    // As if their creation had failed.
    VulkanCommandSemaphore semaphore(device);
    // The handle is destroyed before it is cleared, or it would leak: the object no longer knows
    // it afterwards.
    vkDestroySemaphore(device->vk, semaphore.vk, nullptr);
    semaphore.vk = VK_NULL_HANDLE;
    VulkanCommandFence fence(device);
    vkDestroyFence(device->vk, fence.vk, nullptr);
    fence.vk = VK_NULL_HANDLE;

    ::testing::internal::CaptureStderr();
    // The same array serves as waits and as signals, so both paths have to skip a semaphore
    // without a handle.
    RenderCommandSemaphore* semaphores[] = {&semaphore};
    queue->executeCommandLists(nullptr, 0, semaphores, 1, semaphores, 1, &fence);
    // Neither a fence without a handle nor a null pointer may block or print anything, as the
    // empty output below confirms.
    queue->waitForCommandFence(&fence);
    queue->waitForCommandFence(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The queue must still take an ordinary submission after the one whose objects were all
    // skipped.
    std::unique_ptr<RenderCommandFence> realFence = renderDevice->createCommandFence();
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, realFence.get());
    queue->waitForCommandFence(realFence.get());
}

} // namespace
} // namespace facet::test

namespace facet::test {
namespace {

using ValidationLayerTest = VulkanTest;

// The fixture is only worth something if the layer really reports errors to it.
TEST_F(ValidationLayerTest, InvalidUseIsRecorded) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 0; // invalid
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    // The recording callback returns VK_FALSE, so the layer reports the error and still passes the
    // call on. The driver may then create the buffer, which has to be destroyed.
    if (vkfn::vkCreateBuffer(device->vk, &info, nullptr, &buffer) == VK_SUCCESS) {
        vkfn::vkDestroyBuffer(device->vk, buffer, nullptr);
    }
    // Taking the errors also empties the list. Otherwise TearDown would find the deliberate error
    // and fail the test.
    EXPECT_FALSE(takeValidationErrors().empty());
}

} // namespace
} // namespace facet::test
