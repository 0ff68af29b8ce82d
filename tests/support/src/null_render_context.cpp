#include "zarn_test/null_render_context.hpp"

namespace zarn_test {

namespace {
class NullContext final : public n64os::renderer::RendererContext {
public:
    bool valid() override { return true; }
    int32_t get_setup_result() const override { return 0; }
    int32_t get_chosen_api() const override { return 2; }
    bool update_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const n64os::OSTask*) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};
} // namespace

std::unique_ptr<n64os::renderer::RendererContext> make_null_render_context(uint8_t*, n64os::WindowHandle, bool) {
    return std::make_unique<NullContext>();
}

} // namespace zarn_test
