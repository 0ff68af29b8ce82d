// The four stages that turn a game frame's recorded transforms into one output frame's: tiles and
// lookAts blended by their match deltas, world matrices at both weights with their inverse
// transposes, and the view-projections with the free camera and the widescreen correction.
#include "prism/frame_matching.hpp"

#include "prism/render_worker.hpp"
#include "prism/workload_queue.hpp"

#include <bit>
#include <cmath>

namespace Prism {

namespace {

// Describes an upload of count elements from the first one on. It holds a pointer to the data
// without copying it, so the rows must not be resized or freed before the uploader has read them.
BufferUploader::Upload storageUpload(const void* data, size_t count, size_t stride, BufferPair* target) {
    BufferUploader::Upload u;
    u.data = static_cast<const uint8_t*>(data);
    u.begin = 0;
    u.end = count;
    u.stride = stride;
    u.bufferFlags = facet::RenderBufferFlag::STORAGE;
    u.target = target;
    return u;
}

// k is the workload's slot in the queue and also indexes the match list. The list may be shorter
// than the queue, and a slot beyond its end counts as unmatched.
bool workloadMatched(const StageParams& p, uint32_t k) {
    return k < p.current->workloadMatches.size() && p.current->workloadMatches[k].hasPrevious != 0;
}

float4x4 transposed(const float4x4& m) {
    float4x4 t;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            t.m[r][c] = m.m[c][r];
        }
    }
    return t;
}

// Normals need the inverse transpose to stay perpendicular to surfaces under uneven scaling.
float4x4 inverseTranspose(const float4x4& m) { return transposed(inverseMatrix(m)); }

// Vectors are rows here, as view * projection shows, so column 0 yields the clip-space x. Scaling
// it narrows or widens the picture and leaves y, z and w alone.
void scaleColumn0(float4x4& m, float h) {
    for (int r = 0; r < 4; r++) {
        m.m[r][0] *= h;
    }
}

} // namespace

void TransformStage::setup(facet::RenderDevice* device) { uploaderPtr = std::make_unique<BufferUploader>(device); }

// Sends the collected uploads. An empty list is still submitted when evenWhenEmpty is set, and
// before setup has made the uploader nothing happens.
void TransformStage::submit(const StageParams& params, bool evenWhenEmpty) {
    if (uploaderPtr != nullptr && (evenWhenEmpty || !uploads.empty())) {
        uploaderPtr->submit(params.worker, uploads);
    }
}

// Copies each matched workload's tiles and blends four values of the matched ones from their base
// towards the recorded value. Tiles without a match keep what the frame recorded.
void TileProcessor::process(const StageParams& p) {
    if (p.previous == nullptr) {
        return;
    }
    for (uint32_t k : p.current->workloads) {
        if (!workloadMatched(p, k)) {
            continue;
        }
        const std::vector<GPUTileParams>& source = p.queue->workloads[k].tileParams;
        std::vector<GPUTileParams>& out = p.queue->interpolationRows[k].tiles;
        out = source;
        const std::vector<TileMatch>& matches = p.current->workloadMatches[k].tiles;
        for (size_t i = 0; i < out.size() && i < matches.size(); i++) {
            if (matches[i].matched == 0) {
                continue;
            }
            for (int c = 0; c < 4; c++) {
                // The tile is an array of 32-bit words, and words 9 to 12 hold float bits, so they
                // are reinterpreted rather than converted. With base 10, value 14 and weight 0.25
                // the result is 11.
                const float value = std::bit_cast<float>(source[i][9 + c]);
                const float base = matches[i].base[c];
                out[i][9 + c] = std::bit_cast<uint32_t>(base + (value - base) * p.currentWeight);
            }
        }
    }
}

