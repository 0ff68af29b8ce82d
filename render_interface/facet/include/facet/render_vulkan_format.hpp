// The Vulkan equivalent of each render format, kept apart so that only Vulkan code sees Vulkan types.
#pragma once

#include <vulkan/vulkan_core.h>

#include "facet/render_types.hpp"

namespace facet {

// VK_FORMAT_UNDEFINED outside the table; typeless formats map to a concrete member of their family.
VkFormat toVkFormat(RenderFormat format);

} // namespace facet
