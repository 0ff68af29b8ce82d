// A render context that draws nothing and reports success, for runs of the runtime's start in
// tests; the renderer callback that makes it.
#pragma once

#include <cstdint>
#include <memory>

#include "n64os/renderer_context.hpp"

namespace zarn_test {

std::unique_ptr<n64os::renderer::RendererContext> make_null_render_context(uint8_t* rdram, n64os::WindowHandle window,
                                                                          bool developer_mode);

} // namespace zarn_test
