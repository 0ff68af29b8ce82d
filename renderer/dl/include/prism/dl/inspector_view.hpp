// What the developer inspector tells the renderer threads to show, as the display-list side
// copies it into each workload: the view settings and the free camera.
#pragma once

#include <cstdint>

#include "prism/math.hpp"

namespace Prism {

// The inspector's free camera: replaces the view and projection of the perspective projections
// of list index targetIndex while enabled. Matrices are rows for row vectors.
struct FreeCameraSettings {
    bool enabled = false;
    uint32_t targetIndex = 0;
    float4x4 view = identityMatrix();
    float4x4 invView;
    float4x4 proj;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovRadians = 0.75f;
    bool operator==(const FreeCameraSettings&) const = default;
};

// What the inspector tells the renderer threads to show, as copied into each workload.
struct InspectorView {
    bool viewDepthBuffer = false;
    // The framebuffer pair to present; -1 presents what the VI shows.
    int32_t viewFramebuffer = -1;
    uint32_t viewFramebufferAddress = 0;
    // The last draw call drawn, counted across the pairs; -1 draws every call.
    int32_t viewDrawCall = -1;
    // Weight of this frame when a paused frame is replayed (the previous one gets the rest).
    float interpolationWeight = 1.0f;
    bool operator==(const InspectorView&) const = default;
};

} // namespace Prism
