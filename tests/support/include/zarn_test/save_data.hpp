// The front end's save tables of our own making, at the game addresses its save code reads them
// from: the save part table, the pak file's game name and extension, the pak character table
// with its separator, the placeholder name and the empty text, and the default option bytes (the
// settings presets and the default button map are the competitions' tables). The synthetic
// cartridge carries them in the front end's image; tests plant them in RDRAM.
#pragma once

#include <cstdint>
#include <vector>

#include "zarn_test/frontend_data.hpp"

namespace zarn_test {

struct SavePart {
    uint16_t offset, size, check_length, medium;
};
// The part table's 42 entries.
std::vector<SavePart> save_part_table();
std::vector<OverlayBlock> save_overlay_data();

// The pak file's game name, "KORVALIS 64" in pak character codes, zero-padded to 16.
std::vector<uint8_t> save_pak_game_name();
// The two display bytes of a pak character code.
uint16_t save_pak_display(uint8_t code);

} // namespace zarn_test
