/*
 * Brings the renderer up, feeds it and takes it down again. Set-up reads the settings, opens the
 * window, picks a graphics device, then builds the workers, caches and the two queues and passes
 * their addresses to the State. After that, display lists run through the interpreter into the
 * State, whose callback hands work to the queues, while screen updates pass the video registers
 * along the same hand-over. The queues see settings as copies guarded by one mutex. Since the
 * parts hold raw pointers to each other, both threads must stop before anything is released, and
 * users go before what they use.
 */
#include "prism/application.hpp"
#include "prism/immediate_render.hpp"

#include "prism/buffer_uploader.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/inspector_textures.hpp"
#include "prism/inspector_window.hpp"
#include "prism/present_queue.hpp"
#include "prism/presets/draw_call_library.hpp"
#include "prism/render_hooks.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/support.hpp"
#include "prism/workload_queue.hpp"
#include "textures/cache_texture_requests.hpp"
#include "textures/texture_cache.hpp"

#include "platform/files.hpp"
#include "platform/platform.hpp"

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace Prism {

namespace {

using API = UserConfiguration::GraphicsAPI;

// These paths are built at run time during static initialisation, so code that runs in another
// file's static constructors must not rely on them.
const std::filesystem::path GamesFolderName = "games";
const std::filesystem::path UserConfigFileName = "prism.json";
const std::filesystem::path ImguiIniFileName = "prism-imgui.ini";
const std::filesystem::path LogFileName = "prism.log";

// A null result is not yet a failure of set-up. createDevice turns it into false, and set-up then
// tries the other interface if the setting is Automatic.
std::unique_ptr<facet::RenderInterface> createRenderInterface(API api) {
    if (api == API::Vulkan) {
        return createVulkanRenderInterface();
    }
#ifdef _WIN32
    if (api == API::D3D12) {
        return createD3D12RenderInterface();
    }
#endif
    // Direct3D 12 exists only on Windows.
    return nullptr;
}

// The settings file is a few hundred bytes; a larger one is not read.
constexpr uintmax_t MaximumConfigurationFileBytes = 1 << 20;

} // namespace

void ApplicationPaths::setAppDataPath(const std::filesystem::path& path) {
    appDataPath = path;
    // An empty path means that there is no data folder. The file paths are then left alone,
    // because joining them to an empty path would give bare names such as prism.json, which
    // resolve in the working directory.
    if (!path.empty()) {
        gamesPath = path / GamesFolderName;
        userConfigPath = path / UserConfigFileName;
        imguiIniPath = path / ImguiIniFileName;
        logPath = path / LogFileName;
    }
}

std::filesystem::path ApplicationPaths::getDefaultAppDataPath(const std::string& appId) {
    const std::filesystem::path base = platform::local_app_data_folder();
    // Without this test a missing base folder would turn into a relative path made of the appId
    // alone. The empty result lets callers notice through paths.isEmpty() that nothing can be
    // stored.
    return base.empty() ? std::filesystem::path() : base / appId;
}

bool ApplicationPaths::createAppDataDirectory() const {
    std::error_code ec;
    if (std::filesystem::is_directory(appDataPath, ec)) {
        return true;
    }
    // A folder that cannot be made (a read-only data folder) costs only the files kept there.
    if (!ec || ec == std::errc::no_such_file_or_directory) {
        // A missing folder can be reported through ec as well as by a plain false, and both lead
        // here to create it. Any other error, such as a denied lookup, skips the creation and is
        // reported below.
        ec.clear();
        std::filesystem::create_directories(appDataPath, ec);
    }
    if (ec) {
        std::fprintf(stderr, "[prism] the data folder %s cannot be made: %s\n", appDataPath.c_str(),
                     ec.message().c_str());
        return false;
    }
    return true;
}

namespace {

// The runtime's interrupt check takes no State; the one Application of the process keeps it here.
void (*runtimeCheckInterrupts)() = nullptr;

void checkInterruptsOfState(State*) {
    // The runtime may leave the callback unset, in which case the check does nothing.
    if (runtimeCheckInterrupts != nullptr) {
        runtimeCheckInterrupts();
    }
}

} // namespace

SharedResources::SharedResources()
    : ownFramebufferManager(std::make_unique<FramebufferManager>()),
      renderTargetManager(std::make_unique<RenderTargetManager>()),
      presentCounters(std::make_unique<PresentCounters[]>(2)) {
    // A plain alias of the owned manager, through which the rest of the code reaches it. It has to
    // be set again if the owner is ever replaced.
    framebufferManager = ownFramebufferManager.get();
}

SharedResources::~SharedResources() {
    // The order is written out so that it does not depend on how the members are declared. Targets
    // go before the manager of render targets, and the alias is cleared before the object it
    // points to is destroyed.
    interpolationTargets.clear();
    colorImageAddressSet.clear();
    colorImageAddresses.clear();
    renderTargetManager.reset();
    framebufferManager = nullptr;
    ownFramebufferManager.reset();
}

// Does only what needs neither a window nor a device. The paths must be settled here because
// loadConfiguration, the second step of setup, looks for its file through them. The settings file
// has not been read yet, so the graphics interface resolved at the end comes from the default
// settings and is resolved again in setup.
Application::Application(const Core& core_, const ApplicationConfiguration& appConfig_) {
    FileDialog::initialize();
    core = core_;
    appConfig = appConfig_;
    threadsAvailable = usableProcessorCount();
    inspectorOpened = false;
    if (appConfig.useDefaultAppDataPath) {
        appConfig.appDataPath = ApplicationPaths::getDefaultAppDataPath(appConfig.appId);
    }
    paths.setAppDataPath(appConfig.appDataPath);
    if (!paths.isEmpty()) {
        paths.createAppDataDirectory();
    }
    chosenGraphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);
}

