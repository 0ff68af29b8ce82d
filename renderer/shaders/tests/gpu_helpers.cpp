/*
 * Owns the lazily built shader library and gives the tests their GPU plumbing: textures and
 * buffers are created, work is recorded into one command list, and results come back as plain
 * vectors. Uploads, draws, dispatches and read-backs go through `run`, which records, submits and
 * blocks on the fence, so buffers and framebuffers local to a helper can be released when it
 * returns. The queue, list and fence are made in SetUp and must exist before these helpers are
 * called. The two shader-specific helpers at the end build their buffers and descriptor sets,
 * dispatch, then read the output back.
 */
#include "gpu_helpers.hpp"

namespace Prism::test {

using namespace facet;

namespace {

// Null until the first sharedLibrary call and again after tear-down; that null check is what
// decides whether to build.
ShaderLibrary* library = nullptr;

// Registered after the fixture's own environment, so torn down before the device goes.
struct LibraryEnvironment : ::testing::Environment {
    // Nothing is needed at set-up, so registering this in the middle of a run loses nothing.
    // Resetting the pointer makes a second tear-down a harmless delete of null and lets a later
    // call build a new library.
    void TearDown() override {
        delete library;
        library = nullptr;
    }
};

} // namespace

ShaderLibrary& sharedLibrary() {
    if (library == nullptr) {
        facet::test::VulkanContext& context = facet::test::vulkanContext();
        library = new ShaderLibrary(false, false);
        library->setupCommonShaders(context.renderInterface.get(), context.device.get());
        library->setupMultisamplingShaders(context.renderInterface.get(), context.device.get(), RenderMultisampling());
        ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);
    }
    return *library;
}

// The base set-up has to run first because it provides renderDevice. Without a device the three
// members stay null, which TearDown accepts since resetting an empty pointer does nothing.
void GpuTest::SetUp() {
    VulkanTest::SetUp();
    if (renderDevice == nullptr) {
        return;
    }
    queue = renderDevice->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = renderDevice->createCommandFence();
}

// Releases what was made from the device before the base class tears down, and the list before the
// queue that created it.
void GpuTest::TearDown() {
    list.reset();
    queue.reset();
    fence.reset();
    VulkanTest::TearDown();
}

RenderInterface* GpuTest::renderInterface() const { return facet::test::vulkanContext().renderInterface.get(); }

// Expects a list that has already been ended. Blocking here is what lets the same list be recorded
// again and the resources it used be freed straight afterwards.
void GpuTest::submitAndWait() {
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
}

// One mip level and one slice, with height and depth 1, so `upload` fills it when called with a
// height of 1.
std::unique_ptr<RenderTexture> GpuTest::makeTexture1D(uint32_t width, RenderFormat format) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_1D;
    desc.width = width;
    desc.height = 1;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    return renderDevice->createTexture(desc);
}

// Goes through a staging buffer: the CPU writes the texels there and the GPU copies them into the
// texture. `data` must hold width * height * texelBytes bytes.
void GpuTest::upload(RenderTexture* texture, const void* data, uint32_t width, uint32_t height, uint32_t texelBytes,
                     RenderFormat format) {
    // Widened before multiplying, so the product is not computed in 32 bits. A 4 by 4 texture of
    // 4-byte texels gives 64.
    const uint64_t size = uint64_t(width) * height * texelBytes;
    auto staging = makeBuffer(size, RenderHeapType::UPLOAD);
    memcpy(staging->map(), data, size);
    staging->unmap();
    // Returns only once the copy has finished, so `staging` may die at the end of this function.
    run([&] {
        RenderTextureBarrier toDest{texture, RenderTextureLayout::COPY_DEST};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toDest, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::subresourceOf(texture),
                                RenderTextureCopyLocation::footprint(staging.get(), format, width, height));
        // Names both graphics and compute, because tests sample uploaded textures from either kind
        // of pipeline.
        RenderTextureBarrier toRead{texture, RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    });
}

