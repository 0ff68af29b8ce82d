/*
 * Runs the ImGui and ImPlot layer that is drawn over the renderer's picture. The constructor
 * creates both contexts, attaches SDL input when there is a window and the Vulkan backend when
 * that API is selected, and sets backendReady once the font atlas is uploaded. A frame goes
 * through newFrame, the widget calls and endFrame, after which draw records the result into a
 * command list. frameMutex stays locked from newFrame to endFrame, so a draw on another thread
 * waits for a finished frame. Without a ready backend, frames can still be built and draw records
 * nothing.
 */
#include "prism/inspector.hpp"

#include "prism/user_configuration.hpp"

#include "facet/render_interface.hpp"
#include "facet/vulkan_functions.hpp"
#include "facet/vulkan_render_interface.hpp"
#include "platform/implot.hpp"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_vulkan.h>
#include <imgui.h>

#include <cstdio>
#include <string>

namespace Prism {

namespace {

// The layout-file name the GUI library keeps a pointer to; one layer exists at a time.
std::string iniPathUtf8;

// Reports a failed call and returns, so the backend carries on. The code is printed as unsigned
// hex: a result of -4 shows as 0xFFFFFFFC.
void checkVulkanResult(VkResult result) {
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", static_cast<unsigned>(result));
    }
}

facet::VulkanInterface* vulkanInterfaceOf(facet::VulkanDevice* device) { return device->renderInterface; }

// userData is the VulkanDevice that the constructor hands to ImGui_ImplVulkan_LoadFunctions; the
// lookup goes through that device's instance.
PFN_vkVoidFunction loadVulkanFunction(const char* name, void* userData) {
    auto* device = static_cast<facet::VulkanDevice*>(userData);
    return facet::vkfn::vkGetInstanceProcAddr(vulkanInterfaceOf(device)->instance, name);
}

} // namespace

// Raw handles owned by the inspector. The device is kept beside them because the destructor needs
// it to destroy the other two.
struct Inspector::VulkanResources {
    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
};

Inspector::Inspector(facet::RenderDevice* device, facet::RenderSwapChain* swapChain, uint32_t graphicsAPI,
                     SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImPlot::CreateContext();
    ImGui::StyleColorsDark();
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_InitForVulkan(sdlWindow);
    }

    if (graphicsAPI != static_cast<uint32_t>(UserConfiguration::GraphicsAPI::Vulkan)) {
        // The Direct3D 12 backend is part of the Windows build only.
        return;
    }
    auto* vkDevice = static_cast<facet::VulkanDevice*>(device);
    auto* vkSwapChain = static_cast<facet::VulkanSwapChain*>(swapChain);
    // The backend calls Vulkan through the pointers loaded here, so this has to come before its
    // Init.
    ImGui_ImplVulkan_LoadFunctions(loadVulkanFunction, vkDevice);

    vulkanResources = std::make_unique<VulkanResources>();
    vulkanResources->device = vkDevice->vk;
    const VkFormat format = vkSwapChain->pickedSurfaceFormat.format;
    // The backend builds its pipeline against this pass, so the pass uses the swap chain's color
    // format and one sample, with no depth format.
    vulkanResources->renderPass = facet::VulkanGraphicsPipeline::createRenderPass(
        vkDevice, &format, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    vulkanResources->descriptorPool = facet::VulkanDescriptorSet::createDescriptorPool(
        vkDevice, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}, false);
    // Returning here leaves vulkanResources in place, so the destructor still frees whichever of
    // the two handles was created.
    if (vulkanResources->renderPass == VK_NULL_HANDLE || vulkanResources->descriptorPool == VK_NULL_HANDLE) {
        std::fprintf(stderr, "The inspector could not create its render pass or descriptor pool.\n");
        return;
    }

    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = vulkanInterfaceOf(vkDevice)->instance;
    info.PhysicalDevice = vkDevice->physicalDevice;
    info.Device = vkDevice->vk;
    info.QueueFamily = vkSwapChain->commandQueue->familyIndex;
    info.Queue = vkSwapChain->commandQueue->queue->vk;
    info.PipelineCache = VK_NULL_HANDLE;
    info.DescriptorPool = vulkanResources->descriptorPool;
    info.Subpass = 0;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.Allocator = nullptr;
    info.CheckVkResultFn = checkVulkanResult;
    if (!ImGui_ImplVulkan_Init(&info, vulkanResources->renderPass)) {
        return;
    }

    // This version of the backend uploads its font atlas through a command buffer we give it.
    std::unique_ptr<facet::RenderCommandQueue> queue = device->createCommandQueue(facet::RenderCommandListType::DIRECT);
    std::unique_ptr<facet::RenderCommandList> list = queue->createCommandList();
    std::unique_ptr<facet::RenderCommandFence> fence = device->createCommandFence();
    list->begin();
    ImGui_ImplVulkan_CreateFontsTexture(static_cast<facet::VulkanCommandList*>(list.get())->commandBuffer);
    list->end();
    const facet::RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // The upload buffers may be destroyed only after the GPU has finished copying from them, hence
    // the wait before the next call.
    queue->waitForCommandFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    backendReady = true;
}

