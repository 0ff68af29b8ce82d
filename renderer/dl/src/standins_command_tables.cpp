// Stand-in for the command tables of the microcode families: each family gets its constants,
// reset hooks where they touch this library's state, and the flow-control commands; the other
// decoders are installed once they are built.
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {
namespace {

void setConstants(GBI& gbi, bool f3dex2Generation) {
    static constexpr uint32_t kF3D[11] = {0x0, 0x1, 0x0, 0x2, 0x0, 0x4, 0x2, 0x200, 0x1000, 0x2000, 0x3000};
    static constexpr uint32_t kF3DEX2[11] = {0x0, 0x4, 0x0, 0x2, 0x0, 0x1, 0x0, 0x200000, 0x200, 0x400, 0x600};
    const uint32_t* values = f3dex2Generation ? kF3DEX2 : kF3D;
    for (uint32_t key = 0; key < 11; ++key) gbi.constants[key] = values[key];
}

void resetF3DGeneration(State& state) {
    static constexpr float x[3] = {0.0f, 1.0f, 0.0f};
    static constexpr float y[3] = {1.0f, 0.0f, 0.0f};
    state.rsp->setLookAtDirect(x, y);
    state.rsp->setFog(256, 0);
}

void resetF3DEX2Generation(State& state) { state.rsp->setClipRatioAll(2); }

void setupF3DFlow(GBI& gbi) {
    gbi.map[0x00] = GBIFlow::noOpControl;
    gbi.map[0x06] = GBIFlow::displayList;
    gbi.map[0xB3] = GBIFlow::rdpHalf2;
    gbi.map[0xB4] = GBIFlow::rdpHalf1;
    gbi.map[0xB8] = GBIFlow::endDisplayList;
    gbi.resetFromTask = resetF3DGeneration;
}

void setupF3DEX2Flow(GBI& gbi) {
    gbi.map[0x04] = GBIFlow::branchZ;
    gbi.map[0xDD] = GBIFlow::loadUCode;
    gbi.map[0xDE] = GBIFlow::displayList;
    gbi.map[0xDF] = GBIFlow::endDisplayList;
    gbi.map[0xE0] = GBIFlow::noOpControl;
    gbi.map[0xE1] = GBIFlow::rdpHalf1;
    gbi.map[0xF1] = GBIFlow::rdpHalf2;
    gbi.resetFromTask = resetF3DEX2Generation;
    gbi.resetFromLoad = resetF3DEX2Generation;
}

} // namespace

void setupGBIFamily(GBI& gbi, GBIUCode ucode) {
    switch (ucode) {
    case GBIUCode::F3D:
    case GBIUCode::F3DPackedTri:
    case GBIUCode::F3DColorIndex:
        setupF3DFlow(gbi);
        setConstants(gbi, false);
        break;
    case GBIUCode::F3DIndex5:
        setupF3DFlow(gbi);
        gbi.map[0xB4] = nullptr;
        gbi.map[0xB3] = GBIFlow::rdpHalf1;
        gbi.map[0xB2] = GBIFlow::rdpHalf2;
        setConstants(gbi, false);
        break;
    case GBIUCode::F3DEX:
        setupF3DFlow(gbi);
        gbi.map[0xAF] = GBIFlow::loadUCode;
        gbi.map[0xB0] = GBIFlow::branchZ;
        gbi.resetFromLoad = resetF3DGeneration;
        setConstants(gbi, false);
        break;
    case GBIUCode::S2DEX:
        // The flow commands of the F3D generation; its own reset belongs to the 2-D commands.
        setupF3DFlow(gbi);
        gbi.map[0xAF] = GBIFlow::loadUCode;
        gbi.resetFromTask = nullptr;
        setConstants(gbi, false);
        break;
    case GBIUCode::F3DEX2:
    case GBIUCode::L3DEX2:
        setupF3DEX2Flow(gbi);
        setConstants(gbi, true);
        break;
    case GBIUCode::F3DZEX2:
        setupF3DEX2Flow(gbi);
        gbi.map[0x04] = nullptr; // its depth branch compares W: not built yet
        setConstants(gbi, true);
        break;
    case GBIUCode::S2DEX2:
        setupF3DEX2Flow(gbi);
        gbi.map[0x04] = nullptr; // no depth branch in the 2-D microcode
        gbi.resetFromTask = gbi.resetFromLoad = nullptr;
        setConstants(gbi, true);
        break;
    default: break;
    }
}

} // namespace Prism
