// Game threads: one host thread per created game thread, exactly one of them running game code
// at a time (the highest-priority ready one, with a starvation valve), handed over through
// per-thread semaphores. Thread queues are linked lists of the game's records in RDRAM.
#include "n64os/threads.hpp"

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hand_over.hpp"
#include "n64os/mesg.hpp"
#include "n64os/runtime.hpp"
#include "n64os/thread_end.hpp"
#include "n64os/time.hpp"
#include "os_rdram.hpp"
#include "platform/platform.hpp"
#include "runtime_internal.hpp"
#include "threads_internal.hpp"

namespace n64os {

// The game lines a game thread touches first once it runs again: its record, the thread list it
// waits in and the line its caller named (the ring slot of the message queue it blocks on).
struct WakeLines {
    uint32_t record = 0, list = 0, line = 0;
};

struct alignas(64) UltraThreadContext {
    HandOverSemaphore running; // signalled when the thread may run
    // Set while the thread may touch RDRAM; beside `running`, whose cache line moves with every
    // hand-over anyway.
    std::atomic<bool> in_game_code{false};
    // The signalling thread's own wake lines, stored just before it signals `running`: lines it
    // has just written and will wait on, which this thread is likely to touch next.
    std::atomic<uint32_t> waker_record{0}, waker_list{0}, waker_line{0};
    moodycamel::LightweightSemaphore initialized{0, 10000}; // signalled once the host thread is set up
    std::atomic<int32_t> kernel_id{0};                      // set before `initialized`
    std::thread host;
};
static_assert(sizeof(HandOverSemaphore) + 16 <= 64, "the waker's lines share the semaphore's line");

namespace {

using osmem::load_s32;
using osmem::load_u16;
using osmem::load_u32;
using osmem::store_u16;
using osmem::store_u32;

constexpr int64_t kStarvedAfterMs = 50;
constexpr int64_t kBoostMs = 20;

std::atomic<int64_t (*)()> g_valve_clock{nullptr};
int64_t valve_now_ms() {
    const auto clock = g_valve_clock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : steady_time_ms();
}

std::atomic<ThreadEntryRunner> g_entry_runner{nullptr};
std::atomic<ThreadNameCallback> g_name_callback{nullptr};

struct RegistryEntry {
    UltraThreadContext* context;
    int32_t priority;
    int32_t id;
};

// A lock for short critical sections that are almost never contended. Both locks of the
// scheduler live on one cache line with the scheduler's state, so a hand-over moves that line
// once instead of three lines.
class SmallLock {
public:
    void lock() {
        while (locked_.exchange(true, std::memory_order_acquire))
            while (locked_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};

struct alignas(64) SchedulerState {
    SmallLock registry_lock; // guards the registry
    SmallLock queued_lock;   // guards the queued times of the starvation valve
    // Touched only by the running game thread.
    uint32_t running_queue = 0;
    uint32_t boost_thread = 0;
    int64_t boost_until = 0;
    uint32_t valve_fires = 0;
    uint32_t sched_picks = 0;
    // The first threads' queued times (see QueuedTimes), on this line, which a hand-over moves anyway.
    static constexpr size_t kNearTimes = 4;
    uint32_t near_thread[kNearTimes] = {};
    uint32_t near_ms[kNearTimes] = {}; // low 32 bits of the time: differences stay exact
};
static_assert(sizeof(SchedulerState) == 64, "one cache line");
SchedulerState g_sched;
uint32_t& g_running_queue = g_sched.running_queue;
uint32_t& g_boost_thread = g_sched.boost_thread;
int64_t& g_boost_until = g_sched.boost_until;
uint32_t& g_valve_fires = g_sched.valve_fires;
uint32_t& g_sched_picks = g_sched.sched_picks;

// The objects below are never destroyed: game threads still blocked at exit wait on them.
struct Registry {
    SmallLock& mutex = g_sched.registry_lock;
    std::unordered_map<uint32_t, RegistryEntry> entries; // by os_thread address
    std::unordered_set<UltraThreadContext*> live;        // contexts whose host thread has not ended
};
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

// Bumped, under the registry's lock, after every change of its entries: a game thread's copy of
// an entry holds as long as this stays (so a hand-over checks records without the lock).
struct alignas(64) RegistryVersion {
    std::atomic<uint32_t> value{0};
};
RegistryVersion g_registry_version;
void registry_changed() { g_registry_version.value.fetch_add(1, std::memory_order_release); }

struct KnownEntry {
    uint32_t version = 0;
    uint32_t thread = 0; // 0: empty
    RegistryEntry entry{};
};
thread_local KnownEntry t_known[8];
KnownEntry& known_slot(uint32_t t) { return t_known[(t >> 4 ^ t >> 9) & 7]; }

// When each thread last entered the running queue, by thread record.
struct QueuedTimes {
    SmallLock& mutex = g_sched.queued_lock;
    std::vector<std::pair<uint32_t, uint32_t>> far; // the threads after the first few
    uint32_t* find(uint32_t t) {
        for (size_t i = 0; i < SchedulerState::kNearTimes; ++i)
            if (g_sched.near_thread[i] == t) return &g_sched.near_ms[i];
        for (auto& [thread, when] : far)
            if (thread == t) return &when;
        return nullptr;
    }
    void set(uint32_t t, int64_t now) {
        if (uint32_t* when = find(t)) {
            *when = uint32_t(now);
            return;
        }
        for (size_t i = 0; i < SchedulerState::kNearTimes; ++i)
            if (g_sched.near_thread[i] == 0) {
                g_sched.near_thread[i] = t;
                g_sched.near_ms[i] = uint32_t(now);
                return;
            }
        far.emplace_back(t, uint32_t(now));
    }
    // Milliseconds since t last entered; false when it never did.
    bool waited(uint32_t t, int64_t now, int64_t& ms) {
        const uint32_t* when = find(t);
        if (!when) return false;
        ms = int32_t(uint32_t(now) - *when);
        return true;
    }
    void clear() {
        for (size_t i = 0; i < SchedulerState::kNearTimes; ++i) g_sched.near_thread[i] = g_sched.near_ms[i] = 0;
        far.clear();
    }
};
QueuedTimes& queued_times() {
    static auto* q = new QueuedTimes;
    return *q;
}

TimedWaitQueue<UltraThreadContext*>& cleanup_queue() {
    static auto* q = new TimedWaitQueue<UltraThreadContext*>(192);
    return *q;
}
std::mutex g_cleanup_thread_mutex;
std::thread* g_cleanup_thread = nullptr;

// Bumped by reset_game_threads: threads of an older generation end at their next OS call. Read on
// every OS call, so it sits apart from anything written often.
struct alignas(64) Generation {
    std::atomic<uint32_t> value{0};
};
Generation g_generation_line;
std::atomic<uint32_t>& g_generation = g_generation_line.value;

thread_local uint32_t t_current_thread = 0;
thread_local uint32_t t_generation = 0;
thread_local UltraThreadContext* t_context = nullptr;
thread_local uint32_t t_wake_line = 0;

// Read once at start-up: they are tested on every hand-over.
const bool g_sched_log_on = platform::env_defined("HSK_SCHED_LOG");
const bool g_spray_watch_on = platform::env_defined("RUXO_SPRAYWATCH");
bool sched_log_on() { return g_sched_log_on; }
bool spray_watch_on() { return g_spray_watch_on; }
void spray_check(uint8_t* rdram, const char* site) {
    if (g_spray_watch_on) check_spray_watch(rdram, site);
}

int32_t priority_of(uint8_t* rdram, uint32_t t) { return load_s32(rdram, t + os_thread::priority); }
int32_t id_of(uint8_t* rdram, uint32_t t) { return t == 0 ? -1 : load_s32(rdram, t + os_thread::id); }
uint32_t next_of(uint8_t* rdram, uint32_t t) { return load_u32(rdram, t + os_thread::next); }
uint32_t queue_of(uint8_t* rdram, uint32_t t) { return load_u32(rdram, t + os_thread::queue); }
void set_started(uint8_t* rdram, uint32_t t) { store_u16(rdram, t + os_thread::state, 1); }

#if defined(__x86_64__)
// Fetching for a write takes the line as this core's own at once; a processor without it reads.
bool has_prefetchw() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 8)) != 0;
}
const bool g_prefetchw = has_prefetchw();
#endif

[[gnu::always_inline]] inline void fetch_line(const void* p) {
#if defined(__x86_64__)
    if (g_prefetchw)
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
    else
        __builtin_prefetch(p, 0, 3);
#else
    __builtin_prefetch(p, 1, 3);
#endif
}
[[gnu::always_inline]] inline void fetch_record(uint8_t* rdram, uint32_t t) {
    if (t == 0) return;
    fetch_line(osmem::at(rdram, t));
    fetch_line(osmem::at(rdram, t + os_thread::sp));
}
[[gnu::always_inline]] inline void fetch_list(uint8_t* rdram, uint32_t list) {
    if (list != 0 && list != kRunningQueue) fetch_line(osmem::at(rdram, list));
}
void fetch_lines(uint8_t* rdram, const WakeLines& w) {
    fetch_record(rdram, w.record);
    fetch_list(rdram, w.list);
    fetch_list(rdram, w.line);
}

// Read before the thread signals another one, while the lines are still its own.
WakeLines own_wake_lines(uint8_t* rdram, uint32_t line) {
    const uint32_t self = t_current_thread;
    return {self, self ? queue_of(rdram, self) : 0, line};
}

void signal_running(UltraThreadContext* ctx, const WakeLines& own) {
    ctx->waker_record.store(own.record, std::memory_order_relaxed);
    ctx->waker_list.store(own.list, std::memory_order_relaxed);
    ctx->waker_line.store(own.line, std::memory_order_relaxed);
    ctx->running.signal();
}

UltraThreadContext* record_context(uint8_t* rdram, uint32_t t) {
    return reinterpret_cast<UltraThreadContext*>(uintptr_t(osmem::load_host_u64(rdram, t + os_thread::context)));
}
void set_record_context(uint8_t* rdram, uint32_t t, UltraThreadContext* ctx) {
    osmem::store_host_u64(rdram, t + os_thread::context, uint64_t(reinterpret_cast<uintptr_t>(ctx)));
}

uint32_t queue_head(uint8_t* rdram, uint32_t queue) {
    return queue == kRunningQueue ? g_running_queue : load_u32(rdram, queue);
}
void set_queue_head(uint8_t* rdram, uint32_t queue, uint32_t t) {
    if (queue == kRunningQueue)
        g_running_queue = t;
    else
        store_u32(rdram, queue, t);
}

// Removes the context from the runtime's books once its host thread is about to end.
void forget_context(uint32_t thread, UltraThreadContext* ctx) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(thread);
    if (it != r.entries.end() && it->second.context == ctx) r.entries.erase(it);
    r.live.erase(ctx);
    registry_changed();
}

