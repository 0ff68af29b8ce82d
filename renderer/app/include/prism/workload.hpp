// One game frame of graphics as the display-list side recorded it: the draw data, the tree of
// framebuffer pairs, projections and draw calls, and what the workload thread needs to render it.
// Records are reused frame after frame: arrays only grow and are cleared, so steady-state frames
// allocate nothing.
#pragma once

#include "prism/buffer_uploader.hpp"
#include "prism/fixed_rect.hpp"
#include "prism/math.hpp"
#include "prism/standins_app.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Prism {

// A record of N bytes whose fields belong to the display-list side or the draw execution.
template <size_t N>
struct RawRecord {
    // The initialiser zeroes every byte, so a record added by growing a vector starts as all
    // zeros. A plain byte array has no padding, which keeps sizeof equal to N, for example 108 for
    // DrawCallRecord.
    uint8_t bytes[N] = {};
};

// Six four-byte floats without padding give the 24 bytes asserted below. The defaults are neutral,
// a scale of 1 and a translation of 0 on each axis.
struct RSPViewport {
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float translate[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(RSPViewport) == 24);

// The fields add up to 4 + 1 + 12 + 3 = 20 bytes, which the assertion holds them to. The explicit
// trailing bytes stand where the compiler would otherwise pad, so they are initialised like the
// rest. A new one-byte field has to take its place out of trailing.
struct TransformGroup {
    uint32_t id = 0xFFFFFFFFu;
    uint8_t enabled = 1;
    uint8_t pos = 2, rot = 2, sca = 2, skew = 2, persp = 2, vert = 0, tc = 0, tile = 2, lookAt = 2, order = 1, aspect = 0, edit = 0;
    uint8_t trailing[3] = {};
};
static_assert(sizeof(TransformGroup) == 20);

using RDPParams = RawRecord<128>;
using DrawCallRecord = RawRecord<108>;
using RenderIndices = RawRecord<20>;
using RDPTile = RawRecord<64>;
using GPUTile = RawRecord<52>;
using DrawCallTile = RawRecord<72>;
using RSPFog = RawRecord<8>;
using RSPLight = RawRecord<48>;
using RSPLookAt = RawRecord<24>;
using PointLight = RawRecord<80>;

// The 52 arrays of one frame's draw data, in their fixed order.
struct DrawData {
    // The elements are floats in spite of the name. At three per vertex, size() / 3 is the vertex
    // count, so 12 elements are 4 vertices.
    std::vector<float> posShorts;            // 1: 3 per vertex
    std::vector<float> velShorts;            // 2
    std::vector<float> tcFloats;             // 3: 2 per vertex
    std::vector<float> tcVelFloats;          // 4
    std::vector<uint8_t> normColBytes;       // 5: 4 per vertex
    std::vector<uint16_t> viewProjIndices;   // 6
    std::vector<uint16_t> worldIndices;      // 7
    std::vector<uint16_t> fogIndices;        // 8
    std::vector<uint16_t> lightIndices;      // 9
    std::vector<uint8_t> lightCounts;        // 10
    std::vector<uint16_t> lookAtIndices;     // 11
    std::vector<uint32_t> faceIndices;       // 12
    std::vector<uint32_t> modifyPosUints;    // 13
    std::vector<float4> posTransformed;      // 14
    std::vector<float4> posScreen;           // 15
    std::vector<RDPParams> rdpParams;        // 16
    std::vector<DrawCallRecord> callRecords; // 17
    std::vector<RenderIndices> renderIndices; // 18
    std::vector<float4x4> viewTransforms;     // 19
    std::vector<float4x4> projTransforms;     // 20
    std::vector<float4x4> viewProjTransforms; // 21
    std::vector<float4x4> viewTransformsFinal, projTransformsFinal, viewProjTransformsFinal; // 22-24
    std::vector<float4x4> viewTransformsPrev, projTransformsPrev, viewProjTransformsPrev;    // 25-27
    std::vector<float4x4> worldTransforms;                                                   // 28
    std::vector<float4x4> worldTransformsPrev, invTWorldTransforms, worldTransformsCur;      // 29-31
    std::vector<RDPTile> rdpTiles;             // 32
    std::vector<RDPTile> rdpTilesInterpolated; // 33
    std::vector<GPUTile> gpuTiles;             // 34
    std::vector<DrawCallTile> callTiles;       // 35
    std::vector<RSPViewport> rspViewports;     // 36
    std::vector<int16_t> viewportClipRatios;   // 37: 4 per viewport
    std::vector<int16_t> viewProjAspect;       // 38
    std::vector<RSPFog> rspFog;                // 39
    std::vector<RSPLight> rspLights;           // 40
    std::vector<RSPLookAt> rspLookAt;          // 41
    std::vector<RSPLookAt> rspLookAtInterpolated; // 42
    std::vector<RSPLight> extraLights;         // 43
    std::vector<float> rawTriVertices;         // 44: 4 per vertex
    std::vector<uint32_t> rawTriColors;        // 45
    std::vector<uint32_t> rawTriTcs;           // 46
    std::vector<TransformGroup> transformGroups; // 47
    std::vector<uint32_t> worldTransformGroups;  // 48
    std::vector<uint32_t> viewProjTransformGroups; // 49
    std::vector<uint32_t> worldTransformSegmentedAddresses; // 50
    std::vector<uint32_t> worldTransformPhysicalAddresses;  // 51
    std::vector<uint32_t> worldTransformVertexStarts;       // 52

