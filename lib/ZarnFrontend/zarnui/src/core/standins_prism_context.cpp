// Stand-in of the UI's renderer context until the UI framework builds it: creates and sets up the
// renderer application on the runtime's graphics thread and hands it the runtime's graphics events.
// It installs the UI's renderer hooks; texture packs and the graphics tab's options are not served
// yet.
#include "zarnui/zarnui.hpp"

#include "n64os/renderer_context.hpp"
#include "n64os/vi.hpp"
#include "prism/application.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarnui::renderer {

namespace {

using n64os::renderer::GraphicsConfig;
using Prism::UserConfiguration;

// The renderer's memory of the RSP and the RDP registers: nothing else reads them.
struct CoreStorage {
    uint8_t header[64] = {};
    uint8_t dmem[0x1000] = {};
    uint8_t imem[0x1000] = {};
    uint32_t mi = 0;
    uint32_t dpc[8] = {};
    uint32_t vi[n64os::VI_REGISTER_COUNT] = {};
};
CoreStorage g_core;

void apply_graphics_config(UserConfiguration& c, const GraphicsConfig& g) {
    const int32_t ds = g.ds_option > 1 ? g.ds_option : 1;
    c.resolution = (g.res_option == 0 || g.res_option == 1) ? UserConfiguration::Resolution::Manual
                                                            : UserConfiguration::Resolution::WindowIntegerScale;
    if (g.res_option == 0) {
        c.resolutionMultiplier = ds;
    } else if (g.res_option == 1) {
        c.resolutionMultiplier = 2.0 * ds;
    }
    c.downsampleMultiplier = (g.res_option == 0 || g.res_option == 1) ? ds : 1;
    if (g.hr_option == 1) {
        c.extAspectRatio = UserConfiguration::AspectRatio::Manual;
        c.extAspectTarget = 16.0 / 9.0;
    } else {
        c.extAspectRatio = g.hr_option == 2 ? UserConfiguration::AspectRatio::Expand : UserConfiguration::AspectRatio::Original;
    }
    c.aspectRatio = static_cast<UserConfiguration::AspectRatio>(g.ar_option);
    c.antialiasing = static_cast<UserConfiguration::Antialiasing>(g.msaa_option);
    c.refreshRate = static_cast<UserConfiguration::RefreshRate>(g.rr_option);
    c.refreshRateTarget = g.rr_manual_value;
    static constexpr uint32_t colorFormats[4] = {2, 1, 0, 3};
    c.internalColorFormat = static_cast<UserConfiguration::InternalColorFormat>(
        g.hpfb_option >= 0 && g.hpfb_option < 4 ? colorFormats[g.hpfb_option] : static_cast<uint32_t>(g.hpfb_option));
    c.displayBuffering = 1;
}

bool same_config(const GraphicsConfig& a, const GraphicsConfig& b) {
    return a.developer_mode == b.developer_mode && a.res_option == b.res_option && a.wm_option == b.wm_option &&
           a.hr_option == b.hr_option && a.api_option == b.api_option && a.ar_option == b.ar_option &&
           a.msaa_option == b.msaa_option && a.rr_option == b.rr_option && a.hpfb_option == b.hpfb_option &&
           a.rr_manual_value == b.rr_manual_value && a.ds_option == b.ds_option;
}

class PrismContext final : public n64os::renderer::RendererContext {
public:
    PrismContext(uint8_t* rdram, n64os::WindowHandle window, bool developer_mode) : rdram_(rdram) {
        Prism::Application::Core core;
        core.window = window.window;
        core.headerBase = g_core.header;
        core.rdram = rdram;
        core.dmem = g_core.dmem;
        core.imem = g_core.imem;
        core.miInterruptRegister = &g_core.mi;
        for (int i = 0; i < 8; i++) core.dpcRegisters[i] = &g_core.dpc[i];
        static_assert(n64os::VI_REGISTER_COUNT == 14);
        for (uint32_t i = 0; i < n64os::VI_REGISTER_COUNT; i++) core.viRegisters[i] = &g_core.vi[i];
        core.checkInterrupts = [] {};

        set_ui_window(static_cast<SDL_Window*>(window.window));
        install_render_hooks();

        Prism::ApplicationConfiguration config;
        config.appId = "prism";
        config.useDefaultAppDataPath = true;
        config.useConfigurationFile = false;
        app_ = std::make_unique<Prism::Application>(core, config);

        const GraphicsConfig g = n64os::renderer::get_graphics_config();
        apply_graphics_config(app_->userConfig, g);
        app_->userConfig.graphicsAPI = (g.api_option >= 1 && g.api_option <= 3)
                                           ? static_cast<UserConfiguration::GraphicsAPI>(g.api_option - 1)
                                           : UserConfiguration::GraphicsAPI::Automatic;
        app_->userConfig.developerMode = developer_mode;
        app_->enhancementConfig.forceBranch = true;
        app_->enhancementConfig.scaleLOD = true;
        app_->enhancementConfig.presentationMode = Prism::EnhancementConfiguration::PresentationMode::Console;

        const auto result = static_cast<uint32_t>(app_->setup(window.thread_id));
        if (result > 4) {
            std::fprintf(stderr, "Unhandled `Prism::Application::SetupResult` ?\n");
            std::exit(1);
        }
        setup_result_ = static_cast<int32_t>(result);
        const auto api = static_cast<uint32_t>(app_->chosenGraphicsAPI);
        if (api > 3) {
            std::fprintf(stderr, "Unhandled `Prism::UserConfiguration::GraphicsAPI` ?\n");
            std::exit(1);
        }
        static constexpr int32_t runtimeApi[4] = {1, 2, 3, 0};
        chosen_api_ = runtimeApi[api];
        if (result != 0) {
            app_.reset();
            return;
        }
        if (g.wm_option == 1) app_->setFullScreen(true);
    }

