#include "prism/draw/draw_buffers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "prism/render_worker.hpp"
#include "prism/dl/workload.hpp"

namespace Prism {

using namespace facet;

namespace {

// The 128 bytes from primColor to convertK are the shaders' per-draw RDP parameters.
constexpr size_t RDPParamsBytes = offsetof(DrawCall, fillColor) - offsetof(DrawCall, primColor);
static_assert(RDPParamsBytes == 128);

// Draw-call uids are frame-local counters; more than this many in one frame is a broken workload.
constexpr uint32_t MaxDrawCalls = 1u << 20;

template <typename F>
void forEachDrawCall(const Workload& w, F&& f) {
    for (const FramebufferPair& pair : w.framebufferPairs) {
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t p = 0; p < projections; ++p) {
            for (const DrawCall& call : pair.projections[p].drawCalls) f(call);
        }
    }
}

} // namespace

void DrawBuffers::gather(const Workload& w) {
    uint32_t count = 0;
    forEachDrawCall(w, [&](const DrawCall& call) {
        if (call.uid < MaxDrawCalls) count = std::max(count, call.uid + 1);
    });
    rdpParams.assign(count, {});
    renderParams.assign(count, {});
    forEachDrawCall(w, [&](const DrawCall& call) {
        if (call.uid >= count) return;
        std::memcpy(rdpParams[call.uid].data(), call.primColor.data(), RDPParamsBytes);
        RenderParams& rp = renderParams[call.uid];
        rp.ccL = call.shaderCombine[0];
        rp.ccH = call.shaderCombine[1];
        rp.omL = call.shaderOtherMode[0];
        rp.omH = call.shaderOtherMode[1];
        rp.flags = call.shaderFlags;
    });
    gpuTiles.resize(w.drawCallTiles.size());
    const DrawData& d = w.drawData;
    vertexCount = uint32_t(d.vertexCount());
    rectVertexCount = uint32_t(w.rectPositions.size());
    modifyCount = uint32_t(d.modifyPos.size());
    faceIndexCount = uint32_t(d.faceIndices.size());
}

BufferUploader::Upload DrawBuffers::makeUpload(Slot slot, const void* data, size_t count, size_t stride, uint32_t flags,
                                              std::vector<RenderFormat> formats) {
    // An empty array still gets one zeroed element, so every binding has a buffer.
    // All empty arrays of one batch point into it, so it is never regrown during a batch.
    if (count == 0) {
        if (zeros.size() < std::max<size_t>(stride, 128)) zeros.assign(std::max<size_t>(stride, 128), 0);
        data = zeros.data();
        count = 1;
    }
    sizes[slot] = uint64_t(count) * stride;
    BufferUploader::Upload u;
    u.data = static_cast<const uint8_t*>(data);
    u.begin = 0;
    u.end = count;
    u.stride = stride;
    u.bufferFlags = flags;
    u.viewFormats = std::move(formats);
    u.target = &buffers[slot];
    return u;
}

