// The display-list renderer's top object: created on the "Gfx Thread", set up once, then fed the
// runtime's graphics events until end().
#pragma once

#include "prism/application_window.hpp"
#include "prism/frame_handover.hpp"
#include "prism/render_configuration.hpp"
#include "prism/support.hpp"
#include "prism/user_configuration.hpp"

#include "facet/render_interface.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace Prism {

class BufferUploader;
struct RenderWorker;
class Interpreter;
class State;
struct GBIDatabase;
class ShaderCache;
class TextureCache;
class CacheTextureRequests;
class ShaderLibrary;
struct WorkloadQueue;
struct PresentQueue;
class FramebufferManager;
class RenderTargetManager;
class RenderTarget;
class ImmediatePairRenderer;
class InspectorWindow;
struct DrawCallLibraryEditor;
struct InspectorTextureControls;

struct ApplicationConfiguration {
    std::string appId = "prism";
    std::filesystem::path appDataPath;
    bool useDefaultAppDataPath = true;
    bool useConfigurationFile = true;
    // The device's pipeline cache: read at set-up, written at the end; empty for none.
    std::filesystem::path pipelineCachePath;
};

struct ApplicationPaths {
    std::filesystem::path appDataPath;
    std::filesystem::path gamesPath;
    std::filesystem::path userConfigPath;
    std::filesystem::path imguiIniPath;
    std::filesystem::path logPath;

    void setAppDataPath(const std::filesystem::path& path);
    bool isEmpty() const { return appDataPath.empty(); }
    // The user's local application-data folder joined with the id; empty when it is unknown.
    static std::filesystem::path getDefaultAppDataPath(const std::string& appId);
    // Makes sure the folder exists; false, with a line, when it cannot be made.
    bool createAppDataDirectory() const;
};

struct PresentCounters;

// Settings and state the display-list side, the workload thread and the present thread share.
struct SharedResources {
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    float spare[2] = {0.0f, 0.0f};
    uint32_t targetRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = false;
    bool userConfigChanged = true;
    bool sizeDependentConfigChanged = true;
    bool userConfigApplied = false;
    std::mutex configurationMutex;
    // The workload side's framebuffer records, apart from the display-list side's own: the
    // workload and present threads use them under renderTargetMutex, while display lists are
    // interpreted at the same time without any lock.
    FramebufferManager* framebufferManager = nullptr;
    std::unique_ptr<FramebufferManager> ownFramebufferManager;
    std::unique_ptr<RenderTargetManager> renderTargetManager;
    // Colour images the present step showed last, whose targets interpolated frames may replace.
    std::unordered_set<uint32_t> interpolatedAddresses;
    std::mutex listMutex;
    uint32_t gameFrameRate = 0;
    std::vector<uint32_t> colorImageAddresses;
    std::unordered_set<uint32_t> colorImageAddressSet;
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;
    std::unique_ptr<PresentCounters[]> presentCounters; // two, one per game frame in flight
    uint32_t presentCountersIndex = 0;
    std::mutex countersMutex;
    std::condition_variable countersCondition;
    // Held by the workload thread for a whole output frame and by the present thread while it
    // uses the render targets and the framebuffer records above.
    std::mutex renderTargetMutex;

    SharedResources();
    ~SharedResources();
};

struct Application : ApplicationWindow::Listener {
    // What the runtime hands over; every pointer stays the runtime's.
    struct Core {
        void* window = nullptr; // null: set-up creates its own window
        uint8_t* headerBase = nullptr;
        uint8_t* rdram = nullptr;
        uint8_t* dmem = nullptr;
        uint8_t* imem = nullptr;
        uint32_t* miInterruptRegister = nullptr;
        uint32_t* dpcRegisters[8] = {};
        uint32_t* viRegisters[14] = {};
        void (*checkInterrupts)() = nullptr;
    };