    ~PrismContext() override { app_.reset(); }

    bool valid() override { return app_ != nullptr; }
    int32_t get_setup_result() const override { return setup_result_; }
    int32_t get_chosen_api() const override { return chosen_api_; }

    bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) override {
        if (same_config(old_config, new_config)) return false;
        if (old_config.wm_option != new_config.wm_option) app_->setFullScreen(new_config.wm_option == 1);
        apply_graphics_config(app_->userConfig, new_config);
        const bool resize = old_config.res_option != new_config.res_option || old_config.ar_option != new_config.ar_option ||
                            old_config.ds_option != new_config.ds_option || old_config.msaa_option != new_config.msaa_option;
        app_->updateUserConfig(resize);
        if (old_config.msaa_option != new_config.msaa_option) app_->updateMultisampling();
        return true;
    }

    void enable_instant_present() override {
        app_->enhancementConfig.presentationMode = Prism::EnhancementConfiguration::PresentationMode::PresentEarly;
        app_->updateEnhancementConfig();
    }

    void send_dl(const n64os::OSTask* task) override {
        // The record's data pointer, word 12 of the task as the runtime copied it.
        uint32_t data_ptr = 0;
        std::memcpy(&data_ptr, reinterpret_cast<const uint8_t*>(task) + 48, sizeof data_ptr);
        app_->processDisplayLists(rdram_, data_ptr & 0x3FFFFFF, 0, true);
    }

    // The placeholder frame before a game runs: a 320-wide 16-bit image filled with one colour.
    void send_dummy_workload(uint32_t framebuffer) override {
        Prism::State& state = *app_->state;
        state.startDisplayListTimer();
        state.rdp->setColorImage(0, 2, 320, framebuffer);
        state.rdp->setOtherMode(3u << 20, 0); // fill cycle
        state.rdp->setScissor(0, 0, 0, 1280, 960);
        state.rdp->setFillColor(0x382C30);
        state.rdp->fillRect(0, 0, 1280, 960);
        state.fullSync();
        state.endDisplayListTimer();
    }

    void update_screen() override {
        if (const n64os::ViRegisters* registers = n64os::get_vi_registers()) {
            std::memcpy(g_core.vi, registers->reg, sizeof g_core.vi);
        }
        app_->updateScreen();
    }

    void shutdown() override {
        if (app_) app_->end();
    }

    uint32_t get_display_framerate() const override {
        return app_ && app_->swapChain ? app_->swapChain->getRefreshRate() : 0;
    }

    float get_resolution_scale() const override {
        if (!app_) return 1.0f;
        const UserConfiguration& c = app_->userConfig;
        if (c.resolution == UserConfiguration::Resolution::Manual) return static_cast<float>(c.resolutionMultiplier);
        if (c.resolution == UserConfiguration::Resolution::WindowIntegerScale && app_->sharedResources) {
            const uint32_t h = app_->sharedResources->swapChainHeight;
            if (h != 0) return static_cast<float>(std::max(1u, (h + 239) / 240));
        }
        return 1.0f;
    }

private:
    uint8_t* rdram_ = nullptr;
    int32_t setup_result_ = 0;
    int32_t chosen_api_ = 0;
    std::unique_ptr<Prism::Application> app_;
};

} // namespace

std::unique_ptr<n64os::renderer::RendererContext> create_prism_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                       bool developer_mode) {
    return std::make_unique<PrismContext>(rdram, window, developer_mode);
}

} // namespace zarnui::renderer
