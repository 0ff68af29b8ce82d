// The inspector's record: free-camera motion, right-click picking of draw calls and seeding the
// camera from a projection of the frame.
#include "prism/inspector_state.hpp"

#include "prism/dl/workload.hpp"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace Prism {

namespace {

// Turns cursor movement, clicks and warnings into changes of the inspector's record. A
// middle-button drag edits the free camera's view or its inverse and derives the other from it, so
// the two stay a pair. A pick walks the workload's pairs, projections and calls, gives each hit a
// depth and leaves the paths in callIndices, smallest depth first, for the popup. A warning is
// resolved to a call path and ends in select, which marks the selection as pending.
float4x4 translation(float x, float y, float z) {
    float4x4 t = identityMatrix();
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

// A 3 x 3 product embedded in 4 x 4 matrices (fourth rows and columns ignored).
void multiply3x3(const float a[3][3], const float b[3][3], float out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}

// A lower bound that NaN cannot slip past.
float atLeast(float value, float bound) { return value >= bound ? value : bound; }

// The stored count and the vector's length may differ; the smaller one bounds the loops, so a
// count of 3 over 2 entries gives 2.
uint32_t projectionCountOf(const FramebufferPair& pair) {
    return std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
}

uint32_t callCountOf(const Projection& projection) {
    return std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
}

} // namespace

// Left Ctrl moves in depth, left Alt rotates, neither shifts sideways; Ctrl wins when both are
// held. Both entries of displaySize are divisors and must not be zero.
void FreeCamera::update(int32_t previousCursor[4], FreeCamera& camera, const int32_t cursor[2],
                        const int32_t displaySize[2], const Input& input) {
    if (camera.enabled && !input.guiWantsMouse && input.middleButton) {
        // A drag across the whole display moves a fifth of the depth range, so planes at 10 and
        // 1010 give 200 units.
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        const float dx = float(cursor[0] - previousCursor[0]) / float(displaySize[0]);
        const float dy = float(cursor[1] - previousCursor[1]) / float(displaySize[1]);
        if (input.leftCtrl) {
            camera.view = camera.view * translation(0.0f, 0.0f, speed * (dx + dy));
            camera.invView = inverseMatrix(camera.view);
        } else if (input.leftAlt) {
            const float yaw = 5.0f * dx, pitch = 5.0f * dy;
            const float ry[3][3] = {
                {std::cos(yaw), 0.0f, std::sin(yaw)}, {0.0f, 1.0f, 0.0f}, {-std::sin(yaw), 0.0f, std::cos(yaw)}};
            const float rx[3][3] = {{1.0f, 0.0f, 0.0f},
                                    {0.0f, std::cos(pitch), -std::sin(pitch)},
                                    {0.0f, std::sin(pitch), std::cos(pitch)}};
            float w[3][3], t[3][3], result[3][3];
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) w[r][c] = camera.invView.m[r][c];
            }
            // Pitch multiplies on the left and yaw on the right. The translation sits in the
            // fourth row, so vectors are rows: pitch turns about the camera's own x axis and yaw
            // about the world's y axis. Swapping them would tilt the horizon.
            multiply3x3(rx, w, t);
            multiply3x3(t, ry, result);
            // Only the upper 3 x 3 part is written back. The fourth row of invView, the camera's
            // position, stays, so the camera turns on the spot.
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) camera.invView.m[r][c] = result[r][c];
            }
            camera.view = inverseMatrix(camera.invView);
        } else {
            camera.view = camera.view * translation(speed * dx, -speed * dy, 0.0f);
            camera.invView = inverseMatrix(camera.view);
        }
    }
    // Stored on every call, dragging or not, so that a drag's first step measures only the
    // movement since the last call and the camera does not jump.
    previousCursor[0] = cursor[0];
    previousCursor[1] = cursor[1];
    previousCursor[2] = 0;
    previousCursor[3] = 0;
}

