// Buffers, textures, views, samplers, pools and acceleration-structure records on the real device.
#include <algorithm>
#include <cstring>
#include <set>
#include <thread>

#include "facet/render_vulkan_format.hpp"
#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_selection.hpp"
#include "vulkan_fixture.hpp"

namespace facet::test {
namespace {

using namespace vkfn;

// Exercises the Vulkan backend's resource creation on a live device, going through the public
// render interface and then casting each result down to its Vulkan class to inspect handles,
// memory placement and recorded state. The helpers build buffers, from the device or from a pool,
// and ask whether the driver supports a format, so that unsupported cases are passed over instead
// of failing. Failure paths are checked by capturing standard error around the calls and comparing
// both the printed text and the empty handles. A texture or buffer made from a pool has to be
// released before that pool's statistics are expected to fall back to zero.
class VulkanResourceTest : public VulkanTest {
protected:
    // With no pool the buffer comes from the device itself. The heap type goes into the buffer's
    // own description in both cases, so callers that pass a pool also name a heap type that
    // matches it.
    std::unique_ptr<RenderBuffer> makeBuffer(uint64_t size, RenderHeapType heap, uint32_t flags, bool committed = false,
                                             RenderPool* pool = nullptr) {
        RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = heap;
        desc.flags = flags;
        desc.committed = committed;
        return pool != nullptr ? pool->createBuffer(desc) : renderDevice->createBuffer(desc);
    }

    // The downcast is unchecked. It holds because the fixture's device is the Vulkan one, so each
    // interface object it hands out is the Vulkan class.
    static VulkanBuffer* vk(const std::unique_ptr<RenderBuffer>& buffer) {
        return static_cast<VulkanBuffer*>(buffer.get());
    }
    static VulkanTexture* vk(const std::unique_ptr<RenderTexture>& texture) {
        return static_cast<VulkanTexture*>(texture.get());
    }

