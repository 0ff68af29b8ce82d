// RSP construction and resets, segment translation and the matrix stacks.
#include "prism/dl/rsp.hpp"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "prism/dl/state.hpp"
#include "rsp_internal.hpp"

namespace Prism {

using namespace rsp_detail;

namespace {

// Turns segmented addresses into RDRAM addresses and keeps the model and projection matrix stacks.
// A matrix is resolved, checked against RDRAM and converted, then applyMatrix loads it into or
// multiplies it onto the top of one stack. The projection side holds view, projection and their
// product at the same level. Stack changes raise flags, and computeModelViewProj multiplies the
// two tops, while forceMatrix and insertMatrix can write that product directly. setGBI has to run
// before matrix commands, as it supplies the parameter bits applyMatrix tests.
bool envSwitch(const char* name) { return std::getenv(name) != nullptr; }

// The last column alone feeds a row vector's w, so 0, 0, 0, 1 there passes w through unchanged.
bool isAffineExact(const float4x4& m) {
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

bool isIdentityExact(const float4x4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}

// Counts are kept per address: loads 1 to 16 are logged, then 256, 512 and so on. n is written
// even when the answer is false.
bool logMatrixCount(std::unordered_map<uint32_t, uint32_t>& counts, uint32_t address, uint32_t& n) {
    n = ++counts[address];
    return n <= 16 || n % 256 == 0;
}

void reportSkippedRead(const char* what, uint32_t address) {
    static uint32_t count = 0;
    if (sampledLog(count)) std::fprintf(stderr, "[hsk][rsp] %s at 0x%08X outside RDRAM; skipped\n", what, address);
}

} // namespace

// reset() renews just the bottom entry of several stacks, so whole arrays are cleared here first.
// The GBI masks are zeroed here and not in reset(), so they survive a reset.
RSP::RSP(State* s) : state(s) {
    std::memset(modelMatrixSegmentedAddressStack, 0, sizeof(modelMatrixSegmentedAddressStack));
    std::memset(modelMatrixPhysicalAddressStack, 0, sizeof(modelMatrixPhysicalAddressStack));
    std::memset(projMatrixSegmentedAddressStack, 0, sizeof(projMatrixSegmentedAddressStack));
    std::memset(projMatrixPhysicalAddressStack, 0, sizeof(projMatrixPhysicalAddressStack));
    std::memset(viewportStack, 0, sizeof(viewportStack));
    std::memset(otherModeStack, 0, sizeof(otherModeStack));
    std::memset(geometryModeStack, 0, sizeof(geometryModeStack));
    std::memset(viewportOriginStack, 0, sizeof(viewportOriginStack));
    std::memset(objLoadBuffer, 0, sizeof(objLoadBuffer));
    std::memset(objStatus, 0, sizeof(objStatus));
    objMarker = 0;
    objRenderMode = 0;
    noNearClipping = 0;
    cullBothMask = cullFrontMask = projectionFlag = loadFlag = pushFlag = smoothShadeMask = 0;
    for (TransformGroup& g : modelGroupStack) g = TransformGroup();
    for (TransformGroup& g : projGroupStack) g = TransformGroup();
    reset();
}

void RSP::reset() {
    modelMatrixStackSize = 1;
    projectionMatrixStackSize = 1;
    viewportStackSize = 1;
    otherModeStackSize = 1;
    geometryModeStackSize = 1;
    for (float4x4& m : modelMatrixStack) m = float4x4();
    std::memset(modelMatrixSegmentedAddressStack, 0, sizeof(modelMatrixSegmentedAddressStack));
    std::memset(modelMatrixPhysicalAddressStack, 0, sizeof(modelMatrixPhysicalAddressStack));
    viewMatrixStack[0] = projMatrixStack[0] = viewProjMatrixStack[0] = invViewProjMatrixStack[0] = float4x4();
    std::memset(vertices, 0, sizeof(vertices));
    std::memset(vertexIndices, 0, sizeof(vertexIndices));
    std::memset(usedVertexBits, 0, sizeof(usedVertexBits));
    std::memset(lights, 0, sizeof(lights));
    std::memset(segments, 0, sizeof(segments));
    viewportStack[0] = RSPViewport{};
    textureTile = textureLevels = textureOn = 0;
    textureScaleS = textureScaleT = 0;
    curViewProjIndex = curWorldIndex = curFogIndex = curLightIndex = curLookAtIndex = 0;
    curLightCount = 0;
    projectionChanged = invViewProjValid = viewportChanged = lightsChanged = 0;
    fogMul = fogOffset = 0.0f;
    modelViewProjMatrix = float4x4();
    modelViewProjChanged = modelViewProjForced = 0;
    lightCount = 0;
    fogIndex = lightIndex = lightCountActive = lookAtIndex = 0;
    colorTableAddress = 0;
    for (int i = 0; i < 3; ++i) lookAtX[i] = lookAtY[i] = 0.0f;
    projectionIndex = -1;
    clipRatios[0] = 1;
    clipRatios[1] = 1;
    clipRatios[2] = -1;
    clipRatios[3] = -1;
    otherModeStack[0] = {0, 0x00080CFF};
    geometryModeStack[0] = 0x00800000;
    fogChanged = 1;
    lookAtChanged = 1;
    resetExtended();
}

void RSP::resetExtended() {
    vertexTestZMode = 0;
    vertexTestZIndex = 0;
    viewportOrigin = 0x800;
    viewportOffsetX = viewportOffsetY = 0;
    viewportOriginStack[0] = 0x800;
    modelGroupStackSize = projGroupStackSize = 1;
    modelGroupStack[0] = TransformGroup();
    projGroupStack[0] = TransformGroup();
    modelGroupChanged = projGroupChanged = 0;
    modelGroupIndex = projGroupIndex = 0;
    viewAdjustMatrix = projAdjustMatrix = adjustMatrix = identityMatrix();
    invViewAdjustMatrix = invProjAdjustMatrix = invAdjustMatrix = identityMatrix();
    for (int r = 0; r < 3; ++r) adjustRotation[r] = identityMatrix().row(r);
    for (int i = 0; i < 2; ++i) {
        overrideAddress[i] = overrideBase[i] = 0;
        overrideEnabled[i] = 0;
    }
    forceBranch = 0;
}

// Caches the bits that applyMatrix tests. While they are still zero from the constructor, each
// matrix would be taken as a model multiply without a push, whatever its params say.
void RSP::setGBI(const GBI* g) {
    gbi = g;
    cullBothMask = g->constant(G_CULL_BOTH_KEY);
    cullFrontMask = g->constant(G_CULL_FRONT_KEY);
    projectionFlag = g->constant(G_MTX_PROJECTION_KEY);
    loadFlag = g->constant(G_MTX_LOAD_KEY);
    pushFlag = g->constant(G_MTX_PUSH_KEY);
    smoothShadeMask = g->constant(G_SHADING_SMOOTH_KEY);
    noNearClipping = g->flags.noNearClipping;
}

void RSP::setNoNearClipping(uint8_t value) {
    if (value == noNearClipping) return;
    // Flushing comes before the write so that the pending draw call ends under the old setting.
    state->flushDrawCall();
    noNearClipping = value;
}

// The low four bits of the top byte pick the segment: with segments[6] = 0x00200000, 0x06001000
// becomes 0x00201000. Under extended addressing an address with bit 31 set bypasses the table.
uint32_t RSP::fromSegmented(uint32_t address) const {
    if (state->extendedAddressing && (address & 0x80000000u) != 0) return address;
    return (address & 0x00FFFFFF) + segments[(address >> 24) & 0x0F];
}

// Normally wraps to 24 bits and rounds down to 8 bytes, so 0x00201234 gives 0x00201230. An
// extended address loses just bit 31 and keeps its low bits.
uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t a = fromSegmented(address);
    if (state->extendedAddressing && (a & 0x80000000u) != 0) return a & 0x7FFFFFFF;
    return a & 0x00FFFFF8;
}

void RSP::matrix(uint32_t address, uint8_t params) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, 64);
    if (src == nullptr) return reportSkippedRead("matrix", physical);
    float4x4 m;
    convertFixedMatrix(src, m);
    static const bool log = envSwitch("RUXO_MTXLOG");
    if (log) {
        static std::unordered_map<uint32_t, uint32_t> counts;
        uint32_t n;
        if (logMatrixCount(counts, physical, n)) {
            std::fprintf(stderr, "[ruxo][mtx] addr=0x%08X p=%02X t=(%.1f,%.1f,%.1f) d=(%.2f,%.2f,%.2f) n=%u\n",
                         physical, params, m[3][0], m[3][1], m[3][2], m[0][0], m[1][1], m[2][2], n);
        }
    }
    applyMatrix(m, address, params);
}

