// One frame of 2,000 draw calls on the display-list thread, from interpretation to hand-over:
// an RDP list of 2,000 fill rectangles, each with its own fill colour (so each closes a draw
// call), ending in the full sync, which closes the pair and hands the workload to the ring. The
// ring has no consumer: each iteration frees it again. The frame's budget is 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "prism/dl/gbi.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/frame_handover.hpp"
#include "prism/workload_queue.hpp"

using namespace Prism;

namespace {

constexpr uint32_t kRdramSize = 0x800000;
constexpr uint32_t kList = 0x300000, kImage = 0x100000;
constexpr int kDraws = 2000;

struct Frame {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRdramSize);
    uint32_t mi = 0;
    State state{ram.data(), &mi, nullptr, kRdramSize};
    Interpreter interp;
    GBI gbi;
    WorkloadQueue ring;
    FrameHandOver handOver;
    uint32_t lastDrawCalls = 0;

    void cmd(uint32_t& a, uint32_t w0, uint32_t w1) {
        std::memcpy(&ram[a], &w0, 4);
        std::memcpy(&ram[a + 4], &w1, 4);
        a += 8;
    }

    Frame() {
        interp.setState(&state);
        setupRDPCommands(gbi, false);
        setupGBIFamily(gbi, GBIUCode::F3DEX);
        gbi.ucode = GBIUCode::F3DEX;
        interp.hleGBI = &gbi;
        state.rsp->setGBI(&gbi);
        handOver.workloadQueue = &ring;
        state.handOver = [this](State& s) {
            lastDrawCalls = s.workload().drawCallCounter;
            handOver.submit(s);
        };

        uint32_t a = kList;
        cmd(a, 0xFF000000u | (0u << 21) | (2u << 19) | (320 - 1), kImage); // colour image, 16-bit, 320 wide
        cmd(a, 0xEF000000u | (3u << 20), 0);                               // fill cycle
        cmd(a, 0xED000000u, (320u * 4) << 12 | (240u * 4));                // scissor
        for (int i = 0; i < kDraws; ++i) {
            const uint32_t x = uint32_t(i % 20) * 16, y = uint32_t(i / 20 % 15) * 16;
            cmd(a, 0xF7000000u, 0x00010001u * uint32_t(2 * i + 1));                               // fill colour
            cmd(a, 0xF6000000u | ((x + 15) * 4) << 12 | ((y + 15) * 4), (x * 4) << 12 | (y * 4)); // fill rectangle
        }
        cmd(a, 0xE9000000u, 0); // full sync
        cmd(a, 0xB8000000u, 0);
    }

    void run() {
        interp.processDisplayLists(kList, reinterpret_cast<const GBICommand*>(ram.data() + kList));
        // Stand in for the workload thread: every record is free again.
        std::lock_guard lock(ring.ringMutex);
        ring.readCursor = ring.writeCursor;
        ring.releaseCursor = (ring.writeCursor + 3) & 3;
    }
};

void BM_FullSyncFrameOf2000Draws(benchmark::State& st) {
    static Frame frame;
    for (auto _ : st) frame.run();
    st.counters["drawCalls"] = double(frame.lastDrawCalls);
    st.counters["handedOver"] = double(frame.handOver.workloadCounter);
}

} // namespace

BENCHMARK(BM_FullSyncFrameOf2000Draws)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
