// Earlier spellings of the renderer hook slots, kept for the callers that still use them.
#pragma once

#include "prism/render_hooks.hpp"

namespace Prism {

inline void setRendererHooks(InitHook init, DrawHook draw, DeinitHook deinit) { set_render_hooks(init, draw, deinit); }
inline InitHook getInitHook() { return get_render_hook_init(); }
inline DrawHook getDrawHook() { return get_render_hook_draw(); }
inline DeinitHook getDeinitHook() { return get_render_hook_deinit(); }

} // namespace Prism
