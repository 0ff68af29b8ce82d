/*
 * Tests the conversion from nanoseconds to counts, the running count, the sleep, and the timer
 * thread. The timer test runs a driver body on a game thread: it writes timer records into RDRAM,
 * posts add and remove actions, and learns of expiries through messages on a single queue. The
 * host thread checks the collected messages after the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "n64os/time.hpp"
#include "thread_world.hpp"

using thread_world::World;

namespace {

TEST(TimeBase, CountRunsAt46875PerMillisecond) {
    struct Case {
        int64_t ns;
        uint64_t count;
    };
    // The expected counts drop the part of a microsecond before scaling: 1500 ns becomes 1 us,
    // then 46.875 counts, then 46, where scaling first would give 70.
    for (const Case& c : {Case{0, 0}, Case{999, 0}, Case{1000, 46}, Case{1500, 46}, Case{1'000'000, 46'875},
                          Case{1'000'000'000, 46'875'000}, Case{60'000'000'000, 2'812'500'000}})
        EXPECT_EQ(n64os::cpu_count_from_nanoseconds(c.ns), c.count) << c.ns;
}

TEST(TimeBase, CountFollowsTheTimeSinceStart) {
    const uint64_t before = n64os::osGetCount();
    int64_t ns = 0;
    n64os::time_since_start(ns);
    const uint64_t after = n64os::osGetTime();
    EXPECT_GT(ns, 0);
    EXPECT_LE(before, n64os::cpu_count_from_nanoseconds(ns));
    EXPECT_LE(n64os::cpu_count_from_nanoseconds(ns), after);
    EXPECT_LE(n64os::get_start_time(), std::chrono::steady_clock::now());
}

TEST(TimeBase, SleepUntilReturnsOnceThePointHasPassed) {
    const auto now = std::chrono::steady_clock::now();
    n64os::sleep_until(now - std::chrono::seconds(1)); // in the past: returns at once
    // Not a whole number of milliseconds, so a sleep cut down to 2 ms would return early and fail
    // the check.
    const auto target = std::chrono::steady_clock::now() + std::chrono::microseconds(2500);
    n64os::sleep_until(target);
    EXPECT_GE(std::chrono::steady_clock::now(), target);
}

// The timer thread lives for the whole process with the RDRAM it was given.
uint8_t* timer_rdram() {
    static uint8_t* block = static_cast<uint8_t*>(std::calloc(thread_world::kRdramBytes, 1));
    return block;
}

// 64-bit fields go in as two words, high word first: 0x100000002 puts 1 at the lower offset and 2
// at the next.
void write_timer(World& w, uint32_t t, uint64_t interval, uint64_t value, uint32_t q, uint32_t msg) {
    w.set_word(t + 0x08, uint32_t(interval >> 32));
    w.set_word(t + 0x0C, uint32_t(interval));
    w.set_word(t + 0x10, uint32_t(value >> 32));
    w.set_word(t + 0x14, uint32_t(value));
    w.set_word(t + 0x18, q);
    w.set_word(t + 0x1C, msg);
}

TEST(TimerThread, ExpiresByValueThenAddressAndRearmsPeriodicTimers) {
    World w(timer_rdram());
    n64os::start_timer_thread(w.rdram());
    constexpr uint32_t kPast = 0x80500000, kTieLow = 0x80500080, kTieHigh = 0x80500100, kPeriodic = 0x80500180,
                       kMarker = 0x80500200;
    std::vector<uint32_t> got;
    uint64_t armed_at = 0, rearmed = 0;
    // The driver ends the run itself, hence the false below: an automatic finisher could end it as
    // soon as receive blocks.
    const bool finished = w.run(
        10,
        [&](World& w) {
            // Apart from the queues of other tests, should a late expiry ever reach one of them.
            const uint32_t q = 0x80600000;
            n64os::osCreateMesgQueue(w.rdram(), q, q + 0x20, 16);
            armed_at = n64os::osGetCount();
            const uint64_t soon = armed_at + 46875 * 5;
            write_timer(w, kPast, 0, 0, q, 1);
            write_timer(w, kPeriodic, 46875 * 2, armed_at, q, 4);
            // Both ties are due 5 ms after armed_at. The higher address is posted first, so
            // posting order cannot pass for address order.
            write_timer(w, kTieHigh, 0, soon, q, 2);
            write_timer(w, kTieLow, 0, soon, q, 3);
            for (uint32_t t : {kPast, kPeriodic, kTieHigh, kTieLow})
                n64os::post_timer_action(t, n64os::kTimerActionAdd);
            // The periodic timer keeps messages coming, so the cap of 64 ends the loop even if a
            // tie never expires.
            auto seen = [&](uint32_t m) { return uint32_t(std::count(got.begin(), got.end(), m)); };
            while (got.size() < 64 && (seen(2) == 0 || seen(3) == 0 || seen(4) < 3)) got.push_back(w.receive(q));
            n64os::post_timer_action(kPeriodic, n64os::kTimerActionRemove);
            // The timer thread owns the record until this later timer shows the removal was applied.
            write_timer(w, kMarker, 0, 0, q, 5);
            n64os::post_timer_action(kMarker, n64os::kTimerActionAdd);
            // Discards periodic messages queued ahead of the marker.
            while (w.receive(q) != 5) {}
            rearmed = (uint64_t(w.word(kPeriodic + 0x10)) << 32) | w.word(kPeriodic + 0x14);
            w.finish();
        },
        false);
    // Checked first because the driver writes these variables until finish() releases the waiting
    // host thread.
    ASSERT_TRUE(finished);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), 1u) << "a timer already due expires at once";
    EXPECT_EQ(std::count(got.begin(), got.end(), 1u), 1) << "a one-shot timer expires once";
    EXPECT_GE(std::count(got.begin(), got.end(), 4u), 3);
    EXPECT_GT(rearmed, armed_at) << "a periodic timer is put back with a later value";
    auto low = std::find(got.begin(), got.end(), 3u), high = std::find(got.begin(), got.end(), 2u);
    ASSERT_NE(low, got.end());
    ASSERT_NE(high, got.end());
    EXPECT_EQ(low + 1, high) << "equal values expire in the order of their record addresses";
}

} // namespace
