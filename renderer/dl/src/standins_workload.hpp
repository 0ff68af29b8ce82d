// Stand-in for the frame pipeline's per-frame records that the RSP appends to: the draw data, the
// framebuffer pairs with their projections, and the workload that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp_records.hpp"
#include "prism/dl/transform_group.hpp"
#include "prism/math.hpp"

namespace Prism {

using Float3 = std::array<float, 3>;
using Float2 = std::array<float, 2>;

// The frame's geometry as separate lists that refer to each other by index. A vertex counts as
// present once its world index is appended, because vertexCount reads only that list.
struct DrawData {
    std::vector<Float3> pos;
    std::vector<Float3> vel;
    std::vector<Float2> tc;
    std::vector<Float2> tcVel;
    std::vector<std::array<uint8_t, 4>> normCol;
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;
    std::vector<std::array<uint32_t, 2>> modifyPos;
    std::vector<float4> posTransformed;
    std::vector<float4> posScreen;
    std::vector<float4x4> viewTransforms;
    std::vector<float4x4> projTransforms;
    std::vector<float4x4> viewProjTransforms;
    std::vector<float4x4> worldTransforms;
    std::vector<RSPViewport> rspViewports;
    std::vector<std::array<int16_t, 4>> rspClipRatios;
    std::vector<uint16_t> viewportOrigins;
    std::vector<RSPFog> rspFogs;
    std::vector<RSPLight> rspLights;
    std::vector<RSPLookAt> rspLookAts;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> worldTransformGroups;
    std::vector<uint32_t> projTransformGroups;
    std::vector<uint32_t> worldSegmentedAddresses;
    std::vector<uint32_t> worldPhysicalAddresses;
    std::vector<uint32_t> worldVertexStarts;
    std::multimap<uint32_t, uint32_t> transformsByAddress;

    size_t vertexCount() const { return worldIndices.size(); }
    // Empties every list and keeps its storage for the next frame.
    void clear() {
        auto each = [](auto&... v) { (v.clear(), ...); };
        // A list added to the struct must be named here too, or last frame's entries would stay in
        // front of the new ones and shift their indices.
        each(pos, vel, tc, tcVel, normCol, viewProjIndices, worldIndices, fogIndices, lightIndices, lightCounts,
             lookAtIndices, faceIndices, modifyPos, posTransformed, posScreen, viewTransforms, projTransforms,
             viewProjTransforms, worldTransforms, rspViewports, rspClipRatios, viewportOrigins, rspFogs, rspLights,
             rspLookAts, transformGroups, worldTransformGroups, projTransformGroups, worldSegmentedAddresses,
             worldPhysicalAddresses, worldVertexStarts, transformsByAddress);
    }
};

struct Projection {
    uint32_t type = 0;
    uint32_t transformIndex = 0;
    uint32_t drawCallCount = 0;
};

// Only the first projectionCount entries of projections are live. The vector may be longer, since
// Workload::reset sets the count to zero and leaves the old entries in place.
struct FramebufferPair {
    ColorImage colorImage;
    uint32_t depthAddress = 0;
    uint32_t projectionCount = 0;
    std::vector<Projection> projections;

    // Compares with the last projection only, which keeps drawing order: after A then B, a search
    // for A fails even though A is stored. On failure index is left untouched.
    bool findLastProjection(uint32_t transformIndex, uint32_t type, uint32_t& index) const {
        if (projectionCount == 0) return false;
        const Projection& p = projections[projectionCount - 1];
        if (p.transformIndex != transformIndex || p.type != type) return false;
        index = projectionCount - 1;
        return true;
    }
    uint32_t addProjection(uint32_t transformIndex, uint32_t type) {
        ++projectionCount;
        // Grows the vector only when no old slot is free. With three entries left from the last
        // frame and a count of 0, the first call overwrites slot 0 and returns 0.
        if (projections.size() < projectionCount) projections.resize(projectionCount);
        projections[projectionCount - 1] = Projection{type, transformIndex, 0};
        return projectionCount - 1;
    }
};

struct Workload {
    DrawData drawData;
    // Starts with one default pair, so back() is valid before any colour image is set.
    std::vector<FramebufferPair> framebufferPairs{1};
    std::vector<LoadOperation> loadOperations;

    void addFramebufferPair(uint32_t address, uint8_t fmt, uint8_t siz, uint16_t width, uint32_t depthAddress) {
        FramebufferPair pair;
        pair.colorImage = ColorImage{address, fmt, siz, width};
        pair.depthAddress = depthAddress;
        framebufferPairs.push_back(std::move(pair));
    }

    // The reference is good only until the next addFramebufferPair, whose push_back may move the
    // pairs.
    FramebufferPair& currentFramebufferPair() { return framebufferPairs.back(); }
    // Drops all pairs but the first, which keeps the list non-empty for currentFramebufferPair.
    // Pair 0 keeps its colour image and depth address; only its projection count restarts.
    void reset() {
        drawData.clear();
        loadOperations.clear();
        framebufferPairs.resize(1);
        framebufferPairs[0].projectionCount = 0;
    }
};

} // namespace Prism
