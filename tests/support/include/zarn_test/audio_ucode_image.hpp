// The audio microcode's data image of our own making: the constants and the command jump table
// the host microcode reads from DMEM, and its resample table. The game names the image in every
// audio task; the synthetic cartridge carries it where the main segment's data holds it, and the
// microcode's test rig loads it directly.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn_test::audio_ucode {

constexpr uint32_t kImageBytes = 0x800;

// The DMEM addresses of the sixteen command handlers.
constexpr uint16_t kHandlers[16] = {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
                                    0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C};

// The resample table: entry e = (e, 0x7FFF - 512 e, 512 e, -e).
inline int16_t table_coef(int e, int t) {
    switch (t) {
    case 0: return int16_t(e);
    case 1: return int16_t(0x7FFF - 512 * e);
    case 2: return int16_t(512 * e);
    default: return int16_t(-e);
    }
}

// The image as the ROM holds it (big-endian halfwords).
inline std::vector<uint8_t> data_image() {
    std::vector<uint8_t> b(kImageBytes, 0);
    const auto put16 = [&b](uint32_t at, uint16_t v) {
        b[at] = uint8_t(v >> 8);
        b[at + 1] = uint8_t(v);
    };
    put16(0x008, 0x0020);
    put16(0x00A, 0x0800);
    put16(0x00C, 0x7FFF);
    for (int op = 0; op < 16; ++op) put16(0x010 + 2 * uint32_t(op), kHandlers[op]);
    put16(0x030, 0xF000);
    put16(0x032, 0x0F00);
    put16(0x03C, 0x0100);
    put16(0x03E, 0x1000);
    for (uint32_t i = 0; i < 8; ++i) {
        put16(0x040 + 2 * i, uint16_t(2 * (i + 1)));
        put16(0x050 + 2 * i, 1);
    }
    put16(0x060, 0);
    put16(0x064, 2);
    put16(0x068, 8);
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < 8; ++i) put16(0x070 + 16 * k + 2 * i, (i == k || i == k + 4) ? 1 : 0);
    for (int e = 0; e < 64; ++e)
        for (int t = 0; t < 4; ++t) put16(0x0C0 + 8 * uint32_t(e) + 2 * uint32_t(t), uint16_t(table_coef(e, t)));
    return b;
}

} // namespace zarn_test::audio_ucode
