// The runtime's view of the renderer: the render context created on the "Gfx Thread", the
// callbacks that create it, and the current graphics settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace n64os {

struct OSTask;

// {native window, id of the thread that created it}; {null, 0xFFFFFFFF} asks the runtime to
// create the window through the gfx callbacks.
struct WindowHandle {
    void* window = nullptr;
    uint32_t thread_id = 0;
};

namespace renderer {

class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;
    bool developer_mode = false;
    int32_t res_option = 0;
    int32_t wm_option = 0;
    int32_t hr_option = 0;
    int32_t api_option = 0;
    int32_t ar_option = 0;
    int32_t msaa_option = 0;
    int32_t rr_option = 0;
    int32_t hpfb_option = 0;
    int32_t rr_manual_value = 0;
    int32_t ds_option = 0;
};

enum SetupResult : int32_t {
    SetupSuccess = 0,
    SetupDynamicLibrariesNotFound = 1,
    SetupInvalidGraphicsApi = 2,
    SetupGraphicsApiNotFound = 3,
    SetupGraphicsDeviceNotFound = 4,
};

// Every operation runs on the "Gfx Thread".
class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool valid() = 0;
    virtual int32_t get_setup_result() const = 0;
    virtual int32_t get_chosen_api() const = 0;
    // Applies the fields that differ; false when none does.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void enable_instant_present() = 0;
    virtual void send_dl(const OSTask* task) = 0;
    virtual void send_dummy_workload(uint32_t fb_address) = 0;
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t get_display_framerate() const = 0;
    virtual float get_resolution_scale() const = 0;
    // True once a frame can be drawn without anything being made on its way (the renderer's
    // pipelines, which it may still be making after its set-up).
    virtual bool ready_to_draw() { return true; }
};

struct RendererCallbacks {
    std::unique_ptr<RendererContext> (*create_render_context)(uint8_t* rdram, WindowHandle window,
                                                              bool developer_mode) = nullptr;
    std::string (*graphics_api_display_name)(int32_t api) = nullptr;
};

void store_renderer_callbacks(const RendererCallbacks& callbacks);
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window, bool developer_mode);
std::string graphics_api_display_name(int32_t api);

// Copies the settings and queues a configuration update for the "Gfx Thread".
void set_graphics_config(const GraphicsConfig& config);
GraphicsConfig get_graphics_config();

} // namespace renderer
} // namespace n64os
