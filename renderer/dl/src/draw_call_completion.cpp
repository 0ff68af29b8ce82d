// Draw-call completion at the full sync: every call gets its index start, render flags and
// blender approximation, and its shader key goes to the shader cache so that the specialised
// pipeline compiles while the frame is still being finished.
#include "prism/dl/draw_call_completion.hpp"

#include <algorithm>
#include <cstdlib>

#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/render_configuration.hpp"
#include "prism/render_params.hpp"
#include "prism/shader_cache.hpp"
#include "prism/shader_library.hpp"
#include "prism/user_configuration.hpp"

namespace Prism {
namespace {

// State::completeDrawCalls walks the pairs, projections and calls in stored order and fills in
// each call's shader key. computeRenderFlags packs call state, tile parameters and settings into
// one flag word and takes the blender part from blenderApproximation. Its result also carries two
// signals that stay out of the key: one makes the pair render earlier pairs first, the other can
// raise a developer message. The tile lists and masks it reads are written by
// State::copyTextureTiles and State::flushDrawCall, so both must have run for a call before this
// pass.
constexpr uint32_t CycleOne = 0, CycleTwo = 1, CycleFill = 3;
constexpr uint32_t TextureLOD = 0x10000u;

uint32_t cycleType(uint32_t otherModeH) { return (otherModeH >> 20) & 3u; }

struct BlenderSelectors {
    uint32_t p, a, m, b;
};

// Within each group of four bits, cycle 0 sits two bits above cycle 1, which puts its P at bit 30,
// A at 26, M at 22 and B at 18. For 0x00500000 both cycles give M 1 and P, A and B 0.
BlenderSelectors selectors(uint32_t otherModeL, uint32_t cycle) {
    const uint32_t shift = cycle == 0 ? 2u : 0u;
    return {(otherModeL >> (28 + shift)) & 3u, (otherModeL >> (24 + shift)) & 3u, (otherModeL >> (20 + shift)) & 3u,
            (otherModeL >> (16 + shift)) & 3u};
}

// P or M of 1 is the framebuffer colour; B 0 is one minus A; A or B 3 is zero.
bool readsMemory(const BlenderSelectors& s) { return s.p == 1 || s.m == 1; }
// With B 0 the two weights add up to one; with A or B at 3 one side drops out.
bool weightIsFixed(const BlenderSelectors& s) { return s.b == 0 || s.b == 3 || s.a == 3; }

} // namespace

// Works out how many blender cycles to judge, then tests their selectors for framebuffer reads. A
// single cycle ends as plain or nonstandard; approximations 1 and 2 come from two-cycle modes
// alone. With no cycle left, as in copy and fill mode, the default result is returned.
BlenderResult blenderApproximation(uint32_t otherModeL, uint32_t otherModeH) {
    uint32_t cycles = 0;
    if (cycleType(otherModeH) == CycleOne)
        cycles = 1;
    else if (cycleType(otherModeH) == CycleTwo)
        cycles = 2;
    // With bit 0x4000 clear the last cycle is left out: two-cycle mode judges cycle 0 alone and
    // one-cycle mode judges nothing. The test on cycles keeps the unsigned count from wrapping
    // below 0.
    if ((otherModeL & 0x4000u) == 0 && cycles > 0) --cycles;

    BlenderResult r;
    const BlenderSelectors c1 = selectors(otherModeL, 0), c2 = selectors(otherModeL, 1);
    if (cycles == 1) {
        r.nonStandard = readsMemory(c1) && c1.b != 0 && c1.b != 3 && c1.a != 3;
        return r;
    }
    if (cycles != 2) return r;
    // Here c1 is cycle 0 and c2 is cycle 1. If c1 reads the framebuffer, it passes only with a
    // zero weight, or with B 0 and M equal to P, where the mix gives back that same colour. For
    // c2, fixed weights are enough.
    const bool standard = (!readsMemory(c2) || weightIsFixed(c2)) && (weightIsFixed(c1) || !readsMemory(c1)) &&
                          (c1.b == 3 || c1.a == 3 || (c1.m == c1.p && c1.b == 0) || !readsMemory(c1));
    if (standard) return r;
    // This test must come before the wider one below, which would also accept these modes. In
    // two-cycle mode 0x00504240 has bit 0x4000 set and P 0, A 0, M 1, B 0 in both cycles, so it
    // gets approximation 1.
    if (c1.m == 1 && c2.m == 1 && c1.p == 0 && c1.b == 0 && c2.p == 0 && c2.b == 0 && c1.a == 0 && c2.a == 0) {
        r.approximation = 1;
    } else if (c1.m == 1 && c2.m == 1 && c2.b == 0 && c2.p == 0 && c1.b == 0 && c1.p != 1) {
        r.approximation = 2;
    } else {
        r.nonStandard = true;
    }
    return r;
}

// Both tile pointers must cover call.tileCount entries. If either is null no tile bits are set,
// while the texel-use bits still follow from the combiner and the cycle type.
RenderFlagResult computeRenderFlags(const DrawCall& call, uint32_t projectionType, const DrawCallTile* tiles,
                                    const GPUTileParams* tileParams, const RenderFlagSettings& settings) {
    using namespace RenderFlag;
    RenderFlagResult out;
    uint32_t f = 0;
    const bool is3D = projectionType == ProjectionPerspective || projectionType == ProjectionOrthographic;
    const bool isRect = projectionType == ProjectionRectangle;
    const uint32_t omH = call.otherModeH;
    if (isRect) f |= IsRect;
    if (is3D) {
        if (call.rspFlag != 0) f |= NoNearClipping;
        if ((call.geometryMode & call.cullMask) != 0) f |= Culling;
        if ((call.geometryMode & call.smoothShadeMask) != 0) f |= SmoothShade;
    } else {
        // Calls outside the two 3D projection types never get Culling, whatever their geometry
        // mode says.
        f |= NoNearClipping | SmoothShade;
    }

    const uint32_t filterMode = (call.extendedFlags >> 1) & 3u;
    // The extended filter mode can only turn linear filtering on: 2 forces it, 1 does so when bits
    // 12 and 13 of the high mode word hold 2, and 0 or 3 leaves the user's setting as it is.
    bool linear = !settings.threePointFiltering;
    if (filterMode == 2)
        linear = true;
    else if (filterMode == 1)
        linear = linear || ((omH >> 12) & 3u) == 2;
    if (linear) f |= LinearFiltering;

    const BlenderResult blender = blenderApproximation(call.otherModeL, omH);
    f |= blender.approximation << BlenderApproximationShift;
    out.nonStandardBlender = blender.nonStandard;

    const bool lod = (omH & TextureLOD) != 0;
    const uint32_t count = tiles != nullptr && tileParams != nullptr ? call.tileCount : 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (tiles[i].rawTMEM) f |= AnyRawTMEM;
        // A framebuffer tile that was given a tile copy does not count. completeDrawCalls turns
        // this result into the pair's renderEarlierFirst.
        if (tiles[i].fromFramebuffer && !tiles[i].usesTileCopy) out.readsEarlierPair = true;
    }
    // Entries 13, 14 and 15 are the S mode, T mode and sampler in the order copyTextureTiles
    // writes them. S mode 2 with T mode 1 packs to 2 | (1 << 2) = 6.
    auto tileFields = [&](const GPUTileParams& p, uint32_t modesShift, uint32_t samplerShift) {
        f |= ((p[13] & 3u) | ((p[14] & 3u) << 2)) << modesShift;
        f |= (p[15] & 15u) << samplerShift;
    };
    if (count > 0) {
        bool uniform = true;
        // Under LOD one set of tile fields must stand for every level, so each level is compared
        // with tile 0 in modes, format and size. One mismatch sets DynamicTiles and leaves the
        // per-tile fields at 0.
        if (lod && count >= 2) {
            for (uint32_t i = 1; i < count; ++i) {
                const GPUTileParams& a = tileParams[0];
                const GPUTileParams& b = tileParams[i];
                if (a[13] != b[13] || a[14] != b[14] || a[0] != b[0] || a[1] != b[1]) uniform = false;
            }
        }
        if (!uniform) {
            f |= DynamicTiles;
        } else {
            // With a single tile, or under LOD, the second slot repeats tile 0.
            const bool second = count >= 2 && !lod;
            tileFields(tileParams[0], Tile0ModesShift, Tile0SamplerShift);
            tileFields(tileParams[second ? 1 : 0], Tile1ModesShift, Tile1SamplerShift);
        }
    }

