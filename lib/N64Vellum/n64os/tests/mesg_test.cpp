/*
 * Runs scripted game threads against the message queue calls and compares the strings they log
 * with an expected list. A row's driver runs as a game thread of priority 10 in a fresh World,
 * builds its queues in RDRAM and logs return codes, messages or raw record fields. Messages from
 * host threads and events take a second path: they are held outside the queue until a receive or
 * an explicit dequeue_external_messages drains them. The event table and the delivery counters are
 * not part of a World, so cases that use them reset them. The health line is tested in a child
 * process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "n64os/mesg.hpp"
#include "n64os/runtime.hpp"
#include "n64os/time.hpp"
#include "thread_world.hpp"

using thread_world::World;
using Trace = std::vector<std::string>;
using n64os::OS_MESG_BLOCK;

namespace {

struct QueueCase {
    const char* name;
    World::Body driver;
    Trace expected;
    bool auto_finish = true; // false: the driver calls finish itself
};

void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

std::string rc(int32_t v) { return "rc=" + std::to_string(v); }
// Reads the record straight from RDRAM instead of through an OS call, so the test sees the
// counters exactly as the game would.
std::string ring(World& w, uint32_t q) {
    return "valid=" + std::to_string(int32_t(w.word(q + n64os::os_mesg_queue::valid_count))) +
           " first=" + std::to_string(int32_t(w.word(q + n64os::os_mesg_queue::first)));
}

const QueueCase kQueueCases[] = {
    {"a sent message comes back out; an empty queue refuses a receive",
     [](World& w) {
         uint32_t q = w.queue(2);
         w.log(rc(w.send(q, 5)));
         w.log(ring(w, q));
         w.log(w.got(q));
         w.log(w.got(q));
     },
     {"rc=0", "valid=1 first=0", "rc=0 m=5", "rc=-1"}},

    {"a full queue refuses a non-blocking send and stays as it was",
     [](World& w) {
         uint32_t q = w.queue(1);
         w.send(q, 1);
         w.log(rc(w.send(q, 2)));
         // The inner word call fetches the buffer address from the record, the outer one slot 0,
         // which must still hold 1 after the refused send.
         w.log(ring(w, q) + " slot=" + std::to_string(w.word(w.word(q + n64os::os_mesg_queue::buffer))));
     },
     {"rc=-1", "valid=1 first=0 slot=1"}},

    {"jam puts a message in front of the others",
     [](World& w) {
         uint32_t q = w.queue(3);
         w.send(q, 1);
         w.send(q, 2);
         // With first at 0 and capacity 3, jam steps first back to 2 and stores 9 there, so the
         // receives read slots 2, 0, 1. The call returns 1 when it stored the message and 0 when
         // it refused.
         w.log(std::to_string(n64os::mesg_queue_insert(w.rdram(), q, 9, true, false)));
         w.log(ring(w, q));
         for (int i = 0; i < 3; ++i) w.log(w.got(q));
     },
     {"1", "valid=3 first=2", "rc=0 m=9", "rc=0 m=1", "rc=0 m=2"}},

    {"the ring wraps around",
     [](World& w) {
         // The send and receive of 1 leave first at 1. Message 2 then goes to slot 1 and message 3
         // to slot (1 + 1) % 2 = 0.
         uint32_t q = w.queue(2);
         w.send(q, 1);
         w.got(q);
         w.send(q, 2);
         w.send(q, 3);
         w.log(ring(w, q));
         w.log(w.got(q));
         w.log(w.got(q));
     },
     {"valid=2 first=1", "rc=0 m=2", "rc=0 m=3"}},

    {"a first index the game left out of range counts modulo the capacity",
     [](World& w) {
         auto slots = [&w](uint32_t q) {
             std::string s;
             for (uint32_t i = 0; i < 3; ++i)
                 s += std::to_string(w.word(w.word(q + n64os::os_mesg_queue::buffer) + 4 * i));
             return s;
         };
         // The messages land in slots 0, 2, 1, 1 and 2. Negative values need a true modulo: -2
         // becomes 1, where the C++ remainder would stay -2 and an unsigned one would give 2.
         for (int32_t first : {3, 5, 7, -2, -4}) {
             uint32_t q = w.queue(3);
             w.set_word(q + n64os::os_mesg_queue::first, uint32_t(first));
             w.send(q, 8);
             // The slots are read before the receive and the ring after it; separate statements
             // fix that order, which operands of one + would not.
             const std::string stored = slots(q);
             const std::string got = w.got(q);
             w.log(stored + " " + got + " " + ring(w, q));
         }
         uint32_t q = w.queue(3);
         w.set_word(q + n64os::os_mesg_queue::first, 5u);
         // First 5 counts as 2, and jam steps back from there to slot 1.
         n64os::mesg_queue_insert(w.rdram(), q, 9, true, false);
         w.log("jam " + slots(q) + " " + ring(w, q));
     },
     {"800 rc=0 m=8 valid=0 first=1", "008 rc=0 m=8 valid=0 first=0", "080 rc=0 m=8 valid=0 first=2",
      "080 rc=0 m=8 valid=0 first=2", "008 rc=0 m=8 valid=0 first=0", "jam 090 valid=1 first=1"}},

    {"a receive without an address drops the message",
     [](World& w) {
         uint32_t q = w.queue(2);
         w.send(q, 4);
         w.send(q, 5);
         // Address 0 means the caller does not want the value. Message 4 is still consumed, so the
         // next receive gets 5.
         w.log(rc(n64os::osRecvMesg(w.rdram(), q, 0, n64os::OS_MESG_NOBLOCK)));
         w.log(w.got(q));
     },
     {"rc=0", "rc=0 m=5"}},

    {"capacity 0 and below: always full and always empty",
     [](World& w) {
         for (int32_t capacity : {0, -3}) {
             uint32_t q = w.queue(capacity);
             // A receive that looked at the count alone would hand out a message here, so the
             // capacity has to be checked too.
             w.set_word(q + n64os::os_mesg_queue::valid_count, 1); // even with a count left in the record
             w.log(rc(w.send(q, 1)) + " " + w.got(q) +
                   " jam=" + std::to_string(n64os::mesg_queue_insert(w.rdram(), q, 2, true, false)));
         }
     },
     {"rc=-1 rc=-1 jam=0", "rc=-1 rc=-1 jam=0"}},

    {"a blocking send waits in the sender list until a receive frees a slot",
     [](World& w) {
         uint32_t q = w.queue(1);
         // Priority 20 preempts the driver at once, and the sender runs until its second send
         // finds the single slot full. The driver's first receive wakes it, so it logs before that
         // receive returns to the driver.
         w.start(w.thread(20, [q](World& w) {
             w.send(q, 1, OS_MESG_BLOCK);
             w.log("sender sent 1");
             w.send(q, 2, OS_MESG_BLOCK);
             w.log("sender sent 2");
         }));
         w.log("D receives");
         w.log("D " + w.got(q));
         w.log("D " + w.got(q));
     },
     {"sender sent 1", "D receives", "sender sent 2", "D rc=0 m=1", "D rc=0 m=2"}},

    {"a blocking receive is woken by a message a host thread sends",
     [](World& w) {
         uint32_t q = w.queue(2);
         // The host thread gets 0 at once although it asks to block; the message reaches the
         // blocked driver through the external path.
         w.when_idle([&w, q] { EXPECT_EQ(n64os::osSendMesg(w.rdram(), q, 77, OS_MESG_BLOCK), 0); });
         w.log("D waits");
         w.log("D " + w.got(q, OS_MESG_BLOCK));
         w.finish();
     },
     {"D waits", "D rc=0 m=77"},
     false},

    {"an external message to a full queue without requeue is discarded",
     [](World& w) {
         uint32_t q = w.queue(1);
         w.send(q, 1);
         // The last argument asks for requeue. The first receive drains before it empties the
         // slot, so 7 meets a full queue and is lost.
         n64os::enqueue_external_message(q, 7, false, false);
         w.log(w.got(q));
         w.log(w.got(q));
     },
     {"rc=0 m=1", "rc=-1"}},

    {"an external message with requeue is kept while the queue is full and delivered once a slot frees",
     [](World& w) {
         uint32_t q = w.queue(1);
         w.send(q, 1);
         n64os::enqueue_external_message(q, 8, false, true);
         w.log(w.got(q));
         w.log(w.got(q));
     },
     {"rc=0 m=1", "rc=0 m=8"}},

    {"a kept message takes the first slot that frees, ahead of retraces posted after it by another thread",
     [](World& w) {
         uint32_t q = w.queue(1);
         w.send(q, 1);
         n64os::enqueue_external_message(q, 8, false, true); // a completion
         n64os::dequeue_external_messages(w.rdram());        // kept: the queue is full
         w.log(w.got(q));                                    // the slot frees
         // Joining makes sure 2, 3 and 4 are posted before the next receive. Since 8 gets the only
         // slot, they find the queue full and, without requeue, are dropped.
         std::thread([q] {
             for (uint32_t m = 2; m <= 4; ++m) n64os::enqueue_external_message(q, m, false, false);
         }).join();
         w.log(w.got(q));
         w.log(w.got(q));
     },
     {"rc=0 m=1", "rc=0 m=8", "rc=-1"}},

    {"a kept message older than the age limit is dropped",
     [](World& w) {
         uint32_t q = w.queue(1);
         w.send(q, 1);
         n64os::enqueue_external_message(q, 9, false, true);
         n64os::dequeue_external_messages(w.rdram()); // kept: the queue is full
         // The wait outlasts the age limit, so 9 is gone although the first receive frees the
         // slot.
         std::this_thread::sleep_for(std::chrono::milliseconds(1050));
         w.log(w.got(q));
         w.log(w.got(q));
     },
     {"rc=0 m=1", "rc=-1"}},

    {"deliveries into the watched VI queue and refusals are counted",
     [](World& w) {
         uint32_t q = w.queue(1);
         // The result is thrown away: the call only clears counts left by earlier cases. Of the
         // two messages below, 1 fills the single slot and 2 is refused.
         n64os::take_delivery_stats();
         n64os::note_vi_send(q, n64os::steady_time_ms());
         n64os::enqueue_external_message(q, 1, false, false);
         n64os::enqueue_external_message(q, 2, false, false);
         n64os::dequeue_external_messages(w.rdram());
         n64os::note_vi_send(0, 0);
         const n64os::DeliveryStats s = n64os::take_delivery_stats();
         w.log("delivered=" + std::to_string(s.vi_delivered) + " dropped=" + std::to_string(s.vi_dropped));
         w.log(w.got(q));
     },
     {"delivered=1 dropped=1", "rc=0 m=1"}},

    {"an event posts the message osSetEventMesg stored for it",
     [](World& w) {
         uint32_t q = w.queue(2);
         n64os::osSetEventMesg(w.rdram(), n64os::OS_EVENT_SP, q, 0x44);
         n64os::osSetEventMesg(w.rdram(), 7, q, 0x55); // not an event the runtime posts
         {
             // post_event is called with the events mutex held; the inner block releases it before
             // the receives.
             std::lock_guard lock(n64os::events_mutex());
             n64os::post_event(n64os::OS_EVENT_SP, true);
             n64os::post_event(7, true);
         }
         w.log(w.got(q));
         w.log(w.got(q));
         // The registration would otherwise outlive this case and point at a queue of a finished
         // World.
         n64os::osSetEventMesg(w.rdram(), n64os::OS_EVENT_SP, 0, 0);
     },
     {"rc=0 m=68", "rc=-1"}},
};

class QueueSemantics : public testing::TestWithParam<QueueCase> {};

TEST_P(QueueSemantics, Trace) {
    const QueueCase& c = GetParam();
    World w;
    ASSERT_TRUE(w.run(10, c.driver, c.auto_finish)) << c.name;
    EXPECT_EQ(w.trace(), c.expected) << c.name;
}

// Cases are named by index because gtest allows only letters, digits and underscores in a test
// name, and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(Cases, QueueSemantics, testing::ValuesIn(kQueueCases),
                         [](const testing::TestParamInfo<QueueCase>& i) { return "case" + std::to_string(i.index); });

TEST(ExternalMessages, HostThreadSendReturnsAtOnceAndIsDeliveredByTheNextDrain) {
    World w;
    uint32_t q = 0;
    ASSERT_TRUE(w.run(10, [&](World& w) {
        q = w.queue(4);
        // The thread is joined before the first receive, so all three messages are waiting by then
        // and fit the capacity of 4 in the order sent.
        std::thread([&] {
            for (uint32_t m = 1; m <= 3; ++m) EXPECT_EQ(n64os::osSendMesg(w.rdram(), q, m, OS_MESG_BLOCK), 0);
        }).join();
        w.log(w.got(q));
        w.log(w.got(q));
        w.log(w.got(q));
    }));
    EXPECT_EQ(w.trace(), (Trace{"rc=0 m=1", "rc=0 m=2", "rc=0 m=3"}));
}

} // namespace

namespace {

// The health line needs its variable before the first call of the process: a fresh process.
void health_scenario() {
    setenv("HSK_HEALTH_LOG", "1", 1);
    n64os::report_health(); // the first call only starts the second
    for (int i = 0; i < 3; ++i) n64os::count_vi_swap();
    // Nothing drains these two, so they show up as ext=2 while the requeue, delivery and drop
    // counts stay 0.
    n64os::enqueue_external_message(0x80100000, 1, false, false);
    n64os::enqueue_external_message(0x80100000, 2, false, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1010));
    n64os::report_health();
    std::_Exit(0);
}

TEST(HealthLogDeathTest, PrintsOncePerSecondWithTheCountsTaken) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the test binary anew for the child, so no earlier report_health
    // call has fixed the setting. The flag is global and is put back below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(health_scenario(), testing::ExitedWithCode(0),
                "^\\[hsk\\]\\[health\\] vis/s=3 ext=2 rq/s=0 del/s=0 drop/s=0\n$");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
