/*
 * Checks the timing, sleeping, thread and library-loading helpers. The timer tests use real sleeps
 * and so rely mostly on lower bounds, while the sleep algorithm is driven by a fake clock whose
 * readings and sleeps advance time by fixed amounts, which makes sleep counts and overshoot
 * predictable. One statistics object is carried through a series of sleeps, so later calls depend
 * on what earlier ones taught it.
 */
#include "prism/support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Prism;

TEST(ProfilingTimer, RingWrapsAndAverages) {
    ProfilingTimer timer(120);
    EXPECT_EQ(timer.count(), 120u);
    for (int i = 0; i < 120; i++) {
        timer.addSample(16.7);
    }
    // The 120th sample fills the last slot, so the write position is back at 0.
    EXPECT_EQ(timer.index(), 0u);
    EXPECT_NEAR(timer.average(), 16.7, 1e-9);
    timer.addSample(100.0); // the 121st sample replaces the first
    EXPECT_EQ(timer.data()[0], 100.0);
    EXPECT_EQ(timer.data()[1], 16.7);
    EXPECT_EQ(timer.index(), 1u);
}

TEST(ProfilingTimer, StartEndAccumulateUntilRecorded) {
    ProfilingTimer timer(4);
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double first = timer.end();
    EXPECT_GE(first, 2.0);
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double total = timer.end();
    // The second interval adds to the first, so the total is at least 1 ms above it.
    EXPECT_GE(total, first + 1.0);
    timer.addAccumulated();
    EXPECT_EQ(timer.data()[0], total);
    timer.clear();
    EXPECT_EQ(timer.accumulatedTime(), 0.0);
}

TEST(ProfilingTimer, LogRecordsIntervals) {
    ProfilingTimer timer(3);
    timer.log();
    EXPECT_LT(timer.data()[0], 1.0); // the first call has no earlier one
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    timer.log();
    EXPECT_GE(timer.data()[1], 3.0);
    EXPECT_EQ(timer.index(), 2u);
}

TEST(Timer, CountsMicroseconds) {
    Timer t;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(t.elapsedMicroseconds(), 1000);
}

namespace {

// A clock that moves 1 us per reading and by a set amount per sleep.
struct FakeClock {
    int64_t time = 1000000000;
    // Each sleep asks for 0.1 ms but takes 1 ms by default, which is the overshoot the estimate
    // has to learn.
    int64_t sleepTakes = 1000000;
    int sleeps = 0;
    int readings = 0;

    SleepClock clock() {
        return {[](void* c) {
                    auto* self = static_cast<FakeClock*>(c);
                    self->readings++;
                    return self->time += 1000;
                },
                [](void* c, int64_t ns) {
                    auto* self = static_cast<FakeClock*>(c);
                    EXPECT_EQ(ns, 100000);
                    self->sleeps++;
                    self->time += self->sleepTakes;
                },
                this};
    }
};

} // namespace

TEST(PreciseSleep, PastTargetReturnsAtOnce) {
    FakeClock fake;
    PreciseSleepStatistics stats;
    preciseSleepUntil(fake.time - 5000, stats, fake.clock());
    EXPECT_EQ(fake.sleeps, 0);
    // One look at the clock is enough to see that the target has passed.
    EXPECT_EQ(fake.readings, 1);
}

