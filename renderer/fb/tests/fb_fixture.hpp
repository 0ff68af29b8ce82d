// GPU tests of the framebuffer library: a render worker on the shared test device, one shader
// library for the whole binary, and texture uploads and read-backs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"
#include "vulkan_fixture.hpp"

namespace Prism::test {

// Built once (common set-up and one sample); the fixture's device outlives it.
ShaderLibrary& sharedLibrary();

class FbTest : public facet::test::VulkanTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Records between begin and end of the worker's list, then submits and waits.
    template <typename F>
    void record(F&& f) {
        RenderWorkerScope scope(worker.get());
        f();
    }
    // A whole texture's texels, tightly packed; left in the copy-source layout.
    std::vector<uint8_t> readTexture(facet::RenderTexture* texture, uint32_t width, uint32_t height,
                                     uint32_t texelBytes, facet::RenderFormat format);
    // Fills a whole texture and leaves it in the shader-read layout.
    void uploadTexture(facet::RenderTexture* texture, const void* data, uint32_t width, uint32_t height,
                       uint32_t texelBytes, facet::RenderFormat format);

    std::unique_ptr<RenderWorker> worker;
    ShaderLibrary* library = nullptr;
};

// RDRAM words as the host holds them: N64 byte a at host byte a ^ 3.
inline void pokeN64(std::vector<uint8_t>& rdram, uint32_t address, uint8_t value) { rdram[address ^ 3] = value; }
inline uint8_t peekN64(const std::vector<uint8_t>& rdram, uint32_t address) { return rdram[address ^ 3]; }
inline void poke16(std::vector<uint8_t>& rdram, uint32_t address, uint16_t value) {
    pokeN64(rdram, address, uint8_t(value >> 8));
    pokeN64(rdram, address + 1, uint8_t(value));
}
inline uint16_t peek16(const std::vector<uint8_t>& rdram, uint32_t address) {
    return uint16_t(peekN64(rdram, address) << 8 | peekN64(rdram, address + 1));
}

} // namespace Prism::test
