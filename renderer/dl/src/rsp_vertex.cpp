// Vertex loading and the transform, light, fog, look-at and viewport data appended per change.
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "rsp_internal.hpp"

namespace Prism {

using namespace rsp_detail;

namespace {

constexpr uint32_t kLightsAttribute = 18;

// Returns void so that loaders can leave with "return reportSkipped(...)". One counter serves all
// the kinds of skipped load, so sampledLog thins them together and not per kind.
void reportSkipped(const char* what, uint32_t address) {
    static uint32_t count = 0;
    if (sampledLog(count)) std::fprintf(stderr, "[hsk][rsp] %s at 0x%08X outside RDRAM; skipped\n", what, address);
}

// An exact test: negative zero counts as zero, and a NaN element makes the matrix nonzero. It
// picks out view-projection matrices that have no inverse.
bool isZero(const float4x4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != 0.0f) return false;
        }
    }
    return true;
}

// Row vector times the upper 3x3 part. The w of each row is ignored and only three rows are taken,
// so no translation enters.
Float3 rotate(const float4 rows[3], float x, float y, float z) {
    return {x * rows[0].x + y * rows[1].x + z * rows[2].x, x * rows[0].y + y * rows[1].y + z * rows[2].y,
            x * rows[0].z + y * rows[1].z + z * rows[2].z};
}

// Slots hold 32-bit words in host order, so the two halves of a word trade places: offset 0 is
// written at byte 2 and offset 2 at byte 0. The offset must be even.
void setSlotHalf(uint32_t (&slot)[4], uint32_t offset, uint16_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(slot) + (offset ^ 2), &value, 2);
}

// The first vertex last seen at one address, and how often it has changed there.
struct VertexLog {
    float xyz[3];
    uint32_t changes;
};

// Reads the slot, so it has to run after the copy into vertices. It runs before processVertices,
// so the matrix printed is the one held before any pending matrix change is folded in.
void logVertexLoad(const RSP& rsp, uint32_t physical, uint32_t count, uint32_t first) {
    static const bool on = std::getenv("RUXO_VTXLOG") != nullptr;
    if (!on || count == 0) return;
    static std::unordered_map<uint32_t, VertexLog> seen;
    const uint32_t* v = rsp.vertices[first];
    const int x = shalfAt(v, 0), y = shalfAt(v, 2), z = shalfAt(v, 4);
    // A new entry starts zeroed, so a first load whose vertex is (0, 0, 0) compares equal and is
    // not counted as a change.
    VertexLog& entry = seen[physical];
    if (entry.xyz[0] == float(x) && entry.xyz[1] == float(y) && entry.xyz[2] == float(z)) return;
    entry.xyz[0] = float(x);
    entry.xyz[1] = float(y);
    entry.xyz[2] = float(z);
    const uint32_t n = ++entry.changes;
    // The first eight changes at an address are printed, then one in 256. The position is stored
    // above even when nothing is printed.
    if (n > 8 && n % 256 != 0) return;
    const float4x4& m = rsp.modelViewProjMatrix;
    std::fprintf(
        stderr,
        "[ruxo][vtx] addr=0x%08X n=%u dst=%u xyz0=(%d,%d,%d) chg=%u mvpt=(%.1f,%.1f,%.1f) mvpd=(%.3f,%.3f,%.3f)\n",
        physical, count, first, x, y, z, n, m[3][0], m[3][1], m[3][2], m[0][0], m[1][1], m[2][2]);
}

} // namespace

// One bit per slot, 64 to a word: slot 70 is bit 6 of word 1. A set bit means that a triangle has
// taken the slot's vertex, which is what makes modifyVertex copy it before a change. The slot is
// not range-checked here; callers mask or test it.
void RSP::setUsed(uint32_t slot, bool used) {
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if (used)
        usedVertexBits[slot >> 6] |= bit;
    else
        usedVertexBits[slot >> 6] &= ~bit;
}