// A thread without a usable record waits here, touching nothing, until shutdown ends it.
[[noreturn]] void park_until_exit() {
    leave_game_code();
    wait_for_exit_request();
    throw thread_terminated();
}

int32_t threads_in_game_code() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    int32_t n = 0;
    for (UltraThreadContext* ctx : r.live) n += ctx->in_game_code.load() ? 1 : 0;
    return n;
}

std::atomic<int32_t> g_cleanup_kernel_id{0};

// The kernel ids of the game threads not yet ended and of the cleanup thread.
std::vector<int32_t> live_kernel_ids() {
    std::vector<int32_t> ids;
    if (const int32_t cleanup = g_cleanup_kernel_id.load(); cleanup != 0) ids.push_back(cleanup);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (UltraThreadContext* ctx : r.live)
        if (const int32_t id = ctx->kernel_id.load(); id != 0) ids.push_back(id);
    return ids;
}

// True when no game thread runs game code any more.
bool wait_for_game_code_to_stop(int64_t limit_ms) {
    const int64_t until = steady_time_ms() + limit_ms;
    while (threads_in_game_code() != 0 && steady_time_ms() < until) sleep_milliseconds(1);
    if (int32_t left = threads_in_game_code(); left != 0) {
        std::fprintf(stderr, "[ruxo][thread] %d game thread(s) still running game code after %lld ms\n", left,
                     (long long)limit_ms);
        return false;
    }
    return true;
}