void TileProcessor::upload(const StageParams& p) {
    uploads.clear();
    for (uint32_t k : p.current->workloads) {
        // The same test as in process, so rows left from an earlier frame aren't uploaded for an
        // unmatched workload.
        if (p.previous != nullptr && workloadMatched(p, k)) {
            const std::vector<GPUTileParams>& rows = p.queue->interpolationRows[k].tiles;
            uploads.push_back(storageUpload(rows.data(), p.queue->workloads[k].tileParams.size(), 64,
                                            &p.queue->drawBuffers->buffers[DrawBuffers::RDPTiles]));
        }
    }
    submit(p, false);
}

void LookAtProcessor::process(const StageParams& p) {
    if (p.previous == nullptr) {
        return;
    }
    // Deltas lead from the previous frame to the current one, so the stage steps back by the part
    // not yet reached. At weight 0.25, a component of 0.8 with a delta of 0.2 becomes 0.8 - 0.75 *
    // 0.2 = 0.65. At weight 1 the recorded value stays.
    const float back = 1.0f - p.currentWeight;
    for (uint32_t k : p.current->workloads) {
        if (!workloadMatched(p, k)) {
            continue;
        }
        const std::vector<RSPLookAt>& source = p.queue->workloads[k].drawData.rspLookAts;
        std::vector<RSPLookAt>& out = p.queue->interpolationRows[k].lookAts;
        out = source;
        const std::vector<LookAtMatch>& matches = p.current->workloadMatches[k].lookAts;
        for (size_t i = 0; i < out.size() && i < matches.size(); i++) {
            if (matches[i].matched == 0) {
                continue;
            }
            for (int c = 0; c < 3; c++) {
                out[i].x[c] = source[i].x[c] - back * matches[i].deltaX[c];
                out[i].y[c] = source[i].y[c] - back * matches[i].deltaY[c];
            }
        }
    }
}

void LookAtProcessor::upload(const StageParams& p) {
    uploads.clear();
    for (uint32_t k : p.current->workloads) {
        if (p.previous != nullptr && workloadMatched(p, k)) {
            const std::vector<RSPLookAt>& rows = p.queue->interpolationRows[k].lookAts;
            // Each element is 24 bytes, two vectors of three floats. The count comes from the
            // recorded list, which has the same length because process copied it.
            uploads.push_back(storageUpload(rows.data(), p.queue->workloads[k].drawData.rspLookAts.size(), 24,
                                            &p.queue->drawBuffers->buffers[DrawBuffers::RSPLookAts]));
        }
    }
    submit(p, false);
}

// Builds three lists with one entry per recorded transform, in the same order, since the draws'
// indices must fit all of them. Unlike the tile stage it also fills them for workloads without a
// match.
void WorldTransformProcessor::process(const StageParams& p) {
    for (uint32_t k : p.current->workloads) {
        const DrawData& d = p.queue->workloads[k].drawData;
        InterpolationRows& rows = p.queue->interpolationRows[k];
        rows.previousWorld.clear();
        rows.inverseWorld.clear();
        rows.world.clear();
        const bool matched = p.previous != nullptr && workloadMatched(p, k);
        const WorkloadMatch* w = matched ? &p.current->workloadMatches[k] : nullptr;
        const DrawData* pd = matched ? &p.queue->workloads[w->previousWorkload].drawData : nullptr;
        for (size_t i = 0; i < d.worldTransforms.size(); i++) {
            const float4x4& mc = d.worldTransforms[i];
            // The order of these tests matters: w is checked first because pd is null whenever w
            // is, and the previous index is checked before it is used.
            if (w != nullptr && i < w->world.size() && w->world[i].matched != 0 &&
                w->world[i].previousIndex < pd->worldTransforms.size()) {
                const TransformMatch& m = w->world[i];
                const float4x4& mp = pd->worldTransforms[m.previousIndex];
                float4x4 before, now;
                // The same pair of matrices is blended at two weights, giving the transform at the
                // start and at the end of the output frame's step.
                m.state.interpolate(before, p.previousWeight, mp, mc, true);
                m.state.interpolate(now, p.currentWeight, mp, mc, true);
                rows.previousWorld.push_back(before);
                rows.world.push_back(now);
                rows.inverseWorld.push_back(inverseTranspose(now));
            } else {
                // Without a match both ends are the recorded matrix, so the object shows no
                // motion.
                rows.previousWorld.push_back(mc);
                rows.world.push_back(mc);
                rows.inverseWorld.push_back(inverseTranspose(mc));
            }
        }
    }
}

