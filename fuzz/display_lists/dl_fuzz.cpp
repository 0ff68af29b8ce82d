// The input is RDRAM: its first bytes choose the start of the display list, the microcode family
// and where an RDP stream is cut; the rest is the image the list and its data live in. A table of
// test decoders turns spare opcodes into RSP operations with fields taken from the command, so
// every RSP read and write meets arbitrary addresses, counts and indices. Each task must end
// within the interpreter's command budget; nothing may read or write outside the image.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

using namespace Prism;

namespace {

constexpr uint32_t kRdramSize = 0x40000;
constexpr uint64_t kBudget = 4096;

#define OP(name, body)                                                                                                 \
    void name(State& s, const GBICommand*& dl) {                                                                       \
        RSP& r = *s.rsp;                                                                                               \
        const uint32_t w0 = dl->w0, w1 = dl->w1;                                                                       \
        (void)r;                                                                                                       \
        (void)w0;                                                                                                      \
        (void)w1;                                                                                                      \
        body;                                                                                                          \
    }

OP(opMatrix, r.matrix(w1, uint8_t(w0)))
OP(opMatrixFloat, r.matrixFloat(w1, uint8_t(w0)))
OP(opVertex, r.setVertex(w1, (w0 >> 10) & 0x3F, (w0 >> 16) & 0x1FF))
OP(opVertexCI, r.setVertexColorIndexed(w1, (w0 >> 10) & 0x3F, (w0 >> 16) & 0x1FF))
OP(opVertexVel, r.setVertexWithVelocity(w1, (w0 >> 10) & 0x3F, (w0 >> 16) & 0x1FF))
OP(opColorTable, r.setColorTable(w1))
OP(opLight, r.setLight(w0 & 0xFF, w1))
OP(opLightColor, r.setLightColor(w0 & 0xFF, w1))
OP(opLightCount, r.setLightCount(w1))
OP(opLookAt, r.setLookAt(w0 & 1, w1))
OP(opFog, r.setFog(int32_t(w0), int32_t(w1)))
OP(opViewport, r.setViewport(w1))
OP(opViewportAligned, r.setViewportAligned(w1, uint16_t(w0), int16_t(w0 >> 8), int16_t(w0 >> 4)))
OP(opViewportStack, (w0 & 1) ? r.pushViewport() : r.popViewport())
OP(opClipRatio, r.setClipRatio(w0 & 0xFF, int16_t(w1)))
OP(opTexture, r.setTexture(uint8_t(w0), uint8_t(w0 >> 8), uint8_t(w0 >> 16), uint16_t(w1 >> 16), uint16_t(w1)))
OP(opOverride, r.setVertexOverride(w0 & 3, uint8_t(w0 >> 8), w1, w1 + ((w0 >> 10) & 0x3FF)))
OP(opModify, r.modifyVertex((w0 >> 8) & 0x1FF, w0 & 0xFF, w1))
OP(opInsert, r.insertMatrix(w0 & 0xFFFF, w1))
OP(opForce, r.forceMatrix(w1))
OP(opPop, r.popMatrix(w1 / 64))
OP(opProjStack, (w0 & 1) ? r.pushProjectionMatrix() : r.popProjectionMatrix())
OP(opGroup, {
    TransformGroup g;
    g.position = uint8_t(w0 & 3);
    g.editable = uint8_t((w0 >> 2) & 1);
    r.setTransformGroup(w1, (w0 >> 3) & 1, (w0 >> 4) & 1, g, (w0 >> 5) & 1);
})
OP(opPopGroup, r.popTransformGroup(w1, w0 & 1))
OP(opAdjust, (w0 & 1) ? r.setViewAdjustMatrix(w1) : r.setProjAdjustMatrix(w1))
OP(opCompute, r.computeModelViewProj())
OP(opSegment, r.setSegment(w0 & 0xF, w1))
OP(opGeometry, r.geometryModeStack[r.geometryModeStackSize - 1] = w1)
OP(opForceBranch, r.setForceBranch(uint8_t(w1 & 1)))
OP(opAddressing, s.setExtendedAddressing(w1))
OP(opNoNear, r.setNoNearClipping(uint8_t(w1 & 1)))
OP(opAddProjection, r.addProjection(ProjectionType(w1 % 5)))

void install(GBI& g) {
    const GBIFunction ops[] = {
        opMatrix,      opMatrixFloat, opVertex,   opVertexCI,     opVertexVel, opColorTable,      opLight,
        opLightColor,  opLightCount,  opLookAt,   opFog,          opViewport,  opViewportAligned, opViewportStack,
        opClipRatio,   opTexture,     opOverride, opModify,       opInsert,    opForce,           opPop,
        opProjStack,   opGroup,       opPopGroup, opAdjust,       opCompute,   opSegment,         opGeometry,
        opForceBranch, opAddressing,  opNoNear,   opAddProjection};
    // Spare opcodes of both families.
    uint32_t op = 0x40;
    for (GBIFunction f : ops) g.map[op++] = f;
}

struct Rig {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRdramSize);
    uint32_t mi = 0;
    State state{ram.data(), &mi, nullptr, kRdramSize};
    Interpreter interp;
    GBI families[2];
    Rig() {
        interp.setState(&state);
        interp.commandBudget = kBudget;
        setupGBIFamily(families[0], GBIUCode::F3DEX);
        setupGBIFamily(families[1], GBIUCode::F3DEX2);
        for (GBI& g : families) install(g);
        // Raw streams with commands of every length.
        GBI* rdp = interp.gbiManager.rdpRecord();
        for (int op = 0; op < 64; ++op) rdp->map[op] = opCompute;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;
    if (size < 8) return 0;
    size = std::min<size_t>(size, kRdramSize);
    std::memset(rig->ram.data(), 0, kRdramSize);
    std::memcpy(rig->ram.data(), data, size);
    State& state = rig->state;
    state.workload().reset();
    state.rsp->reset();
    state.extendedAddressing = false;
    state.displayListStack.clear();

    uint32_t head;
    std::memcpy(&head, data, 4);
    GBI& family = rig->families[head & 1];
    rig->interp.hleGBI = &family;
    state.rsp->setGBI(&family);
    const uint32_t start = ((head >> 1) & 0x7FF) * 8 % uint32_t(size & ~size_t(7));
    rig->interp.processDisplayLists(start, reinterpret_cast<const GBICommand*>(rig->ram.data() + start));
    if (rig->interp.lastCommandCount > kBudget) std::abort();
    if (state.displayListStack.size() > State::kDisplayListStackLimit) std::abort();

    // The same bytes as a raw RDP stream, cut once at an arbitrary byte.
    const uint8_t* b = rig->ram.data();
    const size_t cut = (head >> 12) % (size + 1);
    rig->interp.processRDPLists(0, b, b + cut);
    rig->interp.processRDPLists(0, b + cut, b + size);
    state.rdp->carryOverHeld = state.rdp->carryOverMissing = 0;

    // The microcode lookup over arbitrary segments, bounded by the image.
    if ((head >> 28) == 0xF) {
        uint32_t text, dataSeg;
        std::memcpy(&text, data + 4, 4);
        text &= 0x3FFF8;
        dataSeg = (text * 7) & 0x3FFF8;
        findGbiByHashes(rig->interp.gbiManager, rig->ram.data(), kRdramSize, text, dataSeg);
    }
    return 0;
}
