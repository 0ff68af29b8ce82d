// Triangles: the RSP places each one in a projection and draw call, keeps the pair's drawn
// rectangles, and appends its corners to the workload's index list. Clipping and face culling
// themselves are the GPU's.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

namespace Prism {

namespace {
uint32_t triangleCounter = 0;
}

void RSP::drawIndexedTri(uint32_t a, uint32_t b, uint32_t c) { drawTri(a, b, c, false); }

void RSP::drawTri(uint32_t a, uint32_t b, uint32_t c, bool rawIndices) {
    if (triangleCounter++ % 2000 == 0) std::fprintf(stderr, "[hsk][tri] total tris so far: %d\n", int(triangleCounter));

    const uint32_t mode = geometryMode();
    // A microcode without cull bits has no culling to drop by.
    if (cullBothMask != 0 && (mode & cullBothMask) == cullBothMask) return;

    RDP& rdp = *state->rdp;
    rdp.checkFramebufferPair();

    Workload& w = state->workload();
    const ProjectionType type = currentProjectionType();
    uint32_t index;
    if (!w.currentFramebufferPair().findLastProjection(curViewProjIndex, type, index)) {
        state->flushDrawCall();
        addProjection(type);
    }

    state->setTextureState(textureOn, textureTile, textureLevels);
    state->updateDrawAttributes();
    DrawCall& call = *state->drawCall;

    uint32_t corners[3] = {a, b, c};
    if (cullFrontMask != 0 && (mode & cullBothMask) == cullFrontMask) std::swap(corners[0], corners[2]);
    if (!rawIndices) {
        for (uint32_t& s : corners) {
            s &= uint32_t(kVertexCount - 1);
            setUsed(s, true);
            s = vertexIndices[s];
        }
    }

    DrawData& d = w.drawData;
    // Antialiased, the raster stage widens each triangle to every pixel it may touch and counts
    // the sub-samples it covers there: it finds the triangle's other corners beside its own, so
    // the triangle takes copies of its corners of its own, three in a row from a multiple of three.
    // (Where the colour hangs on memory's coverage and the target cannot be read in order, the
    // raster stage does not widen: raster.vert.)
    const uint32_t L = rdp.otherMode.L, cycle = (rdp.otherMode.H >> 20) & 3u;
    const bool antialiased = (L & 0x8u) != 0 && cycle <= 1 && vertexTestZMode == 0;
    auto loaded = [&](uint32_t v) {
        return v < d.vertexCount() && v < d.pos.size() && v < d.tc.size() && v < d.posScreen.size();
    };
    if (antialiased && loaded(corners[0]) && loaded(corners[1]) && loaded(corners[2])) {
        while (d.vertexCount() % 3 != 0) d.copyVertex(corners[0]);
        for (uint32_t& v : corners) v = d.copyVertex(v);
    }
    for (uint32_t v : corners) {
        if (v < d.tc.size()) rdp.extendTexcoordBounds(d.tc[v][0], d.tc[v][1]);
        d.faceIndices.push_back(v);
        if (v < d.worldIndices.size()) {
            const uint16_t m = d.worldIndices[v];
            call.minModelMatrix = std::min(call.minModelMatrix, m);
            call.maxModelMatrix = std::max(call.maxModelMatrix, m);
        }
    }

    // Screen positions of corners that were never loaded count as the origin.
    float4 p[3];
    for (int i = 0; i < 3; ++i) p[i] = corners[i] < d.posScreen.size() ? d.posScreen[corners[i]] : float4{};
    bool visible = true;
    if ((mode & cullBothMask) != 0) {
        const float d1x = p[1].x - p[0].x, d1y = p[1].y - p[0].y;
        const float d2x = p[2].x - p[0].x, d2y = p[2].y - p[0].y;
        visible = d1y * d2x - d2y * d1x >= 0.0f; // NaN compares false: hidden
    }

    if (visible) {
        FixedRect r;
        for (const float4& q : p) extendScreenBounds(r, q.x, q.y);
        state->markDrawnArea(r, (otherModeStack[otherModeStackSize - 1].L & 0x20) != 0);
    }
    ++call.triangleCount;
}

void RSP::vertexTestZ(uint32_t index) {
    vertexTestZMode = 1;
    vertexTestZIndex = vertexIndices[index & 0xFF];
    state->markAttribute(DrawAttribute::Extended);
    drawTri(index, index, index, false);
    vertexTestZMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestZMode = 2;
    state->markAttribute(DrawAttribute::Extended);
    drawTri(vertexTestZIndex, vertexTestZIndex, vertexTestZIndex, true);
    vertexTestZMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

} // namespace Prism