// Owned objects go before what they were made from (threads and queues, then GPU objects, the
// device, the interface last), whatever set-up got to.
Application::~Application() {
    // Both helpers cope with members that are already null, so this also works after end() or
    // after a set-up that returned early. The window outlives the swap chain, which was created on
    // its handle.
    releaseThreads();
    releaseGpuObjects();
    appWindow.reset();
    interpreter.reset();
}

void Application::releaseThreads() {
    // Each queue's thread waits on the other queue: both stop before either is deleted.
    if (workloadQueue != nullptr) {
        workloadQueue->requestStop();
    }
    if (presentQueue != nullptr) {
        presentQueue->requestStop();
    }
    if (workloadQueue != nullptr) {
        workloadQueue->joinThreads();
    }
    if (presentQueue != nullptr) {
        presentQueue->joinThreads();
    }
    // The State was given the addresses of both queues, and its hand-over callback uses them, so
    // it goes while they still exist.
    state.reset();
    workloadQueue.reset();
    // The present queue owns the inspector, which was made from the device and the swap chain.
    // This is why releaseThreads has to run before releaseGpuObjects.
    presentQueue.reset();
}

void Application::releaseGpuObjects() {
    for (auto& uploader : bufferUploaders) {
        uploader.reset();
    }
    // After releaseThreads the State is already gone and these checks skip. If it still exists,
    // its raw pointers are cleared before the objects they point to are destroyed.
    if (state != nullptr) {
        state->immediateRendering = nullptr;
    }
    immediateRenderer.reset();
    sharedResources.reset();
    shaderCache.reset();
    if (state != nullptr) {
        state->textureRequests = nullptr;
    }
    // Users go before what they use: the inspector's controls point into textureRequests and the
    // cache, textureRequests refers to the cache, and the cache was built on the two texture
    // workers released below.
    inspectorTextures.reset();
    textureRequests.reset();
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    // The swap chain was created from the present worker's command queue, so it goes before that
    // worker.
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();
}

// On failure the members tell which stage failed. A null renderInterface means the graphics
// interface itself is unavailable, while an interface without a device means no adapter was
// accepted. Set-up relies on this to choose its result code.
bool Application::createDevice(API api) {
    renderInterface = createRenderInterface(api);
    if (renderInterface != nullptr) device = renderInterface->createDevice("");
    return device != nullptr;
}

uint64_t Application::texturePoolLimitFor(uint64_t dedicatedVideoMemory) {
    // Dividing before multiplying keeps large sizes from overflowing, and the second term restores
    // what the division dropped. For 8 bytes this is 2 * 2 + 2 * 2 / 3 = 5, the same as 16 / 3
    // rounded down. The result is never below 0x20000000 bytes (512 MiB), which is what any size
    // up to 768 MiB gets.
    const uint64_t twoThirds = dedicatedVideoMemory / 3 * 2 + (dedicatedVideoMemory % 3) * 2 / 3;
    return twoThirds > 0x20000000ull ? twoThirds : 0x20000000ull;
}

