// The immediate-mode GUI layer under the renderer's developer inspector: it owns the Dear ImGui
// and plot contexts, binds them to the SDL window and the Vulkan device, frames the GUI on the
// display-list side and renders its draw data into the swap-chain image on the present thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

union SDL_Event;
struct SDL_Window;

namespace facet {
struct RenderCommandList;
struct RenderDevice;
struct RenderSwapChain;
} // namespace facet

namespace Prism {

class Inspector {
public:
    // graphicsAPI as in UserConfiguration::GraphicsAPI.
    Inspector(facet::RenderDevice* device, facet::RenderSwapChain* swapChain, uint32_t graphicsAPI,
              SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    void setIniPath(const std::filesystem::path& path);
    // Leaves frameMutex locked until endFrame, so the present thread never draws a half-built frame.
    void newFrame();
    void endFrame();
    void draw(facet::RenderCommandList* commandList);
    bool handleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    bool handleSdlEvent(SDL_Event* event);

private:
    struct VulkanResources;

    facet::RenderDevice* device;
    facet::RenderSwapChain* swapChain;
    uint32_t graphicsAPI;
    SDL_Window* sdlWindow;
    std::unique_ptr<VulkanResources> vulkanResources;
    std::mutex frameMutex;
    bool backendReady = false;
};

} // namespace Prism
