// The video interface as the renderer sees it: the VI registers of one screen update, what they
// say about the shown image, the last states presented, and the scan-out draw into the window.
#pragma once

#include "facet/render_interface.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace Prism {

class ShaderLibrary;
class VideoInterfaceDescriptorSet;

// A normalised rectangle (x, y, width, height).
struct VIRectangle {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The fourteen VI registers in hardware order.
struct VI {
    uint32_t status = 0, origin = 0, width = 0, intr = 0, current = 0, burst = 0, vSync = 0;
    uint32_t hSync = 0, leap = 0, hStart = 0, vStart = 0, vBurst = 0, xScale = 0, yScale = 0;

    bool visible() const;
    bool operator==(const VI& other) const = default;
    bool sameScanout(const VI& other) const;
    uint8_t fbSiz() const;
    uint32_t fbAddress() const;
    // {width, height, 0, 0} of the framebuffer area the VI scans; all 0 when it scans nothing.
    std::array<uint32_t, 4> viewRectangle() const;
    float gamma() const;
    float xScaleReciprocal() const;
    float yScaleReciprocal() const;
    float xSubpixelOffset() const;
    float ySubpixelOffset() const;
    static VIRectangle fullRectangle() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static VIRectangle cropRectangle();
};

// Crop margins in units of a 320 x 240 image: left, top, right, bottom.
struct CropMargins {
    float left = 4.0f, top = 4.0f, right = 4.0f, bottom = 8.0f;
};
// One number sets all four, four numbers set each; null or anything else gives the defaults.
CropMargins parseCropMargins(const char* text);
// HSK_CROP, read once.
const CropMargins& cropMargins();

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
void computeScanoutRects(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi, const float resolutionScale[2],
                         uint32_t divisor, bool removeBlackBorders, facet::RenderViewport& viewport,
                         facet::RenderRect& scissor);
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