TEST(PreciseSleep, LearnsOvershootAndSpinsTheRest) {
    FakeClock fake;
    PreciseSleepStatistics stats;
    EXPECT_EQ(stats.estimate, 0.0001);

    // 0.5 ms ahead is more than the first estimate: at least one sleep.
    int64_t target = fake.time + 500000;
    preciseSleepUntil(target, stats, fake.clock());
    EXPECT_GE(fake.sleeps, 1);
    EXPECT_GE(fake.time, target);

    // Sleeps that take about 1 ms teach an estimate near that.
    while (stats.count < 40) {
        // 5 ms leaves room for several 1 ms sleeps in a call, and so for several samples.
        target = fake.time + 5000000;
        preciseSleepUntil(target, stats, fake.clock());
        EXPECT_GE(fake.time, target);
    }
    // The initial 0.1 ms counts as a sample: 39 sleeps near 1 ms bring the mean to about 0.98 ms,
    // and two deviations lift the estimate to about 1.26 ms.
    EXPECT_GT(stats.estimate, 0.001);
    EXPECT_LT(stats.estimate, 0.0015);

    // Then 1.5 ms ahead: one sleep, the rest spun.
    fake.sleeps = 0;
    // After one 1 ms sleep about 0.5 ms is left, less than the estimate, so a second sleep would
    // risk passing the target.
    target = fake.time + 1500000;
    preciseSleepUntil(target, stats, fake.clock());
    EXPECT_EQ(fake.sleeps, 1);
    EXPECT_GE(fake.time, target);
    EXPECT_LT(fake.time, target + 2000);

    // A long hiccup teaches nothing.
    const PreciseSleepStatistics before = stats;
    fake.sleepTakes = 5000000;
    // 3 ms is well above the estimate, so a sleep does take place and its 5 ms must be the sample
    // that is dropped.
    preciseSleepUntil(fake.time + 3000000, stats, fake.clock());
    EXPECT_EQ(stats.estimate, before.estimate);
    EXPECT_EQ(stats.count, before.count);
}

TEST(PreciseSleep, WelfordStatistics) {
    PreciseSleepStatistics stats;
    const double samples[] = {0.001, 0.0012, 0.0008, 0.0011};
    // The starting estimate is the first of the five samples, which is why count ends at 5 after
    // four calls.
    double mean = 0.0001, all[5] = {0.0001};
    for (int i = 0; i < 4; i++) {
        stats.observe(samples[i]);
        all[i + 1] = samples[i];
    }
    mean = (0.0001 + 0.001 + 0.0012 + 0.0008 + 0.0011) / 5;
    double var = 0;
    for (double v : all) {
        var += (v - mean) * (v - mean);
    }
    // Dividing by 4 for five samples gives the sample variance, not the population variance.
    var /= 4;
    EXPECT_EQ(stats.count, 5);
    EXPECT_NEAR(stats.mean, mean, 1e-12);
    EXPECT_NEAR(stats.estimate, mean + 2 * std::sqrt(var), 1e-12);
}

TEST(PreciseSleep, RealClockReachesTarget) {
    const int64_t target = steadyNanoseconds() + 2000000;
    preciseSleepUntil(target);
    EXPECT_GE(steadyNanoseconds(), target);
}

TEST(ThreadServices, PriorityLevels) {
    int nice = -100;
    // A separate thread takes the changes, so the priority of the thread running the tests stays
    // as it was for the comparison below.
    std::thread([&] {
        setCurrentThreadName("Prism Test Thread");
        setCurrentThreadPriority(7); // out of range: left normal
        setCurrentThreadPriority(1);
        // On Linux the nice value belongs to a thread, so the thread id is passed where a process
        // id is usual.
        nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        sleepMilliseconds(1);
        sleepMilliseconds(-5);
    }).join();
    // Level 1, the lowest priority above idle, is nice 10 (unless the tests already run below it).
    EXPECT_EQ(nice, std::max(10, getpriority(PRIO_PROCESS, 0)));
}

TEST(DynamicLibraries, RequiredAndOptional) {
    EXPECT_TRUE(loadDynamicLibraries());
    EXPECT_TRUE(loadDynamicLibraries({{"libprism_test_loadable.so", true}, {"libprism_missing.so", false}}));

    testing::internal::CaptureStderr();
    // Loading stops at the first required library that fails, so the third name must not show up
    // in the error output.
    EXPECT_FALSE(loadDynamicLibraries(
        {{"libprism_test_loadable.so", true}, {"libprism_missing.so", true}, {"never_reached.so", true}}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("libprism_missing.so"), std::string::npos) << err;
    EXPECT_EQ(err.find("never_reached"), std::string::npos) << err;
}