void FreeCamera::update(int32_t previousCursor[4], FreeCamera& camera, const int32_t cursor[2],
                        const int32_t displaySize[2]) {
    Input input;
    if (ImGui::GetCurrentContext() != nullptr) {
        // The SDL backend files keys by SDL scan code.
        input.middleButton = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
        input.guiWantsMouse = ImGui::GetIO().WantCaptureMouse;
        input.leftAlt = ImGui::IsKeyDown(SDL_SCANCODE_LALT);
        input.leftCtrl = ImGui::IsKeyDown(SDL_SCANCODE_LCTRL);
    }
    update(previousCursor, camera, cursor, displaySize, input);
}

// Hits come back in draw order, at most one per call; pickCalls does the sorting.
std::vector<PickHit> findPickHits(const Workload& workload, float x, float y) {
    std::vector<PickHit> hits;
    // Rectangles are compared in quarter units, so 10.3 becomes 41. The triangle test uses the
    // unscaled point.
    const int32_t px = int32_t(std::lround(x * 4.0f));
    const int32_t py = int32_t(std::lround(y * 4.0f));
    uint32_t total = 0;
    for (const FramebufferPair& pair : workload.framebufferPairs) {
        for (uint32_t j = 0; j < projectionCountOf(pair); j++) total += callCountOf(pair.projections[j]);
    }
    const DrawData& data = workload.drawData;
    const float2 point{x, y};
    uint32_t counter = 0;
    for (uint32_t i = 0; i < workload.framebufferPairs.size(); i++) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
            const Projection& projection = pair.projections[j];
            const bool is3D = projection.type == 1 || projection.type == 2;
            // The counter advances in the loop header, so calls left by continue and calls that
            // are no rectangles still take their place in the draw order.
            for (uint32_t k = 0; k < callCountOf(projection); k++, counter++) {
                const DrawCall& call = projection.drawCalls[k];
                if (projection.type == 3) {
                    const FixedRect& r = call.rect;
                    if (r.lrx >= r.ulx && r.lry >= r.uly && px >= r.ulx && px <= r.lrx && py >= r.uly && py <= r.lry) {
                        // No depth is read for a rectangle; draw order stands in. Of 4 calls the
                        // first gets 1.0 and the last 0.25, so later rectangles sort in front.
                        hits.push_back({{i, j, k}, 1.0f - float(counter) / float(total)});
                    }
                    continue;
                }
                for (uint32_t t = 0; t < call.triangleCount; t++) {
                    std::array<float, 3> vx, vy, vz;
                    bool present = true;
                    for (uint32_t v = 0; v < 3 && present; v++) {
                        if (is3D) {
                            // The sum is 64 bits wide so that a large start cannot wrap round to a
                            // valid index. The position the face index names is checked too.
                            const uint64_t at = uint64_t(call.faceIndexStart) + 3ull * t + v;
                            present = at < data.faceIndices.size() && data.faceIndices[at] < data.posScreen.size();
                            if (present) {
                                const float4& p = data.posScreen[data.faceIndices[at]];
                                vx[v] = p.x, vy[v] = p.y, vz[v] = p.z;
                            }
                        } else {
                            const uint64_t at = uint64_t(call.rectIndexStart) + 3ull * t + v;
                            present = at < workload.rectPositions.size();
                            if (present) {
                                const std::array<float, 4>& p = workload.rectPositions[at];
                                vx[v] = p[0], vy[v] = p[1], vz[v] = p[2];
                            }
                        }
                    }
                    // A list cut short ends the call's triangles.
                    if (!present) break;
                    const float2 uv = barycentricCoordinates(point, {vx[0], vy[0]}, {vx[1], vy[1]}, {vx[2], vy[2]});
                    // The weights belong to the second and third vertex: depths 0.2, 0.4 and 0.6
                    // with weights 0.5 and 0.25 give 0.4.
                    const float w = vz[0] + uv.x * (vz[1] - vz[0]) + uv.y * (vz[2] - vz[0]);
                    if (uv.x >= 0.0f && uv.y >= 0.0f && uv.x + uv.y <= 1.0f && w >= 0.0f && w <= 1.0f) {
                        hits.push_back({{i, j, k}, w});
                        break;
                    }
                }
            }
        }
    }
    return hits;
}