void finish_thread(uint8_t* rdram, uint32_t thread, UltraThreadContext* ctx) {
    if (must_stop()) {
        // Shutting down: RDRAM may be going away, so the record is left as it is.
        leave_game_code();
        forget_context(thread, ctx);
    } else {
        UltraThreadContext* found = repair_thread_record(rdram, thread);
        forget_context(thread, ctx);
        if (found == ctx) {
            set_record_context(rdram, thread, nullptr);
            run_next_thread(rdram);
        }
        leave_game_code();
    }
    thread_local moodycamel::ProducerToken token(cleanup_queue());
    cleanup_queue().enqueue(token, ctx);
}

void thread_entry(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t argument, UltraThreadContext* ctx,
                  uint32_t generation) {
    const int32_t id = id_of(rdram, thread);
    std::fprintf(stderr, "[hsk][thread] id=%d entry=0x%08X pri=%d struct=0x%08X sp=0x%08X\n", id, entry,
                 priority_of(rdram, thread), thread, load_u32(rdram, thread + os_thread::sp));
    ctx->kernel_id.store(native_thread_id());
    t_current_thread = thread;
    t_generation = generation;
    t_context = ctx;
    mark_game_thread();
    ThreadNameCallback name_callback = g_name_callback.load();
    set_native_thread_name(name_callback ? name_callback(osmem::at(rdram, thread))
                                         : "Game Thread " + std::to_string(id));
    ctx->initialized.signal();

    try {
        wait_for_resumed(rdram, ctx);
        if (record_context(rdram, thread) == ctx) {
            try {
                ThreadEntryRunner runner = g_entry_runner.load();
                if (runner) runner(rdram, entry, load_u32(rdram, thread + os_thread::sp), argument);
            } catch (const thread_terminated&) {}
        }
    } catch (const thread_terminated&) {}
    finish_thread(rdram, thread, ctx);
}

