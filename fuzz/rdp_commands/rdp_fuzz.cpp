// The input's first half is a raw RDP command stream, walked through the stream table (rectangles,
// edge-coefficient triangles and full syncs included); its second half is RDRAM for the loads,
// followed by a few load records with arbitrary tile descriptors and images. Every recorded load
// is then replayed into TMEM. A replay may change TMEM and the load record of its word, and
// nothing else of the RDP.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

using namespace Prism;

namespace {

constexpr uint32_t kRdramSize = 0x10000;
constexpr size_t kMaxReplays = 6;

// The RDP's members between TMEM and the load records, which no replay may touch.
void replayChecked(RDP& rdp, const LoadOperation& op) {
    const uint8_t* begin = rdp.TMEM + sizeof(rdp.TMEM);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(rdp.tmemLoadOperations);
    const std::vector<uint8_t> before(begin, end);
    rdp.replayLoad(op);
    if (std::memcmp(before.data(), begin, before.size()) != 0) std::abort();
}

// What the draw-call side built must hang together: one texture coordinate and colour per vertex,
// and every call's tiles inside the tile list.
void checkDrawCalls(State& state) {
    const Workload& w = state.workload();
    if (w.rectPositions.size() != w.rectTexcoords.size() || w.rectPositions.size() != w.rectColors.size()) std::abort();
    if (w.drawCallTiles.size() != w.tileParams.size()) std::abort();
    for (const FramebufferPair& pair : w.framebufferPairs) {
        for (uint32_t i = 0; i < pair.projectionCount; ++i) {
            for (const DrawCall& call : pair.projections[i].drawCalls) {
                if (uint64_t(call.tileIndex) + call.tileCount > w.drawCallTiles.size()) std::abort();
                if (call.triangleCount == 0) std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    std::vector<uint8_t> ram(kRdramSize, 0);
    const size_t half = std::min<size_t>(size / 2, kRdramSize / 2) & ~size_t(7);
    std::memcpy(ram.data(), data, half);
    const size_t rest = std::min<size_t>(size - half, kRdramSize - half);
    std::memcpy(ram.data() + half, data + half, rest);

    uint32_t mi = 0;
    State state(ram.data(), &mi, nullptr, kRdramSize);
    Interpreter interp;
    interp.setState(&state);
    interp.processRDPLists(0, ram.data(), ram.data() + half);
    checkDrawCalls(state);

    // Crafted records from the tail: whatever a corrupt workload could hold.
    std::vector<LoadOperation> ops = state.workload().loadOperations;
    for (size_t at = half; at + 24 <= half + rest && ops.size() < 2 * kMaxReplays; at += 24) {
        const uint8_t* p = data + at;
        LoadOperation op;
        op.type = p[0] % 4;
        op.tile.fmt = p[1] & 7;
        op.tile.siz = p[2] & 3;
        std::memcpy(&op.tile.line, p + 3, 2);
        std::memcpy(&op.tile.tmem, p + 5, 2);
        std::memcpy(&op.tile.uls, p + 7, 2);
        std::memcpy(&op.tile.ult, p + 9, 2);
        std::memcpy(&op.tile.lrs, p + 11, 2);
        std::memcpy(&op.tile.lrt, p + 13, 2);
        op.tile.line &= 0x1FF;
        op.tile.tmem &= 0x1FF;
        op.texture.fmt = p[15] & 7;
        op.texture.siz = p[16] & 3;
        std::memcpy(&op.texture.width, p + 17, 2);
        std::memcpy(&op.texture.address, p + 19, 4);
        op.texture.address &= 0xFFFFFF;
        ops.push_back(op);
    }
    size_t replays = 0;
    for (const LoadOperation& op : ops) {
        // Huge loads run the same masked loops for longer; they are left out to keep runs short.
        const uint64_t rows = uint64_t(op.tile.lrt >> 2) - (op.tile.ult >> 2) + 1;
        const uint64_t words = uint64_t(op.tile.lrs >> 2) - (op.tile.uls >> 2) + 1;
        if (op.type != LoadOperation::Block && int64_t(rows) * int64_t(words) > 16384) continue;
        if (replays++ >= kMaxReplays) break;
        replayChecked(*state.rdp, op);
    }
    return 0;
}
