// One game frame of graphics as the display-list side records it: the draw data, the framebuffer
// pairs with their projections and draw calls, and what the workload ring needs to render and
// present it. Records are reused frame after frame: lists are cleared, their storage kept.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/inspector_view.hpp"
#include "prism/dl/light_estimate.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp_records.hpp"
#include "prism/dl/transform_group.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/ram_conversion.hpp"
#include "prism/math.hpp"

namespace Prism {

struct DrawBuffers;
struct ProcessOutputs;
struct WorldOutputs;
struct RenderWorker;
class BufferUploader;

using Float3 = std::array<float, 3>;
using Float2 = std::array<float, 2>;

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
    // Appends a copy of vertex `v` (its inputs to the vertex pass, its screen position and its
    // position overrides) and returns the copy's index.
    uint32_t copyVertex(uint32_t v);
    // Empties every list and keeps its storage for the next frame.
    void clear() {
        auto each = [](auto&... v) { (v.clear(), ...); };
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
    std::vector<DrawCall> drawCalls;
    FixedRect scissor;
    // The directional and ambient lights its draw calls had in force, and the lights it adds.
    LightAccumulator lightAccumulator;
    std::vector<EstimatedLight> lights;

    void addLight(const EstimatedLight& light) { lights.push_back(light); }
};

struct FramebufferPair {
    ColorImage colorImage;
    uint32_t depthAddress = 0;
    uint32_t projectionCount = 0;
    std::vector<Projection> projections;
    FixedRect scissorRect;
    FixedRect drawColorRect;
    FixedRect drawDepthRect;
    bool depthUsed = false, depthRead = false, depthWrite = false;
    bool colorRAMPending = false, depthRAMPending = false;
    bool onlyFillRects = true;
    bool depthClear = false;
    bool renderEarlierFirst = false;
    uint32_t flushReason = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCount = 0;
    uint32_t ditherPatternCounts[4] = {};
    // Framebuffer operations and discards to run before the pair's draws.
    std::vector<FramebufferOperation> framebufferOperations;
    std::vector<uint32_t> framebufferDiscards;

    // Whether the pair may be a picture the VI shows: not when its one draw is a rectangle that
    // only blends with memory (a fade or a copy of what is already there).
    bool isImageCandidate() const {
        if (drawCallTotal() != 1) return true;
        for (uint32_t i = 0; i < projectionCount; ++i) {
            const Projection& p = projections[i];
            if (p.drawCallCount == 0 || p.type != 3) continue;
            const DrawCall& call = p.drawCalls[0];
            static constexpr int32_t blendCycles[4] = {1, 2, 0, 0};
            int32_t cycles = blendCycles[(call.otherModeH >> 20) & 3];
            if ((call.otherModeL & 0x4000) == 0) cycles = cycles > 0 ? cycles - 1 : 0;
            if (cycles == 0) continue;
            if ((call.otherModeL & 0xCCC0000) == 0xC840000) return false;
            if ((call.otherModeL & 0x3330000) == 0x3210000 && cycles != 1) return false;
        }
        return true;
    }
    // The dither counts the RDRAM encode follows: a pair of fills only wrote its colour undithered.
    std::array<uint32_t, 4> encodeDitherCounts() const {
        if (onlyFillRects) return {0, 0, 0, drawCallTotal()};
        return {ditherPatternCounts[0], ditherPatternCounts[1], ditherPatternCounts[2], ditherPatternCounts[3]};
    }
    uint32_t drawCallTotal() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < projectionCount; ++i) n += projections[i].drawCallCount;
        return n;
    }
    // Nothing to hand over: no draws, and no operations or discards the workload side must run.
    bool isEmpty() const {
        return drawCallTotal() == 0 && framebufferOperations.empty() && framebufferDiscards.empty();
    }
    bool findLastProjection(uint32_t transformIndex, uint32_t type, uint32_t& index) const {
        if (projectionCount == 0) return false;
        const Projection& p = projections[projectionCount - 1];
        if (p.transformIndex != transformIndex || p.type != type) return false;
        index = projectionCount - 1;
        return true;
    }
    uint32_t addProjection(uint32_t transformIndex, uint32_t type) {
        ++projectionCount;
        if (projections.size() < projectionCount) projections.resize(projectionCount);
        Projection& p = projections[projectionCount - 1];
        p.type = type;
        p.transformIndex = transformIndex;
        p.drawCallCount = 0;
        p.drawCalls.clear();
        p.scissor.reset();
        p.lights.clear();
        resetAccumulator(p.lightAccumulator);
        return projectionCount - 1;
    }
    // Appends a closed call to the last projection and keeps the pair's summaries.
    void addDrawCall(const DrawCall& call) {
        if (projectionCount == 0) addProjection(0, 0);
        Projection& p = projections[projectionCount - 1];
        p.drawCalls.push_back(call);
        ++p.drawCallCount;
        p.scissor.merge(call.scissor);
        const bool compare = (call.otherModeL & 0x10) != 0, update = (call.otherModeL & 0x20) != 0;
        depthRead = depthRead || compare;
        depthWrite = depthWrite || update;
        depthUsed = depthRead || depthWrite;
        const bool fillRect = p.type == 3 && ((call.otherModeH >> 20) & 3) == 3;
        // Fills write their colour undithered, so their dither bits choose nothing for the encode.
        if (!fillRect) {
            onlyFillRects = false;
            ditherPatternCounts[(call.otherModeH >> 6) & 3]++;
        }
    }
};

