// The UI's three renderer hook slots, process-wide and null until set. The UI's renderer
// context fills them once, before the renderer application exists; afterwards they are only
// read (by set-up, every present and teardown), so they take no lock. A caller calls a hook only
// when the slot is not null.
#pragma once

#include "facet/render_interface.hpp"

namespace Prism {

using InitHook = void (*)(facet::RenderInterface* renderInterface, facet::RenderDevice* device);
using DrawHook = void (*)(facet::RenderCommandList* commandList, facet::RenderFramebuffer* framebuffer);
using DeinitHook = void (*)();

void set_render_hooks(InitHook init, DrawHook draw, DeinitHook deinit);
InitHook get_render_hook_init();
DrawHook get_render_hook_draw();
DeinitHook get_render_hook_deinit();

} // namespace Prism