    // Empties every array (capacity kept) and appends the neutral entries index 0 relies on.
    void reset();
};

struct DrawRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The unique_ptr makes this a sole owner that can be moved but not copied. A Workload holds an
// array of these, so it cannot be copied either and has to be passed by reference, pointer or ring
// index.
struct OutputBuffer {
    std::unique_ptr<facet::RenderBuffer> buffer;
    uint64_t capacity = 0;
    uint64_t writeOffset = 0;
};

struct Projection {
    // The values are stored in a plain uint32_t field, so nothing stops a number outside the list.
    // Code that tests the type should name the values it accepts, as is3D does.
    enum Type : uint32_t { Unknown = 0, Perspective = 1, Orthographic = 2, Rectangle = 3, Triangle = 4 };

    uint32_t type = Unknown;
    uint32_t transformIndex = 0;
    std::vector<DrawCall> drawCalls;
    uint32_t drawCallCount = 0;
    struct RecordingState {
        std::vector<uint32_t> first, second;
        uint64_t words[3] = {};
    } recording;
    std::vector<PointLight> lights;
    uint32_t lightCount = 0;
    FixedRect scissorRect;
    uint8_t flag = 0;

    void reset();
    void addDrawCall(const DrawCall& call);
    void addLight(const PointLight& light);
    // Unknown, Rectangle and Triangle all answer false, so a freshly made projection is not 3D
    // until its type is set.
    bool is3D() const { return type == Perspective || type == Orthographic; }
};

struct FramebufferPair {
    uint32_t colorAddress = 0;
    uint8_t colorFormat = 0;
    uint8_t colorSize = 0;
    uint16_t colorWidth = 0;
    uint8_t colorReset = 0;
    uint32_t depthAddress = 0;
    uint8_t depthReset = 0;
    uint8_t clearDepthOnly = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t drawCallCount = 0;
    uint8_t depthRead = 0;
    uint8_t depthWrite = 0;
    uint8_t resetAny = 0;
    uint8_t fillRectOnly = 0;
    std::vector<uint32_t> discardAddresses;
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    uint32_t ditherCounts[4] = {};
    FixedRect scissorRect;
    FixedRect drawColorRect;
    FixedRect drawDepthRect;
    uint32_t flushReason = 0;

