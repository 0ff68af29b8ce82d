// A small reader of the F3DEX 1.x command words the match writes, for tests: each command of a
// list in RDRAM as one line of text, from the encoding of the microcode's commands (not from the
// code that wrote them), up to the list's end or a branch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zarn/abi.hpp"

namespace match_test {

inline std::string decode_command(uint32_t w0, uint32_t w1) {
    char b[96];
    const uint32_t op = w0 >> 24;
    switch (op) {
    case 0x04: // v0 x 2 in bits 16..23, count in bits 10..15, bytes - 1 in bits 0..9
        std::snprintf(b, sizeof b, "vtx %u from %u at %08X", (w0 >> 10) & 0x3F, ((w0 >> 16) & 0xFF) / 2, w1);
        break;
    case 0x06: std::snprintf(b, sizeof b, "%s %08X", ((w0 >> 16) & 0xFF) == 1 ? "branch" : "call", w1); break;
    case 0xB1:
        std::snprintf(b, sizeof b, "tri2 (%u,%u,%u) (%u,%u,%u)", ((w0 >> 16) & 0xFF) / 2, ((w0 >> 8) & 0xFF) / 2,
                      (w0 & 0xFF) / 2, ((w1 >> 16) & 0xFF) / 2, ((w1 >> 8) & 0xFF) / 2, (w1 & 0xFF) / 2);
        break;
    case 0xB6: std::snprintf(b, sizeof b, "clear geometry %X", w1); break;
    case 0xB7: std::snprintf(b, sizeof b, "set geometry %X", w1); break;
    case 0xB8: return "end";
    case 0xB9: {
        const uint32_t shift = (w0 >> 8) & 0xFF, len = w0 & 0xFF;
        if (shift == 0 && len == 2)
            std::snprintf(b, sizeof b, "alpha compare %u", w1);
        else if (shift == 3 && len == 29)
            std::snprintf(b, sizeof b, "render mode %08X", w1);
        else
            std::snprintf(b, sizeof b, "other mode L %u/%u %08X", shift, len, w1);
        break;
    }
    case 0xBA: {
        const uint32_t shift = (w0 >> 8) & 0xFF, len = w0 & 0xFF;
        if (shift == 12 && len == 2)
            std::snprintf(b, sizeof b, "texture filter %s", w1 == 0 ? "point" : w1 == 0x2000 ? "bilinear" : "average");
        else if (shift == 14 && len == 2)
            std::snprintf(b, sizeof b, "texture lut %s",
                          w1 == 0        ? "none"
                          : w1 == 0x8000 ? "rgba16"
                          : w1 == 0xC000 ? "ia16"
                                         : "?");
        else
            std::snprintf(b, sizeof b, "other mode H %u/%u %08X", shift, len, w1);
        break;
    }
    case 0xE6: return "load sync";
    case 0xE7: return "pipe sync";
    case 0xE8: return "tile sync";
    case 0xF0:
        std::snprintf(b, sizeof b, "load tlut tile %u colours %u", (w1 >> 24) & 7, ((w1 >> 14) & 0x3FF) + 1);
        break;
    case 0xF2:
        std::snprintf(b, sizeof b, "tile size tile %u %u x %u", (w1 >> 24) & 7, ((w1 >> 12) & 0xFFF) / 4 + 1,
                      (w1 & 0xFFF) / 4 + 1);
        break;
    case 0xF3:
        std::snprintf(b, sizeof b, "load block tile %u texels %u dxt %u", (w1 >> 24) & 7, ((w1 >> 12) & 0xFFF) + 1,
                      w1 & 0xFFF);
        break;
    case 0xF5:
        std::snprintf(b, sizeof b, "tile %u fmt %u siz %u line %u tmem %u pal %u t %u/%u s %u/%u", (w1 >> 24) & 7,
                      (w0 >> 21) & 7, (w0 >> 19) & 3, (w0 >> 9) & 0x1FF, w0 & 0x1FF, (w1 >> 20) & 0xF, (w1 >> 18) & 3,
                      (w1 >> 14) & 0xF, (w1 >> 8) & 3, (w1 >> 4) & 0xF);
        break;
    case 0xFA: std::snprintf(b, sizeof b, "prim colour %08X", w1); break;
    case 0xFC: std::snprintf(b, sizeof b, "combine %06X %08X", w0 & 0xFFFFFF, w1); break;
    case 0xFD: std::snprintf(b, sizeof b, "image fmt %u siz %u at %08X", (w0 >> 21) & 7, (w0 >> 19) & 3, w1); break;
    default: std::snprintf(b, sizeof b, "%08X %08X", w0, w1); break;
    }
    return b;
}

// The list at `at` up to its end or a branch (included), at most `limit` commands.
inline std::vector<std::string> decode_list(const uint8_t* rdram, uint32_t at, size_t limit = 64) {
    std::vector<std::string> out;
    for (size_t i = 0; i < limit; ++i, at += 8) {
        const uint32_t w0 = rdram_read_u32(rdram, at), w1 = rdram_read_u32(rdram, at + 4);
        out.push_back(decode_command(w0, w1));
        if (w0 >> 24 == 0xB8 || w0 == 0x06010000) break;
    }
    return out;
}

inline std::string hex8(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

} // namespace match_test
