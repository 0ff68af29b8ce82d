// Workloads made by hand for the frame-matching tests: cameras with their projections, world
// transforms with their vertices, draw calls, tiles and lookAts, in the records the display-list
// side fills.
#pragma once

#include "prism/render_worker.hpp"
#include "prism/workload_queue.hpp"

#include <cstring>
#include <vector>

namespace Prism::test {

constexpr uint32_t ImageAddress = 0x100000;

inline TransformGroup groupWithId(uint32_t id) {
    TransformGroup g;
    g.id = id;
    return g;
}

// A view/projection transform and a projection of `type` using it, in pair `pair`.
inline uint32_t addCamera(Workload& w, const float4x4& view, uint32_t type = 1,
                          const TransformGroup& group = TransformGroup(), uint32_t pair = 0,
                          const float4x4& projection = identityMatrix()) {
    DrawData& d = w.drawData;
    const uint32_t t = uint32_t(d.viewTransforms.size());
    d.viewTransforms.push_back(view);
    d.projTransforms.push_back(projection);
    d.viewProjTransforms.push_back(view * projection);
    d.projTransformGroups.push_back(uint32_t(d.transformGroups.size()));
    d.transformGroups.push_back(group);
    d.rspViewports.push_back({{160.0f, 120.0f, 511.0f}, {160.0f, 120.0f, 511.0f}});
    d.rspClipRatios.push_back({1, 1, -1, -1});
    d.viewportOrigins.push_back(2048);
    while (w.framebufferPairs.size() <= pair) w.framebufferPairs.emplace_back();
    FramebufferPair& p = w.framebufferPairs[pair];
    p.colorImage = ColorImage{ImageAddress, 0, 2, 320};
    p.scissorRect = FixedRect(0, 0, 1280, 960);
    const uint32_t j = p.addProjection(t, type);
    p.projections[j].scissor = FixedRect(0, 0, 1280, 960);
    return j;
}

// A world transform owning the given vertices (texture coordinates zero when none are given).
inline uint32_t addWorld(Workload& w, const float4x4& matrix, const TransformGroup& group,
                         const std::vector<Float3>& positions, const std::vector<Float2>& texcoords = {}) {
    DrawData& d = w.drawData;
    const uint32_t t = uint32_t(d.worldTransforms.size());
    d.worldTransforms.push_back(matrix);
    d.worldTransformGroups.push_back(uint32_t(d.transformGroups.size()));
    d.transformGroups.push_back(group);
    d.worldVertexStarts.push_back(uint32_t(d.vertexCount()));
    for (size_t i = 0; i < positions.size(); i++) {
        d.pos.push_back(positions[i]);
        d.vel.push_back({0.0f, 0.0f, 0.0f});
        d.tc.push_back(i < texcoords.size() ? texcoords[i] : Float2{0.0f, 0.0f});
        d.tcVel.push_back({0.0f, 0.0f});
        d.normCol.push_back({0, 127, 0, 0});
        d.worldIndices.push_back(uint16_t(t));
        d.lookAtIndices.push_back(0);
    }
    return t;
}

// A draw call over world transforms first..last into projection j of pair 0.
inline DrawCall& addCall(Workload& w, uint32_t j, uint16_t first, uint16_t last, uint32_t combine = 0x12345678) {
    Projection& p = w.framebufferPairs[0].projections[j];
    DrawCall c;
    c.uid = w.drawCallCounter++;
    c.minModelMatrix = first;
    c.maxModelMatrix = last;
    c.combine[0] = combine;
    c.triangleCount = 1;
    p.drawCalls.push_back(c);
    p.drawCallCount++;
    return p.drawCalls.back();
}

// A 16 x 16 texel tile with its upper-left s at uls (quarter texels), and the draw-call record
// of its TMEM hash; the call samples it.
inline void addTile(Workload& w, DrawCall& call, float uls, uint64_t hash = 1, uint32_t maskTexels = 16,
                    uint32_t cms = 0) {
    call.tileIndex = uint32_t(w.tileParams.size());
    call.tileCount = 1;
    GPUTileParams t{};
    t[0] = 0;
    t[1] = 2;
    t[2] = 64;
    t[5] = t[6] = maskTexels;
    t[9] = std::bit_cast<uint32_t>(uls);
    t[10] = std::bit_cast<uint32_t>(0.0f);
    t[11] = std::bit_cast<uint32_t>(uls + 60.0f);
    t[12] = std::bit_cast<uint32_t>(60.0f);
    t[13] = cms;
    w.tileParams.push_back(t);
    DrawCallTile dt;
    dt.hash = hash;
    w.drawCallTiles.push_back(dt);
}

// The first floats of a GPU buffer, copied back through a readback buffer.
inline std::vector<float> readBackFloats(RenderWorker* worker, facet::RenderBuffer* buffer, size_t floats) {
    const uint64_t size = floats * 4;
    auto readback = worker->device->createBuffer({size, facet::RenderHeapType::READBACK, 0});
    {
        RenderWorkerScope scope(worker);
        const facet::RenderBufferBarrier barrier{buffer, facet::RenderBufferAccess::READ};
        worker->commandList->barriers(facet::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
        worker->commandList->copyBufferRegion({readback.get(), 0}, {buffer, 0}, size);
    }
    std::vector<float> out(floats);
    std::memcpy(out.data(), readback->map(), size);
    readback->unmap();
    return out;
}

inline float tileUls(const GPUTileParams& t) { return std::bit_cast<float>(t[9]); }

} // namespace Prism::test
