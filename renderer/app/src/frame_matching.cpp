// Matching one game frame against the previous one: projections grouped by target and camera,
// workloads paired by position, world transforms by group id and by shared draw calls, tiles and
// lookAts through draw calls with equal keys; vertex velocities of matched world transforms.
#include "prism/frame_matching.hpp"

#include "prism/workload_queue.hpp"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <set>

namespace Prism {

namespace {

// Stands in for a transform with no group entry as well as for this explicit id: id matching skips
// it, while matching through draw calls and cameras accepts it.
constexpr uint32_t DefaultGroup = 0xFFFFFFFF;
// Transforms with this id get no partner: they are kept out of the id map, refused when draw calls
// are paired, and refused as a camera match.
constexpr uint32_t NoGroup = 0;
constexpr uint32_t ProjectionPerspective = 1;
constexpr uint32_t ProjectionOrthographic = 2;
// The packed draw-call value: member position, draw-call index and three flags.
constexpr uint32_t MaxGroupMembers = 1u << 10;
// The draw-call index takes bits 10 to 29 of the packed value, so the flags below start at bit 30.
// Widening either field means moving the flags and the shifts in addDrawCallKeys and drawCallOf.
constexpr uint32_t MaxProjectionDrawCalls = 1u << 20;
constexpr uint64_t OrderMatchable = 1ull << 30;
constexpr uint64_t TileMatchable = 1ull << 31;
constexpr uint64_t TMEMHashCheck = 1ull << 32;

using DrawCallMap = std::multimap<uint64_t, uint64_t>;
using IndexPairs = std::set<std::pair<uint32_t, uint32_t>>;

// Scratch of the workload thread, kept between frames.
struct Scratch {
    // Keyed by workload index. Id matching and each matched pair of projection groups add to the
    // same entry, and matchPrevious reads it once at the end to choose the uploads.
    std::map<uint32_t, VelocityFlags> changedVelocities;
    std::vector<BufferUploader::Upload> velocityUploads;
    std::vector<MatchCandidate> groupCandidates;
    std::vector<bool> currentGroupsTaken, previousGroupsTaken;
    // Multimaps, because several draw calls of one group can share a key and each of them is a
    // possible partner.
    DrawCallMap currentDrawCalls, previousDrawCalls;
    // Sets, because many draw calls can suggest the same pair; each pair is then weighed once, in
    // ascending index order.
    IndexPairs worldPairs, tilePairs, lookAtPairs;
    std::vector<MatchCandidate> worldCandidates;
};

Scratch& scratch() {
    // One instance per thread, so containers keep their capacity from frame to frame. Each user
    // has to clear what it fills, since the old contents are still there.
    thread_local Scratch s;
    return s;
}

// Halves go away from zero whatever the current rounding mode: 2.5 gives 3 and -2.5 gives -3, so
// deltas of opposite sign are treated alike.
float roundHalfAway(float v) { return std::round(v); }

// Goes through two tables, transform to group index to group, and gives null when either index is
// out of range. Callers read null as DefaultGroup or as default modes.
const TransformGroup* groupOf(const std::vector<uint32_t>& indices, const std::vector<TransformGroup>& groups,
                              uint32_t t) {
    if (t >= indices.size() || indices[t] >= groups.size()) {
        return nullptr;
    }
    return &groups[indices[t]];
}

const TransformGroup& groupOrDefault(const std::vector<uint32_t>& indices, const std::vector<TransformGroup>& groups,
                                     uint32_t t) {
    // Static, so the returned reference stays valid after the call.
    static const TransformGroup fallback;
    const TransformGroup* g = groupOf(indices, groups, t);
    return g != nullptr ? *g : fallback;
}

const float4x4& matrixAt(const std::vector<float4x4>& rows, uint32_t index) {
    // An index past the end reads as the identity, so two missing matrices compare as equal.
    return index < rows.size() ? rows[index] : identityMatrix();
}

float determinant3x3(const float4x4& m) {
    // Covers the rotation and scale part only. Its sign tells whether the transform mirrors, which
    // is what scoreWorldTransformPair tests.
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
           m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
           m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

float4 normalized3(const float4& v) {
    const float len = length3(v);
    // A zero-length row stays zero instead of being divided by zero; its dot product with any row
    // is then 0.
    return len > 0.0f ? float4{v.x / len, v.y / len, v.z / len, 0.0f} : float4{};
}

// The vertices a world transform owns: from its first vertex to the next transform's, the last
// one to the vertex count; clamped to the vertices there are.
std::pair<size_t, size_t> vertexRange(const DrawData& d, uint32_t t) {
    // Limited by the shortest of the count and the two arrays, because the caller indexes
    // positions and texture coordinates with the same range.
    const size_t count = std::min(d.vertexCount(), std::min(d.pos.size(), d.tc.size()));
    if (t >= d.worldVertexStarts.size()) {
        return {count, count};
    }
    const size_t begin = std::min<size_t>(d.worldVertexStarts[t], count);
    const size_t end = t + 1 < d.worldVertexStarts.size() ? std::min<size_t>(d.worldVertexStarts[t + 1], count) : count;
    // Start values that run backwards give an empty range, so the caller's unsigned end - begin
    // cannot wrap around.
    return {begin, std::max(begin, end)};
}

// With the queue, both frames and the results of one matchPrevious.
} // namespace

// Points to objects owned by matchPrevious and its caller, including a result on matchPrevious's
// stack, so it must not outlive that call.
struct GameFrame::Context {
    WorkloadQueue* queue = nullptr;
    GameFrame* previous = nullptr;
    MatchResult* result = nullptr;
};

namespace {

// Finds the match the previous frame itself made for this workload, the source of carried
// interpolation state. It is null when that frame was never matched or its workload had no
// partner; matching then starts from default state.
const WorkloadMatch* previousMatchOf(const GameFrame* previous, uint32_t previousWorkload) {
    if (previous == nullptr || previous->matched == 0 || previousWorkload >= previous->workloadMatches.size()) {
        return nullptr;
    }
    const WorkloadMatch& pw = previous->workloadMatches[previousWorkload];
    return pw.hasPrevious != 0 ? &pw : nullptr;
}

void recordChanged(uint32_t workload, const VelocityFlags& flags) {
    // Returns before the map is touched, so a workload without changes gets no entry and an empty
    // map means there is nothing to upload.
    if (!flags.positions && !flags.texcoords) {
        return;
    }
    VelocityFlags& entry = scratch().changedVelocities[workload];
    entry.positions = entry.positions || flags.positions;
    entry.texcoords = entry.texcoords || flags.texcoords;
}

// Sorts the transforms by how they may be matched. Ordering 0 with a real id goes into the id map;
// other orderings and DefaultGroup are left for the draw-call path in matchGroupPair; NoGroup goes
// into the unmatched list.
void buildTransformIdMap(const DrawData& d, InterpolationRows& rows) {
    rows.transformsById.clear();
    rows.ungroupedTransforms.clear();
    for (uint32_t t = 0; t < d.worldTransforms.size(); t++) {
        const TransformGroup* g = groupOf(d.worldTransformGroups, d.transformGroups, t);
        const uint32_t id = g != nullptr ? g->id : DefaultGroup;
        // A null group has become DefaultGroup, so beyond this test g can be dereferenced.
        if (id == DefaultGroup) {
            continue;
        }
        if (id == NoGroup) {
            rows.ungroupedTransforms.push_back(t);
        } else if (g->ordering == 0) {
            rows.transformsById.emplace(id, t);
        }
    }
}

// Matches world transform a of the current workload with b of the previous one and computes the
// velocities of the vertices it owns.
void matchWorldTransform(WorkloadQueue& queue, uint32_t current, uint32_t previous, WorkloadMatch& w,
                         const WorkloadMatch* pw, uint32_t a, uint32_t b, VelocityFlags& flags) {
    // Both matching paths, by id and by draw calls, end here. It carries the interpolation state
    // over, marks both sides as taken and fills the velocities. An index out of range leaves
    // everything as it was.
    DrawData& cd = queue.workloads[current].drawData;
    const DrawData& pd = queue.workloads[previous].drawData;
    if (a >= w.world.size() || a >= cd.worldTransforms.size() || b >= pd.worldTransforms.size()) {
        return;
    }
    TransformMatch& m = w.world[a];
    // The history belongs to the previous transform, hence index b and not a. It has to be loaded
    // before the update calls below, which would otherwise have their results overwritten by it.
    if (pw != nullptr && b < pw->world.size()) {
        m.state = pw->world[b].state;
    }
    const float4x4& mp = pd.worldTransforms[b];
    const float4x4& mc = cd.worldTransforms[a];
    const TransformGroup& g = groupOrDefault(cd.worldTransformGroups, cd.transformGroups, a);
    m.state.updateTranslation(mp, mc, g.position);
    m.state.updateRotation(mp, mc, g.rotation, g.scale, g.skew);
    m.state.setPerspective(g.perspective);
    m.state.storeDecomposition(mc, g.groupFlag != 0);
    m.previousIndex = b;
    m.matched = 1;
    // Reserves b, so the later draw-call pass cannot give the same previous transform to a second
    // current one.
    if (b < w.worldTaken.size()) {
        w.worldTaken[b] = true;
    }

    const auto [cb, ce] = vertexRange(cd, a);
    const auto [pb, pe] = vertexRange(pd, b);
    const size_t n = ce - cb, count = pe - pb;
    // Velocities pair vertex k with vertex k, which has no meaning when the two ranges differ in
    // length.
    const bool sameLength = n == count;
    bool positionsChanged = false;
    // Positions are also hashed for texcoord mode 2 with vertex velocities off, because that mode
    // drops texture velocities when the positions have changed.
    if (sameLength && (g.vertex != 0 || g.texcoord == 2)) {
        const uint64_t hc = XXH3_64bits(cd.pos.data() + cb, n * sizeof(Float3));
        const uint64_t hp = XXH3_64bits(pd.pos.data() + pb, n * sizeof(Float3));
        // Comparing hashes of the raw bytes finds unchanged geometry without a float-by-float
        // pass, and then no velocity is written.
        positionsChanged = hc != hp;
        if (positionsChanged && g.vertex != 0 && cd.vel.size() >= ce) {
            for (size_t k = 0; k < n; k++) {
                for (int c = 0; c < 3; c++) {
                    cd.vel[cb + k][c] = cd.pos[cb + k][c] - pd.pos[pb + k][c];
                }
            }
            flags.positions = true;
        }
    }
    if (sameLength && g.texcoord != 0) {
        const uint64_t hc = XXH3_64bits(cd.tc.data() + cb, n * sizeof(Float2));
        const uint64_t hp = XXH3_64bits(pd.tc.data() + pb, n * sizeof(Float2));
        if (hc != hp && n != 0 && !(g.texcoord == 2 && positionsChanged) && cd.tcVel.size() >= ce) {
            const float* period = queue.frameSettings[current].texcoordWrap;
            for (size_t k = 0; k < n; k++) {
                for (int c = 0; c < 2; c++) {
                    float delta = cd.tc[cb + k][c] - pd.tc[pb + k][c];
                    // Takes the short way round a wrapping texture. With a period of 32, a move
                    // from 0.5 to 31.5 gives a delta of 31, above 16, and 31 - 32 * 1 = -1. A
                    // period of 0 turns this off for that axis.
                    if (period[c] != 0.0f && std::fabs(delta) > period[c] * 0.5f) {
                        delta -= period[c] * roundHalfAway(delta / period[c]);
                    }
                    cd.tcVel[cb + k][c] = delta;
                }
            }
        }
        flags.texcoords = true;
    }
}

// The tile rule: the blend base and delta of a matched tile pair.
bool matchTile(const GPUTileParams& n, const GPUTileParams& o, const TileMatch* previousMatch, TileMatch& t) {
    // Starts from the previous match of the same tile, so t.delta holds the last known scroll per
    // coordinate while the loop below tests it against the new values.
    t = previousMatch != nullptr ? *previousMatch : TileMatch();
    // The four coordinates are floats stored bitwise in integer words 9 to 12; a numeric cast
    // would give wrong values.
    auto value = [](const GPUTileParams& p, int c) { return std::bit_cast<float>(p[9 + c]); };
    const uint32_t mask[2] = {n[5], n[6]};
    const uint32_t clamp[2] = {n[13], n[14]};
    bool changed = false;
    float base[4];
    float delta[4];
    for (int c = 0; c < 4; c++) {
        // Coordinates alternate between the s and t axes, so the low bit picks the mask and clamp
        // word: c = 2 (lrs) uses entry 0 and c = 3 (lrt) entry 1.
        const int axis = c & 1; // uls, ult, lrs, lrt
        const float nv = value(n, c), ov = value(o, c);
        const int64_t rc = int64_t(roundHalfAway(nv));
        // Predicts the new coordinate as the old one plus the carried delta. If the prediction
        // fits, the scroll is steady and its delta is kept.
        const int64_t rp = int64_t(roundHalfAway(ov + t.delta[c]));
        const int64_t period = 4 * int64_t(mask[axis]);
        bool explained = false;
        if (clamp[axis] == 0) {
            if (period == 0) {
                explained = rc == rp;
            } else {
                // Compares modulo the period, so a steady scroll survives the wrap. With mask 32
                // the period is 128: from 126 with delta 4 the prediction is 130, and a new value
                // of 2 fits since both reduce to 2. Adding the period before the second % handles
                // negatives, where C++ gives a negative remainder: -3 becomes 125.
                explained = ((rc % period) + period) % period == ((rp % period) + period) % period;
            }
        }
        base[c] = nv - t.delta[c];
        delta[c] = t.delta[c];
        // The limit is half the period, 64 for mask 32. A smaller unexplained step is taken as the
        // new delta; a jump from 126 to 2, 124 in size, is not, and the carried delta stays.
        if (!explained && std::fabs(nv - ov) < 2.0f * float(mask[axis])) {
            delta[c] = nv - ov;
        }
        // Reports a difference in the raw coordinates even when the carried delta explains it,
        // since a steadily scrolling tile still changes between the frames.
        changed = changed || nv - ov != 0.0f;
    }
    for (int c = 0; c < 4; c++) {
        t.base[c] = base[c];
        t.delta[c] = delta[c];
    }
    t.matched = 1;
    return changed;
}

bool sameTileLayout(const GPUTileParams& n, const GPUTileParams& o) {
    // fmt, siz, stride, masks, maskt, shifts, shiftt, cms, cmt
    for (int i : {0, 1, 2, 5, 6, 7, 8, 13, 14}) {
        if (n[i] != o[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

// Equal keys mean equal render state, triangle count and sequence of group ids. Vertex positions
// and matrices are not part of it, so an object that moves keeps its key, and several similar
// objects can share one.
uint64_t drawCallMatchKey(const DrawCall& call, const std::vector<uint32_t>& worldGroups,
                          const std::vector<TransformGroup>& groups) {
    uint32_t groupHash = 0;
    for (uint32_t t = call.minModelMatrix; t <= call.maxModelMatrix && call.maxModelMatrix >= call.minModelMatrix;
         t++) {
        const TransformGroup* g = groupOf(worldGroups, groups, t);
        // Depends on order: ids 5 then 7 give 7 ^ (5 * 33) = 162, while 7 then 5 give 5 ^ (7 * 33)
        // = 226. An empty matrix range leaves the hash at 0.
        groupHash = (g != nullptr ? g->id : DefaultGroup) ^ (groupHash * 33u);
    }
    // An array of one integer type has no padding, so the bytes hashed are fully determined by the
    // seven values.
    const uint32_t record[7] = {call.combine[0],   call.combine[1],    call.otherModeL, call.otherModeH,
                                call.geometryMode, call.triangleCount, groupHash};
    return XXH3_64bits(record, sizeof(record));
}

// Rates how far a previous transform b would have had to move to become a, in three parts that
// matchGroupPair adds up; lower is better. valid stays false when the pair must not be matched at
// all.
WorldPairScore scoreWorldTransformPair(const float4x4& a, const float4x4& v, const float4x4& b,
                                       const float4x4& vPrevious, const TransformInterpolation* previousState) {
    WorldPairScore s{FLT_MAX, FLT_MAX, FLT_MAX, false};
    // Opposite signs mean that one transform mirrors and the other does not, and no rotation leads
    // from one to the other. A zero determinant gives a product of 0 and passes.
    if (determinant3x3(a) * determinant3x3(b) < 0.0f) {
        return s;
    }
    // Distance is measured from where the object was heading. At x = 10 with a carried delta of 2
    // it is expected at 12, so a candidate at 12 scores 0 and one still at 10 scores 2.
    float4 expected = b.row(3);
    if (previousState != nullptr) {
        expected = expected + previousState->translationDelta;
    }
    s.position = length3(a.row(3) - expected);
    s.axis = 0.0f;
    for (int r = 0; r < 3; r++) {
        // Each row adds 1 minus the cosine of its turn: 0 for the same direction, 1 for a right
        // angle or a zero row, 2 for the opposite. The sum runs from 0 to 6 and ignores scale.
        s.axis += 1.0f - dot3(normalized3(a.row(r)), normalized3(b.row(r)));
    }
    auto project = [](const float4x4& m, const float4x4& vp) {
        float4 p = m.row(3) * vp;
        // An origin on the camera plane has w near 0; it is left undivided rather than blown up to
        // infinity.
        if (std::fabs(p.w) >= 1e-6f) {
            p = p * (1.0f / p.w);
        }
        return p;
    };
    s.screen = length3(project(a, v) - project(b, vPrevious));
    s.valid = true;
    return s;
}

// Prepares a frame record for matchPrevious: groups the projections of the listed workloads by
// target and camera and empties all match results. It has to run first, because matchPrevious
// writes into workloadMatches without sizing it.
void GameFrame::reset(WorkloadQueue* queue, const uint32_t* indices, uint32_t count) {
    matched = 0;
    perspectiveGroups.clear();
    orthographicGroups.clear();
    workloads.assign(indices, indices + count);
    for (uint32_t k : workloads) {
        // There are four workload slots. Other indices stay in the list, so that positions still
        // line up between frames, but add no projections.
        if (queue == nullptr || k >= 4) {
            continue;
        }
        const Workload& w = queue->workloads[k];
        for (uint32_t p = 0; p < w.framebufferPairs.size(); p++) {
            const FramebufferPair& pair = w.framebufferPairs[p];
            const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
            for (uint32_t j = 0; j < projections; j++) {
                const uint32_t type = pair.projections[j].type;
                std::vector<ProjectionGroup>* list = type == ProjectionPerspective    ? &perspectiveGroups
                                                     : type == ProjectionOrthographic ? &orthographicGroups
                                                                                      : nullptr;
                // Projections of any other type join no group and so take no part in camera or
                // draw-call matching.
                if (list == nullptr) {
                    continue;
                }
                const ProjectionRef ref{k, p, j};
                // The first group that accepts the projection gets it, so group order and the head
                // of each group follow workload, pair and projection order.
                auto joined = std::find_if(list->begin(), list->end(),
                                           [&](const ProjectionGroup& g) { return canJoinGroup(queue, g, ref); });
                if (joined != list->end()) {
                    joined->push_back(ref);
                } else {
                    list->push_back({ref});
                }
            }
        }
    }
    presetScene = PresetScene();
    // The frame's point lights go to its perspective projections. A record rendered again (the
    // paused frame) has them already.
    for (const ProjectionGroup& group : perspectiveGroups) {
        for (const ProjectionRef& ref : group) {
            Workload& w = queue->workloads[ref.workload];
            if (w.repeat != 0) continue;
            Projection& projection = w.framebufferPairs[ref.pair].projections[ref.projection];
            for (const EstimatedLight& light : w.lights) projection.addLight(light);
        }
    }
    // Cleared before resizing, since resize alone would keep the old entries. The four entries are
    // indexed by workload slot, not by position in the list.
    workloadMatches.clear();
    workloadMatches.resize(4);
}

// Compares with the head of the group only. Members thus share the head's target and camera within
// the tolerance, which lets matchGroupPair match one view and copy it to the rest.
bool GameFrame::canJoinGroup(const WorkloadQueue* queue, const ProjectionGroup& group, const ProjectionRef& ref) const {
    if (group.empty()) {
        return false;
    }
    const ProjectionRef& head = group.front();
    const Workload& hw = queue->workloads[head.workload];
    const Workload& pw = queue->workloads[ref.workload];
    const FramebufferPair& hp = hw.framebufferPairs[head.pair];
    const FramebufferPair& pp = pw.framebufferPairs[ref.pair];
    // Two projections of the same framebuffer pair share its images by definition, so only their
    // cameras need comparing.
    if (head.workload != ref.workload || head.pair != ref.pair) {
        const ColorImage& a = hp.colorImage;
        const ColorImage& b = pp.colorImage;
        if (a.address != b.address || a.fmt != b.fmt || a.siz != b.siz || a.width != b.width) {
            return false;
        }
        // Depth addresses count only when both pairs use depth; a pass without depth can join one
        // that has it.
        const bool depthA = hp.depthRead || hp.depthWrite, depthB = pp.depthRead || pp.depthWrite;
        if (depthA && depthB && hp.depthAddress != pp.depthAddress) {
            return false;
        }
    }
    const uint32_t th = hp.projections[head.projection].transformIndex;
    const uint32_t tp = pp.projections[ref.projection].transformIndex;
    if (matrixDistance(matrixAt(hw.drawData.viewTransforms, th), matrixAt(pw.drawData.viewTransforms, tp)) > 1e-6f) {
        return false;
    }
    return matrixDistance(matrixAt(hw.drawData.projTransforms, th), matrixAt(pw.drawData.projTransforms, tp)) <= 1e-6f;
}

bool GameFrame::usesFreeCamera(const WorkloadQueue* queue) const {
    // One workload with a free camera is enough. Indices of 4 and above are passed over, as there
    // are no settings to read for them.
    return std::any_of(workloads.begin(), workloads.end(),
                       [&](uint32_t k) { return k < 4 && queue->frameSettings[k].freeCamera; });
}

GameFrame::MatchResult GameFrame::matchPrevious(RenderWorker* worker, WorkloadQueue* queue, GameFrame* previous,
                                                BufferUploader* uploader) {
    MatchResult result;
    // Lets the next frame use these results: previousMatchOf ignores a record whose flag is still
    // 0.
    matched = 1;
    Scratch& s = scratch();
    s.changedVelocities.clear();
    Context c{queue, previous, &result};

    // Every listed workload gets its id map, paired or not, so that the next frame can match
    // against it even when this one had no partner.
    for (uint32_t k : workloads) {
        if (k < 4) {
            buildTransformIdMap(queue->workloads[k].drawData, queue->interpolationRows[k]);
        }
    }
    // Workloads pair by list position. With three now and two before, the third keeps hasPrevious
    // at 0 and matchGroupPair later returns early for it.
    const size_t pairs = std::min(workloads.size(), previous->workloads.size());
    for (size_t i = 0; i < pairs; i++) {
        const uint32_t k = workloads[i], r = previous->workloads[i];
        if (k >= 4 || r >= 4) {
            continue;
        }
        const DrawData& cd = queue->workloads[k].drawData;
        const DrawData& pd = queue->workloads[r].drawData;
        WorkloadMatch& w = workloadMatches[k];
        w.previousWorkload = r;
        w.hasPrevious = 1;
        // Fresh entries sized to the current data. The later steps check indices against these
        // sizes, so the arrays must be set up before any matching.
        w.view.assign(cd.viewProjTransforms.size(), TransformMatch());
        w.world.assign(cd.worldTransforms.size(), TransformMatch());
        w.tiles.assign(queue->workloads[k].tileParams.size(), TileMatch());
        w.lookAts.assign(cd.rspLookAts.size(), LookAtMatch());
        // The taken lists are indexed by the previous workload's items and hence sized from it;
        // they keep one previous item from serving two current ones.
        w.worldTaken.assign(pd.worldTransforms.size(), false);
        w.tileTaken.assign(queue->workloads[r].tileParams.size(), false);
        w.lookAtTaken.assign(pd.rspLookAts.size(), false);

        const InterpolationRows& rows = queue->interpolationRows[k];
        const WorkloadMatch* pw = previousMatchOf(previous, r);

        VelocityFlags flags;
        const auto& currentIds = rows.transformsById;
        const auto& previousIds = queue->interpolationRows[r].transformsById;
        auto a = currentIds.begin(), b = previousIds.begin();
        // Walks both id maps side by side, which relies on ascending ids. Current ids 3, 5, 7
        // against 5, 7, 9: 3 is skipped, 5 and 7 are matched, and the walk ends with 9 unused.
        while (a != currentIds.end() && b != previousIds.end()) {
            if (a->first < b->first) {
                ++a;
            } else if (b->first < a->first) {
                ++b;
            } else {
                matchWorldTransform(*queue, k, r, w, pw, a->second, b->second, flags);
                ++a;
                ++b;
            }
        }
        recordChanged(k, flags);
        for (uint32_t t : rows.ungroupedTransforms) {
            if (t < w.world.size()) {
                w.world[t] = TransformMatch();
            }
        }
    }

    // Runs after id matching for all workloads, so explicit ids win and draw calls only fill in
    // transforms that are still free.
    matchProjectionGroups(c, perspectiveGroups, previous->perspectiveGroups);
    matchProjectionGroups(c, orthographicGroups, previous->orthographicGroups);

    // Uploading waits until both matching passes are done, so each changed array goes up once with
    // the velocities of both. Without an uploader or draw buffers the matches are still made and
    // velocitiesUploaded keeps its initial value.
    if (!s.changedVelocities.empty() && uploader != nullptr && queue->drawBuffers != nullptr) {
        s.velocityUploads.clear();
        for (const auto& [k, changed] : s.changedVelocities) {
            const DrawData& d = queue->workloads[k].drawData;
            auto add = [&](const void* data, size_t floats, DrawBuffers::Slot slot) {
                BufferUploader::Upload u;
                u.data = static_cast<const uint8_t*>(data);
                u.begin = 0;
                // Counted in floats to fit the stride of 4 bytes: 100 position velocities make 300
                // elements, 100 texture velocities 200. The whole array is sent, not just the
                // changed vertices.
                u.end = floats;
                u.stride = 4;
                u.bufferFlags = facet::RenderBufferFlag::FORMATTED;
                u.viewFormats = {facet::RenderFormat::R32_FLOAT};
                u.target = &queue->drawBuffers->buffers[slot];
                s.velocityUploads.push_back(std::move(u));
            };
            if (changed.positions) {
                add(d.vel.data(), d.vel.size() * 3, DrawBuffers::Vel);
            }
            if (changed.texcoords) {
                add(d.tcVel.data(), d.tcVel.size() * 2, DrawBuffers::TcVel);
            }
        }
        uploader->submit(worker, s.velocityUploads);
        result.velocitiesUploaded = true;
    }
    return result;
}

// Pairs projection groups one to one by how little the camera moved. All combinations are scored,
// sorted, and taken greedily from the best down; groups left over stay unmatched.
void GameFrame::matchProjectionGroups(Context& c, const std::vector<ProjectionGroup>& current,
                                      const std::vector<ProjectionGroup>& previous) {
    Scratch& s = scratch();
    // The first member speaks for its group, because joining required nearly equal matrices.
    auto head = [&](const ProjectionGroup& g, bool view) -> const float4x4& {
        const Workload& w = c.queue->workloads[g.front().workload];
        const uint32_t t = w.framebufferPairs[g.front().pair].projections[g.front().projection].transformIndex;
        return matrixAt(view ? w.drawData.viewTransforms : w.drawData.projTransforms, t);
    };
    s.groupCandidates.clear();
    for (uint32_t i = 0; i < current.size(); i++) {
        for (uint32_t j = 0; j < previous.size(); j++) {
            if (current[i].empty() || previous[j].empty()) {
                continue;
            }
            // View and projection distances add up, so an unmoved camera scores 0. There is no
            // upper limit: after a large camera jump the closest groups are still paired.
            const float score = matrixDistance(head(current[i], true), head(previous[j], true)) +
                                matrixDistance(head(current[i], false), head(previous[j], false));
            s.groupCandidates.push_back({i, j, score});
        }
    }
    s.currentGroupsTaken.assign(current.size(), false);
    s.previousGroupsTaken.assign(previous.size(), false);
    // Stable, so equal scores keep their order of creation, lower current index first and then
    // lower previous index, and the result does not vary.
    std::stable_sort(s.groupCandidates.begin(), s.groupCandidates.end(),
                     [](const MatchCandidate& x, const MatchCandidate& y) { return x.score < y.score; });
    // matchGroupPair reuses the scratch, so the candidates are walked from a copy.
    const std::vector<MatchCandidate> candidates = s.groupCandidates;
    // With scores 0.1 for (0,1), 0.2 for (1,1), 0.5 for (0,0) and 0.9 for (1,0), the first is
    // taken, the next two each meet a taken group, and (1,0) is matched last.
    for (const MatchCandidate& m : candidates) {
        if (s.currentGroupsTaken[m.current] || s.previousGroupsTaken[m.previous]) {
            continue;
        }
        matchGroupPair(c, current[m.current], previous[m.previous]);
        s.currentGroupsTaken[m.current] = true;
        s.previousGroupsTaken[m.previous] = true;
    }
}

namespace {

// Keys and packed values of one projection's draw calls.
void addDrawCallKeys(uint32_t position, const Workload& w, const Projection& projection, DrawCallMap& map) {
    // A position of 1024 or more would spill into the bits of the draw-call index, so the draw
    // calls of such members are left out.
    if (position >= MaxGroupMembers) {
        return;
    }
    const DrawData& d = w.drawData;
    const uint32_t count =
        std::min<uint32_t>({projection.drawCallCount, uint32_t(projection.drawCalls.size()), MaxProjectionDrawCalls});
    for (uint32_t i = 0; i < count; i++) {
        const DrawCall& call = projection.drawCalls[i];
        // Member 3 with draw call 5 packs to 3 + 5 * 1024 = 5123, before the flags are added.
        uint64_t value = uint64_t(position) | (uint64_t(i) << 10);
        // A flag is set as soon as one transform in the call's range asks for it, so it admits the
        // call as a whole; the world pairing checks each transform again.
        for (uint32_t t = call.minModelMatrix; t <= call.maxModelMatrix && call.maxModelMatrix >= call.minModelMatrix;
             t++) {
            const TransformGroup* g = groupOf(d.worldTransformGroups, d.transformGroups, t);
            const uint32_t id = g != nullptr ? g->id : DefaultGroup;
            // The complement of id matching: transforms without a named group, or whose group has
            // ordering 1, are found through their draw calls.
            if (id == DefaultGroup || (id != NoGroup && g->ordering == 1)) {
                value |= OrderMatchable;
            }
            if (g != nullptr && g->tile != 0) {
                value |= TileMatchable;
            }
            if (g != nullptr && g->tile == 2) {
                value |= TMEMHashCheck;
            }
        }
        map.emplace(drawCallMatchKey(call, d.worldTransformGroups, d.transformGroups), value);
    }
}

const DrawCall& drawCallOf(const WorkloadQueue& queue, const ProjectionGroup& group, uint64_t value,
                           const Workload*& workload) {
    // Reverses the packing: 5123 gives member 3 and draw call 5, and the second mask drops the
    // flags above bit 29. Nothing is range-checked, so the value must come from addDrawCallKeys
    // for this same group.
    const ProjectionRef& ref = group[value & (MaxGroupMembers - 1)];
    workload = &queue.workloads[ref.workload];
    return workload->framebufferPairs[ref.pair]
        .projections[ref.projection]
        .drawCalls[(value >> 10) & (MaxProjectionDrawCalls - 1)];
}

bool lookAtOf(const Workload& w, const DrawCall& call, uint32_t& index) {
    const DrawData& d = w.drawData;
    // The call's first vertex stands for the whole call. It returns false, with index untouched,
    // when the face or vertex index is out of range.
    if (call.faceIndexStart >= d.faceIndices.size()) {
        return false;
    }
    const uint32_t vertex = d.faceIndices[call.faceIndexStart];
    if (vertex >= d.lookAtIndices.size()) {
        return false;
    }
    // The index sits above two low bits, so a stored 13 yields 3.
    index = d.lookAtIndices[vertex] >> 2;
    return true;
}

} // namespace

// Matches what two paired groups share: first the camera, then world transforms, tiles and lookAts
// through draw calls with equal keys. The pairs are collected in full before any are applied, so
// the best candidates can go first.
void GameFrame::matchGroupPair(Context& c, const ProjectionGroup& cg, const ProjectionGroup& pg) {
    if (cg.empty() || pg.empty()) {
        return;
    }
    Scratch& s = scratch();
    WorkloadQueue& queue = *c.queue;
    s.currentDrawCalls.clear();
    s.previousDrawCalls.clear();
    const uint32_t current = cg.front().workload, previous = pg.front().workload;
    WorkloadMatch& w = workloadMatches[current];
    // Matches are stored per workload and name one previous workload. If the heads belong to
    // workloads that matchPrevious did not pair, there is nowhere to store a result.
    if (w.hasPrevious == 0 || w.previousWorkload != previous) {
        return;
    }
    const WorkloadMatch* pw = previousMatchOf(c.previous, previous);
    const Workload& cw = queue.workloads[current];
    const Workload& prw = queue.workloads[previous];
    auto projectionOf = [&](const ProjectionRef& r) -> const Projection& {
        return queue.workloads[r.workload].framebufferPairs[r.pair].projections[r.projection];
    };

    // View transforms.
    bool carried = false;
    uint32_t h = 0;
    for (uint32_t g = 0; g < cg.size(); g++) {
        const Workload& mw = queue.workloads[cg[g].workload];
        const Projection& projection = projectionOf(cg[g]);
        // Comes before the continue statements below, so a member's draw calls are collected even
        // when its view needs no matching.
        addDrawCallKeys(g, mw, projection, s.currentDrawCalls);
        const uint32_t t = projection.transformIndex;
        if (t >= w.view.size()) {
            continue;
        }
        // The group shares one camera, so once a view is matched the later members take a copy of
        // it instead of updating the state again.
        if (carried) {
            w.view[t] = w.view[h];
            continue;
        }
        if (g >= pg.size()) {
            continue;
        }
        // Another group pair may have matched this transform already. Its result is reused as the
        // one to carry, because a second update would change the state twice in one frame.
        if (w.view[t].matched != 0) {
            h = t;
            carried = true;
            continue;
        }
        const Workload& pmw = queue.workloads[pg[g].workload];
        const uint32_t tp = projectionOf(pg[g]).transformIndex;
        const float4x4& cur = matrixAt(mw.drawData.viewTransforms, t);
        const float4x4& prev = matrixAt(pmw.drawData.viewTransforms, tp);
        const TransformGroup* group = groupOf(mw.drawData.projTransformGroups, mw.drawData.transformGroups, t);
        TransformGroup modes = group != nullptr ? *group : TransformGroup();
        bool match = false;
        // Without an explicit group the camera is matched unconditionally, with all four modes
        // switched on. modes is a copy, so the stored group is not altered.
        if (modes.id == DefaultGroup) {
            modes.position = modes.rotation = modes.scale = modes.skew = 1;
            modes.groupFlag = 0;
            match = true;
        } else if (modes.id != NoGroup) {
            const TransformGroup* pgGroup = groupOf(pmw.drawData.projTransformGroups, pmw.drawData.transformGroups, tp);
            // A named camera matches only a previous camera with the same id, so the game can
            // signal a cut by changing the id.
            match = pgGroup != nullptr && pgGroup->id == modes.id;
        }
        TransformMatch& m = w.view[t];
        if (!match) {
            m = TransformMatch();
            continue;
        }
        if (pw != nullptr && tp < pw->view.size()) {
            m.state = pw->view[tp].state;
        }
        m.state.updateTranslation(prev, cur, modes.position);
        m.state.updateRotation(prev, cur, modes.rotation, modes.scale, modes.skew);
        m.state.storeDecomposition(cur, modes.groupFlag != 0);
        m.previousIndex = tp;
        m.matched = 1;
        h = t;
        carried = true;
    }
    for (uint32_t g = 0; g < pg.size(); g++) {
        addDrawCallKeys(g, queue.workloads[pg[g].workload], projectionOf(pg[g]), s.previousDrawCalls);
    }

    // Pairs through draw calls with equal keys.
    s.worldPairs.clear();
    s.tilePairs.clear();
    s.lookAtPairs.clear();
    for (const auto& [key, cv] : s.currentDrawCalls) {
        // Gives each combination of equal keys: three current and two previous calls make six, and
        // scores or the taken lists sort them out later.
        const auto range = s.previousDrawCalls.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            const uint64_t pv = it->second;
            const Workload* dw = nullptr;
            const Workload* ew = nullptr;
            const DrawCall& dc = drawCallOf(queue, cg, cv, dw);
            const DrawCall& ec = drawCallOf(queue, pg, pv, ew);
            // Ranges must have equal length, because transforms pair by offset: 4 to 6 against 9
            // to 11 gives (4,9), (5,10) and (6,11).
            if ((cv & OrderMatchable) && (pv & OrderMatchable) && dc.maxModelMatrix >= dc.minModelMatrix &&
                ec.maxModelMatrix >= ec.minModelMatrix &&
                dc.maxModelMatrix - dc.minModelMatrix == ec.maxModelMatrix - ec.minModelMatrix) {
                const uint32_t length = uint32_t(dc.maxModelMatrix - dc.minModelMatrix) + 1;
                for (uint32_t k = 0; k < length; k++) {
                    const uint32_t a = dc.minModelMatrix + k, b = ec.minModelMatrix + k;
                    const TransformGroup* ga =
                        groupOf(dw->drawData.worldTransformGroups, dw->drawData.transformGroups, a);
                    const TransformGroup* gb =
                        groupOf(ew->drawData.worldTransformGroups, ew->drawData.transformGroups, b);
                    const uint32_t ida = ga != nullptr ? ga->id : DefaultGroup,
                                   idb = gb != nullptr ? gb->id : DefaultGroup;
                    // Checked per transform, since the flag on the call may come from a neighbour
                    // in the range. Both ids must agree, and groups matched by id stay out.
                    if (ida == idb && (ida == DefaultGroup || (ida != NoGroup && ga != nullptr && ga->ordering == 1))) {
                        s.worldPairs.emplace(a, b);
                    }
                }
            }
            if ((cv & TileMatchable) && (pv & TileMatchable) && dc.tileCount != 0 && dc.tileCount == ec.tileCount) {
                // Hashes are compared only if both calls ask for it. Tiles whose hashes differ or
                // cannot be looked up are then dropped, so a texture swap is not taken for a
                // scroll.
                const bool checkHash = (cv & TMEMHashCheck) && (pv & TMEMHashCheck);
                for (uint32_t k = 0; k < dc.tileCount; k++) {
                    const uint32_t a = dc.tileIndex + k, b = ec.tileIndex + k;
                    if (checkHash) {
                        if (a >= dw->drawCallTiles.size() || b >= ew->drawCallTiles.size() ||
                            dw->drawCallTiles[a].hash != ew->drawCallTiles[b].hash) {
                            continue;
                        }
                    }
                    s.tilePairs.emplace(a, b);
                }
            }
            constexpr uint32_t LightingTexgen = 0x20000 | 0x40000;
            uint32_t la = 0, lb = 0;
            // Both bits must be set in both calls; for other draw calls no lookAt pair is made.
            if ((dc.geometryMode & LightingTexgen) == LightingTexgen &&
                (ec.geometryMode & LightingTexgen) == LightingTexgen && lookAtOf(*dw, dc, la) &&
                lookAtOf(*ew, ec, lb)) {
                s.lookAtPairs.emplace(la, lb);
            }
        }
    }

    // World transforms sharing draw calls, the least moved first.
    const uint32_t vt = projectionOf(cg.front()).transformIndex, vtp = projectionOf(pg.front()).transformIndex;
    // The screen part of the score uses the cameras of the two group heads, each transform seen
    // through the camera of its own frame.
    const float4x4& v = matrixAt(cw.drawData.viewProjTransforms, vt);
    const float4x4& vPrevious = matrixAt(prw.drawData.viewProjTransforms, vtp);
    s.worldCandidates.clear();
    for (const auto& [a, b] : s.worldPairs) {
        if (a >= cw.drawData.worldTransforms.size() || b >= prw.drawData.worldTransforms.size()) {
            continue;
        }
        // Supplies the last movement of the previous transform, from which the score predicts its
        // position; null means it is assumed to stand still.
        const TransformInterpolation* state = pw != nullptr && b < pw->world.size() ? &pw->world[b].state : nullptr;
        const WorldPairScore sc = scoreWorldTransformPair(cw.drawData.worldTransforms[a], v,
                                                          prw.drawData.worldTransforms[b], vPrevious, state);
        if (!sc.valid) {
            continue;
        }
        float score = 0.0f;
        for (float part : {sc.position, sc.axis, sc.screen}) {
            if (part < FLT_MAX) {
                score += part;
            }
        }
        s.worldCandidates.push_back({a, b, score});
    }
    std::stable_sort(s.worldCandidates.begin(), s.worldCandidates.end(),
                     [](const MatchCandidate& x, const MatchCandidate& y) { return x.score < y.score; });
    VelocityFlags flags;
    for (const MatchCandidate& m : s.worldCandidates) {
        // Greedy from the lowest score. Transforms matched by id or by an earlier group pair are
        // passed over, and matchWorldTransform marks both sides, so no index is used twice.
        if (m.current < w.world.size() && w.world[m.current].matched == 0 && m.previous < w.worldTaken.size() &&
            !w.worldTaken[m.previous]) {
            matchWorldTransform(queue, current, previous, w, pw, m.current, m.previous, flags);
        }
    }
    recordChanged(current, flags);

    // Tiles.
    for (const auto& [a, b] : s.tilePairs) {
        if (a >= w.tiles.size() || b >= w.tileTaken.size() || a >= cw.tileParams.size() || b >= prw.tileParams.size()) {
            continue;
        }
        if (w.tiles[a].matched != 0 || w.tileTaken[b] || !sameTileLayout(cw.tileParams[a], prw.tileParams[b])) {
            continue;
        }
        // The carried scroll belongs to the previous tile, hence index b. Null makes matchTile
        // start from a default match.
        const TileMatch* before = pw != nullptr && b < pw->tiles.size() ? &pw->tiles[b] : nullptr;
        if (matchTile(cw.tileParams[a], prw.tileParams[b], before, w.tiles[a])) {
            c.result->tilesChanged = true;
        }
        w.tileTaken[b] = true;
    }

    // LookAts.
    for (const auto& [a, b] : s.lookAtPairs) {
        if (a >= w.lookAts.size() || b >= w.lookAtTaken.size() || a >= cw.drawData.rspLookAts.size() ||
            b >= prw.drawData.rspLookAts.size()) {
            continue;
        }
        if (w.lookAts[a].matched != 0 || w.lookAtTaken[b]) {
            continue;
        }
        // Starts from the previous match so that its other fields carry on, while the flag and the
        // deltas are set anew below.
        LookAtMatch& m = w.lookAts[a];
        if (pw != nullptr && b < pw->lookAts.size()) {
            m = pw->lookAts[b];
        }
        m.matched = 1;
        const RSPLookAt& cl = cw.drawData.rspLookAts[a];
        const RSPLookAt& pl = prw.drawData.rspLookAts[b];
        for (int k = 0; k < 3; k++) {
            // Plain differences per component, current minus previous; the vectors are not
            // normalized again.
            m.deltaX[k] = cl.x[k] - pl.x[k];
            m.deltaY[k] = cl.y[k] - pl.y[k];
        }
        w.lookAtTaken[b] = true;
        c.result->lookAtsMatched = true;
    }
}

} // namespace Prism