// Each step uses objects made by earlier ones, so the order matters. On a failure it returns at
// once and leaves what was already built in the members, where the destructor releases it.
Application::SetupResult Application::setup(uint32_t threadId) {
    if (!loadDynamicLibraries()) {
        std::fprintf(stderr, "Failed to load dynamic libraries. Make sure the dependencies are next to the program.\n");
        return SetupResult::DynamicLibrariesNotFound;
    }
    if (!loadConfiguration()) {
        // Reached when the file is missing, unreadable or not wanted. A damaged file has been
        // moved aside by then, so the defaults are written under the usual name, and
        // saveConfiguration itself declines when no file is to be used.
        saveConfiguration();
    }

    interpreter = std::make_unique<Interpreter>();
    // Set before the State is made, because the State receives checkInterruptsOfState, which reads
    // this variable.
    runtimeCheckInterrupts = core.checkInterrupts;
    state = std::make_unique<State>(core.rdram, core.miInterruptRegister, &checkInterruptsOfState);
    interpreter->setState(state.get());

    appWindow = std::make_unique<ApplicationWindow>();
    // A host that already has a window passes it in together with its thread id. Otherwise the
    // renderer opens one of its own.
    if (core.window != nullptr) {
        appWindow->setup(core.window, this, threadId);
    } else {
        appWindow->setup("Prism", this);
    }
    appWindow->detectRefreshRate();

    // Resolved a second time, now that the settings file has been read.
    chosenGraphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);

    if (device == nullptr) {
        if (chosenGraphicsAPI == API::Metal) {
            std::fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
            return SetupResult::InvalidGraphicsAPI;
        }
        if (chosenGraphicsAPI != API::D3D12 && chosenGraphicsAPI != API::Vulkan) {
            std::fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
            return SetupResult::InvalidGraphicsAPI;
        }
        createDevice(chosenGraphicsAPI);
        // Only the Automatic setting may switch to the other interface. A user who named one gets
        // an error instead of a silent change.
        if (userConfig.graphicsAPI == API::Automatic && device == nullptr) {
            if (chosenGraphicsAPI == API::D3D12) {
                std::fprintf(stderr, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n");
                chosenGraphicsAPI = API::Vulkan;
            } else {
                std::fprintf(stderr, "Unable to initialize a Vulkan device. Falling back to D3D12.\n");
                chosenGraphicsAPI = API::D3D12;
            }
            // Destroys the first interface before the second is created, so the two never exist
            // side by side. If the second is not available on this platform, renderInterface stays
            // null and the check below reports GraphicsAPINotFound.
            renderInterface.reset();
            createDevice(chosenGraphicsAPI);
        }
    }
    if (renderInterface == nullptr) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsAPINotFound;
    }
    if (device == nullptr) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return SetupResult::GraphicsDeviceNotFound;
    }

    deviceDescription = device->getDescription();
    std::printf("Device Name: %s\n", deviceDescription.name.c_str());
    std::printf("Device Vendor: 0x%X\n", static_cast<uint32_t>(deviceDescription.vendor));
    std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(deviceDescription.driverVersion));

    const uint32_t vendor = static_cast<uint32_t>(deviceDescription.vendor);
    const uint64_t driver = deviceDescription.driverVersion;
    // Any setting but Disabled turns hardware resolve on. The exception is vendor 0x10DE under
    // D3D12, where Enabled still turns it on but Automatic does so only for drivers below a limit.
    // The test adds one first, so the highest version that passes is 0x200000000F19BD.
    bool hardwareResolve = userConfig.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    if (vendor == 0x10DE && chosenGraphicsAPI == API::D3D12) {
        hardwareResolve = userConfig.hardwareResolve == UserConfiguration::HardwareResolve::Enabled ||
                          (userConfig.hardwareResolve == UserConfiguration::HardwareResolve::Automatic &&
                           driver + 1 < 0x200000000F19BFull);
    }

    if (chosenGraphicsAPI == API::D3D12) {
        const std::string& name = deviceDescription.name;
        bool fallBack = false;
        // The driver limits for vendors 0x1002 and 0x8086 override even an explicit choice of
        // D3D12. The other conditions apply only when the interface was left on Automatic. For
        // 0x1002 this second case also needs a matching device name, an Automatic colour format
        // and a device that prefers HDR.
        if (vendor == 0x1002) {
            fallBack = driver < 0x1800142B080005ull ||
                       (userConfig.graphicsAPI == API::Automatic &&
                        (name.find("AMD Radeon RX 7") != std::string::npos ||
                         name.find("AMD Radeon(TM) RX 7") != std::string::npos) &&
                        userConfig.internalColorFormat == UserConfiguration::InternalColorFormat::Automatic &&
                        device->getCapabilities().preferHDR);
        } else if (vendor == 0x8086) {
            fallBack = driver < 0x1F000000650844ull;
        } else if (vendor == 0x10DE) {
            fallBack = userConfig.graphicsAPI == API::Automatic && driver <= 0x1E0000000E1D5Aull;
        }
        if (fallBack) {
            std::printf("Falling back to Vulkan due to device workaround.\n");
            // The assignment on the next line destroys the old interface, so the device made from
            // it has to go first.
            device.reset();
            renderInterface = createVulkanRenderInterface();
            if (renderInterface == nullptr) {
                std::fprintf(stderr, "Unable to initialize graphics API.\n");
                return SetupResult::GraphicsAPINotFound;
            }
            chosenGraphicsAPI = API::Vulkan;
            device = renderInterface->createDevice("");
            if (device == nullptr) {
                std::fprintf(stderr, "Unable to find compatible graphics device.\n");
                return SetupResult::GraphicsDeviceNotFound;
            }
            // Read again because the texture memory budget further down uses the video memory
            // reported here.
            deviceDescription = device->getDescription();
        }
    }

    // Taken after the fallback, so that it describes the device that is kept.
    const facet::RenderDeviceCapabilities& caps = device->getCapabilities();
    // This one decision goes to the sample count query, the shader library and the render target
    // manager. They have to agree, since pipelines are built for the colour format of the targets
    // they draw into.
    bool usesHDR = false;
    switch (userConfig.internalColorFormat) {
    case UserConfiguration::InternalColorFormat::High: usesHDR = true; break;
    case UserConfiguration::InternalColorFormat::Automatic: usesHDR = caps.preferHDR; break;
    default: usesHDR = false; break;
    }

    // Every pipeline made from here on is compiled as it is made, on the thread that makes it
    // (the set-up's, the uber-shader set's, the shader cache's), never at a frame's first use.
    if (device->compilePipelinesAtCreation(true)) {
        std::fprintf(stderr, "[prism] pipelines are compiled as they are made\n");
    }
    // Has to precede the shader library and the shader cache, because pipelines made before the
    // data is loaded cannot benefit from it. The result is ignored, as a missing cache only costs
    // compile time.
    loadPipelineCache();

    // Runs after the fallback, so the hook never receives a device that is about to be replaced.
    if (InitHook init = get_render_hook_init(); init != nullptr) {
        init(renderInterface.get(), device.get());
    }

    for (auto& uploader : bufferUploaders) {
        uploader = std::make_unique<BufferUploader>(device.get());
    }
    framebufferGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", facet::RenderCommandListType::DIRECT);
    textureDirectWorker =
        std::make_unique<RenderWorker>(device.get(), "Texture Direct", facet::RenderCommandListType::DIRECT);
    textureCopyWorker =
        std::make_unique<RenderWorker>(device.get(), "Texture Copy", facet::RenderCommandListType::COPY);
    workloadGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Workload Graphics", facet::RenderCommandListType::DIRECT);
    presentGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Present Graphics", facet::RenderCommandListType::DIRECT);

    facet::RenderSwapChainDesc& swapChainDesc = swapChainDescription;
    swapChainDesc.window = appWindow->windowHandle;
    swapChainDesc.format = facet::RenderFormat::B8G8R8A8_UNORM;
    // A displayBuffering of 1 asks for three textures and any other value for two.
    swapChainDesc.textureCount = userConfig.displayBuffering == 1 ? 3 : 2;
    swapChainDesc.presentWait = caps.presentWait;
    // The latency limit applies only where the device can wait for a present: 2 frames on Vulkan,
    // 1 on D3D12. Without that capability it stays 0.
    swapChainDesc.maxFrameLatency = caps.presentWait ? (chosenGraphicsAPI == API::Vulkan ? 2 : 1) : 0;
    swapChain = presentGraphicsWorker->commandQueue->createSwapChain(swapChainDesc);

    const uint32_t colorSamples = device->getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR));
    const uint32_t depthSamples = device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    // Sample counts are powers of two, so a count doubles as its own bit in the masks. If colour
    // and depth both support 1, 2 and 4 samples, the masks give 7, and a setting of 8 leaves 7 & 8
    // = 0. The setting itself is then changed, so the copy given to the queues below carries None
    // too.
    if ((colorSamples & depthSamples & userConfig.msaaSampleCount()) == 0) {
        userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    }
    const facet::RenderMultisampling multisampling =
        createMultisampling(userConfig.msaaSampleCount(), caps.sampleLocations);

    // The uber set's slot 0, which the game's first frame waits for, is compiled beside the
    // library's pipelines rather than after them: it is one long compile, they are many short ones.
    shaderLibrary = std::make_unique<ShaderLibrary>(usesHDR, hardwareResolve);
    shaderLibrary->setupSamplers(device.get());
    shaderCache = std::make_unique<ShaderCache>(ShaderCache::compileThreadsFor(threadsAvailable),
                                                ShaderCache::uberShaderThreadsFor(threadsAvailable));
    // Receives the library while its common pipelines are still to be made, so at this point only
    // the samplers are ready. They must therefore be set up before this call.
    shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                       multisampling);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  std::max(1u, threadsAvailable / 4), shaderLibrary.get());
    // A third is taken before doubling so that the product cannot overflow, and the budget never
    // falls below 512 MiB. A device with 6 GiB gets 4 GiB.
    textureCache->setReplacementMemoryBudget(
        std::max<uint64_t>(deviceDescription.dedicatedVideoMemory / 3 * 2, 0x20000000));
    textureRequests = std::make_unique<CacheTextureRequests>(*textureCache);
    inspectorTextures =
        std::make_unique<TextureCacheControls>(textureCache.get(), &textureRequests->registry.dumpedHashes);

    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue = std::make_unique<PresentQueue>();
    sharedResources = std::make_unique<SharedResources>();
    {
        std::lock_guard lock(sharedResources->configurationMutex);
        // The queues work from this copy, not from the Application's own settings. Marking it
        // changed and not yet applied makes the first configuration go the same way as a later one
        // from updateUserConfig.
        sharedResources->userConfig = userConfig;
        sharedResources->userConfigChanged = true;
        sharedResources->sizeDependentConfigChanged = false;
        sharedResources->userConfigApplied = false;
    }
    {
        std::lock_guard lock(sharedResources->configurationMutex);
        sharedResources->emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard lock(sharedResources->configurationMutex);
        sharedResources->enhancementConfig = enhancementConfig;
    }
    {
        std::lock_guard lock(sharedResources->configurationMutex);
        // The flag is raised only on a real difference from the stored size, and the stored size
        // is updated under the same lock, so a reader never sees the flag with old numbers.
        if (swapChain->getWidth() != sharedResources->swapChainWidth ||
            swapChain->getHeight() != sharedResources->swapChainHeight) {
            sharedResources->swapChainWidth = swapChain->getWidth();
            sharedResources->swapChainHeight = swapChain->getHeight();
            sharedResources->swapChainSizeChanged = true;
        }
    }
    {
        std::lock_guard lock(sharedResources->configurationMutex);
        sharedResources->displayRefreshRate = appWindow->getRefreshRate();
    }
    sharedResources->renderTargetManager->setMultisampling(multisampling);
    sharedResources->renderTargetManager->setHighPrecisionColor(usesHDR);

    WorkloadQueue::External workloadExternal;
    workloadExternal.device = device.get();
    workloadExternal.workloadGraphicsWorker = workloadGraphicsWorker.get();
    for (int i = 0; i < 3; i++) {
        // Uploaders 3 to 5 go to the workload queue, while 0 to 2 go to the State further down.
        // The two sides run on different threads and so do not share one.
        workloadExternal.bufferUploaders[i] = bufferUploaders[3 + i].get();
    }
    // Each queue needs the address of the other, which is why both are created before either is
    // set up. Here the present queue exists but has not been set up yet.
    workloadExternal.presentQueue = presentQueue.get();
    workloadExternal.sharedResources = sharedResources.get();
    workloadExternal.shaderCache = shaderCache.get();
    workloadExternal.textureCache = textureCache.get();
    workloadExternal.shaderLibrary = shaderLibrary.get();
    workloadExternal.graphicsAPI = static_cast<uint32_t>(chosenGraphicsAPI);
    workloadExternal.rdram = core.rdram;
    workloadExternal.rdramSize = state->rdramSize;
    workloadQueue->setup(workloadExternal);

    PresentQueue::External presentExternal;
    presentExternal.appWindow = appWindow.get();
    presentExternal.device = device.get();
    presentExternal.swapChain = swapChain.get();
    presentExternal.presentGraphicsWorker = presentGraphicsWorker.get();
    presentExternal.workloadQueue = workloadQueue.get();
    presentExternal.sharedResources = sharedResources.get();
    presentExternal.shaderLibrary = shaderLibrary.get();
    presentExternal.graphicsAPI = static_cast<uint32_t>(chosenGraphicsAPI);
    presentQueue->setup(presentExternal);

    DeviceContext context;
    context.application = this;
    context.applicationWindow = appWindow.get();
    context.interpreter = interpreter.get();
    context.device = device.get();
    context.swapChain = swapChain.get();
    context.worker = framebufferGraphicsWorker.get();
    context.shaderLibrary = shaderLibrary.get();
    for (int i = 0; i < 3; i++) {
        context.bufferUploaders[i] = bufferUploaders[i].get();
    }
    context.workloadQueue = workloadQueue.get();
    context.presentQueue = presentQueue.get();
    context.sharedResources = sharedResources.get();
    context.shaderCache = shaderCache.get();
    context.textureCache = textureCache.get();
    // The State gets the addresses of the Application's own settings, so these members must
    // outlive it. The queue threads use the guarded copies in sharedResources instead.
    context.emulatorConfig = &emulatorConfig;
    context.enhancementConfig = &enhancementConfig;
    context.userConfig = &userConfig;
    context.graphicsAPI = static_cast<uint32_t>(chosenGraphicsAPI);
    state->setupDevice(context);
    state->updateSampleCountLog2(multisampling.sampleCount);
    state->textureRequests = textureRequests.get();
    handOver.workloadQueue = workloadQueue.get();
    handOver.presentQueue = presentQueue.get();
    handOver.enhancementConfig = &enhancementConfig;
    handOver.state = state.get();
    immediateRenderer =
        std::make_unique<ImmediatePairRenderer>(device.get(), shaderLibrary.get(), framebufferGraphicsWorker.get());
    // The mutex lives in sharedResources, so the immediate renderer must be released before it, as
    // releaseGpuObjects does.
    immediateRenderer->sharedFramebufferMutex = &sharedResources->renderTargetMutex;
    state->immediateRendering = immediateRenderer.get();
    inspectorWindow = std::make_unique<InspectorWindow>();
    drawCallLibraryEditor = std::make_unique<DrawCallLibraryEditor>();
    handOver.inspector = &inspectorWindow->state;
    // The callback captures this, so the Application must stay at its address for as long as the
    // State exists. The inspector is drawn after the submission and takes its workload index from
    // the queue at that moment.
    state->handOver = [this](State& s) {
        handOver.submit(s);
        drawInspector();
    };
    return SetupResult::Success;
}