// Floats are copied without conversion because RDRAM words are already in host order. On a failed
// read, out keeps its old contents.
void RSP::readFloatMatrix(uint32_t address, float4x4& out, bool& ok) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, 64);
    ok = src != nullptr;
    if (!ok) return reportSkippedRead("float matrix", physical);
    std::memcpy(out.m, src, 64);
}

void RSP::matrixFloat(uint32_t address, uint8_t params) {
    float4x4 m;
    bool ok;
    readFloatMatrix(address, m, ok);
    if (ok) applyMatrix(m, address, params);
}

// New matrices multiply from the left, so they act on a vertex before what is already on the
// stack. The push bit is looked at for model matrices alone; projection levels are added by
// pushProjectionMatrix.
void RSP::applyMatrix(const float4x4& m, uint32_t address, uint8_t params) {
    const uint32_t physical = fromSegmentedMasked(address);
    if (params & projectionFlag) {
        const int t = projectionMatrixStackSize - 1;
        if (params & loadFlag) {
            viewProjMatrixStack[t] = m;
            const float w = m[3][3];
            // A plain perspective matrix has 0 in [3][3] and an orthographic one has 1. Another
            // value suggests that a view was multiplied in: a view translation of z = -500 times a
            // projection with -1 in [2][3] gives 500. Such a matrix is split into its two halves.
            if (std::fabs(w) >= 1e-6f && std::fabs(1.0f - w) >= 1e-6f) {
                splitViewProjection(m, viewMatrixStack[t], projMatrixStack[t]);
            } else {
                projMatrixStack[t] = m;
                viewMatrixStack[t] = identityMatrix();
            }
        } else {
            viewProjMatrixStack[t] = m * viewProjMatrixStack[t];
            // Affine matrices count as camera movement and go to the view; those that alter w go
            // to the projection. The identity is affine too, but changes nothing on either side.
            if (!isAffineExact(m) || isIdentityExact(m))
                projMatrixStack[t] = m * projMatrixStack[t];
            else
                viewMatrixStack[t] = m * viewMatrixStack[t];
        }
        projMatrixSegmentedAddressStack[t] = address;
        projMatrixPhysicalAddressStack[t] = physical;
        projectionChanged = 1;
        invViewProjValid = 0;
    } else {
        // On a full stack the push is dropped, yet the matrix is still applied, so it changes the
        // current top level.
        if ((params & pushFlag) && modelMatrixStackSize < kModelStackDepth) {
            modelMatrixStack[modelMatrixStackSize] = modelMatrixStack[modelMatrixStackSize - 1];
            modelMatrixSegmentedAddressStack[modelMatrixStackSize] =
                modelMatrixSegmentedAddressStack[modelMatrixStackSize - 1];
            modelMatrixPhysicalAddressStack[modelMatrixStackSize] =
                modelMatrixPhysicalAddressStack[modelMatrixStackSize - 1];
            ++modelMatrixStackSize;
        }
        const int t = modelMatrixStackSize - 1;
        if (params & loadFlag)
            modelMatrixStack[t] = m;
        else
            modelMatrixStack[t] = m * modelMatrixStack[t];
        modelMatrixSegmentedAddressStack[t] = address;
        modelMatrixPhysicalAddressStack[t] = physical;
    }
    modelViewProjChanged = 1;
}

