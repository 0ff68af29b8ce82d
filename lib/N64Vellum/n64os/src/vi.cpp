// The video interface: the VI states the game's calls edit, the "VI Thread" that ticks at
// 60 Hz, and its registers and timing logs.
#include "n64os/vi.hpp"

#include "events_internal.hpp"
#include "n64os/events.hpp"
#include "n64os/mesg.hpp"
#include "n64os/runtime.hpp"
#include "n64os/time.hpp"
#include "os_rdram.hpp"
#include "platform/platform.hpp"

#include <atomic>
#include <chrono>
#include <cstdarg>

namespace n64os {

namespace {

// os_vi_mode: game offsets of the common registers and the first field record.
namespace vi_mode {
constexpr uint32_t control = 0x04;
constexpr uint32_t width = 0x08;
constexpr uint32_t burst = 0x0C;
constexpr uint32_t v_sync = 0x10;
constexpr uint32_t h_sync = 0x14;
constexpr uint32_t leap = 0x18;
constexpr uint32_t h_start = 0x1C;
constexpr uint32_t x_scale = 0x20;
// The first of two five-word field records. Only this one is read here: in kDefaultMode it begins
// at word 10 (0x28 / 4), so origin is 0x280 and v_intr is 2.
constexpr uint32_t field0 = 0x28;
constexpr uint32_t origin = field0 + 0x00;
constexpr uint32_t y_scale = field0 + 0x04;
constexpr uint32_t v_start = field0 + 0x08;
constexpr uint32_t v_burst = field0 + 0x0C;
constexpr uint32_t v_intr = field0 + 0x10;
} // namespace vi_mode

// A bit in ViState::flags. compute_registers() turns it into a zero VI_H_START and leaves the mode
// record alone.
constexpr uint32_t kBlankFlag = 0x20;
constexpr uint32_t kPlaceholderFb[2] = {0x80700000u, 0x80725800u};
constexpr uint32_t kPlaceholderControl = 0x311E;
constexpr uint32_t kGameModeWord = 0x80034834u;
constexpr int64_t kNsPerSecond = 1000000000;

// The built-in NTSC mode shown before a game starts, laid out as the RDRAM record (host-order
// words, the type in the first byte).
const uint32_t kDefaultMode[20] = {
    0x02000000u, 0x311Eu, 320u,        0x03E52239u, 0x20Du, 0xC15u, 0x0C150C15u, 0x006C02ECu, 0x200u,      0u,
    0x280u,      0x400u,  0x002501FFu, 0x000E0204u, 2u,     0x280u, 0x400u,      0x002501FFu, 0x000E0204u, 2u,
};

// One side of a double buffer. The mode pointer is borrowed, either from RDRAM or from
// kDefaultMode. The control word is kept apart from it so that special features can change it
// without writing to the game's record.
struct ViState {
    const uint8_t* mode = nullptr;
    uint32_t framebuffer = 0;
    uint32_t mq = 0;
    uint32_t msg = 0;
    uint32_t flags = 0;
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};

// Guarded by events_mutex().
ViState g_states[2];
// Either 0 or 1, so XOR with 1 gives the other state. Only update_and_swap() flips it.
int g_current = 0;
ViState& next_state() { return g_states[g_current ^ 1]; }
ViState& current_state() { return g_states[g_current]; }

// The getters read these instead of the states, so a swap in progress can never be seen.
std::atomic<uint32_t> g_shown_fb{0};
std::atomic<uint32_t> g_next_fb{0};
// Call with events_mutex() held, after any change to a framebuffer or to g_current; otherwise the
// getters keep returning the old addresses.
void publish_framebuffers() {
    g_shown_fb.store(current_state().framebuffer, std::memory_order_release);
    g_next_fb.store(next_state().framebuffer, std::memory_order_release);
}

std::atomic<bool (*)()> g_game_started{nullptr};
bool game_started() {
    // Loaded once, so the pointer tested is the pointer called. With no query set, the game counts
    // as not started.
    auto query = g_game_started.load();
    return query && query();
}

int64_t real_now() {
    int64_t ns = 0;
    time_since_start(ns);
    return ns;
}
// Takes nanoseconds since the process start, the same zero as real_now(). A replacement pair must
// likewise share one zero, since wait_for_tick() compares and mixes the two.
void real_sleep_until(int64_t ns) { sleep_until(get_start_time() + std::chrono::nanoseconds(ns)); }
std::atomic<int64_t (*)()> g_clock_now{real_now};
std::atomic<void (*)(int64_t)> g_clock_sleep{real_sleep_until};

bool vi_log_enabled() {
    static const bool on = platform::env_defined("HSK_VI_LOG");
    return on;
}

CsvLog& swap_log() {
    // Never destroyed, so a thread still logging during exit has a valid object.
    static auto* log = new CsvLog("hsk_swap_log.csv");
    return *log;
}
CsvLog& vistate_log() {
    static auto* log = new CsvLog("hsk_vistate_log.csv");
    return *log;
}

uint32_t mode_word(const uint8_t* mode, uint32_t offset) { return osmem::word_at(mode, offset); }

// The VI thread's own state.
struct ViThread {
    // Number of the tick to wait for next. It starts at 0, whose deadline is already due, so the
    // first tick runs at once.
    uint64_t vi_count = 0;
    // Ticks left until the next VI message; 1 means send on this tick.
    uint32_t remaining = 1;
    bool placeholder_second = false;
    // Keeps its last values when a tick is skipped for lack of a mode.
    ViRegisters registers;
    bool null_mode_reported = false;
    // Scan statistics.
    int ticks = 0;
    int origin_changes = 0;
    int blanks = 0;
    int scan_lines = 0;
    // Starts at a value meant to match no real origin, so the first scan counts as a change.
    uint32_t last_origin = 0xFFFFFFFFu;
    int game_ticks = 0;
};

// Sleeps until tick vi_count is due, then works out the next number from the clock. For count 1
// the deadline is 1000059 / 60 = 16667 us; waking then gives 16667000 * 60 / 10^9 = 1, so the next
// count is 2. Rounded down to 16666 us it would give 0 and count 1 again.
void wait_for_tick(ViThread& vi) {
    auto now_fn = g_clock_now.load();
    auto sleep_fn = g_clock_sleep.load();
    const int64_t now = now_fn();
    // Rounded up: a wake between a rounded-down deadline and the true step would leave the
    // count unchanged and run the tick twice.
    int64_t deadline = int64_t((vi.vi_count * 1000000u + 59u) / 60u) * 1000;
    // A deadline in the past runs now, and so does one two seconds or more ahead, as when the
    // clock has jumped back: with count 600 (10 s) and a clock at 3 s, the tick runs at once and
    // the count becomes 181.
    if (deadline < now || deadline >= now + 2 * kNsPerSecond) deadline = now;
    sleep_fn(deadline);
    // Anchored to the start time: ticks missed while late are skipped, not made up.
    const int64_t after = now_fn();
    const uint64_t ns = after > 0 ? uint64_t(after) : 0;
    // Whole seconds and the remainder are scaled separately, which keeps the product small. A wake
    // at 50 ms gives 3 + 1 = 4, so if tick 1 was awaited, 2 and 3 are skipped.
    vi.vi_count = (ns / kNsPerSecond) * 60 + (ns % kNsPerSecond) * 60 / kNsPerSecond + 1;
}

// Needs a non-null mode, which update_and_swap() checks, and the events mutex held.
void compute_registers(ViThread& vi, const ViState& next) {
    const uint8_t* m = next.mode;
    uint32_t* r = vi.registers.reg;
    r[VI_STATUS] = next.control;
    // The mode's origin is a byte offset added to the buffer: 0x80700000 with 0x280 gives
    // 0x00700280.
    r[VI_ORIGIN] = virtual_to_physical(next.framebuffer) + mode_word(m, vi_mode::origin);
    r[VI_WIDTH] = mode_word(m, vi_mode::width);
    r[VI_BURST] = mode_word(m, vi_mode::burst);
    r[VI_V_SYNC] = mode_word(m, vi_mode::v_sync);
    r[VI_H_SYNC] = mode_word(m, vi_mode::h_sync);
    r[VI_LEAP] = mode_word(m, vi_mode::leap);
    r[VI_X_SCALE] = mode_word(m, vi_mode::x_scale);
    r[VI_H_START] = (next.flags & kBlankFlag) ? 0 : mode_word(m, vi_mode::h_start);
    r[VI_V_START] = mode_word(m, vi_mode::v_start);
    r[VI_V_BURST] = mode_word(m, vi_mode::v_burst);
    r[VI_INTR] = mode_word(m, vi_mode::v_intr);
    r[VI_Y_SCALE] = mode_word(m, vi_mode::y_scale);
}

void update_and_swap(ViThread& vi, bool started) {
    std::lock_guard lock(events_mutex());
    const ViState& next = next_state();
    // Without a mode nothing is swapped, so pending edits stay in the next state until a mode
    // arrives. The message is printed once, not 60 times a second.
    if (!next.mode) {
        if (!vi.null_mode_reported) {
            vi.null_mode_reported = true;
            std::fprintf(stderr,
                         "[hsk][vi] update_vi: next_state->mode is NULL (cur_state=%d field=%d game_started=%d) - "
                         "skipping\n",
                         g_current, 0, started ? 1 : 0);
        }
        return;
    }
    compute_registers(vi, next);
    if (present_lum_enabled())
        vistate_log().line("%.1f,%d,0x%X,0x%X,0x%X\n", steady_ms(), g_current, g_states[0].framebuffer,
                           g_states[1].framebuffer, vi.registers.reg[VI_ORIGIN]);
    g_current ^= 1;
    // The new next state starts as a copy, so a game that only swaps buffers keeps its mode,
    // control, flags and queue. Without it, settings would alternate between two sets from tick to
    // tick.
    next_state() = current_state();
    publish_framebuffers();
}

void scan_statistics(ViThread& vi) {
    const uint32_t origin = vi.registers.reg[VI_ORIGIN];
    const uint32_t h_start = vi.registers.reg[VI_H_START];
    ++vi.ticks;
    if (h_start == 0) ++vi.blanks;
    if (origin != vi.last_origin) {
        ++vi.origin_changes;
        // The cap of 200 lines covers the whole run; unlike the counters below, scan_lines is not
        // reset.
        if (vi.scan_lines < 200 && vi_log_enabled()) {
            ++vi.scan_lines;
            std::fprintf(stderr, "[hsk][scan] vi=%llu origin 0x%08X -> 0x%08X hstart=0x%X\n",
                         (unsigned long long)vi.vi_count, vi.last_origin, origin, h_start);
        }
        vi.last_origin = origin;
    }
    if (vi.ticks % 60 != 0) return;
    // Taken every 60 ticks even when the log is off; only the printing depends on the switch.
    DeliveryStats s = take_delivery_stats();
    if (vi_log_enabled())
        std::fprintf(stderr,
                     "[hsk][scan] 60 VIs: origin-changes=%d blacks=%d | ai del=%d drop=%d maxlat=%lldms | vi del=%d "
                     "drop=%d maxlat=%lldms\n",
                     vi.origin_changes, vi.blanks, s.ai_delivered, s.ai_dropped, (long long)s.ai_max_latency_ms,
                     s.vi_delivered, s.vi_dropped, (long long)s.vi_max_latency_ms);
    vi.ticks = 0;
    vi.origin_changes = 0;
    vi.blanks = 0;
}

// Runs after the swap, so the current state is the one whose registers were just computed.
void game_tick(ViThread& vi, const uint8_t* rdram) {
    std::lock_guard lock(events_mutex());
    const ViState& cur = current_state();
    const int before = vi.game_ticks++;
    if (before % 60 == 0 && vi_log_enabled())
        std::fprintf(stderr,
                     "[hsk][vi] tick %d: gamemode=0x%X fb=0x%08X | state=0x%X hstart=0x%X origin=0x%X dpc=%d | "
                     "vimq=0x%X vimsg=0x%X rc=%d aimq=0x%X\n",
                     vi.game_ticks, osmem::load_u32(rdram, kGameModeWord), cur.framebuffer, cur.flags,
                     vi.registers.reg[VI_H_START], vi.registers.reg[VI_ORIGIN], int(graphics_tasks_completed()), cur.mq,
                     cur.msg, int(cur.retrace_count), event_mesg(OS_EVENT_AI).queue);

    // With a retrace count of 3, a send reloads 3, the next two ticks count down to 1, and the
    // third sends again. A new count from osViSetEvent() applies only at the next reload.
    if (vi.remaining > 1) {
        --vi.remaining;
    } else {
        if (cur.mq != 0) {
            // Noted before the message is queued, so a quick receiver cannot get it ahead of its
            // send time.
            note_vi_send(cur.mq, steady_time_ms());
            enqueue_external_message(cur.mq, cur.msg, false, false);
        }
        // Counts 0 and 1 both mean a message on every tick.
        vi.remaining = cur.retrace_count < 2 ? 1 : cur.retrace_count;
    }

    const EventMesg ai = event_mesg(OS_EVENT_AI);
    // Unlike the VI message, this has no countdown: it is posted on each tick while a queue is
    // registered.
    if (ai.queue != 0) {
        note_ai_send(ai.queue, steady_time_ms());
        post_event(OS_EVENT_AI, false);
    }
}

void vi_tick(ViThread& vi, uint8_t* rdram) {
    wait_for_tick(vi);
    // Asked once, so the whole tick acts on one answer even if the game starts midway.
    const bool started = game_started();

    if (!started) {
        // The two addresses alternate, so the origin changes on every tick before the game starts.
        const uint32_t fb = kPlaceholderFb[vi.placeholder_second ? 1 : 0];
        vi.placeholder_second = !vi.placeholder_second;
        {
            std::lock_guard lock(events_mutex());
            ViState& next = next_state();
            next.mode = reinterpret_cast<const uint8_t*>(kDefaultMode);
            next.control = kPlaceholderControl;
            next.framebuffer = fb;
            publish_framebuffers();
        }
        queue_renderer_action(DummyWorkloadAction{fb});
    }

    // The renderer gets the registers of the previous tick.
    queue_renderer_action(ScreenUpdateAction{steady_ms(), vi.registers});

    // Must follow the action above, which copies the registers before this overwrites them, and
    // precede the statistics, which read the new ones.
    update_and_swap(vi, started);
    report_health();
    scan_statistics(vi);
    if (started) game_tick(vi, rdram);

    if (auto cb = events_callbacks().vi_callback) cb();
}

} // namespace

// Resets control to the mode's own word, dropping earlier special features, so those must be set
// after the mode. The blank flag survives. The other registers are read from the record again at
// each tick, so it must stay valid in RDRAM.
void osViSetMode(uint8_t* rdram, uint32_t mode) {
    std::lock_guard lock(events_mutex());
    ViState& next = next_state();
    next.mode = osmem::at(rdram, mode);
    next.control = mode_word(next.mode, vi_mode::control);
}

// Only the pending state changes; the next tick shows it. Of several calls between two ticks, the
// last wins.
void osViSwapBuffer(uint8_t*, uint32_t framebuffer) {
    static std::atomic<int> calls{0};
    std::lock_guard lock(events_mutex());
    next_state().framebuffer = framebuffer;
    publish_framebuffers();
    count_vi_swap();
    const int n = ++calls;
    if (n <= 30) std::fprintf(stderr, "[hsk][viswap#%d] fb=0x%08X\n", n, framebuffer);
    if (present_lum_enabled()) swap_log().line("%.1f,0x%X\n", steady_ms(), framebuffer);
}

// Lasts until called with false, since each swap copies the flags forward.
void osViBlack(bool active) {
    std::lock_guard lock(events_mutex());
    ViState& next = next_state();
    if (active)
        next.flags |= kBlankFlag;
    else
        next.flags &= ~kBlankFlag;
}

// Bits come in set and clear pairs; if both are given, the later test, the clear, wins. From
// control 0x311E, features 0x42 give 0x13016; a following 0x80 gives 0x3116, with the 0x300 bits
// taken back from a mode whose control is 0x311E.
void osViSetSpecialFeatures(uint32_t features) {
    std::lock_guard lock(events_mutex());
    ViState& next = next_state();
    uint32_t c = next.control;
    if (features & 0x01) c |= 0x08;
    if (features & 0x02) c &= ~0x08u;
    if (features & 0x04) c |= 0x04;
    if (features & 0x08) c &= ~0x04u;
    if (features & 0x10) c |= 0x10;
    if (features & 0x20) c &= ~0x10u;
    if (features & 0x40) c = (c & ~0x10300u) | 0x10000u;
    if (features & 0x80) {
        // Without a mode there is no dither setting to restore.
        const uint32_t mode_control = next.mode ? mode_word(next.mode, vi_mode::control) : 0;
        c = (c & ~0x10000u) | (mode_control & 0x300u);
    }
    next.control = c;
}

// Lock-free: the acquire load pairs with the release store in publish_framebuffers().
uint32_t osViGetNextFramebuffer() { return g_next_fb.load(std::memory_order_acquire); }
uint32_t osViGetCurrentFramebuffer() { return g_shown_fb.load(std::memory_order_acquire); }

void osViSetEvent(uint8_t*, uint32_t queue, uint32_t message, uint32_t retrace_count) {
    {
        std::lock_guard lock(events_mutex());
        // Both states are written: the current one so the next tick can already use it, the next
        // one so the swap does not bring back the old queue.
        for (ViState& s : g_states) {
            s.mq = queue;
            s.msg = message;
            s.retrace_count = retrace_count;
        }
    }
    std::fprintf(stderr, "[hsk][osViSetEvent] mq=0x%X msg=0x%X retrace_count=%u\n", queue, message, retrace_count);
}

uint32_t virtual_to_physical(uint32_t address) {
    // Strips the segment bits of the two directly mapped ranges: 0x80700000 and 0xA0700000 both
    // become 0x00700000. Other addresses, 0 included, pass unchanged.
    return (address >= 0x80000000u && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

void set_game_started_query(bool (*is_game_started)()) { g_game_started.store(is_game_started); }

void set_vi_clock(const ViClock& clock) {
    // A null member brings back the real clock's function.
    g_clock_now.store(clock.now ? clock.now : real_now);
    g_clock_sleep.store(clock.sleep_until ? clock.sleep_until : real_sleep_until);
}

void vi_thread_func(uint8_t* rdram) {
    set_native_thread_name("VI Thread");
    set_native_thread_priority(4);
    if (exit_requested()) return;
    ViThread vi;
    do {
        vi_tick(vi, rdram);
    } while (!exit_requested());
}

// ---- shared timing-log helpers ----

double steady_ms() {
    // Counted from the steady clock's own epoch, not from the process start, so these stamps do
    // not line up with real_now().
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return double(us) / 1000.0;
}

bool present_lum_enabled() {
    static const bool on = platform::env_defined("HSK_PRESENT_LUM");
    return on;
}

void CsvLog::line(const char* format, ...) {
    std::lock_guard lock(mutex_);
    // Opened on the first line, so an unused log creates no file; an existing one is overwritten.
    // After a failed open, the line is dropped and the next call tries again.
    if (!file_) file_ = std::fopen(name_, "w");
    if (!file_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    // Flushed per line, so rows already written survive a crash of the process.
    std::fflush(file_);
}

} // namespace n64os
