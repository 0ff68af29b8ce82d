// The input's first byte picks a family's table (1: a raw RDP stream), built as a lookup builds it (the RDP set, then
// the family's own commands); the next four bytes pick where the list starts; the rest is RDRAM.
// Each list must end within the command budget, keep its call stack bounded, and leave no closed
// draw call without primitives. A background command can draw thousands of rectangles, so each
// input runs only the first few of them, which keeps the work per input small.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

using namespace Prism;

namespace {

constexpr uint32_t kRdramSize = 0x20000;
constexpr uint64_t kBudget = 2048;
constexpr uint32_t kFamilies = 12;
constexpr uint32_t kBackgroundsPerInput = 8;

uint32_t backgroundsRun = 0;
GBIFunction backgroundDecoders[256] = {};

void boundedBackground(State& state, const GBICommand*& dl) {
    if (backgroundsRun++ < kBackgroundsPerInput) backgroundDecoders[gbiOpcode(*dl)](state, dl);
}

struct Rig {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRdramSize);
    uint32_t mi = 0;
    State state{ram.data(), &mi, nullptr, kRdramSize};
    Interpreter interp;
    GBI families[kFamilies];
    Rig() {
        interp.setState(&state);
        interp.commandBudget = kBudget;
        for (uint32_t f = 0; f < kFamilies; ++f) {
            GBI& g = families[f];
            g.ucode = GBIUCode(f);
            setupRDPCommands(g, false); // family 1 is the manager's own stream record
            if (f >= 2) setupGBIFamily(g, g.ucode);
        }
        // The background slots of the two 2-D families share no opcode.
        for (auto [f, op] : {std::pair{9u, 0x01u}, {9u, 0x02u}, {10u, 0x09u}, {10u, 0x0Au}}) {
            backgroundDecoders[op] = families[f].map[op];
            families[f].map[op] = boundedBackground;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;
    if (size < 16) return 0;
    const uint32_t family = data[0] % kFamilies;
    uint32_t head;
    std::memcpy(&head, data + 1, 4);
    data += 5;
    size = std::min<size_t>(size - 5, kRdramSize);
    std::memset(rig->ram.data(), 0, kRdramSize);
    std::memcpy(rig->ram.data(), data, size);

    State& state = rig->state;
    state.workload().reset();
    state.rsp->reset();
    state.resetExtendedValues();
    state.rdp->resetExtended();
    state.displayListStack.clear();
    rig->interp.extendedOpcode = 0;
    backgroundsRun = 0;
    GBI& gbi = rig->families[family];
    rig->interp.hleGBI = &gbi;
    state.rsp->setGBI(&gbi);
    if (gbi.resetFromTask) gbi.resetFromTask(state);

    const uint32_t start = (head % uint32_t(size / 8 + 1)) * 8 % kRdramSize;
    if (family == 1) {
        rig->interp.processRDPLists(0, rig->ram.data() + start, rig->ram.data() + size);
    } else {
        rig->interp.processDisplayLists(start, reinterpret_cast<const GBICommand*>(rig->ram.data() + start));
        if (rig->interp.lastCommandCount > kBudget) std::abort();
    }
    if (state.displayListStack.size() > State::kDisplayListStackLimit) std::abort();
    state.rdp->carryOverHeld = state.rdp->carryOverMissing = 0;

    state.flushDrawCall();
    for (const FramebufferPair& pair : state.workload().framebufferPairs) {
        for (uint32_t i = 0; i < pair.projectionCount; ++i) {
            for (const DrawCall& call : pair.projections[i].drawCalls) {
                if (call.triangleCount == 0) std::abort();
            }
        }
    }
    return 0;
}