// Host threads of game threads not yet joined: the cleanup thread ends, once the exit is asked
// for, when it has joined them all.
std::atomic<int32_t> g_unjoined_hosts{0};
std::atomic<bool> g_cleanup_finished{false};

void cleanup_thread_func() {
    g_cleanup_kernel_id.store(native_thread_id());
    UltraThreadContext* ctx = nullptr;
    for (;;) {
        if (cleanup_queue().wait_dequeue_timed(ctx, 10000)) {
            if (ctx->host.joinable()) ctx->host.join();
            delete ctx;
            g_unjoined_hosts.fetch_sub(1);
            continue;
        }
        if (exit_requested() && g_unjoined_hosts.load() == 0) break;
    }
    g_cleanup_finished.store(true);
    g_cleanup_finished.notify_all();
}

struct SprayWatch {
    static constexpr uint32_t kWindowA = 0x800807C0, kWindowB = 0x80083900, kWords = 40;
    uint32_t a[kWords] = {}, b[kWords] = {};
    bool a_taken = false, b_taken = false;

    static void snapshot(uint8_t* rdram, uint32_t base, uint32_t* out) {
        for (uint32_t i = 0; i < kWords; ++i) out[i] = load_u32(rdram, base + 4 * i);
    }
};
SprayWatch g_spray;

} // namespace

// ---- thread-local accessors and the stop rule ----

uint32_t current_thread() { return t_current_thread; }
void fetch_on_waking(uint32_t vram) { t_wake_line = vram; }

void set_thread_entry_runner(ThreadEntryRunner runner) { g_entry_runner.store(runner); }
void set_thread_name_callback(ThreadNameCallback callback) { g_name_callback.store(callback); }

void enter_game_code() {
    // Sequentially consistent: either this thread then sees the exit flag, or shutdown sees it here.
    if (t_context) t_context->in_game_code.store(true);
}

void leave_game_code() {
    if (t_context) t_context->in_game_code.store(false, std::memory_order_release);
}

namespace {
// Asked several times a hand-over: inlined there.
[[gnu::always_inline]] inline bool stop_now() {
    // A created game thread (the common caller) is a game thread by its context alone.
    if (!t_context && !is_game_thread()) return false;
    if (exit_requested()) return true;
    return t_current_thread != 0 && t_generation != g_generation.load();
}
} // namespace

bool must_stop() { return stop_now(); }

void end_thread_if_exiting() {
    if (!stop_now()) return;
    leave_game_code();
    throw thread_terminated();
}

// ---- thread queues ----

void thread_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t t) {
    // Linking a thread twice into one list would make it a loop.
    if (queue_of(rdram, t) == queue) thread_queue_remove(rdram, queue, t);
    const int32_t priority = priority_of(rdram, t);
    uint32_t prev = 0;
    uint32_t e = queue_head(rdram, queue);
    while (e != 0 && priority_of(rdram, e) > priority) {
        prev = e;
        e = next_of(rdram, e);
    }
    store_u32(rdram, t + os_thread::next, e);
    if (prev == 0)
        set_queue_head(rdram, queue, t);
    else
        store_u32(rdram, prev + os_thread::next, t);
    store_u32(rdram, t + os_thread::queue, queue);
    if (queue == kRunningQueue) {
        const int64_t now = valve_now_ms();
        auto& qt = queued_times();
        std::lock_guard lock(qt.mutex);
        qt.set(t, now);
    }
}

uint32_t thread_queue_pop(uint8_t* rdram, uint32_t queue) {
    const uint32_t t = queue_head(rdram, queue);
    set_queue_head(rdram, queue, next_of(rdram, t));
    store_u32(rdram, t + os_thread::queue, 0);
    return t;
}