// How much of a workload the workload thread renders; -1 is no limit.
struct RenderLimit {
    int32_t first = -1;
    int32_t lastPair = -1;
    int32_t third = -1;
    int32_t lastDrawCall = -1;
};

// A problem found while finishing the frame, shown by the inspector (developer mode only).
struct WorkloadMessage {
    enum Type : uint32_t { LoadOperation = 0, TextureTile = 1, Blender = 2 };
    uint32_t type = 0;
    std::string text;
    // The load-operation or draw-call tile index; for a blender: pair, projection and call.
    uint32_t indices[3] = {};
};

// Elements of one uploaded array: start is the first not yet uploaded, end the count at the last
// `Workload::updateDrawRanges`.
struct DrawRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The GPU copy of a workload's draw data, which travels with the record; the draw library, where
// its type lives, makes it and says how it goes. A copy of a record has none of its own (its
// next upload makes one and copies everything).
class DrawBuffersHolder {
public:
    using Destroy = void (*)(DrawBuffers*);
    DrawBuffersHolder() = default;
    DrawBuffersHolder(const DrawBuffersHolder&) {}
    DrawBuffersHolder& operator=(const DrawBuffersHolder& other) {
        if (this != &other) reset(nullptr);
        return *this;
    }
    DrawBuffersHolder(DrawBuffersHolder&& other) noexcept : buffers(other.buffers), destroy(other.destroy) {
        other.buffers = nullptr;
    }
    DrawBuffersHolder& operator=(DrawBuffersHolder&& other) noexcept {
        if (this != &other) {
            reset(nullptr);
            buffers = other.buffers;
            destroy = other.destroy;
            other.buffers = nullptr;
        }
        return *this;
    }
    ~DrawBuffersHolder() { reset(nullptr); }

    DrawBuffers* get() const { return buffers; }
    DrawBuffers& operator*() const { return *buffers; }
    DrawBuffers* operator->() const { return buffers; }
    bool operator==(std::nullptr_t) const { return buffers == nullptr; }
    // Gives up the buffers without destroying them.
    DrawBuffers* release() {
        DrawBuffers* b = buffers;
        buffers = nullptr;
        return b;
    }
    // Takes the given buffers (destroyed by `how`, or by the way of the last ones when none is given).
    void reset(DrawBuffers* next, Destroy how = nullptr) {
        if (buffers != nullptr && destroy != nullptr) destroy(buffers);
        buffers = next;
        if (how != nullptr) destroy = how;
    }

private:
    DrawBuffers* buffers = nullptr;
    Destroy destroy = nullptr;
};