    const uint64_t combine = uint64_t(call.combine[0]) | (uint64_t(call.combine[1]) << 32);
    const bool oneCycle = cycleType(omH) == CycleOne;
    // Passing oneCycle lets one-cycle mode report texel 1 as well; with false, usesTexel rejects
    // texel 1 there.
    if (usesTexel(combine, call.otherModeL, omH, 0, oneCycle)) f |= UsesTexel0;
    if (usesTexel(combine, call.otherModeL, omH, 1, oneCycle)) f |= UsesTexel1;

    // Only rectangles can lose this flag. Setting 1 skips rectangles whose steps are 1024 or -1024
    // on both axes unless bit 0 of the extended flags forces them, 2 upscales them all, and other
    // values upscale forced ones alone.
    bool upscale = true;
    if (isRect) {
        const bool forced = (call.extendedFlags & 1u) != 0;
        const bool native = std::abs(int32_t(call.dsdx)) == 1024 && std::abs(int32_t(call.dtdy)) == 1024;
        if (settings.upscale2D == 1)
            upscale = forced || !native;
        else if (settings.upscale2D != 2)
            upscale = forced;
    }
    if (upscale) f |= Upscale2DActive;
    if (lod && (settings.scaleLOD || (call.extendedFlags & 8u) != 0)) f |= UpscaleLOD;
    if (settings.highPrecisionColor) f |= HighPrecisionColor;
    f |= (settings.sampleCountLog2 & 3u) << SampleCountShift;
    out.flags = f;
    return out;
}

