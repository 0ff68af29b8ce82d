// The UI's three renderer hooks: installed before the application is created, called by its
// set-up (init), by the present step for each image (draw) and by its shutdown (deinit).
#pragma once

#include "facet/render_interface.hpp"

namespace Prism {

using InitHook = void (*)(facet::RenderInterface* renderInterface, facet::RenderDevice* device);
using DrawHook = void (*)(facet::RenderCommandList* commandList, facet::RenderFramebuffer* framebuffer);
using DeinitHook = void (*)();

void setRendererHooks(InitHook init, DrawHook draw, DeinitHook deinit);
InitHook getInitHook();
DrawHook getDrawHook();
DeinitHook getDeinitHook();

} // namespace Prism