// Popping 5 from a stack of 3 leaves the bottom level. The changed flag rises only when a level is
// really removed.
void RSP::popMatrix(uint32_t count) {
    // Levels above the bottom are all a pop can remove.
    for (uint32_t i = 0; i < count && i < uint32_t(kModelStackDepth); ++i) {
        if (modelMatrixStackSize > 1) {
            --modelMatrixStackSize;
            modelViewProjChanged = 1;
        }
    }
}

// No flag is raised since the new top equals the old one. The inverse is copied along because
// invViewProjValid is one flag for the whole stack and must stay true for the copy.
void RSP::pushProjectionMatrix() {
    if (projectionMatrixStackSize >= kProjectionStackDepth) return;
    const int t = projectionMatrixStackSize - 1;
    viewMatrixStack[t + 1] = viewMatrixStack[t];
    projMatrixStack[t + 1] = projMatrixStack[t];
    viewProjMatrixStack[t + 1] = viewProjMatrixStack[t];
    invViewProjMatrixStack[t + 1] = invViewProjMatrixStack[t];
    projMatrixSegmentedAddressStack[t + 1] = projMatrixSegmentedAddressStack[t];
    projMatrixPhysicalAddressStack[t + 1] = projMatrixPhysicalAddressStack[t];
    ++projectionMatrixStackSize;
}

void RSP::popProjectionMatrix() {
    if (projectionMatrixStackSize <= 1) return;
    --projectionMatrixStackSize;
    modelViewProjChanged = 1;
    projectionChanged = 1;
    // The inverse stored at the uncovered level may have been out of date when the push happened,
    // so it can't be relied on.
    invViewProjValid = 0;
}

