// Surfaces for SDL windows. X11 windows get an Xlib surface from their native handles, so any
// SDL window will do; other video drivers go through SDL, which needs a window made for Vulkan.
#include "vulkan_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_vulkan.h>

#include <cstdio>

#include <vulkan/vulkan_xlib.h>

#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"

namespace facet {

// The output handle is cleared first and again after a failed create call, so it is null on every
// failure path and callers never see a stale surface.
VkResult createVulkanWindowSurface(VkInstance instance, RenderWindow window, VkSurfaceKHR* surface) {
    *surface = VK_NULL_HANDLE;
    auto* sdlWindow = static_cast<SDL_Window*>(window);
    if (sdlWindow == nullptr) {
        reportVulkanFailure("vkCreateXlibSurfaceKHR", VK_ERROR_INITIALIZATION_FAILED);
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    SDL_SysWMinfo info;
    // SDL reads this version to learn the struct layout the caller was built with, so it must be
    // filled in before the query; otherwise the query fails and even an X11 window drops to the
    // SDL path below.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        // Extension entry points are looked up per instance; the result is null when the instance
        // was created without the Xlib surface extension.
        auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
            vkfn::vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
        if (create == nullptr) {
            reportVulkanFailure("vkCreateXlibSurfaceKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
            return VK_ERROR_EXTENSION_NOT_PRESENT;
        }
        VkXlibSurfaceCreateInfoKHR createInfo{};
        createInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
        createInfo.dpy = info.info.x11.display;
        createInfo.window = info.info.x11.window;
        VkResult result = create(instance, &createInfo, nullptr, surface);
        if (result != VK_SUCCESS) {
            *surface = VK_NULL_HANDLE;
            reportVulkanFailure("vkCreateXlibSurfaceKHR", result);
        }
        return result;
    }
    // Reached for other video drivers and also when the native handle query fails. SDL reports
    // only true or false, so a fixed Vulkan error stands in for the cause.
    if (SDL_Vulkan_CreateSurface(sdlWindow, instance, surface) != SDL_TRUE) {
        *surface = VK_NULL_HANDLE;
        fprintf(stderr, "SDL_Vulkan_CreateSurface failed: %s\n", SDL_GetError());
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    return VK_SUCCESS;
}

void vulkanWindowClientSize(RenderWindow window, uint32_t* width, uint32_t* height) {
    *width = 0;
    *height = 0;
    auto* sdlWindow = static_cast<SDL_Window*>(window);
    if (sdlWindow == nullptr || (SDL_GetWindowFlags(sdlWindow) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
        return;
    }
    // Starting from zero keeps the result 0 x 0 if SDL writes nothing; the clamp below stops -1
    // from turning into 4294967295.
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(sdlWindow, &w, &h);
    *width = w > 0 ? uint32_t(w) : 0;
    *height = h > 0 ? uint32_t(h) : 0;
}

} // namespace facet
