// The renderer's developer inspector window, "Game editor": the configuration, textures,
// debugger and render tabs over the running game, drawn on the display-list thread once per
// finished frame; what it changes is handed to the renderer threads at the end of each call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "prism/inspector_state.hpp"

namespace facet {
struct RenderDevice;
struct RenderSwapChain;
} // namespace facet

namespace Prism {

struct PresentQueue;
struct WorkloadQueue;
struct SharedResources;
class ShaderLibrary;
class ShaderCache;
class ApplicationWindow;
class FramebufferManager;
struct DrawCallLibraryEditor;
class ProfilingTimer;
struct InspectorTextureControls;
struct UserConfiguration;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct VI;

// What one call of the window reads and edits; pointers are borrowed, null ones are skipped.
struct InspectorWindowContext {
    PresentQueue* presentQueue = nullptr;
    // Set by the application when it creates the inspector; cleared here.
    bool* inspectorJustOpened = nullptr;
    std::function<void()> updateMultisampling;
    facet::RenderDevice* device = nullptr;
    facet::RenderSwapChain* swapChain = nullptr;
    const ApplicationWindow* window = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    ShaderCache* shaderCache = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    SharedResources* sharedResources = nullptr;
    InspectorTextureControls* textures = nullptr;
    std::u16string* textureDumpFolder = nullptr;
    UserConfiguration* userConfig = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    uint32_t currentWorkloadIndex = 0;
    const VI* vi = nullptr;
    FramebufferManager* framebufferManager = nullptr;
    DrawCallLibraryEditor* drawCallLibraryEditor = nullptr;
    uint32_t graphicsAPI = 0;
    // Set when the user configuration was handed over; the application saves it once applied.
    bool* userConfigChanged = nullptr;
    // The application's display-list and screen-update timers and the display-list side's
    // display-list, VI-changed and screen-update timers.
    const ProfilingTimer* displayListApiTimer = nullptr;
    const ProfilingTimer* displayListCpuTimer = nullptr;
    const ProfilingTimer* screenUpdateApiTimer = nullptr;
    const ProfilingTimer* viChangedTimer = nullptr;
    const ProfilingTimer* screenUpdateCpuTimer = nullptr;
};

class InspectorWindow {
public:
    void draw(const InspectorWindowContext& context);

    InspectorState state;
    // The cursor at the free camera's last update (x, y, 0, 0).
    int32_t previousCursor[4] = {};
    // When set, the screen rectangle (min x, min y, max x, max y) of every control of the
    // configuration tab and of each tab ("Debugger tab" ...) drawn in the last frame, by label;
    // lets a script click a control.
    std::map<std::string, std::array<float, 4>>* controlRects = nullptr;
    // Whether the last frame drew the "Debugger" tab, whose panel takes F4 (under the
    // inspector mutex).
    bool debuggerTabOpen = false;

private:
    void drawConfigurationTab(const InspectorWindowContext& c, bool& userChanged, bool& resolutionChanged,
                              bool& enhancementChanged, bool& emulatorChanged);
    void drawRenderTab(const InspectorWindowContext& c);
    void noteControl(const char* label);

    // Colour format the program started with; 3 until the configuration tab is first drawn.
    int32_t startupColorFormat = 3;
};

} // namespace Prism
