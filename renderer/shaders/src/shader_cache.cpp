// The shader cache: three locks, never held together (submitted keys, the queue with the busy
// count, the pipeline map); workers build with no lock held.
#include "prism/shader_cache.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "prism/embedded_raster_shaders.hpp"
#include "prism/support.hpp"

namespace Prism {

using namespace facet;

// Builds specialised raster pipelines on background threads, one per key. submit() drops a key
// whose hash is already recorded and queues the rest; a worker takes a key, build() compiles it
// and files the result by hash, and getRasterShader() returns null until that is done. setup() has
// to run before the first submit(), because build() reads the device, the parsed modules and the
// pipeline layout of the uber shader set. waitForIdle() followed by destroyShaders() empties the
// cache for a fresh start.
RenderMultisampling createMultisampling(uint32_t sampleCount, bool sampleLocationsSupported) {
    (void)sampleLocationsSupported;
    static std::once_flag printed;
    // Only the first call prints, so the count shown is that of the first request.
    std::call_once(printed, [sampleCount] {
        fprintf(stderr, "[hsk][msaa] requested sampleCount=%d (forcing 1; see resolve workaround)\n",
                static_cast<int>(sampleCount));
    });
    // Neither argument affects the result: a request for 4 samples gets the same default
    // description as a request for 1.
    return RenderMultisampling();
}

uint32_t ShaderCache::compileThreadsFor(uint32_t processors) {
    // At the idle priority they take only what the game leaves: on two or three processors two of
    // them keep both busy while the game waits on its frames.
    const uint32_t n = processors == 0 ? 1 : processors;
    // Gives 1 thread for 0 or 1 processors, 2 for two to five, 3 for 6 and 4 for 8.
    return std::max(std::min(n, 2u), n / 2);
}

uint32_t ShaderCache::uberShaderThreadsFor(uint32_t processors) {
    // The game's first frame waits for the set: on a few processors every one builds it.
    const uint32_t n = processors == 0 ? 1 : processors;
    // Gives 3 threads for 3 processors but 2 for 4 and 6 for 8, as two are left free from four
    // upwards.
    return n < 4 ? n : n - 2;
}

ShaderCache::CompilationThread::CompilationThread(ShaderCache* cache) : cache(cache) {
    // Started in the body, once cache is set, because loop() reads it at once.
    thread = std::thread(&CompilationThread::loop, this);
}

// Joining blocks until loop() returns, so running must be false and the condition notified
// beforehand, as ~ShaderCache() does.
ShaderCache::CompilationThread::~CompilationThread() {
    if (thread.joinable()) {
        thread.join();
    }
}

void ShaderCache::CompilationThread::loop() {
    setCurrentThreadName("Prism Shader");
    setCurrentThreadPriority(0);
    while (running) {
        RenderParams desc;
        {
            std::unique_lock<std::mutex> lock(cache->queueMutex);
            // The count starts at the number of threads, so this first decrement balances; a
            // worker is counted as busy except while it waits.
            cache->busyCount--;
            // The wait releases queueMutex, and the predicate sends a worker back to sleep when
            // another one has already emptied the queue.
            cache->queueCondition.wait(lock, [this] { return !running || !cache->queue.empty(); });
            cache->busyCount++;
            // An empty queue here means the wake-up was for shutdown, and the loop test then ends
            // the thread.
            if (cache->queue.empty()) {
                continue;
            }
            desc = cache->queue.front();
            cache->queue.pop_front();
        }
        cache->build(desc);
    }
}

void ShaderCache::build(const RenderParams& desc) {
    builds++;
    std::unique_ptr<RasterShader> shader;
    // An exception leaving a thread function would terminate the process, so a failed compile is
    // caught here and leaves shader null.
    try {
        shader = std::make_unique<RasterShader>(desc, device, uberShaderSet->pipelineLayout.get(), shaderFormat,
                                                multisampling, compiler.get(), modules);
    } catch (const std::exception& e) {
        // The key stays on the uber pipelines; the worker goes on with the next one.
        fprintf(stderr, "%s\n", e.what());
    }
    const uint64_t hash = desc.hash();
    // Taken only after the compile, so getRasterShader() waits at most for a map update, not for a
    // build.
    std::lock_guard<std::mutex> lock(pipelineMutex);
    if (shader != nullptr) {
        pipelineMap[hash] = std::move(shader);
    } else {
        // The hash also stays in submittedKeys, so a failed key is not tried again until
        // destroyShaders() clears both.
        failedKeys.insert(hash);
    }
}

ShaderCache::ShaderCache(uint32_t compileThreadCount, uint32_t uberShaderThreadCount)
    : compileThreads(compileThreadCount), uberShaderThreads(uberShaderThreadCount) {
    compiler = std::make_unique<ShaderCompiler>();
    // Must be set before the threads start, since each begins by decrementing it.
    busyCount = static_cast<int32_t>(compileThreadCount);
    for (uint32_t i = 0; i < compileThreadCount; i++) {
        threads.push_back(std::make_unique<CompilationThread>(this));
    }
}

ShaderCache::~ShaderCache() {
    for (auto& t : threads) {
        t->running = false;
    }
    { std::lock_guard<std::mutex> lock(queueMutex); }
    // A worker that tested running just before it was cleared held queueMutex; taking that lock
    // above means it is waiting by now and gets this notification.
    queueCondition.notify_all();
    // Joins the workers, which must happen before the compiler, modules and uber shader set that
    // build() uses are released.
    threads.clear();
    compiler.reset();
    pipelineMap.clear();
    submittedKeys.clear();
    queue.clear();
    for (SpirvModule& m : modules) {
        m.clear();
    }
    uberShaderSet.reset();
}

void ShaderCache::setup(RenderDevice* newDevice, RenderShaderFormat format, const ShaderLibrary* shaderLibrary,
                        const RenderMultisampling& newMultisampling) {
    device = newDevice;
    shaderFormat = format;
    multisampling = newMultisampling;
    std::unique_ptr<UberShaderSet> set =
        std::make_unique<UberShaderSet>(device, format, multisampling, *shaderLibrary, uberShaderThreads);
    // The new set is complete before the old one is given up; after the swap, set holds the old
    // one.
    uberShaderSet.swap(set);
    set.reset();
    if (format == RenderShaderFormat::SPIRV) {
        namespace Shaders = EmbeddedShaders;
        const std::pair<uint32_t, const EmbeddedShader*> slots[] = {
            {0, &Shaders::rasterSpecVS},           {1, &Shaders::rasterSpecFlatVS},
            {2, &Shaders::rasterSpecPS},           {3, &Shaders::rasterSpecMSPS},
            {4, &Shaders::rasterSpecDepthPS},      {5, &Shaders::rasterSpecDepthMSPS},
            {6, &Shaders::rasterSpecDepthEarlyPS}, {7, &Shaders::rasterSpecFlatDepthEarlyPS},
            {8, &Shaders::rasterSpecFlatPS},       {9, &Shaders::rasterSpecFlatMSPS},
            {10, &Shaders::rasterSpecFlatDepthPS}, {11, &Shaders::rasterSpecFlatDepthMSPS},
        };
        for (const auto& [slot, shader] : slots) {
            // Parsed once per setup(), then handed to every build by slot number.
            modules[slot].parse(reinterpret_cast<const uint32_t*>(shader->spirv), shader->spirvSize);
        }
    }
}

void ShaderCache::submit(const RenderParams& desc) {
    // The game draws with states of its own (fills alone, as the launcher's frames, draw with slot
    // 0): the uber slots its next frames may fall back to are compiled from now on.
    if (uberShaderSet != nullptr) {
        uberShaderSet->beginWarming();
    }
    {
        std::lock_guard<std::mutex> lock(submissionMutex);
        // A new hash is inserted as false, so one lookup both tests and records the key.
        bool& queued = submittedKeys[desc.hash()];
        if (queued) {
            return;
        }
        queued = true;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(desc);
    }
    queueCondition.notify_all();
}

// The map keeps ownership, so the returned pointer is valid only until destroyShaders() or the
// cache's destruction.
RasterShader* ShaderCache::getRasterShader(const RenderParams& desc) {
    const uint64_t hash = desc.hash();
    std::lock_guard<std::mutex> lock(pipelineMutex);
    auto it = pipelineMap.find(hash);
    return it != pipelineMap.end() ? it->second.get() : nullptr;
}

uint32_t ShaderCache::shaderCount() {
    std::lock_guard<std::mutex> lock(pipelineMutex);
    return static_cast<uint32_t>(pipelineMap.size());
}

uint32_t ShaderCache::submittedCount() {
    std::lock_guard<std::mutex> lock(submissionMutex);
    return static_cast<uint32_t>(submittedKeys.size());
}

uint32_t ShaderCache::failedCount() {
    std::lock_guard<std::mutex> lock(pipelineMutex);
    return static_cast<uint32_t>(failedKeys.size());
}

// Queued keys are dropped rather than built; only builds already begun are waited for. The dropped
// keys remain in submittedKeys, so submit() ignores them until destroyShaders().
void ShaderCache::waitForIdle() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.clear();
    }
    while (true) {
        std::lock_guard<std::mutex> lock(queueMutex);
        // A worker takes its key and raises the count under this same lock, so zero means that no
        // build is under way.
        if (busyCount <= 0) {
            break;
        }
    }
}

// A build still running would store its pipeline after the clear, so call waitForIdle() first.
void ShaderCache::destroyShaders() {
    {
        std::lock_guard<std::mutex> lock(pipelineMutex);
        pipelineMap.clear();
        failedKeys.clear();
    }
    {
        std::lock_guard<std::mutex> lock(submissionMutex);
        submittedKeys.clear();
    }
}

} // namespace Prism