void State::completeDrawCalls() {
    Workload& w = workload();
    RenderFlagSettings settings;
    bool developer = false;
    if (const UserConfiguration* user = deviceContext.userConfig) {
        settings.threePointFiltering = user->threePointFiltering;
        settings.upscale2D = uint32_t(user->upscale2D);
        developer = user->developerMode;
    }
    if (deviceContext.enhancementConfig != nullptr) settings.scaleLOD = deviceContext.enhancementConfig->scaleLOD;
    if (deviceContext.shaderLibrary != nullptr) settings.highPrecisionColor = deviceContext.shaderLibrary->usesHDR;
    settings.sampleCountLog2 = sampleCountLog2;

    // Every workload is filled from its reset, so both index counters start at 0.
    uint32_t faceIndex = 0, rectIndex = 0;
    for (uint32_t pairIndex = 0; pairIndex < w.framebufferPairs.size(); ++pairIndex) {
        FramebufferPair& pair = w.framebufferPairs[pairIndex];
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t p = 0; p < projections; ++p) {
            Projection& projection = pair.projections[p];
            const bool is3D = projection.type == ProjectionPerspective || projection.type == ProjectionOrthographic;
            for (uint32_t c = 0; c < projection.drawCalls.size(); ++c) {
                DrawCall& call = projection.drawCalls[c];
                call.presetFlag = 1;
                call.highlightColor = 0;
                // Each counter runs on across projections and pairs, so a call starts where the
                // previous call of its kind ended. If the first two 3D calls have 4 and 2
                // triangles, they start at 0 and 12 and leave the counter at 18.
                uint32_t& counter = is3D ? faceIndex : rectIndex;
                (is3D ? call.faceIndexStart : call.rectIndexStart) = counter;
                counter += 3 * call.triangleCount;
                // The shaders read the combiner as the console's mux: the command's second word
                // low, its first word (with the cycle-0 A and C selectors) high.
                call.shaderKey.ccL = call.combine[1];
                call.shaderKey.ccH = call.combine[0];
                call.shaderKey.omL = call.otherModeL;
                call.shaderKey.omH = call.otherModeH;

                // A call whose tiles lie outside the workload's lists is drawn untextured.
                const bool tilesKnown = uint64_t(call.tileIndex) + call.tileCount <= w.drawCallTiles.size() &&
                                        uint64_t(call.tileIndex) + call.tileCount <= w.tileParams.size();
                // The sums above are 64-bit, so a huge tile index cannot wrap and pass the check.
                // The flags must be in the key before it is submitted below.
                const RenderFlagResult r = computeRenderFlags(
                    call, projection.type, tilesKnown ? w.drawCallTiles.data() + call.tileIndex : nullptr,
                    tilesKnown ? w.tileParams.data() + call.tileIndex : nullptr, settings);
                call.shaderKey.flags = r.flags;
                if (r.readsEarlierPair) pair.renderEarlierFirst = true;
                if (r.nonStandardBlender && developer) {
                    WorkloadMessage m;
                    m.type = WorkloadMessage::Blender;
                    m.text = "Unable to provide a fast rendering path for blender with non-standard behavior. The "
                             "render mode might not be intentional.";
                    m.indices[0] = pairIndex;
                    m.indices[1] = p;
                    m.indices[2] = c;
                    w.messages.push_back(std::move(m));
                }
                // Fill-mode calls still get a complete key, but none is submitted for them.
                if (cycleType(call.otherModeH) != CycleFill && deviceContext.shaderCache != nullptr) {
                    deviceContext.shaderCache->submit(call.shaderKey);
                }
            }
        }
    }
}

} // namespace Prism
