// Fakes for the event threads' tests: a small RDRAM with message queues, a render context that
// records what the "Gfx Thread" asks of it, and a VI clock driven by a script instead of time.
// The event threads are process-wide, so every scenario runs in a child process.
#pragma once

#include "n64os/events.hpp"
#include "n64os/mesg.hpp"
#include "n64os/renderer_context.hpp"
#include "n64os/runtime.hpp"
#include "n64os/vi.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace event_fakes {

constexpr uint32_t kBase = 0x80000000u;

struct TestRdram {
    std::vector<uint8_t> mem = std::vector<uint8_t>(8u << 20);
    uint8_t* rdram() { return mem.data(); }
    void w32(uint32_t a, uint32_t v) { std::memcpy(&mem[a - kBase], &v, 4); }
    uint32_t r32(uint32_t a) const {
        uint32_t v;
        std::memcpy(&v, &mem[a - kBase], 4);
        return v;
    }
    void make_queue(uint32_t q, uint32_t buffer, int32_t capacity) {
        n64os::osCreateMesgQueue(rdram(), q, buffer, capacity);
    }
    // Delivers the external messages, then takes every message out of the queue's ring.
    std::vector<uint32_t> drain(uint32_t q) {
        n64os::dequeue_external_messages(rdram());
        namespace mq = n64os::os_mesg_queue;
        std::vector<uint32_t> out;
        const int32_t count = int32_t(r32(q + mq::valid_count));
        const int32_t cap = int32_t(r32(q + mq::capacity));
        const int32_t first = int32_t(r32(q + mq::first));
        for (int32_t i = 0; i < count; ++i) out.push_back(r32(r32(q + mq::buffer) + 4u * uint32_t((first + i) % cap)));
        w32(q + mq::valid_count, 0);
        return out;
    }
    // A 64-byte task record of the given type; data_ptr tells tasks apart.
    void make_task(uint32_t at, uint32_t type, uint32_t data_ptr) {
        for (uint32_t i = 0; i < 64; i += 4) w32(at + i, 0);
        w32(at, type);
        w32(at + 0x30, data_ptr);
    }
};

inline std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

inline std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Lines recorded by the fakes, in call order.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> lines;

    void add(std::string line) {
        std::lock_guard lock(m);
        lines.push_back(std::move(line));
        cv.notify_all();
    }
    size_t count(const std::string& prefix) {
        std::lock_guard lock(m);
        size_t n = 0;
        for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Waits (at most 10 s, so a fault fails instead of hanging) for n lines starting with prefix.
    bool wait_count(const std::string& prefix, size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] {
            size_t c = 0;
            for (const auto& l : lines) c += l.rfind(prefix, 0) == 0;
            return c >= n;
        });
    }
    std::string joined() {
        std::lock_guard lock(m);
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};
inline Recorder& recorder() {
    static auto* r = new Recorder;
    return *r;
}

// A one-shot gate a fake can block on until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

struct ContextSetup {
    bool throws = false; // the factory raises instead of returning a context
    int32_t setup_result = 0;
    int32_t chosen_api = 2;
    Gate* first_dl_gate = nullptr;         // the first send_dl waits here
    std::atomic<bool>* can_draw = nullptr; // ready_to_draw's answer; ready when none is given
};
inline ContextSetup& context_setup() {
    static ContextSetup s;
    return s;
}

class RecordingContext final : public n64os::renderer::RendererContext {
public:
    RecordingContext() : regs_(n64os::get_vi_registers()) { note("created"); }
    ~RecordingContext() override { note("destroyed"); }
    bool valid() override { return context_setup().setup_result == 0; }
    int32_t get_setup_result() const override { return context_setup().setup_result; }
    int32_t get_chosen_api() const override { return context_setup().chosen_api; }
    bool update_config(const n64os::renderer::GraphicsConfig& old_config,
                       const n64os::renderer::GraphicsConfig& new_config) override {
        const bool differs = old_config.res_option != new_config.res_option;
        note("config " + std::to_string(old_config.res_option) + "->" + std::to_string(new_config.res_option));
        return differs;
    }
    void enable_instant_present() override {}
    void send_dl(const n64os::OSTask* task) override {
        if (Gate* g = context_setup().first_dl_gate; g && dls_++ == 0) {
            note("dl-wait");
            g->wait();
        }
        uint32_t words[16];
        std::memcpy(words, task, sizeof words);
        note("dl " + hex(words[0x30 / 4]));
    }
    void send_dummy_workload(uint32_t fb) override { note("dummy " + hex(fb)); }
    bool ready_to_draw() override {
        std::atomic<bool>* can_draw = context_setup().can_draw;
        return can_draw == nullptr || can_draw->load();
    }
    // The 14 registers of the renderer's copy, in hardware order.
    void update_screen() override {
        std::string line = "screen";
        for (uint32_t r : regs_->reg) line += " " + hex(r);
        note(line);
    }
    void shutdown() override { note("shutdown"); }
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }

private:
    // Every call must arrive on the "Gfx Thread".
    static void note(const std::string& what) {
        const std::string name = thread_name();
        recorder().add(name == "Gfx Thread" ? what : what + " [on " + name + "]");
    }
    const n64os::ViRegisters* regs_;
    int dls_ = 0;
};

inline std::unique_ptr<n64os::renderer::RendererContext> make_recording_context(uint8_t*, n64os::WindowHandle, bool) {
    if (context_setup().throws) throw std::runtime_error("no device");
    return std::make_unique<RecordingContext>();
}

// VI time that moves only when the VI thread sleeps: each sleep runs the next script step (on
// the VI thread) and then jumps to the deadline. A step that returns false, or a missing
// script, parks the VI thread there until shut_down_events. Deadlines are kept for the test.
struct ScriptedClock {
    int64_t now = 0;
    int step = 0;
    std::vector<int64_t> deadlines;
    std::function<bool(int step)> script;
    Gate park;

    static ScriptedClock& get() {
        static auto* c = new ScriptedClock;
        return *c;
    }
    static int64_t now_fn() { return get().now; }
    static void sleep_fn(int64_t deadline) {
        ScriptedClock& c = get();
        c.deadlines.push_back(deadline);
        if (!c.script || !c.script(c.step++)) c.park.wait();
        if (deadline > c.now) c.now = deadline;
    }
    static void install() { n64os::set_vi_clock({now_fn, sleep_fn}); }
};

constexpr int64_t kFrameNs = 1000000000 / 60;

// Ends the event threads the way the runtime's start does. The parked VI thread is let go only
// once the render context is gone, so its last tick cannot reach the recording.
inline void shut_down_events() {
    n64os::request_exit();
    n64os::signal_renderer_shutdown();
    recorder().wait_count("destroyed", 1);
    ScriptedClock::get().park.release();
    n64os::join_event_threads();
}

} // namespace event_fakes
