// The runtime's renderer: the display-list renderer's application driven from the runtime's
// graphics thread, with the graphics settings mapped onto its user configuration and the
// texture-pack actions applied before each display list.
#pragma once

#include "n64os/renderer_context.hpp"
#include "zarnui/texture_packs.hpp"

#include "prism/user_configuration.hpp"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Prism {
struct Application;
}

namespace zarnui::renderer {

// The runtime's graphics settings in the renderer's user configuration (all but the API and the
// developer mode, which are taken at construction only).
void apply_graphics_config(Prism::UserConfiguration& config, const n64os::renderer::GraphicsConfig& graphics);
// Whether any of the settings the renderer reads differ.
bool graphics_config_differs(const n64os::renderer::GraphicsConfig& a, const n64os::renderer::GraphicsConfig& b);
// The highest MSAA level (0 none, 1 two samples, 2 four, 3 eight) the sample-count masks of both
// formats support.
int32_t highest_msaa_level_from_masks(bool sample_locations, uint32_t color_mask, uint32_t depth_mask);
// max(1, ceil(h / 240)) for a window-integer scale; the multiplier for a manual resolution.
float resolution_scale(const Prism::UserConfiguration& config, uint32_t target_height);

// The cache the packs load into, behind the target interface; `Source` is the cache's pack record.
template <class Cache, class Source>
class TextureCacheTarget final : public TexturePackTarget {
public:
    explicit TextureCacheTarget(Cache& cache) : cache(cache) {}
    void load_replacements(const std::vector<TexturePackSource>& sources) override {
        std::vector<Source> list;
        list.reserve(sources.size());
        for (const TexturePackSource& s : sources) {
            Source source;
            source.path = s.path;
            source.archiveRoot = s.archive_root;
            list.push_back(std::move(source));
        }
        cache.loadReplacements(list);
    }
    void clear_replacements() override { cache.clearReplacements(); }

private:
    Cache& cache;
};

// The target over the application's texture cache; null while the renderer has none to offer.
std::unique_ptr<TexturePackTarget> make_texture_pack_target(Prism::Application& app);

class PrismContext final : public n64os::renderer::RendererContext {
public:
    PrismContext(uint8_t* rdram, n64os::WindowHandle window, int32_t presentation_mode, bool developer_mode);
    // Adopts an application whose display-list side exists already, without a window or device:
    // tests drive the task path through it.
    PrismContext(uint8_t* rdram, std::unique_ptr<Prism::Application> app);
    ~PrismContext() override;

    bool valid() override;
    int32_t get_setup_result() const override;
    int32_t get_chosen_api() const override;
    bool update_config(const n64os::renderer::GraphicsConfig& old_config,
                       const n64os::renderer::GraphicsConfig& new_config) override;
    void enable_instant_present() override;
    void send_dl(const n64os::OSTask* task) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_framerate() const override;
    float get_resolution_scale() const override;
    bool ready_to_draw() override;

    void apply_texture_pack_actions();

    int32_t setup_result = 0;
    int32_t chosen_api = 0;
    std::unique_ptr<Prism::Application> app;
    TexturePackSets texture_packs;
    uint32_t cached_refresh_rate = 0;

private:
    uint8_t* rdram_ = nullptr;
    // Placeholder buffers filled since the last display list, and whether the placeholder
    // picture has been presented.
    std::unordered_set<uint32_t> filled_placeholders_;
    bool placeholder_shown_ = false;
    std::unique_ptr<TexturePackTarget> texture_target_;
};

// The highest MSAA level the device supports for both the colour and the depth format (0 none,
// 1 2x, 2 4x, 3 8x), known once the renderer context is set up; 0 before.
int32_t get_highest_msaa_level();
// What the context tells the graphics settings about its device: the MSAA level from the
// sample-count masks, and whether the antialiasing option can be offered at all.
void report_msaa_support(bool sample_locations, uint32_t color_mask, uint32_t depth_mask);
// A changed display refresh rate; a non-zero one goes into the refresh-rate options' texts.
// True when the rate differed from cached_rate, which then holds it.
bool report_refresh_rate(uint32_t rate, uint32_t& cached_rate);

} // namespace zarnui::renderer
