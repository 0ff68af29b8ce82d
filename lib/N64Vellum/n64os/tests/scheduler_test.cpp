/*
 * Checks which game thread runs when, by comparing the order of log lines with an expected trace.
 * World runs a driver as a game thread; the driver creates and starts others, and a switch shows
 * up as their lines falling between its own. The starvation cases replace the valve's clock with a
 * counter that the threads advance themselves. The remaining tests look at the host threads behind
 * the game threads: reuse of a record, names, priority levels and shutdown. Shutdown runs in a
 * child process because its exit request affects the whole process.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "n64os/runtime.hpp"
#include "n64os/threads.hpp"
#include "n64os/time.hpp"
#include "thread_world.hpp"

// The thread sanitizer cannot follow the memory fences inside the lock-free queues; accesses made
// inside the queue code itself are not reported (everything handed through a queue is still
// ordered by the queue's semaphore, which the sanitizer does see). Weak: one per test binary.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() { return "race_top:moodycamel::\n"; }

using thread_world::World;
using Trace = std::vector<std::string>;

namespace {

struct TraceCase {
    const char* name;
    int32_t driver_priority;
    World::Body driver;
    Trace expected;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

// The context field covers two 32-bit words, and both must be 0 for a record without a context.
std::string record_context_words(World& w, uint32_t t) {
    return std::to_string(w.word(t + n64os::os_thread::context)) + "," +
           std::to_string(w.word(t + n64os::os_thread::context + 4));
}

const TraceCase kTraceCases[] = {
    {"equal priority does not preempt; the one inserted last runs first",
     10,
     [](World& w) {
         // Neither start preempts, as 10 is not above 10. B is inserted in front of A, so once the
         // driver returns B runs first.
         uint32_t a = w.thread(10, [](World& w) { w.log("A"); });
         uint32_t b = w.thread(10, [](World& w) { w.log("B"); });
         w.start(a);
         w.log("D");
         w.start(b);
         w.log("D");
     },
     {"D", "D", "B", "A"}},

    {"only a strictly higher priority preempts, at once",
     10,
     [](World& w) {
         // Starting hi switches to it inside the call, so its line falls between D1 and D2; lo
         // waits until the driver has ended.
         uint32_t lo = w.thread(5, [](World& w) { w.log("lo"); });
         uint32_t hi = w.thread(20, [](World& w) { w.log("hi"); });
         w.start(lo);
         w.log("D1");
         w.start(hi);
         w.log("D2");
     },
     {"D1", "hi", "D2", "lo"}},

    {"lowering the own priority yields to a ready thread above it",
     10,
     [](World& w) {
         uint32_t a = w.thread(8, [](World& w) { w.log("A"); });
         w.start(a);
         w.log("D at 10");
         // Thread address 0 stands for the caller. At 8 the driver ties with A and keeps running;
         // at 7 it is below, so A runs before this kind of call returns.
         n64os::osSetThreadPri(w.rdram(), 0, 8);
         w.log("D at 8");
         n64os::osSetThreadPri(w.rdram(), 0, 7);
         w.log("D at " + std::to_string(n64os::osGetThreadPri(w.rdram(), 0)));
     },
     {"D at 10", "D at 8", "A", "D at 7"}},

    {"raising a ready thread above the caller lets it run, and the registry keeps the change",
     10,
     [](World& w) {
         uint32_t a =
             w.thread(5, [](World& w) { w.log("A at " + std::to_string(n64os::osGetThreadPri(w.rdram(), 0))); });
         w.start(a);
         w.log("D");
         // Raising A from 5 to 11 puts it above the driver's 10, so A runs to its end inside this
         // call.
         n64os::osSetThreadPri(w.rdram(), a, 11);
         w.log("D again");
     },
     {"D", "A at 11", "D again"}},

    {"a thread blocked on a queue is woken by a send and preempts the sender",
     10,
     [](World& w) {
         uint32_t q = w.queue(4);
         uint32_t r = w.thread(20, [q](World& w) {
             w.log("R waits");
             w.log("R " + w.got(q, n64os::OS_MESG_BLOCK));
         });
         w.start(r);
         w.log("D sends");
         // R, at 20, wakes and preempts inside the send, so its line comes before the driver logs
         // the return code.
         w.log("D send rc=" + std::to_string(w.send(q, 42)));
     },
     {"R waits", "D sends", "R rc=0 m=42", "D send rc=0"}},

    {"two receivers: the higher priority first, then the one of equal priority that blocked last",
     10,
     [](World& w) {
         uint32_t q = w.queue(4);
         auto receiver = [q](const char* name) {
             return [q, name](World& w) { w.log(std::string(name) + " " + w.got(q, n64os::OS_MESG_BLOCK)); };
         };
         // Each receiver is above the driver and blocks as soon as it starts. The wait list ends
         // up as r3, r2, r1, since r2 is put ahead of the equal r1.
         w.start(w.thread(15, receiver("r1")));
         w.start(w.thread(15, receiver("r2")));
         w.start(w.thread(20, receiver("r3")));
         for (uint32_t m = 1; m <= 3; ++m) w.send(q, m);
     },
     {"r3 rc=0 m=1", "r2 rc=0 m=2", "r1 rc=0 m=3"}},

    {"a new priority moves a thread blocked on a queue within the queue's receivers",
     10,
     [](World& w) {
         uint32_t q = w.queue(4);
         auto receiver = [q](const char* name) {
             return [q, name](World& w) { w.log(std::string(name) + " " + w.got(q, n64os::OS_MESG_BLOCK)); };
         };
         uint32_t r1 = w.thread(15, receiver("r1"));
         w.start(r1);
         w.start(w.thread(15, receiver("r2")));
         // Without the move r2 would get message 1, because it blocked last. At 16 r1 is above the
         // driver but still blocked, so the driver keeps running.
         n64os::osSetThreadPri(w.rdram(), r1, 16);
         w.log("D still runs");
         w.send(q, 1);
         w.send(q, 2);
     },
     {"D still runs", "r1 rc=0 m=1", "r2 rc=0 m=2"}},

    {"a thread whose entry returns hands over and leaves its record without context",
     10,
     [](World& w) {
         // A runs to its end inside the start, so the driver then inspects the record of a
         // finished thread, for which repair_thread_record returns null.
         uint32_t a = w.thread(20, [](World& w) { w.log("A ends"); });
         w.start(a);
         w.log("D ctx=" + record_context_words(w, a) +
               " host=" + std::to_string(n64os::repair_thread_record(w.rdram(), a) != nullptr));
     },
     {"A ends", "D ctx=0,0 host=0"}},

    {"a record the game overwrote is repaired from the registry before it is used",
     10,
     [](World& w) {
         uint32_t a = w.thread(5, [](World& w) { w.log("A"); });
         w.start(a);
         // If the 99 were believed, the check would switch to A at once. The repair brings back
         // priority 5 and id 4 first, so the driver keeps running.
         w.set_word(a + n64os::os_thread::priority, 99);
         w.set_word(a + n64os::os_thread::id, 1234);
         n64os::check_running_queue(w.rdram());
         w.log("D kept running; A pri=" + std::to_string(w.word(a + n64os::os_thread::priority)) +
               " id=" + std::to_string(w.word(a + n64os::os_thread::id)));
     },
     {"D kept running; A pri=5 id=4", "A"}},

    {"starting a thread twice does not link it twice",
     10,
     [](World& w) {
         uint32_t a = w.thread(5, [](World& w) { w.log("A"); });
         uint32_t b = w.thread(5, [](World& w) { w.log("B"); });
         w.start(a);
         w.start(b);
         // The second start moves A to the front instead of being ignored: after a and b the order
         // is B, A, and now it is A, B, with each body run once.
         w.start(a);
     },
     {"A", "B"}},
};

class SchedulerTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(SchedulerTrace, RunsInOrder) {
    const TraceCase& c = GetParam();
    World w;
    ASSERT_TRUE(w.run(c.driver_priority, c.driver)) << c.name;
    EXPECT_EQ(w.trace(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerTrace, testing::ValuesIn(kTraceCases),
                         [](const testing::TestParamInfo<TraceCase>& i) { return "case" + std::to_string(i.index); });

// A high-priority pair keeps handing over to each other through two queues while a third thread
// waits in the running queue. The valve's clock is the test's own: each hand-over of the pair is
// a millisecond, and the waiting thread's pause is 30, so no pause of a busy machine counts.
struct ValveCase {
    // Priority 5 must be let in by the valve before the loop ends; priority 0 must not, and runs
    // only once the pair has stopped.
    int32_t waiting_priority;
    int64_t loop_limit_ms; // the loop also ends as soon as the waiting thread has run
    Trace expected;
};

void PrintTo(const ValveCase& c, std::ostream* os) { *os << "waiting priority " << c.waiting_priority; }

class StarvationValve : public testing::TestWithParam<ValveCase> {};

// At namespace scope so that the clock lambda can read it without a capture; atomic because
// several host threads use it.
std::atomic<int64_t> g_valve_ms{0};

TEST_P(StarvationValve, FreesAWaitingThreadAbovePriorityZeroOnly) {
    const ValveCase& c = GetParam();
    g_valve_ms = 1000;
    n64os::set_valve_clock([] { return g_valve_ms.load(); });
    World w;
    std::atomic<bool> waiting_ran{false};
    int64_t queued_at = 0;
    auto waited_ms = [&queued_at] { return g_valve_ms.load() - queued_at; };
    const bool finished = w.run(
        20,
        [&](World& w) {
            uint32_t to_partner = w.queue(1), to_driver = w.queue(1), silent = w.queue(1);
            // Nothing is sent to silent, so this thread blocks for good once it gets to run.
            w.start(w.thread(5, [=](World& w) { w.got(silent, n64os::OS_MESG_BLOCK); }));
            uint32_t waiting = w.thread(c.waiting_priority, [&](World& w) {
                waiting_ran = true;
                w.log(waited_ms() >= 50 ? "waiting thread ran after 50 ms" : "waiting thread ran early");
                // A thread of priority 20 is ready in the priority 5 case and would normally take
                // over here. The boost holds that off until the clock has moved on 30 ms, when the
                // second check lets the pair continue.
                n64os::check_running_queue(w.rdram());
                w.log("not preempted while boosted");
                g_valve_ms += 30;
                n64os::check_running_queue(w.rdram());
                w.log("waiting thread resumed");
                w.finish();
            });
            uint32_t partner = w.thread(20, [to_partner, to_driver](World& w) {
                for (;;) {
                    w.got(to_partner, n64os::OS_MESG_BLOCK);
                    w.send(to_driver, 1);
                }
            });
            queued_at = g_valve_ms.load();
            w.start(waiting);
            w.start(partner);
            // The limit of 150 ms is three times the 50 ms wait, so a valve that also freed
            // priority 0 would show up as a line before "loop ended".
            while (!waiting_ran && waited_ms() < c.loop_limit_ms) {
                ++g_valve_ms;
                w.send(to_partner, 1);
                w.got(to_driver, n64os::OS_MESG_BLOCK);
            }
            w.log("loop ended");
            // With the driver blocked, the lower thread can go on. That thread calls finish, hence
            // the false passed to run for auto_finish.
            w.got(w.queue(1), n64os::OS_MESG_BLOCK); // blocks for good
        },
        false);
    // The valve gets its own clock back before the assertion, which would leave the function on
    // failure.
    n64os::set_valve_clock(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_EQ(w.trace(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StarvationValve,
                         testing::Values(ValveCase{5,
                                                   10000,
                                                   {"waiting thread ran after 50 ms", "not preempted while boosted",
                                                    "loop ended", "waiting thread resumed"}},
                                         ValveCase{0,
                                                   150,
                                                   {"loop ended", "waiting thread ran after 50 ms",
                                                    "not preempted while boosted", "waiting thread resumed"}}),
                         [](const testing::TestParamInfo<ValveCase>& i) {
                             return "priority" + std::to_string(i.param.waiting_priority);
                         });

TEST(GameThreads, ReusedRecordGetsANewHostThreadAndTheOldOneNeverRuns) {
    World w;
    testing::internal::CaptureStderr();
    const bool finished = w.run(10, [](World& w) {
        uint32_t a = w.thread(5, [](World& w) { w.log("old body"); });
        // The record already belongs to a thread that was created but never started. Creating
        // again on it must retire that host thread, so the start below runs the new body only.
        w.create(a, 7, 5, [](World& w) { w.log("new body"); });
        w.start(a);
    });
    // Capture ends before any assertion can return early, so stderr is restored in every case.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(w.trace(), Trace{"new body"});
    EXPECT_NE(err.find("[ruxo][thread] osCreateThread REUSING struct 0x80010600 (old id=4, ctx alive) for new id=7 "
                       "entry=0x81000010"),
              std::string::npos)
        << err;
}

TEST(GameThreads, HostThreadsAreNamedAndKeepTheFullNameForLogs) {
    World w;
    std::string full, os_name;
    ASSERT_TRUE(w.run(10, [&](World&) {
        full = n64os::native_thread_name();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os_name = buf;
    }));
    EXPECT_EQ(full, "Game Thread 3");
    EXPECT_EQ(os_name, "Game Thread 3");

    // A separate host thread takes the long name, which leaves the test's own thread alone. Linux
    // keeps 15 characters plus the terminator, so the system name is cut to "A rather long r"
    // while the runtime keeps it whole.
    std::thread([&] {
        n64os::set_native_thread_name("A rather long runtime thread name");
        full = n64os::native_thread_name();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os_name = buf;
    }).join();
    EXPECT_EQ(full, "A rather long runtime thread name");
    EXPECT_EQ(os_name, "A rather long r");
}

TEST(GameThreads, RuntimeThreadLevelsAreOnlyValidated) {
    for (int level : {0, 1, 3, 4}) EXPECT_NO_THROW(n64os::set_native_thread_priority(level));
    EXPECT_THROW(n64os::set_native_thread_priority(5), std::runtime_error);
}

// The process's threads named as game threads are (by default, "Game Thread <id>").
int game_threads_left() {
    int n = 0;
    // Linux lists each thread of the process here, with its name in comm. A thread that ends
    // before its file is opened yields an empty name and is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        n += name.rfind("Game Thread", 0) == 0 ? 1 : 0;
    }
    return n;
}

// Two game threads hand over for ever, writing RDRAM between OS calls, and a third waits for a
// message nobody sends. Once the exit flag is set and the shutdown's join has returned, nothing
// may write RDRAM again, unmapping it is safe, and all three threads have ended.
void shutdown_scenario() {
    // The scenario maps RDRAM itself so that it can unmap it later; a late access then crashes the
    // child instead of passing unnoticed.
    uint8_t* rdram = static_cast<uint8_t*>(
        mmap(nullptr, thread_world::kRdramBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    constexpr uint32_t kCounter = 0x80300800u;
    std::atomic<int> rounds{0};
    {
        World w(rdram);
        // launch returns while the game threads keep running, so this host thread can watch rounds
        // and request the exit in the middle of the exchange.
        w.launch(10, [&](World& w) {
            uint32_t to_partner = w.queue(1), to_driver = w.queue(1), silent = w.queue(1);
            w.start(w.thread(5, [=](World& w) { w.got(silent, n64os::OS_MESG_BLOCK); }));
            w.start(w.thread(10, [=](World& w) {
                for (;;) {
                    w.got(to_partner, n64os::OS_MESG_BLOCK);
                    // Both loops update the same word without a lock, which works because each
                    // does so only while it holds the turn.
                    w.set_word(kCounter, w.word(kCounter) + 1);
                    w.send(to_driver, 1);
                }
            }));
            for (;;) {
                w.send(to_partner, 1);
                w.got(to_driver, n64os::OS_MESG_BLOCK);
                w.set_word(kCounter, w.word(kCounter) + 1);
                rounds.fetch_add(1);
            }
        });
        while (rounds.load() < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The exit flag has to be set before the join, since the loops above have no end of their
        // own.
        n64os::request_exit();
        if (!n64os::join_cleanup_thread()) {
            std::fprintf(stderr, "game code still running after the join\n");
            std::_Exit(1);
        }
        if (const int left = game_threads_left(); left != 0) {
            std::fprintf(stderr, "%d game thread(s) left after the join\n", left);
            std::_Exit(1);
        }
        // Two readings 30 ms apart catch a writer that survived the join; this must happen while
        // the memory is still mapped.
        const uint32_t before = w.word(kCounter);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (w.word(kCounter) != before) {
            std::fprintf(stderr, "RDRAM written after shutdown\n");
            std::_Exit(1);
        }
        // The pause after unmapping gives a leftover access time to fault. World's destructor runs
        // at the end of this block, so it must not touch RDRAM.
        munmap(rdram, thread_world::kRdramBytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "game threads stopped\n");
    std::_Exit(0);
}

TEST(GameThreadsDeathTest, ExitFlagStopsGameThreadsBeforeRdramIsReleased) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The child starts as a new process, so the exit flag set there cannot stop the game threads
    // of other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutdown_scenario(), testing::ExitedWithCode(0), "game threads stopped");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
