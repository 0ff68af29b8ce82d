// The "Game editor" window: its frame, the configuration tab, the render statistics tab and the
// hand-over of what the window changed to the renderer threads.
#include "prism/inspector_window.hpp"

#include "prism/application.hpp"
#include "prism/application_window.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/inspector.hpp"
#include "prism/inspector_debugger.hpp"
#include "prism/inspector_texture_controls.hpp"
#include "prism/present_queue.hpp"
#include "prism/render_configuration.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/user_configuration.hpp"
#include "prism/vi.hpp"
#include "prism/workload_queue.hpp"

#include "prism/inspector_plot.hpp"

#include <imgui.h>

#include <cmath>
#include <mutex>

namespace Prism {

namespace {

using API = UserConfiguration::GraphicsAPI;

// A combo over an enumeration stored as a 32-bit value; true when the user changed it.
template <typename E>
bool enumCombo(const char* label, E& value, const char* items) {
    // The position in the list is the enumerator's value, so the items must follow the order of
    // the enumeration. Items are separated by zero characters, and the literal's own terminator
    // supplies the second zero that ends the list.
    int32_t v = int32_t(value);
    const bool changed = ImGui::Combo(label, &v, items);
    if (changed) value = E(uint32_t(v));
    return changed;
}

// Works like enumCombo, but converts straight from int, without the step through an unsigned
// 32-bit value. The value is written only on a change, so one that is outside the list stays as it
// was.
template <typename E>
bool intCombo(const char* label, E& value, const char* items) {
    int v = int(value);
    const bool changed = ImGui::Combo(label, &v, items);
    if (changed) value = E(v);
    return changed;
}

const char* const RestartText = "You must restart the application for this change to be applied.";

} // namespace

// Stores the screen rectangle of the item submitted last, so it has to follow its control
// directly. A repeated label replaces the earlier rectangle, and without a map the call does
// nothing.
void InspectorWindow::noteControl(const char* label) {
    if (controlRects != nullptr) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        (*controlRects)[label] = {min.x, min.y, max.x, max.y};
    }
}

