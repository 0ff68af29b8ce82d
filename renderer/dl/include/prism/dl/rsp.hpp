// The geometry half of the graphics microcode on the CPU: segments, matrix stacks, viewports,
// lights, the vertex buffer and the transform data appended to the workload being built.
#pragma once

#include <cstdint>

#include "prism/dl/gbi.hpp"
#include "prism/dl/rsp_records.hpp"
#include "prism/dl/transform_group.hpp"
#include "prism/math.hpp"

namespace Prism {

// Holds the geometry state that display-list commands change one at a time, and through which
// vertex and triangle commands become draw data. Matrix, light, fog and viewport calls alter the
// stacks and records; vertex loads fill numbered buffer slots, and triangles then name those
// slots. Order matters, because a vertex refers to matrices, fog and lights by the indices current
// when it is loaded. The results belong to the Workload of the owning State, which also supplies
// the RDRAM that addresses point into.
class State;

// Geometry-mode bits the vertex processing reads.
constexpr uint32_t G_FOG = 0x00010000;
constexpr uint32_t G_LIGHTING = 0x00020000;
constexpr uint32_t G_TEXTURE_GEN = 0x00040000;
constexpr uint32_t G_TEXTURE_GEN_LINEAR = 0x00080000;
constexpr uint32_t G_POINT_LIGHTING = 0x00400000;

// The numbers are a contract with FramebufferPair, which stores the type as a plain integer: it
// tests for 3 to recognise rectangles, and opens a projection of type 0 when a draw call arrives
// before any projection was added.
enum ProjectionType : uint32_t {
    ProjectionUnknown = 0,
    ProjectionPerspective = 1,
    ProjectionOrthographic = 2,
    ProjectionRectangle = 3,
    ProjectionTriangle = 4,
};

class RSP {
public:
    static constexpr int kModelStackDepth = 32;
    static constexpr int kProjectionStackDepth = 16;
    // Shared by the viewport, viewport-origin, other-mode and geometry-mode stacks, so changing it
    // resizes all four.
    static constexpr int kStackDepth = 16;
    // Must stay a multiple of 64, because usedVertexBits has kVertexCount / 64 words: 256 gives
    // four full words, while 100 would give one word and leave slots 64 to 99 without a bit.
    static constexpr int kVertexCount = 256;
    static constexpr int kLightCount = 8;
    static constexpr int kGroupStackDepth = 256;

    explicit RSP(State* state);

    void reset();
    void resetExtended();
    void setGBI(const GBI* gbi);
    void setNoNearClipping(uint8_t value);

    // Segments.
    void setSegment(uint32_t index, uint32_t address) { segments[index & 0x0F] = address; }
    uint32_t fromSegmented(uint32_t address) const;
    uint32_t fromSegmentedMasked(uint32_t address) const;

    // Matrices.
    void matrix(uint32_t address, uint8_t params);
    void matrixFloat(uint32_t address, uint8_t params);
    void applyMatrix(const float4x4& m, uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void insertMatrix(uint32_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    // Only stores the flag; the matrix itself is left as it is until computeModelViewProj runs.
    void setModelViewProjChanged(uint8_t value) { modelViewProjChanged = value; }
    void computeModelViewProj();
    void setViewAdjustMatrix(uint32_t address);
    void setProjAdjustMatrix(uint32_t address);

    // Vertices, lights, fog, look-at, viewports, texture state.
    void setVertex(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first);
    void setVertexWithVelocity(uint32_t address, uint32_t count, uint32_t first);
    void setColorTable(uint32_t address);
    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t color);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t which, uint32_t address);
    void setLookAtDirect(const float x[3], const float y[3]);
    void setFog(int32_t mul, int32_t offset);
    void setViewport(uint32_t address);
    void setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setClipRatio(uint32_t index, int16_t value);
    void setClipRatioAll(int16_t r);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setVertexOverride(uint32_t slot, uint8_t enabled, uint32_t address, uint32_t base);
    void modifyVertex(uint32_t index, uint32_t where, uint32_t value);
    // A pair's findLastProjection compares against its last projection alone, so a type or
    // transform that returns after a different one does not match its earlier entry. Draw order
    // across projections depends on that.
    void addProjection(ProjectionType type);

