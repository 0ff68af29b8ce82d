// Field extraction for the 3-D families' commands; each decoder calls one RSP operation.
#include "prism/dl/commands_3d.hpp"

#include <cstdio>

#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism::GBI3D {
namespace {

// Takes an inclusive bit range, so bits(w, 16, 23) shifts by 16 and masks with 0xFF. A range may
// span at most 31 bits, since a full 32 would shift by the word's own width.
constexpr uint32_t bits(uint32_t w, uint32_t s, uint32_t e) { return (w >> s) & ((uint32_t(1) << (e - s + 1)) - 1); }

} // namespace

// The flag byte is passed as stored here; only the F3DEX2 form has to flip the push bit first.
void matrixF3D(State& s, const GBICommand*& dl) { s.rsp->matrix(dl->w1, uint8_t(bits(dl->w0, 16, 23))); }

void matrixF3DEX2(State& s, const GBICommand*& dl) {
    // The push bit is stored inverted in this encoding.
    s.rsp->matrix(dl->w1, uint8_t(bits(dl->w0, 0, 7) ^ s.rsp->pushFlag));
}

void popMatrixF3D(State& s, const GBICommand*& dl) {
    // A nonzero w1 makes the command do nothing, and this encoding can pop just one matrix at a
    // time.
    if (dl->w1 == 0) s.rsp->popMatrix(1);
}

// The operand is a byte size and a matrix takes 64 bytes, so 128 pops two and anything under 64
// asks for zero.
void popMatrixF3DEX2(State& s, const GBICommand*& dl) { s.rsp->popMatrix(dl->w1 >> 6); }

void special1(State& s, const GBICommand*& dl) {
    const GBI* gbi = s.rsp->gbi;
    // The product is recomputed only for a low byte of 1 under a GBI flagged hVariant; otherwise
    // the command has no effect.
    if (bits(dl->w0, 0, 7) == 1 && gbi != nullptr && gbi->flags.hVariant) s.rsp->computeModelViewProj();
}

void vertexF3D(State& s, const GBICommand*& dl) {
    // The count is stored less one so that four bits reach 16 vertices: a field of 15 loads 16,
    // and 0 loads one.
    s.rsp->setVertex(dl->w1, bits(dl->w0, 20, 23) + 1, bits(dl->w0, 16, 19));
}

void vertexF3DEX(State& s, const GBICommand*& dl) {
    // Here the count is stored as is, so it can be 0. The first slot is stored doubled, which is
    // why its field starts at bit 17 rather than 16.
    s.rsp->setVertex(dl->w1, bits(dl->w0, 10, 15), bits(dl->w0, 17, 23));
}

void vertexF3DEX2(State& s, const GBICommand*& dl) {
    const uint32_t count = bits(dl->w0, 12, 19);
    // This encoding gives the slot just past the last vertex, doubled, instead of the first slot.
    const uint32_t end = bits(dl->w0, 1, 7);
    // An end below the count gives no valid first slot: the load is refused like any other bad range.
    if (end < count) return;
    // With count 4 and end 10 the load starts at slot 6. The check above keeps this unsigned
    // subtraction from wrapping.
    s.rsp->setVertex(dl->w1, count, end - count);
}

void vertexIndex5(State& s, const GBICommand*& dl) {
    // Slots are stored times five in this encoding: a byte of 35 means slot 7.
    s.rsp->setVertex(dl->w1, bits(dl->w0, 9, 15), bits(dl->w0, 16, 23) / 5);
}

void vertexColorIndexed(State& s, const GBICommand*& dl) {
    s.rsp->setVertexColorIndexed(dl->w1, bits(dl->w0, 20, 23) + 1, bits(dl->w0, 16, 19));
}

void colorTable(State& s, const GBICommand*& dl) { s.rsp->setColorTable(dl->w1); }

void modifyVertex(State& s, const GBICommand*& dl) {
    // The slot is stored doubled, so bit 0 is dropped. Bits 16 to 23 choose what to change within
    // the vertex, like the remainder moveWordF3D computes for its index 0x0C.
    s.rsp->modifyVertex(bits(dl->w0, 1, 15), bits(dl->w0, 16, 23), dl->w1);
}

