// Stand-ins for what the application needs of the display-list side, the framebuffer and shader
// side, the texture cache, the UI's hooks, the inspector, and the workload and present queues,
// with their own names, until those are built. They draw nothing; the queues run their named
// threads idle, so set-up and shutdown start and join what the real ones will.
#pragma once

#include "prism/renderer_hooks.hpp"
#include "prism/render_worker.hpp"
#include "prism/support.hpp"

#include "facet/render_interface.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Declared outside the namespace so that they name SDL's own types and not new ones in Prism. Only
// pointers to them are used below, so the SDL headers are not needed.
union SDL_Event;
struct SDL_Window;

namespace Prism {

// Pointers are all that is needed of these types before their definitions. The two queues refer to
// each other, so at least one must be declared ahead.
struct Application;
class ApplicationWindow;
class BufferUploader;
struct UserConfiguration;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct SharedResources;
struct WorkloadQueue;
struct PresentQueue;

// The VI registers of one screen update.
struct VI {
    // Fourteen 32-bit words, all zero by default. The struct is an aggregate, so positional
    // initialisation depends on this order.
    uint32_t status = 0, origin = 0, width = 0, intr = 0, currentLine = 0, burst = 0, vSync = 0;
    uint32_t hSync = 0, leap = 0, hStart = 0, vStart = 0, vBurst = 0, xScale = 0, yScale = 0;
};

// Shaders and their cache (framebuffers, draw execution and shaders).
struct ShaderLibrary {
    bool usesHDR = false;
    bool usesHardwareResolve = false;
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    void setupCommonShaders(facet::RenderInterface* renderInterface, facet::RenderDevice* device);
    void setupMultisamplingShaders(facet::RenderInterface* renderInterface, facet::RenderDevice* device, const facet::RenderMultisampling& multisampling);
};

struct UberShaderSet {
    // Returns at once, since there is no build to wait for.
    void waitForBuild() {}
};

struct ShaderCache {
    uint32_t compileThreads = 1;
    uint32_t uberShaderThreads = 1;
    UberShaderSet uberShaderSet;
    ShaderCache(uint32_t compileThreads, uint32_t uberShaderThreads);
    void setup(facet::RenderDevice* device, facet::RenderShaderFormat format, ShaderLibrary* library, const facet::RenderMultisampling& multisampling);
    void stopCompilations() {}
    void clearShaders() {}
};

struct RenderTarget {
    // High precision doubles the colour memory: eight bytes a pixel instead of four, so 1920 by
    // 1080 with one sample takes 16588800 bytes instead of 8294400. Both formats are normalised
    // and hold values from 0 to 1.
    static facet::RenderFormat colorBufferFormat(bool usesHDR) {
        return usesHDR ? facet::RenderFormat::R16G16B16A16_UNORM : facet::RenderFormat::R8G8B8A8_UNORM;
    }
    // Depth only; this format has no stencil bits.
    static facet::RenderFormat depthBufferFormat() { return facet::RenderFormat::D32_FLOAT; }
};

facet::RenderMultisampling createMultisampling(uint32_t sampleCount, bool sampleLocations);

struct RenderTargetManager {
    facet::RenderMultisampling multisampling;
    bool usesHDR = false;
    // Only records the setting. No targets are held here, so a change has nothing to rebuild and
    // destroyAll nothing to free.
    void setMultisampling(const facet::RenderMultisampling& m) { multisampling = m; }
    void setHighPrecisionColor(bool v) { usesHDR = v; }
    void destroyAll() {}
};

struct FramebufferManager {};

// Texture cache.
struct TextureCache {
    uint64_t texturePoolLimit = 0;
    bool replacementsEnabled = true;
    // Public, so code outside the class can lock it around its own use of the cache. A mutex
    // member also makes the cache impossible to copy.
    std::mutex mutex;
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* library);
    void setTexturePoolLimit(uint64_t bytes);
};

// Display-list interpretation.
struct State;

struct RDP {
    void setGBI() {}
};

struct Interpreter {
    // Null until setState is called. The pointer is not owned, so the state has to outlive its use
    // here.
    State* state = nullptr;
    void setState(State* s) { state = s; }
    double processDisplayLists(uint32_t address, const uint8_t* command);
    double processRDPLists(uint32_t address, const uint8_t* command, const uint8_t* end);
};

