// The GPU copies of one workload's draw data, and the buffers the GPU vertex pass writes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/buffer_uploader.hpp"
#include "prism/draw/draw_records.hpp"
#include "prism/render_params.hpp"

namespace Prism {

struct Workload;
struct DrawRange;
struct RenderWorker;

struct DrawBuffers {
    enum Slot : uint32_t {
        Pos = 0,
        Vel,
        Tc,
        TcVel,
        NormCol,
        ViewProjIndices,
        WorldIndices,
        FogIndices,
        LightIndices,
        LightCounts,
        LookAtIndices,
        FaceIndices,
        ModifyPos,
        ViewProjTransforms,
        WorldTransforms,
        RSPViewports,
        RSPFogs,
        RSPLights,
        RSPLookAts,
        RDPParams,
        RDPTiles,
        GPUTiles,
        DynamicRenderParams,
        RectPositions,
        RectTexcoords,
        RectColors,
        RawTriangles,
        Count
    };
    BufferPair buffers[Count];
    // Bytes of this frame's data in each buffer (at least one element is always uploaded).
    uint64_t sizes[Count] = {};
    uint32_t vertexCount = 0;
    uint32_t rectVertexCount = 0;
    uint32_t modifyCount = 0;
    uint32_t faceIndexCount = 0;
    // Set while this object stands in a record for the draw buffers the workload thread borrowed.
    bool standsIn = false;

    // Per-draw records indexed by draw-call uid, gathered from the pairs' draw calls.
    std::vector<std::array<uint8_t, 144>> rdpParams;
    std::vector<RenderParams> renderParams;
    // The tiles' texture addressing; `FramebufferRenderer::resolveDrawTextures` fills it.
    std::vector<GPUTile> gpuTiles;

    // Gathers the per-draw records and sizes `gpuTiles` to the workload's tiles.
    void gather(const Workload& workload);
    // The same for the draw calls with uids from `first` up to `count`; the earlier records stay.
    void gatherRecords(const Workload& workload, uint32_t first, uint32_t count);
    // Hands every array but the GPU tiles to the uploader, whole, before the pairs are recorded;
    // the data must stay untouched until its copy is done.
    void submit(RenderWorker* worker, BufferUploader& uploader, const Workload& workload);
    // The same for the given element range of each array (one per slot).
    void submitRanges(RenderWorker* worker, BufferUploader& uploader, const Workload& workload,
                      const DrawRange* ranges);
    // The GPU tiles, once their textures are resolved, through an uploader of their own.
    void submitTiles(RenderWorker* worker, BufferUploader& uploader);

    facet::RenderBuffer* gpu(Slot slot) const { return buffers[slot].gpuBuffer.get(); }
    facet::RenderBufferFormattedView* view(Slot slot, size_t index = 0) const {
        return index < buffers[slot].formattedViews.size() ? buffers[slot].formattedViews[index].get() : nullptr;
    }

private:
    BufferUploader::Upload makeUpload(Slot slot, const void* data, const DrawRange& range, size_t stride,
                                      uint32_t flags, std::vector<facet::RenderFormat> formats = {});
    std::vector<uint8_t> zeros;
    // Slots whose buffer holds the zeroed element of an empty array.
    bool holdsZero[Count] = {};
};

// Buffers the vertex pass and the vertex Z tests write; each with the bytes written this frame.
struct ProcessOutputs {
    struct Output {
        std::unique_ptr<facet::RenderBuffer> buffer;
        uint64_t capacity = 0;
        uint64_t written = 0;
    };
    Output screenPos, texcoords, colors, testZIndices;

    // Grows the buffers for this many processed vertices and Z-test indices; the frame starts empty.
    void prepare(facet::RenderDevice* device, uint64_t vertexCount, uint64_t testZIndexCount);
    // Only grows them (1.5 times what is needed, in 256-byte steps); a recreated buffer is empty.
    void grow(facet::RenderDevice* device, uint64_t vertexCount, uint64_t testZIndexCount);
};

} // namespace Prism
