// The renderer context: creates and sets up the renderer application on the runtime's graphics
// thread and hands it the runtime's graphics events.
#include "zarnui/prism_context.hpp"

#include "zarnui/config.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/zarnui.hpp"

#include "n64os/renderer_context.hpp"
#include "n64os/vi.hpp"
#include "prism/application.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"

#include <algorithm>
#include <atomic>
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
std::atomic<int32_t> g_highest_msaa_level{0};

std::filesystem::path mod_path(const std::string& mod_id) { return zarn::mods::get_mod_path(mod_id); }

// In the program's cache folder; none when the folder cannot be told (no program id set yet, or
// "portable.txt" cannot be looked for).
std::filesystem::path pipeline_cache_path() {
    try {
        const std::filesystem::path folder = get_cache_folder_path();
        return folder.empty() ? folder : folder / "pipeline_cache.bin";
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void apply_graphics_config(UserConfiguration& c, const GraphicsConfig& g) {
    const int32_t ds = g.ds_option > 1 ? g.ds_option : 1;
    const bool manual = g.res_option == 0 || g.res_option == 1;
    c.resolution = manual ? UserConfiguration::Resolution::Manual : UserConfiguration::Resolution::WindowIntegerScale;
    if (g.res_option == 0) {
        c.resolutionMultiplier = ds;
    } else if (g.res_option == 1) {
        c.resolutionMultiplier = 2.0 * ds;
    }
    c.downsampleMultiplier = manual ? ds : 1;
    if (g.hr_option == 1) {
        c.extAspectRatio = UserConfiguration::AspectRatio::Manual;
        c.extAspectTarget = 16.0 / 9.0;
    } else {
        c.extAspectRatio =
            g.hr_option == 2 ? UserConfiguration::AspectRatio::Expand : UserConfiguration::AspectRatio::Original;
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

bool graphics_config_differs(const GraphicsConfig& a, const GraphicsConfig& b) {
    return !(a.developer_mode == b.developer_mode && a.res_option == b.res_option && a.wm_option == b.wm_option &&
             a.hr_option == b.hr_option && a.api_option == b.api_option && a.ar_option == b.ar_option &&
             a.msaa_option == b.msaa_option && a.rr_option == b.rr_option && a.hpfb_option == b.hpfb_option &&
             a.rr_manual_value == b.rr_manual_value && a.ds_option == b.ds_option);
}

int32_t highest_msaa_level_from_masks(bool sample_locations, uint32_t color_mask, uint32_t depth_mask) {
    if (!sample_locations) return 0;
    const uint32_t both = color_mask & depth_mask;
    if ((both & 2u) == 0) return 0;
    if ((both & 4u) == 0) return 1;
    if ((both & 8u) == 0) return 2;
    return 3;
}

float resolution_scale(const UserConfiguration& c, uint32_t h) {
    if (c.resolution == UserConfiguration::Resolution::Manual) return static_cast<float>(c.resolutionMultiplier);
    if (c.resolution == UserConfiguration::Resolution::WindowIntegerScale && h != 0)
        return static_cast<float>(std::max(1u, (h + 239) / 240));
    return 1.0f;
}

int32_t get_highest_msaa_level() { return g_highest_msaa_level.load(); }

void report_msaa_support(bool sample_locations, uint32_t color_mask, uint32_t depth_mask) {
    g_highest_msaa_level.store(highest_msaa_level_from_masks(sample_locations, color_mask, depth_mask));
    config::update_msaa_support(sample_locations);
}

bool report_refresh_rate(uint32_t rate, uint32_t& cached_rate) {
    if (rate == cached_rate) return false;
    // A swap chain that cannot tell its rate answers 0; the settings keep the last known one.
    if (rate != 0) config::set_display_refresh_rate(int(rate));
    cached_rate = rate;
    return true;
}

PrismContext::PrismContext(uint8_t* rdram, n64os::WindowHandle window, int32_t presentation_mode, bool developer_mode)
    : rdram_(rdram) {
    install_render_hooks();
    // Texture pack mods are switched with the game's mods; the packs are reloaded before the next list.
    zarn::mods::set_texture_pack_switch([](const std::string& mod_id, bool enabled) {
        if (enabled)
            renderer::queue_texture_pack_action(renderer::TexturePackEnableAction{mod_id});
        else
            renderer::queue_texture_pack_action(renderer::TexturePackDisableAction{mod_id});
    });
    set_ui_window(static_cast<SDL_Window*>(window.window));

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

    Prism::ApplicationConfiguration config;
    config.appId = "prism";
    config.useDefaultAppDataPath = true;
    config.useConfigurationFile = false;
    config.pipelineCachePath = pipeline_cache_path();
    app = std::make_unique<Prism::Application>(core, config);

    const GraphicsConfig g = n64os::renderer::get_graphics_config();
    apply_graphics_config(app->userConfig, g);
    app->userConfig.graphicsAPI = (g.api_option >= 1 && g.api_option <= 3)
                                      ? static_cast<UserConfiguration::GraphicsAPI>(g.api_option - 1)
                                      : UserConfiguration::GraphicsAPI::Automatic;
    app->userConfig.developerMode = developer_mode;
    app->enhancementConfig.forceBranch = true;
    app->enhancementConfig.scaleLOD = true;
    app->enhancementConfig.presentationMode =
        static_cast<Prism::EnhancementConfiguration::PresentationMode>(presentation_mode);

    const auto result = static_cast<uint32_t>(app->setup(window.thread_id));
    if (result > 4) {
        std::fprintf(stderr, "Unhandled `Prism::Application::SetupResult` ?\n");
        std::exit(1);
    }
    setup_result = static_cast<int32_t>(result);
    const auto api = static_cast<uint32_t>(app->chosenGraphicsAPI);
    if (api > 3) {
        std::fprintf(stderr, "Unhandled `Prism::UserConfiguration::GraphicsAPI` ?\n");
        std::exit(1);
    }
    static constexpr int32_t runtimeApi[4] = {1, 2, 3, 0};
    chosen_api = runtimeApi[api];
    if (result != 0) {
        app.reset();
        return;
    }
    if (g.wm_option == 1) app->setFullScreen(true);
    if (app->device) {
        const facet::RenderDeviceCapabilities& caps = app->device->getCapabilities();
        report_msaa_support(caps.sampleLocations,
                            app->device->getSampleCountsSupported(facet::RenderFormat::R8G8B8A8_UNORM),
                            app->device->getSampleCountsSupported(facet::RenderFormat::D32_FLOAT));
    }
    texture_target_ = make_texture_pack_target(*app);
}

PrismContext::PrismContext(uint8_t* rdram, std::unique_ptr<Prism::Application> application)
    : app(std::move(application)), rdram_(rdram) {}

PrismContext::~PrismContext() {
    texture_target_.reset();
    app.reset();
}

bool PrismContext::valid() { return app != nullptr; }
int32_t PrismContext::get_setup_result() const { return setup_result; }
int32_t PrismContext::get_chosen_api() const { return chosen_api; }

bool PrismContext::update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    if (!graphics_config_differs(old_config, new_config)) return false;
    if (old_config.wm_option != new_config.wm_option) app->setFullScreen(new_config.wm_option == 1);
    apply_graphics_config(app->userConfig, new_config);
    const bool resize = old_config.res_option != new_config.res_option ||
                        old_config.ar_option != new_config.ar_option || old_config.ds_option != new_config.ds_option ||
                        old_config.msaa_option != new_config.msaa_option;
    app->updateUserConfig(resize);
    if (old_config.msaa_option != new_config.msaa_option) app->updateMultisampling();
    return true;
}

void PrismContext::enable_instant_present() {
    app->enhancementConfig.presentationMode = Prism::EnhancementConfiguration::PresentationMode::PresentEarly;
    app->updateEnhancementConfig();
}

void PrismContext::apply_texture_pack_actions() {
    renderer::apply_texture_pack_actions(texture_packs, texture_target_.get(), mod_path);
}

namespace {

// A word of the task record as the runtime copied it (host-order words).
uint32_t task_word(const n64os::OSTask* task, uint32_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(task) + offset, sizeof word);
    return word;
}

constexpr uint32_t kTaskUcode = 0x10, kTaskUcodeData = 0x18, kTaskDataPtr = 0x30;

std::atomic<void (*)()> g_unknown_microcode_handler{nullptr};
constexpr uint32_t kTaskAddressMask = 0x3FFFFFF;

} // namespace

void PrismContext::send_dl(const n64os::OSTask* task) {
    filled_placeholders_.clear();
    apply_texture_pack_actions();
    const auto found = app->processTask(rdram_, task_word(task, kTaskUcode) & kTaskAddressMask,
                                        task_word(task, kTaskUcodeData) & kTaskAddressMask,
                                        task_word(task, kTaskDataPtr) & kTaskAddressMask);
    if (found == Prism::Application::TaskMicrocode::NewlyUnknown) {
        static std::atomic<bool> told{false};
        void (*handler)() = g_unknown_microcode_handler.load();
        if (handler != nullptr && !told.exchange(true)) handler();
    }
}

// The placeholder frame before a game runs: a 320-wide 16-bit image filled with black.
void PrismContext::send_dummy_workload(uint32_t framebuffer) {
    // The fill never changes: a buffer filled once holds it until a display list draws.
    if (filled_placeholders_.count(framebuffer) != 0) return;
    // Its frame would wait here for the renderer's pipelines, and the launcher on this thread with
    // it: the buffer is filled once they are built (every tick asks again before a game runs).
    if (!ready_to_draw()) return;
    filled_placeholders_.insert(framebuffer);
    // Black in both 16-bit halves: the picture shows through the UI's faint backdrops, and a colour
    // given as 24-bit RGB would fill the 16-bit image with two alternating pixels.
    app->drawPlaceholderFrame(framebuffer, 0);
}

void PrismContext::update_screen() {
    report_refresh_rate(get_display_framerate(), cached_refresh_rate);
    if (const n64os::ViRegisters* registers = n64os::get_vi_registers()) {
        std::memcpy(g_core.vi, registers->reg, sizeof g_core.vi);
    }
    const bool ui_frame = ui_wants_frame();
    if (!zarn::is_game_started()) {
        // Before a game the picture is the placeholder, which never changes (its two buffers
        // alternate): only the UI's changes need a present.
        if (!ui_frame && placeholder_shown_) return;
        placeholder_shown_ = true;
    } else {
        placeholder_shown_ = false;
    }
    app->updateScreen(ui_frame);
}

void PrismContext::shutdown() {
    // Asked once, at the program's end (the "Gfx Thread" ends with the exit): what the renderer
    // holds goes with the process, not through a release that a pipeline compile under way would
    // hold for seconds.
    if (!app) return;
    app->endAtExit();
    (void)texture_target_.release();
    (void)app.release();
}

uint32_t PrismContext::get_display_framerate() const {
    return app && app->swapChain ? app->swapChain->getRefreshRate() : 0;
}

float PrismContext::get_resolution_scale() const {
    if (!app) return 1.0f;
    const uint32_t h = app->sharedResources ? app->sharedResources->swapChainHeight : 0;
    return resolution_scale(app->userConfig, h);
}

bool PrismContext::ready_to_draw() { return app->pipelinesReady(); }

namespace {
std::atomic<const Prism::GBIDatabase*> g_microcode_database{nullptr};
}

void set_microcode_database(const Prism::GBIDatabase* database) { g_microcode_database = database; }

void set_unknown_microcode_handler(void (*handler)()) { g_unknown_microcode_handler = handler; }

std::unique_ptr<n64os::renderer::RendererContext> create_prism_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                       int32_t presentation_mode, bool developer_mode) {
    auto context = std::make_unique<PrismContext>(rdram, window, presentation_mode, developer_mode);
    if (context->valid()) context->app->setMicrocodeDatabase(g_microcode_database.load());
    return context;
}

} // namespace zarnui::renderer
