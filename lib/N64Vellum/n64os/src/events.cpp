// The "Gfx Thread" and its renderer action queue, the "SP Task Thread", and the start and end
// of the event threads.
#include "n64os/events.hpp"

#include "events_internal.hpp"
#include "hand_over.hpp"
#include "n64os/error.hpp"
#include "n64os/mesg.hpp"
#include "n64os/renderer_context.hpp"
#include "n64os/runtime.hpp"
#include "n64os/thread_end.hpp"
#include "os_rdram.hpp"
#include "platform/platform.hpp"

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace n64os {

namespace {

constexpr size_t kQueueCapacity = 192;
constexpr uint32_t kGraphicsTask = 1;
constexpr uint32_t kWatchWindows[2] = {0x800807C0u, 0x80083900u};
constexpr int kWatchWords = 12;

// Never destroyed: a thread may still touch them while the process ends.
struct EventState {
    // Waited on with the 1 ms time-out after which the thread looks at its exit flag.
    TimedWaitQueue<RendererAction> actions{kQueueCapacity};
    // Holds addresses of task records, not copies; a null entry tells the "SP Task Thread" to end.
    moodycamel::BlockingConcurrentQueue<const OSTask*> tasks{kQueueCapacity};
    std::thread gfx;
    std::thread sp;
    std::thread vi;
    // Signalled by the two threads once they are set up.
    moodycamel::LightweightSemaphore gfx_ready;
    moodycamel::LightweightSemaphore sp_ready;
    // The three threads' kernel ids, for the shutdown's wait; 0 until each has started.
    std::atomic<int32_t> gfx_id{0}, sp_id{0}, vi_id{0};
};
EventState& state() {
    static auto* s = new EventState;
    return *s;
}

// Both tables are read by the event threads without a lock, so they must be stored before
// init_events starts those threads.
RspTaskHooks g_rsp_hooks;
EventsCallbacks g_events_callbacks;
std::atomic<int32_t> g_setup_result{renderer::SetupSuccess};
std::atomic<int32_t> g_chosen_api{0};
std::atomic<uint32_t> g_gfx_completed{0};
std::atomic<uint32_t> g_screen_updates{0};
// Set once by the "Gfx Thread" when its context is ready to draw.
std::mutex g_ready_mutex;
std::condition_variable g_ready_changed;
bool g_renderer_ready = false;

// The flag changes under the mutex, so a waiter cannot miss the notification between testing the
// flag and starting to wait.
void tell_renderer_ready() {
    {
        std::lock_guard lock(g_ready_mutex);
        g_renderer_ready = true;
    }
    g_ready_changed.notify_all();
}

// The renderer's copy of the VI registers: written and read on the "Gfx Thread" only.
ViRegisters g_renderer_registers;

using osmem::word_at;

// The log object is built on the first call, which run_graphics_task makes only when
// present_lum_enabled() holds.
CsvLog& dl_log() {
    static auto* log = new CsvLog("hsk_dl_log.csv");
    return *log;
}
CsvLog& supd_log() {
    static auto* log = new CsvLog("hsk_supd_log.csv");
    return *log;
}

// For callers that do not already hold events_mutex. The requeue flag keeps the message for a
// retry when the game's queue is full.
void post_locked(uint32_t event) {
    std::lock_guard lock(events_mutex());
    post_event(event, true);
}

// SP is posted before the display list is sent and DP after it, so the game can go on while the
// renderer works. events_mutex is not held during send_dl, which would otherwise block other
// threads that post events.
void run_graphics_task(renderer::RendererContext& ctx, const SpTaskAction& action) {
    post_locked(OS_EVENT_SP);
    const auto start = std::chrono::steady_clock::now();
    ctx.send_dl(reinterpret_cast<const OSTask*>(action.task));
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (present_lum_enabled()) dl_log().line("%.1f,%.2f\n", steady_ms(), took);
    std::lock_guard lock(events_mutex());
    // Counted before DP is posted, so a game thread woken by that message already finds its task
    // in the count.
    ++g_gfx_completed;
    post_event(OS_EVENT_DP, true);
}

// Runs the actions in queue order but skips superseded screen updates. For update A, task, update
// B, last_update is 2: A is dropped, the task runs, then B is shown. Without an update,
// last_update stays at batch.size(), which no index equals.
void run_batch(renderer::RendererContext& ctx, renderer::GraphicsConfig& applied, std::vector<RendererAction>& batch) {
    // Only the newest screen update of a batch is presented.
    size_t last_update = batch.size();
    for (size_t i = 0; i < batch.size(); ++i)
        if (std::holds_alternative<ScreenUpdateAction>(batch[i])) last_update = i;

    for (size_t i = 0; i < batch.size(); ++i) {
        RendererAction& action = batch[i];
        if (auto* task = std::get_if<SpTaskAction>(&action)) {
            run_graphics_task(ctx, *task);
        } else if (auto* update = std::get_if<ScreenUpdateAction>(&action)) {
            if (i != last_update) continue;
            if (present_lum_enabled()) supd_log().line("%.1f,%.1f\n", steady_ms(), steady_ms() - update->time_ms);
            // The registers must be copied before update_screen, which is to show this update's
            // state through get_vi_registers.
            g_renderer_registers = update->registers;
            ctx.update_screen();
            // The release pairs with the acquire in screen_updates_shown, so a thread that sees
            // the new count also sees what was written before it.
            g_screen_updates.fetch_add(1, std::memory_order_release);
        } else if (std::holds_alternative<UpdateConfigAction>(action)) {
            renderer::GraphicsConfig current = renderer::get_graphics_config();
            // applied moves on only when the context took a change, so it remains the basis for
            // the next comparison.
            if (ctx.update_config(applied, current)) applied = current;
        } else if (auto* dummy = std::get_if<DummyWorkloadAction>(&action)) {
            ctx.send_dummy_workload(dummy->framebuffer);
        }
    }
}

// Creates, uses and destroys the render context on this one thread. Every path must signal ready
// exactly once, because init_events blocks on it without a time-out, and the set-up result must be
// stored before that signal.
void gfx_thread_func(WindowHandle window, moodycamel::LightweightSemaphore* ready, uint8_t* rdram) {
    state().gfx_id.store(native_thread_id());
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(1);
    renderer::GraphicsConfig applied = renderer::get_graphics_config();

    std::unique_ptr<renderer::RendererContext> ctx;
    try {
        ctx = renderer::create_render_context(rdram, window, applied.developer_mode);
    } catch (const std::exception& e) {
        // An escaping exception would end the process through std::terminate; report it as a
        // failed set-up instead.
        std::fprintf(stderr, "[hsk] render context creation failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[hsk] render context creation failed\n");
    }
    if (!ctx) {
        // -1 matches no SetupResult, so setup_failure_text gives an empty text and init_events
        // raises its exception without a message box.
        g_setup_result.store(-1);
        ready->signal();
        return;
    }
    g_chosen_api.store(ctx->get_chosen_api());
    if (!ctx->valid()) {
        g_setup_result.store(ctx->get_setup_result());
        ready->signal();
        ctx.reset();
        return;
    }

    // Both hooks run before the signal, so they have finished by the time init_events starts the
    // "VI Thread".
    if (g_events_callbacks.gfx_ready_callback) g_events_callbacks.gfx_ready_callback();
    if (g_rsp_hooks.init) g_rsp_hooks.init();
    ready->signal();

    auto& queue = state().actions;
    std::vector<RendererAction> batch;
    bool drawing_ready = false;
    while (!exit_requested()) {
        // Asked once per pass until it first holds, then not again; readiness is never withdrawn.
        if (!drawing_ready && ctx->ready_to_draw()) {
            drawing_ready = true;
            tell_renderer_ready();
        }
        RendererAction action;
        // The time-out is in microseconds: with no actions, the loop returns to the exit flag and
        // the readiness test about every 1 ms.
        if (!queue.wait_dequeue_timed(action, 1000)) continue;
        batch.clear();
        batch.push_back(std::move(action));
        while (queue.try_dequeue(action)) batch.push_back(std::move(action));
        run_batch(*ctx, applied, batch);
    }

    // The context stays alive until the runtime's main loop is over; signal_renderer_shutdown must
    // therefore be given, or this thread never ends.
    wait_renderer_shutdown();
    ctx->shutdown();
    ctx.reset();
}

// Runs non-graphics tasks one at a time and posts SP only after each has finished. The wait has no
// time-out and the exit flag is not looked at, so only a null task ends the loop.
void task_thread_func(moodycamel::LightweightSemaphore* ready, uint8_t* rdram) {
    state().sp_id.store(native_thread_id());
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(1);
    ready->signal();

    static const bool taskwatch = platform::env_defined("RUXO_TASKWATCH");
    uint32_t task_number = 0;
    for (;;) {
        const OSTask* task = nullptr;
        state().tasks.wait_dequeue(task);
        if (!task) return;

        // The snapshot covers 12 words, 48 bytes, from each window start; the first window's last
        // word is at 0x800807EC. It is compared with RDRAM after the task, so a write by a game
        // thread in the meantime is reported as well.
        uint32_t watched[2][kWatchWords] = {};
        if (taskwatch)
            for (int w = 0; w < 2; ++w)
                for (int i = 0; i < kWatchWords; ++i) watched[w][i] = osmem::load_u32(rdram, kWatchWindows[w] + 4u * i);

        ++task_number;
        const uint32_t type = word_at(task, 0);
        // A missing runner would leave the task undone while the game is told it completed.
        if (!g_rsp_hooks.run_task || !g_rsp_hooks.run_task(rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", type);
            fatal_exit("lib/N64Vellum/n64os/src/events", 412, "task_thread_func", 1);
        }

        if (taskwatch)
            for (int i = 0; i < kWatchWords; ++i)
                for (int w = 0; w < 2; ++w) {
                    const uint32_t address = kWatchWindows[w] + 4u * i;
                    const uint32_t now = osmem::load_u32(rdram, address);
                    if (now != watched[w][i])
                        std::fprintf(stderr, "[ruxo][taskwatch] task#%u type=%u CHANGED 0x%08X: %08X -> %08X\n",
                                     task_number, type, address, watched[w][i], now);
                }

        post_locked(OS_EVENT_SP);
    }
}

// Gives an empty text for any result without a message of its own, which init_events takes as
// nothing to show. Result 3 with an api named X gives "Unable to initialize X." followed by the
// driver hint.
std::string setup_failure_text(int32_t result, const std::string& api) {
    constexpr const char* kDrivers = "\nPlease make sure your GPU drivers and your OS are up to date.";
    switch (result) {
    case renderer::SetupDynamicLibrariesNotFound:
        return "Failed to load dynamic libraries. Make sure the DLLs are next to the zarn executable.";
    case renderer::SetupInvalidGraphicsApi:
        return api + " is not supported on this platform. Please select a different graphics API.";
    case renderer::SetupGraphicsApiNotFound: return "Unable to initialize " + api + "." + kDrivers;
    case renderer::SetupGraphicsDeviceNotFound:
        return std::string("Unable to find compatible graphics device.") + kDrivers;
    default: return {};
    }
}

} // namespace

void queue_renderer_action(RendererAction&& action) { state().actions.enqueue(std::move(action)); }
const EventsCallbacks& events_callbacks() { return g_events_callbacks; }

void set_rsp_task_hooks(const RspTaskHooks& hooks) { g_rsp_hooks = hooks; }
void set_events_callbacks(const EventsCallbacks& callbacks) { g_events_callbacks = callbacks; }

// The address stays the same while the contents change with each presented update, so callers may
// keep the pointer but should read through it only on the "Gfx Thread".
const ViRegisters* get_vi_registers() { return &g_renderer_registers; }

void queue_update_config_action() { queue_renderer_action(UpdateConfigAction{}); }

uint32_t graphics_tasks_completed() { return g_gfx_completed.load(); }
uint32_t screen_updates_shown() { return g_screen_updates.load(std::memory_order_acquire); }

// Readiness is tested before the exit flag, so a renderer that is already ready gives true even
// during shutdown. wait_for releases the mutex while it sleeps, which lets tell_renderer_ready set
// the flag.
bool wait_until_renderer_ready() {
    std::unique_lock lock(g_ready_mutex);
    // The end of the program is asked for without a word to this wait: look every 10 ms.
    while (!g_renderer_ready) {
        if (exit_requested()) return false;
        g_ready_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

void osSpTaskStartGo(uint8_t* rdram, uint32_t task) {
    const uint8_t* record = osmem::at(rdram, task);
    if (word_at(record, 0) == kGraphicsTask) {
        // A copy: the game may reuse its record at once.
        SpTaskAction action;
        std::memcpy(action.task, record, sizeof action.task);
        queue_renderer_action(action);
    } else {
        // Here only the record's address is queued, so the game must leave the record unchanged
        // until the SP event reports the task done.
        state().tasks.enqueue(reinterpret_cast<const OSTask*>(record));
    }
}

// Both threads are started before either wait, so their set-ups overlap. The "VI Thread" starts
// only after a successful set-up. On failure the "SP Task Thread" is still waiting for tasks, and
// join_event_threads is what ends it.
void init_events(uint8_t* rdram, WindowHandle window) {
    EventState& s = state();
    s.gfx = std::thread(gfx_thread_func, window, &s.gfx_ready, rdram);
    s.sp = std::thread(task_thread_func, &s.sp_ready, rdram);
    s.gfx_ready.wait();
    s.sp_ready.wait();

    const int32_t result = g_setup_result.load();
    if (result == renderer::SetupSuccess) {
        s.vi = std::thread([rdram] {
            state().vi_id.store(native_thread_id());
            vi_thread_func(rdram);
        });
        return;
    }
    const std::string text = setup_failure_text(result, renderer::graphics_api_display_name(g_chosen_api.load()));
    if (!text.empty()) show_error_message("An error has been encountered on startup: " + text);
    throw std::runtime_error("Failed to initialize the renderer");
}

// An id is not cleared when its thread ends, so the list can name ended threads;
// wait_for_threads_to_end ignores those.
std::vector<int32_t> event_thread_ids() {
    EventState& s = state();
    std::vector<int32_t> ids;
    for (const std::atomic<int32_t>* id : {&s.gfx_id, &s.sp_id, &s.vi_id})
        if (const int32_t v = id->load(); v != 0) ids.push_back(v);
    return ids;
}

// The exit flag and the renderer shutdown signal must both be given first, or joining a running
// "Gfx Thread" blocks for ever. Threads that never started are not joinable and are passed over,
// as is the "VI Thread" after a failed set-up.
void join_event_threads() {
    EventState& s = state();
    if (s.gfx.joinable()) s.gfx.join();
    if (s.vi.joinable()) s.vi.join();
    if (s.sp.joinable()) {
        // Wakes the "SP Task Thread" from its untimed wait and makes it return; without it the
        // join would not end.
        s.tasks.enqueue(nullptr);
        s.sp.join();
    }
}

} // namespace n64os
