/*
 * Collects what a frame's display lists produce and carries it to GPU buffers. Draw calls go into
 * projections, projections into framebuffer pairs, and vertex and state data into the flat arrays
 * of DrawData. Resetting mostly sets counts to zero and keeps storage, so the live count, not the
 * vector size, says which pairs, projections, calls and lights are valid. Draw ranges track what
 * is new in the flat arrays: update them, upload, then commit. Output buffers are sized from the
 * vertex and index counts and grow when those outgrow them.
 */
#include "prism/workload.hpp"

#include <algorithm>

namespace Prism {

namespace {

// Arrays grow to twice the count they must hold, so appending stays amortised.
template <typename T>
void growFor(std::vector<T>& v, size_t count) {
    if (v.capacity() < count) {
        v.reserve(count * 2);
    }
    if (v.size() < count) {
        v.resize(count);
    }
}

template <typename T>
const uint8_t* bytesOf(const std::vector<T>& v) {
    return reinterpret_cast<const uint8_t*>(v.data());
}

// Integer division drops the remainder after the addition: 257 becomes 512, while 256 and 0 stay
// as they are.
uint64_t roundUp256(uint64_t bytes) { return (bytes + 255) / 256 * 256; }

} // namespace

// Empties the arrays but keeps their capacity for the next frame, then puts a default entry at
// index 0 of the tables that need one. A draw that refers to index 0 before anything was loaded
// thus finds an identity matrix, a default viewport or group 0.
void DrawData::reset() {
    posShorts.clear();
    velShorts.clear();
    tcFloats.clear();
    tcVelFloats.clear();
    normColBytes.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    faceIndices.clear();
    modifyPosUints.clear();
    posTransformed.clear();
    posScreen.clear();
    rdpParams.clear();
    callRecords.clear();
    renderIndices.clear();
    viewTransforms.clear();
    projTransforms.clear();
    viewProjTransforms.clear();
    viewTransformsFinal.clear();
    projTransformsFinal.clear();
    viewProjTransformsFinal.clear();
    viewTransformsPrev.clear();
    projTransformsPrev.clear();
    viewProjTransformsPrev.clear();
    worldTransforms.clear();
    worldTransformsPrev.clear();
    invTWorldTransforms.clear();
    worldTransformsCur.clear();
    rdpTiles.clear();
    rdpTilesInterpolated.clear();
    gpuTiles.clear();
    callTiles.clear();
    rspViewports.clear();
    viewportClipRatios.clear();
    viewProjAspect.clear();
    rspFog.clear();
    rspLights.clear();
    rspLookAt.clear();
    rspLookAtInterpolated.clear();
    extraLights.clear();
    rawTriVertices.clear();
    rawTriColors.clear();
    rawTriTcs.clear();
    transformGroups.clear();
    worldTransformGroups.clear();
    viewProjTransformGroups.clear();
    worldTransformSegmentedAddresses.clear();
    worldTransformPhysicalAddresses.clear();
    worldTransformVertexStarts.clear();

    // One viewport takes four clip ratios, so this insert belongs with the single viewport pushed
    // next.
    viewportClipRatios.insert(viewportClipRatios.end(), {1, 1, -1, -1});
    rspViewports.push_back(RSPViewport());
    viewTransforms.push_back(identityMatrix());
    projTransforms.push_back(identityMatrix());
    viewProjTransforms.push_back(identityMatrix());
    worldTransforms.push_back(identityMatrix());
    transformGroups.push_back(TransformGroup());
    // Group 0 is the default pushed just above, so both of these index tables start with a valid
    // target.
    worldTransformGroups.push_back(0);
    viewProjTransformGroups.push_back(0);
    worldTransformSegmentedAddresses.push_back(0);
    worldTransformPhysicalAddresses.push_back(0);
    worldTransformVertexStarts.push_back(0);
    viewProjAspect.push_back(0);
}

// drawCalls and lights are left as they are. Their counts go to zero, and later additions
// overwrite the old slots.
void Projection::reset() {
    type = Unknown;
    transformIndex = 0;
    drawCallCount = 0;
    lightCount = 0;
    scissorRect.reset();
    flag = 0;
    recording.first.clear();
    recording.second.clear();
    recording.words[0] = recording.words[1] = recording.words[2] = 0;
}

void Projection::addDrawCall(const DrawCall& call) {
    drawCallCount++;
    growFor(drawCalls, drawCallCount);
    drawCalls[drawCallCount - 1] = call;
    // A null scissor is kept out of the merge, so the projection's rectangle covers just the calls
    // that have one.
    if (!call.scissor.isNull()) {
        scissorRect.merge(call.scissor);
    }
}

void Projection::addLight(const PointLight& light) {
    lightCount++;
    growFor(lights, lightCount);
    lights[lightCount - 1] = light;
}

// Returns the index of the new projection. The slot may have served an earlier frame, so it is
// reset before its fields are set. Hold on to the index rather than a reference, since a later
// addition can move the array.
uint32_t FramebufferPair::addProjection(uint32_t transformIndex_, uint32_t type_) {
    projectionCount++;
    growFor(projections, projectionCount);
    Projection& p = projections[projectionCount - 1];
    p.reset();
    p.transformIndex = transformIndex_;
    p.type = type_;
    return projectionCount - 1;
}

// Looks at the newest projection alone. Matching an older one would put later draws ahead of draws
// already recorded in between. The index is filled in even when the match flag is false.
FramebufferPair::Found FramebufferPair::findLastProjection(uint32_t transformIndex_, uint32_t type_) const {
    if (projectionCount == 0) {
        return {};
    }
    const Projection& last = projections[projectionCount - 1];
    return {last.transformIndex == transformIndex_ && last.type == type_, projectionCount - 1};
}

void FramebufferPair::addDrawCall(const DrawCall& call) {
    // A projection must have been added first: with a count of zero the index would wrap around.
    Projection& last = projections[projectionCount - 1];
    last.addDrawCall(call);
    depthRead |= (call.otherModeL & 0x10) != 0 ? 1 : 0;
    depthWrite |= (call.otherModeL & 0x20) != 0 ? 1 : 0;
    const uint32_t cycleType = (call.otherModeH >> 20) & 3;
    // Starts at 1 on reset and, once cleared, stays 0 until the next reset. One call outside a
    // Rectangle projection, or with a cycle type other than 3, is enough to clear it.
    fillRectOnly = (fillRectOnly != 0 && last.type == Projection::Rectangle && cycleType == 3) ? 1 : 0;
    drawCallCount++;
    // A two-bit field of the mode word picks one of four counters, so each call is counted under
    // exactly one dither setting.
    ditherCounts[(call.otherModeH >> 6) & 3]++;
}

// Tells whether the pair could be a picture to show. It is ruled out in one case: its single draw
// is a rectangle whose blender bits match one of two patterns. With no draw, or more than one, the
// answer is true straight away.
bool FramebufferPair::isImageCandidate() const {
    if (drawCallCount != 1 || projectionCount == 0) {
        return true;
    }
    for (uint32_t i = 0; i < projectionCount; i++) {
        const Projection& p = projections[i];
        if (p.drawCallCount == 0 || p.type != Projection::Rectangle) {
            continue;
        }
        const DrawCall& call = p.drawCalls[0];
        static constexpr int32_t blendCycles[4] = {1, 2, 0, 0};
        int32_t cycles = blendCycles[(call.otherModeH >> 20) & 3];
        // With this bit clear one blend cycle is dropped. Cycle type 1 goes from 2 to 1, type 0
        // from 1 to 0, and types 2 and 3 stay at 0. At 0 the blender patterns are not looked at
        // and the pair stays a candidate.
        if ((call.otherModeL & 0x4000) == 0) {
            cycles = std::max(0, cycles - 1);
        }
        if (cycles == 0) {
            continue;
        }
        if ((call.otherModeL & 0xCCC0000) == 0xC840000) {
            return false;
        }
        // The two masks cover separate bits of the same field. This second pattern counts only
        // when two cycles are left, whereas the first counts with one or two.
        if ((call.otherModeL & 0x3330000) == 0x3210000 && cycles != 1) {
            return false;
        }
    }
    return true;
}

// Projections keep their storage, and the colour and depth image fields are untouched, so whoever
// reuses a pair must set those afterwards, as addFramebufferPair does.
void FramebufferPair::reset() {
    clearDepthOnly = 0;
    flushReason = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    drawCallCount = 0;
    depthRead = depthWrite = resetAny = 0;
    fillRectOnly = 1;
    std::fill(std::begin(ditherCounts), std::end(ditherCounts), 0u);
    scissorRect.reset();
    drawColorRect.reset();
    drawDepthRect.reset();
    discardAddresses.clear();
    startOperations.clear();
    endOperations.clear();
}

Workload::Workload() { reset(); }

void Workload::reset() {
    sequence = 0;
    fbPairCount = 0;
    drawCallCount = 0;
    gameFrameRate = 0;
    workloadId = 0;
    testZIndexCount = 0;
    frameFloat = 1.0f;
    warnings.clear();
    extraList.clear();
    pointLights.clear();
    texturePool.resetUsage();
    ramSnapshot.reset();
    transformGroupWorlds.clear();
    secondMap.clear();
    if (fbPairs.capacity() < 2) {
        fbPairs.reserve(2);
    }
    // fbPairs holds at least one element from here on, although fbPairCount is 0. The other pairs
    // are left stale, as addFramebufferPair resets a pair when it takes it.
    if (fbPairs.empty()) {
        fbPairs.resize(1);
    }
    fbPairs[0].reset();
    drawData.reset();
    for (DrawRange& r : drawRanges) {
        r = DrawRange();
    }
    for (uint32_t i = 0; i < 6; i++) {
        outputBuffers[i].writeOffset = 0;
    }
}

void Workload::restart(uint64_t sequence_) {
    // The reset zeroes sequence, so the new number has to be stored after it.
    reset();
    sequence = sequence_;
}

// Returns true when the count went up, false when the last pair was still empty and has been taken
// over. Changing the target twice without drawing therefore leaves no empty pair behind.
bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFormat, uint8_t colorSize, uint16_t colorWidth, uint32_t depthAddress) {
    bool added = true;
    if (fbPairCount > 0 && fbPairs[fbPairCount - 1].isEmpty()) {
        added = false;
    } else {
        fbPairCount++;
        growFor(fbPairs, fbPairCount);
    }
    FramebufferPair& pair = fbPairs[fbPairCount - 1];
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFormat = colorFormat;
    pair.colorSize = colorSize;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return added;
}