void WorldTransformProcessor::upload(const StageParams& p) {
    uploads.clear();
    InterpolationBuffers& targets = p.queue->interpolationBuffers;
    for (uint32_t k : p.current->workloads) {
        const DrawData& d = p.queue->workloads[k].drawData;
        const InterpolationRows& rows = p.queue->interpolationRows[k];
        const size_t count = d.worldTransforms.size();
        const bool withPrevious = p.previous != nullptr;
        // With no previous frame the recorded transforms are uploaded directly as both current and
        // previous. The inverse rows have no recorded counterpart, so process must have run in
        // either case.
        const float4x4* current = withPrevious ? rows.world.data() : d.worldTransforms.data();
        const float4x4* before = withPrevious ? rows.previousWorld.data() : d.worldTransforms.data();
        uploads.push_back(
            storageUpload(current, count, 64, &p.queue->drawBuffers->buffers[DrawBuffers::WorldTransforms]));
        uploads.push_back(storageUpload(before, count, 64, &targets.previousWorld));
        uploads.push_back(storageUpload(rows.inverseWorld.data(), count, 64, &targets.inverseWorld));
    }
    submit(p, true);
}

void ViewProjectionProcessor::process(const StageParams& p) {
    for (uint32_t k : p.current->workloads) {
        const DrawData& d = p.queue->workloads[k].drawData;
        InterpolationRows& rows = p.queue->interpolationRows[k];
        // Everything starts as recorded, for both ends of the step. The groups below may refer to
        // only some of the transforms, and the rest then keep these values.
        rows.view = d.viewTransforms;
        rows.projection = d.projTransforms;
        rows.viewProjection = d.viewProjTransforms;
        rows.previousView = d.viewTransforms;
        rows.previousProjection = d.projTransforms;
        rows.previousViewProjection = d.viewProjTransforms;
    }
    for (uint32_t g = 0; g < p.current->perspectiveGroups.size(); g++) {
        processGroup(p, p.current->perspectiveGroups[g], g);
    }
    for (uint32_t g = 0; g < p.current->orthographicGroups.size(); g++) {
        // Group indices start again at 0 here, so an orthographic group can share its index with a
        // perspective one. The free camera test in processGroup therefore checks the projection
        // type too.
        processGroup(p, p.current->orthographicGroups[g], g);
    }
}

