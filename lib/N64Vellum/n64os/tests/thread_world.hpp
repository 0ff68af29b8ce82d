// A small RDRAM block and game threads whose bodies are host functions, so scheduling and queue
// behaviour can be traced without game code. Bodies run on game threads one at a time and append
// to one trace; the test reads it after the run has finished.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "n64os/mesg.hpp"
#include "n64os/threads.hpp"

namespace thread_world {

constexpr uint32_t kRdramBytes = 8u << 20;
constexpr uint32_t kThreads = 0x80010000u; // thread records, 0x200 bytes apart
constexpr uint32_t kQueues = 0x80100000u;  // message queues with their rings, 0x100 bytes apart
constexpr uint32_t kScratch = 0x80300000u; // one received-message word per thread record
constexpr uint32_t kStacks = 0x80400000u;

class World {
public:
    using Body = std::function<void(World&)>;

    // rdram: a block that outlives the world (the timer thread keeps it); null = an own block.
    explicit World(uint8_t* rdram = nullptr)
        : rdram_(rdram ? rdram : static_cast<uint8_t*>(std::calloc(kRdramBytes, 1))), owned_(rdram == nullptr) {
        n64os::reset_game_threads(); // nothing left over from earlier tests
        n64os::start_cleanup_thread();
        n64os::set_thread_entry_runner(&World::run_entry);
        current() = this;
    }
    ~World() {
        n64os::reset_game_threads();
        idle_entered_.release(); // a helper still waiting gives up its wait
        for (std::thread& t : helpers_) t.join();
        current() = nullptr;
        if (owned_) std::free(rdram_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    uint8_t* rdram() { return rdram_; }
    uint32_t word(uint32_t vram) const {
        uint32_t v;
        std::memcpy(&v, rdram_ + (vram - 0x80000000u), 4);
        return v;
    }
    void set_word(uint32_t vram, uint32_t v) { std::memcpy(rdram_ + (vram - 0x80000000u), &v, 4); }

    // A new record running body, created (not started); from the test or from a game thread.
    uint32_t thread(int32_t priority, Body body) {
        const uint32_t index = next_thread_++;
        const uint32_t record = kThreads + 0x200 * index;
        create(record, int32_t(index + 1), priority, std::move(body));
        return record;
    }
    // osCreateThread again on a record, with a new body.
    void create(uint32_t record, int32_t id, int32_t priority, Body body) {
        const uint32_t entry = 0x81000000u + 4 * next_entry_++;
        {
            std::lock_guard lock(bodies_mutex_);
            bodies_[entry] = std::move(body);
        }
        n64os::osCreateThread(rdram_, record, id, entry, 0, kStacks + 0x1000 * uint32_t(id), priority);
    }
    void start(uint32_t record) { n64os::osStartThread(rdram_, record); }

    uint32_t queue(int32_t capacity) {
        const uint32_t q = kQueues + 0x100 * next_queue_++;
        n64os::osCreateMesgQueue(rdram_, q, q + 0x20, capacity);
        return q;
    }
    int32_t send(uint32_t q, uint32_t msg, int32_t flags = n64os::OS_MESG_NOBLOCK) {
        return n64os::osSendMesg(rdram_, q, msg, flags);
    }
    // "rc=0 m=<message>" or "rc=-1", for traces.
    std::string got(uint32_t q, int32_t flags = n64os::OS_MESG_NOBLOCK) {
        const uint32_t slot = kScratch + 4 * ((n64os::current_thread() - kThreads) / 0x200);
        const int32_t rc = n64os::osRecvMesg(rdram_, q, slot, flags);
        return rc == 0 ? "rc=0 m=" + std::to_string(word(slot)) : "rc=" + std::to_string(rc);
    }

    // Blocking receive; the message.
    uint32_t receive(uint32_t q) {
        const uint32_t slot = kScratch + 4 * ((n64os::current_thread() - kThreads) / 0x200);
        n64os::osRecvMesg(rdram_, q, slot, n64os::OS_MESG_BLOCK);
        return word(slot);
    }

    void log(std::string line) { trace_.push_back(std::move(line)); }
    const std::vector<std::string>& trace() const { return trace_; }

    // Ends the run: the test's wait returns; the calling thread then idles until the reset.
    [[noreturn]] void finish() {
        if (!finished_.exchange(true)) done_.release();
        n64os::idle_forever(rdram_);
    }
    // A host thread that waits until the idle thread first runs (every game thread is blocked),
    // then does its work: the way host threads post to the game.
    void when_idle(std::function<void()> work) {
        helpers_.emplace_back([this, work = std::move(work)] {
            idle_entered_.acquire();
            work();
        });
    }

    // Starts a driver thread of the given priority from this (host) thread; the driver first
    // starts the idle thread (priority 0) and, with auto_finish, a finishing thread of priority 0
    // that runs once nothing else is ready.
    void launch(int32_t priority, Body driver, bool auto_finish = true) {
        const uint32_t idle = thread(0, [](World& w) {
            w.idle_entered_.release();
            n64os::idle_forever(w.rdram());
        });
        const uint32_t finisher = auto_finish ? thread(0, [](World& w) { w.finish(); }) : 0;
        const uint32_t d = thread(priority, [idle, finisher, driver = std::move(driver)](World& w) {
            w.start(idle);
            if (finisher) w.start(finisher);
            driver(w);
        });
        start(d);
    }
    // False when the run did not finish in time.
    bool wait_done() { return done_.try_acquire_for(std::chrono::seconds(20)); }
    bool run(int32_t priority, Body driver, bool auto_finish = true) {
        launch(priority, std::move(driver), auto_finish);
        return wait_done();
    }

private:
    static World*& current() {
        static World* w = nullptr;
        return w;
    }
    static void run_entry(uint8_t*, uint32_t entry, uint32_t, uint32_t) {
        World& w = *current();
        Body body;
        {
            std::lock_guard lock(w.bodies_mutex_);
            body = w.bodies_.at(entry);
        }
        body(w);
    }

    uint8_t* rdram_;
    bool owned_;
    uint32_t next_thread_ = 0, next_entry_ = 0, next_queue_ = 0;
    std::mutex bodies_mutex_;
    std::map<uint32_t, Body> bodies_;
    std::vector<std::string> trace_;
    std::atomic<bool> finished_{false};
    std::binary_semaphore done_{0};
    std::counting_semaphore<1024> idle_entered_{0};
    std::vector<std::thread> helpers_;
};

} // namespace thread_world