std::vector<uint8_t> GpuTest::readBack(RenderTexture* texture, uint32_t width, uint32_t height, uint32_t texelBytes,
                                       RenderFormat format) {
    const uint64_t size = uint64_t(width) * height * texelBytes;
    auto readback = makeBuffer(size, RenderHeapType::READBACK);
    run([&] {
        RenderTextureBarrier toSource{texture, RenderTextureLayout::COPY_SOURCE};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::footprint(readback.get(), format, width, height),
                                RenderTextureCopyLocation::subresourceOf(texture));
    });
    std::vector<uint8_t> out(size);
    // The bytes are valid here because `run` has waited for the copy; they must be taken before
    // the unmap.
    memcpy(out.data(), readback->map(), size);
    readback->unmap();
    return out;
}

// Copies `size` bytes from `data`, or zeroes the buffer when `data` is null, so shader output
// buffers start from known contents. The memory is in the upload heap, which lets a test map it
// again and rewrite it between submissions.
std::unique_ptr<RenderBuffer> GpuTest::makeFilledBuffer(const void* data, uint64_t size, uint32_t flags) {
    auto buffer = makeBuffer(size, RenderHeapType::UPLOAD, flags);
    void* mapped = buffer->map();
    if (data != nullptr) {
        memcpy(mapped, data, size);
    } else {
        memset(mapped, 0, size);
    }
    buffer->unmap();
    return buffer;
}

// Draws three vertices with no vertex buffer bound, so the pipeline's vertex shader has to make
// the covering triangle from the vertex index. `depth`, `set` and `push` may each be null, and
// that step is then left out.
void GpuTest::drawFullScreen(const FixedPipeline& fixed, RenderTexture* target, RenderTexture* depth, uint32_t width,
                             uint32_t height, RenderDescriptorSet* set, const void* push) {
    const RenderTexture* attachments[] = {target};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depth;
    auto framebuffer = renderDevice->createFramebuffer(framebufferDesc);
    run([&] {
        RenderTextureBarrier barriers[] = {{target, RenderTextureLayout::COLOR_WRITE},
                                           {depth, RenderTextureLayout::DEPTH_WRITE}};
        // The array always has two entries, but the count leaves out the second when there is no
        // depth texture, so its null pointer is not passed on.
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, depth != nullptr ? 2 : 1);
        list->setFramebuffer(framebuffer.get());
        const RenderViewport viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        const RenderRect scissor = {0, 0, int32_t(width), int32_t(height)};
        list->setViewports(&viewport, 1);
        list->setScissors(&scissor, 1);
        list->clearColor(0, RenderColor{0.25f, 0.25f, 0.25f, 0.25f});
        if (depth != nullptr) {
            // Clears depth to 0.5 and leaves stencil alone.
            list->clearDepth(true, false, 0.5f, 0);
        }
        list->setPipeline(fixed.pipeline.get());
        list->setGraphicsPipelineLayout(fixed.layout.get());
        if (push != nullptr) {
            // No size is passed, so `push` must point to as many bytes as the layout's first range
            // covers.
            list->setGraphicsPushConstants(0, push);
        }
        if (set != nullptr) {
            list->setGraphicsDescriptorSet(set, 0);
        }
        list->drawInstanced(3, 1, 0, 0);
        // Unbinds the framebuffer before the list ends, as it is destroyed when this function
        // returns while the list is reused.
        list->setFramebuffer(nullptr);
    });
}

// Binds the sets at consecutive indices from 0 in the order given, so that order must match the
// pipeline layout. x, y and z count thread groups, not pixels.
void GpuTest::dispatch(const FixedPipeline& fixed, std::initializer_list<RenderDescriptorSet*> sets, const void* push,
                       uint32_t x, uint32_t y, uint32_t z) {
    run([&] {
        list->setPipeline(fixed.pipeline.get());
        list->setComputePipelineLayout(fixed.layout.get());
        if (push != nullptr) {
            list->setComputePushConstants(0, push);
        }
        uint32_t index = 0;
        for (RenderDescriptorSet* set : sets) {
            list->setComputeDescriptorSet(set, index++);
        }
        list->dispatch(x, y, z);
        list->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY, nullptr, 0, nullptr, 0);
    });
}

