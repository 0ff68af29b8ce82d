// Running the library's pipelines on the test device: uploads, one-shot submissions, read-backs,
// and one shader library built for the whole binary.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "prism/shader_library.hpp"
#include "vulkan_fixture.hpp"

namespace Prism::test {

// Built once (common set-up and one sample); the fixture's device outlives it.
ShaderLibrary& sharedLibrary();

class GpuTest : public facet::test::VulkanTest {
protected:
    void SetUp() override;
    void TearDown() override;

    facet::RenderInterface* renderInterface() const;
    // Records through `list` between begin and end, then submits and waits.
    template <typename F>
    void run(F&& record) {
        list->begin();
        record();
        list->end();
        submitAndWait();
    }
    void submitAndWait();

    std::unique_ptr<facet::RenderTexture> makeTexture1D(uint32_t width, facet::RenderFormat format);
    // Fills a whole texture from tightly packed texels and leaves it in the shader-read layout.
    void upload(facet::RenderTexture* texture, const void* data, uint32_t width, uint32_t height, uint32_t texelBytes,
                facet::RenderFormat format);
    // A whole texture's texels, tightly packed; the texture is left in the copy-source layout.
    std::vector<uint8_t> readBack(facet::RenderTexture* texture, uint32_t width, uint32_t height, uint32_t texelBytes,
                                  facet::RenderFormat format);
    std::unique_ptr<facet::RenderBuffer> makeFilledBuffer(const void* data, uint64_t size, uint32_t flags);
    template <typename T>
    std::vector<T> readBuffer(facet::RenderBuffer* buffer, size_t count) {
        std::vector<T> out(count);
        auto readback = makeBuffer(count * sizeof(T), facet::RenderHeapType::READBACK);
        run([&] {
            facet::RenderBufferBarrier barrier{buffer, facet::RenderBufferAccess::READ};
            list->barriers(facet::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
            list->copyBufferRegion({readback.get(), 0}, {buffer, 0}, count * sizeof(T));
        });
        memcpy(out.data(), readback->map(), count * sizeof(T));
        readback->unmap();
        return out;
    }
    // A full-screen draw of a fixed graphics pipeline into one target (and an optional depth target).
    void drawFullScreen(const FixedPipeline& fixed, facet::RenderTexture* target, facet::RenderTexture* depth,
                        uint32_t width, uint32_t height, facet::RenderDescriptorSet* set, const void* push);
    void dispatch(const FixedPipeline& fixed, std::initializer_list<facet::RenderDescriptorSet*> sets, const void* push,
                  uint32_t x, uint32_t y, uint32_t z = 1);
    // fbWriteDepth or fbWriteDepthMS over a whole depth texture (in the shader-read layout): one 16-bit
    // depth word a pixel, read in N64 byte order.
    std::vector<uint32_t> encodeDepth(const FixedPipeline& fixed, facet::RenderTexture* depth, uint32_t width,
                                      uint32_t height);
    // rspVertexTestZ or rspVertexTestZMS for vertices 0 and 1 of `screen` (two float4), each over the face
    // indices 7, 8, 9, against `background`: the six indices written.
    std::vector<uint32_t> testVerticesZ(const FixedPipeline& fixed, const float (&screen)[8],
                                        facet::RenderTexture* background);

    std::unique_ptr<facet::RenderCommandQueue> queue;
    std::unique_ptr<facet::RenderCommandList> list;
    std::unique_ptr<facet::RenderCommandFence> fence;
};

} // namespace Prism::test
