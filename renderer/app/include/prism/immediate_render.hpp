// Rendering a frame's framebuffer pairs on the display-list thread during its full sync, for
// rendering to RDRAM: the game finds the drawn images in RDRAM before the DP interrupt. Its
// render targets are the display-list side's own; the workload thread draws the frame again
// into its own targets for the screen.
#pragma once

#include "prism/dl/state.hpp"
#include "prism/fb/ram_conversion.hpp"
#include "prism/fb/render_target.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace facet {
struct RenderDevice;
}

namespace Prism {

class FramebufferRenderer;
class RSPProcessor;
class BufferUploader;
struct DrawBuffers;
struct ProcessOutputs;
struct Framebuffer;
struct FramebufferPair;

class ImmediatePairRenderer : public ImmediatePairRendering {
public:
    // What the full sync chose to render of one pair.
    struct Selection {
        bool drawn = false;
        Framebuffer* color = nullptr;
        Framebuffer* depth = nullptr;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        uint32_t width = 0, height = 0;
        FramebufferStorageDescription storage;
    };

    ImmediatePairRenderer(facet::RenderDevice* device, const ShaderLibrary* shaderLibrary, RenderWorker* worker);
    ~ImmediatePairRenderer() override;

    void prepare(State& state) override;
    void beginRecording(State& state, bool first) override;
    void renderFramebufferPairs(State& state, uint32_t upTo) override;
    void resizeTargets(State& state, bool resizeListed) override;
    void finish(State& state) override;

    // Held from prepare to finish when set: the framebuffer records are shared with the workload
    // and present threads, which hold it while they render and present.
    std::mutex* sharedFramebufferMutex = nullptr;

    uint32_t renderedPairs() const { return rendered; }
    const std::vector<Selection>& selection() const { return selected; }
    RenderTargetManager& renderTargets() { return targets; }

private:
    // Brings a framebuffer's target to what this frame starts from: what an other usage drew, a
    // clear, and the RDRAM rows not yet loaded.
    bool prepareTarget(State& state, uint32_t pairIndex, Framebuffer* fb, RenderTarget* target, bool ramPending,
                       uint32_t usage);
    void noteResized(RenderTarget* target);

    facet::RenderDevice* device;
    const ShaderLibrary* shaderLibrary;
    RenderWorker* worker;
    RenderTargetManager targets;
    std::unique_ptr<RenderTarget> extraTarget;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<FramebufferStorageCache> storage;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<DrawBuffers> drawBuffers;
    std::unique_ptr<ProcessOutputs> processOutputs;
    std::unique_ptr<BufferUploader> drawUploader;
    std::unique_ptr<BufferUploader> tileUploader;
    TexturePool texturePool;
    std::vector<Selection> selected;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> rendering;
    std::vector<RenderTarget*> resized;
    std::vector<int32_t> recordedIndex;
    uint32_t recordedCount = 0;
    uint32_t rendered = 0;
    uint32_t pairCounter = 0;
    size_t resolvedTiles = 0;
    bool firstRender = true;
    std::unique_lock<std::mutex> sharedLock;
};

} // namespace Prism