namespace {
// Byte 0 is the least significant one.
constexpr uint32_t byteOf(uint32_t w, uint32_t k) { return (w >> (8 * k)) & 0xFF; }

// Three 7-bit slot fields at bits 17, 9 and 1, as the F3DEX generation packs them.
void triangleFields(RSP& rsp, uint32_t w) { rsp.drawIndexedTri(bits(w, 17, 23), bits(w, 9, 15), bits(w, 1, 7)); }

void quadBytes(RSP& rsp, uint32_t w, uint32_t divisor) {
    // Each byte holds a slot times the divisor (10 for F3D, 5 for the Index5 commands): with 10, a
    // byte of 30 names slot 3.
    const uint32_t a = byteOf(w, 3) / divisor, b = byteOf(w, 2) / divisor, c = byteOf(w, 1) / divisor,
                   d = byteOf(w, 0) / divisor;
    // The quad is split along the a-c diagonal, and both halves keep the corner order so that they
    // face the same way.
    rsp.drawIndexedTri(a, b, c);
    rsp.drawIndexedTri(a, c, d);
}

void triangleBytes(RSP& rsp, uint32_t w, uint32_t divisor) {
    // The top byte is left out, which lets tri2Index5 pass w0, whose top byte is the opcode.
    rsp.drawIndexedTri(byteOf(w, 2) / divisor, byteOf(w, 1) / divisor, byteOf(w, 0) / divisor);
}
} // namespace

void tri1F3D(State& s, const GBICommand*& dl) { triangleBytes(*s.rsp, dl->w1, 10); }
void quadF3D(State& s, const GBICommand*& dl) { quadBytes(*s.rsp, dl->w1, 10); }
void tri1F3DEX(State& s, const GBICommand*& dl) { triangleFields(*s.rsp, dl->w1); }

void tri2F3DEX(State& s, const GBICommand*& dl) {
    // The triangle in w0 is drawn before the one in w1, and the fields end at bit 23, clear of the
    // opcode.
    triangleFields(*s.rsp, dl->w0);
    triangleFields(*s.rsp, dl->w1);
}

void quadF3DEX(State& s, const GBICommand*& dl) {
    const uint32_t w = dl->w1;
    // The first corner sits in the top byte, which triangleFields never reads, so the four fields
    // are extracted here.
    const uint32_t a = bits(w, 25, 31), b = bits(w, 17, 23), c = bits(w, 9, 15), d = bits(w, 1, 7);
    s.rsp->drawIndexedTri(a, b, c);
    s.rsp->drawIndexedTri(a, c, d);
}

void tri1F3DEX2(State& s, const GBICommand*& dl) { triangleFields(*s.rsp, dl->w0); }
void tri1Index5(State& s, const GBICommand*& dl) { triangleBytes(*s.rsp, dl->w1, 5); }

void tri2Index5(State& s, const GBICommand*& dl) {
    triangleBytes(*s.rsp, dl->w0, 5);
    triangleBytes(*s.rsp, dl->w1, 5);
}

void quadIndex5(State& s, const GBICommand*& dl) { quadBytes(*s.rsp, dl->w1, 5); }

void packedTriangles(State& s, const GBICommand*& dl) {
    // Each triangle takes two 4-bit slots from a and one from b. With w1 = 0x5432 and w0 ending in
    // 0x76, the loop draws (2, 3, 6) and then (4, 5, 7).
    uint32_t a = dl->w1, b = dl->w0;
    if (a == 0) return;
    for (;;) {
        s.rsp->drawIndexedTri(a & 0xF, (a >> 4) & 0xF, b & 0xF);
        // Nothing set above the current byte means no triangle follows. A 32-bit word therefore
        // yields at most four, and a zero byte below a nonzero one still draws.
        if (a < 256) break;
        a >>= 8;
        b >>= 4;
    }
}

void setGeometryMode(State& s, const GBICommand*& dl) { s.rsp->setGeometryMode(dl->w1); }
void clearGeometryMode(State& s, const GBICommand*& dl) { s.rsp->clearGeometryMode(dl->w1); }
void geometryModeF3DEX2(State& s, const GBICommand*& dl) { s.rsp->modifyGeometryMode(bits(dl->w0, 0, 23), dl->w1); }

void otherModeLF3D(State& s, const GBICommand*& dl) {
    s.rsp->setOtherModeL(bits(dl->w0, 0, 7), bits(dl->w0, 8, 15), dl->w1);
}
void otherModeHF3D(State& s, const GBICommand*& dl) {
    s.rsp->setOtherModeH(bits(dl->w0, 0, 7), bits(dl->w0, 8, 15), dl->w1);
}

