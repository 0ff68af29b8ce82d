// The video interface's scan-out: the last states presented, and the draw of the VI image into
// the window (the registers themselves are in vi_registers.hpp).
#pragma once

#include "facet/render_interface.hpp"
#include "prism/vi_registers.hpp"

#include <cstdint>
#include <memory>

namespace Prism {

class ShaderLibrary;
class VideoInterfaceDescriptorSet;

struct VIHistory {
    struct Slot {
        VI vi;
        uint32_t width = 0;
    };
    Slot slots[3];
    uint32_t counts[3] = {};
    uint32_t slotIndex = 0;
    uint32_t countIndex = 0;

    void push(const VI& vi, uint32_t width);
    const Slot& latest() const { return slots[slotIndex]; }
    void pushUpdateCount(uint32_t n);
    uint32_t gameRate() const;
};

struct VIBlitParams {
    facet::RenderDevice* device = nullptr;
    facet::RenderCommandList* commandList = nullptr;
    facet::RenderTexture* texture = nullptr;
    facet::RenderSwapChain* swapChain = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t divisor = 1;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t filtering = 0;
    const VI* vi = nullptr;
    uint8_t removeBlackBorders = 0;
};

struct VideoInterfaceCB {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
};
static_assert(sizeof(VideoInterfaceCB) == 20);

// The viewport and scissor of the scan-out into a swapChainWidth x swapChainHeight window.
void computeScanoutRects(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi,
                         const float resolutionScale[2], uint32_t divisor, bool removeBlackBorders,
                         facet::RenderViewport& viewport, facet::RenderRect& scissor);
void computeScanoutRects(const facet::RenderSwapChain* swapChain, const VI& vi, const float resolutionScale[2],
                         uint32_t divisor, bool removeBlackBorders, facet::RenderViewport& viewport,
                         facet::RenderRect& scissor);

class VIBlitter {
public:
    VIBlitter();
    ~VIBlitter();
    VIBlitter(const VIBlitter&) = delete;
    VIBlitter& operator=(const VIBlitter&) = delete;

    // Records the scan-out into the bound framebuffer; the texture is already in SHADER_READ.
    void blit(const VIBlitParams& params);

private:
    std::unique_ptr<VideoInterfaceDescriptorSet> descriptorSet;
    const facet::RenderSampler* descriptorSampler = nullptr;
};

} // namespace Prism