uint64_t Workload::drawRangeElementCount(size_t range) const {
    const DrawData& d = drawData;
    // The position in this table is the range number. uploadDrawData passes the same numbers as
    // literals, so inserting or moving an entry here means changing them there too. The range must
    // be below DrawRangeCount.
    const size_t counts[DrawRangeCount] = {
        d.posShorts.size(), d.velShorts.size(), d.tcFloats.size(), d.tcVelFloats.size(), d.normColBytes.size(),
        d.viewProjIndices.size(), d.worldIndices.size(), d.fogIndices.size(), d.lightIndices.size(), d.lightCounts.size(),
        d.lookAtIndices.size(), d.faceIndices.size(), d.modifyPosUints.size(), d.rdpParams.size(), d.callRecords.size(),
        d.renderIndices.size(), d.viewProjTransforms.size(), d.worldTransforms.size(), d.rdpTiles.size(), d.gpuTiles.size(),
        d.callTiles.size(), d.rspViewports.size(), d.rspFog.size(), d.rspLights.size(), d.rspLookAt.size(), d.extraLights.size(),
        d.rawTriVertices.size(), d.rawTriColors.size(), d.rawTriTcs.size(),
    };
    return counts[range];
}

// Moves the ends to the present array sizes. If 300 elements were committed and the array now
// holds 450, the range is 300 to 450. Call it after appending and before uploadDrawData.
void Workload::updateDrawRanges() {
    for (size_t i = 0; i < DrawRangeCount; i++) {
        drawRanges[i].end = drawRangeElementCount(i);
    }
}