// Tears down in reverse order of setup. The Vulkan backend goes before the descriptor pool it
// allocated from, and both backends go before the ImGui context that holds their state. Handles
// are checked one by one because setup may have stopped halfway.
Inspector::~Inspector() {
    if (vulkanResources != nullptr) {
        if (backendReady) {
            ImGui_ImplVulkan_Shutdown();
        }
        if (vulkanResources->renderPass != VK_NULL_HANDLE) {
            facet::vkfn::vkDestroyRenderPass(vulkanResources->device, vulkanResources->renderPass, nullptr);
        }
        if (vulkanResources->descriptorPool != VK_NULL_HANDLE) {
            facet::vkfn::vkDestroyDescriptorPool(vulkanResources->device, vulkanResources->descriptorPool, nullptr);
        }
        vulkanResources.reset();
    }
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_Shutdown();
    }
    ImPlot::DestroyContext();
    ImGui::DestroyContext();
}

// ImGui stores the pointer and not the text, so the bytes are copied into the file-level string
// first. Set the path before the first newFrame, since ImGui loads the layout there.
void Inspector::setIniPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    iniPathUtf8.assign(utf8.begin(), utf8.end());
    ImGui::GetIO().IniFilename = iniPathUtf8.c_str();
}

// Takes frameMutex and returns with it locked; each call must be paired with endFrame on the same
// thread.
void Inspector::newFrame() {
    frameMutex.lock();
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_NewFrame();
    } else {
        // With no window to ask, the display size comes from the swap chain.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(swapChain->getWidth()), static_cast<float>(swapChain->getHeight()));
    }
    if (backendReady) {
        ImGui_ImplVulkan_NewFrame();
    } else {
        // No rendering backend built the font atlas: build it here so frames can still be made.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ImGui::NewFrame();
}

void Inspector::endFrame() {
    ImGui::Render();
    frameMutex.unlock();
}

void Inspector::draw(facet::RenderCommandList* commandList) {
    std::lock_guard lock(frameMutex);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData == nullptr || !backendReady) {
        return;
    }
    auto* list = static_cast<facet::VulkanCommandList*>(commandList);
    // The backend records plain draw commands, which need an active render pass.
    list->beginRenderPassForNativeCommands();
    ImGui_ImplVulkan_RenderDrawData(drawData, list->commandBuffer);
    // The backend bound its own pipeline and buffers behind the list's back, so the bindings the
    // list remembers no longer hold.
    list->forgetNativeBindings();
}

bool Inspector::handleWindowMessage(uint32_t, uint64_t, int64_t) {
    // Window messages exist only with the Windows window hook.
    return false;
}

// Returns true when the interface wants the event for itself. Mouse and key events follow ImGui's
// capture flags; other types are still processed but return false.
bool Inspector::handleSdlEvent(SDL_Event* event) {
    // Without a window the SDL backend was never set up and has no state to take events.
    if (sdlWindow == nullptr || !ImGui_ImplSDL2_ProcessEvent(event)) {
        return false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return io.WantCaptureKeyboard;
    default: return false;
    }
}

} // namespace Prism
