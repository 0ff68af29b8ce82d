// RDP register state: images, tiles, modes, combiner, colours and their stacks.
#include "prism/dl/rdp.hpp"

#include <algorithm>
#include <cmath>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/gbi.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"

namespace Prism {
namespace {

// Keeps the registers that RDP commands set and marks the draw attribute that a change touches, so
// the next primitive knows to start a call with new values. Colours are unpacked to floats from 0
// to 1, and several registers are stacks in which a setter changes just the current entry. Colour
// and depth images work differently: their setters raise a flag, and checkFramebufferPair acts on
// it when a primitive is about to be drawn. reset puts the registers back to their start values,
// while resetExtended touches the extended ones alone.
Color4 toColor(uint32_t rgba) {
    return {float((rgba >> 24) & 0xFF) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
            float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f};
}

} // namespace

RDP::RDP(State* s) : state(s) {
    for (ScissorEntry& e : scissor.entries) e.rect = FixedRect();
    for (uint32_t op = 0; op < 256; ++op) {
        uint8_t n = 1;
        // Triangles take 4 words of edges, 8 more for shade, 8 for texture and 2 for depth, one
        // opcode bit each. Opcode 0x0B has the shade bit clear and the other two set: 4 + 8 + 2 =
        // 14 words.
        if ((op & 0xF8) == 0x08)
            n = uint8_t(4 + ((op & 4) ? 8 : 0) + ((op & 2) ? 8 : 0) + ((op & 1) ? 2 : 0));
        else if ((op & 0xFE) == 0x24)
            n = 2;
        commandWordLengths[op] = n;
    }
}

RDP::~RDP() = default;

// Needs Interpreter::setState to have run; without an interpreter rdpGBI keeps its value.
void RDP::setGBI() {
    if (state->deviceContext.interpreter != nullptr) rdpGBI = state->deviceContext.interpreter->gbiManager.rdpRecord();
}

void RDP::reset() {
    // A depth counts the entries in use, so 1 means that entry 0 is the current one. The lines
    // below fill those entries.
    combine.depth = envColor.depth = primDepthIndex = primDepth.depth = blendColor.depth = fogColor.depth =
        fillColor.depth = scissor.depth = 1;
    envColor.entries[0] = {};
    primColorStack[0] = {};
    primLODStack[0] = {};
    primDepth.entries[0] = {};
    fogColor.entries[0] = {};
    blendColor.entries[0] = {};
    fillColor.entries[0] = 0;
    otherMode.L = otherMode.H = 0;
    combine.entries[0] = 0;
    for (int32_t& k : convertK) k = 0;
    keyCenter = {};
    keyScale = {};
    keyWidth = {};
    // Scissor edges are in quarter pixels, so 8192 opens the area up to pixel 2048.
    scissor.entries[0] = ScissorEntry{FixedRect(0, 0, 8192, 8192), 0, 2048, 2048};
    // Drops a half-received command, so the bytes of the next RDP stream are not appended to it.
    carryOverHeld = 0;
    carryOverMissing = 0;
    extendedFlags = 0;
    rectFlag = 0;
    rectAlign = ExtendedAlignment();
    scissorAlign = ExtendedAlignment();
}

void RDP::resetExtended() {
    scissor.entries[0].leftAnchor = 2048;
    scissor.entries[0].rightAnchor = 2048;
    extendedFlags = 0;
    rectAlign = ExtendedAlignment();
    scissorAlign = ExtendedAlignment();
    rectFlag = 0;
}

// With extended addressing, 0x81200000 becomes 0x01200000 and memory above 16 MB can be reached.
// Without it the top byte is dropped and the result is 0x00200000.
uint32_t RDP::maskAddress(uint32_t address) const {
    return (state->extendedAddressing && (address & 0x80000000u) != 0) ? address & 0x7FFFFFFFu : address & 0x00FFFFFFu;
}

void RDP::checkFramebufferPair() {
    if (!colorImageChanged && !depthImageChanged) return;
    // The order matters: the open call and the old pair are finished before the new pair is added,
    // so earlier draws stay with the images they were made for.
    state->flushDrawCall();
    // The code is 3 whenever the colour image changed, even if the depth image did too, and 4 for
    // depth alone.
    state->submitFramebufferPair(colorImageChanged ? 3 : 4);
    state->workload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                         depthImageAddress);
    colorImageChanged = false;
    depthImageChanged = false;
    state->markAttribute(DrawAttribute::FramebufferChange);
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const ColorImage next{maskAddress(address), fmt, siz, width};
    // Setting the same image again does not split the pair. Otherwise the split waits for the next
    // primitive, so several image changes without a draw between them open one pair.
    if (next == colorImage) return;
    colorImage = next;
    colorImageChanged = true;
}

