// Stand-ins for the scheduler, message queues and timers until they are built. Threads are not
// created; queue operations never block; external messages wait in a locked list until a
// drain inserts them. Enough for device code to be exercised from one thread.
#include <cstring>
#include <deque>
#include <thread>

#include "n64os/mesg.hpp"
#include "n64os/runtime.hpp"
#include "n64os/threads.hpp"
#include "n64os/time.hpp"
#include "runtime_internal.hpp"

namespace n64os {

namespace {
// Zero point of time_since_start, and through it of osGetCount and osGetTime.
const auto g_start = std::chrono::steady_clock::now();

// Turns a game address into an offset from the RDRAM base, so 0x80000400 reads at offset 0x400.
// The word is in host order.
uint32_t rd32(const uint8_t* rdram, uint32_t a) {
    uint32_t v;
    std::memcpy(&v, rdram + (a - 0x80000000u), 4);
    return v;
}
void wr32(uint8_t* rdram, uint32_t a, uint32_t v) { std::memcpy(rdram + (a - 0x80000000u), &v, 4); }

// A message on its way to queue mq; jam puts it at the front instead of the back.
struct Pending {
    uint32_t mq, msg;
    bool jam;
};
std::mutex g_ext_mutex;
std::deque<Pending> g_ext;
EventMesg g_events[10];
} // namespace

void set_thread_name_callback(ThreadNameCallback) {}
void set_thread_entry_runner(ThreadEntryRunner) {}
void osCreateThread(uint8_t*, uint32_t, int32_t, uint32_t, uint32_t, uint32_t, int32_t) {}
void osStartThread(uint8_t*, uint32_t) {}
void osSetThreadPri(uint8_t*, uint32_t, int32_t) {}
int32_t osGetThreadPri(uint8_t*, uint32_t) { return 0; }
// Ends the calling thread by exception whatever target is named, so it does not return.
void osDestroyThread(uint8_t*, uint32_t) { throw thread_terminated(); }
void check_running_queue(uint8_t*) {}
void schedule_running_thread(uint8_t*, uint32_t) {}
void run_next_thread(uint8_t*) {}
void run_next_thread_and_wait(uint8_t*) {}
void resume_thread_and_wait(uint8_t*, uint32_t) {}
void thread_queue_insert(uint8_t*, uint32_t, uint32_t) {}
uint32_t thread_queue_pop(uint8_t*, uint32_t) { return 0; }
bool thread_queue_remove(uint8_t*, uint32_t, uint32_t) { return false; }
bool thread_queue_empty(uint8_t*, uint32_t) { return true; }
uint32_t thread_queue_peek(uint8_t*, uint32_t) { return 0; }
// Never returns; each round drains the external list and sleeps 1 ms.
void idle_forever(uint8_t* rdram) {
    for (;;) wait_for_external_message(rdram);
}
uint32_t current_thread() { return 0; }
void start_cleanup_thread() {}
void join_cleanup_thread() {}

// The buffer's old contents can stay: with a valid count of 0 no slot is read before it is
// written.
void osCreateMesgQueue(uint8_t* rdram, uint32_t q, uint32_t buffer, int32_t capacity) {
    wr32(rdram, q + os_mesg_queue::receivers, 0);
    wr32(rdram, q + os_mesg_queue::senders, 0);
    wr32(rdram, q + os_mesg_queue::valid_count, 0);
    wr32(rdram, q + os_mesg_queue::first, 0);
    wr32(rdram, q + os_mesg_queue::capacity, uint32_t(capacity));
    wr32(rdram, q + os_mesg_queue::buffer, buffer);
}

// The queue is a ring: first is the oldest message's slot, and the next free one is (first +
// count) % cap. With cap 4, first 0 and count 1, a normal send writes slot 1. Returns false at
// once when the queue is full.
bool mesg_queue_insert(uint8_t* rdram, uint32_t q, uint32_t msg, bool jam, bool) {
    int32_t count = int32_t(rd32(rdram, q + os_mesg_queue::valid_count));
    int32_t cap = int32_t(rd32(rdram, q + os_mesg_queue::capacity));
    int32_t first = int32_t(rd32(rdram, q + os_mesg_queue::first));
    // Also keeps a capacity of 0 away from the modulo below.
    if (cap <= 0 || count >= cap) return false;
    uint32_t buf = rd32(rdram, q + os_mesg_queue::buffer);
    if (jam) {
        // Steps first back one slot; adding cap avoids a negative remainder. With cap 4, first 0
        // becomes 3.
        first = (first + cap - 1) % cap;
        wr32(rdram, q + os_mesg_queue::first, uint32_t(first));
        wr32(rdram, buf + 4 * uint32_t(first), msg);
    } else {
        wr32(rdram, buf + 4 * uint32_t((first + count) % cap), msg);
    }
    wr32(rdram, q + os_mesg_queue::valid_count, uint32_t(count + 1));
    return true;
}

bool mesg_queue_remove(uint8_t* rdram, uint32_t q, uint32_t addr, bool) {
    int32_t count = int32_t(rd32(rdram, q + os_mesg_queue::valid_count));
    int32_t cap = int32_t(rd32(rdram, q + os_mesg_queue::capacity));
    int32_t first = int32_t(rd32(rdram, q + os_mesg_queue::first));
    if (cap <= 0 || count <= 0) return false;
    uint32_t buf = rd32(rdram, q + os_mesg_queue::buffer);
    // An address of 0 means the caller wants the message taken but not stored.
    if (addr != 0) wr32(rdram, addr, rd32(rdram, buf + 4 * uint32_t(first)));
    wr32(rdram, q + os_mesg_queue::first, uint32_t((first + 1) % cap));
    wr32(rdram, q + os_mesg_queue::valid_count, uint32_t(count - 1));
    return true;
}

int32_t osSendMesg(uint8_t* rdram, uint32_t q, uint32_t msg, int32_t) {
    // A thread that is not a game thread leaves RDRAM alone: its message goes to the locked list.
    // The 0 says that the list took it, not that the queue had room.
    if (!is_game_thread()) {
        enqueue_external_message(q, msg, false, false);
        return 0;
    }
    // Drained first, so external messages that came earlier go in ahead of this one. The blocking
    // flag is ignored: a full queue gives -1.
    dequeue_external_messages(rdram);
    return mesg_queue_insert(rdram, q, msg, false, false) ? 0 : -1;
}

int32_t osRecvMesg(uint8_t* rdram, uint32_t q, uint32_t addr, int32_t) {
    // Without this drain, a message still in the external list would be missed and the call could
    // report an empty queue.
    dequeue_external_messages(rdram);
    return mesg_queue_remove(rdram, q, addr, false) ? 0 : -1;
}

void osSetEventMesg(uint8_t*, uint32_t event, uint32_t q, uint32_t msg) {
    std::lock_guard lock(events_mutex());
    // The bound is the size of g_events; a higher event number is ignored.
    if (event < 10) g_events[event] = {q, msg};
}

void enqueue_external_message(uint32_t q, uint32_t msg, bool jam, bool) {
    std::lock_guard lock(g_ext_mutex);
    g_ext.push_back({q, msg, jam});
}

void dequeue_external_messages(uint8_t* rdram) {
    std::deque<Pending> taken;
    {
        std::lock_guard lock(g_ext_mutex);
        // Swapping the list out keeps the lock short: other threads can go on queueing while the
        // messages are inserted.
        taken.swap(g_ext);
    }
    // Inserted in arrival order, so of two jammed messages for one queue the later ends up in
    // front.
    for (const Pending& p : taken) mesg_queue_insert(rdram, p.mq, p.msg, p.jam, false);
}

// Returns after one drain and a sleep of 1 ms, whether or not a message came. One that arrives
// during the sleep stays listed until the next drain.
void wait_for_external_message(uint8_t* rdram) {
    dequeue_external_messages(rdram);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::mutex& events_mutex() {
    // Allocated and never freed, so it can still be locked during static destruction.
    static auto* m = new std::mutex;
    return *m;
}
// Only these four events are looked up; for another one the registration is not returned, even if
// osSetEventMesg stored it.
EventMesg event_mesg(uint32_t event) {
    return (event == OS_EVENT_SP || event == OS_EVENT_SI || event == OS_EVENT_AI || event == OS_EVENT_DP)
               ? g_events[event]
               : EventMesg{};
}
void post_event(uint32_t event, bool requeue) {
    EventMesg e = event_mesg(event);
    // Queue 0 means that nothing is registered for the event, so nothing is posted.
    if (e.queue != 0) enqueue_external_message(e.queue, e.message, false, requeue);
}
void note_vi_send(uint32_t, int64_t) {}
void note_ai_send(uint32_t, int64_t) {}
DeliveryStats take_delivery_stats() { return {}; }
void count_vi_swap() {}
void report_health() {}

std::chrono::steady_clock::time_point get_start_time() { return g_start; }
void time_since_start(int64_t& ns) {
    ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start).count();
}
// Counts from the steady clock's own epoch, not from g_start, so its values don't compare with
// time_since_start.
int64_t steady_time_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
uint64_t osGetCount() {
    int64_t ns;
    time_since_start(ns);
    // 46.875 ticks per microsecond: one second is 1,000,000 us * 46875 / 1000 = 46,875,000 ticks.
    // Multiplying before dividing keeps the fraction of the rate; the result is cut to a whole
    // tick, so 1 us gives 46.
    return uint64_t(ns / 1000) * 46875 / 1000;
}
uint64_t osGetTime() { return osGetCount(); }
void sleep_milliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void sleep_until(std::chrono::steady_clock::time_point t) { std::this_thread::sleep_until(t); }
void start_timer_thread(uint8_t*) {}
void post_timer_action(uint32_t, uint64_t) {}

} // namespace n64os
