// Frame interpolation: which element of the previous game frame every view, world transform,
// tile and lookAt of the current game frame continues (matched once per game frame), the four
// stages that blend the matched values for each output frame, and the GPU pass that takes the
// blended world matrices to world-space positions, normals and velocities.
#pragma once

#include "prism/buffer_uploader.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/dl/draw_call.hpp"
#include "prism/dl/inspector_view.hpp"
#include "prism/dl/rsp_records.hpp"
#include "prism/dl/transform_group.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/math.hpp"
#include "prism/presets/presets.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Prism {

class ShaderLibrary;
struct RenderWorker;
struct WorkloadQueue;

// What the display-list side hands over beside the draw data and the matching reads: the
// inspector's free camera and the texture-coordinate wrap periods.
struct FrameSettings {
    bool freeCamera = false;
    uint32_t freeCameraGroup = 0;
    float4x4 freeCameraView = identityMatrix();
    float4x4 freeCameraProjection = identityMatrix();
    float texcoordWrap[2] = {8092.0f, 8092.0f};

    // Takes the free camera a workload carries.
    void setFreeCamera(const FreeCameraSettings& camera) {
        freeCamera = camera.enabled;
        freeCameraGroup = camera.targetIndex;
        freeCameraView = camera.view;
        freeCameraProjection = camera.proj;
    }
};

// The rows the matching and the stages write for one ring slot, beside its workload's draw data.
struct InterpolationRows {
    // World transforms by group id (equal ids in insertion order), and those without a group.
    std::multimap<uint32_t, uint32_t> transformsById;
    std::vector<uint32_t> ungroupedTransforms;
    // Final view, projection and view-projection, at the current and at the previous weight.
    std::vector<float4x4> view, projection, viewProjection;
    std::vector<float4x4> previousView, previousProjection, previousViewProjection;
    // World matrices at the previous weight, their current-weight inverse transposes, and at the
    // current weight.
    std::vector<float4x4> previousWorld, inverseWorld, world;
    std::vector<GPUTileParams> tiles;
    std::vector<RSPLookAt> lookAts;
};

struct ProjectionRef {
    uint32_t workload = 0;
    uint32_t pair = 0;
    uint32_t projection = 0;
    bool operator==(const ProjectionRef&) const = default;
};

// Projections that draw into one colour image with the same view and projection; the first is the head.
using ProjectionGroup = std::vector<ProjectionRef>;

struct TransformMatch {
    TransformInterpolation state;
    uint32_t previousIndex = 0;
    uint8_t matched = 0;
};

struct TileMatch {
    float delta[4] = {};
    float base[4] = {};
    uint8_t matched = 0;
};

struct LookAtMatch {
    float deltaX[4] = {};
    float deltaY[4] = {};
    uint8_t matched = 0;
};

struct WorkloadMatch {
    std::vector<TransformMatch> view;
    std::vector<TransformMatch> world;
    std::vector<TileMatch> tiles;
    std::vector<LookAtMatch> lookAts;
    // Elements of the previous workload already taken.
    std::vector<bool> worldTaken, tileTaken, lookAtTaken;
    uint32_t previousWorkload = 0;
    uint8_t hasPrevious = 0;
};

struct MatchCandidate {
    uint32_t current = 0;
    uint32_t previous = 0;
    float score = 0.0f;
};

// Whether a world transform's vertex positions and texture coordinates changed since the last frame.
struct VelocityFlags {
    bool positions = false;
    bool texcoords = false;
};

struct WorldPairScore {
    float position = 0.0f, axis = 0.0f, screen = 0.0f;
    bool valid = false;
};

// The parts of a world candidate's score: how far it moved, turned and moved on screen. `delta`
// is the previous match's translation delta, or null.
WorldPairScore scoreWorldTransformPair(const float4x4& a, const float4x4& v, const float4x4& b,
                                       const float4x4& vPrevious, const TransformInterpolation* previousState);

// A draw call's matching key: its combiner, other modes, geometry mode, triangle count and the
// group ids of its world transforms, hashed.
uint64_t drawCallMatchKey(const DrawCall& call, const std::vector<uint32_t>& worldGroups,
                          const std::vector<TransformGroup>& groups);

struct GameFrame {
    struct MatchResult {
        bool velocitiesUploaded = false;
        bool tilesChanged = false;
        bool lookAtsMatched = false;
    };

    PresetScene presetScene;
    std::vector<WorkloadMatch> workloadMatches = std::vector<WorkloadMatch>(4);
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    std::vector<uint32_t> workloads;
    uint8_t matched = 0;

