/*
 * Stands in for a renderer without drawing anything: it reports itself valid, answers queries with
 * constants and ignores screen updates. Its one active path is send_dl, which passes a copy of the
 * task's words, with the RDRAM pointer, to an observer shared by all contexts.
 */
#include "zarn_test/null_render_context.hpp"

#include <atomic>
#include <cstring>

namespace zarn_test {

namespace {
std::atomic<DlObserver> g_observer{nullptr};

class NullContext final : public n64os::renderer::RendererContext {
public:
    explicit NullContext(uint8_t* rdram) : rdram_(rdram) {}
    bool valid() override { return true; }
    int32_t get_setup_result() const override { return 0; }
    int32_t get_chosen_api() const override { return 2; }
    bool update_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const n64os::OSTask* task) override {
        // Loaded once, so the pointer tested for null is the one called even if another thread
        // changes it in between.
        const DlObserver observer = g_observer.load();
        if (observer == nullptr || rdram_ == nullptr) return;
        uint32_t words[16];
        // Copies the task's first 64 bytes, so the observer gets plain words that last only for
        // the call.
        std::memcpy(words, task, sizeof words);
        observer(rdram_, words);
    }
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }

private:
    uint8_t* rdram_;
};
} // namespace

std::unique_ptr<n64os::renderer::RendererContext> make_null_render_context(uint8_t* rdram, n64os::WindowHandle, bool) {
    return std::make_unique<NullContext>(rdram);
}

void set_render_dl_observer(DlObserver observer) { g_observer = observer; }

} // namespace zarn_test
