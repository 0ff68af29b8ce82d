// Draw calls: the open call takes the changed render state before its next primitive and is closed
// into the last projection of the current framebuffer pair.
#include <algorithm>
#include <bit>
#include <cmath>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/gbi.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_configuration.hpp"

namespace Prism {
namespace {

// Gathers render state into one open draw call and closes that call when marked state has to be
// taken over. Setters mark bits in drawAttributes; updateDrawAttributes closes the call through
// flushDrawCall, then copyAttributes fetches the marked values from the RDP and RSP.
// copyTextureTiles appends the call's tiles to two parallel workload lists with the help of the
// combiner, span and TMEM functions. markDrawnArea grows the pair's drawn rectangles, from which
// submitFramebufferPair derives framebuffer sizes. The flush must precede the copy, which
// overwrites the call's values and clears the marks.
constexpr uint32_t field(uint64_t v, uint32_t lo, uint32_t count) { return uint32_t(v >> lo) & ((1u << count) - 1u); }

// The first four fields are the colour selectors, the last four the alpha selectors.
struct CycleInputs {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};

// The combiner's selectors per cycle; the low word is the command's first word.
CycleInputs cycleInputs(uint64_t combine, uint32_t cycle) {
    // Positions from 32 up lie in the command's second word, so 60 is its bit 28. Colour A and B
    // have four bits, colour C five, and the rest three.
    if (cycle == 0) {
        return {field(combine, 20, 4), field(combine, 60, 4), field(combine, 15, 5), field(combine, 47, 3),
                field(combine, 12, 3), field(combine, 44, 3), field(combine, 9, 3),  field(combine, 41, 3)};
    }
    return {field(combine, 5, 4),  field(combine, 56, 4), field(combine, 0, 5),  field(combine, 38, 3),
            field(combine, 53, 3), field(combine, 35, 3), field(combine, 50, 3), field(combine, 32, 3)};
}

// Selector 1 means texel 0 and 2 means texel 1 in all eight fields. Colour C can also take a
// texel's alpha through 8 or 9, so texel 1 is found as 2 anywhere or as 9 in colour C.
bool cycleReads(uint64_t combine, uint32_t cycle, uint32_t texel) {
    const CycleInputs in = cycleInputs(combine, cycle);
    const uint32_t t = 1 + texel;
    return in.a == t || in.b == t || in.d == t || in.c == t || in.c == 8 + texel || in.aa == t || in.ab == t ||
           in.ac == t || in.ad == t;
}

uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Returns 0 when a clamped, masked axis has a tile size other than its mask size. With masks 5,
// uls 0 and lrs 124 the size is 31 + 1 - 0 = 32, equal to 1 << 5, so the axis passes. A zero mask
// counts as clamp, and clamp wins over mirror: rows and columns 2 and 3 act alike.
uint32_t nativeSamplerIndex(const TileDescriptor& t) {
    const bool clampS = (t.cms & 2) != 0, clampT = (t.cmt & 2) != 0;
    if (t.masks != 0 && clampS && ((t.lrs >> 2) + 1 - (t.uls >> 2)) != (1 << t.masks)) return 0;
    if (t.maskt != 0 && clampT && ((t.lrt >> 2) + 1 - (t.ult >> 2)) != (1 << t.maskt)) return 0;
    const uint32_t s = t.cms | (t.masks == 0 ? 2u : 0u);
    const uint32_t tt = (t.cmt | (t.maskt == 0 ? 2u : 0u)) & 3u;
    static constexpr uint8_t kTable[3][4] = {{1, 2, 3, 3}, {4, 5, 6, 6}, {7, 8, 9, 9}};
    return kTable[std::min<uint32_t>(s & 3u, 2u)][tt];
}

} // namespace

// Copy mode reads texel 0 only and fill mode reads none. One-cycle mode uses the second set of
// selectors. In two-cycle mode the texels swap places in the second cycle, hence the check for 1 -
// texel there.
bool usesTexel(uint64_t combine, uint32_t, uint32_t otherModeH, uint32_t texel, bool texel1InOneCycle) {
    const uint32_t cycleType = (otherModeH >> 20) & 3;
    if (cycleType == 2) return texel == 0;
    if (cycleType == 3) return false;
    if (cycleType == 0 && !texel1InOneCycle) return texel == 0 && cycleReads(combine, 1, 0);
    if (cycleReads(combine, cycleType == 0 ? 1 : 0, texel)) return true;
    return cycleType == 1 && cycleReads(combine, 1, 1 - texel);
}

// Brings the alpha selectors into one numbering, since the same value means different things in C
// than in A, B and D. For example, 0 stays 0 in A but becomes 6 in C, while 7 becomes 9 in all
// four. Inputs above 3 also give 9.
uint32_t combinerInput(uint64_t combine, uint32_t input, uint32_t cycle) {
    static constexpr uint8_t kABD[8] = {0, 1, 2, 3, 4, 5, 8, 9};
    static constexpr uint8_t kC[8] = {6, 1, 2, 3, 4, 5, 7, 9};
    const CycleInputs in = cycleInputs(combine, cycle & 1);
    switch (input) {
    case 0: return kABD[in.aa & 7];
    case 1: return kABD[in.ab & 7];
    case 2: return kC[in.ac & 7];
    case 3: return kABD[in.ad & 7];
    default: return 9;
    }
}

// Gives the number of texels one axis can reach, at least 1. The tile's size counts only without a
// mask or with clamp; otherwise the mask alone limits it. From ul 0 to lr 124 is (124 + 4) / 4 =
// 32 texels, but a clamped axis with mask 4 is cut to 16.
uint16_t tileSampleSpan(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm) {
    int32_t w = 65535;
    if (mask == 0 || (cm & 2) != 0) w = std::max((int32_t(lr) - int32_t(ul) + 4) / 4, 1);
    const int32_t m = mask != 0 ? (1 << std::min<uint8_t>(mask, 15)) : 65535;
    return uint16_t(std::min({m, w, 65535}));
}

// Shifts 0 to 10 divide and 11 to 15 multiply: 1 gives 0.5, 11 gives 32 and 15 gives 2.
float tileShiftScale(uint8_t shift) {
    const uint32_t n = shift & 15u;
    return n <= 10 ? std::ldexp(1.0f, -int(n)) : float(1u << (16 - n));
}

void extendScreenBounds(FixedRect& r, float x, float y) {
    const int32_t ulx = clampToInt(double(x) * 4.0), uly = clampToInt(double(y) * 4.0);
    const int32_t lrx = clampToInt(double(ceilToInt(x)) * 4.0), lry = clampToInt(double(ceilToInt(y)) * 4.0);
    r.ulx = std::min(r.ulx, ulx);
    r.uly = std::min(r.uly, uly);
    r.lrx = std::max(r.lrx, lrx);
    r.lry = std::max(r.lry, lry);
}

bool samplesBeyondTMEM(const TileDescriptor& t, uint16_t sampleWidth, uint16_t sampleHeight) {
    const bool rgba32 = t.fmt == 0 && t.siz == 3;
    const uint64_t sampled =
        (uint64_t(sampleWidth) << std::min<uint8_t>(t.siz, 2)) / 2 + uint64_t(sampleHeight - 1) * t.line * 8;
    return (rgba32 ? 2048u : 4096u) < sampled;
}

void State::markAttribute(uint32_t attribute) { drawAttributes.set(attribute); }

// Returns true when marks were taken over, even if the open call had no triangles to close.
bool State::updateDrawAttributes() {
    if (!drawAttributes.any()) return false;
    flushDrawCall();
    copyAttributes();
    return true;
}

void State::setTextureState(uint8_t on, uint8_t tile, uint8_t levels) {
    DrawCall& call = *drawCall;
    // Setting the same state again leaves no mark, so it does not split the draw call.
    if (call.textureOn == on && call.textureTile == tile && call.textureLevels == levels) return;
    call.textureOn = on;
    call.textureTile = tile;
    call.textureLevels = levels;
    markAttribute(DrawAttribute::Texture);
}

void State::copyTextureTiles() {
    DrawCall& call = *drawCall;
    Workload& w = workload();
    const uint64_t combine = rdp->combine.current();
    uint32_t count;
    // Under LOD the level count decides, whatever the combiner reads. Otherwise use of texel 1
    // reserves two tiles even if texel 0 is not read.
    if ((rdp->otherMode.H & 0x10000u) != 0)
        count = call.textureLevels;
    else if (usesTexel(combine, rdp->otherMode.L, rdp->otherMode.H, 1, false))
        count = 2;
    else
        count = usesTexel(combine, rdp->otherMode.L, rdp->otherMode.H, 0, false) ? 1 : 0;

    // The start index is taken before the lists grow. Both lists must stay the same length,
    // because this one index serves them both.
    call.tileIndex = uint32_t(w.drawCallTiles.size());
    call.tileCount = count;
    w.drawCallTiles.resize(w.drawCallTiles.size() + count);
    w.tileParams.resize(w.tileParams.size() + count);
    const bool copyWithGPU = this->copyWithGPU();
    for (uint32_t i = 0; i < count; ++i) {
        // Tile numbers wrap around the eight descriptors: tile 6 with three levels reads 6, 7 and
        // 0.
        const uint32_t index = (call.textureTile + i) & 7u;
        const TileDescriptor& t = rdp->tiles[index];
        DrawCallTile& dt = w.drawCallTiles[call.tileIndex + i];
        // A tile without a row length keeps its slot, so the tiles after it stay at their expected
        // offsets.
        if (t.line == 0) {
            dt.valid = 0;
            continue;
        }
        dt.tile = t;
        dt.valid = 1;
        dt.sampleWidth = tileSampleSpan(t.uls, t.lrs, t.masks, t.cms);
        dt.sampleHeight = tileSampleSpan(t.ult, t.lrt, t.maskt, t.cmt);
        const bool rgba32 = t.fmt == 0 && t.siz == 3;
        dt.lineTexels = uint16_t(rgba32 ? t.line << 2 : t.line << (4 - std::min<uint8_t>(t.siz, 3)));
        dt.tlutMode = (rdp->otherMode.H >> 14) & 3u;
        dt.rawTMEM = samplesBeyondTMEM(t, dt.sampleWidth, dt.sampleHeight) ? 1 : 0;

        const FramebufferTMEMMatch match = framebufferManager->findTMEMRegion(t.tmem, dt.lineTexels, t.siz, t.fmt);
        dt.fromFramebuffer = match.drawnThisFrame ? 1 : 0;
        uint32_t sampler = nativeSamplerIndex(t);
        // The tile copy's id takes the place of the TMEM hash, and the native sampler is dropped.
        // fromFramebuffer stays set, so computeRenderFlags must test usesTileCopy as well.
        if (copyWithGPU && match.width != 0) {
            dt.usesTileCopy = 1;
            dt.hash = match.tileCopyId;
            dt.copyWidth = match.width;
            dt.copyHeight = match.height;
            dt.copyFlags[0] = (dt.tlutMode != 0 || match.reinterpret) ? 1 : 0;
            dt.copyFlags[1] = match.siz;
            dt.copyFlags[2] = match.fmt;
            sampler = 0;
        } else {
            dt.hash = rdp->tileHashes[index];
        }

        // With texturing off, both axes clamp and the lower right corner is set to the upper left,
        // which pins sampling to one texel.
        const bool off = call.textureOn == 0;
        uint32_t cms = t.cms | (t.masks == 0 ? 2u : 0u), cmt = t.cmt | (t.maskt == 0 ? 2u : 0u);
        if (off) {
            cms |= 2u;
            cmt |= 2u;
        }
        // The order is fixed: computeRenderFlags reads entries 0, 1, 13, 14 and 15 by position.
        // Fractional values travel as raw float bits.
        w.tileParams[call.tileIndex + i] = GPUTileParams{
            t.fmt,
            t.siz,
            uint32_t(t.line) * 8u,
            uint32_t(t.tmem) * 8u,
            t.palette,
            t.masks != 0 ? 1u << std::min<uint8_t>(t.masks, 15) : 0u,
            t.maskt != 0 ? 1u << std::min<uint8_t>(t.maskt, 15) : 0u,
            floatBits(tileShiftScale(t.shifts)),
            floatBits(tileShiftScale(t.shiftt)),
            floatBits(float(t.uls)),
            floatBits(float(t.ult)),
            floatBits(float(off ? t.uls : t.lrs)),
            floatBits(float(off ? t.ult : t.lrt)),
            cms,
            cmt,
            sampler,
        };
    }

    // Adds the loads made since the last update and keeps the range ending at the newest one. With
    // 5 loads seen before and 8 now, an empty count becomes 3 and the index 5; 2 more loads before
    // the next flush make it 5 from index 5.
    const uint32_t n = uint32_t(w.loadOperations.size());
    call.loadCount += n - w.loadCountAtLastUpdate;
    call.loadIndex = n - call.loadCount;
    w.loadCountAtLastUpdate = n;
}

// Unmarked fields keep the values of the previous call, since flushDrawCall does not reset them.
void State::copyAttributes() {
    DrawCall& call = *drawCall;
    const DrawAttributes& a = drawAttributes;
    if (a.test(DrawAttribute::Combine)) {
        const uint64_t c = rdp->combine.current();
        call.combine[0] = uint32_t(c);
        call.combine[1] = uint32_t(c >> 32);
    }
    if (a.test(DrawAttribute::OtherMode)) {
        call.otherModeL = rdp->otherMode.L;
        call.otherModeH = rdp->otherMode.H;
    }
    if (a.test(DrawAttribute::GeometryMode)) call.geometryMode = rsp->geometryMode();
    if (a.test(DrawAttribute::PrimColor)) {
        call.primColor = rdp->primColor();
        call.primLOD = rdp->primLOD();
    }
    if (a.test(DrawAttribute::PrimDepth)) call.primDepth = rdp->primDepth.current();
    if (a.test(DrawAttribute::EnvColor)) call.envColor = rdp->envColor.current();
    if (a.test(DrawAttribute::FogColor)) call.fogColor = rdp->fogColor.current();
    if (a.test(DrawAttribute::FillColor)) call.fillColor = rdp->fillColor.current();
    if (a.test(DrawAttribute::BlendColor)) call.blendColor = rdp->blendColor.current();
    if (a.test(DrawAttribute::Convert)) std::copy(std::begin(rdp->convertK), std::end(rdp->convertK), call.convertK);
    if (a.test(DrawAttribute::Key)) {
        call.keyCenter = rdp->keyCenter;
        call.keyScale = rdp->keyScale;
        call.keyWidth = rdp->keyWidth;
    }
    if (a.test(DrawAttribute::Scissor)) {
        const ScissorEntry& s = rdp->scissor.current();
        call.scissor = s.rect;
        call.scissorMode = s.mode;
        call.scissorAnchors[0] = s.leftAnchor;
        call.scissorAnchors[1] = s.rightAnchor;
    }
    // The number of tiles depends on the combiner, the cycle type and the texture levels, so a
    // change to any of them builds a new tile range.
    if (a.test(DrawAttribute::Combine) || a.test(DrawAttribute::OtherMode) || a.test(DrawAttribute::Texture)) {
        copyTextureTiles();
    }
    if (a.test(DrawAttribute::Lights)) lightsActive = rsp->lightCount > 0;
    if (a.test(DrawAttribute::ObjRenderMode)) call.objRenderMode = rsp->objRenderMode;
    if (a.test(DrawAttribute::Extended)) {
        call.vertexTestZ = rsp->vertexTestZMode;
        call.vertexTestZIndex = rsp->vertexTestZIndex;
    }
    if (a.test(DrawAttribute::ExtendedFlags)) call.extendedFlags = rdp->extendedFlags;
    drawAttributes.clear();
}

// Without triangles nothing is stored or reset, so loads already counted stay with the open call.
void State::flushDrawCall() {
    DrawCall& call = *drawCall;
    if (call.triangleCount == 0) return;
    Workload& w = workload();
    call.cullMask = rsp->cullBothMask;
    call.smoothShadeMask = rsp->smoothShadeMask;
    call.rspFlag = rsp->noNearClipping;
    // Records the changes that are waiting when this call closes; it must happen before
    // copyAttributes clears them.
    call.attributesChanged = drawAttributes;
    call.uid = w.drawCallCounter++;
    FramebufferPair& pair = w.currentFramebufferPair();
    pair.addDrawCall(call);

    if (drawCallGroupOpen) {
        // Only the first call closed within the group sets its start, and the indices are read
        // after addDrawCall so that they point at that call.
        if (!drawCallGroupNoted) {
            drawCallGroup.firstPair = uint32_t(w.framebufferPairs.size() - 1);
            drawCallGroup.firstProjection = pair.projectionCount - 1;
            drawCallGroup.firstCall = pair.projections[pair.projectionCount - 1].drawCallCount - 1;
            drawCallGroupNoted = true;
        }
        ++drawCallGroup.count;
    }

    if (lightsActive) accumulateLights(pair.projections[pair.projectionCount - 1].lightAccumulator);

    // Modes 1 and 2 switch the test on and off for this call and later ones; other values keep the
    // last state. A call that switches it on is already included in the count below.
    if (call.vertexTestZ == 1)
        vertexTestZActive = 1;
    else if (call.vertexTestZ == 2)
        vertexTestZActive = 0;
    if (vertexTestZActive) w.vertexTestIndexCount += 3 * call.triangleCount;

    // Only per-call data is reset. The matrix range starts inverted, with the minimum above the
    // maximum, to mark it as empty.
    call.dsdx = call.dtdy = 0;
    call.rawTriangleStart = NoRawTriangles;
    call.loadIndex = call.loadCount = 0;
    call.triangleCount = 0;
    call.minModelMatrix = 0xFFFF;
    call.maxModelMatrix = 0;
}

// The scissor widens the pair's scissor rectangle even if nothing is visible, but the drawn
// rectangles grow only by the clipped area. A null scissor changes nothing and returns an empty
// rectangle.
FixedRect State::markDrawnArea(const FixedRect& r, bool depthUpdate) {
    const FixedRect& scissor = rdp->scissor.current().rect;
    if (scissor.isNull()) return FixedRect();
    FramebufferPair& pair = workload().currentFramebufferPair();
    pair.scissorRect.merge(scissor);
    const FixedRect visible = scissor.intersection(r);
    if (!visible.isNull()) {
        pair.drawColorRect.merge(visible);
        if (depthUpdate) pair.drawDepthRect.merge(visible);
    }
    return visible;
}

// Closes the newest pair. The guard also ensures that at least one pair exists before the index is
// formed.
void State::submitFramebufferPair(uint32_t reason) {
    Workload& w = workload();
    if (w.submittedPairCount >= w.framebufferPairs.size()) return;
    const uint32_t index = uint32_t(w.framebufferPairs.size() - 1);
    FramebufferPair& pair = w.framebufferPairs[index];
    pair.flushReason = reason;
    pair.framebufferOperations = std::move(pendingOperations);
    pair.framebufferDiscards = std::move(pendingDiscards);
    // A moved-from container has no specified content, so both are cleared before new operations
    // are collected.
    pendingOperations.clear();
    pendingDiscards.clear();

    if (!pair.drawColorRect.isEmpty()) {
        auto span = [&](const FixedRect& drawn, uint32_t& width, uint32_t& height) {
            height = uint32_t(std::max(drawn.bottom(true), 0));
            width = pair.colorImage.width;
            // Drawings of at least two rows use the full image width. A lower one is cut at its
            // right edge, so one row reaching x 64 in an image 320 wide gives 64.
            if (height < 2) width = std::min<uint32_t>(width, uint32_t(std::max(drawn.right(true), 0)));
        };
        uint32_t cw, ch;
        span(pair.drawColorRect, cw, ch);
        Framebuffer& color = *framebufferManager->get(pair.colorImage.address, pair.colorImage.siz, uint16_t(cw), ch);
        // The change flags must be read before they are cleared on the next line.
        bool changed = color.widthChanged || color.sizChanged || color.overwritten;
        color.clearChangeFlags();
        color.addDitherPatternCounts(pair.encodeDitherCounts().data());

        Framebuffer* depth = nullptr;
        uint32_t dw = 0;
        if (pair.depthUsed) {
            uint32_t dh;
            span(pair.drawDepthRect.isEmpty() ? pair.drawColorRect : pair.drawDepthRect, dw, dh);
            depth = framebufferManager->get(pair.depthAddress, 2, uint16_t(dw), dh);
            changed = changed || depth->widthChanged || depth->sizChanged || depth->overwritten;
            depth->clearChangeFlags();
            depth->addDitherPatternCounts(pair.ditherPatternCounts);
            if (index > 0) {
                FramebufferPair& previous = w.framebufferPairs[index - 1];
                // If the previous pair only filled rectangles in what is now the 16-bit depth
                // image, it is marked as a depth clear.
                if (previous.onlyFillRects && previous.colorImage.address == pair.depthAddress &&
                    previous.colorImage.siz == 2) {
                    previous.depthClear = true;
                }
            }
        }
        if (changed) pair.renderEarlierFirst = true;

        const uint64_t stamp = framebufferManager->nextModificationStamp();
        // ramBytes only grows, while ramChangedBytes drops by the bytes covered and stops at 0
        // instead of wrapping. Colour and depth get the same stamp.
        auto account = [&](Framebuffer& fb, uint32_t width, uint8_t format) {
            const uint32_t d = fb.imageRowBytes(width) * fb.height;
            fb.ramBytes = std::max(fb.ramBytes, d);
            fb.ramChangedBytes = fb.ramChangedBytes > d ? fb.ramChangedBytes - d : 0;
            fb.format = format;
            fb.modificationStamp = stamp;
            framebufferManager->markOverwritten(&fb, fb.addressStart, fb.addressStart + d);
        };
        account(color, cw, pair.colorImage.fmt);
        if (depth != nullptr) account(*depth, dw, 5);
    }

    pair.displayListAddress = displayListAddress;
    pair.displayListCount = displayListCount;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    // Makes another submit return early until a new pair has been added.
    w.submittedPairCount++;
}

// Repeating the open group's id continues that group. Otherwise the flush comes first, so
// triangles collected earlier do not count towards the new group.
void State::beginDrawCallGroup(uint64_t id) {
    if (drawCallGroupOpen && drawCallGroup.id == id) return;
    flushDrawCall();
    drawCallGroup = DrawCallGroup{};
    drawCallGroup.id = id;
    drawCallGroupOpen = true;
    drawCallGroupNoted = false;
}

// The flush must come before the count is tested, because it may add the group's last call. A
// group without calls is not recorded.
void State::endDrawCallGroup() {
    if (!drawCallGroupOpen) return;
    flushDrawCall();
    if (drawCallGroup.count != 0) workload().drawCallGroups.push_back(drawCallGroup);
    drawCallGroup = DrawCallGroup{};
    drawCallGroupOpen = false;
}

} // namespace Prism
