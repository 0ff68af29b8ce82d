// The audio library's instrument bank files: every reference inside is a byte offset that is
// turned into a game address in place, once, after loading. The file is checked first, so a
// damaged one is refused whole instead of being fixed up into addresses outside it.
#pragma once

#include <cstdint>

namespace translated::audio_bank {

constexpr uint16_t kRevision = 0x4231; // "B1"

// Fixes up the bank file of length bytes at file (game addresses), sample data relative to table.
// Answers null when fixed up, else why the file was left unchanged (a revision other than "B1",
// a reference or count outside the file, a codebook of impossible size).
const char* fix_up(uint8_t* rdram, uint32_t file, uint32_t length, uint32_t table);

} // namespace translated::audio_bank