void Application::processDisplayLists(uint8_t* rdram, uint32_t startAddress, uint32_t endAddress, bool isDisplayList) {
    // While the inspector holds the game, the list is dropped but its interrupts are still raised,
    // since a game waiting for them would hang. The SP interrupt belongs to display lists alone,
    // so a raw RDP list raises only the DP one.
    if (state->inspectorPaused) {
        state->raiseDPInterrupt();
        if (isDisplayList) {
            state->raiseSPInterrupt();
        }
    } else if (isDisplayList) {
        displayListTimer.log();
        interpreter->processDisplayLists(startAddress, reinterpret_cast<const GBICommand*>(rdram + startAddress));
        state->raiseSPInterrupt();
    } else {
        // An end address of 0 means that no end was given and is passed on as null. It must not
        // become rdram + 0, which would be a valid pointer to the start of memory.
        interpreter->processRDPLists(startAddress, rdram + startAddress,
                                     endAddress != 0 ? rdram + endAddress : nullptr);
    }
    saveConfigurationOnceApplied();
}

Application::TaskMicrocode Application::processTask(uint8_t* rdram, uint32_t ucodeAddress, uint32_t ucodeDataAddress,
                                                    uint32_t displayList) {
    // Segments, matrices, lights and modes last for one task; the microcode is the task's own.
    state->rsp->reset();
    // The interpreter's own masking of the microcode addresses.
    const uint64_t pair = uint64_t(ucodeAddress & 0xFFFFF8u) << 32 | (ucodeDataAddress & 0xFFFFF8u);
    // An unknown microcode is reported as NewlyUnknown once and as Unknown from then on, so a
    // caller can react to the first sighting alone.
    TaskMicrocode found = TaskMicrocode::Known;
    // The key holds both masked addresses, code in the upper half and data in the lower. The mask
    // keeps 24 bits and clears the lowest three: 0x80123457 and 0x8000ABCF become 0x123450 and
    // 0x00ABC8, giving 0x001234500000ABC8. Different aliases of the same memory therefore share
    // one entry.
    if (unknownMicrocodes.count(pair) != 0) {
        // Where a new lookup of these addresses would leave the interpreter, without the lookup
        // and its report: no GBI, so the list interprets nothing.
        interpreter->hleGBI = nullptr;
        interpreter->lastUCodeAddress = uint32_t(pair >> 32);
        interpreter->lastUCodeDataAddress = uint32_t(pair);
        found = TaskMicrocode::Unknown;
    } else {
        interpreter->loadUCodeGBI(ucodeAddress, ucodeDataAddress, true);
        if (interpreter->hleGBI == nullptr) {
            unknownMicrocodes.insert(pair);
            found = TaskMicrocode::NewlyUnknown;
        }
    }
    // Runs for an unknown microcode too. Nothing is interpreted then, but the SP interrupt is
    // still raised and the game can go on.
    processDisplayLists(rdram, displayList, 0, true);
    return found;
}