void RSP::setVertex(uint32_t address, uint32_t count, uint32_t first) {
    // A load that would run past slot 255 is dropped whole: first 250 takes a count of 6, but not
    // 7.
    if (first > 255 || first + count > 256) return;
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, uint64_t(count) * 16);
    if (src == nullptr) return reportSkipped("vertices", physical);
    std::memcpy(vertices[first], src, size_t(count) * 16);
    logVertexLoad(*this, physical, count, first);
    processVertices(first, first + count, physical, 16);
}

// Expands 12-byte records into the 16-byte slot layout, so that processVertices can read all loads
// alike. The colour comes from the table set by setColorTable, which must therefore come first.
void RSP::setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first) {
    if (first > 255 || first + count > 256) return;
    const uint32_t translated = fromSegmented(address);
    const uint32_t physical = (state->extendedAddressing && (translated & 0x80000000u) != 0) ? translated & 0x7FFFFFFF
                                                                                             : translated & 0x00FFFFFC;
    const uint8_t* src = state->rdramSpan(physical, uint64_t(count) * 12);
    if (src == nullptr) return reportSkipped("colour-indexed vertices", physical);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = src + i * 12;
        uint32_t(&slot)[4] = vertices[first + i];
        setSlotHalf(slot, 0, halfAt(rec, 0));
        setSlotHalf(slot, 2, halfAt(rec, 2));
        setSlotHalf(slot, 4, halfAt(rec, 4));
        setSlotHalf(slot, 8, halfAt(rec, 8));
        setSlotHalf(slot, 10, halfAt(rec, 10));
        // The record's byte is a byte offset into the table, not an entry number: 8 selects the
        // third four-byte colour.
        const uint32_t entry = colorTableAddress + byteAt(rec, 7);
        if (!state->rdramRange(entry, 4)) {
            reportSkipped("vertex colour", entry);
            // Only the colour is skipped: the slot keeps its earlier one, and the vertex is still
            // processed with its new position and texture coordinates.
            continue;
        }
        if ((entry & 3) == 0) {
            std::memcpy(&slot[3], state->rdram + entry, 4);
        } else {
            // An entry that straddles two RDRAM words: each byte by the byte rule.
            uint32_t c = 0;
            // The first byte ends up highest, so the word has the same layout as one copied whole
            // from an aligned entry.
            for (uint32_t b = 0; b < 4; ++b) c = (c << 8) | state->rdram[(entry + b) ^ 3];
            slot[3] = c;
        }
    }
    processVertices(first, first + count, physical, 12);
}

// Each 24-byte record is an ordinary 16-byte vertex followed by a second position at offset 16.
// The velocity is the first position minus the second: x of 10 and 7 gives 3.
void RSP::setVertexWithVelocity(uint32_t address, uint32_t count, uint32_t first) {
    if (first > 255 || first + count > 256) return;
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, uint64_t(count) * 24);
    if (src == nullptr) return reportSkipped("moving vertices", physical);
    DrawData& d = state->workload().drawData;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = src + i * 24;
        std::memcpy(vertices[first + i], rec, 16);
        // Velocities are appended here, and a stride of 24 tells processVertices not to add its
        // zero entries. Either one without the other would put vel and tcVel out of step with pos.
        // The failure returns above come before the first append for the same reason.
        d.vel.push_back({float(shalfAt(rec, 0) - shalfAt(rec, 16)), float(shalfAt(rec, 2) - shalfAt(rec, 18)),
                         float(shalfAt(rec, 4) - shalfAt(rec, 20))});
        d.tcVel.push_back({0.0f, 0.0f});
    }
    processVertices(first, first + count, physical, 24);
}

void RSP::setColorTable(uint32_t address) { colorTableAddress = fromSegmentedMasked(address); }

