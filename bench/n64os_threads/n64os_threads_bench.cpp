// Hand-over between two game threads through message queues against a bare semaphore
// ping-pong between two host threads (the concurrentqueue semaphore with its 10,000 spins, and
// the OS layer's own hand-over semaphore that the game threads wait on), and the cost of a send
// and a receive when no external message is waiting. Context switches per round trip (the
// process's, from getrusage) come beside the times: they depend far less on the machine's load.
#include <benchmark/benchmark.h>
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <thread>

#include <sys/resource.h>

#include "hand_over.hpp"
#include "n64os/mesg.hpp"
#include "n64os/threads.hpp"

namespace {

constexpr int kBatch = 4000; // round trips (or send/receive pairs) per timed iteration

using Clock = std::chrono::steady_clock;

// Game addresses: records, queues with their rings, and message words.
constexpr uint32_t kPinger = 0x80010000, kPonger = 0x80010200, kCoster = 0x80010400, kIdle = 0x80010600;
constexpr uint32_t kStartPing = 0x80020000, kStartCost = 0x80020100, kToPonger = 0x80020200, kToPinger = 0x80020300,
                   kLoop = 0x80020400;
constexpr uint32_t kWords = 0x80030000;
enum Entry : uint32_t { kPingerEntry = 1, kPongerEntry, kCosterEntry, kIdleEntry };

uint8_t* g_rdram = nullptr;
std::atomic<int64_t> g_elapsed_ns{0};
std::binary_semaphore g_batch_done{0};

uint32_t load(uint32_t vram) {
    uint32_t v;
    std::memcpy(&v, g_rdram + (vram - 0x80000000u), 4);
    return v;
}

uint32_t receive(uint32_t q, uint32_t word) {
    n64os::osRecvMesg(g_rdram, q, word, n64os::OS_MESG_BLOCK);
    return load(word);
}

// Context switches of the whole process so far (every thread, voluntary and not): a count that
// does not depend on how busy the machine is the way times do.
int64_t context_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_nvcsw) + int64_t(usage.ru_nivcsw);
}

void report(Clock::time_point t0) {
    g_elapsed_ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    g_batch_done.release();
}

void pinger(uint8_t* rdram) {
    n64os::osStartThread(rdram, kIdle);
    n64os::osStartThread(rdram, kPonger);
    n64os::osStartThread(rdram, kCoster);
    for (;;) {
        const uint32_t n = receive(kStartPing, kWords);
        const auto t0 = Clock::now();
        for (uint32_t i = 0; i < n; ++i) {
            n64os::osSendMesg(rdram, kToPonger, i, n64os::OS_MESG_NOBLOCK);
            n64os::osRecvMesg(rdram, kToPinger, kWords, n64os::OS_MESG_BLOCK);
        }
        report(t0);
    }
}

void ponger(uint8_t* rdram) {
    for (;;) {
        n64os::osRecvMesg(rdram, kToPonger, kWords + 0x40, n64os::OS_MESG_BLOCK);
        n64os::osSendMesg(rdram, kToPinger, 0, n64os::OS_MESG_NOBLOCK);
    }
}

void coster(uint8_t* rdram) {
    for (;;) {
        const uint32_t n = receive(kStartCost, kWords + 0x80);
        const auto t0 = Clock::now();
        for (uint32_t i = 0; i < n; ++i) {
            n64os::osSendMesg(rdram, kLoop, i, n64os::OS_MESG_NOBLOCK);
            n64os::osRecvMesg(rdram, kLoop, kWords + 0xC0, n64os::OS_MESG_NOBLOCK);
        }
        report(t0);
    }
}

void run_entry(uint8_t* rdram, uint32_t entry, uint32_t, uint32_t) {
    switch (entry) {
    case kPingerEntry: pinger(rdram); break;
    case kPongerEntry: ponger(rdram); break;
    case kCosterEntry: coster(rdram); break;
    default: n64os::idle_forever(rdram);
    }
}

// The game threads live for the whole benchmark process.
void start_game_threads() {
    static bool started = false;
    if (started) return;
    started = true;
    g_rdram = static_cast<uint8_t*>(std::calloc(1u << 20, 1));
    n64os::set_thread_entry_runner(run_entry);
    for (uint32_t q : {kStartPing, kStartCost, kToPonger, kToPinger, kLoop})
        n64os::osCreateMesgQueue(g_rdram, q, q + 0x20, 8);
    n64os::osCreateThread(g_rdram, kIdle, 1, kIdleEntry, 0, 0x80040000, 0);
    n64os::osCreateThread(g_rdram, kPinger, 2, kPingerEntry, 0, 0x80041000, 10);
    n64os::osCreateThread(g_rdram, kPonger, 3, kPongerEntry, 0, 0x80042000, 10);
    n64os::osCreateThread(g_rdram, kCoster, 4, kCosterEntry, 0, 0x80043000, 10);
    n64os::osStartThread(g_rdram, kPinger); // from a host thread: runs at once, starts the others
}

