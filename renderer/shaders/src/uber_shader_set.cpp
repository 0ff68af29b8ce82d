// Building the uber pipelines: thread 0 builds slot 0 first and alone, the others start once it is
// stored (or has failed), then every thread works through its own records and its share of the
// three noise pipelines. Where the device would compile each as it is made, all but slot 0 are
// made to be compiled at their first use, and the warming thread compiles them once slot 0 is in
// and the game draws with states of its own (a launcher left alone never needs them).
#include "prism/uber_shader_set.hpp"

#include "prism/descriptor_sets.hpp"
#include "prism/embedded_raster_shaders.hpp"
#include "prism/shader_library.hpp"
#include "prism/support.hpp"
#include "prism/target_formats.hpp"

namespace Prism {

using namespace facet;

const uint32_t UberShaderSet::warmOrder[WarmCount] = {4, 1, 5, 3, 7, 2, 6, 8, 9, 10};

const RenderInputSlot UberShaderSet::inputSlots[InputSlotCount] = {
    {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
    {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
    {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
};

const RenderInputElement UberShaderSet::inputElements[InputElementCount] = {
    {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

UberShaderSet::UberShaderSet(RenderDevice* device, RenderShaderFormat shaderFormat,
                             const RenderMultisampling& multisampling, const ShaderLibrary& shaderLibrary,
                             uint32_t threadCount) {
    postBlendNoisePipelines = noisePointers;
    if (shaderFormat != RenderShaderFormat::DXIL && shaderFormat != RenderShaderFormat::SPIRV) {
        built.store(true, std::memory_order_release);
        return;
    }
    namespace Shaders = EmbeddedShaders;
    const bool multisampled = multisampling.sampleCount >= 2;
    const EmbeddedShader* noiseBinaries[3] = {&Shaders::postBlendNoiseFirstPS, &Shaders::postBlendNoiseSecondPS,
                                              &Shaders::postBlendNoiseNegativePS};
    // The build's shaders, and the same again for warming (the build's are freed once it is done).
    // The pipelines that write depth take the pixel shader that gives it.
    auto makeShaders = [&](std::unique_ptr<RenderShader>& vertex, std::unique_ptr<RenderShader>(&pixel)[2],
                           std::unique_ptr<RenderShader>(&noise)[3]) {
        vertex = createEmbeddedShader(device, shaderFormat, Shaders::rasterVS, "VSMain");
        pixel[0] = createEmbeddedShader(device, shaderFormat, multisampled ? Shaders::rasterMSPS : Shaders::rasterPS,
                                        "PSMain");
        pixel[1] = createEmbeddedShader(device, shaderFormat,
                                        multisampled ? Shaders::rasterDepthMSPS : Shaders::rasterDepthPS, "PSMain");
        for (uint32_t n = 0; n < 3; n++) {
            noise[n] = createEmbeddedShader(device, shaderFormat, *noiseBinaries[n], "PSMain");
        }
    };
    makeShaders(vertexShader, pixelShaders, noiseShaders);

    {
        const bool raytracing = device->getCapabilities().raytracing;
        RaytracingDescriptorSet raytracingSet(nullptr, shaderLibrary.linear, shaderLibrary.nearest, raytracing);
        TextureArrayDescriptorSet textures(nullptr, 0);
        TextureArrayDescriptorSet tmem(nullptr, 0);
        FramebufferDescriptorSet framebuffer;
        RenderPipelineLayoutBuilder builder;
        builder.begin(false, true);
        builder.addPushConstant(0, 0, 32, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
        builder.addDescriptorSet(raytracingSet.description);
        builder.addDescriptorSet(textures.description);
        builder.addDescriptorSet(tmem.description);
        builder.addDescriptorSet(framebuffer.description);
        builder.end();
        pipelineLayout = builder.create(device);
    }

    const uint32_t listCount = std::max(1u, std::min(threadCount, MaxThreads));
    const bool deferred = device->compilesPipelinesAtCreation();
    jobs.resize(listCount);
    slotsPerThread.resize(listCount);
    for (uint32_t i = 0; i < RasterPipelineCount; i++) {
        RasterShader::PipelineCreation creation;
        creation.device = device;
        creation.pipelineLayout = pipelineLayout.get();
        creation.vertexShader = vertexShader.get();
        creation.pixelShader = pixelShaders[(i & 2) != 0 ? 1 : 0].get();
        creation.switches.alphaBlend = true;
        creation.switches.culling = false;
        creation.switches.noDepthClip = true;
        creation.switches.depthTest = (i & 1) != 0;
        creation.switches.depthWrite = (i & 2) != 0;
        creation.switches.alphaAccumulation = (i & 4) != 0;
        creation.switches.usesHDR = shaderLibrary.usesHDR;
        creation.multisampling = multisampling;
        creation.compileAtFirstUse = deferred && i != 0;
        jobs[i % listCount].push_back(creation);
        slotsPerThread[i % listCount].push_back(i);
        if (deferred) {
            warmRecords.push_back(creation);
        }
    }
    noiseDevice = device;
    noiseMultisampling = multisampling;
    usesHDR = shaderLibrary.usesHDR;
    buildThreadCount = listCount;
    if (deferred) {
        makeShaders(warmVertexShader, warmPixelShaders, warmNoiseShaders);
        for (RasterShader::PipelineCreation& record : warmRecords) {
            record.vertexShader = warmVertexShader.get();
            record.pixelShader = warmPixelShaders[record.switches.depthWrite ? 1 : 0].get();
            record.compileAtFirstUse = false;
        }
    }
    for (uint32_t k = 0; k < listCount; k++) {
        threads.push_back(std::make_unique<std::thread>(&UberShaderSet::buildThread, this, k));
    }
    if (deferred) {
        warmed.store(false);
        warmThread = std::thread(&UberShaderSet::warm, this);
    }
}

RenderGraphicsPipelineDesc UberShaderSet::noisePipelineDesc(uint32_t n, const RenderShader* vertex,
                                                            const RenderShader* pixel) const {
    RenderGraphicsPipelineDesc d;
    d.pipelineLayout = pipelineLayout.get();
    d.vertexShader = vertex;
    d.pixelShader = pixel;
    d.inputSlots = inputSlots;
    d.inputSlotsCount = InputSlotCount;
    d.inputElements = inputElements;
    d.inputElementsCount = InputElementCount;
    d.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    d.cullMode = RenderCullMode::NONE;
    d.depthClipEnabled = false;
    d.depthEnabled = false;
    d.depthWriteEnabled = false;
    d.depthTargetFormat = RenderFormat::D32_FLOAT;
    d.renderTargetCount = 1;
    d.renderTargetFormat[0] = targetColorFormat(usesHDR);
    if (RasterShader::keepsDepthMemory(noiseDevice, noiseMultisampling)) RasterShader::addDepthMemoryTarget(d, false);
    RenderBlendDesc& blend = d.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::ONE;
    blend.dstBlend = RenderBlend::ONE;
    blend.blendOp = n == 0 ? RenderBlendOperation::ADD : RenderBlendOperation::REV_SUBTRACT;
    blend.srcBlendAlpha = RenderBlend::ZERO;
    blend.dstBlendAlpha = RenderBlend::ONE;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    d.multisampling = noiseMultisampling;
    // Drawn into the raster passes' framebuffers, which the raster pipelines read.
    d.readsRenderTarget = RasterShader::readsTarget(noiseMultisampling);
    return d;
}

void UberShaderSet::buildNoisePipeline(uint32_t n) {
    if (noiseShaders[n] == nullptr || vertexShader == nullptr || pipelineLayout == nullptr) {
        return;
    }
    RenderGraphicsPipelineDesc d = noisePipelineDesc(n, vertexShader.get(), noiseShaders[n].get());
    d.compileAtFirstUse = warmNoiseShaders[n] != nullptr;
    pipelines[RasterPipelineCount + n] = noiseDevice->createGraphicsPipeline(d);
    noisePointers[n] = pipelines[RasterPipelineCount + n].get();
}

void UberShaderSet::warmPipeline(uint32_t slot) {
    // The pipeline made here is only compiled: the set's own, made with the same description, finds
    // the compiled code at its first use.
    try {
        if (slot < RasterPipelineCount) {
            RasterShader::createPipeline(warmRecords[slot]);
        } else if (const uint32_t n = slot - RasterPipelineCount; warmNoiseShaders[n] != nullptr) {
            noiseDevice->createGraphicsPipeline(
                noisePipelineDesc(n, warmVertexShader.get(), warmNoiseShaders[n].get()));
        }
    } catch (...) {}
}

void UberShaderSet::warm() {
    // Below everything else, the shader cache's builds for the states frames draw with included,
    // and one pipeline at a time: it takes little of a processor another thread wants. A slot not
    // compiled by its first use is compiled then, as without warming.
    setCurrentThreadName("Prism Warming");
    setCurrentThreadLowestPriority();
    for (const uint32_t slot : warmOrder) {
        {
            // After slot 0, which the game's first frame waits for, and once the game draws.
            std::unique_lock<std::mutex> lock(slot0Mutex);
            slot0Condition.wait(lock, [this] { return (slot0Done && warmingWanted) || stopWarming; });
            if (stopWarming) {
                break;
            }
        }
        warmPipeline(slot);
        warmedSlots.fetch_add(1, std::memory_order_release);
    }
    warmed.store(true, std::memory_order_release);
}

void UberShaderSet::beginWarming() {
    if (warmingBegun.load(std::memory_order_acquire) || warmingBegun.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(slot0Mutex);
        warmingWanted = true;
    }
    slot0Condition.notify_all();
}

void UberShaderSet::buildThread(uint32_t k) {
    // Below the program's own threads: the set is built while the front end already draws. Slot 0
    // first, at theirs: the game's first frame waits for it, and every other build waits for it.
    setCurrentThreadName("Prism Uber");
    setCurrentThreadPriority(k == 0 ? 3 : 1);
    if (k != 0) {
        std::unique_lock<std::mutex> lock(slot0Mutex);
        slot0Condition.wait(lock, [this] { return slot0Done; });
    }
    const std::vector<RasterShader::PipelineCreation>& list = jobs[k];
    for (size_t r = 0; r < list.size(); r++) {
        const uint32_t slot = slotsPerThread[k][r];
        if (slot == 0) {
            // Slot 0 is signalled whatever its build does, so no thread waits for it for ever.
            std::unique_ptr<RenderPipeline> pipeline;
            try {
                pipeline = RasterShader::createPipeline(list[r]);
            } catch (...) {}
            {
                std::lock_guard<std::mutex> lock(slot0Mutex);
                pipelines[0] = std::move(pipeline);
                slot0Done = true;
            }
            slot0Condition.notify_all();
            setCurrentThreadPriority(1);
        } else {
            try {
                pipelines[slot] = RasterShader::createPipeline(list[r]);
            } catch (...) {}
        }
    }
    for (uint32_t n = k; n < 3; n += uint32_t(jobs.size())) {
        buildNoisePipeline(n);
    }
    threadsFinished.fetch_add(1, std::memory_order_release);
}

void UberShaderSet::waitForBuild() {
    if (built.load(std::memory_order_acquire)) {
        return;
    }
    // The display-list thread, the recording threads and the set's owner may all wait at once:
    // one joins, the others wait for it. The join orders every slot write before `built`.
    std::lock_guard<std::mutex> lock(buildMutex);
    if (built.load(std::memory_order_relaxed)) {
        return;
    }
    for (auto& thread : threads) {
        thread->join();
    }
    threads.clear();
    jobs.clear();
    vertexShader.reset();
    for (auto& pixel : pixelShaders) {
        pixel.reset();
    }
    for (auto& noise : noiseShaders) {
        noise.reset();
    }
    built.store(true, std::memory_order_release);
}

RenderPipeline* UberShaderSet::getPipeline(bool depthTest, bool depthWrite, bool alphaAccumulation) const {
    return pipelines[(depthTest ? 1 : 0) + (depthWrite ? 2 : 0) + (alphaAccumulation ? 4 : 0)].get();
}

UberShaderSet::~UberShaderSet() {
    // A compile under way is finished; the rest are not started.
    {
        std::lock_guard<std::mutex> lock(slot0Mutex);
        stopWarming = true;
    }
    slot0Condition.notify_all();
    if (warmThread.joinable()) {
        warmThread.join();
    }
    warmVertexShader.reset();
    for (auto& pixel : warmPixelShaders) {
        pixel.reset();
    }
    for (auto& noise : warmNoiseShaders) {
        noise.reset();
    }
    waitForBuild();
    // The pipelines go before the layout they were made with.
    for (uint32_t i = PipelineCount; i-- > 0;) {
        pipelines[i].reset();
    }
    pipelineLayout.reset();
}

} // namespace Prism