// Draws a single-colour frame through the ordinary RDP path, so it reaches the queues like a
// game's own. Scissor and rectangle are in quarter pixels: 1280 / 4 by 960 / 4 is 320 by 240,
// matching the image width of 320. The colour image must be set before the fill, and fullSync
// closes the frame.
void Application::drawPlaceholderFrame(uint32_t framebuffer, uint32_t fillColor) {
    state->startDisplayListTimer();
    state->rdp->setColorImage(0, 2, 320, framebuffer);
    state->rdp->setOtherMode(3u << 20, 0); // fill cycle
    state->rdp->setScissor(0, 0, 0, 1280, 960);
    state->rdp->setFillColor(fillColor);
    state->rdp->fillRect(0, 0, 1280, 960);
    state->fullSync();
    state->endDisplayListTimer();
}

// The interpreter is created in setup, so this must be called after it. Only the pointer is
// stored, so the database has to outlive its use by the interpreter.
void Application::setMicrocodeDatabase(const GBIDatabase* database) { interpreter->gbiManager.database = database; }

// Waits until the queues have taken the new settings before writing them to disk. If they have
// not, configurationChanged stays set and a later call tries again. The flag is copied under the
// lock and the file written outside it, so that disk access does not hold up the threads.
void Application::saveConfigurationOnceApplied() {
    if (state->configurationChanged) {
        bool applied = false;
        {
            std::lock_guard lock(sharedResources->configurationMutex);
            applied = sharedResources->userConfigApplied;
        }
        if (applied) {
            saveConfiguration();
            state->configurationChanged = false;
        }
    }
}

