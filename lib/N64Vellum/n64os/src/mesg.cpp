// Message queues in RDRAM, served on the running game thread; the external queue through which
// every other host thread reaches them; the event table; delivery statistics and the health log.
#include "n64os/mesg.hpp"

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "n64os/runtime.hpp"
#include "n64os/threads.hpp"
#include "n64os/time.hpp"
#include "os_rdram.hpp"
#include "platform/platform.hpp"
#include "runtime_internal.hpp"
#include "threads_internal.hpp"

namespace n64os {

namespace {

using osmem::load_s32;
using osmem::load_u32;
using osmem::store_u32;

// A message kept because its queue was full is dropped once it is this old.
constexpr int64_t kRequeueLimitMs = 1001;

// Never destroyed: a game thread still blocked on it at exit outlives static destruction.
moodycamel::BlockingConcurrentQueue<QueuedMessage>& external_queue() {
    static auto* q = new moodycamel::BlockingConcurrentQueue<QueuedMessage>(192);
    return *q;
}

// One producer per posting thread, handed on in order when the thread ends.
void post(const QueuedMessage& m) {
    thread_local moodycamel::ProducerToken token(external_queue());
    external_queue().enqueue(token, m);
}

struct TallySlot {
    std::atomic<uint64_t> key{0}; // queue << 32 | message; 0 = free
    std::atomic<uint32_t> count{0};
};
TallySlot g_delivered_tally[8];
TallySlot g_requeue_tally[4];

std::atomic<uint32_t> g_vi_queue{0}, g_ai_queue{0};
std::atomic<int64_t> g_vi_send_ms{0}, g_ai_send_ms{0};
std::atomic<int32_t> g_vi_delivered{0}, g_vi_dropped{0}, g_ai_delivered{0}, g_ai_dropped{0};
std::atomic<int64_t> g_vi_max_latency{0}, g_ai_max_latency{0};
std::atomic<int32_t> g_delivered_total{0}, g_requeued_total{0}, g_dropped_total{0}, g_swaps{0};

// Trace counters (game threads only, one at a time).
std::atomic<int32_t> g_recv_traces{0}, g_frame_traces{0};

EventMesg g_events[10];

bool block_log_on() {
    static const bool on = platform::env_defined("HSK_BLOCK_LOG");
    return on;
}

void tally(TallySlot* slots, size_t count, const QueuedMessage& m) {
    const uint64_t key = (uint64_t(m.mq) << 32) | m.msg;
    for (size_t i = 0; i < count; ++i) {
        uint64_t k = slots[i].key.load(std::memory_order_relaxed);
        if (k == 0) {
            slots[i].key.store(key, std::memory_order_relaxed);
            k = key;
        }
        if (k == key) {
            slots[i].count.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
}

void raise_to(std::atomic<int64_t>& max, int64_t v) {
    int64_t cur = max.load(std::memory_order_relaxed);
    while (v > cur && !max.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {}
}

// Ring index for any stored value, even one the game left out of range.
// The indices a queue in order produces are at most one turn past the end: those skip the division.
int32_t ring_slot(int64_t index, int32_t capacity) {
    if (index >= 0 && index < capacity) return int32_t(index);
    if (index >= capacity && index - capacity < capacity) return int32_t(index - capacity);
    return int32_t(((index % capacity) + capacity) % capacity);
}

struct Ring {
    int32_t valid, first, capacity;
    uint32_t buffer;
};
Ring read_ring(uint8_t* rdram, uint32_t q) {
    return {load_s32(rdram, q + os_mesg_queue::valid_count), load_s32(rdram, q + os_mesg_queue::first),
            load_s32(rdram, q + os_mesg_queue::capacity), load_u32(rdram, q + os_mesg_queue::buffer)};
}
// A queue without room (capacity 0 or less) is always full and always empty.
bool ring_full(const Ring& r) { return r.capacity <= 0 || r.valid >= r.capacity; }
bool ring_empty(const Ring& r) { return r.capacity <= 0 || r.valid <= 0; }
// The slot's word; a queue without room has none.
uint32_t ring_address(const Ring& r, int64_t index) {
    return r.capacity <= 0 ? 0 : r.buffer + 4 * uint32_t(ring_slot(index, r.capacity));
}

void print_block(uint8_t* rdram, const char* what, uint32_t q) {
    const uint32_t self = current_thread();
    const int32_t id = self ? load_s32(rdram, self + os_thread::id) : -1;
    std::fprintf(stderr, "[ruxo][block] id=%d self=0x%08X %s mq=0x%08X\n", id, self, what, q);
}

// Messages kept because their queue was full, oldest first. The next drain tries them before
// anything posted after them: a slot that frees goes to the message that has waited for it. Put
// back at the external queue's end, a completion (SP, DP) would compete for each freed slot with
// the retraces posted meanwhile, 60 a second from another thread, which the queue hands out first
// as often as not; on a machine too busy for the game's scheduler to keep up with them it lost
// every slot for a second and was dropped, and the game waited for it for ever. Drains run on the
// one game thread that runs; the lock is for the fixtures' reset from another thread.
struct KeptMessages {
    std::mutex mutex;
    std::vector<QueuedMessage> list;
    std::atomic<bool> any{false};
};
KeptMessages& kept_messages() {
    static auto* k = new KeptMessages;
    return *k;
}

// The kept messages taken out for a drain, in order (none when none wait).
void take_kept(std::vector<QueuedMessage>& into) {
    KeptMessages& k = kept_messages();
    if (!k.any.load(std::memory_order_acquire)) return;
    std::lock_guard lock(k.mutex);
    into.insert(into.end(), k.list.begin(), k.list.end());
    k.list.clear();
    k.any.store(false, std::memory_order_release);
}

void repost(std::vector<QueuedMessage>& kept) {
    if (kept.empty()) return;
    g_requeued_total.fetch_add(int32_t(kept.size()), std::memory_order_relaxed);
    KeptMessages& k = kept_messages();
    std::lock_guard lock(k.mutex);
    k.list.insert(k.list.begin(), kept.begin(), kept.end());
    k.any.store(true, std::memory_order_release);
    kept.clear();
}

void print_recv_frames() {
    void* frames[24];
    const int n = backtrace(frames, 24);
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&print_recv_frames), &info);
    const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    std::fprintf(stderr, "[hsk][recv#0] base=%p frames:", info.dli_fbase);
    for (int i = 0; i < n; ++i)
        std::fprintf(stderr, " +0x%llX", (unsigned long long)(reinterpret_cast<uintptr_t>(frames[i]) - base));
    std::fprintf(stderr, "\n");
}

thread_local std::vector<QueuedMessage> t_kept, t_waiting;

} // namespace

// ---- queues in RDRAM ----

void osCreateMesgQueue(uint8_t* rdram, uint32_t q, uint32_t buffer, int32_t capacity) {
    end_thread_if_exiting();
    if (buffer >= 0x80080000u && buffer <= 0x80083FFFu)
        std::fprintf(stderr,
                     "[ruxo][mq] osCreateMesgQueue mq=0x%08X BUFFER=0x%08X count=%d (in thread-6 TCB/stack region!)\n",
                     q, buffer, capacity);
    store_u32(rdram, q + os_mesg_queue::receivers, 0);
    store_u32(rdram, q + os_mesg_queue::senders, 0);
    store_u32(rdram, q + os_mesg_queue::valid_count, 0);
    store_u32(rdram, q + os_mesg_queue::first, 0);
    store_u32(rdram, q + os_mesg_queue::capacity, uint32_t(capacity));
    store_u32(rdram, q + os_mesg_queue::buffer, buffer);
}

bool mesg_queue_insert(uint8_t* rdram, uint32_t q, uint32_t message, bool jam, bool block) {
    Ring r = read_ring(rdram, q);
    while (block && ring_full(r)) {
        if (block_log_on()) print_block(rdram, "SEND", q);
        if (current_thread() != 0) thread_queue_insert(rdram, q + os_mesg_queue::senders, current_thread());
        fetch_on_waking(ring_address(r, r.first));
        run_next_thread_and_wait(rdram);
        r = read_ring(rdram, q);
    }
    const uint32_t vi_queue = g_vi_queue.load(std::memory_order_relaxed);
    const uint32_t ai_queue = g_ai_queue.load(std::memory_order_relaxed);
    if (ring_full(r)) {
        if (q == ai_queue) g_ai_dropped.fetch_add(1, std::memory_order_relaxed);
        if (q == vi_queue) g_vi_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (q == ai_queue) {
        g_ai_delivered.fetch_add(1, std::memory_order_relaxed);
        raise_to(g_ai_max_latency, steady_time_ms() - g_ai_send_ms.load(std::memory_order_relaxed));
    }
    if (q == vi_queue) {
        g_vi_delivered.fetch_add(1, std::memory_order_relaxed);
        raise_to(g_vi_max_latency, steady_time_ms() - g_vi_send_ms.load(std::memory_order_relaxed));
    }
    const int32_t valid = r.valid < 0 ? 0 : r.valid;
    if (jam) {
        const int32_t first = ring_slot(int64_t(r.first) + r.capacity - 1, r.capacity);
        store_u32(rdram, q + os_mesg_queue::first, uint32_t(first));
        store_u32(rdram, r.buffer + 4 * uint32_t(first), message);
    } else {
        store_u32(rdram, r.buffer + 4 * uint32_t(ring_slot(int64_t(r.first) + valid, r.capacity)), message);
    }
    store_u32(rdram, q + os_mesg_queue::valid_count, uint32_t(valid + 1));
    if (!thread_queue_empty(rdram, q + os_mesg_queue::receivers))
        schedule_running_thread(rdram, thread_queue_pop(rdram, q + os_mesg_queue::receivers));
    return true;
}

bool mesg_queue_remove(uint8_t* rdram, uint32_t q, uint32_t message_address, bool block) {
    Ring r = read_ring(rdram, q);
    while (block && ring_empty(r)) {
        if (block_log_on()) print_block(rdram, "RECV", q);
        if (current_thread() != 0) thread_queue_insert(rdram, q + os_mesg_queue::receivers, current_thread());
        fetch_on_waking(ring_address(r, r.first));
        run_next_thread_and_wait(rdram);
        r = read_ring(rdram, q);
    }
    if (ring_empty(r)) return false;
    const int32_t first = ring_slot(r.first, r.capacity);
    if (message_address != 0) store_u32(rdram, message_address, load_u32(rdram, r.buffer + 4 * uint32_t(first)));
    store_u32(rdram, q + os_mesg_queue::first, uint32_t(ring_slot(int64_t(first) + 1, r.capacity)));
    store_u32(rdram, q + os_mesg_queue::valid_count, uint32_t(r.valid - 1));
    if (!thread_queue_empty(rdram, q + os_mesg_queue::senders))
        schedule_running_thread(rdram, thread_queue_pop(rdram, q + os_mesg_queue::senders));
    return true;
}

int32_t osSendMesg(uint8_t* rdram, uint32_t q, uint32_t message, int32_t flags) {
    if (!is_game_thread()) {
        // Host threads never touch RDRAM queues; a game thread delivers this later.
        enqueue_external_message(q, message, false, false);
        return 0;
    }
    end_thread_if_exiting();
    const uint32_t buffer = load_u32(rdram, q + os_mesg_queue::buffer);
    auto traced = [](uint32_t a) { return a >= 0x80083800u && a <= 0x800839FFu; };
    if (traced(q) || traced(buffer))
        std::fprintf(stderr, "[ruxo][send] mq=0x%08X buf=0x%08X valid=%d msg=0x%08X sender=0x%08X game=%d\n", q, buffer,
                     load_s32(rdram, q + os_mesg_queue::valid_count), message, current_thread(), 1);
    dequeue_external_messages(rdram);
    if (q == 0x80040FC0u && g_frame_traces.load(std::memory_order_relaxed) < 80) {
        const int32_t n = g_frame_traces.fetch_add(1, std::memory_order_relaxed) + 1;
        std::fprintf(stderr, "[hsk][frame#%d] presentptr=0x%08X\n", n, load_u32(rdram, 0x80040FFCu));
    }
    const bool ok = mesg_queue_insert(rdram, q, message, false, flags == OS_MESG_BLOCK);
    check_running_queue(rdram);
    return ok ? 0 : -1;
}

int32_t osRecvMesg(uint8_t* rdram, uint32_t q, uint32_t message_address, int32_t flags) {
    end_thread_if_exiting();
    dequeue_external_messages(rdram);
    int32_t trace = -1;
    if (g_recv_traces.load(std::memory_order_relaxed) < 80) {
        trace = g_recv_traces.fetch_add(1, std::memory_order_relaxed);
        std::fprintf(stderr, "[hsk][recv#%d] mq=0x%X block=%d validCount=%d\n", trace, q,
                     flags == OS_MESG_BLOCK ? 1 : 0, load_s32(rdram, q + os_mesg_queue::valid_count));
        if (trace == 0 && flags == OS_MESG_BLOCK) print_recv_frames();
    }
    const bool ok = mesg_queue_remove(rdram, q, message_address, flags == OS_MESG_BLOCK);
    check_running_queue(rdram);
    if (trace >= 0) std::fprintf(stderr, "[hsk][recv#%d] -> %s\n", trace, ok ? "got msg" : "empty");
    return ok ? 0 : -1;
}

// ---- external messages ----

void enqueue_external_message(uint32_t q, uint32_t message, bool jam, bool requeue) {
    // When the queue cannot grow the message is lost, as a full queue would lose it.
    post(QueuedMessage{q, message, jam, requeue, steady_time_ms()});
}

void wake_external_waiter() { post(QueuedMessage{}); }

void discard_external_messages() {
    QueuedMessage m;
    while (external_queue().try_dequeue(m)) {}
    std::vector<QueuedMessage>& waiting = t_waiting;
    take_kept(waiting);
    waiting.clear();
}

void dequeue_external_messages(uint8_t* rdram) {
    auto& q = external_queue();
    std::vector<QueuedMessage>& waiting = t_waiting;
    waiting.clear();
    take_kept(waiting);
    QueuedMessage m;
    const bool fresh = q.try_dequeue(m);
    if (waiting.empty() && !fresh) return;
    const int64_t now = steady_time_ms();
    std::vector<QueuedMessage> kept;
    auto deliver = [&](const QueuedMessage& m) {
        if (m.mq == 0) return; // a wake-up, not a message
        if (mesg_queue_insert(rdram, m.mq, m.msg, m.jam, false) || !m.requeue) {
            g_delivered_total.fetch_add(1, std::memory_order_relaxed);
            tally(g_delivered_tally, 8, m);
        } else if (m.time <= now - kRequeueLimitMs) {
            g_dropped_total.fetch_add(1, std::memory_order_relaxed);
        } else {
            kept.push_back(m);
            tally(g_requeue_tally, 4, m);
        }
    };
    for (const QueuedMessage& k : waiting) deliver(k);
    waiting.clear();
    if (fresh) do
            deliver(m);
        while (q.try_dequeue(m));
    repost(kept);
}

void wait_for_external_message(uint8_t* rdram) {
    auto& q = external_queue();
    std::vector<QueuedMessage>& kept = t_kept;
    kept.clear();
    std::vector<QueuedMessage>& waiting = t_waiting;
    waiting.clear();
    QueuedMessage m;
    leave_game_code();
    // Kept messages wait for a slot, which only a game thread frees: with some kept, a message
    // is not waited for (the caller sleeps a moment below when none could be delivered).
    take_kept(waiting);
    const bool fresh = waiting.empty() ? (q.wait_dequeue(m), true) : q.try_dequeue(m);
    enter_game_code();
    if (must_stop()) {
        if (fresh && m.mq != 0) post(m); // not ours to deliver any more
        repost(waiting);
        end_thread_if_exiting();
    }
    const int64_t now = steady_time_ms();
    bool delivered = false;
    auto deliver = [&](const QueuedMessage& m) {
        if (m.mq == 0) return;
        if (mesg_queue_insert(rdram, m.mq, m.msg, m.jam, false)) {
            tally(g_delivered_tally, 8, m);
            delivered = true;
        } else if (m.requeue && m.time > now - kRequeueLimitMs) {
            kept.push_back(m);
            tally(g_requeue_tally, 4, m);
        } else if (m.requeue) {
            g_dropped_total.fetch_add(1, std::memory_order_relaxed);
        }
    };
    for (const QueuedMessage& k : waiting) deliver(k);
    waiting.clear();
    if (fresh) do
            deliver(m);
        while (q.try_dequeue(m));
    const bool only_kept = !delivered && !kept.empty();
    repost(kept);
    if (only_kept) sleep_milliseconds(1); // do not poll a full queue in a tight loop
}

// ---- events ----

std::mutex& events_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

void osSetEventMesg(uint8_t*, uint32_t event, uint32_t q, uint32_t message) {
    end_thread_if_exiting();
    std::lock_guard lock(events_mutex());
    std::fprintf(stderr, "[hsk][osSetEventMesg] event=%d mq=0x%X msg=0x%X\n", int(event), q, message);
    if (event == OS_EVENT_SP || event == OS_EVENT_SI || event == OS_EVENT_AI || event == OS_EVENT_DP)
        g_events[event] = {q, message};
}

EventMesg event_mesg(uint32_t event) {
    return (event == OS_EVENT_SP || event == OS_EVENT_SI || event == OS_EVENT_AI || event == OS_EVENT_DP)
               ? g_events[event]
               : EventMesg{};
}

void post_event(uint32_t event, bool requeue) {
    const EventMesg e = event_mesg(event);
    if (e.queue != 0) enqueue_external_message(e.queue, e.message, false, requeue);
}

// ---- statistics ----

void note_vi_send(uint32_t q, int64_t time_ms) {
    g_vi_send_ms.store(time_ms, std::memory_order_relaxed);
    g_vi_queue.store(q, std::memory_order_relaxed);
}

void note_ai_send(uint32_t q, int64_t time_ms) {
    g_ai_send_ms.store(time_ms, std::memory_order_relaxed);
    g_ai_queue.store(q, std::memory_order_relaxed);
}

DeliveryStats take_delivery_stats() {
    DeliveryStats s;
    s.vi_delivered = g_vi_delivered.exchange(0);
    s.vi_dropped = g_vi_dropped.exchange(0);
    s.vi_max_latency_ms = g_vi_max_latency.exchange(0);
    s.ai_delivered = g_ai_delivered.exchange(0);
    s.ai_dropped = g_ai_dropped.exchange(0);
    s.ai_max_latency_ms = g_ai_max_latency.exchange(0);
    return s;
}

void count_vi_swap() { g_swaps.fetch_add(1, std::memory_order_relaxed); }

void report_health() {
    static const bool on = platform::env_defined("HSK_HEALTH_LOG");
    if (!on) return;
    static std::atomic<int64_t> last{-1};
    const int64_t now = steady_time_ms();
    const int64_t before = last.load();
    if (before < 0) {
        last.store(now);
        return;
    }
    if (now - before < 1000) return;
    last.store(now);

    std::string suffix;
    char item[64];
    auto take = [&](TallySlot* slots, size_t count, const char* format) {
        for (size_t i = 0; i < count; ++i) {
            const uint64_t key = slots[i].key.load(std::memory_order_relaxed);
            const uint32_t n = slots[i].count.exchange(0);
            if (key == 0 || n == 0) continue;
            std::snprintf(item, sizeof item, format, unsigned(key >> 32), unsigned(key), n);
            suffix += item;
        }
    };
    take(g_requeue_tally, 4, " mq=0x%X/msg=0x%X:%u");
    take(g_delivered_tally, 8, " del[0x%X/0x%X]:%u");
    if (suffix.size() > 255) suffix.resize(255);
    std::fprintf(stderr, "[hsk][health] vis/s=%d ext=%zu rq/s=%d del/s=%d drop/s=%d%s\n", g_swaps.exchange(0),
                 external_queue().size_approx(), g_requeued_total.exchange(0), g_delivered_total.exchange(0),
                 g_dropped_total.exchange(0), suffix.c_str());
}

} // namespace n64os