bool thread_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t t) {
    if (queue == 0) return false;
    uint32_t prev = 0;
    for (uint32_t e = queue_head(rdram, queue); e != 0; prev = e, e = next_of(rdram, e)) {
        if (e != t) continue;
        if (prev == 0)
            set_queue_head(rdram, queue, next_of(rdram, e));
        else
            store_u32(rdram, prev + os_thread::next, next_of(rdram, e));
        store_u32(rdram, t + os_thread::queue, 0);
        return true;
    }
    return false;
}

bool thread_queue_empty(uint8_t* rdram, uint32_t queue) { return queue_head(rdram, queue) == 0; }
uint32_t thread_queue_peek(uint8_t* rdram, uint32_t queue) { return queue_head(rdram, queue); }

// ---- registry ----

namespace {
[[gnu::noinline]] UltraThreadContext* repair_thread_record_locked(uint8_t* rdram, uint32_t t, KnownEntry& known) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    UltraThreadContext* read_ctx = record_context(rdram, t);
    auto it = r.entries.find(t);
    if (it == r.entries.end()) return r.live.count(read_ctx) != 0 ? read_ctx : nullptr;
    const RegistryEntry& e = it->second;
    known = {g_registry_version.value.load(std::memory_order_relaxed), t, e};
    const int32_t read_pri = priority_of(rdram, t);
    const int32_t read_id = id_of(rdram, t);
    if (read_ctx == e.context && read_pri == e.priority && read_id == e.id) return e.context;
    std::fprintf(stderr,
                 "[ruxo][thread] repaired clobbered TCB for struct 0x%08X (read id=%d pri=%d ctx=%p; restoring id=%d "
                 "pri=%d)\n",
                 t, read_id, read_pri, static_cast<void*>(read_ctx), e.id, e.priority);
    set_record_context(rdram, t, e.context);
    store_u32(rdram, t + os_thread::priority, uint32_t(e.priority));
    store_u32(rdram, t + os_thread::id, uint32_t(e.id));
    return e.context;
}

// The scheduler asks this several times a hand-over: the common case, a record as the registry
// has it, is checked here without a call.
[[gnu::always_inline]] inline UltraThreadContext* checked_record(uint8_t* rdram, uint32_t t) {
    if (t == 0) return nullptr; // the boot thread has no record
    KnownEntry& known = known_slot(t);
    if (known.thread == t && known.version == g_registry_version.value.load(std::memory_order_acquire) &&
        record_context(rdram, t) == known.entry.context && priority_of(rdram, t) == known.entry.priority &&
        id_of(rdram, t) == known.entry.id)
        return known.entry.context;
    return repair_thread_record_locked(rdram, t, known);
}
} // namespace

UltraThreadContext* repair_thread_record(uint8_t* rdram, uint32_t t) { return checked_record(rdram, t); }

void dump_thread_record(uint8_t* rdram, uint32_t t) {
    if (t == 0) return;
    std::fprintf(stderr, "[ruxo][thread] struct @0x%08X:", t);
    for (uint32_t i = 0; i < 16; ++i) std::fprintf(stderr, " %08X", load_u32(rdram, t + 4 * i));
    std::fprintf(stderr, "\n");
}

void check_spray_watch(uint8_t* rdram, const char* site) {
    if (!spray_watch_on()) return;
    SprayWatch& w = g_spray;
    const uint32_t self = t_current_thread;
    if (!w.a_taken) {
        SprayWatch::snapshot(rdram, SprayWatch::kWindowA, w.a);
        w.a_taken = true;
        return;
    }
    if (self == 0x800807F0) {
        SprayWatch::snapshot(rdram, SprayWatch::kWindowA, w.a);
        return;
    }
    const int32_t self_id = id_of(rdram, self);
    int printed = 0;
    for (uint32_t i = 0; i < SprayWatch::kWords && printed < 8; ++i) {
        const uint32_t addr = SprayWatch::kWindowA + 4 * i;
        const uint32_t now = load_u32(rdram, addr);
        if (now == w.a[i]) continue;
        std::fprintf(stderr, "[ruxo][spray] 0x%08X: %08X -> %08X (by struct=0x%08X id=%d at %s)\n", addr, w.a[i], now,
                     self, self_id, site);
        ++printed;
    }
    if (printed) SprayWatch::snapshot(rdram, SprayWatch::kWindowA, w.a);
    if (!w.b_taken) {
        SprayWatch::snapshot(rdram, SprayWatch::kWindowB, w.b);
        w.b_taken = true;
        return;
    }
    for (uint32_t i = 0; i < SprayWatch::kWords; ++i) {
        const uint32_t addr = SprayWatch::kWindowB + 4 * i;
        const uint32_t now = load_u32(rdram, addr);
        if (now != w.b[i] && (now == 1 || w.b[i] == 1))
            std::fprintf(stderr, "[ruxo][frame] 0x%08X: %08X -> %08X (by struct=0x%08X id=%d at %s)\n", addr, w.b[i],
                         now, self, self_id, site);
    }
    SprayWatch::snapshot(rdram, SprayWatch::kWindowB, w.b);
}

