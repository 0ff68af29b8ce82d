/*
 * Drives a whole Application in the test process, from construction through set-up, frames, debug
 * actions and tear-down, and checks its members directly. The fixture owns the memory and
 * registers the application is given, so a test plays the console: it writes registers or issues
 * drawing state, calls the application, then looks at what came back. One SDL window serves the
 * whole suite, while the application, its folder and the registers are new for each test. An
 * application that was set up must be ended before the fixture goes, since it works through
 * pointers into it. A few plain tests cover path, limit and refresh rate rules that need no
 * device.
 */
#include "prism/application.hpp"
#include "prism/buffer_uploader.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_hooks.hpp"
#include "prism/workload_queue.hpp"
#include "textures/cache_texture_requests.hpp"
#include "textures/texture_cache.hpp"
#include "zarn_test/test_video.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace Prism;
namespace fs = std::filesystem;

namespace {

// Linux lists one directory per thread of the process under /proc/self/task, so counting the
// entries counts threads the drivers and libraries started too. Answers 0 when the folder cannot
// be opened.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            // The comparison adds 1 or 0; it skips the "." and ".." entries.
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

// The test process's folders, removed with everything in them when the process ends, whether its
// tests passed or not.
struct TestFolders {
    // The process id keeps two test binaries running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("prism_app_test_" + std::to_string(getpid()));
    ~TestFolders() {
        // The error_code overload reports failure instead of throwing, and an exception leaving a
        // destructor would terminate the process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};
TestFolders testFolders;

// Deletes before creating, so a name used again starts empty, as "api" is for every case of
// GraphicsAPIChoices. These overloads throw on failure, which fails the test at once.
fs::path freshFolder(const char* name) {
    const fs::path p = testFolders.root / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty expected text
// also catches a missing file.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The render hooks are lambdas without captures, so what they see has to be recorded in globals.
// SetupAndEnd zeroes the counters itself before using them.
int initCalls = 0;
int deinitCalls = 0;
facet::RenderDevice* initDevice = nullptr;

// Shares one window across the suite and gives every test fresh, zeroed RDRAM and registers. The
// application is a local of the test body, so it is destroyed before these members are.
class ApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application's own interface runs with the validation layer, which reports to
        // standard output.
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        // A failed ASSERT returns from this function, so no window is created without video.
        ASSERT_EQ(zarn_test::initTestVideo(), 0) << SDL_GetError();
        window = SDL_CreateWindow("Prism test", 0, 0, 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    // The window has to go before SDL_Quit shuts the video system down. The layer variable is
    // removed so that Vulkan instances created later in the process do not load the layer.
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window);
        SDL_Quit();
        unsetenv("VK_INSTANCE_LAYERS");
    }

    // Builds an application that has not been set up, so a test can still change userConfig before
    // calling setup. The core receives pointers, not copies: the application raises interrupts in
    // miInterrupt, and values a test stores in vi are what it sees. Passing a null window makes
    // set-up create one of its own.
    std::unique_ptr<Application> makeApp(bool configurationFile, const fs::path& folder, void* win = window) {
        Application::Core core;
        core.window = win;
        core.rdram = rdram.data();
        core.miInterruptRegister = &miInterrupt;
        for (int i = 0; i < 14; i++) {
            core.viRegisters[i] = &vi[i];
        }
        ApplicationConfiguration config;
        config.appDataPath = folder;
        // Keeps the configuration file inside the test's folder instead of the user's own data
        // folder.
        config.useDefaultAppDataPath = false;
        config.useConfigurationFile = configurationFile;
        return std::make_unique<Application>(core, config);
    }

    static SDL_Window* window;
    // 64 KiB is enough for the eight images SetupAndEnd draws: the last starts at 0x4800 and takes
    // 0x600 bytes, ending at 0x4E00.
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x10000);
    uint32_t miInterrupt = 0;
    uint32_t vi[14] = {};
};

SDL_Window* ApplicationTest::window = nullptr;

} // namespace

