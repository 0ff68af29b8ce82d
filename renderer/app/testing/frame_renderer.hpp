// Rendering a display list held in an RDRAM image through the whole renderer, for tests: the
// interpreter, the full sync, the hand-over, the workload side's rendering, and a read-back of
// the colour image. Uses the test binary's Vulkan device (render_interface/tests/vulkan_fixture).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "prism/dl/gbi.hpp"
#include "prism/dl/workload.hpp"

namespace facet {
class RenderDevice;
class RenderInterface;
} // namespace facet

namespace Prism {
class TextureCache;
}

namespace Prism::testing {

struct RenderRequest {
    // RDRAM in the host layout: 32-bit words native, bytes at address ^ 3, halves at ^ 2.
    uint8_t* rdram = nullptr;
    uint32_t rdramSize = 0;
    // The list must set its colour image, draw into it and end with a full sync.
    uint32_t listAddress = 0;
    uint32_t colorAddress = 0;
    uint32_t width = 0, height = 0;
    GBIUCode ucode = GBIUCode::F3DEX2;
};

struct FrameRendererOptions {
    // The device's interface; null takes the test binary's shared one.
    facet::RenderInterface* renderInterface = nullptr;
    uint32_t compileThreads = 1;
    uint32_t uberShaderThreads = 1;
    // Off, the first frame is drawn while the uber pipelines may still be building, as the
    // program draws it.
    bool waitForUberShaders = true;
};

class FrameRenderer {
public:
    // A null device renders nothing (render answers empty).
    explicit FrameRenderer(facet::RenderDevice* device, const FrameRendererOptions& options = FrameRendererOptions());
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // width x height RGBA rows of the colour image; empty, with a test failure, when the list
    // gave no full sync or no such image.
    std::vector<uint8_t> render(const RenderRequest& request);
    // Waits until the pipelines the frames so far asked for are built and the uber set's warming
    // (begun by the first of them) is done, so that the next frames draw as a settled game's do
    // and no compile runs beside them. At most five minutes.
    void settle();
    // The workload the last render handed over.
    const Workload& lastWorkload() const;
    TextureCache& textureCache();

private:
    struct Rig;
    std::unique_ptr<Rig> rig;
};

// ZARN_UPDATE_REFERENCE is set: references are written instead of compared.
bool updatingReferences();
// A path under the source tree (ZARN_SOURCE_DIR, or the working folder).
std::string sourcePath(const std::string& relative);
// Writes rgba (w x h) as a PNG; false when the file cannot be written.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h);
// Compares rgba (w x h) with the PNG at path: a channel may differ by 8 (rasteriser and
// interpolation rounding) and at most 1 % of the pixels (edge coverage) by more. While
// updatingReferences(), writes the PNG instead and succeeds.
::testing::AssertionResult matchesReference(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h,
                                            const std::string& path);

} // namespace Prism::testing