    // True only when optimal tiling offers every needed bit at once. Sampling and both transfer
    // directions are always required, and extra adds what a particular usage demands, such as
    // colour attachment support.
    bool sampledOptimal(RenderFormat format, VkFormatFeatureFlags extra = 0) const {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(device->physicalDevice, toVkFormat(format), &properties);
        VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
                                      VK_FORMAT_FEATURE_TRANSFER_DST_BIT | extra;
        // Comparing with needed, rather than testing for non-zero, rejects a format that has only
        // some of the bits.
        return (properties.optimalTilingFeatures & needed) == needed;
    }
};

// One fixed shape for the pool tests: because each texture made from it has the same memory
// requirements, a range freed by one fits the next exactly.
RenderTextureDesc smallTexture() {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 32;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    return desc;
}

// Follows one byte pattern from the CPU through an upload buffer, a GPU copy and a readback
// buffer, checking it at both ends.
TEST_F(VulkanResourceTest, UploadBufferMapWriteReadAndGpuCopy) {
    constexpr uint32_t size = 4096;
    auto upload = makeBuffer(size, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT);
    auto readback = makeBuffer(size, RenderHeapType::READBACK, RenderBufferFlag::NONE);
    ASSERT_NE(vk(upload)->vk, VK_NULL_HANDLE);
    ASSERT_NE(vk(readback)->vk, VK_NULL_HANDLE);

    auto* bytes = static_cast<uint8_t*>(upload->map());
    ASSERT_NE(bytes, nullptr);
    for (uint32_t i = 0; i < size; i++) {
        // The cast keeps the low eight bits: i = 36 gives 255 and i = 37 gives 262, stored as 6.
        // Since 7 is odd, 256 consecutive bytes all differ, so a copy shifted by a few bytes would
        // not match.
        bytes[i] = uint8_t(i * 7 + 3);
    }
    // Maps nest: a second map sees the same memory.
    auto* again = static_cast<uint8_t*>(upload->map());
    EXPECT_EQ(again, bytes);
    // Two maps were taken, so two unmaps balance them. The map that follows then starts from an
    // unmapped buffer and shows that the contents outlive the mapping.
    upload->unmap();
    upload->unmap();
    bytes = static_cast<uint8_t*>(upload->map());
    for (uint32_t i = 0; i < size; i++) {
        ASSERT_EQ(bytes[i], uint8_t(i * 7 + 3)) << i;
    }
    upload->unmap();

    // The GPU sees what the CPU wrote: copy into the readback buffer.
    auto queue = renderDevice->createCommandQueue(RenderCommandListType::COPY);
    auto list = queue->createCommandList();
    auto fence = renderDevice->createCommandFence();
    list->begin();
    // Source offset, destination offset and length: the whole buffer is copied in one region.
    VkBufferCopy region = {0, 0, size};
    // The copy is recorded straight into the native command buffer, so it has to sit between begin
    // and end of the list that owns it.
    vkCmdCopyBuffer(static_cast<VulkanCommandList*>(list.get())->commandBuffer, vk(upload)->vk, vk(readback)->vk, 1,
                    &region);
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // Submission returns before the GPU has finished. Without this wait the loop below could read
    // the readback memory before the copy has written it.
    queue->waitForCommandFence(fence.get());
    auto* read = static_cast<const uint8_t*>(readback->map());
    ASSERT_NE(read, nullptr);
    for (uint32_t i = 0; i < size; i++) {
        ASSERT_EQ(read[i], uint8_t(i * 7 + 3)) << i;
    }
    readback->unmap();

    // Device addresses are an optional feature, so a non-zero address is expected only where the
    // device reports it.
    if (device->capabilities.bufferDeviceAddress) {
        EXPECT_NE(upload->getDeviceAddress(), 0u);
    }
}

// Checks the bookkeeping kept beside the Vulkan handle: description, pool, barrier state and the
// place in memory, for plain, formatted, committed and shared buffers.
TEST_F(VulkanResourceTest, BuffersRecordTheirSetup) {
    auto vertex = makeBuffer(256, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX);
    EXPECT_NE(vk(vertex)->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vk(vertex)->desc.size, 256u);
    EXPECT_EQ(vk(vertex)->pool, nullptr);
    // No barrier has been recorded for the new buffer yet, so its tracked stages start out empty.
    EXPECT_EQ(vk(vertex)->barrierStages, 0u);
    EXPECT_NE(vk(vertex)->allocationInfo.deviceMemory, VK_NULL_HANDLE);
    // Not an equality, because the driver may ask for more memory than the 256 bytes requested.
    EXPECT_GE(vk(vertex)->allocationInfo.size, 256u);

    // A formatted view becomes a Vulkan texel buffer view, which the buffer's usage must allow
    // from creation on, hence the FORMATTED flag here.
    auto formatted = makeBuffer(1024, RenderHeapType::DEFAULT, RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE);
    auto view = formatted->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto* vulkanView = static_cast<VulkanBufferFormattedView*>(view.get());
    EXPECT_NE(vulkanView->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vulkanView->buffer, formatted.get());

    // A committed buffer has memory of its own.
    auto first = makeBuffer(256, RenderHeapType::READBACK, RenderBufferFlag::NONE, true);
    auto second = makeBuffer(256, RenderHeapType::READBACK, RenderBufferFlag::NONE, true);
    // Different memory objects and offset 0 together show that the allocation is not a slice of a
    // shared block.
    EXPECT_NE(vk(first)->allocationInfo.deviceMemory, vk(second)->allocationInfo.deviceMemory);
    EXPECT_EQ(vk(first)->allocationInfo.offset, 0u);
    // Small uncommitted buffers share a block.
    auto small1 = makeBuffer(256, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    auto small2 = makeBuffer(256, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    EXPECT_EQ(vk(small1)->allocationInfo.deviceMemory, vk(small2)->allocationInfo.deviceMemory);
    // Within one memory object, equal offsets would mean that the two buffers overlap.
    EXPECT_NE(vk(small1)->allocationInfo.offset, vk(small2)->allocationInfo.offset);
}

// Alternates tiny vertex buffers with shader binding table buffers, then checks the alignment of
// the table buffers and that no two allocations overlap.
TEST_F(VulkanResourceTest, SubAllocationsHonourTheirAlignment) {
    // The floor of 1 keeps the modulo below defined if the limit is reported as 0. Any offset
    // modulo 1 is 0, so the check then simply passes.
    const VkDeviceSize granularity =
        std::max<VkDeviceSize>(1, device->physicalDeviceProperties.limits.bufferImageGranularity);
    // Same floor as above, for a device whose ray tracing properties hold no alignment.
    const VkDeviceSize tableAlignment =
        std::max<VkDeviceSize>(1, device->rtPipelineProperties.shaderGroupBaseAlignment);
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    // The vertex buffers grow from 3 to 8 bytes over the six rounds, giving twelve buffers in all.
    // They stay alive in the vector, so no range is reused while the offsets are compared.
    for (int i = 0; i < 6; i++) {
        // Odd sizes in between push the next offset off any alignment.
        buffers.push_back(makeBuffer(3 + uint64_t(i), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX));
        buffers.push_back(makeBuffer(100, RenderHeapType::UPLOAD, RenderBufferFlag::SHADER_BINDING_TABLE));
        // back() is the binding table buffer pushed last; the small vertex buffer before it is not
        // held to this alignment.
        VkDeviceSize offset = vk(buffers.back())->allocationInfo.offset;
        EXPECT_EQ(offset % tableAlignment, 0u) << offset;
        EXPECT_EQ(offset % granularity, 0u) << offset;
    }
    for (size_t i = 0; i < buffers.size(); i++) {
        // Starting at i + 1 visits each pair once and never compares a buffer with itself.
        for (size_t j = i + 1; j < buffers.size(); j++) {
            const VulkanAllocationInfo& a = vk(buffers[i])->allocationInfo;
            const VulkanAllocationInfo& b = vk(buffers[j])->allocationInfo;
            // Offsets can only be compared inside the same memory object; buffers in different
            // blocks may well have equal ones.
            if (a.deviceMemory == b.deviceMemory) {
                // Two ranges are apart when one ends at or before the start of the other. For
                // example, offset 0 with size 256 and offset 256 pass, because 0 + 256 <= 256.
                EXPECT_TRUE(a.offset + a.size <= b.offset || b.offset + b.size <= a.offset) << i << " " << j;
            }
        }
    }
}

// A failed creation still returns an object. Each later call on it must cope with the missing
// handle and print nothing of its own.
TEST_F(VulkanResourceTest, FailedBufferPrintsOneLineAndIsSafeToUse) {
    ::testing::internal::CaptureStderr();
    // 2 to the power of 52 bytes is 4 PiB, a size chosen to make the allocation fail.
    auto huge = makeBuffer(1ull << 52, RenderHeapType::UPLOAD, RenderBufferFlag::NONE);
    EXPECT_EQ(vk(huge)->vk, VK_NULL_HANDLE);
    EXPECT_EQ(huge->map(), nullptr);
    // The map above gave no memory, so this unmap has no successful map to undo and must still be
    // harmless.
    huge->unmap();
    auto view = huge->createBufferFormattedView(RenderFormat::R8_UNORM);
    EXPECT_EQ(static_cast<VulkanBufferFormattedView*>(view.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(huge->getDeviceAddress(), 0u);
    std::string output = ::testing::internal::GetCapturedStderr();
    // rfind with start position 0 can only match at the beginning, which makes this a "starts
    // with" test. The digits of the error code are left open.
    EXPECT_EQ(output.rfind("vmaCreateBuffer failed with error code 0x", 0), 0u) << output;
    // The capture spans the creation and all the calls after it, so a single newline proves that
    // only the creation reported anything.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// One row of the texture table. The flags do double duty: they go into the texture description,
// and they decide which format features the driver must offer and which aspect is expected.
struct TextureCase {
    // Shown in the failure trace, to tell which row was being checked.
    const char* what;
    RenderTextureDimension dimension;
    RenderFormat format;
    uint32_t width, height, depth, mips, layers, flags;
    // The view type expected from vulkanDefaultViewType for the row's description, not the type of
    // each view the test creates.
    VkImageViewType defaultView;
};

// Creates each texture the driver supports, compares the recorded state with the table row, then
// opens several kinds of view on it.
TEST_F(VulkanResourceTest, TexturesAndViewsAtSeveralFormatsAndMipLevels) {
    using D = RenderTextureDimension;
    using F = RenderFormat;
    // Rows with more than one layer expect an array view by default, and so does the cube: seeing
    // it as a cube takes an explicit view. Its six mips are the full chain of a 32-texel side: 32,
    // 16, 8, 4, 2, 1.
    const TextureCase cases[] = {
        {"rgba8 2d", D::TEXTURE_2D, F::R8G8B8A8_UNORM, 64, 64, 1, 1, 1, RenderTextureFlag::RENDER_TARGET,
         VK_IMAGE_VIEW_TYPE_2D},
        {"rgba16f mips", D::TEXTURE_2D, F::R16G16B16A16_FLOAT, 128, 64, 1, 5, 1, 0, VK_IMAGE_VIEW_TYPE_2D},
        {"bgra8 target", D::TEXTURE_2D, F::B8G8R8A8_UNORM, 32, 32, 1, 1, 1, RenderTextureFlag::RENDER_TARGET,
         VK_IMAGE_VIEW_TYPE_2D},
        {"r32f array", D::TEXTURE_2D, F::R32_FLOAT, 16, 16, 1, 3, 4, RenderTextureFlag::STORAGE,
         VK_IMAGE_VIEW_TYPE_2D_ARRAY},
        {"rg8 1d", D::TEXTURE_1D, F::R8G8_UNORM, 256, 1, 1, 4, 1, 0, VK_IMAGE_VIEW_TYPE_1D},
        {"r8 3d", D::TEXTURE_3D, F::R8_UNORM, 16, 16, 8, 2, 1, 0, VK_IMAGE_VIEW_TYPE_3D},
        {"cube", D::TEXTURE_2D, F::R8G8B8A8_UNORM, 32, 32, 1, 6, 6, RenderTextureFlag::CUBE,
         VK_IMAGE_VIEW_TYPE_2D_ARRAY},
        {"bc1", D::TEXTURE_2D, F::BC1_UNORM, 64, 64, 1, 3, 1, 0, VK_IMAGE_VIEW_TYPE_2D},
        {"bc7", D::TEXTURE_2D, F::BC7_UNORM, 64, 64, 1, 1, 1, 0, VK_IMAGE_VIEW_TYPE_2D},
        {"depth32", D::TEXTURE_2D, F::D32_FLOAT, 64, 64, 1, 1, 1, RenderTextureFlag::DEPTH_TARGET,
         VK_IMAGE_VIEW_TYPE_2D},
        {"depth16", D::TEXTURE_2D, F::D16_UNORM, 64, 64, 1, 1, 1, RenderTextureFlag::DEPTH_TARGET,
         VK_IMAGE_VIEW_TYPE_2D},
        {"depth stencil", D::TEXTURE_2D, F::D32_FLOAT_S8_UINT, 64, 64, 1, 1, 1, RenderTextureFlag::DEPTH_TARGET,
         VK_IMAGE_VIEW_TYPE_2D},
    };
    // Counts the rows that were really created, so that skipped formats cannot turn the test into
    // an empty pass.
    int made = 0;
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Translates the row's usage flags into the format features that usage needs. A row
        // without these flags asks only for sampling and transfers.
        VkFormatFeatureFlags extra = 0;
        if (c.flags & RenderTextureFlag::RENDER_TARGET) extra |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
        if (c.flags & RenderTextureFlag::DEPTH_TARGET) extra |= VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
        if (c.flags & RenderTextureFlag::STORAGE) extra |= VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
        if (!sampledOptimal(c.format, extra)) {
            continue; // the driver cannot make this one
        }
        RenderTextureDesc desc;
        desc.dimension = c.dimension;
        desc.width = c.width;
        desc.height = c.height;
        desc.depth = c.depth;
        desc.mipLevels = c.mips;
        desc.arraySize = c.layers;
        desc.format = c.format;
        desc.flags = c.flags;
        auto texture = renderDevice->createTexture(desc);
        VulkanTexture* t = vk(texture);
        // Stops the test at the first missing image, since the checks and views below all depend
        // on it.
        ASSERT_NE(t->vk, VK_NULL_HANDLE);
        EXPECT_NE(t->imageView, VK_NULL_HANDLE);
        // The texture created its own image and therefore owns it, unlike the bare wrapper in
        // TextureWithoutImageGivesViewsWithoutHandles.
        EXPECT_TRUE(t->ownership);
        EXPECT_EQ(t->textureLayout, RenderTextureLayout::UNKNOWN);
        EXPECT_EQ(t->imageFormat, toVkFormat(c.format));
        EXPECT_EQ(t->imageSubresourceRange.levelCount, c.mips);
        EXPECT_EQ(t->imageSubresourceRange.layerCount, c.layers);
        // The combined depth and stencil format is also expected to carry the depth aspect alone,
        // without the stencil bit.
        EXPECT_EQ(t->imageSubresourceRange.aspectMask,
                  VkImageAspectFlags((c.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                                 : VK_IMAGE_ASPECT_COLOR_BIT));
        EXPECT_EQ(vulkanDefaultViewType(t->desc), c.defaultView);
        EXPECT_EQ(t->desc.width, c.width);

        // Views: the whole texture, the last mip, and (for arrays) one layer or a cube.
        RenderTextureViewDesc whole;
        whole.format = c.format;
        // Converts by number, so the values of the texture dimensions and of the matching view
        // dimensions have to stay in step.
        whole.dimension = RenderTextureViewDimension(uint32_t(c.dimension));
        auto wholeView = texture->createTextureView(whole);
        EXPECT_NE(static_cast<VulkanTextureView*>(wholeView.get())->vk, VK_NULL_HANDLE);
        RenderTextureViewDesc lastMip = whole;
        // Slices count from 0: five mips make slice 4 the last. With a single mip this is slice 0
        // again.
        lastMip.mipSlice = c.mips - 1;
        auto mipView = texture->createTextureView(lastMip);
        EXPECT_NE(static_cast<VulkanTextureView*>(mipView.get())->vk, VK_NULL_HANDLE);
        // Vulkan allows a cube view only on an image created as cube compatible with at least six
        // layers, which is what the flag and the layer count of this row supply.
        if (c.flags & RenderTextureFlag::CUBE) {
            RenderTextureViewDesc cube = whole;
            cube.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
            auto cubeView = texture->createTextureView(cube);
            EXPECT_NE(static_cast<VulkanTextureView*>(cubeView.get())->vk, VK_NULL_HANDLE);
        }
        if (c.layers > 1) {
            RenderTextureViewDesc layer = whole;
            // The last valid layer, such as index 3 of 4. One more is refused, as
            // ViewsOutsideTheTextureAreRefused shows.
            layer.arrayIndex = c.layers - 1;
            auto layerView = texture->createTextureView(layer);
            EXPECT_NE(static_cast<VulkanTextureView*>(layerView.get())->vk, VK_NULL_HANDLE);
        }
        made++;
    }
    // Of the twelve rows, up to four may be skipped for lack of driver support.
    EXPECT_GE(made, 8);
}

// Creates a view that exchanges red and blue and forces alpha to one. Only the handle and the
// recorded mapping are checked; nothing is sampled through it.
TEST_F(VulkanResourceTest, SwizzledView) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 8;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    auto texture = renderDevice->createTexture(desc);
    RenderTextureViewDesc view;
    view.format = RenderFormat::R8G8B8A8_UNORM;
    view.dimension = RenderTextureViewDimension::TEXTURE_2D;
    // Green is not assigned and keeps the default of the description.
    view.componentMapping.r = RenderSwizzle::B;
    view.componentMapping.b = RenderSwizzle::R;
    view.componentMapping.a = RenderSwizzle::ONE;
    auto swizzled = texture->createTextureView(view);
    EXPECT_NE(static_cast<VulkanTextureView*>(swizzled.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(static_cast<VulkanTextureView*>(swizzled.get())->desc.componentMapping.a, RenderSwizzle::ONE);
}

// The texture has mips 0 to 2 and layers 0 to 1. A view that starts beyond either range must yield
// an object without a handle and a message.
TEST_F(VulkanResourceTest, ViewsOutsideTheTextureAreRefused) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 16;
    desc.depth = 1;
    desc.mipLevels = 3;
    desc.arraySize = 2;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    auto texture = renderDevice->createTexture(desc);
    struct Case {
        uint32_t mipSlice, arrayIndex;
    };
    // Takes the first index past each end, then values far beyond. 0xFFFFFFFF is there because
    // adding a count of 1 to it wraps to 0 in 32 bits, which a range check written as a sum would
    // accept.
    for (Case c : {Case{3, 0}, Case{9, 0}, Case{0, 2}, Case{0, 0xFFFFFFFFu}}) {
        RenderTextureViewDesc view;
        view.format = RenderFormat::R8G8B8A8_UNORM;
        view.dimension = RenderTextureViewDimension::TEXTURE_2D;
        view.mipSlice = c.mipSlice;
        view.arrayIndex = c.arrayIndex;
        ::testing::internal::CaptureStderr();
        auto refused = texture->createTextureView(view);
        std::string output = ::testing::internal::GetCapturedStderr();
        // The refused view is still an object that can be dereferenced; only its handle is null.
        EXPECT_EQ(static_cast<VulkanTextureView*>(refused.get())->vk, VK_NULL_HANDLE);
        EXPECT_EQ(output.rfind("Texture view refused", 0), 0u) << output;
    }
}

// A texture object with a device but no image must give an empty view silently, in contrast to the
// message printed for a view out of range.
TEST_F(VulkanResourceTest, TextureWithoutImageGivesViewsWithoutHandles) {
    // Built directly instead of through createTexture, so it has no image and owns nothing.
    VulkanTexture wrapper;
    wrapper.device = device;
    EXPECT_FALSE(wrapper.ownership);
    EXPECT_EQ(wrapper.desc.multisampling.sampleCount, 1u);
    ::testing::internal::CaptureStderr();
    auto view = wrapper.createTextureView(RenderTextureViewDesc());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(static_cast<VulkanTextureView*>(view.get())->vk, VK_NULL_HANDLE);
}

// Covers a sampler that combines anisotropy, border addressing and comparison, and one that uses
// the optional mirror-once mode.
TEST_F(VulkanResourceTest, Samplers) {
    RenderSamplerDesc desc;
    // Vulkan forbids anisotropic sampling where the feature is not enabled, so the request follows
    // what the device reports.
    desc.anisotropyEnabled = device->physicalDeviceFeatures.samplerAnisotropy;
    desc.maxAnisotropy = 16;
    desc.addressU = RenderTextureAddressMode::CLAMP;
    desc.addressV = RenderTextureAddressMode::BORDER;
    desc.comparisonEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::LESS;
    auto sampler = renderDevice->createSampler(desc);
    EXPECT_NE(static_cast<VulkanSampler*>(sampler.get())->vk, VK_NULL_HANDLE);
    // Mirroring once relies on an optional Vulkan capability, so the sampler is only attempted
    // where it is present.
    if (device->capabilities.samplerMirrorClampToEdge) {
        RenderSamplerDesc mirror;
        mirror.addressU = mirror.addressV = mirror.addressW = RenderTextureAddressMode::MIRROR_ONCE;
        auto mirrored = renderDevice->createSampler(mirror);
        EXPECT_NE(static_cast<VulkanSampler*>(mirrored.get())->vk, VK_NULL_HANDLE);
    }
}

// Follows a pool through its life: no block at first, one block shared by four resources, reuse of
// a freed range, a committed exception, and no block again at the end.
TEST_F(VulkanResourceTest, PoolsSubAllocateAndRelease) {
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::DEFAULT;
    auto pool = renderDevice->createPool(poolDesc);
    auto* vulkanPool = static_cast<VulkanPool*>(pool.get());
    ASSERT_NE(vulkanPool->vk, nullptr);
    // The description sets no minimum, so memory is first taken when a resource needs it.
    EXPECT_EQ(device->allocator->getPoolStatistics(vulkanPool->vk).blockCount, 0u);

    std::vector<std::unique_ptr<RenderTexture>> textures;
    for (int i = 0; i < 3; i++) {
        textures.push_back(pool->createTexture(smallTexture()));
    }
    auto buffer = makeBuffer(1024, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX, false, pool.get());
    EXPECT_EQ(vk(buffer)->pool, vulkanPool);
    VkDeviceMemory memory = vk(textures[0])->allocationInfo.deviceMemory;
    // A set drops duplicates, so its size equals the number of resources only if no two of them
    // share an offset.
    std::set<VkDeviceSize> offsets;
    for (auto& texture : textures) {
        EXPECT_EQ(vk(texture)->pool, vulkanPool);
        EXPECT_EQ(vk(texture)->allocationInfo.deviceMemory, memory);
        offsets.insert(vk(texture)->allocationInfo.offset);
    }
    EXPECT_EQ(vk(buffer)->allocationInfo.deviceMemory, memory);
    offsets.insert(vk(buffer)->allocationInfo.offset);
    // Three textures and one buffer.
    EXPECT_EQ(offsets.size(), 4u);
    VulkanPoolStatistics stats = device->allocator->getPoolStatistics(vulkanPool->vk);
    EXPECT_EQ(stats.blockCount, 1u);
    EXPECT_EQ(stats.allocationCount, 4u);

    // A freed range is reused by the next allocation of its size.
    VkDeviceSize freedOffset = vk(textures[1])->allocationInfo.offset;
    // The old texture has to go before the new one is created. In a plain assignment the right
    // side would run first, while the old range was still occupied, and the new texture would land
    // elsewhere.
    textures[1].reset();
    textures[1] = pool->createTexture(smallTexture());
    EXPECT_EQ(vk(textures[1])->allocationInfo.offset, freedOffset);

    // A committed texture in a pool gets memory of its own from the pool's type.
    RenderTextureDesc committed = smallTexture();
    committed.committed = true;
    auto own = pool->createTexture(committed);
    EXPECT_NE(vk(own)->allocationInfo.deviceMemory, memory);
    // Separate memory, yet the same memory type as the pooled textures.
    EXPECT_EQ(vk(own)->allocationInfo.memoryType, vk(textures[0])->allocationInfo.memoryType);
    own.reset();

    // Everything taken from the pool is released before the statistics are read, so both counts
    // can be expected to be zero.
    textures.clear();
    buffer.reset();
    stats = device->allocator->getPoolStatistics(vulkanPool->vk);
    EXPECT_EQ(stats.allocationCount, 0u);
    EXPECT_EQ(stats.blockCount, 0u);
}

// With minimum and maximum both at 1, the pool holds exactly one block: there before the first
// allocation, never joined by a second, and kept after the last release.
TEST_F(VulkanResourceTest, PoolsKeepTheirMinimumAndHonourTheMaximum) {
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    poolDesc.minBlockCount = 1;
    poolDesc.maxBlockCount = 1;
    poolDesc.useLinearAlgorithm = true;
    auto pool = renderDevice->createPool(poolDesc);
    auto* vulkanPool = static_cast<VulkanPool*>(pool.get());
    ASSERT_NE(vulkanPool->vk, nullptr);
    VulkanPoolStatistics stats = device->allocator->getPoolStatistics(vulkanPool->vk);
    // Nothing has been allocated yet, so this block exists because of the minimum count.
    EXPECT_EQ(stats.blockCount, 1u);
    // The block size is read back rather than assumed, so that the oversized request below is sure
    // to exceed it.
    VkDeviceSize blockSize = stats.blockBytes;

    // Linear: each allocation lies after the previous one.
    auto first = makeBuffer(512, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, false, pool.get());
    auto second = makeBuffer(512, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, false, pool.get());
    EXPECT_GT(vk(second)->allocationInfo.offset, vk(first)->allocationInfo.offset);
    // The second buffer does not start at the beginning of the block, so this also covers mapping
    // an allocation at a non-zero offset.
    void* mapped = second->map();
    EXPECT_NE(mapped, nullptr);
    second->unmap();

    // Nothing larger than the one block fits.
    ::testing::internal::CaptureStderr();
    // It cannot fit into the existing block, and the maximum of one forbids adding another.
    auto tooBig = makeBuffer(blockSize + 4096, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, false, pool.get());
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(vk(tooBig)->vk, VK_NULL_HANDLE);
    EXPECT_EQ(output.rfind("vmaCreateBuffer failed with error code 0x", 0), 0u) << output;

    first.reset();
    second.reset();
    stats = device->allocator->getPoolStatistics(vulkanPool->vk);
    // The empty block stays because of the minimum, whereas the pool without a minimum in
    // PoolsSubAllocateAndRelease drops to zero.
    EXPECT_EQ(stats.blockCount, 1u);
    EXPECT_EQ(stats.allocationCount, 0u);
}

// Resources asked of a pool without memory must come back as empty objects, quietly, and must not
// be taken from the device's general memory instead.
TEST_F(VulkanResourceTest, PoolWithoutMemoryGivesResourcesWithoutHandles) {
    // As if the pool's creation had failed.
    VulkanPool pool(device, RenderPoolDesc());
    // The allocator's pool is destroyed before the handle is cleared; clearing it first would lose
    // the only reference needed to release it.
    device->allocator->destroyPool(pool.vk);
    pool.vk = nullptr;
    ::testing::internal::CaptureStderr();
    auto texture = pool.createTexture(smallTexture());
    auto buffer = makeBuffer(64, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX, false, &pool);
    auto view = texture->createTextureView(RenderTextureViewDesc());
    // The capture covers texture, buffer and view, so none of the three may print anything.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(vk(texture)->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vk(texture)->imageView, VK_NULL_HANDLE);
    EXPECT_EQ(vk(buffer)->vk, VK_NULL_HANDLE);
    EXPECT_EQ(buffer->map(), nullptr);
}

// Checks the properties of the memory type that was chosen, not its index, because the numbering
// of types differs between devices.
TEST_F(VulkanResourceTest, MemoryTypesFollowTheHeapType) {
    const VkPhysicalDeviceMemoryProperties& memory = device->allocator->memoryProperties();
    // Looks up the property flags of the memory type recorded in the buffer's allocation.
    auto flagsOf = [&](const std::unique_ptr<RenderBuffer>& buffer) {
        return memory.memoryTypes[vk(buffer)->allocationInfo.memoryType].propertyFlags;
    };
    auto upload = makeBuffer(64, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    auto readback = makeBuffer(64, RenderHeapType::READBACK, RenderBufferFlag::NONE);
    auto local = makeBuffer(64, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX);
    // The CPU maps both upload and readback buffers, which Vulkan permits only for host-visible
    // memory.
    EXPECT_TRUE(flagsOf(upload) & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    EXPECT_TRUE(flagsOf(readback) & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    bool anyLocal = false;
    for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
        anyLocal |= (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0;
    }
    // Compares two truth values: if the device lists any device-local type, the DEFAULT buffer
    // must lie in one; if it lists none, the flag must be absent.
    EXPECT_EQ((flagsOf(local) & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0, anyLocal);
}

// Four threads create, use and destroy resources at the same time, buffers through the device and
// textures through one common pool.
TEST_F(VulkanResourceTest, CreationFromSeveralThreadsAtOnce) {
    // The allocator locks internally; the layer's thread checks watch the Vulkan calls.
    RenderPoolDesc poolDesc;
    auto pool = renderDevice->createPool(poolDesc);
    // Captures by reference, so pool and fixture must outlive the threads; the joins below see to
    // that. Each buffer, texture and view is local to one round and released at its end.
    auto work = [&](int seed) {
        for (int i = 0; i < 40; i++) {
            // Sizes cycle through 64, 128, 192, 256 and 320 bytes. With seed 1 and i = 3 the
            // remainder is 4, giving 320. The seed shifts the cycle, so the threads ask for
            // different sizes at the same step.
            auto buffer =
                makeBuffer(64 + 64 * uint64_t((seed + i) % 5), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
            auto* bytes = static_cast<uint8_t*>(buffer->map());
            // A failed assertion here leaves only this thread's function; the other threads carry
            // on and are still joined.
            ASSERT_NE(bytes, nullptr);
            bytes[0] = uint8_t(i);
            buffer->unmap();
            auto texture = pool->createTexture(smallTexture());
            ASSERT_NE(vk(texture)->vk, VK_NULL_HANDLE);
            RenderTextureViewDesc viewDesc;
            viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
            viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
            auto view = texture->createTextureView(viewDesc);
            ASSERT_NE(static_cast<VulkanTextureView*>(view.get())->vk, VK_NULL_HANDLE);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back(work, t);
    }
    // All threads must have ended before the statistics are read, or textures still alive would be
    // counted.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each round released its texture, so after 160 creations none may be left in the pool.
    EXPECT_EQ(device->allocator->getPoolStatistics(static_cast<VulkanPool*>(pool.get())->vk).allocationCount, 0u);
}

// Checks the sizes and input records prepared for acceleration structures, and the creation of a
// bottom-level one. No build is ever submitted to the GPU, so the contents of the buffers do not
// matter.
TEST_F(VulkanResourceTest, AccelerationStructureBuildRecords) {
    if (!device->capabilities.raytracing) {
        GTEST_SKIP() << "no ray tracing on this device";
    }
    const uint32_t inputFlags = RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
    // 99 vertices of three 4-byte floats, 12 bytes each; the index buffer holds 300 indices of 2
    // bytes.
    auto vertices = makeBuffer(99 * 12, RenderHeapType::UPLOAD, inputFlags);
    auto indices = makeBuffer(300 * 2, RenderHeapType::UPLOAD, inputFlags);
    RenderBottomLevelASMesh meshes[2];
    meshes[0].vertexBuffer = {vertices.get(), 0};
    meshes[0].indexBuffer = {indices.get(), 0};
    meshes[0].indexFormat = RenderFormat::R16_UINT;
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].indexCount = 300;
    meshes[0].vertexCount = 99;
    meshes[0].vertexStride = 12;
    meshes[0].isOpaque = true;
    // The second mesh is a copy with its index buffer taken away. Its indexCount stays at 300, so
    // the results below also show that the missing buffer decides, not the count.
    meshes[1] = meshes[0];
    meshes[1].indexBuffer = {};
    meshes[1].isOpaque = false;

    RenderBottomLevelASBuildInfo bottom;
    renderDevice->setBottomLevelASBuildInfo(bottom, meshes, 2, true, false);
    EXPECT_EQ(bottom.meshCount, 2u);
    // The indexed mesh has 300 / 3 = 100 triangles, the other 99 / 3 = 33 straight from its
    // vertices.
    EXPECT_EQ(bottom.primitiveCount, 100u + 33u);
    EXPECT_TRUE(bottom.preferFastBuild);
    EXPECT_GT(bottom.accelerationStructureSize, 0u);
    // Vulkan places acceleration structures at buffer offsets that are multiples of 256, so sizes
    // rounded to 256 can be packed one after another.
    EXPECT_EQ(bottom.accelerationStructureSize % 256, 0u);
    EXPECT_EQ(bottom.scratchSize % 256, 0u);
    // The build data is a byte array holding one Vulkan geometry record per mesh. Its size is
    // checked first because the cast below reads two records from it.
    ASSERT_EQ(bottom.buildData.size(), 2 * sizeof(VkAccelerationStructureGeometryKHR));
    auto* geometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(bottom.buildData.data());
    EXPECT_EQ(geometries[0].geometry.triangles.indexType, VK_INDEX_TYPE_UINT16);
    // maxVertex is the highest usable index, not a count: 99 vertices give 98.
    EXPECT_EQ(geometries[0].geometry.triangles.maxVertex, 98u);
    EXPECT_EQ(geometries[0].geometry.triangles.vertexData.deviceAddress, vertices->getDeviceAddress());
    EXPECT_TRUE(geometries[0].flags & VK_GEOMETRY_OPAQUE_BIT_KHR);
    EXPECT_EQ(geometries[1].geometry.triangles.indexType, VK_INDEX_TYPE_NONE_KHR);
    EXPECT_FALSE(geometries[1].flags & VK_GEOMETRY_OPAQUE_BIT_KHR);

    // The structure lives in a buffer supplied by the caller, so this one is made with the size
    // just computed.
    auto storage =
        makeBuffer(bottom.accelerationStructureSize, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE);
    RenderAccelerationStructureDesc asDesc;
    asDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    asDesc.buffer = {storage.get(), 0};
    asDesc.size = bottom.accelerationStructureSize;
    auto structure = renderDevice->createAccelerationStructure(asDesc);
    EXPECT_NE(static_cast<VulkanAccelerationStructure*>(structure.get())->vk, VK_NULL_HANDLE);

    RenderTopLevelASInstance instance;
    instance.bottomLevelAS = {storage.get(), 0};
    // Needs 25 bits, one more than the 24-bit custom index field of the Vulkan record. The top bit
    // is dropped, leaving 0x234567.
    instance.instanceID = 0x1234567;
    // The mask field has 8 bits, so 0x1FF must arrive as 0xFF without spilling into its neighbour.
    instance.instanceMask = 0x1FF;
    instance.cullDisable = true;
    // Row 0, column 3 of the 3 by 4 matrix is the translation along x. A transposed copy would put
    // it somewhere else.
    instance.transform[0][3] = 5.0f;
    RenderTopLevelASBuildInfo top;
    renderDevice->setTopLevelASBuildInfo(top, &instance, 1, false, true);
    EXPECT_EQ(top.instanceCount, 1u);
    EXPECT_TRUE(top.preferFastTrace);
    // One Vulkan instance record takes 64 bytes, and the cast below relies on a whole one being
    // there.
    ASSERT_EQ(top.instancesBufferData.size(), 64u);
    auto* record = reinterpret_cast<const VkAccelerationStructureInstanceKHR*>(top.instancesBufferData.data());
    EXPECT_EQ(record->instanceCustomIndex, 0x234567u);
    EXPECT_EQ(record->mask, 0xFFu);
    // An equality rather than a bit test, so no other instance flag may be set.
    EXPECT_EQ(record->flags, uint32_t(VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR));
    EXPECT_FLOAT_EQ(record->transform.matrix[0][3], 5.0f);
    // The instance named the storage buffer at offset 0, so the reference is exactly that buffer's
    // address.
    EXPECT_EQ(record->accelerationStructureReference, storage->getDeviceAddress());
    EXPECT_GT(top.accelerationStructureSize, 0u);
    EXPECT_EQ(top.accelerationStructureSize % 256, 0u);
}

// A pipeline without a handle has no shader group handles to copy, so the call must return without
// touching the caller's table.
TEST_F(VulkanResourceTest, BindingTableOfAPipelineWithoutHandleIsLeftAlone) {
    RenderRaytracingPipelineDesc desc;
    auto pipeline = renderDevice->createRaytracingPipeline(desc, nullptr);
    // Looking up a name in such a pipeline answers index 0 rather than failing.
    EXPECT_EQ(pipeline->getProgram("anything").programIndex, 0u);
    RenderShaderBindingTableInfo table;
    // Eight marker bytes: a write, a clear or a resize by the call would all show up in the
    // comparison at the end.
    table.tableBufferData.assign(8, 0xAB);
    const uint32_t programs[] = {0};
    RenderShaderBindingGroups groups;
    groups.rayGen = {programs, 1};
    renderDevice->setShaderBindingTableInfo(table, groups, pipeline.get(), nullptr, 0);
    EXPECT_EQ(table.tableBufferData, std::vector<uint8_t>(8, 0xAB));
}

} // namespace
} // namespace facet::test