void InspectorState::pickCalls(const Workload& workload, float x, float y) {
    std::vector<PickHit> hits = findPickHits(workload, x, y);
    // A miss keeps the earlier candidates and opens nothing.
    if (hits.empty()) {
        return;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) { return a.depth < b.depth; });
    callIndices.clear();
    for (const PickHit& hit : hits) {
        if (std::find(callIndices.begin(), callIndices.end(), hit.path) == callIndices.end()) {
            callIndices.push_back(hit.path);
        }
    }
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::OpenPopup(CallPopupId);
    }
}

void InspectorState::setCameraFromProjection(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    // Set before the index checks: with an index out of range the camera is still switched on,
    // with the matrices it already had.
    freeCamera.enabled = true;
    freeCamera.targetIndex = 0;
    if (pairIndex >= workload.framebufferPairs.size()) return;
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    if (projectionIndex >= projectionCountOf(pair)) return;
    const uint32_t t = pair.projections[projectionIndex].transformIndex;
    const DrawData& data = workload.drawData;
    if (t >= data.viewTransforms.size() || t >= data.projTransforms.size()) return;
    freeCamera.view = data.viewTransforms[t];
    freeCamera.invView = inverseMatrix(freeCamera.view);
    freeCamera.proj = data.projTransforms[t];
    const float(*m)[4] = freeCamera.proj.m;
    // The planes lie where clip z equals minus w and plus w, solved for the distance along
    // negative z. With m[2][2] = -2, m[2][3] = -1, m[3][2] = -3 and m[3][3] = 0 this gives near 1
    // and far 3.
    freeCamera.nearPlane = atLeast((m[3][2] + m[3][3]) / (m[2][2] + m[2][3]), 0.00001f);
    freeCamera.farPlane = atLeast((m[3][2] - m[3][3]) / (m[2][2] - m[2][3]), 0.0001f);
    // An orthographic projection with m[2][3] = 0 gives an angle of 0, which is raised to the
    // bound.
    freeCamera.fovRadians = atLeast(2.0f * std::atan(-m[2][3] / m[1][1]), 0.01f);
}

void InspectorState::select(const CallPath& path, int32_t load, int32_t tile) {
    selectedPair = path.pair;
    selectedProjection = path.projection;
    selectedCall = path.call;
    selectedLoad = load;
    selectedTile = tile;
    selectionPending = true;
}

void InspectorState::selectFromWarning(const Workload& workload, const WorkloadMessage& warning) {
    const uint32_t index = warning.indices[0];
    if (warning.type == WorkloadMessage::Blender) {
        // A blender warning names its call directly; a tile or load warning holds only an index,
        // and the call has to be searched for.
        select({warning.indices[0], warning.indices[1], warning.indices[2]}, -1, -1);
        return;
    }
    if (warning.type != WorkloadMessage::TextureTile && warning.type != WorkloadMessage::LoadOperation) return;
    const bool tile = warning.type == WorkloadMessage::TextureTile;
    bool found = false;
    CallPath path;
    // The search does not stop at the first match, so the last call whose range holds the index
    // wins.
    for (uint32_t i = 0; i < workload.framebufferPairs.size(); i++) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < callCountOf(projection); k++) {
                const DrawCall& call = projection.drawCalls[k];
                // Widened to 64 bits so that first + count cannot wrap. The range is half open:
                // first 1 and count 2 hold 1 and 2, and a count of 0 holds nothing.
                const uint64_t first = tile ? call.tileIndex : call.loadIndex;
                const uint64_t count = tile ? call.tileCount : call.loadCount;
                if (index >= first && index < first + count) {
                    path = {i, j, k};
                    found = true;
                }
            }
        }
    }
    if (!found) return;
    if (tile) {
        select(path, selectedLoad, int32_t(index));
    } else {
        select(path, int32_t(index), selectedTile);
    }
}

void InspectorState::copyViewInto(Workload& workload) const {
    workload.inspectorView = *this;
    workload.freeCamera = freeCamera;
}

} // namespace Prism