std::vector<uint32_t> GpuTest::encodeDepth(const FixedPipeline& fixed, RenderTexture* depth, uint32_t width,
                                           uint32_t height) {
    // Two bytes a pixel, zeroed first, and seen by the shader through the R16_UINT view made
    // below.
    auto output =
        makeFilledBuffer(nullptr, width * height * 2,
                         RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS);
    auto view = output->createBufferFormattedView(RenderFormat::R16_UINT);
    FbWriteOutputDescriptorSet outputSet(renderDevice);
    FbWriteInputDescriptorSet inputSet(renderDevice);
    outputSet.get()->setBuffer(outputSet.gOutput, output.get(), 0, nullptr, view.get());
    inputSet.get()->setTexture(inputSet.gInput, depth, RenderTextureLayout::SHADER_READ);
    const struct {
        uint32_t offset[2], resolution[2], fmt, siz, ditherPattern, ditherRandomSeed, usesHDR;
    } cb = {{0, 0}, {width, height}, 5, 2, 0, 0, 0};
    // Rounds up to whole groups of eight, so a width of 8 gives 1 group and 9 gives 2; the last
    // pixels are covered when the size is not a multiple of eight.
    dispatch(fixed, {outputSet.get(), inputSet.get()}, &cb, (width + 7) / 8, (height + 7) / 8);
    const std::vector<uint8_t> bytes = readBuffer<uint8_t>(output.get(), width * height * 2);
    std::vector<uint32_t> words(width * height);
    // Joins each pair with the first byte high: bytes 0x12, 0x34 become 0x1234.
    for (size_t i = 0; i < words.size(); i++) words[i] = (uint32_t(bytes[2 * i]) << 8) | bytes[2 * i + 1];
    return words;
}

std::vector<uint32_t> GpuTest::testVerticesZ(const FixedPipeline& fixed, const float (&screen)[8],
                                             RenderTexture* background) {
    const uint32_t flags = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    // `screen` is a reference to an array, so sizeof gives all 32 bytes rather than the size of a
    // pointer.
    auto screenPos = makeFilledBuffer(screen, sizeof(screen), flags);
    // Distinct and non-zero, so a copied index can be told from the zeroes the destination starts
    // with.
    const uint32_t faces[3] = {7, 8, 9};
    auto src = makeFilledBuffer(faces, sizeof(faces), flags);
    auto dst = makeFilledBuffer(nullptr, 6 * 4, flags);
    RSPVertexTestZDescriptorSet set(renderDevice);
    FramebufferDescriptorSet framebuffer(renderDevice);
    set.get()->setBuffer(set.screenPos, screenPos.get());
    set.get()->setBuffer(set.srcFaceIndices, src.get());
    set.get()->setBuffer(set.dstFaceIndices, dst.get());
    framebuffer.get()->setTexture(framebuffer.gBackgroundDepth, background, RenderTextureLayout::SHADER_READ);
    // One block per vertex. Both read the same three source indices, but the second writes from
    // index 3, so results 0 to 2 belong to vertex 0 and 3 to 5 to vertex 1.
    const struct {
        float resolutionScale[2];
        uint32_t vertexIndex, srcIndexStart, dstIndexStart, indexCount;
    } cb[2] = {{{1, 1}, 0, 0, 0, 3}, {{1, 1}, 1, 0, 3, 3}};
    dispatch(fixed, {set.get(), framebuffer.get()}, &cb[0], 1, 1);
    dispatch(fixed, {set.get(), framebuffer.get()}, &cb[1], 1, 1);
    return readBuffer<uint32_t>(dst.get(), 6);
}

} // namespace Prism::test
