/*
 * Runs the hand-over from the display-list State to the workload and present rings without their
 * consumer threads. Screen updates push presents and full syncs submit workloads, while the tests
 * themselves move the release cursors where a consumer would. That makes slot numbers, ids and
 * blocking predictable, but a test that pushes more than a ring holds must release entries or it
 * will hang. The last two tests use a real second thread to observe a wait and what ends it.
 */
#include "prism/dl/state.hpp"
#include "prism/frame_handover.hpp"
#include "prism/present_queue.hpp"
#include "prism/workload_queue.hpp"
#include "scanning_vi.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace Prism;

namespace {

// A visible 320x240 16-bit VI scanning the image at `origin`.
VI visibleVI(uint32_t origin) { return scanningVI(origin); }

} // namespace

TEST(FrameHandOver, TheSameViTwiceGivesOnePresent) {
    std::vector<uint8_t> rdram(0x800000, 0);
    PresentQueue presents; // no threads: nothing consumes, the ring holds three
    FrameHandOver handOver;
    handOver.presentQueue = &presents;
    // The origin is 0x100000, so the image itself begins one line earlier, at 0xFFD80. The byte at
    // 0x100000 written below is therefore the start of its second line, inside the range that is
    // compared.
    const VI vi = visibleVI(0x100000);
    ASSERT_TRUE(vi.visible());
    EXPECT_TRUE(handOver.updateScreen(vi, rdram.data(), uint32_t(rdram.size()), false));
    EXPECT_FALSE(handOver.updateScreen(vi, rdram.data(), uint32_t(rdram.size()), false));
    EXPECT_EQ(handOver.presentCounter, 1u);
    // The shown image changing in RDRAM presents again under the same VI.
    rdram[0x100000] = 0x12;
    EXPECT_TRUE(handOver.updateScreen(vi, rdram.data(), uint32_t(rdram.size()), false));
    EXPECT_EQ(handOver.presentCounter, 2u);
    // The first present took slot 0, and the unchanged second update used neither a slot nor an
    // id.
    EXPECT_EQ(presents.presents[1].presentId, 2u);
    EXPECT_EQ(presents.presents[1].rdramImage.size(), 320u * 240u * 2u);
}

TEST(FrameHandOver, GameFrameRateFromTheLastThreeViChanges) {
    struct Row {
        uint32_t counts[3];
        uint16_t extended;
        // 0xFFFF means that no extended rate is given, so the counts decide. Any other value wins
        // over them, as 25 does over the uneven 2, 1, 2.
        uint32_t rate;
    } rows[] = {
        {{2, 2, 2}, 0xFFFF, 30}, {{2, 1, 2}, 0xFFFF, 0}, {{1, 1, 1}, 0xFFFF, 60},
        {{0, 0, 0}, 0xFFFF, 0},  {{2, 1, 2}, 25, 25},
    };
    for (const Row& r : rows)
        EXPECT_EQ(gameFrameRate(r.extended, r.counts), r.rate) << r.counts[0] << r.counts[1] << r.counts[2];

    // Through the screen update: the image flips between two framebuffers every second retrace.
    std::vector<uint8_t> rdram(0x800000, 0);
    PresentQueue presents;
    WorkloadQueue workloads;
    FrameHandOver handOver;
    handOver.presentQueue = &presents;
    handOver.workloadQueue = &workloads;
    for (int update = 0; update < 8; ++update) {
        // update / 2 % 2 gives 0, 0, 1, 1 and so on, so the address changes at updates 2, 4 and 6,
        // each two updates after the last change. The three counts of 2 make 60 / 2 = 30.
        handOver.updateScreen(visibleVI(update / 2 % 2 == 0 ? 0x100000 : 0x200000), rdram.data(),
                              uint32_t(rdram.size()), false);
        std::lock_guard lock(presents.cursorMutex);
        // The eight updates present four times, more than the ring holds unconsumed, so without
        // this the last one would wait forever.
        presents.releaseCursor = presents.writeCursor; // every entry consumed
    }
    uint32_t state[1] = {};
    State s(rdram.data(), state, nullptr);
    handOver.submit(s);
    EXPECT_EQ(workloads.workloads[0].gameFrameRate, 30u);
}

TEST(FrameHandOver, FullSyncsHandOverWorkloadsWithConsecutiveIds) {
    std::vector<uint8_t> rdram(0x800000, 0);
    uint32_t mi = 0;
    State state(rdram.data(), &mi, nullptr);
    WorkloadQueue queue;
    FrameHandOver handOver;
    handOver.workloadQueue = &queue;
    state.handOver = [&](State& s) { handOver.submit(s); };
    // Nothing is drawn: a full sync hands over an empty workload too, and it still takes an id and
    // a record.
    state.fullSync();
    state.fullSync();
    EXPECT_EQ(queue.workloads[0].workloadId, 1u);
    EXPECT_EQ(queue.workloads[1].workloadId, 2u);
    EXPECT_EQ(queue.workloads[1].sequence, queue.workloads[0].sequence + 1);
    EXPECT_EQ(queue.writeCursor, 2u);
}

// The release cursor starts at 3: records 0 and 1 are submitted at once, and advancing past
// record 2 waits until the thread has finished record 0.
TEST(WorkloadQueue, ProducerWaitsForAFreeRecord) {
    WorkloadQueue queue; // no threads: the test takes the consumer's part
    // The last record is the one before the write cursor, modulo 4, so a fresh queue at 0 reports
    // 3.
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
    // Gives the thread time to reach its wait. If it is slow to start, the check below still
    // holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third.load());
    {
        std::lock_guard lock(queue.ringMutex);
        queue.readCursor = 1;
        // Moves the release cursor from 3 to 0, which frees the record the producer wants. Nothing
        // is notified here, so join returns only because the producer notices the new cursor by
        // itself.
        queue.releaseCursor = (queue.releaseCursor + 1) & 3;
    }
    producer.join();
    EXPECT_TRUE(third.load());
    EXPECT_EQ(queue.writeCursor, 3u);
    EXPECT_EQ(queue.lastWorkloadIndex(), 2u);

    // Points the read cursor back at the newest record, here from 1 to 2, so that it is read
    // again.
    queue.repeatLastWorkload();
    EXPECT_EQ(queue.readCursor, 2u);
}

TEST(WorkloadQueue, WaitsEndAtOnceOrAtShutdown) {
    WorkloadQueue queue;
    queue.waitForWorkloadId(0); // nothing to wait for
    // Must be set before the waiter starts, since a queue that is not running ends the wait at
    // once.
    queue.running = true;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        queue.waitForWorkloadId(5);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    {
        // The flag changes under the mutex of the wait, so the change cannot fall between the
        // waiter's check and its sleep and be missed by the notification.
        std::lock_guard lock(queue.processedMutex);
        queue.running = false;
    }
    queue.processedCondition.notify_all();
    waiter.join();
    EXPECT_TRUE(returned.load());
}
