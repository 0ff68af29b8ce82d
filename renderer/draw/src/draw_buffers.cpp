/*
 * Copies a workload's CPU arrays into GPU buffers and sizes the buffers that the vertex pass
 * writes. Gathering flattens the draw calls into arrays indexed by their uid; makeUpload then
 * describes each array's range to the uploader, and submitRanges hands the batch over. A whole
 * upload runs gather before submit, while uploadDrawData does both steps for the workload's
 * current ranges. The GPU tiles go separately through submitTiles, because gather only sizes them
 * and their contents are filled in elsewhere. The upload descriptions hold bare pointers, so the
 * source arrays must stay in place until the uploader has read them.
 */
#include "prism/draw/draw_buffers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "prism/dl/workload.hpp"
#include "prism/render_worker.hpp"

namespace Prism {

using namespace facet;

namespace {

// The 144 bytes from primColor to the key widths are the shaders' per-draw RDP parameters.
constexpr size_t RDPParamsBytes = offsetof(DrawCall, fillColor) - offsetof(DrawCall, primColor);
static_assert(RDPParamsBytes == 144);
// A workload's row number is used directly as a Slot when submitRanges indexes the ranges. If the
// two enums drifted apart, an array would be uploaded with another array's range.
static_assert(uint32_t(Workload::DrawRowCount) == uint32_t(DrawBuffers::Count), "one range per draw buffer");
static_assert(uint32_t(Workload::RowGPUTiles) == uint32_t(DrawBuffers::GPUTiles) &&
              uint32_t(Workload::RowRenderParams) == uint32_t(DrawBuffers::DynamicRenderParams) &&
              uint32_t(Workload::RowRectColors) == uint32_t(DrawBuffers::RectColors) &&
              uint32_t(Workload::RowRawTriangles) == uint32_t(DrawBuffers::RawTriangles));

template <typename F>
void forEachDrawCall(const Workload& w, F&& f) {
    for (const FramebufferPair& pair : w.framebufferPairs) {
        // Entries of projections beyond projectionCount do not belong to the pair and are skipped.
        // The min also covers a count larger than the vector.
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t p = 0; p < projections; ++p) {
            for (const DrawCall& call : pair.projections[p].drawCalls) f(call);
        }
    }
}

} // namespace

void DrawBuffers::gather(const Workload& w) { gatherRecords(w, 0, w.drawRecordCount()); }

// Fills the records from first up to count and keeps the earlier ones, so a growing workload
// copies only its new draws. With first 10 and count 14, records 10 to 13 are written and 0 to 9
// stay. Starting from 0 clears the arrays, so a uid without a draw call reads as zero. The caller
// must not pass a first beyond the records already held, or the gap would stay zero.
void DrawBuffers::gatherRecords(const Workload& w, uint32_t first, uint32_t count) {
    if (first == 0) {
        rdpParams.assign(count, {});
        renderParams.assign(count, {});
    } else {
        rdpParams.resize(count);
        renderParams.resize(count);
    }
    if (first < count) {
        forEachDrawCall(w, [&](const DrawCall& call) {
            if (call.uid < first || call.uid >= count) return;
            std::memcpy(rdpParams[call.uid].data(), call.primColor.data(), RDPParamsBytes);
            renderParams[call.uid] = call.shaderKey;
        });
    }
    gpuTiles.resize(w.drawCallTiles.size());
    const DrawData& d = w.drawData;
    vertexCount = uint32_t(d.vertexCount());
    rectVertexCount = uint32_t(w.rectPositions.size());
    modifyCount = uint32_t(d.modifyPos.size());
    faceIndexCount = uint32_t(d.faceIndices.size());
}

