// Small builders the coloured-geometry elements share: F3DEX 1.x vertex loads and pool vertices.
#pragma once

#include <cstdint>

#include "fe.hpp"
#include "zarn/abi.hpp"

namespace frontend::geometry {

inline uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }
// G_VTX of n vertices into slots 0..: n in bits 10..15 beside the byte length less one.
inline uint32_t g_vtx(uint32_t n) { return 0x04000000u | (n & 0x3F) << 10 | ((n * 16 - 1) & 0x3FF); }
// A pool vertex at (x, y), z, flag, s and t 0.
inline void put_vertex(uint8_t* rdram, uint32_t v, int32_t x, int32_t y, uint32_t rgba) {
    rdram_write_u16(rdram, v + 0, uint16_t(x));
    rdram_write_u16(rdram, v + 2, uint16_t(y));
    rdram_write_u16(rdram, v + 4, 0);
    rdram_write_u16(rdram, v + 6, 0);
    rdram_write_u32(rdram, v + 8, 0);
    rdram_write_u32(rdram, v + 12, rgba);
}

// Whether `commands` commands fit at `at` when it lies in a menu display-list half (the
// dispatcher only makes room for the short kinds); a list elsewhere is the caller's.
inline bool room_for(const uint8_t* rdram, uint32_t at, uint32_t commands) {
    return menu_dl_limit(rdram, at) == 0 || menu_dl_fits(rdram, at, commands);
}

} // namespace frontend::geometry