// Rebuilds the matrices of each projection in the group: recorded or free camera values first,
// then the widescreen scale, then the blend with the previous frame, and last the products.
void ViewProjectionProcessor::processGroup(const StageParams& p, const ProjectionGroup& group, uint32_t groupIndex) {
    for (const ProjectionRef& ref : group) {
        const Workload& workload = p.queue->workloads[ref.workload];
        const DrawData& d = workload.drawData;
        const FramebufferPair& pair = workload.framebufferPairs[ref.pair];
        const Projection& projection = pair.projections[ref.projection];
        const uint32_t t = projection.transformIndex;
        InterpolationRows& rows = p.queue->interpolationRows[ref.workload];
        // A projection with a null scissor, or with an index outside one of the lists, keeps the
        // recorded matrices.
        if (projection.scissor.isNull() || t >= d.viewTransforms.size() || t >= d.projTransforms.size() ||
            t >= d.viewProjTransforms.size() || t >= rows.view.size()) {
            continue;
        }
        const FrameSettings& settings = p.queue->frameSettings[ref.workload];

        // The match of the view transform.
        const TransformMatch* m = nullptr;
        const DrawData* pd = nullptr;
        // A free camera turns off matching for the whole workload, so its view isn't blended with
        // the game's previous camera.
        if (p.previous != nullptr && workloadMatched(p, ref.workload) && !settings.freeCamera) {
            const WorkloadMatch& w = p.current->workloadMatches[ref.workload];
            if (t < w.view.size() && w.view[t].matched != 0) {
                pd = &p.queue->workloads[w.previousWorkload].drawData;
                // The index is checked against both lists because the projection blend below uses
                // the view's previous index too.
                if (w.view[t].previousIndex < pd->viewTransforms.size() &&
                    w.view[t].previousIndex < pd->projTransforms.size()) {
                    m = &w.view[t];
                }
            }
        }

        // The widescreen correction.
        float h = 1.0f;
        const TransformGroup* group_ =
            t < d.projTransformGroups.size() && d.projTransformGroups[t] < d.transformGroups.size()
                ? &d.transformGroups[d.projTransformGroups[t]]
                : nullptr;
        const uint32_t aspect = group_ != nullptr ? group_->aspect : 0;
        // Aspect 2 asks for the correction outright, and 0, also used when there is no group,
        // decides by the shape of the area below. Any other value leaves the scale at 1. An
        // aspectRatioScale of 4/3 gives h = 0.75.
        if (aspect == 2) {
            h = 1.0f / p.aspectRatioScale;
        } else if (aspect == 0) {
            FixedRect rect = projection.scissor;
            const bool is3D = projection.type == 1 || projection.type == 2;
            if (is3D && t < d.rspViewports.size() && t < d.rspClipRatios.size()) {
                const RSPViewport& vp = d.rspViewports[t];
                const auto& ratio = d.rspClipRatios[t];
                auto fixed = [](float translate, float r, float scale) {
                    return int32_t(std::lround((translate - r * scale) * 4.0f));
                };
                // Finds the viewport's edges in quarter pixels. A translate and scale of 160 with
                // ratios 1 and -1 give (160 - 160) * 4 = 0 and (160 + 160) * 4 = 1280. The signs
                // decide which edge is the smaller, hence the min and max below.
                const int32_t x1 = fixed(vp.translate[0], ratio[0], vp.scale[0]),
                              y1 = fixed(vp.translate[1], ratio[1], vp.scale[1]);
                const int32_t x2 = fixed(vp.translate[0], ratio[2], vp.scale[0]),
                              y2 = fixed(vp.translate[1], ratio[3], vp.scale[1]);
                rect = rect.intersection(
                    FixedRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
            }
            const uint16_t origin = t < d.viewportOrigins.size() ? d.viewportOrigins[t] : 0;
            // The correction applies when the area spans the full width of the pair's scissor and
            // is wider than tall. Smaller views, such as a panel in a corner, keep their recorded
            // shape. A missing origin was read as 0 and fails this test.
            if (!rect.isEmpty() && rect.ulx <= pair.scissorRect.ulx && rect.lrx >= pair.scissorRect.lrx &&
                rect.width(true, true) > rect.height(true, true) && origin == 2048) {
                h = 1.0f / p.aspectRatioScale;
            }
        }

        // Several projections can share one transform index. Starting from the recorded matrices
        // each time keeps the widescreen scale from being applied twice.
        rows.view[t] = d.viewTransforms[t];
        rows.projection[t] = d.projTransforms[t];
        rows.viewProjection[t] = d.viewProjTransforms[t];
        if (settings.freeCamera && projection.type == 1 && groupIndex == settings.freeCameraGroup) {
            rows.view[t] = settings.freeCameraView;
            rows.projection[t] = settings.freeCameraProjection;
        }
        scaleColumn0(rows.projection[t], h);
        if (m != nullptr) {
            // The view is copied because the first interpolate overwrites the row, while the
            // second still needs the unblended matrix.
            const float4x4 view = rows.view[t];
            const float4x4& pv = pd->viewTransforms[m->previousIndex];
            m->state.interpolate(rows.view[t], p.currentWeight, pv, view, true);
            m->state.interpolate(rows.previousView[t], p.previousWeight, pv, view, true);
            if (m->state.interpolateTranslation != 0 || m->state.interpolateRotation != 0) {
                float4x4 pp = pd->projTransforms[m->previousIndex];
                // The previous projection gets the same scale as the current one. Otherwise the
                // blend would drift between corrected and uncorrected widths.
                scaleColumn0(pp, h);
                const float4x4 projectionNow = rows.projection[t];
                rows.projection[t] = lerpMatrix(pp, projectionNow, p.currentWeight);
                rows.previousProjection[t] = lerpMatrix(pp, projectionNow, p.previousWeight);
            } else {
                rows.previousProjection[t] = rows.projection[t];
            }
        } else {
            // With no match both ends are equal, so the camera itself adds no motion.
            rows.previousView[t] = rows.view[t];
            rows.previousProjection[t] = rows.projection[t];
        }
        // The products come last, since they must reflect every change made to the views and
        // projections above.
        rows.viewProjection[t] = rows.view[t] * rows.projection[t];
        rows.previousViewProjection[t] = rows.previousView[t] * rows.previousProjection[t];
    }
}

// Uploads just the current view-projections. The other rows stay in the queue's interpolationRows.
void ViewProjectionProcessor::upload(const StageParams& p) {
    uploads.clear();
    for (uint32_t k : p.current->workloads) {
        const InterpolationRows& rows = p.queue->interpolationRows[k];
        uploads.push_back(storageUpload(rows.viewProjection.data(),
                                        p.queue->workloads[k].drawData.viewProjTransforms.size(), 64,
                                        &p.queue->drawBuffers->buffers[DrawBuffers::ViewProjTransforms]));
    }
    submit(p, true);
}

// Runs the stages this output frame needs and returns the uploaders of those that ran, in running
// order. An empty result means the recorded data can be drawn as it is.
std::vector<BufferUploader*> runTransformStages(const StageParams& p, const GameFrame::MatchResult& matching,
                                                BufferUploader* afterDrawUploads) {
    WorkloadQueue& q = *p.queue;
    const bool previousMatched = p.previous != nullptr && p.previous->matched != 0;
    // This stage can be needed without a previous frame, because the widescreen correction and the
    // free camera change the matrices on their own. The small tolerance treats a scale that
    // differs from 1 by rounding alone as no correction.
    const bool viewProjection =
        std::fabs(p.aspectRatioScale - 1.0f) > 1e-6f || previousMatched || p.current->usesFreeCamera(&q);
    const bool tiles = previousMatched && matching.tilesChanged;
    const bool lookAts = previousMatched && matching.lookAtsMatched;
    std::vector<BufferUploader*> ran;
    if (!viewProjection && !previousMatched && !tiles && !lookAts) {
        return ran;
    }
    // Stage uploads go to the queue's draw buffers, so the given uploader has to finish before any
    // stage starts.
    if (afterDrawUploads != nullptr) {
        afterDrawUploads->waitForPendingUploads();
    }
    // process must come before upload, which points at the rows that process has just filled. A
    // stage that wasn't set up has no uploader and adds nothing to the result.
    auto run = [&](auto& stage, bool on) {
        if (on) {
            stage.process(p);
            stage.upload(p);
            if (stage.uploader() != nullptr) ran.push_back(stage.uploader());
        }
    };
    run(q.viewProjectionProcessor, viewProjection);
    run(q.worldTransformProcessor, previousMatched);
    run(q.tileProcessor, tiles);
    run(q.lookAtProcessor, lookAts);
    return ran;
}

} // namespace Prism