namespace {
void lengthAndShiftF3DEX2(uint32_t w0, uint32_t& length, uint32_t& shift) {
    // The encoding stores the length less one, and the shift counted from the top of the word. A
    // field of 1 with 28 in the next byte gives length 2 and shift 31 - 28 - 1 = 2.
    const int32_t field = int32_t(bits(w0, 0, 7));
    length = uint32_t(field + 1);
    // Computed signed so that an oversized field goes negative and is clamped to 0 instead of
    // wrapping to a huge shift.
    const int32_t sh = 31 - int32_t(bits(w0, 8, 15)) - field;
    shift = sh > 0 ? uint32_t(sh) : 0;
}
} // namespace

void otherModeLF3DEX2(State& s, const GBICommand*& dl) {
    uint32_t length, shift;
    lengthAndShiftF3DEX2(dl->w0, length, shift);
    s.rsp->setOtherModeL(length, shift, dl->w1);
}
void otherModeHF3DEX2(State& s, const GBICommand*& dl) {
    uint32_t length, shift;
    lengthAndShiftF3DEX2(dl->w0, length, shift);
    s.rsp->setOtherModeH(length, shift, dl->w1);
}
void rdpSetOtherMode(State& s, const GBICommand*& dl) { s.rsp->setOtherMode(bits(dl->w0, 0, 23), dl->w1); }

void textureF3D(State& s, const GBICommand*& dl) {
    s.rsp->setTexture(uint8_t(bits(dl->w0, 8, 10)), uint8_t(bits(dl->w0, 11, 13)), uint8_t(bits(dl->w0, 0, 7)),
                      uint16_t(dl->w1 >> 16), uint16_t(dl->w1));
}
void textureF3DEX2(State& s, const GBICommand*& dl) {
    // Differs from textureF3D only in the last field, which starts at bit 1 here.
    s.rsp->setTexture(uint8_t(bits(dl->w0, 8, 10)), uint8_t(bits(dl->w0, 11, 13)), uint8_t(bits(dl->w0, 1, 7)),
                      uint16_t(dl->w1 >> 16), uint16_t(dl->w1));
}

void textureImage(State& s, const GBICommand*& dl) {
    // The width is stored less one: a field of 319 means 320 pixels.
    s.rsp->setTextureImage(uint8_t(bits(dl->w0, 21, 23)), uint8_t(bits(dl->w0, 19, 20)),
                           uint16_t(bits(dl->w0, 0, 11) + 1), dl->w1);
}
void depthImage(State& s, const GBICommand*& dl) { s.rsp->setDepthImage(dl->w1); }
void colorImage(State& s, const GBICommand*& dl) {
    s.rsp->setColorImage(uint8_t(bits(dl->w0, 21, 23)), uint8_t(bits(dl->w0, 19, 20)),
                         uint16_t(bits(dl->w0, 0, 11) + 1), dl->w1);
}

void moveMemF3D(State& s, const GBICommand*& dl) {
    // Even indices from 0x86 to 0x94 are the eight lights, so 0x8A is light 2. The two look-at
    // indices run backwards, 0x82 being entry 1, and an index outside these cases is ignored.
    const uint32_t index = bits(dl->w0, 16, 23);
    RSP& rsp = *s.rsp;
    if (index == 0x80)
        rsp.setViewport(dl->w1);
    else if (index == 0x82)
        rsp.setLookAt(1, dl->w1);
    else if (index == 0x84)
        rsp.setLookAt(0, dl->w1);
    else if (index >= 0x86 && index <= 0x94 && (index & 1) == 0)
        rsp.setLight((index - 0x86) / 2, dl->w1);
    else if (index == 0x9E) {
        // The matrix spans this command and the three behind it; cut short by the end of RDRAM,
        // the command is skipped as a whole and the walk meets that end.
        if (!s.commandInRDRAM(dl, 4)) return;
        // The address has to be read before dl moves on, because dl->w1 would then belong to
        // another command.
        rsp.forceMatrix(dl->w1);
        dl += 3; // the three commands that carry the rest of the matrix
    }
}

