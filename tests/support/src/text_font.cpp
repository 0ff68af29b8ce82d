#include "zarn_test/text_font.hpp"

#include "zarn_test/main_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace zarn_test {

// The order must match kGlyphs row for row: 'L' is at index 12, so its columns are kGlyphs[12].
const std::string kFontTable = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:&?-!";

namespace {

// Each character as five columns of seven rows, bit 0 the top row.
constexpr uint8_t kGlyphs[][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36},
    {0x3E, 0x41, 0x41, 0x41, 0x22}, {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41},
    {0x7F, 0x09, 0x09, 0x09, 0x01}, {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F},
    {0x00, 0x41, 0x7F, 0x41, 0x00}, {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41},
    {0x7F, 0x40, 0x40, 0x40, 0x40}, {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F},
    {0x3E, 0x41, 0x41, 0x41, 0x3E}, {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E},
    {0x7F, 0x09, 0x19, 0x29, 0x46}, {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01},
    {0x3F, 0x40, 0x40, 0x40, 0x3F}, {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F},
    {0x63, 0x14, 0x08, 0x14, 0x63}, {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43},
    {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00}, {0x42, 0x61, 0x51, 0x49, 0x46},
    {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10}, {0x27, 0x45, 0x45, 0x45, 0x39},
    {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03}, {0x36, 0x49, 0x49, 0x49, 0x36},
    {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00}, {0x36, 0x49, 0x55, 0x22, 0x50},
    {0x02, 0x01, 0x51, 0x09, 0x06}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x00, 0x5F, 0x00, 0x00},
};
// Does no range check; callers keep glyph, col and row inside the array. For 'L', column 1 is
// 0x40, which has ink in row 6 only.
bool ink(size_t glyph, int col, int row) { return (kGlyphs[glyph][col] >> row & 1) != 0; }

} // namespace

// A character outside the table has no ink, and the npos test must come first because ink would
// index the glyph array with it.
bool font_ink(char c, int col, int row) {
    const size_t g = kFontTable.find(c);
    return g != std::string::npos && col >= 0 && col < 5 && row >= 0 && row < 7 && ink(g, col, row);
}

std::vector<uint8_t> small_font() {
    // A glyph takes 30 bytes: two header bytes, then 14 rows of two bytes. Bytes start as 0xFF
    // because a set bit is background and ink clears it.
    std::vector<uint8_t> f(30 * kFontTable.size(), 0xFF);
    for (size_t g = 0; g < kFontTable.size(); ++g) {
        f[30 * g] = 0;
        f[30 * g + 1] = 0x05;
        for (int r = 0; r < 7; ++r) {
            uint16_t bits = 0xFFFF;
            for (int c = 0; c < 5; ++c)
                if (ink(g, c, r)) bits &= uint16_t(~(0x8000 >> c));
            // The seven glyph rows go to rows 3 to 9. The bottom row of 'L' has ink in all five
            // columns, so 0xFFFF becomes 0x07FF, stored high byte first.
            f[30 * g + 2 + 2 * (3 + r)] = uint8_t(bits >> 8);
            f[30 * g + 3 + 2 * (3 + r)] = uint8_t(bits);
        }
    }
    return f;
}
std::vector<uint8_t> large_font() {
    // A glyph takes 72 bytes, 24 rows of three; the two header bytes overlay the start of row 0,
    // which holds no ink.
    std::vector<uint8_t> f(72 * kFontTable.size(), 0xFF);
    for (size_t g = 0; g < kFontTable.size(); ++g) {
        f[72 * g] = 0;
        f[72 * g + 1] = 5;
        // Each source row is drawn twice through r / 2, so glyphs are 14 rows tall but still five
        // pixels wide.
        for (int r = 0; r < 14; ++r) {
            uint32_t bits = 0xFFFFFF;
            for (int c = 0; c < 5; ++c)
                if (ink(g, c, r / 2)) bits &= ~(0x800000u >> c);
            const size_t at = 72 * g + 3 * size_t(5 + r);
            f[at] = uint8_t(bits >> 16), f[at + 1] = uint8_t(bits >> 8), f[at + 2] = uint8_t(bits);
        }
    }
    return f;
}

// Call this after any SyntheticCart::files call, which replaces the whole file list and would drop
// both fonts.
void add_text_font(SyntheticCart& cart) {
    // Archive file n is the cartridge's file n - 1.
    cart.file(0, CartFile::plain(small_font())).file(1, CartFile::plain(large_font()));
    MainData d;
    const auto put = [&d](uint32_t at, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) d.u8(at + uint32_t(i), uint8_t(text[i]));
        d.u8(at + uint32_t(text.size()), 0);
    };
    put(0x80040BD0, kFontTable);
    put(0x80040C38, kFontTable);
    // The two-byte characters' tables (the Controller Pak's file names are written in them): the
    // full-width form of each character at its place in the font.
    for (uint32_t table : {0x80040C9Cu, 0x800425E8u}) {
        for (size_t i = 0; i < kFontTable.size(); ++i) {
            const char c = kFontTable[i];
            // 'C' gives 0x8262 and '7' gives 0x8256. The last arm takes whatever is left, so a new
            // character in kFontTable needs its own case here.
            const uint16_t wide = c == ' '               ? 0x8140
                                  : c >= 'A' && c <= 'Z' ? uint16_t(0x8260 + (c - 'A'))
                                  : c >= '0' && c <= '9' ? uint16_t(0x824F + (c - '0'))
                                  : c == ':'             ? 0x8146
                                  : c == '&'             ? 0x8195
                                  : c == '?'             ? 0x8148
                                  : c == '-'             ? 0x815D
                                                         : 0x8149; // '!'
            d.u8(table + 2 * uint32_t(i), uint8_t(wide >> 8));
            d.u8(table + 2 * uint32_t(i) + 1, uint8_t(wide));
        }
        d.u8(table + 2 * uint32_t(kFontTable.size()), 0);
    }
    put(0x80043FE8, "0123456789ABCDEF."); // the digits and the decimal separator
    d.apply(cart);
}

} // namespace zarn_test
