#include "prism/workload.hpp"
#include "prism/workload_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace Prism;

namespace {

// Cycle type in bits 20-21 of other-mode high: 0 one-cycle, 1 two-cycle, 2 copy, 3 fill.
DrawCall rectangle(uint32_t cycle, uint32_t otherModeL) {
    DrawCall c;
    c.rect = FixedRect(0, 0, 40, 40);
    c.otherModeH = cycle << 20;
    c.otherModeL = otherModeL;
    return c;
}

} // namespace

TEST(Workload, ResetLeavesNeutralEntries) {
    Workload w;
    w.drawData.viewProjTransforms.push_back(identityMatrix());
    w.drawData.posShorts.assign(300, 1.0f);
    w.drawData.viewportClipRatios.push_back(7);
    w.fbPairCount = 3;
    w.fbPairs.resize(3);
    w.drawRanges[4] = {3, 9};
    w.outputBuffers[2].writeOffset = 64;
    w.outputBuffers[6].writeOffset = 64;
    w.frameFloat = 3.0f;
    w.warnings.push_back({2, "warning", {1, 2}, 0});
    w.restart(77);

    EXPECT_EQ(w.sequence, 77u);
    EXPECT_EQ(w.fbPairCount, 0u);
    EXPECT_EQ(w.fbPairs.size(), 3u); // entries are kept for reuse
    EXPECT_TRUE(w.fbPairs[0].drawColorRect.isNull());
    EXPECT_EQ(w.fbPairs[0].fillRectOnly, 1);
    const DrawData& d = w.drawData;
    EXPECT_TRUE(d.posShorts.empty());
    EXPECT_GE(d.posShorts.capacity(), 300u);
    for (const auto* rows : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms, &d.worldTransforms}) {
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ(std::memcmp(&rows->front(), &identityMatrix(), sizeof(float4x4)), 0);
    }
    ASSERT_EQ(d.rspViewports.size(), 1u);
    EXPECT_EQ(d.rspViewports[0].scale[0], 1.0f);
    EXPECT_EQ(d.rspViewports[0].translate[2], 0.0f);
    EXPECT_EQ(d.viewportClipRatios, (std::vector<int16_t>{1, 1, -1, -1}));
    ASSERT_EQ(d.transformGroups.size(), 1u);
    EXPECT_EQ(d.transformGroups[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(d.transformGroups[0].pos, 2);
    EXPECT_EQ(d.transformGroups[0].vert, 0);
    EXPECT_EQ(d.transformGroups[0].order, 1);
    EXPECT_EQ(d.viewProjAspect, (std::vector<int16_t>{0}));
    for (const auto* rows : {&d.worldTransformGroups, &d.viewProjTransformGroups, &d.worldTransformSegmentedAddresses,
                             &d.worldTransformPhysicalAddresses, &d.worldTransformVertexStarts}) {
        EXPECT_EQ(*rows, (std::vector<uint32_t>{0}));
    }
    EXPECT_EQ(w.drawRanges[4].start, 0u);
    EXPECT_EQ(w.drawRanges[4].end, 0u);
    EXPECT_EQ(w.outputBuffers[2].writeOffset, 0u);
    EXPECT_EQ(w.outputBuffers[6].writeOffset, 64u); // the test-Z buffer is not one of the six
    EXPECT_EQ(w.frameFloat, 1.0f);
    EXPECT_TRUE(w.warnings.empty());
}

TEST(Workload, DrawRangesCountUnitsAndCommit) {
    Workload w;
    w.drawData.posShorts.assign(9, 0.0f);      // three vertices, counted in floats
    w.drawData.normColBytes.assign(12, 0);     // counted in bytes
    w.drawData.worldIndices.assign(3, 0);
    w.drawData.rawTriVertices.assign(8, 0.0f);
    w.updateDrawRanges();
    EXPECT_EQ(w.drawRanges[0].end, 9u);
    EXPECT_EQ(w.drawRanges[4].end, 12u);
    EXPECT_EQ(w.drawRanges[6].end, 3u);
    EXPECT_EQ(w.drawRanges[16].end, 1u); // the default view-projection matrix
    EXPECT_EQ(w.drawRanges[26].end, 8u);
    EXPECT_EQ(w.drawRanges[0].start, 0u);
    w.commitDrawRanges();
    w.drawData.posShorts.resize(12);
    w.updateDrawRanges();
    EXPECT_EQ(w.drawRanges[0].start, 9u);
    EXPECT_EQ(w.drawRanges[0].end, 12u);
}

TEST(Workload, FramebufferPairsAreReusedWhileEmpty) {
    Workload w;
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
    EXPECT_TRUE(w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
    EXPECT_FALSE(w.addFramebufferPair(0x110000, 0, 2, 320, 0x200000)); // nothing drawn yet: reused
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].colorAddress, 0x110000u);

    FramebufferPair& first = w.fbPairs[0];
    EXPECT_FALSE(first.findLastProjection(0, Projection::Rectangle).found);
    EXPECT_EQ(first.addProjection(5, Projection::Perspective), 0u);
    EXPECT_TRUE(first.findLastProjection(5, Projection::Perspective).found);
    EXPECT_FALSE(first.findLastProjection(5, Projection::Orthographic).found);
    EXPECT_FALSE(first.findLastProjection(4, Projection::Perspective).found);
    first.startOperations.push_back({});
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(w.addFramebufferPair(0x120000, 0, 2, 320, 0));
    EXPECT_EQ(w.currentFramebufferPairIndex(), 1u);

    // Five pairs one frame, two the next: the array keeps five entries.
    for (int i = 0; i < 3; i++) {
        w.fbPairs[w.fbPairCount - 1].startOperations.push_back({});
        w.addFramebufferPair(0x130000 + i, 0, 2, 320, 0);
    }
    EXPECT_EQ(w.fbPairCount, 5u);
    w.restart(1);
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    w.fbPairs[0].startOperations.push_back({});
    w.addFramebufferPair(0x110000, 0, 2, 320, 0);
    EXPECT_EQ(w.fbPairCount, 2u);
    EXPECT_GE(w.fbPairs.size(), 5u);
    EXPECT_TRUE(w.fbPairs[1].startOperations.empty()); // reset when reused
}

