// One synthetic frame of 20,000 display-list commands with 5,000 vertices and 5,000 triangles,
// interpreted on one core: 313 objects, each a called sub-list with its matrix, light, vertex
// load, triangles and pop, between runs of RDP state commands. Flow, matrix, move-memory, vertex
// geometry-mode and triangle commands go through the F3DEX family's own decoders and the RDP state
// commands through the RDP's, so the triangles are placed in draw calls as in a real frame. The
// target for the frame is 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

using namespace Prism;

namespace {

constexpr uint32_t kRdramSize = 0x800000;
constexpr uint32_t kMain = 0x100000, kObjects = 0x200000, kVertices = 0x400000, kMatrices = 0x600000;
constexpr uint32_t kLights = 0x700000;
constexpr int kObjectCount = 313, kVerticesPerObject = 16, kTriangles = 5000, kTotalCommands = 20000;

struct Frame {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRdramSize);
    uint32_t mi = 0;
    State state{ram.data(), &mi, nullptr, kRdramSize};
    Interpreter interp;
    GBI gbi;
    uint64_t triangles = 0;

    void word(uint32_t a, uint32_t v) { std::memcpy(&ram[a], &v, 4); }
    void half(uint32_t a, uint16_t v) { std::memcpy(&ram[a ^ 2], &v, 2); }
    void cmd(uint32_t& a, uint32_t w0, uint32_t w1) {
        word(a, w0);
        word(a + 4, w1);
        a += 8;
    }

    Frame() {
        interp.setState(&state);
        setupRDPCommands(gbi, false);
        setupGBIFamily(gbi, GBIUCode::F3DEX);
        gbi.ucode = GBIUCode::F3DEX;
        interp.hleGBI = &gbi;
        state.rsp->setGBI(&gbi);

        // Data: a perspective projection, one matrix and 16 vertices per object, lights.
        for (int i = 0; i < kObjectCount + 1; ++i) {
            const uint32_t m = kMatrices + uint32_t(i) * 64;
            for (int r = 0; r < 4; ++r) half(m + uint32_t(5 * r) * 2, 1); // identity integer parts
            half(m + 12 * 2, uint16_t(i));                                // translation x
            if (i == kObjectCount) {                                      // the projection: [2][3] = -1, [3][3] = 0
                half(m + 11 * 2, 0xFFFF);
                half(m + 15 * 2, 0);
            }
        }
        for (int v = 0; v < kObjectCount * kVerticesPerObject; ++v) {
            const uint32_t a = kVertices + uint32_t(v) * 16;
            half(a, uint16_t(v % 200));
            half(a + 2, uint16_t(v % 150));
            half(a + 4, uint16_t(-100 - v % 50));
            word(a + 12, 0x7F7F7FFF);
        }
        for (int l = 0; l < 3; ++l) word(kLights + uint32_t(l) * 16, 0xFFFFFF00u);

        uint32_t main = kMain;
        cmd(main, 0x01000000 | (0x03 << 16), kMatrices + kObjectCount * 64); // projection load
        cmd(main, 0xB7000000, 0x00020000);                                   // lighting on
        int commands = 2, tris = 0;
        // Each object costs its call, five commands and its triangles; RDP state fills the rest.
        const int fillerTotal = kTotalCommands - 3 - kObjectCount * 6 - kTriangles;
        for (int i = 0; i < kObjectCount; ++i) {
            uint32_t sub = kObjects + uint32_t(i) * 0x200;
            cmd(main, 0x06000000, sub);
            ++commands;
            cmd(sub, 0x01000000 | (0x06 << 16), kMatrices + uint32_t(i) * 64); // push and load
            cmd(sub, 0x03000000 | ((0x86 + 2 * uint32_t(i % 3)) << 16), kLights + uint32_t(i % 3) * 16);
            cmd(sub, 0x04000000 | (kVerticesPerObject << 10), kVertices + uint32_t(i * kVerticesPerObject) * 16);
            const int want = std::min(kTriangles - tris, 16);
            for (int t = 0; t < want; ++t) cmd(sub, 0xBF000000, uint32_t(t % 14) * 10);
            tris += want;
            cmd(sub, 0xBD000000, 0);
            cmd(sub, 0xB8000000, 0);
            commands += 5 + want;
            // RDP state between objects: combine, colours, other modes.
            const int filler = fillerTotal / kObjectCount + (i < fillerTotal % kObjectCount ? 1 : 0);
            for (int f = 0; f < filler; ++f, ++commands) {
                cmd(main, uint32_t(0xF7 + f % 6) << 24, uint32_t(f));
            }
        }
        while (commands < kTotalCommands - 1) {
            cmd(main, 0xFA000000, 0);
            ++commands;
        }
        cmd(main, 0xB8000000, 0);
        triangles = uint64_t(tris);
    }

    void run() {
        state.flushDrawCall();
        state.workload().reset();
        state.rsp->reset();
        state.rsp->geometryModeStack[0] |= G_LIGHTING;
        state.rsp->setLightCount(2);
        interp.processDisplayLists(kMain, reinterpret_cast<const GBICommand*>(ram.data() + kMain));
    }
};

void BM_SyntheticFrame(benchmark::State& st) {
    static Frame frame;
    for (auto _ : st) frame.run();
    const DrawData& d = frame.state.workload().drawData;
    st.counters["commands"] = double(frame.interp.lastCommandCount);
    st.counters["vertices"] = double(d.vertexCount());
    st.counters["triangles"] = double(frame.triangles);
    st.counters["worldTransforms"] = double(d.worldTransforms.size());
    frame.state.flushDrawCall();
    st.counters["drawCalls"] = double(frame.state.workload().drawCallCounter);
}
BENCHMARK(BM_SyntheticFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
