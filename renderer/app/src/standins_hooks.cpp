// Stand-in of the getters that stand with the mod system: the UI's renderer hooks as installed.
#include "prism/renderer_hooks.hpp"

#include <atomic>

namespace Prism {

namespace {
std::atomic<InitHook> initHook{nullptr};
std::atomic<DrawHook> drawHook{nullptr};
std::atomic<DeinitHook> deinitHook{nullptr};
} // namespace

void setRendererHooks(InitHook init, DrawHook draw, DeinitHook deinit) {
    initHook = init;
    drawHook = draw;
    deinitHook = deinit;
}

InitHook getInitHook() { return initHook.load(); }
DrawHook getDrawHook() { return drawHook.load(); }
DeinitHook getDeinitHook() { return deinitHook.load(); }

} // namespace Prism