// Turns loaded slots into per-vertex entries of the workload. Shared state is appended only when
// its changed flag is set, and vertices refer to it by index. The order matters: the group index
// precedes the world transform that records it, the matrices and indices precede the vertices that
// use them, and position overrides precede the transform to the screen.
void RSP::processVertices(uint32_t first, uint32_t end, uint32_t address, uint32_t stride) {
    DrawData& d = state->workload().drawData;
    const uint32_t geometry = geometryMode();

    // 1. Model transform group.
    if (modelGroupChanged) {
        // The size is taken before the append, so it is the index of the new entry.
        modelGroupIndex = uint32_t(d.transformGroups.size());
        d.transformGroups.push_back(modelGroupStack[modelGroupStackSize - 1]);
        modelGroupChanged = 0;
    }

    // 2. World transform.
    const int mt = modelMatrixStackSize - 1;
    bool appendWorld = false;
    float4x4 world;
    // A changed stack matrix wins over a forced product: the product is rebuilt and the forced
    // flag is cleared with it.
    if (modelViewProjChanged) {
        modelViewProjMatrix = modelMatrixStack[mt] * viewProjMatrixStack[projectionMatrixStackSize - 1];
        world = modelMatrixStack[mt] * adjustMatrix;
        modelViewProjChanged = 0;
        modelViewProjForced = 0;
        appendWorld = true;
    } else if (modelViewProjForced) {
        // Here modelViewProjMatrix was set directly, so no model matrix matches it. The world
        // transform is recovered by multiplying the product by the inverse of the view-projection.
        modelViewProjForced = 0;
        const int pt = projectionMatrixStackSize - 1;
        // The inverse is kept until invViewProjValid is cleared, so several forced matrices under
        // one projection invert it once. An all-zero matrix has no inverse, and identity takes its
        // place.
        if (!invViewProjValid) {
            invViewProjMatrixStack[pt] =
                isZero(viewProjMatrixStack[pt]) ? identityMatrix() : inverseMatrix(viewProjMatrixStack[pt]);
            invViewProjValid = 1;
        }
        world = modelViewProjMatrix * invViewProjMatrixStack[pt] * adjustMatrix;
        appendWorld = true;
    }
    if (appendWorld) {
        curWorldIndex = uint16_t(d.worldTransforms.size());
        d.worldTransforms.push_back(world);
        d.transformsByAddress.emplace(modelMatrixPhysicalAddressStack[mt], uint32_t(d.worldTransforms.size() - 1));
        d.worldTransformGroups.push_back(modelGroupIndex);
        d.worldSegmentedAddresses.push_back(modelMatrixSegmentedAddressStack[mt]);
        d.worldPhysicalAddresses.push_back(modelMatrixPhysicalAddressStack[mt]);
        // Taken before this load's vertices are appended, to mark where the vertices of the new
        // transform begin.
        d.worldVertexStarts.push_back(uint32_t(d.vertexCount()));
    }

    // 3. Projection.
    if (projectionIndex < 0 || projectionChanged || viewportChanged) {
        // The open draw call is flushed before the projection changes under it; drawTri keeps the
        // same order.
        state->flushDrawCall();
        addProjection(currentProjectionType());
    }

    // 4. Lights.
    if (geometry & G_LIGHTING) {
        // Changes made while lighting is off stay pending until a load with lighting on. The same
        // holds for fog and look-at below.
        if (lightsChanged) {
            lightIndex = int32_t(d.rspLights.size());
            lightCountActive = lightCount + 1;
            const bool pointCapable = (geometry & G_POINT_LIGHTING) && gbi != nullptr && gbi->pointLighting;
            // The bound is inclusive because the ambient record follows the counted lights: a
            // lightCount of 2 appends three records.
            for (int32_t i = 0; i <= lightCount; ++i) {
                const uint32_t* l = lights[i];
                RSPLight out{};
                for (int c = 0; c < 3; ++c) {
                    out.col[c] = float(byteAt(l, uint32_t(c))) / 255.0f;
                    out.colc[c] = float(byteAt(l, uint32_t(4 + c))) / 255.0f;
                }
                const uint8_t kc = byteAt(l, 3);
                // A nonzero byte 3 makes the record a point light, with a 16-bit position at
                // offsets 8, 10 and 12. Otherwise the signed bytes at 8 to 10 are a direction,
                // which is turned by adjustRotation; the position is not.
                if (pointCapable && kc != 0) {
                    out.posDir[0] = float(shalfAt(l, 8));
                    out.posDir[1] = float(shalfAt(l, 10));
                    out.posDir[2] = float(shalfAt(l, 12));
                    out.kc = kc;
                    out.kl = byteAt(l, 7);
                    out.kq = byteAt(l, 14);
                } else {
                    const Float3 dir =
                        rotate(adjustRotation, float(sbyteAt(l, 8)), float(sbyteAt(l, 9)), float(sbyteAt(l, 10)));
                    for (int c = 0; c < 3; ++c) out.posDir[c] = dir[size_t(c)];
                }
                d.rspLights.push_back(out);
            }
            state->markAttribute(kLightsAttribute);
            lightsChanged = 0;
        }
        curLightIndex = uint16_t(lightIndex);
        curLightCount = uint8_t(lightCountActive);
    } else {
        curLightIndex = 0;
        curLightCount = 0;
    }

    // 5. Fog.
    if (geometry & G_FOG) {
        if (fogChanged) {
            fogIndex = int32_t(d.rspFogs.size());
            d.rspFogs.push_back({fogMul, fogOffset});
            fogChanged = 0;
        }
        // Stored one higher than the record's index, since 0 means no fog: the first record is 1.
        curFogIndex = uint16_t(fogIndex + 1);
    } else {
        curFogIndex = 0;
    }

    // 6. Texture generation.
    const bool texGen = (geometry & (G_LIGHTING | G_TEXTURE_GEN)) == (G_LIGHTING | G_TEXTURE_GEN);
    if (texGen) {
        if (lookAtChanged) {
            lookAtIndex = int32_t(d.rspLookAts.size());
            const Float3 x = rotate(adjustRotation, lookAtX[0], lookAtX[1], lookAtX[2]);
            const Float3 y = rotate(adjustRotation, lookAtY[0], lookAtY[1], lookAtY[2]);
            d.rspLookAts.push_back({{x[0], x[1], x[2]}, {y[0], y[1], y[2]}});
            lookAtChanged = 0;
        }
        // Bit 0 says that texture generation is on, bit 1 that it is linear, and the rest is the
        // record's index. Record 3 with linear generation gives 3 * 4 + 1 + 2 = 15, and 0 means
        // off.
        curLookAtIndex = uint16_t(lookAtIndex * 4 + 1 + ((geometry & G_TEXTURE_GEN_LINEAR) ? 2 : 0));
    } else {
        curLookAtIndex = 0;
    }

    // 7. Per-vertex entries.
    const size_t base = d.vertexCount();
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t* v = vertices[i];
        d.pos.push_back({float(shalfAt(v, 0)), float(shalfAt(v, 2)), float(shalfAt(v, 4))});
        d.normCol.push_back({byteAt(v, 12), byteAt(v, 13), byteAt(v, 14), byteAt(v, 15)});
        vertexIndices[i] = uint32_t(d.vertexCount());
        d.viewProjIndices.push_back(curViewProjIndex);
        d.worldIndices.push_back(curWorldIndex);
        d.fogIndices.push_back(curFogIndex);
        d.lightIndices.push_back(curLightIndex);
        d.lightCounts.push_back(curLightCount);
        d.lookAtIndices.push_back(curLookAtIndex);
        // No triangle has taken the fresh vertex yet, so modifyVertex may change it in place.
        setUsed(i, false);
        if (stride != 24) {
            d.vel.push_back({0.0f, 0.0f, 0.0f});
            d.tcVel.push_back({0.0f, 0.0f});
        }
    }
    const uint32_t count = end - first;

    // 8. Position and velocity overrides from buffers that parallel the vertex array.
    for (int slot = 0; slot < 2; ++slot) {
        if (!overrideEnabled[slot] || count == 0) continue;
        const uint32_t vertexBase = fromSegmentedMasked(overrideBase[slot]);
        // A load from below the base has no counterpart in the parallel buffer and keeps its own
        // values.
        if (address < vertexBase) continue;
        const uint32_t divisor = stride == 12 ? 12 : 16;
        // The load's distance from the base gives its first vertex number, which then counts
        // 12-byte entries of three floats. A 16-byte-stride load 64 bytes past the base starts at
        // vertex 4, so 48 bytes into the override buffer.
        const uint64_t start = (address - vertexBase) / divisor;
        // Summed in 64 bits so that a large offset cannot wrap round and pass the range check.
        const uint64_t at = uint64_t(fromSegmentedMasked(overrideAddress[slot])) + start * 12;
        if (at > 0xFFFFFFFFull || !state->rdramRange(uint32_t(at), uint64_t(count) * 12)) {
            reportSkipped("vertex override", uint32_t(at));
            continue;
        }
        std::vector<Float3>& target = slot == 0 ? d.pos : d.vel;
        const uint8_t* src = state->rdram + at;
        for (uint32_t i = 0; i < count; ++i) std::memcpy(target[base + i].data(), src + i * 12, 12);
    }

    // 9. Clip and screen positions.
    const RSPViewport& vp = viewportStack[viewportStackSize - 1];
    for (uint32_t i = 0; i < count; ++i) {
        const Float3& p = d.pos[base + i];
        const float4 c = float4{p[0], p[1], p[2], 1.0f} * modelViewProjMatrix;
        d.posTransformed.push_back(c);
        // Perspective divide, then viewport. Screen y grows downwards, hence the negated scale:
        // with scale and translate both 120, a y/w of 0.5 lands at 60.
        d.posScreen.push_back({vp.scale[0] * c.x / c.w + vp.translate[0], -vp.scale[1] * c.y / c.w + vp.translate[1],
                               vp.scale[2] * c.z / c.w + vp.translate[2], 0.0f});
    }

    // 10. Texture coordinates.
    for (uint32_t i = first; i < end; ++i) {
        if (texGen) {
            // The finished coordinate depends on the normal and the look-at vectors, so the entry
            // carries only the raw scales. A nonzero look-at index tells the two kinds of entry
            // apart.
            d.tc.push_back({float(textureScaleS), float(textureScaleT)});
        } else {
            // The product fits 32 bits even at the extreme, -32768 * 65535 = -2147450880. The
            // divisor 2097152 is 32 * 65536: five fraction bits of the coordinate and sixteen of
            // the scale. So 1024 at scale 0x8000 becomes 16.
            const int32_t s = int32_t(shalfAt(vertices[i], 8)) * int32_t(textureScaleS);
            const int32_t t = int32_t(shalfAt(vertices[i], 10)) * int32_t(textureScaleT);
            d.tc.push_back({float(s) / 2097152.0f, float(t) / 2097152.0f});
        }
    }
}

