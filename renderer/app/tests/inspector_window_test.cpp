// The inspector window over the running application on lavapipe with the validation layer: its
// tabs drawn over a rendered frame (compared with a reference picture), a scripted click on a
// setting that reaches "prism.json", F4 by the open tab, and opening and closing that leaves no
// thread, GUI context or GPU object.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference picture (look at it before committing).
#include "prism/application.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/inspector.hpp"
#include "prism/inspector_window.hpp"
#include "prism/present_diagnostics.hpp"
#include "prism/present_queue.hpp"
#include "prism/workload_queue.hpp"
#include "textures/texture_cache.hpp"
#include "zarn_test/test_video.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Prism;
namespace fs = std::filesystem;

namespace {

// A tall strip at the right of the 1920 x 1080 test display, clear of the program test's
// centred 1280 x 960 window, which is read back from the screen.
constexpr int WindowX = 1600, WindowWidth = 320;
constexpr int WindowHeight = 1000;
// The 320 x 240 picture fits the strip at scale 1, centred.
constexpr int FrameTop = (WindowHeight - 240) / 2;
// The part of the window the reference holds: the inspector's title, tabs and first controls.
constexpr int CropX = 0, CropY = 0, CropWidth = 320, CropHeight = 160;
constexpr uint32_t Buffers[2] = {0x100000, 0x140000};

int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Live allocations of the GUI library, counted through its allocator hooks.
std::atomic<int64_t> guiAllocations{0};
void* countedAlloc(size_t size, void*) {
    guiAllocations++;
    return std::malloc(size);
}
void countedFree(void* p, void*) {
    if (p != nullptr) guiAllocations--;
    std::free(p);
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InspectorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        ASSERT_EQ(zarn_test::initTestVideo(), 0) << SDL_GetError();
        // Away from where the other GPU tests open their windows, so the pointer finds ours.
        window = SDL_CreateWindow("inspector window", WindowX, 0, WindowWidth, WindowHeight, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        folder = fs::temp_directory_path() / ("prism_inspector_window_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        previousPath = fs::current_path();
        fs::current_path(folder);
    }

    void TearDown() override {
        if (app != nullptr) app->end();
        app.reset();
        // A test stopped by a fatal failure still holds the output; the next could not capture.
        if (capturing) {
            const std::string out = capturedOutput();
            if (HasFailure()) std::fputs(out.c_str(), stdout);
        }
        if (HasFailure()) std::fprintf(stderr, "set-up said:\n%s", setupOutput.c_str());
        resetPresentDiagnostics(PresentDiagnosticsSettings{});
        if (window != nullptr) {
            fs::current_path(previousPath);
            fs::remove_all(folder);
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        unsetenv("VK_INSTANCE_LAYERS");
    }

    void makeApp() {
        Application::Core core;
        core.window = window;
        core.rdram = rdram.data();
        core.miInterruptRegister = &miInterrupt;
        for (int i = 0; i < 14; i++) core.viRegisters[i] = &vi[i];
        // The GUI's settings place the window inside the narrow strip.
        fs::create_directories(folder / "data");
        std::ofstream(folder / "data" / "prism-imgui.ini")
            << "[Window][Game editor]\nPos=8,8\nSize=304,480\nCollapsed=0\n";
        ApplicationConfiguration config;
        config.appDataPath = folder / "data";
        config.useDefaultAppDataPath = false;
        app = std::make_unique<Application>(core, config);
        app->userConfig.developerMode = true;
        app->userConfig.resolution = UserConfiguration::Resolution::Original;
        testing::internal::CaptureStderr();
        const Application::SetupResult result = app->setup(0);
        setupOutput = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, Application::SetupResult::Success) << setupOutput;
    }

    // One game frame, double-buffered as a game draws: a dark fill with a magenta bar, then
    // the VI shows the buffer. Returns once the frame is on screen.
    void frame() {
        const uint32_t buffer = Buffers[frameCount++ & 1];
        State& s = *app->state;
        s.rdp->setColorImage(0, 2, 320, buffer);
        s.rdp->setOtherMode(3u << 20, 0);
        s.rdp->setScissor(0, 0, 0, 1280, 960);
        s.rdp->setFillColor(0x21092109);
        s.rdp->fillRect(0, 0, 1280, 960);
        s.rdp->setFillColor(0xF83FF83F);
        s.rdp->fillRect(1000, 320, 1240, 800);
        s.fullSync();
        vi[0] = 0x3002;
        vi[1] = buffer + 640;
        vi[2] = 320;
        vi[9] = 0x006C02EC;
        vi[10] = 0x002501FF;
        vi[12] = 0x200;
        vi[13] = 0x400;
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->handOver.presentCounter);
        app->presentQueue->waitForIdle();
    }

    void toggleInspector() { app->toggleDebugAction(0); }

    // Standard output, where the validation layer reports, from here to capturedOutput().
    void captureOutput() {
        testing::internal::CaptureStdout();
        capturing = true;
    }
    std::string capturedOutput() {
        capturing = false;
        return testing::internal::GetCapturedStdout();
    }

    // The window as the present after this call showed it, from the diagnostics' picture.
    std::vector<uint8_t> screenshot(uint32_t& width, uint32_t& height) {
        PresentDiagnosticsSettings settings;
        settings.lum = true;
        settings.bmpStart = 0;
        settings.bmpCount = 1000;
        resetPresentDiagnostics(settings, 239);
        frame();
        resetPresentDiagnostics(PresentDiagnosticsSettings{});
        std::ifstream in(folder / "hsk_present_0240.bmp", std::ios::binary);
        const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        width = app->swapChain->getWidth();
        height = app->swapChain->getHeight();
        if (bmp.size() != 54 + size_t(width) * height * 4) return {};
        // B, G, R, A rows to R, G, B, A.
        std::vector<uint8_t> rgba(bmp.begin() + 54, bmp.end());
        for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
        return rgba;
    }

    // The inspector layer again, made for no window: the script sets the GUI's mouse and keys
    // itself. The display's one pointer is shared with every other test on it, so a click
    // through the window system can land wherever another test has just moved it.
    void scriptInput() {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        app->presentQueue->inspector.reset();
        app->presentQueue->inspector = std::make_unique<Inspector>(
            app->device.get(), app->swapChain.get(), uint32_t(UserConfiguration::GraphicsAPI::Vulkan), nullptr);
        app->presentQueue->inspector->setIniPath(app->paths.imguiIniPath);
    }

    void setInput(float x, float y, bool button, bool f4) {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = button;
        io.KeysDown[SDL_SCANCODE_F4] = f4;
    }

    // A left click at a window point: pointer there, button down for a frame, then up.
    void click(float x, float y) {
        setInput(x, y, false, false);
        frame();
        setInput(x, y, true, false);
        frame();
        setInput(x, y, false, false);
        frame();
    }

    void pressF4() {
        setInput(-1, -1, false, true);
        frame();
        setInput(-1, -1, false, false);
        frame();
    }

    // The key as the window system delivers it to the application.
    void sendF4() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_F4;
        EXPECT_TRUE(app->sdlEventFilter(&e));
    }

