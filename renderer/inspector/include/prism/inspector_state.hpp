// What the developer inspector remembers between GUI frames: the selection in the frame browser,
// the candidates of the last right-click pick, the pause and view switches the renderer threads
// copy, and the free camera that replaces the game's perspective view.
#pragma once

#include <cstdint>
#include <vector>

#include "prism/dl/inspector_view.hpp"
#include "prism/math.hpp"

namespace Prism {

struct Workload;
struct WorkloadMessage;
struct VI;
class FramebufferManager;
struct DrawCallKey;
struct InspectorTextureControls;

struct FreeCamera : FreeCameraSettings {
    // The GUI's view of the mouse and keyboard for one update.
    struct Input {
        bool middleButton = false;
        bool leftAlt = false;
        bool leftCtrl = false;
        bool guiWantsMouse = false;
    };
    // Moves the camera by the cursor's travel since previousCursor (x, y in lanes 0 and 1) and
    // stores the cursor there.
    static void update(int32_t previousCursor[4], FreeCamera& camera, const int32_t cursor[2],
                       const int32_t displaySize[2], const Input& input);
    // The same, reading the input from the current GUI context.
    static void update(int32_t previousCursor[4], FreeCamera& camera, const int32_t cursor[2],
                       const int32_t displaySize[2]);
};

struct CallPath {
    uint32_t pair = 0;
    uint32_t projection = 0;
    uint32_t call = 0;
    bool operator==(const CallPath&) const = default;
};

struct PickHit {
    CallPath path;
    float depth = 0.0f;
};

// Every draw call of the workload that covers a VI pixel, in recording order, with its depth
// (rectangles: 1 - calls before it / total, so later ones are nearer).
std::vector<PickHit> findPickHits(const Workload& workload, float x, float y);

// The view settings (InspectorView) are the inspector's own; each workload takes a copy.
struct InspectorState : InspectorView {
    int32_t selectedLoad = -1;
    int32_t selectedTile = -1;
    uint32_t selectedPair = 0, selectedProjection = 0, selectedCall = 0;
    uint32_t hoveredPair = 0, hoveredProjection = 0, hoveredCall = 0;
    // Whether the popup hovers a call this frame; the path above alone cannot say "none", since
    // 0, 0, 0 is the first call of the frame.
    bool hoverActive = false;
    bool selectionPending = false;
    std::vector<CallPath> callIndices;
    bool paused = false;
    FreeCamera freeCamera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

    // Fills callIndices, nearest first, and opens the call popup when a call covers the point;
    // otherwise changes nothing.
    void pickCalls(const Workload& workload, float x, float y);
    void setCameraFromProjection(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);
    // Draws the call popup; returns selectionPending.
    bool drawCallIndicesPopup(Workload& workload);
    void drawDebugger(const VI& vi, Workload& workload, FramebufferManager* framebufferManager,
                      InspectorTextureControls* textures, DrawCallKey& key, bool& createMod);

    // Selection from a click: the path, the load and tile to reveal, and the reveal itself.
    void select(const CallPath& path, int32_t load, int32_t tile);
    // Selection from a click on a warning: a draw-call warning names its call; a load-operation
    // or tile warning selects the last call whose range holds its index (none: no change).
    void selectFromWarning(const Workload& workload, const WorkloadMessage& warning);

    // The view settings and the free camera as the renderer threads get them with a workload.
    void copyViewInto(Workload& workload) const;
};

// The GUI id of the call popup.
inline constexpr const char* CallPopupId = "##popupCallindices";

} // namespace Prism