void RSP::insertMatrix(uint32_t offset, uint32_t value) {
    // The bias puts three 64-byte matrices in a row: offsets 0xFF80 to 0xFFBF reach the model
    // matrix, 0xFFC0 to 0xFFFF the view-projection, and 0 to 0x3F the combined matrix. Anything
    // else gives k above 191.
    const uint32_t k = (offset + 128) & 0xFFFF;
    if (k > 191) return;
    float4x4* target;
    uint32_t d;
    if (k >= 128) {
        target = &modelViewProjMatrix;
        d = k - 128;
        modelViewProjForced = 1;
    } else if (k >= 64) {
        target = &viewProjMatrixStack[projectionMatrixStackSize - 1];
        d = k - 64;
        projectionChanged = 1;
        invViewProjValid = 0;
    } else {
        target = &modelMatrixStack[modelMatrixStackSize - 1];
        d = k;
    }
    // The first 32 bytes hold integer halves, the next 32 the fractions. For d = 44, 44 % 32 = 12
    // gives row 1, column 2, so value fills the fractions of columns 2 and 3.
    const int row = int((d % 32) / 8);
    const int column = int(((d % 32) / 2) % 4);
    const bool integer = d < 32;
    auto set = [&](int c, uint16_t half) {
        // An offset between two words names an element pair that would run past the row's end.
        if (c > 3) return;
        if (integer)
            setMatrixIntegerPart(*target, row, c, int16_t(half));
        else
            setMatrixFractionPart(*target, row, c, half);
    };
    set(column, uint16_t(value >> 16));
    set(column + 1, uint16_t(value & 0xFFFF));
}

void RSP::forceMatrix(uint32_t address) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, 64);
    if (src == nullptr) return reportSkippedRead("forced matrix", physical);
    convertFixedMatrix(src, modelViewProjMatrix);
    // Clearing the flag marks the product as current; a recompute from the stacks would overwrite
    // the forced matrix. The stacks themselves stay as they were.
    modelViewProjChanged = 0;
    modelViewProjForced = 1;
    static const bool log = envSwitch("RUXO_MTXLOG");
    if (log) {
        static std::unordered_map<uint32_t, uint32_t> counts;
        uint32_t n;
        const float4x4& m = modelViewProjMatrix;
        if (logMatrixCount(counts, physical, n)) {
            std::fprintf(stderr, "[ruxo][fmtx] addr=0x%08X t=(%.1f,%.1f,%.1f) d=(%.3f,%.3f,%.3f) n=%u\n", physical,
                         m[3][0], m[3][1], m[3][2], m[0][0], m[1][1], m[2][2], n);
        }
    }
}

void RSP::computeModelViewProj() {
    modelViewProjMatrix =
        modelMatrixStack[modelMatrixStackSize - 1] * viewProjMatrixStack[projectionMatrixStackSize - 1];
    modelViewProjChanged = 0;
    modelViewProjForced = 0;
}

namespace {

// Must follow a change to either adjust matrix, since the product, its inverse and the rotation
// rows all derive from both.
void updateAdjust(RSP& rsp) {
    rsp.adjustMatrix = rsp.viewAdjustMatrix * rsp.projAdjustMatrix;
    for (int r = 0; r < 3; ++r) rsp.adjustRotation[r] = rsp.adjustMatrix.row(r);
    rsp.invAdjustMatrix = inverseMatrix(rsp.adjustMatrix);
    rsp.projectionChanged = 1;
    rsp.modelViewProjChanged = 1;
    rsp.lightsChanged = 1;
    rsp.lookAtChanged = 1;
}

} // namespace

void RSP::setViewAdjustMatrix(uint32_t address) {
    bool ok;
    // A failed read leaves the previous matrix in place, so returning early keeps it matched with
    // its inverse.
    readFloatMatrix(address, viewAdjustMatrix, ok);
    if (!ok) return;
    invViewAdjustMatrix = inverseMatrix(viewAdjustMatrix);
    updateAdjust(*this);
}

void RSP::setProjAdjustMatrix(uint32_t address) {
    bool ok;
    readFloatMatrix(address, projAdjustMatrix, ok);
    if (!ok) return;
    invProjAdjustMatrix = inverseMatrix(projAdjustMatrix);
    updateAdjust(*this);
}

// Reads the projection without the view, because a view translation would put a nonzero value in
// [3][3]. The [1][1] test keeps a matrix of zeros from passing as perspective.
ProjectionType RSP::currentProjectionType() const {
    const float4x4& p = projMatrixStack[projectionMatrixStackSize - 1];
    return (p[3][3] == 0.0f && std::fabs(p[1][1]) > 1e-6f) ? ProjectionPerspective : ProjectionOrthographic;
}

} // namespace Prism
