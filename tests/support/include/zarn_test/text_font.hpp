// A font of our own for the text library: 5 x 7 capitals, digits and a few signs, as the small
// (14-row) and large (28-row) font files the text library loads (asset ids 1 and 2), and the
// character table the library looks characters up in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_test {

// The font's characters in table order; index 0, the space, also stands for any other.
extern const std::string kFontTable;
// The font files: small glyphs of columns 0..4, advance 6, rows 3..9; large ones as tall again.
std::vector<uint8_t> small_font();
// Whether column col (0..4) of row row (0..6, from the top) of character c is inked; characters
// outside the table have none.
bool font_ink(char c, int col, int row);
std::vector<uint8_t> large_font();

class SyntheticCart;
// Puts the font on a cartridge: the two font files (archive files 1 and 2) and, in the main
// segment's data, the character table of each font, their two-byte tables (the full-width form of
// each character) and the digits the number formatter writes.
void add_text_font(SyntheticCart& cart);

} // namespace zarn_test
