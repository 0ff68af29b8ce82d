// Rendering, compute, timestamps and descriptor arrays end to end on the real device, with the
// validation layer watching every call.
#include <cmath>
#include <cstring>
#include <vector>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "test_shaders.hpp"
#include "vulkan_fixture.hpp"

namespace facet::test {
namespace {

// Gives each test one direct queue, one command list and one fence, and the steps the tests share.
// A test records into the list, ends it and calls submitAndWait, and only then maps its readback
// buffer to compare the values the GPU wrote with values worked out on the CPU. Drawing tests
// bracket their draws with beginDrawing, which leaves the list open, and finishIntoReadback, which
// copies the target out, closes the list and waits. Because each submission is waited for, the
// same list and fence can serve again within a test.
class VulkanRenderingTest : public VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // An assertion or skip in the base SetUp returns from that function only, so this one goes
        // on running and has to check for itself that there is a device.
        if (renderDevice == nullptr) return;
        queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = renderDevice->createCommandFence();
    }

    void TearDown() override {
        // The list goes before the queue that created it, and all three before the base class's
        // own teardown. Resetting a null pointer does nothing, so this also holds when SetUp
        // returned early.
        list.reset();
        queue.reset();
        fence.reset();
        VulkanTest::TearDown();
    }

    void submitAndWait() {
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        // Blocks until the GPU has finished. Without it a test could map a readback buffer that is
        // still being written, record again into a list in use, or destroy resources the GPU still
        // needs.
        queue->waitForCommandFence(fence.get());
    }

    // A texture-to-buffer copy of a whole RGBA8 texture into a tightly packed footprint.
    void copyToReadback(RenderTexture* texture, RenderBuffer* readback, uint32_t width, uint32_t height) {
        // The destination comes first and the source second. With the width as the row length
        // there is no padding, so pixel (x, y) is the 32-bit value at y * width + x, which is how
        // the tests index it.
        list->copyTextureRegion(
            RenderTextureCopyLocation::footprint(readback, RenderFormat::R8G8B8A8_UNORM, width, height),
            RenderTextureCopyLocation::subresourceOf(texture));
    }

    // Opens the list with a square target of `size` bound as the framebuffer and cleared to `clear`.
    void beginDrawing(RenderTexture* target, RenderFramebuffer* framebuffer, uint32_t size, const RenderColor& clear) {
        list->begin();
        // The target is moved to the colour layout before the framebuffer is bound, and the clear
        // comes last because it acts on the bound framebuffer's attachment 0.
        RenderTextureBarrier toColor{target, RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffer);
        const RenderViewport viewport = {0.0f, 0.0f, float(size), float(size), 0.0f, 1.0f};
        const RenderRect scissor = {0, 0, int32_t(size), int32_t(size)};
        list->setViewports(&viewport, 1);
        list->setScissors(&scissor, 1);
        list->clearColor(0, clear);
    }

    // Copies the target into `readback`, then closes, submits and waits for the list.
    void finishIntoReadback(RenderTexture* target, RenderBuffer* readback, uint32_t size) {
        RenderBufferBarrier readbackBarrier{readback, RenderBufferAccess::WRITE};
        // The target has to leave its colour layout before the copy reads it, and this barrier
        // also orders the copy after the draws.
        RenderTextureBarrier toCopy{target, RenderTextureLayout::COPY_SOURCE};
        list->barriers(RenderBarrierStage::COPY, &readbackBarrier, 1, &toCopy, 1);
        copyToReadback(target, readback, size, size);
        list->barriers(RenderBarrierStage::COPY, &readbackBarrier, 1, nullptr, 0);
        list->end();
        submitAndWait();
    }

    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
};