struct State {
    // Bundles what setupDevice receives. These are plain pointers that own nothing and start as
    // null, so whoever fills the bundle must keep the objects alive for as long as the state uses
    // them.
    struct External {
        Application* app = nullptr;
        ApplicationWindow* appWindow = nullptr;
        Interpreter* interpreter = nullptr;
        facet::RenderDevice* device = nullptr;
        facet::RenderSwapChain* swapChain = nullptr;
        RenderWorker* framebufferGraphicsWorker = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        // Has the same three slots as the array in WorkloadQueue::External, so keep the sizes
        // equal if one is filled from the other.
        BufferUploader* bufferUploaders[3] = {};
        WorkloadQueue* workloadQueue = nullptr;
        PresentQueue* presentQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        UserConfiguration* userConfig = nullptr;
        // Separate from the timer of the same name that State holds by value; this one is null
        // until filled in.
        ProfilingTimer* displayListTimer = nullptr;
        ProfilingTimer* screenUpdateTimer = nullptr;
        uint32_t graphicsAPI = 0;
    };

    uint8_t* rdram = nullptr;
    uint32_t* miInterrupt = nullptr;
    // A plain function pointer, so it can carry no captured data; a lambda fits only if it
    // captures nothing.
    void (*checkInterrupts)() = nullptr;
    External ext;
    RDP rdp;
    ProfilingTimer displayListTimer{120};
    uint8_t paused = 0;
    uint8_t saveConfigurationRequest = 0;
    uint64_t lastSubmittedWorkloadId = 0;
    uint64_t lastPushedPresentId = 0;

    State(uint8_t* rdram, uint32_t* miInterrupt, void (*checkInterrupts)());
    void setupDevice(const External& external);
    void updateMultisampling() {}
    void raiseDPInterrupt();
    void raiseSPInterrupt();
    void updateScreen(const VI& vi, bool);
};

// Inspector GUI layer.
struct Inspector {
    std::string iniPath;
    // Ignores all its arguments, so null pointers do no harm here.
    Inspector(facet::RenderDevice*, facet::RenderSwapChain*, uint32_t, SDL_Window*) {}
    void setIniPath(const std::string& path) { iniPath = path; }
    // Always false, as is handleWindowMessage, so a caller asking whether the inspector took the
    // input is told no. The event is not touched.
    bool handleSdlEvent(SDL_Event*) { return false; }
    bool handleWindowMessage(uint32_t, uint64_t, int64_t) { return false; }
};

// Workload and present queues: their threads start with set-up and are joined on destruction.
class IdleThreads {
public:
    void start(const std::vector<const char*>& names);
    ~IdleThreads();

private:
    std::mutex mutex;
    std::condition_variable condition;
    // Not atomic, so it has to be read and written under the mutex; a thread waiting on the
    // condition could otherwise miss the change and never wake.
    bool stopping = false;
    // Destroying a std::thread that is still joinable terminates the program, so each one must be
    // joined before this vector goes. Members are destroyed in reverse order, so the vector goes
    // before the mutex and condition its threads use.
    std::vector<std::thread> threads;
};

struct PresentCounters {
    uint32_t state = 0;
};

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
        uint32_t graphicsAPI = 0;
    };
    External ext;
    std::atomic<uint8_t> debugSwitch{0};
    // Declared last and so destroyed first: the threads are joined while the members above still
    // exist. Keep it last when adding fields.
    IdleThreads threads;

    void setup(const External& external);
    // Returns at once for any id, as waitForIdle does, so callers cannot block on work that is
    // never queued.
    void waitForWorkloadId(uint64_t) {}
    void waitForIdle() {}
    void releaseTargets() {}
};

struct PresentQueue {
    struct External {
        ApplicationWindow* appWindow = nullptr;
        facet::RenderDevice* device = nullptr;
        facet::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentGraphicsWorker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        uint32_t graphicsAPI = 0;
    };
    External ext;
    // Recursive, so a thread that already holds it can lock it again, for example in a nested
    // call, without deadlocking.
    std::recursive_mutex inspectorMutex;
    // Owned by the queue and null until one is created, so test it before use.
    std::unique_ptr<Inspector> inspector;
    std::atomic<uint8_t> forceScratch{0};
    // Last for the same reason as in WorkloadQueue: its threads are joined before the inspector
    // and its mutex are destroyed.
    IdleThreads threads;

    void setup(const External& external);
    void waitForPresentId(uint64_t) {}
    void waitForIdle() {}
};

} // namespace Prism