TEST(ApplicationPaths, Derived) {
    ApplicationPaths p;
    EXPECT_TRUE(p.isEmpty());
    p.setAppDataPath("/data/prism");
    EXPECT_EQ(p.userConfigPath, fs::path("/data/prism/prism.json"));
    EXPECT_EQ(p.imguiIniPath, fs::path("/data/prism/prism-imgui.ini"));
    EXPECT_EQ(p.gamesPath, fs::path("/data/prism/games"));
    EXPECT_EQ(p.logPath, fs::path("/data/prism/prism.log"));
    // Sizes of 0 and 1000 bytes still give 512 MiB, so a device reporting little or no memory gets
    // a usable pool. Above that the answer stays below the input: 600 MiB gives 512 MiB and 3 GiB
    // gives 2 GiB.
    EXPECT_EQ(Application::texturePoolLimitFor(600ull << 20), 512ull << 20);
    EXPECT_EQ(Application::texturePoolLimitFor(3ull << 30), 2ull << 30);
    EXPECT_EQ(Application::texturePoolLimitFor(0), 512ull << 20);
    EXPECT_EQ(Application::texturePoolLimitFor(1000), 512ull << 20);
}

// Follows one application through its whole life. The order matters: the hooks are in place before
// setup, the thread count is taken before the application exists, and the hooks are cleared once
// it is gone.
TEST_F(ApplicationTest, SetupAndEnd) {
    set_render_hooks(
        [](facet::RenderInterface*, facet::RenderDevice* device) {
            initCalls++;
            initDevice = device;
        },
        nullptr, [] { deinitCalls++; });
    initCalls = deinitCalls = 0;
    const int threadsBefore = threadCount();
    const fs::path folder = freshFolder("setup");
    auto app = makeApp(false, folder);
    EXPECT_TRUE(fs::is_directory(folder));
    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA8X; // lavapipe has no 8 samples

    testing::internal::CaptureStderr();
    // Standard output is captured apart from standard error because both the device description
    // and the validation layer's reports arrive there. The text is kept in out, and what end
    // prints is added to it before the search for validation messages.
    testing::internal::CaptureStdout();
    const Application::SetupResult result = app->setup(0);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, Application::SetupResult::Success) << err;

    EXPECT_NE(out.find("Device Name: "), std::string::npos) << out;
    EXPECT_NE(out.find("Device Vendor: 0x"), std::string::npos);
    EXPECT_NE(out.find("Driver Version: 0x"), std::string::npos);
    EXPECT_EQ(app->chosenGraphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_FALSE(fs::exists(folder / "prism.json")); // the file is switched off

    EXPECT_EQ(initCalls, 1);
    EXPECT_EQ(initDevice, app->device.get());
    ASSERT_NE(app->swapChain, nullptr);
    EXPECT_EQ(app->swapChainDescription.textureCount, 2u);
    // A Vulkan swap chain may hold more images than were asked for, so the real count is only
    // bounded from below.
    EXPECT_GE(app->swapChain->getTextureCount(), 2u);
    EXPECT_EQ(app->swapChainDescription.window, static_cast<void*>(window));
    EXPECT_EQ(app->sharedResources->swapChainWidth, app->swapChain->getWidth());
    EXPECT_EQ(app->sharedResources->swapChainHeight, app->swapChain->getHeight());
    EXPECT_EQ(app->sharedResources->displayRefreshRate, app->appWindow->getRefreshRate());
    EXPECT_NE(app->textureCache, nullptr);
    // The display-list side requests its textures from that cache.
    ASSERT_NE(app->textureRequests, nullptr);
    EXPECT_EQ(app->state->textureRequests, app->textureRequests.get());
    EXPECT_EQ(&app->textureRequests->cache, app->textureCache.get());
    EXPECT_NE(app->shaderCache, nullptr);
    EXPECT_EQ(app->framebufferGraphicsWorker->name, "Framebuffer Graphics");
    EXPECT_EQ(app->presentGraphicsWorker->name, "Present Graphics");
    EXPECT_EQ(app->textureCopyWorker->name, "Texture Copy");
    // The configured antialiasing could not be sampled, so it was turned off.
    EXPECT_EQ(app->userConfig.antialiasing, UserConfiguration::Antialiasing::None);
    EXPECT_EQ(app->sharedResources->userConfig.antialiasing, UserConfiguration::Antialiasing::None);
    // The shared copy is flagged as changed, but the size-dependent flag stays down until
    // updateUserConfig(true) raises it below.
    EXPECT_TRUE(app->sharedResources->userConfigChanged);
    EXPECT_FALSE(app->sharedResources->sizeDependentConfigChanged);
    // The application owns one array of uploaders and divides it: entry 2 is the interpreter
    // state's third, and entry 3 is the workload queue's first.
    EXPECT_EQ(app->state->deviceContext.bufferUploaders[2], app->bufferUploaders[2].get());
    EXPECT_EQ(app->workloadQueue->ext.bufferUploaders[0], app->bufferUploaders[3].get());
    // Six "Prism Buffer" threads and the three queue threads run.
    EXPECT_GE(threadCount() - threadsBefore, 9);

    // Display lists raise the SP interrupt; configuration copies reach the shared record.
    app->processDisplayLists(rdram.data(), 0x100, 0, true);
    EXPECT_EQ(miInterrupt & 0x01u, 0x01u);
    app->userConfig.refreshRateTarget = 144;
    // The argument is what marks the change as size-dependent; the flag was still false after
    // set-up.
    app->updateUserConfig(true);
    EXPECT_EQ(app->sharedResources->userConfig.refreshRateTarget, 144);
    EXPECT_TRUE(app->sharedResources->sizeDependentConfigChanged);
    app->updateScreen();

    // Display lists are interpreted while the workload and present threads draw the frames
    // before them: each side has framebuffer records of its own, so neither searches a map the
    // other is inserting into (the thread sanitizer build runs this test).
    ASSERT_NE(app->sharedResources->framebufferManager, app->state->framebufferManager.get());
    // From here the test calls the RDP state directly instead of encoding commands in RDRAM.
    State& state = *app->state;
    state.rdp->setOtherMode(3u << 20, 0);
    // Scissor and rectangle coordinates are in quarter pixels: 128 / 4 = 32 wide and 96 / 4 = 24
    // high, the whole image.
    state.rdp->setScissor(0, 0, 0, 128, 96);
    uint32_t address = 0;
    for (uint32_t frame = 0; frame < 8; frame++) {
        // An image takes 32 x 24 x 2 = 1536 bytes and the step is 2048, so no two frames overlap.
        // A new address each time makes both sides insert a new framebuffer record per frame,
        // which is the access this loop exercises.
        address = 0x1000 + frame * 0x800; // a new 32 x 24 16-bit image every frame
        state.rdp->setColorImage(0, 2, 32, address);
        // The fill colour is a 32-bit word covering two 16-bit pixels, so the same value is given
        // twice.
        state.rdp->setFillColor(0xF801F801);
        state.rdp->fillRect(0, 0, 128, 96);
        state.fullSync();
        // The address put in the registers is one row into the image, 32 pixels x 2 bytes = 64, so
        // it has to be matched to a framebuffer that starts earlier.
        const uint32_t shown[14] = {0x3002, address + 64, 32,         0, 0,     0,    0, 0,
                                    0,      0x006C02EC,   0x002501FF, 0, 0x200, 0x400};
        // The core points at vi, so the registers must be filled before updateScreen looks at
        // them.
        std::copy(std::begin(shown), std::end(shown), vi);
        app->updateScreen();
    }
    // Frames are drawn on another thread, so the last one handed over must be finished before its
    // record can be expected in the workload side's map.
    app->workloadQueue->waitForWorkloadId(app->handOver.workloadCounter);
    EXPECT_NE(app->state->framebufferManager->find(address), nullptr);
    {
        // The workload side's map is shared with running threads and needs the mutex. The
        // interpreter's map above is read without it because display lists are interpreted on this
        // thread.
        std::lock_guard lock(app->sharedResources->renderTargetMutex);
        EXPECT_NE(app->sharedResources->framebufferManager->find(address), nullptr) << "the workload side's own record";
    }

    // Captures the tear-down as well, since the layer reports objects that are still alive when
    // their device is destroyed.
    testing::internal::CaptureStdout();
    app->end();
    out += testing::internal::GetCapturedStdout();
    EXPECT_EQ(deinitCalls, 1);
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->renderInterface, nullptr);
    // The thread sanitizer starts a thread of its own along the way.