void Application::updateScreen(bool overlayFrame) {
    appWindow->installSdlEventFilter();
    // Checked once per process, on the first update at which the present queue exists, because the
    // inspector is stored in that queue.
    static bool inspectorChecked = false;
    if (!inspectorChecked && presentQueue != nullptr) {
        inspectorChecked = true;
        if (platform::env_defined("HSK_INSPECTOR")) {
            // Must come first, since toggleDebugAction refuses to open the inspector outside
            // developer mode.
            userConfig.developerMode = true;
            toggleDebugAction(0);
            std::fprintf(stderr, "[hsk][inspector] auto-opened (developer mode forced)\n");
        }
    }
    screenUpdateTimer.log();
    // A register the host did not supply reads as 0. The masks below keep only the bits in use, so
    // an origin of 0x80200280 becomes 0x200280.
    auto reg = [this](int i) { return core.viRegisters[i] != nullptr ? *core.viRegisters[i] : 0u; };
    VI vi;
    vi.status = reg(0);
    vi.origin = reg(1) & 0xFFFFFF;
    vi.width = reg(2) & 0xFFF;
    vi.intr = reg(3) & 0x3FF;
    vi.current = reg(4) & 0x3FF;
    vi.burst = reg(5);
    vi.vSync = reg(6) & 0x3FF;
    vi.hSync = reg(7);
    vi.leap = reg(8);
    vi.hStart = reg(9);
    vi.vStart = reg(10);
    vi.vBurst = reg(11);
    vi.xScale = reg(12);
    vi.yScale = reg(13);
    // While paused no frame is finished, so the window is drawn here to stay live.
    if (state->inspectorPaused) {
        drawInspector();
    }
    // The second call, with its last argument true, is made only when the first returned false,
    // the caller asked for an overlay frame and the inspector is not paused.
    if (!handOver.updateScreen(vi, state->rdram, state->rdramSize, false) && overlayFrame && !state->inspectorPaused) {
        handOver.updateScreen(vi, state->rdram, state->rdramSize, true);
    }
    // Before a game runs no display list arrives, so settings changed then are saved here.
    saveConfigurationOnceApplied();
}

void Application::drawInspector() {
    if (!userConfig.developerMode || inspectorWindow == nullptr || presentQueue == nullptr) {
        return;
    }
    // The context is rebuilt for every draw and holds addresses of live objects, so it is valid
    // for this one call and should not be kept.
    InspectorWindowContext c;
    c.presentQueue = presentQueue.get();
    c.inspectorJustOpened = &inspectorOpened;
    c.updateMultisampling = [this] { updateMultisampling(); };
    c.device = device.get();
    c.swapChain = swapChain.get();
    c.window = appWindow.get();
    c.shaderLibrary = shaderLibrary.get();
    c.shaderCache = shaderCache.get();
    c.workloadQueue = workloadQueue.get();
    c.sharedResources = sharedResources.get();
    c.textureDumpFolder = &state->textureDumpFolder;
    c.textures = inspectorTextures.get();
    c.userConfig = &userConfig;
    c.emulatorConfig = &emulatorConfig;
    c.enhancementConfig = &enhancementConfig;
    c.currentWorkloadIndex = workloadQueue->lastWorkloadIndex();
    c.vi = &handOver.lastVI;
    c.framebufferManager = state->framebufferManager.get();
    c.graphicsAPI = static_cast<uint32_t>(chosenGraphicsAPI);
    c.userConfigChanged = &state->configurationChanged;
    c.displayListApiTimer = &displayListTimer;
    c.displayListCpuTimer = &state->timers[0];
    c.screenUpdateApiTimer = &screenUpdateTimer;
    c.viChangedTimer = &state->timers[2];
    c.screenUpdateCpuTimer = &state->timers[1];
    c.drawCallLibraryEditor = drawCallLibraryEditor.get();
    inspectorWindow->draw(c);
    // The window keeps its own pause flag. Copying it back after the draw is what makes
    // processDisplayLists and updateScreen notice a pause or resume.
    state->inspectorPaused = inspectorWindow->state.paused;
}