    SDL_Window* window = nullptr;
    fs::path folder, previousPath;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x200000);
    uint32_t miInterrupt = 0;
    uint32_t vi[14] = {};
    std::unique_ptr<Application> app;
    uint32_t frameCount = 0;
    bool capturing = false;
    std::string setupOutput;
};

} // namespace

TEST_F(InspectorWindowTest, TabsOverTheFrameAndASettingClickedReachesTheConfigurationFile) {
    captureOutput();
    makeApp();
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, std::array<float, 4>> controls;
    app->inspectorWindow->controlRects = &controls;
    frame();
    toggleInspector();
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    scriptInput();
    for (int i = 0; i < 3; i++) frame();

    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> shot = screenshot(width, height);
    ASSERT_EQ(width, uint32_t(WindowWidth));
    ASSERT_EQ(height, uint32_t(WindowHeight));
    ASSERT_FALSE(shot.empty());
    std::vector<uint8_t> crop(size_t(CropWidth) * CropHeight * 4);
    for (int y = 0; y < CropHeight; y++) {
        std::memcpy(&crop[size_t(y) * CropWidth * 4], &shot[(size_t(CropY + y) * width + CropX) * 4],
                    size_t(CropWidth) * 4);
    }
    const std::string reference = std::string(ZARN_INSPECTOR_TEST_DIR) + "/inspector_window.png";
    if (std::getenv("ZARN_UPDATE_REFERENCE") != nullptr) {
        ASSERT_NE(stbi_write_png(reference.c_str(), CropWidth, CropHeight, 4, crop.data(), CropWidth * 4), 0);
    } else {
        int w = 0, h = 0, n = 0;
        stbi_uc* want = stbi_load(reference.c_str(), &w, &h, &n, 4);
        ASSERT_NE(want, nullptr) << reference;
        ASSERT_EQ(w, CropWidth);
        ASSERT_EQ(h, CropHeight);
        size_t off = 0;
        for (size_t i = 0; i < crop.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(want[i + c]) - int(crop[i + c])));
            off += d > 24 ? 1 : 0;
        }
        stbi_image_free(want);
        EXPECT_LE(off, crop.size() / 4 / 200)
            << off << " pixels differ; ZARN_UPDATE_REFERENCE=1 rewrites the reference";
    }
    // The frame shows below the window: the magenta bar at the right, the dark fill left of it.
    const uint8_t* bar = &shot[(size_t(FrameTop + 160) * width + 280) * 4];
    const uint8_t* fill = &shot[(size_t(FrameTop + 160) * width + 200) * 4];
    EXPECT_GT(bar[0], 200);
    EXPECT_GT(bar[2], 200);
    EXPECT_LT(bar[1], 40);
    EXPECT_LT(fill[0], 60);

    // Three-point filtering is on by default; a click on its checkbox turns it off, and once the
    // renderer has applied it the file says so.
    ASSERT_TRUE(app->userConfig.threePointFiltering);
    ASSERT_EQ(controls.count("Three-Point Filtering"), 1u);
    const std::array<float, 4> box = controls["Three-Point Filtering"];
    click(box[0] + 6, (box[1] + box[3]) / 2);
    EXPECT_FALSE(app->userConfig.threePointFiltering);
    const fs::path file = folder / "data" / "prism.json";
    bool saved = false;
    for (int i = 0; i < 200 && !saved; i++) {
        frame();
        saved = readFile(file).find("\"threePointFiltering\": false") != std::string::npos;
    }
    EXPECT_TRUE(saved) << readFile(file);

    // F4 flips the texture replacements, except while the Debugger tab is open: there it
    // pauses and resumes the renderer.
    auto replacements = [&] { return app->textureCache->textureMap.replacementMapEnabled.load(); };
    const bool before = replacements();
    sendF4();
    EXPECT_NE(replacements(), before);
    ASSERT_EQ(controls.count("Debugger tab"), 1u);
    const std::array<float, 4> tab = controls["Debugger tab"];
    click((tab[0] + tab[2]) / 2, (tab[1] + tab[3]) / 2);
    ASSERT_TRUE(app->inspectorWindow->debuggerTabOpen);
    sendF4();
    EXPECT_NE(replacements(), before);
    pressF4();
    EXPECT_TRUE(app->state->inspectorPaused);
    pressF4();
    EXPECT_FALSE(app->state->inspectorPaused);
    app->end();
    app.reset();
    const std::string out = capturedOutput();
    EXPECT_EQ(out.find("Validation"), std::string::npos) << out;
    EXPECT_FALSE(HasFailure()) << out;
}

