/*
 * Works out where the emulated video picture lands in the window and draws it there. Both the
 * rectangle helpers and the blit go through one geometry: the video area is scaled to texels,
 * fitted to the window by a single factor and centred. The blit picks a sampler and pipeline from
 * the filter setting, sets viewport and scissor from that geometry, then draws with push constants
 * taken from the VI state. VIHistory separately keeps the last three VI states and update counts
 * in small rings.
 */
#include "prism/vi.hpp"

#include "prism/descriptor_sets.hpp"
#include "prism/shader_library.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace Prism {

namespace {

struct Float2 {
    float x = 0.0f, y = 0.0f;
};

// The video area in texels, the window, and the fit factor shared by blit and the inspector.
struct ScanoutGeometry {
    Float2 V, T, S;
    float k = 1.0f;

    // Maps a point in video units to window pixels: scale to texels, move the origin to the
    // picture's centre, apply the fit, then move to the window's centre. Because of the centring,
    // leftover space is split evenly between opposite sides.
    Float2 map(Float2 p) const {
        return {(p.x * T.x / V.x - T.x / 2.0f) * k + S.x / 2.0f, (p.y * T.y / V.y - T.y / 2.0f) * k + S.y / 2.0f};
    }
};

ScanoutGeometry scanoutGeometry(uint32_t width, uint32_t height, const VI& vi, const float resolutionScale[2],
                                uint32_t divisor, bool removeBlackBorders) {
    ScanoutGeometry g;
    g.V = {320.0f, 240.0f};
    // Without borders the width follows from the VI height at 4:3, and the VI's own width is not
    // used.
    if (removeBlackBorders) {
        const float h = static_cast<float>(vi.viewRectangle()[1]);
        g.V = {h * 1.3333334f, h};
    }
    const float d = static_cast<float>(divisor == 0 ? 1 : divisor);
    g.T = {resolutionScale[0] * g.V.x / d, resolutionScale[1] * g.V.y / d};
    g.S = {static_cast<float>(width), static_cast<float>(height)};
    // Takes the smaller of the two possible factors so the whole picture fits. With a 1280x720
    // window and 640x480 texels, 1.33 is below 1.78, so k is 720/480 = 1.5 and the picture spans x
    // from 160 to 1120 at full height.
    g.k = (g.T.x / g.T.y < g.S.x / g.S.y) ? g.S.y / g.T.y : g.S.x / g.T.x;
    return g;
}

} // namespace

void VIHistory::push(const VI& vi, uint32_t width) {
    // Steps before writing, so slotIndex names the newest entry afterwards.
    slotIndex = (slotIndex + 1) % 3;
    slots[slotIndex] = {vi, width};
}

void VIHistory::pushUpdateCount(uint32_t n) {
    countIndex = (countIndex + 1) % 3;
    counts[countIndex] = n;
}

uint32_t VIHistory::gameRate() const {
    // A rate is reported when three equal, nonzero counts agree, so one odd frame gives 0 until it
    // has left the ring. Counts of 2, 2, 2 give 30. The zero test also guards the division.
    if (counts[0] != 0 && counts[0] == counts[1] && counts[1] == counts[2]) {
        return 60 / counts[0];
    }
    return 0;
}

void computeScanoutRects(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi,
                         const float resolutionScale[2], uint32_t divisor, bool removeBlackBorders,
                         facet::RenderViewport& viewport, facet::RenderRect& scissor) {
    const ScanoutGeometry g =
        scanoutGeometry(swapChainWidth, swapChainHeight, vi, resolutionScale, divisor, removeBlackBorders);
    const Float2 origin = g.map({0.0f, 0.0f});
    const Float2 end = g.map(g.V);
    viewport = {origin.x, origin.y, end.x - origin.x, end.y - origin.y, 0.0f, 1.0f};
    const VIRectangle c = VI::cropRectangle();
    const Float2 cropStart = g.map({c.x * g.V.x, c.y * g.V.y});
    const Float2 cropEnd = g.map({(c.x + c.width) * g.V.x, (c.y + c.height) * g.V.y});
    // The viewport is an origin and a size in floats, while the scissor holds left, top, right and
    // bottom edges rounded to whole pixels.
    scissor = {static_cast<int32_t>(lroundf(cropStart.x)), static_cast<int32_t>(lroundf(cropStart.y)),
               static_cast<int32_t>(lroundf(cropEnd.x)), static_cast<int32_t>(lroundf(cropEnd.y))};
}

