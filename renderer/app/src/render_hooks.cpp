// The renderer's UI hook slots.
#include "prism/render_hooks.hpp"

#include <atomic>

namespace Prism {

namespace {
// Written before the renderer's threads start and only read afterwards; atomic so that setting
// them again between two renderer lives can never be a data race.
std::atomic<InitHook> renderHookInit{nullptr};
std::atomic<DrawHook> renderHookDraw{nullptr};
std::atomic<DeinitHook> renderHookDeinit{nullptr};
} // namespace

void set_render_hooks(InitHook init, DrawHook draw, DeinitHook deinit) {
    renderHookInit = init;
    renderHookDraw = draw;
    renderHookDeinit = deinit;
}

InitHook get_render_hook_init() { return renderHookInit; }
DrawHook get_render_hook_draw() { return renderHookDraw; }
DeinitHook get_render_hook_deinit() { return renderHookDeinit; }

} // namespace Prism