TEST(Workload, DrawCallBookkeeping) {
    FramebufferPair pair;
    pair.reset();
    pair.addProjection(0, Projection::Rectangle);
    DrawCall fill = rectangle(3, 0);
    fill.scissor = FixedRect(0, 0, 100, 100);
    fill.otherModeH |= 2u << 6; // dither mode 2
    pair.addDrawCall(fill);
    EXPECT_EQ(pair.fillRectOnly, 1);
    EXPECT_EQ(pair.projections[0].scissorRect, FixedRect(0, 0, 100, 100));
    DrawCall depth = rectangle(0, 0x30);
    depth.scissor = FixedRect(); // null: the projection's scissor stays
    pair.addDrawCall(depth);
    EXPECT_EQ(pair.fillRectOnly, 0);
    EXPECT_EQ(pair.depthRead, 1);
    EXPECT_EQ(pair.depthWrite, 1);
    EXPECT_EQ(pair.projections[0].scissorRect, FixedRect(0, 0, 100, 100));
    pair.addDrawCall(fill);
    EXPECT_EQ(pair.fillRectOnly, 0); // stays off until reset
    EXPECT_EQ(pair.drawCallCount, 3u);
    EXPECT_EQ(pair.projections[0].drawCallCount, 3u);
    EXPECT_EQ(pair.ditherCounts[2], 2u);
    EXPECT_EQ(pair.ditherCounts[0], 1u);

    // A fill rectangle under a perspective projection is not a fill-rectangle-only pair.
    pair.reset();
    pair.addProjection(0, Projection::Perspective);
    pair.addDrawCall(fill);
    EXPECT_EQ(pair.fillRectOnly, 0);
    EXPECT_TRUE(pair.projections[0].is3D());

    Projection p;
    p.reset();
    PointLight light;
    light.bytes[0] = 9;
    p.addLight(light);
    p.addLight(light);
    EXPECT_EQ(p.lightCount, 2u);
    EXPECT_EQ(p.lights[1].bytes[0], 9);
}