// Registers the current view-projection with the current framebuffer pair. New transforms are
// appended only if the projection or viewport changed; otherwise the existing curViewProjIndex is
// registered again, as drawTri needs when the pair lacks that projection. Callers flush the draw
// call first.
void RSP::addProjection(ProjectionType type) {
    DrawData& d = state->workload().drawData;
    if (projGroupChanged) {
        projGroupIndex = uint32_t(d.transformGroups.size());
        d.transformGroups.push_back(projGroupStack[projGroupStackSize - 1]);
        projGroupChanged = 0;
    }
    if (projectionChanged || viewportChanged) {
        const int t = projectionMatrixStackSize - 1;
        curViewProjIndex = uint16_t(d.viewTransforms.size());
        d.transformsByAddress.emplace(projMatrixPhysicalAddressStack[t], uint32_t(d.projTransformGroups.size()));
        // An all-zero matrix still gets entries, as identities, because the transform, group,
        // viewport and clip ratio lists are all indexed alike and must grow together.
        if (!isZero(viewProjMatrixStack[t])) {
            d.viewTransforms.push_back(invViewAdjustMatrix * viewMatrixStack[t]);
            d.projTransforms.push_back(invProjAdjustMatrix * projMatrixStack[t]);
            d.viewProjTransforms.push_back(invAdjustMatrix * viewProjMatrixStack[t]);
        } else {
            d.viewTransforms.push_back(identityMatrix());
            d.projTransforms.push_back(identityMatrix());
            d.viewProjTransforms.push_back(identityMatrix());
        }
        d.projTransformGroups.push_back(projGroupIndex);
        d.rspViewports.push_back(viewportStack[viewportStackSize - 1]);
        d.viewportOrigins.push_back(viewportOriginStack[viewportStackSize - 1]);
        d.rspClipRatios.push_back({clipRatios[0], clipRatios[1], clipRatios[2], clipRatios[3]});
        projectionChanged = 0;
        viewportChanged = 0;
    }
    projectionIndex = int32_t(state->workload().currentFramebufferPair().addProjection(curViewProjIndex, type));
}