// One batch on the game side, started by an external message; the game thread times it.
void run_game_batches(benchmark::State& state, uint32_t start_queue) {
    start_game_threads();
    const int64_t switches = context_switches();
    for (auto _ : state) {
        n64os::enqueue_external_message(start_queue, kBatch, false, false);
        g_batch_done.acquire();
        state.SetIterationTime(double(g_elapsed_ns.load()) * 1e-9);
    }
    const double ops = double(state.iterations()) * kBatch;
    state.counters["per_op"] = benchmark::Counter(ops, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["switches_per_op"] = double(context_switches() - switches) / ops;
}

void BM_GameThreadPingPongThroughQueues(benchmark::State& state) { run_game_batches(state, kStartPing); }
BENCHMARK(BM_GameThreadPingPongThroughQueues)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SendReceiveWithEmptyExternalQueue(benchmark::State& state) { run_game_batches(state, kStartCost); }
BENCHMARK(BM_SendReceiveWithEmptyExternalQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor: two host threads handing over through a bare semaphore.
template <class Semaphore>
class BarePingPong {
public:
    BarePingPong()
        : pong_([this] {
              for (;;) {
                  to_pong_.wait();
                  if (stop_.load(std::memory_order_relaxed)) return;
                  to_ping_.signal();
              }
          }) {}
    ~BarePingPong() {
        stop_ = true;
        to_pong_.signal();
        pong_.join();
    }
    // Nanoseconds for n round trips.
    int64_t batch(int n) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) {
            to_pong_.signal();
            to_ping_.wait();
        }
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    }

private:
    Semaphore to_pong_, to_ping_;
    std::atomic<bool> stop_{false};
    std::thread pong_;
};

// The concurrentqueue semaphore as the game threads used it before they had their own.
struct SpinningSemaphore : moodycamel::LightweightSemaphore {
    SpinningSemaphore() : moodycamel::LightweightSemaphore(0, 10000) {}
};
using BareSemaphore = BarePingPong<SpinningSemaphore>;
using BareHandOver = BarePingPong<n64os::HandOverSemaphore>;

template <class Bare>
void BM_BareSemaphorePingPong(benchmark::State& state) {
    Bare bare;
    const int64_t switches = context_switches();
    for (auto _ : state) state.SetIterationTime(double(bare.batch(kBatch)) * 1e-9);
    const double ops = double(state.iterations()) * kBatch;
    state.counters["per_op"] = benchmark::Counter(ops, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["switches_per_op"] = double(context_switches() - switches) / ops;
}
BENCHMARK(BM_BareSemaphorePingPong<BareSemaphore>)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSemaphorePingPong<BareHandOver>)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Both ping-pongs in turn, batch by batch, so a changing machine load weighs on both alike.
template <class Bare>
void BM_HandOverRatioGameToBare(benchmark::State& state) {
    start_game_threads();
    Bare bare;
    int64_t game_ns = 0, bare_ns = 0, game_switches = 0, bare_switches = 0;
    for (auto _ : state) {
        const int64_t s0 = context_switches();
        n64os::enqueue_external_message(kStartPing, kBatch, false, false);
        g_batch_done.acquire();
        const int64_t s1 = context_switches();
        const int64_t g = g_elapsed_ns.load();
        const int64_t b = bare.batch(kBatch);
        game_ns += g;
        bare_ns += b;
        game_switches += s1 - s0;
        bare_switches += context_switches() - s1;
        state.SetIterationTime(double(g + b) * 1e-9);
    }
    const double trips = double(state.iterations()) * kBatch;
    state.counters["game_ns"] = double(game_ns) / trips;
    state.counters["bare_ns"] = double(bare_ns) / trips;
    state.counters["ratio"] = bare_ns ? double(game_ns) / double(bare_ns) : 0.0;
    // Per round trip; the game side's include the batch's start and end (two of 4,000 trips).
    state.counters["game_switches"] = double(game_switches) / trips;
    state.counters["bare_switches"] = double(bare_switches) / trips;
}
BENCHMARK(BM_HandOverRatioGameToBare<BareSemaphore>)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_HandOverRatioGameToBare<BareHandOver>)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
