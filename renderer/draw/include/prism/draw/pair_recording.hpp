// One framebuffer pair's draw calls as render instances (what to draw, with which pipeline,
// scissor, screen scale and offset), recorded on the CPU before any GPU object is touched; the
// FramebufferRenderer (prism/draw/framebuffer_renderer.hpp) executes them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/draw/draw_records.hpp"
#include "prism/draw/pair_layout.hpp"
#include "prism/render_key.hpp"

namespace Prism {

struct Workload;
struct RenderWorker;
struct FramebufferStorage;
struct DrawBuffers;
struct ProcessOutputs;
class ShaderCache;

struct RenderInstance {
    enum Type : uint32_t { Nothing = 0, Triangles3D = 2, Triangles2D = 3, Rectangle = 4, Clear = 5, VertexTestZ = 6 };
    uint32_t type = Nothing;
    // Raster types: the draw's shader description.
    RenderParams shaderDesc;
    // Clears: the rectangle (output pixels) and the colour, or the depth in clearValue[0].
    int32_t clearRect[4] = {};
    float clearValue[4] = {};
    // A fill that is not one solid rectangle (a fill colour whose columns differ, or a field
    // scissor): clearRectCounts[k] rectangles of column phase k's value (clearValue, clearValueOdd,
    // then clearValueMore for the third and fourth byte of an 8-bit image's fill), from
    // clearRectStart in the frame's clear rectangles. None draws nothing.
    bool clearPattern = false;
    float clearValueOdd[4] = {};
    float clearValueMore[2][4] = {};
    uint32_t clearRectStart = 0;
    uint32_t clearRectCounts[4] = {};
    // Raster types: the field scissor (bit 1 on, bit 0 keep odd lines, else even lines).
    uint8_t scissorField = 0;
    // Vertex Z tests.
    RSPVertexTestZCB testZ;
    facet::RenderPipeline* pipeline = nullptr;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {};
    int32_t scissor[4] = {};
    uint32_t vertexStart = 0;
    uint32_t triangleCount = 0;
    // Raw triangles with records (RawTriangles): what is added to a vertex's triangle number to
    // give its triangle's record.
    uint32_t rawTriangleOffset = 0;
    enum Flag : uint8_t { UseTestZIndices = 1, PostBlendNoise = 2, NoiseNegative = 4, RawTriangles = 8 };
    uint8_t flags = 0;
};

struct FramebufferDrawInput {
    RenderWorker* worker = nullptr;
    FramebufferStorage* storage = nullptr;
    const Workload* workload = nullptr;
    const DrawBuffers* drawBuffers = nullptr;
    const ProcessOutputs* outputs = nullptr;
    uint32_t pairIndex = 0;
    uint32_t width = 0, height = 0;
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ShaderCache* shaderCache = nullptr;
    std::array<float, 2> resolutionScale = {1.0f, 1.0f};
    float nativeAspectRatio = 4.0f / 3.0f;
    float targetAspectRatio = 4.0f / 3.0f;
    float extensionFactor = 1.0f;
    float horizontalMisalignment = 0.0f;
    bool ubershadersOnly = false;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
    // The targets hold the colour image's own pixel values (the render-to-RDRAM path at native
    // resolution): a 16-bit image's channels in their top five bits, as the RDP's memory.
    bool imagePixels = false;
    uint32_t maxDrawCalls = UINT32_MAX;
    // Rectangles of one constant, opaque colour become clears of their pixels, and what a later
    // clear covers whole is left out (the same picture; off for the views that tell draws apart).
    bool flatRectanglesAsClears = true;
};

// What one pair's draw calls become, before any GPU object is touched.
struct PairRecording {
    std::vector<RenderInstance> instances;
    std::vector<RenderIndices> renderIndices;
    // Output-pixel rectangles of patterned fills (left, top, right, bottom).
    std::vector<std::array<int32_t, 4>> clearRects;
};

// Process-wide counters of the recording and execution diagnostics. The workload thread and the
// display-list thread (pairs rendered at once) both count.
struct DrawCounters {
    std::atomic<uint32_t> nullPipelines{0};
    std::atomic<uint32_t> uberFallbacks{0};
    std::atomic<uint32_t> drawCalls{0};
};
DrawCounters& drawCounters();

// The instances of one pair in frame order (the CPU half of addFramebuffer). `hasColorTarget`
// and `pixelSize` say how fills clear; `layout` is the pair's PairLayout.
void recordPairInstances(const FramebufferDrawInput& input, const PairLayout& layout, bool hasColorTarget,
                         PairRecording& out);

} // namespace Prism