// Only copies the raw record. Decoding waits for the next lit vertex load, when the geometry mode
// decides how the record is read.
void RSP::setLight(uint32_t index, uint32_t address) {
    if (index >= uint32_t(kLightCount)) return; // the table holds eight records
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, 16);
    if (src == nullptr) return reportSkipped("light", physical);
    std::memcpy(lights[index], src, 16);
    lightsChanged = 1;
}

void RSP::setLightColor(uint32_t index, uint32_t color) {
    if (index >= uint32_t(kLightCount)) return;
    // Both colour copies are replaced, as whole words. Their last bytes go too, and
    // processVertices reads those as kc and kl.
    lights[index][0] = color;
    lights[index][1] = color;
    lightsChanged = 1;
}

// The count leaves out the ambient light, whose record comes right after the counted ones. The
// limit keeps that record inside the table: a count of 9 becomes 7, and 0 still leaves one record
// to read.
void RSP::setLightCount(uint32_t count) {
    // Seven directional lights and the ambient one fill the table.
    lightCount = int32_t(std::min<uint32_t>(count & 0xFF, uint32_t(kLightCount - 1)));
    lightsChanged = 1;
}

void RSP::setLookAt(uint32_t which, uint32_t address) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, 16);
    if (src == nullptr) return reportSkipped("look-at", physical);
    float v[3] = {float(sbyteAt(src, 8)), float(sbyteAt(src, 9)), float(sbyteAt(src, 10))};
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float* out = which == 1 ? lookAtY : lookAtX;
    // Scaled to unit length, so (0, 0, 127) becomes (0, 0, 1). A zero vector stays zero instead of
    // being divided by its length.
    for (int i = 0; i < 3; ++i) out[i] = len > 0.0f ? v[i] / len : 0.0f;
    lookAtChanged = 1;
}