    enum class SetupResult : uint32_t {
        Success = 0,
        DynamicLibrariesNotFound = 1,
        InvalidGraphicsAPI = 2,
        GraphicsAPINotFound = 3,
        GraphicsDeviceNotFound = 4,
    };

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    UserConfiguration::GraphicsAPI chosenGraphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    bool inspectorOpened = false;
    ApplicationPaths paths;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    FrameHandOver handOver;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<facet::RenderDevice> device;
    std::unique_ptr<facet::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::unique_ptr<BufferUploader> bufferUploaders[6];
    std::unique_ptr<RenderWorker> textureDirectWorker;
    std::unique_ptr<RenderWorker> textureCopyWorker;
    std::unique_ptr<RenderWorker> workloadGraphicsWorker;
    std::unique_ptr<RenderWorker> presentGraphicsWorker;
    std::unique_ptr<ShaderCache> shaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<CacheTextureRequests> textureRequests;
    // The inspector's replacement controls over the cache.
    std::unique_ptr<InspectorTextureControls> inspectorTextures;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<SharedResources> sharedResources;
    std::unique_ptr<ImmediatePairRenderer> immediateRenderer;
    std::unique_ptr<facet::RenderInterface> renderInterface;
    uint32_t threadsAvailable = 1;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    facet::RenderDeviceDescription deviceDescription;
    facet::RenderSwapChainDesc swapChainDescription; // as requested; the swap chain may use more images
    std::unique_ptr<InspectorWindow> inspectorWindow;
    // Where "Create draw call mod" sends the chosen draw call's key.
    std::unique_ptr<DrawCallLibraryEditor> drawCallLibraryEditor;
    // Microcode address pairs (text << 32 | data) found unknown, so they are not looked up again.
    std::unordered_set<uint64_t> unknownMicrocodes;

    Application(const Core& core, const ApplicationConfiguration& appConfig);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(uint32_t threadId);
    void processDisplayLists(uint8_t* rdram, uint32_t startAddress, uint32_t endAddress, bool isDisplayList);
    // One graphics task: the RSP starts from its reset state, the microcode is chosen by its text
    // and data addresses, and the display list is interpreted. A microcode the renderer does not
    // know interprets nothing (the task still ends); each such pair of addresses is looked up and
    // reported once, and only that first time answers NewlyUnknown.
    enum class TaskMicrocode { Known, Unknown, NewlyUnknown };
    TaskMicrocode processTask(uint8_t* rdram, uint32_t ucodeAddress, uint32_t ucodeDataAddress, uint32_t displayList);
    // The placeholder frame before a game runs: the 320-wide 16-bit image at `framebuffer` filled
    // with `fillColor` (both 16-bit halves) and submitted.
    void drawPlaceholderFrame(uint32_t framebuffer, uint32_t fillColor);
    // The microcode digests the interpreter recognises.
    void setMicrocodeDatabase(const GBIDatabase* database);
    // Presents when the picture changed. With `overlayFrame` it presents the same picture again
    // when nothing changed, so an overlay drawn over it (the UI) gets a frame while the game
    // shows nothing new.
    void updateScreen(bool overlayFrame = false);
    void updateUserConfig(bool sizeDependentChange);
    void updateEnhancementConfig();
    void updateMultisampling();
    void setFullScreen(bool fullScreen);
    void toggleDebugAction(uint32_t action);
    void end();
    // end() at the program's end: the threads stop and the pipeline cache is written, but the
    // device's objects are left to the process's end, since a pipeline compile under way (the uber
    // set's warming, the shader cache's) holds their release for as long as it takes.
    void endAtExit();
    bool loadConfiguration();
    bool saveConfiguration();
    // True once the pipelines a frame may draw with are made (the uber-shader set's are made on
    // threads of their own after the set-up): frames drawn from then on wait for none.
    bool pipelinesReady() const;
    // The pipeline cache file of the configuration, to the device and back; false without one.
    bool loadPipelineCache();
    bool savePipelineCache();
    // Draws the inspector window over the last finished frame, in developer mode.
    void drawInspector();

    bool usesWindowMessageFilter() override;
    bool sdlEventFilter(SDL_Event* event) override;
    bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) override;

    // Texture pool limit for a device: two thirds of its dedicated memory, at least 512 MiB.
    static uint64_t texturePoolLimitFor(uint64_t dedicatedVideoMemory);

private:
    void saveConfigurationOnceApplied();
    bool handledByInspector(SDL_Event* event, uint32_t message, uint64_t wParam, int64_t lParam);
    bool debuggerTakesF4();
    bool createDevice(UserConfiguration::GraphicsAPI api);
    void releaseThreads();
    void releaseGpuObjects();
};

} // namespace Prism
