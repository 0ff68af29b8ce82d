// What command lists, descriptor layouts and pipelines hand to Vulkan. A few command entry points
// of our table are wrapped for the length of a test: the wrappers note the arguments and call the
// real ones, so the validation layer still checks every call.
#include <atomic>
#include <cstring>
#include <thread>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "facet/vulkan_selection.hpp"
#include "test_shaders.hpp"
#include "vulkan_fixture.hpp"

namespace facet::test {
namespace {

using namespace vkfn;

// What the wrappers have seen since SetUp last reset it. The calls list grows in recording order,
// while the other fields hold only the latest call of their kind, so a test has to check them
// before it records the next such command.
struct Recorded {
    std::vector<std::string> calls;
    VkPipelineStageFlags sourceStages = 0;
    VkPipelineStageFlags destinationStages = 0;
    std::vector<VkImageMemoryBarrier> imageBarriers;
    std::vector<VkClearRect> clearRects;
    // Shared by both copy directions: a copy to a buffer overwrites what a copy to an image left
    // here, so check it straight after the copy in question.
    VkBufferImageCopy bufferImageCopy = {};
    VkRect2D scissor = {};
};

// A global, because the wrappers are plain function pointers with Vulkan's own signatures and have
// no parameter through which a fixture could be passed. It has no lock, so the wrapped commands
// must be recorded from one thread at a time.
Recorded recorded;

// The entry points as they were before SetUp replaced them. A non-null pipelineBarrier also serves
// as the sign that the wrappers are installed, which TearDown relies on.
struct RealCalls {
    PFN_vkCmdPipelineBarrier pipelineBarrier;
    PFN_vkCmdBeginRenderPass beginRenderPass;
    PFN_vkCmdEndRenderPass endRenderPass;
    PFN_vkCmdClearAttachments clearAttachments;
    PFN_vkCmdCopyBufferToImage copyBufferToImage;
    PFN_vkCmdCopyImageToBuffer copyImageToBuffer;
    PFN_vkCmdCopyBuffer copyBuffer;
    PFN_vkCmdSetScissor setScissor;
} real;

// Keeps both stage masks and a copy of the image barriers; memory and buffer barriers are passed
// on without being kept. A call with no image barriers empties the recorded vector, so entries of
// an earlier barrier cannot be mistaken for new ones.
VKAPI_ATTR void VKAPI_CALL notePipelineBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags src,
                                               VkPipelineStageFlags dst, VkDependencyFlags flags, uint32_t memoryCount,
                                               const VkMemoryBarrier* memory, uint32_t bufferCount,
                                               const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                                               const VkImageMemoryBarrier* images) {
    recorded.calls.push_back("barrier");
    recorded.sourceStages = src;
    recorded.destinationStages = dst;
    recorded.imageBarriers.assign(images, images + imageCount);
    real.pipelineBarrier(commandBuffer, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

VKAPI_ATTR void VKAPI_CALL noteBeginRenderPass(VkCommandBuffer commandBuffer, const VkRenderPassBeginInfo* info,
                                               VkSubpassContents contents) {
    recorded.calls.push_back("begin pass");
    real.beginRenderPass(commandBuffer, info, contents);
}

VKAPI_ATTR void VKAPI_CALL noteEndRenderPass(VkCommandBuffer commandBuffer) {
    recorded.calls.push_back("end pass");
    real.endRenderPass(commandBuffer);
}

// The rectangles are copied because the caller's array need only live until the call returns.
VKAPI_ATTR void VKAPI_CALL noteClearAttachments(VkCommandBuffer commandBuffer, uint32_t attachmentCount,
                                                const VkClearAttachment* attachments, uint32_t rectCount,
                                                const VkClearRect* rects) {
    recorded.calls.push_back("clear");
    recorded.clearRects.assign(rects, rects + rectCount);
    real.clearAttachments(commandBuffer, attachmentCount, attachments, rectCount, rects);
}

// Only the first region is kept, which is enough for the single-region copies tested here. Reading
// regions[0] is valid because Vulkan requires at least one region per copy.
VKAPI_ATTR void VKAPI_CALL noteCopyBufferToImage(VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image,
                                                 VkImageLayout layout, uint32_t count,
                                                 const VkBufferImageCopy* regions) {
    recorded.calls.push_back("buffer to image");
    recorded.bufferImageCopy = regions[0];
    real.copyBufferToImage(commandBuffer, buffer, image, layout, count, regions);
}

VKAPI_ATTR void VKAPI_CALL noteCopyImageToBuffer(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout layout,
                                                 VkBuffer buffer, uint32_t count, const VkBufferImageCopy* regions) {
    recorded.calls.push_back("image to buffer");
    recorded.bufferImageCopy = regions[0];
    real.copyImageToBuffer(commandBuffer, image, layout, buffer, count, regions);
}

VKAPI_ATTR void VKAPI_CALL noteCopyBuffer(VkCommandBuffer commandBuffer, VkBuffer src, VkBuffer dst, uint32_t count,
                                          const VkBufferCopy* regions) {
    recorded.calls.push_back("copy buffer");
    real.copyBuffer(commandBuffer, src, dst, count, regions);
}

// Unlike the other wrappers this one adds nothing to the calls list, so scissors do not show up in
// a comparison of call order. Only the first rectangle is kept.
VKAPI_ATTR void VKAPI_CALL noteSetScissor(VkCommandBuffer commandBuffer, uint32_t first, uint32_t count,
                                          const VkRect2D* rects) {
    recorded.scissor = rects[0];
    real.setScissor(commandBuffer, first, count, rects);
}

// Fixture that swaps eight entries of the function table for the wrappers, then gives each test a
// fresh queue with one command list. A test records between begin() and end(), may inspect the
// recorded arguments at once, and calls submit() when the GPU should run the list.
class VulkanCommandListTest : public VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the device is used. Leaving now keeps `real` empty, and TearDown
        // then does not write null pointers into the table.
        if (HasFatalFailure()) return;
        // The record is global and would otherwise still hold the calls of the previous test.
        recorded = Recorded();
        // The values must stand in the order of the RealCalls members. They have to be saved
        // before the assignments below: saved afterwards, they would point at the wrappers, and
        // each wrapper would call itself without end.
        real = {vkCmdPipelineBarrier,   vkCmdBeginRenderPass,   vkCmdEndRenderPass, vkCmdClearAttachments,
                vkCmdCopyBufferToImage, vkCmdCopyImageToBuffer, vkCmdCopyBuffer,    vkCmdSetScissor};
        vkCmdPipelineBarrier = notePipelineBarrier;
        vkCmdBeginRenderPass = noteBeginRenderPass;
        vkCmdEndRenderPass = noteEndRenderPass;
        vkCmdClearAttachments = noteClearAttachments;
        vkCmdCopyBufferToImage = noteCopyBufferToImage;
        vkCmdCopyImageToBuffer = noteCopyImageToBuffer;
        vkCmdCopyBuffer = noteCopyBuffer;
        vkCmdSetScissor = noteSetScissor;
        queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        // A non-owning view of the same list, used by tests to look at its internal render pass
        // state. It is valid only until TearDown resets the list.
        vulkanList = static_cast<VulkanCommandList*>(list.get());
    }

    void TearDown() override {
        // Null when SetUp stopped early, in which case nothing was replaced and there is nothing
        // to put back.
        if (real.pipelineBarrier != nullptr) {
            vkCmdPipelineBarrier = real.pipelineBarrier;
            vkCmdBeginRenderPass = real.beginRenderPass;
            vkCmdEndRenderPass = real.endRenderPass;
            vkCmdClearAttachments = real.clearAttachments;
            vkCmdCopyBufferToImage = real.copyBufferToImage;
            vkCmdCopyImageToBuffer = real.copyImageToBuffer;
            vkCmdCopyBuffer = real.copyBuffer;
            vkCmdSetScissor = real.setScissor;
            // Clears the sign of installed wrappers, so pointers from this test are not restored a
            // second time if the next SetUp stops early.
            real = {};
        }
        // Released by hand because the fixture's members are destroyed only after TearDown, which
        // would be after the base class has finished its own teardown. The list goes before the
        // queue that created it.
        list.reset();
        queue.reset();
        VulkanTest::TearDown();
    }

    // Runs the recorded list and blocks until its fence is signalled. The wait lets a test destroy
    // its local textures and buffers on return without the GPU still using them. The list must
    // have been closed with end() first.
    void submit() {
        auto fence = renderDevice->createCommandFence();
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }

    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    VulkanCommandList* vulkanList = nullptr;
};

// Follows the render pass through one list: setting a framebuffer only selects the target, the
// first clear opens the pass, and a copy, a new setFramebuffer or end() leaves it closed. The
// order of the recorded calls is the proof, so adding a command to this test means extending the
// expected list as well.
TEST_F(VulkanCommandListTest, RenderPassOpensForClearsAndClosesBeforeCopiesAndFramebufferChanges) {
    auto target = makeTexture(32, 32, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto source = makeBuffer(256, RenderHeapType::DEFAULT);
    auto destination = makeBuffer(256, RenderHeapType::DEFAULT);
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    auto framebuffer = renderDevice->createFramebuffer(desc);

    list->begin();
    RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
    RenderBufferBarrier copies[] = {{source.get(), RenderBufferAccess::READ},
                                    {destination.get(), RenderBufferAccess::WRITE}};
    // Two buffer barriers and one texture barrier in a single call, which the expected list counts
    // as one "barrier" entry.
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COPY, copies, 2, &toColor, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{1, 0, 0, 1});
    list->clearColor(0, RenderColor{0, 1, 0, 1});
    // A call without any barriers. It leaves no "barrier" entry in the expected list, which has
    // only the one from the start.
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    // Copies are not allowed inside a Vulkan render pass, so the "end pass" entry must come before
    // "copy buffer". The copy fills bytes 16 to 79 of the 256-byte destination.
    list->copyBufferRegion({destination.get(), 16}, {source.get(), 0}, 64);
    list->clearColor(0, RenderColor{0, 0, 1, 1});
    // Setting the framebuffer that is already current still closes the pass, and no new one opens
    // until the next clear asks for it. The two checks around that clear look at the list's state
    // while it is still recording.
    list->setFramebuffer(framebuffer.get());
    EXPECT_EQ(vulkanList->activeRenderPass, VkRenderPass(VK_NULL_HANDLE));
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    EXPECT_NE(vulkanList->activeRenderPass, VkRenderPass(VK_NULL_HANDLE));
    // Closes the pass left open by the last clear and forgets the framebuffer, so the next
    // recording has to set its own.
    list->end();
    EXPECT_EQ(vulkanList->targetFramebuffer, nullptr);
    submit();

    // Three passes: the first holds the two clears before the copy, the second the blue clear, and
    // the third the black clear after the framebuffer was set again. Each begin has its own end,
    // the last one coming from end().
    const std::vector<std::string> expected = {"barrier",  "begin pass",  "clear",      "clear",
                                               "end pass", "copy buffer", "begin pass", "clear",
                                               "end pass", "begin pass",  "clear",      "end pass"};
    EXPECT_EQ(recorded.calls, expected);
}

// A texture remembers the stages and the layout of its last barrier, and the next barrier starts
// from them. The same transition is recorded twice with different stages, so the second source
// mask can be compared with the first destination.
TEST_F(VulkanCommandListTest, BarriersTakeTheirSourceFromTheLastBarrierOfEachTexture) {
    auto texture = makeTexture(16, 16, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    // Computed from the device's geometry shader support, so the expected masks hold on devices
    // with and without it.
    const VkPipelineStageFlags graphics = vulkanGraphicsStages(device->capabilities.geometryShader);
    list->begin();
    RenderTextureBarrier toRead{texture.get(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    // Asserted rather than expected, because the checks below index the vector and must not run
    // when it is empty.
    ASSERT_EQ(recorded.imageBarriers.size(), 1u);
    EXPECT_EQ(recorded.imageBarriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(recorded.imageBarriers[0].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(recorded.sourceStages, VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));
    EXPECT_EQ(recorded.destinationStages, graphics | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);

    // The same layout again is still a barrier, now starting at the graphics stages.
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toRead, 1);
    ASSERT_EQ(recorded.imageBarriers.size(), 1u);
    EXPECT_EQ(recorded.imageBarriers[0].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The graphics stages come from the first barrier's destination, not from the COPY stage
    // passed to this call, which appears only in the new destination mask.
    EXPECT_EQ(recorded.sourceStages, graphics | VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    EXPECT_EQ(recorded.destinationStages, VkPipelineStageFlags(0x7000));
    list->end();
    submit();
    // The layout tracked on the texture object is still that of the last recorded barrier after
    // the list has run.
    EXPECT_EQ(static_cast<VulkanTexture*>(texture.get())->textureLayout, RenderTextureLayout::SHADER_READ);
}

// Rectangles are given as left, top, right, bottom, while Vulkan wants an offset and an extent.
// The test covers a clear without rectangles, a clear with two, and a scissor.
TEST_F(VulkanCommandListTest, ClearRectanglesAndScissors) {
    auto target = makeTexture(64, 48, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    auto framebuffer = renderDevice->createFramebuffer(desc);
    list->begin();
    RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{});
    // Without rectangles the clear covers the whole framebuffer, here one rectangle of 64 by 48.
    ASSERT_EQ(recorded.clearRects.size(), 1u);
    EXPECT_EQ(recorded.clearRects[0].rect.extent.width, 64u);
    EXPECT_EQ(recorded.clearRects[0].rect.extent.height, 48u);
    // The second rectangle runs from 5 to 6 on both axes: offset 5, extent 6 - 5 = 1. It would
    // show an implementation that passed right and bottom through as the size.
    const RenderRect rects[] = {{0, 0, 10, 20}, {5, 5, 6, 6}};
    list->clearColor(0, RenderColor{}, rects, 2);
    ASSERT_EQ(recorded.clearRects.size(), 2u);
    EXPECT_EQ(recorded.clearRects[0].rect.extent.width, 10u);
    EXPECT_EQ(recorded.clearRects[0].rect.extent.height, 20u);
    EXPECT_EQ(recorded.clearRects[1].rect.offset.x, 5);
    EXPECT_EQ(recorded.clearRects[1].rect.extent.width, 1u);
    EXPECT_EQ(recorded.clearRects[1].rect.extent.height, 1u);
    // Expected offset (10, 20) and extent 110 - 10 = 100 by 70 - 20 = 50.
    const RenderRect scissor = {10, 20, 110, 70};
    list->setScissors(&scissor, 1);
    EXPECT_EQ(recorded.scissor.offset.x, 10);
    EXPECT_EQ(recorded.scissor.offset.y, 20);
    EXPECT_EQ(recorded.scissor.extent.width, 100u);
    EXPECT_EQ(recorded.scissor.extent.height, 50u);
    list->end();
    submit();
}

// Covers copies between a buffer footprint and a texture in both directions. The first uses a
// block-compressed texture whose size is not a multiple of the block, the second a box in the
// source and a position in the destination.
TEST_F(VulkanCommandListTest, FootprintCopiesRoundBlockCompressedRowsAndRunBothWays) {
    auto upload = makeBuffer(4096, RenderHeapType::UPLOAD);
    auto readback = makeBuffer(4096, RenderHeapType::READBACK);
    auto compressed = makeTexture(13, 7, RenderFormat::BC1_UNORM, RenderTextureFlag::NONE);
    auto plain = makeTexture(8, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    list->begin();
    // Each texture goes to the layout its copy needs: the compressed one is written to, the plain
    // one is read from.
    RenderTextureBarrier toDest[] = {{compressed.get(), RenderTextureLayout::COPY_DEST},
                                     {plain.get(), RenderTextureLayout::COPY_SOURCE}};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, toDest, 2);

    RenderTextureCopyLocation texture;
    texture.texture = compressed.get();
    texture.type = RenderTextureCopyType::SUBRESOURCE;
    texture.subresource.index = 0;
    texture.subresource.arrayIndex = 0;
    RenderTextureCopyLocation footprint;
    footprint.buffer = upload.get();
    footprint.type = RenderTextureCopyType::PLACED_FOOTPRINT;
    footprint.placedFootprint.format = RenderFormat::BC1_UNORM;
    footprint.placedFootprint.width = 13;
    footprint.placedFootprint.height = 7;
    footprint.placedFootprint.depth = 1;
    // Row widths are in texels, and 13 is deliberately no multiple of BC1's block width of 4.
    footprint.placedFootprint.rowWidth = 13;
    footprint.placedFootprint.offset = 0;
    list->copyTextureRegion(texture, footprint);
    ASSERT_EQ(recorded.calls.back(), "buffer to image");
    // BC1 stores blocks of 4 by 4 texels, so the buffer side is rounded up to whole blocks: 13
    // becomes 16 and 7 becomes 8. The image extent stays 13 by 7, since it describes the real
    // texels of the texture.
    EXPECT_EQ(recorded.bufferImageCopy.bufferRowLength, 16u);
    EXPECT_EQ(recorded.bufferImageCopy.bufferImageHeight, 8u);
    EXPECT_EQ(recorded.bufferImageCopy.imageExtent.width, 13u);
    EXPECT_EQ(recorded.bufferImageCopy.imageExtent.height, 7u);

    // Texture to buffer: the source's region lands in the footprint at (x, y).
    texture.texture = plain.get();
    footprint.buffer = readback.get();
    footprint.placedFootprint.format = RenderFormat::R8G8B8A8_UNORM;
    footprint.placedFootprint.width = 4;
    footprint.placedFootprint.height = 2;
    // Wider than the 4 texels copied per row, so a mix-up of row pitch and copy width would change
    // the expected offset.
    footprint.placedFootprint.rowWidth = 16;
    footprint.placedFootprint.offset = 256;
    // Left 2, top 1, front 0, right 6, bottom 3, back 1: a region of 4 by 2 texels starting at (2,
    // 1) in the source texture.
    const RenderBox box = {2, 1, 0, 6, 3, 1};
    list->copyTextureRegion(footprint, texture, 3, 2, 0, &box);
    ASSERT_EQ(recorded.calls.back(), "image to buffer");
    // Vulkan's region has no position inside the buffer, so (3, 2) must be folded into the byte
    // offset: two rows of 16 texels plus 3 make 35 texels, at 4 bytes each 140, and 256 + 140 =
    // 396.
    EXPECT_EQ(recorded.bufferImageCopy.bufferOffset, 256u + (2u * 16u + 3u) * 4u);
    EXPECT_EQ(recorded.bufferImageCopy.bufferRowLength, 16u);
    EXPECT_EQ(recorded.bufferImageCopy.imageOffset.x, 2);
    EXPECT_EQ(recorded.bufferImageCopy.imageOffset.y, 1);
    EXPECT_EQ(recorded.bufferImageCopy.imageExtent.width, 4u);
    EXPECT_EQ(recorded.bufferImageCopy.imageExtent.height, 2u);
    list->end();
    submit();
}

// Callers address descriptors by one flat index that runs through the ranges in order: 0 to 2 are
// the textures at binding 0, 3 and 4 the samplers at binding 5. The layout's tables turn that
// index into a binding and an array element.
TEST_F(VulkanCommandListTest, DescriptorIndicesMapToBindingsAndElements) {
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::TEXTURE, 3, 0, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 2, 5, nullptr},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 2;
    auto set = renderDevice->createDescriptorSet(desc);
    const VulkanDescriptorSetLayout& layout = *static_cast<VulkanDescriptorSet*>(set.get())->setLayout;
    ASSERT_EQ(layout.setBindings.size(), 2u);
    EXPECT_EQ(layout.setBindings[1].binding, 5u);
    EXPECT_EQ(layout.setBindings[1].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLER);
    ASSERT_EQ(layout.descriptorBindingIndices.size(), 5u);
    // The table yields a position in setBindings, not a binding number. Index 4 gives position 1,
    // whose binding is 5; the gap between the ranges keeps the two from being confused.
    EXPECT_EQ(layout.setBindings[layout.descriptorBindingIndices[4]].binding, 5u);
    // The element is the flat index minus the first index of its range: 4 - 3 = 1 for the second
    // sampler, 2 - 0 = 2 for the third texture.
    EXPECT_EQ(4 - layout.descriptorIndexBases[4], 1u);
    EXPECT_EQ(2 - layout.descriptorIndexBases[2], 2u);

    // Samplers written by index, a null one leaving the descriptor alone.
    RenderSamplerDesc samplerDesc;
    auto sampler = renderDevice->createSampler(samplerDesc);
    set->setSampler(4, sampler.get());
    set->setSampler(3, nullptr);
    set->setTexture(0, nullptr, RenderTextureLayout::SHADER_READ);

    // A description with no sets and no push constants still has to give a real layout object.
    RenderPipelineLayoutDesc empty;
    auto pipelineLayout = renderDevice->createPipelineLayout(empty);
    EXPECT_NE(static_cast<VulkanPipelineLayout*>(pipelineLayout.get())->vk, VkPipelineLayout(VK_NULL_HANDLE));

    // Boundless ranges reserve one descriptor when no size is given.
    const RenderDescriptorRange boundless[] = {{RenderDescriptorRangeType::TEXTURE, 8192, 0, nullptr}};
    RenderDescriptorSetDesc boundlessDesc;
    boundlessDesc.descriptorRanges = boundless;
    boundlessDesc.descriptorRangesCount = 1;
    boundlessDesc.lastRangeIsBoundless = true;
    auto boundlessSet = renderDevice->createDescriptorSet(boundlessDesc);
    // Only the creation of the set is checked here, not how many descriptors it reserved.
    EXPECT_NE(static_cast<VulkanDescriptorSet*>(boundlessSet.get())->vk, VkDescriptorSet(VK_NULL_HANDLE));
}

// Four threads create and destroy descriptor sets and pipeline layouts from the same descriptions
// at once. Two ranges carry immutable samplers with a texture range between them, so the sampler
// arrays differ in length and do not sit side by side.
TEST_F(VulkanCommandListTest, SetsWithImmutableSamplersFromSeveralThreads) {
    RenderSamplerDesc samplerDesc;
    std::unique_ptr<RenderSampler> samplers[3];
    for (auto& sampler : samplers) sampler = renderDevice->createSampler(samplerDesc);
    const RenderSampler* first[] = {samplers[0].get(), samplers[1].get()};
    const RenderSampler* second[] = {samplers[2].get()};
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::SAMPLER, 2, 0, first},
        {RenderDescriptorRangeType::TEXTURE, 1, 1, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 1, 2, second},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 3;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &desc;
    layoutDesc.descriptorSetDescsCount = 1;

    // Threads count their successes and the main thread does the checking. A total below 80 tells
    // that something failed, but not which object or thread.
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // Everything is captured by reference and the descriptions are only read. The locals they
        // live in outlast the threads because of the joins below.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; i++) {
                auto set = renderDevice->createDescriptorSet(desc);
                auto layout = renderDevice->createPipelineLayout(layoutDesc);
                const auto* vulkanSet = static_cast<VulkanDescriptorSet*>(set.get());
                // The expected size of 4 is the sum of the ranges: 2 samplers, 1 texture and 1
                // sampler.
                if (vulkanSet->vk != VK_NULL_HANDLE && vulkanSet->setLayout->descriptorBindingIndices.size() == 4 &&
                    static_cast<VulkanPipelineLayout*>(layout.get())->vk != VK_NULL_HANDLE) {
                    made++;
                }
            }
        });
    }
    // Must come before the count is read, and before the vector goes away: destroying a thread
    // that is still joinable terminates the program.
    for (std::thread& thread : threads) thread.join();
    // Four threads with 20 rounds each.
    EXPECT_EQ(made.load(), 80);
}

