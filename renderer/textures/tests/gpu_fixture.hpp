// GPU tests of the texture side: a direct-queue worker on the shared test device, and read-back
// of one level of a texture as its rows of texels or blocks, tightly packed.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "prism/render_worker.hpp"
#include "textures/texture.hpp"
#include "vulkan_fixture.hpp"

namespace Prism::test {

// Read-backs go through the worker that SetUp makes for each test, so they work only between SetUp
// and TearDown.
class TextureGpuTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        worker = std::make_unique<RenderWorker>(renderDevice, "textures", facet::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        // The worker goes before the base class tears down, because it was built on that class's
        // device.
        worker.reset();
        VulkanTest::TearDown();
    }

    // width and height are the level's own size in texels.
    std::vector<uint8_t> readLevel(Texture& texture, uint32_t level, uint32_t width, uint32_t height) {
        return readTexture(texture.texture.get(), texture.format, level, width, height);
    }

    std::vector<uint8_t> readTexture(facet::RenderTexture* texture, facet::RenderFormat format, uint32_t level,
                                     uint32_t width, uint32_t height) {
        using namespace facet;
        const uint32_t side = isBlockCompressedFormat(format) ? 4 : 1;
        // Rounds up to whole blocks, so a 1 x 1 level of a block-compressed format still gives one
        // column and one row; other formats count plain texels.
        const uint32_t columns = (width + side - 1) / side, rows = (height + side - 1) / side;
        const uint64_t rowBytes = uint64_t(columns) * formatSize(format);
        auto readback = makeBuffer(rowBytes * rows, RenderHeapType::READBACK);
        {
            // The copy is only recorded inside this scope, so the buffer is mapped after the scope
            // has closed.
            RenderWorkerScope scope(worker.get());
            // Nothing here moves the texture back, so the call leaves it in COPY_SOURCE.
            RenderTextureBarrier toSource{texture, RenderTextureLayout::COPY_SOURCE};
            worker->commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
            RenderTextureCopyLocation dst, src;
            dst.buffer = readback.get();
            dst.type = RenderTextureCopyType::PLACED_FOOTPRINT;
            // The row width is in texels of whole blocks: 4 for a 1 x 1 block-compressed level.
            // That keeps the buffer's rows exactly rowBytes apart.
            dst.placedFootprint = {format, width, height, 1, columns * side, 0};
            src.texture = texture;
            src.type = RenderTextureCopyType::SUBRESOURCE;
            src.subresource.index = level;
            src.subresource.arrayIndex = 0;
            worker->commandList->copyTextureRegion(dst, src);
        }
        std::vector<uint8_t> out(rowBytes * rows);
        std::memcpy(out.data(), readback->map(), out.size());
        readback->unmap();
        return out;
    }

    std::unique_ptr<RenderWorker> worker;
};

} // namespace Prism::test