// Stores the vectors as given. Unlike setLookAt it does not normalise, so the caller chooses their
// length.
void RSP::setLookAtDirect(const float x[3], const float y[3]) {
    for (int i = 0; i < 3; ++i) {
        lookAtX[i] = x[i];
        lookAtY[i] = y[i];
    }
    lookAtChanged = 1;
}

void RSP::setFog(int32_t mul, int32_t offset) {
    // Only the low 16 bits count, and they are signed: 0xFF00 gives -256.
    fogMul = float(int16_t(mul & 0xFFFF));
    fogOffset = float(int16_t(offset & 0xFFFF));
    fogChanged = 1;
}

void RSP::setViewport(uint32_t address) {
    setViewportAligned(address, viewportOrigin, viewportOffsetX, viewportOffsetY);
}

// Replaces the top of the viewport stack. X and y carry two fraction bits, so a raw scale of 640
// is 160 pixels; z is divided by 1024.
void RSP::setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* src = state->rdramSpan(physical, 16);
    if (src == nullptr) return reportSkipped("viewport", physical);
    RSPViewport& vp = viewportStack[viewportStackSize - 1];
    vp.scale[0] = float(shalfAt(src, 0)) / 4.0f;
    vp.scale[1] = float(shalfAt(src, 2)) / 4.0f;
    vp.scale[2] = float(shalfAt(src, 4)) / 1024.0f;
    const int32_t x = state->rdp->anchorX(shalfAt(src, 8), origin);
    // The offset is added before the division, so it is in quarter pixels: 8 moves the viewport by
    // 2.
    vp.translate[0] = float(x + offsetX) / 4.0f;
    vp.translate[1] = float(shalfAt(src, 10) + offsetY) / 4.0f;
    vp.translate[2] = float(shalfAt(src, 12)) / 1024.0f;
    viewportOriginStack[viewportStackSize - 1] = origin;
    viewportChanged = 1;
}