// Checks how a structured view turns into a byte offset and how the size argument turns into a
// range. It wraps one more entry point by itself, because the fixture's TearDown knows nothing of
// vkUpdateDescriptorSets.
TEST_F(VulkanCommandListTest, StructuredViewsOffsetBufferDescriptors) {
    auto buffer = [&] {
        RenderBufferDesc desc;
        desc.size = 1024;
        desc.heapType = RenderHeapType::DEFAULT;
        desc.flags = RenderBufferFlag::STORAGE;
        return renderDevice->createBuffer(desc);
    }();
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::STRUCTURED_BUFFER, 2, 0, nullptr}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 1;
    auto set = renderDevice->createDescriptorSet(desc);

    // The descriptor writes are noted on their way to the real call.
    static PFN_vkUpdateDescriptorSets realUpdate;
    // Static, like the saved pointer, because only a lambda without captures converts to a Vulkan
    // function pointer.
    static std::vector<std::pair<uint32_t, VkDescriptorBufferInfo>> written; // array element, buffer range
    // Statics survive the test body, so a repeated run in the same process would otherwise start
    // with old entries.
    written.clear();
    realUpdate = vkUpdateDescriptorSets;
    vkUpdateDescriptorSets = [](VkDevice device, uint32_t writeCount, const VkWriteDescriptorSet* writes,
                                uint32_t copyCount, const VkCopyDescriptorSet* copies) {
        for (uint32_t i = 0; i < writeCount; i++) {
            // Writes for images or samplers carry no buffer info and are skipped. The info is
            // copied, since the pointer need only be valid during the call.
            if (writes[i].pBufferInfo != nullptr)
                written.emplace_back(writes[i].dstArrayElement, *writes[i].pBufferInfo);
        }
        realUpdate(device, writeCount, writes, copyCount, copies);
    };
    // The whole buffer; the rest of it from element 10 of stride 16; 64 bytes from element 3 of stride 32.
    set->setBuffer(0, buffer.get());
    RenderBufferStructuredView rest{16, 10};
    set->setBuffer(1, buffer.get(), 0, &rest);
    RenderBufferStructuredView window{32, 3};
    set->setBuffer(1, buffer.get(), 64, &window);
    // Put back before the assertions: a failed ASSERT returns from the test at once and would
    // leave the wrapper in the table for later tests.
    vkUpdateDescriptorSets = realUpdate;

    ASSERT_EQ(written.size(), 3u);
    const VkBuffer vkBuffer = static_cast<VulkanBuffer*>(buffer.get())->vk;
    // Offsets are stride times first element: 16 * 10 = 160 and 32 * 3 = 96. Calls without a size
    // or with size 0 expect VK_WHOLE_SIZE, while 64 is passed through. The last two writes both go
    // to element 1.
    const struct {
        uint32_t element;
        VkDeviceSize offset, range;
    } expected[] = {{0, 0, VK_WHOLE_SIZE}, {1, 160, VK_WHOLE_SIZE}, {1, 96, 64}};
    for (size_t i = 0; i < written.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i].first, expected[i].element);
        EXPECT_EQ(written[i].second.buffer, vkBuffer);
        EXPECT_EQ(written[i].second.offset, expected[i].offset);
        EXPECT_EQ(written[i].second.range, expected[i].range);
    }
}