// Packs a pixel as an RGBA8 texel reads when loaded as a little-endian 32-bit integer, with red in
// the lowest byte: rgba(255, 51, 153, 255) is 0xFF9933FF. The arguments must be at most 255, since
// a larger one would spill into the next channel.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Draws one triangle and checks each pixel of the target against a coverage test done on the CPU,
// so a shift of the viewport, a flipped axis or a wrong row length shows up as a mismatch.
TEST_F(VulkanRenderingTest, OffscreenTriangleReadsBackPixelExact) {
    constexpr uint32_t size = 64;
    // Corners on the rasteriser's 1/256-pixel grid, chosen so that no pixel centre lies on an edge.
    const double corners[3][2] = {{10.25, 5.5}, {58.75, 20.125}, {18.5, 59.375}};
    float vertices[6];
    for (int i = 0; i < 3; i++) {
        // From pixels to clip space, where 64 pixels span -1 to 1: 10.25 / 32 - 1 = -0.6796875,
        // which the viewport maps back to 10.25. The corners are multiples of 1/8, so these values
        // are exact as floats and no rounding moves an edge. The 32 is half of size and has to
        // change with it.
        vertices[2 * i] = float(corners[i][0] / 32.0 - 1.0);
        vertices[2 * i + 1] = float(corners[i][1] / 32.0 - 1.0);
    }
    auto vertexBuffer = makeBuffer(sizeof(vertices), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    memcpy(vertexBuffer->map(), vertices, sizeof(vertices));
    vertexBuffer->unmap();
    auto target = makeTexture(size, size, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto readback = makeBuffer(size * size * 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);

    const TriangleDesc triangle;
    auto layout = renderDevice->createPipelineLayout(triangle.layoutDesc);
    auto vertexShader = makeShader(renderDevice, test_triangle_vert, test_triangle_vert_size);
    auto pixelShader = makeShader(renderDevice, test_flat_color_frag, test_flat_color_frag_size);
    auto pipeline =
        renderDevice->createGraphicsPipeline(triangle.with(layout.get(), vertexShader.get(), pixelShader.get()));
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = renderDevice->createFramebuffer(framebufferDesc);
    EXPECT_EQ(framebuffer->getWidth(), size);
    EXPECT_EQ(framebuffer->getHeight(), size);

    beginDrawing(target.get(), framebuffer.get(), size, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    // Multiples of 1/255, so that the 8-bit target stores exactly 51 and 153, the numbers compared
    // below.
    const float color[4] = {1.0f, 51.0f / 255.0f, 153.0f / 255.0f, 1.0f};
    list->setGraphicsPushConstants(0, color);
    RenderVertexBufferView view{{vertexBuffer.get(), 0}, sizeof(vertices)};
    list->setVertexBuffers(0, &view, 1, &triangle.slot);
    list->drawInstanced(3, 1, 0, 0);
    finishIntoReadback(target.get(), readback.get(), size);

    // The cross product of the edge from a to b with the vector from a to the point; its sign
    // tells the side. For the first edge, pixel centre (0.5, 0.5) gives 48.5 * -5 - 14.625 * -9.75
    // = -99.90625, while the third corner gives 2492.28125, so that pixel lies outside.
    auto edge = [](const double* a, const double* b, double x, double y) {
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    };
    const auto* pixels = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(pixels, nullptr);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            // Rasterisation samples a pixel at its centre, hence the half.
            const double cx = x + 0.5, cy = y + 0.5;
            const double e0 = edge(corners[0], corners[1], cx, cy);
            const double e1 = edge(corners[1], corners[2], cx, cy);
            const double e2 = edge(corners[2], corners[0], cx, cy);
            // A centre exactly on an edge would be decided by the rasteriser's tie rule, which
            // this check does not model. Anyone who changes the corners learns here that they
            // picked such a case.
            ASSERT_TRUE(e0 != 0.0 && e1 != 0.0 && e2 != 0.0) << "pixel centre on an edge at " << x << "," << y;
            // Inside means on the same side of all three edges; taking either sign makes the check
            // independent of the winding.
            const bool inside = (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
            covered += inside;
            const uint32_t expected = inside ? rgba(255, 51, 153, 255) : rgba(0, 0, 0, 255);
            ASSERT_EQ(pixels[y * size + x], expected) << "pixel " << x << "," << y;
        }
    }
    readback->unmap();
    // Guards against an empty comparison: if no pixel counted as inside, an all-black target would
    // pass the loop. The triangle's area is 2492.28 / 2, about 1246 pixels, so 800 leaves ample
    // room.
    EXPECT_GT(covered, 800u);
}

// A pixel stage that reads its target where it draws sees every earlier primitive's write, those of
// its own draw too: eight full-target triangles in one draw, then one more draw, each adding 16 to
// what the target holds, leave 144 in every pixel.
TEST_F(VulkanRenderingTest, TargetReadsSeeTheEarlierPrimitivesOfTheirDraw) {
    if (!renderDevice->getCapabilities().orderedTargetReads) GTEST_SKIP() << "the device orders no target reads";
    constexpr uint32_t size = 32, triangles = 8;
    std::vector<float> vertices;
    // Corners (-1, -1), (3, -1) and (-1, 3): the long edge runs through (1, 1), so one triangle
    // covers the whole target with no diagonal seam inside it. Eight copies make 24 vertices, 48
    // floats.
    for (uint32_t i = 0; i < triangles; i++) vertices.insert(vertices.end(), {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f});
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(float));
    auto vertexBuffer = makeBuffer(bytes, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    memcpy(vertexBuffer->map(), vertices.data(), bytes);
    vertexBuffer->unmap();
    auto target = makeTexture(size, size, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto readback = makeBuffer(size * size * 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);

    TriangleDesc triangle;
    RenderDescriptorRange range;
    range.type = RenderDescriptorRangeType::INPUT_ATTACHMENT;
    range.count = 1;
    range.binding = 0;
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = &range;
    setDesc.descriptorRangesCount = 1;
    // The shared triangle layout gains a set holding the input attachment. The descriptions point
    // at one another and at these locals, so range and setDesc have to stay alive while the layout
    // and the set are created.
    triangle.layoutDesc.descriptorSetDescs = &setDesc;
    triangle.layoutDesc.descriptorSetDescsCount = 1;
    auto layout = renderDevice->createPipelineLayout(triangle.layoutDesc);
    auto set = renderDevice->createDescriptorSet(setDesc);
    // GENERAL is the layout that allows an image to be read by a shader while it is also written
    // as an attachment.
    set->setTexture(0, target.get(), RenderTextureLayout::GENERAL);
    auto vertexShader = makeShader(renderDevice, test_triangle_vert, test_triangle_vert_size);
    auto pixelShader = makeShader(renderDevice, test_add_to_target_frag, test_add_to_target_frag_size);
    RenderGraphicsPipelineDesc pipelineDesc = triangle.with(layout.get(), vertexShader.get(), pixelShader.get());
    // Reading the target is declared twice, here for the pipeline and in colorAttachmentRead for
    // the framebuffer, and the two have to agree.
    pipelineDesc.readsRenderTarget = true;
    auto pipeline = renderDevice->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.colorAttachmentRead = true;
    auto framebuffer = renderDevice->createFramebuffer(framebufferDesc);

    // Alpha is cleared to 0 too, unlike in the triangle test, because the draws add to all four
    // channels.
    beginDrawing(target.get(), framebuffer.get(), size, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsDescriptorSet(set.get(), 0);
    // 16 / 255 is exactly 16 steps of an 8-bit channel, so the sums carry no rounding error, and
    // nine additions reach 144, well below the clamp at 255.
    const float add[4] = {16.0f / 255.0f, 16.0f / 255.0f, 16.0f / 255.0f, 16.0f / 255.0f};
    list->setGraphicsPushConstants(0, add);
    RenderVertexBufferView view{{vertexBuffer.get(), 0}, bytes};
    list->setVertexBuffers(0, &view, 1, &triangle.slot);
    list->drawInstanced(3 * triangles, 1, 0, 0);
    // The ninth addition comes from a separate draw that reuses the first triangle, so order
    // between draws is tested as well as order within one.
    list->drawInstanced(3, 1, 0, 0);
    finishIntoReadback(target.get(), readback.get(), size);

    const auto* pixels = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(pixels, nullptr);
    // A primitive that read the target before an earlier write landed would lose that addition and
    // leave less than 144.
    for (uint32_t i = 0; i < size * size; i++) ASSERT_EQ(pixels[i], rgba(144, 144, 144, 144)) << "pixel " << i;
    readback->unmap();
}

TEST_F(VulkanRenderingTest, ComputeShaderFillsBuffer) {
    constexpr uint32_t count = 1000;
    auto values =
        makeBuffer(count * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    auto readback = makeBuffer(count * 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);

    const FillLayout fillLayout;
    auto layout = renderDevice->createPipelineLayout(fillLayout.desc);
    auto set = renderDevice->createDescriptorSet(fillLayout.setDesc);
    set->setBuffer(0, values.get());
    auto shader = makeShader(renderDevice, test_fill_comp, test_fill_comp_size);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = renderDevice->createComputePipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
    // The pipeline keeps no reference to its shader.
    shader.reset();

    list->begin();
    RenderBufferBarrier toCompute{values.get(), RenderBufferAccess::WRITE};
    list->barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
    list->setPipeline(pipeline.get());
    list->setComputePipelineLayout(layout.get());
    list->setComputeDescriptorSet(set.get(), 0);
    // The start value and the element count; with 7, element i is expected to hold 7 + 3 * i, so
    // the last one, 999, holds 3004.
    const uint32_t fill[2] = {7, count};
    list->setComputePushConstants(0, fill);
    // Rounds up to whole groups of 64: (1000 + 63) / 64 = 16 groups, or 1024 invocations. Plain
    // division would give 15 groups and leave the last 40 elements unfilled.
    list->dispatch((count + 63) / 64, 1, 1);
    // The copy must wait for the shader's writes to values, so that buffer turns from written to
    // read, while the readback buffer becomes the one written.
    RenderBufferBarrier copies[] = {{values.get(), RenderBufferAccess::READ},
                                    {readback.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COPY, copies, 2, nullptr, 0);
    list->copyBuffer(readback.get(), values.get());
    list->barriers(RenderBarrierStage::COPY, &copies[1], 1, nullptr, 0);
    list->end();
    submitAndWait();

    const auto* result = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(result, nullptr);
    for (uint32_t i = 0; i < count; i++) {
        ASSERT_EQ(result[i], 7 + 3 * i) << i;
    }
    readback->unmap();
}

TEST_F(VulkanRenderingTest, TimestampsIncrease) {
    auto pool = renderDevice->createQueryPool(3);
    ASSERT_EQ(pool->getCount(), 3u);
    // The contents do not matter and are never set; two copies of 1 MiB merely give the GPU work
    // to do between the timestamps.
    auto scratch = makeBuffer(1 << 20, RenderHeapType::DEFAULT, RenderBufferFlag::NONE);
    auto copy = makeBuffer(1 << 20, RenderHeapType::DEFAULT, RenderBufferFlag::NONE);

    list->begin();
    // Vulkan requires a query to be reset before it is written, so this comes ahead of the first
    // timestamp.
    list->resetQueryPool(pool.get(), 0, 3);
    list->writeTimestamp(pool.get(), 0);
    RenderBufferBarrier barriers[] = {{scratch.get(), RenderBufferAccess::READ},
                                      {copy.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COPY, barriers, 2, nullptr, 0);
    list->copyBuffer(copy.get(), scratch.get());
    list->writeTimestamp(pool.get(), 1);
    list->barriers(RenderBarrierStage::COPY, barriers, 2, nullptr, 0);
    list->copyBuffer(scratch.get(), copy.get());
    list->writeTimestamp(pool.get(), 2);
    list->end();
    submitAndWait();

    // Fetches the values into the pool, which getResults then exposes. It has to follow the wait,
    // or queries might not be available yet.
    pool->queryResults();
    const uint64_t* results = pool->getResults();
    EXPECT_GT(results[0], 0u);
    // Neighbouring timestamps may be equal when the timer is coarse, so only the whole span, over
    // both copies, has to be strictly longer than zero.
    EXPECT_LE(results[0], results[1]);
    EXPECT_LE(results[1], results[2]);
    EXPECT_LT(results[0], results[2]);
}

TEST_F(VulkanRenderingTest, QueryNotYetWrittenLeavesResultsAlone) {
    auto pool = renderDevice->createQueryPool(2);
    list->begin();
    list->resetQueryPool(pool.get(), 0, 2);
    // Only query 0 of the two is written.
    list->writeTimestamp(pool.get(), 0);
    list->end();
    submitAndWait();
    // Query 1 was reset but never written: the read reports VK_NOT_READY and converts nothing.
    testing::internal::CaptureStderr();
    pool->queryResults();
    const std::string printed = testing::internal::GetCapturedStderr();
    // 0x1 is VK_NOT_READY. The comparison is exact, newline included, so rewording the message in
    // the interface breaks this test.
    EXPECT_EQ(printed, "vkGetQueryPoolResults failed with error code 0x1.\n");
    // Still the zero it held before the read. Query 0 is not checked, although it was written,
    // since the failed read converts nothing at all.
    EXPECT_EQ(pool->getResults()[1], 0u);
}

TEST_F(VulkanRenderingTest, ThousandTexturesIndexedInShader) {
    constexpr uint32_t count = 1000;
    std::vector<std::unique_ptr<RenderTexture>> textures;
    for (uint32_t i = 0; i < count; i++) {
        textures.push_back(makeTexture(1, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE));
    }
    auto upload = makeBuffer(count * 4, RenderHeapType::UPLOAD, RenderBufferFlag::NONE);
    auto* texels = static_cast<uint32_t*>(upload->map());
    for (uint32_t i = 0; i < count; i++) {
        // Red and green together hold the index, so no two textures share a colour: 999 is 3 * 256
        // + 231 and gives (231, 3, 24, 0x5A). A shader that picked a wrong descriptor would
        // therefore return a value that cannot pass.
        texels[i] = rgba(i & 0xFF, i >> 8, 255 - (i & 0xFF), 0x5A);
    }
    upload->unmap();
    auto values = makeBuffer(count * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = makeBuffer(count * 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);
    RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::NEAREST;
    auto sampler = renderDevice->createSampler(samplerDesc);

    // Bindings 0, 1 and 2. The array comes last because only the last range can be boundless; its
    // 4096 is the upper limit, and boundlessRangeSize sets the 1000 this set really gets.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 1, 1, nullptr},
        {RenderDescriptorRangeType::TEXTURE, 4096, 2, nullptr},
    };
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = ranges;
    setDesc.descriptorRangesCount = 3;
    setDesc.lastRangeIsBoundless = true;
    setDesc.boundlessRangeSize = count;
    RenderPushConstantRange pushRange;
    pushRange.size = 4;
    pushRange.stageFlags = RenderShaderStageFlag::COMPUTE;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &pushRange;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = renderDevice->createPipelineLayout(layoutDesc);
    auto set = renderDevice->createDescriptorSet(setDesc);
    ASSERT_NE(static_cast<VulkanDescriptorSet*>(set.get())->vk, VK_NULL_HANDLE);
    set->setBuffer(0, values.get());
    set->setSampler(1, sampler.get());
    auto shader = makeShader(renderDevice, test_texture_array_comp, test_texture_array_comp_size);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = renderDevice->createComputePipeline(pipelineDesc);

    list->begin();
    std::vector<RenderTextureBarrier> barriers;
    for (auto& texture : textures) barriers.push_back({texture.get(), RenderTextureLayout::COPY_DEST});
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), count);
    for (uint32_t i = 0; i < count; i++) {
        RenderTextureCopyLocation dst;
        dst.texture = textures[i].get();
        dst.type = RenderTextureCopyType::SUBRESOURCE;
        dst.subresource.index = 0;
        dst.subresource.arrayIndex = 0;
        RenderTextureCopyLocation src;
        src.buffer = upload.get();
        src.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        src.placedFootprint.format = RenderFormat::R8G8B8A8_UNORM;
        src.placedFootprint.width = src.placedFootprint.height = src.placedFootprint.depth = 1;
        src.placedFootprint.rowWidth = 1;
        // Texel i lies 4 * i bytes into the one upload buffer, up to 3996. Each offset is a
        // multiple of the four-byte texel, as Vulkan demands of buffer-to-image copies.
        src.placedFootprint.offset = 4 * i;
        list->copyTextureRegion(dst, src);
    }
    // The same barrier array serves again with only the layout changed, so each uploaded texture
    // moves from copy destination to shader-readable in one call.
    for (auto& barrier : barriers) barrier.layout = RenderTextureLayout::SHADER_READ;
    RenderBufferBarrier toCompute{values.get(), RenderBufferAccess::WRITE};
    list->barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, barriers.data(), count);
    list->end();
    submitAndWait();

    // The array is update-after-bind: its descriptors are written once the textures are readable.
    for (uint32_t i = 0; i < count; i++) {
        // Descriptor indices run on through the ranges: 0 is the buffer, 1 the sampler, and the
        // array begins at 2, so texture 999 is descriptor 1001.
        set->setTexture(2 + i, textures[i].get(), RenderTextureLayout::SHADER_READ);
    }
    // The list can be recorded anew because submitAndWait has seen the upload finish.
    list->begin();
    list->setPipeline(pipeline.get());
    list->setComputePipelineLayout(layout.get());
    list->setComputeDescriptorSet(set.get(), 0);
    // Four bytes, matching pushRange.size.
    list->setComputePushConstants(0, &count);
    list->dispatch((count + 63) / 64, 1, 1);
    RenderBufferBarrier copies[] = {{values.get(), RenderBufferAccess::READ},
                                    {readback.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COPY, copies, 2, nullptr, 0);
    list->copyBuffer(readback.get(), values.get());
    list->barriers(RenderBarrierStage::COPY, &copies[1], 1, nullptr, 0);
    list->end();
    submitAndWait();

    const auto* result = static_cast<const uint32_t*>(readback->map());
    for (uint32_t i = 0; i < count; i++) {
        ASSERT_EQ(result[i], rgba(i & 0xFF, i >> 8, 255 - (i & 0xFF), 0x5A)) << i;
    }
    readback->unmap();
}

TEST_F(VulkanRenderingTest, RaytracingPipelineGroupsAndARayGenerationLaunch) {
    // Both are needed: Vulkan's trace command takes its shader binding tables as buffer device
    // addresses.
    if (!renderDevice->getCapabilities().raytracing || !renderDevice->getCapabilities().bufferDeviceAddress) {
        GTEST_SKIP() << "the driver offers no ray-tracing pipelines";
    }
    constexpr uint32_t count = 16;
    auto values = makeBuffer(count * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = makeBuffer(count * 4, RenderHeapType::READBACK, RenderBufferFlag::NONE);
    RenderDescriptorRange range{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0, nullptr};
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = &range;
    setDesc.descriptorRangesCount = 1;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = renderDevice->createPipelineLayout(layoutDesc);
    auto set = renderDevice->createDescriptorSet(setDesc);
    set->setBuffer(0, values.get());

    std::unique_ptr<RenderShader> shaders[] = {
        makeShader(renderDevice, test_raygen_rgen, test_raygen_rgen_size),
        makeShader(renderDevice, test_miss_rmiss, test_miss_rmiss_size),
        makeShader(renderDevice, test_closest_hit_rchit, test_closest_hit_rchit_size),
        makeShader(renderDevice, test_callable_rcall, test_callable_rcall_size),
    };
    using Type = RenderRaytracingPipelineLibrarySymbolType;
    // All four shaders call their entry point "main", so each gets a name of its own for the
    // pipeline to tell them apart. The order must match the shaders array, since the loop below
    // pairs them by index.
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"main", Type::RAYGEN, "S1", nullptr, 0},
        {"main", Type::MISS, "S2", nullptr, 0},
        {"main", Type::CLOSEST_HIT, "S3", nullptr, 0},
        {"main", Type::CALLABLE, "S4", nullptr, 0},
    };
    RenderRaytracingPipelineLibrary libraries[4];
    for (int i = 0; i < 4; i++) {
        libraries[i] = {shaders[i].get(), &symbols[i], 1};
    }
    // Wraps the closest-hit shader S3 in a hit group named H, with no other hit stages. Such a
    // shader can be reached only through its group.
    const RenderRaytracingPipelineHitGroup hitGroup = {"H", "S3", nullptr, nullptr};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = libraries;
    desc.librariesCount = 4;
    desc.hitGroups = &hitGroup;
    desc.hitGroupsCount = 1;
    desc.pipelineLayout = layout.get();
    desc.maxPayloadSize = 4;
    auto pipeline = renderDevice->createRaytracingPipeline(desc);
    auto* vulkanPipeline = static_cast<VulkanRaytracingPipeline*>(pipeline.get());
    ASSERT_NE(vulkanPipeline->vk, VK_NULL_HANDLE);
    // Four shaders give four groups, but not one for one: ray generation, miss and callable each
    // have their own, and the fourth is the hit group around S3.
    EXPECT_EQ(vulkanPipeline->groupCount, 4u);
    EXPECT_EQ(vulkanPipeline->descriptorSetCount, 1u);
    EXPECT_EQ(pipeline->getProgram("S1").programIndex, 0u);
    EXPECT_EQ(pipeline->getProgram("S2").programIndex, 1u);
    // S4 is the fourth symbol yet has index 2, because the closest-hit symbol takes no index and
    // hit groups are numbered after the other symbols, which puts H at 3.
    EXPECT_EQ(pipeline->getProgram("S4").programIndex, 2u);
    EXPECT_EQ(pipeline->getProgram("H").programIndex, 3u);
    EXPECT_EQ(vulkanPipeline->nameProgramMap.count("S3"), 0u);

    // These are the program indices checked above, not positions in the symbols array: the hit
    // list names 3 (H) and the callable list 2 (S4). A change in symbol order has to be carried
    // over here.
    const uint32_t rayGen[] = {0};
    const uint32_t miss[] = {1};
    const uint32_t hits[] = {3};
    const uint32_t callables[] = {2};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 1};
    groups.hitGroup = {hits, 1};
    groups.callable = {callables, 1};
    RenderShaderBindingTableInfo table;
    RenderDescriptorSet* sets[] = {set.get()};
    // Fills table with the bytes to upload and with the description of its groups. The bytes go
    // into a buffer made for binding tables, and table.groups is passed to traceRays along with
    // that buffer.
    renderDevice->setShaderBindingTableInfo(table, groups, pipeline.get(), sets, 1);
    ASSERT_FALSE(table.tableBufferData.empty());
    auto tableBuffer =
        makeBuffer(table.tableBufferData.size(), RenderHeapType::UPLOAD, RenderBufferFlag::SHADER_BINDING_TABLE);
    memcpy(tableBuffer->map(), table.tableBufferData.data(), table.tableBufferData.size());
    tableBuffer->unmap();

    list->begin();
    RenderBufferBarrier toWrite{values.get(), RenderBufferAccess::WRITE};
    list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
    list->setPipeline(pipeline.get());
    list->setRaytracingPipelineLayout(layout.get());
    list->setRaytracingDescriptorSet(set.get(), 0);
    // A launch of 16 by 1 by 1, one ray generation call for each element of values.
    list->traceRays(count, 1, 1, {tableBuffer.get(), 0}, table.groups);
    RenderBufferBarrier copies[] = {{values.get(), RenderBufferAccess::READ},
                                    {readback.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COPY, copies, 2, nullptr, 0);
    list->copyBuffer(readback.get(), values.get());
    list->barriers(RenderBarrierStage::COPY, &copies[1], 1, nullptr, 0);
    list->end();
    submitAndWait();

    const auto* result = static_cast<const uint32_t*>(readback->map());
    for (uint32_t i = 0; i < count; i++) {
        // Element i is expected to hold 42 + i, from 42 to 57, so a launch that ran for only some
        // indices would show as well as one that never ran.
        ASSERT_EQ(result[i], 42 + i) << i;
    }
    readback->unmap();
}

} // namespace
} // namespace facet::test
