// Matching one game frame against the previous one, on the CPU: 300 draw calls over 100 world
// transforms of 30 vertices each, every transform moved, so keys, pairs, scores and velocities
// are all computed.
#include "prism/workload_queue.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Prism;

// Appends one frame to an empty workload; the index 0 used for groups holds only if nothing was
// pushed before. Calls with different steps give the same structure and draw calls at shifted
// positions, so one frame can be matched to the other.
void fill(Workload& w, float step) {
    DrawData& d = w.drawData;
    d.viewTransforms.push_back(translationMatrix({0, 0, -10 + step, 1}));
    d.projTransforms.push_back(identityMatrix());
    d.viewProjTransforms.push_back(d.viewTransforms.back());
    d.projTransformGroups.push_back(0);
    d.transformGroups.push_back(TransformGroup());
    FramebufferPair& pair = w.framebufferPairs[0];
    pair.colorImage = ColorImage{0x100000, 0, 2, 320};
    const uint32_t j = pair.addProjection(0, 1);
    pair.projections[j].scissor = FixedRect(0, 0, 1280, 960);
    TransformGroup moving;
    moving.vertex = 1;
    moving.texcoord = 1;
    for (uint32_t t = 0; t < 100; t++) {
        // With step 1, transform t lands at x = t + 1, where transform t + 1 stood with step 0, so
        // translation alone does not tell them apart.
        d.worldTransforms.push_back(translationMatrix({float(t) + step, 0, 0, 1}));
        d.worldTransformGroups.push_back(0);
        d.worldVertexStarts.push_back(uint32_t(d.vertexCount()));
        for (uint32_t v = 0; v < 30; v++) {
            d.pos.push_back({float(v) + step, float(t), 0});
            d.vel.push_back({0, 0, 0});
            d.tc.push_back({float(v), step});
            d.tcVel.push_back({0, 0});
            d.worldIndices.push_back(uint16_t(t));
        }
    }
    // Replaces the default pushed above, which each world and projection group index (0) refers
    // to.
    d.transformGroups[0] = moving;
    for (uint32_t c = 0; c < 300; c++) {
        DrawCall call;
        // Three calls share a transform: calls 0 to 2 use 0, calls 297 to 299 use 99.
        call.minModelMatrix = call.maxModelMatrix = uint16_t(c / 3);
        call.combine[0] = c;
        call.triangleCount = 10;
        pair.projections[j].drawCalls.push_back(call);
        pair.projections[j].drawCallCount++;
    }
}

void BM_MatchFrameOf300DrawCalls(benchmark::State& state) {
    auto queue = std::make_unique<WorkloadQueue>();
    fill(queue->workloads[0], 0.0f);
    fill(queue->workloads[1], 1.0f);
    GameFrame none, previous, current;
    // Matched once against an empty frame, outside the timing; the loop redoes only the current
    // frame.
    previous.reset(queue.get(), {0});
    previous.matchPrevious(nullptr, queue.get(), &none, nullptr);
    for (auto _ : state) {
        current.reset(queue.get(), {1});
        benchmark::DoNotOptimize(current.matchPrevious(nullptr, queue.get(), &previous, nullptr));
    }
    if (current.workloadMatches[1].world.back().matched == 0) state.SkipWithError("the transforms did not match");
}
BENCHMARK(BM_MatchFrameOf300DrawCalls)->Unit(benchmark::kMicrosecond);

} // namespace