TEST_F(InspectorWindowTest, OpeningAndClosingLeavesNothingBehind) {
    captureOutput();
    makeApp();
    ASSERT_FALSE(HasFatalFailure());
    frame();
    ImGui::SetAllocatorFunctions(countedAlloc, countedFree);
    const int threadsBefore = threadCount();
    const int64_t allocationsBefore = guiAllocations.load();
    for (int round = 0; round < 3; round++) {
        toggleInspector();
        ASSERT_NE(app->presentQueue->inspector, nullptr);
        EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
        for (int i = 0; i < 3; i++) frame();
        EXPECT_GT(guiAllocations.load(), allocationsBefore);
        toggleInspector();
        EXPECT_EQ(app->presentQueue->inspector, nullptr);
        EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
        frame();
        // Every allocation of the GUI frames is gone with the layer; no thread is left (the
        // driver's own pool may shrink meanwhile).
        EXPECT_EQ(guiAllocations.load(), allocationsBefore) << "round " << round;
        EXPECT_LE(threadCount(), threadsBefore) << "round " << round;
    }
    app->end();
    app.reset();
    const std::string out = capturedOutput();
    EXPECT_EQ(out.find("Validation"), std::string::npos) << out;
    EXPECT_FALSE(HasFailure()) << out;
}