// Replaces the shared copy in one step under the lock. Clearing userConfigApplied makes
// saveConfigurationOnceApplied hold back the file until the new settings have been taken up.
void Application::updateUserConfig(bool sizeDependentChange) {
    std::lock_guard lock(sharedResources->configurationMutex);
    sharedResources->userConfig = userConfig;
    sharedResources->userConfigChanged = true;
    sharedResources->sizeDependentConfigChanged = sizeDependentChange;
    sharedResources->userConfigApplied = false;
}

// Unlike the user settings, this raises no changed flag, so a reader has to look at the copy
// itself to see a difference.
void Application::updateEnhancementConfig() {
    std::lock_guard lock(sharedResources->configurationMutex);
    sharedResources->enhancementConfig = enhancementConfig;
}

void Application::updateMultisampling() {
    // Past this point sample locations are known to be supported, which is why createMultisampling
    // is given true below.
    if (!device->getCapabilities().sampleLocations) {
        return;
    }
    // Waits for the last workload and present handed over, then for both queues and the shader
    // compiler to go idle. Without this, pipelines and targets could be destroyed while a thread
    // still uses them.
    workloadQueue->waitForWorkloadId(handOver.workloadCounter);
    presentQueue->waitForPresentId(handOver.presentCounter);
    workloadQueue->waitForIdle();
    presentQueue->waitForIdle();
    shaderCache->waitForIdle();
    shaderCache->destroyShaders();
    const facet::RenderMultisampling multisampling = createMultisampling(userConfig.msaaSampleCount(), true);
    // Same order as in setup: the library's multisampling shaders first, then the cache with the
    // same description. The samplers and common shaders are left as they are.
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                       multisampling);
    sharedResources->presentCounters[0].state = 1;
    sharedResources->presentCounters[1].state = 1;
    // Existing targets have the old sample count and would not match the new pipelines, so all are
    // dropped before the manager learns the new one.
    sharedResources->renderTargetManager->destroyAll();
    sharedResources->renderTargetManager->setMultisampling(multisampling);
    // The queues are idle: the draws recorded from here on carry the new count in their flags.
    state->updateSampleCountLog2(multisampling.sampleCount);
    workloadQueue->releaseTargets();
    // Blocks until the new uber shaders are built, so that drawing does not resume without them.
    shaderCache->getUberShaderSet()->waitForBuild();
}

void Application::setFullScreen(bool fullScreen) { appWindow->setFullScreen(fullScreen); }

void Application::toggleDebugAction(uint32_t action) {
    switch (action) {
    case 0: {
        if (!userConfig.developerMode) {
            std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
            break;
        }
        // Events and the F4 check look at the inspector under this mutex, so it must be held while
        // the inspector is created or destroyed. The braces of the case release it at the break.
        std::lock_guard lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector != nullptr) {
            presentQueue->inspector.reset();
        } else {
            presentQueue->inspector = std::make_unique<Inspector>(
                device.get(), swapChain.get(), static_cast<uint32_t>(chosenGraphicsAPI), appWindow->sdlWindow);
            if (!paths.isEmpty()) {
                presentQueue->inspector->setIniPath(paths.imguiIniPath.string());
            }
            inspectorOpened = true;
        }
        break;
    }
    // An atomic flip between 0 and 1, since the switch belongs to a queue that runs on its own
    // thread.
    case 1: workloadQueue->debugSwitch.fetch_xor(1); break;
    case 2: presentQueue->forceScratch.fetch_xor(1); break;
    case 3: textureCache->textureMap.replacementMapEnabled = !textureCache->textureMap.replacementMapEnabled; break;
    default: break;
    }
}

// The full shutdown. endAtExit alone stops the threads and saves the pipeline cache but leaves the
// GPU objects in place.
void Application::end() {
    endAtExit();
    releaseGpuObjects();
}

void Application::endAtExit() {
    releaseThreads();
    // Needs the device, so it has to come before releaseGpuObjects. The hook below likewise runs
    // while the device still exists.
    savePipelineCache();
    if (DeinitHook deinit = get_render_hook_deinit(); deinit != nullptr) {
        deinit();
    }
    FileDialog::uninitialize();
}