// The range counts elements, not bytes. The slot's size is the whole array up to the range's end,
// even when only its tail is copied: elements 100 to 120 at stride 12 copy 240 bytes but record a
// size of 1440, which the descriptor sets bind.
BufferUploader::Upload DrawBuffers::makeUpload(Slot slot, const void* data, const DrawRange& range, size_t stride,
                                               uint32_t flags, std::vector<RenderFormat> formats) {
    BufferUploader::Upload u;
    u.data = static_cast<const uint8_t*>(data);
    u.begin = range.start;
    u.end = range.end;
    // An empty array gets one zeroed element, so every binding has a buffer that reads as zero; it
    // is copied once, until the array has elements of its own. The zeros are sized once for every
    // stride used here: growing them would free what earlier uploads point to.
    if (range.end == 0) {
        if (zeros.size() < std::max<size_t>(stride, 256)) zeros.assign(std::max<size_t>(stride, 256), 0);
        u.data = zeros.data();
        // Once the slot holds its zero, begin equals end and nothing is copied again.
        u.begin = holdsZero[slot] ? 1 : 0;
        u.end = 1;
        holdsZero[slot] = true;
    } else {
        holdsZero[slot] = false;
    }
    sizes[slot] = u.end * stride;
    u.stride = stride;
    u.bufferFlags = flags;
    u.viewFormats = std::move(formats);
    u.target = &buffers[slot];
    return u;
}

void DrawBuffers::submitRanges(RenderWorker* worker, BufferUploader& uploader, const Workload& w,
                               const DrawRange* ranges) {
    const DrawData& d = w.drawData;
    std::vector<BufferUploader::Upload> uploads;
    // The stride is the element size in bytes, while a formatted view may read smaller units: a
    // 12-byte position appears as three R32_FLOAT values. NormCol has two formats so that the same
    // bytes can be read signed or unsigned.
    auto add = [&](Slot slot, const void* data, size_t stride, uint32_t flags, std::vector<RenderFormat> formats = {}) {
        uploads.push_back(makeUpload(slot, data, ranges[slot], stride, flags, std::move(formats)));
    };
    const uint32_t formatted = RenderBufferFlag::FORMATTED, storage = RenderBufferFlag::STORAGE;
    const uint32_t vertex = RenderBufferFlag::VERTEX;
    add(Pos, d.pos.data(), 12, formatted, {RenderFormat::R32_FLOAT});
    add(Vel, d.vel.data(), 12, formatted, {RenderFormat::R32_FLOAT});
    add(Tc, d.tc.data(), 8, formatted, {RenderFormat::R32_FLOAT});
    add(TcVel, d.tcVel.data(), 8, formatted, {RenderFormat::R32_FLOAT});
    add(NormCol, d.normCol.data(), 4, formatted, {RenderFormat::R8_UINT, RenderFormat::R8_SINT});
    add(ViewProjIndices, d.viewProjIndices.data(), 2, formatted, {RenderFormat::R16_UINT});
    add(WorldIndices, d.worldIndices.data(), 2, formatted, {RenderFormat::R16_UINT});
    add(FogIndices, d.fogIndices.data(), 2, formatted, {RenderFormat::R16_UINT});
    add(LightIndices, d.lightIndices.data(), 2, formatted, {RenderFormat::R16_UINT});
    add(LightCounts, d.lightCounts.data(), 1, formatted, {RenderFormat::R8_UINT});
    add(LookAtIndices, d.lookAtIndices.data(), 2, formatted, {RenderFormat::R16_UINT});
    add(FaceIndices, d.faceIndices.data(), 4, RenderBufferFlag::INDEX | storage);
    add(ModifyPos, d.modifyPos.data(), 8, formatted, {RenderFormat::R32_UINT});
    add(ViewProjTransforms, d.viewProjTransforms.data(), 64, storage);
    add(WorldTransforms, d.worldTransforms.data(), 64, storage);
    add(RSPViewports, d.rspViewports.data(), 24, storage);
    add(RSPFogs, d.rspFogs.data(), 8, storage);
    add(RSPLights, d.rspLights.data(), 48, storage);
    add(RSPLookAts, d.rspLookAts.data(), 24, storage);
    add(RDPParams, rdpParams.data(), 144, storage);
    add(RDPTiles, w.tileParams.data(), 64, storage);
    add(DynamicRenderParams, renderParams.data(), sizeof(RenderParams), storage);
    add(RectPositions, w.rectPositions.data(), 16, vertex);
    add(RectTexcoords, w.rectTexcoords.data(), 8, vertex);
    add(RectColors, w.rectColors.data(), 16, vertex);
    add(RawTriangles, w.rawTriangles.data(), sizeof(RawTriangleRecord), storage);
    uploader.submit(worker, uploads);
}