#ifdef __SANITIZE_THREAD__
    EXPECT_LE(threadCount(), threadsBefore + 1);
#else
    // Equality, not a bound: every thread started since the count was taken must have ended by the
    // time end returns.
    EXPECT_EQ(threadCount(), threadsBefore);
#endif
    EXPECT_EQ(out.find("Validation"), std::string::npos) << out;
    app.reset();
    // The hooks belong to the process, not to an application, so leaving them set would have later
    // tests call them.
    set_render_hooks(nullptr, nullptr, nullptr);
}

// Covers the two choices SetupAndEnd leaves out: no window supplied, and displayBuffering at 1,
// which asks for three images instead of two.
TEST_F(ApplicationTest, TripleBufferingAndOwnWindow) {
    auto app = makeApp(false, freshFolder("own"), nullptr);
    app->userConfig.displayBuffering = 1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(app->appWindow->sdlWindow, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(app->appWindow->sdlWindow), "Prism");
    EXPECT_EQ(app->swapChainDescription.textureCount, 3u);
    EXPECT_GE(app->swapChain->getTextureCount(), 3u);
    // The pointer is copied out because appWindow is gone after the reset. The window is destroyed
    // last, once the swap chain made for it no longer exists.
    SDL_Window* own = app->appWindow->sdlWindow;
    app->end();
    app.reset();
    SDL_DestroyWindow(own);
}