// Covers framebuffers with colour and depth-stencil, with read-only depth alone, and the set that
// has no descriptors.
TEST_F(VulkanCommandListTest, DepthFramebuffersAndEmptySets) {
    auto color = makeTexture(32, 16, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto depthStencil = makeTexture(32, 16, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET);
    auto depth = makeTexture(64, 64, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    desc.depthAttachment = depthStencil.get();
    auto withStencil = renderDevice->createFramebuffer(desc);
    auto* vulkanWithStencil = static_cast<VulkanFramebuffer*>(withStencil.get());
    EXPECT_NE(vulkanWithStencil->vk, VkFramebuffer(VK_NULL_HANDLE));
    // The view is present for the writable depth attachment and null for the read-only one below,
    // although both framebuffers are valid. It therefore cannot serve as a test for whether there
    // is a depth attachment.
    EXPECT_NE(vulkanWithStencil->depthAttachmentView, nullptr);

    RenderFramebufferDesc depthOnly;
    depthOnly.depthAttachment = depth.get();
    depthOnly.depthAttachmentReadOnly = true;
    auto readOnly = renderDevice->createFramebuffer(depthOnly);
    EXPECT_NE(static_cast<VulkanFramebuffer*>(readOnly.get())->vk, VkFramebuffer(VK_NULL_HANDLE));
    // With no colour attachment, the size has to come from the depth texture.
    EXPECT_EQ(readOnly->getWidth(), 64u);
    EXPECT_EQ(static_cast<VulkanFramebuffer*>(readOnly.get())->depthAttachmentView, nullptr);

    // Depth and stencil cleared inside the pass of the depth-stencil framebuffer.
    list->begin();
    // Both attachments are moved to their target layouts, although only depth and stencil are
    // cleared, because the framebuffer's pass covers the colour texture too.
    RenderTextureBarrier targets[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                      {depthStencil.get(), RenderTextureLayout::DEPTH_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, targets, 2);
    ASSERT_EQ(recorded.imageBarriers.size(), 2u);
    // Barriers keep the order in which they were given, so entry 1 is the depth-stencil texture.
    // Its format has two aspects, and the barrier must name both.
    EXPECT_EQ(recorded.imageBarriers[1].subresourceRange.aspectMask,
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    list->setFramebuffer(withStencil.get());
    list->clearDepth(true, true, 1.0f, 0);
    list->end();
    submit();

    RenderDescriptorSetDesc empty;
    auto emptySet = renderDevice->createDescriptorSet(empty);
    EXPECT_TRUE(static_cast<VulkanDescriptorSet*>(emptySet.get())->setLayout->setBindings.empty());
}

// Pipeline descriptions that must compile without a word from the validation layer.
TEST_F(VulkanCommandListTest, GraphicsPipelineVariantsCompile) {
    // Must outlive the cases: every description copied from it still points at its input slot and
    // input element. The push constants are visible to both stages, which the check on the layout
    // confirms.
    const TriangleDesc triangle(RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    auto layout = renderDevice->createPipelineLayout(triangle.layoutDesc);
    EXPECT_EQ(static_cast<VulkanPipelineLayout*>(layout.get())->pushConstantRanges[0].stageFlags,
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    auto vertexShader = makeShader(renderDevice, test_triangle_vert, test_triangle_vert_size);
    auto pixelShader = makeShader(renderDevice, test_flat_color_frag, test_flat_color_frag_size);
    // Returns a fresh copy on each call, so a variant changes only its own fields and nothing
    // leaks into the next case.
    auto base = [&] { return triangle.with(layout.get(), vertexShader.get(), pixelShader.get()); };
    struct Case {
        const char* name;
        RenderGraphicsPipelineDesc desc;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", base()});
    {
        // No pixel shader and no colour targets. The colour format set by the base stays in the
        // array, but the count of 0 leaves it out of use.
        RenderGraphicsPipelineDesc desc = base();
        desc.pixelShader = nullptr;
        desc.renderTargetCount = 0;
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        desc.depthEnabled = desc.depthWriteEnabled = true;
        desc.depthFunction = RenderComparisonFunction::LESS;
        cases.push_back({"depth only", desc});
    }
    {
        // The depth bias is left to be set while recording, in contrast to the later case that
        // puts fixed bias values into the pipeline.
        RenderGraphicsPipelineDesc desc = base();
        desc.dynamicDepthBiasEnabled = true;
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
        desc.cullMode = RenderCullMode::BACK;
        desc.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
        cases.push_back({"strip with dynamic depth bias", desc});
    }
    {
        // The stencil test needs a depth format with a stencil part, hence D32_FLOAT_S8_UINT. Only
        // the front face's pass operation is changed.
        RenderGraphicsPipelineDesc desc = base();
        desc.renderTargetBlend[0].blendEnabled = true;
        desc.renderTargetBlend[0].srcBlend = RenderBlend::SRC_ALPHA;
        desc.renderTargetBlend[0].dstBlend = RenderBlend::INV_SRC_ALPHA;
        desc.renderTargetBlend[0].blendOp = RenderBlendOperation::REV_SUBTRACT;
        desc.depthBias = 4;
        desc.slopeScaledDepthBias = 1.5f;
        desc.depthTargetFormat = RenderFormat::D32_FLOAT_S8_UINT;
        desc.stencilEnabled = true;
        desc.stencilFrontFace.passOp = RenderStencilOp::REPLACE;
        cases.push_back({"blended with stencil and static bias", desc});
    }
    // Declared outside the block because the description stores only a pointer to the array, and
    // the pipelines are created after that block has ended.
    const RenderSpecConstant constants[] = {{3, 7}, {0, 1}};
    {
        RenderGraphicsPipelineDesc desc = base();
        desc.specConstants = constants;
        desc.specConstantsCount = 2;
        cases.push_back({"with unused specialisation constants", desc});
    }
    for (const Case& c : cases) {
        auto pipeline = renderDevice->createGraphicsPipeline(c.desc);
        auto* vulkanPipeline = static_cast<VulkanGraphicsPipeline*>(pipeline.get());
        EXPECT_NE(vulkanPipeline->vk, VkPipeline(VK_NULL_HANDLE)) << c.name;
        EXPECT_NE(vulkanPipeline->renderPass, VkRenderPass(VK_NULL_HANDLE)) << c.name;
        // The name is arbitrary: for these graphics pipelines the lookup is expected to give index
        // 0.
        EXPECT_EQ(pipeline->getProgram("anything").programIndex, 0u) << c.name;
        // Collected within the loop, so that each message is reported under the name of the case
        // being built.
        for (const std::string& error : takeValidationErrors()) {
            ADD_FAILURE() << c.name << ": " << error;
        }
    }
}

// Plain conversion functions with values worked out by hand. No device is needed, hence TEST
// without the fixture.
TEST(VulkanConversionTest, StagesLocationsCountsAndTicks) {
    EXPECT_EQ(toVulkanShaderStages(RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL),
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    // The extra bit 0x400 leaves no trace in the result, which holds just the two named stages.
    EXPECT_EQ(toVulkanShaderStages(RenderShaderStageFlag::INTERSECTION | RenderShaderStageFlag::CALLABLE | 0x400),
              VkShaderStageFlags(VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR));
    // The two ends of the grid: -8 lands on 0 and 7 on 15/16 = 0.9375, which are also the limits
    // passed in.
    EXPECT_FLOAT_EQ(vulkanSampleLocation(-8, 0.0f, 0.9375f), 0.0f);
    EXPECT_FLOAT_EQ(vulkanSampleLocation(7, 0.0f, 0.9375f), 0.9375f);

    // A request inside the range is kept, 10 is cut to the maximum of 8, and 1 is raised to the
    // minimum of 2.
    struct ImageCount {
        uint32_t requested, minimum, maximum, expected;
    };
    for (const ImageCount& c :
         {ImageCount{3, 2, 8, 3}, ImageCount{10, 2, 8, 8}, ImageCount{1, 2, 8, 2}, ImageCount{3, 2, 0, 2}}) {
        EXPECT_EQ(vulkanSwapChainImageCount(c.requested, c.minimum, c.maximum), c.expected)
            << c.requested << " in " << c.minimum << ".." << c.maximum;
    }

    // Ticks times the length of a tick. The value has more digits than a float can hold, so
    // converting the tick count itself to float would already miss the exact result.
    EXPECT_EQ(vulkanTicksToNanoseconds(123456789, 1.0f), 123456789u);
    EXPECT_EQ(vulkanTicksToNanoseconds(1000, 0.5f), 500u);
    // The product is formed wider than 64 bits.
    EXPECT_EQ(vulkanTicksToNanoseconds(1ull << 62, 2.0f), 1ull << 63);

    // Without geometry shader support the geometry stage has to stay out of the mask, since Vulkan
    // accepts that stage only where the feature is enabled.
    const VkPipelineStageFlags graphics = vulkanGraphicsStages(false);
    EXPECT_EQ(graphics, VkPipelineStageFlags(0x78E));
    EXPECT_EQ(vulkanDestinationStages(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COPY, false, false),
              graphics | 0x7000);
    // No requested stage still gives a non-empty mask, as a classic pipeline barrier needs at
    // least one destination stage.
    EXPECT_EQ(vulkanDestinationStages(RenderBarrierStage::NONE, false, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT));

    RenderTextureDesc depth;
    depth.flags = RenderTextureFlag::DEPTH_TARGET;
    depth.format = RenderFormat::D32_FLOAT_S8_UINT;
    EXPECT_EQ(vulkanTextureAspect(depth), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    depth.format = RenderFormat::D32_FLOAT;
    EXPECT_EQ(vulkanTextureAspect(depth), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    // The format is still D32_FLOAT here, so this shows that the flag decides between colour and
    // depth, and the format only whether stencil is added.
    depth.flags = RenderTextureFlag::RENDER_TARGET;
    EXPECT_EQ(vulkanTextureAspect(depth), VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));

    EXPECT_EQ(toVulkanIndexType(RenderFormat::R16_UINT), VK_INDEX_TYPE_UINT16);
    // A format that cannot hold indices is answered with the enum's maximum value, which is no
    // usable index type, so callers can tell it apart.
    EXPECT_EQ(toVulkanIndexType(RenderFormat::R32_FLOAT), VK_INDEX_TYPE_MAX_ENUM);
}

} // namespace
} // namespace facet::test