struct Workload {
    // The uploaded arrays, in the order of the draw buffers' slots.
    enum DrawRow : uint32_t {
        RowPos = 0,
        RowVel,
        RowTc,
        RowTcVel,
        RowNormCol,
        RowViewProjIndices,
        RowWorldIndices,
        RowFogIndices,
        RowLightIndices,
        RowLightCounts,
        RowLookAtIndices,
        RowFaceIndices,
        RowModifyPos,
        RowViewProjTransforms,
        RowWorldTransforms,
        RowRSPViewports,
        RowRSPFogs,
        RowRSPLights,
        RowRSPLookAts,
        RowRDPParams,
        RowRDPTiles,
        RowGPUTiles,
        RowRenderParams,
        RowRectPositions,
        RowRectTexcoords,
        RowRectColors,
        RowRawTriangles,
        DrawRowCount
    };
    // Draw-call uids are frame-local counters; more than this many in one frame is a broken workload.
    static constexpr uint32_t MaxDrawCalls = 1u << 20;

    // The ring's bookkeeping, set at the full sync that hands the workload over.
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    uint64_t sequence = 0;
    uint32_t gameFrameRate = 0;
    uint32_t viewSize[4] = {};
    // The inspector's settings when the workload was handed over or replayed; the renderer
    // threads read these, never the live inspector.
    InspectorView inspectorView;
    FreeCameraSettings freeCamera;
    // 1 when the workload is shown again (the inspector's repeat), 2 while paused.
    uint8_t repeat = 0;
    // Strength of the dither noise of the frame.
    float ditherNoiseStrength = 1.0f;
    bool renderToRAM = false;

    DrawData drawData;
    std::vector<FramebufferPair> framebufferPairs{1};
    // The framebuffers' RDRAM as the CPU left it before each pair.
    RAMSnapshotStore ramSnapshot;
    // The textures of the RDRAM uploads whose write-changes operations the pairs carry: read by
    // both sides' renderings of this frame, so they are given back only when the record is
    // reused, which the ring allows once the workload thread has finished with it.
    TexturePool texturePool;
    uint32_t submittedPairCount = 0;
    uint32_t drawCallCounter = 0;
    std::vector<LoadOperation> loadOperations;
    uint32_t loadCountAtLastUpdate = 0;
    std::vector<DrawCallTile> drawCallTiles;
    std::vector<GPUTileParams> tileParams;
    std::vector<DrawCallGroup> drawCallGroups;
    std::vector<WorkloadMessage> messages;
    std::vector<std::array<uint8_t, 108>> materials;
    std::vector<EstimatedLight> lights;
    uint32_t vertexTestIndexCount = 0;
    // Vertices of rectangles and raw RDP triangles.
    std::vector<std::array<float, 4>> rectPositions;
    std::vector<std::array<float, 2>> rectTexcoords;
    std::vector<std::array<float, 4>> rectColors;
    // The edge and attribute words of the raw RDP triangles, by which the raster shader steps
    // their shade and texture coordinates as the RDP does (`RawTriangleRecord`).
    std::vector<RawTriangleRecord> rawTriangles;

    // What of each array is on the GPU already, and the GPU copy itself (made by the first upload).
    std::array<DrawRange, DrawRowCount> drawRanges{};
    DrawBuffersHolder drawBuffers;