// ---- the scheduler ----

namespace {
// Once resumed, the thread fetches the lines it and its waker name at once: they then come over
// together, not one by one as the thread reaches them.
void wait_to_run(uint8_t* rdram, UltraThreadContext* context, const WakeLines& own) {
    leave_game_code();
    context->running.wait();
    fetch_line(&g_sched);
    fetch_lines(rdram, own);
    fetch_lines(rdram, {context->waker_record.load(std::memory_order_relaxed),
                        context->waker_list.load(std::memory_order_relaxed),
                        context->waker_line.load(std::memory_order_relaxed)});
    enter_game_code();
    end_thread_if_exiting();
    if (checked_record(rdram, t_current_thread) != context) osDestroyThread(rdram, 0);
}
} // namespace

void wait_for_resumed(uint8_t* rdram, UltraThreadContext* context) {
    // The caller may not be running (a new thread's first wait): its record is not read here.
    wait_to_run(rdram, context, {t_current_thread, 0, 0});
}

void schedule_running_thread(uint8_t* rdram, uint32_t t) {
    spray_check(rdram, "sched");
    checked_record(rdram, t);
    thread_queue_insert(rdram, kRunningQueue, t);
    set_started(rdram, t);
}

void set_valve_clock(int64_t (*now_ms)()) { g_valve_clock.store(now_ms); }

void check_running_queue(uint8_t* rdram) {
    end_thread_if_exiting();
    const uint32_t cur = t_current_thread;
    if (cur == 0) return; // the boot thread is not in any queue
    if (cur == g_boost_thread && valve_now_ms() < g_boost_until) return;
    if (g_running_queue == 0) return;
    const uint32_t head = g_running_queue;
    spray_check(rdram, "sched");
    checked_record(rdram, head);
    checked_record(rdram, cur);
    if (priority_of(rdram, head) <= priority_of(rdram, cur)) return;
    thread_queue_pop(rdram, kRunningQueue);
    spray_check(rdram, "sched");
    checked_record(rdram, cur);
    thread_queue_insert(rdram, kRunningQueue, cur);
    set_started(rdram, cur);
    resume_thread_and_wait(rdram, head);
}

namespace {
void pick_and_run(uint8_t* rdram, const WakeLines& own) {
    spray_check(rdram, "pop");
    if (sched_log_on() && g_sched_picks++ % 512 == 0) {
        std::fprintf(stderr, "[ruxo][sched] self=0x%08X queue:", t_current_thread);
        int n = 0;
        for (uint32_t e = g_running_queue; e != 0 && n < 16; e = next_of(rdram, e), ++n)
            std::fprintf(stderr, " id=%d pri=%d @0x%08X", id_of(rdram, e), priority_of(rdram, e), e);
        std::fprintf(stderr, "\n");
    }
    for (;;) {
        if (g_running_queue == 0) throw std::runtime_error("No threads left to run!\n");
        const int64_t now = valve_now_ms();
        const uint32_t head = g_running_queue;
        uint32_t chosen = 0;
        {
            auto& qt = queued_times();
            std::lock_guard lock(qt.mutex);
            auto waited = [&](uint32_t t, int64_t& ms) { return qt.waited(t, now, ms) && ms > kStarvedAfterMs; };
            int64_t ms = 0;
            if (priority_of(rdram, head) != 0 && waited(head, ms)) {
                chosen = thread_queue_pop(rdram, kRunningQueue);
                g_boost_thread = chosen;
                g_boost_until = now + kBoostMs;
                std::fprintf(stderr,
                             "[ruxo][sched] STARVATION valve (HEAD): thread id=%d pri=%d @0x%08X queued %lld ms "
                             "unpopped; boosting %lld ms\n",
                             id_of(rdram, chosen), priority_of(rdram, chosen), chosen, (long long)ms,
                             (long long)kBoostMs);
            } else {
                for (uint32_t prev = head, e = next_of(rdram, head); e != 0; prev = e, e = next_of(rdram, e)) {
                    if (priority_of(rdram, e) <= 0 || !waited(e, ms)) continue;
                    store_u32(rdram, prev + os_thread::next, next_of(rdram, e));
                    store_u32(rdram, e + os_thread::queue, 0);
                    g_boost_thread = e;
                    g_boost_until = now + kBoostMs;
                    if (g_valve_fires++ % 32 == 0)
                        std::fprintf(stderr,
                                     "[ruxo][sched] STARVATION valve (fire %u): running thread id=%d pri=%d @0x%08X "
                                     "(queued %lld ms behind higher-priority loop; boosting %lld ms)\n",
                                     g_valve_fires, id_of(rdram, e), priority_of(rdram, e), e, (long long)ms,
                                     (long long)kBoostMs);
                    chosen = e;
                    break;
                }
                if (chosen == 0) chosen = thread_queue_pop(rdram, kRunningQueue);
            }
        }
        if (UltraThreadContext* ctx = checked_record(rdram, chosen)) {
            signal_running(ctx, own);
            return;
        }
        std::fprintf(stderr,
                     "[ruxo][thread] queued thread id=%d (0x%08X) has NULL context and no host record — dropping\n",
                     id_of(rdram, chosen), chosen);
    }
}
} // namespace

