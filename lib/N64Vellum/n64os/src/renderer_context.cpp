/*
 * Holds the host's renderer callbacks and the current graphics configuration. The callbacks are
 * stored first, in runtime_preinit, and reads of them take no lock. The configuration is shared
 * between its setter and getter under one mutex, and each change also queues an update action.
 */
#include "n64os/renderer_context.hpp"

#include "n64os/error.hpp"
#include "n64os/runtime.hpp"

#include <mutex>

namespace n64os::renderer {

namespace {
RendererCallbacks g_callbacks;
std::mutex g_config_mutex;
GraphicsConfig g_config;

// Copies field by field, for both the setter and the getter. A field added to GraphicsConfig must
// be added here too, or get_graphics_config returns it as a fresh GraphicsConfig has it.
void copy_fields(GraphicsConfig& to, const GraphicsConfig& from) {
    to.developer_mode = from.developer_mode;
    to.res_option = from.res_option;
    to.wm_option = from.wm_option;
    to.hr_option = from.hr_option;
    to.api_option = from.api_option;
    to.ar_option = from.ar_option;
    to.msaa_option = from.msaa_option;
    to.rr_option = from.rr_option;
    to.hpfb_option = from.hpfb_option;
    to.rr_manual_value = from.rr_manual_value;
    to.ds_option = from.ds_option;
}
} // namespace

void store_renderer_callbacks(const RendererCallbacks& callbacks) { g_callbacks = callbacks; }

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window, bool developer_mode) {
    if (!g_callbacks.create_render_context) {
        show_error_message("[Error] The mandatory render callback `create_render_context` was not registered");
        ZARN_FATAL_EXIT("create_render_context", 1);
    }
    return g_callbacks.create_render_context(rdram, window, developer_mode);
}

std::string graphics_api_display_name(int32_t api) {
    // A registered callback replaces the whole table below, unknown values included.
    if (g_callbacks.graphics_api_display_name) return g_callbacks.graphics_api_display_name(api);
    switch (api) {
    case 0: return "Auto";
    case 1: return "D3D12";
    case 2: return "Vulkan";
    case 3: return "Metal";
    default: return "[Unknown graphics API]";
    }
}

void set_graphics_config(const GraphicsConfig& config) {
    // Queued under the mutex so configs and their update actions keep one order.
    std::lock_guard lock(g_config_mutex);
    copy_fields(g_config, config);
    queue_update_config_action();
}

GraphicsConfig get_graphics_config() {
    // The copy is made under the lock, so a caller gets one whole configuration, not a mix of two.
    std::lock_guard lock(g_config_mutex);
    GraphicsConfig copy;
    copy_fields(copy, g_config);
    return copy;
}

} // namespace n64os::renderer