// Marks everything up to the ends as uploaded. Committing before the upload would leave the ranges
// empty, and the new elements would not be passed on.
void Workload::commitDrawRanges() {
    for (DrawRange& r : drawRanges) {
        r.start = r.end;
    }
}

// Describes one upload per GPU array and submits them as a batch. Ranges 14, 16, 17, 19, 20 and 25
// are left out, so those arrays do not reach the GPU through here.
void Workload::uploadDrawData(RenderWorker* worker, BufferUploader* uploader, bool raytracing) {
    using namespace facet;
    using F = RenderFormat;
    const DrawData& d = drawData;
    std::vector<BufferUploader::Upload> uploads;
    uploads.reserve(23);
    auto add = [&](const uint8_t* data, size_t range, uint64_t stride, uint32_t flags, std::vector<F> formats, uint32_t slot) {
        // Raw pointers into the vectors are stored, so nothing may be appended to DrawData between
        // this and the submit.
        uploads.push_back({data, drawRanges[range].start, drawRanges[range].end, stride, flags, std::move(formats), &drawBuffers[slot]});
    };
    const uint32_t formatted = RenderBufferFlag::FORMATTED;
    const uint32_t formattedStorage = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    add(bytesOf(d.posShorts), 0, 4, formatted, {F::R32_FLOAT}, PosBuffer);
    add(bytesOf(d.velShorts), 1, 4, formatted, {F::R32_FLOAT}, VelBuffer);
    add(bytesOf(d.tcFloats), 2, 4, formatted, {F::R32_FLOAT}, TcBuffer);
    add(bytesOf(d.tcVelFloats), 3, 4, formatted, {F::R32_FLOAT}, TcVelBuffer);
    // The same bytes get an unsigned and a signed view, so shaders can read them either way.
    add(bytesOf(d.normColBytes), 4, 1, formattedStorage, {F::R8_UINT, F::R8_SINT}, NormColBuffer);
    add(bytesOf(d.viewProjIndices), 5, 2, formattedStorage, {F::R16_UINT}, ViewProjIndicesBuffer);
    add(bytesOf(d.worldIndices), 6, 2, formattedStorage, {F::R16_UINT}, WorldIndicesBuffer);
    add(bytesOf(d.fogIndices), 7, 2, formattedStorage, {F::R16_UINT}, FogIndicesBuffer);
    add(bytesOf(d.lightIndices), 8, 2, formattedStorage, {F::R16_UINT}, LightIndicesBuffer);
    add(bytesOf(d.lightCounts), 9, 1, formattedStorage, {F::R8_UINT}, LightCountsBuffer);
    add(bytesOf(d.lookAtIndices), 10, 2, formattedStorage, {F::R16_UINT}, LookAtIndicesBuffer);
    add(bytesOf(d.faceIndices), 11, 4,
        RenderBufferFlag::INDEX | RenderBufferFlag::STORAGE | (raytracing ? RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT : 0u), {},
        FaceIndicesBuffer);
    add(bytesOf(d.modifyPosUints), 12, 4, formatted, {F::R32_UINT}, ModifyPosBuffer);
    add(bytesOf(d.rdpParams), 13, 128, RenderBufferFlag::STORAGE, {}, RDPParamsBuffer);
    add(bytesOf(d.renderIndices), 15, 20, RenderBufferFlag::STORAGE, {}, RenderIndicesBuffer);
    add(bytesOf(d.rdpTiles), 18, 64, RenderBufferFlag::STORAGE, {}, RDPTilesBuffer);
    add(bytesOf(d.rspViewports), 21, 24, RenderBufferFlag::STORAGE, {}, RSPViewportsBuffer);
    add(bytesOf(d.rspFog), 22, 8, RenderBufferFlag::STORAGE, {}, RSPFogBuffer);
    add(bytesOf(d.rspLights), 23, 48, RenderBufferFlag::STORAGE, {}, RSPLightsBuffer);
    add(bytesOf(d.rspLookAt), 24, 24, RenderBufferFlag::STORAGE, {}, RSPLookAtBuffer);
    add(bytesOf(d.rawTriVertices), 26, 4, RenderBufferFlag::VERTEX, {}, RawTriVerticesBuffer);
    add(bytesOf(d.rawTriColors), 27, 4, RenderBufferFlag::VERTEX, {}, RawTriColorsBuffer);
    add(bytesOf(d.rawTriTcs), 28, 4, RenderBufferFlag::VERTEX, {}, RawTriTcsBuffer);
    uploader->submit(worker, uploads);
}

