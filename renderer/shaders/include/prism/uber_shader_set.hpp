// The generic raster pipelines that draw while a specialised one is not built: one uber vertex and
// pixel shader that read the render state per draw, in eight pipelines (depth test, depth write,
// alpha accumulation), built on background threads. Also the raster layout every raster pipeline
// uses and the three post-blend noise pipelines, built on the same threads.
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

    std::unique_ptr<facet::RenderPipeline> pipelines[PipelineCount];
    facet::RenderPipeline** postBlendNoisePipelines = nullptr;
    std::unique_ptr<facet::RenderPipelineLayout> pipelineLayout;

private:
    void buildThread(uint32_t k);
    void buildNoisePipeline(uint32_t n);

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
    std::unique_ptr<facet::RenderShader> pixelShader;
    std::unique_ptr<facet::RenderShader> noiseShaders[3];
    facet::RenderDevice* noiseDevice = nullptr;
    facet::RenderMultisampling noiseMultisampling;
    bool usesHDR = false;
};

} // namespace Prism
