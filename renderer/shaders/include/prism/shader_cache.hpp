// Specialised raster pipelines per render state, built on "Prism Shader" threads so that no draw
// waits for one: until a key's pipeline is ready (or when its build failed) draws use the uber set.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/render_params.hpp"
#include "prism/shader_compiler.hpp"
#include "prism/spirv_module.hpp"
#include "prism/uber_shader_set.hpp"

namespace Prism {

class ShaderLibrary;

// One sample, no sample positions, whatever is asked; the first call prints the request.
facet::RenderMultisampling createMultisampling(uint32_t sampleCount, bool sampleLocationsSupported);

class ShaderCache {
public:
    struct CompilationThread {
        explicit CompilationThread(ShaderCache* cache);
        ~CompilationThread();
        void loop();
        ShaderCache* cache;
        std::atomic<bool> running{true};
        std::thread thread;
    };

    // The application's counts for a process that may run on this many processors (0 read as 1).
    static uint32_t compileThreadsFor(uint32_t processors);
    static uint32_t uberShaderThreadsFor(uint32_t processors);

    ShaderCache(uint32_t compileThreadCount, uint32_t uberShaderThreadCount);
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    void setup(facet::RenderDevice* device, facet::RenderShaderFormat shaderFormat, const ShaderLibrary* shaderLibrary,
               const facet::RenderMultisampling& multisampling);
    void submit(const RenderParams& desc);
    // The key's finished pipeline, or null while queued, building, failed or never submitted.
    RasterShader* getRasterShader(const RenderParams& desc);
    UberShaderSet* getUberShaderSet() const { return uberShaderSet.get(); }
    uint32_t shaderCount();
    // Keys whose build failed; they stay on the uber pipelines until destroyShaders.
    uint32_t failedCount();
    // Builds started since construction: each key once per configuration.
    uint32_t buildCount() const { return builds.load(); }
    // Keys submitted since construction (or the last destroyShaders), built or not.
    uint32_t submittedCount();
    void waitForIdle();
    void destroyShaders();

    const SpirvModule& moduleSlot(uint32_t slot) const { return modules[slot]; }
    uint32_t compileThreadCount() const { return compileThreads; }
    uint32_t uberShaderThreadCount() const { return uberShaderThreads; }

private:
    void build(const RenderParams& desc);

    facet::RenderDevice* device = nullptr;
    std::unique_ptr<UberShaderSet> uberShaderSet;
    SpirvModule modules[RasterShader::ModuleSlotCount];
    std::mutex submissionMutex;
    std::unordered_map<uint64_t, bool> submittedKeys;
    std::mutex queueMutex;
    std::deque<RenderParams> queue;
    int32_t busyCount = 0;
    std::condition_variable queueCondition;
    std::mutex pipelineMutex;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> pipelineMap;
    std::unordered_set<uint64_t> failedKeys;
    std::vector<std::unique_ptr<CompilationThread>> threads;
    uint32_t compileThreads = 0;
    uint32_t uberShaderThreads = 0;
    facet::RenderShaderFormat shaderFormat = facet::RenderShaderFormat::UNKNOWN;
    std::unique_ptr<ShaderCompiler> compiler;
    facet::RenderMultisampling multisampling;
    std::atomic<uint32_t> builds{0};
};

} // namespace Prism