// Returns true only if a file was read and parsed. On false, setup writes a new file from the
// current settings.
bool Application::loadConfiguration() {
    if (!appConfig.useConfigurationFile || paths.isEmpty()) {
        return false;
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(paths.userConfigPath, ec);
    std::ifstream in(paths.userConfigPath, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    bool ok = false;
    if (!ec && size > MaximumConfigurationFileBytes) {
        std::fprintf(stderr, "JSON parsing error: %s is larger than %ju bytes\n", paths.userConfigPath.string().c_str(),
                     MaximumConfigurationFileBytes);
        // An oversized file is never parsed. It goes the same way as a damaged one: defaults in
        // memory, and the file moved aside below.
        userConfig = UserConfiguration();
    } else {
        ok = readUserConfiguration(userConfig, in);
    }
    // Closed before the rename below, because Windows refuses to rename a file that is still open
    // this way.
    in.close();
    userConfig.validate();
    if (!ok) {
        // The file is the user's: a copy that cannot be read is kept beside it, not overwritten
        // by the defaults that set-up writes next.
        for (int n = 0; n < 1000; n++) {
            // Takes the first free name: prism.json.unreadable, then prism.json.unreadable1 and so
            // on, so earlier copies are not overwritten. The loop ends after one rename attempt.
            std::filesystem::path aside = paths.userConfigPath;
            aside += n == 0 ? ".unreadable" : ".unreadable" + std::to_string(n);
            if (!std::filesystem::exists(aside, ec)) {
                std::filesystem::rename(paths.userConfigPath, aside, ec);
                if (!ec) {
                    std::fprintf(stderr, "The renderer settings were kept as %s.\n", aside.string().c_str());
                }
                break;
            }
        }
    }
    return ok;
}

bool Application::saveConfiguration() {
    if (!appConfig.useConfigurationFile || paths.isEmpty() || !paths.createAppDataDirectory()) {
        return false;
    }
    // The text is built in memory first, so a failure to produce it leaves the existing file
    // untouched.
    std::ostringstream out;
    if (!writeUserConfiguration(userConfig, out)) {
        return false;
    }
    const std::string text = out.str();
    return platform::write_file_with_backup(paths.userConfigPath, text.data(), text.size());
}

// Before set-up there is no shader cache and the answer is true, so this alone does not tell that
// the renderer has started.
bool Application::pipelinesReady() const {
    return shaderCache == nullptr || shaderCache->getUberShaderSet() == nullptr ||
           shaderCache->getUberShaderSet()->buildFinished();
}

bool Application::loadPipelineCache() {
    const std::filesystem::path& path = appConfig.pipelineCachePath;
    if (path.empty() || device == nullptr) {
        return false;
    }
    // A driver's own cache may be large; one past this is not taken (and is written anew).
    constexpr uint64_t MaxBytes = 64ull << 20;
    // Reading up to one byte past the limit separates a file of exactly 67108864 bytes, which is
    // accepted, from a larger one, which the size test below drops.
    const platform::FileContents file = platform::read_file_capped(path, MaxBytes + 1);
    if (file.status != platform::ReadStatus::Read) {
        std::fprintf(stderr, "[prism] pipeline cache: none yet at %s%s%s\n", path.string().c_str(),
                     file.error.empty() ? "" : ": ", file.error.c_str());
        return false;
    }
    const bool taken = file.size <= MaxBytes && device->setPipelineCacheData(file.bytes);
    std::fprintf(stderr, "[prism] pipeline cache: %llu bytes %s %s\n", static_cast<unsigned long long>(file.size),
                 taken ? "read from" : "dropped (too large, or another driver's or device's) from",
                 path.string().c_str());
    return taken;
}

bool Application::savePipelineCache() {
    const std::filesystem::path& path = appConfig.pipelineCachePath;
    if (path.empty() || device == nullptr) {
        return false;
    }
    const std::vector<uint8_t> data = device->getPipelineCacheData();
    // With no data from the driver, a cache file written earlier is kept instead of being replaced
    // by an empty one.
    if (data.empty()) {
        return false;
    }
    std::error_code ec;
    // The error is not checked here, because a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(path.parent_path(), ec);
    const bool written = platform::write_file_replacing(path, data.data(), data.size());
    if (written) {
        std::fprintf(stderr, "[prism] pipeline cache: %zu bytes written to %s\n", data.size(), path.string().c_str());
    } else {
        std::fprintf(stderr, "[prism] pipeline cache: %s cannot be written: %s\n", path.string().c_str(),
                     platform::last_write_error().c_str());
    }
    return written;
}

bool Application::usesWindowMessageFilter() { return userConfig.developerMode; }

// Serves both input routes: a non-null event is an SDL event, and null means a raw window message.
// The inspector pointer is tested under the lock, since toggleDebugAction can remove it at any
// time. While a file dialog is open nothing is taken.
bool Application::handledByInspector(SDL_Event* event, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!userConfig.developerMode || presentQueue == nullptr || state == nullptr || FileDialog::isOpen()) {
        return false;
    }
    std::lock_guard lock(presentQueue->inspectorMutex);
    if (presentQueue->inspector == nullptr) {
        return false;
    }
    return event != nullptr ? presentQueue->inspector->handleSdlEvent(event)
                            : presentQueue->inspector->handleWindowMessage(message, wParam, lParam);
}

bool Application::debuggerTakesF4() {
    if (!userConfig.developerMode || presentQueue == nullptr || inspectorWindow == nullptr) {
        return false;
    }
    std::lock_guard lock(presentQueue->inspectorMutex);
    return presentQueue->inspector != nullptr && inspectorWindow->debuggerTabOpen;
}

bool Application::windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) {
    return handledByInspector(nullptr, message, wParam, lParam);
}

bool Application::sdlEventFilter(SDL_Event* event) {
    // The inspector sees the event first, so a key it takes does not also trigger a shortcut. Its
    // mutex is released again on return, which lets toggleDebugAction(0) lock it below.
    if (handledByInspector(event, 0, 0, 0)) {
        return true;
    }
    // Returning true marks the event as consumed. The four keys are consumed even when their
    // action is refused, and their key-up events pass through.
    if (event->type == SDL_KEYDOWN) {
        switch (event->key.keysym.scancode) {
        case SDL_SCANCODE_F1: toggleDebugAction(0); return true;
        case SDL_SCANCODE_F2: toggleDebugAction(1); return true;
        case SDL_SCANCODE_F3: toggleDebugAction(2); return true;
        case SDL_SCANCODE_F4:
            // With the Debugger tab open, F4 is the inspector's pause key and nothing else.
            if (!debuggerTakesF4()) toggleDebugAction(3);
            return true;
        default: break;
        }
    }
    return false;
}

} // namespace Prism