// The draw records must have been gathered first, since the counts come from the workload but the
// RDP and render parameters are read from this object's arrays.
void DrawBuffers::submit(RenderWorker* worker, BufferUploader& uploader, const Workload& w) {
    // The whole of every array, whatever was uploaded before.
    const std::array<uint64_t, Workload::DrawRowCount> counts = w.drawRowCounts();
    DrawRange all[Count];
    for (uint32_t r = 0; r < Count; ++r) all[r].end = counts[r];
    submitRanges(worker, uploader, w, all);
}

void Workload::uploadDrawData(RenderWorker* worker, BufferUploader& uploader) {
    if (drawBuffers == nullptr) {
        drawBuffers.reset(new DrawBuffers(), [](DrawBuffers* b) { delete b; });
    }
    DrawBuffers& b = *drawBuffers;
    const DrawRange& records = drawRanges[RowRDPParams];
    // New buffers hold no records yet, so a range starting at 40 is gathered from min(40, 0) = 0
    // instead, leaving no unfilled records below it.
    b.gatherRecords(*this, uint32_t(std::min<uint64_t>(records.start, b.rdpParams.size())), uint32_t(records.end));
    b.submitRanges(worker, uploader, *this, drawRanges.data());
}

// Forgets what was written but keeps the buffers, so the vertex pass starts again at the first
// vertex. The depth test's indices are not touched here; prepare resets them itself.
void Workload::resetProcessOutputs(ProcessOutputs& process) {
    process.screenPos.written = process.texcoords.written = process.colors.written = 0;
}

void DrawBuffers::submitTiles(RenderWorker* worker, BufferUploader& uploader) {
    DrawRange all;
    all.end = gpuTiles.size();
    uploader.submit(worker, {makeUpload(GPUTiles, gpuTiles.data(), all, 52, RenderBufferFlag::STORAGE)});
}

void ProcessOutputs::prepare(RenderDevice* device, uint64_t vertexCount, uint64_t testZIndexCount) {
    grow(device, vertexCount, testZIndexCount);
    Workload::resetProcessOutputs(*this);
    testZIndices.written = 0;
}

// Makes each output large enough and leaves a sufficient one alone, with its contents and its
// written count. The 256-byte minimum gives a workload without vertices buffers that can still be
// bound.
void ProcessOutputs::grow(RenderDevice* device, uint64_t vertexCount, uint64_t testZIndexCount) {
    auto ensure = [&](Output& o, uint64_t bytes, uint32_t flags) {
        bytes = std::max<uint64_t>(bytes, 256);
        if (o.buffer == nullptr || o.capacity < bytes) {
            const uint64_t size = BufferUploader::allocationSizeFor(bytes);
            RenderBufferDesc desc;
            desc.size = size;
            desc.heapType = RenderHeapType::DEFAULT;
            desc.flags = flags;
            o.buffer = device->createBuffer(desc);
            // A new buffer has none of the old contents, so written returns to 0 and the vertices
            // are processed again. A failed creation leaves capacity 0 and a null buffer, which
            // makes the next call try again.
            o.capacity = o.buffer != nullptr ? size : 0;
            o.written = 0;
        }
    };
    const uint32_t unordered = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    ensure(screenPos, vertexCount * 16, unordered | RenderBufferFlag::VERTEX);
    ensure(texcoords, vertexCount * 8, unordered | RenderBufferFlag::VERTEX);
    ensure(colors, vertexCount * 16, unordered | RenderBufferFlag::VERTEX);
    ensure(testZIndices, testZIndexCount * 4, unordered | RenderBufferFlag::INDEX);
}

} // namespace Prism
