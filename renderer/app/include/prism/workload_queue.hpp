// The ring of four workloads between the display-list side (producer, "Gfx Thread") and the
// "Prism Workload" thread, which renders each into output frames at the display's rate; and
// "Prism Idle", which keeps the GPU busy with a tiny dispatch while the settings ask for it.
#pragma once

#include "prism/dl/workload.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/draw/framebuffer_renderer.hpp"
#include "prism/draw/rsp_processor.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/frame_matching.hpp"
#include "prism/render_worker.hpp"
#include "prism/support.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Prism {

struct PresentQueue;
struct SharedResources;

struct WorkloadParams {
    float resolutionScale[2] = {1.0f, 1.0f};
    float spare[2] = {0.0f, 0.0f};
    int32_t downsampleMultiplier = 1;
    float nativeAspect = 4.0f / 3.0f;
    float targetAspect = 4.0f / 3.0f;
    float aspectRatioScale = 1.0f;
    float extendedAspectFraction = 1.0f;
    uint32_t targetRate = 0;
    uint8_t postBlendNoise = 0;
    uint8_t postBlendNoiseNegative = 0;
};

// How many output frames one game frame yields and at which weights: the accumulators the
// workload thread keeps across workloads.
struct InterpolationState {
    uint32_t lastGameRate = 0;
    uint32_t lastTargetRate = 0;
    uint64_t accumulated = 0;
    uint64_t used = 0;
    bool caughtUp = false;

    // Frames for one game frame at G (game) and T (target): interpolating or not.
    uint32_t plan(bool interpolating, uint32_t G, uint32_t T);
    // The weights of the next frame; consumes G game-frame units.
    void weights(uint32_t G, uint32_t T, float& previousWeight, float& currentWeight) const;
};

// Copies a framebuffer's drawn rectangle (whole pixels: left and top floored, right and bottom
// rounded up) from the target of its other usage; nothing when that target is empty.
void copyModifiedRect(RenderWorker* worker, RenderTarget* into, RenderTarget* from, const FixedRect& rect,
                      const ShaderLibrary* library);

// Decoded colour of an RGBA5551 pixel, each channel widened to 8 bits by repeating its top bits.
std::array<uint8_t, 4> decodeRGBA5551(uint16_t pixel);

struct WorkloadQueue {
    struct External {
        facet::RenderDevice* device = nullptr;
        RenderWorker* workloadGraphicsWorker = nullptr;
        BufferUploader* bufferUploaders[3] = {};
        PresentQueue* presentQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        // Where rendering to RDRAM writes the drawn colour images back.
        uint8_t* rdram = nullptr;
        uint32_t rdramSize = 0;
        uint32_t graphicsAPI = 4;
    };

    // One output frame, as the workload thread hands it to renderFrame.
    struct FrameRequest {
        GameFrame* current = nullptr;
        GameFrame* previous = nullptr;
        const WorkloadParams* params = nullptr;
        RenderLimit renderLimit;
        float currentWeight = 1.0f;
        float previousWeight = 0.0f;
        float frameTime = 1.0f / 30.0f;
        RenderTargetKey viTarget;
        uint32_t viTargetPair = UINT32_MAX;
        RenderTarget* interpolationTarget = nullptr;
        uint32_t interpolationTargetNumber = 0;
        GameFrame::MatchResult matching;
    };

    External ext;
    Workload workloads[4];
    uint32_t readCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t releaseCursor = 3;
    std::mutex ringMutex;
    std::condition_variable ringCondition;
    uint64_t processedWorkloadId = 0;
    uint64_t previousPresentId = 0;
    std::mutex processedMutex;
    std::condition_variable processedCondition;
    std::thread workloadThread;
    std::thread idleThread;
    bool idleWorkActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    std::mutex idleSubmissionMutex;
    std::mutex processingMutex;
    std::atomic<bool> running{false};
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};
    std::atomic<uint8_t> debugSwitch{0};
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<FramebufferStorageCache> framebufferStorage;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<DrawBuffers> drawBuffers;
    std::unique_ptr<ProcessOutputs> processOutputs;
    std::unique_ptr<BufferUploader> drawUploader;
    std::unique_ptr<BufferUploader> tileUploader;
    // The velocities the matching computes, copied by the workload's first output frame.
    std::unique_ptr<BufferUploader> velocityUploader;
    bool velocityCopiesPending = false;
    // While the thread renders a workload its draw buffers sit in `drawBuffers`, where the passes
    // and the stages find them; the record holds the ones they stand in for until they go back.
    Workload* lentRecord = nullptr;
    DrawBuffers* lentStandIn = nullptr;
    std::unique_ptr<facet::RenderQueryPool> queryPool;
    std::unique_ptr<RenderTarget> depthTarget;
    // Textures of the render targets refilled from RDRAM within one output frame.
    TexturePool texturePool;
    ProfilingTimer renderTimer{120};
    ProfilingTimer gpuTimer{120};
    ProfilingTimer matchTimer{120};
    ProfilingTimer workloadTimer{120};
    GameFrame gameFrames[2];
    // Per ring slot: what the display-list side hands over for interpolation, and the matching's
    // and the stages' rows.
    FrameSettings frameSettings[4];
    InterpolationRows interpolationRows[4];
    TileProcessor tileProcessor;
    LookAtProcessor lookAtProcessor;
    WorldTransformProcessor worldTransformProcessor;
    ViewProjectionProcessor viewProjectionProcessor;
    InterpolationBuffers interpolationBuffers;
    WorldOutputs worldOutputs;
    std::unique_ptr<RSPWorldProcessor> worldProcessor;
    uint32_t gameFrameIndices[2] = {1, 0}; // previous, current
    InterpolationState interpolation;
    // Tests replace the output-frame step; null renders with renderFrame.
    void (*renderFrameOverride)(WorkloadQueue& queue, const FrameRequest& request) = nullptr;
    // Tests replace the pacing clock (microseconds); null reads the steady clock. A fixed clock
    // never falls behind, so no output frame is skipped for a slow machine.
    int64_t (*pacingClockOverride)() = nullptr;

    WorkloadQueue();
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    void setup(const External& external);
    // Shutdown in two steps, so that the present thread, which waits on this queue, and this
    // queue's thread, which waits on the present queue, are both stopped before either queue goes:
    // clear the running flag and wake every wait, then join.
    void requestStop();
    void joinThreads();
    void advanceToNextWorkload();
    void repeatLastWorkload();
    uint32_t lastWorkloadIndex() const { return writeCursor == 0 ? 3 : writeCursor - 1; }
    void waitForWorkloadId(uint64_t id);
    void waitForIdle();
    void releaseTargets();
    void updateParams(const uint32_t viewSize[4], WorkloadParams& params);
    void renderFrame(const FrameRequest& request);
    // Puts the workload's draw buffers in `drawBuffers` (giving back those of another first), and
    // gives them back to their record.
    void lendDrawBuffers(Workload& workload);
    void returnDrawBuffers();

private:
    void workloadThreadLoop();
    void idleThreadLoop();
    void processWorkload(uint32_t index, WorkloadParams& params);
    bool setupPairTargets(Workload& workload, uint32_t pairIndex, const FrameRequest& request, struct PairTargets& out);
    void writeBackToRAM(Workload& workload, uint32_t pairCount, const struct PairTargets* targets);
};

} // namespace Prism