void RDP::setDepthImage(uint32_t address) {
    const uint32_t a = maskAddress(address);
    if (a == depthImageAddress) return;
    depthImageAddress = a;
    depthImageChanged = true;
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    texture = TextureImage{maskAddress(address), fmt, siz, width};
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setCombine(uint64_t value) {
    // Games often repeat the same value; leaving early avoids breaking up the draw call for
    // nothing.
    if (combine.current() == value) return;
    combine.current() = value;
    state->markAttribute(DrawAttribute::Combine);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                  uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    TileDescriptor& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmem;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    state->markAttribute(DrawAttribute::Texture);
}

// Stores the size without marking the texture attribute. The load commands rely on this: they mark
// it themselves once the load is recorded, and not at all for an empty load.
TileDescriptor& RDP::storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    return t;
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    storeTileSize(tile, uls, ult, lrs, lrt);
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setTileHash(uint8_t tile, uint64_t hash) {
    tileHashes[tile & 7] = hash;
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::clearTileHash(uint8_t tile) { setTileHash(tile, 0); }

void RDP::setEnvColor(uint32_t color) {
    envColor.current() = toColor(color);
    state->markAttribute(DrawAttribute::EnvColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t color) {
    // The fraction has 8 bits and the level 5, so 128 and 16 both give 0.5 and neither reaches 1.
    primLOD() = {float(lodFraction) / 256.0f, float(minLevel) / 32.0f};
    primColor() = toColor(color);
    state->markAttribute(DrawAttribute::PrimColor);
}

void RDP::setBlendColor(uint32_t color) {
    blendColor.current() = toColor(color);
    state->markAttribute(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t color) {
    fogColor.current() = toColor(color);
    state->markAttribute(DrawAttribute::FogColor);
}

void RDP::setFillColor(uint32_t color) {
    // Kept as the raw word, because its meaning depends on the colour image: two pixels at 16
    // bits, one at 32.
    fillColor.current() = color;
    state->markAttribute(DrawAttribute::FillColor);
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    if (otherMode.H == high && otherMode.L == low) return;
    otherMode.H = high;
    otherMode.L = low;
    state->markAttribute(DrawAttribute::OtherMode);
}

void RDP::setPrimDepth(uint16_t z, uint16_t deltaZ) {
    // Bit 15 of z is ignored, so 0x7FFF gives 1.0, while deltaZ uses its full 16 bits.
    primDepth.current() = {float(z & 0x7FFF) / 32767.0f, float(deltaZ) / 65535.0f};
    state->markAttribute(DrawAttribute::PrimDepth);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    const int32_t k[6] = {k0, k1, k2, k3, k4, k5};
    for (int i = 0; i < 6; ++i) convertK[i] = k[i];
    state->markAttribute(DrawAttribute::Convert);
}

void RDP::setKeyR(uint32_t center, uint32_t scale, uint32_t width) {
    keyCenter[0] = float(center) / 255.0f;
    keyScale[0] = float(scale) / 255.0f;
    // Widths keep their low 12 bits as integers, whereas centre and scale become fractions.
    keyWidth[0] = int32_t(width & 0xFFF);
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                   uint32_t widthB) {
    keyCenter[1] = float(centerG) / 255.0f;
    keyScale[1] = float(scaleG) / 255.0f;
    keyWidth[1] = int32_t(widthG & 0xFFF);
    keyWidth[2] = int32_t(widthB & 0xFFF);
    keyCenter[2] = float(centerB) / 255.0f;
    keyScale[2] = float(scaleB) / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setExtendedFlag0(bool on) {
    extendedFlags = (extendedFlags & ~1u) | (on ? 1u : 0u);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::setExtendedMode(uint32_t value) {
    // The mode takes bits 1 and 2, between the two single flags. With flags 9, a value of 2 gives
    // 9 | 4 = 13 and bits 0 and 3 survive.
    extendedFlags = (extendedFlags & ~6u) | ((value & 3u) << 1);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::setExtendedFlag3(bool on) {
    extendedFlags = (extendedFlags & ~8u) | (on ? 8u : 0u);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::pushPrimColor() {
    // Sixteen entries at most; a push beyond that is ignored. The new entry copies the one below
    // it, so the current colour does not change and nothing needs marking.
    if (primDepthIndex > 15) return;
    primColorStack[primDepthIndex] = primColorStack[primDepthIndex - 1];
    primLODStack[primDepthIndex] = primLODStack[primDepthIndex - 1];
    ++primDepthIndex;
}

void RDP::popPrimColor() {
    // The bottom entry stays, so there is a current colour at any time.
    if (primDepthIndex < 2) return;
    --primDepthIndex;
    state->markAttribute(DrawAttribute::PrimColor);
}

void RDP::extendTexcoordBounds(float s, float t) {
    const DrawCall& call = *state->drawCall;
    std::vector<DrawCallTile>& tiles = state->workload().drawCallTiles;
    // Guards the loop below: the call's tiles must lie wholly inside the workload's list.
    if (call.tileCount == 0 || size_t(call.tileIndex) + call.tileCount > tiles.size()) return;
    // The high side rounds up so that a texel reached in part still counts. The bounds can only
    // grow, so callers may pass the corners in any order, as flipped or negative steps require.
    const int32_t uls = clampToInt(s), ult = clampToInt(t);
    const int32_t lrs = ceilToInt(s), lrt = ceilToInt(t);
    for (uint32_t i = 0; i < call.tileCount; ++i) {
        FixedRect& b = tiles[call.tileIndex + i].texcoordBounds;
        b.ulx = std::min(b.ulx, uls);
        b.uly = std::min(b.uly, ult);
        b.lrx = std::max(b.lrx, lrs);
        b.lry = std::max(b.lry, lrt);
    }
}

// A pop that failed left the current value alone, so it must not break up the draw call.
void RDP::popAndMark(bool popped, uint32_t attribute) {
    if (popped) state->markAttribute(attribute);
}

} // namespace Prism