    // A projection is identified by its transform index together with its type. findLastProjection
    // takes the same two values, so one transform can be used under two types without the entries
    // being confused.
    uint32_t addProjection(uint32_t transformIndex, uint32_t type);
    // Index 0 is a valid position and is also the default, so the flag has to be tested before the
    // index is used.
    struct Found {
        bool found = false;
        uint32_t index = 0;
    };
    Found findLastProjection(uint32_t transformIndex, uint32_t type) const;
    void addDrawCall(const DrawCall& call);
    // A pair without draw calls still counts as work when a framebuffer operation is queued at its
    // start or end. Discard addresses alone do not make it non-empty.
    bool isEmpty() const { return drawCallCount == 0 && startOperations.empty() && endOperations.empty(); }
    bool isImageCandidate() const;
    void reset();
};

struct WorkloadWarning {
    uint32_t kind = 2;
    std::string text;
    uint32_t indices[2] = {};
    uint32_t word = 0;
};

// Starts disabled with identity matrices, so both matrices are valid even before anything has been
// written to them.
struct FreeCameraBlock {
    uint8_t enabled = 0;
    uint32_t projectionGroupIndex = 0;
    float4x4 viewMatrix = identityMatrix();
    uint8_t block[64] = {};
    float4x4 projectionMatrix = identityMatrix();
    uint64_t word64 = 0;
    uint32_t word32 = 0;
};

// The indices are signed so that -1, their default, can lie outside the range of real indices.
// Compare them as signed values, since -1 converted to uint32_t becomes 4294967295.
struct RenderLimit {
    int32_t first = -1;
    int32_t lastPair = -1;
    int32_t third = -1;
    int32_t lastDrawCall = -1;
    float interpolationWeight = 1.0f;
};

// Groups all that one frame needs, so that a ring slot can pass from the recording thread to the
// rendering thread as a unit. The CPU arrays in drawData, the ranges over them and the GPU buffers
// are separate members, and a new uploaded array needs an entry in each of them.
struct Workload {
    // There is one range fewer than there are draw buffers, so a range index must not be taken for
    // a buffer slot without checking that the two agree.
    static constexpr size_t DrawRangeCount = 29;
    static constexpr size_t DrawBufferCount = 30;
    static constexpr size_t OutputBufferCount = 7;
    // Draw-buffer slots of the uploaded rows.
    enum DrawBufferSlot : uint32_t {
        // The values count up from PosBuffer = 0 to RawTriTcsBuffer = 25, so slots 26 to 29 of the
        // 30 have no name here. A name inserted in the middle shifts every later slot.
        PosBuffer = 0, VelBuffer, TcBuffer, TcVelBuffer, NormColBuffer, ViewProjIndicesBuffer, WorldIndicesBuffer, FogIndicesBuffer,
        LightIndicesBuffer, LightCountsBuffer, LookAtIndicesBuffer, FaceIndicesBuffer, ModifyPosBuffer, RDPParamsBuffer,
        RenderIndicesBuffer, ViewProjTransformsBuffer, WorldTransformsBuffer, RDPTilesBuffer, GPUTilesBuffer, RSPViewportsBuffer,
        RSPFogBuffer, RSPLightsBuffer, RSPLookAtBuffer, RawTriVerticesBuffer, RawTriColorsBuffer, RawTriTcsBuffer,
    };
    // ScreenPos to TestZIndices number 0 to 6, which matches OutputBufferCount = 7. Adding a name
    // means raising that constant too, or the new slot indexes past the array.
    enum OutputBufferSlot : uint32_t { ScreenPos = 0, OutTc, OutCol, WorldPos, WorldNorm, WorldVel, TestZIndices };

    uint64_t sequence = 0;
    DrawData drawData;
    DrawRange drawRanges[DrawRangeCount];
    BufferPair drawBuffers[DrawBufferCount];
    OutputBuffer outputBuffers[OutputBufferCount];
    std::vector<FramebufferPair> fbPairs;
    // The number of pairs in use. currentFramebufferPairIndex goes by this count and not by
    // fbPairs.size(), so the two must not be mixed when looking for the last pair.
    uint32_t fbPairCount = 0;
    std::vector<WorkloadWarning> warnings;
    std::vector<uint32_t> extraList;
    std::vector<PointLight> pointLights;
    uint32_t drawCallCount = 0;
    TexturePool texturePool;
    RAMSnapshotStore ramSnapshot;
    uint32_t gameFrameRate = 0;
    uint32_t viewSize[4] = {};
    RenderLimit renderLimit;
    FreeCameraBlock freeCamera;
    // A multimap, so one key can hold several values, whereas secondMap below keeps a single value
    // for each key.
    std::multimap<uint32_t, uint32_t> transformGroupWorlds;
    std::map<uint32_t, uint32_t> secondMap;
    std::vector<uint32_t> ungroupedWorldTransforms;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    uint8_t repeat = 0;
    uint32_t testZIndexCount = 0;
    float frameFloat = 1.0f;
    float tcWrapPeriod[2] = {8092.0f, 8092.0f};
    uint32_t tcWrapWords[2] = {};

    Workload();
    void reset();
    void restart(uint64_t sequence);
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFormat, uint8_t colorSize, uint16_t colorWidth, uint32_t depthAddress);
    // Without the zero test the subtraction would wrap to 4294967295. Three pairs give index 2,
    // but none and one both give 0, so a caller must check fbPairCount before it reads fbPairs at
    // this index.
    uint32_t currentFramebufferPairIndex() const { return fbPairCount == 0 ? 0 : fbPairCount - 1; }
    void updateDrawRanges();
    void uploadDrawData(RenderWorker* worker, BufferUploader* uploader, bool raytracing = false);
    void updateOutputBuffers(RenderWorker* worker, bool raytracing = false);
    void commitDrawRanges();
    void resetProcessOutputs();
    void resetWorldOutputs();

    // The element count each draw range follows (rows 1-4 in floats, 5 in bytes).
    uint64_t drawRangeElementCount(size_t range) const;
    // Bytes an output buffer gets when it must grow to hold `needed` bytes: 1.5 times, in 256-byte steps.
    static uint64_t outputBufferCapacityFor(uint64_t neededTimesOneAndAHalf);
};

} // namespace Prism