void computeScanoutRects(const facet::RenderSwapChain* swapChain, const VI& vi, const float resolutionScale[2],
                         uint32_t divisor, bool removeBlackBorders, facet::RenderViewport& viewport,
                         facet::RenderRect& scissor) {
    computeScanoutRects(swapChain->getWidth(), swapChain->getHeight(), vi, resolutionScale, divisor, removeBlackBorders,
                        viewport, scissor);
}

VIBlitter::VIBlitter() = default;
VIBlitter::~VIBlitter() = default;

void VIBlitter::blit(const VIBlitParams& p) {
    const ShaderLibrary& library = *p.shaderLibrary;
    const facet::RenderSampler* sampler =
        p.filtering == 0 ? library.nearest.borderBorder.get() : library.linear.borderBorder.get();
    const FixedPipeline& pipeline = p.filtering == 0   ? library.videoInterfaceNearest
                                    : p.filtering == 2 ? library.videoInterfacePixel
                                                       : library.videoInterfaceLinear;
    // The sampler is handed over when the set is built, so a changed filter needs a new set. The
    // texture can differ from blit to blit and is written each time.
    if (descriptorSet == nullptr || descriptorSampler != sampler) {
        descriptorSet.reset();
        descriptorSet = std::make_unique<VideoInterfaceDescriptorSet>(p.device, sampler);
        descriptorSampler = sampler;
    }
    descriptorSet->get()->setTexture(descriptorSet->gInput, p.texture, facet::RenderTextureLayout::SHADER_READ);

    facet::RenderViewport viewport;
    facet::RenderRect scissor;
    computeScanoutRects(p.swapChain, *p.vi, p.resolutionScale, p.divisor, p.removeBlackBorders != 0, viewport, scissor);
    p.commandList->setViewports(&viewport, 1);
    p.commandList->setScissors(&scissor, 1);

    const std::array<uint32_t, 4> view = p.vi->viewRectangle();
    const float d = static_cast<float>(p.divisor == 0 ? 1 : p.divisor);
    VideoInterfaceCB cb;
    cb.videoResolution[0] = static_cast<float>(view[0]) * p.resolutionScale[0] / d;
    cb.videoResolution[1] = static_cast<float>(view[1]) * p.resolutionScale[1] / d;
    cb.textureResolution[0] = static_cast<float>(p.textureWidth);
    cb.textureResolution[1] = static_cast<float>(p.textureHeight);
    cb.gamma = p.vi->gamma();

    // The first blit only: the program's start-up checks wait for it.
    static std::atomic<uint32_t> calls{0};
    const uint32_t call = calls.fetch_add(1);
    if (call == 0) {
        std::fprintf(stderr, "[hsk][viblit#%d] vi.fbSize=%ux%u videoRes=(%.0f,%.0f) texRes=(%.0f,%.0f) gamma=%d\n",
                     static_cast<int>(call + 1), view[0], view[1], cb.videoResolution[0], cb.videoResolution[1],
                     cb.textureResolution[0], cb.textureResolution[1], static_cast<int>(cb.gamma));
    }

    p.commandList->setPipeline(pipeline.pipeline.get());
    p.commandList->setGraphicsPipelineLayout(pipeline.layout.get());
    p.commandList->setGraphicsDescriptorSet(descriptorSet->get(), 0);
    p.commandList->setGraphicsPushConstants(0, &cb, 0, 0);
    p.commandList->setVertexBuffers(0, nullptr, 0, nullptr);
    // No vertex buffer is bound, so the vertex shader has to derive the three corners from the
    // vertex index.
    p.commandList->drawInstanced(3, 1, 0, 0);
}

} // namespace Prism