// Each case must fail with its own result and message and leave no render interface behind. The
// cast produces a value that no enumerator has, as a bad configuration could.
TEST_F(ApplicationTest, GraphicsAPIChoices) {
    struct Case {
        UserConfiguration::GraphicsAPI configured;
        Application::SetupResult result;
        const char* message;
    } cases[] = {
        {UserConfiguration::GraphicsAPI::Metal, Application::SetupResult::InvalidGraphicsAPI,
         "Metal is not supported on this platform. Please select a different Graphics API.\n"},
        {static_cast<UserConfiguration::GraphicsAPI>(9), Application::SetupResult::InvalidGraphicsAPI,
         "Unknown Graphics API specified in configuration.\n"},
        // Direct3D 12 chosen explicitly: no fall-back.
        {UserConfiguration::GraphicsAPI::D3D12, Application::SetupResult::GraphicsAPINotFound,
         "Unable to initialize graphics API.\n"},
    };
    for (const Case& c : cases) {
        auto app = makeApp(false, freshFolder("api"));
        app->userConfig.graphicsAPI = c.configured;
        testing::internal::CaptureStderr();
        EXPECT_EQ(app->setup(0), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        // Searches rather than compares, so other text on standard error does not fail the case.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(app->renderInterface, nullptr);
    }
}

// Runs the actions first by number, then by key. The inspector depends on developer mode at the
// moment of the toggle, so switching it on after set-up is enough for it, though not for the
// window's event filter.
TEST_F(ApplicationTest, DebugActions) {
    auto app = makeApp(false, freshFolder("debug"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStderr();

    EXPECT_FALSE(app->usesWindowMessageFilter());
    testing::internal::CaptureStdout();
    app->toggleDebugAction(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    // Developer mode off at set-up: the window attached no SDL window and installs no filter.
    app->updateScreen();
    EXPECT_FALSE(app->appWindow->sdlFilterInstalled);

    app->userConfig.developerMode = true;
    app->toggleDebugAction(0);
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    EXPECT_TRUE(app->inspectorOpened);
    // ImGui stores this pointer without copying the text, so the string behind it must outlive the
    // context. The check compares the contents.
    EXPECT_STREQ(ImGui::GetIO().IniFilename, app->paths.imguiIniPath.string().c_str());
    app->toggleDebugAction(0);
    EXPECT_EQ(app->presentQueue->inspector, nullptr);

    app->toggleDebugAction(2);
    EXPECT_EQ(app->presentQueue->forceScratch.load(), 1);
    // Read before the toggle, so the test holds whichever way replacements start out.
    const bool replacements = app->textureCache->textureMap.replacementMapEnabled;
    app->toggleDebugAction(3);
    EXPECT_NE(app->textureCache->textureMap.replacementMapEnabled.load(), replacements);

    // F-keys arriving through the SDL filter run the actions and are consumed; others pass.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F3;
    // F3 runs action 2, which puts the scratch setting back from 1 to 0. Here true means consumed,
    // the reverse of SDL's own filter result, where 0 drops the event and 1 lets it through.
    EXPECT_TRUE(app->sdlEventFilter(&key));
    EXPECT_EQ(app->presentQueue->forceScratch.load(), 0);
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_FALSE(app->sdlEventFilter(&key));
    app->end();
}

// Developer mode is on before set-up here, which is what makes the window attach and install its
// filter. The filter is fetched back from SDL and called as SDL would call it.
TEST_F(ApplicationTest, WindowFilterWithDeveloperMode) {
    auto app = makeApp(false, freshFolder("filter"));
    app->userConfig.developerMode = true;
    testing::internal::CaptureStderr();
    ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(app->appWindow->sdlWindow, nullptr);
    app->updateScreen();
    ASSERT_TRUE(app->appWindow->sdlFilterInstalled);
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_TRUE);
    // SDL keeps this raw pointer, so the window has to remove its filter before it is destroyed,
    // as the end of the test checks.
    EXPECT_EQ(userdata, app->appWindow.get());

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F1;
    EXPECT_EQ(filter(userdata, &key), 0); // consumed: the inspector opened
    EXPECT_NE(app->presentQueue->inspector, nullptr);
    key.key.keysym.scancode = SDL_SCANCODE_B;
    EXPECT_EQ(filter(userdata, &key), 1);

    app->end();
    app.reset();
    // The window's filter goes with it.
    filter = nullptr;
    EXPECT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_FALSE);
}

// Rates one below 60, 120 and 240 are raised to them, while 143 stays as it is. A window that has
// recorded no position reports a move on the first call and none on the second.
TEST(ApplicationWindow, RefreshRatesAndMoves) {
    EXPECT_EQ(ApplicationWindow::roundRefreshRate(59), 60u);
    EXPECT_EQ(ApplicationWindow::roundRefreshRate(60), 60u);
    EXPECT_EQ(ApplicationWindow::roundRefreshRate(119), 120u);
    EXPECT_EQ(ApplicationWindow::roundRefreshRate(143), 143u);
    EXPECT_EQ(ApplicationWindow::roundRefreshRate(239), 240u);
    ApplicationWindow w;
    EXPECT_TRUE(w.detectWindowMoved());
    EXPECT_FALSE(w.detectWindowMoved());
    w.setFullScreen(false);
    EXPECT_FALSE(w.fullScreen);
}

// Needs no device, as it loads and saves without calling setup. The blocks share one file, and
// each puts it in the state it needs first.
TEST_F(ApplicationTest, ConfigurationFile) {
    const fs::path folder = freshFolder("config");
    const fs::path file = folder / "prism.json";
    // Set-up's rule: save when loading failed.
    auto loadOrSave = [](Application& app) {
        // Loading fails for a missing file and for a broken one, and both then get defaults
        // written. A partial but valid file loads, so it is not rewritten.
        if (!app.loadConfiguration()) {
            app.saveConfiguration();
        }
    };

    {
        auto app = makeApp(true, folder);
        loadOrSave(*app);
        ASSERT_TRUE(fs::exists(file)); // a missing file is created
        std::ostringstream defaults;
        // The expected text comes from the same writer, so adding a setting does not break the
        // comparison.
        writeUserConfiguration(UserConfiguration(), defaults);
        EXPECT_EQ(readFile(file), defaults.str());
    }
    {
        const std::string partial = "{\"configuration\": {\"developerMode\": true}}";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the application reads it.
        std::ofstream(file) << partial;
        auto app = makeApp(true, folder);
        loadOrSave(*app);
        EXPECT_TRUE(app->userConfig.developerMode);
        EXPECT_EQ(readFile(file), partial); // used as read and left alone
    }
    {
        const std::string broken = "{\"configuration\": {\"developerMode\": tru";
        std::ofstream(file) << broken;
        auto app = makeApp(true, folder);
        testing::internal::CaptureStderr();
        loadOrSave(*app);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("JSON parsing error: "), std::string::npos);
        EXPECT_FALSE(app->userConfig.developerMode);
        // The broken text must be put aside before the defaults are saved, or saving would
        // overwrite the user's file.
        EXPECT_EQ(readFile(folder / "prism.json.unreadable"), broken); // kept aside
        EXPECT_NE(readFile(file).find("\"developerMode\": false"), std::string::npos);
    }
    {
        // Switched off: neither read nor written.
        fs::remove(file);
        auto app = makeApp(false, folder);
        loadOrSave(*app);
        EXPECT_FALSE(fs::exists(file));
    }
}

// SDL's video start-up keeps a D-Bus connection whose buffers outlive SDL_Quit; that is libdbus's
// own and not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