void moveMemF3DEX2(State& s, const GBICommand*& dl) {
    const uint32_t index = bits(dl->w0, 0, 7);
    const uint32_t offset = bits(dl->w0, 8, 15);
    RSP& rsp = *s.rsp;
    switch (index) {
    // One command is enough here, unlike the four that moveMemF3D consumes, so dl stays put.
    case 14: rsp.forceMatrix(dl->w1); break;
    case 10: {
        // The offset counts 8-byte units into a table of 24-byte entries, two look-at vectors
        // followed by the lights. An offset of 9 is byte 72, slot 3, hence light 1.
        const uint32_t o = (offset * 8) % 256;
        const uint32_t slot = o / 24;
        if (o < 48)
            rsp.setLookAt(slot, dl->w1);
        else
            rsp.setLight(slot - 2, dl->w1);
        break;
    }
    case 8: rsp.setViewport(dl->w1); break;
    default: {
        static int counters[256] = {};
        const int n = ++counters[index];
        // Logs the first 16 uses of an index and then each 256th, so a list that repeats it every
        // frame can't flood stderr.
        if (n <= 16 || (n & 0xFF) == 0) {
            std::fprintf(stderr, "[ruxo][movemem] UNIMPLEMENTED index=0x%02X ofs=0x%02X w1=0x%08X n=%d\n", index,
                         offset, dl->w1, n);
        }
        break;
    }
    }
}

void moveWordF3D(State& s, const GBICommand*& dl) {
    const uint32_t index = bits(dl->w0, 0, 7);
    const uint32_t offset = bits(dl->w0, 8, 23);
    const uint32_t value = dl->w1;
    RSP& rsp = *s.rsp;
    switch (index) {
    // The operand is 32 times the light count plus one. For 0x80000060 the shift and subtraction
    // give 0x4000002, and the mask drops the high bit to leave 2.
    case 0x02: rsp.setLightCount(((value >> 5) - 1) & 0xFF); break;
    case 0x04:
        // Offsets 4, 12, 20 and 28 select ratios 0 to 3; offsets outside 4 to 35 are dropped.
        if (offset >= 4 && (offset - 4) / 8 < 4) rsp.setClipRatio((offset - 4) / 8, int16_t(value));
        break;
    case 0x06: rsp.setSegment((offset / 4) & 0xF, value); break;
    case 0x08: rsp.setFog(int16_t(value >> 16), int16_t(value)); break;
    case 0x0A: rsp.setLightColor((offset / 32) & 0xFF, value); break;
    // A vertex spans 40 bytes here: offset 96 is vertex 2, byte 16.
    case 0x0C: rsp.modifyVertex(offset / 40, offset % 40, value); break;
    default: break;
    }
}

void moveWordF3DEX2(State& s, const GBICommand*& dl) {
    const uint32_t index = bits(dl->w0, 16, 23);
    const uint32_t offset = bits(dl->w0, 0, 15);
    const uint32_t value = dl->w1;
    RSP& rsp = *s.rsp;
    switch (index) {
    case 0x00: rsp.insertMatrix(offset, value); break;
    // Lights are 24 bytes apart in this encoding and no extra entry is counted, so 48 means two
    // lights.
    case 0x02: rsp.setLightCount(value / 24); break;
    case 0x04:
        if (offset >= 4 && (offset - 4) / 8 < 4) rsp.setClipRatio((offset - 4) / 8, int16_t(value));
        break;
    // Same result as dividing the offset by 4 and keeping four bits, as moveWordF3D does.
    case 0x06: rsp.setSegment(bits(dl->w0, 2, 5), value); break;
    case 0x08: rsp.setFog(int16_t(value >> 16), int16_t(value)); break;
    case 0x0A: rsp.setLightColor(offset / 24, value); break;
    // The sense is inverted: a zero word marks the product as changed, a nonzero one clears the
    // mark.
    case 0x0C: rsp.setModelViewProjChanged(value == 0 ? 1 : 0); break;
    case 0x0E: rsp.setPerspectiveNormalization(value); break;
    default: break;
    }
}

// The first argument comes from State, not from this command, so whatever fills rdpHalf1 has to
// run beforehand.
void branchW(State& s, const GBICommand*& dl) { s.rsp->branchW(s.rdpHalf1, bits(dl->w0, 1, 7), dl->w1, dl); }

} // namespace Prism::GBI3D