uint64_t Workload::outputBufferCapacityFor(uint64_t bytes) { return roundUp256(bytes); }

void Workload::updateOutputBuffers(RenderWorker* worker, bool raytracing) {
    using namespace facet;
    const uint64_t n = drawData.worldIndices.size();
    const uint32_t vertexFlags = RenderBufferFlag::VERTEX | RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    const uint32_t storageFlags = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    struct Need {
        uint64_t bytesPerElement;
        uint64_t elements;
        uint32_t flags;
    };
    // The rows follow the numbering of outputBuffers, and the loop below pairs them by index. The
    // first six grow with the vertex count, the last with testZIndexCount.
    const Need needs[OutputBufferCount] = {
        {16, n, vertexFlags},
        {8, n, vertexFlags},
        {16, n, vertexFlags},
        {16, n, storageFlags | (raytracing ? RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT : 0u)},
        {16, n, storageFlags},
        {16, n, storageFlags},
        {4, testZIndexCount, RenderBufferFlag::INDEX | storageFlags},
    };
    for (uint32_t i = 0; i < OutputBufferCount; i++) {
        OutputBuffer& out = outputBuffers[i];
        const uint64_t needed = needs[i].bytesPerElement * needs[i].elements;
        if (needed == 0 || out.capacity >= needed) {
            continue;
        }
        // Half as much again is added so that small increases do not cause a new buffer each
        // frame. For 1000 vertices of 16 bytes, 16000 becomes 24000 and is rounded up to 24064.
        const uint64_t capacity = outputBufferCapacityFor(needed + needed / 2);
        // The old buffer is released before the new one is created and its contents are not
        // copied, so the GPU must be done with it and its data must be written again. That is also
        // why writeOffset returns to 0.
        out.buffer.reset();
        RenderBufferDesc desc;
        desc.size = capacity;
        desc.heapType = RenderHeapType::DEFAULT;
        desc.flags = needs[i].flags;
        out.buffer = worker->device->createBuffer(desc);
        out.capacity = capacity;
        out.writeOffset = 0;
    }
}

void Workload::resetProcessOutputs() {
    // Relies on the numbering: the buffers from ScreenPos to OutCol must be consecutive, and the
    // same holds for WorldPos to WorldVel below.
    for (uint32_t i = ScreenPos; i <= OutCol; i++) {
        outputBuffers[i].writeOffset = 0;
    }
}

void Workload::resetWorldOutputs() {
    for (uint32_t i = WorldPos; i <= WorldVel; i++) {
        outputBuffers[i].writeOffset = 0;
    }
}

} // namespace Prism
