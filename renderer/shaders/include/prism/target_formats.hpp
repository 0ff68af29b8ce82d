// The formats of the framebuffers' render targets, which the pipelines are built for: here, below
// both, so that the two agree.
#pragma once

#include "facet/render_interface.hpp"

namespace Prism {

// 16 bits per channel with high-precision colour, else 8.
constexpr facet::RenderFormat targetColorFormat(bool usesHDR) {
    return usesHDR ? facet::RenderFormat::R16G16B16A16_UNORM : facet::RenderFormat::R8G8B8A8_UNORM;
}
constexpr facet::RenderFormat targetDepthFormat() { return facet::RenderFormat::D32_FLOAT; }

} // namespace Prism
