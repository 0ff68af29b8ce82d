// A render context that draws nothing and reports success, for runs of the runtime's start in
// tests, optionally telling a test of each display list; the renderer callback that makes it.
#pragma once

#include <cstdint>
#include <memory>

#include "n64os/renderer_context.hpp"

namespace zarn_test {

std::unique_ptr<n64os::renderer::RendererContext> make_null_render_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                           bool developer_mode);

// Called with RDRAM and the 16 words of the task record for every display list the context is
// sent (on the runtime's "Gfx Thread"); null for none.
using DlObserver = void (*)(const uint8_t* rdram, const uint32_t* task_words);
void set_render_dl_observer(DlObserver observer);

} // namespace zarn_test