void DrawBuffers::submit(RenderWorker* worker, BufferUploader& uploader, const Workload& w) {
    const DrawData& d = w.drawData;
    std::vector<BufferUploader::Upload> uploads;
    auto add = [&](Slot slot, const void* data, size_t count, size_t stride, uint32_t flags,
                   std::vector<RenderFormat> formats = {}) {
        uploads.push_back(makeUpload(slot, data, count, stride, flags, std::move(formats)));
    };    const uint32_t formatted = RenderBufferFlag::FORMATTED, storage = RenderBufferFlag::STORAGE;
    const uint32_t vertex = RenderBufferFlag::VERTEX;
    add(Pos, d.pos.data(), d.pos.size(), 12, formatted, {RenderFormat::R32_FLOAT});
    add(Vel, d.vel.data(), d.vel.size(), 12, formatted, {RenderFormat::R32_FLOAT});
    add(Tc, d.tc.data(), d.tc.size(), 8, formatted, {RenderFormat::R32_FLOAT});
    add(TcVel, d.tcVel.data(), d.tcVel.size(), 8, formatted, {RenderFormat::R32_FLOAT});
    add(NormCol, d.normCol.data(), d.normCol.size(), 4, formatted, {RenderFormat::R8_UINT, RenderFormat::R8_SINT});
    add(ViewProjIndices, d.viewProjIndices.data(), d.viewProjIndices.size(), 2, formatted, {RenderFormat::R16_UINT});
    add(WorldIndices, d.worldIndices.data(), d.worldIndices.size(), 2, formatted, {RenderFormat::R16_UINT});
    add(FogIndices, d.fogIndices.data(), d.fogIndices.size(), 2, formatted, {RenderFormat::R16_UINT});
    add(LightIndices, d.lightIndices.data(), d.lightIndices.size(), 2, formatted, {RenderFormat::R16_UINT});
    add(LightCounts, d.lightCounts.data(), d.lightCounts.size(), 1, formatted, {RenderFormat::R8_UINT});
    add(LookAtIndices, d.lookAtIndices.data(), d.lookAtIndices.size(), 2, formatted, {RenderFormat::R16_UINT});
    add(FaceIndices, d.faceIndices.data(), d.faceIndices.size(), 4, RenderBufferFlag::INDEX | storage);
    add(ModifyPos, d.modifyPos.data(), d.modifyPos.size(), 8, formatted, {RenderFormat::R32_UINT});
    add(ViewProjTransforms, d.viewProjTransforms.data(), d.viewProjTransforms.size(), 64, storage);
    add(WorldTransforms, d.worldTransforms.data(), d.worldTransforms.size(), 64, storage);
    add(RSPViewports, d.rspViewports.data(), d.rspViewports.size(), 24, storage);
    add(RSPFogs, d.rspFogs.data(), d.rspFogs.size(), 8, storage);
    add(RSPLights, d.rspLights.data(), d.rspLights.size(), 48, storage);
    add(RSPLookAts, d.rspLookAts.data(), d.rspLookAts.size(), 24, storage);
    add(RDPParams, rdpParams.data(), rdpParams.size(), 128, storage);
    add(RDPTiles, w.tileParams.data(), w.tileParams.size(), 64, storage);
    add(DynamicRenderParams, renderParams.data(), renderParams.size(), 20, storage);
    add(RectPositions, w.rectPositions.data(), w.rectPositions.size(), 16, vertex);
    add(RectTexcoords, w.rectTexcoords.data(), w.rectTexcoords.size(), 8, vertex);
    add(RectColors, w.rectColors.data(), w.rectColors.size(), 16, vertex);
    uploader.submit(worker, uploads);
}

void DrawBuffers::submitTiles(RenderWorker* worker, BufferUploader& uploader) {
    uploader.submit(worker, {makeUpload(GPUTiles, gpuTiles.data(), gpuTiles.size(), 52, RenderBufferFlag::STORAGE)});
}

void ProcessOutputs::prepare(RenderDevice* device, uint64_t vertexCount, uint64_t testZIndexCount) {
    auto grow = [&](Output& o, uint64_t bytes, uint32_t flags) {
        bytes = std::max<uint64_t>(bytes, 256);
        if (o.buffer == nullptr || o.capacity < bytes) {
            const uint64_t size = BufferUploader::allocationSizeFor(bytes);
            RenderBufferDesc desc;
            desc.size = size;
            desc.heapType = RenderHeapType::DEFAULT;
            desc.flags = flags;
            o.buffer = device->createBuffer(desc);
            o.capacity = o.buffer != nullptr ? size : 0;
        }
        o.written = 0;
    };
    const uint32_t unordered = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    grow(screenPos, vertexCount * 16, unordered | RenderBufferFlag::VERTEX);
    grow(texcoords, vertexCount * 8, unordered | RenderBufferFlag::VERTEX);
    grow(colors, vertexCount * 16, unordered | RenderBufferFlag::VERTEX);
    grow(testZIndices, testZIndexCount * 4, unordered | RenderBufferFlag::INDEX);
}

} // namespace Prism