// The controls edit the caller's configuration objects in place. The four flags tell draw which of
// them to copy to the shared resources afterwards, and are only written when this tab is drawn.
void InspectorWindow::drawConfigurationTab(const InspectorWindowContext& c, bool& userChanged, bool& resolutionChanged,
                                           bool& enhancementChanged, bool& emulatorChanged) {
    // The configuration pointers are used without a test here because draw returns early when one
    // of them is null.
    UserConfiguration& u = *c.userConfig;
    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted("User Configuration (persistent)");
    ImGui::Separator();

    bool changed = enumCombo("Graphics API", u.graphicsAPI, "D3D12\0Vulkan\0Metal\0Automatic\0");
    noteControl("Graphics API");
    if (UserConfiguration::isGraphicsAPISupported(u.graphicsAPI)) {
        // Compares the resolved choice, since Automatic stands for a concrete API. If it resolves
        // to the one already running, no restart notice appears.
        if (uint32_t(UserConfiguration::resolveGraphicsAPI(u.graphicsAPI)) != c.graphicsAPI)
            ImGui::TextUnformatted(RestartText);
    } else {
        ImGui::TextUnformatted("This API is not available on this platform!");
    }
    // Size-related changes are collected apart from the rest, because draw passes them on
    // separately as sizeDependentConfigChanged.
    bool resolution = enumCombo("Resolution Mode", u.resolution, "Original\0Window Integer Scale\0Manual\0");
    noteControl("Resolution Mode");
    if (u.resolution == UserConfiguration::Resolution::Manual) {
        resolution |= ImGui::InputDouble("Resolution Multiplier", &u.resolutionMultiplier, 0.0, 0.0, "%.6f");
        noteControl("Resolution Multiplier");
    }
    // The compound assignment always evaluates its right side, so the control is still drawn in a
    // frame where an earlier one changed. A short-circuiting or would make it vanish for that
    // frame.
    changed |= ImGui::InputInt("Downsample Multiplier", &u.downsampleMultiplier, 1, 100);
    noteControl("Downsample Multiplier");

    {
        const facet::RenderDeviceCapabilities* caps = c.device != nullptr ? &c.device->getCapabilities() : nullptr;
        // A bit mask of sample counts. The starting value of 1 leaves only the single-sample
        // choice when there is no device to ask.
        uint32_t counts = 1;
        if (c.device != nullptr) {
            const bool high = c.shaderLibrary != nullptr && c.shaderLibrary->usesHDR;
            // A count is usable only if both the colour and the depth format support it. A colour
            // mask of 15 and a depth mask of 7 give 7, so the bit for eight samples drops out.
            counts = c.device->getSampleCountsSupported(RenderTarget::colorBufferFormat(high)) &
                     c.device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
        }
        static const char* const names[4] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
        ImGui::BeginDisabled(caps == nullptr || !caps->sampleLocations);
        // Clamped to the last name, so that a value outside the enumeration cannot index past the
        // table.
        const uint32_t current = std::min<uint32_t>(uint32_t(u.antialiasing), 3);
        if (ImGui::BeginCombo("Antialiasing", names[current])) {
            for (uint32_t i = 0; i < 4; i++) {
                const auto option = UserConfiguration::Antialiasing(i);
                // Unsupported choices are left out of the list, while the combo's preview still
                // names the current setting even if it is one of them.
                if ((counts & UserConfiguration::msaaSampleCountFor(option)) == 0) continue;
                const bool selected = u.antialiasing == option;
                if (ImGui::Selectable(names[i], selected)) {
                    u.antialiasing = option;
                    changed = true;
                }
                if (selected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        noteControl("Antialiasing");
        ImGui::EndDisabled();
    }
    changed |= enumCombo("Filtering", u.filtering, "Nearest\0Linear\0Pixel Scaling\0");
    noteControl("Filtering");
    resolution |= enumCombo("Aspect Ratio Mode", u.aspectRatio, "Original\0Expand\0Manual\0");
    noteControl("Aspect Ratio Mode");
    if (u.aspectRatio == UserConfiguration::AspectRatio::Manual) {
        resolution |= ImGui::InputDouble("Aspect Ratio", &u.aspectTarget, 0.0, 0.0, "%.6f");
        noteControl("Aspect Ratio");
    }
    // Unlike the main aspect ratio above, the extended one counts as an ordinary change and does
    // not raise the size-dependent flag.
    changed |= enumCombo("Extended GBI Aspect Ratio Mode", u.extAspectRatio, "Original\0Expand\0Manual\0");
    if (u.extAspectRatio == UserConfiguration::AspectRatio::Manual) {
        changed |= ImGui::InputDouble("Extended GBI Aspect Ratio", &u.extAspectTarget, 0.0, 0.0, "%.6f");
    }
    changed |= enumCombo("Upscale 2D Mode", u.upscale2D, "Original\0Scaled Only\0All\0");
    changed |= enumCombo("Refresh Rate Mode", u.refreshRate, "Original\0Display\0Manual\0");
    if (u.refreshRate == UserConfiguration::RefreshRate::Manual) {
        changed |= ImGui::InputInt("Refresh Rate Target", &u.refreshRateTarget, 1, 100);
    }
    // The value 3 lies past the three listed formats and means that none has been noted yet. The
    // first drawing of this tab records the current format, and the restart notice then shows for
    // as long as the choice differs from it.
    if (startupColorFormat == 3) startupColorFormat = int32_t(u.internalColorFormat);
    changed |= enumCombo("Color Format", u.internalColorFormat, "Standard\0High\0Automatic\0");
    if (int32_t(u.internalColorFormat) != startupColorFormat) ImGui::TextUnformatted(RestartText);
    // Takes effect at once by updating the shader library as well as the setting. Automatic counts
    // as enabled here, since only Disabled turns the flag off.
    if (enumCombo("Hardware Resolve", u.hardwareResolve, "Disabled\0Enabled\0Automatic\0")) {
        changed = true;
        if (c.shaderLibrary != nullptr)
            c.shaderLibrary->usesHardwareResolve = u.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    }
    changed |= ImGui::Checkbox("Three-Point Filtering", &u.threePointFiltering);
    noteControl("Three-Point Filtering");
    changed |= ImGui::Checkbox("High Performance State", &u.idleWorkActive);
    noteControl("High Performance State");
    // A size-related change is also a user configuration change, so userChanged covers both groups
    // and resolutionChanged narrows it down.
    resolutionChanged = resolution;
    userChanged = changed || resolution;

    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted("Emulator Configuration (not persistent)");
    ImGui::Separator();
    EmulatorConfiguration& e = *c.emulatorConfig;
    bool emulator = false;
    ImGui::TextUnformatted("Dither");
    ImGui::Indent();
    emulator |= ImGui::Checkbox("Post Blend Noise", &e.postBlendNoise);
    emulator |= ImGui::Checkbox("Post Blend Noise Negative", &e.postBlendNoiseNegative);
    ImGui::Unindent();
    ImGui::TextUnformatted("Framebuffer");
    ImGui::Indent();
    emulator |= ImGui::Checkbox("Render to RAM", &e.renderToRAM);
    noteControl("Render to RAM");
    emulator |= ImGui::Checkbox("Copy with GPU", &e.copyWithGPU);
    ImGui::Unindent();
    emulatorChanged = emulator;

    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted("Enhancement Configuration (not persistent)");
    ImGui::Separator();
    EnhancementConfiguration& h = *c.enhancementConfig;
    bool enhancement = false;
    // Leaves the indentation open, so each call needs a matching Unindent after its controls.
    auto group = [](const char* heading) {
        ImGui::TextUnformatted(heading);
        ImGui::Indent();
    };
    group("Framebuffer");
    // This box, Force Branch and the two S2DEX boxes edit the configuration in place without
    // raising the enhancement flag. On their own they do not cause a copy to the shared resources,
    // but the next flagged change copies the whole structure and takes them along.
    ImGui::Checkbox("Reinterpretation Fix ULS", &h.reinterpretationFixULS);
    ImGui::Unindent();
    group("Presentation");
    // ImGui hides the part of a label after the double hash but still uses it for the control's
    // identity, which keeps such a short name distinct.
    enhancement |= intCombo("Mode##Presentation", h.presentationMode, "Console\0Skip Buffering\0Present Early\0");
    enhancement |= ImGui::Checkbox("Remove Black Borders", &h.removeBlackBorders);
    ImGui::Unindent();
    group("Rect");
    enhancement |= ImGui::Checkbox("Fix LR with Scissor", &h.fixRectLR);
    ImGui::Unindent();
    group("F3DEX");
    ImGui::Checkbox("Force Branch", &h.forceBranch);
    ImGui::Unindent();
    group("S2DEX");
    ImGui::Checkbox("Fix Bilerp Mismatch", &h.fixBilerpMismatch);
    ImGui::Checkbox("Framebuffer Fast Path", &h.framebufferFastPath);
    ImGui::Unindent();
    group("Textures");
    enhancement |= ImGui::Checkbox("Scale LOD", &h.scaleLOD);
    noteControl("Scale LOD");
    ImGui::Unindent();
    enhancementChanged = enhancement;
}

// Plots the timers, then lists averages, texture pool use, shader switches and device facts.
// Sources that are null are left out or shown with a fallback value, so the tab can be drawn
// before everything exists.
void InspectorWindow::drawRenderTab(const InspectorWindowContext& c) {
    // The average text is a printf format that must take exactly two doubles, the mean in
    // milliseconds and the matching rate. A null timer marks a source that does not exist, and
    // both loops below skip it.
    struct Line {
        const char* label;
        const char* average;
        const ProfilingTimer* timer;
    };
    WorkloadQueue* q = c.workloadQueue;
    const Line lines[10] = {
        {"Present", "Average Present (OS): %fms (%.1f FPS)\n",
         c.presentQueue != nullptr ? &c.presentQueue->presentProfiler : nullptr},
        {"Renderer (CPU)", "Average Renderer (CPU): %fms (%.1f FPS)\n", q != nullptr ? &q->renderTimer : nullptr},
        {"Renderer (GPU)", "Average Renderer (GPU): %fms (%.1f FPS)\n", q != nullptr ? &q->gpuTimer : nullptr},
        {"Matching", "Average Matching (CPU): %fms (%.1f FPS)\n", q != nullptr ? &q->matchTimer : nullptr},
        {"Workload", "Average Workload: %fms (%.1f FPS)\n", q != nullptr ? &q->workloadTimer : nullptr},
        {"Display List (API)", "Average Display List (API): %fms (%.1f FPS)\n", c.displayListApiTimer},
        {"Display List (CPU)", "Average Display List (CPU): %fms (%.1f FPS)\n", c.displayListCpuTimer},
        {"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", c.screenUpdateApiTimer},
        {"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n", c.viChangedTimer},
        {"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", c.screenUpdateCpuTimer},
    };
    // EndPlot may only be called when BeginPlot returned true. The averages and pool figures sit
    // in the same block, so they are hidden along with the plot.
    if (ImPlot::BeginPlot("Frametimes", ImVec2(-1, 0), 0)) {
        ImPlot::SetupAxisLimits(ImAxis_Y1, 0, 20, ImPlotCond_Once);
        ImPlot::SetupAxis(ImAxis_Y1, "ms", ImPlotAxisFlags_AutoFit);
        for (const Line& line : lines) {
            if (line.timer == nullptr) continue;
            // Entry 7 is Update Screen (API), which starts hidden. The condition applies this
            // once, so the user's later choice in the legend holds. The index has to follow if the
            // table is reordered.
            if (&line == &lines[7]) ImPlot::HideNextItem(true, ImPlotCond_Once);
            // The timer's samples form a ring, and its index is passed as the offset of the first
            // point. With four samples and index 1 the line runs through entries 1, 2, 3 and 0.
            ImPlot::PlotLine(line.label, line.timer->data(), int(line.timer->count()), 1.0, 0.0, 0,
                             int(line.timer->index()), int(sizeof(double)));
        }
        ImPlot::EndPlot();
        for (const Line& line : lines) {
            if (line.timer == nullptr) continue;
            const double average = line.timer->average();
            // The rate is derived from the mean time: 16 ms gives 62.5 FPS. A mean of zero prints
            // as infinity, as this is a floating-point division.
            ImGui::Text(line.average, average, 1000.0 / average);
        }
        ImGui::NewLine();
        // Without texture controls the structure keeps its default values, and the lines below are
        // still printed.
        InspectorTextureControls::PoolStatistics pool;
        if (c.textures != nullptr) pool = c.textures->poolStatistics();
        ImGui::Text("Texture Pool Used: %.1f MB\n", double(pool.usedBytes) / 1048576.0);
        ImGui::Text("Texture Pool Cached: %.1f MB\n", double(pool.cachedBytes) / 1048576.0);
        ImGui::Text("Texture Pool Limit: %1.f MB\n", double(pool.limitBytes) / 1048576.0);
        // Microseconds become milliseconds, so 2500 shows as 2.5.
        ImGui::Text("Average Texture Stream: %fms\n", double(pool.averageStreamMicroseconds) / 1000.0);
    }
    ImGui::NewLine();
    ImGui::Text("Specialized Shaders: %u", c.shaderCache != nullptr ? c.shaderCache->shaderCount() : 0u);
    ImGui::NewLine();
    if (q != nullptr) {
        // ImGui edits a plain bool, so each switch is loaded into a local for the checkbox and
        // stored back after it. The workload queue owns the switches.
        bool only = q->ubershadersOnly.load();
        bool visible = q->ubershadersVisible.load();
        ImGui::Checkbox("Ubershaders Only", &only);
        ImGui::Checkbox("Ubershaders Visible", &visible);
        q->ubershadersOnly.exchange(only);
        q->ubershadersVisible.exchange(visible);
    }
    ImGui::NewLine();
    static const char* const apis[3] = {"Graphics API: D3D12", "Graphics API: Vulkan", "Graphics API: Metal"};
    ImGui::TextUnformatted(c.graphicsAPI < 3 ? apis[c.graphicsAPI] : "Graphics API: Unknown");
    ImGui::Text("Display Refresh Rate (OS): %d\n", c.window != nullptr ? int(c.window->getRefreshRate()) : 0);
    if (c.device != nullptr) {
        const facet::RenderDeviceCapabilities& caps = c.device->getCapabilities();
        if (caps.displayTiming && c.swapChain != nullptr)
            ImGui::Text("Display Refresh Rate (RHI): %d\n", int(c.swapChain->getRefreshRate()));
        const facet::RenderDeviceDescription& d = c.device->getDescription();
        ImGui::Text("Vendor ID: 0x%08x", uint32_t(d.vendor));
        ImGui::Text("Driver Version: 0x%016llx", static_cast<unsigned long long>(d.driverVersion));
        ImGui::Text("Raytracing: %d", caps.raytracing);
        ImGui::Text("Raytracing State Update: %d", caps.raytracingStateUpdate);
        ImGui::Text("Sample Locations: %d", caps.sampleLocations);
        ImGui::Text("Descriptor Indexing: %d", caps.descriptorIndexing);
        ImGui::Text("Scalar Block Layout: %d", caps.scalarBlockLayout);
        ImGui::Text("Sampler Mirror Clamp To Edge: %d", caps.samplerMirrorClampToEdge);
        ImGui::Text("Present Wait: %d", caps.presentWait);
        ImGui::Text("Display Timing: %d", caps.displayTiming);
        ImGui::Text("Prefer HDR: %d", caps.preferHDR);
    }
}

// Draws one frame of the editor under the inspector lock, then hands over changed settings once
// that lock is released. Nothing is drawn without a present queue, an inspector or one of the
// three configurations.
void InspectorWindow::draw(const InspectorWindowContext& c) {
    if (c.presentQueue == nullptr || c.userConfig == nullptr || c.emulatorConfig == nullptr ||
        c.enhancementConfig == nullptr)
        return;
    // Held from the lookup of the inspector until endFrame, so that the inspector cannot be used
    // or replaced under the same mutex while its frame is open.
    std::unique_lock lock(c.presentQueue->inspectorMutex);
    Inspector* inspector = c.presentQueue->inspector.get();
    if (inspector == nullptr) return;
    // Taken before the controls can edit the configuration, for the comparison after the frame.
    const uint32_t samplesBefore = c.userConfig->msaaSampleCount();
    inspector->newFrame();
    // Opening the editor always starts with the free camera off. The flag is cleared here so that
    // this happens once per opening, and it stays set while there is no inspector yet.
    if (c.inspectorJustOpened != nullptr && *c.inspectorJustOpened) {
        state.freeCamera.enabled = false;
        *c.inspectorJustOpened = false;
    }
    ImGuiIO& io = ImGui::GetIO();
    if (state.freeCamera.enabled) {
        const int32_t cursor[2] = {int32_t(io.MousePos.x), int32_t(io.MousePos.y)};
        const int32_t display[2] = {int32_t(io.DisplaySize.x), int32_t(io.DisplaySize.y)};
        // The previous cursor position is kept in the window between frames, which lets the update
        // work from the cursor's movement.
        FreeCamera::update(previousCursor, state.freeCamera, cursor, display);
    }
    // The mask keeps the index between 0 and 3, so an index of 5 selects workload 1.
    Workload* workload = c.workloadQueue != nullptr ? &c.workloadQueue->workloads[c.currentWorkloadIndex & 3] : nullptr;

    // A right click on the game picture looks up the draw calls under the cursor. Clicks that
    // ImGui wants for its own windows are ignored.
    if (workload != nullptr && c.vi != nullptr && ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) &&
        !io.WantCaptureMouse) {
        float scale[2] = {1.0f, 1.0f};
        int32_t divisor = 1;
        bool removeBorders = c.enhancementConfig->removeBlackBorders;
        if (c.sharedResources != nullptr) {
            // This takes the configuration mutex while the inspector mutex is held. Code that
            // needs both must lock them in the same order, or two threads could block each other.
            std::lock_guard configLock(c.sharedResources->configurationMutex);
            scale[0] = c.sharedResources->resolutionScale[0];
            scale[1] = c.sharedResources->resolutionScale[1];
            divisor = c.sharedResources->userConfig.downsampleMultiplier;
        }
        facet::RenderViewport viewport;
        facet::RenderRect scissor;
        // The rectangles are computed from the same scale, divisor and border setting in both
        // cases. Without a swap chain, ImGui's display size takes the place of its dimensions.
        if (c.swapChain != nullptr) {
            computeScanoutRects(c.swapChain, *c.vi, scale, uint32_t(std::max(divisor, 1)), removeBorders, viewport,
                                scissor);
        } else {
            computeScanoutRects(uint32_t(io.DisplaySize.x), uint32_t(io.DisplaySize.y), *c.vi, scale,
                                uint32_t(std::max(divisor, 1)), removeBorders, viewport, scissor);
        }
        const std::array<uint32_t, 4> view = c.vi->viewRectangle();
        // An empty viewport would make the divisions below divide by zero, so the click is
        // dropped.
        if (viewport.width > 0 && viewport.height > 0) {
            // Maps the cursor to -1 to 1 around the viewport's centre, then to view coordinates.
            // In a viewport 1280 wide starting at 0, x = 960 gives 0.5, and with equal scales and
            // a view 320 wide that becomes 240. A larger horizontal scale widens the range, so
            // clicks near the sides can land outside 0 to 320.
            const float nx =
                (io.MousePos.x - (viewport.x + viewport.width / 2)) / (viewport.width / 2) * (scale[0] / scale[1]);
            const float ny = (io.MousePos.y - (viewport.y + viewport.height / 2)) / (viewport.height / 2);
            state.pickCalls(*workload, (nx + 1) * float(view[0]) / 2, (ny + 1) * float(view[1]) / 2);
        }
    }
    // Drawn before the editor window, so that a call chosen in the popup can bring the Debugger
    // tab forward in the same frame.
    const bool callChosen = workload != nullptr && state.drawCallIndicesPopup(*workload);

    // The flags start false because the configuration tab sets them only while it is open.
    bool userChanged = false, resolutionChanged = false, enhancementChanged = false, emulatorChanged = false;
    debuggerTabOpen = false;
    // A window the settings file does not know yet would fit its still-empty tab bar.
    ImGui::SetNextWindowSize(ImVec2(560, 520), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Game editor", nullptr, 0)) {
        if (ImGui::BeginTabBar("##tabs", 0)) {
            // The result is kept in a variable so that noteControl sees the tab itself as the last
            // item, before the tab's contents are submitted.
            const bool configurationOpen = ImGui::BeginTabItem("Configuration");
            noteControl("Configuration tab");
            if (configurationOpen) {
                drawConfigurationTab(c, userChanged, resolutionChanged, enhancementChanged, emulatorChanged);
                ImGui::EndTabItem();
            }
            const bool texturesOpen = ImGui::BeginTabItem("Textures");
            noteControl("Textures tab");
            if (texturesOpen) {
                std::u16string none;
                if (c.textures != nullptr)
                    c.textures->drawTexturesTab(c.textureDumpFolder != nullptr ? *c.textureDumpFolder : none);
                ImGui::EndTabItem();
            }
            // The selection flag is passed only in the frame of the choice. Otherwise the user's
            // own tab stays in front.
            debuggerTabOpen = ImGui::BeginTabItem("Debugger", nullptr, callChosen ? ImGuiTabItemFlags_SetSelected : 0);
            noteControl("Debugger tab");
            if (debuggerTabOpen) {
                if (workload != nullptr && c.vi != nullptr) {
                    drawDebuggerTab(state, *c.vi, *workload, c.framebufferManager, c.textures, c.drawCallLibraryEditor);
                }
                ImGui::EndTabItem();
            }
            const bool renderOpen = ImGui::BeginTabItem("Render");
            noteControl("Render tab");
            if (renderOpen) {
                drawRenderTab(c);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    // End is called even when Begin returned false, as ImGui requires. The tab bar and its tabs
    // differ: their End calls belong only to a Begin that returned true.
    ImGui::End();
    inspector->endFrame();
    // Released before the callback and the copies below, so neither the multisampling update nor
    // the configuration mutex is waited for with the inspector locked.
    lock.unlock();

    // Compares sample counts instead of the general change flag, so other edits do not trigger the
    // update. It runs even when there are no shared resources.
    if (c.userConfig->msaaSampleCount() != samplesBefore && c.updateMultisampling) c.updateMultisampling();
    // Without shared resources the edits stay in the caller's objects, and userConfigChanged is
    // not raised either.
    if (c.sharedResources == nullptr) return;
    if (userChanged) {
        if (c.userConfigChanged != nullptr) *c.userConfigChanged = true;
        std::lock_guard configLock(c.sharedResources->configurationMutex);
        // Validated before the copy, because the number fields accept typed values. The caller's
        // object and the shared one then hold the same values.
        c.userConfig->validate();
        c.sharedResources->userConfig = *c.userConfig;
        c.sharedResources->userConfigChanged = true;
        c.sharedResources->sizeDependentConfigChanged = resolutionChanged;
        // Marks the new values as not applied yet. It is set under the same lock as the copy, so a
        // reader holding the mutex sees values and flags that belong together.
        c.sharedResources->userConfigApplied = false;
    }
    // Each configuration is copied whole under its own short lock, and only when flagged, so an
    // idle editor frame takes no configuration lock here.
    if (enhancementChanged) {
        std::lock_guard configLock(c.sharedResources->configurationMutex);
        c.sharedResources->enhancementConfig = *c.enhancementConfig;
    }
    if (emulatorChanged) {
        std::lock_guard configLock(c.sharedResources->configurationMutex);
        c.sharedResources->emulatorConfig = *c.emulatorConfig;
    }
}

} // namespace Prism
