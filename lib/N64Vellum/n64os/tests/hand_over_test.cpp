// The semaphore a game thread waits on until it may run.
#include "../src/hand_over.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(HandOverSemaphore, PermitsGivenAheadAreTakenWithoutWaitingOneEach) {
    n64os::HandOverSemaphore s;
    EXPECT_FALSE(s.try_wait());
    EXPECT_FALSE(s.signal());
    EXPECT_FALSE(s.signal());
    s.wait();
    EXPECT_TRUE(s.try_wait());
    EXPECT_FALSE(s.try_wait());
    EXPECT_FALSE(s.waiter_asleep());
}

// Past its spin the waiter sleeps; the next signal says it had to wake it, and a second permit
// given meanwhile stays for the next wait.
TEST(HandOverSemaphore, ASleepingWaiterIsWokenAndToldSo) {
    n64os::HandOverSemaphore s;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        s.wait();
        woke = true;
    });
    while (!s.waiter_asleep()) std::this_thread::yield();
    EXPECT_FALSE(woke.load());
    EXPECT_TRUE(s.signal());
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(s.waiter_asleep());
    EXPECT_FALSE(s.try_wait());
}

// Two threads handing one piece of work back and forth, as two game threads do: each touches
// the shared count only while it holds the turn, so every round sees the other's write (the
// thread sanitizer checks the ordering), whether the wait ended spinning or asleep.
TEST(HandOverSemaphore, HandsTheTurnBackAndForth) {
    n64os::HandOverSemaphore to_ping, to_pong;
    constexpr int kRounds = 20000;
    int count = 0; // only ever touched by the thread whose turn it is
    std::thread pong([&] {
        for (int i = 0; i < kRounds; ++i) {
            to_pong.wait();
            ASSERT_EQ(count, 2 * i + 1);
            ++count;
            to_ping.signal();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(count, 2 * i);
        ++count;
        to_pong.signal();
        to_ping.wait();
    }
    pong.join();
    EXPECT_EQ(count, 2 * kRounds);
}

} // namespace