    // Triangles of buffer slots (or, with rawIndices, of draw-data indices).
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c);
    void drawTri(uint32_t a, uint32_t b, uint32_t c, bool rawIndices);
    // The extended vertex depth test: a degenerate triangle that opens or closes the test.
    void vertexTestZ(uint32_t index);
    void endVertexTestZ();

    // Depth branch of G_BRANCH_Z: moves the cursor to the target when taken.
    void branchZ(uint32_t target, uint32_t index, uint32_t zValue, const GBICommand*& dl);
    void setForceBranch(uint8_t value) { forceBranch = value; }

    // Depth branch of F3DZEX2: taken when the vertex's clip-space W is below wValue.
    void branchW(uint32_t target, uint32_t index, uint32_t wValue, const GBICommand*& dl);

    // Geometry and other modes, images handed to the RDP.
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keep, uint32_t set);
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    // Mode stacks of the extended command set (16 levels each).
    void pushGeometryMode();
    void popGeometryMode();
    void pushOtherMode();
    void popOtherMode();
    // Accepts the value and drops it. On the console it scales W to keep fixed-point precision in
    // the perspective divide, whereas the matrices here are floating point.
    void setPerspectiveNormalization(uint32_t) {}
    void setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setTextureImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    // The 2-D object render mode.
    void setObjRenderMode(uint32_t value);

    // Transform groups.
    void setTransformGroup(uint32_t id, bool push, bool projection, const TransformGroup& fields, bool editByAddress);
    void popTransformGroup(uint32_t count, bool projection);

    // The mode in force is the top of the stack, so the size must never fall below 1: at 0 this
    // would read index -1.
    uint32_t geometryMode() const { return geometryModeStack[geometryModeStackSize - 1]; }
    ProjectionType currentProjectionType() const;

    // Borrowed back pointer: State owns this object through a unique_ptr, so it must not be
    // deleted here.
    State* state;

    float4x4 modelMatrixStack[kModelStackDepth];
    uint32_t modelMatrixSegmentedAddressStack[kModelStackDepth];
    uint32_t modelMatrixPhysicalAddressStack[kModelStackDepth];
    // One size serves the model matrices and both of their address stacks, so a push or pop has to
    // treat the three arrays as one entry.
    int32_t modelMatrixStackSize;
    float4x4 viewMatrixStack[kProjectionStackDepth];
    float4x4 projMatrixStack[kProjectionStackDepth];
    float4x4 viewProjMatrixStack[kProjectionStackDepth];
    float4x4 invViewProjMatrixStack[kProjectionStackDepth];
    uint32_t projMatrixSegmentedAddressStack[kProjectionStackDepth];
    uint32_t projMatrixPhysicalAddressStack[kProjectionStackDepth];
    // Likewise counts the view, projection, combined and inverse matrices and the two address
    // stacks together.
    int32_t projectionMatrixStackSize;
    // Positions in the draw data's lists, 16 bits wide like the per-vertex lists there, so a list
    // can be addressed up to entry 65535. Workload::reset empties those lists, so an index from
    // one frame means nothing in the next.
    uint16_t curViewProjIndex, curWorldIndex, curFogIndex, curLightIndex, curLookAtIndex;
    uint8_t curLightCount;
    uint8_t projectionChanged;
    uint8_t invViewProjValid;
    uint8_t viewportChanged;
    float4x4 modelViewProjMatrix;
    uint8_t modelViewProjChanged;
    uint8_t modelViewProjForced;
    int32_t projectionIndex;
    RSPViewport viewportStack[kStackDepth];
    int32_t viewportStackSize;
    int16_t clipRatios[4];
    uint32_t vertices[kVertexCount][4]; // 16-byte vertices in RDRAM word layout
    uint32_t vertexIndices[kVertexCount];
    // One bit per buffer slot, packed 64 to a word.
    uint64_t usedVertexBits[kVertexCount / 64];
    uint32_t lights[kLightCount][4]; // 16-byte light records in RDRAM word layout
    int32_t lightCount;
    int32_t fogIndex, lightIndex, lightCountActive, lookAtIndex;
    uint32_t colorTableAddress;
    uint8_t fogChanged, lightsChanged, lookAtChanged;
    float lookAtX[3], lookAtY[3];
    struct OtherMode {
        uint32_t L, H;
    } otherModeStack[kStackDepth];
    int32_t otherModeStackSize;
    uint32_t geometryModeStack[kStackDepth];
    int32_t geometryModeStackSize;
    uint8_t textureTile, textureLevels, textureOn;
    uint16_t textureScaleS, textureScaleT;
    uint32_t objRenderMode;
    float fogMul, fogOffset;
    uint8_t noNearClipping;
    // Variables rather than constants like G_FOG, because the F3D and F3DEX2 command sets place
    // the culling, smooth-shading and matrix-parameter flags at different bits.
    uint32_t cullBothMask, cullFrontMask, projectionFlag, loadFlag, pushFlag, smoothShadeMask;
    // setSegment masks its index to four bits, so every index lands inside the array: 0x16 writes
    // entry 6.
    uint32_t segments[16];
    uint8_t objLoadBuffer[256];
    uint32_t objStatus[4];
    uint8_t objMarker;
    uint16_t viewportOrigin;
    int16_t viewportOffsetX, viewportOffsetY;
    // Runs parallel to viewportStack and has no counter of its own.
    uint16_t viewportOriginStack[kStackDepth];
    uint8_t vertexTestZMode;
    uint32_t vertexTestZIndex;
    TransformGroup modelGroupStack[kGroupStackDepth];
    // Counted apart from modelMatrixStackSize, and the group stack is 256 deep against 32
    // matrices, so the two depths need not agree.
    int32_t modelGroupStackSize;
    uint8_t modelGroupChanged;
    uint32_t modelGroupIndex;
    TransformGroup projGroupStack[kGroupStackDepth];
    int32_t projGroupStackSize;
    uint8_t projGroupChanged;
    uint32_t projGroupIndex;
    float4x4 viewAdjustMatrix, projAdjustMatrix, adjustMatrix;
    float4 adjustRotation[3];
    float4x4 invViewAdjustMatrix, invProjAdjustMatrix, invAdjustMatrix;
    // The three override arrays are indexed by the slot given to setVertexOverride, which
    // therefore has to be 0 or 1.
    uint32_t overrideAddress[2];
    uint32_t overrideBase[2];
    uint8_t overrideEnabled[2];
    uint8_t forceBranch;
    // The microcode in force (its point-lighting flag decides light records).
    const GBI* gbi = nullptr;

private:
    void loadVertexRecords(uint32_t address, uint32_t count, uint32_t first, uint32_t stride);
    void processVertices(uint32_t first, uint32_t end, uint32_t address, uint32_t stride);
    void setUsed(uint32_t slot, bool used);
    // The upper bits of the slot pick the word and the low six the bit: slot 70 is bit 6 of word
    // 1. There is no range check, so the slot must be below 256.
    bool isUsed(uint32_t slot) const { return (usedVertexBits[slot >> 6] >> (slot & 63)) & 1; }
    void readFloatMatrix(uint32_t address, float4x4& out, bool& ok);
    // The test is a plain function pointer, so a lambda passed here cannot capture anything; the
    // threshold has to travel in value.
    bool takeBranch(uint32_t index, bool (*test)(const float4& clip, const float4& screen, uint32_t value),
                    uint32_t value);
    // The cursor is changed through the reference. The walk still steps forward afterwards, which
    // is why State::cursorBefore exists to give the position that makes the next step land on a
    // target.
    void branchTo(uint32_t target, const GBICommand*& dl);
};

} // namespace Prism
