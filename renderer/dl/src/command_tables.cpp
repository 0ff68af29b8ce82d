// Command tables of the microcode families: each family's decoders, constants and reset hooks, on
// top of the RDP set the lookup installs first. Several families start from another's table.
#include "prism/dl/commands_2d.hpp"
#include "prism/dl/commands_3d.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {
namespace {

// Both rows and the loop bound have to keep the same length, as all 11 slots are written each
// time. One key can carry a different bit in each generation: key 7 yields 0x200 from the first
// row and 0x200000 from the second, so a constant is only right together with the decoders of its
// own generation.
void setConstants(GBI& gbi, bool f3dex2Generation) {
    static constexpr uint32_t kF3D[11] = {0x0, 0x1, 0x0, 0x2, 0x0, 0x4, 0x2, 0x200, 0x1000, 0x2000, 0x3000};
    static constexpr uint32_t kF3DEX2[11] = {0x0, 0x4, 0x0, 0x2, 0x0, 0x1, 0x0, 0x200000, 0x200, 0x400, 0x600};
    const uint32_t* values = f3dex2Generation ? kF3DEX2 : kF3D;
    for (uint32_t key = 0; key < 11; ++key) gbi.constants[key] = values[key];
}

// Installed as the task hook by setupF3D, and as the load hook too by F3DEX. It touches only the
// look-at vectors and the fog.
void resetF3DGeneration(State& state) {
    static constexpr float x[3] = {0.0f, 1.0f, 0.0f};
    static constexpr float y[3] = {1.0f, 0.0f, 0.0f};
    state.rsp->setLookAtDirect(x, y);
    state.rsp->setFog(256, 0);
}

// setupF3DEX2 installs this as both hooks. S2DEX2 shares only the flow table and brings its own
// reset, so it does not run this one.
void resetF3DEX2Generation(State& state) { state.rsp->setClipRatioAll(2); }

void setImages(GBI& gbi) {
    gbi.map[0xFD] = GBI3D::textureImage;
    gbi.map[0xFE] = GBI3D::depthImage;
    gbi.map[0xFF] = GBI3D::colorImage;
}

// Holds just what the 3-D families and S2DEX have in common. Vertex, matrix and triangle opcodes
// stay out because S2DEX gives numbers such as 0x01 and 0xB1 to commands of its own.
void setupF3DFlow(GBI& gbi) {
    gbi.map[0xC0] = GBIFlow::noOp; // only the 3-D families of this generation keep the RDP no-op
    gbi.map[0x00] = GBIFlow::noOpControl;
    gbi.map[0x06] = GBIFlow::displayList;
    gbi.map[0xB3] = GBIFlow::rdpHalf2;
    gbi.map[0xB4] = GBIFlow::rdpHalf1;
    gbi.map[0xB8] = GBIFlow::endDisplayList;
    gbi.map[0xB9] = GBI3D::otherModeLF3D;
    gbi.map[0xBA] = GBI3D::otherModeHF3D;
    setImages(gbi);
}

// Leaves 0xB1, 0xB2 and resetFromLoad alone; the variants built on this table fill those in where
// they need them.
void setupF3D(GBI& gbi) {
    setupF3DFlow(gbi);
    gbi.map[0x01] = GBI3D::matrixF3D;
    gbi.map[0x03] = GBI3D::moveMemF3D;
    gbi.map[0x04] = GBI3D::vertexF3D;
    gbi.map[0x09] = GBIFlow::noOp;
    gbi.map[0xB6] = GBI3D::clearGeometryMode;
    gbi.map[0xB7] = GBI3D::setGeometryMode;
    gbi.map[0xBB] = GBI3D::textureF3D;
    gbi.map[0xBC] = GBI3D::moveWordF3D;
    gbi.map[0xBD] = GBI3D::popMatrixF3D;
    gbi.map[0xBE] = GBIFlow::noOp;
    gbi.map[0xB5] = GBI3D::quadF3D;
    gbi.map[0xBF] = GBI3D::tri1F3D;
    gbi.resetFromTask = resetF3DGeneration;
    setConstants(gbi, false);
}

void setupF3DEX2Flow(GBI& gbi) {
    // Not final for every family: after this call F3DZEX2 replaces the entry with branchW and
    // S2DEX2 clears it.
    gbi.map[0x04] = GBIFlow::branchZ;
    gbi.map[0xDD] = GBIFlow::loadUCode;
    gbi.map[0xDE] = GBIFlow::displayList;
    gbi.map[0xDF] = GBIFlow::endDisplayList;
    gbi.map[0xE0] = GBIFlow::noOpControl;
    gbi.map[0xE1] = GBIFlow::rdpHalf1;
    gbi.map[0xE2] = GBI3D::otherModeLF3DEX2;
    gbi.map[0xE3] = GBI3D::otherModeHF3DEX2;
    gbi.map[0xEF] = GBI3D::rdpSetOtherMode;
    gbi.map[0xF1] = GBIFlow::rdpHalf2;
    setImages(gbi);
}

void setupF3DEX2(GBI& gbi) {
    setupF3DEX2Flow(gbi);
    gbi.map[0x00] = GBIFlow::noOp;
    gbi.map[0x01] = GBI3D::vertexF3DEX2;
    gbi.map[0x02] = GBI3D::modifyVertex;
    gbi.map[0x03] = GBIFlow::noOp;
    gbi.map[0x05] = GBI3D::tri1F3DEX2;
    // Both opcodes share the two-triangle decoder that F3DEX binds to 0xB1, so a change to
    // tri2F3DEX reaches both generations.
    gbi.map[0x06] = GBI3D::tri2F3DEX;
    gbi.map[0x07] = GBI3D::tri2F3DEX;
    gbi.map[0x08] = GBIFlow::noOp;
    gbi.map[0xD5] = GBI3D::special1;
    gbi.map[0xD6] = GBIFlow::noOp;
    gbi.map[0xD7] = GBI3D::textureF3DEX2;
    gbi.map[0xD8] = GBI3D::popMatrixF3DEX2;
    gbi.map[0xD9] = GBI3D::geometryModeF3DEX2;
    gbi.map[0xDA] = GBI3D::matrixF3DEX2;
    gbi.map[0xDB] = GBI3D::moveWordF3DEX2;
    gbi.map[0xDC] = GBI3D::moveMemF3DEX2;
    gbi.resetFromTask = resetF3DEX2Generation;
    gbi.resetFromLoad = resetF3DEX2Generation;
    setConstants(gbi, true);
}

} // namespace