    // Element count of each uploaded array.
    std::array<uint64_t, DrawRowCount> drawRowCounts() const {
        const DrawData& d = drawData;
        const uint32_t records = drawRecordCount();
        return {d.pos.size(),
                d.vel.size(),
                d.tc.size(),
                d.tcVel.size(),
                d.normCol.size(),
                d.viewProjIndices.size(),
                d.worldIndices.size(),
                d.fogIndices.size(),
                d.lightIndices.size(),
                d.lightCounts.size(),
                d.lookAtIndices.size(),
                d.faceIndices.size(),
                d.modifyPos.size(),
                d.viewProjTransforms.size(),
                d.worldTransforms.size(),
                d.rspViewports.size(),
                d.rspFogs.size(),
                d.rspLights.size(),
                d.rspLookAts.size(),
                records,
                tileParams.size(),
                drawCallTiles.size(),
                records,
                rectPositions.size(),
                rectTexcoords.size(),
                rectColors.size(),
                rawTriangles.size()};
    }
    // Ends each range at its array's element count; the starts stay.
    void updateDrawRanges() {
        const std::array<uint64_t, DrawRowCount> counts = drawRowCounts();
        for (uint32_t r = 0; r < DrawRowCount; ++r) drawRanges[r].end = counts[r];
    }
    // Everything up to the ends is on its way to the GPU: the next upload starts there.
    void commitDrawRanges() {
        for (DrawRange& r : drawRanges) r.start = r.end;
    }
    // Hands what the ranges hold beyond their starts to the uploader, into this record's draw
    // buffers (made on first use); the per-draw records are gathered for the new draw calls only.
    // The data stays untouched until the uploader's copies into staging are done.
    void uploadDrawData(RenderWorker* worker, BufferUploader& uploader);
    // Grows the workload thread's output buffers to this workload's vertices and Z-test indices.
    void updateOutputBuffers(RenderWorker* worker, ProcessOutputs& process, WorldOutputs& world) const;
    // Before each output frame's passes: the vertex pass, respectively the world pass, writes
    // from the start of its outputs again.
    static void resetProcessOutputs(ProcessOutputs& process);
    static void resetWorldOutputs(WorldOutputs& world);

    // Per-draw records (RDP parameters, render parameters) are indexed by draw-call uid.
    uint32_t drawRecordCount() const {
        uint32_t count = 0;
        for (const FramebufferPair& pair : framebufferPairs) {
            const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
            for (uint32_t p = 0; p < projections; ++p) {
                for (const DrawCall& call : pair.projections[p].drawCalls) {
                    if (call.uid < MaxDrawCalls) count = std::max(count, call.uid + 1);
                }
            }
        }
        return count;
    }

    // Starts a pair, reusing the last one while it is empty (a pair that carries operations keeps
    // them: they run before its draws, or with no draws at all).
    void addFramebufferPair(uint32_t address, uint8_t fmt, uint8_t siz, uint16_t width, uint32_t depthAddress) {
        if (framebufferPairs.empty() || !framebufferPairs.back().isEmpty()) framebufferPairs.emplace_back();
        const uint32_t index = uint32_t(framebufferPairs.size() - 1);
        FramebufferPair& pair = framebufferPairs.back();
        std::vector<Projection> keep = std::move(pair.projections);
        pair = FramebufferPair();
        pair.projections = std::move(keep);
        pair.colorImage = ColorImage{address, fmt, siz, width};
        pair.depthAddress = depthAddress;
        if (submittedPairCount > index) submittedPairCount = index;
    }

    FramebufferPair& currentFramebufferPair() { return framebufferPairs.back(); }
    uint32_t currentFramebufferPairIndex() const {
        return framebufferPairs.empty() ? 0 : uint32_t(framebufferPairs.size() - 1);
    }
    void reset() {
        drawData.clear();
        ramSnapshot.reset();
        texturePool.resetUsage();
        loadOperations.clear();
        loadCountAtLastUpdate = 0;
        drawCallTiles.clear();
        tileParams.clear();
        drawCallGroups.clear();
        messages.clear();
        materials.clear();
        lights.clear();
        rectPositions.clear();
        rectTexcoords.clear();
        rectColors.clear();
        rawTriangles.clear();
        vertexTestIndexCount = 0;
        drawRanges = {};
        drawCallCounter = 0;
        submittedPairCount = 0;
        framebufferPairs.resize(1);
        std::vector<Projection> keep = std::move(framebufferPairs[0].projections);
        framebufferPairs[0] = FramebufferPair();
        framebufferPairs[0].projections = std::move(keep);
    }
};

} // namespace Prism