// Sets no changed flag: the alignment takes effect at the next setViewport, and the viewport
// already on the stack keeps its own.
void RSP::setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

// The new top equals the old one, so nothing is marked as changed. A push on a full stack is
// ignored.
void RSP::pushViewport() {
    if (viewportStackSize >= kStackDepth) return;
    viewportStack[viewportStackSize] = viewportStack[viewportStackSize - 1];
    viewportOriginStack[viewportStackSize] = viewportOriginStack[viewportStackSize - 1];
    ++viewportStackSize;
}

void RSP::popViewport() {
    // The bottom entry is never removed, because other methods read the top without checking for
    // an empty stack.
    if (viewportStackSize <= 1) return;
    --viewportStackSize;
    viewportChanged = 1;
}

void RSP::setClipRatio(uint32_t index, int16_t value) {
    if (index > 3) return; // RNX, RNY, RPX, RPY only
    clipRatios[index] = value;
    // Clip ratios are appended with the viewport in addProjection, so the viewport's flag is what
    // gets them written.
    viewportChanged = 1;
}

void RSP::setClipRatioAll(int16_t r) {
    clipRatios[0] = r;
    clipRatios[1] = r;
    clipRatios[2] = int16_t(-r);
    clipRatios[3] = int16_t(-r);
    viewportChanged = 1;
}

void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    // Kept as a count, so level 0 is one level.
    textureLevels = uint8_t(level + 1);
    textureOn = on;
    // The scales are multiplied into the coordinates when vertices load, so they must be set
    // before the load. Tile, level and on are read for each triangle instead.
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

// Both addresses are kept segmented and resolved at each vertex load, so the segment table in
// force at the load is the one that counts.
void RSP::setVertexOverride(uint32_t slot, uint8_t enabled, uint32_t address, uint32_t base) {
    if (slot > 1) return;
    overrideAddress[slot] = address;
    overrideBase[slot] = base;
    overrideEnabled[slot] = enabled;
}

// Appends a duplicate of vertex v and returns its index. Any new per-vertex list has to join the
// call below, or later indices would point at the wrong entries in it. The caller makes sure that
// v is in range.
uint32_t DrawData::copyVertex(uint32_t v) {
    const uint32_t copy = uint32_t(vertexCount());
    auto each = [v](auto&... lists) { (lists.push_back(lists[v]), ...); };
    each(pos, vel, tc, tcVel, normCol, viewProjIndices, worldIndices, fogIndices, lightIndices, lightCounts,
         lookAtIndices, posTransformed, posScreen);
    // The vertex pass places the copy from its inputs: the overrides of its screen position go
    // with it.
    for (size_t i = 0, n = modifyPos.size(); i < n; ++i) {
        // The key is twice the vertex index, plus 1 for a depth entry. Key 11 is the depth of
        // vertex 5, and its copy at index 9 gets key 19. The count n is fixed beforehand, so
        // entries added here are not visited.
        if (modifyPos[i][0] >> 1 == v) modifyPos.push_back({2 * copy + (modifyPos[i][0] & 1), modifyPos[i][1]});
    }
    return copy;
}