// In each case the base setup must run first, since the lines after it overwrite or clear its
// entries; in the other order the base would put its own decoders back. Nothing here empties the
// table, so an opcode that a family does not write keeps the entry it had before the call, and an
// unlisted ucode changes nothing.
void setupGBIFamily(GBI& gbi, GBIUCode ucode) {
    switch (ucode) {
    case GBIUCode::F3D: setupF3D(gbi); break;
    case GBIUCode::F3DPackedTri:
        setupF3D(gbi);
        // In the base table 0xBD pops a matrix. Here it becomes a second move-word opcode beside
        // 0xBC, which leaves popMatrixF3D without an opcode.
        gbi.map[0xBD] = GBI3D::moveWordF3D;
        gbi.map[0xB1] = GBI3D::packedTriangles;
        break;
    case GBIUCode::F3DColorIndex:
        setupF3D(gbi);
        gbi.map[0x04] = GBI3D::vertexColorIndexed;
        gbi.map[0x07] = GBI3D::colorTable;
        gbi.map[0xB1] = GBI3D::packedTriangles;
        break;
    case GBIUCode::F3DIndex5:
        setupF3D(gbi);
        gbi.map[0x04] = GBI3D::vertexIndex5;
        gbi.map[0xBF] = GBI3D::tri1Index5;
        gbi.map[0xB1] = GBI3D::tri2Index5;
        gbi.map[0xB5] = GBI3D::quadIndex5;
        // The two RDP halves sit one opcode lower than in the base table. 0xB4 is cleared so that
        // it no longer decodes as the first half, and 0xB3 has to change its meaning from second
        // half to first.
        gbi.map[0xB4] = nullptr;
        gbi.map[0xB3] = GBIFlow::rdpHalf1;
        gbi.map[0xB2] = GBIFlow::rdpHalf2;
        break;
    case GBIUCode::F3DEX:
        setupF3D(gbi);
        gbi.map[0x04] = GBI3D::vertexF3DEX;
        gbi.map[0xAF] = GBIFlow::loadUCode;
        gbi.map[0xB0] = GBIFlow::branchZ;
        gbi.map[0xB2] = GBI3D::modifyVertex;
        gbi.map[0xB1] = GBI3D::tri2F3DEX;
        gbi.map[0xB5] = GBI3D::quadF3DEX;
        gbi.map[0xBF] = GBI3D::tri1F3DEX;
        gbi.resetFromLoad = resetF3DGeneration;
        break;
    case GBIUCode::S2DEX:
        setupF3DFlow(gbi);
        gbi.map[0xC0] = nullptr;
        gbi.map[0xAF] = GBIFlow::loadUCode;
        gbi.map[0xBC] = GBI2D::moveWordS2DEX;
        // Takes the place of the plain rectangle entry. Its decoder expects 0xB4 in the next
        // command, the number setupF3DFlow binds to rdpHalf1, so the two must change together.
        gbi.map[0xE4] = GBI2D::rdpHalf0S2DEX;
        gbi.map[0x01] = GBI2D::background1Cycle;
        gbi.map[0x02] = GBI2D::backgroundCopy;
        gbi.map[0xB1] = GBI2D::objRenderMode;
        // The four opcodes can share a decoder because it takes the record's size from the command
        // and the kind of load from the record, not from the opcode.
        for (uint32_t op = 0xC1; op <= 0xC4; ++op) gbi.map[op] = GBI2D::objLoadTexture;
        gbi.resetFromTask = GBI2D::resetS2DEX;
        setConstants(gbi, false);
        break;
    case GBIUCode::F3DEX2: setupF3DEX2(gbi); break;
    case GBIUCode::L3DEX2:
        setupF3DEX2(gbi);
        gbi.map[0x08] = GBIFlow::noOp; // lines are not drawn
        break;
    case GBIUCode::F3DZEX2:
        setupF3DEX2(gbi);
        gbi.map[0x04] = GBI3D::branchW;
        break;
    case GBIUCode::S2DEX2:
        setupF3DEX2Flow(gbi);
        gbi.map[0x00] = GBIFlow::noOp;
        gbi.map[0x04] = nullptr; // no depth branch in the 2-D microcode
        gbi.map[0xDB] = GBI2D::moveWordS2DEX2;
        gbi.map[0xE4] = GBI2D::rdpHalf0S2DEX2;
        for (uint32_t op = 0x05; op <= 0x08; ++op) gbi.map[op] = GBI2D::objLoadTexture;
        gbi.map[0x09] = GBI2D::background1Cycle;
        gbi.map[0x0A] = GBI2D::backgroundCopy;
        gbi.map[0x0B] = GBI2D::objRenderMode;
        gbi.resetFromTask = GBI2D::resetS2DEX2;
        gbi.resetFromLoad = GBI2D::resetS2DEX2;
        setConstants(gbi, true);
        break;
    default: break;
    }
}

} // namespace Prism