    void reset(WorkloadQueue* queue, const uint32_t* indices, uint32_t count);
    void reset(WorkloadQueue* queue, const std::vector<uint32_t>& indices) {
        reset(queue, indices.data(), uint32_t(indices.size()));
    }
    bool canJoinGroup(const WorkloadQueue* queue, const ProjectionGroup& group, const ProjectionRef& ref) const;
    bool usesFreeCamera(const WorkloadQueue* queue) const;
    // Matches this frame against the previous one; velocity uploads go to the uploader when one is given.
    MatchResult matchPrevious(RenderWorker* worker, WorkloadQueue* queue, GameFrame* previous,
                              BufferUploader* uploader);

private:
    struct Context;
    void matchProjectionGroups(Context& c, const std::vector<ProjectionGroup>& current,
                               const std::vector<ProjectionGroup>& previous);
    void matchGroupPair(Context& c, const ProjectionGroup& current, const ProjectionGroup& previous);
};

// What each stage is handed for one output frame.
struct StageParams {
    RenderWorker* worker = nullptr;
    WorkloadQueue* queue = nullptr;
    GameFrame* current = nullptr;
    GameFrame* previous = nullptr;
    float currentWeight = 1.0f;
    float previousWeight = 0.0f;
    float aspectRatioScale = 1.0f;
};

// The two matrix buffers the world pass reads beside the draw buffers: world matrices at the
// previous weight and the inverse transposes.
struct InterpolationBuffers {
    BufferPair previousWorld;
    BufferPair inverseWorld;
};

class TransformStage {
public:
    TransformStage() = default;
    virtual ~TransformStage() = default;
    TransformStage(const TransformStage&) = delete;
    TransformStage& operator=(const TransformStage&) = delete;

    // A new uploader on the device, replacing the last one.
    void setup(facet::RenderDevice* device);
    BufferUploader* uploader() const { return uploaderPtr.get(); }
    const std::vector<BufferUploader::Upload>& currentUploads() const { return uploads; }

protected:
    // Hands the list to the uploader when there is one (tests run the stages without).
    void submit(const StageParams& params, bool evenWhenEmpty);
    std::unique_ptr<BufferUploader> uploaderPtr;
    std::vector<BufferUploader::Upload> uploads;
};

class TileProcessor : public TransformStage {
public:
    void process(const StageParams& params);
    void upload(const StageParams& params);
};

class LookAtProcessor : public TransformStage {
public:
    void process(const StageParams& params);
    void upload(const StageParams& params);
};

class WorldTransformProcessor : public TransformStage {
public:
    void process(const StageParams& params);
    void upload(const StageParams& params);
};

class ViewProjectionProcessor : public TransformStage {
public:
    void process(const StageParams& params);
    void upload(const StageParams& params);
    void processGroup(const StageParams& params, const ProjectionGroup& group, uint32_t groupIndex);
};

// Runs the stages one output frame needs, in the order view-projection, world transform, tile,
// lookAt, and gives the uploaders of those that ran, in that order. `afterDrawUploads` is the
// uploader of the draw data whose buffers the stages overwrite: its copies into staging finish
// before the stages write theirs.
std::vector<BufferUploader*> runTransformStages(const StageParams& params, const GameFrame::MatchResult& matching,
                                                BufferUploader* afterDrawUploads);

// World-space positions, normals and velocities of every vertex, 16 bytes each, with the bytes
// written in this output frame.
struct WorldOutputs {
    using Output = ProcessOutputs::Output;
    Output positions, normals, velocities;

    void prepare(facet::RenderDevice* device, uint64_t vertexCount);
    void reset() { positions.written = normals.written = velocities.written = 0; }
};

class RSPWorldProcessor {
public:
    struct ProcessParams {
        RenderWorker* worker = nullptr;
        uint32_t vertexCount = 0;
        const DrawBuffers* drawBuffers = nullptr;
        const InterpolationBuffers* matrices = nullptr;
        WorldOutputs* outputs = nullptr;
        float currentWeight = 1.0f;
        float previousWeight = 0.0f;
    };
    struct WorldCB {
        uint32_t vertexStart = 0;
        uint32_t vertexCount = 0;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };
    static_assert(sizeof(WorldCB) == 16);

    explicit RSPWorldProcessor(facet::RenderDevice* device);
    ~RSPWorldProcessor();

    void setup(const ProcessParams& params);
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* library, const WorldOutputs& outputs);

    WorldCB cb;
    std::unique_ptr<RSPWorldDescriptorSet> descriptorSet;
};

} // namespace Prism
