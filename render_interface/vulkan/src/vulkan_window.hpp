// The windows swap chains present into: SDL windows, reached through their native handles.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "facet/render_types.hpp"

namespace facet {

// Makes a surface for the window; on failure reports the failed call and returns its result.
VkResult createVulkanWindowSurface(VkInstance instance, RenderWindow window, VkSurfaceKHR* surface);

// The window's drawable size in pixels; 0 x 0 while it is hidden or minimised, when there is
// nothing to present into.
void vulkanWindowClientSize(RenderWindow window, uint32_t* width, uint32_t* height);

} // namespace facet
