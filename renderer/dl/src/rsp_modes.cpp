// Geometry and other modes kept by the RSP, and the images it hands on to the RDP.
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {

namespace {
// Holds the geometry mode and other mode stacks and passes image addresses to the RDP. Geometry
// mode changes mark a draw attribute, while other mode changes send the whole new top to the RDP.
// Pushes do neither, because the copied top has the same value.
constexpr uint32_t kGeometryModeAttribute = 11;
}

void RSP::setGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeStackSize - 1] |= bits;
    state->markAttribute(kGeometryModeAttribute);
}

void RSP::clearGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeStackSize - 1] &= ~bits;
    state->markAttribute(kGeometryModeAttribute);
}

// Bits absent from keep are cleared before set is added, so a bit in set ends up on even if keep
// lacks it.
void RSP::modifyGeometryMode(uint32_t keep, uint32_t set) {
    uint32_t& top = geometryModeStack[geometryModeStackSize - 1];
    top = (top & keep) | set;
    state->markAttribute(kGeometryModeAttribute);
}

void RSP::pushGeometryMode() {
    if (geometryModeStackSize >= kStackDepth) return;
    geometryModeStack[geometryModeStackSize] = geometryModeStack[geometryModeStackSize - 1];
    ++geometryModeStackSize;
}

void RSP::popGeometryMode() {
    if (geometryModeStackSize <= 1) return;
    --geometryModeStackSize;
    state->markAttribute(kGeometryModeAttribute);
}

void RSP::pushOtherMode() {
    if (otherModeStackSize >= kStackDepth) return;
    otherModeStack[otherModeStackSize] = otherModeStack[otherModeStackSize - 1];
    ++otherModeStackSize;
}

void RSP::popOtherMode() {
    if (otherModeStackSize <= 1) return;
    --otherModeStackSize;
    const OtherMode& top = otherModeStack[otherModeStackSize - 1];
    // The RDP is given the mode by value, so the uncovered level has to be sent again.
    state->rdp->setOtherMode(top.H, top.L);
}

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    OtherMode& top = otherModeStack[otherModeStackSize - 1];
    // The top byte of the high word is dropped before storing.
    top.H = high & 0x00FFFFFF;
    top.L = low;
    state->rdp->setOtherMode(top.H, top.L);
}

namespace {
// data must already be shifted into place and lie within the field, as it is ORed in unmasked.
// Length 2 and shift 20 clear 0x00300000, so data may be 0x00100000 but not 1.
uint32_t replaceBits(uint32_t word, uint32_t length, uint32_t shift, uint32_t data) {
    // Lengths of 32 and shifts past the word would be undefined shifts: widen to 64 bits.
    const uint64_t field = length >= 64 ? ~uint64_t(0) : ((uint64_t(1) << length) - 1);
    const uint64_t mask = shift >= 64 ? 0 : field << shift;
    return uint32_t(word & ~mask) | data;
}
} // namespace

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& top = otherModeStack[otherModeStackSize - 1];
    top.H = replaceBits(top.H, length, shift, data);
    state->rdp->setOtherMode(top.H, top.L);
}

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& top = otherModeStack[otherModeStackSize - 1];
    top.L = replaceBits(top.L, length, shift, data);
    state->rdp->setOtherMode(top.H, top.L);
}

// Segments are resolved here, so the RDP gets a translated address; the unmasked form keeps the
// low three bits.
void RSP::setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(format, size, width, fromSegmented(address));
}

void RSP::setTextureImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(format, size, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setObjRenderMode(uint32_t value) {
    objRenderMode = value;
    state->markAttribute(DrawAttribute::ObjRenderMode);
}

} // namespace Prism
