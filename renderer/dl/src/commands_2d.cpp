/*
 * Decodes the commands of the 2-D microcodes other than the backgrounds. Rectangles and move-words
 * are filtered here and then handed to the RDP and 3-D decoders. An object texture load copies its
 * record from RDRAM into rsp.objLoadBuffer, and objectTextureLoad runs it through tile 7 unless
 * rsp.objStatus shows that the texture is already present. The reset hooks put this shared RSP
 * state back.
 */
#include "prism/dl/commands_2d.hpp"

#include <cstring>

#include "prism/dl/commands_3d.hpp"
#include "prism/dl/commands_rdp.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"
#include "rsp_internal.hpp"

namespace Prism::GBI2D {
namespace {

using rsp_detail::halfAt;

void rdpHalf0(State& s, const GBICommand*& dl, uint8_t half1) {
    // The range test comes first so that dl[1] is read only when both commands lie in RDRAM. A
    // next opcode other than the family's first half drops the rectangle.
    if (!s.commandInRDRAM(dl, 2) || (dl[1].w0 >> 24) != half1) return;
    GBIRDP::texRect(s, dl);
}

uint32_t wordAt(const uint8_t* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

} // namespace

void moveWordS2DEX(State& s, const GBICommand*& dl) {
    if ((dl->w0 & 0xFF) != 0x08) GBI3D::moveWordF3D(s, dl);
}

void moveWordS2DEX2(State& s, const GBICommand*& dl) {
    if (((dl->w0 >> 16) & 0xFF) != 0x08) GBI3D::moveWordF3DEX2(s, dl);
}

void rdpHalf0S2DEX(State& s, const GBICommand*& dl) { rdpHalf0(s, dl, 0xB4); }
void rdpHalf0S2DEX2(State& s, const GBICommand*& dl) { rdpHalf0(s, dl, 0xE1); }

void objRenderMode(State& s, const GBICommand*& dl) { s.rsp->setObjRenderMode(dl->w1); }

void objLoadTexture(State& s, const GBICommand*& dl) {
    RSP& rsp = *s.rsp;
    // The low byte holds the size less one: 0x17 gives 24 bytes, the whole record
    // objectTextureLoad reads.
    const uint32_t bytes = ((dl->w0 & 0xFF) + 1) & 0xFF;
    const uint32_t address = rsp.fromSegmentedMasked(dl->w1) & 0xFFFFF8;
    const uint8_t* src = s.rdramSpan(address, bytes);
    if (src == nullptr) return;
    std::memcpy(rsp.objLoadBuffer, src, bytes);
    objectTextureLoad(s, rsp.objLoadBuffer);
}

void objectTextureLoad(State& s, const uint8_t* record) {
    RSP& rsp = *s.rsp;
    RDP& rdp = *s.rdp;
    const uint32_t type = wordAt(record, 0);
    const uint32_t image = wordAt(record, 4);
    const uint16_t tmem = halfAt(record, 8);
    const uint16_t size = halfAt(record, 10);
    const uint16_t line = halfAt(record, 12);
    const uint16_t sid = halfAt(record, 14);
    const uint32_t flag = wordAt(record, 16);
    const uint32_t mask = wordAt(record, 20);
    // Only 0, 4, 8 and 12 pass, which become indices 0 to 3 into objStatus.
    if (sid > 12 || (sid & 3) != 0) return;
    uint32_t& status = rsp.objStatus[sid / 4];
    if ((status & mask) == flag) return; // already in TMEM
    status = (flag & mask) | (status & ~mask);
    rsp.objMarker = 0x81;

    rdp.setTextureImage(0, 2, uint16_t(size + 1), rsp.fromSegmented(image));
    // The mask byte is sign-extended to cover the whole width. With size 63 and a mask byte of
    // 0xFC, 64 << 7 puts a line of 16 words into bits 9 to 17 of t; a mask byte of 0 gives a line
    // of 0.
    const uint32_t lineMask = uint32_t(int32_t(int8_t((type >> 16) & 0xFF)));
    const uint32_t t = ((type << 8) & 0xFF0000) | (((uint32_t(size) + 1) & lineMask) << 7) | tmem;
    rdp.setTile(7, uint8_t((t >> 21) & 7), uint8_t((t >> 19) & 3), uint16_t((t >> 9) & 0x1FF), uint16_t(t & 0x1FF), 0,
                0, 0, 0, 0, 0, 0);
    // Size moves up by two fraction bits, so 63 becomes 252, while the top four bits of line fall
    // into the low end.
    const uint16_t h = uint16_t((((uint32_t(size) << 14) & 0xFFC000) | line) >> 12);
    switch (type & 0x3F) {
    case 0x30: rdp.loadTLUT(7, 0, 0, h, 0); break;
    case 0x34: rdp.loadTile(7, 0, 0, h, uint16_t(line & 0xFFF)); break;
    case 0x33: rdp.loadBlock(7, 0, 0, h, uint16_t(line & 0xFFF)); break;
    default: break;
    }
}

void resetS2DEX(State& s) { s.rsp->objRenderMode = 0; }

void resetS2DEX2(State& s) {
    RSP& rsp = *s.rsp;
    rsp.objRenderMode = 0;
    std::memset(rsp.objLoadBuffer, 0, sizeof rsp.objLoadBuffer);
    // With the status cleared, a record with a non-zero flag loads again.
    std::memset(rsp.objStatus, 0, sizeof rsp.objStatus);
    rsp.objMarker = 0x80;
}

} // namespace Prism::GBI2D
