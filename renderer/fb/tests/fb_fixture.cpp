/*
 * Gives GPU tests a render worker apiece and one shader library shared by the whole process, and
 * moves texels between host memory and textures through temporary buffers. Set-up runs the base
 * class first, because the worker is built on the device it provides, and tear-down goes the other
 * way. Both transfers rely on record() submitting and waiting before it returns, so the temporary
 * buffer can be read or freed straight afterwards.
 */
#include "fb_fixture.hpp"

#include <cstring>

namespace Prism::test {

using namespace facet;

namespace {

ShaderLibrary* library = nullptr;

// Registered after the fixture's own environment, so torn down before the device goes.
struct LibraryEnvironment : ::testing::Environment {
    void TearDown() override {
        delete library;
        // With the pointer cleared, a later sharedLibrary() call builds afresh instead of
        // returning a deleted library.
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

void FbTest::SetUp() {
    VulkanTest::SetUp();
    // Without a device the test gets neither worker nor library; TearDown still works, as
    // resetting an empty pointer does nothing.
    if (renderDevice == nullptr) return;
    worker = std::make_unique<RenderWorker>(renderDevice, "test", RenderCommandListType::DIRECT);
    // Inside the class this name is the member, which hides the file-level pointer.
    library = &sharedLibrary();
}

void FbTest::TearDown() {
    worker.reset();
    VulkanTest::TearDown();
}

std::vector<uint8_t> FbTest::readTexture(RenderTexture* texture, uint32_t width, uint32_t height, uint32_t texelBytes,
                                         RenderFormat format) {
    // Widening the first factor makes the whole product 64-bit.
    const uint64_t size = uint64_t(width) * height * texelBytes;
    auto readback = makeBuffer(size, RenderHeapType::READBACK);
    record([&] {
        RenderTextureBarrier toSource{texture, RenderTextureLayout::COPY_SOURCE};
        worker->commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        worker->commandList->copyTextureRegion(
            RenderTextureCopyLocation::footprint(readback.get(), format, width, height),
            RenderTextureCopyLocation::subresourceOf(texture));
    });
    std::vector<uint8_t> out(size);
    std::memcpy(out.data(), readback->map(), size);
    readback->unmap();
    return out;
}

void FbTest::uploadTexture(RenderTexture* texture, const void* data, uint32_t width, uint32_t height,
                           uint32_t texelBytes, RenderFormat format) {
    const uint64_t size = uint64_t(width) * height * texelBytes;
    auto staging = makeBuffer(size, RenderHeapType::UPLOAD);
    std::memcpy(staging->map(), data, size);
    staging->unmap();
    record([&] {
        RenderTextureBarrier toDest{texture, RenderTextureLayout::COPY_DEST};
        worker->commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toDest, 1);
        worker->commandList->copyTextureRegion(
            RenderTextureCopyLocation::subresourceOf(texture),
            RenderTextureCopyLocation::footprint(staging.get(), format, width, height));
        RenderTextureBarrier toRead{texture, RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead,
                                      1);
    });
}

} // namespace Prism::test
