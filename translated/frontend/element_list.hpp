// What the element routines share: their own copy of the list address, the vertex writer, and
// the menus' combine modes and panel colours.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend::element_list {

using game::emit;

constexpr uint32_t kCombineFill0 = 0xFC51FEA3, kCombineFill1 = 0x44FE773B;
constexpr uint32_t kCombineTexel0 = 0xFC5196A3, kCombineTexel1 = 0x112CFE7F;

inline int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t div(int32_t a, int32_t b) { return int32_t(mips_div(a, b).quot); }

// The routine's own copy of the list address, in its stack frame: services append through it and
// the caller's cursor gets it back only when the routine finishes.
class List {
public:
    List(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor_word)
        : rdram_(rdram), frame_(ctx, 0x20), local_(frame_.at(0x18)), cursor_word_(cursor_word) {
        rdram_write_u32(rdram, local_, rdram_read_u32(rdram, cursor_word));
    }
    void out(uint32_t w0, uint32_t w1) {
        uint32_t c = rdram_read_u32(rdram_, local_);
        emit(rdram_, c, w0, w1);
        rdram_write_u32(rdram_, local_, c);
    }
    uint32_t word() const { return local_; }
    void store() { rdram_write_u32(rdram_, cursor_word_, rdram_read_u32(rdram_, local_)); }

private:
    uint8_t* rdram_;
    StackFrame frame_;
    uint32_t local_, cursor_word_;
};

inline void vertex(uint8_t* rdram, uint32_t v, int32_t x, int32_t y, int32_t z, int32_t s, int32_t t, uint32_t rgba) {
    rdram_write_u16(rdram, v + 0x00, uint16_t(x));
    rdram_write_u16(rdram, v + 0x02, uint16_t(y));
    rdram_write_u16(rdram, v + 0x04, uint16_t(z));
    rdram_write_u16(rdram, v + 0x06, 0);
    rdram_write_u16(rdram, v + 0x08, uint16_t(s));
    rdram_write_u16(rdram, v + 0x0A, uint16_t(t));
    rdram_write_u32(rdram, v + 0x0C, rgba);
}

inline uint32_t g_vtx(uint32_t first, uint32_t n) { return 0x04000000u | (2 * first) << 16 | n << 10 | (16 * n - 1); }

inline uint32_t prim(uint32_t grey, uint32_t alpha) { return grey << 24 | grey << 16 | grey << 8 | alpha; }

// The panel colours of an element: its grey level and alpha, whole or halved.
inline uint32_t full_colour(const uint8_t* rdram, uint32_t e) {
    return prim(rdram_read_u8(rdram, e + element_rec::grey), rdram_read_u8(rdram, e + element_rec::alpha));
}
inline uint32_t half_colour(const uint8_t* rdram, uint32_t e) {
    return prim(rdram_read_u8(rdram, e + element_rec::grey) >> 1, rdram_read_u8(rdram, e + element_rec::alpha) >> 1);
}
// Template quad k of the element's model: slots 4k..4k+3 as two triangles.
inline void quad(List& dl, uint32_t k) {
    const uint32_t b = 8 * k;
    dl.out(0xB1000000u | ((b + 2) & 0xFF) << 16 | ((b + 6) & 0xFF) << 8 | ((b + 4) & 0xFF),
           ((b + 2) & 0xFF) << 16 | ((b + 4) & 0xFF) << 8 | (b & 0xFF));
}

} // namespace frontend::element_list