void run_next_thread(uint8_t* rdram) { pick_and_run(rdram, own_wake_lines(rdram, 0)); }

void run_next_thread_and_wait(uint8_t* rdram) {
    const uint32_t self = t_current_thread;
    const WakeLines lines = own_wake_lines(rdram, std::exchange(t_wake_line, 0));
    if (UltraThreadContext* own = checked_record(rdram, self)) {
        pick_and_run(rdram, lines);
        wait_to_run(rdram, own, lines);
        return;
    }
    std::fprintf(stderr,
                 "[ruxo][thread] yielding thread id=%d self=0x%08X has NULL context and no host record — parking "
                 "forever\n",
                 id_of(rdram, self), self);
    dump_thread_record(rdram, self);
    pick_and_run(rdram, lines);
    park_until_exit();
}

void resume_thread_and_wait(uint8_t* rdram, uint32_t t) {
    const uint32_t self = t_current_thread;
    UltraThreadContext* own = checked_record(rdram, self);
    UltraThreadContext* other = checked_record(rdram, t);
    const WakeLines lines = own_wake_lines(rdram, 0);
    if (other)
        signal_running(other, lines);
    else
        std::fprintf(stderr, "[ruxo][thread] resume of destroyed thread id=%d — skipped\n", id_of(rdram, t));
    if (own) {
        wait_to_run(rdram, own, lines);
        return;
    }
    std::fprintf(stderr,
                 "[ruxo][thread] resuming-and-waiting thread id=%d self=0x%08X has NULL context and no host record — "
                 "parking forever\n",
                 id_of(rdram, self), self);
    dump_thread_record(rdram, self);
    park_until_exit();
}

// ---- the game's thread calls ----

void osCreateThread(uint8_t* rdram, uint32_t t, int32_t id, uint32_t entry, uint32_t argument, uint32_t sp,
                    int32_t priority) {
    end_thread_if_exiting();
    if (record_context(rdram, t) != nullptr)
        std::fprintf(stderr,
                     "[ruxo][thread] osCreateThread REUSING struct 0x%08X (old id=%d, ctx alive) for new id=%d "
                     "entry=0x%08X\n",
                     t, id_of(rdram, t), id, entry);
    store_u32(rdram, t + os_thread::next, 0);
    store_u32(rdram, t + os_thread::queue, 0);
    store_u32(rdram, t + os_thread::priority, uint32_t(priority));
    store_u32(rdram, t + os_thread::id, uint32_t(id));
    store_u16(rdram, t + os_thread::state, 0);
    store_u32(rdram, t + os_thread::sp, sp - 16);

    auto* ctx = new UltraThreadContext;
    g_unjoined_hosts.fetch_add(1);
    try {
        ctx->host = std::thread(thread_entry, rdram, t, entry, argument, ctx, g_generation.load());
    } catch (...) {
        g_unjoined_hosts.fetch_sub(1);
        delete ctx;
        throw;
    }
    set_record_context(rdram, t, ctx);
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.entries[t] = {ctx, priority, id};
        r.live.insert(ctx);
        registry_changed();
    }
    // An exit asked for before the context was in the books woke every thread but this one: it
    // would wait to run for ever, and the shutdown for it.
    if (exit_requested()) ctx->running.signal();
    ctx->initialized.wait();
}

