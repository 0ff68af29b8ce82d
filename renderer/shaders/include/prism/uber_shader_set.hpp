// The generic raster pipelines that draw while a specialised one is not built: one uber vertex and
// pixel shader that read the render state per draw, in eight pipelines (depth test, depth write,
// alpha accumulation), built on background threads. Also the raster layout every raster pipeline
// uses and the three post-blend noise pipelines, built on the same threads.
// Where the device compiles each pipeline as it is made (a software driver's code generator: over a
// second of a processor for each of these), only slot 0, which the first frames draw with, is
// compiled in the build; the other ten are made to be compiled at their first use, and a warming
// thread makes each of them again, compiled, in the background, in the order the game's frames
// come to need them, so that the driver has their code for that use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/render_params.hpp"

namespace Prism {

class ShaderLibrary;

class UberShaderSet {
public:
    static constexpr uint32_t RasterPipelineCount = 8;
    static constexpr uint32_t PipelineCount = 11;
    static constexpr uint32_t MaxThreads = 8;
    static constexpr uint32_t InputSlotCount = 3;
    static constexpr uint32_t InputElementCount = 3;
    static const facet::RenderInputSlot inputSlots[InputSlotCount];
    static const facet::RenderInputElement inputElements[InputElementCount];

    UberShaderSet(facet::RenderDevice* device, facet::RenderShaderFormat shaderFormat,
                  const facet::RenderMultisampling& multisampling, const ShaderLibrary& shaderLibrary,
                  uint32_t threadCount);
    ~UberShaderSet();
    UberShaderSet(const UberShaderSet&) = delete;
    UberShaderSet& operator=(const UberShaderSet&) = delete;

    // Blocks until the eight raster pipelines and the three noise pipelines are stored; any thread
    // may call it, and once built it returns at once. Their slots are read only after it.
    void waitForBuild();
    facet::RenderPipeline* getPipeline(bool depthTest, bool depthWrite, bool alphaAccumulation) const;
    bool isBuilt() const { return built.load(std::memory_order_acquire); }
    // True once every build thread is done, so that waitForBuild returns without waiting for one.
    bool buildFinished() const {
        return isBuilt() || threadsFinished.load(std::memory_order_acquire) == buildThreadCount;
    }
    // The slots each build thread was given, in order.
    const std::vector<std::vector<uint32_t>>& jobSlots() const { return slotsPerThread; }
    // The slots warming compiles, in order (slot 0 is the build's): alpha accumulation without
    // depth first, then the depth tests, then the noise passes.
    static constexpr uint32_t WarmCount = PipelineCount - 1;
    static const uint32_t warmOrder[WarmCount];
    // True once every slot is compiled for use (at once where the device does not warm).
    bool warmingFinished() const { return warmed.load(std::memory_order_acquire); }
    // The warming waits for this (the game's first draw with a state of its own): until then only
    // slot 0 is compiled. Cheap once called: every draw may call it.
    void beginWarming();
    // The slots the warming has compiled so far.
    uint32_t warmedSlotCount() const { return warmedSlots.load(std::memory_order_acquire); }

    std::unique_ptr<facet::RenderPipeline> pipelines[PipelineCount];
    facet::RenderPipeline** postBlendNoisePipelines = nullptr;
    std::unique_ptr<facet::RenderPipelineLayout> pipelineLayout;

private:
    void buildThread(uint32_t k);
    void buildNoisePipeline(uint32_t n);
    facet::RenderGraphicsPipelineDesc noisePipelineDesc(uint32_t n, const facet::RenderShader* vertex,
                                                        const facet::RenderShader* pixel) const;
    void warm();
    void warmPipeline(uint32_t slot);

    facet::RenderPipeline* noisePointers[3] = {};
    std::mutex slot0Mutex;
    std::condition_variable slot0Condition;
    bool slot0Done = false;
    // Set, after the join, under buildMutex; read without it.
    std::atomic<bool> built{false};
    uint32_t buildThreadCount = 0;
    std::atomic<uint32_t> threadsFinished{0};
    std::mutex buildMutex;
    std::vector<std::vector<RasterShader::PipelineCreation>> jobs;
    std::vector<std::vector<uint32_t>> slotsPerThread;
    std::vector<std::unique_ptr<std::thread>> threads;
    std::unique_ptr<facet::RenderShader> vertexShader;
    // Without depth and with it.
    std::unique_ptr<facet::RenderShader> pixelShaders[2];
    std::unique_ptr<facet::RenderShader> noiseShaders[3];
    facet::RenderDevice* noiseDevice = nullptr;
    facet::RenderMultisampling noiseMultisampling;
    bool usesHDR = false;

    // Warming: the raster records with shaders of its own (the build's are freed once built).
    std::vector<RasterShader::PipelineCreation> warmRecords;
    std::unique_ptr<facet::RenderShader> warmVertexShader;
    std::unique_ptr<facet::RenderShader> warmPixelShaders[2];
    std::unique_ptr<facet::RenderShader> warmNoiseShaders[3];
    std::atomic<bool> warmed{true};
    bool stopWarming = false;   // under slot0Mutex
    bool warmingWanted = false; // under slot0Mutex
    std::atomic<bool> warmingBegun{false};
    std::atomic<uint32_t> warmedSlots{0};
    std::thread warmThread;
};

} // namespace Prism