// Changes one attribute of a loaded vertex without disturbing triangles that already use it. Those
// keep the old entry, and the slot moves to a copy.
void RSP::modifyVertex(uint32_t index, uint32_t where, uint32_t value) {
    if (index > 255) return;
    DrawData& d = state->workload().drawData;
    uint32_t v = vertexIndices[index];
    // A slot that holds no vertex of this frame has nothing to modify.
    if (v >= d.vertexCount() || v >= d.pos.size() || v >= d.tc.size() || v >= d.posScreen.size()) return;
    if (isUsed(index)) {
        v = d.copyVertex(v);
        vertexIndices[index] = v;
        // No triangle uses the copy yet, so further changes before the next triangle edit it in
        // place and do not copy again.
        setUsed(index, false);
    }
    switch (where) {
    case 0x10:
        d.normCol[v] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        // The given colour is final: zero indices switch fog and lighting off for this vertex.
        d.fogIndices[v] = 0;
        d.lightIndices[v] = 0;
        d.lightCounts[v] = 0;
        break;
    case 0x14:
        // Five fraction bits and no texture scale: 0x00400020 gives (2, 1). Clearing the look-at
        // index stops the pair from being taken for texture generation scales.
        d.tc[v] = {float(int16_t(value >> 16)) / 32.0f, float(int16_t(value & 0xFFFF)) / 32.0f};
        d.lookAtIndices[v] = 0;
        break;
    case 0x18:
        // An even key marks x and y, an odd one depth. posScreen is changed as well, because
        // drawTri culls and bounds by it; posTransformed is not, so branchW still compares the
        // loaded w.
        d.modifyPos.push_back({2 * v, value});
        d.posScreen[v].x = float(int16_t(value >> 16)) / 4.0f;
        d.posScreen[v].y = float(int16_t(value & 0xFFFF)) / 4.0f;
        break;
    case 0x1C:
        d.modifyPos.push_back({2 * v + 1, value});
        d.posScreen[v].z = float(value) / 65536.0f;
        break;
    default: break;
    }
}

// A forced branch is taken before the slot is looked at, so it holds even for an invalid index.
// The tests are passed as plain function pointers and so must capture nothing.
bool RSP::takeBranch(uint32_t index, bool (*test)(const float4&, const float4&, uint32_t), uint32_t value) {
    if (forceBranch != 0 || state->forceBranchEnhancement()) return true;
    // A slot beyond the buffer, or one holding no vertex of this frame, has no depth to compare.
    if (index > 255) return false;
    const DrawData& d = state->workload().drawData;
    const uint32_t v = vertexIndices[index];
    if (v >= d.posScreen.size() || v >= d.posTransformed.size()) return false;
    return test(d.posTransformed[v], d.posScreen[v], value);
}

// The target must be word-aligned and have 8 bytes inside RDRAM. Otherwise dl is left alone, as if
// the branch had not been taken.
void RSP::branchTo(uint32_t target, const GBICommand*& dl) {
    const uint32_t physical = fromSegmentedMasked(target);
    if (!state->rdramRange(physical, 8) || (physical & 3) != 0) return reportSkipped("depth branch target", physical);
    dl = state->cursorBefore(physical);
}

void RSP::branchZ(uint32_t target, uint32_t index, uint32_t zValue, const GBICommand*& dl) {
    auto deeper = [](const float4&, const float4& screen, uint32_t z) {
        // The viewport's z was divided by 1024, and multiplying undoes that; zValue has 16
        // fraction bits. With 0x01FF0000, which is 511, a vertex at 0.25 counts as 256 and the
        // branch is taken. Equal depths do not branch.
        return double(z) / 65536.0 > double(screen.z) * 1024.0;
    };
    if (takeBranch(index, deeper, zValue)) branchTo(target, dl);
}

void RSP::branchW(uint32_t target, uint32_t index, uint32_t wValue, const GBICommand*& dl) {
    // Compares the clip-space w from before the perspective divide with the whole number given.
    // Equality does not branch.
    auto nearer = [](const float4& clip, const float4&, uint32_t w) { return clip.w < float(w); };
    if (takeBranch(index, nearer, wValue)) branchTo(target, dl);
}

} // namespace Prism