void osStartThread(uint8_t* rdram, uint32_t t) {
    end_thread_if_exiting();
    if (t_current_thread != 0) {
        schedule_running_thread(rdram, t);
        check_running_queue(rdram);
        return;
    }
    // The boot thread starts the first thread beside itself, outside the running queue.
    set_started(rdram, t);
    if (UltraThreadContext* ctx = checked_record(rdram, t))
        ctx->running.signal();
    else
        std::fprintf(stderr, "[ruxo][thread] resume of destroyed thread id=%d — skipped\n", id_of(rdram, t));
}

void osSetThreadPri(uint8_t* rdram, uint32_t t, int32_t priority) {
    end_thread_if_exiting();
    const uint32_t self = t_current_thread;
    if (t == 0) t = self;
    if (t == 0 || priority == priority_of(rdram, t)) return;
    store_u32(rdram, t + os_thread::priority, uint32_t(priority));
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.entries.find(t); it != r.entries.end()) it->second.priority = priority;
        registry_changed();
    }
    if (t != self && load_u16(rdram, t + os_thread::state) != 0) {
        const uint32_t queue = queue_of(rdram, t);
        if (queue != 0) {
            thread_queue_remove(rdram, queue, t);
            thread_queue_insert(rdram, queue, t);
        }
    }
    check_running_queue(rdram);
}

int32_t osGetThreadPri(uint8_t* rdram, uint32_t t) {
    end_thread_if_exiting();
    if (t == 0) t = t_current_thread;
    return t == 0 ? 0 : priority_of(rdram, t);
}

void osDestroyThread(uint8_t* rdram, uint32_t) {
    const uint32_t self = t_current_thread;
    if (self != 0)
        std::fprintf(stderr, "[ruxo][thread] osDestroyThread target=0x%08X id=%d state=%d ctx=%s (self=0x%08X)\n", self,
                     id_of(rdram, self), int(load_u16(rdram, self + os_thread::state)),
                     record_context(rdram, self) ? "live" : "null", self);
    throw thread_terminated();
}

void idle_forever(uint8_t* rdram) {
    for (;;) {
        wait_for_external_message(rdram);
        check_running_queue(rdram);
    }
}

// ---- cleanup thread, shutdown and reset ----

void start_cleanup_thread() {
    std::lock_guard lock(g_cleanup_thread_mutex);
    if (g_cleanup_thread == nullptr) g_cleanup_thread = new std::thread(cleanup_thread_func);
}

void wake_game_threads() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (UltraThreadContext* ctx : r.live) ctx->running.signal();
}

bool join_cleanup_thread() {
    std::thread* t = nullptr;
    {
        std::lock_guard lock(g_cleanup_thread_mutex);
        t = g_cleanup_thread;
    }
    // RDRAM is released next: no thread may still run game code.
    if (t == nullptr) return wait_for_game_code_to_stop(400);
    // Every game thread was woken by the exit request and ends in its OS call as soon as it gets
    // the processor, which on a busy machine may take seconds. One caught in game code without OS
    // calls cannot be stopped, and a quit must end the program promptly: once such a thread has
    // had 400 ms of processor time it is left, with its host thread and the cleanup thread.
    constexpr EndWaitLimits kLimits{400, 2000, 60000};
    const auto started = steady_time_ms();
    const bool ended = wait_for_threads_to_end([] { return g_cleanup_finished.load(); }, live_kernel_ids, kLimits);
    if (ended && t->joinable()) t->join();
    if (!ended)
        std::fprintf(stderr, "[ruxo][thread] %d game thread(s) have not ended after %lld ms\n", g_unjoined_hosts.load(),
                     (long long)(steady_time_ms() - started));
    return wait_for_game_code_to_stop(0);
}

void reset_game_threads() {
    g_generation.fetch_add(1);
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (UltraThreadContext* ctx : r.live) ctx->running.signal();
    }
    wake_external_waiter();
    // As at the quit: each ends at its next OS call once it gets the processor, however long a
    // busy machine keeps it from one.
    wait_for_threads_to_end([] { return threads_in_game_code() == 0; }, live_kernel_ids, {400, 2000, 60000});
    wait_for_game_code_to_stop(0);
    discard_external_messages();
    g_running_queue = 0;
    g_boost_thread = 0;
    g_boost_until = 0;
    g_valve_fires = 0;
    g_sched_picks = 0;
    {
        auto& qt = queued_times();
        std::lock_guard lock(qt.mutex);
        qt.clear();
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.clear();
    registry_changed();
}

} // namespace n64os