TEST(Workload, ImageCandidates) {
    struct Case {
        const char* name;
        uint32_t cycle, otherModeL;
        bool candidate;
    };
    const uint32_t forceBlend = 0x4000;
    const uint32_t firstCycleMux = 0xC840000;  // A 3, M 2, B 1 in the first cycle
    const uint32_t secondCycleMux = 0x3210000; // the same in the second cycle
    const Case cases[] = {
        {"fill: no blending cycle", 3, firstCycleMux | forceBlend, true},
        {"copy: no blending cycle", 2, firstCycleMux | forceBlend, true},
        {"one-cycle without force-blend", 0, firstCycleMux, true},
        {"one-cycle force-blend, first-cycle mux", 0, firstCycleMux | forceBlend, false},
        {"one-cycle force-blend, other mux", 0, forceBlend, true},
        {"two-cycle without force-blend, first-cycle mux", 1, firstCycleMux, false},
        {"two-cycle without force-blend, second-cycle mux only", 1, secondCycleMux, true},
        {"two-cycle force-blend, second-cycle mux", 1, secondCycleMux | forceBlend, false},
    };
    for (const Case& c : cases) {
        FramebufferPair pair;
        pair.reset();
        pair.addProjection(0, Projection::Rectangle);
        pair.addDrawCall(rectangle(c.cycle, c.otherModeL));
        EXPECT_EQ(pair.isImageCandidate(), c.candidate) << c.name;
    }
    FramebufferPair two;
    two.reset();
    two.addProjection(0, Projection::Rectangle);
    two.addDrawCall(rectangle(0, firstCycleMux | forceBlend));
    two.addDrawCall(rectangle(0, firstCycleMux | forceBlend));
    EXPECT_TRUE(two.isImageCandidate());
    FramebufferPair none;
    none.reset();
    EXPECT_TRUE(none.isImageCandidate());
}

// The release cursor starts at 3: records 0 and 1 are submitted at once, and advancing past
// record 2 waits until the thread has finished record 0.
TEST(WorkloadQueue, ProducerWaitsForAFreeRecord) {
    WorkloadQueue queue; // no threads: the test takes the consumer's part
    EXPECT_EQ(queue.lastWorkloadIndex(), 3u);
    queue.advanceToNextWorkload();
    EXPECT_EQ(queue.lastWorkloadIndex(), 0u);
    queue.advanceToNextWorkload();
    EXPECT_EQ(queue.writeCursor, 2u);

    std::atomic<bool> third{false};
    std::thread producer([&] {
        queue.advanceToNextWorkload();
        third = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third.load());
    {
        std::lock_guard lock(queue.ringMutex);
        queue.readCursor = 1;
        queue.releaseCursor = (queue.releaseCursor + 1) & 3;
    }
    producer.join();
    EXPECT_TRUE(third.load());
    EXPECT_EQ(queue.writeCursor, 3u);
    EXPECT_EQ(queue.lastWorkloadIndex(), 2u);

    queue.repeatLastWorkload();
    EXPECT_EQ(queue.readCursor, 2u);
}

TEST(WorkloadQueue, WaitsEndAtOnceOrAtShutdown) {
    WorkloadQueue queue;
    queue.waitForWorkloadId(0); // nothing to wait for
    queue.running = true;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        queue.waitForWorkloadId(5);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    {
        std::lock_guard lock(queue.processedMutex);
        queue.running = false;
    }
    queue.processedCondition.notify_all();
    waiter.join();
    EXPECT_TRUE(returned.load());
}
